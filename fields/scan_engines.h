// The engines behind SeparatorScan, each in its own file, and the one place
// that chooses among them (separator_scan.cpp). Only the scan itself and the
// tests that compare engines include this.
#pragma once

#include "fields/separator_scan.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define PLIMOX_SCAN_X86 1
#else
#define PLIMOX_SCAN_X86 0
#endif
// The NEON engine reads its move-mask in byte order, which is lane order on a
// little-endian processor only.
#if (defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) || defined(_M_ARM64)
#define PLIMOX_SCAN_NEON 1
#else
#define PLIMOX_SCAN_NEON 0
#endif

namespace plimox {

// The plain byte loop: the rule exactly as it reads, one byte per step. The
// reference every other engine must agree with, and the engine on every
// processor without a faster one.
extern const ScanEngine kScanSerial;
// Its count, and its search for the end of the `count`-th occurrence (or
// kNoOccurrence), from index 0: for the scans that go straight to the byte
// loop. The count is compiled apart (see serial_count.cpp).
std::int64_t SerialCount(ByteSpan source, ByteSpan separator);
std::int32_t SerialNthEnd(ByteSpan source, ByteSpan separator, std::int64_t count);

#if PLIMOX_SCAN_X86
// 16-byte vectors: every x86 and x86-64 processor the module supports has SSE2.
extern const ScanEngine kScanSse2;
// 32-byte vectors, for processors that report AVX2 (with POPCNT and BMI1) and
// an operating system that saves the wide registers.
extern const ScanEngine kScanAvx2;
bool ProcessorRunsAvx2();
#endif

#if PLIMOX_SCAN_NEON
// 16-byte vectors: every AArch64 processor has NEON.
extern const ScanEngine kScanNeon;
#endif

}  // namespace plimox
