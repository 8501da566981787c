// How plimox-host writes bytes on one line and reads them back: the escapes
// a user types in a String word and sees in every report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plimox_host {

// Printable ASCII as is, except the backslash (\\) and the double quote (\"),
// which would end a quoted string; tab, newline and carriage return as \t \n
// \r, the zero byte as \0, every other byte as \xNN. With `utf8`, every whole
// UTF-8 sequence of two to four bytes shows as it is, and only bytes that
// are not part of one are escaped.
std::string EscapeBytes(std::string_view bytes, bool utf8 = false);

// The inverse of EscapeBytes: \\ \" \t \n \r \0 \xNN, and any other byte as
// it is. A malformed escape gives nullopt and says why in `error`.
std::optional<std::string> UnescapeWord(std::string_view text, std::string* error);

}  // namespace plimox_host
