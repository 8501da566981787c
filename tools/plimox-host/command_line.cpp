/*
 * Turns the words typed after plimox-host into a checked CommandLine and writes the help, both
 * from one table of commands and one of options. ReadCommandLine first sorts the words into
 * options and positional words, storing values as it meets them. Then it finds the command, and
 * only after that checks that the options and the word count suit it, since an option may stand
 * before its command. The first problem ends the reading and comes back as a Failure; an empty
 * result means success. A new table row shows up in the help by itself, but a new option also
 * needs a branch in TakeValue or TakeFlag.
 */
#include "tools/plimox-host/command_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "tools/plimox-host/escape.h"
#include "tools/plimox-host/words.h"

namespace plimox_host {
namespace {

// The largest size_t, used both as "no upper limit" for a command's words and as the starting
// distance in Near, which any accepted name undercuts.
constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

// One row drives the look-up, the word-count check and the help, so changing a limit here changes
// what ReadCommandLine accepts.
struct CommandSpec {
  std::string_view name;
  std::string_view operands;  // as the usage line shows them
  std::string_view summary;
  // Both limits are inclusive and count the words after the command's own name: walk has 3 and 3
  // for its direction, source and separator.
  std::size_t leastWords;
  std::size_t mostWords;
  std::string_view details;  // the command's own help, after its options
};

// The commands in the order the help lists them.
constexpr CommandSpec kCommands[] = {
    {"list", "", "run the entry; print the version handshake and the registered methods", 0, 0,
     "Example: plimox-host list --json\n"},
    {"call", "METHOD [WORD...]", "call one registered method; print the call, its result and ByRef values", 1,
     kAnyNumber,
     "  METHOD   a registered method name, such as Plimox_NthField (plimox-host list shows them)\n"
     "  WORD     one word per parameter, read by the declaration: a String word (escapes, @PATH, @-),\n"
     "           an Integer word (a 32-bit signed decimal); a ByRef parameter's word is its initial value\n"
     "Example: plimox-host call Plimox_NthField 'a,b,c' , 2\n"
     "Example: plimox-host call Plimox_CountFields @data.csv ,\n"},
    {"walk", "next|back SOURCE SEPARATOR", "walk a whole source field by field, as a host program's loop does", 3, 3,
     "  next       Plimox_NextField from ioOffset 0, while ioOffset < Len(source)\n"
     "  back       Plimox_BackField from ioOffset -1, while ioOffset > 0\n"
     "  SOURCE     the text to walk, a String word\n"
     "  SEPARATOR  the separator, a String word\n"
     "Each field is printed as its call returns. A walk whose call leaves ioOffset where it was stops\n"
     "there, since a host loop would never end, and exits with status 5.\n"
     "Example: plimox-host walk back 'a,b,c' ,\n"},
    {"time", "METHOD [WORD...]", "time a call on your own words; print its answer and the median time", 1, kAnyNumber,
     "  METHOD, WORD  as for call\n"
     "The call is made in the stand-in host's fast mode (plain strings, no trace, no ledger), at\n"
     "least 5 times and again for about a second, and the median is given, with the first String\n"
     "argument's length over it: bytes per second for a call that reads the whole source (CountFields),\n"
     "not for one that stops early (NthField 2). Times vary from run to run; compare them in one run.\n"
     "Example: plimox-host time Plimox_NthField @data.csv , 1000\n"},
    {"demo", "", "a short tour of all thirteen methods on sample text", 0, 0, ""},
    {"help", "[COMMAND]", "show this help, or one command's", 0, 1, ""},
};

// An empty value field makes the option a flag: ReadCommandLine then calls TakeFlag and refuses an
// attached "=...", while any other option goes to TakeValue.
struct OptionSpec {
  std::string_view name;
  std::string_view value;  // the value's name, empty for a flag
  std::string_view help;
  // Checked once the command is known, and printed in brackets by OptionLine.
  std::vector<std::string_view> commands;  // empty: every command
};

// Built once, on the first call, and kept for the rest of the run. FindOption hands out pointers
// into this vector and ReadCommandLine collects them, so it must not be changed after it is built.
const std::vector<OptionSpec>& OptionSpecs() {
  static const std::vector<OptionSpec> kOptions = {
      {"--module", "PATH", "the module file to load (default: the one beside plimox-host)", {}},
      {"--trace", "", "print every resolver look-up and host-service call on standard error", {}},
      {"--json", "", "print the report as JSON (docs/json.md gives its keys)", {"list", "call", "walk", "time"}},
      {"--tag", "N", "the encoding tag of the string arguments, 0 to 4294967295 (default 0)", {"call", "walk", "time"}},
      {"--utf8", "", "show valid UTF-8 as text and escape only the other bytes", {"call", "walk", "time", "demo"}},
      {"--trim", "", "walk with the WithTrim variant", {"walk"}},
      {"--from", "N", "the first ioOffset (default 0 for next, -1 for back)", {"walk"}},
      {"--repeat", "N", "time exactly N calls", {"time"}},
      {"--help", "", "show this help, or the command's (also -h)", {}},
      {"--version", "", "print the versions of plimox-host, the module and its plugin interface (also -V)", {}},
  };
  return kOptions;
}

constexpr std::string_view kWords =
    "Words:\n"
    "  A String word takes the escapes \\\\ \\\" \\t \\n \\r \\0 and \\xNN, so any byte can be passed;\n"
    "  quote such words for the shell ('a\\tb'). As in curl, @PATH takes the bytes of the file at\n"
    "  PATH, @- takes standard input, and @@... is a word that begins with '@'.\n"
    "  An Integer word is a 32-bit signed decimal (3, -1). Options may stand before or after the\n"
    "  command; the last value of a repeated option counts; -- ends the options wherever it stands,\n"
    "  so every word after it is a word even when it begins with '-'.\n";

constexpr std::string_view kExitStatus =
    "Exit status:\n"
    "  0  done\n"
    "  1  a usage error: an unknown command, option or method, a wrong word, a file that cannot be read\n"
    "  2  the module cannot be loaded or lacks REALPluginMain\n"
    "  3  the module broke a rule of the host (an ownership fault)\n"
    "  4  plimox-host itself failed, a failed write to standard output included\n"
    "  5  a walk stopped because a call left ioOffset where it was\n";

// Compares the whole name, case included. An empty or unknown name gives null, which HelpText uses
// to choose the general help.
const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& command : kCommands) {
    if (command.name == name) {
      return &command;
    }
  }
  return nullptr;
}

// Expects the long name without "=value"; the caller has already turned -h and -V into their long
// forms.
const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& option : OptionSpecs()) {
    if (option.name == name) {
      return &option;
    }
  }
  return nullptr;
}

// The known names nearest to a mistyped one, near enough to have been meant:
// a few edits away, or begun as the name begins.
std::vector<std::string> Near(std::string_view wanted, const std::vector<std::string>& names) {
  // Holds the smallest accepted distance so far. A nearer name clears the list and an equal one
  // joins it, so the result holds ties only, in the order of the names given.
  std::size_t best = kAnyNumber;
  std::vector<std::string> nearest;
  for (const std::string& name : names) {
    std::size_t distance = EditDistance(wanted, name);
    // Three or more letters that begin a name count as at most one edit, however much is left out.
    // "--t" thus reaches --trace, --tag and --trim alike, and all three are suggested.
    if (wanted.size() >= 3 && name.starts_with(wanted)) {
      distance = std::min<std::size_t>(distance, 1);
    }
    // Short words allow one edit and words from four characters two, since with two edits a
    // three-letter word would resemble almost anything.
    if (distance > (wanted.size() >= 4 ? 2U : 1U)) {
      continue;
    }
    if (distance < best) {
      best = distance;
      nearest.clear();
    }
    if (distance == best) {
      nearest.push_back(name);
    }
  }
  return nearest;
}

std::string OrList(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names come out as "a, b or c", two as "a or b", and one stands alone.
    out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return out;
}

std::string AndList(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Same pattern as OrList with "and"; the pieces are made into strings first because a
    // string_view cannot be joined with +.
    out += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
  }
  return out;
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const CommandSpec& command : kCommands) {
    names.emplace_back(command.name);
  }
  return names;
}

// An empty command points to the general help, "walk" to `plimox-host walk --help`.
std::string RunHelp(std::string_view command) {
  return command.empty() ? "run `plimox-host --help`" : fmt::format("run `plimox-host {} --help`", command);
}

Failure Usage(std::string message) { return {kUsageError, std::move(message)}; }

// Suggests the nearest commands if there are any, otherwise lists them all: "wal" gives "did you
// mean walk?", while "xyz" is near to nothing and gets the full list.
Failure UnknownCommand(std::string_view word) {
  const auto near = Near(word, CommandNames());
  std::vector<std::string_view> all;
  for (const CommandSpec& command : kCommands) {
    all.push_back(command.name);
  }
  return Usage(fmt::format("unknown command {}; {} ({})", EscapeBytes(word),
                           near.empty() ? "the commands are " + AndList(all) : "did you mean " + OrList(near) + "?",
                           RunHelp("")));
}

// A word that would be read as an option: it begins with '-', is more than
// "-" (standard input's name in many tools) and is no negative number.
bool LooksLikeOption(std::string_view word) {
  // Read as 64 bits, so a negative number too large for a 32-bit Integer still counts as a word
  // and is not reported as an unknown option. "-1" is a word, "-x" and "--" are not.
  return word.size() > 1 && word[0] == '-' && !ReadDecimal<std::int64_t>(word);
}

// Pads the name and its value's name as one column, so that the help texts line up. For --tag the
// line ends in "[call, walk and time]".
std::string OptionLine(const OptionSpec& option) {
  std::string name(option.name);
  if (!option.value.empty()) {
    name += " " + std::string(option.value);
  }
  std::string help(option.help);
  if (!option.commands.empty()) {
    help += " [" + AndList(option.commands) + "]";
  }
  return fmt::format("  {:<16} {}\n", name, help);
}

// Reads the value of an option that takes one; a bad value is a usage error.
std::optional<Failure> TakeValue(const OptionSpec& option, std::string_view value, CommandLine* line) {
  const std::string_view name = option.name;
  if (name == "--module") {
    line->options.modulePath = value;
  } else if (name == "--tag") {
    const auto tag = ReadDecimal<std::uint32_t>(value);
    if (!tag) {
      return Usage(fmt::format("--tag must be an encoding tag, an unsigned 32-bit decimal such as 0 or 7, not \"{}\"",
                               EscapeBytes(value)));
    }
    line->options.tag = *tag;
  } else if (name == "--from") {
    // Stored before it is checked: a bad value leaves from empty, and the test below reports it.
    line->from = ReadDecimal<std::int32_t>(value);
    if (!line->from) {
      return Usage(fmt::format("--from must be an Integer, a 32-bit signed decimal such as 3 or -1, not \"{}\"",
                               EscapeBytes(value)));
    }
  } else if (name == "--repeat") {
    const auto repeat = ReadDecimal<std::uint32_t>(value);
    // Zero calls would leave nothing to time, so 0 is refused like a word that is no number.
    if (!repeat || *repeat == 0) {
      return Usage(fmt::format("--repeat must be a count of calls from 1 up, not \"{}\"", EscapeBytes(value)));
    }
    line->repeat = *repeat;
  }
  return std::nullopt;
}

// Flags can only be switched on, so giving one twice does no harm.
void TakeFlag(const OptionSpec& option, CommandLine* line) {
  const std::string_view name = option.name;
  if (name == "--trace") {
    line->options.trace = true;
  } else if (name == "--json") {
    line->options.json = true;
  } else if (name == "--utf8") {
    line->options.utf8 = true;
  } else if (name == "--trim") {
    line->trim = true;
  } else if (name == "--help") {
    line->help = true;
  } else if (name == "--version") {
    line->version = true;
  }
}

}  // namespace

// Fills line as it goes and does not reset it first, so the caller passes in the defaults, and
// after a Failure line may be partly filled. Problems among the options are reported before an
// unknown command, and even when --help is given.
std::optional<Failure> ReadCommandLine(const std::vector<std::string_view>& args, CommandLine* line) {
  std::vector<std::string> positional;
  // Keeps the options in the order given, to be checked against the command after the loop.
  std::vector<const OptionSpec*> given;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    // Once "--" has been seen each later word is positional, a second "--" included.
    if (optionsEnded || !LooksLikeOption(word)) {
      positional.emplace_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string_view name = word;
    std::optional<std::string_view> attached;
    if (word == "-h") {
      name = "--help";
    } else if (word == "-V") {
      name = "--version";
    } else if (const auto equals = word.find('='); word.starts_with("--") && equals != std::string_view::npos) {
      // Splits at the first '=' only, so --module=a=b gives the value "a=b". An empty value as in
      // --module= is still attached, so the next word is not taken in its place.
      name = word.substr(0, equals);
      attached = word.substr(equals + 1);
    }
    const OptionSpec* option = FindOption(name);
    if (option == nullptr) {
      std::vector<std::string> names;
      for (const OptionSpec& known : OptionSpecs()) {
        names.emplace_back(known.name);
      }
      // Words with a single dash get no suggestion. The name is used without its "=value", which
      // would otherwise add to the distance.
      const auto near = word.starts_with("--") ? Near(name, names) : std::vector<std::string>{};
      const std::string command = positional.empty() ? std::string() : positional.front();
      // These commands take free words, so an unknown "-x" may well be meant as data and the
      // advice is to put it after "--".
      const bool takesWords = command == "call" || command == "walk" || command == "time";
      std::string advice;
      if (!near.empty()) {
        advice = "; did you mean " + OrList(near) + "?";
      } else if (takesWords) {
        std::string before;
        // Rebuilds the line typed so far without its options: after "call M" the word "-x" is
        // answered with `plimox-host call M -- -x`.
        for (const std::string& earlier : positional) {
          before += earlier + " ";
        }
        advice = fmt::format(" (a word that begins with '-' goes after --, as in `plimox-host {}-- {}`)", before,
                             EscapeBytes(word));
      } else {
        advice = "; " + RunHelp(FindCommand(command) != nullptr ? command : "");
      }
      return Usage(fmt::format("unknown option {}{}", EscapeBytes(name), advice));
    }
    given.push_back(option);
    if (option->value.empty()) {
      // An attached empty value counts too, so --json= is refused just like --json=yes.
      if (attached) {
        return Usage(fmt::format("{} takes no value; write it alone", option->name));
      }
      TakeFlag(*option, line);
      continue;
    }
    if (!attached) {
      if (i + 1 >= args.size()) {
        return Usage(fmt::format("{} needs a value {} after it; {}", option->name, option->value,
                                 RunHelp(positional.empty() ? "" : positional.front())));
      }
      // Takes the next word whatever it looks like and steps over it, so --from -1 works, and a
      // "--" in this place is the value and does not end the options.
      attached = args[++i];
    }
    if (auto failure = TakeValue(*option, *attached, line)) {
      return failure;
    }
  }

  if (positional.empty()) {
    // --help and --version are complete requests without a command; line->command then keeps what
    // the caller put there.
    if (line->help || line->version) {
      return std::nullopt;
    }
    return Usage(
        fmt::format("no command given; the commands are list, call, walk, time, demo and help ({})", RunHelp("")));
  }
  const CommandSpec* command = FindCommand(positional.front());
  if (command == nullptr) {
    return UnknownCommand(positional.front());
  }
  line->command = command->name;
  line->words.assign(positional.begin() + 1, positional.end());
  // The help command is turned into the --help form: "help walk" leaves command "walk" with help
  // set, and plain "help" leaves the command empty for the general text. It returns before the
  // checks below, so options that belong to other commands are not refused here.
  if (line->command == "help") {
    if (line->words.size() > 1) {
      return Usage(fmt::format("help takes one command at most, {} given; {}", line->words.size(), RunHelp("")));
    }
    line->help = true;
    line->command = line->words.empty() ? std::string() : line->words.front();
    line->words.clear();
    // Looked up again because the word after help has not been checked yet; the earlier look-up
    // found only "help" itself.
    if (!line->command.empty() && FindCommand(line->command) == nullptr) {
      return UnknownCommand(line->command);
    }
    return std::nullopt;
  }
  // Asking for help or the version skips the checks on options and words, so "walk --help" works
  // without its three words.
  if (line->help || line->version) {
    return std::nullopt;
  }
  // An option with an empty command list goes with every command. "--trim list" is refused here
  // with "--trim does not go with list, only with walk".
  for (const OptionSpec* option : given) {
    if (!option->commands.empty() &&
        std::find(option->commands.begin(), option->commands.end(), line->command) == option->commands.end()) {
      return Usage(fmt::format("{} does not go with {}, only with {}; {}", option->name, line->command,
                               AndList(option->commands), RunHelp(line->command)));
    }
  }
  const std::size_t count = line->words.size();
  if (count < command->leastWords || count > command->mostWords) {
    // Neither command has an upper limit, so the only way to get here is to give no word at all.
    if (line->command == "call" || line->command == "time") {
      return Usage(fmt::format("{} needs a METHOD, a registered name such as Plimox_NthField; {}", line->command,
                               RunHelp(line->command)));
    }
    if (line->command == "walk") {
      return Usage(
          fmt::format("walk takes next or back, SOURCE and SEPARATOR, 3 words, {} given; {}", count, RunHelp("walk")));
    }
    // Only list and demo are left here. Both allow no words, so count is at least 1 and
    // words.front() exists.
    return Usage(fmt::format("{} takes no words, {} given (\"{}\"); {}", line->command, count,
                             EscapeBytes(line->words.front()), RunHelp(line->command)));
  }
  // The count check above has made sure that walk has three words, so words[0] can be read.
  if (line->command == "walk" && line->words[0] != "next" && line->words[0] != "back") {
    return Usage(fmt::format("walk goes next or back, not \"{}\"; {}", EscapeBytes(line->words[0]), RunHelp("walk")));
  }
  return std::nullopt;
}

// Gives one command's help, or the general help when the name is empty or not a command.
std::string HelpText(std::string_view name) {
  const CommandSpec* command = FindCommand(name);
  if (command == nullptr) {
    std::string text =
        "Usage: plimox-host [OPTIONS] COMMAND [WORD...]\n"
        "Loads the PlimoxPlugIn module in a stand-in host, runs its entry, and calls its registered methods.\n"
        "\nCommands:\n";
    for (const CommandSpec& spec : kCommands) {
      // Formats the name and its operands into one piece first, so that the padding to 34 covers
      // both and the summaries line up.
      text += fmt::format("  {:<34} {}\n", fmt::format("{} {}", spec.name, spec.operands), spec.summary);
    }
    text += "\nOptions (before or after the command; [...] names the commands an option goes with):\n";
    for (const OptionSpec& option : OptionSpecs()) {
      text += OptionLine(option);
    }
    text += "\n" + std::string(kWords) + "\n" + std::string(kExitStatus);
    text +=
        "\nExamples:\n"
        "  plimox-host call Plimox_NthField 'a,b,c' , 2\n"
        "  plimox-host walk back 'a,b,c' , --trace\n"
        "  plimox-host time Plimox_CountFields @data.csv ,\n";
    return text;
  }
  // The blank before the operands is added only if there are any, so list and demo get no trailing
  // space.
  std::string text = fmt::format("Usage: plimox-host {} [OPTIONS]{}{}\n{}.\n", command->name,
                                 command->operands.empty() ? "" : " ", command->operands, command->summary);
  if (!command->details.empty()) {
    text += "\n" + std::string(command->details);
  }
  text += "\nOptions:\n";
  // Applies the same rule as ReadCommandLine, so the help shows just the options the command would
  // accept: for list the general ones and --json.
  for (const OptionSpec& option : OptionSpecs()) {
    if (option.commands.empty() ||
        std::find(option.commands.begin(), option.commands.end(), command->name) != option.commands.end()) {
      text += OptionLine(option);
    }
  }
  // The rules for String and Integer words are added only for the commands that read such words.
  if (command->name == "call" || command->name == "walk" || command->name == "time") {
    text += "\n" + std::string(kWords);
  }
  return text;
}

}  // namespace plimox_host
