// A plimox-host session: one stand-in host, the module loaded and entered,
// and the calls and walks a command makes through the registered records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin_host/standin_host.h"
#include "tools/plimox-host/report.h"

namespace plimox_host {

// Exit statuses, as the help and the README give them.
enum ExitStatus : int {
  kSuccess = 0,
  kUsageError = 1,   // a word or an option the host cannot use
  kLoadFailure = 2,  // the module cannot be loaded, or lacks REALPluginMain
  kModuleFault = 3,  // the module broke a rule of the host (ownership, registration)
  kInternalError = 4,
};

// What went wrong, in one line that says what to do.
struct Failure {
  int status;
  std::string message;
};

struct Options {
  std::string modulePath;
  bool trace = false;
  bool json = false;
  std::uint32_t tag = 0;  // the tag of every string argument
};

// One call as made: the declaration, the values passed, what came back and
// the host calls the module made meanwhile.
struct Outcome {
  standin::Declaration declaration;
  std::string declarationText;
  std::vector<standin::Str> strings;  // the strings the program held for the call
  std::vector<standin::Arg> values;   // in declaration order
  standin::CallResult result;
  std::vector<std::string> trace;
};

// One call of a walk: the field stored in outField and ioOffset after it.
struct WalkStep {
  standin::Str field;
  std::int32_t offset;
  std::vector<std::string> trace;
};

struct WalkOutcome {
  std::string method;
  std::int32_t from;
  standin::Str source;
  standin::Str separator;
  std::vector<WalkStep> steps;
  std::string end;  // why the loop ended
};

class Session {
 public:
  explicit Session(Options options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the module and runs its entry.
  std::optional<Failure> Load();

  // Makes one call, each word read by the registered declaration.
  std::optional<Failure> Invoke(std::string_view method, const std::vector<std::string>& words, Outcome* outcome);
  // Walks a whole source the way a host program loops: forwards while
  // ioOffset < Len(source), or backwards calling once and again while
  // ioOffset > 0. `from` defaults to 0 forwards and -1 backwards.
  std::optional<Failure> Walk(bool back, bool trim, std::string_view sourceWord, std::string_view separatorWord,
                              std::optional<std::int32_t> from, WalkOutcome* walk);

  // A fault the module caused (ownership, leaks), if any.
  std::optional<Failure> ModuleFaults() const;

  standin::Host& host() { return host_; }
  const Options& options() const { return options_; }
  void SetTag(std::uint32_t tag) { options_.tag = tag; }
  const std::string& modulePath() const { return options_.modulePath; }
  const std::vector<std::string>& entryTrace() const { return entryTrace_; }

  // Shown forms, with the host's labels when tracing.
  std::string Describe(HostString str) const;
  Json StringJson(HostString str) const;
  // "Plimox_NthField("a,b,c", ",", 2)": the call as it was made.
  std::string Echo(const Outcome& outcome) const;
  // ("result", "3"), ("outField", "\"a\" (1 byte, tag 0)"), ("ioOffset", "2").
  std::vector<std::pair<std::string, std::string>> ResultLines(const Outcome& outcome) const;
  Json OutcomeJson(const Outcome& outcome) const;
  Json WalkJson(const WalkOutcome& walk) const;

 private:
  Options options_;
  standin::Host host_;
  std::unique_ptr<standin::Module> module_;
  std::vector<std::string> entryTrace_;
};

// Prints trace lines, each as "trace: ..." after the indent.
void PrintTrace(const std::vector<std::string>& lines, std::string_view indent = "");

// The commands: each prints its report on stdout.
std::optional<Failure> RunList(Session& session);
std::optional<Failure> RunCall(Session& session, std::string_view method, const std::vector<std::string>& words);
std::optional<Failure> RunWalk(Session& session, bool back, bool trim, std::string_view source,
                               std::string_view separator, std::optional<std::int32_t> from);
std::optional<Failure> RunDemo(Session& session);

}  // namespace plimox_host
