// The field walks through plimox-host, both ways a user drives them: one
// `walk` command, and a loop of `call`s that carries outField and ioOffset
// from one call to the next the way a host program does. Both must give the
// walk tables, fields in order with ioOffset after each call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/run_host.h"

namespace plimox_cli_test {
namespace {

using Json = nlohmann::json;

// Every found field carries the source's tag; kNoTag marks EmptyResult.
constexpr int kTag = 9;
constexpr int kNoTag = -1;

struct Step {
  std::string field;  // escaped as plimox-host shows it
  int offset;
  int tag = kTag;
};

struct WalkRow {
  const char* source;  // escaped words
  const char* separator;
  bool trim;
  std::vector<Step> steps;
};

// Forward walks from 0.
const std::vector<WalkRow>& Forward() {
  static const std::vector<WalkRow> kRows = {
      {"a,b,c", ",", false, {{"a", 2}, {"b", 4}, {"c", 5}}},
      {"a,b,", ",", false, {{"a", 2}, {"b", 4}}},
      {",a,b", ",", false, {{"", 1}, {"a", 3}, {"b", 4}}},
      {"a,,b", ",", false, {{"a", 2}, {"", 3}, {"b", 4}}},
      {",", ",", false, {{"", 1}}},
      {",,", ",", false, {{"", 1}, {"", 2}}},
      {"a::b::c", "::", false, {{"a", 3}, {"b", 6}, {"c", 7}}},
      {"aaaa", "aa", false, {{"", 2}, {"", 4}}},
      // Attention: the second 'a' fails against 'b' and starts no occurrence.
      {"xaab", "ab", false, {{"xaab", 4}}},
      {" x , y ", ",", false, {{" x ", 4}, {" y ", 7}}},
      {" x , y ", ",", true, {{"x", 4}, {"y", 7}}},
      {"", ",", false, {}},  // the loop's test fails before any call
  };
  return kRows;
}

// Backward walks from -1.
const std::vector<WalkRow>& Backward() {
  static const std::vector<WalkRow> kRows = {
      {"a,b,c", ",", false, {{"c", 3}, {"b", 1}, {"a", 0}}},
      {",a,b", ",", false, {{"b", 2}, {"a", 0}}},
      {"a,b,", ",", false, {{"", 3}, {"b", 1}, {"a", 0}}},
      {"a,,b", ",", false, {{"b", 2}, {"", 1}, {"a", 0}}},
      {",", ",", false, {{"", 0}}},
      {",,", ",", false, {{"", 1}, {"", 0}}},
      {"a::b::c", "::", false, {{"c", 4}, {"b", 1}, {"a", 0}}},
      {"aaaa", "aa", false, {{"", 2}, {"", 0}}},
      // Attention: the backward scan cuts these otherwise than the forward one.
      {"aaa", "aa", false, {{"", 1}, {"a", 0}}},
      {"abb", "ab", false, {{"abb", 0}}},
      {"aab", "ab", false, {{"", 1}, {"a", 0}}},
      {" x , y ", ",", false, {{" y ", 3}, {" x ", 0}}},
      {" x , y ", ",", true, {{"y", 3}, {"x", 0}}},
      {"", ",", false, {{"", 0, kNoTag}}},  // EmptyResult, and -1 becomes 0
  };
  return kRows;
}

int TagOf(const Json& str) { return str["tag"].is_null() ? kNoTag : str["tag"].get<int>(); }

std::vector<std::string> Shown(const std::vector<Step>& steps) {
  std::vector<std::string> shown;
  shown.reserve(steps.size());
  for (const Step& step : steps) {
    shown.push_back("'" + step.field + "' " + std::to_string(step.offset) + " tag " + std::to_string(step.tag));
  }
  return shown;
}

std::string Label(const WalkRow& row, bool back) {
  return std::string(back ? "back" : "next") + (row.trim ? " --trim" : "") + " '" + row.source + "' by '" +
         row.separator + "'";
}

// One `walk --json` command.
std::vector<Step> Walked(const WalkRow& row, bool back) {
  std::vector<std::string> words = {"walk", back ? "back" : "next", "--json", "--tag", std::to_string(kTag)};
  if (row.trim) {
    words.emplace_back("--trim");
  }
  words.insert(words.end(), {"--", row.source, row.separator});
  const HostRun run = RunHost(words);
  EXPECT_EQ(run.status, 0) << run.err;
  const Json json = Json::parse(run.out, nullptr, false);
  std::vector<Step> steps;
  if (!json.is_object()) {
    ADD_FAILURE() << "no JSON: " << run.out;
    return steps;
  }
  for (const Json& call : json["calls"]) {
    steps.push_back({call["outField"]["text"], call["ioOffset"], TagOf(call["outField"])});
  }
  return steps;
}

// The host program's loop, one `call --json` per iteration, for a row whose
// source is not empty.
std::vector<Step> Called(const WalkRow& row, bool back) {
  const std::string method = std::string(back ? "Plimox_BackField" : "Plimox_NextField") + (row.trim ? "WithTrim" : "");
  std::string field;
  int offset = back ? -1 : 0;
  std::vector<Step> steps;
  // A forward loop tests before each call, a backward one after it. Forward
  // rows come here only with a source, so both loops make a first call.
  for (int guard = 0; guard < 64; ++guard) {
    const HostRun run = RunHost({"call", "--json", "--tag", std::to_string(kTag), method, "--", row.source,
                                 row.separator, field, std::to_string(offset)});
    EXPECT_EQ(run.status, 0) << run.err;
    const Json json = Json::parse(run.out, nullptr, false);
    if (!json.is_object()) {
      ADD_FAILURE() << "no JSON: " << run.out;
      break;
    }
    // byRef holds outField, then ioOffset: the declaration's order.
    const Json& out = json["byRef"][0]["value"];
    field = out["text"];
    offset = json["byRef"][1]["value"];
    steps.push_back({field, offset, TagOf(out)});
    const int sourceLength = json["arguments"][0]["value"]["length"];
    if (back ? offset <= 0 : offset >= sourceLength) {
      break;
    }
  }
  return steps;
}

TEST(WalkTables, ForwardWalkCommandGivesTheTable) {
  for (const WalkRow& row : Forward()) {
    SCOPED_TRACE(Label(row, false));
    EXPECT_EQ(Shown(Walked(row, false)), Shown(row.steps));
  }
}

TEST(WalkTables, BackwardWalkCommandGivesTheTable) {
  for (const WalkRow& row : Backward()) {
    SCOPED_TRACE(Label(row, true));
    EXPECT_EQ(Shown(Walked(row, true)), Shown(row.steps));
  }
}

TEST(WalkTables, ForwardCallLoopGivesTheTable) {
  for (const WalkRow& row : Forward()) {
    if (row.steps.empty()) {
      continue;  // a host loop over an empty source makes no call
    }
    SCOPED_TRACE(Label(row, false));
    EXPECT_EQ(Shown(Called(row, false)), Shown(row.steps));
  }
}

TEST(WalkTables, BackwardCallLoopGivesTheTable) {
  for (const WalkRow& row : Backward()) {
    SCOPED_TRACE(Label(row, true));
    EXPECT_EQ(Shown(Called(row, true)), Shown(row.steps));
  }
}

TEST(WalkTables, TextFormShowsEachFieldAndOffset) {
  const HostRun run = RunHost({"walk", "back", "a,b,", ","});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Plimox_BackField over \"a,b,\" (4 bytes, tag 0) by \",\" (1 byte, tag 0), ioOffset from -1\n"
            "outField = \"\" (0 bytes, tag 0), ioOffset = 3\n"
            "outField = \"b\" (1 byte, tag 0), ioOffset = 1\n"
            "outField = \"a\" (1 byte, tag 0), ioOffset = 0\n"
            "the loop ends: ioOffset 0 is not greater than 0\n");
  EXPECT_EQ(RunHost({"walk", "next", "--trim", " x , y ", ","}).out,
            "Plimox_NextFieldWithTrim over \" x , y \" (7 bytes, tag 0) by \",\" (1 byte, tag 0), ioOffset from 0\n"
            "outField = \"x\" (1 byte, tag 0), ioOffset = 4\n"
            "outField = \"y\" (1 byte, tag 0), ioOffset = 7\n"
            "the loop ends: ioOffset 7 is not less than Len(source) 7\n");
}

}  // namespace
}  // namespace plimox_cli_test
