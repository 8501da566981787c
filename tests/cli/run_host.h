// Runs the built plimox-host as a user would, and hands back what it printed
// and how it ended.
#pragma once

#include <string>
#include <vector>

namespace plimox_cli_test {

struct HostRun {
  int status = -1;  // the exit status, or -1 when a signal ended it
  int signal = 0;   // the signal that ended it, if any
  std::string out;  // stdout
  std::string err;  // stderr
};

// Where the child's standard input comes from and its standard output goes,
// when not to the pipes: a file path each.
struct Redirect {
  std::string input;   // opened for reading as stdin
  std::string output;  // opened for writing as stdout (its text is then not captured)
};

// plimox-host with these words, no shell in between.
HostRun RunHost(const std::vector<std::string>& words, const Redirect& redirect = {});

// The lines of a text, without their newlines.
std::vector<std::string> Lines(const std::string& text);

}  // namespace plimox_cli_test
