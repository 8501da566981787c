// How plimox-host shows bytes on one line: the stand-in host's escapes
// (standin::Escape, which a String word's escapes read back), with --utf8
// showing valid UTF-8 as text.
#pragma once

#include <string>
#include <string_view>

namespace plimox_host {

// standin::Escape's form: printable ASCII as is, \\ \" \t \n \r \0, every
// other byte as \xNN. With `utf8`, every whole UTF-8 sequence of two to four
// bytes shows as it is, and only bytes that are not part of one are escaped.
std::string EscapeBytes(std::string_view bytes, bool utf8 = false);

}  // namespace plimox_host
