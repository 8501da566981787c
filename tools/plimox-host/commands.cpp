// list, call, walk and time: each makes its session's calls and shows them.
#include <algorithm>
#include <chrono>
#include <fmt/format.h>

#include "tools/plimox-host/commands.h"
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

// Times the call in a host of its own in the fast mode: plain strings and
// services that record nothing, so the figure is the module's work and the
// host's call alone. The session that gave the answer is gone by now: one
// host is current at a time, and the module is loaded afresh for this one.
std::optional<Failure> TimeCall(const std::string& modulePath, std::string_view method, const std::vector<Word>& words,
                                std::uint32_t tag, std::optional<std::size_t> repeat, Timing* timing) {
  standin::Host host(standin::Host::Options{.trace = false, .fast = true});
  std::unique_ptr<standin::Module> module;
  if (auto failure = OpenModule(modulePath, &module)) {
    return failure;
  }
  host.RunEntry(*module);
  std::vector<standin::Str> strings;
  std::vector<standin::Arg> values;
  for (const Word& word : words) {
    if (const auto* integer = std::get_if<std::int32_t>(&word)) {
      values.emplace_back(*integer);
      continue;
    }
    const std::string& bytes = std::get<std::string>(word);
    if (timing->sourceBytes == 0 && strings.empty()) {
      timing->sourceBytes = bytes.size();
    }
    strings.push_back(host.Make(bytes, tag));
    values.emplace_back(strings.back().handle());
  }
  using Clock = std::chrono::steady_clock;
  std::vector<double> seconds;
  const auto begin = Clock::now();
  std::string error;
  while (repeat ? seconds.size() < *repeat
                : seconds.size() < kLeastCalls || (Clock::now() - begin < kTimingBudget && seconds.size() < kMostCalls)) {
    const auto start = Clock::now();
    auto result = host.Call(method, values, &error);
    const auto stop = Clock::now();
    if (!result) {
      return Failure{kModuleFault, error};
    }
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  timing->calls = seconds.size();
  const std::size_t middle = seconds.size() / 2;
  timing->medianSeconds =
      seconds.size() % 2 == 1 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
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
  outcome = Outcome{};
  if (auto fault = session->ModuleFaults()) {
    return fault;
  }
  session.reset();

  Timing timing;
  if (auto failure = TimeCall(options.modulePath, method, read, options.tag, repeat, &timing)) {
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
