// Every search of every engine hands the vector registers back as a caller
// built without AVX expects them: with the upper halves of the YMM registers
// clear. Where a search leaves them in use, every SSE instruction the caller
// runs afterwards pays for it (the SSE2 engine's own count took five times
// as long on an AMD machine), which no answer shows. XGETBV with ECX = 1
// says which register state is in use; where the processor cannot say, or
// no engine here uses YMM, there is nothing to check.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fields/scan_engines.h"
#include "fields/separator_scan.h"
#include "standin_host/standin_host.h"

#if PLIMOX_SCAN_X86 && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define PLIMOX_TEST_XINUSE 1
#else
#define PLIMOX_TEST_XINUSE 0
#endif

namespace plimox_test {
namespace {

using plimox::ByteSpan;
using plimox::ScanEngine;

#if PLIMOX_TEST_XINUSE

constexpr std::uint64_t kYmmInUse = 1U << 2;

bool ProcessorTellsStateInUse() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  return __get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx) != 0 && (eax & (1U << 2)) != 0;
}

__attribute__((target("xsave"))) std::uint64_t StateInUse() { return _xgetbv(1); }

__attribute__((target("avx"))) void ClearUpperHalves() { _mm256_zeroupper(); }

ByteSpan SpanOf(const std::string& text) { return {text.data(), static_cast<std::int32_t>(text.size())}; }

std::string Repeated(const std::string& piece, std::size_t size) {
  std::string text;
  while (text.size() < size) {
    text += piece;
  }
  text.resize(size);
  return text;
}

// Sources that take each engine through its strategies: runs, periodic
// text, near misses, dense and sparse separators, a long rule line.
struct Case {
  std::string source;
  std::string separator;
};

std::vector<Case> Cases() {
  constexpr std::size_t kSize = 70000;
  std::string sparse = Repeated("the quick brown fox jumps over the lazy dog ", kSize);
  sparse[kSize / 2] = '|';
  return {
      {std::string(kSize, 'a'), "ab"},
      {std::string(kSize, 'a'), "aab"},
      {std::string(kSize, 'a'), ","},
      {std::string(kSize, '-'), "----------------"},
      {std::string(kSize, '-'), "--------------------"},
      {Repeated("aaaabaaXaabaab", kSize), "abaab"},
      {Repeated("\n-\n-\n-\n-\n-\n-\n--", kSize), "\n--"},
      {Repeated("abcabcabx", kSize), "abcabcabc"},
      {Repeated("a,b,", kSize), ","},
      {Repeated("ab,cd,", kSize), ",c"},
      {Repeated("xy\r\n\r\n", kSize), "\r\n\r\n"},
      {sparse, "|"},
      {sparse, "fox jumps"},
      {sparse, "lazy dogs"},
  };
}

TEST(ScanVectorState, EverySearchReturnsWithTheUpperHalvesClear) {
  if (!ProcessorTellsStateInUse()) {
    GTEST_SKIP() << "this processor does not say which register state is in use";
  }
  if (!plimox::ProcessorRunsAvx2()) {
    GTEST_SKIP() << "no engine here uses the YMM registers";
  }
  ClearUpperHalves();
  if ((StateInUse() & kYmmInUse) != 0) {
    GTEST_SKIP() << "this processor reports the YMM state in use even when clear";
  }
  const std::vector<Case> cases = Cases();
  for (const ScanEngine* engine : plimox::ScanEnginesHere()) {
    for (const Case& c : cases) {
      const ByteSpan source = SpanOf(c.source);
      const ByteSpan separator = SpanOf(c.separator);
      const std::string label = std::string(engine->name) + " over \"" + standin::Escape(c.source.substr(0, 16)) +
                                "...\" with \"" + standin::Escape(c.separator) + "\"";
      // Each search from a clear state, the state read straight after it.
      ClearUpperHalves();
      engine->countOccurrences(source, separator);
      EXPECT_EQ(StateInUse() & kYmmInUse, 0U) << "count, " << label;
      for (const std::int64_t n : {std::int64_t{1}, std::int64_t{3}, std::int64_t{1000}}) {
        ClearUpperHalves();
        engine->nthOccurrenceEnd(source, separator, n);
        EXPECT_EQ(StateInUse() & kYmmInUse, 0U) << "occurrence " << n << ", " << label;
      }
      for (const std::int32_t at : {0, 7, source.length / 3}) {
        ClearUpperHalves();
        engine->nextOccurrenceEnd(source, separator, at);
        EXPECT_EQ(StateInUse() & kYmmInUse, 0U) << "next from " << at << ", " << label;
        ClearUpperHalves();
        engine->previousOccurrenceStart(source, separator, source.length - at);
        EXPECT_EQ(StateInUse() & kYmmInUse, 0U) << "previous from " << source.length - at << ", " << label;
      }
    }
  }
}

#else

TEST(ScanVectorState, EverySearchReturnsWithTheUpperHalvesClear) {
  GTEST_SKIP() << "no YMM registers on this build's processor";
}

#endif

}  // namespace
}  // namespace plimox_test
