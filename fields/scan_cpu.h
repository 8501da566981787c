// The processor features the scan engines depend on, read once and decided
// by a pure function, so every combination a processor or an operating
// system can report is testable on any machine.
#pragma once

#include <cstdint>

namespace plimox {

// CpuBits: the words the AVX2 decision reads. `savedStates` is XCR0, the
// register states the operating system saves on a switch; it can only be read
// when the processor reports OSXSAVE, and is 0 when it does not.
struct CpuBits {
  std::uint32_t leaf1Ecx = 0;  // CPUID leaf 1: ecx
  std::uint32_t leaf7Ebx = 0;  // CPUID leaf 7, subleaf 0: ebx (0 past the highest leaf)
  std::uint64_t savedStates = 0;
};

inline constexpr std::uint32_t kCpuPopcnt = 1U << 23;   // leaf 1, ecx
inline constexpr std::uint32_t kCpuOsxsave = 1U << 27;  // leaf 1, ecx
inline constexpr std::uint32_t kCpuAvx = 1U << 28;      // leaf 1, ecx
inline constexpr std::uint32_t kCpuBmi1 = 1U << 3;      // leaf 7, ebx
inline constexpr std::uint32_t kCpuAvx2 = 1U << 5;      // leaf 7, ebx
inline constexpr std::uint64_t kSavedXmm = 1U << 1;     // XCR0: the 16-byte registers
inline constexpr std::uint64_t kSavedYmm = 1U << 2;     // XCR0: their upper halves

// RunsAvx2: whether the AVX2 engine may run. The processor must have AVX,
// AVX2, POPCNT and BMI1, and the operating system must save both halves of
// the wide registers; a processor with AVX2 under a system that does not save
// them would lose their upper halves at every switch.
bool RunsAvx2(const CpuBits& bits);

// ReadCpuBits: this processor's bits on x86 and x86-64 (all zero elsewhere).
// XGETBV is executed only where OSXSAVE says the instruction exists.
CpuBits ReadCpuBits();

}  // namespace plimox
