// The vector form of SeparatorScan, written once over a vector type `V` and
// instantiated by each vector engine (separator_scan_sse2.cpp, _avx2.cpp).
//
// Before including this header an engine defines PLIMOX_SCAN_TARGET (the
// instruction set its functions may use) and a type V, local to its file, with:
//   kWidth                    bytes per vector (at most 32)
//   Splat Broadcast(byte)     the byte in every lane
//   Mask(p, splat)            bit i set where p[i] equals the byte, i < kWidth
//   Mask64(p, splat)          the same over 64 bytes
//   CountChunk(p, splat)      how many of the kChunk bytes at p equal the byte
//   PopCount(mask)
// Since V is local to its file, every instantiation here is too: engines built
// for different instruction sets never share a function.
//
// Why the answers are the reference's. The byte loop's match position is 0
// wherever a scan starts, just after an occurrence, and just after a byte that
// failed a partial match. From such a position, a byte that differs from the
// separator's first byte leaves it 0. So the engines skip, many at a time,
// bytes that cannot start an attempt, and from each candidate apply the rule
// byte by byte until the attempt completes or fails; matching resumes only
// past the byte that ended it, where the position is 0 again. Backwards the
// same holds with the separator's last byte. Two-byte separators have a
// branch-free form of the same rule, explained at ForwardTwo.
//
// No load reaches outside the source: a whole vector (or chunk, or 64-byte
// step) is loaded only where it fits, the last vector of a source is loaded so
// that it ends with the source and backwards the first so that it starts with
// it (the bytes outside the scan masked off), and a source shorter than one
// vector is scanned byte by byte.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "fields/separator_scan.h"

#ifndef PLIMOX_SCAN_TARGET
#error "an engine defines PLIMOX_SCAN_TARGET before including fields/scan_kernel.h"
#endif

// The small steps below run once per candidate or per block: inlined into
// their loops whatever the compiler's estimate.
#if defined(_MSC_VER) && !defined(__clang__)
#define PLIMOX_SCAN_INLINE __forceinline
#else
#define PLIMOX_SCAN_INLINE inline __attribute__((always_inline))
#endif

namespace plimox::scan_kernel {

// One-byte separators are counted a whole chunk at a time; the chunk in
// which the wanted occurrence lies is then searched again block by block. A
// search for just the next occurrence (fewer than kBulkFrom to go) skips the
// chunks, since that occurrence is most likely in the first bytes.
inline constexpr std::int32_t kChunk = 256;
inline constexpr std::int64_t kBulkFrom = 2;
inline constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// A forward scan in progress. The match position is 0 at `pos`.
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

template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE void Found(Forward& st, std::int32_t end) {
  ++st.found;
  st.lastEnd = end;
  st.pos = end;
  st.done = st.found == st.limit;
}

// The rule byte by byte from st.pos to the end of the source.
template <class V>
PLIMOX_SCAN_TARGET void SerialForward(Forward& st) {
  std::int32_t matched = 0;
  for (std::int32_t i = st.pos; i < st.length; ++i) {
    if (st.data[i] == st.sep[matched]) {
      if (++matched == st.sepLength) {
        Found<V>(st, i + 1);
        if (st.done) {
          return;
        }
        matched = 0;
      }
    } else {
      matched = 0;
    }
  }
  st.pos = st.length;
  st.done = true;
}

// One attempt from a candidate p (data[p] is the separator's first byte and
// the match position is 0 there), by the rule: it ends with the occurrence or
// with the first byte that differs, and st.pos moves just past it.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE void Attempt(Forward& st, std::int32_t p) {
  std::int32_t k = 1;
  while (k < st.sepLength && p + k < st.length && st.data[p + k] == st.sep[k]) {
    ++k;
  }
  if (k == st.sepLength) {
    Found<V>(st, p + k);
  } else if (p + k >= st.length) {
    st.pos = st.length;  // a partial match at the end is field text
    st.done = true;
  } else {
    st.pos = p + k + 1;  // the differing byte is consumed with the attempt
  }
}

// The vector at or ending with st.pos's block: its first index and the bits
// of candidates at or after st.pos. False when the source is shorter than a
// vector.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE bool ForwardBlock(const Forward& st, typename V::Splat first, std::int32_t* base,
                                                        std::uint64_t* mask) {
  if (st.length - st.pos >= V::kWidth) {
    *base = st.pos;
    *mask = V::Mask(st.data + st.pos, first);
    return true;
  }
  if (st.length < V::kWidth) {
    return false;
  }
  *base = st.length - V::kWidth;
  *mask = V::Mask(st.data + *base, first) & (~std::uint64_t{0} << (st.pos - *base));
  return true;
}

// Separators of any length: candidates by their first byte, each tried by the
// rule.
template <class V>
PLIMOX_SCAN_TARGET void ForwardCandidates(Forward& st) {
  const typename V::Splat first = V::Broadcast(st.sep[0]);
  while (!st.done && st.pos < st.length) {
    std::int32_t base = 0;
    std::uint64_t mask = 0;
    if (!ForwardBlock<V>(st, first, &base, &mask)) {
      SerialForward<V>(st);
      return;
    }
    const std::int32_t blockEnd = base + V::kWidth;
    while (mask != 0) {
      Attempt<V>(st, base + std::countr_zero(mask));
      if (st.done || st.pos >= blockEnd) {
        break;
      }
      mask &= ~std::uint64_t{0} << (st.pos - base);
    }
    if (!st.done && st.pos < blockEnd) {
      st.pos = blockEnd;  // no candidate left in this block
    }
  }
}

// The index of the n-th (from 1) set bit of mask, which has at least n.
template <class V>
PLIMOX_SCAN_TARGET PLIMOX_SCAN_INLINE std::int32_t NthBit(std::uint64_t mask, std::int64_t n) {
  for (; n > 1; --n) {
    mask &= mask - 1;
  }
  return std::countr_zero(mask);
}

// One-byte separators: every equal byte is an occurrence, so whole chunks are
// counted at once and only the block holding the limit is searched bit by bit.
template <class V>
PLIMOX_SCAN_TARGET void ForwardOne(Forward& st) {
  const typename V::Splat sep = V::Broadcast(st.sep[0]);
  while (st.length - st.pos >= kChunk && st.limit - st.found >= kBulkFrom) {
    const std::int64_t count = V::CountChunk(st.data + st.pos, sep);
    if (st.found + count >= st.limit) {
      break;  // the limit lies in this chunk
    }
    st.found += count;
    st.pos += kChunk;
  }
  while (st.pos < st.length) {
    std::int32_t base = 0;
    std::uint64_t mask = 0;
    if (!ForwardBlock<V>(st, sep, &base, &mask)) {
      SerialForward<V>(st);
      return;
    }
    const std::int64_t count = V::PopCount(mask);
    if (st.found + count >= st.limit) {
      const std::int32_t at = base + NthBit<V>(mask, st.limit - st.found);
      st.found = st.limit - 1;
      Found<V>(st, at + 1);
      return;
    }
    st.found += count;
    st.pos = base + V::kWidth;
  }
  st.done = true;
}

// Two-byte separators, 64 bytes per step without a branch per candidate. In a
// run of bytes equal to the first byte, attempts begin at the run's first
// byte and every second byte after it: each attempt takes two bytes, whether
// the second completes it or not, and a byte other than the first byte always
// leaves the position 0. An attempt is an occurrence where the byte after it
// is the second byte. `carry` is 1 when an attempt began on the last byte of
// the previous step, taking the first byte of this one.
template <class V>
PLIMOX_SCAN_TARGET void ForwardTwo(Forward& st) {
  constexpr std::uint64_t kEven = 0x5555555555555555ULL;
  const typename V::Splat first = V::Broadcast(st.sep[0]);
  const typename V::Splat second = V::Broadcast(st.sep[1]);
  std::uint64_t carry = 0;
  // Each step reads the 64 bytes at pos and the byte after them.
  while (st.length - st.pos > 64) {
    const std::uint64_t firsts = V::Mask64(st.data + st.pos, first) & ~carry;
    const std::uint64_t seconds = V::Mask64(st.data + st.pos + 1, second);
    const std::uint64_t runStarts = firsts & ~(firsts << 1);
    // Adding a run's first bit carries through the run and clears it: the
    // runs that begin on an even bit are the first bytes the sum cleared.
    const std::uint64_t evenRuns = firsts & ~(firsts + (runStarts & kEven));
    const std::uint64_t oddRuns = firsts & ~evenRuns;
    const std::uint64_t attempts = (evenRuns & kEven) | (oddRuns & ~kEven);
    const std::uint64_t occurrences = attempts & seconds;
    const std::int64_t count = V::PopCount(occurrences);
    if (st.found + count >= st.limit) {
      const std::int32_t at = st.pos + NthBit<V>(occurrences, st.limit - st.found);
      st.found = st.limit - 1;
      Found<V>(st, at + 2);
      return;
    }
    st.found += count;
    carry = attempts >> 63;
    st.pos += 64;
  }
  // An attempt from the last byte of the last step took the byte at pos.
  st.pos += static_cast<std::int32_t>(carry);
}

template <class V>
PLIMOX_SCAN_TARGET void RunForward(Forward& st) {
  if (st.sepLength == 1) {
    ForwardOne<V>(st);
    return;
  }
  if (st.sepLength == 2) {
    ForwardTwo<V>(st);
  }
  ForwardCandidates<V>(st);
}

// Bytes compare as unsigned values; char and unsigned char may alias each other.
inline const unsigned char* BytesOf(const char* text) {
  return reinterpret_cast<const unsigned char*>(text);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

inline Forward Start(ByteSpan source, ByteSpan separator, std::int32_t start, std::int64_t limit) {
  return {BytesOf(source.data), source.length, BytesOf(separator.data), separator.length, start, limit, 0,
          kNoOccurrence,        false};
}

// The next occurrence of a one-byte separator: the first equal byte.
template <class V>
PLIMOX_SCAN_TARGET std::int32_t NextByteEnd(const unsigned char* data, std::int32_t length, unsigned char byte,
                                            std::int32_t pos) {
  const typename V::Splat splat = V::Broadcast(byte);
  for (; length - pos >= V::kWidth; pos += V::kWidth) {
    const std::uint64_t mask = V::Mask(data + pos, splat);
    if (mask != 0) {
      return pos + std::countr_zero(mask) + 1;
    }
  }
  if (pos == length) {
    return kNoOccurrence;
  }
  if (length >= V::kWidth) {
    const std::int32_t base = length - V::kWidth;
    const std::uint64_t mask = V::Mask(data + base, splat) >> (pos - base);
    return mask != 0 ? pos + std::countr_zero(mask) + 1 : kNoOccurrence;
  }
  for (; pos < length; ++pos) {
    if (data[pos] == byte) {
      return pos + 1;
    }
  }
  return kNoOccurrence;
}

template <class V>
PLIMOX_SCAN_TARGET std::int32_t NextOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int32_t start) {
  if (separator.length == 1) {
    return NextByteEnd<V>(BytesOf(source.data), source.length, static_cast<unsigned char>(separator.data[0]), start);
  }
  Forward st = Start(source, separator, start, 1);
  RunForward<V>(st);
  return st.found == 1 ? st.lastEnd : kNoOccurrence;
}

template <class V>
PLIMOX_SCAN_TARGET std::int32_t NthOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int64_t count) {
  Forward st = Start(source, separator, 0, count);
  RunForward<V>(st);
  return st.found == count ? st.lastEnd : kNoOccurrence;
}

template <class V>
PLIMOX_SCAN_TARGET std::int64_t CountOccurrences(ByteSpan source, ByteSpan separator) {
  Forward st = Start(source, separator, 0, kNoLimit);
  RunForward<V>(st);
  return st.found;
}

// The backward rule byte by byte from index pos down, the match index at the
// separator's last byte.
template <class V>
PLIMOX_SCAN_TARGET std::int32_t SerialBackward(const unsigned char* data, const unsigned char* sep,
                                               std::int32_t sepLength, std::int32_t pos) {
  std::int32_t matchIndex = sepLength - 1;
  for (std::int32_t i = pos; i >= 0; --i) {
    if (data[i] == sep[matchIndex]) {
      if (--matchIndex < 0) {
        return i;
      }
    } else {
      matchIndex = sepLength - 1;
    }
  }
  return kNoOccurrence;
}

// The previous occurrence of a one-byte separator: the last equal byte
// before pos + 1.
template <class V>
PLIMOX_SCAN_TARGET std::int32_t PreviousByteStart(const unsigned char* data, std::int32_t length, unsigned char byte,
                                                  std::int32_t pos) {
  const typename V::Splat splat = V::Broadcast(byte);
  for (; pos + 1 >= V::kWidth; pos -= V::kWidth) {
    const std::uint64_t mask = V::Mask(data + pos + 1 - V::kWidth, splat);
    if (mask != 0) {
      return pos + 1 - V::kWidth + 63 - std::countl_zero(mask);
    }
  }
  if (pos < 0) {
    return kNoOccurrence;
  }
  if (length >= V::kWidth) {
    const std::uint64_t mask = V::Mask(data, splat) & ((std::uint64_t{1} << (pos + 1)) - 1);
    return mask != 0 ? 63 - std::countl_zero(mask) : kNoOccurrence;
  }
  for (; pos >= 0; --pos) {
    if (data[pos] == byte) {
      return pos;
    }
  }
  return kNoOccurrence;
}

// Backwards: candidates by the separator's last byte, nearest first, each
// tried by the rule towards the start; the byte that ends a failed attempt is
// consumed with it.
template <class V>
PLIMOX_SCAN_TARGET std::int32_t PreviousOccurrenceStart(ByteSpan source, ByteSpan separator, std::int32_t end) {
  const unsigned char* data = BytesOf(source.data);
  const unsigned char* sep = BytesOf(separator.data);
  const std::int32_t sepLength = separator.length;
  if (sepLength == 1) {
    return PreviousByteStart<V>(data, source.length, sep[0], end - 1);
  }
  const typename V::Splat last = V::Broadcast(sep[sepLength - 1]);
  std::int32_t pos = end - 1;  // the next byte to examine; the match index is at the last byte there
  while (pos >= 0) {
    std::int32_t base = 0;
    std::uint64_t mask = 0;
    if (pos + 1 >= V::kWidth) {
      base = pos + 1 - V::kWidth;
      mask = V::Mask(data + base, last);
    } else if (source.length >= V::kWidth) {
      mask = V::Mask(data, last) & ((std::uint64_t{1} << (pos + 1)) - 1);
    } else {
      return SerialBackward<V>(data, sep, sepLength, pos);
    }
    while (mask != 0) {
      const std::int32_t p = base + 63 - std::countl_zero(mask);
      std::int32_t k = 1;
      while (k < sepLength && p - k >= 0 && data[p - k] == sep[sepLength - 1 - k]) {
        ++k;
      }
      if (k == sepLength) {
        return p - k + 1;
      }
      if (p - k < 0) {
        return kNoOccurrence;
      }
      pos = p - k - 1;
      if (pos < base) {
        break;
      }
      mask &= (std::uint64_t{2} << (pos - base)) - 1;
    }
    if (pos >= base) {
      pos = base - 1;  // no candidate left in this block
    }
  }
  return kNoOccurrence;
}

}  // namespace plimox::scan_kernel
