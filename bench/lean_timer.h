// The lean timer: Google Benchmark's job, done small enough to build for
// every target. Each body is timed with the steady clock over a repetition
// count calibrated so that one sample lasts at least `minSeconds`; then every
// body gives `runs` samples, interleaved (the first sample of each body in
// order, then the second, …), so a slow spell of the machine touches a body
// and its baseline alike. The median sample counts.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace bench {

struct TimerOptions {
  double minSeconds = 0.02;
  int runs = 5;
  // Called after each round of samples, with its number from 1.
  std::function<void(int)> progress;
};

struct Timing {
  double secondsPerIteration = 0;  // the median
  std::uint64_t iterations = 0;    // per sample
};

std::vector<Timing> TimeInterleaved(const std::vector<std::function<std::uint64_t()>>& bodies,
                                    const TimerOptions& options);

}  // namespace bench
