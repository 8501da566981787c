#include "tools/plimox-host/escape.h"

#include <cstddef>
#include <cstdint>

#include "standin_host/escape.h"

namespace plimox_host {
namespace {

bool Continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at `at`, or 0. Overlong forms, surrogates and code points above
// U+10FFFF are not well formed.
std::size_t Utf8Length(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  std::uint32_t point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07U;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[at + i]);
    if (!Continuation(next)) {
      return 0;
    }
    point = (point << 6U) | (next & 0x3FU);
  }
  const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
  const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
  return overlong || surrogate || point > 0x10FFFF ? 0 : length;
}

}  // namespace

std::string EscapeBytes(std::string_view bytes, bool utf8) {
  if (!utf8) {
    return standin::Escape(bytes);
  }
  // Whole UTF-8 sequences as they are; the runs between them escaped.
  std::string out;
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = static_cast<unsigned char>(bytes[i]) >= 0x80 ? Utf8Length(bytes, i) : 0;
    if (length == 0) {
      ++i;
      continue;
    }
    out += standin::Escape(bytes.substr(run, i - run));
    out.append(bytes.substr(i, length));
    i += length;
    run = i;
  }
  out += standin::Escape(bytes.substr(run));
  return out;
}

}  // namespace plimox_host
