// The services the module calls through the resolver: the checked ones,
// which record and check every call, and the table the resolver answers from.
#include <array>

#include "standin_host/call_context.h"
#include "standin_host/fast_strings.h"
#include "standin_host/standin_host.h"

namespace standin {
namespace {

// The resolver hands every service out as a plain data pointer; each row's
// cast checks the host's function against the service's type.
// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
#define STANDIN_CHECKED_ENTRY(service) reinterpret_cast<void*>(static_cast<service##Fn>(&Host::service)),
// The list that makes the enum also makes this table, so an entry's index is its Service value and
// Resolve can index it directly. A service added to the list without a matching Host function and
// function type does not compile.
const std::array<void*, kServiceCount> kCheckedEntries = {STANDIN_SERVICES(STANDIN_CHECKED_ENTRY)};
#undef STANDIN_CHECKED_ENTRY
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)

// How the trace names a record: by its method, or by what it lacks.
std::string RecordName(const MethodDefinition* method) {
  // Both null cases need a name here because the trace line is written before PluginRegisterMethod
  // refuses the record.
  if (method == nullptr) {
    return "null";
  }
  return method->declaration != nullptr ? MethodNameOf(method->declaration) : "no declaration";
}

}  // namespace

// The match is exact and case-sensitive. The index can be cast back to the enum because names and
// enumerators come from one list in one order.
std::optional<Service> ServiceNamed(std::string_view name) {
  for (std::size_t i = 0; i < kServiceCount; ++i) {
    if (kServiceNames[i] == name) {
      return static_cast<Service>(i);
    }
  }
  return std::nullopt;
}

// The module gets this as a plain function, so it finds its host through Current(), which aborts
// when there is none. An unknown name is a fault; a withheld service is no fault, just a null
// answer traced as missing.
void* Host::Resolve(const char* name) {
  Host& host = Current();
  const auto service = ServiceNamed(name != nullptr ? name : "");
  if (!service) {
    host.Fault(std::string("the module asked for a service the host does not know: ") + (name ? name : "(null)"));
    return nullptr;
  }
  const auto index = static_cast<std::size_t>(*service);
  void* entry = nullptr;
  {
    // One lock covers the withheld test and the handed-out mark. The block ends before Record,
    // which takes the same mutex itself.
    std::lock_guard lock(host.mutex_);
    if (!host.withheld_.test(index)) {
      // FastEntry has no form for the registration services and gives null; the next line then
      // falls back to the checked entry.
      entry = host.options_.mode == Mode::Fast ? FastEntry(*service) : nullptr;
      entry = entry != nullptr ? entry : kCheckedEntries[index];
      host.handedOut_.set(index);
    }
  }
  host.Record(TraceEvent::Kind::Lookup, *service,
              "lookup " + std::string(name) + (entry != nullptr ? " -> found" : " -> missing"));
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
              "PluginRegisterMethod(" + RecordName(method) + ")");
  if (method == nullptr) {
    host.Fault("PluginRegisterMethod was given a null record");
    return;
  }
  // A record the host cannot name cannot be called; it is refused, not kept.
  if (method->declaration == nullptr) {
    host.Fault("PluginRegisterMethod was given a record with a null declaration");
    return;
  }
  // The pointer is kept, not a copy, so the record and its declaration must stay valid while the
  // host can still look methods up.
  std::lock_guard lock(host.mutex_);
  host.registered_.push_back(method);
}

HostString Host::REALBuildString(const char* bytes, std::int32_t length) {
  Host& host = Current();
  // Null bytes with length 0 pass this test and make an empty string.
  if (length < 0 || (bytes == nullptr && length > 0)) {
    host.Fault("REALBuildString was given length " + std::to_string(length) + (bytes ? "" : " and no bytes"));
    return nullptr;
  }
  const std::string_view text(bytes != nullptr ? bytes : "", static_cast<std::size_t>(length));
  HostString built = host.NewRecord(text, kFreshStringTag, false, true);
  // Notes the string for the call running on this thread; a string built outside a call goes on no
  // such list.
  if (CallContext* call = CallInProgress()) {
    call->built.insert(built);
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
  // During a call the module may release just what the call's releasable list holds. Anything else
  // is a fault and leaves the count untouched. Outside a call this check is skipped and
  // DropReference judges the release alone.
  if (CallContext* call = CallInProgress()) {
    const auto releasable = call->releasable.find(str);
    if (releasable == call->releasable.end()) {
      host.Fault(call->lentByValue.contains(str)
                     ? "the module released " + host.LabelOf(str) + ", a by-value argument it does not own"
                     : "the module released " + host.LabelOf(str) + ", which it was not given to release");
      return;
    }
    // Erasing through the iterator uses up one permission, so one entry pays for one release.
    call->releasable.erase(releasable);
  }
  host.DropReference(str, "the module");
}

std::uint32_t Host::REALGetStringEncoding(HostString str) {
  Host& host = Current();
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
  // The liveness check and the write share one lock, so no other thread can drop the last
  // reference between them. That is why the Locked forms are called here.
  std::lock_guard lock(host.mutex_);
  if (!host.IsLiveLocked(str)) {
    host.FaultLocked("the module set the tag of " + host.LabelOfLocked(str) + ", which is not a live string");
    return;
  }
  str->hostWord2 = encoding;
  host.strings_.find(str)->second.tagSet = true;
}

}  // namespace standin
