// Reading plimox-host's command line the way getopt and the tools built on
// it do: options before or after the command, `--` ending the options
// wherever it stands, the last value of a repeated option winning, and every
// mistake told in one line with the nearest name it might have meant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/plimox-host/session.h"

namespace plimox_host {

struct CommandLine {
  std::string command;             // list, call, walk, time, demo; empty with --help or --version alone
  std::vector<std::string> words;  // the words after the command, in order
  Options options;
  bool help = false;     // --help, -h or `help [COMMAND]`: show `command`'s help
  bool version = false;  // --version or -V
  bool trim = false;
  std::optional<std::int32_t> from;
  std::optional<std::size_t> repeat;
};

// The command line, or the usage error (exit 1) it holds.
std::optional<Failure> ReadCommandLine(const std::vector<std::string_view>& args, CommandLine* line);

// The help of plimox-host (an empty `name`) or of one command.
std::string HelpText(std::string_view name);

}  // namespace plimox_host
