#include "tools/plimox-host/escape.h"

#include <cstddef>
#include <cstdint>

#include "standin_host/standin_host.h"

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

// The host's escapes, with the double quote escaped too: no escape the host
// writes holds one, so every quote in its output is a quote byte.
std::string EscapeWithQuotes(std::string_view bytes) {
  const std::string escaped = standin::Escape(bytes);
  std::string out;
  out.reserve(escaped.size());
  for (const char c : escaped) {
    if (c == '"') {
      out += '\\';
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string EscapeBytes(std::string_view bytes, bool utf8) {
  if (!utf8) {
    return EscapeWithQuotes(bytes);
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
    out += EscapeWithQuotes(bytes.substr(run, i - run));
    out.append(bytes.substr(i, length));
    i += length;
    run = i;
  }
  out += EscapeWithQuotes(bytes.substr(run));
  return out;
}

std::optional<std::string> UnescapeWord(std::string_view text, std::string* error) {
  // Each \" becomes the host's \x22; every other escape is the host's to read,
  // so the escapes are stepped over two characters at a time.
  std::string hosts;
  hosts.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      hosts += text[i + 1] == '"' ? std::string("\\x22") : std::string(text.substr(i, 2));
      ++i;
    } else {
      hosts += text[i];
    }
  }
  auto bytes = standin::Unescape(hosts, error);
  if (!bytes) {
    // The host's advice lists its own escapes; this reader takes \" too.
    const std::string theirs = R"(use \\ \t)";
    if (const std::size_t at = error->find(theirs); at != std::string::npos) {
      error->replace(at, theirs.size(), R"(use \\ \" \t)");
    }
  }
  return bytes;
}

}  // namespace plimox_host
