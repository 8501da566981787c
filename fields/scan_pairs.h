// The pairs of separator bytes the vector filter looks for, chosen from the
// separator alone: shared by the kernel (scan_kernel.h), which filters by
// them, and the front door (scan_step.h), which asks whether a separator has
// a pair that crowded text seldom meets.
#pragma once

#include <cstdint>

#include "fields/byte_rank.h"

namespace plimox::scan_kernel {

// The two bytes of the separator the filter looks for, at their indexes:
// the rarest byte by kByteRank and the rarest other byte value (the two ends
// when every byte is the same); and, where the text meets the pair every few
// dozen bytes, the index of a third byte (see SampledPair), or -1. Of other
// values the table ranks alike, as it does all bytes of a binary separator,
// the last is taken: text that repeats the separator's prefix, and so holds
// the first bytes a period apart, meets a pair that reaches the last byte
// only at a full match.
struct Pair {
  std::int32_t low = -1;  // -1 for no pair
  std::int32_t high = -1;
  std::int32_t third = -1;

  // The index a third comparison reads: the third byte's, or for a pair
  // without one the high byte's again, which changes nothing.
  [[nodiscard]] std::int32_t ThirdAt() const { return third >= 0 ? third : high; }
};

// Only the first kRankedPositions bytes and the last are ranked: ranking
// every byte of a separator of a hundred costs its scan about what the byte
// loop takes over a few hundred bytes, more than a rarer pair saves a short
// source.
inline constexpr std::int32_t kRankedPositions = 32;

// The ranked index after i: 1 to kRankedPositions - 1, then the last.
inline std::int32_t NextRanked(std::int32_t i, std::int32_t length) {
  return i + 1 < kRankedPositions || i == length - 1 ? i + 1 : length - 1;
}

inline Pair RarePair(const unsigned char* sep, std::int32_t length) {
  std::int32_t rarest = 0;
  std::int32_t other = -1;  // the rarest index holding another value than sep[rarest]
  // The two ranks so far are kept, not looked up again: each lookup waited
  // on the index before it, and a search for the nearest occurrence that
  // gets past the near search ranks its separator on every call.
  auto rarestRank = kByteRank[sep[0]];
  auto otherRank = rarestRank;  // read only once `other` is set
  for (std::int32_t i = 1; i < length; i = NextRanked(i, length)) {
    const unsigned char byte = sep[i];
    const auto rank = kByteRank[byte];
    if (rank < rarestRank) {
      if (byte != sep[rarest]) {
        other = rarest;
        otherRank = rarestRank;
      }
      rarest = i;
      rarestRank = rank;
    } else if (byte != sep[rarest] && (other < 0 || rank <= otherRank)) {
      other = i;
      otherRank = rank;
    }
  }
  if (other < 0) {
    return {0, length - 1};
  }
  return rarest < other ? Pair{rarest, other} : Pair{other, rarest};
}

// The pair of the rarest value alone, where the separator holds it at more
// than one index and never at two neighbours; {-1, -1} where it does not.
// A search whose pair crowds the text ahead, or whose near search forwards
// meets the separator's first byte at every few bytes, tries it before the
// byte loop (see RunForward and NearForward): it is met at random as that
// value's count squared, and
// near misses of "abaab" ("aaaaaaabaa" and a stray byte, over and over)
// meet 'b' with 'a' everywhere but two 'b's three bytes apart only where
// the separator is. A separator holding the value side by side
// ("----boundary----") is left out: its text has runs of it, which meet
// such a pair at every byte. Ranked positions only, as RarePair's.
inline Pair TwinPair(const unsigned char* sep, std::int32_t length, const Pair& pair) {
  const std::int32_t rarest = kByteRank[sep[pair.high]] < kByteRank[sep[pair.low]] ? pair.high : pair.low;
  const unsigned char value = sep[rarest];
  std::int32_t twin = -1;
  for (std::int32_t i = rarest + 1; i < length; i = NextRanked(i, length)) {
    if (sep[i] == value) {
      if (sep[i - 1] == value) {
        return {-1, -1};
      }
      twin = i;
    }
  }
  return twin < 0 ? Pair{-1, -1} : Pair{rarest, twin};
}

}  // namespace plimox::scan_kernel
