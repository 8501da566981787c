#include "host/host_services.h"

#include <atomic>

namespace plimox {
namespace {

// The stored resolver and the remembered entries are written at the entry and
// at a service's first use, possibly from several threads at once; relaxed
// atomics make that defined without a lock. Two threads may both look a
// service up; both find the same entry, so the race is harmless.
std::atomic<HostResolver> gResolver{nullptr};

// A service's slot: its name, the function type it is called as, and the
// entry once found. The macro writes the name once and takes the type from
// the same token, so a slot cannot be read as another service's type.
template <typename Fn>
struct ServiceSlot {
  const char* name = nullptr;
  std::atomic<void*> entry{nullptr};
};

#define PLIMOX_SERVICE_SLOT(service) \
  ServiceSlot<service##Fn> service##Slot { #service }
// RegisterPluginVersion's slot only names it: its entry is never remembered,
// so the slot is constant.
const PLIMOX_SERVICE_SLOT(RegisterPluginVersion);
PLIMOX_SERVICE_SLOT(PluginRegisterMethod);
PLIMOX_SERVICE_SLOT(REALBuildString);
PLIMOX_SERVICE_SLOT(REALUnlockString);
PLIMOX_SERVICE_SLOT(REALGetStringEncoding);
PLIMOX_SERVICE_SLOT(REALSetStringEncoding);
#undef PLIMOX_SERVICE_SLOT

// Host services are plain C functions handed over as data pointers.
template <typename Fn>
Fn EntryAs(void* entry) {
  return reinterpret_cast<Fn>(entry);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

template <typename Fn>
Fn Resolve(HostResolver resolver, const ServiceSlot<Fn>& slot) {
  return EntryAs<Fn>(resolver != nullptr ? resolver(slot.name) : nullptr);
}

// A service's first use, or a use after a miss: a fresh look-up that is
// remembered only when it finds something, so a missing service is asked for
// again next time. Out of line: it runs once per service.
template <typename Fn>
[[gnu::noinline]] Fn LookUpNow(ServiceSlot<Fn>& slot) {
  const HostResolver resolver = gResolver.load(std::memory_order_relaxed);
  void* const entry = resolver != nullptr ? resolver(slot.name) : nullptr;
  if (entry != nullptr) {
    slot.entry.store(entry, std::memory_order_relaxed);
  }
  return EntryAs<Fn>(entry);
}

// The remembered entry, or a fresh look-up. The remembered case is every call
// after the first, so it stays inline: one load per service a method uses.
template <typename Fn>
inline Fn Lookup(ServiceSlot<Fn>& slot) {
  void* const entry = slot.entry.load(std::memory_order_relaxed);
  return entry != nullptr ? EntryAs<Fn>(entry) : LookUpNow(slot);
}

}  // namespace

void SetResolver(HostResolver resolver) { gResolver.store(resolver, std::memory_order_relaxed); }

void RegisterVersion(HostResolver resolver, std::int32_t version) {
  auto registerVersion = Resolve(resolver, RegisterPluginVersionSlot);
  if (registerVersion != nullptr) {
    registerVersion(version);
  }
}

void RegisterMethod(const MethodDefinition* method) {
  if (auto registerMethod = Lookup(PluginRegisterMethodSlot)) {
    registerMethod(method);
  }
}

HostString BuildString(const char* bytes, std::int32_t length) {
  if (auto build = Lookup(REALBuildStringSlot)) {
    return build(bytes, length);
  }
  return nullptr;
}

void UnlockString(HostString str) {
  if (auto unlock = Lookup(REALUnlockStringSlot)) {
    unlock(str);
  }
}

std::uint32_t GetStringEncoding(HostString str) {
  if (auto getEncoding = Lookup(REALGetStringEncodingSlot)) {
    return getEncoding(str);
  }
  return 0;
}

void SetStringEncoding(HostString str, std::uint32_t encoding) {
  if (auto setEncoding = Lookup(REALSetStringEncodingSlot)) {
    setEncoding(str, encoding);
  }
}

}  // namespace plimox
