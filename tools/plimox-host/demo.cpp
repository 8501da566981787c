// demo: a short tour of all thirteen methods on sample text, through the
// same calls as `plimox-host call` and `plimox-host walk`.
#include <fmt/format.h>

#include <string_view>
#include <vector>

#include "standin_host/module.h"
#include "tools/plimox-host/session.h"

namespace plimox_host {
namespace {

// The tag the sample text carries, so the tags of the results show.
constexpr std::uint32_t kSampleTag = 7;

// One call of a section. The words are what a user would type after the method name, so "1" is
// still text here, and Invoke reads each one by the method's declaration.
struct Row {
  std::string_view method;
  std::vector<std::string> words;
  // Empty when the result speaks for itself; the row then prints without the trailing remark.
  std::string_view note;
};

struct Section {
  std::string_view heading;
  std::vector<Row> rows;
};

struct WalkRow {
  bool back;
  bool trim;
  std::string_view source;
  std::string_view separator;
};

// Built on the first call and kept from then on. The rows allocate, and building them here instead
// of at namespace scope keeps a throw inside the caller's try block.
const std::vector<Section>& Sections() {
  static const std::vector<Section> kSections = {
      {"Bytes: positions count from 1, bytes read as 0 to 255",
       {
           {"Plimox_GetByte", {"Hello", "1"}, "'H'"},
           {"Plimox_GetByteUpper", {"hello", "1"}, "'h' folded to 'H' (ASCII letters only)"},
           {"Plimox_GetByteLower", {"HELLO", "5"}, "'O' folded to 'o'"},
           {"Plimox_CompareByte", {"Aa", "1", "2"}, "'A' minus 'a': no folding here"},
           {"Plimox_GetChar", {"Hello", "5"}, "one byte, on which no tag is set"},
           {"Plimox_GetByte", {"Hello", "6"}, "a position past the end gives 0"},
       }},
      {"Trimming drops the space byte 0x20 only",
       {
           {"Plimox_Trim", {"  two words  "}, "keeps the source's tag"},
           {"Plimox_Trim", {"\\t tab stays "}, "the tab stops the trimming"},
       }},
      {"Fields: the separator is matched byte by byte, not searched for",
       {
           {"Plimox_CountFields", {"red,green,,blue", ","}, ""},
           {"Plimox_NthField", {"red,green,,blue", ",", "2"}, ""},
           {"Plimox_NthField", {"red,green,,blue", ",", "3"}, "a field that exists but is empty: tagged"},
           {"Plimox_NthField", {"red,green,,blue", ",", "5"}, "no field 5: EmptyResult, no tag"},
           {"Plimox_NthFieldWithTrim", {"a , b , c", ",", "2"}, ""},
           {"Plimox_CountFields", {"aab", "ab"}, "'aab' with 'ab' is one field"},
       }},
  };
  return kSections;
}

// The same two samples go through both directions, so the reports can be compared. In
// "one;two;;three" the separators at bytes 8 and 9 enclose an empty field, which a walk must
// report and not skip.
const WalkRow kWalks[] = {
    {false, false, "one;two;;three", ";"},
    {false, true, " x , y ", ","},
    {true, false, "one;two;;three", ";"},
    {true, true, " x , y ", ","},
};

// Rows line up their notes in one column.
constexpr std::size_t kNoteColumn = 72;

}  // namespace

// Needs a loaded session, since the heading already reads what the entry registered. The first
// failure ends the tour; the lines printed before it stand.
std::optional<Failure> RunDemo(Session& session) {
  // Comes before the first call, so that every sample string is made with this tag.
  session.SetTag(kSampleTag);
  const standin::Host& host = session.host();
  // back() on an empty list is undefined, so a module that announced no version shows as 0.
  fmt::print("plimox-host demo: {} loaded, plugin-interface version {}, {} methods registered.\n", session.modulePath(),
             host.Versions().empty() ? 0 : host.Versions().back(), host.Registered().size());
  fmt::print("Strings show escaped, with their length and encoding tag; the sample text is tagged {}.\n", kSampleTag);
  const bool trace = session.options().trace;
  if (trace) {
    PrintTrace(session.entryTrace());
  }

  for (const Section& section : Sections()) {
    fmt::print("\n{}\n", section.heading);
    for (const Row& row : section.rows) {
      Outcome outcome;
      if (auto failure = session.Invoke(row.method, row.words, &outcome)) {
        return failure;
      }
      // The trace goes ahead of the result line, in the order things happened.
      if (trace) {
        PrintTrace(outcome.trace, "  ");
      }
      // Each entry pairs a label with its text, and only the first text is shown. An empty list
      // leaves nothing after the equals sign.
      const auto results = session.ResultLines(outcome);
      const std::string line =
          fmt::format("  {} = {}", session.Echo(outcome), results.empty() ? std::string() : results.front().second);
      if (row.note.empty()) {
        fmt::print("{}\n", line);
      } else {
        // The inner braces take the width from kNoteColumn: a line of 30 characters gets 42
        // spaces. A longer line is not cut, its note just starts further right.
        fmt::print("{:<{}} // {}\n", line, kNoteColumn, row.note);
      }
    }
  }

  fmt::print(
      "\nWalks, as a host program loops. Forward: ioOffset from 0, past each separator, while ioOffset < "
      "Len(source).\nBackward: ioOffset from -1 (the whole source), resting on each separator's first byte, "
      "while ioOffset > 0.\n");
  for (const WalkRow& row : kWalks) {
    WalkOutcome walk;
    // With no first offset given, the walk picks the one for its direction, and walk.from tells
    // which. All steps are gathered before any is printed, so a failing walk shows none of its
    // own.
    if (auto failure = session.Walk(row.back, row.trim, row.source, row.separator, std::nullopt, &walk)) {
      return failure;
    }
    fmt::print("  {}({}, {}) from {}\n", walk.method, Quoted(row.source), Quoted(row.separator), walk.from);
    for (const WalkStep& step : walk.steps) {
      if (trace) {
        PrintTrace(step.trace, "    ");
      }
      fmt::print("    outField = {}, ioOffset = {}\n", session.Describe(step.field.handle()), step.offset);
    }
  }

  // Where the program lies, so the next commands can be typed as they stand.
  const std::string self = standin::DefaultModulePath();
  // Cutting at the last slash turns /opt/x/module.so into /opt/x. The default module lies beside
  // the program, whereas the path given with --module may be anywhere.
  fmt::print(
      "\nNext, with {} on your PATH: plimox-host list; plimox-host call Plimox_NthField 'a,b,c' , 2; "
      "plimox-host walk back 'a,b,c' , --trace; plimox-host --help\n",
      self.substr(0, self.find_last_of('/')));
  return std::nullopt;
}

}  // namespace plimox_host
