/*
 * Measures what the field methods are compared with: three ways of going through a text by
 * separator, and one pass that does nothing but load bytes. The three do not answer the same
 * question: two take any substring match, while the memchr loop follows the plain loop's restart
 * rule, and the find split returns fields rather than separators. Their results can therefore
 * differ on the same input. The separator must hold at least one byte. The read pass picks its
 * loop by architecture at compile time and, on x86, by processor at run time.
 */
#include "bench/baselines.h"

#if defined(__x86_64__) || defined(__i386__)
#define BENCH_READ_X86 1
#include <emmintrin.h>
#include <immintrin.h>
#elif defined(__aarch64__)
#define BENCH_READ_NEON 1
#include <arm_neon.h>
#endif

#include <cstring>

#include "bench/sink.h"
#include "standin_host/fast_strings.h"
#include "standin_host/standin_host.h"

namespace bench {
namespace {

#if BENCH_READ_X86
// The vector loads take the bytes as vector pointers.
// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
__attribute__((target("avx2"))) std::uint32_t ReadOnlyAvx2(std::string_view text) {
  const char* data = text.data();
  // Rounds down to whole 128-byte steps, so the loop needs no tail: of 300 bytes it reads 256, and
  // a text under 128 bytes gives 0.
  const std::size_t length = text.size() & ~std::size_t{127};
  __m256i a = _mm256_setzero_si256();
  // Four accumulators keep four independent xor chains, so a load's result need not wait for the
  // one before it.
  __m256i b = a;
  __m256i c = a;
  __m256i d = a;
  for (std::size_t i = 0; i < length; i += 128) {
    a = _mm256_xor_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)));
    b = _mm256_xor_si256(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32)));
    c = _mm256_xor_si256(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 64)));
    d = _mm256_xor_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 96)));
  }
  const __m256i all = _mm256_xor_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d));
  const __m128i half = _mm_xor_si128(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
  // The value only makes the loads needed. It is no checksum to compare across paths: a 64-byte
  // text is skipped whole here but read in full by the SSE2 loop.
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(half));
}

// The attribute lets a 32-bit build that does not assume SSE2 use it here.
__attribute__((target("sse2"))) std::uint32_t ReadOnlySse2(std::string_view text) {
  const char* data = text.data();
  const std::size_t length = text.size() & ~std::size_t{63};
  __m128i a = _mm_setzero_si128();
  __m128i b = a;
  __m128i c = a;
  __m128i d = a;
  for (std::size_t i = 0; i < length; i += 64) {
    a = _mm_xor_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
    b = _mm_xor_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16)));
    c = _mm_xor_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 32)));
    d = _mm_xor_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 48)));
  }
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d))));
}
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
#elif BENCH_READ_NEON
std::uint32_t ReadOnlyNeon(std::string_view text) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());  // NOLINT: bytes as unsigned
  const std::size_t length = text.size() & ~std::size_t{63};
  uint8x16_t a = vdupq_n_u8(0);
  uint8x16_t b = a;
  uint8x16_t c = a;
  uint8x16_t d = a;
  for (std::size_t i = 0; i < length; i += 64) {
    a = veorq_u8(a, vld1q_u8(data + i));
    b = veorq_u8(b, vld1q_u8(data + i + 16));
    c = veorq_u8(c, vld1q_u8(data + i + 32));
    d = veorq_u8(d, vld1q_u8(data + i + 48));
  }
  return vgetq_lane_u32(vreinterpretq_u32_u8(veorq_u8(veorq_u8(a, b), veorq_u8(c, d))), 0);
}
#endif

}  // namespace

std::int64_t MemmemCount(std::string_view text, std::string_view sep) {
#if defined(__GLIBC__)
  std::int64_t count = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (const void* hit = memmem(at, static_cast<std::size_t>(end - at), sep.data(), sep.size())) {
    ++count;
    // Resuming after the whole hit keeps matches from overlapping: "aa" in "aaaa" counts 2, not 3.
    at = static_cast<const char*>(hit) + sep.size();
  }
  return count;
#else
  (void)text;
  (void)sep;
  // No real count is negative, so -1 marks the platforms where kHaveMemmem is false.
  return -1;
#endif
}

std::int64_t MemchrLoopCount(std::string_view text, std::string_view sep) {
  const char* data = text.data();
  const std::size_t length = text.size();
  std::int64_t count = 0;
  std::size_t pos = 0;
  while (pos < length) {
    const void* hit = std::memchr(data + pos, sep[0], length - pos);
    if (hit == nullptr) {
      break;
    }
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    std::size_t k = 1;
    while (k < sep.size() && at + k < length && data[at + k] == sep[k]) {
      ++k;
    }
    if (k == sep.size()) {
      ++count;
      pos = at + k;
    } else {
      // The byte that differed is skipped too, as in the plain loop. With "ab" in "aab", the first
      // 'a' fails on the second, pos becomes 2 and the count is 0, though memmem finds 1. When the
      // text ends inside a match, pos lands one past length and the loop ends.
      pos = at + k + 1;
    }
  }
  return count;
}

std::int64_t FindSplitCount(std::string_view text, std::string_view sep) {
  std::int64_t fields = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    // The same copy a walk's field gets: a host string, from the fast mode's
    // store, so that the ratio is the search's and not two allocators'.
    HostString field =
        standin::NewFastString(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start),
                               standin::kFreshStringTag);
    Sink(field->buffer);
    standin::DropFastString(field);
    ++fields;
    // Tested after the field is counted, so the piece behind the last separator counts even when
    // empty: "a,b," gives 3 and an empty text gives 1.
    if (at == std::string_view::npos) {
      return fields;
    }
    // This may equal text.size(), which find and substr both accept; the next field is then empty.
    start = at + sep.size();
  }
}

// The widest plain read this processor has: the ceiling must not be lower
// than what the module's widest engine could reach.
std::uint32_t ReadOnly(std::string_view text) {
#if BENCH_READ_X86
  // Asked once, at the first call. The AVX2 loop is built for that instruction set whatever the
  // build's flags, so it may run only where this holds.
  static const bool kAvx2 = __builtin_cpu_supports("avx2");
  return kAvx2 ? ReadOnlyAvx2(text) : ReadOnlySse2(text);
#elif BENCH_READ_NEON
  return ReadOnlyNeon(text);
#else
  std::uint32_t all = 0;
  for (const char c : text) {
    // Without the cast, a signed char from 0x80 up would extend its sign into the upper 24 bits.
    all ^= static_cast<unsigned char>(c);
  }
  return all;
#endif
}

}  // namespace bench
