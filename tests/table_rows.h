// Table rows print as their name in a failure message, not as raw bytes. A
// test file brings this in with `using plimox_test::PrintTo;` inside the
// namespace that holds its rows, where the printer looks for it.
#pragma once

#include <ostream>
#include <string_view>

namespace plimox_test {

template <typename Row>
requires requires(const Row& row) { std::string_view(row.name); }
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

}  // namespace plimox_test
