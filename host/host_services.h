// HostServices: the module's only road to the host. It keeps the resolver the
// entry was given and looks each service up by name at its first use. Every
// other file calls these typed wrappers, never the resolver.
#pragma once

#include <cstdint>

#include "host/plugin_abi.h"

namespace plimox {

// Stores the resolver for every later look-up. A service entry already found
// stays in use even after another resolver is stored.
void SetResolver(HostResolver resolver);

// RegisterPluginVersion is looked up afresh from `resolver` on every call and
// never remembered; a host without it is simply not told the version.
void RegisterVersion(HostResolver resolver, std::int32_t version);

// The remembered services. A service the host lacks is asked for again at the
// next use and meanwhile behaves as "nothing": no call, null or 0.
void RegisterMethod(const MethodDefinition* method);
HostString BuildString(const char* bytes, std::int32_t length);  // null if absent
void UnlockString(HostString str);
std::uint32_t GetStringEncoding(HostString str);  // 0 if absent
void SetStringEncoding(HostString str, std::uint32_t encoding);

}  // namespace plimox
