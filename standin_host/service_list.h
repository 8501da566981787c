// The services the host offers the module, written once: the enum, the
// count and the names all come from this list.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace standin {

#define STANDIN_SERVICES(X) \
  X(RegisterPluginVersion)  \
  X(PluginRegisterMethod)   \
  X(REALBuildString)        \
  X(REALUnlockString)       \
  X(REALGetStringEncoding)  \
  X(REALSetStringEncoding)

#define STANDIN_SERVICE_ENUMERATOR(service) service,
enum class Service : std::uint8_t { STANDIN_SERVICES(STANDIN_SERVICE_ENUMERATOR) };
#undef STANDIN_SERVICE_ENUMERATOR

#define STANDIN_SERVICE_NAME(service) #service,
inline constexpr auto kServiceNames = std::to_array<std::string_view>({STANDIN_SERVICES(STANDIN_SERVICE_NAME)});
#undef STANDIN_SERVICE_NAME

inline constexpr std::size_t kServiceCount = kServiceNames.size();
using ServiceSet = std::bitset<kServiceCount>;

// NameOf: the service's name as the module asks for it.
constexpr std::string_view NameOf(Service service) { return kServiceNames[static_cast<std::size_t>(service)]; }

// ServiceNamed: the service the module asks for by `name`, if the host knows it.
std::optional<Service> ServiceNamed(std::string_view name);

}  // namespace standin
