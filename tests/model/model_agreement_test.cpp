// The reference model against the worked examples of each method, then the
// module against the model over those same inputs with every position, field
// number and starting offset around them, under guard pages on either side of
// each text. A crash or difference found by fuzzing becomes a row here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standin_host/module.h"
#include "standin_host/standin_host.h"
#include "tests/model/model_check.h"
#include "tests/model/reference_model.h"

namespace plimox_test {
namespace {

using plimox_model::Model;
using plimox_model::Result;
using plimox_model::Source;
using plimox_model::Step;
using ::testing::IsEmpty;

// The separators below carry tag 1, so a result that took its tag from the separator instead of
// the source would not compare equal.
constexpr std::uint32_t kTag = 7;
// The two ends of the Integer range go in as positions, field numbers and offsets, where adding or
// subtracting one before a range check would overflow.
constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kSmallest = std::numeric_limits<std::int32_t>::min();

Result Tagged(std::string bytes) { return {false, std::move(bytes), kTag}; }
// A tag of nullopt stands for a string on which no encoding was set, which is a different value
// from tag 0.
Result Untagged(std::string bytes) { return {false, std::move(bytes), std::nullopt}; }

// ---- The model against the worked examples ----

TEST(ReferenceModel, CountsFieldsByTheFailingByteRule) {
  // A byte that breaks off a partial match is used up and not tried again as the first byte of the
  // separator. In "aab" cut by "ab" the first a matches, the second a fails against b and resets
  // the match, and the b that follows matches nothing, so the count is 1. "aabab" recovers on its
  // later "ab" and counts 2.
  const struct {
    Source source;
    Source separator;
    // The count is one more than the separators found, so "a," gives 2 and ",,,," cut by ",,"
    // gives 3. A null or empty source or separator gives 0 instead.
    std::int32_t fields = 0;
  } rows[] = {
      {"a,b,c", ",", 3},   {"a,", ",", 2},
      {",", ",", 2},       {",,,", ",", 4},
      {",,,", ",,", 2},    {",,,,", ",,", 3},
      {"aaa", "aa", 2},    {"aaaa", "aa", 3},
      {"ab", "abc", 1},    {"abc", "abc", 2},
      {"aab", "ab", 1},    {"aabab", "ab", 2},
      {"aaab", "aab", 1},  {"x;;,y", ";,", 1},
      {"x;a;;y", ";;", 2}, {"a,b;", ";;", 1},
      {"AbA", "a", 1},     {std::string("\x00\x80\xFF\x80", 4), "\x80", 3},
      {"", ",", 0},        {std::nullopt, ",", 0},
      {"abc", "", 0},      {"abc", std::nullopt, 0},
  };
  const Model model;
  for (const auto& row : rows) {
    EXPECT_EQ(Model::CountFields(row.source, row.separator), row.fields)
        << plimox_model::Describe(row.source) << " cut by " << plimox_model::Describe(row.separator);
  }
}

TEST(ReferenceModel, PicksFieldsByNumber) {
  // A field that does not exist and one that exists but is empty have the same bytes; only the tag
  // tells them apart. Field 2 of "a," is tagged and empty, field 3 is untagged.
  const Result empty = Untagged("");
  const struct {
    Source source;
    Source separator;
    // Numbers start at 1. Zero, negative numbers and numbers past the last field give the untagged
    // empty string.
    std::int32_t number = 0;
    Result plain;
    // Trimming is applied to the field after the cut and removes spaces only, so " b " becomes "b"
    // while "\tb " keeps its tab.
    Result trimmed;
  } rows[] = {
      {"a,b,c", ",", 1, Tagged("a"), Tagged("a")},
      {"a,b,c", ",", 3, Tagged("c"), Tagged("c")},
      {"a,b,c", ",", 4, empty, empty},
      {"a,b,c", ",", 0, empty, empty},
      {"a,b,c", ",", -1, empty, empty},
      {"a,b,c", ",", kLargest, empty, empty},
      {"a,", ",", 2, Tagged(""), Tagged("")},
      {"a,", ",", 3, empty, empty},
      {",a", ",", 1, Tagged(""), Tagged("")},
      {"a,,b", ",", 2, Tagged(""), Tagged("")},
      {",,,", ",", 4, Tagged(""), Tagged("")},
      {",,,", ",", 5, empty, empty},
      {"ab", "abc", 1, Tagged("ab"), Tagged("ab")},
      {"abc", "abc", 2, Tagged(""), Tagged("")},
      {"abc", "abc", 3, empty, empty},
      // Attention: not a substring search.
      {"aab", "ab", 1, Tagged("aab"), Tagged("aab")},
      {"aab", "ab", 2, empty, empty},
      {"aabab", "ab", 1, Tagged("aab"), Tagged("aab")},
      {"aabab", "ab", 2, Tagged(""), Tagged("")},
      {"x;a;;y", ";;", 1, Tagged("x;a"), Tagged("x;a")},
      {"a<>b<>c", "<>", 2, Tagged("b"), Tagged("b")},
      {"a,b;", ";;", 1, Tagged("a,b;"), Tagged("a,b;")},
      {"a, b ,c", ",", 2, Tagged(" b "), Tagged("b")},
      {"a,   ,c", ",", 2, Tagged("   "), Tagged("")},
      {"a,\tb ,c", ",", 2, Tagged("\tb "), Tagged("\tb")},
      {std::nullopt, ",", 1, empty, empty},
      {"abc", "", 1, empty, empty},
  };
  const Model model;
  for (const auto& row : rows) {
    SCOPED_TRACE(plimox_model::Describe(row.source) + " field " + std::to_string(row.number));
    EXPECT_EQ(model.NthField(row.source, row.separator, row.number, false, kTag), row.plain);
    EXPECT_EQ(model.NthField(row.source, row.separator, row.number, true, kTag), row.trimmed);
  }
}

// A whole walk through the model, as a host program writes it.
std::vector<Step> ModelWalk(bool forward, const Source& source, const Source& separator, bool trim) {
  const Model model;
  // A null source has length 0, so a forward walk over it ends after one step.
  const auto length = static_cast<std::int32_t>(source ? source->size() : 0);
  std::vector<Step> steps;
  // A negative offset asks BackField to start from the end of the source; NextField starts from 0.
  std::int32_t offset = forward ? 0 : -1;
  // The condition comes after the step because even an empty source yields one result, as the last
  // backward row expects. The limit of 64 steps ends the loop if the model's offset ever stopped
  // advancing.
  do {
    steps.push_back(forward ? model.NextField(source, separator, offset, trim, kTag)
                            : model.BackField(source, separator, offset, trim, kTag));
    offset = steps.back().offset;
  } while (steps.size() < 64 && (forward ? offset < length : offset > 0));
  return steps;
}

// The offset counts the bytes already used, separator included: "a,b,c" gives 2 and 4, and then 5,
// the length, for the last field. A walk ends on reaching the length, so the empty field after the
// last comma of "a,b," is counted by CountFields but not visited here.
TEST(ReferenceModel, WalksForward) {
  const struct {
    Source source;
    Source separator;
    std::vector<Step> steps;
  } rows[] = {
      {"a,b,c", ",", {{Tagged("a"), 2}, {Tagged("b"), 4}, {Tagged("c"), 5}}},
      {"a,b,", ",", {{Tagged("a"), 2}, {Tagged("b"), 4}}},
      {",a,b", ",", {{Tagged(""), 1}, {Tagged("a"), 3}, {Tagged("b"), 4}}},
      {"a,,b", ",", {{Tagged("a"), 2}, {Tagged(""), 3}, {Tagged("b"), 4}}},
      {",", ",", {{Tagged(""), 1}}},
      {",,", ",", {{Tagged(""), 1}, {Tagged(""), 2}}},
      {"a::b::c", "::", {{Tagged("a"), 3}, {Tagged("b"), 6}, {Tagged("c"), 7}}},
      {"aaaa", "aa", {{Tagged(""), 2}, {Tagged(""), 4}}},
      {"xaab", "ab", {{Tagged("xaab"), 4}}},
      {" x , y ", ",", {{Tagged(" x "), 4}, {Tagged(" y "), 7}}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ModelWalk(true, row.source, row.separator, false), row.steps) << plimox_model::Describe(row.source);
  }
  EXPECT_EQ(ModelWalk(true, " x , y ", ",", true), (std::vector<Step>{{Tagged("x"), 4}, {Tagged("y"), 7}}));
  const Model model;
  // Offset 2 lies inside the separator. The scan sees ":b", where the colon starts a match that b
  // breaks, so both bytes belong to the field.
  EXPECT_EQ(model.NextField("a::b", "::", 2, false, kTag), (Step{Tagged(":b"), 4}));
  EXPECT_EQ(model.NextField("a,b,c", ",", 5, false, kTag), (Step{Untagged(""), 5}));
  // Unlike BackField, NextField gives a negative offset no special meaning: nothing is scanned and
  // the offset comes back unchanged.
  EXPECT_EQ(model.NextField("a,b,c", ",", -1, false, kTag), (Step{Untagged(""), -1}));
  // Trimming shortens the field but not the distance moved: three spaces and the comma still
  // advance the offset to 4.
  EXPECT_EQ(model.NextField("   ,b", ",", 0, true, kTag), (Step{Tagged(""), 4}));
}

// Going backward, the offset is the end of the text still to be scanned, which is where the
// separator just found begins. For "a::b::c" that is 4, then 1, then 0 when no separator is left.
// A separator at the very start also gives 0, so the empty field before it in ",a,b" is not
// visited.
TEST(ReferenceModel, WalksBackward) {
  // The separator is matched from its last byte, so the failing-byte rule can cut differently than
  // it does forward. "aab" cut by "ab" is split here, since b and then a match at once, while the
  // forward count is 1. "abb" stays whole: the second b from the end fails against a and is used
  // up.
  const struct {
    Source source;
    Source separator;
    std::vector<Step> steps;
  } rows[] = {
      {"a,b,c", ",", {{Tagged("c"), 3}, {Tagged("b"), 1}, {Tagged("a"), 0}}},
      {",a,b", ",", {{Tagged("b"), 2}, {Tagged("a"), 0}}},
      {"a,b,", ",", {{Tagged(""), 3}, {Tagged("b"), 1}, {Tagged("a"), 0}}},
      {"a,,b", ",", {{Tagged("b"), 2}, {Tagged(""), 1}, {Tagged("a"), 0}}},
      {",", ",", {{Tagged(""), 0}}},
      {",,", ",", {{Tagged(""), 1}, {Tagged(""), 0}}},
      {"a::b::c", "::", {{Tagged("c"), 4}, {Tagged("b"), 1}, {Tagged("a"), 0}}},
      {"aaaa", "aa", {{Tagged(""), 2}, {Tagged(""), 0}}},
      {"aaa", "aa", {{Tagged(""), 1}, {Tagged("a"), 0}}},
      {"abb", "ab", {{Tagged("abb"), 0}}},
      {"aab", "ab", {{Tagged(""), 1}, {Tagged("a"), 0}}},
      {" x , y ", ",", {{Tagged(" y "), 3}, {Tagged(" x "), 0}}},
      {"", ",", {{Untagged(""), 0}}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ModelWalk(false, row.source, row.separator, false), row.steps) << plimox_model::Describe(row.source);
  }
  EXPECT_EQ(ModelWalk(false, " x , y ", ",", true), (std::vector<Step>{{Tagged("y"), 3}, {Tagged("x"), 0}}));
  const Model model;
  EXPECT_EQ(model.BackField("a,b,c", ",", -7, false, kTag), (Step{Tagged("c"), 3}));
  // An offset inside the text hides what follows it: only "a,b," is scanned, so the last field is
  // empty and its separator begins at 3.
  EXPECT_EQ(model.BackField("a,b,c", ",", 4, false, kTag), (Step{Tagged(""), 3}));
  // An offset past the end is returned as it came, with an untagged empty field.
  EXPECT_EQ(model.BackField("a,b,c", ",", 6, false, kTag), (Step{Untagged(""), 6}));
  // With an empty separator nothing is cut, yet the negative offset is still replaced by the
  // length, 5.
  EXPECT_EQ(model.BackField("a,b,c", "", -1, false, kTag), (Step{Untagged(""), 5}));
  EXPECT_EQ(model.BackField(std::nullopt, ",", 3, false, kTag), (Step{Untagged(""), 3}));
  // Only "a:" lies before offset 2, half a separator, so it is all field and the walk is over.
  EXPECT_EQ(model.BackField("a::b", "::", 2, false, kTag), (Step{Tagged("a:"), 0}));
  EXPECT_EQ(model.BackField("a,   ", ",", -1, true, kTag), (Step{Tagged(""), 1}));
}

TEST(ReferenceModel, ReadsBytesInRangeAndNothingOutside) {
  const Model model;
  // The length is given because the text starts with a NUL byte, at which a plain literal would
  // end.
  const std::string bytes("\x00\x41\x61\xFF\x80\x7A", 6);
  const struct {
    // The difference is first minus second with bytes taken as unsigned, so 0x00 against 0xFF
    // gives -255. A position outside the text reads as 0: 4 against 7 gives 255, and 0 against 2
    // gives -65.
    std::int32_t first, second, difference;
  } compares[] = {{1, 1, 0},    {1, 4, -255}, {4, 1, 255}, {2, 3, -32}, {3, 2, 32},  {5, 1, 128},
                  {1, 5, -128}, {4, 4, 0},    {6, 2, 57},  {2, 6, -57}, {4, 7, 255}, {0, 2, -65}};
  for (const auto& row : compares) {
    EXPECT_EQ(Model::CompareByte(bytes, row.first, row.second), row.difference) << row.first << ", " << row.second;
  }
  EXPECT_EQ(Model::CompareByte("A", 1, 5), 65);
  EXPECT_EQ(Model::GetByte("Hello", 1), 72);
  EXPECT_EQ(Model::GetByte("Hello", 5), 111);
  EXPECT_EQ(Model::GetByteUpper("az{", 1), 0x41);
  // The byte 0x7B comes right after z and must stay as it is; 0xC0 below shows that bytes beyond
  // ASCII are not folded either.
  EXPECT_EQ(Model::GetByteUpper("az{", 3), 0x7B);
  EXPECT_EQ(Model::GetByteLower("AZ@", 2), 0x7A);
  EXPECT_EQ(Model::GetByteLower("\xC0", 1), 0xC0);
  for (const std::int32_t outside : {0, -1, 6, kLargest, kSmallest}) {
    EXPECT_EQ(Model::GetByte("Hello", outside), 0) << outside;
    EXPECT_EQ(model.GetChar("Hello", outside), Untagged("")) << outside;
  }
  EXPECT_EQ(Model::GetByte(std::nullopt, 1), 0);
  // A null source differs from an empty one here: position 1 gives a single NUL byte, while ""
  // gives no bytes at all.
  EXPECT_EQ(model.GetChar(std::nullopt, 1), Untagged(std::string(1, '\0')));
  EXPECT_EQ(model.GetChar(std::nullopt, 2), Untagged(""));
  EXPECT_EQ(model.GetChar("", 1), Untagged(""));
  EXPECT_EQ(model.GetChar("Hello", 3), Untagged("l"));
}

TEST(ReferenceModel, TrimsSpacesOnlyAndTagsWhatTheHostCanDo) {
  const Model model;
  EXPECT_EQ(model.Trim("  abc  ", kTag), Tagged("abc"));
  EXPECT_EQ(model.Trim("   ", kTag), Tagged(""));
  // Only the outer spaces go. The tabs stop the trimming, so the spaces behind them stay and 9
  // bytes become 7.
  EXPECT_EQ(model.Trim(std::string(" \t a b \t ", 9), kTag), Tagged(std::string("\t a b \t", 7)));
  EXPECT_EQ(model.Trim(std::string("\x00 a \x00", 5), kTag), Tagged(std::string("\x00 a \x00", 5)));
  EXPECT_EQ(model.Trim(" \xA0x\xA0 ", kTag), Tagged("\xA0x\xA0"));
  EXPECT_EQ(Model({.build = false}).Trim(" a ", kTag), (Result{true, "", std::nullopt}));
  // Without the service that reads the encoding the result is tagged 0; without the one that sets
  // it, on the next line, the result has no tag.
  EXPECT_EQ(Model({.getEncoding = false}).Trim(" z ", kTag), (Result{false, "z", 0U}));
  EXPECT_EQ(Model({.setEncoding = false}).Trim(" z ", kTag), Untagged("z"));
}

// ---- The module against the model ----

// The inputs of the worked examples, and a few more around their edges.
struct Pair {
  Source source;
  Source separator;
};
// The list is built once, on first use, and shared by the tests below, so a pair added here is run
// through all of them on both guard sides.
const std::vector<Pair>& ExamplePairs() {
  static const std::vector<Pair> pairs = {
      {"a,b,c", ","},    {"a,", ","},
      {",", ","},        {",,,", ","},
      {",,,", ",,"},     {",,,,", ",,"},
      {"aaa", "aa"},     {"aaaa", "aa"},
      {"ab", "abc"},     {"abc", "abc"},
      {"aab", "ab"},     {"aabab", "ab"},
      {"aaab", "aab"},   {"x;;,y", ";,"},
      {"x;a;;y", ";;"},  {"a,b;", ";;"},
      {"AbA", "a"},      {std::string("\x00\x80\xFF\x80", 4), "\x80"},
      {"", ","},         {std::nullopt, ","},
      {"abc", ""},       {"abc", std::nullopt},
      {"a,,b", ","},     {",a,b", ","},
      {"a,b,", ","},     {"a::b::c", "::"},
      {"xaab", "ab"},    {"abb", "ab"},
      {" x , y ", ","},  {"a, b ,c", ","},
      {"a,   ,c", ","},  {"a,\tb ,c", ","},
      {"   ,b", ","},    {"a,   ", ","},
      {"a<>b<>c", "<>"}, {std::nullopt, std::nullopt},
      {"a, b", ", "},    {"a::b", "::"},
      {"Hello", "l"},    {std::string(300, ','), ","},
  };
  return pairs;
}

// Each test gets its own host and module load, and the parameter chooses the side of the text on
// which the guard page lies. The tests only feed the checker; differences make a test fail in
// TearDown.
class ModuleAgreesWithModel : public ::testing::TestWithParam<standin::Host::GuardSide> {
 protected:
  void SetUp() override {
    standin::Host::Options options;
    options.trace = false;
    options.mode = standin::Host::Mode::Guarded;
    options.guardSide = GetParam();
    host = std::make_unique<standin::Host>(options);
    std::string error;
    module = standin::Module::Open(standin::DefaultModulePath(), &error);
    ASSERT_NE(module, nullptr) << error;
    // The entry has to run before the checker is used, since the host can call only methods that
    // have been registered.
    ASSERT_TRUE(host->RunEntry(*module));
    checker = std::make_unique<plimox_model::Checker>(*host, plimox_model::Services{});
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when the checker or the module may
    // still be null.
    if (checker != nullptr) {
      EXPECT_THAT(checker->Mismatches(), IsEmpty());
    }
    // The checker works through the host, so it is released first, and the host is asked about
    // leaks before it goes itself. The members are declared in the order that gives the same
    // sequence on destruction.
    checker.reset();
    if (host != nullptr) {
      EXPECT_THAT(host->Violations(), IsEmpty());
      EXPECT_THAT(host->Leaks(), IsEmpty());
    }
    module.reset();
    host.reset();
  }

  std::unique_ptr<standin::Host> host;
  std::unique_ptr<standin::Module> module;
  std::unique_ptr<plimox_model::Checker> checker;
};

TEST_P(ModuleAgreesWithModel, ByteAccessAtEveryPositionAroundTheText) {
  for (const Pair& pair : ExamplePairs()) {
    const auto length = static_cast<std::int32_t>(pair.source ? pair.source->size() : 0);
    for (std::int32_t index = -2; index <= length + 2; ++index) {
      // The second position mirrors the first around the middle of the text: with length 5, index
      // 1 is compared with 5 and index -2 with 8.
      checker->ByteAccess({pair.source, kTag}, index, length + 1 - index);
    }
    checker->ByteAccess({pair.source, std::nullopt}, kSmallest, kLargest);
    checker->Trim({pair.source, kTag});
    checker->Trim({pair.source, std::nullopt});
  }
}

TEST_P(ModuleAgreesWithModel, CountAndEveryFieldNumber) {
  for (const Pair& pair : ExamplePairs()) {
    checker->CountFields({pair.source, kTag}, {pair.separator, 1});
    const auto length = static_cast<std::int32_t>(pair.source ? pair.source->size() : 0);
    for (const std::int32_t number : {kSmallest, -1, kLargest}) {
      checker->NthField({pair.source, kTag}, {pair.separator, 1}, number);
    }
    // A source has at most length + 1 fields, so the last two numbers are past the end for every
    // pair. Even numbers use a tagged source and odd ones a source without a tag.
    for (std::int32_t number = 0; number <= length + 3; ++number) {
      checker->NthField({pair.source, number % 2 == 0 ? std::optional<std::uint32_t>(kTag) : std::nullopt},
                        {pair.separator, 1}, number);
    }
  }
}

TEST_P(ModuleAgreesWithModel, WalksFromEveryOffset) {
  for (const Pair& pair : ExamplePairs()) {
    const auto length = static_cast<std::int32_t>(pair.source ? pair.source->size() : 0);
    for (const bool trim : {false, true}) {
      for (const std::int32_t offset : {kSmallest, -7}) {
        checker->ForwardWalk({pair.source, kTag}, {pair.separator, 1}, offset, trim);
        checker->BackwardWalk({pair.source, kTag}, {pair.separator, 1}, offset, trim);
      }
      // Every offset of the short sources; the long one from its ends and middle.
      std::vector<std::int32_t> offsets;
      for (std::int32_t offset = -1; offset <= length + 1; ++offset) {
        // For the 300 commas this keeps -1, 0, 1, 150, 299, 300 and 301; walking from every offset
        // would take a number of calls that grows with the square of the length.
        if (length <= 40 || offset <= 1 || offset >= length - 1 || offset == length / 2) {
          offsets.push_back(offset);
        }
      }
      for (const std::int32_t offset : offsets) {
        // The parity of the offset decides whether the ByRef field starts null or holding a
        // string, and the two directions take opposite choices. The remainder of -1 is -1, so it
        // counts as odd.
        checker->ForwardWalk({pair.source, kTag}, {pair.separator, 1}, offset, trim, offset % 2 == 0);
        // Tag 0 is set explicitly here, which is not the same as leaving the source untagged.
        checker->BackwardWalk({pair.source, 0}, {pair.separator, 1}, offset, trim, offset % 2 != 0);
      }
      checker->ForwardWalk({pair.source, kTag}, {pair.separator, 1}, kLargest, trim);
      checker->BackwardWalk({pair.source, kTag}, {pair.separator, 1}, kLargest, trim);
    }
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, so the guard side is
// spelled out instead of printed.
INSTANTIATE_TEST_SUITE_P(GuardSides, ModuleAgreesWithModel,
                         ::testing::Values(standin::Host::GuardSide::AfterText, standin::Host::GuardSide::BeforeText),
                         [](const auto& param) {
                           return param.param == standin::Host::GuardSide::AfterText ? "GuardAfterText"
                                                                                     : "GuardBeforeText";
                         });

}  // namespace
}  // namespace plimox_test
