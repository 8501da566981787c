// Escape and Quoted: bytes shown on one line, the one way every program of
// ours shows them (the stand-in host's trace, plimox-host and the tests).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

// Escape: printable ASCII as is, backslash as \\, the double quote as \",
// tab, newline and carriage return as \t \n \r, the zero byte as \0, every
// other byte as \xNN. Example: "a\tb" (with a real tab) gives a\tb.
std::string Escape(std::string_view bytes);

// Quoted: Escape between double quotes. Example: say "hi" gives "say \"hi\"".
std::string Quoted(std::string_view bytes);

// Unescape: Escape's inverse. It rejects a malformed escape with a message in
// `error`.
std::optional<std::string> Unescape(std::string_view text, std::string* error);

}  // namespace standin
