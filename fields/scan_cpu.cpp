/*
 * Decides whether the AVX2 engine may run, with the hardware reads kept apart from the decision.
 * ReadCpuBits gathers the raw words, RunsAvx2 judges them, and ProcessorRunsAvx2, built for x86
 * only, joins the two. Nothing is cached here, so each call reads the processor again.
 */
#include "fields/scan_cpu.h"

#include "fields/scan_engines.h"

#if PLIMOX_SCAN_X86
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace plimox {

bool RunsAvx2(const CpuBits& bits) {
  constexpr std::uint32_t kLeaf1 = kCpuPopcnt | kCpuOsxsave | kCpuAvx;
  constexpr std::uint32_t kLeaf7 = kCpuBmi1 | kCpuAvx2;
  constexpr std::uint64_t kStates = kSavedXmm | kSavedYmm;
  // Each word must hold its whole mask: saved states of 2 (lower halves only) against a mask of 6
  // give false.
  return (bits.leaf1Ecx & kLeaf1) == kLeaf1 && (bits.leaf7Ebx & kLeaf7) == kLeaf7 &&
         (bits.savedStates & kStates) == kStates;
}

#if PLIMOX_SCAN_X86
namespace {

// XGETBV 0: which register states the operating system saves on a switch.
std::uint64_t SavedRegisterStates() {
#if defined(_MSC_VER) && !defined(__clang__)
  return _xgetbv(0);
#else
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
#endif
}

// CPUID leaf and subleaf: eax, ebx, ecx, edx; all zero past the highest leaf.
struct CpuidWords {
  std::uint32_t eax, ebx, ecx, edx;
};
CpuidWords Cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  CpuidWords words{0, 0, 0, 0};
#if defined(_MSC_VER) && !defined(__clang__)
  int regs[4] = {0, 0, 0, 0};
  // Leaf 0 gives the highest leaf in eax. It is asked first because a processor may answer a leaf
  // past that with another leaf's data, which would pass for feature bits.
  __cpuid(regs, 0);
  if (static_cast<std::uint32_t>(regs[0]) >= leaf) {
    __cpuidex(regs, static_cast<int>(leaf), static_cast<int>(subleaf));
    words = {static_cast<std::uint32_t>(regs[0]), static_cast<std::uint32_t>(regs[1]),
             static_cast<std::uint32_t>(regs[2]), static_cast<std::uint32_t>(regs[3])};
  }
#else
  // __get_cpuid_max gives 0 where CPUID is not supported, so the words stay zero then too.
  if (static_cast<std::uint32_t>(__get_cpuid_max(0, nullptr)) >= leaf) {
    __cpuid_count(leaf, subleaf, words.eax, words.ebx, words.ecx, words.edx);
  }
#endif
  return words;
}

}  // namespace

CpuBits ReadCpuBits() {
  CpuBits bits;
  // Leaf 1 is read before the saved states because its OSXSAVE bit guards that read.
  bits.leaf1Ecx = Cpuid(1, 0).ecx;
  bits.leaf7Ebx = Cpuid(7, 0).ebx;
  // Without OSXSAVE the instruction itself is undefined and would fault.
  bits.savedStates = (bits.leaf1Ecx & kCpuOsxsave) != 0 ? SavedRegisterStates() : 0;
  return bits;
}

bool ProcessorRunsAvx2() { return RunsAvx2(ReadCpuBits()); }
#else
// All-zero words fail the masks in RunsAvx2, so the answer there is false.
CpuBits ReadCpuBits() { return {}; }
#endif

}  // namespace plimox
