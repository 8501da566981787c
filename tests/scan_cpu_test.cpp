// The AVX2 decision over every way a processor and its operating system can
// fall short: each row removes one thing the engine needs.
#include "fields/scan_cpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "fields/scan_engines.h"

namespace plimox_test {
namespace {

using plimox::CpuBits;

constexpr std::uint32_t kLeaf1 = plimox::kCpuPopcnt | plimox::kCpuOsxsave | plimox::kCpuAvx;
constexpr std::uint32_t kLeaf7 = plimox::kCpuBmi1 | plimox::kCpuAvx2;
constexpr std::uint64_t kXmmYmm = plimox::kSavedXmm | plimox::kSavedYmm;
constexpr std::uint64_t kX87 = 1;

TEST(ScanCpu, Avx2RunsOnlyWithEveryFeatureAndTheWideStateSaved) {
  struct Row {
    const char* name = nullptr;
    CpuBits bits;
    bool runs = false;
  };
  const Row rows[] = {
      {"everything", {kLeaf1, kLeaf7, kX87 | kXmmYmm}, true},
      {"every other bit set too (AVX-512 state saved)", {~0U, ~0U, 0xE7}, true},
      {"the exact bits and nothing else", {kLeaf1, kLeaf7, kXmmYmm}, true},
      // Attention: the processor has AVX2, the operating system does not save
      // the upper halves of the wide registers.
      {"AVX2 bits set, YMM state not saved", {kLeaf1, kLeaf7, kX87 | plimox::kSavedXmm}, false},
      {"YMM saved but not XMM", {kLeaf1, kLeaf7, kX87 | plimox::kSavedYmm}, false},
      {"no state saved", {kLeaf1, kLeaf7, 0}, false},
      // Without OSXSAVE the saved-state word cannot be read, whatever it holds.
      {"no OSXSAVE", {kLeaf1 & ~plimox::kCpuOsxsave, kLeaf7, kX87 | kXmmYmm}, false},
      {"no AVX", {kLeaf1 & ~plimox::kCpuAvx, kLeaf7, kX87 | kXmmYmm}, false},
      {"no POPCNT", {kLeaf1 & ~plimox::kCpuPopcnt, kLeaf7, kX87 | kXmmYmm}, false},
      {"no BMI1", {kLeaf1, plimox::kCpuAvx2, kX87 | kXmmYmm}, false},
      {"no AVX2", {kLeaf1, plimox::kCpuBmi1, kX87 | kXmmYmm}, false},
      {"no leaf 7 (an older processor)", {kLeaf1, 0, kX87 | kXmmYmm}, false},
      {"nothing at all", {0, 0, 0}, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(plimox::RunsAvx2(row.bits), row.runs) << row.name;
  }
}

#if PLIMOX_SCAN_X86
// The bits read here: the saved-state word is left 0 unless OSXSAVE says the
// instruction that reads it exists, and the AVX2 engine is offered exactly
// when the decision says so.
TEST(ScanCpu, ThisProcessorsBitsDecideTheEngines) {
  const CpuBits bits = plimox::ReadCpuBits();
  if ((bits.leaf1Ecx & plimox::kCpuOsxsave) == 0) {
    EXPECT_EQ(bits.savedStates, 0U);
  }
  bool offered = false;
  for (const plimox::ScanEngine* engine : plimox::ScanEnginesHere()) {
    offered = offered || std::string_view(engine->name) == "avx2";
  }
  EXPECT_EQ(offered, plimox::RunsAvx2(bits));
  EXPECT_EQ(plimox::ProcessorRunsAvx2(), plimox::RunsAvx2(bits));
}
#endif

}  // namespace
}  // namespace plimox_test
