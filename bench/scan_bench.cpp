// The field methods' speed under Google Benchmark, on this machine's own
// build: every case's rows (bench/rows.h), and for today's counting cases
// three more rows under the names they have always had:
//   literal_loop  the plain loop's count alone (CountFields_plain without
//                 the host's string record)
//   memchr_loop   memchr to the separator's first byte, then the rule
//   host_copy_last_field  the host building the last field alone, the part
//                 of NthField_last that is not the module's
// Names are <case>/<size>/<row>; every row reports bytes of source per
// second, so the ratios between rows of a case are ratios of time. Each case
// first checks the module's answers against the plain loop's, and a row of a
// case that disagrees ends with an error instead of a time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/baselines.h"
#include "bench/cases.h"
#include "bench/harness.h"
#include "bench/plain_loop.h"
#include "bench/rows.h"
#include "fields/separator_scan.h"

namespace {

// The faults CheckCase found for a case, joined; checked once a case.
const std::string& FaultsOf(const bench::Case& c) {
  static std::map<std::string, std::string> checked;
  auto [slot, fresh] = checked.try_emplace(c.Key());
  if (fresh) {
    for (const std::string& fault : bench::CheckCase(c)) {
      slot->second += fault + "; ";
    }
  }
  return slot->second;
}

template <typename Body>
void Register(const bench::Case& c, const std::string& what, Body body) {
  benchmark::RegisterBenchmark((c.Key() + "/" + what).c_str(), [c, body](benchmark::State& state) {
    if (const std::string& faults = FaultsOf(c); !faults.empty()) {
      state.SkipWithError(faults.c_str());
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(body());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.size));
  });
}

// The last field by the plain loop: everything after its last occurrence.
std::string_view LastField(const bench::Source& s) {
  std::int32_t start = 0;
  for (std::int32_t end = 0; (end = bench::PlainNextEnd(s.bytes, s.sep, start)) >= 0;) {
    start = end;
  }
  return s.bytes.substr(static_cast<std::size_t>(start));
}

void RegisterTodaysExtras(const bench::Case& c) {
  auto source = bench::LazySource(c);
  Register(c, "literal_loop", [source] { return bench::PlainCount(source().bytes, source().sep); });
  Register(c, "memchr_loop", [source] { return bench::MemchrLoopCount(source().bytes, source().sep); });
  Register(c, "host_copy_last_field", [source, last = std::make_shared<std::string_view>()] {
    if (last->data() == nullptr) {
      *last = LastField(source());
    }
    standin::Str field = bench::HostOf().Make(*last);
    return field.handle();
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!bench::LoadModule(&error)) {
    (void)std::fputs(("scan_bench: cannot load the module: " + error + "\n").c_str(), stderr);
    return 1;
  }
  for (const bench::Case& c : bench::AllCases()) {
    for (bench::Row& row : bench::RowsOf(c)) {
      Register(c, row.what, row.run);
    }
  }
  for (const bench::Case& c : bench::TodaysCases()) {
    if (c.kind.rfind("walk", 0) != 0) {
      RegisterTodaysExtras(c);
    }
  }
  benchmark::AddCustomContext("scan_engine", plimox::ChosenScanEngine().name);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::UnloadModule();
  return 0;
}
