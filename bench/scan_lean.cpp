// scan_lean: every case's rows, timed by the lean timer, built for each of
// the four targets. Each case first checks the module's answers against the
// plain loop's; a case that disagrees is reported as an error and not timed,
// and the program then exits 1.
//   scan_lean [--json] [--filter REGEX] [--runs N] [--min-time SECONDS]
//             [--quick] [--check-only] [--build NAME]
// --json prints the results in Google Benchmark's JSON form (the report reads
// it); otherwise a table. --filter keeps the rows whose "<case>/<row>" name
// it matches. --quick is one short sample of each row; --check-only times
// nothing.
#include <array>
#include <ctime>
#include <exception>
#include <iomanip>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench/cases.h"
#include "bench/harness.h"
#include "bench/lean_timer.h"
#include "bench/plain_loop.h"
#include "bench/rows.h"
#include "fields/separator_scan.h"

namespace {

// The default filter matches every name, so Run needs no special case for a missing --filter.
struct Settings {
  bool json = false;
  bool checkOnly = false;
  std::string filter = ".*";
  std::string build = "unnamed";
  bench::TimerOptions timer;
};

// Arguments apply from left to right and the later one wins: "--runs 5 --quick" takes one sample,
// "--quick --runs 5" takes five. An option that needs a value but comes last fails its hasValue
// test and is reported as unknown.
bool Parse(int argc, char** argv, Settings* settings) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--json") {
      settings->json = true;
    } else if (arg == "--check-only") {
      settings->checkOnly = true;
    } else if (arg == "--quick") {
      settings->timer.runs = 1;
      settings->timer.minSeconds = 0;
    } else if (arg == "--filter" && hasValue) {
      settings->filter = args[++i];
    } else if (arg == "--build" && hasValue) {
      settings->build = args[++i];
    } else if (arg == "--runs" && hasValue) {
      // Zero or a negative number becomes 1, so each row gets at least one sample.
      settings->timer.runs = std::max(1, std::stoi(args[++i]));
    } else if (arg == "--min-time" && hasValue) {
      settings->timer.minSeconds = std::stod(args[++i]);
    } else {
      std::cerr << "scan_lean: unknown argument " << arg << "\n";
      return false;
    }
  }
  return true;
}

// A result starts out untimed. When `error` is set, or under --check-only, seconds and iterations
// stay 0.
struct Result {
  std::string name;  // "<case>/<row>"
  std::string error;
  double seconds = 0;
  std::uint64_t iterations = 0;
  std::size_t bytes = 0;
  std::int64_t occurrences = 0;  // of the separator in the case's source, by the plain loop
};

// Puts a backslash before each quote and backslash, so a"b comes out as "a\"b".
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#if defined(_WIN32)
  // The two functions take their arguments in opposite order: the result first here, the time
  // first in gmtime_r.
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  std::array<char, 32> text{};
  (void)std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text.data();
}

// An untimed row gives 0 instead of dividing by zero. 1000 bytes in one microsecond give 1e9,
// which the table shows as 1.000 GB/s.
double BytesPerSecond(const Result& r) { return r.seconds > 0 ? static_cast<double>(r.bytes) / r.seconds : 0.0; }

void PrintJson(const Settings& settings, const std::vector<Result>& results) {
  std::cout << "{\n  \"context\": {\"date\": " << Quoted(UtcNow()) << ", \"build\": " << Quoted(settings.build)
            << ", \"pointer_bits\": " << 8 * sizeof(void*) << ", \"num_cpus\": " << std::thread::hardware_concurrency()
            << ", \"scan_engine\": " << Quoted(plimox::ChosenScanEngine().name) << ", \"runs\": " << settings.timer.runs
            << ", \"min_time\": " << settings.timer.minSeconds << "},\n  \"benchmarks\": [\n";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    // The object stays open here; both branches add their members and the line after them closes
    // it.
    std::cout << "    {\"name\": " << Quoted(r.name);
    if (!r.error.empty()) {
      std::cout << R"(, "error_occurred": true, "error_message": )" << Quoted(r.error);
    } else {
      // Stream formats last until changed, so the three fixed decimals meant for real_time are
      // undone before the rate is printed. A time of 2.5e-7 seconds appears as 250.000.
      std::cout << ", \"run_name\": " << Quoted(r.name) << R"(, "run_type": "iteration", "iterations": )"
                << r.iterations << std::fixed << std::setprecision(3) << ", \"real_time\": " << r.seconds * 1e9
                << std::defaultfloat << std::setprecision(6) << R"(, "time_unit": "ns", "bytes_per_second": )"
                << BytesPerSecond(r) << ", \"occurrences\": " << r.occurrences;
    }
    // JSON allows no comma after the last element, so only the earlier ones get it.
    std::cout << (i + 1 < results.size() ? "},\n" : "}\n");
  }
  std::cout << "  ]\n}\n";
}

void PrintTable(const std::vector<Result>& results) {
  std::cout << std::left << std::setw(56) << "row" << std::right << std::setw(15) << "ns" << std::setw(11) << "GB/s\n";
  for (const Result& r : results) {
    std::cout << std::left << std::setw(56) << r.name << std::right;
    if (!r.error.empty()) {
      std::cout << " ERROR " << r.error << "\n";
    } else {
      // The width holds for one value only and is set again for each column, while the precision
      // stays until replaced: one decimal for the time, three for the rate.
      std::cout << std::fixed << std::setprecision(1) << std::setw(15) << r.seconds * 1e9 << std::setprecision(3)
                << std::setw(11) << BytesPerSecond(r) / 1e9 << "\n";
    }
  }
}

// Checks the cases one after another but times the rows of all of them in a single call at the
// end, so results, bodies and the indexes that link them are gathered first. Returns 2 for bad
// arguments and 1 when the module does not load or an answer is wrong.
int Run(int argc, char** argv) {
  Settings settings;
  if (!Parse(argc, argv, &settings)) {
    return 2;
  }
  std::string error;
  if (!bench::LoadModule(&error)) {
    std::cerr << "scan_lean: cannot load the module: " << error << "\n";
    return 1;
  }
  const std::regex filter(settings.filter);
  std::vector<Result> results;
  std::vector<std::function<std::uint64_t()>> bodies;
  // Kept as indexes because `results` still grows and may move its elements. If two rows of a
  // wrong case come before two of a good one, `results` has four entries, `bodies` two, and
  // `timed` holds 2 and 3.
  std::vector<std::size_t> timed;  // the result each body fills
  bool wrong = false;
  for (const bench::Case& c : bench::AllCases()) {
    std::vector<bench::Row> rows = bench::RowsOf(c);
    // The search matches anywhere in the name, so "walk" keeps both walk rows. A case left with no
    // rows is skipped before its source is made or checked.
    std::erase_if(rows, [&](const bench::Row& row) { return !std::regex_search(c.Key() + "/" + row.what, filter); });
    if (rows.empty()) {
      continue;
    }
    // The check covers the whole case, whatever the filter kept, so a fault in a row that was
    // filtered out still stops the kept ones from being timed.
    const std::vector<std::string> faults = bench::CheckCase(c);
    for (const std::string& fault : faults) {
      std::cerr << "scan_lean: " << fault << "\n";
    }
    wrong = wrong || !faults.empty();
    const bench::Source& source = bench::SourceOf(c);
    const std::int64_t occurrences = bench::PlainCount(source.bytes, source.sep);
    for (bench::Row& row : rows) {
      // Every kept row of a wrong case carries the first fault; the full list has gone to stderr.
      // The name is copied here, before the row's body is moved away.
      results.push_back({c.Key() + "/" + row.what, faults.empty() ? "" : faults.front(), 0, 0, c.size, occurrences});
      if (faults.empty() && !settings.checkOnly) {
        bodies.push_back(std::move(row.run));
        timed.push_back(results.size() - 1);
      }
    }
  }
  // Progress goes to stderr, so stdout carries nothing but the report and --json output can be
  // piped to a parser.
  settings.timer.progress = [&](int run) {
    std::cerr << "scan_lean: " << settings.build << ": round " << run << " of " << settings.timer.runs << " done\n";
  };
  // There is nothing to time under --check-only, when every kept case is wrong or when the filter
  // matches no row; the timer is then not called.
  const std::vector<bench::Timing> timings =
      bodies.empty() ? std::vector<bench::Timing>{} : bench::TimeInterleaved(bodies, settings.timer);
  for (std::size_t i = 0; i < timings.size(); ++i) {
    results[timed[i]].seconds = timings[i].secondsPerIteration;
    results[timed[i]].iterations = timings[i].iterations;
  }
  if (settings.json) {
    PrintJson(settings, results);
  } else {
    PrintTable(results);
  }
  // The bodies call into the module, so it stays loaded until the last timing is done.
  bench::UnloadModule();
  return wrong ? 1 : 0;
}

}  // namespace

// A bad --runs, --min-time or --filter value ends the run with its message.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "scan_lean: " << e.what() << "\n";
    return 2;
  }
}
