// The SSE2 engine: 16-byte registers, taken two at a time. Every x86 and x86-64 processor the module
// supports has SSE2, so this engine needs no check at run time; the target
// attribute lets a 32-bit build that does not assume SSE2 elsewhere use it
// here.
#include "fields/scan_engines.h"

#if PLIMOX_SCAN_X86

#include <emmintrin.h>

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#define PLIMOX_SCAN_TARGET
#else
#define PLIMOX_SCAN_TARGET __attribute__((target("sse2")))
#endif

namespace plimox {
namespace {

// Two 16-byte registers make one 32-byte vector: a block then holds as many
// bytes as AVX2's, so the per-block work of the scan (a mask, a test, a
// branch) is spread over twice the bytes, and the masks still fit 32 bits.
struct Sse2 {
  static constexpr std::int32_t kWidth = 32;
  static constexpr std::int32_t kBitsPerByte = 1;
  struct Vec {
    __m128i low;
    __m128i high;
  };
  using Bits = std::uint32_t;

  PLIMOX_SCAN_TARGET static __m128i Load16(const unsigned char* p) {
    // An unaligned load: the intrinsic takes a vector pointer.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  }

  // SSE2 has no byte lookup across lanes.
  static constexpr bool kMoves = false;

  PLIMOX_SCAN_TARGET static Vec Load(const unsigned char* p) { return {Load16(p), Load16(p + 16)}; }

  PLIMOX_SCAN_TARGET static Vec Broadcast(unsigned char byte) {
    const __m128i splat = _mm_set1_epi8(static_cast<char>(byte));
    return {splat, splat};
  }

  PLIMOX_SCAN_TARGET static Vec Equal(Vec a, Vec b) {
    return {_mm_cmpeq_epi8(a.low, b.low), _mm_cmpeq_epi8(a.high, b.high)};
  }

  PLIMOX_SCAN_TARGET static Vec And(Vec a, Vec b) {
    return {_mm_and_si128(a.low, b.low), _mm_and_si128(a.high, b.high)};
  }
  PLIMOX_SCAN_TARGET static Vec Or(Vec a, Vec b) { return {_mm_or_si128(a.low, b.low), _mm_or_si128(a.high, b.high)}; }

  PLIMOX_SCAN_TARGET static Bits MoveMask(Vec v) {
    return static_cast<Bits>(_mm_movemask_epi8(v.low)) | (static_cast<Bits>(_mm_movemask_epi8(v.high)) << 16U);
  }

  // Equal bytes compare to -1: subtracting them counts in each lane (at most
  // 8 a chunk in each of the two counters here, whose sum must stay within a
  // byte), and the sum of absolute differences adds the lanes. Two counters
  // keep two subtractions in flight.
  template <int kChunks = 1>
  PLIMOX_SCAN_TARGET static std::int64_t CountChunk(const unsigned char* p, Vec byte) {
    static_assert(kChunks >= 1 && 16 * kChunks <= 255);
    __m128i even = _mm_setzero_si128();
    __m128i odd = _mm_setzero_si128();
    for (int i = 0; i < 256 * kChunks; i += 32) {
      even = _mm_sub_epi8(even, _mm_cmpeq_epi8(Load16(p + i), byte.low));
      odd = _mm_sub_epi8(odd, _mm_cmpeq_epi8(Load16(p + i + 16), byte.high));
    }
    const __m128i sums = _mm_sad_epu8(_mm_add_epi8(even, odd), _mm_setzero_si128());
    return _mm_cvtsi128_si32(_mm_add_epi32(sums, _mm_unpackhi_epi64(sums, sums)));
  }

  // Without assuming POPCNT: the usual sum of bits in parallel, on a word of
  // pointer width.
  template <class Word>
  PLIMOX_SCAN_TARGET static std::int64_t PopCount(Word word) {
    constexpr Word kOnes = static_cast<Word>(~Word{0});
    word -= (word >> 1U) & (kOnes / 3);
    word = (word & (kOnes / 5)) + ((word >> 2U) & (kOnes / 5));
    word = (word + (word >> 4U)) & (kOnes / 17);
    return static_cast<std::int64_t>(static_cast<Word>(word * (kOnes / 255)) >> (sizeof(Word) * 8 - 8));
  }
};

}  // namespace
}  // namespace plimox

#include "fields/scan_kernel.h"

namespace plimox {

const ScanEngine kScanSse2 = {"sse2", scan_kernel::NextOccurrenceEnd<Sse2>, scan_kernel::NthOccurrenceEnd<Sse2>,
                              scan_kernel::PreviousOccurrenceStart<Sse2>, scan_kernel::CountOccurrences<Sse2>};

}  // namespace plimox

#endif  // PLIMOX_SCAN_X86
