// The registered field methods. A source is cut into fields by a separator
// string under the SeparatorScan rule; fields are numbered from 1, walk
// offsets count from 0.
//
// Two empty answers: a field that exists but holds no bytes is an empty string
// with the source's tag; a request that names no field gets EmptyResult, on
// which no tag is set.
#pragma once

#include <cstdint>

#include "host/plugin_abi.h"

namespace plimox {

// Plimox_CountFields: occurrences + 1, or 0 for an empty source or separator.
// "a," with "," gives 2; "aab" with "ab" gives 1. Never beyond 2147483647.
std::int32_t Plimox_CountFields(HostString inSource, HostString inSeparator);

// Plimox_NthField: field number inFieldNumber (from 1) with the source's tag,
// or EmptyResult when there is no such field. "a,b,c" with "," and 2 gives "b".
HostString Plimox_NthField(HostString inSource, HostString inSeparator, std::int32_t inFieldNumber);
HostString Plimox_NthFieldWithTrim(HostString inSource, HostString inSeparator, std::int32_t inFieldNumber);

// Plimox_NextField: the field starting at *ioOffset; *ioOffset moves just past
// the separator that ended it, or to the source's length. At or past the end,
// with an empty separator or a negative offset: EmptyResult, offset unchanged.
// Walk: offset = 0, call while offset < length. "a,b,c": "a" 2, "b" 4, "c" 5.
void Plimox_NextField(HostString inSource, HostString inSeparator, HostString* outField, std::int32_t* ioOffset);
void Plimox_NextFieldWithTrim(HostString inSource, HostString inSeparator, HostString* outField,
                              std::int32_t* ioOffset);

// Plimox_BackField: *ioOffset is an exclusive end (negative: the whole
// source); the field before it is returned and *ioOffset rests on the first
// byte of the separator found, or 0. Walk: offset = -1, call, repeat while
// offset > 0. "a,b,c": "c" 3, "b" 1, "a" 0.
void Plimox_BackField(HostString inSource, HostString inSeparator, HostString* outField, std::int32_t* ioOffset);
void Plimox_BackFieldWithTrim(HostString inSource, HostString inSeparator, HostString* outField,
                              std::int32_t* ioOffset);

}  // namespace plimox
