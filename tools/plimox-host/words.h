// Reading the words of a command line as the host's values, and naming the
// registered methods closest to a mistyped one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plimox_host {

// An Integer word: an optional '-' and decimal digits, within the signed
// 32-bit range. No '+', no spaces, no hex: the host's Integer is decimal here.
std::optional<std::int32_t> ReadInteger(std::string_view word);

// An encoding tag word: decimal digits within the unsigned 32-bit range.
std::optional<std::uint32_t> ReadTag(std::string_view word);

// The registered names nearest to `wanted` by edit distance, ignoring ASCII
// case and the "Plimox_" prefix when `wanted` lacks it; at most `limit`, the
// nearest first, ties in registration order.
std::vector<std::string> ClosestNames(std::string_view wanted, const std::vector<std::string>& names,
                                      std::size_t limit = 3);

}  // namespace plimox_host
