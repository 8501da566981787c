// The NEON engine: 16-byte vectors on 64-bit ARM. Every AArch64 processor has
// NEON (Advanced SIMD), so the build enables it everywhere and this engine
// needs no check at run time.
//
// NEON has no byte move-mask. MoveMask takes the compare result as eight
// 16-bit lanes and narrows each by a shift of 4 (vshrn_n_u16): bits 4 to 11 of
// a 16-bit lane are the high half of its first byte and the low half of its
// second, so the 64-bit result holds four bits per byte, in byte order. Bits
// 4i to 4i + 3 are byte i's: all four set where that byte compared true, all
// clear where it compared false. A lane is thus found by counting zero bits
// and dividing by four, and a population count is four times the number of
// true bytes.
#include "fields/scan_engines.h"

#if PLIMOX_SCAN_NEON

#include <arm_neon.h>

#include <bit>
#include <cstdint>

#define PLIMOX_SCAN_TARGET

namespace plimox {
namespace {

struct Neon {
  static constexpr std::int32_t kWidth = 16;
  static constexpr std::int32_t kBitsPerByte = 4;
  using Vec = uint8x16_t;
  using Bits = std::uint64_t;

  static Vec Load(const unsigned char* p) { return vld1q_u8(p); }
  static Vec Broadcast(unsigned char byte) { return vdupq_n_u8(byte); }
  static Vec Equal(Vec a, Vec b) { return vceqq_u8(a, b); }
  static Vec And(Vec a, Vec b) { return vandq_u8(a, b); }
  static Vec Or(Vec a, Vec b) { return vorrq_u8(a, b); }
  static Bits MoveMask(Vec v) { return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(v), 4)), 0); }

  // Equal bytes compare to 0xFF: subtracting them counts in each lane (at
  // most 8 a chunk in each of the two counters here, whose sum must stay
  // within a byte), and one add across the lanes sums them.
  template <int kChunks = 1>
  static std::int64_t CountChunk(const unsigned char* p, Vec byte) {
    static_assert(kChunks >= 1 && 16 * kChunks <= 255);
    uint8x16_t even = vdupq_n_u8(0);
    uint8x16_t odd = vdupq_n_u8(0);
    for (int i = 0; i < 256 * kChunks; i += 32) {
      even = vsubq_u8(even, vceqq_u8(Load(p + i), byte));
      odd = vsubq_u8(odd, vceqq_u8(Load(p + i + 16), byte));
    }
    return vaddlvq_u8(vaddq_u8(even, odd));
  }

  // No table for the stretches the filter loses. TBL would serve as its
  // lookup, but the only ARM timings this project has are emulated, and
  // there the table lost to the byte loop on every dense row; the byte loop
  // stays until a real core shows otherwise.
  static constexpr bool kMoves = false;

  // NEON's own count of bits per byte (CNT) on AArch64.
  template <class Word>
  static std::int64_t PopCount(Word word) {
    return std::popcount(word);
  }
};

}  // namespace
}  // namespace plimox

#include "fields/scan_kernel.h"

namespace plimox {

const ScanEngine kScanNeon = {"neon", scan_kernel::NextOccurrenceEnd<Neon>, scan_kernel::NthOccurrenceEnd<Neon>,
                              scan_kernel::PreviousOccurrenceStart<Neon>, scan_kernel::CountOccurrences<Neon>};

}  // namespace plimox

#endif  // PLIMOX_SCAN_NEON
