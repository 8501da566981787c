// list, call and walk: each prints its report, as text or as JSON.
#include <fmt/format.h>

#include <cstdio>

#include "tools/plimox-host/session.h"

namespace plimox_host {
namespace {

void PrintJson(const Json& json) { fmt::print("{}\n", json.dump(2, ' ', false, Json::error_handler_t::replace)); }

std::string Versions(const std::vector<std::int32_t>& versions) {
  if (versions.empty()) {
    return "none told";
  }
  return fmt::format("{}", fmt::join(versions, ", "));
}

}  // namespace

void PrintTrace(const std::vector<std::string>& lines, std::string_view indent) {
  for (const std::string& line : lines) {
    fmt::print("{}trace: {}\n", indent, line);
  }
}

std::optional<Failure> RunList(Session& session) {
  const standin::Host& host = session.host();
  const auto& registered = host.Registered();
  if (session.options().json) {
    Json json;
    json["module"] = session.modulePath();
    json["versions"] = host.Versions();
    Json methods = Json::array();
    for (std::size_t i = 0; i < registered.size(); ++i) {
      const std::string declaration = registered[i]->declaration;
      methods.push_back(
          {{"position", i + 1}, {"name", declaration.substr(0, declaration.find('('))}, {"declaration", declaration}});
    }
    json["methods"] = methods;
    if (session.options().trace) {
      json["entryTrace"] = session.entryTrace();
    }
    PrintJson(json);
    return std::nullopt;
  }
  if (session.options().trace) {
    PrintTrace(session.entryTrace());
  }
  fmt::print("module: {}\n", session.modulePath());
  fmt::print("plugin-interface version: {}\n", Versions(host.Versions()));
  fmt::print("methods: {} registered, in table order\n", registered.size());
  for (std::size_t i = 0; i < registered.size(); ++i) {
    fmt::print("{:>2}  {}\n", i + 1, registered[i]->declaration);
  }
  return std::nullopt;
}

std::optional<Failure> RunCall(Session& session, std::string_view method, const std::vector<std::string>& words) {
  Outcome outcome;
  if (auto failure = session.Invoke(method, words, &outcome)) {
    return failure;
  }
  if (session.options().json) {
    PrintJson(session.OutcomeJson(outcome));
    return std::nullopt;
  }
  if (session.options().trace) {
    PrintTrace(session.entryTrace());
  }
  fmt::print("{}\n", session.Echo(outcome));
  if (session.options().trace) {
    PrintTrace(outcome.trace);
  }
  for (const auto& [name, value] : session.ResultLines(outcome)) {
    fmt::print("{} = {}\n", name, value);
  }
  return std::nullopt;
}

std::optional<Failure> RunWalk(Session& session, bool back, bool trim, std::string_view source,
                               std::string_view separator, std::optional<std::int32_t> from) {
  WalkOutcome walk;
  if (auto failure = session.Walk(back, trim, source, separator, from, &walk)) {
    return failure;
  }
  if (session.options().json) {
    PrintJson(session.WalkJson(walk));
    return std::nullopt;
  }
  const bool trace = session.options().trace;
  if (trace) {
    PrintTrace(session.entryTrace());
  }
  fmt::print("{} over {} by {}, ioOffset from {}\n", walk.method, session.Describe(walk.source.handle()),
             session.Describe(walk.separator.handle()), walk.from);
  for (const WalkStep& step : walk.steps) {
    if (trace) {
      PrintTrace(step.trace);
    }
    fmt::print("outField = {}, ioOffset = {}\n", session.Describe(step.field.handle()), step.offset);
  }
  fmt::print("{}\n", walk.end);
  return std::nullopt;
}

}  // namespace plimox_host
