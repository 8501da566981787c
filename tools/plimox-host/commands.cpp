// list, call, walk and time: each makes its session's calls and shows them.
#include "tools/plimox-host/commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "tools/plimox-host/output.h"
#include "tools/plimox-host/report.h"
#include "tools/plimox-host/session.h"

namespace plimox_host {
namespace {

// A call is timed this many times at least, and again until this much time
// has gone by, unless --repeat says how often.
constexpr std::size_t kLeastCalls = 5;
constexpr std::size_t kMostCalls = 100000;
constexpr std::chrono::milliseconds kTimingBudget{1000};

using Word = std::variant<std::int32_t, std::string>;

// The parameters' types, ByRef marks and the result type, as one key:
// "SS&S&I>" for a field walk, "SSI>S" for Plimox_NthField.
std::string ShapeOf(const standin::Declaration& declaration) {
  std::string shape;
  for (const standin::Parameter& parameter : declaration.parameters) {
    shape += parameter.byRef ? "&" : "";
    shape += parameter.type == standin::Type::String ? "S" : "I";
  }
  shape += ">";
  if (declaration.result) {
    shape += *declaration.result == standin::Type::String ? "S" : "I";
  }
  return shape;
}

// What one call gave: an Integer result, a String result or outField, and
// ioOffset after a field walk's step. The string is the caller's to release.
struct Answer {
  std::optional<std::int32_t> integer;
  HostString string = nullptr;
  std::optional<std::int32_t> offset;
};

// One call of the registered function, straight, as the host's program makes
// it.
using DirectCall = std::function<Answer()>;

// The answer the session's call gave, to hold the timed calls to.
struct Expected {
  std::optional<std::int32_t> integer;
  std::optional<std::string> bytes;
  std::optional<std::int32_t> offset;
};

Expected ExpectedOf(const standin::Host& host, const Outcome& outcome) {
  Expected expected{outcome.integer, std::nullopt, std::nullopt};
  if (outcome.string) {
    expected.bytes = host.BytesOf(outcome.string->handle());
  }
  for (const ByRefValue& byRef : outcome.byRef) {
    if (const auto* offset = std::get_if<std::int32_t>(&byRef.value)) {
      expected.offset = *offset;
    } else {
      expected.bytes = host.BytesOf(std::get<standin::Str>(byRef.value).handle());
    }
  }
  return expected;
}

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
// The host records each method as a data pointer; calling it takes a function
// pointer of the declaration's shape.
std::optional<DirectCall> DirectCallOf(const MethodDefinition& record, const std::string& shape,
                                       const std::vector<standin::Arg>& values) {
  void* fn = const_cast<void*>(record.function);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  auto s = [&values](std::size_t i) { return std::get<HostString>(values[i]); };
  auto n = [&values](std::size_t i) { return std::get<std::int32_t>(values[i]); };
  if (shape == "SII>I") {
    return [f = reinterpret_cast<StringIntIntToIntFn>(fn), a = s(0), b = n(1), c = n(2)] {
      return Answer{f(a, b, c), nullptr, std::nullopt};
    };
  }
  if (shape == "SI>I") {
    return [f = reinterpret_cast<StringIntToIntFn>(fn), a = s(0), b = n(1)] {
      return Answer{f(a, b), nullptr, std::nullopt};
    };
  }
  if (shape == "SI>S") {
    return [f = reinterpret_cast<StringIntToStringFn>(fn), a = s(0), b = n(1)] {
      return Answer{std::nullopt, f(a, b), std::nullopt};
    };
  }
  if (shape == "SS>I") {
    return [f = reinterpret_cast<StringStringToIntFn>(fn), a = s(0), b = s(1)] {
      return Answer{f(a, b), nullptr, std::nullopt};
    };
  }
  if (shape == "SSI>S") {
    return [f = reinterpret_cast<StringStringIntToStringFn>(fn), a = s(0), b = s(1), c = n(2)] {
      return Answer{std::nullopt, f(a, b, c), std::nullopt};
    };
  }
  if (shape == "S>S") {
    return [f = reinterpret_cast<StringToStringFn>(fn), a = s(0)] { return Answer{std::nullopt, f(a), std::nullopt}; };
  }
  if (shape == "SS&S&I>") {
    // Each call starts from the same variables: the field variable holds the
    // initial string with a reference of its own, which the module releases.
    return [f = reinterpret_cast<FieldWalkFn>(fn), a = s(0), b = s(1), initial = s(2), from = n(3)] {
      HostString field = initial;
      if (field != nullptr) {
        ++field->hostWord0;
      }
      std::int32_t offset = from;
      f(a, b, &field, &offset);
      return Answer{std::nullopt, field, offset};
    };
  }
  return std::nullopt;
}
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)

// Times the call in a host of its own in the fast mode: plain strings and
// services that record nothing, and the registered function called straight,
// so the figure is the module's work alone. The session that gave the answer
// is gone by now: one host is current at a time, and the module is loaded
// afresh for this one.
std::optional<Failure> TimeCall(const std::string& modulePath, const Outcome& asked, const Expected& expected,
                                const std::vector<Word>& words, std::uint32_t tag, std::optional<std::size_t> repeat,
                                Timing* timing) {
  standin::Host host(standin::Host::Options{.trace = false, .mode = standin::Host::Mode::Fast});
  std::unique_ptr<standin::Module> module;
  if (auto failure = OpenModule(modulePath, &module)) {
    return failure;
  }
  host.RunEntry(*module);
  const MethodDefinition* record = host.FindMethod(asked.declaration.name);
  if (record == nullptr) {
    return Failure{kModuleFault, fmt::format("the module did not register {} again", asked.declaration.name)};
  }
  std::vector<standin::Str> strings;
  std::vector<standin::Arg> values;
  for (const Word& word : words) {
    if (const auto* integer = std::get_if<std::int32_t>(&word)) {
      values.emplace_back(*integer);
      continue;
    }
    const auto& bytes = std::get<std::string>(word);
    if (strings.empty()) {
      timing->sourceBytes = bytes.size();
    }
    strings.push_back(host.Make(bytes, tag));
    values.emplace_back(strings.back().handle());
  }
  const std::string shape = ShapeOf(asked.declaration);
  const auto call = DirectCallOf(*record, shape, values);
  if (!call) {
    return Failure{kModuleFault, fmt::format("plimox-host cannot time a method declared {}", asked.declarationText)};
  }
  using Clock = std::chrono::steady_clock;
  std::vector<double> seconds;
  const auto begin = Clock::now();
  while (repeat
             ? seconds.size() < *repeat
             : seconds.size() < kLeastCalls || (Clock::now() - begin < kTimingBudget && seconds.size() < kMostCalls)) {
    const auto start = Clock::now();
    const Answer answer = (*call)();
    const auto stop = Clock::now();
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
    // Every timed call gives the answer shown, or the figure is of some
    // other call.
    const bool same = answer.integer == expected.integer && answer.offset == expected.offset &&
                      (expected.bytes ? host.BytesOf(answer.string) == *expected.bytes : answer.string == nullptr);
    if (answer.string != nullptr) {
      host.Release(answer.string);
    }
    if (!same) {
      return Failure{kInternalError,
                     fmt::format("a timed call of {} gave another answer than the call shown", asked.declaration.name)};
    }
  }
  std::sort(seconds.begin(), seconds.end());
  timing->calls = seconds.size();
  const std::size_t middle = seconds.size() / 2;
  timing->medianSeconds = seconds.size() % 2 == 1 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
  timing->fastestSeconds = seconds.front();
  timing->slowestSeconds = seconds.back();
  return std::nullopt;
}

}  // namespace

std::optional<Failure> RunList(Session& session) {
  ShowList(session);
  return std::nullopt;
}

std::optional<Failure> RunCall(Session& session, std::string_view method, const std::vector<std::string>& words) {
  Outcome outcome;
  if (auto failure = session.Invoke(method, words, &outcome)) {
    return failure;
  }
  ShowCall(session, outcome);
  return std::nullopt;
}

std::optional<Failure> RunWalk(Session& session, const WalkRequest& request) {
  WalkOutcome walk;
  auto failure = session.Walk(
      request, &walk, [&](const WalkOutcome& started) { ShowWalkStart(session, started); },
      [&](const WalkOutcome& sofar, const WalkStep& step) {
        ShowWalkStep(session, sofar, step);
        return !WritesFailed();
      });
  if (failure || WritesFailed()) {
    return failure;
  }
  ShowWalkEnd(session, walk);
  if (walk.end == WalkEnd::OffsetUnchanged) {
    return Failure{kWalkStalled, ""};
  }
  return std::nullopt;
}

std::optional<Failure> RunTime(std::unique_ptr<Session> session, std::string_view method,
                               const std::vector<std::string>& words, std::optional<std::size_t> repeat) {
  Outcome outcome;
  if (auto failure = session->Invoke(method, words, &outcome)) {
    return failure;
  }
  // The answer is shown (or kept, for JSON) before its host goes.
  std::vector<Word> read;
  for (const standin::Arg& value : outcome.values) {
    if (const auto* integer = std::get_if<std::int32_t>(&value)) {
      read.emplace_back(*integer);
    } else {
      read.emplace_back(session->host().BytesOf(std::get<HostString>(value)));
    }
  }
  const Options options = session->options();
  Json json;
  if (options.json) {
    json = OutcomeJson(*session, outcome);
    json["command"] = "time";
  } else {
    ShowCall(*session, outcome);
  }
  Outcome asked;
  asked.declaration = outcome.declaration;
  asked.declarationText = outcome.declarationText;
  const Expected expected = ExpectedOf(session->host(), outcome);
  outcome = Outcome{};
  if (auto fault = session->ModuleFaults()) {
    return fault;
  }
  session.reset();

  Timing timing;
  if (auto failure = TimeCall(options.modulePath, asked, expected, read, options.tag, repeat, &timing)) {
    return failure;
  }
  if (options.json) {
    json["timing"] = TimingJson(timing);
    PrintJson(json);
  } else {
    Say("{}\n", TimingLine(timing));
  }
  return std::nullopt;
}

}  // namespace plimox_host
