// Every scan engine this processor runs must give exactly the byte loop's
// answers: the same occurrences forward from every start, backward from every
// end, the same n-th occurrence for every n, the same count, on sources of
// every length up to a few hundred bytes at every alignment. The sources come
// from small alphabets so that partial matches, failed attempts and runs of
// the separator's first byte are everywhere, across every vector boundary.
#include "fields/scan_engines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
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

// Where one engine is compared with the reference: forward scans from
// `starts`, backward scans from `ends`, and the n-th occurrence for every n up
// to one past the count (`nthEdge` 0), or on a long source for n from 1 to
// nthEdge, the last nthEdge + 1 values up to one past the count, and every
// (count / nthEdge)-th between.
struct Probes {
  std::vector<std::int32_t> starts;
  std::vector<std::int32_t> ends;
  std::int64_t nthEdge = 0;

  static Probes Every(std::int32_t length) {
    Probes probes;
    for (std::int32_t at = 0; at <= length; ++at) {
      probes.starts.push_back(at);
      if (at > 0) {
        probes.ends.push_back(at);
      }
    }
    return probes;
  }
};

std::vector<std::int64_t> OccurrenceNumbers(std::int64_t count, std::int64_t nthEdge) {
  std::vector<std::int64_t> numbers;
  if (nthEdge == 0 || count + 1 <= 3 * nthEdge) {
    for (std::int64_t n = 1; n <= count + 1; ++n) {
      numbers.push_back(n);
    }
    return numbers;
  }
  const std::int64_t stride = count / nthEdge;
  for (std::int64_t n = 1; n <= count + 1; n += n < nthEdge || n > count - nthEdge ? 1 : stride) {
    numbers.push_back(n);
  }
  return numbers;
}

// Compares one engine with the reference on one source, in every way a field
// method can ask: forward from each start, backward from each end, the n-th
// occurrence, and the count.
void ExpectAgreesAt(const ScanEngine& engine, ByteSpan source, ByteSpan separator, const Probes& probes,
                    const std::string& label) {
  const ScanEngine& reference = Reference();
  const std::int64_t count = reference.countOccurrences(source, separator);
  ASSERT_EQ(engine.countOccurrences(source, separator), count) << engine.name << " count, " << label;
  for (const std::int32_t start : probes.starts) {
    ASSERT_EQ(engine.nextOccurrenceEnd(source, separator, start), reference.nextOccurrenceEnd(source, separator, start))
        << engine.name << " forward from " << start << ", " << label;
  }
  for (const std::int32_t end : probes.ends) {
    ASSERT_EQ(engine.previousOccurrenceStart(source, separator, end),
              reference.previousOccurrenceStart(source, separator, end))
        << engine.name << " backward from " << end << ", " << label;
  }
  for (const std::int64_t n : OccurrenceNumbers(count, probes.nthEdge)) {
    ASSERT_EQ(engine.nthOccurrenceEnd(source, separator, n), reference.nthOccurrenceEnd(source, separator, n))
        << engine.name << " occurrence " << n << ", " << label;
  }
}

// The source placed at `alignment` bytes into a buffer whose bytes around it
// are all separator bytes: an engine that used a byte outside the source
// would find an occurrence the reference does not.
void ExpectAllAgreeAt(const std::string& source, const std::string& separator, std::size_t alignment,
                      const Probes& probes, const std::string& label) {
  std::string buffer(alignment, separator.back());
  buffer += source;
  buffer.append(64, separator.front());
  const ByteSpan placed = {buffer.data() + alignment, static_cast<std::int32_t>(source.size())};
  for (const ScanEngine* engine : FastEngines()) {
    ExpectAgreesAt(*engine, placed, SpanOf(separator), probes, label + ", alignment " + std::to_string(alignment));
    if (::testing::Test::HasFatalFailure()) {
      return;
    }
  }
}

void ExpectAllAgree(const std::string& source, const std::string& separator, std::size_t alignment) {
  ExpectAllAgreeAt(source, separator, alignment, Probes::Every(static_cast<std::int32_t>(source.size())),
                   "source \"" + standin::Escape(source) + "\" separator \"" + standin::Escape(separator) + "\"");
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
  std::mt19937 random(20261223);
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

// The front door's searches (its probes first, then the chosen engine from
// where they stop) against the reference from every start and every end.
void ExpectFrontDoorAgrees(const std::string& source, const std::string& separator) {
  const ByteSpan text = SpanOf(source);
  const ByteSpan sep = SpanOf(separator);
  const std::string label =
      "source \"" + standin::Escape(source) + "\" separator \"" + standin::Escape(separator) + "\"";
  for (std::int32_t start = 0; start <= text.length; ++start) {
    ASSERT_EQ(plimox::NextOccurrenceEnd(text, sep, start), Reference().nextOccurrenceEnd(text, sep, start))
        << "forward from " << start << ", " << label;
  }
  for (std::int32_t end = 1; end <= text.length; ++end) {
    ASSERT_EQ(plimox::PreviousOccurrenceStart(text, sep, end), Reference().previousOccurrenceStart(text, sep, end))
        << "backward from " << end << ", " << label;
  }
}

// Text over two letters, with separators longer than a word whose copies
// and near copies overlap, so that attempts are under way wherever a probe's
// reach ends, and fail a few bytes into a word.
TEST(ScanEngines, TheFrontDoorAgreesFromEveryStartAndEnd) {
  std::mt19937 random(20261227);
  for (const std::size_t sepLength : {2U, 3U, 9U, 12U, 20U, 33U}) {
    for (std::size_t length = 0; length <= 160; length += 3) {
      const std::string separator = RandomText(random, "ab", sepLength);
      // Copies of the separator with a byte changed now and then, so that
      // attempts run long before they fail.
      std::string source;
      while (source.size() < length) {
        std::string copy = separator;
        copy[random() % copy.size()] = "ab"[random() % 2];
        source += copy.substr(0, 1 + random() % copy.size());
      }
      source.resize(length);
      ExpectFrontDoorAgrees(source, separator);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// Fields of a piece of the separator repeated, text crowded with its first
// and last bytes, whose lengths cross where the front door's byte loop over
// crowded text stops and where the engines' near searches, seeing the crowd
// behind them, stop too: each field ends in the separator or in a piece of
// it that an attempt under way runs into, and the front door and every
// engine are asked from every start and end. Forwards, separators that
// hold their rarest byte twice apart ("zaaz", "abaab") have the engines'
// filter by those two bytes take such crowds past the front door's byte
// loop, where a byte resets the match; a field may begin with bytes that
// hold none of the separator's, so that the crowd begins under way.
TEST(ScanEngines, TheFrontDoorAgreesThroughCrowdedFields) {
  struct Case {
    std::string sep;
    std::string unit;
    std::string lead;
  };
  const Case cases[] = {{"\n--", "\n-", ""},
                        {"-=-=+", "-=", ""},
                        {"xyxyz", "xyx", ""},
                        {"zaaz", "za", ""},
                        {"zaaz", "za#a", ""},
                        {"abaab", "aaaba", ""},
                        {"abaab", "aaaba#", ""},
                        {"zaaz", "za#a", "##########"},
                        {"abaab", "aaaba#", "###########################"}};
  std::size_t alignment = 0;
  for (const auto& [sep, unit, lead] : cases) {
    for (std::size_t first = 60; first < 180; first += 7) {
      std::string source;
      for (std::size_t field = first; source.size() < 900; field += 13) {
        const std::size_t size = source.size();
        source += lead.substr(0, field % (lead.size() + 1));
        while (source.size() - size < field % 170) {
          source += unit;
        }
        source += field % 3 == 0 ? sep.substr(0, sep.size() - 1) + "#" : sep;
      }
      const std::string label = "\"" + standin::Escape(sep) + "\" from a field of " + std::to_string(first);
      ExpectFrontDoorAgrees(source, sep);
      alignment = (alignment + 7) % 64;
      ExpectAllAgreeAt(source, sep, alignment, Probes::Every(static_cast<std::int32_t>(source.size())), label);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// Backwards, the near search pairs the separator's last byte with the
// nearest byte below it that holds the same value (or one up to 8 bytes
// below), passes vectors where no occurrence can end, and follows the rule
// byte by byte only through the lanes an attempt may decide. The pieces are
// near misses of separators whose last byte recurs, or does not: attempts
// that match a few bytes and fail at the pair's lower byte, now just inside
// a vector, now just below it, and the separator itself among them.
TEST(ScanEngines, AgreeWhereAttemptsAtTheLastByteFailWithinThePair) {
  struct Case {
    std::string sep;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {{"abaab", {"a", "aa", "abaa", "baab", "abaax", "b", "abaab"}},
                        {"xyzzy", {"zzy", "yzzy", "y", "zy", "q", "xyzzy"}},
                        {"\r\n\r\n", {"\n", "\r\n", "\n\r\n", "text", "\r\n\r\n"}},
                        {"ab", {"xxxxxxb", "xxxxxbb", "xxxxabb", "xxxxxab"}},
                        {"0123456789ab", {"9ab", "b", "89ab", "456789ab", "0123456789a", "xb", "0123456789ab"}}};
  std::mt19937 random(20270104);
  std::size_t alignment = 0;
  for (const auto& [sep, pieces] : cases) {
    for (int round = 0; round < 12; ++round) {
      std::string source;
      while (source.size() < 700) {
        // The separator now and then, so that most vectors hold misses only.
        const std::string& piece = pieces[random() % pieces.size()];
        if (piece != sep || random() % 4 == 0) {
          source += piece;
        }
      }
      const std::string label = "\"" + standin::Escape(sep) + "\" round " + std::to_string(round);
      ExpectFrontDoorAgrees(source, sep);
      alignment = (alignment + 5) % 64;
      ExpectAllAgreeAt(source, sep, alignment, Probes::Every(static_cast<std::int32_t>(source.size())), label);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// The same for a one-byte separator, whose front door looks for its byte a
// word at a time: text over the byte and bytes one bit away from it (a
// borrow between the bytes of a word can take the one for a match), with
// the separator now dense, now dozens of bytes apart, and bytes at the ends
// of the range.
TEST(ScanEngines, TheFrontDoorFindsOneByteFromEveryStartAndEnd) {
  std::mt19937 random(20270104);
  for (const unsigned byte : {0x2DU, 0x00U, 0x01U, 0x80U, 0xFFU}) {
    const std::string separator(1, static_cast<char>(byte));
    const std::string others = {static_cast<char>(byte ^ 0x01U), static_cast<char>(byte ^ 0x80U),
                                static_cast<char>(byte ^ 0xFFU), static_cast<char>(byte ^ 0x02U)};
    for (std::size_t length = 0; length <= 90; ++length) {
      const std::uint32_t oneIn = length % 2 == 0 ? 3 : 40;
      std::string source;
      for (std::size_t i = 0; i < length; ++i) {
        source += random() % oneIn == 0 ? separator[0] : others[random() % others.size()];
      }
      ExpectFrontDoorAgrees(source, separator);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

TEST(ScanEngines, AgreeAtEveryAlignment) {
  std::mt19937 random(7);
  const std::string separators[] = {",", "ab", "aa", "aab", "abab", "aaaab"};
  for (const std::size_t length : {0U, 1U, 15U, 16U, 17U, 31U, 32U, 33U, 63U, 64U, 65U, 66U, 129U, 200U}) {
    // A range-for over a fixed array: nothing decays in the source.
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
      for (const std::size_t boundary : {16U, 32U, 64U, 128U}) {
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
  std::mt19937 random(99);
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

std::string Repeat(const std::string& text, std::size_t times) {
  std::string repeated;
  for (std::size_t i = 0; i < times; ++i) {
    repeated += text;
  }
  return repeated;
}

// Separators of every shape the engines treat apart: one and two bytes,
// periodic ones (a proper prefix that repeats inside them, so an attempt that
// fails can hide an occurrence in its own bytes), one byte repeated, and
// separators longer than a vector.
struct NamedSeparator {
  const char* name;
  std::string bytes;
};
const std::vector<NamedSeparator>& Separators() {
  static const std::vector<NamedSeparator> separators = {
      {"one byte", ","},
      {"two bytes", ";,"},
      {"one byte twice", "aa"},
      {"aab: a run of its first byte", "aab"},
      {"abab: period two", "abab"},
      {"abcab: period three", "abcab"},
      {"abaab: its rarest byte twice, apart", "abaab"},
      {"one byte four times", "aaaa"},
      {"three spaces, as between columns", "   "},
      {"one byte 24 times", std::string(24, '=')},
      {"one byte 32 times, as long as a vector", std::string(32, '=')},
      {"a blank line", "\r\n\r\n"},
      {"seven bytes opening with a run", "<<<<<<!"},
      {"a rule line of 16 dashes", std::string(16, '-')},
      {"16 bytes framed by dashes", "--boundary-42---"},
      {"high bytes around the zero byte", std::string("\xFF\x00\xFF", 3)},
      {"33 bytes of period three", Repeat("abc", 11)},
      {"40 bytes of period two", Repeat("ab", 20)},
      {"one byte 40 times, longer than a 32-bit word", std::string(40, '-')},
      {"one byte 64 times", std::string(64, 'a')},
      {"one byte 80 times, longer than a 64-bit word", std::string(80, '=')},
      {"100 bytes: a periodic prefix of 99, then its tail", Repeat("aab", 33) + "c"},
  };
  return separators;
}

// The smallest period of the separator: its length when it has none.
std::size_t PeriodOf(const std::string& separator) {
  for (std::size_t period = 1; period < separator.size(); ++period) {
    if (separator.compare(period, std::string::npos, separator, 0, separator.size() - period) == 0) {
      return period;
    }
  }
  return separator.size();
}

// Bytes that appear nowhere in the separator: text that resets every match.
std::string FillerFor(const std::string& separator) {
  std::string filler;
  for (const char c : std::string("xyzqjkXYZ0123456789 .")) {
    if (separator.find(c) == std::string::npos) {
      filler += c;
    }
  }
  return filler;
}

// The kinds of text a source is made of. Each stresses a strategy an engine
// may use: candidates by the first byte (runs of it), a prefilter on rare
// bytes (sparse text), the state carried from far back into a full match
// (periodic prefixes), sources made of nothing but separator bytes, and
// near misses, which meet most pairs of the separator's bytes everywhere.
enum class Kind : std::uint8_t {
  Runs,      // runs of the separator's first byte, each broken by its tail, itself or a filler byte
  Sparse,    // filler with a separator, a partial match or a periodic prefix now and then
  Dense,     // separators every few bytes, some back to back
  OwnBytes,  // random bytes from the separator alone
  Periodic,  // repetitions of a proper prefix, each ending in the separator or nearly
  NearMiss,  // runs of the first byte, then the separator but its last byte and a filler byte; now and then it whole
};

std::string Piece(Kind kind, const std::string& separator, std::mt19937& random) {
  const std::string filler = FillerFor(separator);
  const std::size_t length = separator.size();
  auto below = [&random](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
  const std::string prefix = separator.substr(0, 1 + below(length > 1 ? length - 1 : 1));
  switch (kind) {
    case Kind::Runs: {
      std::string run(1 + below(3 * length + 5), separator[0]);
      const std::size_t ending = below(3);
      return run + (ending == 0   ? separator.substr(1)
                    : ending == 1 ? separator
                                  : filler.substr(below(filler.size()), 1));
    }
    case Kind::Sparse: {
      std::string text = RandomText(random, filler, 1 + below(600));
      const std::size_t planted = below(4);
      return text + (planted == 0   ? separator
                     : planted == 1 ? prefix
                     : planted == 2 ? Repeat(separator.substr(0, PeriodOf(separator)), 2 + below(3)) + separator
                                    : prefix + separator);
    }
    case Kind::Dense:
      return separator + RandomText(random, filler, below(3));
    case Kind::OwnBytes:
      return RandomText(random, separator, 1 + below(64));
    case Kind::Periodic:
      return Repeat(prefix, 1 + below(5)) + (below(2) == 0 ? separator : separator.substr(0, length - 1)) +
             (below(2) == 0 ? filler.substr(0, 1) : std::string());
    case Kind::NearMiss:
      return std::string(1 + below(8), separator[0]) +
             (below(16) == 0 ? separator : separator.substr(0, length - 1) + filler.substr(below(filler.size()), 1));
  }
  return {};
}

std::string Generate(Kind kind, const std::string& separator, std::size_t length, std::mt19937& random) {
  std::string text;
  while (text.size() < length) {
    text += Piece(kind, separator, random);
  }
  text.resize(length);
  return text;
}

// Short sources of each kind for every separator shape, compared in full:
// every start, every end, every n.
TEST(ScanEngines, AgreeOnEverySeparatorShapeAndKindOfSource) {
  std::mt19937 random(1313);
  const std::pair<Kind, const char*> kinds[] = {{Kind::Runs, "runs"},         {Kind::Sparse, "sparse"},
                                                {Kind::Dense, "dense"},       {Kind::OwnBytes, "own bytes"},
                                                {Kind::Periodic, "periodic"}, {Kind::NearMiss, "near misses"}};
  std::size_t alignment = 0;
  for (const NamedSeparator& separator : Separators()) {
    const std::size_t s = separator.bytes.size();
    for (const auto& [kind, kindName] : kinds) {
      for (const std::size_t length : {s - 1, s, s + 1, 2 * s + 1, std::size_t{97}, std::size_t{300}, 5 * s + 40}) {
        const std::string source = Generate(kind, separator.bytes, length, random);
        alignment = (alignment + 7) % 64;
        ExpectAllAgreeAt(
            source, separator.bytes, alignment, Probes::Every(static_cast<std::int32_t>(length)),
            std::string(separator.name) + ", " + kindName + ", source \"" + standin::Escape(source) + "\"");
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

// Starts and ends within `radius` of each mark, clipped to the source.
void AddAround(Probes& probes, std::int32_t length, std::int32_t mark, std::int32_t radius) {
  for (std::int32_t at = mark - radius; at <= mark + radius; ++at) {
    if (at >= 0 && at <= length) {
      probes.starts.push_back(at);
      if (at > 0) {
        probes.ends.push_back(at);
      }
    }
  }
}

// Probes for a long source: each side of `marks` random points, the last
// separator's length and more from the end, and the n-th occurrence at its
// edges and a sample between.
Probes ScatteredProbes(std::mt19937& random, std::int32_t length, int marks, const std::string& sep) {
  Probes probes;
  probes.nthEdge = 8;
  for (int i = 0; i < marks; ++i) {
    AddAround(probes, length, static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(length)), 1);
  }
  AddAround(probes, length, length, static_cast<std::int32_t>(sep.size()) + 2);
  return probes;
}

// Offsets where engines change step: vector widths (16, 32), two-byte steps
// (64), one-byte counting chunks (256), pages and long blocks (4096), and
// multiples of each.
const std::int32_t kBoundaries[] = {16,  32,   48,   64,   96,   128,  192,  256,  512,
                                    768, 1024, 2048, 4096, 4112, 4160, 8192, 12288};

// A pattern planted so that each boundary falls at every place in it (for
// long patterns, at a sample of places): a full match, or a partial one, or a
// run, straddling the offset, in filler that resets the match.
TEST(ScanEngines, AgreeOnPatternsStraddlingBlockAndChunkBoundaries) {
  struct Pattern {
    const char* name;
    std::string (*make)(const std::string& separator);
  };
  const Pattern patterns[] = {
      {"the separator", [](const std::string& sep) { return sep; }},
      {"the separator twice", [](const std::string& sep) { return sep + sep; }},
      // Forward the partial match fails on the separator's first byte, which
      // then cannot start the occurrence: "aab" with "ab".
      {"a partial match, then the separator",
       [](const std::string& sep) { return sep.substr(0, sep.size() - 1) + sep; }},
      {"a run of the first byte as long as the separator, then it",
       [](const std::string& sep) { return std::string(sep.size(), sep[0]) + sep; }},
      {"a run one longer", [](const std::string& sep) { return std::string(sep.size() + 1, sep[0]) + sep; }},
      {"its period three times, then the separator",
       [](const std::string& sep) { return Repeat(sep.substr(0, PeriodOf(sep)), 3) + sep; }},
      {"a partial match cut off by filler",
       [](const std::string& sep) { return sep.substr(0, sep.size() - 1) + FillerFor(sep).substr(0, 1); }},
  };
  std::size_t alignment = 0;
  for (const NamedSeparator& separator : Separators()) {
    const std::string filler = FillerFor(separator.bytes);
    const auto radius = static_cast<std::int32_t>(separator.bytes.size()) + 2;
    for (const Pattern& pattern : patterns) {
      const std::string planted = pattern.make(separator.bytes);
      const auto size = static_cast<std::int32_t>(planted.size());
      std::vector<std::int32_t> shifts;  // how far before the boundary the pattern starts
      for (std::int32_t shift = 0; shift <= size; ++shift) {
        if (size <= 12 || shift <= 2 || shift >= size - 2 || shift == radius - 3 || shift == size / 2) {
          shifts.push_back(shift);
        }
      }
      for (const std::int32_t shift : shifts) {
        std::string source(static_cast<std::size_t>(12288 + size + 64), filler[0]);
        Probes probes;
        probes.nthEdge = 0;
        std::int32_t free = 0;  // patterns are planted apart, each in filler
        for (const std::int32_t boundary : kBoundaries) {
          const std::int32_t at = boundary - shift;
          if (at < free) {
            continue;
          }
          source.replace(static_cast<std::size_t>(at), planted.size(), planted);
          free = at + size + 1;
          AddAround(probes, static_cast<std::int32_t>(source.size()), boundary, radius);
          AddAround(probes, static_cast<std::int32_t>(source.size()), at, 1);
          AddAround(probes, static_cast<std::int32_t>(source.size()), at + size, 1);
        }
        probes.starts.push_back(0);
        probes.ends.push_back(static_cast<std::int32_t>(source.size()));
        alignment = (alignment + 5) % 64;
        ExpectAllAgreeAt(source, separator.bytes, alignment, probes,
                         std::string(separator.name) + ", " + pattern.name + " starting " + std::to_string(shift) +
                             " bytes before each boundary");
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

// Long sources whose kind changes midway, so that a strategy an engine turns
// off where it stops paying (and on again where it pays) meets every kind
// after every other. Compared at every start and end near each change and
// each 4096-byte boundary, at a fixed sample elsewhere, and at a sample of n.
TEST(ScanEngines, AgreeOnLongSourcesWhoseKindChangesMidway) {
  struct Stretch {
    Kind kind;
    std::size_t length;
  };
  struct Layout {
    const char* name;
    std::vector<Stretch> stretches;
  };
  const Layout layouts[] = {
      {"runs of the first byte, then sparse text, then dense separators",
       {{Kind::Runs, 8192}, {Kind::Sparse, 40000}, {Kind::Dense, 8192}}},
      {"near misses, sparse text, near misses",
       {{Kind::NearMiss, 12000}, {Kind::Sparse, 8000}, {Kind::NearMiss, 12000}}},
      {"sparse text broken by a long stretch of runs",
       {{Kind::Sparse, 30000}, {Kind::Runs, 16384}, {Kind::Sparse, 30000}}},
      {"dense separators, sparse text, the separator's own bytes, sparse text",
       {{Kind::Dense, 12000}, {Kind::Sparse, 40000}, {Kind::OwnBytes, 8000}, {Kind::Sparse, 20000}}},
      {"periodic prefixes between sparse stretches",
       {{Kind::Periodic, 12000},
        {Kind::Sparse, 24000},
        {Kind::Periodic, 4000},
        {Kind::Sparse, 8000},
        {Kind::Runs, 4000}}},
  };
  std::mt19937 random(4096);
  std::size_t alignment = 0;
  for (const NamedSeparator& separator : Separators()) {
    const auto radius = static_cast<std::int32_t>(separator.bytes.size()) + 2;
    for (const Layout& layout : layouts) {
      std::string source;
      Probes probes;
      probes.nthEdge = 24;
      for (const Stretch& stretch : layout.stretches) {
        AddAround(probes, std::numeric_limits<std::int32_t>::max(), static_cast<std::int32_t>(source.size()), radius);
        source += Generate(stretch.kind, separator.bytes, stretch.length, random);
      }
      const auto length = static_cast<std::int32_t>(source.size());
      for (std::int32_t mark = 4096; mark < length; mark += 4096) {
        AddAround(probes, length, mark, 3);
      }
      AddAround(probes, length, length, radius);
      for (int i = 0; i < 200; ++i) {
        AddAround(probes, length, static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(length)), 0);
      }
      std::erase_if(probes.starts, [length](std::int32_t at) { return at > length; });
      std::erase_if(probes.ends, [length](std::int32_t at) { return at > length; });
      alignment = (alignment + 11) % 64;
      ExpectAllAgreeAt(source, separator.bytes, alignment, probes,
                       std::string(separator.name) + ", " + layout.name + ", " + std::to_string(length) + " bytes");
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// Long sources where every full match needs the rule's state: separators
// planted among random runs of the separator's own bytes, so that checking
// full matches one by one loses and an engine runs a stretch at a time in
// its byte-loop form (through a table, where it has one, in four walks whose
// legs meet every 512 bytes or less). With the separator's last byte kept
// out of the noise, the only resets are the planted separators' ends; with
// it in, they come every few bytes. Compared near every 512-byte step, at a
// sample elsewhere, and at the first, last and a sample of n.
TEST(ScanEngines, AgreeWhereTheRulesStateDecidesEveryFullMatch) {
  std::mt19937 random(512);
  std::size_t alignment = 0;
  for (const NamedSeparator& separator : Separators()) {
    const std::string& sep = separator.bytes;
    std::string withoutLast;
    for (const char c : sep) {
      if (c != sep.back()) {
        withoutLast += c;
      }
    }
    for (const bool lastInNoise : {true, false}) {
      const std::string noise = lastInNoise || withoutLast.empty() ? sep : withoutLast;
      std::string source;
      while (source.size() < 3 * 4096 + 777) {
        source += random() % 2 == 0 ? sep : RandomText(random, noise, 1 + random() % (sep.size() + 2));
      }
      const auto length = static_cast<std::int32_t>(source.size());
      Probes probes;
      probes.nthEdge = 48;
      for (std::int32_t mark = 512; mark < length; mark += 512) {
        AddAround(probes, length, mark, 2);
      }
      AddAround(probes, length, length, static_cast<std::int32_t>(sep.size()) + 2);
      for (int i = 0; i < 100; ++i) {
        AddAround(probes, length, static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(length)), 0);
      }
      alignment = (alignment + 5) % 64;
      ExpectAllAgreeAt(
          source, sep, alignment, probes,
          std::string(separator.name) + (lastInNoise ? ", noise of all its bytes" : ", noise without its last byte"));
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// Long separators whose first byte recurs inside them, over text that
// repeats the separator without its last byte, with whole separators planted
// here and there: every period ends a proper prefix, so the search back for a
// point known to be 0 meets one at every point it tries and runs out of its
// budget, and the state at each full match comes from a longer replay.
TEST(ScanEngines, AgreeWhereTheSearchBackForAKnownZeroRunsOut) {
  std::mt19937 random(33);
  const std::string separators[] = {"ahigkmxmkggpvvczapevwwuqtqagtepxk", "bbaababbbabbbabaabaabbbaabbbabbbbaaa",
                                    "-.bb-.bb-.bb-.bb-.bb-.bb-.bb-.bb-.bb-."};
  std::size_t alignment = 0;
  for (const std::string& sep : separators) {
    const std::string period = sep.substr(0, sep.size() - 1);
    std::string source;
    while (source.size() < 6000) {
      source += random() % 24 == 0 ? sep : period;
    }
    const Probes probes = ScatteredProbes(random, static_cast<std::int32_t>(source.size()), 60, sep);
    alignment = (alignment + 7) % 64;
    ExpectAllAgreeAt(source, sep, alignment, probes, "\"" + sep + "\" over its own prefix");
  }
}

// Short separators over their own proper prefix, repeated a random number
// of times after a byte that resets the match, some stretches ending in a
// whole separator and some in a piece of the prefix: the state at each full
// match comes from that reset, as far back as a few hundred bytes, and the
// parity of the repeats between decides it (an attempt that fails on the
// prefix's first byte skips the next repeat). Now and then a repeat is cut
// short, which breaks the period without resetting the match, so the replay
// from the reset passes whole cycles up to the break and steps through the
// bytes after it.
TEST(ScanEngines, AgreeWhereTheResetBeforeAFullMatchLiesFarBack) {
  std::mt19937 random(41);
  const std::string separators[] = {"abcdefg", "abcabd", "xyz", "abcdefgh", "a-b", "\xE5V\x17\xD3\xAF\xE6\xEC"};
  std::size_t alignment = 0;
  for (const std::string& sep : separators) {
    const std::string period = sep.substr(0, sep.size() - 1);
    std::string source;
    while (source.size() < 6000) {
      source += '#';
      for (std::uint32_t repeats = 1 + static_cast<std::uint32_t>(random() % 60); repeats > 0; --repeats) {
        source += random() % 16 == 0 ? period.substr(0, 1 + random() % (period.size() - 1)) : period;
      }
      source += random() % 3 == 0 ? period.substr(0, random() % period.size()) : sep;
    }
    const Probes probes = ScatteredProbes(random, static_cast<std::int32_t>(source.size()), 120, sep);
    alignment = (alignment + 9) % 64;
    ExpectAllAgreeAt(source, sep, alignment, probes, "\"" + standin::Escape(sep) + "\" after resets far back");
  }
}

// Separators that end with their own first bytes, over copies of themselves
// that overlap by those bytes, broken now and then by a prefix of the
// separator: every copy is a full match, and which of them are occurrences
// alternates with the attempt that the last break left. Lanes of the table
// walked from every position never agree over such text, so its count comes
// from each lane's own tally.
TEST(ScanEngines, AgreeOverCopiesOfTheSeparatorOverlappingByItsBorder) {
  std::mt19937 random(106);
  const std::string separators[] = {"newtvsrkinwxxghn", "abcab", "xyzzyx", "--boundary-42---", "q\xF0q"};
  std::size_t alignment = 0;
  for (const std::string& sep : separators) {
    std::size_t border = sep.size() - 1;
    while (sep.compare(0, border, sep, sep.size() - border, border) != 0) {
      --border;
    }
    const std::string step = sep.substr(border);  // each copy after the first adds these bytes
    std::string source = sep;
    while (source.size() < 3 * 4096 + 500) {
      for (std::uint32_t copies = 1 + static_cast<std::uint32_t>(random() % 40); copies > 0; --copies) {
        source += step;
      }
      source += sep.substr(0, 1 + random() % (sep.size() - 1));
      source += sep;
    }
    const Probes probes = ScatteredProbes(random, static_cast<std::int32_t>(source.size()), 60, sep);
    alignment = (alignment + 11) % 64;
    ExpectAllAgreeAt(source, sep, alignment, probes, "\"" + standin::Escape(sep) + "\" over overlapping copies");
  }
}

// Separators of one byte repeated and then another, over copies of
// themselves with one byte changed, the whole ones among them only after the
// first few thousand bytes, and runs of the lead byte now and then: the
// filter meets every copy and loses, and each tail byte's fate is then the
// length of the run before it. Scans that start inside a run count that run
// from their start only.
TEST(ScanEngines, AgreeOnNearMissesOfALeadRunSeparator) {
  std::mt19937 random(61);
  const std::string separators[] = {"aab", "-----+", std::string(22, 'a') + "b", "\n\n\n#"};
  std::size_t alignment = 0;
  for (const std::string& sep : separators) {
    const std::string filler = "xyz" + sep.substr(sep.size() - 1);
    std::string source;
    while (source.size() < 9000) {
      if (random() % 8 == 0) {
        source += std::string(1 + random() % 40, sep[0]);
      }
      std::string copy = sep;
      if (source.size() < 3000 || random() % 5 != 0) {
        copy[random() % sep.size()] = filler[random() % filler.size()];
      }
      source += copy;
    }
    const auto length = static_cast<std::int32_t>(source.size());
    Probes probes = ScatteredProbes(random, length, 120, sep);
    for (std::int32_t at = 0; at < 300; ++at) {
      probes.starts.push_back(at);
    }
    alignment = (alignment + 13) % 64;
    ExpectAllAgreeAt(source, sep, alignment, probes, "\"" + standin::Escape(sep) + "\" over its near misses");
  }
}

// Text that repeats a short piece of the separator, broken every few dozen
// bytes by a whole separator, a stray byte or a piece of the separator, and
// then taken up again, in a phase of its own: each run is followed a cycle at
// a time, and the bytes past each break decide where the next run begins.
TEST(ScanEngines, AgreeWherePeriodicTextBreaksAndResumes) {
  std::mt19937 random(52);
  const std::pair<std::string, std::string> cases[] = {
      {"\n--", "\n-"}, {"abab-", "ab"}, {"xyxyxyz", "xy"}, {"==-", "="}, {"abcabcabd", "abc"}};
  std::size_t alignment = 0;
  for (const auto& [sep, unit] : cases) {
    std::string source;
    while (source.size() < 20000) {
      const std::size_t length = 10 + random() % 110;
      const std::size_t phase = random() % unit.size();
      for (std::size_t k = 0; k < length; ++k) {
        source += unit[(phase + k) % unit.size()];
      }
      switch (random() % 3) {
        case 0:
          source += sep;
          break;
        case 1:
          source += '#';
          break;
        default:
          source += sep.substr(0, 1 + random() % (sep.size() - 1));
          break;
      }
    }
    const Probes probes = ScatteredProbes(random, static_cast<std::int32_t>(source.size()), 120, sep);
    alignment = (alignment + 11) % 64;
    ExpectAllAgreeAt(source, sep, alignment, probes, "\"" + standin::Escape(sep) + "\" over broken runs of its piece");
  }
}

// Runs of one of the separator's bytes, each broken after a hundred bytes or
// so, where every break holds a full match whose fate the run's length
// decides: the filter loses there, a run at a time is followed, and the rest
// of each lost stretch is the byte loop's. Whole separators are planted at
// some breaks, in both directions' reading.
TEST(ScanEngines, AgreeWhereRunsBreakInsideAStretchTheFilterLost) {
  std::mt19937 random(7);
  const std::string separators[] = {"__-", "-__", "baaaaaaa", "aaaaaaab", "xx=xx"};
  std::size_t alignment = 0;
  for (const std::string& sep : separators) {
    const char fill = sep[1];
    const std::string brk = sep.front() == fill ? sep.substr(sep.size() - 1) : sep.substr(0, 1);
    std::string source;
    while (source.size() < 20000) {
      source.append(60 + random() % 140, fill);
      source += random() % 8 == 0 ? sep : brk;
    }
    const Probes probes = ScatteredProbes(random, static_cast<std::int32_t>(source.size()), 80, sep);
    alignment = (alignment + 5) % 64;
    ExpectAllAgreeAt(source, sep, alignment, probes, "\"" + sep + "\" over broken runs");
  }
}

// Text that crowds the filter's pair without holding the separator ("ab"
// over and over, for "aaab"), a few KiB of it above the only occurrence, or
// below it: the byte loop takes the first stretch of a search, and the rest
// goes on from where it stopped.
TEST(ScanEngines, AgreeWhereCrowdedTextHoldsTheOnlyOccurrenceFarAway) {
  const std::string sep = "aaab";
  std::size_t alignment = 0;
  for (std::size_t length = 4300; length < 4500; length += 37) {
    for (std::size_t at = 0; at < 300; ++at) {
      std::string source;
      while (source.size() < length) {
        source += "ab";
      }
      source.resize(length);
      source.replace(at, sep.size(), sep);  // low: found by a search from the end
      std::string high = source;
      std::reverse(high.begin(), high.end());                   // "ba" over and over
      high.replace(length - at - sep.size(), sep.size(), sep);  // high: found by a search from the start
      Probes probes;
      AddAround(probes, static_cast<std::int32_t>(length), static_cast<std::int32_t>(length), 2);
      AddAround(probes, static_cast<std::int32_t>(length), 0, 2);
      alignment = (alignment + 3) % 64;
      ExpectAllAgreeAt(source, sep, alignment, probes, "occurrence low at " + std::to_string(at));
      ExpectAllAgreeAt(high, sep, alignment, probes, "occurrence high at " + std::to_string(at));
    }
  }
}

// A long run of a piece of the separator, in which every byte may go on a
// match, ending at each place a search's periodic steps could miss: the
// break (the separator, or a byte none of its own) falls at every offset of
// a few hundred, so that it lands in each lane of the single vectors and of
// the four-vector blocks that follow them, from every phase of the piece.
TEST(ScanEngines, AgreeWhereALongRunOfTheSeparatorsPieceBreaksAnywhere) {
  const std::pair<std::string, std::string> cases[] = {{"\n--", "\n-"}, {"abab-", "ab"}, {"xyzxyzw", "xyz"}};
  std::size_t alignment = 0;
  for (const auto& [sep, unit] : cases) {
    for (std::size_t length = 180; length < 560; ++length) {
      std::string source;
      while (source.size() < length) {
        source += unit;
      }
      source.resize(length);
      source += length % 2 == 0 ? sep : "#";
      source += unit + sep;
      Probes probes;
      AddAround(probes, static_cast<std::int32_t>(source.size()), 0, 6);
      AddAround(probes, static_cast<std::int32_t>(source.size()), static_cast<std::int32_t>(source.size()), 2);
      alignment = (alignment + 5) % 64;
      ExpectAllAgreeAt(source, sep, alignment, probes,
                       "\"" + standin::Escape(sep) + "\" after a run of " + std::to_string(length));
      if (HasFatalFailure()) {
        return;
      }
      for (std::int32_t start = 0; start < static_cast<std::int32_t>(unit.size()) + 2; ++start) {
        ASSERT_EQ(plimox::NextOccurrenceEnd(SpanOf(source), SpanOf(sep), start),
                  Reference().nextOccurrenceEnd(SpanOf(source), SpanOf(sep), start))
            << "front door from " << start << ", run of " << length << ", separator " << standin::Escape(sep);
      }
    }
  }
}

// Text made mostly of the separator's first byte with its second sprinkled
// in, where the pair that pays is one byte value at two distances ("a" 16
// bytes after "a" for "baaaaaaaaaaaaaaaaa"); the separator is planted whole
// and cut short, so that the pair meets full matches, near misses and
// attempts the rule's state fails.
TEST(ScanEngines, AgreeWhereThePairIsOneByteAtTwoDistances) {
  std::mt19937 random(11);
  const std::string separators[] = {"baaaaaaaaaaaaaaaaa", "abbbbbbbba", "xyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyz"};
  std::size_t alignment = 0;
  for (const std::string& sep : separators) {
    const char many = sep[0];
    const char few = sep[1];
    std::string source;
    while (source.size() < 40000) {
      const auto roll = random() % 100;
      if (roll < 4) {
        source += few;
      } else if (roll == 4) {
        source += sep.substr(0, 1 + random() % sep.size());
      } else {
        source += many;
      }
    }
    const Probes probes = ScatteredProbes(random, static_cast<std::int32_t>(source.size()), 60, sep);
    alignment = (alignment + 7) % 64;
    ExpectAllAgreeAt(source, sep, alignment, probes, "\"" + sep + "\" in one byte with another sprinkled in");
  }
}

// Text made only of runs of the separator's own bytes, some long, with the
// separator planted now and then: no byte resets the match, so the state at
// each full match is followed back over the runs before it and forward
// across each run whole, where the position cycles through the separator's
// first (backwards: last) bytes as long as they equal the run's byte.
TEST(ScanEngines, AgreeWhereRunsOfTheSeparatorsOwnBytesComeBeforeEachFullMatch) {
  std::mt19937 random(21);
  const std::string separators[] = {"baa", "aab", "abab", "aabaa", "--x--", "xyzzz", "zzzyx", "baaaaaaa"};
  std::size_t alignment = 0;
  for (const std::string& sep : separators) {
    std::string source;
    while (source.size() < 30000) {
      if (random() % 10 == 0) {
        source += sep;
      } else {
        source.append(1 + random() % 48, sep[random() % sep.size()]);
      }
    }
    const Probes probes = ScatteredProbes(random, static_cast<std::int32_t>(source.size()), 80, sep);
    alignment = (alignment + 9) % 64;
    ExpectAllAgreeAt(source, sep, alignment, probes, "\"" + sep + "\" over runs of its own bytes");
  }
}

// A separator of one byte repeated, longer than a vector or a word, is
// followed a run at a time: each run that goes on from one vector or word
// into the next carries its length over. Here a run of S bytes or more sits
// at each end of the source, across the last partial vector or word there,
// with short runs between them, so that the scans from every start and end
// meet the long runs at every place in a vector.
TEST(ScanEngines, AgreeWhereRunsLongerThanAVectorMeetTheSourcesEnds) {
  std::mt19937 random(40);
  std::size_t alignment = 0;
  for (const std::size_t s : {std::size_t{20}, std::size_t{40}, std::size_t{80}}) {
    const std::string sep(s, '-');
    for (const std::size_t extra : {std::size_t{0}, std::size_t{1}, s / 2, s + 3}) {
      std::string source(s + extra, '-');
      while (source.size() < 700) {
        source.append(1 + random() % (s - 1), '-');
        source += RandomText(random, "x.", 1 + random() % 6);
      }
      source.append(s + random() % s, '-');
      alignment = (alignment + 5) % 64;
      ExpectAllAgreeAt(source, sep, alignment, Probes::Every(static_cast<std::int32_t>(source.size())),
                       std::to_string(s) + " dashes, runs of " + std::to_string(s + extra) + " at the start");
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

#if PLIMOX_TEST_GUARD_PAGES

// Every way of asking, from every start and end: the guard-page sources below
// are short.
void ExpectAgrees(const ScanEngine& engine, ByteSpan source, ByteSpan separator, const std::string& label) {
  ExpectAgreesAt(engine, source, separator, Probes::Every(source.length), label);
}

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
  std::mt19937 random(5);
  for (std::size_t length = 0; length <= 260; ++length) {
    const std::string source = RandomText(random, "ab,", length);
    // The four shorter than a word are compared a word at a time up to both
    // ends; the two longer ones go byte by byte.
    for (const std::string separator : {",", "ab", "aab", "b,a,b", "a,ab,a,ab", "ab,ab,abab,ab,ab,a"}) {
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

// A long separator's attempt that gets deep into it compares the rest of it
// in one go, forwards and backwards: near misses of separators longer than
// the depth where that starts, each with one byte changed (every position in
// turn, so the rest fails in each lane of its vectors, the last one that
// overlaps included), beside whole copies, and pieces of the separator
// against both ends of the source, where an attempt runs out of bytes.
TEST(ScanEngines, AgreeOnDeepAttemptsOfLongSeparators) {
  std::mt19937 random(83);
  const std::string rule = "\r\n" + std::string(60, '-');
  const std::string separators[] = {RandomText(random, "abcdefgh", 17),
                                    RandomText(random, "abcdefgh", 31),
                                    RandomText(random, "abcdefgh", 32),
                                    RandomText(random, "abcdefgh", 33),
                                    RandomText(random, "ab", 48),
                                    rule.substr(0, 50),
                                    rule,
                                    RandomText(random, "abcdefgh", 65),
                                    RandomText(random, "abcdefgh", 100)};
#if PLIMOX_TEST_GUARD_PAGES
  GuardedSource guarded;
  ASSERT_TRUE(guarded.ready());
#endif
  std::size_t alignment = 0;
  for (const std::string& sep : separators) {
    const std::size_t size = sep.size();
    for (std::size_t changed = 0; changed < size; ++changed) {
      std::string miss = sep;
      miss[changed] = miss[changed] == 'z' ? 'y' : 'z';
      const std::size_t cut = 1 + (changed * 7) % (size - 1);
      std::string source = sep.substr(cut) + "z" + miss + "z" + sep + miss + sep.substr(0, size - cut);
      // Some with more near misses on both sides of the copy than the near
      // search makes attempts before its byte loop takes over.
      if (changed % 5 == 0) {
        const std::string misses = Repeat(miss + "z", 6);
        source = sep.substr(cut) + misses + sep + misses + sep.substr(0, size - cut);
      }
      const std::string label = "\"" + standin::Escape(sep) + "\" with byte " + std::to_string(changed) + " changed";
      alignment = (alignment + 13) % 64;
      ExpectAllAgreeAt(source, sep, alignment, Probes::Every(static_cast<std::int32_t>(source.size())), label);
#if PLIMOX_TEST_GUARD_PAGES
      for (const ScanEngine* engine : FastEngines()) {
        ExpectAgrees(*engine, guarded.AtEnd(source), SpanOf(sep), label + ", flush with the end");
        ExpectAgrees(*engine, guarded.AtStart(source), SpanOf(sep), label + ", flush with the start");
      }
#endif
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

}  // namespace
}  // namespace plimox_test
