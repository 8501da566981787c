// The benchmark's cases: a source and a separator each, named
// <kind>/<size>. Today's cases (the first ones) keep their names, sizes and
// targets; the hard cases after them are the inputs on which a vector engine
// can lose to the plain byte loop.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * kKiB;

struct Case {
  std::string kind;  // e.g. "run_of_first_sep7"
  std::size_t size;
  std::string separator;
  std::function<std::string(std::size_t)> make;

  // "<kind>/<size>", e.g. "csv_comma_space/64KiB".
  [[nodiscard]] std::string Key() const;
  // Large sources get the counting rows only: a walk over 64 MiB measures
  // the host's allocator more than the scan.
  [[nodiscard]] bool Large() const { return size > kMiB; }
};

// Today's cases: one-byte separators, CSV with ", ", 'aaaa…' with 'ab' (64
// KiB and 64 MiB each), and the walk over 1 MiB of 16-byte fields.
std::vector<Case> TodaysCases();

// Separators of 1, 2, 3, 4, 7 and 16 bytes over sparse and dense
// separators, runs of the separator's first byte, periods of its proper
// prefixes and mixtures of its own bytes; then MIME boundaries, blank-line
// runs and space runs (64 KiB each); then the kinds of random structure again
// at kFreshSize.
inline constexpr std::size_t kFreshSize = 2 * kMiB;
std::vector<Case> HardCases();

// Both, today's first.
std::vector<Case> AllCases();

}  // namespace bench
