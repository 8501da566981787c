// Every example of the method reference (docs/methods.md) and of the README's
// plimox-host section, run through the built plimox-host.
//
// `basic` blocks are read as a small part of the host's language: Dim lines,
// assignments, calls of the registered methods, and the two walk loops
// (While offset < Len(s) ... Wend and Do ... Loop Until offset <= 0). Each
// call is made with `plimox-host call --json` and its `//` comment checked.
// `console` blocks hold `$ plimox-host ...` lines, each followed by the exact
// output; "[exit N]" as the last line expects that status and the output of
// stdout and stderr together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/method_table.h"
#include "standin_host/standin_host.h"
#include "tests/cli/run_host.h"

namespace plimox_cli_test {
namespace {

using Json = nlohmann::json;

// A fenced code block cut out of a Markdown file. firstLine lets a fault name the line in the
// document: line i of the block, counted from 0, stands at firstLine + i.
struct Block {
  std::string language;
  int firstLine;  // the line after the opening fence, counted from 1
  std::vector<std::string> lines;
};

// Walks the file once, holding the block being read in `open`: a line that begins with three
// backticks at column one closes the open block, or starts one when none is open. Text outside
// fences is dropped. An unreadable file or an unclosed block fails the test but does not stop it;
// the unclosed block is not returned.
std::vector<Block> BlocksOf(const std::string& path) {
  std::ifstream file(path);
  EXPECT_TRUE(file.good()) << "cannot read " << path;
  std::vector<Block> blocks;
  std::optional<Block> open;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (open) {
        blocks.push_back(*open);
        open.reset();
      } else {
        open = Block{line.substr(3), number + 1, {}};
      }
    } else if (open) {
      open->lines.push_back(line);
    }
  }
  EXPECT_FALSE(open.has_value()) << path << ": a code block is never closed";
  return blocks;
}

// ---- The host's language, as far as the examples use it ----

struct Value {
  bool isString = true;
  std::string bytes;
  std::int32_t integer = 0;
};

// The form in which values are compared and printed. The quotes keep the String "3" apart from the
// Integer 3, so comparing two shown values also compares their types.
std::string Shown(const Value& value) {
  return value.isString ? "\"" + standin::Escape(value.bytes) + "\"" : std::to_string(value.integer);
}

// What an expected value says about the tag. Unchecked means the comment gives no mark, which
// leaves the tag out of the comparison in CheckValue.
enum class TagMark : std::uint8_t { Unchecked, Tagged, NoTag };

// A reader over one line; every fault is reported with the line's place.
class Reader {
 public:
  // The reader keeps only a view of text and a pointer to vars, so both must outlive it. Variables
  // are looked up when a term is read, not when the reader is made.
  Reader(std::string_view text, std::string where, std::map<std::string, Value>* vars)
      : text_(text), where_(std::move(where)), vars_(vars) {}

  // Stays false once a fault is met. The reading methods return ordinary-looking values after a
  // fault, so callers test this before they use what they read.
  [[nodiscard]] bool ok() const { return ok_; }
  // A copy for looking ahead: its faults are not reported.
  void Loud() { quiet_ = false; }
  // The copy has its own position but shares the variables. If the guess proves right, the copy
  // can be assigned back to the original, followed by Loud() so that later faults are reported
  // again.
  [[nodiscard]] Reader Probe() const {
    Reader probe = *this;
    probe.quiet_ = true;
    return probe;
  }
  bool AtEnd() {
    SkipSpaces();
    return pos_ >= text_.size();
  }

  // Matches a prefix and does not ask for a word boundary after it. When it fails, only leading
  // spaces have been consumed, so a caller can try one word after another at the same place.
  bool Take(std::string_view word) {
    SkipSpaces();
    if (text_.substr(pos_, word.size()) == word) {
      pos_ += word.size();
      return true;
    }
    return false;
  }

  void Expect(std::string_view word) {
    if (!Take(word)) {
      Fail("expected '" + std::string(word) + "'");
    }
  }

  // Takes letters, digits and underscores, and does not insist on a letter first. The cast matters
  // because isalnum is undefined for negative char values. With nothing to take it fails and
  // returns an empty string.
  std::string Name() {
    SkipSpaces();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) != 0 || text_[pos_] == '_')) {
      ++pos_;
    }
    if (start == pos_) {
      Fail("expected a name");
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  // A string literal, Chr(N), a variable, or an Integer; strings join with +.
  Value Expression() {
    Value value = Term();
    // "+" is taken only after a string. After an Integer it stays unread, so the caller's next
    // Expect or AtEnd check rejects it. `"a" + Chr(44)` gives the two bytes `a,`.
    while (value.isString && Take("+")) {
      const Value next = Term();
      if (!next.isString) {
        Fail("+ joins strings only");
      }
      value.bytes += next.bytes;
    }
    return value;
  }

  TagMark Mark() {
    if (Take("(tagged)")) {
      return TagMark::Tagged;
    }
    if (Take("(no tag)")) {
      return TagMark::NoTag;
    }
    return TagMark::Unchecked;
  }

  // Hands over what is left and moves to the end. It serves failure messages, whose streamed
  // values are evaluated only when the expectation fails.
  std::string Rest() {
    SkipSpaces();
    std::string rest(text_.substr(pos_));
    pos_ = text_.size();
    return rest;
  }

  // Reports the first fault only, and moves to the end of the text so that Take finds nothing more
  // and the loops built on it stop. A later AtEnd() is then true, which avoids a second message
  // for the same fault.
  void Fail(const std::string& why) {
    if (ok_ && !quiet_) {
      ADD_FAILURE() << where_ << ": " << why << " at column " << pos_ + 1 << " of: " << text_;
    }
    ok_ = false;
    pos_ = text_.size();
  }

 private:
  void SkipSpaces() {
    while (pos_ < text_.size() && text_[pos_] == ' ') {
      ++pos_;
    }
  }

  // Chr( ) takes a Term, hence the recursion, as deep as the line is long.
  Value Term() {
    // The order of the cases matters: literals, Chr( and numbers are tried before names, so a
    // variable is looked up only when nothing else fits.
    SkipSpaces();
    if (Take("\"")) {
      Value value;
      while (pos_ < text_.size()) {
        // A doubled quote inside a literal stands for one quote: `"a""b"` gives the bytes a"b. A
        // single quote ends the literal.
        if (text_[pos_] == '"') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            value.bytes += '"';
            pos_ += 2;
            continue;
          }
          ++pos_;
          return value;
        }
        value.bytes += text_[pos_++];
      }
      Fail("a string literal is never closed");
      return value;
    }
    if (Take("Chr(")) {
      const Value code = Term();
      Expect(")");
      // Chr(65) gives the one byte A and Chr(0) a string of one zero byte. The string is built
      // with a length of 1, so the zero byte does not end it.
      if (code.isString || code.integer < 0 || code.integer > 255) {
        Fail("Chr takes a byte value");
      }
      return Value{true, std::string(1, static_cast<char>(code.integer)), 0};
    }
    if (pos_ < text_.size() && (text_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0)) {
      const std::size_t start = pos_++;
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0) {
        ++pos_;
      }
      const long long number = std::stoll(std::string(text_.substr(start, pos_ - start)));
      if (number < INT32_MIN || number > INT32_MAX) {
        Fail("an Integer is 32 bits");
      }
      return Value{false, {}, static_cast<std::int32_t>(number)};
    }
    const std::string name = Name();
    // Names match exactly, case included. An unknown name is a fault rather than an empty default,
    // so a misspelt variable in an example cannot pass unnoticed.
    const auto found = vars_->find(name);
    if (found == vars_->end()) {
      Fail("no variable " + name);
      return {};
    }
    return found->second;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string where_;
  std::map<std::string, Value>* vars_;
  bool ok_ = true;
  bool quiet_ = false;
};

struct Argument {
  Value value;
  // Run needs it to store a ByRef result back. It stays empty for literals and joined strings,
  // even when those contain variables.
  std::string variable;  // set when the argument is a bare variable name
};

struct Call {
  std::string method;
  std::vector<Argument> arguments;
};

// What one call gave: the result, and each argument's value after the call.
struct Made {
  // True only when the call ran and its JSON was read. Each path that leaves it false has already
  // added a failure, so callers just return.
  bool ok = false;
  std::optional<Value> result;
  std::map<std::size_t, std::pair<Value, bool>> byRef;  // argument index -> value, tagged
  bool resultTagged = false;
};

// Compares the text before the first "(" of each declaration and returns a pointer into the table,
// or null when no method has that name.
const MethodDefinition* RecordNamed(const std::string& name) {
  for (const MethodDefinition& record : plimox::MethodTable()) {
    const std::string declaration = record.declaration;
    if (declaration.substr(0, declaration.find('(')) == name) {
      return &record;
    }
  }
  return nullptr;
}

// A value as the JSON gives it: an Integer, or a string whose bytes are read
// from its "hex", so no escape stands between the test and the bytes.
Value FromJson(const Json& json, bool* tagged) {
  if (json.is_number_integer()) {
    // An Integer has no tag, so *tagged is left as it was. Callers therefore set it to false
    // beforehand.
    return Value{false, {}, json.get<std::int32_t>()};
  }
  const std::string hex = json["hex"].get<std::string>();
  std::string bytes;
  // Two hex digits make one byte: "612c" gives the bytes `a,`.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  *tagged = !json["tag"].is_null();
  return Value{true, bytes, 0};
}

// The final value of the ByRef parameter of that name; byRef lists them in
// declaration order.
Json ByRefNamed(const Json& json, const std::string& name) {
  // Searches by the parameter's name in the declaration, not by the name of the variable that the
  // example passes.
  for (const Json& value : json["byRef"]) {
    if (value["name"] == name) {
      return value["value"];
    }
  }
  ADD_FAILURE() << "no ByRef value named " << name;
  return {};
}

// The state of one running example: its variables, and the place that faults name. RunBasicBlock
// makes one for each block, so variables carry over from line to line but not from block to block.
// ReadCall turns text into a Call with the current values; Run makes that call and updates the
// variables.
class Program {
 public:
  explicit Program(std::string where) : where_(std::move(where)) {}

  std::map<std::string, Value>& vars() { return vars_; }
  // The place that faults name: the line being run.
  void At(std::string where) { where_ = std::move(where); }

  // Reads `Plimox_X(args)` at the reader's place.
  std::optional<Call> ReadCall(Reader& reader) {
    Call call;
    call.method = reader.Name();
    reader.Expect("(");
    if (!reader.Take(")")) {
      do {
        // The probe finds out whether the argument is a lone variable: a known name followed
        // directly by a comma or a closing parenthesis. `s` qualifies, `s + "x"` does not. The
        // reader itself has not moved, so Expression() then reads the whole argument either way.
        Reader probe = reader.Probe();
        Argument argument;
        const std::string name = probe.Name();
        if (probe.ok() && vars_.contains(name) && (probe.Take(",") || probe.Take(")"))) {
          argument.variable = name;
        }
        argument.value = reader.Expression();
        call.arguments.push_back(argument);
      } while (reader.Take(","));
      reader.Expect(")");
    }
    // The reader has already reported the fault, so an empty result needs no further message from
    // the caller.
    if (!reader.ok()) {
      return std::nullopt;
    }
    return call;
  }

  // Makes the call through plimox-host and stores the ByRef values back.
  Made Run(const Call& call) {
    Made made;
    const MethodDefinition* record = RecordNamed(call.method);
    if (record == nullptr) {
      ADD_FAILURE() << where_ << ": no method " << call.method;
      return made;
    }
    const auto declaration = standin::ParseDeclaration(record->declaration);
    if (!declaration || declaration->parameters.size() != call.arguments.size()) {
      ADD_FAILURE() << where_ << ": " << call.method << " takes " << declaration->parameters.size() << " arguments";
      return made;
    }
    // By the usual convention "--" ends the options, so that an argument such as -1 is taken as a
    // value.
    std::vector<std::string> words = {"call", "--json", call.method, "--"};
    // Types and ByRef use are checked here before the program is started, so a mistake in an
    // example is reported as such rather than as a failure of plimox-host. Arguments and
    // parameters share one index.
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
      const standin::Parameter& parameter = declaration->parameters[i];
      const Value& value = call.arguments[i].value;
      if (value.isString != (parameter.type == standin::Type::String)) {
        ADD_FAILURE() << where_ << ": argument " << i + 1 << " of " << call.method << " has the wrong type";
        return made;
      }
      if (parameter.byRef && call.arguments[i].variable.empty()) {
        ADD_FAILURE() << where_ << ": a ByRef argument must be a variable";
        return made;
      }
      // A String word that begins with '@' would name a file: "@@" keeps it text.
      const std::string word = value.isString ? standin::Escape(value.bytes) : std::to_string(value.integer);
      words.push_back(word.starts_with("@") ? "@" + word : word);
    }
    const HostRun run = RunHost(words);
    if (run.status != 0) {
      ADD_FAILURE() << where_ << ": plimox-host failed: " << run.err;
      return made;
    }
    // With exceptions turned off, text that is no JSON yields a discarded value. That is not an
    // object, so the next check catches it along with JSON of another kind.
    const Json json = Json::parse(run.out, nullptr, false);
    if (!json.is_object()) {
      ADD_FAILURE() << where_ << ": no JSON from plimox-host";
      return made;
    }
    if (json["result"]["kind"] != "none") {
      made.result = FromJson(json["result"]["value"], &made.resultTagged);
    }
    // Each ByRef value is recorded for the checks and also written to the variable, which is how a
    // later line, or the next turn of a loop, sees the new offset.
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
      const standin::Parameter& parameter = declaration->parameters[i];
      if (parameter.byRef) {
        bool tagged = false;
        const Value after = FromJson(ByRefNamed(json, parameter.name), &tagged);
        made.byRef[i] = {after, tagged};
        vars_[call.arguments[i].variable] = after;
      }
    }
    made.ok = true;
    return made;
  }

  // The value is compared in every case, the tag only when the comment carries a mark. Both are
  // expectations, so a wrong value does not hide a wrong tag.
  void CheckValue(const Value& got, bool tagged, const Value& want, TagMark mark, const std::string& what) {
    EXPECT_EQ(Shown(got), Shown(want)) << where_ << ": " << what;
    if (mark != TagMark::Unchecked) {
      EXPECT_EQ(tagged, mark == TagMark::Tagged)
          << where_ << ": " << what << " should " << (mark == TagMark::Tagged ? "carry a tag" : "carry no tag");
    }
  }

 private:
  std::string where_;
  std::map<std::string, Value> vars_;
};

// Splits a `//` comment off a line of code.
std::pair<std::string, std::string> CodeAndComment(const std::string& line) {
  // Slashes inside a string literal are not a comment. A doubled quote flips the flag twice and so
  // leaves it right: in `x = "a//b" // c` the second pair of slashes is the one that splits.
  bool inString = false;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == '"') {
      inString = !inString;
    } else if (!inString && line[i] == '/' && line[i + 1] == '/') {
      return {line.substr(0, i), line.substr(i + 2)};
    }
  }
  return {line, ""};
}

// Removes spaces only; tabs stay. Text made of nothing but spaces becomes empty, which is how
// callers recognise a line without code or a call without a comment.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Runs a call line outside a loop and checks its comment.
void RunLine(Program& program, const std::string& code, const std::string& comment, const std::string& where) {
  // The line is read in two steps: first an optional target, from `Dim x As T` or `x =`, then
  // either a plain value or a call. A Dim without "=" ends the line there.
  Reader reader(code, where, &program.vars());
  std::string target;
  if (reader.Take("Dim ")) {
    target = reader.Name();
    reader.Expect("As");
    const std::string type = reader.Name();
    // Dim sets the variable to its starting value, an empty string or 0, even if it already
    // exists. Every type name other than String is treated as Integer.
    program.vars()[target] = type == "String" ? Value{true, "", 0} : Value{false, "", 0};
    if (!reader.Take("=")) {
      EXPECT_TRUE(reader.AtEnd()) << where << ": text after the declaration";
      return;
    }
  } else {
    Reader probe = reader.Probe();
    const std::string name = probe.Name();
    // Only a name followed by "=" makes a target. Otherwise the reader stays at the start of the
    // line, so a call without a target is read from its first letter.
    if (probe.ok() && probe.Take("=")) {
      target = name;
      reader = probe;
      reader.Loud();
    }
  }
  // The prefix alone decides whether this is a call. A literal gives the quiet probe no name, so
  // it counts as a plain value.
  if (reader.Probe().Name().rfind("Plimox_", 0) != 0) {
    // A plain assignment.
    ASSERT_FALSE(target.empty()) << where << ": a line that is no call must assign";
    program.vars()[target] = reader.Expression();
    EXPECT_TRUE(reader.AtEnd()) << where << ": text after the value";
    EXPECT_EQ(Trimmed(comment), "") << where << ": only calls are checked";
    return;
  }
  const auto call = program.ReadCall(reader);
  if (!call) {
    return;
  }
  EXPECT_TRUE(reader.AtEnd()) << where << ": text after the call";
  ASSERT_FALSE(Trimmed(comment).empty()) << where << ": a call without its expected value";
  const Made made = program.Run(*call);
  if (!made.ok) {
    return;
  }
  // The comment is read after the call, so a variable named in it has its ByRef value already. The
  // target is assigned only after the check, so there it still has its old value.
  Reader expected(comment, where + " (comment)", &program.vars());
  if (!target.empty()) {
    ASSERT_TRUE(made.result.has_value()) << where << ": " << call->method << " gives no result";
    const Value want = expected.Expression();
    const TagMark mark = expected.Mark();
    EXPECT_TRUE(expected.AtEnd()) << where << ": text after the expected value: " << expected.Rest();
    program.CheckValue(*made.result, made.resultTagged, want, mark, call->method);
    program.vars()[target] = *made.result;
    return;
  }
  // A call without result: "name = value, name = value" for its ByRef variables.
  std::size_t checked = 0;
  do {
    const std::string name = expected.Name();
    expected.Expect("=");
    const Value want = expected.Expression();
    const TagMark mark = expected.Mark();
    if (!expected.ok()) {
      return;
    }
    bool found = false;
    // The map is searched by the variable's name, so the comment may list the values in an order
    // other than that of the arguments.
    for (const auto& [index, after] : made.byRef) {
      if (call->arguments[index].variable == name) {
        program.CheckValue(after.first, after.second, want, mark, name);
        found = true;
      }
    }
    EXPECT_TRUE(found) << where << ": " << name << " is no ByRef argument of the call";
    ++checked;
  } while (expected.Take(","));
  EXPECT_TRUE(expected.AtEnd()) << where << ": text after the expected values: " << expected.Rest();
  // Together with the check of each name, the count makes an example fail when it leaves out a
  // ByRef variable.
  EXPECT_EQ(checked, made.byRef.size()) << where << ": give every ByRef variable's value";
}

// Runs a walk loop whose body is one call; its comment lists the field and
// the offset after each turn.
void RunLoop(Program& program, const std::string& head, const std::string& body, const std::string& comment,
             const std::string& tail, const std::string& where) {
  // This first reading only serves to learn which variables the call uses; the loop below reads
  // the body again for each turn.
  Reader bodyReader(body, where, &program.vars());
  const auto call = program.ReadCall(bodyReader);
  if (!call) {
    return;
  }
  std::string fieldVar;
  std::string offsetVar;
  // The variables are told apart by type, and a later one replaces an earlier one. The field must
  // therefore be the last String variable among the arguments, and the offset the last Integer
  // variable.
  for (const Argument& argument : call->arguments) {
    if (!argument.variable.empty()) {
      (argument.value.isString ? fieldVar : offsetVar) = argument.variable;
    }
  }
  // While offset < Len(s) tests first; Do ... Loop Until offset <= 0 after.
  const bool testFirst = head.rfind("While ", 0) == 0;
  std::string lengthVar;
  if (testFirst) {
    Reader reader(head, where, &program.vars());
    reader.Expect("While");
    EXPECT_EQ(reader.Name(), offsetVar) << where << ": the loop tests the call's offset";
    reader.Expect("<");
    reader.Expect("Len(");
    lengthVar = reader.Name();
    reader.Expect(")");
    EXPECT_TRUE(reader.ok() && reader.AtEnd() && tail == "Wend") << where << ": a While loop ends with Wend";
  } else {
    EXPECT_EQ(head, "Do") << where;
    EXPECT_EQ(tail, "Loop Until " + offsetVar + " <= 0") << where << ": a Do loop ends Loop Until offset <= 0";
  }
  std::vector<std::string> got;
  // The limit keeps a call that never moves the offset from hanging the test. Such a loop leaves
  // 100 turns in `got`, and the comparison at the end shows the difference.
  for (int turn = 0; turn < 100; ++turn) {
    // With a text of 3 bytes the loop goes on at offset 2 and stops at 3. The test comes before
    // the call, so an offset already at the end makes no turn.
    if (testFirst && program.vars()[offsetVar].integer >= static_cast<int>(program.vars()[lengthVar].bytes.size())) {
      break;
    }
    Reader again(body, where, &program.vars());  // the arguments read the variables afresh
    const auto now = program.ReadCall(again);
    const Made made = program.Run(*now);
    if (!made.ok) {
      return;
    }
    const Value& field = program.vars()[fieldVar];
    bool tagged = false;
    // Only a String has a tag, so the Integer offset leaves the flag alone, whichever of the two
    // comes first.
    for (const auto& [index, after] : made.byRef) {
      tagged = after.first.isString ? after.second : tagged;
    }
    got.push_back(Shown(field) + (tagged ? " (tagged) " : " (no tag) ") +
                  std::to_string(program.vars()[offsetVar].integer));
    // The test follows the call and the recording, so the turn that brings the offset to 0 or
    // below is still part of the list.
    if (!testFirst && program.vars()[offsetVar].integer <= 0) {
      break;
    }
  }
  std::vector<std::string> want;
  Reader expected(comment, where + " (comment)", &program.vars());
  // The comment gives a field, an optional mark and an offset for each turn. `"a" 2, "b" (no tag)
  // 3` becomes the entries `"a" (tagged) 2` and `"b" (no tag) 3`, the same form as `got`, so the
  // number and order of turns are compared too.
  do {
    const Value field = expected.Expression();
    const TagMark mark = expected.Mark();
    const Value offset = expected.Expression();
    if (!expected.ok()) {
      return;
    }
    // Found fields carry the tag; unmarked ones are checked as found fields.
    want.push_back(Shown(field) + (mark == TagMark::NoTag ? " (no tag) " : " (tagged) ") +
                   std::to_string(offset.integer));
  } while (expected.Take(","));
  EXPECT_TRUE(expected.AtEnd()) << where << ": text after the expected turns: " << expected.Rest();
  EXPECT_EQ(got, want) << where;
}

void RunBasicBlock(const Block& block, const std::string& file) {
  Program program(file);
  for (std::size_t i = 0; i < block.lines.size(); ++i) {
    const std::string where = file + ":" + std::to_string(block.firstLine + static_cast<int>(i));
    const auto [rawCode, comment] = CodeAndComment(block.lines[i]);
    const std::string code = Trimmed(rawCode);
    if (code.empty()) {
      continue;  // a blank line or a comment of its own
    }
    // A loop takes exactly three lines: head, one call, end. Only the body's comment is checked.
    // The end line is passed on whole, so a comment there would break its comparison with the
    // expected text.
    if (code == "Do" || code.rfind("While ", 0) == 0) {
      ASSERT_LT(i + 2, block.lines.size()) << where << ": a loop needs a body line and an end line";
      const auto [bodyCode, bodyComment] = CodeAndComment(block.lines[i + 1]);
      const std::string bodyWhere = file + ":" + std::to_string(block.firstLine + static_cast<int>(i + 1));
      program.At(bodyWhere);
      RunLoop(program, code, Trimmed(bodyCode), bodyComment, Trimmed(block.lines[i + 2]), bodyWhere);
      // Two lines are skipped here and the for loop's own step skips the third.
      i += 2;
      continue;
    }
    program.At(where);
    RunLine(program, code, comment, where);
  }
}

// ---- console blocks ----

// Splits a command line as a POSIX shell would, for the forms the examples
// use: bare words and single-quoted words. Anything the shell would treat
// specially must be quoted, so the examples paste into a shell unchanged.
std::optional<std::vector<std::string>> ShellWords(const std::string& line, std::string* error) {
  // inWord is kept apart from the word's text so that '' counts as an empty argument. Quoted and
  // bare parts that touch form one word: 'a b'c gives `a bc`.
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') {
      if (inWord) {
        words.push_back(word);
        word.clear();
        inWord = false;
      }
    } else if (c == '\'') {
      const std::size_t close = line.find('\'', i + 1);
      if (close == std::string::npos) {
        *error = "an unclosed quote";
        return std::nullopt;
      }
      word += line.substr(i + 1, close - i - 1);
      inWord = true;
      i = close;
    } else if (std::string_view("\\\"$`*?;&|<>()[]{}~#!").find(c) != std::string_view::npos) {
      *error = std::string("the shell reads '") + c + "' specially: quote the word";
      return std::nullopt;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) {
    words.push_back(word);
  }
  return words;
}

// Returns how many commands were run, so that callers can fail when a document holds none, rather
// than pass without having checked anything.
int RunConsoleBlocks(const std::string& file) {
  int commands = 0;
  for (const Block& block : BlocksOf(file)) {
    if (block.language != "console") {
      continue;
    }
    // The header has no step because each path moves i itself: a stray line by one, a command past
    // all of its output. A command whose words cannot be split can thus be skipped without being
    // met again.
    for (std::size_t i = 0; i < block.lines.size();) {
      const std::string where = file + ":" + std::to_string(block.firstLine + static_cast<int>(i));
      const std::string& line = block.lines[i];
      if (line.rfind("$ plimox-host", 0) != 0) {
        ADD_FAILURE() << where << ": a console block holds `$ plimox-host` lines and their output";
        ++i;
        continue;
      }
      std::string expected;
      int status = 0;
      // Output runs up to the next line that begins with "$ " or to the end of the block. Each
      // line gets its newline back, so output without a final newline does not match.
      for (++i; i < block.lines.size() && block.lines[i].rfind("$ ", 0) != 0; ++i) {
        const std::string& out = block.lines[i];
        if (out.rfind("[exit ", 0) == 0) {
          // stoi stops at the bracket: "[exit 2]" gives 2. Without such a line the expected status
          // stays 0.
          status = std::stoi(out.substr(6));
        } else {
          expected += out + "\n";
        }
      }
      std::string error;
      const auto words = ShellWords(line.substr(2), &error);
      if (!words) {
        ADD_FAILURE() << where << ": " << error;
        continue;
      }
      // The first word is the program's name, which RunHost is not given; the rest are its
      // arguments.
      const HostRun run = RunHost(std::vector<std::string>(words->begin() + 1, words->end()));
      EXPECT_EQ(run.status, status) << where << ": " << line;
      // For a failing command the expected text is stdout followed by stderr, whatever order they
      // were written in. For a successful one stdout alone must match, and stderr must be empty.
      EXPECT_EQ(status == 0 ? run.out : run.out + run.err, expected) << where << ": " << line;
      if (status == 0) {
        EXPECT_EQ(run.err, "") << where;
      }
      ++commands;
    }
  }
  return commands;
}

TEST(MethodReference, EveryBasicExampleHolds) {
  const std::string file = PLIMOX_METHOD_REFERENCE;
  int blocks = 0;
  for (const Block& block : BlocksOf(file)) {
    if (block.language == "basic") {
      RunBasicBlock(block, file);
      ++blocks;
    }
  }
  // Without this, a wrong path or a renamed fence language would let the test pass with nothing
  // run.
  EXPECT_GT(blocks, 0) << "no basic block found in " << file;
}

TEST(MethodReference, EveryPlimoxHostExampleHolds) {
  EXPECT_GT(RunConsoleBlocks(PLIMOX_METHOD_REFERENCE), 0) << "no plimox-host example found";
}

// Every key of every document plimox-host writes, nested keys by their own
// name, as the tables of docs/json.md give them.
void CollectKeys(const Json& json, std::set<std::string>* keys) {
  if (json.is_object()) {
    for (const auto& [key, value] : json.items()) {
      keys->insert(key);
      CollectKeys(value, keys);
    }
  } else if (json.is_array()) {
    for (const Json& value : json) {
      CollectKeys(value, keys);
    }
  }
}

TEST(JsonReference, EveryExampleHoldsAndEveryKeyIsDocumented) {
  EXPECT_GT(RunConsoleBlocks(PLIMOX_JSON_REFERENCE), 0) << "no plimox-host example found";
  std::ifstream file(PLIMOX_JSON_REFERENCE);
  std::stringstream text;
  text << file.rdbuf();
  const std::vector<std::vector<std::string>> runs = {
      {"list", "--json", "--trace"},
      {"call", "--json", "--trace", "Plimox_NthField", "a,b", ",", "2"},
      {"call", "--json", "Plimox_CountFields", "a,b", ","},
      {"call", "--json", "Plimox_BackField", "a,b", ",", "", "-1"},
      {"walk", "--json", "--trace", "next", "a,b", ","},
      {"time", "--json", "--repeat", "1", "Plimox_Trim", " a "},
  };
  // Each of these commands is run for its keys alone; apart from schemaVersion its values are not
  // compared. A key must stand in the document between backticks, so the same word in running text
  // does not count.
  for (const auto& words : runs) {
    SCOPED_TRACE(::testing::PrintToString(words));
    const HostRun run = RunHost(words);
    const Json json = Json::parse(run.out, nullptr, false);
    ASSERT_TRUE(json.is_object()) << run.out << run.err;
    EXPECT_EQ(json["schemaVersion"], 1);
    std::set<std::string> keys;
    CollectKeys(json, &keys);
    for (const std::string& key : keys) {
      EXPECT_THAT(text.str(), ::testing::HasSubstr("`" + key + "`")) << "docs/json.md does not give the key " << key;
    }
  }
}

TEST(MethodReference, DocumentsEveryMethodWithItsDeclaration) {
  std::ifstream file(PLIMOX_METHOD_REFERENCE);
  std::stringstream text;
  text << file.rdbuf();
  // The name and the declaration both come from the method table, so a method added there fails
  // this test until the document has its heading, a blank line and the exact declaration in
  // backticks. The second check wants a call of it with a comment on the line where the first
  // closing parenthesis stands.
  for (const MethodDefinition& record : plimox::MethodTable()) {
    const std::string declaration = record.declaration;
    const std::string name = declaration.substr(0, declaration.find('('));
    EXPECT_THAT(text.str(),
                ::testing::HasSubstr(std::string("### ").append(name).append("\n\n`").append(declaration).append("`")))
        << name;
    // Each method has at least one checked example in the host's language.
    EXPECT_THAT(text.str(), ::testing::ContainsRegex(name + "\\([^)]*\\)[^\n]*//")) << name;
  }
}

TEST(Readme, LinksTheMethodReferenceAndItsExamplesHold) {
  std::ifstream file(PLIMOX_README);
  std::stringstream text;
  text << file.rdbuf();
  const std::string readme = text.str();
  const std::size_t section = readme.find("## Method reference");
  ASSERT_NE(section, std::string::npos);
  // The search starts at the section's heading, so a link that stands only earlier in the README
  // does not satisfy it.
  EXPECT_NE(readme.find("(docs/methods.md)", section), std::string::npos);
  EXPECT_GT(RunConsoleBlocks(PLIMOX_README), 0) << "no plimox-host example in the README";
}

}  // namespace
}  // namespace plimox_cli_test
