// The stand-in host: a small host of our own that loads the module through
// the OS loader, offers the six services, and watches every call the module
// makes. Tests, tools and benchmarks drive the module only through it.
//
// What it keeps per string: the record the module reads (reference count in
// word 0, encoding tag in word 2, text from the buffer's second byte), whether
// a tag was ever set, and who holds its references. What it checks: every
// string it hands out is released exactly as often as it is held; the module
// releases only the old values of ByRef variables; a string built during a
// call ends up in the result or a ByRef variable.
//
// Its parts, a file each: the service list (service_list.h), module loading
// (module.*), guard pages (guard_pages.*), escaping (escape.*), declarations
// (declaration.*), the ledger and trace (ledger.cpp), the services
// (services.cpp, fast_strings.*), calls (calls.cpp) and the host itself
// (host.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/plugin_abi.h"
#include "standin_host/declaration.h"
#include "standin_host/escape.h"
#include "standin_host/guard_pages.h"
#include "standin_host/module.h"
#include "standin_host/service_list.h"

namespace standin {

// The tag a freshly built string carries until someone sets one: distinctive,
// so a result on which no tag was set is told apart from one tagged 0.
inline constexpr std::uint32_t kFreshStringTag = 0xFEEDF00DU;

// One resolver look-up or service call, as the module made it.
struct TraceEvent {
  enum class Kind : std::uint8_t { Lookup, Call } kind;
  Service service;
  std::string text;  // e.g. lookup REALBuildString -> found; REALBuildString("ab", 2) -> #3
};

class Host;

// One reference to a host string, owned by the program (a test or a tool).
// Releasing it (destruction) gives the reference back to the host.
class Str {
 public:
  Str() = default;
  Str(Host* host, HostString handle) : host_(host), handle_(handle) {}
  Str(Str&& other) noexcept;
  Str& operator=(Str&& other) noexcept;
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
  ~Str();

  [[nodiscard]] HostString handle() const { return handle_; }
  [[nodiscard]] bool isNull() const { return handle_ == nullptr; }
  [[nodiscard]] std::string bytes() const;
  [[nodiscard]] std::uint32_t tag() const;  // kFreshStringTag when none was set
  [[nodiscard]] bool tagSet() const;
  [[nodiscard]] std::string label() const;  // "#N" as the trace shows it, "null" for null

 private:
  Host* host_ = nullptr;
  HostString handle_ = nullptr;
};

// An argument as the program gives it: an Integer, or a string handle it owns.
// For a ByRef parameter it is the variable's initial value.
using Arg = std::variant<std::int32_t, HostString>;

// The final value of a ByRef variable: an Integer, or a string the program
// now owns.
using ByRefValue = std::variant<std::int32_t, Str>;

struct CallResult {
  std::optional<std::int32_t> integer;  // an "As Integer" result
  std::optional<Str> string;            // an "As String" result
  // The ByRef variables' final values, in declaration order: for a field walk
  // (inSource, inSeparator, ByRef outField, ByRef ioOffset), outField then
  // ioOffset.
  std::vector<ByRefValue> byRef;

  // The ByRef value at `index`, read as the type its parameter is declared
  // with (the call checked the types against the declaration).
  [[nodiscard]] Str& byRefString(std::size_t index) { return std::get<Str>(byRef.at(index)); }
  [[nodiscard]] std::int32_t byRefInteger(std::size_t index) const { return std::get<std::int32_t>(byRef.at(index)); }
};

class Host {
 public:
  using GuardSide = standin::GuardSide;
  // How the host keeps strings.
  enum class Mode : std::uint8_t {
    // Each string a plain allocation: a lead byte, the text and a tail byte.
    // Every call is recorded and checked.
    Checked,
    // Checked, and each string in GuardedPages of its own, given back when
    // its last reference goes: a stray read near a string then crashes in
    // every build, uninstrumented ones included. Records made then carry no
    // terminating byte after the text, and with GuardSide::BeforeText no lead
    // byte before it (the module never reads either).
    Guarded,
    // For benchmarks. Strings are blocks of their own (record and text in
    // one, given back when the last reference goes; small ones kept for the
    // next string of their size), and the resolver hands out string services
    // that record and check nothing: no trace, no ledger, no faults, no leak
    // report. One thread at a time: neither the reference counts nor the
    // kept blocks are shared safely.
    Fast,
  };
  struct Options {
    bool trace = true;
    Mode mode = Mode::Checked;
    GuardSide guardSide = GuardSide::AfterText;  // for Mode::Guarded
  };
  // One host is current at a time: the services, being plain C functions,
  // find their host through it.
  Host();
  explicit Host(Options options);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  Host(Host&&) = delete;
  Host& operator=(Host&&) = delete;

  // The resolver answers null for every withheld service.
  void Withhold(ServiceSet services) { withheld_ = services; }
  void Withhold(Service service) { withheld_.set(static_cast<std::size_t>(service)); }

  // Runs REALPluginMain with this host's resolver. False if the module lacks it.
  bool RunEntry(const Module& module);
  // The versions told and the records registered, in order, over all runs.
  const std::vector<std::int32_t>& Versions() const { return versions_; }
  const std::vector<const MethodDefinition*>& Registered() const { return registered_; }
  // The record registered last under this method name (the declaration text
  // up to its parenthesis), or null.
  const MethodDefinition* FindMethod(std::string_view name) const;
  // The registered method names, first registration order, each once.
  std::vector<std::string> MethodNames() const;

  // Calls a registered method with typed arguments, read by its declaration.
  // By-value strings are held for the call; each ByRef string variable holds
  // its own reference, which the module may release. Sets `error` and returns
  // nullopt for an unknown method, a wrong count or a wrong argument type.
  std::optional<CallResult> Call(std::string_view method, const std::vector<Arg>& args, std::string* error);

  // Strings the program owns.
  Str Make(std::string_view bytes);                     // fresh tag, none set
  Str Make(std::string_view bytes, std::uint32_t tag);  // tag set
  Str Null() { return {this, nullptr}; }
  Str Adopt(HostString handle) { return {this, handle}; }  // takes over one reference

  // What the host knows of a string.
  std::string BytesOf(HostString str) const;
  std::uint32_t TagOf(HostString str) const;
  bool TagWasSet(HostString str) const;
  std::string LabelOf(HostString str) const;
  std::intptr_t ReferencesOf(HostString str) const;
  bool IsLive(HostString str) const;

  // The trace of look-ups and service calls since the last ClearTrace.
  std::vector<TraceEvent> Trace() const;
  std::vector<std::string> TraceLines() const;
  void ClearTrace();

  // Ownership faults found so far, and strings still held by nobody but
  // leaked: each a one-line message.
  std::vector<std::string> Violations() const;
  std::vector<std::string> Leaks() const;
  std::size_t LiveStrings() const;

  // Forgets every string nobody holds any more: its record and buffer are
  // freed and its ledger entry goes, so a long run (a walk over a large
  // file) keeps only what is held, not every string it ever made. Call it
  // between calls only. A forgotten handle reads as one the host never made,
  // and its memory may be given to a later string, so a late use of it is no
  // longer told apart: the checks within each call are kept whole.
  void ForgetReleased();

  // The services, called by the module through the resolver.
  static void* Resolve(const char* name);
  static void RegisterPluginVersion(std::int32_t version);
  static void PluginRegisterMethod(const MethodDefinition* method);
  static HostString REALBuildString(const char* bytes, std::int32_t length);
  static void REALUnlockString(HostString str);
  static std::uint32_t REALGetStringEncoding(HostString str);
  static void REALSetStringEncoding(HostString str, std::uint32_t encoding);

  // The program gives a reference back (Str does this).
  void Release(HostString str);

 private:
  struct StringState {
    std::uint64_t serial = 0;
    bool tagSet = false;
    bool builtByModule = false;
    // A guarded string's pages; empty once it is released and they are gone.
    bool guarded = false;
    GuardedPages pages;
  };

  static Host& Current();
  // Frees a record and, unless its pages hold it, its buffer.
  static void FreeRecord(HostString record, const StringState& state);
  HostString NewRecord(std::string_view bytes, std::uint32_t tag, bool tagSet, bool builtByModule);
  void DropReference(HostString str, const char* who);
  void Record(TraceEvent::Kind kind, Service service, std::string text);
  void Fault(std::string message);

  // The …Locked helpers expect the caller to hold mutex_.
  void DropReferenceLocked(HostString str, const char* who);
  void FaultLocked(std::string message);
  const StringState* StateOfLocked(HostString str) const;
  std::string LabelOfLocked(HostString str) const;
  bool IsLiveLocked(HostString str) const;

  Options options_;
  ServiceSet withheld_;
  ServiceSet handedOut_;  // services the resolver ever answered with an entry
  mutable std::mutex mutex_;
  std::vector<TraceEvent> trace_;
  std::vector<std::string> violations_;
  std::vector<std::int32_t> versions_;
  std::vector<const MethodDefinition*> registered_;
  std::map<HostString, StringState> strings_;  // every record made and not forgotten; released ones poisoned
  std::uint64_t nextSerial_ = 1;
};

}  // namespace standin
