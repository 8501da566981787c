/*
 * Converts raw bytes to one-line printable text and back. Escape and Unescape share one set of
 * escapes, so a change to one needs the same change in the other for text to survive the round
 * trip.
 */
#include "standin_host/escape.h"

namespace standin {

std::string Escape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // Where char is signed, a byte such as 0xE9 would be negative and give a negative index into
    // kHex; as unsigned it splits into 14 and 9 and prints as \xE9.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (byte >= 0x20 && byte < 0x7F) {
          out += c;
        } else {
          static constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        }
    }
  }
  return out;
}

// On failure the text decoded so far is dropped and the message goes through error, which must not
// be null then; on success error is left untouched.
std::optional<std::string> Unescape(std::string_view text, std::string* error) {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
      return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
      return c - 'A' + 10;
    }
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 >= text.size()) {
      *error = "a backslash ends the text; write \\\\ for a backslash";
      return std::nullopt;
    }
    // Stepping onto the escape's letter here lets the loop's own increment move past it.
    const char kind = text[++i];
    switch (kind) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '0':
        out += '\0';
        break;
      case 'x': {
        // A digit beyond the end counts as -1, so truncated input fails like a bad digit. Exactly
        // two digits are read: \x412 gives 4 * 16 + 1 = 65, the letter A, followed by a plain 2.
        const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          *error = "\\x must be followed by two hex digits, as in \\x41";
          return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + kind + R"(; use \\ \t \n \r \0 or \xNN)";
        return std::nullopt;
    }
  }
  return out;
}

std::string Quoted(std::string_view bytes) { return "\"" + Escape(bytes) + "\""; }

}  // namespace standin
