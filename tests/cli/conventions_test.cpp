// plimox-host keeps the habits of the command-line tools people know: options
// before or after the command, `--` wherever it stands, the last value of a
// repeated option, words from files as curl reads them, escapes that go both
// ways, opt-in UTF-8, `time` on the user's own words, and a failed write to
// standard output as an error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/run_host.h"

namespace plimox_cli_test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using Json = nlohmann::json;

// A file of the test's own, removed at the end.
class TempFile {
 public:
  // The name joins the process id and a counter: test programs running side by side differ in the
  // first, two files of one test in the second.
  explicit TempFile(const std::string& bytes) {
    path_ = (std::filesystem::temp_directory_path() /
             ("plimox-host-test-" + std::to_string(getpid()) + "-" + std::to_string(next_++)))
                .string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // file is complete before a host process is started on it.
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  // One object owns one path. A copy or a move would leave two destructors for the same file, and
  // the first would remove it while the other still hands out its path.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile(TempFile&&) = delete;
  TempFile& operator=(TempFile&&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  static inline int next_ = 0;
  std::string path_;
};

// `out` is the whole of standard output, compared byte for byte. `label` only names the row in a
// failure.
struct SameCase {
  const char* label;
  std::vector<std::string> words;
  std::string out;
};

// Each row gives the words a user might type and the one report they mean.
TEST(Conventions, OptionsAnywhereDashDashAnywhereLastValueWins) {
  // Field 2 of "a, b ,c" is " b ", which trims to "b". The tag 7 is what proves that the option
  // was read: a run that lost it would show tag 0, and one that took the first of two values would
  // show tag 1.
  const std::string nth = "Plimox_NthFieldWithTrim(\"a, b ,c\", \",\", 2)\nresult = \"b\" (1 byte, tag 7)\n";
  const std::string minus = "Plimox_CountFields(\"a-b\", \"-\")\nresult = 2\n";
  // The walk rows can be followed by hand. In " x ,y" the comma is at index 3, so the first call
  // leaves offset 4 and the second leaves 5, the length. In "-a-" the offsets are 1 and then 3,
  // again the length, so the loop ends without a call for the empty field after the last
  // separator.
  const std::vector<SameCase> rows = {
      {"option before the command", {"--tag", "7", "call", "Plimox_NthFieldWithTrim", "a, b ,c", ",", "2"}, nth},
      {"option after the command", {"call", "--tag", "7", "Plimox_NthFieldWithTrim", "a, b ,c", ",", "2"}, nth},
      {"option among the words", {"call", "Plimox_NthFieldWithTrim", "a, b ,c", "--tag", "7", ",", "2"}, nth},
      {"option last", {"call", "Plimox_NthFieldWithTrim", "a, b ,c", ",", "2", "--tag", "7"}, nth},
      {"option=value", {"call", "--tag=7", "Plimox_NthFieldWithTrim", "a, b ,c", ",", "2"}, nth},
      {"last value wins", {"--tag", "1", "call", "--tag", "7", "Plimox_NthFieldWithTrim", "a, b ,c", ",", "2"}, nth},
      {"-- after the method", {"call", "Plimox_CountFields", "--", "a-b", "-"}, minus},
      {"-- among the words", {"call", "Plimox_CountFields", "a-b", "--", "-"}, minus},
      {"-- before the command", {"--", "call", "Plimox_CountFields", "a-b", "-"}, minus},
      {"a lone - is a word", {"call", "Plimox_CountFields", "a-b", "-"}, minus},
      {"words after -- may be --",
       {"call", "Plimox_Trim", "--", "--"},
       "Plimox_Trim(\"--\")\nresult = \"--\" (2 bytes, tag 0)\n"},
      {"a negative number is a word",
       {"call", "Plimox_GetByte", "ab", "-1"},
       "Plimox_GetByte(\"ab\", -1)\nresult = 0\n"},
      {"walk options anywhere",
       {"--trim", "walk", "next", " x ,y", "--from", "0", ","},
       "Plimox_NextFieldWithTrim over \" x ,y\" (5 bytes, tag 0) by \",\" (1 byte, tag 0), ioOffset from 0\n"
       "outField = \"x\" (1 byte, tag 0), ioOffset = 4\noutField = \"y\" (1 byte, tag 0), ioOffset = 5\n"
       "the loop ends: ioOffset 5 is not less than Len(source) 5\n"},
      {"walk takes -- too",
       {"walk", "next", "--", "-a-", "-"},
       "Plimox_NextField over \"-a-\" (3 bytes, tag 0) by \"-\" (1 byte, tag 0), ioOffset from 0\n"
       "outField = \"\" (0 bytes, tag 0), ioOffset = 1\noutField = \"a\" (1 byte, tag 0), ioOffset = 3\n"
       "the loop ends: ioOffset 3 is not less than Len(source) 3\n"},
  };
  for (const SameCase& row : rows) {
    SCOPED_TRACE(row.label);
    const HostRun run = RunHost(row.words);
    EXPECT_EQ(run.status, 0) << run.err;
    // Standard error must be empty too, so a warning beside a correct answer fails the row.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, row.out);
  }
  // --json before the command, and before a command it goes with.
  const HostRun json = RunHost({"--json", "list"});
  EXPECT_EQ(json.status, 0) << json.err;
  // The last argument of parse turns exceptions off; text that is not JSON gives a discarded value
  // instead.
  EXPECT_EQ(Json::parse(json.out, nullptr, false)["command"], "list");
}

TEST(Conventions, StringWordsFromFilesStandardInputAndAtAt) {
  // Bytes a command line cannot carry: the zero byte, a newline, a quote.
  const std::string bytes = std::string("a,\0,b\n\"c\"", 9);
  // The length 9 given above is needed: built from the bare literal, the string would stop at the
  // zero byte and hold only "a,".
  const TempFile file(bytes);
  const TempFile input("x;y;z");
  // This is the file's content as the report prints it. The raw literal keeps the backslashes as
  // they appear on screen, so the zero, the newline and the quotes are each two characters here
  // but one byte in the count of 9.
  const std::string shown = R"("a,\0,b\n\"c\"" (9 bytes, tag 0))";
  struct Row {
    const char* label;
    std::vector<std::string> words;
    // The path of a file to attach as standard input, not the bytes themselves.
    std::string input;
    std::string out;
  };
  // Each row fixes one reading of the @ sign, which counts only at the start of a word. "@@home"
  // loses one @ and keeps the other. With a file as the source and standard input as the
  // separator, "x;y;z" does not occur in the source, so there is one field. An empty file has 0
  // fields, not 1.
  const std::vector<Row> rows = {
      {"@PATH is the file's bytes",
       {"call", "Plimox_Trim", "@" + file.path()},
       "",
       "Plimox_Trim(\"a,\\0,b\\n\\\"c\\\"\")\nresult = " + shown + "\n"},
      {"@- is standard input",
       {"call", "Plimox_CountFields", "@-", ";"},
       input.path(),
       "Plimox_CountFields(\"x;y;z\", \";\")\nresult = 3\n"},
      {"@@ is a word that begins with @",
       {"call", "Plimox_Trim", "@@home"},
       "",
       "Plimox_Trim(\"@home\")\nresult = \"@home\" (5 bytes, tag 0)\n"},
      {"@ inside a word is text",
       {"call", "Plimox_Trim", "a@b"},
       "",
       "Plimox_Trim(\"a@b\")\nresult = \"a@b\" (3 bytes, tag 0)\n"},
      {"a file as the separator too",
       {"call", "Plimox_CountFields", "@" + file.path(), "@-"},
       input.path(),
       "Plimox_CountFields(\"a,\\0,b\\n\\\"c\\\"\", \"x;y;z\")\nresult = 1\n"},
      {"walk reads files",
       {"walk", "next", "@-", ";"},
       input.path(),
       "Plimox_NextField over \"x;y;z\" (5 bytes, tag 0) by \";\" (1 byte, tag 0), ioOffset from 0\n"
       "outField = \"x\" (1 byte, tag 0), ioOffset = 2\noutField = \"y\" (1 byte, tag 0), ioOffset = 4\n"
       "outField = \"z\" (1 byte, tag 0), ioOffset = 5\nthe loop ends: ioOffset 5 is not less than Len(source) 5\n"},
      {"an empty file",
       {"call", "Plimox_CountFields", "@/dev/null", ","},
       "",
       "Plimox_CountFields(\"\", \",\")\nresult = 0\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const HostRun run = RunHost(row.words, {.input = row.input, .output = ""});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, row.out);
  }
}

TEST(Conventions, ALargeSourceIsOneHostString) {
  // 16 MiB of fields: far beyond what a command line carries (the kernel's
  // limit on one argument is 128 KiB), passed to the module whole. Human
  // output shows the first 64 bytes of it only.
  constexpr std::size_t kFields = std::size_t{2} * 1024 * 1024;
  std::string source;
  // Each piece is 8 bytes long, so the whole text is reserved once and the loop never has to move
  // it.
  source.reserve(kFields * 8);
  for (std::size_t i = 0; i < kFields; ++i) {
    // No comma joins two pieces, so each adds two separators and the text has 2 * 2097152 + 1 =
    // 4194305 fields. The last index is odd, so the last field is "b".
    source += i % 2 == 0 ? "field,,a" : "field,,b";
  }
  const TempFile file(source);
  // The first 64 bytes are eight whole pieces without a character that needs an escape, so they
  // can be quoted as they are.
  const std::string shown = "\"" + source.substr(0, 64) + "\"...";
  const HostRun count = RunHost({"call", "Plimox_CountFields", "@" + file.path(), ","});
  EXPECT_EQ(count.status, 0) << count.err;
  EXPECT_EQ(count.out, "Plimox_CountFields(" + shown + ", \",\")\nresult = " + std::to_string(2 * kFields + 1) + "\n");
  // Asking for the last field makes the module cross the whole source, and the "b" shows that its
  // end arrived intact.
  const std::string last = std::to_string(2 * kFields + 1);
  const HostRun nth = RunHost({"call", "Plimox_NthField", "@" + file.path(), ",", last});
  EXPECT_EQ(nth.status, 0) << nth.err;
  EXPECT_EQ(nth.out, "Plimox_NthField(" + shown + ", \",\", " + last + ")\nresult = \"b\" (1 byte, tag 0)\n");
}

TEST(Conventions, EscapesGoBothWaysAndUtf8IsOptIn) {
  struct Row {
    const char* label;
    std::vector<std::string> words;
    std::string out;
  };
  // "é" is C3 A9 in UTF-8; FF is no part of any UTF-8 sequence; C3 alone is
  // a sequence cut short; ED A0 80 would be a surrogate.
  const std::vector<Row> rows = {
      {"a quote shows as \\\"",
       {"call", "Plimox_Trim", "say \"hi\""},
       "Plimox_Trim(\"say \\\"hi\\\"\")\nresult = \"say \\\"hi\\\"\" (8 bytes, tag 0)\n"},
      {"\\\" reads as a quote", {"call", "Plimox_GetByte", "\\\"", "1"}, "Plimox_GetByte(\"\\\"\", 1)\nresult = 34\n"},
      {"without --utf8 every high byte is escaped",
       {"call", "Plimox_Trim", "caf\xC3\xA9"},
       "Plimox_Trim(\"caf\\xC3\\xA9\")\nresult = \"caf\\xC3\\xA9\" (5 bytes, tag 0)\n"},
      {"with --utf8 valid UTF-8 is text",
       {"call", "--utf8", "Plimox_Trim", "caf\xC3\xA9"},
       "Plimox_Trim(\"caf\xC3\xA9\")\nresult = \"caf\xC3\xA9\" (5 bytes, tag 0)\n"},
      {"with --utf8 the rest is escaped",
       {"call", "--utf8", "Plimox_Trim", "\xC3\xA9\xFF\xC3 \xED\xA0\x80\\t"},
       "Plimox_Trim(\"\xC3\xA9\\xFF\\xC3 \\xED\\xA0\\x80\\t\")\nresult = \"\xC3\xA9\\xFF\\xC3 \\xED\\xA0\\x80\\t\" (9 "
       "bytes, tag 0)\n"},
      {"--utf8 shows one byte of a sequence escaped",
       {"call", "--utf8", "Plimox_GetChar", "\xC3\xA9", "1"},
       "Plimox_GetChar(\"\xC3\xA9\", 1)\nresult = \"\\xC3\" (1 byte, no tag)\n"},
  };
  // In the mixed row the word has 9 bytes: C3 A9, FF, C3, a space, ED A0 80 and a tab. Only the
  // first pair is shown as text. The GetChar row takes byte 1 of a two-byte character, so what
  // comes back is no longer valid UTF-8 and is escaped even with --utf8.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const HostRun run = RunHost(row.words);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, row.out);
  }
  // What the JSON's text gives back as a word reads as the same bytes.
  const HostRun first = RunHost({"call", "--json", "Plimox_Trim", R"("\\\x01\")"});
  // The word reads as four bytes: a quote, a backslash, 01 and a quote. Its first quote was typed
  // bare, yet the text shows it as \", so the text differs from the word typed while the bytes are
  // the same. The second run proves it with the hex 22 5C 01 22.
  const std::string text = Json::parse(first.out, nullptr, false)["result"]["value"]["text"];
  EXPECT_EQ(text, "\\\"\\\\\\x01\\\"");
  const HostRun again = RunHost({"call", "--json", "Plimox_Trim", text});
  EXPECT_EQ(Json::parse(again.out, nullptr, false)["result"]["value"]["hex"], "225C0122");
}

TEST(TimeCommand, GivesTheAnswerAndTheMedian) {
  // Only the shape: times themselves vary from run to run.
  const HostRun run = RunHost({"time", "Plimox_NthField", "a,b,c", ",", "2", "--repeat", "7"});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto lines = Lines(run.out);
  // Fatal, because the next checks index the three lines.
  ASSERT_EQ(lines.size(), 3U) << run.out;
  EXPECT_EQ(lines[0], "Plimox_NthField(\"a,b,c\", \",\", 2)");
  EXPECT_EQ(lines[1], "result = \"b\" (1 byte, tag 0)");
  EXPECT_THAT(lines[2], MatchesRegex("time: median [0-9.e+]+ (ns|us|ms|s) per call over 7 calls \\(fastest [0-9.e+]+ "
                                     "(ns|us|ms|s), slowest [0-9.e+]+ (ns|us|ms|s)\\); source length / median: "
                                     "5 bytes / [0-9.e+]+ (ns|us|ms|s) = [0-9.]+ (bytes|KiB|MiB|GiB)/s"));

  // The ByRef values must be those of one call made from the words given: from offset 0 the field
  // is "a" and the offset 2. Had one call's offset been fed to the next, "b" and 3 would show
  // instead.
  const HostRun walk = RunHost({"time", "--json", "Plimox_NextField", "a,b", ",", "", "0", "--repeat", "3"});
  EXPECT_EQ(walk.status, 0) << walk.err;
  const Json json = Json::parse(walk.out, nullptr, false);
  ASSERT_TRUE(json.is_object()) << walk.out;
  EXPECT_EQ(json["schemaVersion"], 1);
  EXPECT_EQ(json["command"], "time");
  EXPECT_EQ(json["result"]["kind"], "none");
  EXPECT_EQ(json["byRef"][0]["value"]["text"], "a");
  EXPECT_EQ(json["byRef"][1]["value"], 2);
  EXPECT_EQ(json["timing"]["calls"], 3);
  EXPECT_EQ(json["timing"]["sourceBytes"], 3);
  // The kinds are checked first, since the comparisons below convert the values to double.
  for (const char* key : {"medianSeconds", "fastestSeconds", "slowestSeconds", "bytesPerSecond"}) {
    EXPECT_TRUE(json["timing"][key].is_number()) << key;
  }
  // Equal values are allowed, because short calls can measure the same on a coarse clock.
  EXPECT_LE(json["timing"]["fastestSeconds"].get<double>(), json["timing"]["medianSeconds"].get<double>());
  EXPECT_LE(json["timing"]["medianSeconds"].get<double>(), json["timing"]["slowestSeconds"].get<double>());

  // Every method can be timed, and its answer is the one `call` gives: the
  // timed calls are held to that answer and fail the run if they differ.
  const std::vector<std::vector<std::string>> calls = {
      {"Plimox_CompareByte", "Aa", "1", "2"},
      {"Plimox_GetByte", "Hello", "1"},
      {"Plimox_GetByteUpper", "hello", "1"},
      {"Plimox_GetByteLower", "HELLO", "5"},
      {"Plimox_GetChar", "Hello", "5"},
      {"Plimox_Trim", "  two words  "},
      {"Plimox_CountFields", "a,b,,c", ","},
      {"Plimox_NthField", "a,b,,c", ",", "2"},
      {"Plimox_NthFieldWithTrim", "a, b ,c", ",", "2"},
      {"Plimox_NextField", "a,b", ",", "old", "0"},
      {"Plimox_NextFieldWithTrim", " a , b", ",", "", "0"},
      {"Plimox_BackField", "a,b", ",", "", "-1"},
      {"Plimox_BackFieldWithTrim", "a , b ", ",", "x", "-1"},
  };
  for (const auto& words : calls) {
    SCOPED_TRACE(words.front());
    // The options go in front of the method, so the words after it are the same for both commands.
    std::vector<std::string> timed = {"time", "--repeat", "3"};
    std::vector<std::string> called = {"call"};
    timed.insert(timed.end(), words.begin(), words.end());
    called.insert(called.end(), words.begin(), words.end());
    const HostRun time = RunHost(timed);
    EXPECT_EQ(time.status, 0) << time.err;
    const HostRun call = RunHost(called);
    // The report of `time` is the report of `call` with one line added. This check is fatal
    // because substr below throws if the output is shorter than that prefix.
    ASSERT_THAT(time.out, StartsWith(call.out));
    EXPECT_THAT(time.out.substr(call.out.size()), StartsWith("time: median "));
  }

  // Its words are read as call reads them, errors included.
  const HostRun bad = RunHost({"time", "Plimox_GetByte", "a", "x"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, HasSubstr("argument 2 (inIndex) of Plimox_GetByte must be an Integer"));
}

// Linux opens /dev/full without complaint and fails each write to it with "no space left". That
// puts the failure on the write itself and not on the start of the program.
TEST(WriteErrors, AFailedWriteToStandardOutputIsStatusFour) {
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"list", "--json"},
      {"call", "Plimox_CountFields", "a,b", ","},
      {"walk", "back", "a,b,c", ","},
      {"walk", "next", "a,b", ""},  // a stalled walk: the failed write still wins
      {"time", "Plimox_Trim", " a ", "--repeat", "1"},
      {"demo"},
      {"--help"},
      {"help", "walk"},
      {"--version"},
  };
  for (const auto& words : commands) {
    SCOPED_TRACE(::testing::PrintToString(words));
    const HostRun run = RunHost(words, {.input = "", .output = "/dev/full"});
    // The row with the empty separator would end with status 5 on a working output, so 4 here
    // shows which status takes precedence.
    EXPECT_EQ(run.status, 4);
    // The comparison is exact, so the failure must be reported once, with the system's own reason.
    EXPECT_EQ(run.err, "plimox-host: cannot write to standard output: No space left on device\n");
  }
}

}  // namespace
}  // namespace plimox_cli_test
