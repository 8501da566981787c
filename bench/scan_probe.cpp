// scan_probe: hunts for inputs on which a field method of the module takes
// longer than the plain byte loop making the same host calls. It draws
// `--count` random inputs from its own families of hard cases (seeded: input
// i of a seed is the same bytes on every build), checks every answer of the
// module's against the plain loop's, times every row of each input quickly
// (module and plain loop interleaved), then times the worst rows again,
// carefully and several times over, so that only a loss that repeats counts.
//   scan_probe [--seed N] [--count N] [--index I] [--family NAME[,NAME...]]
//              [--filter REGEX] [--min-size BYTES] [--max-size BYTES]
//              [--check-only] [--csv FILE]
//              [--runs N] [--min-time SECONDS] [--reruns N] [--margin X]
//              [--screen-runs N] [--screen-min-time SECONDS]
//              [--confirm N] [--show N] [--build NAME] [--list] [--dump]
// --index times only input I of the seed, every row carefully. --list
// prints each input's description and does nothing else; --dump prints its
// separator and source too, escaped, byte for byte. --csv writes every
// screened row to FILE, one line each. --filter
// keeps the rows whose "<family>/<row>" name it matches. --check-only
// times nothing. A loss is confirmed when each of the --reruns timings
// (--runs samples of at least --min-time each) puts the module's multiple
// above 1 + --margin. Exits 1 when an answer disagrees, 2 on a bad argument.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "bench/lean_timer.h"
#include "bench/probe_inputs.h"
#include "bench/probe_rows.h"
#include "fields/separator_scan.h"
#include "standin_host/escape.h"

namespace {

struct Settings {
  std::uint64_t seed = 1;
  std::uint64_t count = 1000;
  bool one = false;
  std::uint64_t index = 0;
  bool checkOnly = false;
  bool list = false;
  bool dump = false;
  std::string csv;
  std::string filter = ".*";
  std::string build = "unnamed";
  bench::ProbeLimits limits;
  bench::TimerOptions screen{.minSeconds = 0.0005, .runs = 3, .progress = {}};
  bench::TimerOptions careful{.minSeconds = 0.01, .runs = 11, .progress = {}};
  int reruns = 3;
  double margin = 0.02;
  std::size_t confirm = 25;
  std::size_t show = 40;
};

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    out.push_back(item);
  }
  return out;
}

bool Parse(int argc, char** argv, Settings* s) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--check-only") {
      s->checkOnly = true;
    } else if (arg == "--list") {
      s->list = true;
    } else if (arg == "--dump") {
      s->list = true;
      s->dump = true;
    } else if (!hasValue) {
      std::cerr << "scan_probe: unknown argument, or one without its value: " << arg << "\n";
      return false;
    } else if (arg == "--seed") {
      s->seed = std::stoull(args[++i]);
    } else if (arg == "--count") {
      s->count = std::stoull(args[++i]);
    } else if (arg == "--index") {
      s->one = true;
      s->index = std::stoull(args[++i]);
    } else if (arg == "--family") {
      s->limits.families = Split(args[++i]);
    } else if (arg == "--filter") {
      s->filter = args[++i];
    } else if (arg == "--min-size") {
      s->limits.minSize = static_cast<std::size_t>(std::stoull(args[++i]));
    } else if (arg == "--csv") {
      s->csv = args[++i];
    } else if (arg == "--max-size") {
      s->limits.maxSize = static_cast<std::size_t>(std::stoull(args[++i]));
    } else if (arg == "--build") {
      s->build = args[++i];
    } else if (arg == "--runs") {
      s->careful.runs = std::max(1, std::stoi(args[++i]));
    } else if (arg == "--min-time") {
      s->careful.minSeconds = std::stod(args[++i]);
    } else if (arg == "--screen-runs") {
      s->screen.runs = std::max(1, std::stoi(args[++i]));
    } else if (arg == "--screen-min-time") {
      s->screen.minSeconds = std::stod(args[++i]);
    } else if (arg == "--reruns") {
      s->reruns = std::max(1, std::stoi(args[++i]));
    } else if (arg == "--margin") {
      s->margin = std::stod(args[++i]);
    } else if (arg == "--confirm") {
      s->confirm = static_cast<std::size_t>(std::stoull(args[++i]));
    } else if (arg == "--show") {
      s->show = static_cast<std::size_t>(std::stoull(args[++i]));
    } else {
      std::cerr << "scan_probe: unknown argument " << arg << "\n";
      return false;
    }
  }
  return true;
}

// One row of one input, timed: the module's and the plain loop's seconds
// per call, and for a re-timed row each rerun's multiple.
struct Timed {
  std::uint64_t index = 0;
  bench::ProbeRow row = bench::ProbeRow::CountFields;
  double module = 0;
  double plain = 0;
  std::vector<double> reruns;
  // What the table and the file show of the input.
  std::string family;
  std::size_t bytes = 0;
  std::size_t separatorBytes = 0;
  std::int32_t field = 0;
  [[nodiscard]] double Multiple() const { return plain > 0 ? module / plain : 0; }
  [[nodiscard]] double LeastRerun() const {
    return reruns.empty() ? 0 : *std::min_element(reruns.begin(), reruns.end());
  }
};

std::string RowLabel(const bench::ProbeInput& in, const bench::ProbeSource& s, bench::ProbeRow row) {
  std::string label = bench::RowName(row);
  if (const std::int32_t n = bench::FieldNumberOf(row, s); n != 0) {
    label += "(" + std::to_string(n) + ")";
  }
  return in.family + "/" + label;
}

// The rows of an input the filter keeps.
std::vector<bench::ProbeRow> RowsOf(const Settings& settings, const bench::ProbeInput& in) {
  const std::regex filter(settings.filter);
  std::vector<bench::ProbeRow> rows;
  for (std::size_t i = 0; i < bench::kProbeRowCount; ++i) {
    if (std::regex_search(in.family + "/" + bench::RowName(bench::RowAt(i)), filter)) {
      rows.push_back(bench::RowAt(i));
    }
  }
  return rows;
}

// Each row's module and plain-loop bodies timed together, interleaved.
std::vector<Timed> TimeRows(const bench::ProbeInput& in, const bench::ProbeSource& s,
                            const std::vector<bench::ProbeRow>& rows, const bench::TimerOptions& options) {
  std::vector<std::function<std::uint64_t()>> bodies;
  for (const bench::ProbeRow row : rows) {
    bodies.push_back(bench::RowBody(row, bench::ModuleMethods(), s));
    bodies.push_back(bench::RowBody(row, bench::PlainLoopMethods(), s));
  }
  const std::vector<bench::Timing> timings = bench::TimeInterleaved(bodies, options);
  std::vector<Timed> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out.push_back({in.index,
                   rows[i],
                   timings[2 * i].secondsPerIteration,
                   timings[2 * i + 1].secondsPerIteration,
                   {},
                   in.family,
                   in.source.size(),
                   in.separator.size(),
                   bench::FieldNumberOf(rows[i], s)});
  }
  return out;
}

// Times one row again, `reruns` times over, carefully; keeps the median
// rerun's times and every rerun's multiple.
void Retime(const Settings& settings, Timed* t) {
  const bench::ProbeInput in = bench::MakeProbeInput(settings.seed, t->index, settings.limits);
  const auto s = bench::MakeProbeSource(in);
  std::vector<Timed> runs;
  for (int i = 0; i < settings.reruns; ++i) {
    runs.push_back(TimeRows(in, *s, {t->row}, settings.careful).front());
    t->reruns.push_back(runs.back().Multiple());
  }
  std::sort(runs.begin(), runs.end(), [](const Timed& a, const Timed& b) { return a.Multiple() < b.Multiple(); });
  t->module = runs[runs.size() / 2].module;
  t->plain = runs[runs.size() / 2].plain;
}

std::string Fixed(double value, int digits) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(digits) << value;
  return out.str();
}

bool AllAbove(const Settings& settings, const Timed& t) { return t.LeastRerun() > 1 + settings.margin; }
bool AnyAbove(const Settings& settings, const Timed& t) {
  return std::any_of(t.reruns.begin(), t.reruns.end(), [&](double m) { return m > 1 + settings.margin; });
}

void PrintTable(const Settings& settings, const std::vector<Timed>& rows, const std::vector<double>& screened) {
  std::cout << std::left << std::setw(6) << "input" << std::setw(44) << "family/row" << std::right << std::setw(9)
            << "bytes" << std::setw(9) << "screen" << std::setw(14) << "module ns" << std::setw(14) << "plain ns"
            << std::setw(9) << "multiple"
            << "  reruns  verdict\n";
  std::map<std::uint64_t, std::string> described;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Timed& t = rows[i];
    const bench::ProbeInput in = bench::MakeProbeInput(settings.seed, t.index, settings.limits);
    const auto s = bench::MakeProbeSource(in);
    std::string reruns;
    for (const double m : t.reruns) {
      reruns += (reruns.empty() ? "" : " ") + Fixed(m, 3);
    }
    const bool all = AllAbove(settings, t);
    const bool any = AnyAbove(settings, t);
    std::cout << std::left << std::setw(6) << ("#" + std::to_string(t.index)) << std::setw(44)
              << RowLabel(in, *s, t.row) << std::right << std::setw(9) << in.source.size() << std::setw(9)
              << Fixed(screened[i], 3) << std::setw(14) << Fixed(t.module * 1e9, 1) << std::setw(14)
              << Fixed(t.plain * 1e9, 1) << std::setw(9) << Fixed(t.Multiple(), 3) << "  " << reruns << "  "
              << (all   ? "LOSS"
                  : any ? "loss in some reruns"
                        : "-")
              << "\n";
    described[t.index] = in.Describe();
  }
  std::cout << "\ninputs (seed " << settings.seed << "; make one again with --seed " << settings.seed
            << " --index I):\n";
  for (const auto& [index, text] : described) {
    std::cout << "  " << text << "\n";
  }
}

int Run(int argc, char** argv) {
  Settings settings;
  if (!Parse(argc, argv, &settings)) {
    return 2;
  }
  std::string error;
  if (!bench::LoadModule(&error)) {
    std::cerr << "scan_probe: cannot load the module: " << error << "\n";
    return 1;
  }
  std::cout << "scan_probe: build " << settings.build << ", " << 8 * sizeof(void*) << "-bit, engine "
            << plimox::ChosenScanEngine().name << ", seed " << settings.seed << "\n";
  const std::uint64_t first = settings.one ? settings.index : 0;
  const std::uint64_t end = settings.one ? settings.index + 1 : settings.count;
  if (settings.list) {
    for (std::uint64_t i = first; i < end; ++i) {
      const bench::ProbeInput in = bench::MakeProbeInput(settings.seed, i, settings.limits);
      std::cout << in.Describe() << "\n";
      if (settings.dump) {
        std::cout << "  separator " << standin::Quoted(in.separator) << "\n  source " << standin::Quoted(in.source)
                  << "\n";
      }
    }
    bench::UnloadModule();
    return 0;
  }
  std::size_t mismatched = 0;
  std::vector<Timed> screened;
  for (std::uint64_t i = first; i < end; ++i) {
    const bench::ProbeInput in = bench::MakeProbeInput(settings.seed, i, settings.limits);
    const auto s = bench::MakeProbeSource(in);
    const std::vector<std::string> faults = bench::CheckProbeInput(in, *s);
    for (std::size_t f = 0; f < std::min<std::size_t>(faults.size(), 8); ++f) {
      std::cerr << "scan_probe: MISMATCH seed " << settings.seed << " " << faults[f] << "\n";
    }
    mismatched += faults.empty() ? 0 : 1;
    if (!faults.empty() || settings.checkOnly) {
      continue;
    }
    const std::vector<bench::ProbeRow> rows = RowsOf(settings, in);
    if (rows.empty()) {
      continue;
    }
    for (Timed& t : TimeRows(in, *s, rows, settings.screen)) {
      screened.push_back(t);
    }
    if ((i + 1) % 100 == 0) {
      std::cerr << "scan_probe: " << settings.build << ": " << i + 1 << " of " << end << " inputs screened\n";
    }
  }
  const std::uint64_t inputs = end - first;
  if (settings.checkOnly || screened.empty()) {
    std::cout << "scan_probe: build " << settings.build << " seed " << settings.seed << ": " << inputs
              << " inputs checked, " << mismatched << " with a wrong answer\n";
    bench::UnloadModule();
    return mismatched > 0 ? 1 : 0;
  }

  if (!settings.csv.empty()) {
    std::ofstream csv(settings.csv);
    csv << "index,family,bytes,separator_bytes,row,field,module_ns,plain_ns,multiple\n";
    for (const Timed& t : screened) {
      csv << t.index << "," << t.family << "," << t.bytes << "," << t.separatorBytes << "," << bench::RowName(t.row)
          << "," << t.field << "," << Fixed(t.module * 1e9, 1) << "," << Fixed(t.plain * 1e9, 1) << ","
          << Fixed(t.Multiple(), 3) << "\n";
    }
  }
  // The worst screened rows overall, the two worst of each row kind and the
  // two worst of each family: one hostile family must not hide the others.
  std::vector<std::size_t> order(screened.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return screened[a].Multiple() > screened[b].Multiple(); });
  std::vector<std::size_t> chosen;
  std::vector<int> perKind(bench::kProbeRowCount, 0);
  std::map<std::string, int> perFamily;
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    const Timed& t = screened[order[rank]];
    int& kind = perKind[static_cast<std::size_t>(t.row)];
    int& family = perFamily[t.family];
    if (settings.one || rank < settings.confirm || kind < 2 || family < 2) {
      chosen.push_back(order[rank]);
      ++kind;
      ++family;
    }
  }
  // How often each family's rows screened slower than the plain loop, and by
  // how much at worst: the breadth the re-timed table cannot show.
  struct Tally {
    std::size_t rows = 0;
    std::size_t slower = 0;
    double worst = 0;
  };
  std::map<std::string, Tally> tallies;
  for (const Timed& t : screened) {
    Tally& tally = tallies[t.family];
    ++tally.rows;
    tally.slower += t.Multiple() > 1 + settings.margin ? 1 : 0;
    tally.worst = std::max(tally.worst, t.Multiple());
  }
  std::cout << "screened rows per family (slower: multiple above " << Fixed(1 + settings.margin, 3)
            << " in the quick timing, not yet confirmed):\n";
  for (const auto& [name, tally] : tallies) {
    std::cout << "  " << std::left << std::setw(16) << name << std::right << std::setw(7) << tally.rows << " rows, "
              << std::setw(6) << tally.slower << " slower, worst " << Fixed(tally.worst, 3) << "\n";
  }
  std::cout << "\n";
  std::vector<Timed> retimed;
  std::vector<double> screenMultiples;
  for (std::size_t n = 0; n < chosen.size(); ++n) {
    Timed t = screened[chosen[n]];
    screenMultiples.push_back(t.Multiple());
    Retime(settings, &t);
    retimed.push_back(t);
    std::cerr << "scan_probe: " << settings.build << ": re-timed " << n + 1 << " of " << chosen.size() << "\n";
  }
  // Shown worst first by the least of the reruns: a row is only as bad as
  // its best rerun says for sure.
  std::vector<std::size_t> shown(retimed.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    shown[i] = i;
  }
  std::stable_sort(shown.begin(), shown.end(),
                   [&](std::size_t a, std::size_t b) { return retimed[a].LeastRerun() > retimed[b].LeastRerun(); });
  std::vector<Timed> table;
  std::vector<double> tableScreened;
  for (std::size_t i = 0; i < std::min(shown.size(), settings.show); ++i) {
    table.push_back(retimed[shown[i]]);
    tableScreened.push_back(screenMultiples[shown[i]]);
  }
  PrintTable(settings, table, tableScreened);
  const auto confirmed =
      std::count_if(retimed.begin(), retimed.end(), [&](const Timed& t) { return AllAbove(settings, t); });
  const auto some = std::count_if(retimed.begin(), retimed.end(),
                                  [&](const Timed& t) { return AnyAbove(settings, t) && !AllAbove(settings, t); });

  std::cout << "\nworst multiple per row kind (screened: the quick timing over all inputs; re-timed: the least of"
               " the reruns of that kind's worst re-timed row):\n";
  for (std::size_t k = 0; k < bench::kProbeRowCount; ++k) {
    double worstScreen = 0;
    std::uint64_t screenIndex = 0;
    for (const Timed& t : screened) {
      if (static_cast<std::size_t>(t.row) == k && t.Multiple() > worstScreen) {
        worstScreen = t.Multiple();
        screenIndex = t.index;
      }
    }
    double worstSure = 0;
    std::uint64_t sureIndex = 0;
    for (const Timed& t : retimed) {
      if (static_cast<std::size_t>(t.row) == k && t.LeastRerun() > worstSure) {
        worstSure = t.LeastRerun();
        sureIndex = t.index;
      }
    }
    if (worstScreen > 0) {
      std::cout << "  " << std::left << std::setw(16) << bench::RowName(bench::RowAt(k)) << std::right << " screened "
                << Fixed(worstScreen, 3) << " (#" << screenIndex << ")   re-timed " << Fixed(worstSure, 3) << " (#"
                << sureIndex << ")\n";
    }
  }
  const double worst = screened[order.front()].Multiple();
  std::cout << "\nscan_probe: build " << settings.build << " seed " << settings.seed << ": " << inputs << " inputs, "
            << mismatched << " with a wrong answer, " << screened.size() << " rows screened, worst screened multiple "
            << Fixed(worst, 3) << "; " << retimed.size() << " rows re-timed " << settings.reruns
            << " times: " << confirmed << " confirmed slower (every rerun >" << Fixed(1 + settings.margin, 3) << "), "
            << some << " slower in some reruns only\n";
  bench::UnloadModule();
  return mismatched > 0 ? 1 : 0;
}

}  // namespace

// A bad number or --filter value ends the run with its message.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "scan_probe: " << e.what() << "\n";
    return 2;
  }
}
