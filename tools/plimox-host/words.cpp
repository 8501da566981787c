/*
 * Turns command-line words into string bytes and ranks known names against a mistyped one.
 * ReadStringWord chooses between text, a file and standard input by the leading '@', and holds
 * what it reads from the last two to kLongestString. ClosestNames scores names with EditDistance,
 * which also decides whether a name has the prefix, so both ignore ASCII case.
 */
#include "tools/plimox-host/words.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "standin_host/escape.h"

namespace plimox_host {
namespace {

constexpr std::string_view kPrefix = "Plimox_";

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

}  // namespace

// Levenshtein distance over ASCII-folded bytes, one row at a time.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  // row[j] is the distance from the part of `a` read so far to the first j bytes of `b`; with
  // nothing read, that is j insertions.
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // row[j] still holds the previous row's value, and `diagonal` that row's value at j - 1. For
      // "ab" against "b" the rows are 0 1, then 1 1, then 2 1, so the distance is 1.
      const std::size_t above = row[j];
      const std::size_t substitution = diagonal + (Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
      diagonal = above;
    }
  }
  return row[b.size()];
}

namespace {

bool HasPrefix(std::string_view text) {
  if (text.size() < kPrefix.size()) {
    return false;
  }
  return EditDistance(text.substr(0, kPrefix.size()), kPrefix) == 0;
}

}  // namespace

std::optional<std::string> ReadStringWord(std::string_view word, std::string* error) {
  // Must precede the single '@' test: "@@x" is the text "@x", not a file named "@x".
  if (word.starts_with("@@")) {
    return standin::Unescape(word.substr(1), error);
  }
  if (!word.starts_with("@")) {
    return standin::Unescape(word, error);
  }
  const std::string path(word.substr(1));
  const bool standardInput = path == "-";
  std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
  const std::string shown = standardInput ? std::string("standard input") : path;
  if (file == nullptr) {
    *error = fmt::format("cannot read {}: {}", shown, std::strerror(errno));
    return std::nullopt;
  }
  std::string bytes;
  // A regular file is read in one piece into a buffer of its size; a pipe in
  // chunks until it ends.
  struct stat info {};
  // An oversized regular file is refused before it is read. The size only serves the reserve, so
  // the loop checks the limit again for pipes and files that grow.
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<std::uint64_t>(info.st_size) > kLongestString) {
      *error = fmt::format("{} holds {} bytes; a String holds at most {}", shown, info.st_size, kLongestString);
      if (!standardInput) {
        (void)std::fclose(file);
      }
      return std::nullopt;
    }
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  std::array<char, 1 << 16> chunk{};
  while (true) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    bytes.append(chunk.data(), got);
    // A short read means the end or an error, which ferror tells apart below.
    if (got < chunk.size() || bytes.size() > kLongestString) {
      break;
    }
  }
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  const int reason = errno;
  if (!standardInput) {
    (void)std::fclose(file);
  }
  if (failed) {
    *error = fmt::format("cannot read {}: {}", shown, std::strerror(reason));
    return std::nullopt;
  }
  if (bytes.size() > kLongestString) {
    *error = fmt::format("{} holds more than {} bytes, the most a String holds", shown, kLongestString);
    return std::nullopt;
  }
  return bytes;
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
      // "NthField" against "Plimox_NthField" is 7 in full but 0 here, and the smaller counts.
      distance = std::min(distance, EditDistance(wanted, name.substr(kPrefix.size())));
    }
    ranked.emplace_back(distance, i);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> closest;
  // The list is sorted, so the first name too far away ends the loop: distances 2, 3 and 5 keep
  // two names.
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
