// ByteSpan and the string accessors: how the module reads a host string's
// text. Nothing here reaches the host; the record's words are read in place.
#pragma once

#include <cstdint>

#include "host/plugin_abi.h"

namespace plimox {

// A byte span: a view into the text of a method's string argument, or at the
// static empty text. Never owned, never written through.
struct ByteSpan {
  const char* data;
  std::int32_t length;
};

// The module's one static text: a single zero byte. TextOf gives it for null
// and EmptyResult builds from it.
inline constexpr char kEmptyText[1] = {'\0'};

// TextOf: the first text byte, or a single zero byte for null.
// LengthOf: the length word as a 32-bit Integer, or 0 for null.
// SpanOf: the two together, the span of a host string's text.
const char* TextOf(HostString str);
std::int32_t LengthOf(HostString str);
ByteSpan SpanOf(HostString str);

}  // namespace plimox
