#include "host/host_services.h"

#include <atomic>

namespace plimox {
namespace {

// The stored resolver and the remembered entries are written at the entry and
// at a service's first use, possibly from several threads at once; relaxed
// atomics make that defined without a lock. Two threads may both look a
// service up; both find the same entry, so the race is harmless.
std::atomic<HostResolver> gResolver{nullptr};

struct ServiceSlot {
  const char* name;
  std::atomic<void*> entry;
};

// Each service's name is written once, here, as the token that names its slot.
#define PLIMOX_SERVICE_SLOT(service) \
  ServiceSlot service##Slot {        \
#service, { nullptr }            \
  }
PLIMOX_SERVICE_SLOT(PluginRegisterMethod);
PLIMOX_SERVICE_SLOT(REALBuildString);
PLIMOX_SERVICE_SLOT(REALUnlockString);
PLIMOX_SERVICE_SLOT(REALGetStringEncoding);
PLIMOX_SERVICE_SLOT(REALSetStringEncoding);
#undef PLIMOX_SERVICE_SLOT

void* Resolve(HostResolver resolver, const char* name) { return resolver != nullptr ? resolver(name) : nullptr; }

// A remembered entry, or a fresh look-up that is remembered only when it finds
// something, so a missing service is asked for again next time.
template <typename Fn>
Fn Lookup(ServiceSlot& slot) {
  void* entry = slot.entry.load(std::memory_order_relaxed);
  if (entry == nullptr) {
    entry = Resolve(gResolver.load(std::memory_order_relaxed), slot.name);
    if (entry != nullptr) {
      slot.entry.store(entry, std::memory_order_relaxed);
    }
  }
  // Host services are plain C functions handed over as data pointers.
  return reinterpret_cast<Fn>(entry);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

}  // namespace

void SetResolver(HostResolver resolver) { gResolver.store(resolver, std::memory_order_relaxed); }

void RegisterVersion(HostResolver resolver, std::int32_t version) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  auto registerVersion = reinterpret_cast<RegisterPluginVersionFn>(Resolve(resolver, "RegisterPluginVersion"));
  if (registerVersion != nullptr) {
    registerVersion(version);
  }
}

void RegisterMethod(const MethodDefinition* method) {
  if (auto registerMethod = Lookup<PluginRegisterMethodFn>(PluginRegisterMethodSlot)) {
    registerMethod(method);
  }
}

HostString BuildString(const char* bytes, std::int32_t length) {
  if (auto build = Lookup<REALBuildStringFn>(REALBuildStringSlot)) {
    return build(bytes, length);
  }
  return nullptr;
}

void UnlockString(HostString str) {
  if (auto unlock = Lookup<REALUnlockStringFn>(REALUnlockStringSlot)) {
    unlock(str);
  }
}

std::uint32_t GetStringEncoding(HostString str) {
  if (auto getEncoding = Lookup<REALGetStringEncodingFn>(REALGetStringEncodingSlot)) {
    return getEncoding(str);
  }
  return 0;
}

void SetStringEncoding(HostString str, std::uint32_t encoding) {
  if (auto setEncoding = Lookup<REALSetStringEncodingFn>(REALSetStringEncodingSlot)) {
    setEncoding(str, encoding);
  }
}

const char* TextOf(HostString str) { return str != nullptr ? str->buffer + 1 : &kEmptyText[0]; }

std::int32_t LengthOf(HostString str) {
  // On 64-bit hosts the word is wider; the Integer the host means is its low
  // 32 bits. A length that reads negative counts as empty everywhere.
  return str != nullptr ? static_cast<std::int32_t>(str->length) : 0;
}

}  // namespace plimox
