// The builders called directly, for the cases no method reaches: spans
// shorter than their text, a zero length with a tag, EmptyResult alone. The
// core library is linked in and pointed at the stand-in host's resolver.
#include "text/builders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_services.h"
#include "standin_host/standin_host.h"
#include "tests/support/table_rows.h"

namespace plimox_test {
namespace {

using plimox_test::PrintTo;

using plimox::ByteSpan;
using standin::Str;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The remembered services live as long as this test program, so only the
// service calls are compared, never the look-ups.
class BuildersTest : public ::testing::Test {
 protected:
  void SetUp() override { plimox::SetResolver(&standin::Host::Resolve); }
  void TearDown() override {
    EXPECT_THAT(host.Violations(), IsEmpty());
    EXPECT_THAT(host.Leaks(), IsEmpty());
  }

  std::vector<std::string> ServiceCalls() const {
    std::vector<std::string> calls;
    for (const standin::TraceEvent& event : host.Trace()) {
      if (event.kind == standin::TraceEvent::Kind::Call) {
        calls.push_back(event.text);
      }
    }
    return calls;
  }

  standin::Host host;
};

constexpr std::string_view kSpaceASpace = " a ";

struct TrimmedRow {
  const char* name;
  std::int32_t length;
  std::string built;
};

class MakeTrimmedStringTest : public BuildersTest, public ::testing::WithParamInterface<TrimmedRow> {};

// Only the first `length` bytes are in view: the trimming never looks past them.
TEST_P(MakeTrimmedStringTest, TrimsOnlyInsideTheSpanAndSetsNoTag) {
  Str built = host.Adopt(plimox::MakeTrimmedString({kSpaceASpace.data(), GetParam().length}));
  EXPECT_EQ(built.bytes(), GetParam().built);
  EXPECT_FALSE(built.tagSet());
  EXPECT_THAT(ServiceCalls(), ElementsAre("REALBuildString(\"" + GetParam().built + "\", " +
                                          std::to_string(GetParam().built.size()) + ") -> " + built.label()));
}

INSTANTIATE_TEST_SUITE_P(Over20_61_20, MakeTrimmedStringTest,
                         ::testing::Values(TrimmedRow{"LengthZero", 0, ""}, TrimmedRow{"LengthOne", 1, ""},
                                           TrimmedRow{"LengthTwo", 2, "a"}, TrimmedRow{"LengthThree", 3, "a"}),
                         [](const ::testing::TestParamInfo<TrimmedRow>& test) { return test.param.name; });

TEST_F(BuildersTest, MakeStringWithEncodingOfZeroBytesIsStillTagged) {
  Str built = host.Adopt(plimox::MakeStringWithEncoding({"abc", 0}, 5));
  EXPECT_EQ(built.bytes(), "");
  EXPECT_EQ(built.tag(), 5U);
  EXPECT_THAT(ServiceCalls(), ElementsAre("REALBuildString(\"\", 0) -> " + built.label(),
                                          "REALSetStringEncoding(" + built.label() + ", 5)"));
}

TEST_F(BuildersTest, MakeStringWithEncodingDoesNotTrim) {
  Str built = host.Adopt(plimox::MakeStringWithEncoding({kSpaceASpace.data(), 3}, 5));
  EXPECT_EQ(built.bytes(), " a ");
  EXPECT_EQ(built.tag(), 5U);
}

TEST_F(BuildersTest, MakeTrimmedStringWithEncodingTrimsThenTags) {
  Str built = host.Adopt(plimox::MakeTrimmedStringWithEncoding({kSpaceASpace.data(), 3}, 0xFFFFFFFFU));
  EXPECT_THAT(ServiceCalls(), ElementsAre("REALBuildString(\"a\", 1) -> " + built.label(),
                                          "REALSetStringEncoding(" + built.label() + ", 4294967295)"));
}

TEST_F(BuildersTest, MakeStringSetsNoTag) {
  Str built = host.Adopt(plimox::MakeString({kSpaceASpace.data(), 3}));
  EXPECT_EQ(built.bytes(), " a ");
  EXPECT_FALSE(built.tagSet());
  EXPECT_THAT(ServiceCalls(), ElementsAre("REALBuildString(\" a \", 3) -> " + built.label()));
}

TEST_F(BuildersTest, EmptyResultIsOneBuildOfZeroBytesAndNoTag) {
  Str built = host.Adopt(plimox::EmptyResult());
  EXPECT_FALSE(built.isNull());
  EXPECT_EQ(built.bytes(), "");
  EXPECT_FALSE(built.tagSet());
  EXPECT_THAT(ServiceCalls(), ElementsAre("REALBuildString(\"\", 0) -> " + built.label()));
}

// TrimSpaces moves the pointer and shortens the length, nothing more.
struct TrimSpacesRow {
  const char* name;
  const char* text;
  std::int32_t length;
  std::int32_t skipped;  // bytes the pointer moves
  std::int32_t kept;     // the length that remains
};

class TrimSpacesTest : public ::testing::TestWithParam<TrimSpacesRow> {};

TEST_P(TrimSpacesTest, NarrowsTheSpan) {
  const TrimSpacesRow& row = GetParam();
  const ByteSpan narrowed = plimox::TrimSpaces({row.text, row.length});
  EXPECT_EQ(narrowed.data, row.text + row.skipped);
  EXPECT_EQ(narrowed.length, row.kept);
}

INSTANTIATE_TEST_SUITE_P(Rows, TrimSpacesTest,
                         ::testing::Values(TrimSpacesRow{"BothEnds", "  ab ", 5, 2, 2},
                                           // All spaces: the leading pass takes them all, ending just past the last.
                                           TrimSpacesRow{"OnlySpaces", "   ", 3, 3, 0},
                                           TrimSpacesRow{"Empty", "", 0, 0, 0},
                                           // A negative length comes out as it went in.
                                           TrimSpacesRow{"NegativeLength", " a", -1, 0, -1},
                                           // The byte after the span is not looked at.
                                           TrimSpacesRow{"StopsAtLength", "a  b", 2, 0, 1}),
                         [](const ::testing::TestParamInfo<TrimSpacesRow>& test) { return test.param.name; });

}  // namespace
}  // namespace plimox_test
