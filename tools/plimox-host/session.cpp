#include "tools/plimox-host/session.h"

#include <fmt/format.h>

#include <utility>
#include <variant>

#include "tools/plimox-host/escape.h"
#include "tools/plimox-host/words.h"

namespace plimox_host {

// {"a", "b"} with " or " gives "a or b"; an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& names, std::string_view glue) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += (i == 0 ? "" : std::string(glue)) + names[i];
  }
  return out;
}

std::optional<Failure> OpenModule(const std::string& modulePath, std::unique_ptr<standin::Module>* module) {
  std::string path = modulePath;
  // The loader searches its library folders for a bare file name; the user
  // means the file in this folder.
  if (path.find('/') == std::string::npos) {
    path = "./" + path;
  }
  std::string error;
  *module = standin::Module::Open(path, &error);
  if (*module == nullptr) {
    return Failure{
        kLoadFailure,
        fmt::format("{}; build the module with `cmake --build --preset default` or name it with --module PATH", error)};
  }
  if ((*module)->Entry() == nullptr) {
    // Emptied again so that a caller who gets a failure is not left holding a module without an
    // entry.
    module->reset();
    return Failure{kLoadFailure, fmt::format("{} has no REALPluginMain export, so it is no plugin module; name the "
                                             "PlimoxPlugIn module with --module PATH",
                                             path)};
  }
  return std::nullopt;
}

// The host traces whatever options_.trace says. Members are destroyed in reverse order of
// declaration, so the teardown order depends on host_ being declared before module_.
Session::Session(Options options) : options_(std::move(options)), host_(standin::Host::Options{.trace = true}) {}

// The strings of every outcome are gone by now; the module goes before the
// host, whose records the loader never sees.
Session::~Session() = default;

std::optional<Failure> Session::Load() {
  if (auto failure = OpenModule(options_.modulePath, &module_)) {
    return failure;
  }
  host_.RunEntry(*module_);
  // Set aside before the clear, so entryTrace() still has the entry's lines after later calls.
  entryTrace_ = host_.TraceLines();
  host_.ClearTrace();
  if (host_.Registered().empty()) {
    return Failure{kModuleFault, fmt::format("{} registered no method when its entry ran; check that it is a "
                                             "PlimoxPlugIn module",
                                             options_.modulePath)};
  }
  return std::nullopt;
}

// The name is checked first, then the declaration, the argument count and each word, so nothing is
// called until every word has been read. Values are appended to `outcome`, which must therefore
// start empty, and a failure can leave it partly filled.
std::optional<Failure> Session::Invoke(std::string_view method, const std::vector<std::string>& words,
                                       Outcome* outcome) {
  const MethodDefinition* record = host_.FindMethod(method);
  if (record == nullptr) {
    const auto closest = ClosestNames(method, host_.MethodNames());
    return Failure{kUsageError, fmt::format("no method named {} is registered; did you mean {}? "
                                            "(`plimox-host list` shows them all)",
                                            method.empty() ? "\"\"" : EscapeBytes(method), Joined(closest, " or "))};
  }
  const auto declaration = standin::ParseDeclaration(record->declaration);
  if (!declaration) {
    return Failure{kModuleFault, fmt::format("the module registered {} with a declaration the host cannot read: \"{}\"",
                                             method, EscapeBytes(record->declaration))};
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
      // 2147483647 is accepted; 2147483648, "+3" and an empty word are refused.
      const auto value = ReadDecimal<std::int32_t>(words[i]);
      if (!value) {
        return Failure{kUsageError, fmt::format("argument {} ({}) of {} must be an Integer, a 32-bit signed decimal "
                                                "such as 3 or -1, not \"{}\"",
                                                i + 1, parameter.name, method, EscapeBytes(words[i]))};
      }
      outcome->values.emplace_back(*value);
      continue;
    }
    std::string error;
    auto bytes = ReadStringWord(words[i], &error);
    if (!bytes) {
      return Failure{kUsageError, fmt::format("argument {} ({}) of {}: {}", i + 1, parameter.name, method, error)};
    }
    // `values` gets only the handle. The Str itself stays in outcome->strings, which keeps the
    // string held through the call and for as long as the outcome lives.
    outcome->strings.push_back(host_.Make(*bytes, options_.tag));
    outcome->values.emplace_back(outcome->strings.back().handle());
  }
  host_.ClearTrace();
  std::string error;
  auto result = host_.Call(method, outcome->values, &error);
  // Copied before the result is tested, so a failed call still leaves its trace in the outcome.
  outcome->trace = host_.TraceLines();
  host_.ClearTrace();
  if (!result) {
    return Failure{kModuleFault, error};
  }
  outcome->integer = result->integer;
  outcome->string = std::move(result->string);
  // The host gives the ByRef values in declaration order, one per ByRef
  // parameter.
  std::size_t next = 0;
  for (const standin::Parameter& parameter : parameters) {
    // `next` moves on ByRef parameters alone: for (a, ByRef b, c, ByRef d), b takes value 0 and d
    // value 1. The size test guards against the host giving fewer values than the declaration has.
    if (parameter.byRef && next < result->byRef.size()) {
      outcome->byRef.push_back({parameter, std::move(result->byRef[next++])});
    }
  }
  return std::nullopt;
}

std::optional<Failure> Session::Walk(const WalkRequest& request, WalkOutcome* walk,
                                     const std::function<void(const WalkOutcome&)>& started, const StepSink& sink) {
  // `back` alone gives Plimox_BackField; `trim` alone gives Plimox_NextFieldWithTrim.
  walk->method = fmt::format("Plimox_{}Field{}", request.back ? "Back" : "Next", request.trim ? "WithTrim" : "");
  if (host_.FindMethod(walk->method) == nullptr) {
    return Failure{kModuleFault, fmt::format("the module does not register {}", walk->method)};
  }
  std::string error;
  std::size_t length = 0;
  {
    // The decoded words are freed when this block ends, before the loop, which needs only the host
    // strings and the length.
    const auto source = ReadStringWord(request.source, &error);
    if (!source) {
      return Failure{kUsageError, "SOURCE: " + error};
    }
    const auto separator = ReadStringWord(request.separator, &error);
    if (!separator) {
      return Failure{kUsageError, "SEPARATOR: " + error};
    }
    length = source->size();
    walk->sourceLength = length;
    walk->source = host_.Make(*source, options_.tag);
    walk->separator = host_.Make(*separator, options_.tag);
  }
  walk->from = request.from.value_or(request.back ? -1 : 0);
  started(*walk);

  // The host program's variables: Dim field As String, offset As Integer.
  // Each step keeps the string the variable held after its call; the next
  // call is given that same string as the variable's old value.
  WalkStep step{host_.Make(""), walk->from, {}};
  while (true) {
    // Tested before the call, so a forward walk over an empty source from offset 0 makes no call,
    // while a backward walk makes at least one. Without the cast, an offset of -1 would turn into
    // a huge unsigned number and end the walk at once.
    if (!request.back && step.offset >= static_cast<std::int64_t>(length)) {
      walk->end = WalkEnd::OffsetReachedLength;
      break;
    }
    host_.ClearTrace();
    auto result = host_.Call(
        walk->method, {walk->source.handle(), walk->separator.handle(), step.field.handle(), step.offset}, &error);
    if (!result) {
      return Failure{kModuleFault, error};
    }
    // outField, then ioOffset.
    standin::Str* field = nullptr;
    const std::int32_t* offset = nullptr;
    if (result->byRef.size() == 2) {
      // get_if gives nullptr when the value is of the other type, so results in the wrong order
      // are reported below instead of being misread.
      field = std::get_if<standin::Str>(&result->byRef.front());
      offset = std::get_if<std::int32_t>(&result->byRef.back());
    }
    if (field == nullptr || offset == nullptr) {
      return Failure{kModuleFault, fmt::format("{} gave no outField and ioOffset", walk->method)};
    }
    // step.offset is both the argument and the result, so the old value is kept for the stall
    // test.
    const std::int32_t before = step.offset;
    step.offset = *offset;
    step.field = std::move(*field);
    step.trace = host_.TraceLines();
    ++walk->calls;
    // The field before this one is held by nobody now. A walk over a large
    // source makes a string per field; the ledger keeps only those held.
    host_.ForgetReleased();
    // A sink that returns false ends the walk without a failure: walk->end stays as it was, and
    // endOffset is taken from this step.
    if (!sink(*walk, step)) {
      break;
    }
    // Tested before the stall, so a backward call that is given 0 and leaves 0 ends as
    // OffsetReachedZero, not as OffsetUnchanged.
    if (request.back && step.offset <= 0) {
      walk->end = WalkEnd::OffsetReachedZero;
      break;
    }
    if (step.offset == before) {
      walk->end = WalkEnd::OffsetUnchanged;
      break;
    }
  }
  walk->endOffset = step.offset;
  return std::nullopt;
}

std::optional<Failure> Session::ModuleFaults() const {
  std::vector<std::string> faults = host_.Violations();
  for (const std::string& leak : host_.Leaks()) {
    faults.push_back("leaked " + leak);
  }
  // A fault names the strings it concerns, which may be a whole file: each
  // is cut to a line's worth.
  constexpr std::size_t kLongestFault = 240;
  for (std::string& fault : faults) {
    if (fault.size() > kLongestFault) {
      // A fault of 300 bytes becomes 243, the first 240 and three dots; one of exactly 240 stays
      // whole.
      fault = fault.substr(0, kLongestFault) + "...";
    }
  }
  if (faults.empty()) {
    return std::nullopt;
  }
  return Failure{kModuleFault, fmt::format("the module broke the host's ownership rule: {}", Joined(faults, "; "))};
}

}  // namespace plimox_host
