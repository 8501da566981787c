// Calls: a registered method called with typed arguments, the way the host
// calls it, with every hold the call takes given back when it ends.
#include <utility>

#include "standin_host/call_context.h"
#include "standin_host/standin_host.h"

namespace standin {
namespace {

// Runs its function when the scope ends, whichever way it ends.
template <typename Fn>
class AtExit {
 public:
  explicit AtExit(Fn fn) : fn_(std::move(fn)) {}
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;
  AtExit(AtExit&&) = delete;
  AtExit& operator=(AtExit&&) = delete;
  ~AtExit() { fn_(); }

 private:
  Fn fn_;
};

}  // namespace

CallContext*& CallInProgress() {
  thread_local CallContext* call = nullptr;
  return call;
}

std::optional<CallResult> Host::Call(std::string_view method, const std::vector<Arg>& args, std::string* error) {
  const MethodDefinition* record = FindMethod(method);
  if (record == nullptr) {
    *error = "no method named " + std::string(method) + " is registered";
    return std::nullopt;
  }
  const auto declaration = ParseDeclaration(record->declaration);
  if (!declaration) {
    *error = std::string("cannot read the declaration ") + record->declaration;
    return std::nullopt;
  }
  if (args.size() != declaration->parameters.size()) {
    *error = std::string(method) + " takes " + std::to_string(declaration->parameters.size()) +
             " argument(s): " + record->declaration;
    return std::nullopt;
  }
  // The argument words, as the function receives them, and the ByRef variables
  // they point to.
  std::string shape;
  std::vector<HostString> stringVars(args.size(), nullptr);
  std::vector<std::int32_t> integerVars(args.size(), 0);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Parameter& parameter = declaration->parameters[i];
    const bool isString = std::holds_alternative<HostString>(args[i]);
    if (isString != (parameter.type == Type::String)) {
      *error = "argument " + std::to_string(i + 1) + " (" + parameter.name + ") must be " +
               (parameter.type == Type::String ? "a String" : "an Integer");
      return std::nullopt;
    }
    if (isString) {
      stringVars[i] = std::get<HostString>(args[i]);
    } else {
      integerVars[i] = std::get<std::int32_t>(args[i]);
    }
    shape += parameter.byRef ? "&" : "";
    shape += parameter.type == Type::String ? "S" : "I";
  }
  shape += ">";
  if (declaration->result) {
    shape += *declaration->result == Type::String ? "S" : "I";
  }

  // Every hold taken below is given back when the call ends, by whatever
  // path: the holds on by-value strings end with the call, and a ByRef old
  // value the module did not release is taken back by the host.
  CallContext context;
  const AtExit giveBack([this, &context] {
    CallInProgress() = nullptr;
    for (HostString str : context.lentByValue) {
      DropReference(str, "the host");
    }
    for (HostString str : context.releasable) {
      DropReference(str, "the host");
    }
  });
  for (std::size_t i = 0; i < args.size(); ++i) {
    HostString str = stringVars[i];
    if (declaration->parameters[i].type != Type::String || str == nullptr) {
      continue;
    }
    // The check and the hold under one lock: another thread may be dropping
    // its own reference to the same string meanwhile.
    std::lock_guard lock(mutex_);
    if (!IsLiveLocked(str)) {
      *error = "argument " + std::to_string(i + 1) + " is not a live string";
      return std::nullopt;
    }
    // The host holds a by-value string for the call; a ByRef variable holds a
    // reference of its own, which is the module's to release.
    ++str->hostWord0;
    (declaration->parameters[i].byRef ? context.releasable : context.lentByValue).insert(str);
  }

  CallResult result;
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
  // Casting to a function pointer takes a plain data pointer (clang insists).
  void* fn = const_cast<void*>(record->function);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  CallInProgress() = &context;
  if (shape == "SII>I") {
    result.integer = reinterpret_cast<StringIntIntToIntFn>(fn)(stringVars[0], integerVars[1], integerVars[2]);
  } else if (shape == "SI>I") {
    result.integer = reinterpret_cast<StringIntToIntFn>(fn)(stringVars[0], integerVars[1]);
  } else if (shape == "SI>S") {
    result.string = Str(this, reinterpret_cast<StringIntToStringFn>(fn)(stringVars[0], integerVars[1]));
  } else if (shape == "SS>I") {
    result.integer = reinterpret_cast<StringStringToIntFn>(fn)(stringVars[0], stringVars[1]);
  } else if (shape == "SSI>S") {
    result.string =
        Str(this, reinterpret_cast<StringStringIntToStringFn>(fn)(stringVars[0], stringVars[1], integerVars[2]));
  } else if (shape == "SS&S&I>") {
    reinterpret_cast<FieldWalkFn>(fn)(stringVars[0], stringVars[1], &stringVars[2], &integerVars[3]);
    result.byRefStrings.emplace_back(this, stringVars[2]);
    result.byRefIntegers.push_back(integerVars[3]);
  } else if (shape == "S>S") {
    result.string = Str(this, reinterpret_cast<StringToStringFn>(fn)(stringVars[0]));
  } else {
    *error = std::string("the stand-in host cannot call a method declared ") + record->declaration;
    return std::nullopt;
  }
  CallInProgress() = nullptr;
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)

  // A ByRef old value the module did not release is a fault, and the guard
  // above takes its reference back. A module this host never gave
  // REALUnlockString, while withholding it, cannot release: then it is no
  // fault. (The module may still hold the entry from an earlier host: then
  // it releases as usual.)
  bool cannotRelease = false;
  {
    std::lock_guard lock(mutex_);
    const auto unlock = static_cast<std::size_t>(Service::REALUnlockString);
    cannotRelease = withheld_.test(unlock) && !handedOut_.test(unlock);
  }
  for (HostString str : context.releasable) {
    if (!cannotRelease) {
      Fault("the module did not release the old value " + LabelOf(str) + " of a ByRef variable");
    }
  }
  // Every string built during the call must have reached the program.
  std::set<HostString> delivered;
  if (result.string) {
    delivered.insert(result.string->handle());
  }
  for (const Str& out : result.byRefStrings) {
    delivered.insert(out.handle());
  }
  for (HostString built : context.built) {
    if (!delivered.contains(built) && IsLive(built)) {
      Fault("the module built " + LabelOf(built) + " " + Quoted(BytesOf(built)) + " and handed it to nobody");
    }
  }
  return result;
}

}  // namespace standin
