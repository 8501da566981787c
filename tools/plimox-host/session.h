// A plimox-host session: one stand-in host, the module loaded and entered,
// and the calls and walks a command makes through the registered records.
// It does; report.h shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "standin_host/standin_host.h"

namespace plimox_host {

// Exit statuses, as the help and the README give them.
enum ExitStatus : int {
  kSuccess = 0,
  kUsageError = 1,     // a word or an option the host cannot use, or a file it cannot read
  kLoadFailure = 2,    // the module cannot be loaded, or lacks REALPluginMain
  kModuleFault = 3,    // the module broke a rule of the host (ownership, registration)
  kInternalError = 4,  // plimox-host itself failed, a write to standard output included
  kWalkStalled = 5,    // a walk stopped because a call left ioOffset where it was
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
  bool utf8 = false;      // show valid UTF-8 as text
  std::uint32_t tag = 0;  // the tag of every string argument
};

// The final value of one ByRef variable, beside its parameter.
struct ByRefValue {
  standin::Parameter parameter;
  standin::ByRefValue value;
};

// One call as made: the declaration, the values passed, what came back and
// the host calls the module made meanwhile.
struct Outcome {
  standin::Declaration declaration;
  std::string declarationText;
  std::vector<standin::Str> strings;  // the strings the program held for the call
  std::vector<standin::Arg> values;   // in declaration order
  std::optional<std::int32_t> integer;
  std::optional<standin::Str> string;
  std::vector<ByRefValue> byRef;  // in declaration order
  std::vector<std::string> trace;
};

// One call of a walk: the field stored in outField and ioOffset after it.
struct WalkStep {
  standin::Str field;
  std::int32_t offset;
  std::vector<std::string> trace;
};

// Why a walk ended: the host loop's own test, or a call that left the offset
// where it was, on which a host loop would spin for ever.
enum class WalkEnd : std::uint8_t { OffsetReachedLength, OffsetReachedZero, OffsetUnchanged };

struct WalkOutcome {
  std::string method;
  std::int32_t from = 0;
  standin::Str source;
  standin::Str separator;
  std::size_t sourceLength = 0;
  std::size_t calls = 0;
  WalkEnd end = WalkEnd::OffsetReachedLength;
  std::int32_t endOffset = 0;
};

struct WalkRequest {
  bool back = false;
  bool trim = false;
  std::string_view source;  // words, read as String words are
  std::string_view separator;
  std::optional<std::int32_t> from;  // default 0 forwards, -1 backwards
};

// Takes each step of a walk as it is made; false stops the walk.
using StepSink = std::function<bool(const WalkOutcome&, const WalkStep&)>;

class Session {
 public:
  explicit Session(Options options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  Session(Session&&) = delete;
  Session& operator=(Session&&) = delete;

  // Opens the module and runs its entry.
  std::optional<Failure> Load();

  // Makes one call, each word read by the registered declaration.
  std::optional<Failure> Invoke(std::string_view method, const std::vector<std::string>& words, Outcome* outcome);
  // Walks a whole source the way a host program loops: forwards while
  // ioOffset < Len(source), or backwards calling once and again while
  // ioOffset > 0. Each step goes to `sink` as it is made; `started` is
  // called once the source and separator are read, before the first call.
  std::optional<Failure> Walk(const WalkRequest& request, WalkOutcome* walk,
                              const std::function<void(const WalkOutcome&)>& started, const StepSink& sink);

  // A fault the module caused (ownership, leaks), if any.
  std::optional<Failure> ModuleFaults() const;

  standin::Host& host() { return host_; }
  const standin::Host& host() const { return host_; }
  const Options& options() const { return options_; }
  void SetTag(std::uint32_t tag) { options_.tag = tag; }
  const std::string& modulePath() const { return options_.modulePath; }
  const std::vector<std::string>& entryTrace() const { return entryTrace_; }

 private:
  Options options_;
  standin::Host host_;
  std::unique_ptr<standin::Module> module_;
  std::vector<std::string> entryTrace_;
};

// Opens the module file, or says why it cannot be a plugin module.
std::optional<Failure> OpenModule(const std::string& modulePath, std::unique_ptr<standin::Module>* module);

std::string Joined(const std::vector<std::string>& names, std::string_view glue);

}  // namespace plimox_host
