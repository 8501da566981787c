// The AVX2 engine: 32-byte vectors, with POPCNT and TZCNT. Only chosen where
// ProcessorRunsAvx2 says so; the instructions are enabled for these functions
// alone, so nothing else in the module depends on them.
#include "fields/scan_engines.h"

#if PLIMOX_SCAN_X86

#include <immintrin.h>

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define PLIMOX_SCAN_TARGET
#else
#define PLIMOX_SCAN_TARGET __attribute__((target("avx2,popcnt,bmi")))
#endif

namespace plimox {
namespace {

struct Avx2 {
  static constexpr std::int32_t kWidth = 32;
  static constexpr std::int32_t kBitsPerByte = 1;
  using Vec = __m256i;
  using Bits = std::uint32_t;

  PLIMOX_SCAN_TARGET static Vec Load(const unsigned char* p) {
    // An unaligned load: the intrinsic takes a vector pointer.
    return _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(p));  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  }

  PLIMOX_SCAN_TARGET static Vec Broadcast(unsigned char byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
  PLIMOX_SCAN_TARGET static Vec Equal(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  PLIMOX_SCAN_TARGET static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  PLIMOX_SCAN_TARGET static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  PLIMOX_SCAN_TARGET static Bits MoveMask(Vec v) { return static_cast<Bits>(_mm256_movemask_epi8(v)); }

  // Equal bytes compare to -1: subtracting them counts in each lane (at most
  // 4 a chunk in each of the two counters here, whose sum must stay within a
  // byte), and the sum of absolute differences adds the lanes. Two counters
  // keep two subtractions in flight.
  template <int kChunks = 1>
  PLIMOX_SCAN_TARGET static std::int64_t CountChunk(const unsigned char* p, Vec byte) {
    static_assert(kChunks >= 1 && 8 * kChunks <= 255);
    __m256i even = _mm256_setzero_si256();
    __m256i odd = _mm256_setzero_si256();
    for (int i = 0; i < 256 * kChunks; i += 64) {
      even = _mm256_sub_epi8(even, _mm256_cmpeq_epi8(Load(p + i), byte));
      odd = _mm256_sub_epi8(odd, _mm256_cmpeq_epi8(Load(p + i + 32), byte));
    }
    const __m256i sums = _mm256_sad_epu8(_mm256_add_epi8(even, odd), _mm256_setzero_si256());
    const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return _mm_cvtsi128_si32(_mm_add_epi32(half, _mm_unpackhi_epi64(half, half)));
  }

  // The table's lookup is PSHUFB, which reads each index's low four bits.
  static constexpr bool kMoves = true;
  using Lanes = __m128i;
  PLIMOX_SCAN_TARGET static Lanes Positions(unsigned char m) { return _mm_set1_epi8(static_cast<char>(m)); }
  PLIMOX_SCAN_TARGET static Lanes EveryPosition(unsigned char n) {
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_and_si128(lanes, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)), lanes));
  }
  PLIMOX_SCAN_TARGET static Lanes Move(const unsigned char* table, Lanes at) {
    return _mm_shuffle_epi8(
        _mm_load_si128(reinterpret_cast<const __m128i*>(table)),  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        at);
  }
  PLIMOX_SCAN_TARGET static Lanes Record(Lanes record, Lanes at) { return _mm_alignr_epi8(at, record, 1); }
  // The mark is bit 6: doubling each byte moves it to the bit MOVMSKB reads.
  PLIMOX_SCAN_TARGET static std::uint32_t Completed(Lanes record) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_add_epi8(record, record)));
  }
  PLIMOX_SCAN_TARGET static std::int32_t PositionOf(Lanes at) { return _mm_cvtsi128_si32(at) & 0x0F; }
  PLIMOX_SCAN_TARGET static std::int32_t LaneOf(Lanes lanes, std::int32_t lane) {
    return _mm_cvtsi128_si32(_mm_shuffle_epi8(lanes, _mm_set1_epi8(static_cast<char>(lane)))) & 0xFF;
  }

  // VPSHUFB works within each 128-bit half, so a 256-bit register carries
  // two walks through the table, one in each half, for the cost of one.
  using Pair = __m256i;
  PLIMOX_SCAN_TARGET static Pair Join(Lanes low, Lanes high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  }
  PLIMOX_SCAN_TARGET static Lanes LowOf(Pair pair) { return _mm256_castsi256_si128(pair); }
  PLIMOX_SCAN_TARGET static Lanes HighOf(Pair pair) { return _mm256_extracti128_si256(pair, 1); }
  PLIMOX_SCAN_TARGET static Pair Move(const unsigned char* low, const unsigned char* high, Pair at) {
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): the intrinsics take vector pointers
    return _mm256_shuffle_epi8(Join(_mm_load_si128(reinterpret_cast<const __m128i*>(low)),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(high))),
                               at);
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  }
  // Positions are below 16 and marked bytes 0x40 or more, so the marked
  // lanes compare greater than 15, as -1, which the subtraction counts.
  PLIMOX_SCAN_TARGET static Pair Tally(Pair tally, Pair at) {
    return _mm256_sub_epi8(tally, _mm256_cmpgt_epi8(at, _mm256_set1_epi8(0x0F)));
  }

  template <class Word>
  PLIMOX_SCAN_TARGET static std::int64_t PopCount(Word word) {
    if constexpr (sizeof(Word) > 4) {
#if defined(_MSC_VER) && !defined(__clang__) && defined(_M_IX86)
      return __popcnt(static_cast<std::uint32_t>(word)) + __popcnt(static_cast<std::uint32_t>(word >> 32));
#elif defined(_MSC_VER) && !defined(__clang__)
      return static_cast<std::int64_t>(__popcnt64(word));
#else
      return __builtin_popcountll(word);
#endif
    } else {
#if defined(_MSC_VER) && !defined(__clang__)
      return __popcnt(word);
#else
      return __builtin_popcount(word);
#endif
    }
  }
};

}  // namespace

}  // namespace plimox

#include "fields/scan_kernel.h"

namespace plimox {
namespace {

// Each search hands the vector registers back with their upper halves clear,
// as code built without AVX expects of any call it makes. The compiler
// clears them before a function returns, but takes a call to a helper with
// a vector argument (FirstOther, LastOther) to leave them clear too, while
// the helper, having been handed them in use, leaves them so; a search that
// went through one came back with them in use. On this AMD machine every
// SSE instruction run after that, the host's and the SSE2 engine's, paid
// for them: the SSE2 engine's count over 64 KiB of 'a' against "ab" took
// 7.8 us after a call through this engine and 1.6 us before any.
template <auto search, typename... Args>
PLIMOX_SCAN_TARGET auto Cleared(Args... args) {
  const auto result = search(args...);
  _mm256_zeroupper();
  return result;
}

}  // namespace

const ScanEngine kScanAvx2 = {"avx2", Cleared<scan_kernel::NextOccurrenceEnd<Avx2>, ByteSpan, ByteSpan, std::int32_t>,
                              Cleared<scan_kernel::NthOccurrenceEnd<Avx2>, ByteSpan, ByteSpan, std::int64_t>,
                              Cleared<scan_kernel::PreviousOccurrenceStart<Avx2>, ByteSpan, ByteSpan, std::int32_t>,
                              Cleared<scan_kernel::CountOccurrences<Avx2>, ByteSpan, ByteSpan>};

}  // namespace plimox

#endif  // PLIMOX_SCAN_X86
