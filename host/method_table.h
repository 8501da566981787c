// MethodTable: the thirteen records the module registers, in table order.
#pragma once

#include <cstddef>
#include <span>

#include "host/plugin_abi.h"

namespace plimox {

inline constexpr std::size_t kMethodCount = 13;

// The static records; the host is given their addresses, never copies. The
// bound stands only where the rows are written, so the count is checked there
// against the rows themselves.
extern const MethodDefinition kMethodTable[];

// MethodTable: the same records as a view of kMethodCount, for walking the
// table from other files.
inline std::span<const MethodDefinition, kMethodCount> MethodTable() {
  return std::span<const MethodDefinition, kMethodCount>(&kMethodTable[0], kMethodCount);
}

// Registers every record, position 1 first, one PluginRegisterMethod call each.
void RegisterPluginMethods();

}  // namespace plimox
