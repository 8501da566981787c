// The probe's inputs: sources and separators drawn at random from families
// meant to be hard for a scan that looks at many bytes at a time (runs of
// one byte, periods of a separator's prefixes and suffixes, mixtures of its
// own bytes, near misses, dense separators, separators on vector boundaries,
// partial matches of every length, hostile regions between friendly ones,
// UTF-8 and binary text). Input `index` of seed `seed` is the same bytes on
// every build and every run: it is made from its own generator, seeded from
// the pair, so any input can be made again alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// ProbeRandom: splitmix64, written out so that every build draws the same
// numbers (the standard distributions may differ between libraries).
class ProbeRandom {
 public:
  explicit ProbeRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // 0 to n - 1; 0 when n is 0.
  std::uint64_t Below(std::uint64_t n);
  // lo to hi, both included.
  std::size_t Between(std::size_t lo, std::size_t hi);
  // In [0, 1).
  double Unit();
  bool Chance(double p) { return Unit() < p; }
  char Byte() { return static_cast<char>(Next() & 0xFF); }

 private:
  std::uint64_t state_;
};

struct ProbeInput {
  std::uint64_t seed = 0;
  std::uint64_t index = 0;
  std::string family;     // e.g. "prefix_period"
  std::string params;     // the family's and the separator's parameters, readable
  std::string separator;  // at least one byte
  std::string source;     // may be empty
  // Where in [1, fields] the NthField_pick row asks: field 1 + pick * fields.
  double pick = 0;

  // "#<index> <family> <size>B" and the parameters.
  [[nodiscard]] std::string Describe() const;
};

// The drawn size is clamped to [minSize, maxSize], so the same seed and index
// give the same input under the same limits only.
struct ProbeLimits {
  std::size_t minSize = 0;
  std::size_t maxSize = 2 * 1024 * 1024;
  // Only these families (all when empty).
  std::vector<std::string> families;
};

// The family names, in the order they are drawn from.
const std::vector<std::string>& ProbeFamilies();

// Input `index` of `seed`: its family, separator and size drawn at random
// within `limits`.
ProbeInput MakeProbeInput(std::uint64_t seed, std::uint64_t index, const ProbeLimits& limits);

}  // namespace bench
