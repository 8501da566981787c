// Several threads calling all thirteen methods at once, from the very first
// use after the entry: every thread races the others to look each service up.
// Each round loads the module afresh so the race is a first use every time;
// every result is checked against the model. Built under ThreadSanitizer by
// the tsan preset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "standin_host/standin_host.h"
#include "tests/model/model_check.h"
#include "tests/support/fresh_module.h"

namespace plimox_test {
namespace {

using ::testing::IsEmpty;

constexpr int kThreads = 8;
constexpr int kRounds = 4;
constexpr int kCallsPerThread = 12;

// One group of calls per method family; each thread starts with a different
// one, so every service is first reached from several places at once.
void CallGroup(plimox_model::Checker& checker, int group, int round) {
  const plimox_model::Input source{"a, b ,,c::d", 7};
  const plimox_model::Input comma{",", 1};
  switch (group % 5) {
    case 0:
      checker.ByteAccess(source, round % 13 - 1, 3);
      break;
    case 1:
      checker.Trim({"  padded  ", static_cast<std::uint32_t>(round)});
      break;
    case 2:
      checker.CountFields(source, {"::", std::nullopt});
      checker.NthField(source, comma, round % 6);
      break;
    case 3:
      checker.ForwardWalk(source, comma, 0, round % 2 == 0, round % 3 == 0);
      checker.ForwardWalk(source, comma, -1, false);
      break;
    default:
      checker.BackwardWalk(source, comma, -1, round % 2 != 0, round % 3 != 0);
      break;
  }
}

TEST(ConcurrentFirstUse, ThreadsCallEveryMethodAtOnceRightAfterTheEntry) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    standin::Host host(SuiteHostOptions());
    std::string error;
    FreshModule fresh(&error);
    ASSERT_NE(fresh.get(), nullptr) << error;
    ASSERT_TRUE(host.RunEntry(*fresh.get()));
    ASSERT_EQ(host.Registered().size(), 13U);

    // Strings shared by every thread, as a host program shares a variable.
    standin::Str shared = host.Make("x,,y", 9);
    standin::Str comma = host.Make(",");

    std::vector<std::vector<std::string>> mismatches(kThreads);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        plimox_model::Checker checker(host, plimox_model::Services{});
        const plimox_model::Model model;
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
          std::this_thread::yield();
        }
        for (int call = 0; call < kCallsPerThread; ++call) {
          CallGroup(checker, t + call, round + call);
          std::string callError;
          auto result = host.Call("Plimox_NthField", {shared.handle(), comma.handle(), call % 4}, &callError);
          if (!result || !result->string) {
            mismatches[t].push_back("Plimox_NthField on the shared string: " + callError);
          } else if (plimox_model::ResultOf(*result->string) != model.NthField("x,,y", ",", call % 4, false, 9)) {
            mismatches[t].push_back("Plimox_NthField on the shared string, field " + std::to_string(call % 4) + ": " +
                                    plimox_model::Describe(plimox_model::ResultOf(*result->string)));
          }
        }
        for (const std::string& line : checker.Mismatches()) {
          mismatches[t].push_back(line);
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_THAT(mismatches[t], IsEmpty()) << "thread " << t;
    }
    shared = standin::Str();
    comma = standin::Str();
    EXPECT_THAT(host.Violations(), IsEmpty());
    EXPECT_THAT(host.Leaks(), IsEmpty());
  }
}

}  // namespace
}  // namespace plimox_test
