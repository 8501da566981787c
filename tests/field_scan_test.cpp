// The field methods, loaded through the stand-in host, against the separator
// rule written out plainly here: on random sources full of partial matches,
// every field count, every field by number and every step of both walks
// (bytes and offsets) must be the rule's. Whatever scan engine the module
// chose on this processor is the one under test.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/module_fixture.h"

namespace plimox_test {
namespace {

// The forward rule from `start`: the end of the first occurrence, or -1.
std::int32_t RuleNextEnd(const std::string& source, const std::string& separator, std::size_t start) {
  std::size_t matched = 0;
  for (std::size_t i = start; i < source.size(); ++i) {
    matched = source[i] == separator[matched] ? matched + 1 : 0;
    if (matched == separator.size()) {
      return static_cast<std::int32_t>(i + 1);
    }
  }
  return -1;
}

// The backward rule before `end`: the start of the occurrence found, or -1.
std::int32_t RulePreviousStart(const std::string& source, const std::string& separator, std::size_t end) {
  std::size_t left = separator.size();  // separator bytes still to match, from the back
  for (std::size_t i = end; i-- > 0;) {
    left = source[i] == separator[left - 1] ? left - 1 : separator.size();
    if (left == 0) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

// The fields from index 0 by the forward rule.
std::vector<std::string> RuleFields(const std::string& source, const std::string& separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::int32_t end = RuleNextEnd(source, separator, 0); end >= 0; end = RuleNextEnd(source, separator, start)) {
    fields.push_back(source.substr(start, static_cast<std::size_t>(end) - separator.size() - start));
    start = static_cast<std::size_t>(end);
  }
  fields.push_back(source.substr(start));
  return fields;
}

// The old value of each walk's field variable: none.
constexpr HostStringRecord* kNoString = nullptr;

class FieldScanTest : public ModuleTest {
 protected:
  void ExpectTheRule(const std::string& sourceBytes, const std::string& separatorBytes) {
    const std::string label =
        "source \"" + standin::Escape(sourceBytes) + "\" separator \"" + standin::Escape(separatorBytes) + "\"";
    Str source = host.Make(sourceBytes, 7);
    Str separator = host.Make(separatorBytes);
    const std::vector<std::string> fields = RuleFields(sourceBytes, separatorBytes);
    const auto count = static_cast<std::int32_t>(fields.size());

    ASSERT_EQ(CallInteger("Plimox_CountFields", {source.handle(), separator.handle()}), sourceBytes.empty() ? 0 : count)
        << label;
    if (sourceBytes.empty()) {
      return;
    }
    for (std::int32_t n = 1; n <= count + 1; ++n) {
      Str field = CallString("Plimox_NthField", {source.handle(), separator.handle(), n});
      ASSERT_EQ(field.bytes(), n <= count ? fields[static_cast<std::size_t>(n - 1)] : "") << label << " field " << n;
      ASSERT_EQ(field.tagSet(), n <= count) << label << " field " << n;
    }

    std::int32_t offset = 0;
    while (offset < static_cast<std::int32_t>(sourceBytes.size())) {
      const std::int32_t end = RuleNextEnd(sourceBytes, separatorBytes, static_cast<std::size_t>(offset));
      const std::size_t fieldEnd =
          end >= 0 ? static_cast<std::size_t>(end) - separatorBytes.size() : sourceBytes.size();
      const std::string expected =
          sourceBytes.substr(static_cast<std::size_t>(offset), fieldEnd - static_cast<std::size_t>(offset));
      CallResult step = Call("Plimox_NextField", {source.handle(), separator.handle(), kNoString, offset});
      ASSERT_EQ(step.byRefString(0).bytes(), expected) << label << " forward from " << offset;
      offset = end >= 0 ? end : static_cast<std::int32_t>(sourceBytes.size());
      ASSERT_EQ(step.byRefInteger(1), offset) << label;
    }

    offset = -1;
    do {
      const std::size_t end = offset < 0 ? sourceBytes.size() : static_cast<std::size_t>(offset);
      const std::int32_t start = RulePreviousStart(sourceBytes, separatorBytes, end);
      const std::size_t fieldStart = start >= 0 ? static_cast<std::size_t>(start) + separatorBytes.size() : 0;
      CallResult step = Call("Plimox_BackField", {source.handle(), separator.handle(), kNoString, offset});
      ASSERT_EQ(step.byRefString(0).bytes(), sourceBytes.substr(fieldStart, end - fieldStart))
          << label << " backward from " << end;
      offset = start >= 0 ? start : 0;
      ASSERT_EQ(step.byRefInteger(1), offset) << label;
    } while (offset > 0);
  }
};

TEST_F(FieldScanTest, EveryMethodFollowsTheRuleOnRandomSources) {
  std::mt19937 random(31);
  const std::string separators[] = {",", "ab", "aa", "aab", "a,b"};
  for (std::size_t length = 0; length <= 90; ++length) {
    for (const std::string& separator : separators) {
      std::string source(length, ' ');
      for (char& c : source) {
        c = "aab,"[random() % 4];
      }
      ExpectTheRule(source, separator);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// The searches stop where no occurrence can begin any more: a separator, or
// the first bytes of one, at every distance from either end of the source,
// after and before filler that holds none of its bytes (so the forward word
// search passes whole words of it), with separators shorter than a word, of
// a word and longer than the probes' reach.
TEST_F(FieldScanTest, EveryMethodFindsASeparatorAtEveryPlaceNearTheSourcesEnds) {
  const std::string separators[] = {
      "ab", "abc", "abcdefg", "abcdefgh", "abcdefghijklmnopqrstuvwABCDEFGHIJKLMNOPQ", "\r\n" + std::string(30, '-')};
  for (const std::string& separator : separators) {
    for (std::size_t before = 0; before <= 72; ++before) {
      const std::string filler(before, 'x');
      for (std::size_t after = 0; after <= 2; ++after) {
        ExpectTheRule(filler + separator + std::string(after, 'x'), separator);
      }
      ExpectTheRule(filler + separator.substr(0, separator.size() - 1), separator);
      ExpectTheRule(separator + filler, separator);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

}  // namespace
}  // namespace plimox_test
