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
#include <chrono>
#include <cstdio>
#include <ctime>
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

struct Settings {
  bool json = false;
  bool checkOnly = false;
  std::string filter = ".*";
  std::string build = "unnamed";
  bench::TimerOptions timer;
};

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
      settings->timer.runs = std::max(1, std::stoi(args[++i]));
    } else if (arg == "--min-time" && hasValue) {
      settings->timer.minSeconds = std::stod(args[++i]);
    } else {
      (void)std::fprintf(stderr, "scan_lean: unknown argument %s\n", arg.c_str());
      return false;
    }
  }
  return true;
}

struct Result {
  std::string name;  // "<case>/<row>"
  std::string error;
  double seconds = 0;
  std::uint64_t iterations = 0;
  std::size_t bytes = 0;
  std::int64_t occurrences = 0;  // of the separator in the case's source, by the plain loop
};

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
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  (void)std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void PrintJson(const Settings& settings, const std::vector<Result>& results) {
  std::printf(
      "{\n  \"context\": {\"date\": %s, \"build\": %s, \"pointer_bits\": %d, \"num_cpus\": %u, "
      "\"scan_engine\": %s, \"runs\": %d, \"min_time\": %g},\n  \"benchmarks\": [\n",
      Quoted(UtcNow()).c_str(), Quoted(settings.build).c_str(), static_cast<int>(8 * sizeof(void*)),
      std::thread::hardware_concurrency(), Quoted(plimox::ChosenScanEngine().name).c_str(), settings.timer.runs,
      settings.timer.minSeconds);
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    const char* comma = i + 1 < results.size() ? "," : "";
    if (!r.error.empty()) {
      std::printf("    {\"name\": %s, \"error_occurred\": true, \"error_message\": %s}%s\n", Quoted(r.name).c_str(),
                  Quoted(r.error).c_str(), comma);
      continue;
    }
    std::printf(
        "    {\"name\": %s, \"run_name\": %s, \"run_type\": \"iteration\", \"iterations\": %llu, "
        "\"real_time\": %.3f, \"time_unit\": \"ns\", \"bytes_per_second\": %.6g, \"occurrences\": %lld}%s\n",
        Quoted(r.name).c_str(), Quoted(r.name).c_str(), static_cast<unsigned long long>(r.iterations), r.seconds * 1e9,
        r.seconds > 0 ? static_cast<double>(r.bytes) / r.seconds : 0.0, static_cast<long long>(r.occurrences), comma);
  }
  std::printf("  ]\n}\n");
}

void PrintTable(const std::vector<Result>& results) {
  std::printf("%-56s %14s %10s\n", "row", "ns", "GB/s");
  for (const Result& r : results) {
    if (!r.error.empty()) {
      std::printf("%-56s ERROR %s\n", r.name.c_str(), r.error.c_str());
    } else {
      std::printf("%-56s %14.1f %10.3f\n", r.name.c_str(), r.seconds * 1e9,
                  r.seconds > 0 ? static_cast<double>(r.bytes) / r.seconds / 1e9 : 0.0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!Parse(argc, argv, &settings)) {
    return 2;
  }
  std::string error;
  if (!bench::LoadModule(&error)) {
    (void)std::fprintf(stderr, "scan_lean: cannot load the module: %s\n", error.c_str());
    return 1;
  }
  const std::regex filter(settings.filter);
  std::vector<Result> results;
  std::vector<std::function<std::uint64_t()>> bodies;
  std::vector<std::size_t> timed;  // the result each body fills
  bool wrong = false;
  for (const bench::Case& c : bench::AllCases()) {
    std::vector<bench::Row> rows = bench::RowsOf(c);
    std::erase_if(rows, [&](const bench::Row& row) { return !std::regex_search(c.Key() + "/" + row.what, filter); });
    if (rows.empty()) {
      continue;
    }
    const std::vector<std::string> faults = bench::CheckCase(c);
    for (const std::string& fault : faults) {
      (void)std::fprintf(stderr, "scan_lean: %s\n", fault.c_str());
    }
    wrong = wrong || !faults.empty();
    const bench::Source& source = bench::SourceOf(c);
    const std::int64_t occurrences = bench::PlainCount(source.bytes, source.sep);
    for (bench::Row& row : rows) {
      results.push_back({c.Key() + "/" + row.what, faults.empty() ? "" : faults.front(), 0, 0, c.size, occurrences});
      if (faults.empty() && !settings.checkOnly) {
        bodies.push_back(std::move(row.run));
        timed.push_back(results.size() - 1);
      }
    }
  }
  settings.timer.progress = [&](int run) {
    (void)std::fprintf(stderr, "scan_lean: %s: round %d of %d done\n", settings.build.c_str(), run,
                       settings.timer.runs);
  };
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
  bench::UnloadModule();
  return wrong ? 1 : 0;
}
