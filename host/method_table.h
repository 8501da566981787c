// MethodTable: the thirteen records the module registers, in table order.
#pragma once

#include <cstddef>

#include "host/plugin_abi.h"

namespace plimox {

inline constexpr std::size_t kMethodCount = 13;

// The static records; the host is given their addresses, never copies.
extern const MethodDefinition kMethodTable[kMethodCount];

// Registers every record, position 1 first, one PluginRegisterMethod call each.
void RegisterPluginMethods();

}  // namespace plimox
