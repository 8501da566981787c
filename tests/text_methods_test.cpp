// Plimox_Trim and the five byte-access methods, through the registered records:
// results, tags and the exact host calls each makes.
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/module_fixture.h"
#include "tests/support/table_rows.h"

namespace plimox_test {
namespace {

using plimox_test::PrintTo;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// ---- Plimox_Trim ----

struct TrimRow {
  // Becomes the last part of the test's name, so it must be unique within the suite and hold only
  // letters, digits or underscores.
  const char* name;
  // A std::string rather than a char pointer, so that a row can carry zero bytes inside the text.
  std::string source;
  std::string trimmed;
};

// ModuleTest is already a GoogleTest fixture, so only the parameter interface is added; deriving
// from TestWithParam as well would bring in the Test base twice.
class TrimTest : public ModuleTest, public ::testing::WithParamInterface<TrimRow> {};

// Pins the whole exchange with the host: ask for the source's tag, build the trimmed text, set the
// tag on the new string. Asking for the tag after the build, or making one extra call, fails the
// test even when the bytes are right.
TEST_P(TrimTest, GivesNewStringWithSourceTagInThreeCalls) {
  const TrimRow& row = GetParam();
  Str source = host.Make(row.source, 7);
  Str result = CallString("Plimox_Trim", {source.handle()});
  EXPECT_EQ(result.bytes(), row.trimmed);
  EXPECT_EQ(result.tag(), 7U);
  // Checked apart from the tag's value, because a string on which no tag was set still reports
  // one.
  EXPECT_TRUE(result.tagSet());
  // Even an untouched source yields a new string, never the source handle.
  EXPECT_NE(result.handle(), source.handle());
  // ElementsAre wants exactly these entries in this order. The length is an argument of its own:
  // for "  abc  " the build call must read "abc", 3, and for "   " it must read "", 0.
  EXPECT_THAT(ServiceCalls(), ElementsAre("REALGetStringEncoding(" + source.label() + ") -> 7",
                                          "REALBuildString(" + Quoted(row.trimmed) + ", " +
                                              std::to_string(row.trimmed.size()) + ") -> " + result.label(),
                                          "REALSetStringEncoding(" + result.label() + ", 7)"));
  // Trimming only moves the start and shortens the length of a span over the source's bytes, so
  // the source must come out with its bytes and tag as they were.
  EXPECT_EQ(source.bytes(), row.source);
  EXPECT_EQ(source.tag(), 7U);
}

// In OuterSpacesGoInnerStay the first space goes and the tab behind it stops the pass; at the end
// the last space goes and the tab before it stops the pass, so the space inside that tab stays.
// ZeroBytesStop gives its length of 5, since a string made from the bare literal would end at the
// first zero byte and be empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, TrimTest,
    ::testing::Values(TrimRow{"TwoSpacesEachSide", "  abc  ", "abc"}, TrimRow{"NothingToTrim", "abc", "abc"},
                      TrimRow{"OnlySpaces", "   ", ""}, TrimRow{"OneSpace", " ", ""}, TrimRow{"EmptyNonNull", "", ""},
                      TrimRow{"TabsStop", "\tabc\t", "\tabc\t"},
                      TrimRow{"OuterSpacesGoInnerStay", " \ta b \t ", "\ta b \t"},
                      TrimRow{"InnerSpacesStay", "a  b", "a  b"},
                      // The zero byte is an ordinary byte: it stops the trimming.
                      TrimRow{"ZeroBytesStop", std::string("\0 a \0", 5), std::string("\0 a \0", 5)},
                      // 0xA0 is no space.
                      TrimRow{"NoBreakSpaceIsNoSpace", " \xA0x\xA0 ", "\xA0x\xA0"},
                      TrimRow{"LineEndsStop", "\r\n x \r\n", "\r\n x \r\n"}, TrimRow{"LeadingOnly", "  x", "x"},
                      TrimRow{"TrailingOnly", "x  ", "x"}),
    [](const ::testing::TestParamInfo<TrimRow>& test) { return test.param.name; });

class TrimTagTest : public ModuleTest, public ::testing::WithParamInterface<std::uint32_t> {};

// The text is the same for each tag, so a failure here points at the way the tag travels from the
// source to the result and not at the trimming.
TEST_P(TrimTagTest, CopiesTagBitForBit) {
  Str source = host.Make(" z ", GetParam());
  Str result = CallString("Plimox_Trim", {source.handle()});
  EXPECT_EQ(result.bytes(), "z");
  EXPECT_EQ(result.tag(), GetParam());
  EXPECT_TRUE(result.tagSet());
  EXPECT_EQ(source.tag(), GetParam());
}

// 0 must be set like any other tag and not be skipped as if it meant no tag; 0xFFFFFFFF would show
// a tag that was narrowed on its way through.
INSTANTIATE_TEST_SUITE_P(Tags, TrimTagTest, ::testing::Values(0U, 1U, 7U, 0xFFFFFFFFU));

// Plimox_Trim has no special case for a source without a tag: it passes on whatever the host
// answers. The result is therefore marked as set, although its value equals the one a fresh string
// has anyway.
TEST_F(ModuleTest, TrimOfUntaggedSourcePassesOnTheHostsFreshTag) {
  Str source = host.Make(" z ");
  Str result = CallString("Plimox_Trim", {source.handle()});
  EXPECT_EQ(result.tag(), standin::kFreshStringTag);
  EXPECT_TRUE(result.tagSet());  // set, to the value the host reported
}

// Null gets no early return. The tag request goes out with the null handle, the span of null has
// length 0, and the build and the tag call follow as for any other source.
TEST_F(ModuleTest, TrimOfNullAsksTagOfNullAndBuildsZeroBytes) {
  Str result = CallString("Plimox_Trim", {HostString{nullptr}});
  const std::string nullTag = std::to_string(standin::kFreshStringTag);
  EXPECT_THAT(ServiceCalls(),
              ElementsAre("REALGetStringEncoding(null) -> " + nullTag, "REALBuildString(\"\", 0) -> " + result.label(),
                          "REALSetStringEncoding(" + result.label() + ", " + nullTag + ")"));
  // Null in does not give null out: the caller receives a real string of length 0.
  EXPECT_FALSE(result.isNull());
  EXPECT_EQ(result.bytes(), "");
  EXPECT_EQ(result.tag(), standin::kFreshStringTag);
}

// ---- Byte access ----

// The byte at position 2 of a three-byte text, read by the three reading methods.
struct ReadRow {
  // Unsigned, so that the shifts in the test names and the printed value work on 0 to 255 whatever
  // the sign of plain char.
  unsigned char byte;
  std::int32_t value;
  // Equal to value except for 0x61 to 0x7A, where it is 0x20 less.
  std::int32_t upper;
  // Equal to value except for 0x41 to 0x5A, where it is 0x20 more.
  std::int32_t lower;
};

// Printed by their fields: GoogleTest would otherwise print the rows' raw
// bytes, padding included.
void PrintTo(const ReadRow& row, std::ostream* out) { *out << "byte " << static_cast<int>(row.byte); }

class ByteReadTest : public ModuleTest, public ::testing::WithParamInterface<ReadRow> {};

// The byte under test stands between two underscores. A position that is off by one would read
// 0x5F, which no row expects, so the slip cannot pass unnoticed.
TEST_P(ByteReadTest, ReadsFoldsAndMakesNoHostCall) {
  const ReadRow& row = GetParam();
  // The braces choose the constructor that takes a list of characters, so the text has three bytes
  // even when the middle one is zero.
  Str text = host.Make(std::string{'_', static_cast<char>(row.byte), '_'}, 3);
  EXPECT_EQ(CallInteger("Plimox_GetByte", {text.handle(), 2}), row.value);
  EXPECT_EQ(CallInteger("Plimox_GetByteUpper", {text.handle(), 2}), row.upper);
  EXPECT_EQ(CallInteger("Plimox_GetByteLower", {text.handle(), 2}), row.lower);
  // Holds for all three reads together; making the source string leaves no entry in the trace
  // either.
  EXPECT_THAT(host.Trace(), IsEmpty());
}

// The rows sit on both sides of each edge of the two letter ranges: 0x40 and 0x41, 0x5A and 0x5B,
// 0x60 and 0x61, 0x7A and 0x7B. For example 0x61 minus 0x20 gives 0x41, while 0x60 and 0x7B stay
// as they are.
INSTANTIATE_TEST_SUITE_P(Bytes, ByteReadTest,
                         ::testing::Values(ReadRow{0x00, 0, 0x00, 0x00}, ReadRow{0x40, 64, 0x40, 0x40},
                                           ReadRow{0x41, 65, 0x41, 0x61}, ReadRow{0x5A, 90, 0x5A, 0x7A},
                                           ReadRow{0x5B, 91, 0x5B, 0x5B}, ReadRow{0x60, 96, 0x60, 0x60},
                                           ReadRow{0x61, 97, 0x41, 0x61}, ReadRow{0x7A, 122, 0x5A, 0x7A},
                                           ReadRow{0x7B, 123, 0x7B, 0x7B}, ReadRow{0x7F, 127, 0x7F, 0x7F},
                                           // Bytes from 0x80 read as 128 to 255, never negative.
                                           ReadRow{0x80, 128, 0x80, 0x80}, ReadRow{0xC0, 192, 0xC0, 0xC0},
                                           ReadRow{0xE9, 233, 0xE9, 0xE9}, ReadRow{0xFF, 255, 0xFF, 0xFF}),
                         [](const ::testing::TestParamInfo<ReadRow>& test) {
                           static constexpr char kHex[] = "0123456789ABCDEF";
                           // The high four bits pick the first digit and the low four the second,
                           // so 0xE9 is named xE9 and no two bytes share a name.
                           return std::string("x") + kHex[test.param.byte >> 4] + kHex[test.param.byte & 0xF];
                         });

// Complements the chosen rows above with a sweep over one text that holds each byte value once, in
// ascending order.
TEST_F(ModuleTest, CaseFoldingChangesExactlyTheAsciiLettersOverAll256Bytes) {
  std::string all;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    all += static_cast<char>(byte);
  }
  Str text = host.Make(all, 3);
  std::vector<int> raisedByUpper;
  std::vector<int> loweredByLower;
  for (int byte = 0; byte < 256; ++byte) {
    // Positions count from 1, so byte value 0 stands at position 1 and 255 at position 256.
    const std::int32_t position = byte + 1;
    EXPECT_EQ(CallInteger("Plimox_GetByte", {text.handle(), position}), byte);
    const std::int32_t upper = CallInteger("Plimox_GetByteUpper", {text.handle(), position});
    const std::int32_t lower = CallInteger("Plimox_GetByteLower", {text.handle(), position});
    // Only changed bytes are collected; the amount is checked here and the set of them after the
    // loop. A letter left unfolded is thus missed from the list, and a folded non-letter is one
    // too many.
    if (upper != byte) {
      EXPECT_EQ(upper, byte - 0x20) << "byte " << byte;
      raisedByUpper.push_back(byte);
    }
    if (lower != byte) {
      EXPECT_EQ(lower, byte + 0x20) << "byte " << byte;
      loweredByLower.push_back(byte);
    }
  }
  std::vector<int> smallLetters;
  std::vector<int> capitals;
  // Runs from 0x61 to 0x7A and from 0x41 to 0x5A, ascending like the sweep, since ElementsAreArray
  // compares the order as well.
  for (int letter = 0; letter < 26; ++letter) {
    smallLetters.push_back(0x61 + letter);
    capitals.push_back(0x41 + letter);
  }
  EXPECT_THAT(raisedByUpper, ElementsAreArray(smallLetters));
  EXPECT_THAT(loweredByLower, ElementsAreArray(capitals));
  EXPECT_THAT(host.Trace(), IsEmpty());
}

// 'H' is 72 and 'o' is 111. Both ends count as inside the range, so position 5 of a five-byte text
// is still readable.
TEST_F(ModuleTest, GetByteReadsFirstAndLastByte) {
  Str hello = host.Make("Hello");
  EXPECT_EQ(CallInteger("Plimox_GetByte", {hello.handle(), 1}), 72);
  EXPECT_EQ(CallInteger("Plimox_GetByte", {hello.handle(), 5}), 111);
}

// The expected value is the byte at index1 minus the byte at index2, in that order.
struct CompareRow {
  std::int32_t index1;
  std::int32_t index2;
  std::int32_t difference;
};

void PrintTo(const CompareRow& row, std::ostream* out) { *out << row.index1 << " - " << row.index2; }

class CompareByteTest : public ModuleTest, public ::testing::WithParamInterface<CompareRow> {};

TEST_P(CompareByteTest, GivesTheFullDifferenceWithoutFolding) {
  const CompareRow& row = GetParam();
  // The length 6 is needed because the text begins with a zero byte. Positions 1 to 6 hold 0, 65,
  // 97, 255, 128 and 122.
  Str text = host.Make(std::string("\x00\x41\x61\xFF\x80\x7A", 6), 7);
  EXPECT_EQ(CallInteger("Plimox_CompareByte", {text.handle(), row.index1, row.index2}), row.difference);
  EXPECT_THAT(host.Trace(), IsEmpty());
  EXPECT_EQ(text.tag(), 7U);
}

// Most pairs appear in both orders to fix the sign: position 6 against 2 is 122 - 65 = 57, and 2
// against 6 is -57. The rows with -255 and 255 would fail if the result were cut down to -1, 0 or
// 1, or if bytes were read as signed.
INSTANTIATE_TEST_SUITE_P(Over00_41_61_FF_80_7A, CompareByteTest,
                         ::testing::Values(CompareRow{1, 1, 0}, CompareRow{1, 4, -255}, CompareRow{4, 1, 255},
                                           // 'A' against 'a': case is not folded.
                                           CompareRow{2, 3, -32}, CompareRow{3, 2, 32}, CompareRow{5, 1, 128},
                                           CompareRow{1, 5, -128}, CompareRow{4, 4, 0}, CompareRow{6, 2, 57},
                                           CompareRow{2, 6, -57}));

struct GetCharRow {
  std::string text;
  std::int32_t position;
  // The expected result as a string, so that a row can ask for one zero byte, which differs from
  // an empty text.
  std::string byte;
};

void PrintTo(const GetCharRow& row, std::ostream* out) {
  *out << '"' << standin::Escape(row.text) << "\" at " << row.position;
}

class GetCharTest : public ModuleTest, public ::testing::WithParamInterface<GetCharRow> {};

// Unlike Plimox_Trim, Plimox_GetChar does not carry the source's tag over: the source is tagged 9,
// yet neither a tag request nor a tag call may appear.
TEST_P(GetCharTest, BuildsOneByteWithNoTagInOneCall) {
  const GetCharRow& row = GetParam();
  Str text = host.Make(row.text, 9);
  Str result = CallString("Plimox_GetChar", {text.handle(), row.position});
  EXPECT_EQ(result.bytes(), row.byte);
  EXPECT_FALSE(result.tagSet());
  EXPECT_THAT(ServiceCalls(), ElementsAre("REALBuildString(" + Quoted(row.byte) + ", 1) -> " + result.label()));
  EXPECT_EQ(text.bytes(), row.text);
  EXPECT_EQ(text.tag(), 9U);
}

// The text "a\0b" needs its length of 3, or it would end after the 'a' and position 2 would lie
// outside it.
INSTANTIATE_TEST_SUITE_P(Rows, GetCharTest,
                         ::testing::Values(GetCharRow{"Hello", 1, "H"}, GetCharRow{"Hello", 3, "l"},
                                           GetCharRow{"Hello", 5, "o"},
                                           // The zero byte is a byte: one byte long, not empty.
                                           GetCharRow{std::string("a\0b", 3), 2, std::string(1, '\0')},
                                           GetCharRow{"a\xFF", 2, "\xFF"}));

TEST_F(ModuleTest, NullAtPositionOneReadsTheEmptyTextsZero) {
  HostString null = nullptr;
  EXPECT_EQ(CallInteger("Plimox_GetByte", {null, 1}), 0);
  EXPECT_EQ(CallInteger("Plimox_GetByteUpper", {null, 1}), 0);
  EXPECT_EQ(CallInteger("Plimox_GetByteLower", {null, 1}), 0);
  EXPECT_EQ(CallInteger("Plimox_CompareByte", {null, 1, 1}), 0);
  // Has to stand before the Plimox_GetChar call, which does reach the host to build its result.
  EXPECT_THAT(host.Trace(), IsEmpty());
  Str result = CallString("Plimox_GetChar", {null, 1});
  EXPECT_EQ(result.bytes(), std::string(1, '\0'));
  EXPECT_FALSE(result.tagSet());
  // Length 1 with a zero byte, not length 0: position 1 of null is in range, so this is not the
  // EmptyResult case.
  EXPECT_THAT(ServiceCalls(), ElementsAre("REALBuildString(\"\\0\", 1) -> " + result.label()));
}

// A position outside 1 to the length reads nothing: the integer methods give
// 0, Plimox_GetChar gives EmptyResult. The stand-in puts 0x7F before the text
// and 0x7E after it, so a read just outside shows in the result.
struct OutOfRangeRow {
  const char* name;
  // Chooses a null string in place of "Hello"; the position is then measured against one readable
  // byte instead of five.
  bool null;
  std::int32_t position;
};

class OutOfRangeTest : public ModuleTest, public ::testing::WithParamInterface<OutOfRangeRow> {};

// Each row goes through all five methods. Plimox_CompareByte gets the same outside position twice,
// so both sides count as 0 and the difference is 0.
TEST_P(OutOfRangeTest, IntegerMethodsGiveZeroAndGetCharEmptyResult) {
  const OutOfRangeRow& row = GetParam();
  Str hello = row.null ? host.Null() : host.Make("Hello", 7);
  const std::int32_t position = row.position;
  EXPECT_EQ(CallInteger("Plimox_GetByte", {hello.handle(), position}), 0);
  EXPECT_EQ(CallInteger("Plimox_GetByteUpper", {hello.handle(), position}), 0);
  EXPECT_EQ(CallInteger("Plimox_GetByteLower", {hello.handle(), position}), 0);
  EXPECT_EQ(CallInteger("Plimox_CompareByte", {hello.handle(), position, position}), 0);
  EXPECT_THAT(host.Trace(), IsEmpty());
  Str result = CallString("Plimox_GetChar", {hello.handle(), position});
  EXPECT_EQ(result.bytes(), "");
  EXPECT_FALSE(result.tagSet());
  EXPECT_THAT(ServiceCalls(), ElementsAre("REALBuildString(\"\", 0) -> " + result.label()));
}

// For "Hello" 5 is the last position in range, so 6 is the first one past it. The two extreme
// integers check that the range is tested before 1 is subtracted from the position; otherwise the
// smallest one would overflow.
INSTANTIATE_TEST_SUITE_P(Positions, OutOfRangeTest,
                         ::testing::Values(OutOfRangeRow{"Zero", false, 0}, OutOfRangeRow{"MinusOne", false, -1},
                                           OutOfRangeRow{"LengthPlusOne", false, 6},
                                           OutOfRangeRow{"LengthPlusTwo", false, 7},
                                           OutOfRangeRow{"SmallestInteger", false, kMinInteger},
                                           OutOfRangeRow{"LargestInteger", false, kMaxInteger},
                                           // Null has one readable byte, at position 1 only.
                                           OutOfRangeRow{"NullZero", true, 0}, OutOfRangeRow{"NullTwo", true, 2},
                                           OutOfRangeRow{"NullMinusOne", true, -1},
                                           OutOfRangeRow{"NullLargestInteger", true, kMaxInteger}),
                         [](const ::testing::TestParamInfo<OutOfRangeRow>& test) { return test.param.name; });

// One index is inside the text and the other outside, and the sign of the difference tells which.
struct CompareOutOfRangeRow {
  const char* name;
  std::int32_t index1;
  std::int32_t index2;
  std::int32_t difference;
};

class CompareOutOfRangeTest : public ModuleTest, public ::testing::WithParamInterface<CompareOutOfRangeRow> {};

// A position outside the range counts as the byte 0 against one inside it.
TEST_P(CompareOutOfRangeTest, CountsTheOutsidePositionAsZero) {
  const CompareOutOfRangeRow& row = GetParam();
  // One byte, 'A' or 65, so position 1 alone is in range.
  Str text = host.Make("A");
  EXPECT_EQ(CallInteger("Plimox_CompareByte", {text.handle(), row.index1, row.index2}), row.difference);
  EXPECT_THAT(host.Trace(), IsEmpty());
}

// With the second index outside the result is 65 - 0 = 65, with the first outside 0 - 65 = -65.
// JustPastTheEnd uses position 2, the nearest one past the text.
INSTANTIATE_TEST_SUITE_P(Rows, CompareOutOfRangeTest,
                         ::testing::Values(CompareOutOfRangeRow{"SecondBeyondLength", 1, 5, 65},
                                           CompareOutOfRangeRow{"FirstBeyondLength", 5, 1, -65},
                                           CompareOutOfRangeRow{"JustPastTheEnd", 1, 2, 65},
                                           CompareOutOfRangeRow{"Zero", 0, 1, -65},
                                           CompareOutOfRangeRow{"Negative", 1, -1, 65},
                                           CompareOutOfRangeRow{"SmallestInteger", kMinInteger, 1, -65}),
                         [](const ::testing::TestParamInfo<CompareOutOfRangeRow>& test) { return test.param.name; });

}  // namespace
}  // namespace plimox_test
