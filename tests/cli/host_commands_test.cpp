// plimox-host as a user runs it: list, call, walk, demo, --trace, --json and
// --help, and every usage and load error with its one line and exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/method_table.h"
#include "standin_host/standin_host.h"
#include "tests/cli/run_host.h"

namespace plimox_cli_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Json = nlohmann::json;

// Cuts the declaration at its first parenthesis, so "Decoy() As Integer" gives "Decoy". The tests
// take the names from the table itself and need no second list to keep in step.
std::string NameOf(const MethodDefinition& record) {
  const std::string declaration = record.declaration;
  return declaration.substr(0, declaration.find('('));
}

// Swaps the last part of the host's path for the module's file name: "/b/plimox-host" gives
// "/b/PlimoxPlugIn_001.so". The list tests compare this text with the path the host prints, so
// both must spell the folder the same way.
std::string ModuleBesideHost() {
  const std::string host = PLIMOX_HOST;
  return host.substr(0, host.rfind('/')) + "/PlimoxPlugIn_001.so";
}

// A run that worked: exit 0, nothing on stderr.
HostRun Ok(const std::vector<std::string>& words) {
  // These are EXPECT checks, as a fatal ASSERT cannot be used in a function that returns a value.
  // The caller still gets the run after a failure, and its own checks then add to the report.
  HostRun run = RunHost(words);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run;
}

// Output that does not parse comes back as a discarded value instead of an exception, so a caller
// can assert is_object() before it indexes.
Json OkJson(const std::vector<std::string>& words) {
  const HostRun run = Ok(words);
  return Json::parse(run.out, nullptr, /*allow_exceptions=*/false);
}

TEST(ListCommand, PrintsHandshakeAndEveryRecordInTableOrder) {
  // The count 13 and the version 5 are written out, while the rows come from the table. A method
  // added to the table therefore fails here until this line is changed too.
  std::vector<std::string> expected = {"module: " + ModuleBesideHost(), "plugin-interface version: 5",
                                       "methods: 13 registered, in table order"};
  for (std::size_t i = 0; i < plimox::kMethodCount; ++i) {
    // Positions are counted from 1 and padded to two columns: index 8 prints as " 9" and index 9
    // as "10".
    expected.push_back((i < 9 ? " " : "") + std::to_string(i + 1) + "  " + plimox::kMethodTable[i].declaration);
  }
  // The whole output is matched line for line, so an extra line fails as surely as a missing one.
  EXPECT_THAT(Lines(Ok({"list"}).out), ElementsAreArray(expected));
}

TEST(ListCommand, JsonHoldsTheSameFacts) {
  const Json json = OkJson({"list", "--json"});
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json["module"], ModuleBesideHost());
  // An array, since it records each version the module registered; one registration of 5 is
  // expected.
  EXPECT_EQ(json["versions"], Json::array({5}));
  // Fatal, so the loop does not index past a list that is too short.
  ASSERT_EQ(json["methods"].size(), plimox::kMethodCount);
  for (std::size_t i = 0; i < plimox::kMethodCount; ++i) {
    EXPECT_EQ(json["methods"][i]["position"], i + 1);
    EXPECT_EQ(json["methods"][i]["name"], NameOf(plimox::kMethodTable[i]));
    EXPECT_EQ(json["methods"][i]["declaration"], plimox::kMethodTable[i].declaration);
  }
  // The key is left out altogether without --trace; it is not present as an empty list.
  EXPECT_FALSE(json.contains("entryTrace"));
}

TEST(ListCommand, ModuleOptionNamesTheFileToLoad) {
  const HostRun run = Ok({"--module", ModuleBesideHost(), "list"});
  EXPECT_THAT(run.out, StartsWith("module: " + ModuleBesideHost() + "\n"));
}

// `words` leaves out the leading "call", which the test adds. `out` is all of standard output.
struct CallCase {
  const char* label;
  std::vector<std::string> words;
  const char* out;
};

// The whole output of one call: how each word was read, then the result or
// the final ByRef values, strings with their length and tag.
const std::vector<CallCase>& Calls() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Some rows are worth a sum. "A" less "a" is 65 - 97 = -32. In "a,b,c" a forward read
  // from 2 takes "b" and stops past the comma, at 4. A backward read from any negative offset
  // takes "c" and leaves 3, the index of the comma before it. Offset 6 is past the length 5, so it
  // stays put while the old "x" gives way to an untagged empty string.
  static const std::vector<CallCase> kCalls = {
      {"integer result", {"Plimox_CountFields", "a,b,c", ","}, "Plimox_CountFields(\"a,b,c\", \",\")\nresult = 3\n"},
      {"found field, tagged",
       {"Plimox_NthField", "a,b,c", ",", "2"},
       "Plimox_NthField(\"a,b,c\", \",\", 2)\nresult = \"b\" (1 byte, tag 0)\n"},
      // Attention: the two empty answers differ only in their tag.
      {"empty last field exists, tagged",
       {"Plimox_NthField", "a,", ",", "2"},
       "Plimox_NthField(\"a,\", \",\", 2)\nresult = \"\" (0 bytes, tag 0)\n"},
      {"no such field, EmptyResult without tag",
       {"Plimox_NthField", "a,", ",", "3"},
       "Plimox_NthField(\"a,\", \",\", 3)\nresult = \"\" (0 bytes, no tag)\n"},
      {"--tag sets the arguments' tag",
       {"--tag", "7", "Plimox_NthFieldWithTrim", "a, b ,c", ",", "2"},
       "Plimox_NthFieldWithTrim(\"a, b ,c\", \",\", 2)\nresult = \"b\" (1 byte, tag 7)\n"},
      {"largest tag",
       {"--tag", "4294967295", "Plimox_Trim", "x"},
       "Plimox_Trim(\"x\")\nresult = \"x\" (1 byte, tag 4294967295)\n"},
      {"zero byte in and out, GetChar untagged",
       {"--tag", "7", "Plimox_GetChar", "a\\0b", "2"},
       "Plimox_GetChar(\"a\\0b\", 2)\nresult = \"\\0\" (1 byte, no tag)\n"},
      {"high byte reads unsigned", {"Plimox_GetByte", "\\xff", "1"}, "Plimox_GetByte(\"\\xFF\", 1)\nresult = 255\n"},
      {"full difference, no folding",
       {"Plimox_CompareByte", "Aa", "1", "2"},
       "Plimox_CompareByte(\"Aa\", 1, 2)\nresult = -32\n"},
      {"trim stops at a tab",
       {"Plimox_Trim", " \\ta "},
       "Plimox_Trim(\" \\ta \")\nresult = \"\\ta\" (2 bytes, tag 0)\n"},
      {"backslash round trip", {"Plimox_Trim", "\\\\"}, "Plimox_Trim(\"\\\\\")\nresult = \"\\\\\" (1 byte, tag 0)\n"},
      {"position past the end",
       {"Plimox_GetByte", "Hello", "2147483647"},
       "Plimox_GetByte(\"Hello\", 2147483647)\nresult = 0\n"},
      {"ByRef words are initial values",
       {"Plimox_NextField", "a,b,c", ",", "old", "2"},
       "Plimox_NextField(\"a,b,c\", \",\", \"old\", 2)\noutField = \"b\" (1 byte, tag 0)\nioOffset = 4\n"},
      {"negative back offset is the whole source",
       {"Plimox_BackField", "a,b,c", ",", "", "-7"},
       "Plimox_BackField(\"a,b,c\", \",\", \"\", -7)\noutField = \"c\" (1 byte, tag 0)\nioOffset = 3\n"},
      {"back offset past the end names nothing",
       {"Plimox_BackField", "a,b,c", ",", "x", "6"},
       "Plimox_BackField(\"a,b,c\", \",\", \"x\", 6)\noutField = \"\" (0 bytes, no tag)\nioOffset = 6\n"},
      {"words after -- may begin with '-'",
       {"Plimox_Trim", "--", "-x"},
       "Plimox_Trim(\"-x\")\nresult = \"-x\" (2 bytes, tag 0)\n"},
  };
  return kCalls;
}

TEST(CallCommand, PrintsEachWordAsReadAndTheResult) {
  for (const CallCase& row : Calls()) {
    SCOPED_TRACE(row.label);
    std::vector<std::string> words = {"call"};
    words.insert(words.end(), row.words.begin(), row.words.end());
    // Ok has already required status 0 and an empty standard error, so only the report is left to
    // compare.
    EXPECT_EQ(Ok(words).out, row.out);
  }
}

TEST(CallCommand, JsonGivesResultByRefValuesAndBytes) {
  // The source is three bytes, with the comma at index 1. The backward read therefore returns the
  // byte FF and leaves ioOffset at 1.
  const Json back = OkJson({"call", "--json", "Plimox_BackField", "a,\\xFF", ",", "", "-1"});
  ASSERT_TRUE(back.is_object());
  EXPECT_EQ(back["schemaVersion"], 1);
  EXPECT_EQ(back["command"], "call");
  EXPECT_EQ(back["method"], "Plimox_BackField");
  // Index 10 ties this check to the table's order: Plimox_BackField has to be the eleventh record.
  EXPECT_EQ(back["declaration"], plimox::kMethodTable[10].declaration);
  // The key "value" stays present with null, so a reader of the document can look it up whatever
  // the method returns.
  EXPECT_EQ(back["result"], Json({{"kind", "none"}, {"value", nullptr}}));
  ASSERT_EQ(back["arguments"].size(), 4U);
  // This is the value passed in, -1. The final value, 1, is found under "byRef", so both sides of
  // a ByRef Integer can be seen.
  EXPECT_EQ(back["arguments"][3], Json({{"name", "ioOffset"}, {"type", "Integer"}, {"byRef", true}, {"value", -1}}));
  // ByRef values in declaration order, whatever their types.
  EXPECT_EQ(back["byRef"], Json::array({{{"name", "outField"},
                                         {"type", "String"},
                                         {"value", {{"text", "\\xFF"}, {"length", 1}, {"tag", 0}, {"hex", "FF"}}}},
                                        {{"name", "ioOffset"}, {"type", "Integer"}, {"value", 1}}}));

  // Field 2 of "a" does not exist. A null tag is how the document tells this empty answer from an
  // empty field that was found, which would carry the number 0.
  const Json empty = OkJson({"call", "--json", "Plimox_NthField", "a", ",", "2"});
  EXPECT_EQ(empty["result"],
            Json({{"kind", "string"}, {"value", {{"text", ""}, {"length", 0}, {"tag", nullptr}, {"hex", ""}}}}));
  EXPECT_EQ(empty["byRef"], Json::array());
  EXPECT_EQ(OkJson({"call", "--json", "Plimox_CountFields", "aab", "ab"})["result"],
            Json({{"kind", "integer"}, {"value", 1}}));
}

// A run that worked with --trace: exit 0, the report on stdout and the trace
// lines on stderr.
HostRun Traced(const std::vector<std::string>& words) {
  // Unlike Ok, this does not require an empty standard error, because that is where the trace
  // goes. Callers compare it themselves.
  HostRun run = RunHost(words);
  EXPECT_EQ(run.status, 0) << run.err;
  return run;
}

TEST(TraceOption, ShowsEntryThenEachServiceCallWithItsArgumentsOnStderr) {
  // Three lines and then one for each of the 13 methods, 16 in all. PluginRegisterMethod is looked
  // up once and then called for every record.
  std::vector<std::string> entry = {"trace: lookup RegisterPluginVersion -> found", "trace: RegisterPluginVersion(5)",
                                    "trace: lookup PluginRegisterMethod -> found"};
  for (const MethodDefinition& record : plimox::MethodTable()) {
    entry.push_back("trace: PluginRegisterMethod(" + NameOf(record) + ")");
  }
  // The strings are numbered in the order they come into being: the source is #1, the separator #2
  // and the result #3. The order of the lines is checked as well: the source's tag is read, the
  // result is built, and only then is the tag put on it. Each service is looked up just before its
  // first call.
  std::vector<std::string> found = entry;
  found.insert(found.end(), {"trace: lookup REALGetStringEncoding -> found", "trace: REALGetStringEncoding(#1) -> 0",
                             "trace: lookup REALBuildString -> found", "trace: REALBuildString(\"b\", 1) -> #3",
                             "trace: lookup REALSetStringEncoding -> found", "trace: REALSetStringEncoding(#3, 0)"});
  const std::string report = "Plimox_NthField(#1 \"a,b\", #2 \",\", 2)\nresult = #3 \"b\" (1 byte, tag 0)\n";
  // --trace belongs to every command, before or after its name.
  for (const auto& words :
       std::vector<std::vector<std::string>>{{"--trace", "call", "Plimox_NthField", "a,b", ",", "2"},
                                             {"call", "Plimox_NthField", "a,b", ",", "2", "--trace"}}) {
    // With --trace the report shows the same numbers, so a line of the trace can be matched to the
    // string it speaks of.
    const HostRun run = Traced(words);
    EXPECT_EQ(run.out, report);
    EXPECT_THAT(Lines(run.err), ElementsAreArray(found));
  }

  // Field 3 of "a,b" does not exist, so the module makes one build of zero bytes. No tag is read
  // or set, which is why the report says "no tag".
  std::vector<std::string> empty = entry;
  empty.insert(empty.end(), {"trace: lookup REALBuildString -> found", "trace: REALBuildString(\"\", 0) -> #3"});
  const HostRun none = Traced({"call", "--trace", "Plimox_NthField", "a,b", ",", "3"});
  EXPECT_EQ(none.out, "Plimox_NthField(#1 \"a,b\", #2 \",\", 3)\nresult = #3 \"\" (0 bytes, no tag)\n");
  EXPECT_THAT(Lines(none.err), ElementsAreArray(empty));

  // Listing calls no method, so the trace stops after the entry lines.
  const HostRun listed = Traced({"list", "--trace"});
  EXPECT_THAT(Lines(listed.err), ElementsAreArray(entry));
  EXPECT_THAT(listed.out, StartsWith("module: " + ModuleBesideHost() + "\nplugin-interface version: 5\n"));

  // Under --json the trace is in the document, and stderr stays empty.
  const HostRun json = RunHost({"--trace", "--json", "call", "Plimox_NthField", "a,b", ",", "3"});
  EXPECT_EQ(json.err, "");
  const Json document = Json::parse(json.out, nullptr, false);
  EXPECT_EQ(document["entryTrace"].size(), entry.size());
  EXPECT_EQ(document["trace"], Json::array({"lookup REALBuildString -> found", "REALBuildString(\"\", 0) -> #3"}));
}

TEST(TraceOption, WalkTracesEachCallOnStderr) {
  const HostRun run = Traced({"--trace", "walk", "back", "a,b", ","});
  // The comma of "a,b" is at index 1. The first call takes "b" and leaves 1, the second takes "a"
  // and leaves 0, and a backward loop ends there.
  EXPECT_EQ(run.out,
            "Plimox_BackField over #1 \"a,b\" (3 bytes, tag 0) by #2 \",\" (1 byte, tag 0), ioOffset from -1\n"
            "outField = #4 \"b\" (1 byte, tag 0), ioOffset = 1\n"
            "outField = #5 \"a\" (1 byte, tag 0), ioOffset = 0\n"
            "the loop ends: ioOffset 0 is not greater than 0\n");
  const auto lines = Lines(run.err);
  // This is what follows the 16 entry lines. Each call first releases the string that outField
  // held: #3 before the first result, then #4, the result of the call before. The second call
  // makes no look-ups, since the module remembers the services it found during the first. A change
  // that released the old string later, or looked a service up again, would show here.
  const std::vector<std::string> tail = {
      "trace: lookup REALUnlockString -> found",
      "trace: REALUnlockString(#3)",
      "trace: lookup REALGetStringEncoding -> found",
      "trace: REALGetStringEncoding(#1) -> 0",
      "trace: lookup REALBuildString -> found",
      "trace: REALBuildString(\"b\", 1) -> #4",
      "trace: lookup REALSetStringEncoding -> found",
      "trace: REALSetStringEncoding(#4, 0)",
      "trace: REALUnlockString(#4)",
      "trace: REALGetStringEncoding(#1) -> 0",
      "trace: REALBuildString(\"a\", 1) -> #5",
      "trace: REALSetStringEncoding(#5, 0)",
  };
  // 16 + 12 lines in all. The check is fatal because the next one steps back 12 lines from the
  // end.
  ASSERT_EQ(lines.size(), 16 + tail.size());
  EXPECT_THAT(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()),
              ElementsAreArray(tail));
}

TEST(WalkCommand, StopsAWalkThatWouldNeverEndWithItsOwnStatus) {
  // An empty separator takes the empty path and leaves the offset: a host
  // loop on it never ends, and plimox-host says so after one such call. So
  // does a forward loop started at -1, as a backward one is: a negative
  // ioOffset takes the empty path too.
  struct Stall {
    std::vector<std::string> words;
    // The whole report, with the line that says why the walk stopped.
    std::string out;
  };
  // A stall is known by an offset that comes out as it went in. Forward from 0 that is seen after
  // one call. Backward from -1 it takes two: the first call turns -1 into the length 3, which
  // counts as a move, and the second leaves 3 as it was.
  const std::vector<Stall> stalls = {
      {{"walk", "next", "a,b", ""},
       "Plimox_NextField over \"a,b\" (3 bytes, tag 0) by \"\" (0 bytes, tag 0), ioOffset from 0\n"
       "outField = \"\" (0 bytes, no tag), ioOffset = 0\n"
       "stopped: the call left ioOffset at 0, so a host loop waiting for it to move would never end\n"},
      {{"walk", "back", "a,b", ""},
       "Plimox_BackField over \"a,b\" (3 bytes, tag 0) by \"\" (0 bytes, tag 0), ioOffset from -1\n"
       "outField = \"\" (0 bytes, no tag), ioOffset = 3\n"
       "outField = \"\" (0 bytes, no tag), ioOffset = 3\n"
       "stopped: the call left ioOffset at 3, so a host loop waiting for it to move would never end\n"},
      {{"walk", "next", "a,b", ",", "--from", "-1"},
       "Plimox_NextField over \"a,b\" (3 bytes, tag 0) by \",\" (1 byte, tag 0), ioOffset from -1\n"
       "outField = \"\" (0 bytes, no tag), ioOffset = -1\n"
       "stopped: the call left ioOffset at -1, so a host loop waiting for it to move would never end\n"},
  };
  for (const Stall& stall : stalls) {
    SCOPED_TRACE(::testing::PrintToString(stall.words));
    const HostRun run = RunHost(stall.words);
    EXPECT_EQ(run.status, 5);
    // A stopped walk is a finding about the loop and not an error message, so it stands in the
    // report and standard error stays empty.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, stall.out);
  }
  // The offset already equals the length, so the loop's condition fails before any call is made,
  // and the run counts as normal.
  EXPECT_EQ(Ok({"walk", "next", "a,b", ",", "--from", "3"}).out,
            "Plimox_NextField over \"a,b\" (3 bytes, tag 0) by \",\" (1 byte, tag 0), ioOffset from 3\n"
            "the loop ends: ioOffset 3 is not less than Len(source) 3\n");
}

TEST(WalkCommand, JsonEndsWithOneOfTheFixedReasons) {
  // `offset` is the final ioOffset and `calls` the number of calls made, which the document gives
  // twice: as the length of its list and as a number at the end.
  struct End {
    std::vector<std::string> words;
    int status;
    const char* reason;
    int offset;
    std::size_t calls;
  };
  // The row from 9 starts beyond the length 3. No call is made, and the offset is reported as
  // given, not pulled back to 3. The last row shows that a stall has a reason of its own beside
  // its status 5.
  const std::vector<End> ends = {
      {{"walk", "next", "a,b", ","}, 0, "offset-reached-length", 3, 2},
      {{"walk", "next", "a,b", ",", "--from", "9"}, 0, "offset-reached-length", 9, 0},
      {{"walk", "back", "a,b", ","}, 0, "offset-reached-zero", 0, 2},
      {{"walk", "next", "a,b", ""}, 5, "offset-unchanged", 0, 1},
  };
  for (const End& end : ends) {
    std::vector<std::string> words = end.words;
    words.emplace_back("--json");
    SCOPED_TRACE(::testing::PrintToString(words));
    const HostRun run = RunHost(words);
    // The status is checked along with the document: a stalled walk still has to print complete
    // JSON.
    EXPECT_EQ(run.status, end.status) << run.err;
    const Json json = Json::parse(run.out, nullptr, false);
    // Fatal, so that a broken document is reported with its text instead of being indexed.
    ASSERT_TRUE(json.is_object()) << run.out;
    EXPECT_EQ(json["schemaVersion"], 1);
    EXPECT_EQ(json["command"], "walk");
    EXPECT_EQ(json["calls"].size(), end.calls);
    EXPECT_EQ(json["end"]["reason"], end.reason);
    EXPECT_EQ(json["end"]["ioOffset"], end.offset);
    EXPECT_EQ(json["end"]["calls"], end.calls);
  }
}

struct ErrorCase {
  const char* label;
  std::vector<std::string> words;
  int status;
  // A part of the message, searched for within the line. It holds the words that matter to the
  // user, so the rest may change without touching the row.
  std::string says;
};

const std::vector<ErrorCase>& Errors() {
  // Status 1 stands for words the host cannot accept and 2 for a module it cannot load. The number
  // rows sit just outside the limits: 2147483648 and -2147483649 for an Integer, 4294967296 for a
  // tag. "+1" and " 1" are refused although the C function strtol would take them. A misspelling
  // that is close to two method names must offer both. An unknown command followed by --help is
  // still an error, while an unknown method is not, as the help test shows.
  static const std::vector<ErrorCase> kErrors = {
      {"no command", {}, 1, "no command given; the commands are list, call, walk, time, demo and help"},
      {"unknown command", {"frob"}, 1, "unknown command frob; the commands are list, call, walk, time, demo and help"},
      {"mistyped command", {"lsit"}, 1, "unknown command lsit; did you mean list?"},
      {"unknown command asking for help", {"bogus", "--help"}, 1, "unknown command bogus;"},
      {"help on an unknown command", {"help", "wlak"}, 1, "unknown command wlak; did you mean walk?"},
      {"help on two commands", {"help", "call", "walk"}, 1, "help takes one command at most, 2 given"},
      {"mistyped option", {"--jsn", "list"}, 1, "unknown option --jsn; did you mean --json?"},
      {"mistyped option after words", {"call", "Plimox_Trim", "a", "--trac"}, 1, "did you mean --trace?"},
      {"flag with a value", {"list", "--json=yes"}, 1, "--json takes no value; write it alone"},
      {"option without its value", {"walk", "next", "a", ",", "--from"}, 1, "--from needs a value N after it"},
      {"option of another command", {"--trim", "list"}, 1, "--trim does not go with list, only with walk"},
      {"words for list", {"list", "extra"}, 1, "list takes no words, 1 given (\"extra\")"},
      {"repeat of zero",
       {"time", "--repeat", "0", "Plimox_Trim", "a"},
       1,
       "--repeat must be a count of calls from 1 up"},
      {"missing file",
       {"call", "Plimox_Trim", "@/nonexistent/data.csv"},
       1,
       "argument 1 (inSource) of Plimox_Trim: cannot read /nonexistent/data.csv: No such file or directory"},
      {"a folder as a file", {"walk", "next", "@/", ","}, 1, "SOURCE: cannot read /: Is a directory"},
      {"time with an unknown method", {"time", "Plimox_Nope"}, 1, "no method named Plimox_Nope is registered"},
      {"unknown option", {"list", "--bogus"}, 1, "--bogus; run `plimox-host list --help`"},
      {"json is not a demo option", {"demo", "--json"}, 1, "run `plimox-host demo --help`"},
      {"no method",
       {"call"},
       1,
       "call needs a METHOD, a registered name such as Plimox_NthField; run `plimox-host call --help`"},
      {"misspelt method", {"call", "Plimox_NthFeild", "a", ",", "1"}, 1, "did you mean Plimox_NthField?"},
      {"method without prefix", {"call", "countfields", "a", ","}, 1, "did you mean Plimox_CountFields?"},
      {"several close names",
       {"call", "Plimox_NthFieldTrim", "a", ",", "1"},
       1,
       "did you mean Plimox_NthField or Plimox_NthFieldWithTrim?"},
      {"too few words",
       {"call", "Plimox_NthField", "a", ","},
       1,
       "Plimox_NthField takes 3 arguments, 2 given: Plimox_NthField(inSource As String, inSeparator As String, "
       "inFieldNumber As Integer) As String"},
      {"too many words",
       {"call", "Plimox_Trim", "a", "b"},
       1,
       "Plimox_Trim takes 1 argument, 2 given: Plimox_Trim(inSource As String) As String"},
      {"integer not a number",
       {"call", "Plimox_GetByte", "a", "x"},
       1,
       "argument 2 (inIndex) of Plimox_GetByte must be an Integer, a 32-bit signed decimal such as 3 or -1, not "
       "\"x\""},
      {"integer above 32 bits", {"call", "Plimox_GetByte", "a", "2147483648"}, 1, "not \"2147483648\""},
      {"integer below 32 bits", {"call", "Plimox_GetByte", "a", "-2147483649"}, 1, "not \"-2147483649\""},
      {"integer with plus", {"call", "Plimox_GetByte", "a", "+1"}, 1, "must be an Integer"},
      {"integer in hex", {"call", "Plimox_GetByte", "a", "0x1"}, 1, "must be an Integer"},
      {"integer with space", {"call", "Plimox_GetByte", "a", " 1"}, 1, "must be an Integer"},
      {"empty integer", {"call", "Plimox_GetByte", "a", ""}, 1, "not \"\""},
      {"ByRef integer", {"call", "Plimox_NextField", "a", ",", "", "1.5"}, 1, "argument 4 (ioOffset)"},
      {"unknown escape",
       {"call", "Plimox_Trim", "a\\q"},
       1,
       R"(argument 1 (inSource) of Plimox_Trim: unknown escape \q; use \\ \" \t \n \r \0 or \xNN)"},
      {"short hex escape", {"call", "Plimox_Trim", "\\x4"}, 1, "\\x must be followed by two hex digits"},
      {"bad hex escape", {"call", "Plimox_Trim", "\\xZZ"}, 1, "\\x must be followed by two hex digits"},
      {"trailing backslash",
       {"call", "Plimox_CountFields", "a", ",\\"},
       1,
       "argument 2 (inSeparator) of Plimox_CountFields: a backslash ends the text"},
      {"word like an option",
       {"call", "Plimox_Trim", "-x"},
       1,
       "unknown option -x (a word that begins with '-' goes after --, as in `plimox-host call Plimox_Trim -- -x`)"},
      {"tag out of range",
       {"call", "--tag", "4294967296", "Plimox_Trim", "a"},
       1,
       "--tag must be an encoding tag, an unsigned 32-bit decimal such as 0 or 7, not \"4294967296\""},
      {"negative tag", {"walk", "--tag", "-1", "next", "a", ","}, 1, "--tag must be an encoding tag"},
      {"walk direction",
       {"walk", "sideways", "a", ","},
       1,
       "walk goes next or back, not \"sideways\"; run `plimox-host walk --help`"},
      {"walk without separator",
       {"walk", "next", "a"},
       1,
       "walk takes next or back, SOURCE and SEPARATOR, 3 words, 2 given"},
      {"walk from not a number",
       {"walk", "back", "a", ",", "--from", "x"},
       1,
       "--from must be an Integer, a 32-bit signed decimal such as 3 or -1, not \"x\""},
      {"walk source escape", {"walk", "next", "a\\x", ","}, 1, "SOURCE: \\x must be followed by two hex digits"},
      {"walk separator escape", {"walk", "next", "a", "\\y"}, 1, "SEPARATOR: unknown escape \\y"},
      {"missing module",
       {"--module", "/nonexistent/PlimoxPlugIn_001.so", "list"},
       2,
       "cannot load /nonexistent/PlimoxPlugIn_001.so: "},
      {"not a shared library", {"--module", PLIMOX_README, "call", "Plimox_Trim", "a"}, 2, "cannot load"},
      {"a folder", {"--module", "/", "demo"}, 2, "cannot load /"},
      {"no REALPluginMain",
       {"--module", PLIMOX_NOT_A_PLUGIN, "walk", "next", "a", ","},
       2,
       "has no REALPluginMain export"},
  };
  return kErrors;
}

TEST(Errors, OneLineOnStderrWithTheDocumentedStatus) {
  for (const ErrorCase& row : Errors()) {
    SCOPED_TRACE(row.label);
    const HostRun run = RunHost(row.words);
    EXPECT_EQ(run.status, row.status);
    // Nothing may reach standard output on an error, so a script that reads it never takes a
    // message for an answer.
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, StartsWith("plimox-host: "));
    EXPECT_THAT(run.err, HasSubstr(row.says));
    // One line even for the long messages, which have to carry their hint without a line break.
    EXPECT_EQ(Lines(run.err).size(), 1U) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
  }
}

TEST(Errors, LoadFailuresSayWhatToDo) {
  // The advice depends on the failure. A file that is not there may only need building, while a
  // library that loads but lacks the entry point is the wrong file, so the second message asks for
  // another path.
  EXPECT_THAT(RunHost({"--module", "/nonexistent.so", "list"}).err,
              HasSubstr("build the module with `cmake --build --preset default` or name it with --module PATH"));
  EXPECT_THAT(RunHost({"--module", PLIMOX_NOT_A_PLUGIN, "list"}).err,
              HasSubstr("name the PlimoxPlugIn module with --module PATH"));
}

TEST(Help, EveryCommandHasItThroughTheOptionAndTheCommand) {
  // `usage` is only the start of the output; the text after it is free to change.
  struct Ask {
    std::vector<std::string> words;
    std::string usage;
  };
  // Help can be asked for by option or by command, and the option may stand before or after the
  // command's name. The row with Plimox_Nope shows that a request for help is answered before the
  // method's name is looked at.
  const std::vector<Ask> asks = {
      {{"--help"}, "Usage: plimox-host [OPTIONS] COMMAND [WORD...]\n"},
      {{"help"}, "Usage: plimox-host [OPTIONS] COMMAND [WORD...]\n"},
      {{"-h"}, "Usage: plimox-host [OPTIONS] COMMAND [WORD...]\n"},
      {{"list", "--help"}, "Usage: plimox-host list [OPTIONS]\n"},
      {{"call", "--help"}, "Usage: plimox-host call [OPTIONS] METHOD [WORD...]\n"},
      {{"call", "Plimox_Nope", "-h"}, "Usage: plimox-host call [OPTIONS] METHOD [WORD...]\n"},
      {{"help", "call"}, "Usage: plimox-host call [OPTIONS] METHOD [WORD...]\n"},
      {{"walk", "--help"}, "Usage: plimox-host walk [OPTIONS] next|back SOURCE SEPARATOR\n"},
      {{"help", "time"}, "Usage: plimox-host time [OPTIONS] METHOD [WORD...]\n"},
      {{"--help", "demo"}, "Usage: plimox-host demo [OPTIONS]\n"},
  };
  for (const Ask& ask : asks) {
    SCOPED_TRACE(::testing::PrintToString(ask.words));
    const HostRun run = RunHost(ask.words);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, StartsWith(ask.usage));
    // Our own words throughout: no parser's placeholders.
    EXPECT_THAT(run.out, Not(HasSubstr("TEXT")));
    EXPECT_THAT(run.out, Not(HasSubstr(":N")));
  }
  const std::string help = Ok({"--help"}).out;
  // These are the parts of the general help that users and scripts rely on: the meaning of three
  // exit statuses, the three forms of @ and some of the options. Each is searched for alone, so
  // their order and layout are not fixed.
  for (const char* line :
       {"  0  done\n", "  4  plimox-host itself failed, a failed write to standard output included\n",
        "  5  a walk stopped because a call left ioOffset where it was\n", "@PATH", "@-", "@@", "--json", "--utf8",
        "--version", "--repeat N"}) {
    EXPECT_THAT(help, HasSubstr(line));
  }
}

TEST(VersionOption, GivesToolModuleAndInterfaceVersions) {
  // PLIMOX_VERSION is joined to its neighbours by the preprocessor's rule for adjacent literals,
  // so the build has to define it as a quoted string.
  const std::string expected =
      "plimox-host " PLIMOX_VERSION "\nmodule: PlimoxPlugIn " PLIMOX_VERSION "\nplugin-interface version: 5\n";
  // The option wins over a command given with it: "list --version" prints the versions and no
  // list.
  for (const auto& words : std::vector<std::vector<std::string>>{{"--version"}, {"-V"}, {"list", "--version"}}) {
    EXPECT_EQ(Ok(words).out, expected);
  }
  // The tool's own version does not depend on the module, so it is still printed when the module
  // cannot be loaded. The status is nevertheless 2 and the reason goes to standard error.
  const HostRun missing = RunHost({"--version", "--module", "/nonexistent.so"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "plimox-host " PLIMOX_VERSION "\n");
  EXPECT_THAT(missing.err, StartsWith("plimox-host: cannot load /nonexistent.so"));
}

TEST(DemoCommand, ToursAllThirteenMethods) {
  const HostRun run = Ok({"demo"});
  for (const MethodDefinition& record : plimox::MethodTable()) {
    // The parenthesis keeps one name from standing in for a longer one: "Plimox_NthField(" does
    // not match a line for Plimox_NthFieldWithTrim.
    EXPECT_THAT(run.out, HasSubstr("  " + NameOf(record) + "(")) << NameOf(record);
  }
  EXPECT_THAT(run.out, HasSubstr("plugin-interface version 5, 13 methods registered"));
  // The source has four fields. The third is empty but exists, so it carries the tag 7. The fifth,
  // in the next check, does not exist and has no tag.
  EXPECT_THAT(run.out, HasSubstr("Plimox_NthField(\"red,green,,blue\", \",\", 3) = \"\" (0 bytes, tag 7)"));
  EXPECT_THAT(run.out, HasSubstr("Plimox_NthField(\"red,green,,blue\", \",\", 5) = \"\" (0 bytes, no tag)"));
  EXPECT_THAT(run.out, HasSubstr("Plimox_CountFields(\"aab\", \"ab\") = 1"));
  // Without --trace no trace line may slip into the tour.
  EXPECT_THAT(run.out, Not(HasSubstr("trace: ")));

  const HostRun traced = Traced({"--trace", "demo"});
  EXPECT_THAT(traced.err, HasSubstr("trace: RegisterPluginVersion(5)\n"));
  // Trace lines of the tour's calls are indented by two spaces. The #6 built here is the same #6
  // the report shows on the next line, although the two go to different streams.
  EXPECT_THAT(traced.err, HasSubstr("  trace: REALBuildString(\"o\", 1) -> #6\n"));
  EXPECT_THAT(traced.out, HasSubstr("  Plimox_GetChar(#5 \"Hello\", 5) = #6 \"o\" (1 byte, no tag)"));
}

// Every method with words from the edges: empty strings, zero and high
// bytes, the extreme Integers. Every call must finish normally with the
// host's ownership ledger clean (a fault would exit 3).
TEST(NoCrash, EveryMethodOnEdgeWords) {
  // The words are still in the host's escaped form: "\\0" becomes one zero byte, and "\\xFF,\\x80"
  // two high bytes around a comma.
  const std::vector<std::string> strings = {"", "\\0", "\\xFF,\\x80", ",,", "a  ", "ab"};
  const std::vector<std::string> integers = {std::to_string(INT_MIN), "-1", "0", "1", "2", "3",
                                             std::to_string(INT_MAX)};
  // A range-for over a fixed array: nothing decays in the source.
  for (const MethodDefinition& record : plimox::MethodTable()) {
    // The parameter types come from the declaration itself, so a method added to the table is
    // tried here without a change to this test.
    const auto declaration = standin::ParseDeclaration(record.declaration);
    // Fatal, because the optional is dereferenced below.
    ASSERT_TRUE(declaration.has_value());
    // Each parameter steps through its values at its own pace, so the rows
    // mix them without running the whole product.
    for (std::size_t row = 0; row < 12; ++row) {
      // After the "--" each word is taken as data, whatever it begins with.
      std::vector<std::string> words = {"call", declaration->name, "--"};
      for (std::size_t p = 0; p < declaration->parameters.size(); ++p) {
        const auto& pool = declaration->parameters[p].type == standin::Type::String ? strings : integers;
        // Parameter p starts at entry p and moves on by p + 1 in each row. In row 3 of a method
        // with two strings and an Integer the entries are 3, (6 + 1) % 6 = 1 and (9 + 2) % 7 = 4,
        // that is ",,", "\\0" and "2". The seven Integers share no factor with steps of 1 to 4, so
        // an Integer in one of the first four places meets all seven values within the twelve
        // rows.
        words.push_back(pool[(row * (p + 1) + p) % pool.size()]);
      }
      SCOPED_TRACE(::testing::PrintToString(words));
      const HostRun run = RunHost(words);
      // The signal is checked apart from the status, because a process killed by a fault has no
      // exit status of its own to judge.
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.status, 0) << run.err;
    }
  }
  // Five starts, two directions and three separators make 30 walks. The source is six bytes, "a",
  // a comma, two zeros, a comma and a space, so the separator of two zeros really occurs in it.
  for (const char* from : {"-2147483648", "-1", "0", "1", "2147483647"}) {
    for (const char* direction : {"next", "back"}) {
      for (const char* separator : {"", ",", "\\0\\0"}) {
        SCOPED_TRACE(std::string(direction) + " from " + from + " by '" + separator + "'");
        const HostRun run = RunHost({"walk", direction, "--trim", "a,\\0\\0, ", separator, "--from", from});
        // Both statuses do turn up. Forward from 2147483647 the loop ends before its first call,
        // with 0. Forward from -1 the offset stays where it is, with 5.
        EXPECT_EQ(run.signal, 0);
        // A walk ends normally, or stops on an offset that does not move.
        EXPECT_THAT(run.status, ::testing::AnyOf(0, 5)) << run.err;
        // A stop with status 5 is told on standard output, so standard error must be empty in
        // either case.
        EXPECT_EQ(run.err, "");
      }
    }
  }
}

}  // namespace
}  // namespace plimox_cli_test
