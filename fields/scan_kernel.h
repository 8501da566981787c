// The vector form of SeparatorScan, written once over a vector type `V` and
// instantiated by each vector engine (separator_scan_sse2.cpp, _avx2.cpp,
// _neon.cpp).
//
// Before including this header an engine defines PLIMOX_SCAN_TARGET (the
// instruction set its functions may use) and a type V, local to its file, with:
//   kWidth             bytes per vector (at most 32)
//   Vec                one vector of bytes
//   Bits               an unsigned mask word of at least kWidth * kBitsPerByte bits
//   kBitsPerByte       mask bits per byte: lane i owns bits [i * k, (i + 1) * k),
//                      all set where the lane is true and all clear elsewhere
//   Load(p)            kWidth bytes from p, any alignment
//   Broadcast(byte)    the byte in every lane
//   Equal(a, b), And(a, b), Or(a, b)   lane by lane
//   MoveMask(v)        the Bits of a vector whose lanes are all ones or all zeros
//   CountChunk<n>(p, splat)  how many of the n * kChunk bytes at p equal the
//                      byte (n = 1 when not given, at most kChunksAtOnce)
//   PopCount(bits)
//   kMoves             whether it has a lookup across 16 lanes, and if so:
//   Lanes              16 bytes
//   Positions(m)       m in every lane
//   EveryPosition(n)   lane m holding m for m < n, 0 in the lanes above
//   Move(table, at)    each lane of `at` replaced by the table's (16 aligned
//                      bytes) byte at the lane's low four bits
//   Record(r, at)      r's lanes one down, with at's lane 0 on top
//   Completed(r)       a bit per lane of r, set where its byte has kCompleted
//   PositionOf(at)     lane 0's low four bits
//   LaneOf(l, lane)    the byte in that lane (0 to 15) of l
//   Pair               two Lanes in one register, a low half and a high half
//   Join(low, high), LowOf(pair), HighOf(pair)
//   Move(low, high, at)  Move on each half, from its own table
//   Tally(t, at)       t with one added in each lane where at's byte has kCompleted
// Since V is local to its file, every instantiation here is too: engines built
// for different instruction sets never share a function.
//
// Why the answers are the reference's. The byte loop's match position is 0
// wherever a scan starts, just after an occurrence, just after a failed
// attempt, and just after any byte that is none of the separator's first S - 1
// bytes (such a byte either fails the match or completes an occurrence). An
// occurrence is S consecutive bytes equal to the separator, a full match; so a
// stretch holding no full match holds no occurrence, and the engines skip such
// stretches a vector at a time, looking for full matches by two of the
// separator's bytes at once. Only at a full match does the rule's state
// matter: it is an occurrence exactly when the match position is 0 there,
// which the kernel learns from the nearest point known to have position 0,
// applying the rule byte by byte from there. The backward scan mirrors all of
// this from the separator's last byte.
//
// The strategies, each a small function below with the case it wins:
//   ForwardOne        one-byte separators: every equal byte is an occurrence
//   ForwardTwo        two-byte separators, branch-free over a word of bytes
//   ForwardUniform    one byte repeated, every attempt of a word at once
//   ForwardMatches    everything else
//   ForwardCertain    dense full matches that need no state, a block at once
//   ForwardRun        separators that repeat a unit, over runs of that unit
//   ForwardPeriodic   text that repeats a short period, a cycle of periods at once
//   ForwardLeadRun    one byte repeated and then another ("aab"), each tail
//                     byte decided by the run before it: a walk's step, and
//                     a stretch the filter lost where no table takes it
//   ForwardPlain      the byte loop, where the filter stops paying
//   NearForward       the start of a search for the nearest occurrence: a
//                     vector at a time over text holding no first byte
// and their mirrors backwards (a backward scan stops at its first
// occurrence, so it needs no counting strategies; BackwardUniform takes the
// top of the highest run of S bytes or more). A running account (Guard)
// charges the filter for each full match it checks and each byte it has to
// replay. Where that costs more than the byte loop would, the scan first
// chooses its pair of bytes again from a sample of the text (when partial
// matches are to blame; with a third byte where every pair meets them), then
// follows a periodic stretch a cycle at a time (when the text repeats a short
// period), and otherwise runs the byte loop for a stretch, doubling the
// stretch while the filter keeps losing. A search for
// the nearest occurrence tries the byte loop over a short field before any of
// this (scan_step.h), since most fields are short, and then NearForward,
// which costs a splat to set up where the filter costs a field of a hundred
// bytes.
//
// No load reaches outside the source: a whole vector is loaded only where it
// fits, the last vector of a scan is loaded so that it ends with the source
// (backwards: starts with it), with the lanes outside the scan masked off. A
// source too short for one vector and one separator is left to the reference
// engine at the entry, so no strategy below ever sees one.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "fields/byte_rank.h"
#include "fields/scan_engines.h"
#include "fields/scan_step.h"

#ifndef PLIMOX_SCAN_TARGET
#error "an engine defines PLIMOX_SCAN_TARGET before including fields/scan_kernel.h"
#endif

// The small steps below run once per candidate or per block: inlined into
// their loops whatever the compiler's estimate, as the byte steps are.
#define PLIMOX_SCAN_INLINE PLIMOX_STEP_INLINE

namespace plimox::scan_kernel {

// One-byte separators are counted kChunksAtOnce chunks at a time, then the
// chunks of the stretch in which the wanted occurrence lies one at a time,
// and that chunk again vector by vector. Eight chunks share one sum across
// the lanes, where one chunk at a time spent a third of its work on it; a
// search that overshoots counts at most eight chunks again. A search for
// just the next occurrence (fewer than kBulkFrom to go) skips the chunks,
// since that occurrence is most likely in the first bytes.
inline constexpr std::int32_t kChunk = 256;
inline constexpr std::int32_t kChunksAtOnce = 8;
inline constexpr std::int64_t kBulkFrom = 2;
inline constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// ---- Lanes of a mask ----

template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE typename V::Bits MaskOf(const unsigned char* p, typename V::Vec splat) {
  return V::MoveMask(V::Equal(V::Load(p), splat));
}

// The lanes from `lane` up (all of them for lane <= 0, none for lane >= kWidth).
template <class V>
PLIMOX_SCAN_INLINE typename V::Bits LanesFrom(std::int32_t lane) {
  using Bits = typename V::Bits;
  constexpr Bits kAll = V::kWidth * V::kBitsPerByte == std::numeric_limits<Bits>::digits
                            ? ~Bits{0}
                            : (Bits{1} << (V::kWidth * V::kBitsPerByte)) - 1;
  if (lane <= 0) {
    return kAll;
  }
  return lane >= V::kWidth ? Bits{0} : kAll & static_cast<Bits>(~Bits{0} << (lane * V::kBitsPerByte));
}

template <class V>
PLIMOX_SCAN_INLINE typename V::Bits LanesBelow(std::int32_t lane) {
  return LanesFrom<V>(0) & ~LanesFrom<V>(lane);
}

template <class V>
PLIMOX_SCAN_INLINE std::int32_t FirstLane(typename V::Bits bits) {
  return std::countr_zero(bits) / V::kBitsPerByte;
}

template <class V>
PLIMOX_SCAN_INLINE std::int32_t LastLane(typename V::Bits bits) {
  return (std::numeric_limits<typename V::Bits>::digits - 1 - std::countl_zero(bits)) / V::kBitsPerByte;
}

// The n-th (from 1) set lane of bits, which has at least n.
template <class V>
PLIMOX_SCAN_INLINE std::int32_t NthLane(typename V::Bits bits, std::int64_t n) {
  for (; n > 1; --n) {
    bits &= LanesFrom<V>(FirstLane<V>(bits) + 1);
  }
  return FirstLane<V>(bits);
}

// The first index in [from, to) whose byte is not the splat's, or `to`.
// Needs to >= kWidth or a source of at least kWidth bytes behind data.
template <class V>
PLIMOX_SCAN_TARGET std::int32_t FirstOther(const unsigned char* data, std::int32_t from, std::int32_t to,
                                           typename V::Vec splat) {
  for (; to - from >= V::kWidth; from += V::kWidth) {
    const typename V::Bits other = ~MaskOf<V>(data + from, splat) & LanesFrom<V>(0);
    if (other != 0) {
      return from + FirstLane<V>(other);
    }
  }
  if (from >= to) {
    return to;
  }
  const std::int32_t base = to >= V::kWidth ? to - V::kWidth : 0;
  const typename V::Bits other = ~MaskOf<V>(data + base, splat) & LanesFrom<V>(from - base) & LanesBelow<V>(to - base);
  return other != 0 ? base + FirstLane<V>(other) : to;
}

// The last index in [from, to) whose byte is not the splat's, or from - 1.
// Needs to >= kWidth or a source of at least kWidth bytes behind data.
template <class V>
PLIMOX_SCAN_TARGET std::int32_t LastOther(const unsigned char* data, std::int32_t from, std::int32_t to,
                                          typename V::Vec splat) {
  for (; to - from >= V::kWidth; to -= V::kWidth) {
    const typename V::Bits other = ~MaskOf<V>(data + to - V::kWidth, splat) & LanesFrom<V>(0);
    if (other != 0) {
      return to - V::kWidth + LastLane<V>(other);
    }
  }
  if (from >= to) {
    return from - 1;
  }
  const std::int32_t base = to >= V::kWidth ? to - V::kWidth : 0;
  const typename V::Bits other = ~MaskOf<V>(data + base, splat) & LanesFrom<V>(from - base) & LanesBelow<V>(to - base);
  return other != 0 ? base + LastLane<V>(other) : from - 1;
}

// The first index in [from, to) whose byte differs from the byte `unit`
// before it, or `to`. Needs from >= unit and to - kWidth >= unit.
template <class V>
PLIMOX_SCAN_TARGET std::int32_t FirstBreak(const unsigned char* data, std::int32_t from, std::int32_t to,
                                           std::int32_t unit) {
  for (; to - from >= V::kWidth; from += V::kWidth) {
    const typename V::Bits differ =
        ~V::MoveMask(V::Equal(V::Load(data + from), V::Load(data + from - unit))) & LanesFrom<V>(0);
    if (differ != 0) {
      return from + FirstLane<V>(differ);
    }
  }
  if (from >= to) {
    return to;
  }
  const std::int32_t base = to - V::kWidth;
  const typename V::Bits differ =
      ~V::MoveMask(V::Equal(V::Load(data + base), V::Load(data + base - unit))) & LanesFrom<V>(from - base);
  return differ != 0 ? base + FirstLane<V>(differ) : to;
}

// FirstBreak for a run that may be long: its first kBreakSpan vectors one
// at a time, as FirstBreak takes them, and then kBreakSpan vectors a step,
// as the filter's skip takes them. One at a time, a run of 64 KiB took 1.2
// times the filter's time over text its pair never meets. Same needs as
// FirstBreak.
inline constexpr std::int32_t kBreakSpan = 4;

template <class V>
PLIMOX_SCAN_TARGET std::int32_t LongBreak(const unsigned char* data, std::int32_t from, std::int32_t to,
                                          std::int32_t unit) {
  constexpr std::int32_t kSpan = kBreakSpan * V::kWidth;
  if (to - from <= kSpan) {
    return FirstBreak<V>(data, from, to, unit);
  }
  const std::int32_t early = FirstBreak<V>(data, from, from + kSpan, unit);
  if (early != from + kSpan) {
    return early;
  }
  for (from += kSpan; to - from >= kSpan; from += kSpan) {
    typename V::Bits same = LanesFrom<V>(0);
    for (std::int32_t k = 0; k < kBreakSpan; ++k) {
      const unsigned char* const at = data + from + k * V::kWidth;
      same &= V::MoveMask(V::Equal(V::Load(at), V::Load(at - unit)));
    }
    if (same != LanesFrom<V>(0)) {
      return FirstBreak<V>(data, from, from + kSpan, unit);
    }
  }
  return FirstBreak<V>(data, from, to, unit);
}

// The mirror of FirstBreak: the last index in [from, to) whose byte differs
// from the byte `unit` after it, or from - 1. Needs to + unit <= the source's
// length and from + unit + kWidth <= it too.
template <class V>
PLIMOX_SCAN_TARGET std::int32_t LastBreak(const unsigned char* data, std::int32_t from, std::int32_t to,
                                          std::int32_t unit) {
  for (; to - from >= V::kWidth; to -= V::kWidth) {
    const std::int32_t base = to - V::kWidth;
    const typename V::Bits differ =
        ~V::MoveMask(V::Equal(V::Load(data + base), V::Load(data + base + unit))) & LanesFrom<V>(0);
    if (differ != 0) {
      return base + LastLane<V>(differ);
    }
  }
  if (from >= to) {
    return from - 1;
  }
  const typename V::Bits differ =
      ~V::MoveMask(V::Equal(V::Load(data + from), V::Load(data + from + unit))) & LanesBelow<V>(to - from);
  return differ != 0 ? from + LastLane<V>(differ) : from - 1;
}

// ---- What every strategy shares ----

// The two bytes of the separator the filter looks for, at their indexes:
// the rarest byte by kByteRank and the rarest other byte value (the two ends
// when every byte is the same); and, where the text meets the pair every few
// dozen bytes, the index of a third byte (see SampledPair), or -1. Of other
// values the table ranks alike, as it does all bytes of a binary separator,
// the last is taken: text that repeats the separator's prefix, and so holds
// the first bytes a period apart, meets a pair that reaches the last byte
// only at a full match.
struct Pair {
  std::int32_t low;
  std::int32_t high;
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
// byte loop (see RunForward and ClearTwinAhead): it is met at random as that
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

// A set of byte values, for the bytes that can carry a partial match on.
struct ByteSet {
  std::uint32_t words[8];
};

// Into a set made empty: written in place, since a copy of the set would read
// its words back a vector at a time, waiting for the byte stores to land.
inline void AddTo(ByteSet& set, const unsigned char* bytes, std::int32_t length) {
  for (std::int32_t i = 0; i < length; ++i) {
    set.words[bytes[i] >> 5U] |= 1U << (bytes[i] & 31U);
  }
}

PLIMOX_SCAN_INLINE bool Holds(const ByteSet& set, unsigned char byte) {
  return ((set.words[byte >> 5U] >> (byte & 31U)) & 1U) != 0;
}

// The length of the shortest unit the separator repeats whole, at least twice
// ("-" for "----", "ab" for "abab"), or 0 when it is no such repetition.
inline std::int32_t RepeatUnit(const unsigned char* sep, std::int32_t length) {
  for (std::int32_t unit = 1; unit <= length / 2; ++unit) {
    // The byte test first: it rules out most units without a division.
    if (sep[unit] == sep[0] && length % unit == 0 &&
        std::memcmp(sep, sep + unit, static_cast<std::size_t>(length - unit)) == 0) {
      return unit;
    }
  }
  return 0;
}

// What a scan learns about its separator, each fact when it is first needed:
// a scan that stops at a nearby occurrence seldom needs any of them.
inline constexpr std::int32_t kAsksBeforeSet = 4;
// Up to this length, reading the separator's bytes costs less than making
// the set or the padded copy (see Checker); a longer separator has them at
// once.
inline constexpr std::int32_t kReadBytesUpTo = 8;

struct Facts {
  const unsigned char* sep;
  std::int32_t length;
  const unsigned char* carryBytes;  // the S - 1 bytes through which a match can go on
  ByteSet carry;
  std::int32_t unit;
  std::int32_t asked;  // how often CarriesOn was asked before the set was made
  bool carryKnown;
  bool unitKnown;

  // True when a match may go on through this byte; after any other byte the
  // match starts afresh. The first few asks of a short separator read its
  // bytes, and a short scan (one field) asks once or twice; the set of them,
  // which costs a pass over the separator to make, answers every ask after
  // that.
  bool CarriesOn(unsigned char byte) {
    if (carryKnown) {
      return Holds(carry, byte);
    }
    if (++asked == kAsksBeforeSet || length > kReadBytesUpTo) {
      AddTo(carry, carryBytes, length - 1);
      carryKnown = true;
      return Holds(carry, byte);
    }
    for (std::int32_t i = 0; i + 1 < length; ++i) {
      if (carryBytes[i] == byte) {
        return true;
      }
    }
    return false;
  }

  std::int32_t Unit() {
    if (!unitKnown) {
      unit = RepeatUnit(sep, length);
      unitKnown = true;
    }
    return unit;
  }
};

inline Facts FactsOf(const unsigned char* sep, std::int32_t length, const unsigned char* carryBytes) {
  return {sep, length, carryBytes, {}, 0, 0, false, false};
}

// The filter's account. Each window of bytes it covers, it is charged for the
// full-match checks and the replayed bytes; when the charge passes the cost of
// the byte loop over the window, the next stretch runs the byte loop.
inline constexpr std::int32_t kWindow = 256;
inline constexpr std::int32_t kCheckCost = 12;   // one full-match check, in byte-loop steps
inline constexpr std::int32_t kCertainCost = 4;  // one block of dense full matches
inline constexpr std::int32_t kFirstStretch = 4096;
inline constexpr std::int32_t kLongestStretch = 1 << 20;
// How far back the replay looks for a byte that resets the match.
inline constexpr std::int32_t kSearchBack = 64;
inline constexpr std::int64_t kPrefixBudget = std::int64_t{4} * kSearchBack;  // steps, see ZeroByPrefixes
inline constexpr std::int32_t kQuickWalk = 8;      // bytes looked at for a reset before the prefixes, see MatchedAt
inline constexpr std::int32_t kFirstPrefixes = 8;  // points asked before the period, see MatchedAt

struct Guard {
  std::int64_t windowStart;  // a distance in scan direction, so both directions share it
  std::int64_t charge;
  std::int64_t misses;  // checks that found no full match
  std::int32_t stretch;
  bool repicked;  // the pair was chosen again since the filter last paid or the byte loop last ran
  bool weighed;   // the pairs were weighed by their meetings in a sample (once a scan: see SampledPair)
};

inline Guard StartGuard(std::int64_t at) { return {at, 0, 0, kFirstStretch, false, false}; }

enum class Verdict {
  kPays,    // go on filtering
  kRepick,  // the filter's pair keeps meeting partial matches: choose another
  kLoses,   // run the byte loop for guard.stretch bytes
};

// At the end of a block: how the window just closed went, once it is whole.
// The filter loses once its charge passes `lossQuarters` quarters of the
// bytes covered: three against the byte loop, two against the table (see
// ForwardAutomaton), which costs the same on every text.
inline constexpr std::int32_t kLossAgainstLoop = 3;
inline constexpr std::int32_t kLossAgainstTable = 2;
inline constexpr std::int32_t kWeighAfter = 96;  // bytes per miss that make a paying filter weigh its pairs

inline Verdict Judge(Guard& guard, std::int64_t at, std::int32_t lossQuarters) {
  const std::int64_t covered = at - guard.windowStart;
  // A window closes once whole, or as soon as its charge passes what a whole
  // window may cost: where candidates come every few bytes, waiting for the
  // rest of it would only pay for more checks.
  if (covered < kWindow && guard.charge * 4 <= static_cast<std::int64_t>(kWindow) * lossQuarters) {
    return Verdict::kPays;
  }
  const bool loses = guard.charge * 4 > covered * lossQuarters;
  // A good pair seldom meets a partial match; one every 16 bytes or more is
  // a pair this text holds everywhere, even where the checks stay cheap.
  const bool manyMisses = guard.misses * 16 > covered;
  const bool mostlyMisses = guard.misses * kCheckCost * 2 > guard.charge;
  // Even paying, a filter that misses every hundred bytes or so spends more
  // on its mispredicted checks than a third byte would cost it: the pairs are
  // weighed, once a scan (see SampledPair).
  const bool someMisses = guard.misses * kWeighAfter > covered;
  guard.windowStart = at;
  guard.charge = 0;
  guard.misses = 0;
  if (((manyMisses || (loses && mostlyMisses)) && !guard.repicked) || (someMisses && !guard.weighed)) {
    guard.repicked = true;
    return Verdict::kRepick;
  }
  if (!loses) {
    guard.stretch = kFirstStretch;
    guard.repicked = guard.repicked && manyMisses;
    return Verdict::kPays;
  }
  return Verdict::kLoses;
}

inline void AfterStretch(Guard& guard, std::int64_t at) {
  guard.windowStart = at;
  guard.charge = 0;
  guard.misses = 0;
  guard.repicked = false;
  guard.stretch = guard.stretch < kLongestStretch / 2 ? guard.stretch * 2 : kLongestStretch;
}

// The pair the filter should look for in the source ahead: the separator's
// byte the sample at p (kChunk bytes) holds least often, and the least
// frequent other byte value. Only the first kPairChoices positions and the
// last are weighed. The fixed ranking of RarePair only guesses; this one has
// seen the text, so it wins where the guess keeps meeting partial matches.
// (FilterFrom, in scan_step.h, says how much source the filter's setup needs.)
inline constexpr std::int32_t kPairChoices = 32;
// Weighing the pairs costs as much as the byte loop over a few thousand
// bytes (a JointCount over the sample for each pair it tries); with less of
// the source ahead, a filter that keeps meeting partial matches gives way to
// the byte loop instead.
inline constexpr std::int32_t kRepickFrom = 16 * kChunk;
inline constexpr std::int32_t kAllPairsUpTo = 8;
// Pairs whose far byte lies beyond kJointReach are not weighed by their
// meetings: too few positions of the sample would hold both.
inline constexpr std::int32_t kJointReach = kChunk / 2;

// How often the kChunk-byte sample at p holds all of a pair's bytes (its
// third too, if it has one) at their distances, over the positions where
// every vector stays inside it; the largest count possible when the pair
// reaches too far to tell.
template <class V>
PLIMOX_SCAN_TARGET std::int64_t JointCount(const unsigned char* p, const unsigned char* sep, Pair pair) {
  const std::int32_t thirdAt = pair.ThirdAt();
  const std::int32_t far = thirdAt > pair.high ? thirdAt : pair.high;
  if (far >= kJointReach) {
    return kChunk;
  }
  const typename V::Vec low = V::Broadcast(sep[pair.low]);
  const typename V::Vec high = V::Broadcast(sep[pair.high]);
  const typename V::Vec third = V::Broadcast(sep[thirdAt]);
  std::int64_t count = 0;
  for (std::int32_t q = 0; q + far + V::kWidth <= kChunk; q += V::kWidth) {
    const typename V::Vec both =
        V::And(V::Equal(V::Load(p + q + pair.low), low), V::Equal(V::Load(p + q + pair.high), high));
    count += V::PopCount(V::MoveMask(V::And(both, V::Equal(V::Load(p + q + thirdAt), third))));
  }
  return count / V::kBitsPerByte;
}

// How many bytes sieve the periods PeriodAt tries (see there).
inline constexpr std::int32_t kPeriodSieve = 4;
inline constexpr std::int32_t kCrowdSieve = 8;

inline constexpr std::int32_t kPeriodicSpan = 64;

template <class V>
PLIMOX_SCAN_TARGET std::int32_t PeriodAt(const unsigned char* data, std::int32_t length, std::int32_t at,
                                         std::int32_t sieve = kPeriodSieve, std::int32_t span = kPeriodicSpan);

// Whether the sample holds even the separator's three rarest byte values
// so often that, met at random, any pair with a third byte would still give
// the filter more checks than the byte loop costs: random text made of the
// separator's own two or three bytes. Weighing the pairs there costs a few
// thousand bytes of the byte loop and finds nothing. A separator that holds
// its rarest value twice ("abaab") has a pair of that value alone, met at
// random as often as the value's count squared: in text of near misses
// ("aaaaaaabaa" and a stray byte, over and over) 'b' comes once in 11 bytes
// and 'a' in most, so the rarest value with the other met everywhere, but
// two 'b's three bytes apart met nowhere.
inline bool NoPairCanPay(const std::int64_t (&counts)[kPairChoices + 1],
                         const std::int32_t (&positions)[kPairChoices + 1], std::int32_t n, const unsigned char* sep,
                         std::int32_t rarest, std::int32_t other) {
  const unsigned char rare = sep[positions[rarest]];
  // The least count of a value other than the rarest's, and of one other
  // than the pair's two; no such value: every position holds "it".
  std::int64_t notRare = kChunk;
  std::int64_t third = kChunk;
  bool twice = false;
  for (std::int32_t k = 0; k < n; ++k) {
    const unsigned char byte = sep[positions[k]];
    if (byte == rare) {
      twice = twice || k != rarest;
      continue;
    }
    notRare = counts[k] < notRare ? counts[k] : notRare;
    if (byte != sep[positions[other]] && counts[k] < third) {
      third = counts[k];
    }
  }
  std::int64_t meetings = counts[rarest] * counts[other] * third;
  if (twice && counts[rarest] * counts[rarest] * notRare < meetings) {
    meetings = counts[rarest] * counts[rarest] * notRare;
  }
  meetings /= std::int64_t{kChunk} * kChunk;
  return meetings * kCheckCost * 4 > std::int64_t{kChunk} * kLossAgainstLoop;
}

template <class V>
PLIMOX_SCAN_TARGET Pair SampledPair(const unsigned char* p, const unsigned char* sep, std::int32_t length, bool weigh) {
  std::int64_t counts[kPairChoices + 1];
  // A separator has a first byte: positions[0] is always 0.
  std::int32_t positions[kPairChoices + 1] = {0};
  std::int32_t n = 1;
  for (std::int32_t i = 1; i < length && n < kPairChoices; ++i) {
    positions[n++] = i;
  }
  if (positions[n - 1] != length - 1) {
    positions[n++] = length - 1;
  }
  for (std::int32_t k = 0; k < n; ++k) {
    counts[k] = V::CountChunk(p, V::Broadcast(sep[positions[k]]));
  }
  auto rarer = [&](std::int32_t a, std::int32_t b) {
    return counts[a] != counts[b] ? counts[a] < counts[b] : kByteRank[sep[positions[a]]] < kByteRank[sep[positions[b]]];
  };
  std::int32_t rarest = 0;
  for (std::int32_t k = 1; k < n; ++k) {
    if (rarer(k, rarest)) {
      rarest = k;
    }
  }
  std::int32_t other = -1;
  for (std::int32_t k = 0; k < n; ++k) {
    if (sep[positions[k]] != sep[positions[rarest]] && (other < 0 || rarer(k, other))) {
      other = k;
    }
  }
  if (other < 0) {
    return {0, length - 1};
  }
  const std::int32_t a = positions[rarest];
  const std::int32_t b = positions[other];
  Pair best = a < b ? Pair{a, b} : Pair{b, a};
  // Periodic text is the exception: there some pair may never meet at its
  // distance ("aba" over and over never holds 'a' three bytes before 'b'),
  // and weighing finds it.
  if (!weigh || (NoPairCanPay(counts, positions, n, sep, rarest, other) && PeriodAt<V>(p, kChunk, 0) == 0)) {
    return best;
  }
  // Two bytes each rare may still meet at their distance everywhere, as in
  // text that repeats a piece of the separator: the pairs are weighed again
  // by how often the sample holds both, and the pair met least wins. All
  // pairs for a short separator; for a longer one, pairs with one of the
  // two rarest positions. Weighing costs a few hundred vector steps, so a
  // scan weighs once, at its first choice again; in dense text, where the
  // choice comes round every few windows, the weights hardly change. Two
  // positions of one byte value make a pair too: in text of 'b' with an 'a'
  // in every 25 bytes, "baaaaaaaaaaaaaaaaa" meets 'b' and 'a' there, but
  // two 'a's 16 bytes apart hardly anywhere.
  const Pair quick = best;
  const std::int64_t quickJoint = JointCount<V>(p, sep, quick);
  std::int64_t bestJoint = quickJoint;
  std::int32_t second = rarest == 0 ? 1 : 0;
  for (std::int32_t k = 0; k < n; ++k) {
    if (k != rarest && rarer(k, second)) {
      second = k;
    }
  }
  for (std::int32_t i = 0; i < n && bestJoint > 0; ++i) {
    if (length > kAllPairsUpTo && i != rarest && i != second) {
      continue;
    }
    for (std::int32_t j = 0; j < n && bestJoint > 0; ++j) {
      const Pair pair{positions[i], positions[j]};
      if (pair.low >= pair.high) {
        continue;
      }
      const std::int64_t joint = JointCount<V>(p, sep, pair);
      if (joint < bestJoint) {
        best = pair;
        bestJoint = joint;
      }
    }
  }
  // Where every pair meets about as often (dense separators: each occurrence
  // is a meeting of every pair), the quick choice stays.
  Pair chosen = bestJoint * 2 <= quickJoint ? best : quick;
  // A scan weighs its pairs because its filter kept missing, and in text
  // made of the separator's own few bytes every pair meets every few dozen
  // bytes, however the sample ranks them (it is too short to tell them
  // apart). A third byte cuts the meetings by how rare it is: the one the
  // sample holds least with the pair, then least on its own, taken when the
  // sample holds it at no more than half its positions.
  std::int32_t third = -1;
  std::int64_t thirdJoint = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t at = positions[k];
    if (sep[at] == sep[chosen.low] || sep[at] == sep[chosen.high] || counts[k] * 2 > kChunk) {
      continue;
    }
    const std::int64_t joint = JointCount<V>(p, sep, {chosen.low, chosen.high, at});
    if (third < 0 || joint < thirdJoint || (joint == thirdJoint && rarer(k, third))) {
      third = k;
      thirdJoint = joint;
    }
  }
  if (third >= 0) {
    chosen.third = positions[third];
  }
  return chosen;
}

PLIMOX_SCAN_INLINE bool FullMatchAt(const unsigned char* at, const unsigned char* sep, std::int32_t length) {
  for (std::int32_t k = 0; k < length; ++k) {
    if (at[k] != sep[k]) {
      return false;
    }
  }
  return true;
}

// A separator longer than a vector against the source at `at`, which holds
// all its bytes: whole vectors from the start, the last one ending with the
// separator's last byte. Byte by byte, a near miss that fails 30 bytes in
// cost the filter more than the byte loop spends on the bytes between
// candidates that far apart.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE bool LongFullMatchAt(const unsigned char* at, const unsigned char* sep,
                                                           std::int32_t length) {
  const typename V::Bits all = LanesFrom<V>(0);
  for (std::int32_t k = 0; length - k > V::kWidth; k += V::kWidth) {
    if (V::MoveMask(V::Equal(V::Load(at + k), V::Load(sep + k))) != all) {
      return false;
    }
  }
  const std::int32_t last = length - V::kWidth;
  return V::MoveMask(V::Equal(V::Load(at + last), V::Load(sep + last))) == all;
}

// An attempt still matching kDeepAttempt bytes into a longer separator
// compares the rest of it a vector at a time: the byte loop's steps cost a
// cycle or more a byte even when every byte matches, and over a rule line
// against a long rule separator (a MIME boundary, a line of dashes) the
// attempt is most of the search. A shallower attempt keeps the byte loop,
// which is cheapest where attempts are short and come one after another.
inline constexpr std::ptrdiff_t kDeepAttempt = 16;

// How many of the first n bytes of a and b are equal, a vector at a time
// (the last vector overlapping bytes already compared).
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::ptrdiff_t SharedPrefixOf(const unsigned char* a, const unsigned char* b,
                                                                    std::ptrdiff_t n) {
  const typename V::Bits all = LanesFrom<V>(0);
  std::ptrdiff_t k = 0;
  for (; n - k >= V::kWidth; k += V::kWidth) {
    const typename V::Bits differ = ~V::MoveMask(V::Equal(V::Load(a + k), V::Load(b + k))) & all;
    if (differ != 0) {
      return k + FirstLane<V>(differ);
    }
  }
  if (k == n) {
    return n;
  }
  if (n < V::kWidth) {
    for (; k < n && a[k] == b[k]; ++k) {
    }
    return k;
  }
  const std::ptrdiff_t base = n - V::kWidth;
  const typename V::Bits differ = ~V::MoveMask(V::Equal(V::Load(a + base), V::Load(b + base))) & all;
  return differ != 0 ? base + FirstLane<V>(differ) : n;
}

// The mirror: how many of the n bytes just below aEnd and bEnd are equal,
// counting down from the top.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::ptrdiff_t SharedSuffixOf(const unsigned char* aEnd,
                                                                    const unsigned char* bEnd, std::ptrdiff_t n) {
  const typename V::Bits all = LanesFrom<V>(0);
  std::ptrdiff_t k = 0;
  for (; n - k >= V::kWidth; k += V::kWidth) {
    const typename V::Bits differ =
        ~V::MoveMask(V::Equal(V::Load(aEnd - k - V::kWidth), V::Load(bEnd - k - V::kWidth))) & all;
    if (differ != 0) {
      return k + V::kWidth - 1 - LastLane<V>(differ);
    }
  }
  if (k == n) {
    return n;
  }
  if (n < V::kWidth) {
    for (; k < n && aEnd[-1 - k] == bEnd[-1 - k]; ++k) {
    }
    return k;
  }
  const typename V::Bits differ = ~V::MoveMask(V::Equal(V::Load(aEnd - n), V::Load(bEnd - n))) & all;
  return differ != 0 ? n - 1 - LastLane<V>(differ) : n;
}

// The full-match check a vector at a time, for separators of at most kWidth
// bytes: the separator is copied into bytes padded with zeros, and only its
// lanes count. Checks too near the source's end for a whole vector compare
// byte by byte, and so do the first few checks of a scan with a short
// separator: a short scan (one field) makes one or two, and copying the
// separator would cost it more than they do. The padded bytes are loaded at
// each check, not kept: a vector load just after the byte stores that wrote
// it waits for them to land. A longer separator is compared with the source
// a vector at a time (LongFullMatchAt).
inline constexpr std::int32_t kChecksBeforeVector = 4;

template <class V>
struct Checker {
  alignas(V::kWidth) std::array<unsigned char, V::kWidth> padded;
  typename V::Bits lanes;
  std::int32_t checks;  // made byte by byte so far
  bool whole;           // short enough for the vector check
  bool ready;           // the padded bytes are written
};

template <class V>
PLIMOX_SCAN_INLINE Checker<V> CheckerOf(std::int32_t length) {
  Checker<V> checker;  // NOLINT(cppcoreguidelines-pro-type-member-init): padded and lanes are written when ready
  checker.checks = 0;
  checker.whole = length <= V::kWidth;
  checker.ready = false;
  return checker;
}

template <class V>
PLIMOX_SCAN_TARGET void MakeReady(Checker<V>& checker, const unsigned char* sep, std::int32_t length) {
  checker.padded = {};
  std::memcpy(checker.padded.data(), sep, static_cast<std::size_t>(length));
  checker.lanes = LanesBelow<V>(length);
  checker.ready = true;
}

template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE bool FullMatch(Checker<V>& checker, const unsigned char* data,
                                                     std::int32_t length, std::int32_t p, const unsigned char* sep,
                                                     std::int32_t sepLength) {
  if (!checker.ready && checker.whole && (++checker.checks == kChecksBeforeVector || sepLength > kReadBytesUpTo)) {
    MakeReady<V>(checker, sep, sepLength);
  }
  if (checker.ready && length - p >= V::kWidth) {
    const typename V::Vec padded = V::Load(checker.padded.data());
    return (V::MoveMask(V::Equal(V::Load(data + p), padded)) & checker.lanes) == checker.lanes;
  }
  if (!checker.whole) {
    return LongFullMatchAt<V>(data + p, sep, sepLength);
  }
  return FullMatchAt(data + p, sep, sepLength);
}

// A stretch of source that repeats a short period, where the filter meets a
// full match (or a partial one) every period: the period, when the next
// `span` bytes at `at` (kPeriodicSpan unless asked) repeat one of at most
// kLongestPeriod bytes, or 0.
inline constexpr std::int32_t kLongestPeriod = 32;
inline constexpr std::int32_t kMostStates = 64;  // the longest separator the periodic walk follows

// The cycle searches' record of the match positions met at the periods'
// starts: for each, the period it was first met at, read only once its bit
// in `met` is set, so that a search sets up one word, not a row per
// position (that row's reset, a call to memset, left a stalled load in each
// stretch of a count over short periodic fields).
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the rows are read only where met
struct PeriodsMet {
  std::uint64_t met = 0;
  std::int32_t period[kMostStates];
  std::int64_t found[kMostStates];  // the count then, where kept

  [[nodiscard]] bool Met(std::int32_t position) const { return ((met >> position) & 1U) != 0; }
  void Note(std::int32_t position, std::int32_t t) {
    met |= std::uint64_t{1} << position;
    period[position] = t;
  }
};
static_assert(kMostStates <= 64, "PeriodsMet keeps one bit a position");

// Each period is first sieved by the `sieve` bytes at `at` (kPeriodSieve):
// a vector of the bytes one to kWidth periods on, compared with each of them
// in turn, leaves the lanes of the periods those bytes repeat, and only
// those periods are tried on the whole span. Text that repeats no short
// period is told from a few vector steps, not one per period. Text of
// mostly one or two byte values passes many periods through four bytes; a
// search for the next occurrence in crowded text, which asks once and then
// runs the byte loop, sieves with kCrowdSieve bytes instead.
template <class V>
PLIMOX_SCAN_TARGET std::int32_t PeriodAt(const unsigned char* data, std::int32_t length, std::int32_t at,
                                         std::int32_t sieve, std::int32_t span) {
  static_assert(kLongestPeriod % V::kWidth == 0 || V::kWidth > kLongestPeriod);
  if (length - at < kLongestPeriod + span) {
    return 0;
  }
  for (std::int32_t first = 1; first <= kLongestPeriod; first += V::kWidth) {
    // Lane j stands for the period first + j.
    typename V::Bits periods = LanesFrom<V>(0);
    for (std::int32_t k = 0; k < sieve; ++k) {
      periods &= V::MoveMask(V::Equal(V::Load(data + at + k + first), V::Broadcast(data[at + k])));
    }
    while (periods != 0) {
      const std::int32_t period = first + FirstLane<V>(periods);
      if (period > kLongestPeriod) {
        break;
      }
      const std::int32_t to = at + period + span;
      if (FirstBreak<V>(data, at + period, to, period) == to) {
        return period;
      }
      periods &= LanesFrom<V>(period - first + 1);
    }
  }
  return 0;
}

// The mirror: a period that the `span` bytes ending at `top` repeat.
template <class V>
PLIMOX_SCAN_TARGET std::int32_t PeriodBelow(const unsigned char* data, std::int32_t top,
                                            std::int32_t span = kPeriodicSpan) {
  const std::int32_t from = top + 1 - span - kLongestPeriod;
  if (from < 0) {
    return 0;
  }
  for (std::int32_t period = 1; period <= kLongestPeriod; ++period) {
    const std::int32_t low = top + 1 - span - period;
    if (LastBreak<V>(data, low, top + 1 - period, period) == low - 1) {
      return period;
    }
  }
  return 0;
}

// ---- Forward ----

// A forward scan in progress. The match position is 0 at `pos`, and every
// occurrence before it has been counted.
struct Forward {
  const unsigned char* data;
  std::int32_t length;
  const unsigned char* sep;
  std::int32_t sepLength;
  std::int32_t pos;
  std::int64_t limit;    // stop after this many occurrences
  std::int64_t found;    // occurrences so far
  std::int32_t lastEnd;  // just past the last occurrence found (when found == limit)
  bool done;             // the limit was reached or no occurrence can follow
};

PLIMOX_SCAN_INLINE void Found(Forward& st, std::int32_t end) {
  ++st.found;
  st.lastEnd = end;
  st.pos = end;
  st.done = st.found == st.limit;
}

// The occurrence at which the limit falls, for the steps that count in a
// local (ForwardTwo, ForwardUniform): `left` occurrences were wanted, and
// all but this last one are counted there.
PLIMOX_SCAN_INLINE void FoundLast(Forward& st, std::int32_t left, std::int32_t end) {
  st.found += left - 1;
  Found(st, end);
}

// The occurrences still wanted, for the steps that count in a local of
// pointer width (ForwardTwo, ForwardUniform, ForwardLeadRun): a source holds
// fewer than 2^31, so a wanted count beyond that is never reached, and a
// 32-bit build pays for no 64-bit count in register pairs.
PLIMOX_SCAN_INLINE std::int32_t LeftWanted(const Forward& st) {
  const std::int64_t wanted = st.limit - st.found;
  return wanted > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                           : static_cast<std::int32_t>(wanted);
}

PLIMOX_SCAN_INLINE void EndOfSource(Forward& st) {
  st.pos = st.length;
  st.done = true;
}

// The byte loop over [from, to), counting in a register (the bytes read are
// chars, which may alias the scan's record), up to the wanted-th (from 1)
// occurrence: its end, or -1 past the stretch. `count` is what it counted,
// and `matched` the match position where it stopped.
PLIMOX_SCAN_INLINE std::int32_t CountUpTo(const unsigned char* data, const unsigned char* sep, std::int32_t sepLength,
                                          std::int32_t from, std::int32_t to, std::int64_t wanted,
                                          std::int32_t& matched, std::int64_t& count) {
  // Pointer-wide indexes, as the probes count: no sign extension per byte.
  const std::ptrdiff_t size = sepLength;
  std::ptrdiff_t position = matched;
  std::int64_t counted = 0;
  if constexpr (sizeof(void*) < sizeof(std::uint64_t)) {
    // A 32-bit build walks a pointer instead, as BackwardPlain does: indexed,
    // the loop keeps one more value, and reloads one from the stack per byte.
    const unsigned char* const end = data + to;
    for (const unsigned char* p = data + from; p < end; ++p) {
      if (Step(p, sep, size, std::ptrdiff_t{0}, position) && ++counted == wanted) {
        matched = 0;
        count = counted;
        return static_cast<std::int32_t>(p + 1 - data);
      }
    }
  } else {
    for (std::ptrdiff_t i = from; i < to; ++i) {
      if (Step(data, sep, size, i, position) && ++counted == wanted) {
        matched = 0;
        count = counted;
        return static_cast<std::int32_t>(i + 1);
      }
    }
  }
  matched = static_cast<std::int32_t>(position);
  count = counted;
  return -1;
}

// The attempt in progress at i (match position `matched`, 0 for none)
// followed to its end, which comes within the separator's length: st.pos
// becomes the first point where the position is 0 again.
PLIMOX_SCAN_INLINE void FinishAttempt(Forward& st, std::int32_t i, std::int32_t matched) {
  for (; matched != 0 && i < st.length; ++i) {
    if (Step(st.data, st.sep, st.sepLength, i, matched)) {
      Found(st, i + 1);
      if (st.done) {
        return;
      }
    }
  }
  if (i >= st.length) {
    EndOfSource(st);
    return;
  }
  st.pos = i;
}

// The byte loop from `from`, where the match position is `matched`: at least
// up to `until`, then on to the first point where the position is 0 again,
// which becomes st.pos. Wins where full matches are so dense, or so often
// need the state replayed, that checking them costs more than reading bytes.
// The limit is tested only at an occurrence, so a search for the n-th
// occurrence reads no byte past it and runs as fast as a count.
template <class V>
PLIMOX_SCAN_TARGET void ForwardPlain(Forward& st, std::int32_t from, std::int32_t matched, std::int32_t until) {
  const std::int32_t stop = until < st.length ? until : st.length;
  std::int64_t count = 0;
  const std::int32_t end = CountUpTo(st.data, st.sep, st.sepLength, from, stop, st.limit - st.found, matched, count);
  if (end >= 0) {
    st.found += count - 1;
    Found(st, end);
    return;
  }
  st.found += count;
  FinishAttempt(st, from > stop ? from : stop, matched);
}

// Where a forward scan began, and the occurrences it had found by then.
struct ScanBegun {
  std::int32_t from;
  std::int64_t foundBefore;
};

// The bytes a forward scan that began as `begun` says is likely still to
// read from `cursor`: the rest of the source for a count, or for a search by
// number that has found nothing yet; for a search by number, no more than
// the occurrences still wanted take at the spacing of those found so far. A
// search for field 12 of text where the separator comes every 60 bytes
// weighs no pairs, which would cost more than the byte loop to its end. A
// search for the next occurrence (a walk's step) counts on as many bytes
// again as it has read: otherwise each step weighed pairs and made the
// table anew over fields of a few hundred bytes of crowded text, where the
// byte loop costs less; a longer field gets them once it proves long.
PLIMOX_SCAN_INLINE std::int64_t LikelyAhead(const Forward& st, const ScanBegun& begun, std::int32_t cursor) {
  const std::int64_t rest = st.length - cursor;
  const std::int64_t found = st.found - begun.foundBefore;
  if (st.limit == kNoLimit) {
    return rest;
  }
  const std::int64_t read = cursor - begun.from;
  if (found == 0) {
    return st.limit - st.found == 1 && read < rest ? read : rest;
  }
  const std::int64_t likely = (st.limit - st.found) * (read / found);
  return likely < rest ? likely : rest;
}

// The n-th (from 1) set bit of word, which has at least n.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t NthBit(Word word, std::int64_t n) {
  for (; n > 1; --n) {
    word &= word - 1;
  }
  return std::countr_zero(word);
}

// Separators of up to this many bytes have their carrying bytes compared a
// vector at a time (see AfterLastReset).
inline constexpr std::int32_t kCarryComparedUpTo = 16;

PLIMOX_SCAN_INLINE bool CarryCompared(const Facts& facts) { return facts.length <= kCarryComparedUpTo; }

// The distinct bytes through which a match goes on, each in every lane.
template <class V>
struct CarrySplats {
  typename V::Vec bytes[kCarryComparedUpTo - 1];
  std::int32_t count;
};

template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE void MakeCarrySplats(CarrySplats<V>& carry, const Facts& facts) {
  ByteSet seen = {};
  carry.count = 0;
  for (std::int32_t k = 0; k + 1 < facts.length; ++k) {
    const unsigned char byte = facts.carryBytes[k];
    if (!Holds(seen, byte)) {
      AddTo(seen, &byte, 1);
      carry.bytes[carry.count++] = V::Broadcast(byte);
    }
  }
}

// The lanes of the block at `at` whose byte resets the match.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE typename V::Bits ResetLanes(const unsigned char* at,
                                                                  const CarrySplats<V>& carry) {
  const typename V::Vec bytes = V::Load(at);
  typename V::Vec carries = V::Equal(bytes, carry.bytes[0]);
  for (std::int32_t k = 1; k < carry.count; ++k) {
    carries = V::Or(carries, V::Equal(bytes, carry.bytes[k]));
  }
  return ~V::MoveMask(carries) & LanesFrom<V>(0);
}

// The point just after the last byte of [from, to) that resets the match
// (none of the bytes a match goes on through), or `from` where none does,
// a vector at a time; needs to - from >= kWidth.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t AfterLastResetIn(const unsigned char* data,
                                                                    const CarrySplats<V>& carry, std::int32_t from,
                                                                    std::int32_t to) {
  using Bits = typename V::Bits;
  for (; to - from >= V::kWidth; to -= V::kWidth) {
    const Bits reset = ResetLanes<V>(data + to - V::kWidth, carry);
    if (reset != 0) {
      return to - V::kWidth + LastLane<V>(reset) + 1;
    }
  }
  // The bytes left begin the vector at `from`, which lies within [from, to)
  // as first asked.
  const Bits reset = from < to ? ResetLanes<V>(data + from, carry) & LanesBelow<V>(to - from) : Bits{0};
  return reset != 0 ? from + LastLane<V>(reset) + 1 : from;
}

// The mirror: the first byte of [from, to) that resets the match, or `to`
// where none does; needs to - from >= kWidth.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t FirstResetIn(const unsigned char* data, const CarrySplats<V>& carry,
                                                                std::int32_t from, std::int32_t to) {
  using Bits = typename V::Bits;
  for (; to - from >= V::kWidth; from += V::kWidth) {
    const Bits reset = ResetLanes<V>(data + from, carry);
    if (reset != 0) {
      return from + FirstLane<V>(reset);
    }
  }
  // The bytes left end the vector below `to`, which lies within [from, to)
  // as first asked.
  const std::int32_t base = to - V::kWidth;
  const Bits reset = from < to ? ResetLanes<V>(data + base, carry) & LanesFrom<V>(from - base) : Bits{0};
  return reset != 0 ? base + FirstLane<V>(reset) : to;
}

// AfterLastResetIn for a search that makes its compares once. A separator of
// up to kCarryComparedUpTo bytes has its bytes compared a vector at a time,
// so that text made of them (a rule line of its own bytes before a full
// match) costs a step per vector, not one per byte; a longer one is walked a
// byte at a time through the set. Out of line, so that the vectors it keeps
// do not enlarge the frame of the scans that seldom call it.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_STEP_NOINLINE std::int32_t AfterLastReset(const unsigned char* data, Facts& facts,
                                                                    std::int32_t from, std::int32_t to) {
  if (!CarryCompared(facts) || to - from < V::kWidth) {
    while (to > from && facts.CarriesOn(data[to - 1])) {
      --to;
    }
    return to;
  }
  CarrySplats<V> carry;  // NOLINT(cppcoreguidelines-pro-type-member-init): made below
  MakeCarrySplats<V>(carry, facts);
  return AfterLastResetIn<V>(data, carry, from, to);
}

// The mirror, FirstResetIn for a search that makes its compares once.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_STEP_NOINLINE std::int32_t FirstReset(const unsigned char* data, Facts& facts,
                                                                std::int32_t from, std::int32_t to) {
  if (!CarryCompared(facts) || to - from < V::kWidth) {
    while (from < to && facts.CarriesOn(data[from])) {
      ++from;
    }
    return from;
  }
  CarrySplats<V> carry;  // NOLINT(cppcoreguidelines-pro-type-member-init): made below
  MakeCarrySplats<V>(carry, facts);
  return FirstResetIn<V>(data, carry, from, to);
}

// The rule as a table, for the stretches the filter loses: for every byte
// value, the match position that byte leads to from each position, a lane per
// position. Moving the position is then one lookup of sixteen lanes per byte,
// with no branch, so the time per byte is the same whatever the text: it wins
// where full matches are dense and the rule's state decides each, and the
// byte loop's branches follow the text's noise (mixtures of the separator's
// own bytes, dense separators, space runs of random lengths). Only engines
// with a lookup across lanes (V::kMoves) have it, for separators of at most
// kMostMoves bytes. An occurrence completes where the position reaches the
// separator's length; the table writes that as 0 with the kCompleted mark,
// which the lookup does not read.
inline constexpr std::int32_t kMostMoves = 16;
inline constexpr unsigned char kCompleted = 0x40;

template <class V>
constexpr bool UsesTable(std::int32_t sepLength) {
  return V::kMoves && sepLength <= kMostMoves;
}

struct Moves {
  alignas(16) std::array<std::array<unsigned char, kMostMoves>, 256> next;
};

inline void MovesOf(Moves& moves, const unsigned char* sep, std::int32_t sepLength) {
  moves.next = {};
  for (std::int32_t m = 0; m < sepLength; ++m) {
    moves.next[sep[m]][static_cast<std::size_t>(m)] =
        m + 1 == sepLength ? kCompleted : static_cast<unsigned char>(m + 1);
  }
}

// The positions after each byte of the kMostMoves at p, starting from the
// position in every lane of `at`: each byte's position shifted into the
// record, so the record's lane j holds the position after byte j.
template <class V, std::size_t... J>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE typename V::Lanes MoveBlock(const Moves& moves, const unsigned char* p,
                                                                  typename V::Lanes& at,
                                                                  std::index_sequence<J...> /*bytes*/) {
  typename V::Lanes record = at;
  ((at = V::Move(moves.next[p[J]].data(), at), record = V::Record(record, at)), ...);
  return record;
}

// The completion mask of the block at `from`, moving `at` past it.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::uint32_t WalkBlock(const Moves& moves, const unsigned char* data,
                                                              std::int32_t from, typename V::Lanes& at) {
  return V::Completed(MoveBlock<V>(moves, data + from, at, std::make_index_sequence<kMostMoves>{}));
}

// The occurrences a block's completion mask holds, taken in order: true
// when the limit falls among them (the scan then ends there).
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE bool TakeBlock(Forward& st, std::uint32_t mask, std::int32_t base) {
  const std::int64_t count = V::PopCount(mask);
  if (count >= st.limit - st.found) {
    const std::int32_t lane = NthBit<V>(mask, st.limit - st.found);
    st.found = st.limit - 1;
    Found(st, base + lane + 1);
    return true;
  }
  st.found += count;
  return false;
}

// Each lookup waits for the one before it, so a single walk through the
// table runs at the lookup's latency. Four walks over the four legs of a
// span keep four lookups in flight, two walks to a register (Pair): one
// lookup moves both. Each walk after the first starts just after a byte that
// resets the match, where the position is known to be 0, and the few bytes
// between legs go through the byte loop; where no such byte lies near the
// end of the leg before, the walk starts there from every position at once.
// Every walk tallies each lane's occurrences, so that its count holds for
// whichever position proves true, and the walks are taken in order, each by
// its true lane. A leg is up to kLongestLeg bytes; where less than a whole
// span is left the legs shorten to fit, down to kShortestLeg, so that little
// is left to a single walk.
inline constexpr std::int32_t kWalks = 4;
inline constexpr std::int32_t kLongestLeg = 512;
inline constexpr std::int32_t kShortestLeg = 4 * kMostMoves;
inline constexpr std::int32_t kResetReach = 64;  // how far past a leg's end the next walk may start
// A tally's lane counts in a byte: the table takes separators of three bytes
// or more (ForwardTwo takes two wherever there is a table), so a leg
// completes fewer than 256 occurrences from any position.
static_assert(kLongestLeg / 3 < 256);

// The leg of a span within `room` bytes, a whole number of blocks; 0 where
// even the shortest does not fit.
constexpr std::int32_t LegWithin(std::int64_t room) {
  const std::int64_t legs = room - std::int64_t{kWalks - 1} * kResetReach;
  const std::int64_t leg = legs / kWalks / kMostMoves * kMostMoves;
  return leg >= kLongestLeg ? kLongestLeg : leg >= kShortestLeg ? static_cast<std::int32_t>(leg) : 0;
}

// Where the walk after a leg that ends at `end` starts: just after the first
// byte from `end - 1` on that resets the match, or at `end` itself, from
// every position, where no such byte lies within kResetReach.
struct WalkStart {
  std::int32_t at;
  bool reset;
};

template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE WalkStart NextWalkStart(const unsigned char* data, Facts& facts,
                                                              const CarrySplats<V>& carry, bool compared,
                                                              std::int32_t end) {
  const std::int32_t last = end - 1;
  const std::int32_t after = (compared ? FirstResetIn<V>(data, carry, last, last + kResetReach)
                                       : FirstReset<V>(data, facts, last, last + kResetReach)) +
                             1;
  return after < end + kResetReach ? WalkStart{after, true} : WalkStart{end, false};
}

template <class V, std::size_t... J>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE void PairBlock(const Moves& moves, const unsigned char* low,
                                                     const unsigned char* high, typename V::Pair& at,
                                                     typename V::Pair& tally, std::index_sequence<J...> /*bytes*/) {
  ((at = V::Move(moves.next[low[J]].data(), moves.next[high[J]].data(), at), tally = V::Tally(tally, at)), ...);
}

template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE typename V::Lanes WalkOf(const typename V::Pair (&pairs)[2], std::int32_t walk) {
  return walk % 2 == 0 ? V::LowOf(pairs[walk / 2]) : V::HighOf(pairs[walk / 2]);
}

enum class Span {
  kEnded,          // the scan ended within it
  kWalked,         // i and at moved past it
  kLimitInTheLeg,  // the limit falls in the leg at i, from the position in at
};

// The span of four walks of `leg` bytes at i, from the position in every
// lane of `at`. A tally tells no place: the leg where the limit falls is
// left to a walk that records one.
template <class V>
PLIMOX_SCAN_TARGET Span FourWalks(Forward& st, const Moves& moves, Facts& facts, const CarrySplats<V>& carry,
                                  bool compared, std::int32_t leg, std::int32_t& i, typename V::Lanes& at) {
  using Lanes = typename V::Lanes;
  const unsigned char* const data = st.data;
  std::int32_t start[kWalks] = {i};
  Lanes lanes[kWalks] = {at};
  for (std::int32_t w = 1; w < kWalks; ++w) {
    const WalkStart next = NextWalkStart<V>(data, facts, carry, compared, start[w - 1] + leg);
    start[w] = next.at;
    lanes[w] = next.reset ? V::Positions(0) : V::EveryPosition(static_cast<unsigned char>(st.sepLength));
  }
  typename V::Pair pairs[2] = {V::Join(lanes[0], lanes[1]), V::Join(lanes[2], lanes[3])};
  const typename V::Pair none = V::Join(V::Positions(0), V::Positions(0));
  typename V::Pair tally[2] = {none, none};
  constexpr auto kBytes = std::make_index_sequence<kMostMoves>{};
  for (std::int32_t offset = 0; offset < leg; offset += kMostMoves) {
    PairBlock<V>(moves, data + start[0] + offset, data + start[1] + offset, pairs[0], tally[0], kBytes);
    PairBlock<V>(moves, data + start[2] + offset, data + start[3] + offset, pairs[1], tally[1], kBytes);
  }
  // The walks in order, each from the position the one before it left, and
  // the bytes between legs through the byte loop.
  std::int32_t position = V::PositionOf(at);
  for (std::int32_t w = 0, walked = i; w < kWalks; walked = start[w] + leg, ++w) {
    for (std::int32_t g = walked; g < start[w]; ++g) {
      if (Step(data, st.sep, st.sepLength, g, position)) {
        Found(st, g + 1);
        if (st.done) {
          return Span::kEnded;
        }
      }
    }
    const std::int32_t count = V::LaneOf(WalkOf<V>(tally, w), position);
    if (count >= st.limit - st.found) {
      i = start[w];
      at = V::Positions(static_cast<unsigned char>(position));
      return Span::kLimitInTheLeg;
    }
    st.found += count;
    position = V::LaneOf(WalkOf<V>(pairs, w), position) & 0x0F;
  }
  i = start[kWalks - 1] + leg;
  at = V::Positions(static_cast<unsigned char>(position));
  return Span::kWalked;
}

// The byte loop's contract (see ForwardPlain), through the table a span at
// a time, each no longer than the source left or, for a search by number,
// than the bytes it likely still reads (see LikelyAhead); what no span fits
// is left to a single walk a block at a time (a count) or to the byte loop,
// which stops at the occurrence wanted.
template <class V>
PLIMOX_SCAN_TARGET void ForwardAutomaton(Forward& st, Facts& facts, const ScanBegun& begun, std::int32_t from,
                                         std::int32_t matched, std::int32_t until) {
  Moves moves;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled by MovesOf
  MovesOf(moves, st.sep, st.sepLength);
  const unsigned char* const data = st.data;
  const std::int32_t stop = until < st.length ? until : st.length;
  // The compares that find where each walk after the first starts, made once
  // for the stretch where the separator is short enough (see AfterLastReset).
  const bool compared = CarryCompared(facts);
  CarrySplats<V> carry;  // NOLINT(cppcoreguidelines-pro-type-member-init): made here where used
  carry.count = 0;       // read only where compared, but passed on either way
  if (compared) {
    MakeCarrySplats<V>(carry, facts);
  }
  std::int32_t i = from;
  typename V::Lanes at = V::Positions(static_cast<unsigned char>(matched));
  for (;;) {
    const std::int64_t likely = LikelyAhead(st, begun, i);
    const std::int32_t leg = LegWithin(likely < stop - i ? likely : stop - i);
    if (leg == 0) {
      break;
    }
    const Span span = FourWalks<V>(st, moves, facts, carry, compared, leg, i, at);
    if (span == Span::kEnded) {
      return;
    }
    if (span == Span::kLimitInTheLeg) {
      // The leg is whole blocks, so its walk ends within it.
      for (const std::int32_t end = i + leg; i < end; i += kMostMoves) {
        if (TakeBlock<V>(st, WalkBlock<V>(moves, data, i, at), i)) {
          return;
        }
      }
      break;
    }
  }
  for (; stop - i >= kMostMoves && st.limit == kNoLimit; i += kMostMoves) {
    TakeBlock<V>(st, WalkBlock<V>(moves, data, i, at), i);
  }
  ForwardPlain<V>(st, i, V::PositionOf(at), until);
}

// A stretch the filter loses: through the table where the engine has one,
// otherwise by the byte loop. A stretch shorter than kTableFrom, or a search
// by number likely to end that soon (see LikelyAhead, which weighs all the
// scan has read, not only this stretch), goes to the byte loop before the
// table is made, which costs about what the byte loop takes over a thousand
// bytes (measured when a span was two walks, the least such a span read).
inline constexpr std::int32_t kTableFrom = 1088;

template <class V>
PLIMOX_SCAN_TARGET void ForwardStretch(Forward& st, Facts& facts, const ScanBegun& begun, std::int32_t from,
                                       std::int32_t matched, std::int32_t until) {
  if constexpr (V::kMoves) {
    const std::int32_t stop = until < st.length ? until : st.length;
    if (UsesTable<V>(st.sepLength) && stop - from >= kTableFrom && LikelyAhead(st, begun, from) >= kTableFrom) {
      ForwardAutomaton<V>(st, facts, begun, from, matched, until);
      return;
    }
  }
  ForwardPlain<V>(st, from, matched, until);
}

// For text where no byte near p resets the match (a rule line of the
// separator's own bytes before it): the nearest point at or before p known
// to have position 0 because no proper prefix of the separator ends just
// before it. The position at q is m > 0 only where the m bytes before q are
// the separator's first m, and no attempt began before `floor`, where the
// position is 0 (more than kSearchBack bytes before p). Gives -1 when no such
// point is among those tried (text that repeats a piece of the separator).
//
// Each point tried costs a step per prefix length and the bytes compared, up
// to S steps and S^2/2 bytes where the text is full of the separator's first
// byte; `work` counts them, and the search gives up once they pass a quarter
// of the bytes back to `floor` (kPrefixBudget at most), so that a search that
// fails, as it does all the way over text that repeats a prefix, costs a
// small part of the replay from `floor` it could have spared.
//
// The points tried are those from `top` (p, or where an earlier search for
// the same p stopped) down to just above p - reach: over text that repeats a
// period of P bytes for S + P bytes before p, a point with no prefix ending
// there shows within P of p or only where the repetition began.
inline std::int32_t ZeroByPrefixes(const unsigned char* data, const unsigned char* sep, std::int32_t sepLength,
                                   std::int32_t floor, std::int32_t p, std::int64_t& work, std::int32_t top,
                                   std::int32_t reach) {
  const std::int64_t budget = (p - floor) / 4 < kPrefixBudget ? (p - floor) / 4 : kPrefixBudget;
  for (std::int32_t q = top; p - q < reach && work <= budget; --q) {
    const std::int32_t most = sepLength - 1 < q - floor ? sepLength - 1 : q - floor;
    bool prefixEnds = false;
    for (std::int32_t m = 1; m <= most && !prefixEnds; ++m) {
      ++work;
      if (data[q - m] == sep[0]) {
        work += m;
        std::int32_t k = 1;
        while (k < m && data[q - m + k] == sep[k]) {
          ++k;
        }
        prefixEnds = k == m;
      }
    }
    if (!prefixEnds) {
      return q;
    }
  }
  return -1;
}

// Where no byte within a few of p resets the match, the bytes before it are
// often runs: a run of the separator's first byte, over which the position
// cycles (0, 1, 0, 1 where the separator's second byte differs) and so
// depends on where the run began, or a rule line of its own bytes. From q
// back, each run is passed a vector at a time and the byte before it asked,
// up to kRunsBack runs: gives the point just after the first that resets the
// match, or `floor` (where the position is known to be 0) where the runs
// reach it, with the runs' first bytes in `runs`, nearest q first; -1 when
// none of kRunsBack runs ends at a reset. Charges the guard a step per
// vector.
inline constexpr std::int32_t kRunsBack = 8;

struct Runs {
  std::int32_t edges[kRunsBack];  // each run's far end: its first byte forwards, its last backwards
  std::int32_t count;
};

template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t ZeroBeforeRuns(const unsigned char* data, Facts& facts,
                                                                  std::int32_t floor, std::int32_t q, Guard& guard,
                                                                  Runs& runs) {
  runs.count = 0;
  while (q > floor) {
    const unsigned char byte = data[q - 1];
    if (!facts.CarriesOn(byte)) {
      return q;
    }
    if (runs.count == kRunsBack) {
      return -1;
    }
    const std::int32_t start = LastOther<V>(data, floor, q, V::Broadcast(byte)) + 1;  // the run's first byte
    guard.charge += 1 + (q - start) / V::kWidth;
    runs.edges[runs.count++] = start;
    q = start;
  }
  return q;
}

// The match position at the end of a run of `length` bytes equal to `byte`,
// from `matched` at its start, no full match inside it: the position goes on
// byte by byte until it is 0; then, where the byte is the separator's first
// (and its first `lead` bytes), it goes round 1, 2, ..., lead, 0 for the rest
// of the run, which takes no step per byte.
PLIMOX_SCAN_INLINE std::int32_t AcrossRun(const unsigned char* sep, std::int32_t sepLength, unsigned char byte,
                                          std::int32_t matched, std::int32_t length) {
  for (; length > 0 && matched != 0; --length) {
    matched = byte == sep[matched] ? matched + 1 : 0;
  }
  if (length == 0 || byte != sep[0]) {
    return matched;
  }
  std::int32_t lead = 1;
  while (lead < sepLength && sep[lead] == byte) {
    ++lead;
  }
  return length % (lead + 1);
}

// The match position at p after the runs ZeroBeforeRuns gave, from 0 at the
// first byte of the farthest.
PLIMOX_SCAN_INLINE std::int32_t AcrossRuns(const Forward& st, const Runs& runs, std::int32_t p, Guard& guard) {
  std::int32_t matched = 0;
  for (std::int32_t r = runs.count - 1; r >= 0; --r) {
    const std::int32_t start = runs.edges[r];
    const std::int32_t end = r > 0 ? runs.edges[r - 1] : p;
    matched = AcrossRun(st.sep, st.sepLength, st.data[start], matched, end - start);
    guard.charge += 2;
  }
  return matched;
}

// The match position at p, replayed from `zero`, a point where it is 0 with
// no full match beginning in [zero, p): no occurrence can complete there
// (Step would wrap the position to 0). Charges the guard for the bytes.
PLIMOX_SCAN_INLINE std::int32_t ReplayFrom(const Forward& st, std::int32_t zero, std::int32_t p, Guard& guard) {
  guard.charge += p - zero;
  const std::ptrdiff_t size = st.sepLength;
  std::ptrdiff_t matched = 0;
  for (std::ptrdiff_t i = zero; i < p; ++i) {
    Step(st.data, st.sep, size, i, matched);
  }
  return static_cast<std::int32_t>(matched);
}

// A replay at least this long first asks whether its text repeats a short
// period: below it, the byte loop is done before PeriodAt's vectors are.
inline constexpr std::int32_t kPeriodicReplayFrom = 96;

// ReplayFrom over text that repeats a short period from `from` on, such as a
// separator's own prefix over and over, where every full match waits on a
// position that only the hundreds of bytes since the last reset decide: the
// bytes from `zero` to `from` are replayed one by one, and from there the
// rule is followed a period at a time, noting the position at each period's
// start. No full match begins before p, so no period completes an
// occurrence, and once a position recurs, the periods since it form a cycle
// that ends where it began: whole cycles up to where the repetition breaks
// are passed at once, and the byte loop replays the rest. Needs
// p - from >= kWidth + period.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t ReplayPeriods(const Forward& st, std::int32_t zero,
                                                                 std::int32_t from, std::int32_t period, std::int32_t p,
                                                                 Guard& guard) {
  const std::int32_t end = FirstBreak<V>(st.data, from + period, p, period);
  guard.charge += 1 + (end - from) / V::kWidth;
  const std::ptrdiff_t size = st.sepLength;
  std::ptrdiff_t matched = ReplayFrom(st, zero, from, guard);
  std::ptrdiff_t i = from;
  PeriodsMet seen;
  for (std::int32_t t = 0; end - i >= period; ++t) {
    const auto position = static_cast<std::int32_t>(matched);
    if (seen.Met(position)) {
      const std::ptrdiff_t cycle = static_cast<std::ptrdiff_t>(t - seen.period[position]) * period;
      i += (end - i) / cycle * cycle;
      break;
    }
    seen.Note(position, t);
    guard.charge += period;
    for (const std::ptrdiff_t next = i + period; i < next; ++i) {
      Step(st.data, st.sep, size, i, matched);
    }
  }
  guard.charge += p - i;
  for (; i < p; ++i) {
    Step(st.data, st.sep, size, i, matched);
  }
  return static_cast<std::int32_t>(matched);
}

// ReplayFrom for a long replay, through ReplayPeriods where the text at its
// start repeats a period of up to kLongestPeriod bytes.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t ReplayAcrossPeriods(const Forward& st, std::int32_t zero,
                                                                       std::int32_t p, Guard& guard) {
  if (p - zero < kPeriodicReplayFrom || st.sepLength > kMostStates) {
    return ReplayFrom(st, zero, p, guard);
  }
  const std::int32_t period = PeriodAt<V>(st.data, st.length, zero);
  guard.charge += 1;
  // p - zero >= kPeriodicReplayFrom leaves ReplayPeriods the vector and the
  // period it needs.
  return period != 0 ? ReplayPeriods<V>(st, zero, zero, period, p, guard) : ReplayFrom(st, zero, p, guard);
}

// The match position at p (p >= st.pos, no full match in [st.pos, p)): the
// rule replayed from the nearest point known to have position 0: just after a
// byte that is none of the separator's first S - 1 bytes, or where no such
// byte is near, just after bytes that end no proper prefix of it, or else
// st.pos. Charges the guard for the bytes it reads.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t MatchedAt(const Forward& st, Facts& facts, std::int32_t p,
                                                             Guard& guard) {
  // Looking further back than kSearchBack costs more than replaying from st.pos.
  const std::int32_t nearest = p - st.pos > kSearchBack ? p - kSearchBack : st.pos;
  // A byte that resets the match lies within a few bytes in most text; where
  // none does (the separator holds most of the text's bytes, as a long one
  // of letters does over words), the prefixes that end there are asked
  // first, which most often shows p itself known to be 0.
  const std::int32_t quick = p - nearest > kQuickWalk ? p - kQuickWalk : nearest;
  std::int32_t zero = p;
  while (zero > quick && facts.CarriesOn(st.data[zero - 1])) {
    --zero;
  }
  if (zero == quick && quick != nearest) {
    Runs runs;  // NOLINT(cppcoreguidelines-pro-type-member-init): written by ZeroBeforeRuns
    if (st.data[quick] == st.data[p - 1] && ZeroBeforeRuns<V>(st.data, facts, st.pos, p, guard, runs) >= 0) {
      return AcrossRuns(st, runs, p, guard);  // p ends a run (see ZeroBeforeRuns)
    }
    std::int64_t work = 0;
    std::int32_t known = ZeroByPrefixes(st.data, st.sep, st.sepLength, st.pos, p, work, p, kFirstPrefixes);
    // Where the first points fail, the kSearchBack bytes before p may repeat
    // a short period, as text that repeats a piece of the separator does:
    // the prefixes are then asked over one period only, and the stretch is
    // left a vector at a time, a reset being in none of its periods if in
    // none of the last.
    std::int32_t period = 0;
    bool periodic = false;
    if (known < 0) {
      period = nearest != st.pos && st.sepLength <= kMostStates
                   ? PeriodAt<V>(st.data, st.length, nearest, kPeriodSieve, kSearchBack - kLongestPeriod)
                   : 0;
      periodic = period != 0 && period + st.sepLength <= kSearchBack &&
                 FirstBreak<V>(st.data, nearest + period, p, period) == p;
      const std::int32_t reach = periodic ? period : kSearchBack;
      if (reach > kFirstPrefixes) {
        known = ZeroByPrefixes(st.data, st.sep, st.sepLength, st.pos, p, work, p - kFirstPrefixes, reach);
      }
      guard.charge += 1;
    }
    guard.charge += static_cast<std::int64_t>(p - quick) + work;
    if (known >= 0) {
      return ReplayAcrossPeriods<V>(st, known, p, guard);
    }
    zero = AfterLastReset<V>(st.data, facts, nearest, quick);
    guard.charge += 1 + (quick - zero) / V::kWidth;
    if (zero == nearest && periodic) {
      const std::int32_t from = LastBreak<V>(st.data, st.pos, nearest, period) + 1;
      zero = from == st.pos ? from : AfterLastReset<V>(st.data, facts, st.pos, from);
      guard.charge += 2 + (nearest - from) / V::kWidth + (from - zero) / V::kWidth;
      return ReplayPeriods<V>(st, zero, from, period, p, guard);
    }
    if (zero == nearest && nearest != st.pos) {
      const std::int32_t afterRuns = ZeroBeforeRuns<V>(st.data, facts, st.pos, nearest, guard, runs);
      zero = afterRuns >= 0 ? afterRuns : AfterLastReset<V>(st.data, facts, st.pos, nearest);
      guard.charge += 1 + (nearest - zero) / V::kWidth;
    }
  }
  return ReplayAcrossPeriods<V>(st, zero, p, guard);
}

// An occurrence at p of a separator that repeats a unit ("----", "\r\n\r\n"):
// while the source goes on repeating that unit, every S bytes from p hold the
// next occurrence, so the whole stretch is counted at once. Wins on rule
// lines, space runs and blank-line runs, where every unit would otherwise be
// a full match to check.
template <class V>
PLIMOX_SCAN_TARGET void ForwardRun(Forward& st, std::int32_t p, std::int32_t unit) {
  const std::int32_t sepLength = st.sepLength;
  const std::int32_t next = p + sepLength;
  if (next == st.length || st.data[next] != st.data[next - unit]) {
    Found(st, next);
    return;
  }
  // The run is followed no further than the wanted occurrence needs: the
  // search for field 2 over a long rule line reads two separators, not the
  // line.
  // (Never below a vector and a unit, which FirstBreak's last load needs.)
  const std::int64_t wanted = st.limit - st.found;  // a count's is beyond any source
  const std::int32_t to = wanted > (st.length - p) / sepLength
                              ? st.length
                              : std::max(p + static_cast<std::int32_t>(wanted) * sepLength, V::kWidth + unit);
  const std::int32_t end = FirstBreak<V>(st.data, next, to, unit);
  const std::int64_t count = (end - p) / sepLength;
  if (count >= wanted) {
    st.found = st.limit - 1;
    Found(st, p + static_cast<std::int32_t>(wanted * sepLength));
    return;
  }
  st.found += count;
  if (end == st.length) {
    EndOfSource(st);
    return;
  }
  // The byte at `end` breaks the repetition: it fails the attempt in
  // progress, or is not the separator's first byte where none is.
  st.pos = end + 1;
}

// A full match at p >= st.pos: counted when the match position is 0 there;
// otherwise the attempt in progress is followed to its failure.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE void ForwardFullMatch(Forward& st, std::int32_t p, Facts& facts, Guard& guard) {
  const std::int32_t matched = p == st.pos || !facts.CarriesOn(st.data[p - 1]) ? 0 : MatchedAt<V>(st, facts, p, guard);
  if (matched == 0) {
    if (st.limit - st.found > 1 && facts.Unit() != 0) {
      ForwardRun<V>(st, p, facts.Unit());
    } else {
      Found(st, p + st.sepLength);
    }
    return;
  }
  guard.charge += st.sepLength;
  FinishAttempt(st, p, matched);
}

// A stretch from `from` (match position `matched`) whose bytes repeat a
// period of P bytes: the rule is followed one period at a time, noting the
// match position at each period's start. The bytes of every period are the
// same, so once a position recurs, the periods since its first time form a
// cycle that repeats, with its occurrences, for as long as the stretch does;
// whole cycles are then counted at once. Wins on rule lines, blank-line runs
// and any text that repeats a piece of the separator, where every period
// holds a full match whose fate only the rule's state decides. With
// kLongRuns (the near search's, see NearPeriodic), the run is passed
// kBreakSpan vectors a step past its first few (LongBreak); a count's own
// short stretches keep the single vectors, which on Linux x86 took 0.83 of
// the time over fields of 63 bytes.
template <class V, bool kLongRuns = false>
PLIMOX_SCAN_TARGET void ForwardPeriodic(Forward& st, std::int32_t from, std::int32_t matched, std::int32_t period,
                                        std::int32_t past = 0) {
  const unsigned char* const data = st.data;
  const std::int32_t end = kLongRuns ? LongBreak<V>(data, from + period, st.length, period)
                                     : FirstBreak<V>(data, from + period, st.length, period);
  PeriodsMet seen;
  std::int32_t i = from;
  for (std::int32_t t = 0; end - i >= period; ++t) {
    if (seen.Met(matched)) {
      const std::int32_t cyclePeriods = t - seen.period[matched];
      const std::int64_t perCycle = st.found - seen.found[matched];
      std::int64_t cycles = (end - i) / period / cyclePeriods;
      if (perCycle > 0 && cycles > (st.limit - st.found - 1) / perCycle) {
        cycles = (st.limit - st.found - 1) / perCycle;  // the limit falls in the byte loop below
      }
      st.found += cycles * perCycle;
      i += static_cast<std::int32_t>(cycles * cyclePeriods * period);
      break;
    }
    seen.Note(matched, t);
    seen.found[matched] = st.found;
    for (const std::int32_t next = i + period; i < next; ++i) {
      if (Step(data, st.sep, st.sepLength, i, matched)) {
        Found(st, i + 1);
        if (st.done) {
          return;
        }
      }
    }
  }
  ForwardPlain<V>(st, i, matched, end + past);
}

// The periodic runs at the start of a stretch the filter has lost, each
// followed a cycle at a time (ForwardPeriodic), for text that takes up its
// period again after a short break: a rule line with separators planted in
// it, blank-line runs between short lines. The byte loop goes past each
// break's few bytes, and on where the stretch begins with no period (it may
// begin inside a break), and then asks whether the next kResumedSpan bytes
// repeat a period again. Leaves st.pos where the runs stop, with the match
// position 0 there, or at `until` or past it. Wins where the table would read
// every byte of the runs, and the byte loop would step through each.
inline constexpr std::int32_t kResumedSpan = 32;
// The longest period a run of kResumedSpan bytes is followed for: it holds
// four periods or more, and a cycle of them, where runs of a longer period
// would be stepped through byte by byte before any cycle shows.
inline constexpr std::int32_t kResumedPeriod = kResumedSpan / 4;
inline constexpr std::int32_t kMissedAsks = 2;  // a break may hide the next run's start this often

// The period of at most kResumedPeriod bytes that the kResumedSpan bytes at
// `from` repeat, or 0; the period the text had (`period`) is asked first, in
// one vector step.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t ResumedPeriod(const unsigned char* data, std::int32_t length,
                                                                 std::int32_t from, std::int32_t period) {
  const std::int32_t to = from + period + kResumedSpan;
  if (period != 0 && period <= kResumedPeriod && to <= length && FirstBreak<V>(data, from + period, to, period) == to) {
    return period;
  }
  const std::int32_t found = PeriodAt<V>(data, length, from, kPeriodSieve, kResumedSpan);
  return found <= kResumedPeriod ? found : 0;
}

template <class V, bool kLongRuns = false>
PLIMOX_SCAN_TARGET void ForwardPeriodicRuns(Forward& st, std::int32_t from, std::int32_t matched, std::int32_t until) {
  std::int32_t period = PeriodAt<V>(st.data, st.length, from);
  std::int32_t misses = 0;  // asks in a row that found no period
  for (;;) {
    if (period != 0) {
      ForwardPeriodic<V, kLongRuns>(st, from, matched, period, st.sepLength + period);
      misses = 0;
    } else if (++misses > kMissedAsks) {
      return;
    } else {
      ForwardPlain<V>(st, from, matched, from + kLongestPeriod);
    }
    if (st.done || st.pos >= until) {
      return;
    }
    from = st.pos;
    matched = 0;
    period = ResumedPeriod<V>(st.data, st.length, from, period);
  }
}

// The filter's bytes, each in every lane.
template <class V>
struct Filter {
  Pair pair;
  typename V::Vec low;
  typename V::Vec high;
  typename V::Vec third;
};

template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE Filter<V> FilterOf(const unsigned char* sep, Pair pair) {
  return {pair, V::Broadcast(sep[pair.low]), V::Broadcast(sep[pair.high]), V::Broadcast(sep[pair.ThirdAt()])};
}

// The candidates of full matches beginning at at .. at + kWidth - 1, by the
// pair alone or (kThree) with its third byte.
template <class V, bool kThree>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE typename V::Bits PairLanes(const unsigned char* at, const Filter<V>& filter) {
  const typename V::Vec both = V::And(V::Equal(V::Load(at + filter.pair.low), filter.low),
                                      V::Equal(V::Load(at + filter.pair.high), filter.high));
  if constexpr (kThree) {
    return V::MoveMask(V::And(both, V::Equal(V::Load(at + filter.pair.third), filter.third)));
  } else {
    return V::MoveMask(both);
  }
}

template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE typename V::Bits CandidateLanes(const unsigned char* at,
                                                                      const Filter<V>& filter) {
  return filter.pair.third >= 0 ? PairLanes<V, true>(at, filter) : PairLanes<V, false>(at, filter);
}

// Dense blocks are told apart a vector at a time for separators of up to
// kLongestCertain bytes, each length with its own unrolled form.
inline constexpr std::int32_t kLongestCertain = 8;
inline constexpr std::int64_t kUncertainAllowed = 8;  // dense blocks that needed the state, before the test stops

// How the dense blocks of a scan have gone so far.
struct DenseBlocks {
  std::int64_t certain;    // every full match an occurrence
  std::int64_t uncertain;  // some full match needed the rule's state
};

// The separator's bytes, each in every lane: made once, at a scan's first
// dense block.
template <class V>
struct DenseSplats {
  typename V::Vec sep[kLongestCertain];
  bool oneLeading;  // the separator's first S - 1 bytes are all its first byte
  bool chains;      // a full match where an occurrence ends may look carried (see ChainedOccurrences)
  bool ready;
};

template <class V>
PLIMOX_SCAN_TARGET void MakeSplats(DenseSplats<V>& splats, const unsigned char* sep, std::int32_t length) {
  splats.oneLeading = true;
  bool lastLeads = false;    // the last byte is one of the first S - 1
  bool firstTrails = false;  // the first byte is one of the last S - 1
  for (std::int32_t k = 0; k < length; ++k) {
    splats.sep[k] = V::Broadcast(sep[k]);
    splats.oneLeading = splats.oneLeading && (k + 1 == length || sep[k] == sep[0]);
    lastLeads = lastLeads || (k + 1 < length && sep[k] == sep[length - 1]);
    firstTrails = firstTrails || (k > 0 && sep[k] == sep[0]);
  }
  splats.chains = lastLeads && firstTrails;
  splats.ready = true;
}

// The lanes of the block at `at` where a full match begins. The compares
// are spelled out, one per separator byte, since the compilers leave a loop
// over them rolled.
template <class V, std::size_t... K>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE typename V::Bits FullLanes(const unsigned char* at, const DenseSplats<V>& splats,
                                                                 std::index_sequence<K...> /*bytes after the first*/) {
  typename V::Vec all = V::Equal(V::Load(at), splats.sep[0]);
  ((all = V::And(all, V::Equal(V::Load(at + K + 1), splats.sep[K + 1]))), ...);
  return V::MoveMask(all);
}

// The lanes of the block at `at` (at least S - 1 bytes into the source) where
// an attempt may be in progress: after one of the separator's first S - 1
// bytes, with its first byte among the S - 1 bytes before. Everywhere else
// the match position is 0, whatever came before.
template <class V, std::size_t... K>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE typename V::Bits MaybeCarried(
    const unsigned char* at, const DenseSplats<V>& splats,
    std::index_sequence<K...> /*leading bytes after the first*/) {
  const typename V::Vec before = V::Load(at - 1);
  const typename V::Vec first = V::Equal(before, splats.sep[0]);
  if (splats.oneLeading) {
    // The byte before is then the first byte wherever it is a leading one,
    // and the test of the bytes before holds wherever this one does.
    return V::MoveMask(first);
  }
  typename V::Vec carried = first;
  ((carried = V::Or(carried, V::Equal(before, splats.sep[K + 1]))), ...);
  typename V::Vec firsts = first;
  ((firsts = V::Or(firsts, V::Equal(V::Load(at - 2 - static_cast<std::ptrdiff_t>(K)), splats.sep[0]))), ...);
  return V::MoveMask(V::And(carried, firsts));
}

// A dense block where some full match may need the rule's state: the full
// matches of `full` from st.pos on, taken in order. Those before the first
// that may need it are counted at once. That one's match position is
// replayed from the nearest point known to have position 0 (st.pos, or a
// lane outside `carried`); it is an occurrence where that is 0, and
// otherwise the attempt in progress is followed to its end, which comes
// within the full match. The block then goes on from where that leaves the
// scan. Out of line, so that the loop over the blocks that need none keeps
// its values in registers.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_STEP_NOINLINE void ForwardUndecided(Forward& st, Facts& facts, std::int32_t base,
                                                              typename V::Bits full, typename V::Bits carried,
                                                              Guard& guard) {
  using Bits = typename V::Bits;
  const std::int32_t sepLength = st.sepLength;
  for (Bits open = full & LanesFrom<V>(st.pos - base); open != 0; open = full & LanesFrom<V>(st.pos - base)) {
    const Bits undecided = open & carried & LanesFrom<V>(st.pos - base + 1);  // the lane of st.pos is known
    const std::int32_t firstUndecided = undecided != 0 ? FirstLane<V>(undecided) : V::kWidth;
    const Bits certain = open & LanesBelow<V>(firstUndecided);
    if (certain != 0) {
      const std::int64_t count = V::PopCount(certain) / V::kBitsPerByte;
      if (st.found + count >= st.limit) {
        const std::int32_t p = base + NthLane<V>(certain, st.limit - st.found);
        st.found = st.limit - 1;
        Found(st, p + sepLength);
        return;
      }
      st.found += count;
      st.pos = base + LastLane<V>(certain) + sepLength;
    }
    if (undecided == 0) {
      return;
    }
    const std::int32_t p = base + firstUndecided;
    if (p < st.pos) {
      continue;  // inside the occurrence just counted
    }
    const Bits zeros = ~carried & LanesBelow<V>(firstUndecided);
    const std::int32_t zero = zeros != 0 ? base + LastLane<V>(zeros) : -1;
    const std::int32_t matched = zero >= st.pos   ? ReplayFrom(st, zero, p, guard)
                                 : st.pos >= base ? ReplayFrom(st, st.pos, p, guard)
                                                  : MatchedAt<V>(st, facts, p, guard);
    if (matched == 0) {
      Found(st, p + sepLength);
      if (st.done) {
        return;
      }
      continue;
    }
    guard.charge += sepLength;
    FinishAttempt(st, p, matched);
    if (st.done) {
      return;
    }
  }
}

// The occurrences among a dense block's full matches `full` (none below the
// scan's position), where every one is known: a full match the rule meets
// with match position 0 (outside `unknown`) is an occurrence, and so is a
// full match that begins where an occurrence ends, since the rule's position
// is 0 again after each. Gives 0 where some full match is neither such nor
// inside an occurrence, whose fate only the rule's state tells. Wins on runs
// of a separator that repeats a unit ("\r\n\r\n" over blank lines), whose
// every occurrence after the first overlaps the full matches before it.
template <class V>
PLIMOX_SCAN_INLINE typename V::Bits ChainedOccurrences(typename V::Bits full, typename V::Bits unknown,
                                                       std::int32_t sepLength) {
  using Bits = typename V::Bits;
  const std::int32_t shift = sepLength * V::kBitsPerByte;
  Bits occurrences = full & ~unknown;
  for (Bits grown = occurrences | (full & static_cast<Bits>(occurrences << shift)); grown != occurrences;
       grown = occurrences | (full & static_cast<Bits>(occurrences << shift))) {
    occurrences = grown;
  }
  Bits inside = 0;  // the lanes an occurrence covers after its first
  for (std::int32_t k = 1; k < sepLength; ++k) {
    inside |= static_cast<Bits>(occurrences << (k * V::kBitsPerByte));
  }
  return (full & ~occurrences & ~inside) == 0 ? occurrences : Bits{0};
}

// A dense run goes on over this many bytes without a full match: where
// separators come every few dozen bytes, as blank lines do, leaving and
// coming back through the filter at each would cost more than the blocks.
inline constexpr std::int32_t kQuietSpan = 256;

// Dense full matches, block after block from `base` (at least S - 1), until
// kQuietSpan bytes in a row hold none. A full match where the match position
// is known to be 0 is an occurrence, and no two such overlap, so a block
// whose full matches all are such (or follow from such: see
// ChainedOccurrences) is counted without a branch each; a block with one that
// may need the rule's state goes to ForwardUndecided, and the filter's
// account, charged for it there, judges the window. Wins on separators every
// few bytes, where checking each full match would cost more than the byte
// loop. Gives the first position still to look at, with the account's
// verdict in *verdict, and counts the blocks into `blocks`. `lanes` are the
// first block's candidates, for the account's misses.
template <class V, std::int32_t kLength>
PLIMOX_SCAN_TARGET std::int32_t ForwardCertain(Forward& st, Facts& facts, std::int32_t base, typename V::Bits lanes,
                                               const DenseSplats<V>& splats, Guard& guard, DenseBlocks& blocks,
                                               std::int32_t lossQuarters, Verdict* verdict) {
  using Bits = typename V::Bits;
  const unsigned char* const data = st.data;
  const std::int32_t lastBase = st.length - kLength - V::kWidth + 1;
  const std::int64_t limit = st.limit;
  std::int32_t pos = st.pos;
  std::int64_t found = st.found;
  std::int64_t certain = 0;  // blocks not yet charged
  *verdict = Verdict::kPays;
  Bits full = FullLanes<V>(data + base, splats, std::make_index_sequence<kLength - 1>{}) & LanesFrom<V>(pos - base);
  // The first block's candidates that are no full match (the blocks after
  // it are not filtered).
  guard.misses += V::PopCount(lanes & LanesFrom<V>(pos - base) & ~full) / V::kBitsPerByte;
  // Blocks in a row with no full match. A first block with none (its
  // candidates were no full matches) ends the run at once.
  std::int32_t quiet = full == 0 ? kQuietSpan / V::kWidth : 0;
  for (;;) {
    if (full == 0) {
      base += V::kWidth;  // nothing more to look at in this block
      if (++quiet > kQuietSpan / V::kWidth || base > lastBase) {
        break;
      }
      guard.charge += kCertainCost;
      full = FullLanes<V>(data + base, splats, std::make_index_sequence<kLength - 1>{}) & LanesFrom<V>(pos - base);
      continue;
    }
    quiet = 0;
    const Bits carried = MaybeCarried<V>(data + base, splats, std::make_index_sequence<kLength - 2>{});
    const Bits unknown = full & carried & LanesFrom<V>(pos - base + 1);
    const Bits occurrences = unknown == 0    ? full
                             : splats.chains ? ChainedOccurrences<V>(full, unknown, kLength)
                                             : Bits{0};
    if (occurrences == 0) {
      st.pos = pos;
      st.found = found;
      guard.charge += kCertainCost * (certain + 1);
      blocks.certain += certain;
      certain = 0;
      ++blocks.uncertain;
      ForwardUndecided<V>(st, facts, base, full, carried, guard);
      pos = st.pos;
      found = st.found;
      base = base + V::kWidth > pos ? base + V::kWidth : pos;
      if (st.done || base > lastBase || blocks.uncertain > kUncertainAllowed + blocks.certain) {
        return base;
      }
      *verdict = Judge(guard, base, lossQuarters);
      if (*verdict != Verdict::kPays) {
        return base;
      }
    } else {
      const std::int64_t count = V::PopCount(occurrences) / V::kBitsPerByte;
      if (found + count >= limit) {
        st.found = limit - 1;
        Found(st, base + NthLane<V>(occurrences, limit - found) + kLength);
        return st.pos;
      }
      ++certain;
      found += count;
      // Past every occurrence of the block, at most S - 1 bytes into the
      // next one.
      pos = base + LastLane<V>(occurrences) + kLength;
      base += V::kWidth;
      if (base > lastBase) {
        break;
      }
    }
    full = FullLanes<V>(data + base, splats, std::make_index_sequence<kLength - 1>{}) & LanesFrom<V>(pos - base);
  }
  st.pos = pos;
  st.found = found;
  guard.charge += kCertainCost * certain;
  blocks.certain += certain;
  return base > pos ? base : pos;
}

// ForwardCertain in the form for the separator's length (2 to
// kLongestCertain bytes).
template <class V, std::size_t... L>
constexpr auto CertainForms(std::index_sequence<L...> /*lengths from 2*/) {
  return std::array{&ForwardCertain<V, static_cast<std::int32_t>(L) + 2>...};
}

template <class V>
PLIMOX_SCAN_TARGET std::int32_t ForwardCertainOf(Forward& st, Facts& facts, std::int32_t base, typename V::Bits lanes,
                                                 const DenseSplats<V>& splats, Guard& guard, DenseBlocks& blocks,
                                                 std::int32_t lossQuarters, Verdict* verdict) {
  static constexpr auto kForms = CertainForms<V>(std::make_index_sequence<kLongestCertain - 1>{});
  return kForms[static_cast<std::size_t>(st.sepLength - 2)](st, facts, base, lanes, splats, guard, blocks, lossQuarters,
                                                            verdict);
}

// The filter's fast lane: four vectors of candidates at a time, passed over
// whole while none holds a candidate, as in most text. Gives the first
// position still to look at: the start of the first vector that holds a
// candidate, so that the scan does not read the vectors before it again.
inline constexpr std::int32_t kSkipSpan = 4;

template <class V, bool kThree>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t SkipForward(const unsigned char* data, std::int32_t cursor,
                                                               std::int32_t lastStart, const Filter<V>& filter) {
  while (lastStart - cursor >= kSkipSpan * V::kWidth - 1) {
    const unsigned char* const at = data + cursor;
    const typename V::Bits first = PairLanes<V, kThree>(at, filter);
    const typename V::Bits second = PairLanes<V, kThree>(at + V::kWidth, filter);
    const typename V::Bits third = PairLanes<V, kThree>(at + 2 * V::kWidth, filter);
    if ((first | second | third | PairLanes<V, kThree>(at + 3 * V::kWidth, filter)) != 0) {
      return cursor + (first != 0 ? 0 : second != 0 ? V::kWidth : third != 0 ? 2 * V::kWidth : 3 * V::kWidth);
    }
    cursor += kSkipSpan * V::kWidth;
  }
  return cursor;
}

// The mirror: candidate starts at or below `cursor`, four vectors at a time,
// giving the top of the highest vector that holds one.
template <class V, bool kThree>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t SkipBackward(const unsigned char* data, std::int32_t cursor,
                                                                const Filter<V>& filter) {
  while (cursor + 1 >= kSkipSpan * V::kWidth) {
    const unsigned char* const at = data + cursor + 1 - kSkipSpan * V::kWidth;
    const typename V::Bits top = PairLanes<V, kThree>(at + 3 * V::kWidth, filter);
    const typename V::Bits second = PairLanes<V, kThree>(at + 2 * V::kWidth, filter);
    const typename V::Bits third = PairLanes<V, kThree>(at + V::kWidth, filter);
    if ((top | second | third | PairLanes<V, kThree>(at, filter)) != 0) {
      return cursor - (top != 0 ? 0 : second != 0 ? V::kWidth : third != 0 ? 2 * V::kWidth : 3 * V::kWidth);
    }
    cursor -= kSkipSpan * V::kWidth;
  }
  return cursor;
}

// Whether `lanes` holds two lanes or more. Where a lane is several bits (a
// NEON mask's four), clearing the lowest bit leaves the rest of its lane.
template <class V>
PLIMOX_SCAN_INLINE bool TwoOrMore(typename V::Bits lanes) {
  if constexpr (V::kBitsPerByte == 1) {
    return (lanes & (lanes - 1)) != 0;
  } else {
    return lanes != 0 && (lanes & LanesFrom<V>(FirstLane<V>(lanes) + 1)) != 0;
  }
}

// ---- One byte repeated, then another ----

// The lead run's length k for a separator of one byte repeated k >= 2 times
// and then another ("aab", "----->", "\n\n\n#"), or 0 for any other.
inline std::int32_t LeadRunOf(const unsigned char* sep, std::int32_t sepLength) {
  if (sepLength < 3 || sep[sepLength - 1] == sep[0] || !OneByteRepeated(sep, sepLength - 1)) {
    return 0;
  }
  return sepLength - 1;
}

// The lead bytes just before e, from pos on at most: a vector's worth is
// counted at once, a longer run by LastOther.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t RunBefore(const unsigned char* data, std::int32_t pos,
                                                             std::int32_t e, typename V::Vec splat) {
  if (e >= V::kWidth) {
    const typename V::Bits other = ~MaskOf<V>(data + e - V::kWidth, splat) & LanesFrom<V>(0);
    if (other != 0) {
      const std::int32_t run = V::kWidth - 1 - LastLane<V>(other);
      return run < e - pos ? run : e - pos;
    }
  }
  return e - (LastOther<V>(data, pos, e, splat) + 1);
}

// The lanes at `at` holding the tail byte with the lead byte before it.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE typename V::Vec TailsAfterLead(const unsigned char* at, typename V::Vec tail,
                                                                     typename V::Vec lead) {
  return V::And(V::Equal(V::Load(at), tail), V::Equal(V::Load(at - 1), lead));
}

// Of `lanes`, the tail bytes at `at` with k (<= kWidth) lead bytes just
// before them, for engines with a mask bit a byte, at least a vector into
// the source: only they can end an occurrence. The bytes that are not the
// lead byte over two vectors, a bit each, are spread over the k bits above
// them by doubling, so a vector's lanes are tested at once. Over text whose
// runs of the lead byte are all shorter than k (a period of "aaab" against
// ten a's and a b), every tail byte passes the test of two bytes and fails
// here.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE typename V::Bits AfterLongRuns(const unsigned char* at, std::int32_t k,
                                                                     typename V::Vec lead, typename V::Bits lanes) {
  static_assert(V::kBitsPerByte == 1 && 2 * V::kWidth <= 64);
  using Window = std::conditional_t<(2 * V::kWidth > 32), std::uint64_t, std::uint32_t>;
  // Bit j: the byte at at - kWidth + j is not the lead byte.
  const Window others = ~((Window{MaskOf<V>(at, lead)} << V::kWidth) | Window{MaskOf<V>(at - V::kWidth, lead)});
  // Bit j: one of the `covered` bytes before at - kWidth + j is not.
  Window near = others << 1U;
  std::int32_t covered = 1;
  while (2 * covered <= k) {
    near |= near << static_cast<std::uint32_t>(covered);
    covered *= 2;
  }
  near |= near << static_cast<std::uint32_t>(k - covered);
  return lanes & ~static_cast<typename V::Bits>(near >> static_cast<std::uint32_t>(V::kWidth));
}

// Separators of a lead byte repeated k times and then a tail byte. The byte
// before a run of the lead byte is not the lead byte, and it either fails
// the attempt in progress or ends an occurrence (it cannot carry one on: the
// lead byte is all a match reaches before the tail), so every run begins at
// position 0. In a run, each attempt then takes k + 1 bytes, k that match and
// one that fails, being the lead byte and not the tail; at the run's end the
// position is its length L modulo k + 1, and the tail byte after it ends an
// occurrence exactly when that is k. The tail byte leaves the position 0
// either way. So each tail byte with the lead byte at 1 and k bytes before it
// is decided by the length of the run before it, found a vector at a time,
// and no full match is ever checked or replayed. Wins on near misses, text
// full of copies of the separator with one byte changed, where the filter
// meets every copy and checks it in vain, and on runs of the lead byte; the
// table walk wins over random mixtures of the two bytes, whose runs make the
// branch at the end of each vector a coin toss. Decides the tail bytes
// before `until`; short of the source's end, the scan then goes on from a
// point where the position is 0 with every occurrence before it counted.
template <class V>
PLIMOX_SCAN_TARGET void ForwardLeadRun(Forward& st, std::int32_t lead, std::int32_t until) {
  using Bits = typename V::Bits;
  const unsigned char* const data = st.data;
  const typename V::Vec leadSplat = V::Broadcast(st.sep[0]);
  const typename V::Vec tailSplat = V::Broadcast(st.sep[lead]);
  // Counted in a local, as in ForwardTwo.
  const std::int32_t left = LeftWanted(st);
  std::int32_t remaining = left;
  std::int32_t pos = st.pos;  // the match position is 0 here
  if (st.length - pos <= lead) {
    EndOfSource(st);  // too few bytes left for the separator
    return;
  }
  // The run lengths below 32 after which the tail byte ends an occurrence,
  // a bit each: the decision at each tail byte is then a shift, not a
  // division and a branch that random runs would make a coin toss.
  std::uint32_t endings = 0;
  for (std::int32_t run = lead; run < 32; run += lead + 1) {
    endings |= std::uint32_t{1} << static_cast<std::uint32_t>(run);
  }
  // A tail byte at e ends an occurrence only with k lead bytes from pos on
  // before it; the compares read k bytes back from the first byte asked.
  std::int32_t cursor = pos + lead;
  bool quiet = false;  // the last vector held no tail byte to decide
  while (cursor < until) {
    // After a vector with nothing to decide, runs of the lead byte and text
    // without the tail byte are passed four vectors at a time, as in the
    // filter's fast lane; near misses, which hold a tail byte every few
    // dozen bytes, are read a vector at a time.
    while (quiet && until - cursor >= kSkipSpan * V::kWidth) {
      const unsigned char* const at = data + cursor;
      const typename V::Vec any = V::Or(
          V::Or(TailsAfterLead<V>(at, tailSplat, leadSplat), TailsAfterLead<V>(at + V::kWidth, tailSplat, leadSplat)),
          V::Or(TailsAfterLead<V>(at + 2 * V::kWidth, tailSplat, leadSplat),
                TailsAfterLead<V>(at + 3 * V::kWidth, tailSplat, leadSplat)));
      if (V::MoveMask(any) != 0) {
        break;
      }
      cursor += kSkipSpan * V::kWidth;
    }
    if (cursor >= until) {
      break;
    }
    // The tail bytes in [cursor, until), from a vector that fits in the
    // source (the source holds a vector and the separator).
    const std::int32_t base = st.length - cursor >= V::kWidth ? cursor : st.length - V::kWidth;
    Bits lanes = LanesFrom<V>(cursor - base) & LanesBelow<V>(until - base);
    cursor = base + V::kWidth;
    const typename V::Vec ends =
        V::And(TailsAfterLead<V>(data + base, tailSplat, leadSplat), V::Equal(V::Load(data + base - lead), leadSplat));
    lanes &= V::MoveMask(ends);
    quiet = lanes == 0;
    // Two bytes tested are all there are to test for k = 2; where a vector
    // holds a single tail byte, measuring its run costs less than the test.
    if constexpr (V::kBitsPerByte == 1) {
      if (lead > 2 && lead <= V::kWidth && base >= V::kWidth && TwoOrMore<V>(lanes)) {
        lanes = AfterLongRuns<V>(data + base, lead, leadSplat, lanes);
      }
    }
    while (lanes != 0) {
      const std::int32_t e = base + FirstLane<V>(lanes);
      lanes &= LanesFrom<V>(e - base + 1);
      const std::int32_t run = RunBefore<V>(data, pos, e, leadSplat);
      // Arithmetic, not a branch: over random runs a branch on the answer
      // would be mispredicted at every other tail byte.
      std::uint32_t occurs = 0;
      if (run < 32) {
        occurs = (endings >> static_cast<std::uint32_t>(run)) & 1U;
      } else {
        occurs = (run - lead) % (lead + 1) == 0 ? 1U : 0U;
      }
      const auto taken = static_cast<std::int32_t>(occurs);
      remaining -= taken;
      pos += (e + 1 - pos) & -taken;
      if (remaining == 0) {
        FoundLast(st, left, e + 1);
        return;
      }
    }
  }
  st.found += left - remaining;
  if (until >= st.length) {
    EndOfSource(st);
    return;
  }
  // Every byte that is not the lead byte leaves the position 0 after it, and
  // every tail byte before `until` has been decided: the scan goes on from
  // just past the last such byte, or from pos where the lead byte fills the
  // stretch.
  const std::int32_t other = LastOther<V>(data, pos, until, leadSplat);
  st.pos = other >= pos ? other + 1 : pos;
}

// Separators of two bytes or more: full matches found by the separator's two
// rarest bytes a vector at a time, each decided by the rule's state. Wins
// wherever full matches are rarer than one in a few dozen bytes, however
// often the separator's other bytes occur.
template <class V>
PLIMOX_SCAN_TARGET void ForwardMatches(Forward& st, Filter<V> filter) {
  const unsigned char* const data = st.data;
  const std::int32_t sepLength = st.sepLength;
  Facts facts = FactsOf(st.sep, sepLength, st.sep);
  Checker<V> checker = CheckerOf<V>(sepLength);
  // Dense blocks are told apart a vector at a time when the separator is
  // short.
  bool certain = sepLength <= kLongestCertain;
  DenseBlocks dense = {0, 0};
  DenseSplats<V> splats;  // NOLINT(cppcoreguidelines-pro-type-member-init): made at the first dense block
  splats.ready = false;
  splats.oneLeading = false;
  splats.chains = false;
  const std::int32_t lastStart = st.length - sepLength;  // the last index a full match can begin at
  Guard guard = StartGuard(st.pos);
  const std::int32_t lossQuarters = UsesTable<V>(sepLength) ? kLossAgainstTable : kLossAgainstLoop;
  const ScanBegun begun = {st.pos, st.found};
  const std::int32_t lead = LeadRunOf(st.sep, sepLength);
  std::int32_t cursor = st.pos;  // full matches before it have been decided
  while (!st.done) {
    cursor = filter.pair.third >= 0 ? SkipForward<V, true>(data, cursor, lastStart, filter)
                                    : SkipForward<V, false>(data, cursor, lastStart, filter);
    if (cursor > lastStart) {
      EndOfSource(st);
      return;
    }
    std::int32_t base = cursor;
    typename V::Bits lanes = 0;
    if (lastStart - cursor >= V::kWidth - 1) {
      lanes = CandidateLanes<V>(data + base, filter);
    } else {
      base = lastStart - V::kWidth + 1;
      lanes = CandidateLanes<V>(data + base, filter) & LanesFrom<V>(cursor - base);
    }
    std::int32_t next = base + V::kWidth;   // just past the candidates decided below
    Verdict denseVerdict = Verdict::kPays;  // the account's, where the dense blocks have judged it
    if (certain && base >= sepLength - 1 && lastStart - base >= V::kWidth - 1 && TwoOrMore<V>(lanes)) {
      if (!splats.ready) {
        MakeSplats<V>(splats, st.sep, sepLength);
      }
      next = ForwardCertainOf<V>(st, facts, base, lanes, splats, guard, dense, lossQuarters, &denseVerdict);
      if (st.done) {
        return;
      }
      lanes = 0;
      // Where this text needs the rule's state too often, stop asking.
      certain = dense.uncertain <= kUncertainAllowed + dense.certain;
    }
    while (lanes != 0) {
      const std::int32_t p = base + FirstLane<V>(lanes);
      guard.charge += kCheckCost;
      if (!FullMatch<V>(checker, data, st.length, p, st.sep, sepLength)) {
        ++guard.misses;
        lanes &= LanesFrom<V>(p - base + 1);
        continue;
      }
      ForwardFullMatch<V>(st, p, facts, guard);
      if (st.done) {
        return;
      }
      lanes &= LanesFrom<V>(st.pos - base);
    }
    cursor = next > st.pos ? next : st.pos;
    const Verdict verdict = denseVerdict != Verdict::kPays ? denseVerdict
                            : cursor <= lastStart          ? Judge(guard, cursor, lossQuarters)
                                                           : Verdict::kPays;
    if (verdict == Verdict::kRepick && LikelyAhead(st, begun, cursor) >= kRepickFrom) {
      filter = FilterOf<V>(st.sep, SampledPair<V>(data + cursor, st.sep, sepLength, !guard.weighed));
      guard.weighed = true;
    } else if (verdict != Verdict::kPays && lead != 0 && !UsesTable<V>(sepLength)) {
      // The stretch the filter has lost is ForwardLeadRun's, which costs
      // less than the byte loop there. The table, where there is one, costs
      // less still over random mixtures of the two bytes, whose runs make
      // ForwardLeadRun's branches a coin toss.
      const std::int32_t until = guard.stretch < st.length - cursor ? cursor + guard.stretch : st.length;
      ForwardLeadRun<V>(st, lead, until);
      cursor = st.pos;
      AfterStretch(guard, cursor);
    } else if (verdict != Verdict::kPays) {
      // The stretch the filter has lost is the byte loop's, its periodic
      // runs followed a cycle at a time. Where the runs stop, the byte loop
      // (or the table) takes the rest: the filter, back at once, would meet
      // the same costly candidates again after every short run.
      const std::int32_t matched = MatchedAt<V>(st, facts, cursor, guard);
      const std::int32_t until = guard.stretch < st.length - cursor ? cursor + guard.stretch : st.length;
      if (sepLength <= kMostStates) {
        ForwardPeriodicRuns<V>(st, cursor, matched, until);
        if (!st.done && st.pos < until) {
          ForwardStretch<V>(st, facts, begun, st.pos, 0, until);
        }
      } else {
        ForwardStretch<V>(st, facts, begun, cursor, matched, until);
      }
      cursor = st.pos;
      AfterStretch(guard, cursor);
    }
  }
}

// Groups of kChunks chunks from st.pos, each counted at once, for as long as
// the limit lies beyond them.
template <class V, std::int32_t kChunks>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE void CountWhole(Forward& st, typename V::Vec sep) {
  while (st.length - st.pos >= kChunks * kChunk && st.limit - st.found >= kBulkFrom) {
    const std::int64_t count = V::template CountChunk<kChunks>(st.data + st.pos, sep);
    if (st.found + count >= st.limit) {
      return;  // the limit lies in this group
    }
    st.found += count;
    st.pos += kChunks * kChunk;
  }
}

// One-byte separators: every equal byte is an occurrence, so whole chunks are
// counted at once and only the block holding the limit is searched lane by
// lane.
template <class V>
PLIMOX_SCAN_TARGET void ForwardOne(Forward& st) {
  const typename V::Vec sep = V::Broadcast(st.sep[0]);
  CountWhole<V, kChunksAtOnce>(st, sep);
  CountWhole<V, 1>(st, sep);  // the chunks of the group the limit lies in
  while (st.pos < st.length) {
    std::int32_t base = st.pos;
    typename V::Bits lanes = 0;
    if (st.length - st.pos >= V::kWidth) {
      lanes = MaskOf<V>(st.data + base, sep);
    } else {
      base = st.length - V::kWidth;
      lanes = MaskOf<V>(st.data + base, sep) & LanesFrom<V>(st.pos - base);
    }
    const std::int64_t count = V::PopCount(lanes) / V::kBitsPerByte;
    if (st.found + count >= st.limit) {
      const std::int32_t at = base + NthLane<V>(lanes, st.limit - st.found);
      st.found = st.limit - 1;
      Found(st, at + 1);
      return;
    }
    st.found += count;
    st.pos = base + V::kWidth;
  }
  st.done = true;
}

// The bits of a word of bytes equal to the splat (one mask bit per byte).
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE Word WordMask(const unsigned char* p, typename V::Vec splat) {
  static_assert(V::kBitsPerByte == 1 && kWordBits % V::kWidth == 0);
  Word word = 0;
  for (std::int32_t at = 0; at < kWordBits; at += V::kWidth) {
    word |= static_cast<Word>(MaskOf<V>(p + at, splat)) << at;
  }
  return word;
}

// Two-byte separators, a word of bytes per step without a branch per
// candidate. Wins on dense separators and on runs of the first byte alike. In
// a run of bytes equal to the first byte, attempts begin at the run's first
// byte and every second byte after it: each attempt takes two bytes, whether
// the second completes it or not, and a byte other than the first byte always
// leaves the position 0. An attempt is an occurrence where the byte after it
// is the second byte. `carry` is 1 when an attempt began on the last byte of
// the previous step, taking the first byte of this one.
//
// The carry enters a word's arithmetic as late as it can: the runs and their
// starts come from the word alone, and the carry only takes the first run's
// start out of the sum, so that run's attempts begin one byte later. The
// next carry is then five operations from this one, not ten, and on 32-bit
// builds, whose words are half as long, that chain was what bound the loop.
//
// One step: the occurrences that end in the word at `at`, lane by lane where
// they begin, and the carry into the next word.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE Word TwoStep(const unsigned char* at, typename V::Vec first,
                                                   typename V::Vec second, Word& carry) {
  constexpr Word kEven = static_cast<Word>(0x5555555555555555ULL);
  constexpr auto kTop = static_cast<std::uint32_t>(kWordBits - 1);
  const Word firsts = WordMask<V>(at, first);
  if constexpr (kWordBits >= 64) {
    if (firsts == 0) {
      // No attempt begins in this word: nothing to count, nothing to carry.
      carry = 0;
      return 0;
    }
  }
  const Word seconds = WordMask<V>(at + 1, second);
  if ((firsts & (seconds | (Word{1} << kTop))) == 0) {
    // No full match, and no attempt reaches the next word: nothing to count
    // or carry, as in text with sparse separators. A 32-bit word has one
    // test for all of it: whether 32 bytes of text hold the first byte at
    // all is close to a coin toss, and a branch on it mispredicts; 64
    // bytes mostly do, and skip the second mask when they do not.
    carry = 0;
    return 0;
  }
  if (firsts == static_cast<Word>(~Word{0}) && seconds == 0) {
    // A run of the first byte through the whole word with no full match:
    // its attempts keep their parity, so the carry stays.
    return 0;
  }
  const Word runStarts = firsts & ~(firsts << 1U);
  // Adding a run's first bit carries through the run and clears it, so the
  // sum keeps the odd runs and clears the even ones; an even run's
  // attempts are its even bits, an odd run's its odd ones. A carry makes
  // the run at bit 0 odd: its first byte was taken, so the sum leaves it
  // out (as a subtraction, which compiles to one AND NOT before the add).
  const Word sum = firsts + (runStarts & kEven) - (carry & firsts);
  const Word attempts = firsts & (sum ^ kEven);
  carry = attempts >> kTop;
  return attempts & seconds;
}

template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE void ForwardTwo(Forward& st) {
  // A word holds at most this many occurrences, two bytes each.
  constexpr std::int32_t kMostInWord = kWordBits / 2;
  const typename V::Vec first = V::Broadcast(st.sep[0]);
  const typename V::Vec second = V::Broadcast(st.sep[1]);
  // The loop keeps its state in locals of pointer width (see LeftWanted).
  const unsigned char* const data = st.data;
  const std::int32_t end = st.length - kWordBits;  // each step reads the word at pos and the byte after it
  const std::int32_t left = LeftWanted(st);
  std::int32_t remaining = left;  // still wanted, counting down
  const unsigned char* at = data + st.pos;
  const unsigned char* const stop = data + std::max(end, st.pos);  // within the source, however short
  Word carry = 0;
  while (at < stop && remaining > kMostInWord) {
    // Words too few to hold the wanted occurrence are counted with no test
    // each, in a loop whose count stays in a register: a 32-bit build has
    // too few of them to keep what is wanted there too, and a count kept in
    // memory would be the longest chain between words.
    const std::ptrdiff_t words = (stop - at + kWordBits - 1) / kWordBits;
    const std::ptrdiff_t untested = std::min<std::ptrdiff_t>(words, (remaining - 1) / kMostInWord);
    const unsigned char* const tested = at + untested * kWordBits;
    std::int32_t counted = 0;
    for (; at < tested; at += kWordBits) {
      counted += static_cast<std::int32_t>(V::PopCount(TwoStep<V>(at, first, second, carry)));
    }
    remaining -= counted;
  }
  // A word may hold what is still wanted: each is tested.
  for (; at < stop; at += kWordBits) {
    const Word occurrences = TwoStep<V>(at, first, second, carry);
    const auto count = static_cast<std::int32_t>(V::PopCount(occurrences));
    if (count >= remaining) {
      const auto pos = static_cast<std::int32_t>(at - data);
      FoundLast(st, left, pos + NthBit<V>(occurrences, remaining) + 2);
      return;
    }
    remaining -= count;
  }
  st.found += left - remaining;
  // Less than a word and a byte is left: the byte loop takes it, which costs
  // less than setting up the filter would. An attempt from the last byte of
  // the last step took the byte at `at`.
  ForwardPlain<V>(st, static_cast<std::int32_t>(at - data) + static_cast<std::int32_t>(carry), 0, st.length);
}

// ---- One byte repeated ----

// (OneByteRepeated and UniformFits are in scan_step.h, shared with the front
// door.)

// The lanes of `high` at which `length` set lanes end, counting down through
// `low`, the word of lanes just below it (0 where there is none, so that the
// lanes below count as clear), for 1 <= length <= the lanes in a word: the
// words ANDed with themselves shifted up, doubling the span each time. Each
// lane is kBitsPerLane bits, all set or all clear, and the lanes fill T.
template <class T, std::int32_t kBitsPerLane = 1>
PLIMOX_SCAN_INLINE T SpanEnds(T low, T high, std::int32_t length) {
  constexpr auto kBits = static_cast<std::uint32_t>(std::numeric_limits<T>::digits);
  auto up = [](T lo, T hi, std::int32_t lanes) {
    const auto bits = static_cast<std::uint32_t>(lanes * kBitsPerLane);
    return static_cast<T>((hi << bits) | (lo >> (kBits - bits)));
  };
  std::int32_t span = 1;
  for (; span * 2 <= length; span *= 2) {
    high &= up(low, high, span);
    low &= static_cast<T>(low << static_cast<std::uint32_t>(span * kBitsPerLane));
  }
  return span < length ? high & up(low, high, length - span) : high;
}

// The lanes S - 1, 2S - 1, ... of a word: where the occurrences of a run
// that begins at lane 0 end, for S <= the lanes in a word.
PLIMOX_SCAN_INLINE Word EveryNth(std::int32_t sepLength) {
  Word lanes = 0;
  for (std::int32_t lane = sepLength - 1; lane < kWordBits; lane += sepLength) {
    lanes |= Word{1} << static_cast<std::uint32_t>(lane);
  }
  return lanes;
}

// One word of ForwardUniform (below), not all of it a run: the lanes at
// which occurrences end in the word whose lanes `run` marks, where the
// attempt going on into lane 0 has matched `progress` bytes; `progress`
// becomes that of the attempt going on into the next word. `period` is
// EveryNth(S).
//
// In a run the occurrences tile it from its first byte: the first ends S - 1
// lanes after the run's start, and each next one S lanes after the one
// before, while the run lasts. So the first occurrence of every run is found
// at once, then the ends are doubled: an end e gives e + d·S wherever the
// d·S lanes after e are all in the run, for d = 1, 2, 4, ... until d·S
// spans the word. Following the attempts a round per occurrence instead, as
// many rounds as the longest run asks, cost a mispredicted branch a word on
// space runs of random lengths. The first two doublings (runs of up to four
// occurrences) take no test; a later one is skipped once no run is long
// enough for it, a test that follows the text only where runs of about 4·S
// bytes are common.
//
// The run at lane 0 goes on from the words before: its ends are the period
// moved down by `progress`. Only they depend on the words before; the
// attempt going on into the next word is the top run's, which is not the
// run at lane 0, so one word's progress never waits on the last word's.
PLIMOX_SCAN_INLINE Word UniformEnds(Word run, std::int32_t sepLength, Word period, std::int32_t& progress) {
  const auto reach = static_cast<std::uint32_t>(sepLength - 1);
  const Word starts = run & ~((run << 1U) | Word{1});  // the first lanes of the runs above lane 0
  Word span = SpanEnds<Word>(0, run, sepLength);       // the lanes ending S lanes of a run
  Word ends = (starts << reach) & span;
  const auto first = static_cast<std::uint32_t>(sepLength);
  for (auto step = first; step < static_cast<std::uint32_t>(kWordBits); step *= 2) {
    if (step >= 4 * first && span == 0) {
      break;
    }
    ends |= (ends << step) & span;
    span &= span << step;
  }
  // The last attempt in the word began at a run's first lane or after an
  // occurrence; it goes on if the top lane is in a run and ends none.
  const bool goesOn = (run >> (kWordBits - 1)) != 0 && (ends >> (kWordBits - 1)) == 0;
  const std::int32_t next = goesOn ? std::countl_zero(starts | ((ends << 1U) & run)) + 1 : 0;
  // The run at lane 0: ends at S - 1 - progress, then every S lanes. The
  // period moved up by S - progress supplies the top lanes the move down
  // leaves clear (up by a whole word, for S = the lanes in a word and no
  // progress, is the period itself: its one lane, already there).
  const auto down = static_cast<std::uint32_t>(progress);
  const auto up = static_cast<std::uint32_t>(sepLength - progress) & static_cast<std::uint32_t>(kWordBits - 1);
  const Word lowRun = (run ^ (run + 1)) >> 1U;  // the lanes below the lowest lane not in a run
  ends |= ((period >> down) | (period << up)) & lowRun;
  progress = next;
  return ends;
}

// Separators of one byte repeated ("    ", "----"), a word of bytes per step
// with no branch per run. In a run of that byte an attempt begins at the
// run's first byte and completes S bytes on, where the next one begins; any
// other byte fails the attempt in progress. So all the attempts that begin
// in a word are followed at once, a round per attempt: a round moves every
// attempt's start S - 1 lanes up and keeps those whose S bytes are all the
// run's byte, whose next lanes begin the next round. A word takes as many
// rounds as its longest run holds occurrences, and one more. `progress` is
// how many bytes of an attempt the words before have matched, when that
// attempt goes on into this word. A separator longer than a word is
// followed a run at a time instead: no run inside a word holds it. Wins on
// space runs, rule lines and columns padded with spaces, where the filter's
// two bytes are the same byte and every byte of a run is a full match to
// decide.
template <class V>
PLIMOX_SCAN_TARGET void ForwardUniform(Forward& st) {
  const unsigned char* const data = st.data;
  const std::int32_t sepLength = st.sepLength;
  const typename V::Vec splat = V::Broadcast(st.sep[0]);
  const Word period = sepLength > kWordBits ? Word{0} : EveryNth(sepLength);
  // The count stays in a local of pointer width, as in ForwardTwo.
  const std::int32_t left = LeftWanted(st);
  std::int32_t counted = 0;
  std::int32_t progress = 0;
  std::int32_t pos = st.pos;
  while (st.length - pos >= kWordBits) {
    const Word run = WordMask<V>(data + pos, splat);
    if (run == 0) {
      progress = 0;
      pos += kWordBits;
      continue;
    }
    if (run == ~Word{0}) {
      // The run goes on through the whole word: it is followed to its end
      // at once, where a byte other than the run's fails the attempt then
      // in progress, but no further than the wanted occurrence needs (the
      // search for field 5 of a long rule line reads five separators).
      const std::int64_t need = pos - progress + static_cast<std::int64_t>(left - counted) * sepLength;
      const std::int32_t to =
          need >= st.length ? st.length : std::max(static_cast<std::int32_t>(need), pos + kWordBits);
      const std::int32_t end = FirstOther<V>(data, pos + kWordBits, to, splat);
      const std::int32_t count = (progress + (end - pos)) / sepLength;
      if (count >= left - counted) {
        FoundLast(st, left, pos - progress + (left - counted) * sepLength);
        return;
      }
      counted += count;
      progress = 0;
      pos = end;
      continue;
    }
    if (sepLength > kWordBits) {
      // No run that begins and ends inside the word holds the separator:
      // only the attempt going on into the word can complete here, at the
      // run across lane 0, and the run at the word's top goes on into the
      // next word.
      const std::int32_t count = (progress + std::countr_one(run)) / sepLength;
      if (count >= left - counted) {
        FoundLast(st, left, pos - progress + (left - counted) * sepLength);
        return;
      }
      counted += count;
      progress = std::countl_one(run);
      pos += kWordBits;
      continue;
    }
    const Word ends = UniformEnds(run, sepLength, period, progress);
    const std::int32_t count = std::popcount(ends);
    if (count >= left - counted) {
      FoundLast(st, left, pos + NthBit<V>(ends, left - counted) + 1);
      return;
    }
    counted += count;
    pos += kWordBits;
  }
  // The last bytes, fewer than a word, as the top of the source's last word
  // shifted down: the lanes past the end read as other bytes, which fail
  // the attempt in progress there, as the end does.
  if (pos < st.length && st.length >= kWordBits) {
    const std::int32_t base = st.length - kWordBits;
    const Word run = WordMask<V>(data + base, splat) >> static_cast<std::uint32_t>(pos - base);
    if (sepLength > kWordBits) {
      const std::int32_t count = (progress + std::countr_one(run)) / sepLength;
      if (count >= left - counted) {
        FoundLast(st, left, pos - progress + (left - counted) * sepLength);
        return;
      }
      st.found += counted + count;
      EndOfSource(st);
      return;
    }
    const Word ends = UniformEnds(run, sepLength, period, progress);
    const std::int32_t count = std::popcount(ends);
    if (count >= left - counted) {
      FoundLast(st, left, pos + NthBit<V>(ends, left - counted) + 1);
      return;
    }
    st.found += counted + count;
    EndOfSource(st);
    return;
  }
  st.found += counted;
  ForwardPlain<V>(st, pos, progress, st.length);
}

// Whether a forward scan takes ForwardUniform: a separator of one byte
// repeated, three bytes or more, on an engine with a mask bit a byte.
template <class V>
PLIMOX_SCAN_INLINE bool UsesUniform(const unsigned char* sep, std::int32_t sepLength) {
  return V::kBitsPerByte == 1 && UniformFits(sep, sepLength);
}

// Where the filter's pair crowds the bytes at `pos`, its setup and its
// first window (which it loses) cost more than the byte loop over a short
// source, or over the field a search for the next occurrence is likely to
// cross. The pair's candidates in the kScreenSpan bytes there tell; more
// than kScreenAllowed is a crowd. Crowded scans from the start of a short
// source go to the reference engine (see ForTheReference); a crowded search
// for the next occurrence screens the pair of the separator's rarest value
// alone where it has one (TwinPair), takes the filter with that pair where
// it does not crowd, and otherwise starts with a stretch of the byte loop,
// the filter taking over only past it. A longer count or search by number
// goes to the filter at once, whose dense blocks win over most crowded text
// (and whose weighing finds such a pair by itself).
inline constexpr std::int32_t kScreenBelow = 4096;
inline constexpr std::int32_t kScreenSpan = 128;
inline constexpr std::int64_t kScreenAllowed = 2;

// Whether the pair's candidates crowd the kScreenSpan starts from `from`,
// every byte they read inside the source.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE bool CrowdFrom(const unsigned char* data, std::int32_t from,
                                                     const Filter<V>& filter) {
  static_assert(kScreenSpan % V::kWidth == 0);
  std::int64_t candidates = 0;
  for (std::int32_t at = from; at < from + kScreenSpan; at += V::kWidth) {
    candidates += V::PopCount(PairLanes<V, false>(data + at, filter)) / V::kBitsPerByte;
  }
  return candidates > kScreenAllowed;
}

// The starts at `pos` and above; too few of them for the filter's setup to
// pay count as a crowd.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE bool PairCrowds(const unsigned char* data, std::int32_t length, std::int32_t pos,
                                                      std::int32_t sepLength, const Filter<V>& filter) {
  return length - pos - sepLength < kScreenSpan || CrowdFrom<V>(data, pos, filter);
}

// The mirror: the starts of full matches ending at or below `top`, nearest
// it first.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE bool PairCrowdsBelow(const unsigned char* data, std::int32_t top,
                                                           std::int32_t sepLength, const Filter<V>& filter) {
  const std::int32_t from = top + 2 - sepLength - kScreenSpan;  // the lowest start screened
  return from < 0 || CrowdFrom<V>(data, from, filter);
}

template <class V>
PLIMOX_SCAN_TARGET void RunForward(Forward& st) {
  if (st.sepLength == 1) {
    ForwardOne<V>(st);
    return;
  }
  if constexpr (V::kBitsPerByte == 1) {
    if (UsesUniform<V>(st.sep, st.sepLength)) {
      ForwardUniform<V>(st);
      return;
    }
    if (st.sepLength == 2) {
      ForwardTwo<V>(st);
      return;
    }
  }
  if (st.length - st.pos < FilterFrom(st.sepLength)) {
    ForwardPlain<V>(st, st.pos, 0, st.length);
    return;
  }
  // The filter's pair, chosen once for the screen and the filter.
  const Pair pair = RarePair(st.sep, st.sepLength);
  Filter<V> filter = FilterOf<V>(st.sep, pair);
  // Periodic text is left to the filter: weighed, its pairs find one that
  // never meets there, or it follows the period a cycle at a time.
  if (st.limit - st.found == 1 && PairCrowds<V>(st.data, st.length, st.pos, st.sepLength, filter)) {
    if (const Pair twin = TwinPair(st.sep, st.sepLength, pair);
        twin.low >= 0 && !PairCrowds<V>(st.data, st.length, st.pos, st.sepLength, FilterOf<V>(st.sep, twin))) {
      filter = FilterOf<V>(st.sep, twin);
    } else if (PeriodAt<V>(st.data, st.length, st.pos, kCrowdSieve) == 0) {
      ForwardPlain<V>(st, st.pos, 0, st.length - st.pos > kFirstStretch ? st.pos + kFirstStretch : st.length);
      if (st.done) {
        return;
      }
      if (st.length - st.pos < FilterFrom(st.sepLength)) {
        ForwardPlain<V>(st, st.pos, 0, st.length);
        return;
      }
    }
  }
  ForwardMatches<V>(st, filter);
}

inline Forward Start(ByteSpan source, ByteSpan separator, std::int32_t start, std::int64_t limit) {
  return {BytesOf(source.data), source.length, BytesOf(separator.data), separator.length, start, limit, 0,
          kNoOccurrence,        false};
}

// Too few bytes to scan for one vector and one separator: the reference
// engine's job, decided once at the entry.
template <class V>
PLIMOX_SCAN_INLINE bool TooShort(std::int32_t bytes, ByteSpan separator) {
  return bytes < V::kWidth + separator.length;
}

// The next occurrence of a one-byte separator: the first equal byte.
template <class V>
PLIMOX_SCAN_TARGET std::int32_t NextByteEnd(const unsigned char* data, std::int32_t length, unsigned char byte,
                                            std::int32_t pos) {
  const typename V::Vec splat = V::Broadcast(byte);
  for (; length - pos >= V::kWidth; pos += V::kWidth) {
    const typename V::Bits lanes = MaskOf<V>(data + pos, splat);
    if (lanes != 0) {
      return pos + FirstLane<V>(lanes) + 1;
    }
  }
  if (pos == length) {
    return kNoOccurrence;
  }
  const std::int32_t base = length - V::kWidth;
  const typename V::Bits lanes = MaskOf<V>(data + base, splat) & LanesFrom<V>(pos - base);
  return lanes != 0 ? base + FirstLane<V>(lanes) + 1 : kNoOccurrence;
}

// Whether each of the vector of bytes before `pos` may go on a match: where
// one resets it, the filter learns the state at a full match from there
// (MatchedAt), and a period is not worth asking for.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE bool CarriedBefore(const unsigned char* data, const unsigned char* sep,
                                                         std::int32_t sepLength, std::int32_t pos) {
  if (pos < V::kWidth) {
    return false;
  }
  const typename V::Vec bytes = V::Load(data + pos - V::kWidth);
  typename V::Bits carried = 0;
  for (std::int32_t k = 0; k + 1 < sepLength; ++k) {
    carried |= V::MoveMask(V::Equal(bytes, V::Broadcast(sep[k])));
  }
  return carried == LanesFrom<V>(0);
}

// Crowded text that the separator's pair of its rarest value alone
// (TwinPair) seldom meets, as near misses of "abaab" do ('b' with 'a'
// everywhere, two 'b's three bytes apart only where the separator is): the
// pair, where the separator has one, the source from `pos` is long enough
// for the filter's setup, a byte that resets the match lies in the vector
// before `pos`, and the pair does not crowd the text there; {-1, -1}
// otherwise. There the filter passes the crowd a vector at a time, where
// the near search's byte loop takes it a byte at a time. Text with no such
// reset ("abaa" over and over, "abaab" every 64 bytes) is left to the byte
// loop and the periodic runs (NearPeriodic): there the filter learns the
// state at each full match only from far back, and a walk took 5.7 times
// the plain loop's time.
template <class V>
PLIMOX_SCAN_TARGET Pair ClearTwinAhead(const unsigned char* data, std::int32_t length, const unsigned char* sep,
                                       std::int32_t sepLength, std::int32_t pos) {
  if (length - pos < FilterFrom(sepLength) || pos < V::kWidth) {
    return {-1, -1};
  }
  const Pair twin = TwinPair(sep, sepLength, RarePair(sep, sepLength));
  if (twin.low < 0 || CarriedBefore<V>(data, sep, sepLength, pos) ||
      PairCrowds<V>(data, length, pos, sepLength, FilterOf<V>(sep, twin))) {
    return {-1, -1};
  }
  return twin;
}

// The start of a search for the nearest occurrence, since most fields are
// short: every attempt begins at the separator's first byte, so a vector
// holding none of it leaves the match position 0 and is passed whole, and
// the byte loop follows each attempt from its first byte until the position
// is 0 again. It costs one splat to set up, where the filter needs its pair,
// its checker and its account: it wins over fields of up to a few hundred
// bytes, which end before the filter's setup would pay. The filter takes
// over after kNearSpan bytes, or sooner where the first byte is common in
// the text (kNearAttempts attempts), since its pair of rare bytes then meets
// far fewer. Gives the occurrence's end, or kNoOccurrence with *resume where
// the position is 0 (the source's length when none can follow) and *crowded
// set where the attempts ran out and the byte loop took the text. Where the
// kProbe bytes before `start` are crowded (ProbeCrowded), the front door's
// byte loop has come through crowded text to here (kCrowdedReach), and the
// byte loop goes on at once, for kCrowdedTail bytes only: a whole near loop
// more made walks over fields of 200 bytes of "\n-" take twice as long. A
// separator with a pair of its rarest value alone that the text ahead does
// not crowd either (ClearTwinAhead) has the filter take the crowd from
// there: *twin is then that pair. (The front door's byte loop goes on
// through such a crowd too: left to the engine at once, text crowded with
// the first byte where the engine then kept the byte loop ("\r\n\r"
// repeated, "\r\n\r\n" every 64 bytes) made walks take 2.5 times the
// plain loop's time.)
inline constexpr std::int32_t kNearSpan = 256;
inline constexpr std::int32_t kNearAttempts = 4;
inline constexpr std::int32_t kCrowdedGap = 4;  // bytes between attempts that make the text crowded
// Where the attempts run out within kNearLoop bytes (text full of the first
// byte), the byte loop itself goes on to there: over a field that ends so
// near, the filter's setup costs more than the bytes do.
// A separator longer than 16 bytes costs the filter more to set up and to
// lose its first window (see FilterFrom): its byte loop goes on for as
// long as a count's would.
inline constexpr std::int32_t kNearLoop = 96;
inline constexpr std::int32_t kCrowdedTail = 32;
static_assert(kCrowdedReach == kNearLoop, "the front door's crowded loop goes as far as the near search's");

inline std::int32_t NearLoopOf(std::int32_t sepLength) {
  return sepLength > kLongFilterAbove ? FilterFrom(sepLength) : kNearLoop;
}

template <class V>
PLIMOX_SCAN_TARGET std::int32_t NearForward(const unsigned char* data, std::int32_t length, const unsigned char* sep,
                                            std::int32_t sepLength, std::int32_t start, std::int32_t* resume,
                                            bool* crowded, Pair* twin) {
  if (start >= kProbe && ProbeCrowded(data, start - kProbe, sep[0])) {
    *crowded = true;
    *twin = ClearTwinAhead<V>(data, length, sep, sepLength, start);
    if (twin->low >= 0) {
      *resume = start;
      return kNoOccurrence;
    }
    return ProbeForward(data, length, sep, sepLength, start, resume, kCrowdedTail);
  }
  const typename V::Vec first = V::Broadcast(sep[0]);
  const std::int32_t stop = length - start > kNearSpan ? start + kNearSpan : length;
  std::int32_t i = start;
  for (std::int32_t attempts = 0; stop - i >= V::kWidth && attempts < kNearAttempts;) {
    const typename V::Bits lanes = MaskOf<V>(data + i, first);
    if (lanes == 0) {
      i += V::kWidth;
      continue;
    }
    // The second attempt within a few bytes of where the search stands,
    // mostly just past the first one, which failed: the text is crowded with
    // the first byte, and the byte loop below takes the attempts as they
    // come.
    if (attempts == 1 && FirstLane<V>(lanes) < kCrowdedGap) {
      break;
    }
    ++attempts;
    // Pointer-wide, as the probes count: no sign extension per byte.
    std::ptrdiff_t at = i + FirstLane<V>(lanes);
    std::ptrdiff_t matched = 0;
    do {
      if (Step<std::ptrdiff_t>(data, sep, sepLength, at, matched)) {
        return static_cast<std::int32_t>(at + 1);
      }
      ++at;
      if (const std::ptrdiff_t rest = sepLength - matched; matched == kDeepAttempt && length - at >= rest) {
        const std::ptrdiff_t shared = SharedPrefixOf<V>(data + at, sep + matched, rest);
        if (shared == rest) {
          return static_cast<std::int32_t>(at + rest);
        }
        at += shared + 1;  // past the byte that differs, where the position is 0
        break;
      }
    } while (matched != 0 && at < length);
    i = static_cast<std::int32_t>(at);
  }
  const std::int32_t nearLoop = NearLoopOf(sepLength);
  *crowded = i - start < nearLoop;
  if (*crowded) {
    const std::int32_t near = ProbeForward(data, length, sep, sepLength, i, resume, nearLoop - (i - start));
    if (near != kNoOccurrence) {
      return near;
    }
    i = *resume;
  }
  *resume = i;
  return kNoOccurrence;
}

// A separator of one byte repeated, longer than 16 bytes, skips the near
// search: its byte loop would go on for 32 bytes a byte of separator (see
// NearLoopOf), where ForwardUniform and BackwardUniform pass a word or a
// vector a step, and find the occurrence in a long rule line in a few.
PLIMOX_SCAN_INLINE bool LongUniform(ByteSpan separator) {
  return separator.length > kLongFilterAbove && OneByteRepeated(BytesOf(separator.data), separator.length);
}

// Crowded text with no reset and no period at st.pos is near a break in
// the periodic text, mostly the occurrence that ends the field: the byte
// loop takes kNearTail bytes more before the strategies, whose first full
// match would replay the bytes since the search began.
inline constexpr std::int32_t kNearTail = 64;

// Where the near search's byte loop ran out in crowded text that repeats a
// short period, such as a separator's own prefix over and over between
// separators, the periodic runs are followed a cycle at a time from there
// (ForwardPeriodicRuns), where the filter would check the first full match
// by replaying the bytes since the search began: over fields of 200 to 800
// bytes of "\n-" repeated, each closed by "\n--", the filter's entry cost
// twice the plain loop's time. True when the search is decided; otherwise
// st.pos is where the runs stopped, the match position 0 there. Out of
// line: inline, its record of the periods grew SeveralBytesNextEnd's frame,
// and on Linux x86 a walk over near misses of "abaab" took 1.1 to 1.2 times
// as long.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_STEP_NOINLINE bool NearPeriodic(Forward& st) {
  if (st.sepLength > kMostStates || !CarriedBefore<V>(st.data, st.sep, st.sepLength, st.pos)) {
    return false;
  }
  const std::int32_t period = PeriodAt<V>(st.data, st.length, st.pos, kCrowdSieve, kResumedSpan);
  if (period == 0) {
    ForwardPlain<V>(st, st.pos, 0, st.length - st.pos > kNearTail ? st.pos + kNearTail : st.length);
    return st.done || st.pos >= st.length;
  }
  ForwardPeriodic<V, true>(st, st.pos, 0, period, st.sepLength + period);
  if (!st.done && st.pos < st.length) {
    ForwardPeriodicRuns<V, true>(st, st.pos, 0, st.length);
  }
  return st.done || st.pos >= st.length;
}

// The next occurrence of a separator of two bytes or more: the near search,
// then the strategies (a two-byte separator's step at once, written out
// here rather than through RunForward: there, two-byte searches took up to 1.2
// times as long on x86-64 and 1.7 on Linux x86). Out of line, so that a
// one-byte separator's search, which ends in a vector or two, pays for no
// frame these need.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_STEP_NOINLINE std::int32_t SeveralBytesNextEnd(ByteSpan source, ByteSpan separator,
                                                                         std::int32_t start) {
  if constexpr (V::kBitsPerByte == 1) {
    if (LongUniform(separator)) {
      Forward st = Start(source, separator, start, 1);
      ForwardUniform<V>(st);
      return st.found == 1 ? st.lastEnd : kNoOccurrence;
    }
    // The two-byte step sets up two splats and passes a word of text a
    // step, where the near search follows each attempt byte by byte: over
    // text crowded with the first byte it found an occurrence 96 bytes on in
    // 3.5 times the step's time.
    if (separator.length == 2) {
      Forward st = Start(source, separator, start, 1);
      ForwardTwo<V>(st);
      return st.found == 1 ? st.lastEnd : kNoOccurrence;
    }
  }
  bool crowded = false;
  Pair clearTwin = {-1, -1};
  const std::int32_t near = NearForward<V>(BytesOf(source.data), source.length, BytesOf(separator.data),
                                           separator.length, start, &start, &crowded, &clearTwin);
  if (near != kNoOccurrence || start == source.length) {
    return near;
  }
  Forward st = Start(source, separator, start, 1);
  if (clearTwin.low >= 0) {
    ForwardMatches<V>(st, FilterOf<V>(st.sep, clearTwin));
  } else if (const std::int32_t lead = LeadRunOf(st.sep, st.sepLength); lead != 0) {
    ForwardLeadRun<V>(st, lead, st.length);
  } else if (!crowded || !NearPeriodic<V>(st)) {
    RunForward<V>(st);
  }
  return st.found == 1 ? st.lastEnd : kNoOccurrence;
}

template <class V>
PLIMOX_SCAN_TARGET std::int32_t NextOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int32_t start) {
  if (TooShort<V>(source.length - start, separator)) {
    return kScanSerial.nextOccurrenceEnd(source, separator, start);
  }
  if (separator.length == 1) {
    return NextByteEnd<V>(BytesOf(source.data), source.length, static_cast<unsigned char>(separator.data[0]), start);
  }
  return SeveralBytesNextEnd<V>(source, separator, start);
}

// A whole count or search from the start that the reference engine does
// faster: too short for one vector; for a two-byte separator, up to
// kTwoStepFrom bytes (scan_step.h); or too short for the filter to pay for
// its setup where the separator needs it (the strategies for one and two
// bytes, and for one byte repeated from kUniformFrom bytes of source, set up
// next to nothing); or, up to a few KiB, where the filter's pair crowds the
// first bytes (see PairCrowds).
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE bool ForTheReference(ByteSpan source, ByteSpan separator) {
  if (TooShort<V>(source.length, separator) || (separator.length == 2 && source.length <= kTwoStepFrom)) {
    return true;
  }
  if (separator.length <= 2 || source.length >= kScreenBelow ||
      (source.length >= kUniformFrom && UsesUniform<V>(BytesOf(separator.data), separator.length))) {
    return false;
  }
  return source.length < FilterFrom(separator.length) ||
         PairCrowds<V>(BytesOf(source.data), source.length, 0, separator.length,
                       FilterOf<V>(BytesOf(separator.data), RarePair(BytesOf(separator.data), separator.length)));
}

template <class V>
PLIMOX_SCAN_TARGET std::int32_t NthOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int64_t count) {
  if (ForTheReference<V>(source, separator)) {
    return kScanSerial.nthOccurrenceEnd(source, separator, count);
  }
  Forward st = Start(source, separator, 0, count);
  RunForward<V>(st);
  return st.found == count ? st.lastEnd : kNoOccurrence;
}

template <class V>
PLIMOX_SCAN_TARGET std::int64_t CountOccurrences(ByteSpan source, ByteSpan separator) {
  if (ForTheReference<V>(source, separator)) {
    return kScanSerial.countOccurrences(source, separator);
  }
  Forward st = Start(source, separator, 0, kNoLimit);
  RunForward<V>(st);
  return st.found;
}

// ---- Backward ----

// A backward scan in progress. The byte at `pos` is the next one examined, with
// the match index at the separator's last byte; no occurrence ends after it.
// `found` is the first byte of the occurrence that ended the scan.
struct Backward {
  const unsigned char* data;
  std::int32_t length;
  const unsigned char* sep;
  std::int32_t sepLength;
  std::int32_t pos;
  std::int32_t found;
  bool done;
};

PLIMOX_SCAN_INLINE void FoundBack(Backward& st, std::int32_t start) {
  st.found = start;
  st.done = true;
}

// The backward byte loop from `from`, with the match index `index`: at least
// down to `until`, then on to the first point where the index is back at the
// separator's last byte, which becomes st.pos. The mirror of ForwardPlain.
template <class V>
PLIMOX_SCAN_TARGET void BackwardPlain(Backward& st, std::int32_t from, std::int32_t index, std::int32_t until) {
  const unsigned char* const data = st.data;
  const unsigned char* const sep = st.sep;
  // Pointer-wide indexes, as the probes count: no sign extension per byte.
  const std::ptrdiff_t last = st.sepLength - 1;
  const std::ptrdiff_t stop = until > 0 ? until : 0;
  std::ptrdiff_t at = index;
  std::ptrdiff_t i = from;
  if constexpr (sizeof(void*) < sizeof(std::uint64_t)) {
    // A 32-bit build walks a pointer instead, which keeps the loop's values
    // in its few registers: indexed, it reloads one from the stack per byte.
    // Two bytes an iteration, and a matching byte the likely way, as below.
    if (i >= stop) {
      const unsigned char* const low = data + stop;
      const unsigned char* q = data + i;  // the bytes at q and q - 1
      for (; q > low; q -= 2) {
        if (q[0] == sep[at]) [[likely]] {
          if (--at < 0) {
            FoundBack(st, static_cast<std::int32_t>(q - data));
            return;
          }
        } else {
          at = last;
        }
        if (q[-1] == sep[at]) [[likely]] {
          if (--at < 0) {
            FoundBack(st, static_cast<std::int32_t>(q - 1 - data));
            return;
          }
        } else {
          at = last;
        }
      }
      if (q == low && StepBack(q, sep, last, std::ptrdiff_t{0}, at)) {
        FoundBack(st, static_cast<std::int32_t>(q - data));
        return;
      }
      i = stop - 1;
    }
  } else {
    // Two bytes an iteration: the loop's one taken branch per byte cost as
    // much as its work where the loop straddles a fetch line. A matching
    // byte is the likely way: the loop runs where the filter lost, over text
    // that holds the separator's bytes close together. So told, the compiler
    // lays out a path for two matching bytes and one for two that fail, each
    // taking one branch per two bytes, where each matching byte jumped out of
    // the loop and back.
    for (; i - 1 >= stop; i -= 2) {
      if (data[i] == sep[at]) [[likely]] {
        if (--at < 0) {
          FoundBack(st, static_cast<std::int32_t>(i));
          return;
        }
      } else {
        at = last;
      }
      if (data[i - 1] == sep[at]) [[likely]] {
        if (--at < 0) {
          FoundBack(st, static_cast<std::int32_t>(i - 1));
          return;
        }
      } else {
        at = last;
      }
    }
    if (i >= stop) {
      if (StepBack(data, sep, last, i, at)) {
        FoundBack(st, static_cast<std::int32_t>(i));
        return;
      }
      --i;
    }
  }
  for (; at != last && i >= 0; --i) {
    if (StepBack(data, sep, last, i, at)) {
      FoundBack(st, static_cast<std::int32_t>(i));
      return;
    }
  }
  st.pos = static_cast<std::int32_t>(i);
  st.done = i < 0;
}

// The mirror of ZeroByPrefixes: the nearest point at or above e examined
// fresh because no proper suffix of the separator starts just above it
// (`ceiling`, examined fresh, lies more than kSearchBack bytes above e); -1
// when none lies within kSearchBack, or when the search's `work` passes a
// quarter of the bytes up to `ceiling` (kPrefixBudget at most).
inline std::int32_t FreshBySuffixes(const unsigned char* data, const unsigned char* sep, std::int32_t sepLength,
                                    std::int32_t ceiling, std::int32_t e, std::int64_t& work) {
  const std::int64_t budget = (ceiling - e) / 4 < kPrefixBudget ? (ceiling - e) / 4 : kPrefixBudget;
  for (std::int32_t x = e; x - e < kSearchBack && work <= budget; ++x) {
    const std::int32_t most = sepLength - 1 < ceiling - x ? sepLength - 1 : ceiling - x;
    bool suffixStarts = false;
    for (std::int32_t m = 1; m <= most && !suffixStarts; ++m) {
      ++work;
      if (data[x + m] == sep[sepLength - 1]) {
        work += m;
        // Bytes x + 1 .. x + m against the separator's last m; the last of
        // them has just matched.
        std::int32_t k = 1;
        while (k < m && data[x + k] == sep[sepLength - m + k - 1]) {
          ++k;
        }
        suffixStarts = k == m;
      }
    }
    if (!suffixStarts) {
      return x;
    }
  }
  return -1;
}

// The mirror of ZeroBeforeRuns: from f up, each run passed a vector at a time
// and the byte after it asked: gives the point just below the first that
// leaves the next byte examined afresh, or `ceiling` where the runs reach it,
// with the runs' last bytes in `runs`, nearest f first; -1 when none of
// kRunsBack runs does.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t FreshAfterRuns(const unsigned char* data, Facts& facts,
                                                                  std::int32_t ceiling, std::int32_t f, Guard& guard,
                                                                  Runs& runs) {
  runs.count = 0;
  while (f < ceiling) {
    const unsigned char byte = data[f + 1];
    if (!facts.CarriesOn(byte)) {
      return f;
    }
    if (runs.count == kRunsBack) {
      return -1;
    }
    const std::int32_t end = FirstOther<V>(data, f + 1, ceiling + 1, V::Broadcast(byte)) - 1;  // the run's last byte
    guard.charge += 1 + (end - f) / V::kWidth;
    runs.edges[runs.count++] = end;
    f = end;
  }
  return f;
}

// The mirror of AcrossRun: the match index below a run, from `index` at its
// top; where the byte is the separator's last (and its last `lead` bytes),
// the index goes round last - 1, ..., last - lead, last.
PLIMOX_SCAN_INLINE std::int32_t AcrossRunBack(const unsigned char* sep, std::int32_t sepLength, unsigned char byte,
                                              std::int32_t index, std::int32_t length) {
  const std::int32_t last = sepLength - 1;
  for (; length > 0 && index != last; --length) {
    index = byte == sep[index] ? index - 1 : last;
  }
  if (length == 0 || byte != sep[last]) {
    return index;
  }
  std::int32_t lead = 1;
  while (lead < sepLength && sep[last - lead] == byte) {
    ++lead;
  }
  return last - length % (lead + 1);
}

// The match index at which byte e is examined, after the runs FreshAfterRuns
// gave, from the last index at the top of the farthest.
PLIMOX_SCAN_INLINE std::int32_t AcrossRunsBack(const Backward& st, const Runs& runs, std::int32_t e, Guard& guard) {
  std::int32_t index = st.sepLength - 1;
  for (std::int32_t r = runs.count - 1; r >= 0; --r) {
    const std::int32_t top = runs.edges[r];
    const std::int32_t bottom = r > 0 ? runs.edges[r - 1] : e;  // the byte just below the run
    index = AcrossRunBack(st.sep, st.sepLength, st.data[top], index, top - bottom);
    guard.charge += 2;
  }
  return index;
}

// The match index at which byte e is examined (e <= st.pos, no full match
// ending in (e, st.pos]): the rule replayed from the nearest point known to be
// fresh: just before a byte that is none of the separator's last S - 1 bytes,
// or where no such byte is near, just below bytes that begin no proper suffix
// of it, or else st.pos. The mirror of MatchedAt.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t IndexAt(const Backward& st, Facts& facts, std::int32_t e,
                                                           Guard& guard) {
  const std::int32_t last = st.sepLength - 1;
  const std::int32_t nearest = st.pos - e > kSearchBack ? e + kSearchBack : st.pos;
  // As forwards: a few bytes up for a reset, then the suffixes.
  const std::int32_t quick = nearest - e > kQuickWalk ? e + kQuickWalk : nearest;
  std::int32_t fresh = e;
  while (fresh < quick && facts.CarriesOn(st.data[fresh + 1])) {
    ++fresh;
  }
  if (fresh == quick && quick != nearest) {
    Runs runs;  // NOLINT(cppcoreguidelines-pro-type-member-init): written by FreshAfterRuns
    if (st.data[quick] == st.data[e + 1] && FreshAfterRuns<V>(st.data, facts, st.pos, e, guard, runs) >= 0) {
      return AcrossRunsBack(st, runs, e, guard);  // e + 1 begins a run (see FreshAfterRuns)
    }
    std::int64_t work = 0;
    const std::int32_t known = FreshBySuffixes(st.data, st.sep, st.sepLength, st.pos, e, work);
    guard.charge += static_cast<std::int64_t>(quick - e) + work;
    if (known >= 0) {
      fresh = known;
    } else {
      fresh = FirstReset<V>(st.data, facts, quick + 1, nearest + 1) - 1;
      guard.charge += 1 + (fresh - quick) / V::kWidth;
      if (fresh == nearest && nearest != st.pos) {
        const std::int32_t afterRuns = FreshAfterRuns<V>(st.data, facts, st.pos, nearest, guard, runs);
        fresh = afterRuns >= 0 ? afterRuns : FirstReset<V>(st.data, facts, nearest + 1, st.pos + 1) - 1;
        guard.charge += 1 + (fresh - nearest) / V::kWidth;
      }
    }
  }
  guard.charge += fresh - e;
  std::int32_t index = last;
  for (std::int32_t i = fresh; i > e; --i) {
    // No occurrence can complete here (StepBack would wrap the index).
    StepBack(st.data, st.sep, last, i, index);
  }
  return index;
}

// A full match beginning at q, ending at e = q + S - 1 <= st.pos: the
// occurrence when e is examined fresh; otherwise the attempt in progress is
// followed down to its failure.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE void BackwardFullMatch(Backward& st, std::int32_t q, Facts& facts, Guard& guard) {
  const std::int32_t e = q + st.sepLength - 1;
  if (e == st.pos || !facts.CarriesOn(st.data[e + 1])) {
    FoundBack(st, q);
    return;
  }
  const std::int32_t index = IndexAt<V>(st, facts, e, guard);
  if (index == st.sepLength - 1) {
    FoundBack(st, q);
    return;
  }
  guard.charge += st.sepLength;
  BackwardPlain<V>(st, e, index, e);
}

// The mirror of ForwardPeriodic, from `top` down with the match index
// `index`: the scan stops at its first occurrence, so a cycle that recurs
// without one means the stretch holds none, and the scan goes on below it.
template <class V>
PLIMOX_SCAN_TARGET void BackwardPeriodic(Backward& st, std::int32_t top, std::int32_t index, std::int32_t period,
                                         std::int32_t past = 0) {
  const unsigned char* const data = st.data;
  const std::int32_t last = st.sepLength - 1;
  const std::int32_t low = LastBreak<V>(data, 0, top + 1 - period, period) + 1;  // [low, top] repeats the period
  PeriodsMet seen;  // the match indexes met at the periods' tops
  std::int32_t i = top;
  for (std::int32_t t = 0; i + 1 - low >= period; ++t) {
    if (seen.Met(index)) {
      // A cycle without an occurrence: none in any whole cycle below either.
      const std::int32_t cyclePeriods = t - seen.period[index];
      i -= (i + 1 - low) / period / cyclePeriods * cyclePeriods * period;
      break;
    }
    seen.Note(index, t);
    for (const std::int32_t next = i - period; i > next; --i) {
      if (StepBack(data, st.sep, last, i, index)) {
        FoundBack(st, i);
        return;
      }
    }
  }
  BackwardPlain<V>(st, i, index, low - past);
}

// The mirror of ResumedPeriod: the period the kResumedSpan bytes ending at
// `top` repeat.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t ResumedPeriodBelow(const unsigned char* data, std::int32_t top,
                                                                      std::int32_t period) {
  const std::int32_t low = top + 1 - period - kResumedSpan;
  if (period != 0 && period <= kResumedPeriod && low >= 0 &&
      LastBreak<V>(data, low, top + 1 - period, period) == low - 1) {
    return period;
  }
  const std::int32_t found = PeriodBelow<V>(data, top, kResumedSpan);
  return found <= kResumedPeriod ? found : 0;
}

// The mirror of ForwardPeriodicRuns: the periodic runs at the top of a
// stretch the filter has lost, down to `until`, each followed a cycle at a
// time, the byte loop going past each break. Leaves st.pos where the runs
// stop, with the next byte examined afresh there.
template <class V>
PLIMOX_SCAN_TARGET void BackwardPeriodicRuns(Backward& st, std::int32_t top, std::int32_t index, std::int32_t until) {
  std::int32_t period = PeriodBelow<V>(st.data, top);
  std::int32_t misses = 0;  // asks in a row that found no period
  for (;;) {
    if (period != 0) {
      BackwardPeriodic<V>(st, top, index, period, st.sepLength + period);
      misses = 0;
    } else if (++misses > kMissedAsks) {
      return;
    } else {
      BackwardPlain<V>(st, top, index, top - kLongestPeriod);
    }
    if (st.done || st.pos <= until) {
      return;
    }
    top = st.pos;
    index = st.sepLength - 1;
    period = ResumedPeriodBelow<V>(st.data, top, period);
  }
}

// BackwardUniform (below) for a separator longer than a vector, which no run
// that begins and ends inside one vector holds: a vector at a time, it
// follows only the run going on down from the vectors above, and stops where
// that run reaches S bytes. Wins on long rule lines, as forwards.
template <class V>
PLIMOX_SCAN_TARGET void BackwardLongUniform(Backward& st, typename V::Vec splat) {
  constexpr std::int32_t kLanes = V::kWidth;
  const std::int32_t sepLength = st.sepLength;
  std::int32_t pos = st.pos;
  std::int32_t runTop = -1;  // the top byte of the run going on down into pos, or -1
  while (pos + 1 >= kLanes) {
    const std::int32_t base = pos + 1 - kLanes;
    const typename V::Bits high = MaskOf<V>(st.data + base, splat);
    const std::int32_t topLanes = std::countl_one(high) / V::kBitsPerByte;
    if (topLanes > 0 && runTop < 0) {
      runTop = pos;
    }
    if (runTop >= 0 && runTop - (pos - topLanes) >= sepLength) {
      FoundBack(st, runTop - sepLength + 1);
      return;
    }
    if (topLanes < kLanes) {
      const std::int32_t bottomLanes = std::countr_one(high) / V::kBitsPerByte;
      runTop = bottomLanes > 0 ? base + bottomLanes - 1 : -1;
    }
    pos = base - 1;
  }
  // The run going on down has matched its bytes above pos, fewer than S.
  BackwardPlain<V>(st, pos, runTop >= 0 ? sepLength - 1 - (runTop - pos) : sepLength - 1, 0);
}

// The mirror of ForwardUniform: going down, an attempt begins at the top
// byte of a run, so the first occurrence is the S bytes that end at the top
// of the highest run of S bytes or more.
template <class V>
PLIMOX_SCAN_TARGET void BackwardUniform(Backward& st) {
  static_assert(V::kWidth * V::kBitsPerByte == std::numeric_limits<typename V::Bits>::digits);
  const typename V::Vec splat = V::Broadcast(st.sep[0]);
  if (st.sepLength > V::kWidth) {
    BackwardLongUniform<V>(st, splat);
    return;
  }
  std::int32_t pos = st.pos;  // examined fresh, with nothing found above it
  while (pos + 1 >= 2 * V::kWidth) {
    const std::int32_t base = pos + 1 - V::kWidth;
    const typename V::Bits high = MaskOf<V>(st.data + base, splat);
    if (high != 0) {
      const auto ends =
          SpanEnds<typename V::Bits, V::kBitsPerByte>(MaskOf<V>(st.data + base - V::kWidth, splat), high, st.sepLength);
      if (ends != 0) {
        FoundBack(st, base + LastLane<V>(ends) - st.sepLength + 1);
        return;
      }
    }
    // A run that ends in this vector with no S bytes in it holds no
    // occurrence, and its rest below is shorter still.
    pos = base - 1;
  }
  BackwardPlain<V>(st, pos, st.sepLength - 1, 0);
}

// Separators of two bytes or more, backwards: the mirror of ForwardMatches,
// with blocks of full-match starts taken from the top down.
template <class V>
PLIMOX_SCAN_TARGET void BackwardMatches(Backward& st, Filter<V> filter) {
  const unsigned char* const data = st.data;
  const std::int32_t sepLength = st.sepLength;
  Facts facts = FactsOf(st.sep, sepLength, st.sep + 1);
  Checker<V> checker = CheckerOf<V>(sepLength);
  Guard guard = StartGuard(-static_cast<std::int64_t>(st.pos));
  std::int32_t cursor = st.pos - sepLength + 1;  // full matches beginning after it have been decided
  while (!st.done) {
    cursor = filter.pair.third >= 0 ? SkipBackward<V, true>(data, cursor, filter)
                                    : SkipBackward<V, false>(data, cursor, filter);
    if (cursor < 0) {
      st.done = true;
      return;
    }
    std::int32_t base = cursor - V::kWidth + 1;
    typename V::Bits lanes = 0;
    if (base >= 0) {
      lanes = CandidateLanes<V>(data + base, filter);
    } else {
      base = 0;
      lanes = CandidateLanes<V>(data, filter) & LanesBelow<V>(cursor + 1);
    }
    while (lanes != 0) {
      const std::int32_t q = base + LastLane<V>(lanes);
      guard.charge += kCheckCost;
      if (!FullMatch<V>(checker, data, st.length, q, st.sep, sepLength)) {
        ++guard.misses;
        lanes &= LanesBelow<V>(q - base);
        continue;
      }
      BackwardFullMatch<V>(st, q, facts, guard);
      if (st.done) {
        return;
      }
      lanes &= LanesBelow<V>(st.pos - sepLength + 2 - base);
    }
    const std::int32_t below = st.pos - sepLength + 1;
    cursor = base - 1 < below ? base - 1 : below;
    const std::int32_t top = cursor + sepLength - 1;  // the highest byte not yet decided
    const Verdict verdict =
        cursor >= 0 ? Judge(guard, -static_cast<std::int64_t>(top), kLossAgainstLoop) : Verdict::kPays;
    if (verdict == Verdict::kRepick && top + 1 >= kRepickFrom) {
      filter = FilterOf<V>(st.sep, SampledPair<V>(data + top + 1 - kChunk, st.sep, sepLength, !guard.weighed));
      guard.weighed = true;
    } else if (verdict != Verdict::kPays) {
      const std::int32_t index = IndexAt<V>(st, facts, top, guard);
      // As forwards: what the periodic runs leave of the stretch is the byte
      // loop's.
      if (sepLength <= kMostStates) {
        BackwardPeriodicRuns<V>(st, top, index, top - guard.stretch);
        if (!st.done && st.pos > top - guard.stretch) {
          BackwardPlain<V>(st, st.pos, st.sepLength - 1, top - guard.stretch);
        }
      } else {
        BackwardPlain<V>(st, top, index, top - guard.stretch);
      }
      cursor = st.pos - sepLength + 1;
      AfterStretch(guard, -static_cast<std::int64_t>(st.pos));
    }
  }
}

// The previous occurrence of a one-byte separator: the last equal byte at or
// before pos.
template <class V>
PLIMOX_SCAN_TARGET std::int32_t PreviousByteStart(const unsigned char* data, unsigned char byte, std::int32_t pos) {
  const typename V::Vec splat = V::Broadcast(byte);
  for (; pos + 1 >= V::kWidth; pos -= V::kWidth) {
    const typename V::Bits lanes = MaskOf<V>(data + pos + 1 - V::kWidth, splat);
    if (lanes != 0) {
      return pos + 1 - V::kWidth + LastLane<V>(lanes);
    }
  }
  if (pos < 0) {
    return kNoOccurrence;
  }
  const typename V::Bits lanes = MaskOf<V>(data, splat) & LanesBelow<V>(pos + 1);
  return lanes != 0 ? LastLane<V>(lanes) : kNoOccurrence;
}

// How far below the last byte NearBackward looks for the byte it pairs
// with it: the nearest that holds the last byte's value again (a near miss
// of the separator holds one of the two, seldom both), else kNearPairReach
// bytes below, or the first byte.
inline constexpr std::int32_t kNearPairReach = 8;

inline std::int32_t NearPairReach(const unsigned char* sep, std::int32_t last) {
  const std::int32_t most = last < kNearPairReach ? last : kNearPairReach;
  for (std::int32_t k = 1; k < most; ++k) {
    if (sep[last - k] == sep[last]) {
      return k;
    }
  }
  return most;
}

// The rule followed byte by byte from `at`, which it examines afresh, down
// through `lowest` and on to the next byte it examines afresh: the
// occurrence's first byte, or kNoOccurrence with `next` on that byte (below
// 0 when none is left). Both come back by value: NearBackward's position,
// passed by address, stayed on the stack (a store and a load each vector)
// through its whole loop over vectors.
struct Followed {
  std::int32_t found;
  std::int32_t next;
};

template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE Followed FollowBack(const unsigned char* data, const unsigned char* sep,
                                                          std::ptrdiff_t last, std::ptrdiff_t at,
                                                          std::ptrdiff_t lowest) {
  std::ptrdiff_t index = last;
  const std::ptrdiff_t deep = last - kDeepAttempt;  // never reached by a separator of kDeepAttempt bytes or fewer
  do {
    if (StepBack<std::ptrdiff_t>(data, sep, last, at, index)) {
      return {static_cast<std::int32_t>(at), 0};
    }
    --at;
    if (index == deep && at >= index) {
      const std::ptrdiff_t rest = index + 1;
      const std::ptrdiff_t shared = SharedSuffixOf<V>(data + at + 1, sep + rest, rest);
      if (shared == rest) {
        return {static_cast<std::int32_t>(at - index), 0};
      }
      at -= shared + 1;  // below the byte that differs, examined afresh
      index = last;
    }
  } while ((index != last || at >= lowest) && at >= 0);
  return {kNoOccurrence, static_cast<std::int32_t>(at)};
}

// The rest of NearBackward's attempts where the byte `reach` below the
// highest last byte of a vector says it ends no occurrence: the text holds
// the last byte where no occurrence ends, as near misses of "abaab" do
// ("aaaaabaa" and a stray byte, over and over, meet 'b' every ten bytes,
// each an attempt that matched three bytes before it failed; two 'b's three
// bytes apart they meet only where the separator is). An occurrence ends
// only where the pair holds, and an attempt begun at a last byte where it
// does not fails within `reach` bytes: a vector with no such end and no last
// byte in its lowest `reach` lanes holds no occurrence and leaves the byte
// below it examined afresh. Otherwise the rule is followed byte by byte
// through the lane to decide (the highest end, or the vector's lowest
// byte), from a lane it examines afresh: one with no last byte within
// `reach` above it, whose attempts have all failed above it. Out of line:
// in NearBackward's loop, the pair's splat and lanes took the registers of
// its position and bounds, and searches over sparse "<br/>\r\n" fields took
// 1.1 times as long. Gives what FollowBack gives.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_STEP_NOINLINE Followed PairedNearBackward(const unsigned char* data, const unsigned char* sep,
                                                                    std::int32_t last, std::int32_t reach,
                                                                    std::int32_t i, std::int32_t stop,
                                                                    std::int32_t attempts) {
  const typename V::Vec lastByte = V::Broadcast(sep[last]);
  const typename V::Vec pairByte = V::Broadcast(sep[last - reach]);
  const typename V::Bits lowLanes = LanesBelow<V>(reach);
  while (i + 1 - stop >= V::kWidth && attempts < kNearAttempts) {
    const std::int32_t base = i + 1 - V::kWidth;
    const typename V::Bits lanes = MaskOf<V>(data + base, lastByte);
    if (lanes == 0) {
      i -= V::kWidth;
      continue;
    }
    const typename V::Bits ends = base >= reach ? lanes & MaskOf<V>(data + base - reach, pairByte) : lanes;
    const typename V::Bits low = lanes & lowLanes;
    if (ends == 0 && low == 0) {
      i = base - 1;
      continue;
    }
    if (attempts == 1 && V::kWidth - 1 - LastLane<V>(lanes) < kCrowdedGap) {
      break;  // as in NearBackward
    }
    ++attempts;
    const std::int32_t target = ends != 0 ? LastLane<V>(ends) : 0;
    std::int32_t from = ends != 0 ? target : LastLane<V>(low);
    // Shifted in two steps, since `from` may be the top lane. Masks of the
    // lanes above `from` made by LanesFrom, which branches on where the lane
    // lies, made these searches take 1.06 times as long.
    for (typename V::Bits above = 0;
         (above = (lanes >> (from * V::kBitsPerByte) >> V::kBitsPerByte) & lowLanes) != 0;) {
      from += 1 + LastLane<V>(above);
    }
    const Followed followed = FollowBack<V>(data, sep, last, base + from, base + target);
    if (followed.found != kNoOccurrence) {
      return followed;
    }
    i = followed.next;
  }
  return {kNoOccurrence, i};
}

// The mirror of NearForward: attempts begin at the separator's last byte,
// and the rule is followed only through vectors where the last byte and
// the byte NearPairReach bytes below it may end an occurrence, or where an
// attempt may run on below the vector. Gives the occurrence's first byte,
// or kNoOccurrence with *resume on the next byte to examine afresh (-1 when
// none is left).
template <class V>
PLIMOX_SCAN_TARGET std::int32_t NearBackward(const unsigned char* data, std::int32_t length, const unsigned char* sep,
                                             std::int32_t sepLength, std::int32_t end, std::int32_t* resume) {
  const std::int32_t last = sepLength - 1;
  const typename V::Vec lastByte = V::Broadcast(sep[last]);
  // As forwards: where the vector above `end` is crowded with the last byte
  // (as ProbeCrowded counts, a quarter of its bytes), the front door's byte
  // loop has come down through crowded text to here, and the byte loop below
  // takes over at once, with no attempts, for kCrowdedTail bytes only: a
  // whole near loop more made walks over fields of 200 to 400 bytes of "\n-"
  // take 1.3 to 1.6 times as long. The test is in every search that reaches
  // the engine, so it is one vector's load and count. Unlike forwards, the
  // crowd goes to the byte loop whatever pairs the separator has: walks
  // back over near misses of "abaab", whose fields are half as long as
  // forwards, took 1.04 to 1.08 times as long when a pair of its rarest
  // value alone (ClearTwinAhead's) was screened here, or after the attempts.
  const bool crowded = length - end >= V::kWidth && V::PopCount(MaskOf<V>(data + end, lastByte)) * kProbe >=
                                                        std::int64_t{kCrowdedProbe} * V::kWidth * V::kBitsPerByte;
  const std::int32_t stop = end > kNearSpan ? end - kNearSpan : 0;
  const std::int32_t reach = NearPairReach(sep, last);
  std::int32_t i = end - 1;
  for (std::int32_t attempts = crowded ? kNearAttempts : 0; i + 1 - stop >= V::kWidth && attempts < kNearAttempts;) {
    const std::int32_t base = i + 1 - V::kWidth;
    const typename V::Bits lanes = MaskOf<V>(data + base, lastByte);
    if (lanes == 0) {
      i -= V::kWidth;
      continue;
    }
    // Most often the highest last byte is the occurrence's (sparse text),
    // and one byte's compare says the attempt may succeed there; otherwise
    // PairedNearBackward takes the rest.
    const std::int32_t top = base + LastLane<V>(lanes);
    if (top >= reach && data[top - reach] != sep[last - reach]) {
      const Followed rest = PairedNearBackward<V>(data, sep, last, reach, i, stop, attempts);
      if (rest.found != kNoOccurrence) {
        return rest.found;
      }
      i = rest.next;
      break;
    }
    // As forwards: a second attempt within a few bytes below the first,
    // which failed, says the text is crowded with the last byte, and the
    // byte loop below takes the attempts as they come.
    if (attempts == 1 && i - top < kCrowdedGap) {
      break;
    }
    ++attempts;
    const Followed followed = FollowBack<V>(data, sep, last, top, top);
    if (followed.found != kNoOccurrence) {
      return followed.found;
    }
    i = followed.next;
  }
  const std::int32_t nearLoop = crowded ? kCrowdedTail : NearLoopOf(sepLength);
  // The byte loop after the attempts is BackwardPlain's, two bytes an
  // iteration: a long separator's near loop covers a source of a kilobyte
  // whole, and the probe's loop of a byte an iteration took up to 1.7
  // times the plain loop's time there, by where it fell in the fetch lines.
  if (end - 1 - i < nearLoop && i >= 0) {
    Backward st = {data, end, sep, sepLength, i, kNoOccurrence, false};
    BackwardPlain<V>(st, i, last, end - nearLoop);
    if (st.found != kNoOccurrence) {
      return st.found;
    }
    i = st.pos;
  }
  *resume = i;
  return kNoOccurrence;
}

// The mirror of SeveralBytesNextEnd.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_STEP_NOINLINE std::int32_t SeveralBytesPreviousStart(ByteSpan source, ByteSpan separator,
                                                                               std::int32_t end) {
  if (LongUniform(separator)) {
    Backward st = {BytesOf(source.data), source.length, BytesOf(separator.data), separator.length, end - 1,
                   kNoOccurrence,        false};
    BackwardUniform<V>(st);
    return st.found;
  }
  std::int32_t top = end - 1;
  const std::int32_t near =
      NearBackward<V>(BytesOf(source.data), source.length, BytesOf(separator.data), separator.length, end, &top);
  if (near != kNoOccurrence || top < 0) {
    return near;
  }
  Backward st = {BytesOf(source.data), source.length, BytesOf(separator.data), separator.length, top,
                 kNoOccurrence,        false};
  // A longer separator of one byte repeated took BackwardUniform above.
  if (separator.length <= kLongFilterAbove && OneByteRepeated(st.sep, separator.length)) {
    BackwardUniform<V>(st);
    return st.found;
  }
  // As forwards: too few bytes below for the filter's setup to pay, and a
  // first stretch of the byte loop where the pair crowds the bytes below.
  const std::int32_t last = separator.length - 1;
  if (top + 1 < FilterFrom(separator.length)) {
    BackwardPlain<V>(st, top, last, 0);
    return st.found;
  }
  const Pair pair = RarePair(st.sep, separator.length);
  Filter<V> filter = FilterOf<V>(st.sep, pair);
  if (PairCrowdsBelow<V>(st.data, top, separator.length, filter)) {
    if (const Pair twin = TwinPair(st.sep, separator.length, pair);
        twin.low >= 0 && !PairCrowdsBelow<V>(st.data, top, separator.length, FilterOf<V>(st.sep, twin))) {
      filter = FilterOf<V>(st.sep, twin);
    } else {
      BackwardPlain<V>(st, top, last, top - kFirstStretch);
      if (st.done) {
        return st.found;
      }
      if (st.pos + 1 < FilterFrom(separator.length)) {
        BackwardPlain<V>(st, st.pos, last, 0);
        return st.found;
      }
    }
  }
  BackwardMatches<V>(st, filter);
  return st.found;
}

template <class V>
PLIMOX_SCAN_TARGET std::int32_t PreviousOccurrenceStart(ByteSpan source, ByteSpan separator, std::int32_t end) {
  if (TooShort<V>(end, separator)) {
    return kScanSerial.previousOccurrenceStart(source, separator, end);
  }
  if (separator.length == 1) {
    return PreviousByteStart<V>(BytesOf(source.data), static_cast<unsigned char>(separator.data[0]), end - 1);
  }
  return SeveralBytesPreviousStart<V>(source, separator, end);
}

}  // namespace plimox::scan_kernel
