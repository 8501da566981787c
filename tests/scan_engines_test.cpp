// Every scan engine this processor runs must give exactly the byte loop's
// answers: the same occurrences forward from every start, backward from every
// end, the same n-th occurrence for every n, the same count, on sources of
// every length up to a few hundred bytes at every alignment. The sources come
// from small alphabets so that partial matches, failed attempts and runs of
// the separator's first byte are everywhere, across every vector boundary.
#include "fields/scan_engines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fields/separator_scan.h"
#include "standin_host/standin_host.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define PLIMOX_TEST_GUARD_PAGES 1
#else
#define PLIMOX_TEST_GUARD_PAGES 0
#endif

namespace plimox_test {
namespace {

using plimox::ByteSpan;
using plimox::kNoOccurrence;
using plimox::ScanEngine;

const ScanEngine& Reference() { return plimox::kScanSerial; }

std::vector<const ScanEngine*> FastEngines() {
  std::vector<const ScanEngine*> engines;
  for (const ScanEngine* engine : plimox::ScanEnginesHere()) {
    if (engine != &Reference()) {
      engines.push_back(engine);
    }
  }
  return engines;
}

ByteSpan SpanOf(const std::string& text) { return {text.data(), static_cast<std::int32_t>(text.size())}; }

// Compares one engine with the reference on one source, in every way a field
// method can ask: forward from each start, backward from each end, the n-th
// occurrence for every n up to one past the count, and the count.
void ExpectAgrees(const ScanEngine& engine, ByteSpan source, ByteSpan separator, const std::string& label) {
  const ScanEngine& reference = Reference();
  const std::int64_t count = reference.countOccurrences(source, separator);
  ASSERT_EQ(engine.countOccurrences(source, separator), count) << engine.name << " count, " << label;
  for (std::int32_t start = 0; start <= source.length; ++start) {
    ASSERT_EQ(engine.nextOccurrenceEnd(source, separator, start), reference.nextOccurrenceEnd(source, separator, start))
        << engine.name << " forward from " << start << ", " << label;
  }
  for (std::int32_t end = 1; end <= source.length; ++end) {
    ASSERT_EQ(engine.previousOccurrenceStart(source, separator, end),
              reference.previousOccurrenceStart(source, separator, end))
        << engine.name << " backward from " << end << ", " << label;
  }
  for (std::int64_t n = 1; n <= count + 1; ++n) {
    ASSERT_EQ(engine.nthOccurrenceEnd(source, separator, n), reference.nthOccurrenceEnd(source, separator, n))
        << engine.name << " occurrence " << n << ", " << label;
  }
}

// The source placed at `alignment` bytes into a buffer whose bytes around it
// are all separator bytes: an engine that used a byte outside the source
// would find an occurrence the reference does not.
void ExpectAllAgree(const std::string& source, const std::string& separator, std::size_t alignment) {
  std::string buffer(alignment, separator.back());
  buffer += source;
  buffer.append(64, separator.front());
  const ByteSpan placed = {buffer.data() + alignment, static_cast<std::int32_t>(source.size())};
  const std::string label = "source \"" + standin::Escape(source) + "\" separator \"" + standin::Escape(separator) +
                            "\" alignment " + std::to_string(alignment);
  for (const ScanEngine* engine : FastEngines()) {
    ExpectAgrees(*engine, placed, SpanOf(separator), label);
    if (::testing::Test::HasFatalFailure()) {
      return;
    }
  }
}

std::string RandomText(std::mt19937& random, const std::string& alphabet, std::size_t length) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(length, '\0');
  for (char& c : text) {
    c = alphabet[pick(random)];
  }
  return text;
}

// Attention: the reference itself is pinned first, on the rows where the
// rule differs from a substring search, so agreement with it means the rule.
TEST(ScanReference, FollowsTheRuleWhereASubstringSearchWouldNot) {
  struct Row {
    const char* source;
    const char* separator;
    std::int64_t count;
    std::int32_t firstEnd;   // forward from 0
    std::int32_t lastStart;  // backward from the end
  };
  const Row rows[] = {
      {"aab", "ab", 0, kNoOccurrence, 1},  // forward misses it, backward finds it
      {"aabab", "ab", 1, 5, 3},
      {"aaab", "aab", 0, kNoOccurrence, 1},
      {"abb", "ab", 1, 2, kNoOccurrence},  // the backward blind spot
      {"aaaa", "aa", 2, 2, 2},
      {"aaa", "aa", 1, 2, 1},
      {"x;;,y", ";,", 0, kNoOccurrence, 2},  // forward misses it, backward finds it
      {",,,", ",", 3, 1, 2},
  };
  // A range-for over a fixed array: nothing decays in the source.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-array-to-pointer-decay)
  for (const Row& row : rows) {
    const std::string source = row.source;
    const std::string separator = row.separator;
    const ByteSpan src = SpanOf(source);
    const ByteSpan sep = SpanOf(separator);
    EXPECT_EQ(Reference().countOccurrences(src, sep), row.count) << row.source << " / " << row.separator;
    EXPECT_EQ(Reference().nextOccurrenceEnd(src, sep, 0), row.firstEnd) << row.source << " / " << row.separator;
    EXPECT_EQ(Reference().previousOccurrenceStart(src, sep, src.length), row.lastStart)
        << row.source << " / " << row.separator;
  }
}

TEST(ScanEngines, TheChosenEngineIsTheLastOneThisProcessorRuns) {
  const auto engines = plimox::ScanEnginesHere();
  ASSERT_FALSE(engines.empty());
  EXPECT_EQ(engines.front(), &Reference());
#if PLIMOX_SCAN_X86
  ASSERT_GE(engines.size(), 2U);
  EXPECT_STREQ(engines[1]->name, "sse2");
  EXPECT_EQ(engines.size() == 3, plimox::ProcessorRunsAvx2());
#elif PLIMOX_SCAN_NEON
  ASSERT_EQ(engines.size(), 2U);
  EXPECT_STREQ(engines[1]->name, "neon");
#endif
  const std::string source = "xaab,aabab;aaab";
  const std::string separator = "ab";
  EXPECT_EQ(plimox::CountOccurrences(SpanOf(source), SpanOf(separator)), 2);
  EXPECT_EQ(&plimox::ChosenScanEngine(), engines.back());
  std::string names;
  for (const ScanEngine* engine : engines) {
    names += std::string(names.empty() ? "" : " ") + engine->name;
  }
  RecordProperty("scan_engines", names);
}

TEST(ScanEngines, AgreeOnRandomSourcesOfEveryLengthAndAlignment) {
  ASSERT_FALSE(FastEngines().empty() && (PLIMOX_SCAN_X86 || PLIMOX_SCAN_NEON))
      << "no vector engine on a build that has one";
  std::mt19937 random(20261223);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a fixed seed keeps runs repeatable
  const std::string alphabets[] = {"ab", "abc", "a,", "aab", std::string("\x00\x80\xFF", 3)};
  for (const std::string& alphabet : alphabets) {
    for (std::size_t length = 0; length <= 300; ++length) {
      const std::string source = RandomText(random, alphabet, length);
      for (std::size_t sepLength = 1; sepLength <= 5; ++sepLength) {
        const std::string separator = RandomText(random, alphabet, sepLength);
        ExpectAllAgree(source, separator, (length + sepLength) % 32);
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

TEST(ScanEngines, AgreeAtEveryAlignment) {
  std::mt19937 random(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a fixed seed keeps runs repeatable
  const std::string separators[] = {",", "ab", "aa", "aab", "abab", "aaaab"};
  for (std::size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 129, 200}) {
    // A range-for over a fixed array: nothing decays in the source.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-array-to-pointer-decay)
    for (const std::string& separator : separators) {
      const std::string source = RandomText(random, "ab,", length);
      for (std::size_t alignment = 0; alignment < 64; ++alignment) {
        ExpectAllAgree(source, separator, alignment);
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

// A partial match, a failing byte and a true occurrence planted across each
// vector boundary, in filler that holds none of the separator's bytes.
TEST(ScanEngines, AgreeOnPartialMatchesAcrossVectorBoundaries) {
  const std::string separators[] = {",", "ab", "aa", "aab", "aaa", "abcab", "aaaab"};
  for (const std::string& separator : separators) {
    for (std::size_t prefix = 1; prefix < separator.size(); ++prefix) {
      for (std::size_t boundary : {16, 32, 64, 128}) {
        for (std::size_t at = boundary - 6; at <= boundary + 2; ++at) {
          std::string source(at, 'x');
          source += separator.substr(0, prefix);
          source += separator;  // its first byte may fail the partial match, or finish it
          source += separator.substr(0, prefix);
          source.append(boundary / 2, 'x');
          source += separator.substr(0, prefix);  // a partial match at the very end
          ExpectAllAgree(source, separator, 0);
          ExpectAllAgree(source, separator, 1);
          if (HasFatalFailure()) {
            return;
          }
        }
      }
    }
  }
}

// Long sources: sparse separators (long skips), dense runs of the first byte,
// and the counts of chunks counted in bulk.
TEST(ScanEngines, AgreeOnLongSources) {
  std::mt19937 random(99);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a fixed seed keeps runs repeatable
  std::string sparseText(5000, 'x');
  for (int i = 0; i < 40; ++i) {
    sparseText[random() % sparseText.size()] = ',';
    sparseText[random() % sparseText.size()] = 'a';
    sparseText[random() % sparseText.size()] = 'b';
  }
  const std::string sparse = sparseText;
  const std::string runs = RandomText(random, "aaaaaaab", 3000);
  const std::string dense = RandomText(random, ",", 2000) + RandomText(random, ",x", 2000);
  for (const std::string* source : {&sparse, &runs, &dense}) {
    for (const std::string separator : {",", "ab", "aa", "aab", "a,"}) {
      ExpectAllAgree(*source, separator, 3);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

#if PLIMOX_TEST_GUARD_PAGES
// A source flush against an unreadable page, after it and then before it: a
// load past either end stops the test with a fault.
class GuardedSource {
 public:
  GuardedSource() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* memory = mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = memory != MAP_FAILED ? static_cast<char*>(memory) : nullptr;
    if (base_ != nullptr) {
      mprotect(base_, page_, PROT_NONE);
      mprotect(base_ + 2 * page_, page_, PROT_NONE);
    }
  }
  ~GuardedSource() {
    if (base_ != nullptr) {
      munmap(base_, 3 * page_);
    }
  }
  GuardedSource(const GuardedSource&) = delete;
  GuardedSource& operator=(const GuardedSource&) = delete;
  GuardedSource(GuardedSource&&) = delete;
  GuardedSource& operator=(GuardedSource&&) = delete;

  [[nodiscard]] bool ready() const { return base_ != nullptr; }
  [[nodiscard]] ByteSpan AtEnd(const std::string& text) const { return Place(text, base_ + 2 * page_ - text.size()); }
  [[nodiscard]] ByteSpan AtStart(const std::string& text) const { return Place(text, base_ + page_); }

 private:
  static ByteSpan Place(const std::string& text, char* at) {
    text.copy(at, text.size());  // the bytes only: nothing follows them
    return {at, static_cast<std::int32_t>(text.size())};
  }
  std::size_t page_;
  char* base_ = nullptr;
};

TEST(ScanEngines, ReadNoByteOutsideTheSource) {
  GuardedSource guarded;
  ASSERT_TRUE(guarded.ready());
  std::mt19937 random(5);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a fixed seed keeps runs repeatable
  for (std::size_t length = 0; length <= 260; ++length) {
    const std::string source = RandomText(random, "ab,", length);
    for (const std::string separator : {",", "ab", "aab", "b,a,b"}) {
      for (const ScanEngine* engine : FastEngines()) {
        ExpectAgrees(*engine, guarded.AtEnd(source), SpanOf(separator), "flush with the end");
        ExpectAgrees(*engine, guarded.AtStart(source), SpanOf(separator), "flush with the start");
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}
#endif

}  // namespace
}  // namespace plimox_test
