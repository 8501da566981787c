// plimox-host: loads the PlimoxPlugIn module in the stand-in host, runs its
// entry, and calls its registered methods from the command line.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "standin_host/module.h"
#include "tools/plimox-host/session.h"
#include "tools/plimox-host/words.h"

namespace {

using plimox_host::Failure;

// Escaped twice: four backslashes in this literal reach the screen as two.
constexpr const char* kEscapes =
    "String words take the escapes \\\\ \\t \\n \\r \\0 and \\xNN, so any byte can be passed; quote them for the "
    "shell ('a\\tb'). Put -- before words that begin with '-' and are not numbers.";

constexpr const char* kEveryCommand = "Every command also takes --trace and --module PATH (see plimox-host --help).";

// These numbers must stay in step with the status constants that Failure carries, since scripts
// rely on them.
constexpr const char* kExitStatus =
    "Exit status: 0 done; 1 usage error; 2 the module cannot be loaded or lacks REALPluginMain; 3 the module broke "
    "a rule of the host; 4 plimox-host itself failed.";

// An empty string from the check accepts the word, and any other text becomes the error message.
// The word itself stays as typed and is converted after parsing. 3000000000 is refused, being
// above 2147483647.
CLI::Validator IntegerWord() {
  return {[](std::string& word) -> std::string {
            return plimox_host::ReadInteger(word) ? "" : "must be an Integer, a 32-bit signed decimal such as 3 or -1";
          },
          "N", "Integer"};
}

// The test is whether ReadTag gives a value at all, so the tag 0 passes.
CLI::Validator TagWord() {
  return {[](std::string& word) -> std::string {
            return plimox_host::ReadTag(word) ? ""
                                              : "must be an encoding tag, an unsigned 32-bit decimal such as 0 or 7";
          },
          "N", "Tag"};
}

// One line on stderr: what went wrong and what to do.
int Report(const Failure& failure) {
  std::string line = failure.message;
  // Messages from the parser or from exceptions may span lines; turning each newline into a space
  // keeps the promise of one line.
  for (char& c : line) {
    c = c == '\n' ? ' ' : c;
  }
  fmt::print(stderr, "plimox-host: {}\n", line);
  return failure.status;
}

// A parse error as one line, with the help of the command it concerns.
Failure UsageFailure(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  // Holds the commands the parser recognised before it failed; it is empty when the command is
  // missing or misspelt.
  const auto used = app.get_subcommands();
  if (used.empty()) {
    // The first word that is no option (nor the value of --module) should
    // have been a command.
    for (int i = 1; i < argc; ++i) {
      const std::string_view word = argv[i];
      // Skips the option's value, so `--module x.so lst` complains about lst and not x.so. The
      // form --module=x.so is one word beginning with '-' and is passed over whole.
      if (word == "--module") {
        ++i;
      } else if (!word.empty() && word[0] != '-') {
        return {plimox_host::kUsageError,
                fmt::format("unknown command {}; the commands are list, call, walk and demo (run `plimox-host "
                            "--help`)",
                            standin::Escape(word))};
      }
    }
  }
  // Grows to, say, "plimox-host walk", so the advice names the help page that describes the
  // failing command.
  std::string command = "plimox-host";
  for (const CLI::App* sub : used) {
    command += " " + sub->get_name();
  }
  // Only call and walk take words, so only there can an unexpected option be
  // a word the user meant.
  const bool takesWords = !used.empty() && (used.back()->get_name() == "call" || used.back()->get_name() == "walk");
  std::string hint;
  // The parser lists the words it could not place after a colon, so ": -" means that the first of
  // them looks like an option. The pointer cast gives null for other kinds of error, which then
  // get no hint.
  if (takesWords && dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr &&
      std::string_view(error.what()).find(": -") != std::string_view::npos) {
    hint = " (put -- before words that begin with '-' and are not numbers)";
  }
  return {plimox_host::kUsageError, fmt::format("{}{}; run `{} --help`", error.what(), hint, command)};
}

// Parses first, then loads the module, runs one command and last asks for faults. Parser options
// are bound to the locals below by reference, so these must outlive the parse.
int Main(int argc, char** argv) {
  CLI::App app{"Loads the PlimoxPlugIn module in a stand-in host, runs its entry, and drives its registered methods.",
               "plimox-host"};
  app.require_subcommand(1);
  // Lets a command hand options it does not know to the parent, so --trace works after `call` as
  // well as before it. Subcommands inherit this when they are added, so it has to be set first.
  app.fallthrough();
  app.footer(std::string(kEscapes) + "\n" + kExitStatus);

  plimox_host::Options options;
  std::string modulePath;
  // Kept as text so that the validator can refuse it with its own message. `call` and `walk` share
  // it, which cannot clash because only one command is accepted.
  std::string tagWord;
  app.add_option("--module", modulePath, "the module file to load (default: the one beside plimox-host)");
  app.add_flag("--trace", options.trace, "print every resolver look-up and host-service call, with its arguments");

  CLI::App* list = app.add_subcommand("list", "run the entry; print the version handshake and the registered methods");
  list->add_flag("--json", options.json, "the same facts as JSON");
  list->footer(kEveryCommand);

  std::string method;
  std::vector<std::string> words;
  CLI::App* call = app.add_subcommand("call", "call one registered method; print its result and ByRef values");
  call->add_option("METHOD", method, "a registered method name, e.g. Plimox_NthField")->required();
  // Takes however many words follow. Their number and types can be checked only against the
  // declaration, which is known once the module has registered its methods.
  call->add_option("ARG", words,
                   "one word per parameter, read by the declaration: String (escapes allowed), Integer "
                   "(32-bit decimal); a ByRef parameter's word is its initial value");
  call->add_flag("--json", options.json, "the same facts as JSON");
  call->add_option("--tag", tagWord, "the encoding tag of every string argument (default 0)")->check(TagWord());
  call->footer(std::string(kEscapes) + "\n" + kEveryCommand +
               "\nExample: plimox-host call Plimox_NthField 'a,b,c' , 2");

  std::string direction;
  std::string source;
  std::string separator;
  // Empty means that --from was not given, which differs from an explicit 0.
  std::string fromWord;
  bool trim = false;
  CLI::App* walk = app.add_subcommand("walk", "walk a whole source field by field, as a host program's loop does");
  walk->add_option("DIRECTION", direction, "next (Plimox_NextField, from 0) or back (Plimox_BackField, from -1)")
      ->required()
      ->check(CLI::IsMember({"next", "back"}));
  walk->add_option("SOURCE", source, "the text to walk")->required();
  walk->add_option("SEPARATOR", separator, "the separator string")->required();
  walk->add_flag("--trim", trim, "use the WithTrim variant");
  walk->add_option("--from", fromWord, "the first ioOffset (default 0 for next, -1 for back)")->check(IntegerWord());
  walk->add_flag("--json", options.json, "the same facts as JSON");
  walk->add_option("--tag", tagWord, "the encoding tag of SOURCE and SEPARATOR (default 0)")->check(TagWord());
  walk->footer(std::string(kEscapes) + "\n" + kEveryCommand + "\nExample: plimox-host walk back 'a,b,c' ,");

  CLI::App* demo = app.add_subcommand("demo", "a short tour of all thirteen methods on sample text");
  demo->footer(kEveryCommand);

  try {
    // The parser reports a request for help by throwing. Those types derive from ParseError, so
    // they are caught first; otherwise --help would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    return Report(UsageFailure(app, error, argc, argv));
  }

  options.modulePath = modulePath.empty() ? standin::DefaultModulePath() : modulePath;
  // TagWord has already passed any word given, so the fallback inside value_or is only a
  // formality.
  options.tag = tagWord.empty() ? 0 : plimox_host::ReadTag(tagWord).value_or(0);
  // Stays empty without --from, which leaves the start to the walk: 0 forward, -1 backward.
  std::optional<std::int32_t> from;
  if (!fromWord.empty()) {
    from = plimox_host::ReadInteger(fromWord);
  }

  // Made only after a good parse, so help and usage errors need no module.
  plimox_host::Session session(options);
  if (auto failure = session.Load()) {
    return Report(*failure);
  }
  // The parser insists on exactly one command, so one of these branches runs.
  std::optional<Failure> failure;
  if (list->parsed()) {
    failure = plimox_host::RunList(session);
  } else if (call->parsed()) {
    failure = plimox_host::RunCall(session, method, words);
  } else if (walk->parsed()) {
    // IsMember let through only "next" and "back", so anything but "back" here is "next".
    failure = plimox_host::RunWalk(session, direction == "back", trim, source, separator, from);
  } else if (demo->parsed()) {
    failure = plimox_host::RunDemo(session);
  }
  if (failure) {
    return Report(*failure);
  }
  // A module can give an answer and still break a rule of the host. Asking after the command
  // covers its calls too, so such a run shows its report but does not exit with 0.
  if (auto fault = session.ModuleFaults()) {
    return Report(*fault);
  }
  return plimox_host::kSuccess;
}
}  // namespace

// Exceptions other than parse errors, such as a failed allocation, pass through Main and end here
// as status 4.
int main(int argc, char** argv) {
  // Nothing the libraries throw may end the program without its one line.
  try {
    return Main(argc, argv);
  } catch (const std::exception& error) {
    return Report({plimox_host::kInternalError, fmt::format("internal error: {}", error.what())});
  } catch (...) {
    // Something thrown that is no std::exception carries no text to show.
    return Report({plimox_host::kInternalError, "internal error"});
  }
}
