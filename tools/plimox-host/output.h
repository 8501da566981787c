// plimox-host's two streams: the report on standard output, whose every
// write is checked, and trace lines on standard error, as a verbose tool
// prints them beside its answer.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace plimox_host {

// Writes the text to standard output. After a failed write the rest is
// dropped and WriteFailure tells why.
void Write(std::string_view text);

template <typename... Args>
void Say(fmt::format_string<Args...> format, Args&&... args) {
  Write(fmt::format(format, std::forward<Args>(args)...));
}

// Flushes standard output; the reason of the first failed write, or an empty
// string when every write went through.
std::string WriteFailure();

// True once a write has failed, so a long report can stop early.
bool WritesFailed();

// Trace lines on standard error, each as "trace: ..." after the indent.
void PrintTrace(const std::vector<std::string>& lines, std::string_view indent = "");

}  // namespace plimox_host
