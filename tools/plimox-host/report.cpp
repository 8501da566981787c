#include "tools/plimox-host/report.h"

#include <fmt/format.h>

#include <variant>

#include "tools/plimox-host/escape.h"
#include "tools/plimox-host/output.h"

namespace plimox_host {
namespace {

const char* TypeName(standin::Type type) { return type == standin::Type::String ? "String" : "Integer"; }

std::string Plural(std::size_t count, std::string_view noun) {
  return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

// A JSON document's first keys: its shape's version and the command that
// wrote it.
Json Document(std::string_view command) {
  Json json;
  json["schemaVersion"] = kJsonSchemaVersion;
  json["command"] = command;
  return json;
}

Json ResultJson(const Session& session, const Outcome& outcome) {
  const Style style = StyleOf(session.options());
  if (outcome.integer) {
    return {{"kind", "integer"}, {"value", *outcome.integer}};
  }
  if (outcome.string) {
    return {{"kind", "string"}, {"value", StringJson(session.host(), outcome.string->handle(), style)}};
  }
  return {{"kind", "none"}, {"value", nullptr}};
}

// A document written in parts: everything but its closing brace.
std::string Opened(const Json& json) {
  std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace);
  text.resize(text.size() - 2);  // "\n}"
  return text;
}

std::string Indented(const std::string& text, std::string_view indent) {
  std::string out(indent);
  for (const char c : text) {
    out += c;
    if (c == '\n') {
      out += indent;
    }
  }
  return out;
}

std::string Seconds(double seconds) {
  if (seconds >= 1) {
    return fmt::format("{:.3g} s", seconds);
  }
  if (seconds >= 1e-3) {
    return fmt::format("{:.3g} ms", seconds * 1e3);
  }
  if (seconds >= 1e-6) {
    return fmt::format("{:.3g} us", seconds * 1e6);
  }
  return fmt::format("{:.3g} ns", seconds * 1e9);
}

std::string Bytes(double bytes) {
  constexpr double kKiB = 1024;
  if (bytes >= kKiB * kKiB * kKiB) {
    return fmt::format("{:.1f} GiB", bytes / (kKiB * kKiB * kKiB));
  }
  if (bytes >= kKiB * kKiB) {
    return fmt::format("{:.1f} MiB", bytes / (kKiB * kKiB));
  }
  if (bytes >= kKiB) {
    return fmt::format("{:.1f} KiB", bytes / kKiB);
  }
  return fmt::format("{:.0f} bytes", bytes);
}

}  // namespace

Style StyleOf(const Options& options) { return {options.trace, options.utf8}; }

void PrintJson(const Json& json) { Say("{}\n", json.dump(2, ' ', false, Json::error_handler_t::replace)); }

std::string Quoted(std::string_view bytes, const Style& style) {
  if (bytes.size() > kShownBytes) {
    return fmt::format("\"{}\"...", EscapeBytes(bytes.substr(0, kShownBytes), style.utf8));
  }
  return fmt::format("\"{}\"", EscapeBytes(bytes, style.utf8));
}

std::string Describe(const standin::Host& host, HostString str, const Style& style) {
  if (str == nullptr) {
    return "null (reads as \"\", no tag)";
  }
  const std::string bytes = host.BytesOf(str);
  const std::string tag = host.TagWasSet(str) ? fmt::format("tag {}", host.TagOf(str)) : std::string("no tag");
  return fmt::format("{}{} ({}, {})", style.label ? host.LabelOf(str) + " " : std::string(), Quoted(bytes, style),
                     Plural(bytes.size(), "byte"), tag);
}

Json StringJson(const standin::Host& host, HostString str, const Style& style) {
  const std::string bytes = host.BytesOf(str);
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    hex += kHex[byte >> 4U];
    hex += kHex[byte & 0xFU];
  }
  Json json;
  if (style.label) {
    json["label"] = host.LabelOf(str);
  }
  json["text"] = EscapeBytes(bytes, style.utf8);
  json["length"] = bytes.size();
  json["tag"] = host.TagWasSet(str) ? Json(host.TagOf(str)) : Json(nullptr);
  json["hex"] = hex;
  if (str == nullptr) {
    json["null"] = true;
  }
  return json;
}

std::string Versions(const std::vector<std::int32_t>& versions) {
  if (versions.empty()) {
    return "none told";
  }
  return fmt::format("{}", fmt::join(versions, ", "));
}

void ShowList(const Session& session) {
  const standin::Host& host = session.host();
  const auto& registered = host.Registered();
  if (session.options().json) {
    Json json = Document("list");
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
    return;
  }
  if (session.options().trace) {
    PrintTrace(session.entryTrace());
  }
  Say("module: {}\n", session.modulePath());
  Say("plugin-interface version: {}\n", Versions(host.Versions()));
  Say("methods: {} registered, in table order\n", registered.size());
  for (std::size_t i = 0; i < registered.size(); ++i) {
    Say("{:>2}  {}\n", i + 1, registered[i]->declaration);
  }
}

std::string Echo(const Session& session, const Outcome& outcome) {
  const Style style = StyleOf(session.options());
  const standin::Host& host = session.host();
  std::vector<std::string> shown;
  for (const standin::Arg& value : outcome.values) {
    if (const auto* integer = std::get_if<std::int32_t>(&value)) {
      shown.push_back(std::to_string(*integer));
    } else {
      HostString str = std::get<HostString>(value);
      shown.push_back((style.label ? host.LabelOf(str) + " " : std::string()) + Quoted(host.BytesOf(str), style));
    }
  }
  return fmt::format("{}({})", outcome.declaration.name, Joined(shown, ", "));
}

std::vector<std::pair<std::string, std::string>> ResultLines(const Session& session, const Outcome& outcome) {
  const Style style = StyleOf(session.options());
  std::vector<std::pair<std::string, std::string>> lines;
  if (outcome.integer) {
    lines.emplace_back("result", std::to_string(*outcome.integer));
  }
  if (outcome.string) {
    lines.emplace_back("result", Describe(session.host(), outcome.string->handle(), style));
  }
  for (const ByRefValue& byRef : outcome.byRef) {
    const auto* integer = std::get_if<std::int32_t>(&byRef.value);
    lines.emplace_back(byRef.parameter.name,
                       integer != nullptr
                           ? std::to_string(*integer)
                           : Describe(session.host(), std::get<standin::Str>(byRef.value).handle(), style));
  }
  return lines;
}

void ShowCall(const Session& session, const Outcome& outcome) {
  if (session.options().json) {
    PrintJson(OutcomeJson(session, outcome));
    return;
  }
  if (session.options().trace) {
    PrintTrace(session.entryTrace());
  }
  Say("{}\n", Echo(session, outcome));
  if (session.options().trace) {
    PrintTrace(outcome.trace);
  }
  for (const auto& [name, value] : ResultLines(session, outcome)) {
    Say("{} = {}\n", name, value);
  }
}

Json OutcomeJson(const Session& session, const Outcome& outcome) {
  const Style style = StyleOf(session.options());
  const standin::Host& host = session.host();
  Json json = Document("call");
  json["method"] = outcome.declaration.name;
  json["declaration"] = outcome.declarationText;
  Json arguments = Json::array();
  for (std::size_t i = 0; i < outcome.values.size(); ++i) {
    const standin::Parameter& parameter = outcome.declaration.parameters[i];
    Json argument;
    argument["name"] = parameter.name;
    argument["type"] = TypeName(parameter.type);
    argument["byRef"] = parameter.byRef;
    const standin::Arg& value = outcome.values[i];
    argument["value"] = std::holds_alternative<std::int32_t>(value)
                            ? Json(std::get<std::int32_t>(value))
                            : StringJson(host, std::get<HostString>(value), style);
    arguments.push_back(argument);
  }
  json["arguments"] = arguments;
  json["result"] = ResultJson(session, outcome);
  Json byRef = Json::array();
  for (const ByRefValue& value : outcome.byRef) {
    const auto* integer = std::get_if<std::int32_t>(&value.value);
    byRef.push_back(
        {{"name", value.parameter.name},
         {"type", TypeName(value.parameter.type)},
         {"value", integer != nullptr ? Json(*integer)
                                      : StringJson(host, std::get<standin::Str>(value.value).handle(), style)}});
  }
  json["byRef"] = byRef;
  if (session.options().trace) {
    json["entryTrace"] = session.entryTrace();
    json["trace"] = outcome.trace;
  }
  return json;
}

std::string_view EndReason(WalkEnd end) {
  switch (end) {
    case WalkEnd::OffsetReachedLength:
      return "offset-reached-length";
    case WalkEnd::OffsetReachedZero:
      return "offset-reached-zero";
    case WalkEnd::OffsetUnchanged:
      return "offset-unchanged";
  }
  return "offset-unchanged";
}

std::string EndMessage(const WalkOutcome& walk, std::size_t sourceLength) {
  switch (walk.end) {
    case WalkEnd::OffsetReachedLength:
      return fmt::format("the loop ends: ioOffset {} is not less than Len(source) {}", walk.endOffset, sourceLength);
    case WalkEnd::OffsetReachedZero:
      return fmt::format("the loop ends: ioOffset {} is not greater than 0", walk.endOffset);
    case WalkEnd::OffsetUnchanged:
      break;
  }
  return fmt::format("stopped: the call left ioOffset at {}, so a host loop waiting for it to move would never end",
                     walk.endOffset);
}

void ShowWalkStart(const Session& session, const WalkOutcome& walk) {
  const Style style = StyleOf(session.options());
  const standin::Host& host = session.host();
  if (session.options().json) {
    Json json = Document("walk");
    json["method"] = walk.method;
    json["source"] = StringJson(host, walk.source.handle(), style);
    json["separator"] = StringJson(host, walk.separator.handle(), style);
    json["from"] = walk.from;
    if (session.options().trace) {
      json["entryTrace"] = session.entryTrace();
    }
    Say("{},\n  \"calls\": [", Opened(json));
    return;
  }
  if (session.options().trace) {
    PrintTrace(session.entryTrace());
  }
  Say("{} over {} by {}, ioOffset from {}\n", walk.method, Describe(host, walk.source.handle(), style),
      Describe(host, walk.separator.handle(), style), walk.from);
}

void ShowWalkStep(const Session& session, const WalkOutcome& walk, const WalkStep& step) {
  const Style style = StyleOf(session.options());
  if (session.options().json) {
    Json json;
    json["outField"] = StringJson(session.host(), step.field.handle(), style);
    json["ioOffset"] = step.offset;
    if (session.options().trace) {
      json["trace"] = step.trace;
    }
    Say("{}\n{}", walk.calls == 1 ? "" : ",",
        Indented(json.dump(2, ' ', false, Json::error_handler_t::replace), "    "));
    return;
  }
  if (session.options().trace) {
    PrintTrace(step.trace);
  }
  Say("outField = {}, ioOffset = {}\n", Describe(session.host(), step.field.handle(), style), step.offset);
}

void ShowWalkEnd(const Session& session, const WalkOutcome& walk) {
  const std::string message = EndMessage(walk, walk.sourceLength);
  if (session.options().json) {
    Json json;
    json["end"] = {
        {"reason", EndReason(walk.end)}, {"ioOffset", walk.endOffset}, {"calls", walk.calls}, {"message", message}};
    const std::string tail = json.dump(2, ' ', false, Json::error_handler_t::replace);
    Say("{}],{}\n", walk.calls == 0 ? "" : "\n  ", tail.substr(1));
    return;
  }
  Say("{}\n", message);
}

namespace {

double PerSecond(const Timing& timing) {
  return timing.medianSeconds > 0 ? static_cast<double>(timing.sourceBytes) / timing.medianSeconds : 0;
}

}  // namespace

Json TimingJson(const Timing& timing) {
  return {{"calls", timing.calls},
          {"medianSeconds", timing.medianSeconds},
          {"fastestSeconds", timing.fastestSeconds},
          {"slowestSeconds", timing.slowestSeconds},
          {"sourceBytes", timing.sourceBytes},
          {"bytesPerSecond", PerSecond(timing)}};
}

std::string TimingLine(const Timing& timing) {
  std::string line =
      fmt::format("time: median {} per call over {} (fastest {}, slowest {})", Seconds(timing.medianSeconds),
                  Plural(timing.calls, "call"), Seconds(timing.fastestSeconds), Seconds(timing.slowestSeconds));
  if (timing.sourceBytes > 0) {
    line += fmt::format("; source length / median: {} / {} = {}/s", Bytes(static_cast<double>(timing.sourceBytes)),
                        Seconds(timing.medianSeconds), Bytes(PerSecond(timing)));
  }
  return line;
}

}  // namespace plimox_host
