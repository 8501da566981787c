// SeparatorScan: the one rule by which every field method finds separators.
//
// Bytes are compared one at a time against the separator byte at the match
// position. A byte that differs resets the match and is not tried again, so a
// failed partial match consumes its failing byte: this is not a substring
// search. "aab" with "ab" holds no occurrence (one field); "aabab" holds one,
// at index 3 (two fields). After an occurrence matching starts afresh, so
// occurrences never overlap: "aaaa" holds two of "aa".
//
// All indexes are 0-based. Nothing here calls the host, allocates or writes.
#pragma once

#include <cstdint>

#include "text/builders.h"

namespace plimox {

inline constexpr std::int32_t kNoOccurrence = -1;

// The forward scan from `start` (0 <= start <= source.length) with the match
// position 0: the index just past the last byte of the first occurrence, or
// kNoOccurrence when the source ends first. Bytes after the occurrence are
// never read. `separator.length` must be at least 1.
std::int32_t NextOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int32_t start);

// The backward form: bytes from `end - 1` down to 0 (1 <= end <= source.length)
// are compared with the separator from its last byte. Gives the index of the
// first byte of the occurrence found, or kNoOccurrence. "abb" with "ab" holds
// none backwards, mirroring the forward blind spot.
std::int32_t PreviousOccurrenceStart(ByteSpan source, ByteSpan separator, std::int32_t end);

// Every forward occurrence in the whole source, counted. 64 bits wide, since a
// source of 2^31 - 1 one-byte separators has that many.
std::int64_t CountOccurrences(ByteSpan source, ByteSpan separator);

}  // namespace plimox
