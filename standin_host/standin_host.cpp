/*
 * Plays the host to a loaded module. RunEntry passes Resolve to the module's entry point, the
 * module asks for services by name and registers methods, and Call then finds a method, checks the
 * arguments against its declaration and invokes it. The services are plain functions, so those
 * that need a Host find it through gCurrent, set on construction and cleared on destruction.
 * Outside fast mode, strings are entered in strings_, the source of labels, leaks and release
 * faults. During a call tCall points to its context, by which the checked services judge a
 * release.
 */
#include "standin_host/standin_host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace standin {
namespace {

// The order must match the Service enum: NameOf indexes this table by enum value, and ServiceNamed
// casts an index back to the enum.
constexpr std::array<std::string_view, kServiceCount> kServiceNames = {
    "RegisterPluginVersion", "PluginRegisterMethod",  "REALBuildString",
    "REALUnlockString",      "REALGetStringEncoding", "REALSetStringEncoding",
};

std::atomic<Host*> gCurrent{nullptr};

Host& Current() {
  Host* host = gCurrent.load();
  if (host == nullptr) {
    (void)std::fputs("stand-in host: a service was called with no host current\n", stderr);
    std::abort();
  }
  return *host;
}

// The bytes around the text: the buffer's first byte, and one byte after the
// text. Neither is ever read by the module. The text is deliberately not
// zero-terminated, so a read one past the length shows as 0x7E, not as a
// harmless-looking zero.
constexpr char kBufferLead = '\x7F';
constexpr char kBufferTail = '\x7E';
// Freed text is overwritten with this, so a read after release shows.
constexpr char kPoison = '\xDD';
// The unused rest of a guarded string's pages.
constexpr char kSlack = '\xCC';

// ---- Pages for guarded strings ----

[[noreturn]] void OutOfPages(const char* what) {
  (void)std::fputs("stand-in host: ", stderr);
  (void)std::fputs(what, stderr);
  (void)std::fputs(" failed for a guarded string\n", stderr);
  std::abort();
}

std::size_t PageSize() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

char* MapPages(std::size_t size) {
#if defined(_WIN32)
  void* pages = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) {
    OutOfPages("VirtualAlloc");
  }
#else
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) {
    OutOfPages("mmap");
  }
#endif
  return static_cast<char*>(pages);
}

void ProtectNone(char* at, std::size_t size) {
#if defined(_WIN32)
  DWORD previous = 0;
  if (VirtualProtect(at, size, PAGE_NOACCESS, &previous) == 0) {
    OutOfPages("VirtualProtect");
  }
#else
  if (mprotect(at, size, PROT_NONE) != 0) {
    OutOfPages("mprotect");
  }
#endif
}

void UnmapPages(char* at, std::size_t size) {
#if defined(_WIN32)
  (void)size;
  VirtualFree(at, 0, MEM_RELEASE);
#else
  munmap(at, size);
#endif
}

// Lays a string out in pages of its own: [no access][data pages][no access].
// AfterText ends the text exactly where the rear guard starts; BeforeText
// starts it on the first data page, so the buffer's first byte is the front
// guard's last. Gives the buffer (text - 1) and the whole mapping.
const char* GuardedBuffer(std::string_view bytes, Host::GuardSide side, char** pages, std::size_t* pagesSize) {
  const std::size_t page = PageSize();
  const std::size_t length = bytes.size();
  const bool after = side == Host::GuardSide::AfterText;
  // AfterText needs room for the lead byte as well; BeforeText needs at least one byte, so an
  // empty text still gets a data page. With 4096-byte pages, a 10-byte text under AfterText holds
  // 11 bytes in one data page, the mapping is 12288 bytes, and the text starts 4086 bytes into the
  // data page.
  const std::size_t held = after ? length + 1 : (length > 0 ? length : 1);
  const std::size_t dataPages = (held + page - 1) / page;
  *pagesSize = (dataPages + 2) * page;
  *pages = MapPages(*pagesSize);
  char* data = *pages + page;
  char* rearGuard = data + dataPages * page;
  // The fill must come before the text is copied, or it would overwrite it. Both guards are
  // protected afterwards; the copy still works because the text lies wholly in the data pages.
  std::memset(data, kSlack, dataPages * page);
  ProtectNone(*pages, page);
  ProtectNone(rearGuard, page);
  char* text = after ? rearGuard - length : data;
  // With BeforeText the byte before the text belongs to the front guard, which is already
  // no-access, so writing a lead byte there would fault.
  if (after) {
    text[-1] = kBufferLead;
  }
  if (length > 0) {
    std::memcpy(text, bytes.data(), length);
  }
  // Records store the address one before the text, whatever the layout, and readers add 1. With
  // BeforeText this address itself may not be read.
  return text - 1;
}

std::string MethodNameOf(const char* declaration) {
  std::string_view text(declaration);
  // "Left(s As String) As String" gives "Left". Without a parenthesis find gives npos, and the
  // whole text is the name.
  return std::string(text.substr(0, text.find('(')));
}

std::string Quoted(std::string_view bytes) { return "\"" + Escape(bytes) + "\""; }

// The call in progress on this thread: strings lent by value, ByRef old values
// the module may release (each once), and strings built meanwhile.
struct CallContext {
  // Multisets, because one handle may be passed as several arguments: each argument takes a hold
  // of its own and needs an entry of its own.
  std::multiset<HostString> lentByValue;
  std::multiset<HostString> releasable;
  std::set<HostString> built;
};
// Null outside Call. Being per thread, it keeps a release on one thread from being judged by what
// a call on another thread was lent.
thread_local CallContext* tCall = nullptr;

}  // namespace

std::string_view NameOf(Service service) { return kServiceNames[static_cast<std::size_t>(service)]; }

std::optional<Service> ServiceNamed(std::string_view name) {
  for (std::size_t i = 0; i < kServiceCount; ++i) {
    if (kServiceNames[i] == name) {
      return static_cast<Service>(i);
    }
  }
  return std::nullopt;
}

// Writes bytes as printable ASCII that Unescape turns back into the same bytes, so traces and
// fault messages stay on one line.
std::string Escape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // char may be signed; without this cast a byte such as 0xE9 could be negative and would index
    // kHex out of range.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0:
        // A digit may follow directly: Unescape takes one character after the backslash here, so a
        // zero byte followed by "1" survives the round trip.
        out += "\\0";
        break;
      default:
        // Printable ASCII passes through, and the rest becomes two hex digits: 0xE9 splits into 14
        // and 9 and is written \xE9.
        if (byte >= 0x20 && byte < 0x7F) {
          out += c;
        } else {
          static constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        }
    }
  }
  return out;
}

// The reverse of Escape. It stops at the first bad escape, returning nothing and a message in
// error; on success error is left untouched, so callers must go by the returned optional.
std::optional<std::string> Unescape(std::string_view text, std::string* error) {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
      return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
      return c - 'A' + 10;
    }
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 >= text.size()) {
      *error = "a backslash ends the text; write \\\\ for a backslash";
      return std::nullopt;
    }
    // This steps onto the character after the backslash, and the loop's own increment then steps
    // past it.
    const char kind = text[++i];
    switch (kind) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '0':
        out += '\0';
        break;
      case 'x': {
        // Each digit is bounds-checked on its own, so a text ending in \x4 yields -1 for the low
        // digit and is refused instead of being read past its end.
        const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          *error = "\\x must be followed by two hex digits, as in \\x41";
          return std::nullopt;
        }
        // \x41 gives 4 * 16 + 1 = 65, the letter A. The two digits are skipped here, the x by the
        // loop.
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + kind + R"(; use \\ \t \n \r \0 or \xNN)";
        return std::nullopt;
    }
  }
  return out;
}

// ---- Module ----

std::unique_ptr<Module> Module::Open(const std::string& path, std::string* error) {
  // Created before the load, with a null handle, so a failed load can simply return: the
  // destructor then has nothing to close.
  std::unique_ptr<Module> module(new Module());
#if defined(_WIN32)
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    *error = "cannot load " + path + ": Windows error " + std::to_string(GetLastError());
    return nullptr;
  }
  module->handle_ = handle;
  // The loader hands the entry point back as a data pointer.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  module->entry_ = reinterpret_cast<EntryFn>(reinterpret_cast<void*>(GetProcAddress(handle, "REALPluginMain")));
#else
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message as it returns it, so it is called once and the result kept.
    const char* message = dlerror();
    *error = "cannot load " + path + ": " + (message != nullptr ? message : "unknown loader error");
    return nullptr;
  }
  module->handle_ = handle;
  // The loader hands the entry point back as a data pointer.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  module->entry_ = reinterpret_cast<EntryFn>(dlsym(handle, "REALPluginMain"));
#endif
  // A library without REALPluginMain gets here too: it counts as opened, and RunEntry reports the
  // missing entry by returning false.
  error->clear();
  return module;
}

Module::~Module() {
#if defined(_WIN32)
  if (handle_ != nullptr)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
  if (handle_ != nullptr) {
    dlclose(handle_);
  }
#endif
}

// ---- Str ----

Str::Str(Str&& other) noexcept : host_(other.host_), handle_(std::exchange(other.handle_, nullptr)) {}

Str& Str::operator=(Str&& other) noexcept {
  if (this != &other) {
    // The reference held so far must be released before the handle is overwritten, or it would
    // never be given back.
    if (host_ != nullptr && handle_ != nullptr) {
      host_->Release(handle_);
    }
    host_ = other.host_;
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

// A moved-from Str has a null handle and releases nothing. One that still holds a handle calls
// into its host, so the host must outlive it.
Str::~Str() {
  if (host_ != nullptr && handle_ != nullptr) {
    host_->Release(handle_);
  }
}

std::string Str::bytes() const { return host_->BytesOf(handle_); }
std::uint32_t Str::tag() const { return host_->TagOf(handle_); }
bool Str::tagSet() const { return host_->TagWasSet(handle_); }
std::string Str::label() const { return host_->LabelOf(handle_); }

// ---- Declarations ----

std::optional<Declaration> ParseDeclaration(std::string_view text) {
  // Type names match exactly, case included; an unknown one makes the whole declaration
  // unreadable.
  auto typeNamed = [](std::string_view name) -> std::optional<Type> {
    if (name == "String") {
      return Type::String;
    }
    if (name == "Integer") {
      return Type::Integer;
    }
    return std::nullopt;
  };
  // The parameters lie between the first "(" and the last ")". A text that begins with "(" has no
  // name and is refused.
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open || open == 0) {
    return std::nullopt;
  }
  Declaration declaration;
  declaration.name = std::string(text.substr(0, open));
  std::string_view params = text.substr(open + 1, close - open - 1);
  while (!params.empty()) {
    // The separator is a comma and a space. In "a As Integer,b As String" none is found, the type
    // reads as "Integer,b As String", and the declaration is refused.
    const std::size_t comma = params.find(", ");
    std::string_view param = params.substr(0, comma);
    params = comma == std::string_view::npos ? std::string_view() : params.substr(comma + 2);
    Parameter parameter{};
    constexpr std::string_view kByRef = "ByRef ";
    if (param.substr(0, kByRef.size()) == kByRef) {
      parameter.byRef = true;
      param.remove_prefix(kByRef.size());
    }
    // For "ByRef pos As Integer" the prefix is already gone: " As " is found at 3, the name is
    // "pos" and the type starts at 3 + 4 = 7.
    const std::size_t as = param.find(" As ");
    if (as == std::string_view::npos) {
      return std::nullopt;
    }
    const auto type = typeNamed(param.substr(as + 4));
    if (!type) {
      return std::nullopt;
    }
    parameter.name = std::string(param.substr(0, as));
    parameter.type = *type;
    declaration.parameters.push_back(parameter);
  }
  // Nothing after the parenthesis means a method without a result, and result stays unset.
  // Anything else must be " As " and a known type.
  std::string_view rest = text.substr(close + 1);
  if (!rest.empty()) {
    constexpr std::string_view kAs = " As ";
    if (rest.substr(0, kAs.size()) != kAs) {
      return std::nullopt;
    }
    declaration.result = typeNamed(rest.substr(kAs.size()));
    if (!declaration.result) {
      return std::nullopt;
    }
  }
  return declaration;
}

// ---- Host ----

Host::Host() : Host(Options{}) {}

Host::Host(Options options) : options_(options) {
  Host* expected = nullptr;
  // The exchange succeeds only when no host is current, so testing and claiming are one step and
  // two threads cannot both become the current host.
  if (!gCurrent.compare_exchange_strong(expected, this)) {
    (void)std::fputs("stand-in host: only one host may be current at a time\n", stderr);
    std::abort();
  }
}

Host::~Host() {
  // Cleared first, so a service that looks for its host from now on aborts in Current() and does
  // not touch a ledger that is being freed.
  gCurrent.store(nullptr);
  for (auto& [record, state] : strings_) {
    // Released strings are still in strings_, so their records are freed here as well. A guarded
    // string released earlier has null pages and is not unmapped twice.
    if (!state.guarded) {
      delete[] record->buffer;
    } else if (state.pages != nullptr) {
      UnmapPages(state.pages, state.pagesSize);
    }
    delete record;
  }
}

void Host::Record(TraceEvent::Kind kind, Service service, std::string text) {
  if (!options_.trace) {
    return;
  }
  std::lock_guard lock(mutex_);
  trace_.push_back({kind, service, std::move(text)});
}

void Host::Fault(std::string message) {
  std::lock_guard lock(mutex_);
  violations_.push_back(std::move(message));
}

// The pointer is still used after this function's lock has ended. That relies on ledger entries
// staying in place until the host is destroyed: a release changes an entry but does not erase it.
const Host::StringState* Host::StateOf(HostString str) const {
  std::lock_guard lock(mutex_);
  const auto found = strings_.find(str);
  return found != strings_.end() ? &found->second : nullptr;
}

HostString Host::NewFastRecord(const char* bytes, std::size_t length, std::uint32_t tag) {
  // One block: the record, then the lead byte, the text and a zero.
  void* block = ::operator new(sizeof(HostStringRecord) + length + 2);
  // The buffer lies in the same block, right behind the record, so one delete frees both and the
  // buffer must never be freed by itself.
  char* buffer = static_cast<char*>(block) + sizeof(HostStringRecord);
  buffer[0] = kBufferLead;
  if (length > 0) {
    std::memcpy(buffer + 1, bytes, length);
  }
  buffer[length + 1] = '\0';
  return new (block) HostStringRecord{1, buffer, tag, static_cast<std::intptr_t>(length)};
}

// After the last drop the record itself is gone, unlike a checked string's, so the handle may not
// be used again, not even for IsLive. No ledger exists to notice a second release.
void Host::DropFastReference(HostString str) {
  if (str != nullptr && --str->hostWord0 == 0) {
    ::operator delete(static_cast<void*>(str));
  }
}

// Returns a string with one reference, which belongs to the caller. In checked mode the buffer and
// record are built before the lock is taken; the lock covers the serial number and the ledger
// entry.
HostString Host::NewRecord(std::string_view bytes, std::uint32_t tag, bool tagSet, bool builtByModule) {
  if (options_.fast) {
    return NewFastRecord(bytes.data(), bytes.size(), tag);
  }
  char* pages = nullptr;
  std::size_t pagesSize = 0;
  const char* text = nullptr;
  if (options_.guardPages) {
    text = GuardedBuffer(bytes, options_.guardSide, &pages, &pagesSize);
  } else {
    // The buffer holds a lead byte, the text and a tail byte.
    char* buffer = new char[bytes.size() + 2];
    buffer[0] = kBufferLead;
    std::memcpy(buffer + 1, bytes.data(), bytes.size());
    buffer[bytes.size() + 1] = kBufferTail;
    text = buffer;
  }
  // The record points at the lead byte, while length counts the text alone: neither the lead nor
  // the tail byte is included.
  auto* record = new HostStringRecord{1, text, tag, static_cast<std::intptr_t>(bytes.size())};
  std::lock_guard lock(mutex_);
  strings_[record] = StringState{nextSerial_++, tagSet, builtByModule, options_.guardPages, pages, pagesSize};
  return record;
}

void Host::DropReference(HostString str, const char* who) {
  if (options_.fast) {
    DropFastReference(str);
    return;
  }
  std::lock_guard lock(mutex_);
  // The ledger is asked before str is read, because a handle the host never made may not point to
  // a record at all.
  const auto found = strings_.find(str);
  if (found == strings_.end()) {
    violations_.push_back(std::string(who) + " released a string the host never made");
    return;
  }
  // Tested before the decrement, so a surplus release is reported and the count stays at 0.
  if (str->hostWord0 == 0) {
    violations_.push_back(std::string(who) + " released " + LabelOf(str) + ", which has no reference left");
    return;
  }
  // The last drop destroys the text but keeps the record and its entry, so a later release of the
  // same handle can still be recognised and named. The poison covers the text and the tail byte.
  if (--str->hostWord0 == 0) {
    // A plain string is kept, poisoned, until the host goes: a late read sees
    // garbage, not another string's bytes. A guarded string's pages go back
    // at once, so a late read faults and a long test does not run the
    // process out of mappings (Windows reserves 64 KiB for each).
    if (found->second.guarded) {
      UnmapPages(found->second.pages, found->second.pagesSize);
      // Null tells the destructor that these pages are already gone.
      found->second.pages = nullptr;
    } else {
      // The host allocated this buffer; the record shows it to the module as const.
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
      std::memset(const_cast<char*>(str->buffer) + 1, kPoison, static_cast<std::size_t>(str->length) + 1);
    }
  }
}

void Host::Release(HostString str) {
  if (str != nullptr) {
    DropReference(str, "the program");
  }
}

// Here the tag is the default and tagSet is false. The overload below marks the tag as set, even
// if the caller passes the default value, so TagWasSet can tell the two apart.
Str Host::Make(std::string_view bytes) { return {this, NewRecord(bytes, kFreshStringTag, false, false)}; }

Str Host::Make(std::string_view bytes, std::uint32_t tag) { return {this, NewRecord(bytes, tag, true, false)}; }

// A member, not static: callers ask the host that owns the string.
std::string Host::BytesOf(HostString str) const {  // NOLINT(readability-convert-member-functions-to-static)
  if (str == nullptr) {
    return {};
  }
  // The text starts after the lead byte and is taken by length, so zero bytes inside it are kept.
  // A released guarded string has lost its pages and must not be read here.
  return {str->buffer + 1, static_cast<std::size_t>(str->length)};
}

// The reference count and the tag change while other threads call, so every
// read of them takes the host's lock, as every write does.
std::uint32_t Host::TagOf(HostString str) const {
  if (str == nullptr) {
    return kFreshStringTag;
  }
  std::lock_guard lock(mutex_);
  return static_cast<std::uint32_t>(str->hostWord2);
}

bool Host::TagWasSet(HostString str) const {
  std::lock_guard lock(mutex_);
  const StringState* state = StateOf(str);
  return state != nullptr && state->tagSet;
}

std::string Host::LabelOf(HostString str) const {
  if (str == nullptr) {
    return "null";
  }
  // A string the ledger knows is named by its serial, such as "#12". A handle without an entry, as
  // in fast mode, gives "#?".
  const StringState* state = StateOf(str);
  return state != nullptr ? "#" + std::to_string(state->serial) : "#?";
}

// This reads the record without asking the ledger, so the handle must point to a record that still
// exists.
std::intptr_t Host::ReferencesOf(HostString str) const {
  if (str == nullptr) {
    return 0;
  }
  std::lock_guard lock(mutex_);
  return static_cast<std::intptr_t>(str->hostWord0);
}

bool Host::IsLive(HostString str) const {
  if (str == nullptr) {
    return false;
  }
  // Fast strings have no ledger entry, so the count alone decides.
  if (options_.fast) {
    return str->hostWord0 > 0;
  }
  std::lock_guard lock(mutex_);
  // The order matters: the count is read only after the ledger has confirmed the handle.
  return StateOf(str) != nullptr && str->hostWord0 > 0;
}

std::vector<TraceEvent> Host::Trace() const {
  std::lock_guard lock(mutex_);
  return trace_;
}

std::vector<std::string> Host::TraceLines() const {
  std::vector<std::string> lines;
  // Trace() returns a copy made under the lock, so the loop runs on that copy while other threads
  // may go on recording.
  for (const TraceEvent& event : Trace()) {
    lines.push_back(event.text);
  }
  return lines;
}

void Host::ClearTrace() {
  std::lock_guard lock(mutex_);
  trace_.clear();
}

std::vector<std::string> Host::Violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

std::vector<std::string> Host::Leaks() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> leaks;
  for (const auto& [record, state] : strings_) {
    // Released strings stay in the ledger with a count of 0, so the count tells a leak from a
    // finished string. Fast strings are not in the ledger and do not show up here.
    if (record->hostWord0 > 0) {
      leaks.push_back(LabelOf(record) + " \"" + Escape(BytesOf(record)) + "\" still holds " +
                      std::to_string(record->hostWord0) + " reference(s)");
    }
  }
  return leaks;
}

std::size_t Host::LiveStrings() const {
  std::lock_guard lock(mutex_);
  std::size_t live = 0;
  for (const auto& entry : strings_) {
    // Counts strings, not references: one with three references adds 1.
    live += entry.first->hostWord0 > 0 ? 1 : 0;
  }
  return live;
}

// A member, not static: the module resolves its services through this host, which must be current.
bool Host::RunEntry(const Module& module) {  // NOLINT(readability-convert-member-functions-to-static)
  if (module.Entry() == nullptr) {
    return false;
  }
  // The module asks for its services and registers its methods while this runs. Resolve answers
  // for the current host.
  module.Entry()(&Host::Resolve);
  return true;
}

const MethodDefinition* Host::FindMethod(std::string_view name) const {
  std::lock_guard lock(mutex_);
  // The latest registration of a name wins.
  const auto found = std::find_if(registered_.rbegin(), registered_.rend(), [name](const MethodDefinition* method) {
    return MethodNameOf(method->declaration) == name;
  });
  // The result is the module's own record, not a copy, so it is good only while the module stays
  // loaded.
  return found == registered_.rend() ? nullptr : *found;
}

std::vector<std::string> Host::MethodNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const MethodDefinition* method : registered_) {
    std::string name = MethodNameOf(method->declaration);
    // The names come out in order of first registration, once each, even if a method was
    // registered again.
    bool seen = false;
    for (const std::string& known : names) {
      seen = seen || known == name;
    }
    if (!seen) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

// ---- Services ----

// The fast mode's string services: nothing but the work itself, and no need
// to find the host, since a fast string frees itself with its last reference.
HostString Host::FastBuildString(const char* bytes, std::int32_t length) {
  // A negative length gives an empty string and no fault; the checked REALBuildString refuses it
  // instead.
  return NewFastRecord(bytes, length > 0 ? static_cast<std::size_t>(length) : 0, kFreshStringTag);
}

void Host::FastUnlockString(HostString str) { DropFastReference(str); }

std::uint32_t Host::FastGetStringEncoding(HostString str) {
  return str != nullptr ? static_cast<std::uint32_t>(str->hostWord2) : kFreshStringTag;
}

void Host::FastSetStringEncoding(HostString str, std::uint32_t encoding) {
  if (str != nullptr) {
    // Nothing notes that the tag was set: TagWasSet looks in the ledger, where fast strings have
    // no entry.
    str->hostWord2 = encoding;
  }
}

void* Host::FastService(Service service) {
  // The resolver hands every service out as a plain data pointer.
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
  switch (service) {
    case Service::REALBuildString:
      return reinterpret_cast<void*>(&Host::FastBuildString);
    case Service::REALUnlockString:
      return reinterpret_cast<void*>(&Host::FastUnlockString);
    case Service::REALGetStringEncoding:
      return reinterpret_cast<void*>(&Host::FastGetStringEncoding);
    case Service::REALSetStringEncoding:
      return reinterpret_cast<void*>(&Host::FastSetStringEncoding);
    // The registration services have no fast form, so both modes share these functions, which do
    // need a current host.
    case Service::RegisterPluginVersion:
      return reinterpret_cast<void*>(&Host::RegisterPluginVersion);
    case Service::PluginRegisterMethod:
      return reinterpret_cast<void*>(&Host::PluginRegisterMethod);
  }
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  return nullptr;
}

void* Host::Resolve(const char* name) {
  Host& host = Current();
  const auto service = ServiceNamed(name != nullptr ? name : "");
  void* entry = nullptr;
  // The test of service must come first, since an unknown name leaves nothing to dereference. A
  // withheld service skips both branches and its entry stays null.
  if (service && !host.withheld_.test(static_cast<std::size_t>(*service)) && host.options_.fast) {
    entry = FastService(*service);
  } else if (service && !host.withheld_.test(static_cast<std::size_t>(*service))) {
    // The resolver hands every service out as a plain data pointer.
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
    switch (*service) {
      case Service::RegisterPluginVersion:
        entry = reinterpret_cast<void*>(&Host::RegisterPluginVersion);
        break;
      case Service::PluginRegisterMethod:
        entry = reinterpret_cast<void*>(&Host::PluginRegisterMethod);
        break;
      case Service::REALBuildString:
        entry = reinterpret_cast<void*>(&Host::REALBuildString);
        break;
      case Service::REALUnlockString:
        entry = reinterpret_cast<void*>(&Host::REALUnlockString);
        break;
      case Service::REALGetStringEncoding:
        entry = reinterpret_cast<void*>(&Host::REALGetStringEncoding);
        break;
      case Service::REALSetStringEncoding:
        entry = reinterpret_cast<void*>(&Host::REALSetStringEncoding);
        break;
    }
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  }
  if (entry != nullptr) {
    // Marks what the module really received. Call reads this later to decide whether the module
    // was able to release a ByRef string at all.
    std::lock_guard lock(host.mutex_);
    host.handedOut_.set(static_cast<std::size_t>(*service));
  }
  // A known service is traced as found or missing, and withholding it is no fault. An unknown name
  // is a fault and gets no trace event.
  if (service) {
    host.Record(TraceEvent::Kind::Lookup, *service,
                "lookup " + std::string(name) + (entry != nullptr ? " -> found" : " -> missing"));
  } else {
    host.Fault(std::string("the module asked for a service the host does not know: ") + (name ? name : "(null)"));
  }
  return entry;
}

void Host::RegisterPluginVersion(std::int32_t version) {
  Host& host = Current();
  host.Record(TraceEvent::Kind::Call, Service::RegisterPluginVersion,
              "RegisterPluginVersion(" + std::to_string(version) + ")");
  std::lock_guard lock(host.mutex_);
  host.versions_.push_back(version);
}

void Host::PluginRegisterMethod(const MethodDefinition* method) {
  Host& host = Current();
  host.Record(TraceEvent::Kind::Call, Service::PluginRegisterMethod,
              "PluginRegisterMethod(" + (method != nullptr ? MethodNameOf(method->declaration) : "null") + ")");
  if (method == nullptr) {
    host.Fault("PluginRegisterMethod was given a null record");
    return;
  }
  std::lock_guard lock(host.mutex_);
  // Stores the module's pointer. FindMethod and MethodNames read the declaration through it later,
  // so the record must stay in place.
  host.registered_.push_back(method);
}

HostString Host::REALBuildString(const char* bytes, std::int32_t length) {
  Host& host = Current();
  // A refused request returns null and leaves no call event in the trace, just the fault.
  if (length < 0 || (bytes == nullptr && length > 0)) {
    host.Fault("REALBuildString was given length " + std::to_string(length) + (bytes ? "" : " and no bytes"));
    return nullptr;
  }
  const std::string_view text(bytes, static_cast<std::size_t>(length));
  HostString built = host.NewRecord(text, kFreshStringTag, false, true);
  // Remembered so that Call can check, once the method has returned, that the string reached the
  // program or was released.
  if (tCall != nullptr) {
    tCall->built.insert(built);
  }
  host.Record(TraceEvent::Kind::Call, Service::REALBuildString,
              "REALBuildString(" + Quoted(text) + ", " + std::to_string(length) + ") -> " + host.LabelOf(built));
  return built;
}

void Host::REALUnlockString(HostString str) {
  Host& host = Current();
  host.Record(TraceEvent::Kind::Call, Service::REALUnlockString, "REALUnlockString(" + host.LabelOf(str) + ")");
  if (str == nullptr) {
    return;
  }
  // During a call the module may release old ByRef values and nothing else, not even a string it
  // has just built. The two messages differ in wording alone; either way the count is untouched.
  if (tCall != nullptr) {
    const auto releasable = tCall->releasable.find(str);
    if (releasable == tCall->releasable.end()) {
      host.Fault(tCall->lentByValue.contains(str)
                     ? "the module released " + host.LabelOf(str) + ", a by-value argument it does not own"
                     : "the module released " + host.LabelOf(str) + ", which it was not given to release");
      return;
    }
    // Erases one entry, not all equal ones. A handle passed in two ByRef arguments may therefore
    // be released twice, and a third release is a fault.
    tCall->releasable.erase(releasable);
  }
  host.DropReference(str, "the module");
}

std::uint32_t Host::REALGetStringEncoding(HostString str) {
  Host& host = Current();
  // The tag is read once, so the traced value and the returned one agree even if another thread
  // changes it meanwhile.
  const std::uint32_t tag = host.TagOf(str);
  host.Record(TraceEvent::Kind::Call, Service::REALGetStringEncoding,
              "REALGetStringEncoding(" + host.LabelOf(str) + ") -> " + std::to_string(tag));
  return tag;
}

void Host::REALSetStringEncoding(HostString str, std::uint32_t encoding) {
  Host& host = Current();
  host.Record(TraceEvent::Kind::Call, Service::REALSetStringEncoding,
              "REALSetStringEncoding(" + host.LabelOf(str) + ", " + std::to_string(encoding) + ")");
  if (str == nullptr) {
    return;
  }
  if (!host.IsLive(str)) {
    host.Fault("the module set the tag of " + host.LabelOf(str) + ", which is not a live string");
    return;
  }
  std::lock_guard lock(host.mutex_);
  str->hostWord2 = encoding;
  // The check above has shown that the entry exists, so the brackets find it and do not add a new
  // one.
  host.strings_[str].tagSet = true;
}

// ---- Calls ----

std::optional<CallResult> Host::Call(std::string_view method, const std::vector<Arg>& args, std::string* error) {
  // The method, its declaration and the number and types of the arguments are checked before any
  // reference is taken, so these failures have nothing to give back.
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
  // Both vectors have a slot for every argument, so index i means argument i in either; the slot
  // of the other type stays null or 0. They must not be resized later, because the module is given
  // addresses of their elements.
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
    // The shape spells the signature: "F(a As String, ByRef b As Integer) As Integer" becomes
    // "S&I>I", and a method without a result ends in ">".
    shape += parameter.byRef ? "&" : "";
    shape += parameter.type == Type::String ? "S" : "I";
  }
  shape += ">";
  if (declaration->result) {
    shape += *declaration->result == Type::String ? "S" : "I";
  }

  CallContext context;
  for (std::size_t i = 0; i < args.size(); ++i) {
    HostString str = stringVars[i];
    // A null string is a legal argument: it takes no hold, goes on no list and reaches the method
    // as null.
    if (declaration->parameters[i].type != Type::String || str == nullptr) {
      continue;
    }
    // The check and the hold under one lock: another thread may be dropping
    // its own reference to the same string meanwhile.
    std::lock_guard lock(mutex_);
    if (!IsLive(str)) {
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
  // From here the checked services called on this thread judge builds and releases by this
  // context.
  tCall = &context;
  // The function pointer has no type of its own, so the shape chooses the cast, and a cast to the
  // wrong signature would be undefined behaviour. Supporting another signature takes a branch here
  // and a matching function type.
  if (shape == "SII>I") {
    result.integer = reinterpret_cast<StringIntIntToIntFn>(fn)(stringVars[0], integerVars[1], integerVars[2]);
  } else if (shape == "SI>I") {
    result.integer = reinterpret_cast<StringIntToIntFn>(fn)(stringVars[0], integerVars[1]);
  } else if (shape == "SI>S") {
    // The Str takes over the reference that came with the returned string; the count is not
    // raised.
    result.string = Str(this, reinterpret_cast<StringIntToStringFn>(fn)(stringVars[0], integerVars[1]));
  } else if (shape == "SS>I") {
    result.integer = reinterpret_cast<StringStringToIntFn>(fn)(stringVars[0], stringVars[1]);
  } else if (shape == "SSI>S") {
    result.string =
        Str(this, reinterpret_cast<StringStringIntToStringFn>(fn)(stringVars[0], stringVars[1], integerVars[2]));
  } else if (shape == "SS&S&I>") {
    // The two ByRef variables go by address, so the module can replace them. Their final values
    // are read after the call.
    reinterpret_cast<FieldWalkFn>(fn)(stringVars[0], stringVars[1], &stringVars[2], &integerVars[3]);
    result.byRefStrings.emplace_back(this, stringVars[2]);
    result.byRefIntegers.push_back(integerVars[3]);
  } else if (shape == "S>S") {
    result.string = Str(this, reinterpret_cast<StringToStringFn>(fn)(stringVars[0]));
  } else {
    // No method was called, so the holds go back and the counts end as they were before.
    tCall = nullptr;
    *error = std::string("the stand-in host cannot call a method declared ") + record->declaration;
    // Give back the holds taken above.
    for (HostString str : context.lentByValue) {
      DropReference(str, "the host");
    }
    for (HostString str : context.releasable) {
      DropReference(str, "the host");
    }
    return std::nullopt;
  }
  // Cleared before the checks below, so a release made after the call is no longer measured
  // against what it lent.
  tCall = nullptr;
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)

  // The holds on by-value strings end with the call. A ByRef variable the
  // module did not release keeps its reference, which passes to the program
  // with the variable's final value.
  for (HostString str : context.lentByValue) {
    DropReference(str, "the host");
  }
  // A module this host never gave REALUnlockString, while withholding it,
  // cannot release; the host then takes the variable's old reference back
  // itself. (The module may still hold the entry from an earlier host: then
  // it releases as usual.)
  bool cannotRelease = false;
  {
    // Both flags are read under one lock, so they describe the same moment.
    std::lock_guard lock(mutex_);
    const auto unlock = static_cast<std::size_t>(Service::REALUnlockString);
    cannotRelease = withheld_.test(unlock) && !handedOut_.test(unlock);
  }
  // REALUnlockString erases an entry when it accepts a release, so what is left here was not
  // released through it. The reference is dropped in either case; the fault is added only if the
  // module could have released it.
  for (HostString str : context.releasable) {
    if (!cannotRelease) {
      Fault("the module did not release the old value " + LabelOf(str) + " of a ByRef variable");
    }
    DropReference(str, "the host");
  }
  // Every string built during the call must have reached the program.
  std::set<HostString> delivered;
  // Delivery is judged by handle: the result and the final ByRef values count as handed over.
  if (result.string) {
    delivered.insert(result.string->handle());
  }
  for (const Str& out : result.byRefStrings) {
    delivered.insert(out.handle());
  }
  for (HostString built : context.built) {
    // A built string that is no longer live was released during the call and is no fault. In fast
    // mode the set is empty, because FastBuildString does not add to it.
    if (!delivered.contains(built) && IsLive(built)) {
      Fault("the module built " + LabelOf(built) + " \"" + Escape(BytesOf(built)) + "\" and handed it to nobody");
    }
  }
  return result;
}

}  // namespace standin
