// plimox-host: loads the PlimoxPlugIn module in the stand-in host, runs its
// entry, and calls its registered methods from the command line.
#include <fmt/format.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin_host/module.h"
#include "tools/plimox-host/command_line.h"
#include "tools/plimox-host/commands.h"
#include "tools/plimox-host/output.h"
#include "tools/plimox-host/report.h"
#include "tools/plimox-host/session.h"

#ifndef PLIMOX_VERSION
#error "the build gives the project's version as PLIMOX_VERSION"
#endif

namespace {

using plimox_host::Failure;

// One line on stderr: what went wrong and what to do.
int Report(const Failure& failure) {
  if (!failure.message.empty()) {
    std::string line = failure.message;
    for (char& c : line) {
      c = c == '\n' ? ' ' : c;
    }
    fmt::print(stderr, "plimox-host: {}\n", line);
  }
  return failure.status;
}

// The tool and the module are built from one project version; the plugin
// interface's is the one the module tells its host at the entry.
std::optional<Failure> ShowVersion(const plimox_host::Options& options) {
  plimox_host::Say("plimox-host {}\n", PLIMOX_VERSION);
  plimox_host::Session session(options);
  if (auto failure = session.Load()) {
    return failure;
  }
  plimox_host::Say("module: PlimoxPlugIn {}\n", PLIMOX_VERSION);
  plimox_host::Say("plugin-interface version: {}\n", plimox_host::Versions(session.host().Versions()));
  return std::nullopt;
}

std::optional<Failure> Run(const plimox_host::CommandLine& line) {
  if (line.help) {
    plimox_host::Write(plimox_host::HelpText(line.command));
    return std::nullopt;
  }
  if (line.version) {
    return ShowVersion(line.options);
  }
  auto session = std::make_unique<plimox_host::Session>(line.options);
  if (auto failure = session->Load()) {
    return failure;
  }
  std::optional<Failure> failure;
  const auto& words = line.words;
  if (line.command == "list") {
    failure = plimox_host::RunList(*session);
  } else if (line.command == "call") {
    failure = plimox_host::RunCall(*session, words.front(), {words.begin() + 1, words.end()});
  } else if (line.command == "walk") {
    failure = plimox_host::RunWalk(
        *session,
        {.back = words[0] == "back", .trim = line.trim, .source = words[1], .separator = words[2], .from = line.from});
  } else if (line.command == "time") {
    // The timing needs a host of its own, so the session goes with the call.
    return plimox_host::RunTime(std::move(session), words.front(), {words.begin() + 1, words.end()}, line.repeat);
  } else if (line.command == "demo") {
    failure = plimox_host::RunDemo(*session);
  }
  if (auto fault = session->ModuleFaults()) {
    return fault;
  }
  return failure;
}

int Main(int argc, char** argv) {
  // A reader that goes away (`plimox-host list | head -1`) is a failed write
  // like any other, told in one line, not a silent signal.
  (void)std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string_view> args(argv + 1, argv + argc);
  plimox_host::CommandLine line;
  if (auto failure = plimox_host::ReadCommandLine(args, &line)) {
    return Report(*failure);
  }
  if (line.options.modulePath.empty()) {
    line.options.modulePath = standin::DefaultModulePath();
  }
  const std::optional<Failure> failure = Run(line);
  // A report cut short is worse than a failed call: it wins over the rest.
  if (const std::string reason = plimox_host::WriteFailure(); !reason.empty()) {
    return Report({plimox_host::kInternalError, fmt::format("cannot write to standard output: {}", reason)});
  }
  return failure ? Report(*failure) : plimox_host::kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing the libraries throw may end the program without its one line.
  try {
    return Main(argc, argv);
  } catch (const std::exception& error) {
    return Report({plimox_host::kInternalError, fmt::format("internal error: {}", error.what())});
  } catch (...) {
    return Report({plimox_host::kInternalError, "internal error"});
  }
}
