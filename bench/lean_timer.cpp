#include "bench/lean_timer.h"

#include <algorithm>
#include <chrono>

#include "bench/sink.h"

namespace bench {
namespace {

double Sample(const std::function<std::uint64_t()>& body, std::uint64_t iterations) {
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < iterations; ++i) {
    Sink(body());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The smallest count (doubling, or scaled by the last sample's time) whose
// sample lasts `minSeconds`. The body runs once first, untimed: a row's first
// run makes what the rows of its case share (the field count its NthField
// rows ask for is the plain loop's count of the whole source), and a first
// sample holding that set a 64 MiB case's first row to one iteration a
// sample, each one a cold start after the rows before it.
std::uint64_t Calibrate(const std::function<std::uint64_t()>& body, double minSeconds) {
  Sink(body());
  std::uint64_t iterations = 1;
  for (;;) {
    const double seconds = Sample(body, iterations);
    if (seconds >= minSeconds) {
      return iterations;
    }
    const double scale = seconds > 0 ? 1.2 * minSeconds / seconds : 100.0;
    iterations =
        std::max(iterations + 1, static_cast<std::uint64_t>(static_cast<double>(iterations) * std::min(scale, 100.0)));
  }
}

// Sorts its own copy of the samples; needs at least one value, so `runs` must be 1 or more.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

std::vector<Timing> TimeInterleaved(const std::vector<std::function<std::uint64_t()>>& bodies,
                                    const TimerOptions& options) {
  std::vector<Timing> timings(bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    timings[i].iterations = Calibrate(bodies[i], options.minSeconds);
  }
  std::vector<std::vector<double>> samples(bodies.size());
  for (int run = 1; run <= options.runs; ++run) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      samples[i].push_back(Sample(bodies[i], timings[i].iterations) / static_cast<double>(timings[i].iterations));
    }
    if (options.progress) {
      options.progress(run);
    }
  }
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    timings[i].secondsPerIteration = Median(samples[i]);
  }
  return timings;
}

}  // namespace bench
