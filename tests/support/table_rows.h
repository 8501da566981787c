// What the table-driven tests share. Table rows print as their name in a
// failure message, not as raw bytes: a test file brings this in with
// `using plimox_test::PrintTo;` inside the namespace that holds its rows,
// where the printer looks for it.
#pragma once

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

#include "standin_host/standin_host.h"

namespace plimox_test {

inline constexpr std::int32_t kMinInteger = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kMaxInteger = std::numeric_limits<std::int32_t>::max();

// Bytes as the trace quotes them.
using standin::Quoted;

template <typename Row>
requires requires(const Row& row) { std::string_view(row.name); }
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

}  // namespace plimox_test
