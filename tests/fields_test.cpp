// The field methods through the registered records: counting, the field by
// number, both walks as a host program writes them, the host calls of each
// path, the ownership of the ByRef field variable, and the agreement between
// the forward methods.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/module_fixture.h"
#include "tests/support/table_rows.h"

namespace plimox_test {
namespace {

using plimox_test::PrintTo;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::uint32_t kTag = 7;

// A field as a test expects it: its bytes, and whether it carries the source's
// tag (a found field) or no tag at all (EmptyResult).
struct Field {
  std::string bytes;
  bool tagged = true;
  bool operator==(const Field&) const = default;
};
Field Found(std::string bytes) { return {std::move(bytes), true}; }
const Field kEmptyResult{"", false};

void PrintTo(const Field& field, std::ostream* out) {
  *out << (field.tagged ? "tagged " : "untagged ") << Quoted(field.bytes);
}

// One call of a walk: the field it stored and ioOffset after it.
struct Step {
  Field field;
  std::int32_t offset;
  bool operator==(const Step&) const = default;
};
void PrintTo(const Step& step, std::ostream* out) {
  PrintTo(step.field, out);
  *out << " " << step.offset;
}

// A null-able source or separator: nullopt stands for the null handle.
using Text = std::optional<std::string>;

class FieldsTest : public ModuleTest {
 protected:
  Str MakeText(const Text& text, std::uint32_t tag = kTag) { return text ? host.Make(*text, tag) : host.Null(); }

  // What a result string shows: a found field carries the source's tag, set by
  // the module; EmptyResult has none set. A tag set to anything else is a fault.
  static Field Seen(const Str& str) {
    EXPECT_FALSE(str.isNull());
    if (str.tagSet()) {
      EXPECT_EQ(str.tag(), kTag) << Quoted(str.bytes());
    }
    return {str.bytes(), str.tagSet()};
  }

  std::int32_t Count(const Text& source, const Text& separator) {
    Str s = MakeText(source);
    Str sep = MakeText(separator);
    return CallInteger("Plimox_CountFields", {s.handle(), sep.handle()});
  }

  Field Nth(const std::string& method, HostString source, HostString separator, std::int32_t number) {
    Str result = CallString(method, {source, separator, number});
    return Seen(result);
  }

  // One walk call with the field variable starting as `field` (released by the
  // module) and ioOffset as `offset`; both take the values the call leaves.
  void WalkCall(const std::string& method, HostString source, HostString separator, Str& field, std::int32_t& offset) {
    CallResult result = Call(method, {source, separator, field.handle(), offset});
    ASSERT_EQ(result.byRefStrings.size(), 1U);
    field = std::move(result.byRefStrings[0]);
    offset = result.byRefIntegers.at(0);
  }

  // The forward walk as a host program writes it: offset 0, call while the
  // offset is less than the length. Stops after `limit` calls, so a walk that
  // fails to advance shows as a failure, not a hang.
  std::vector<Step> WalkForward(const std::string& method, const Text& source, const Text& separator) {
    Str s = MakeText(source);
    Str sep = MakeText(separator);
    const std::int32_t length = source ? static_cast<std::int32_t>(source->size()) : 0;
    std::vector<Step> steps;
    Str field = host.Null();
    std::int32_t offset = 0;
    while (offset < length && steps.size() <= static_cast<std::size_t>(length)) {
      WalkCall(method, s.handle(), sep.handle(), field, offset);
      steps.push_back({Seen(field), offset});
    }
    return steps;
  }

  // The backward walk: offset -1, one call, then again while the offset is
  // greater than 0.
  std::vector<Step> WalkBack(const std::string& method, const Text& source, const Text& separator) {
    Str s = MakeText(source);
    Str sep = MakeText(separator);
    const std::size_t limit = source ? source->size() + 1 : 1;
    std::vector<Step> steps;
    Str field = host.Null();
    std::int32_t offset = -1;
    do {
      WalkCall(method, s.handle(), sep.handle(), field, offset);
      steps.push_back({Seen(field), offset});
    } while (offset > 0 && steps.size() <= limit);
    return steps;
  }

  // One call from a given offset, over a source tagged kTag.
  Step SingleCall(const std::string& method, const Text& source, const Text& separator, std::int32_t offset) {
    Str s = MakeText(source);
    Str sep = MakeText(separator);
    Str field = host.Make("old");
    WalkCall(method, s.handle(), sep.handle(), field, offset);
    return {Seen(field), offset};
  }
};

// ---- Plimox_CountFields ----

struct CountRow {
  const char* name;
  Text source;
  Text separator;
  std::int32_t count;
};

class CountFieldsTest : public FieldsTest, public ::testing::WithParamInterface<CountRow> {};

TEST_P(CountFieldsTest, CountsFieldsWithoutAnyHostCall) {
  const CountRow& row = GetParam();
  EXPECT_EQ(Count(row.source, row.separator), row.count);
  EXPECT_THAT(host.Trace(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CountFieldsTest,
    ::testing::Values(CountRow{"ThreeFields", "a,b,c", ",", 3},
                      // A separator at the very end is followed by an empty last field, which counts.
                      CountRow{"TrailingSeparator", "a,", ",", 2}, CountRow{"OnlyTheSeparator", ",", ",", 2},
                      CountRow{"OnlySeparators", ",,,", ",", 4},
                      // The last byte is a partial match, not an occurrence.
                      CountRow{"TrailingPartialMatch", ",,,", ",,", 2},
                      CountRow{"TwoDoubleSeparators", ",,,,", ",,", 3}, CountRow{"SelfOverlapThree", "aaa", "aa", 2},
                      CountRow{"SelfOverlapFour", "aaaa", "aa", 3},
                      CountRow{"SeparatorLongerThanSource", "ab", "abc", 1},
                      CountRow{"SourceIsSeparator", "abc", "abc", 2},
                      // Attention: a substring search would count one more in each of these four.
                      CountRow{"FailedMatchConsumesItsByte", "aab", "ab", 1}, CountRow{"AabAb", "aabab", "ab", 2},
                      CountRow{"AaabAab", "aaab", "aab", 1}, CountRow{"SemicolonComma", "x;;,y", ";,", 1},
                      CountRow{"DoubleSemicolon", "x;a;;y", ";;", 2}, CountRow{"PartialAtEnd", "a,b;", ";;", 1},
                      CountRow{"NoCaseFolding", "AbA", "a", 1},
                      CountRow{"HighAndZeroBytesAreOrdinary", std::string("\x00\x80\xFF\x80", 4), "\x80", 3},
                      CountRow{"ZeroByteSeparator", std::string("a\0b\0", 4), std::string(1, '\0'), 3},
                      CountRow{"EmptySource", "", ",", 0}, CountRow{"NullSource", std::nullopt, ",", 0},
                      CountRow{"EmptySeparator", "abc", "", 0}, CountRow{"NullSeparator", "abc", std::nullopt, 0},
                      CountRow{"BothNull", std::nullopt, std::nullopt, 0}),
    [](const ::testing::TestParamInfo<CountRow>& test) { return test.param.name; });

// ---- Plimox_NthField and Plimox_NthFieldWithTrim ----

struct NthRow {
  const char* name;
  Text source;
  Text separator;
  std::int32_t number;
  Field plain;
  Field trimmed;
};

class NthFieldTest : public FieldsTest, public ::testing::WithParamInterface<NthRow> {
 protected:
  void Check(const std::string& method, const Field& expected) {
    SCOPED_TRACE(method);
    Str source = MakeText(GetParam().source);
    Str separator = MakeText(GetParam().separator);
    host.ClearTrace();
    Str result = CallString(method, {source.handle(), separator.handle(), GetParam().number});
    EXPECT_EQ(Seen(result), expected);
    EXPECT_NE(result.handle(), source.handle());
    if (expected.tagged) {
      EXPECT_THAT(ServiceCalls(), ElementsAre("REALGetStringEncoding(" + source.label() + ") -> 7",
                                              "REALBuildString(" + Quoted(expected.bytes) + ", " +
                                                  std::to_string(expected.bytes.size()) + ") -> " + result.label(),
                                              "REALSetStringEncoding(" + result.label() + ", 7)"));
    } else {
      EXPECT_THAT(ServiceCalls(), ElementsAre("REALBuildString(\"\", 0) -> " + result.label()));
    }
    EXPECT_EQ(source.bytes(), GetParam().source.value_or(""));
  }
};

TEST_P(NthFieldTest, Plain) { Check("Plimox_NthField", GetParam().plain); }
TEST_P(NthFieldTest, WithTrim) { Check("Plimox_NthFieldWithTrim", GetParam().trimmed); }

NthRow Same(const char* name, Text source, Text separator, std::int32_t number, const Field& field) {
  return {name, std::move(source), std::move(separator), number, field, field};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NthFieldTest,
    ::testing::Values(
        Same("First", "a,b,c", ",", 1, Found("a")), Same("Second", "a,b,c", ",", 2, Found("b")),
        Same("Last", "a,b,c", ",", 3, Found("c")), Same("BeyondCount", "a,b,c", ",", 4, kEmptyResult),
        Same("Zero", "a,b,c", ",", 0, kEmptyResult), Same("Negative", "a,b,c", ",", -1, kEmptyResult),
        Same("SmallestInteger", "a,b,c", ",", kMinInteger, kEmptyResult),
        Same("LargestInteger", "a,b,c", ",", kMaxInteger, kEmptyResult),
        // The empty last field exists and is tagged; one further is EmptyResult.
        Same("EmptyLastField", "a,", ",", 2, Found("")), Same("PastEmptyLastField", "a,", ",", 3, kEmptyResult),
        Same("EmptyFirstField", ",a", ",", 1, Found("")), Same("EmptyMiddleField", "a,,b", ",", 2, Found("")),
        Same("AfterEmptyField", "a,,b", ",", 3, Found("b")), Same("FourthOfSeparators", ",,,", ",", 4, Found("")),
        Same("FifthOfSeparators", ",,,", ",", 5, kEmptyResult),
        Same("SeparatorLongerThanSource", "ab", "abc", 1, Found("ab")),
        Same("SecondOfLongSeparator", "ab", "abc", 2, kEmptyResult),
        Same("SourceIsSeparatorFirst", "abc", "abc", 1, Found("")),
        Same("SourceIsSeparatorSecond", "abc", "abc", 2, Found("")),
        Same("SourceIsSeparatorThird", "abc", "abc", 3, kEmptyResult),
        // Attention: the failed match consumes its byte, so 'aab' is one field.
        Same("FailedMatchWholeSource", "aab", "ab", 1, Found("aab")),
        Same("FailedMatchNoSecond", "aab", "ab", 2, kEmptyResult), Same("AabAbFirst", "aabab", "ab", 1, Found("aab")),
        Same("AabAbSecond", "aabab", "ab", 2, Found("")), Same("AabAbThird", "aabab", "ab", 3, kEmptyResult),
        Same("DoubleSemicolonFirst", "x;a;;y", ";;", 1, Found("x;a")),
        Same("DoubleSemicolonSecond", "x;a;;y", ";;", 2, Found("y")),
        Same("AngleSeparator", "a<>b<>c", "<>", 2, Found("b")),
        Same("TrailingPartialMatchStays", "a,b;", ";;", 1, Found("a,b;")),
        NthRow{"InnerSpaces", "a, b ,c", ",", 2, Found(" b "), Found("b")},
        // A field of spaces trims to an empty string that still carries the tag.
        NthRow{"OnlySpaces", "a,   ,c", ",", 2, Found("   "), Found("")},
        // Only 0x20 is trimmed.
        NthRow{"TabStopsTrim", "a,\tb ,c", ",", 2, Found("\tb "), Found("\tb")},
        // Separators are matched in the untrimmed source.
        NthRow{"SeparatorWithSpace", "a , b", " ,", 2, Found(" b"), Found("b")},
        Same("HighAndZeroBytes", std::string("\x00\x80\xFF\x80", 4), "\x80", 2, Found("\xFF")),
        Same("ZeroByteField", std::string("\x00\x80\xFF\x80", 4), "\x80", 1, Found(std::string(1, '\0'))),
        Same("EmptyAfterHighSeparator", std::string("\x00\x80\xFF\x80", 4), "\x80", 3, Found("")),
        Same("EmptySource", "", ",", 1, kEmptyResult), Same("NullSource", std::nullopt, ",", 1, kEmptyResult),
        Same("EmptySeparator", "abc", "", 1, kEmptyResult),
        Same("NullSeparator", "abc", std::nullopt, 1, kEmptyResult)),
    [](const ::testing::TestParamInfo<NthRow>& test) { return test.param.name; });

class NthFieldTagTest : public FieldsTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(NthFieldTagTest, CopiesTagBitForBit) {
  for (const char* method : {"Plimox_NthField", "Plimox_NthFieldWithTrim"}) {
    Str source = host.Make("a, b", GetParam());
    Str separator = host.Make(",");
    Str result = CallString(method, {source.handle(), separator.handle(), 2});
    EXPECT_TRUE(result.tagSet()) << method;
    EXPECT_EQ(result.tag(), GetParam()) << method;
  }
}

INSTANTIATE_TEST_SUITE_P(Tags, NthFieldTagTest, ::testing::Values(0U, 1U, 0xFFFFFFFFU));

// ---- Walks ----

struct WalkRow {
  const char* name;
  Text source;
  Text separator;
  std::vector<Step> plain;
  std::vector<Step> trimmed;
};

WalkRow SameWalk(const char* name, Text source, Text separator, const std::vector<Step>& steps) {
  return {name, std::move(source), std::move(separator), steps, steps};
}

class ForwardWalkTest : public FieldsTest, public ::testing::WithParamInterface<WalkRow> {};

TEST_P(ForwardWalkTest, Plain) {
  EXPECT_THAT(WalkForward("Plimox_NextField", GetParam().source, GetParam().separator),
              ElementsAreArray(GetParam().plain));
}
TEST_P(ForwardWalkTest, WithTrim) {
  EXPECT_THAT(WalkForward("Plimox_NextFieldWithTrim", GetParam().source, GetParam().separator),
              ElementsAreArray(GetParam().trimmed));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ForwardWalkTest,
    ::testing::Values(
        SameWalk("ThreeFields", "a,b,c", ",", {{Found("a"), 2}, {Found("b"), 4}, {Found("c"), 5}}),
        // The empty field after a trailing separator is never returned.
        SameWalk("TrailingSeparator", "a,b,", ",", {{Found("a"), 2}, {Found("b"), 4}}),
        SameWalk("LeadingSeparator", ",a,b", ",", {{Found(""), 1}, {Found("a"), 3}, {Found("b"), 4}}),
        SameWalk("EmptyMiddle", "a,,b", ",", {{Found("a"), 2}, {Found(""), 3}, {Found("b"), 4}}),
        SameWalk("OnlySeparator", ",", ",", {{Found(""), 1}}),
        SameWalk("TwoSeparators", ",,", ",", {{Found(""), 1}, {Found(""), 2}}),
        SameWalk("TwoByteSeparator", "a::b::c", "::", {{Found("a"), 3}, {Found("b"), 6}, {Found("c"), 7}}),
        SameWalk("SelfOverlapFour", "aaaa", "aa", {{Found(""), 2}, {Found(""), 4}}),
        SameWalk("SelfOverlapThree", "aaa", "aa", {{Found(""), 2}, {Found("a"), 3}}),
        // Attention: the second 'a' fails against 'b' and is not tried again.
        SameWalk("FailedMatchConsumesItsByte", "xaab", "ab", {{Found("xaab"), 4}}),
        SameWalk("SeparatorLongerThanRest", "ab", "abc", {{Found("ab"), 2}}),
        SameWalk("SourceIsSeparator", "abc", "abc", {{Found(""), 3}}),
        WalkRow{"SpacesAroundFields",
                " x , y ",
                ",",
                {{Found(" x "), 4}, {Found(" y "), 7}},
                {{Found("x"), 4}, {Found("y"), 7}}},
        // Separators are matched before trimming.
        WalkRow{
            "SeparatorWithSpace", "a, b", ", ", {{Found("a"), 3}, {Found("b"), 4}}, {{Found("a"), 3}, {Found("b"), 4}}},
        WalkRow{"FieldOfSpaces", "   ,b", ",", {{Found("   "), 4}, {Found("b"), 5}}, {{Found(""), 4}, {Found("b"), 5}}},
        // Only 0x20 is trimmed.
        WalkRow{"TabsStay",
                "\t a \t, b",
                ",",
                {{Found("\t a \t"), 6}, {Found(" b"), 8}},
                {{Found("\t a \t"), 6}, {Found("b"), 8}}},
        SameWalk("HighAndZeroBytes", std::string("\x00\x80\xFF\x80", 4), "\x80",
                 {{Found(std::string(1, '\0')), 2}, {Found("\xFF"), 4}}),
        SameWalk("ZeroByteSeparator", std::string("a\0b", 3), std::string(1, '\0'), {{Found("a"), 2}, {Found("b"), 3}}),
        // An empty source yields no field at all: the loop never calls.
        SameWalk("EmptySource", "", ",", {}), SameWalk("NullSource", std::nullopt, ",", {})),
    [](const ::testing::TestParamInfo<WalkRow>& test) { return test.param.name; });

class BackWalkTest : public FieldsTest, public ::testing::WithParamInterface<WalkRow> {};

TEST_P(BackWalkTest, Plain) {
  EXPECT_THAT(WalkBack("Plimox_BackField", GetParam().source, GetParam().separator),
              ElementsAreArray(GetParam().plain));
}
TEST_P(BackWalkTest, WithTrim) {
  EXPECT_THAT(WalkBack("Plimox_BackFieldWithTrim", GetParam().source, GetParam().separator),
              ElementsAreArray(GetParam().trimmed));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BackWalkTest,
    ::testing::Values(
        SameWalk("ThreeFields", "a,b,c", ",", {{Found("c"), 3}, {Found("b"), 1}, {Found("a"), 0}}),
        // The empty field before a leading separator is never returned.
        SameWalk("LeadingSeparator", ",a,b", ",", {{Found("b"), 2}, {Found("a"), 0}}),
        // A trailing separator makes the first call return the empty field after it.
        SameWalk("TrailingSeparator", "a,b,", ",", {{Found(""), 3}, {Found("b"), 1}, {Found("a"), 0}}),
        SameWalk("EmptyMiddle", "a,,b", ",", {{Found("b"), 2}, {Found(""), 1}, {Found("a"), 0}}),
        SameWalk("OnlySeparator", ",", ",", {{Found(""), 0}}),
        SameWalk("TwoSeparators", ",,", ",", {{Found(""), 1}, {Found(""), 0}}),
        SameWalk("TwoByteSeparator", "a::b::c", "::", {{Found("c"), 4}, {Found("b"), 1}, {Found("a"), 0}}),
        SameWalk("SelfOverlapFour", "aaaa", "aa", {{Found(""), 2}, {Found(""), 0}}),
        // Attention: the occurrence is bytes 1 and 2, where the forward walk takes 0 and 1.
        SameWalk("SelfOverlapThree", "aaa", "aa", {{Found(""), 1}, {Found("a"), 0}}),
        // Attention: the backward blind spot; the forward walk finds this occurrence.
        SameWalk("BackwardBlindSpot", "abb", "ab", {{Found("abb"), 0}}),
        // ... and the forward walk misses this one.
        SameWalk("ForwardBlindSpotFoundBackward", "aab", "ab", {{Found(""), 1}, {Found("a"), 0}}),
        SameWalk("SeparatorLongerThanSource", "ab", "abc", {{Found("ab"), 0}}),
        SameWalk("SourceIsSeparator", "abc", "abc", {{Found(""), 0}}),
        WalkRow{"SpacesAroundFields",
                " x , y ",
                ",",
                {{Found(" y "), 3}, {Found(" x "), 0}},
                {{Found("y"), 3}, {Found("x"), 0}}},
        WalkRow{"FieldOfSpaces", "a,   ", ",", {{Found("   "), 1}, {Found("a"), 0}}, {{Found(""), 1}, {Found("a"), 0}}},
        WalkRow{
            "SeparatorWithSpace", "a, b", ", ", {{Found("b"), 1}, {Found("a"), 0}}, {{Found("b"), 1}, {Found("a"), 0}}},
        SameWalk("HighAndZeroBytes", std::string("\x00\x80\xFF\x80", 4), "\x80",
                 {{Found(""), 3}, {Found("\xFF"), 1}, {Found(std::string(1, '\0')), 0}}),
        // An empty source gives one call that stores EmptyResult and sets the offset from -1 to 0.
        SameWalk("EmptySource", "", ",", {{kEmptyResult, 0}}),
        SameWalk("NullSource", std::nullopt, ",", {{kEmptyResult, 0}})),
    [](const ::testing::TestParamInfo<WalkRow>& test) { return test.param.name; });

// Single calls at the edges of the offset's domain.
struct SingleCallRow {
  const char* name;
  Text source;
  Text separator;
  std::int32_t offset;
  Step step;
};

class NextFieldCallTest : public FieldsTest, public ::testing::WithParamInterface<SingleCallRow> {};

TEST_P(NextFieldCallTest, BothVariants) {
  for (const char* method : {"Plimox_NextField", "Plimox_NextFieldWithTrim"}) {
    EXPECT_EQ(SingleCall(method, GetParam().source, GetParam().separator, GetParam().offset), GetParam().step)
        << method;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, NextFieldCallTest,
                         ::testing::Values(
                             // Starting on a separator byte: an empty field that is tagged.
                             SingleCallRow{"OnSeparator", "a,b,c", ",", 1, {Found(""), 2}},
                             SingleCallRow{"AtLength", "a,b,c", ",", 5, {kEmptyResult, 5}},
                             SingleCallRow{"BeyondLength", "a,b,c", ",", 6, {kEmptyResult, 6}},
                             SingleCallRow{"LargestInteger", "a,b,c", ",", kMaxInteger, {kEmptyResult, kMaxInteger}},
                             SingleCallRow{"EmptySeparator", "a,b,c", "", 0, {kEmptyResult, 0}},
                             SingleCallRow{"NullSeparator", "a,b,c", std::nullopt, 2, {kEmptyResult, 2}},
                             SingleCallRow{"EmptySource", "", ",", 0, {kEmptyResult, 0}},
                             SingleCallRow{"NullSource", std::nullopt, ",", 0, {kEmptyResult, 0}},
                             // An occurrence that begins before the start is not seen: its rest is field text.
                             SingleCallRow{"InsideSeparator", "a::b", "::", 2, {Found(":b"), 4}},
                             // A scan from inside a failed match can find what the scan from 0 passes over.
                             SingleCallRow{"RestartFindsOccurrence", "aab", "ab", 1, {Found(""), 3}},
                             // A negative offset names nothing: the empty path, the offset unchanged.
                             SingleCallRow{"MinusOne", "a,b,c", ",", -1, {kEmptyResult, -1}},
                             SingleCallRow{"MinusSeven", "a,b,c", ",", -7, {kEmptyResult, -7}},
                             SingleCallRow{"SmallestInteger", "a,b,c", ",", kMinInteger, {kEmptyResult, kMinInteger}},
                             SingleCallRow{"NegativeOnNullSource", std::nullopt, ",", -1, {kEmptyResult, -1}}),
                         [](const ::testing::TestParamInfo<SingleCallRow>& test) { return test.param.name; });

class BackFieldCallTest : public FieldsTest, public ::testing::WithParamInterface<SingleCallRow> {};

TEST_P(BackFieldCallTest, BothVariants) {
  for (const char* method : {"Plimox_BackField", "Plimox_BackFieldWithTrim"}) {
    EXPECT_EQ(SingleCall(method, GetParam().source, GetParam().separator, GetParam().offset), GetParam().step)
        << method;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, BackFieldCallTest,
                         ::testing::Values(
                             // Any negative offset acts as -1.
                             SingleCallRow{"MinusSeven", "a,b,c", ",", -7, {Found("c"), 3}},
                             SingleCallRow{"SmallestInteger", "a,b,c", ",", kMinInteger, {Found("c"), 3}},
                             SingleCallRow{"AtLength", "a,b,c", ",", 5, {Found("c"), 3}},
                             SingleCallRow{"JustAfterSeparator", "a,b,c", ",", 4, {Found(""), 3}},
                             SingleCallRow{"One", "a,b,c", ",", 1, {Found("a"), 0}},
                             SingleCallRow{"Zero", "a,b,c", ",", 0, {kEmptyResult, 0}},
                             SingleCallRow{"BeyondLength", "a,b,c", ",", 6, {kEmptyResult, 6}},
                             SingleCallRow{"LargestInteger", "a,b,c", ",", kMaxInteger, {kEmptyResult, kMaxInteger}},
                             // The length is written before the tests, and stays on the empty path.
                             SingleCallRow{"EmptySourceFromMinusOne", "", ",", -1, {kEmptyResult, 0}},
                             SingleCallRow{"NullSourceFromThree", std::nullopt, ",", 3, {kEmptyResult, 3}},
                             SingleCallRow{"EmptySeparatorFromMinusOne", "a,b,c", "", -1, {kEmptyResult, 5}},
                             SingleCallRow{"NullSeparatorFromTwo", "a,b,c", std::nullopt, 2, {kEmptyResult, 2}},
                             // An occurrence that ends at or after the end offset is not seen.
                             SingleCallRow{"EndInsideSeparator", "a::b", "::", 2, {Found("a:"), 0}},
                             SingleCallRow{"SeparatorLongerThanSource", "ab", "abc", -1, {Found("ab"), 0}}),
                         [](const ::testing::TestParamInfo<SingleCallRow>& test) { return test.param.name; });

// ---- Host calls and ownership of the field variable ----

struct WalkMethod {
  const char* name;
  std::int32_t scanOffset;   // an offset that scans 'a,b' to the field 'a' (or 'b' backwards)
  std::int32_t emptyOffset;  // an offset that takes the empty path
  const char* field;
};

class WalkCallsTest : public FieldsTest, public ::testing::WithParamInterface<WalkMethod> {};

TEST_P(WalkCallsTest, ScanPathReleasesOldValueOnceThenReadsTagThenBuildsAndTags) {
  Str source = host.Make("a,b", kTag);
  Str separator = host.Make(",");
  Str old = host.Make("old");
  CallResult result = Call(GetParam().name, {source.handle(), separator.handle(), old.handle(), GetParam().scanOffset});
  ASSERT_EQ(result.byRefStrings.size(), 1U);
  const Str& field = result.byRefStrings[0];
  EXPECT_EQ(field.bytes(), GetParam().field);
  EXPECT_THAT(ServiceCalls(),
              ElementsAre("REALUnlockString(" + old.label() + ")", "REALGetStringEncoding(" + source.label() + ") -> 7",
                          "REALBuildString(" + Quoted(GetParam().field) + ", 1) -> " + field.label(),
                          "REALSetStringEncoding(" + field.label() + ", 7)"));
  // The variable's reference went; the program's own is all that is left.
  EXPECT_EQ(host.ReferencesOf(old.handle()), 1);
  EXPECT_EQ(host.ReferencesOf(field.handle()), 1);
}

TEST_P(WalkCallsTest, EmptyPathReleasesOldValueOnceThenBuildsEmptyResult) {
  Str source = host.Make("a,b", kTag);
  Str separator = host.Make(",");
  Str old = host.Make("old");
  CallResult result =
      Call(GetParam().name, {source.handle(), separator.handle(), old.handle(), GetParam().emptyOffset});
  ASSERT_EQ(result.byRefStrings.size(), 1U);
  const Str& field = result.byRefStrings[0];
  EXPECT_THAT(ServiceCalls(),
              ElementsAre("REALUnlockString(" + old.label() + ")", "REALBuildString(\"\", 0) -> " + field.label()));
  EXPECT_FALSE(field.tagSet());
  EXPECT_EQ(host.ReferencesOf(old.handle()), 1);
}

TEST_P(WalkCallsTest, NullOldValueIsReleasedToo) {
  Str source = host.Make("a,b", kTag);
  Str separator = host.Make(",");
  for (const std::int32_t offset : {GetParam().scanOffset, GetParam().emptyOffset}) {
    host.ClearTrace();
    CallResult result = Call(GetParam().name, {source.handle(), separator.handle(), HostString{nullptr}, offset});
    const std::vector<std::string> calls = ServiceCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "REALUnlockString(null)") << "offset " << offset;
    ASSERT_EQ(result.byRefStrings.size(), 1U);
    EXPECT_FALSE(result.byRefStrings[0].isNull());
  }
}

// A program may pass its field variable's string as the source of the next
// call: the old value is released before the field is cut, and the bytes
// still read right because the host holds by-value arguments for the call.
TEST_P(WalkCallsTest, SourceHeldInTheFieldVariableStillWorks) {
  Str source = host.Make("a,b", kTag);
  Str separator = host.Make(",");
  CallResult result =
      Call(GetParam().name, {source.handle(), separator.handle(), source.handle(), GetParam().scanOffset});
  ASSERT_EQ(result.byRefStrings.size(), 1U);
  EXPECT_EQ(result.byRefStrings[0].bytes(), GetParam().field);
  EXPECT_EQ(result.byRefStrings[0].tag(), kTag);
  EXPECT_EQ(ServiceCalls().front(), "REALUnlockString(" + source.label() + ")");
  EXPECT_EQ(host.ReferencesOf(source.handle()), 1);
  EXPECT_EQ(source.bytes(), "a,b");
}

INSTANTIATE_TEST_SUITE_P(Methods, WalkCallsTest,
                         ::testing::Values(WalkMethod{"Plimox_NextField", 0, 3, "a"},
                                           WalkMethod{"Plimox_NextFieldWithTrim", 0, -1, "a"},
                                           WalkMethod{"Plimox_BackField", -1, 0, "b"},
                                           WalkMethod{"Plimox_BackFieldWithTrim", 3, 4, "b"}),
                         [](const ::testing::TestParamInfo<WalkMethod>& test) { return test.param.name; });

// A found field gets the source's tag through REALSetStringEncoding whatever
// its value, 0 included.
class WalkTagTest : public FieldsTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(WalkTagTest, CopiesTagBitForBit) {
  for (const char* method :
       {"Plimox_NextField", "Plimox_NextFieldWithTrim", "Plimox_BackField", "Plimox_BackFieldWithTrim"}) {
    Str source = host.Make("a,b", GetParam());
    Str separator = host.Make(",");
    // From 1 forwards and 2 backwards: the empty field between 'a,' and 'b'.
    const std::int32_t offset = std::string(method).find("Back") != std::string::npos ? 2 : 1;
    CallResult result = Call(method, {source.handle(), separator.handle(), HostString{nullptr}, offset});
    ASSERT_EQ(result.byRefStrings.size(), 1U);
    EXPECT_EQ(result.byRefStrings[0].bytes(), "") << method;
    EXPECT_TRUE(result.byRefStrings[0].tagSet()) << method;
    EXPECT_EQ(result.byRefStrings[0].tag(), GetParam()) << method;
  }
}

INSTANTIATE_TEST_SUITE_P(Tags, WalkTagTest, ::testing::Values(0U, 1U, 0xFFFFFFFFU));

// ---- What a walk's variables hold while the host is called ----

// The method's variables as each host call sees them. The walk methods are
// called here straight through their registered entries, with variables of
// the test's own, and the module is handed a resolver whose string services
// note those variables before passing the call on to the stand-in host.
struct CallView {
  std::string service;
  std::int32_t offset;
  HostString field;
};
std::vector<CallView>* gSeen = nullptr;
const std::int32_t* gOffset = nullptr;
HostString const* gField = nullptr;

void Note(const char* service) { gSeen->push_back({service, *gOffset, *gField}); }

HostString NotingBuild(const char* bytes, std::int32_t length) {
  Note("REALBuildString");
  return standin::Host::REALBuildString(bytes, length);
}
void NotingUnlock(HostString str) {
  Note("REALUnlockString");
  standin::Host::REALUnlockString(str);
}
std::uint32_t NotingGetEncoding(HostString str) {
  Note("REALGetStringEncoding");
  return standin::Host::REALGetStringEncoding(str);
}
void NotingSetEncoding(HostString str, std::uint32_t encoding) {
  Note("REALSetStringEncoding");
  standin::Host::REALSetStringEncoding(str, encoding);
}

void* NotingResolver(const char* name) {
  const std::string_view service(name);
  if (service == "REALBuildString") {
    return reinterpret_cast<void*>(&NotingBuild);
  }
  if (service == "REALUnlockString") {
    return reinterpret_cast<void*>(&NotingUnlock);
  }
  if (service == "REALGetStringEncoding") {
    return reinterpret_cast<void*>(&NotingGetEncoding);
  }
  if (service == "REALSetStringEncoding") {
    return reinterpret_cast<void*>(&NotingSetEncoding);
  }
  return standin::Host::Resolve(name);
}

struct VariablesRow {
  const char* method;
  const char* separator;
  std::int32_t offset;
  std::int32_t finalOffset;
  std::size_t hostCalls;  // 4 on the scan path, 2 on the empty path
};

void PrintTo(const VariablesRow& row, std::ostream* out) { *out << row.method << " from " << row.offset; }

class WalkVariablesTest : public FreshModuleTest, public ::testing::WithParamInterface<VariablesRow> {};

// ioOffset has its final value before the first host call, and outField is
// written only after the last one.
TEST_P(WalkVariablesTest, OffsetIsFinalBeforeTheFirstHostCallAndFieldWrittenAfterTheLast) {
  const VariablesRow& row = GetParam();
  module->Entry()(&NotingResolver);  // no string service is remembered yet in a fresh module
  const MethodDefinition* record = host.FindMethod(row.method);
  ASSERT_NE(record, nullptr);
  // The record keeps the function as a data pointer, as the host reads it.
  const auto walk = reinterpret_cast<FieldWalkFn>(const_cast<void*>(record->function));

  Str source = host.Make("a,b", kTag);
  Str separator = host.Make(row.separator);
  // The variable owns its one reference, which the method releases.
  HostString old = standin::Host::REALBuildString("old", 3);
  HostString field = old;
  std::int32_t offset = row.offset;
  std::vector<CallView> seen;
  gSeen = &seen;
  gOffset = &offset;
  gField = &field;
  walk(source.handle(), separator.handle(), &field, &offset);
  gSeen = nullptr;
  Str stored = host.Adopt(field);

  EXPECT_EQ(offset, row.finalOffset);
  EXPECT_NE(field, old);
  ASSERT_EQ(seen.size(), row.hostCalls);
  EXPECT_EQ(seen.front().service, "REALUnlockString");
  for (const CallView& call : seen) {
    EXPECT_EQ(call.offset, row.finalOffset) << call.service;
    EXPECT_EQ(call.field, old) << call.service;
  }
}

INSTANTIATE_TEST_SUITE_P(Walks, WalkVariablesTest,
                         ::testing::Values(VariablesRow{"Plimox_NextField", ",", 0, 2, 4},
                                           VariablesRow{"Plimox_NextFieldWithTrim", ",", 2, 3, 4},
                                           VariablesRow{"Plimox_NextField", ",", 3, 3, 2},
                                           VariablesRow{"Plimox_BackField", ",", -1, 1, 4},
                                           VariablesRow{"Plimox_BackFieldWithTrim", ",", 1, 0, 4},
                                           // The length is stored before the empty path's calls.
                                           VariablesRow{"Plimox_BackField", "", -1, 3, 2},
                                           VariablesRow{"Plimox_BackFieldWithTrim", ",", 0, 0, 2}));

// ---- Agreement ----

// Every source of up to five bytes over 'a', 'b' and ',', with separators of
// one and two bytes, including self-overlapping ones.
std::vector<std::string> SmallSources() {
  std::vector<std::string> sources = {""};
  std::vector<std::string> previous = {""};
  for (int length = 1; length <= 5; ++length) {
    std::vector<std::string> next;
    for (const std::string& prefix : previous) {
      for (const char byte : {'a', 'b', ','}) {
        next.push_back(prefix + byte);
      }
    }
    sources.insert(sources.end(), next.begin(), next.end());
    previous = std::move(next);
  }
  return sources;
}

constexpr std::array<const char*, 8> kSmallSeparators = {",", "a", "aa", "ab", "ba", ",,", "a,", "aab"};

// A forward walk from 0 yields, call by call, the fields Plimox_NthField picks,
// and as many as Plimox_CountFields counts, one fewer when the last occurrence
// ends the source (then the last field is empty and never walked to).
TEST_F(FieldsTest, ForwardWalkAgreesWithNthFieldAndCountFields) {
  for (const std::string& text : SmallSources()) {
    host.ClearTrace();  // only the ledger matters here
    for (const char* separatorText : kSmallSeparators) {
      SCOPED_TRACE("'" + text + "' with '" + separatorText + "'");
      const std::int32_t count = Count(text, separatorText);
      for (const bool trim : {false, true}) {
        const std::vector<Step> walk =
            WalkForward(trim ? "Plimox_NextFieldWithTrim" : "Plimox_NextField", text, std::string(separatorText));
        Str source = MakeText(text);
        Str separator = MakeText(std::string(separatorText));
        const std::string nth = trim ? "Plimox_NthFieldWithTrim" : "Plimox_NthField";
        for (std::size_t n = 0; n < walk.size(); ++n) {
          EXPECT_EQ(walk[n].field, Nth(nth, source.handle(), separator.handle(), static_cast<std::int32_t>(n + 1)))
              << "field " << n + 1;
        }
        const bool endsWithOccurrence =
            count > 1 && Nth("Plimox_NthField", source.handle(), separator.handle(), count) == Found("");
        EXPECT_EQ(static_cast<std::int32_t>(walk.size()), endsWithOccurrence ? count - 1 : count);
        if (!walk.empty()) {
          EXPECT_EQ(walk.back().offset, static_cast<std::int32_t>(text.size()));
        }
      }
    }
  }
}

// With a one-byte separator the backward walk yields the forward walk's fields
// in reverse, except at the ends: it adds the empty field after a trailing
// separator and leaves out the empty field before a leading one.
TEST_F(FieldsTest, OneByteSeparatorBackWalkIsForwardWalkReversedSaveTheEnds) {
  for (const std::string& text : SmallSources()) {
    if (text.empty()) {
      continue;
    }
    for (const std::string separator : {",", "a"}) {
      SCOPED_TRACE("'" + text + "' with '" + separator + "'");
      std::vector<Field> expected;
      for (const Step& step : WalkForward("Plimox_NextField", text, separator)) {
        expected.insert(expected.begin(), step.field);
      }
      if (text.back() == separator[0]) {
        expected.insert(expected.begin(), Found(""));
      }
      if (text.front() == separator[0]) {
        expected.pop_back();
      }
      std::vector<Field> back;
      for (const Step& step : WalkBack("Plimox_BackField", text, separator)) {
        back.push_back(step.field);
      }
      EXPECT_THAT(back, ElementsAreArray(expected));
    }
  }
}

}  // namespace
}  // namespace plimox_test
