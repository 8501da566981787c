// The lean timing program's timer: what it calibrates a row to.
#include "bench/lean_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A row's first run may make what the rows of its case share (a source, the
// plain loop's count of it). That one-time work, counted in the first
// calibration sample, once set the row to a single iteration a sample, and
// each sample was then one cold call.
TEST(LeanTimer, OneTimeWorkInTheFirstRunIsNotCalibratedIn) {
  int calls = 0;
  const std::function<std::uint64_t()> body = [&calls] {
    if (calls++ == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    return static_cast<std::uint64_t>(calls);
  };
  bench::TimerOptions options;
  options.minSeconds = 0.01;
  options.runs = 1;
  const std::vector<bench::Timing> timings = bench::TimeInterleaved({body}, options);
  ASSERT_EQ(timings.size(), 1U);
  // The body without its first run takes well under a microsecond, so a
  // sample of 10 ms holds thousands of runs.
  EXPECT_GT(timings[0].iterations, 1000U);
  EXPECT_LT(timings[0].secondsPerIteration, 1e-4);
}

}  // namespace
