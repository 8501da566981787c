// Reading the words of a command line as the host's values, and naming the
// known names closest to a mistyped one.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plimox_host {

// A decimal word within the range of T: digits, with a leading '-' only where
// T is signed. No '+', no spaces, no hex. An Integer word reads as
// std::int32_t, an encoding tag as std::uint32_t.
template <typename T>
std::optional<T> ReadDecimal(std::string_view word) {
  T value = 0;
  const char* end = word.data() + word.size();
  // from_chars takes a leading '-' for a signed type alone, and no '+'.
  const auto [stop, fault] = std::from_chars(word.data(), end, value, 10);
  if (word.empty() || fault != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

// The bytes of a String word: "@PATH" is the file at PATH, "@-" standard
// input, "@@..." the word without its first '@', and any other word its text
// with the escapes read. A file that cannot be read gives nullopt, and
// `error` names the path and the system's reason.
std::optional<std::string> ReadStringWord(std::string_view word, std::string* error);

// The longest String the host's Integer offsets can reach.
inline constexpr std::size_t kLongestString = 0x7FFFFFFF;

// The edit distance between two words, ASCII case folded.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The names nearest to `wanted` by edit distance, ignoring ASCII case and the
// "Plimox_" prefix when `wanted` lacks it; at most `limit`, the nearest
// first, ties in the given order.
std::vector<std::string> ClosestNames(std::string_view wanted, const std::vector<std::string>& names,
                                      std::size_t limit = 3);

}  // namespace plimox_host
