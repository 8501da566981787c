#include "tools/plimox-host/session.h"

#include <fmt/format.h>

#include <utility>
#include <variant>

#include "tools/plimox-host/words.h"

namespace plimox_host {
namespace {

std::string Joined(const std::vector<std::string>& names, std::string_view glue) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += (i == 0 ? "" : std::string(glue)) + names[i];
  }
  return out;
}

const char* TypeName(standin::Type type) { return type == standin::Type::String ? "String" : "Integer"; }

}  // namespace

Session::Session(Options options) : options_(std::move(options)), host_(standin::Host::Options{true}) {}

// The strings of every outcome are gone by now; the module goes before the
// host, whose records the loader never sees.
Session::~Session() = default;

std::optional<Failure> Session::Load() {
  std::string path = options_.modulePath;
  // The loader searches its library folders for a bare file name; the user
  // means the file in this folder.
  if (path.find('/') == std::string::npos) {
    path = "./" + path;
  }
  std::string error;
  module_ = standin::Module::Open(path, &error);
  if (module_ == nullptr) {
    return Failure{
        kLoadFailure,
        fmt::format("{}; build the module with `cmake --build --preset default` or name it with --module PATH", error)};
  }
  if (module_->Entry() == nullptr) {
    return Failure{kLoadFailure, fmt::format("{} has no REALPluginMain export, so it is no plugin module; name the "
                                             "PlimoxPlugIn module with --module PATH",
                                             path)};
  }
  host_.RunEntry(*module_);
  entryTrace_ = host_.TraceLines();
  host_.ClearTrace();
  if (host_.Registered().empty()) {
    return Failure{kModuleFault, fmt::format("{} registered no method when its entry ran; check that it is a "
                                             "PlimoxPlugIn module",
                                             path)};
  }
  return std::nullopt;
}

std::optional<Failure> Session::Invoke(std::string_view method, const std::vector<std::string>& words,
                                       Outcome* outcome) {
  const MethodDefinition* record = host_.FindMethod(method);
  if (record == nullptr) {
    const auto closest = ClosestNames(method, host_.MethodNames());
    return Failure{kUsageError,
                   fmt::format("no method named {} is registered; did you mean {}? "
                               "(`plimox-host list` shows them all)",
                               method.empty() ? "\"\"" : standin::Escape(method), Joined(closest, " or "))};
  }
  const auto declaration = standin::ParseDeclaration(record->declaration);
  if (!declaration) {
    return Failure{kModuleFault, fmt::format("the module registered {} with a declaration the host cannot read: {}",
                                             method, Quoted(record->declaration))};
  }
  outcome->declaration = *declaration;
  outcome->declarationText = record->declaration;
  const auto& parameters = declaration->parameters;
  if (words.size() != parameters.size()) {
    return Failure{kUsageError, fmt::format("{} takes {} argument{}, {} given: {}", method, parameters.size(),
                                            parameters.size() == 1 ? "" : "s", words.size(), record->declaration)};
  }
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const standin::Parameter& parameter = parameters[i];
    if (parameter.type == standin::Type::Integer) {
      const auto value = ReadInteger(words[i]);
      if (!value) {
        return Failure{kUsageError, fmt::format("argument {} ({}) of {} must be an Integer, a 32-bit signed decimal "
                                                "such as 3 or -1, not {}",
                                                i + 1, parameter.name, method, Quoted(words[i]))};
      }
      outcome->values.emplace_back(*value);
      continue;
    }
    std::string error;
    const auto bytes = standin::Unescape(words[i], &error);
    if (!bytes) {
      return Failure{kUsageError, fmt::format("argument {} ({}) of {}: {}", i + 1, parameter.name, method, error)};
    }
    outcome->strings.push_back(host_.Make(*bytes, options_.tag));
    outcome->values.emplace_back(outcome->strings.back().handle());
  }
  host_.ClearTrace();
  std::string error;
  auto result = host_.Call(method, outcome->values, &error);
  outcome->trace = host_.TraceLines();
  if (!result) {
    return Failure{kModuleFault, error};
  }
  outcome->result = std::move(*result);
  return std::nullopt;
}

std::optional<Failure> Session::Walk(bool back, bool trim, std::string_view sourceWord, std::string_view separatorWord,
                                     std::optional<std::int32_t> from, WalkOutcome* walk) {
  walk->method = fmt::format("Plimox_{}Field{}", back ? "Back" : "Next", trim ? "WithTrim" : "");
  if (host_.FindMethod(walk->method) == nullptr) {
    return Failure{kModuleFault, fmt::format("the module does not register {}", walk->method)};
  }
  std::string error;
  const auto source = standin::Unescape(sourceWord, &error);
  if (!source) {
    return Failure{kUsageError, "SOURCE: " + error};
  }
  const auto separator = standin::Unescape(separatorWord, &error);
  if (!separator) {
    return Failure{kUsageError, "SEPARATOR: " + error};
  }
  walk->source = host_.Make(*source, options_.tag);
  walk->separator = host_.Make(*separator, options_.tag);
  walk->from = from.value_or(back ? -1 : 0);

  // The host program's variables: Dim field As String, offset As Integer.
  // Each step keeps the string the variable held after its call; the next
  // call is given that same string as the variable's old value.
  const standin::Str initial = host_.Make("");
  HostString field = initial.handle();
  std::int32_t offset = walk->from;
  const auto length = static_cast<std::int64_t>(source->size());
  while (true) {
    if (!back && offset >= length) {
      walk->end = fmt::format("the loop ends: ioOffset {} is not less than Len(source) {}", offset, length);
      break;
    }
    host_.ClearTrace();
    auto result = host_.Call(walk->method, {walk->source.handle(), walk->separator.handle(), field, offset}, &error);
    if (!result) {
      return Failure{kModuleFault, error};
    }
    const std::int32_t before = offset;
    offset = result->byRefIntegers.at(0);
    walk->steps.push_back({std::move(result->byRefStrings.at(0)), offset, host_.TraceLines()});
    field = walk->steps.back().field.handle();
    if (back && offset <= 0) {
      walk->end = fmt::format("the loop ends: ioOffset {} is not greater than 0", offset);
      break;
    }
    if (offset == before) {
      walk->end = fmt::format(
          "stopped: the call left ioOffset at {}, so a host loop waiting for it to move would "
          "never end",
          offset);
      break;
    }
  }
  return std::nullopt;
}

std::optional<Failure> Session::ModuleFaults() const {
  std::vector<std::string> faults = host_.Violations();
  for (const std::string& leak : host_.Leaks()) {
    faults.push_back("leaked " + leak);
  }
  if (faults.empty()) {
    return std::nullopt;
  }
  return Failure{kModuleFault, fmt::format("the module broke the host's ownership rule: {}", Joined(faults, "; "))};
}

std::string Session::Describe(HostString str) const { return plimox_host::Describe(host_, str, options_.trace); }

Json Session::StringJson(HostString str) const { return plimox_host::StringJson(host_, str, options_.trace); }

std::string Session::Echo(const Outcome& outcome) const {
  std::vector<std::string> shown;
  for (const standin::Arg& value : outcome.values) {
    if (const auto* integer = std::get_if<std::int32_t>(&value)) {
      shown.push_back(std::to_string(*integer));
    } else {
      HostString str = std::get<HostString>(value);
      shown.push_back((options_.trace ? host_.LabelOf(str) + " " : std::string()) + Quoted(host_.BytesOf(str)));
    }
  }
  return fmt::format("{}({})", outcome.declaration.name, Joined(shown, ", "));
}

std::vector<std::pair<std::string, std::string>> Session::ResultLines(const Outcome& outcome) const {
  std::vector<std::pair<std::string, std::string>> lines;
  const standin::CallResult& result = outcome.result;
  if (result.integer) {
    lines.emplace_back("result", std::to_string(*result.integer));
  }
  if (result.string) {
    lines.emplace_back("result", Describe(result.string->handle()));
  }
  std::size_t strings = 0;
  std::size_t integers = 0;
  for (const standin::Parameter& parameter : outcome.declaration.parameters) {
    if (!parameter.byRef) {
      continue;
    }
    if (parameter.type == standin::Type::String && strings < result.byRefStrings.size()) {
      lines.emplace_back(parameter.name, Describe(result.byRefStrings[strings++].handle()));
    } else if (parameter.type == standin::Type::Integer && integers < result.byRefIntegers.size()) {
      lines.emplace_back(parameter.name, std::to_string(result.byRefIntegers[integers++]));
    }
  }
  return lines;
}

Json Session::OutcomeJson(const Outcome& outcome) const {
  Json json;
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
    argument["value"] = std::holds_alternative<std::int32_t>(value) ? Json(std::get<std::int32_t>(value))
                                                                    : StringJson(std::get<HostString>(value));
    arguments.push_back(argument);
  }
  json["arguments"] = arguments;
  const standin::CallResult& result = outcome.result;
  if (result.integer) {
    json["result"] = *result.integer;
  } else if (result.string) {
    json["result"] = StringJson(result.string->handle());
  } else {
    json["result"] = nullptr;
  }
  Json byRef = Json::object();
  std::size_t strings = 0;
  std::size_t integers = 0;
  for (const standin::Parameter& parameter : outcome.declaration.parameters) {
    if (parameter.byRef && parameter.type == standin::Type::String && strings < result.byRefStrings.size()) {
      byRef[parameter.name] = StringJson(result.byRefStrings[strings++].handle());
    } else if (parameter.byRef && parameter.type == standin::Type::Integer && integers < result.byRefIntegers.size()) {
      byRef[parameter.name] = result.byRefIntegers[integers++];
    }
  }
  json["byRef"] = byRef;
  if (options_.trace) {
    json["entryTrace"] = entryTrace_;
    json["trace"] = outcome.trace;
  }
  return json;
}

Json Session::WalkJson(const WalkOutcome& walk) const {
  Json json;
  json["method"] = walk.method;
  json["source"] = StringJson(walk.source.handle());
  json["separator"] = StringJson(walk.separator.handle());
  json["from"] = walk.from;
  Json steps = Json::array();
  for (const WalkStep& step : walk.steps) {
    Json shown;
    shown["outField"] = StringJson(step.field.handle());
    shown["ioOffset"] = step.offset;
    if (options_.trace) {
      shown["trace"] = step.trace;
    }
    steps.push_back(shown);
  }
  json["calls"] = steps;
  json["end"] = walk.end;
  if (options_.trace) {
    json["entryTrace"] = entryTrace_;
  }
  return json;
}

}  // namespace plimox_host
