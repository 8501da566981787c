#include "tools/plimox-host/words.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace plimox_host {
namespace {

constexpr std::string_view kPrefix = "Plimox_";

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

// Levenshtein distance over ASCII-folded bytes, one row at a time.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t substitution = diagonal + (Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool HasPrefix(std::string_view text) {
  if (text.size() < kPrefix.size()) {
    return false;
  }
  return EditDistance(text.substr(0, kPrefix.size()), kPrefix) == 0;
}

}  // namespace

std::optional<std::int32_t> ReadInteger(std::string_view word) {
  std::int32_t value = 0;
  const char* end = word.data() + word.size();
  // from_chars takes a leading '-' and no '+', which is the rule wanted here.
  const auto [stop, fault] = std::from_chars(word.data(), end, value, 10);
  if (word.empty() || fault != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint32_t> ReadTag(std::string_view word) {
  std::uint32_t value = 0;
  const char* end = word.data() + word.size();
  const auto [stop, fault] = std::from_chars(word.data(), end, value, 10);
  if (word.empty() || fault != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

std::vector<std::string> ClosestNames(std::string_view wanted, const std::vector<std::string>& names,
                                      std::size_t limit) {
  // A name typed without the prefix ("NthField") is compared with the names
  // without theirs, so the prefix does not drown the difference.
  const bool bare = !HasPrefix(wanted);
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // distance, position
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string_view name = names[i];
    std::size_t distance = EditDistance(wanted, name);
    if (bare && HasPrefix(name)) {
      distance = std::min(distance, EditDistance(wanted, name.substr(kPrefix.size())));
    }
    ranked.emplace_back(distance, i);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> closest;
  for (const auto& [distance, position] : ranked) {
    // Only the nearest distance and the one just after it: a long list of
    // far names helps nobody.
    if (closest.size() == limit || distance > ranked.front().first + 1) {
      break;
    }
    closest.push_back(names[position]);
  }
  return closest;
}

}  // namespace plimox_host
