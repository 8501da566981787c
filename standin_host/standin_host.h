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
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/plugin_abi.h"

namespace standin {

enum class Service : std::uint8_t {
  RegisterPluginVersion,
  PluginRegisterMethod,
  REALBuildString,
  REALUnlockString,
  REALGetStringEncoding,
  REALSetStringEncoding,
};
inline constexpr std::size_t kServiceCount = 6;
using ServiceSet = std::bitset<kServiceCount>;

std::string_view NameOf(Service service);
std::optional<Service> ServiceNamed(std::string_view name);

// The tag a freshly built string carries until someone sets one: distinctive,
// so a result on which no tag was set is told apart from one tagged 0.
inline constexpr std::uint32_t kFreshStringTag = 0xFEEDF00DU;

// Escapes bytes for one-line display: printable ASCII as is, backslash as \\,
// tab, newline and carriage return as \t \n \r, the zero byte as \0, every
// other byte as \xNN. Unescape is its inverse; it rejects a malformed escape
// with a message.
std::string Escape(std::string_view bytes);
std::optional<std::string> Unescape(std::string_view text, std::string* error);

// One resolver look-up or service call, as the module made it.
struct TraceEvent {
  enum class Kind : std::uint8_t { Lookup, Call } kind;
  Service service;
  std::string text;  // e.g. lookup REALBuildString -> found; REALBuildString("ab", 2) -> #3
};

// The module file, opened through the OS loader and closed on destruction.
class Module {
 public:
  // Empty `error` on success; otherwise the loader's message.
  static std::unique_ptr<Module> Open(const std::string& path, std::string* error);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  Module(Module&&) = delete;
  Module& operator=(Module&&) = delete;

  // REALPluginMain, or null when the module lacks it.
  using EntryFn = void (*)(HostResolver);
  [[nodiscard]] EntryFn Entry() const { return entry_; }

 private:
  Module() = default;
  void* handle_ = nullptr;
  EntryFn entry_ = nullptr;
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

// A parameter or result of a registered declaration.
enum class Type : std::uint8_t { String, Integer };
struct Parameter {
  std::string name;
  Type type;
  bool byRef;
};
struct Declaration {
  std::string name;
  std::vector<Parameter> parameters;
  std::optional<Type> result;
};
// Reads a declaration text as the host does; nullopt for text it cannot read.
std::optional<Declaration> ParseDeclaration(std::string_view text);

// An argument as the program gives it: an Integer, or a string handle it owns.
// For a ByRef parameter it is the variable's initial value.
using Arg = std::variant<std::int32_t, HostString>;

struct CallResult {
  std::optional<std::int32_t> integer;  // an "As Integer" result
  std::optional<Str> string;            // an "As String" result
  std::vector<Str> byRefStrings;        // final values of ByRef strings, in order
  std::vector<std::int32_t> byRefIntegers;
};

class Host {
 public:
  // Where a guarded string's text meets an inaccessible page exactly. Pages
  // are whole, so only one end of a text of any length can touch its guard:
  // the other end has the rest of its page between it and the guard.
  enum class GuardSide : std::uint8_t {
    // The byte after the text's last byte is the first byte of a no-access
    // page: a read one past the end faults.
    AfterText,
    // The buffer's first byte (the one before the text) and everything
    // before it are no-access: a read one before the text faults. The host
    // writes no lead byte then; the module never reads it.
    BeforeText,
  };
  struct Options {
    bool trace = true;
    // Each string gets pages of its own, with a no-access page before its
    // buffer and one after its text, and gives its pages back when its last
    // reference goes. A stray read near a string then crashes in every build,
    // uninstrumented ones included. Records made then carry no terminating
    // zero after the text.
    bool guardPages = false;
    GuardSide guardSide = GuardSide::AfterText;
    // Fast: for benchmarks. Strings are plain allocations (record and text in
    // one block, freed when the last reference goes), and the resolver hands
    // out string services that record and check nothing: no trace, no
    // ledger, no faults, no leak report.
    bool fast = false;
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
    // The pages of a guarded string: null for a plain string, and for a
    // guarded one once it is released and its pages are gone.
    bool guarded = false;
    char* pages = nullptr;
    std::size_t pagesSize = 0;
  };

  HostString NewRecord(std::string_view bytes, std::uint32_t tag, bool tagSet, bool builtByModule);
  static HostString NewFastRecord(const char* bytes, std::size_t length, std::uint32_t tag);
  static void DropFastReference(HostString str);
  static void* FastService(Service service);
  static HostString FastBuildString(const char* bytes, std::int32_t length);
  static void FastUnlockString(HostString str);
  static std::uint32_t FastGetStringEncoding(HostString str);
  static void FastSetStringEncoding(HostString str, std::uint32_t encoding);
  void DropReference(HostString str, const char* who);
  void Record(TraceEvent::Kind kind, Service service, std::string text);
  void Fault(std::string message);
  const StringState* StateOf(HostString str) const;

  Options options_;
  ServiceSet withheld_;
  ServiceSet handedOut_;  // services the resolver ever answered with an entry
  mutable std::recursive_mutex mutex_;
  std::vector<TraceEvent> trace_;
  std::vector<std::string> violations_;
  std::vector<std::int32_t> versions_;
  std::vector<const MethodDefinition*> registered_;
  std::map<HostString, StringState> strings_;  // every record ever made, freed ones poisoned
  std::uint64_t nextSerial_ = 1;
};

}  // namespace standin
