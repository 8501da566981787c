// The one place that chooses a scan engine. The choice starts at "detect":
// the first scan asks the processor once, stores the best engine it can run,
// and every later scan goes straight to it. Engines are constant records, so a
// relaxed pointer is enough; two threads that detect at once store the same
// answer.
#include <atomic>
#include <cstddef>

#include "fields/scan_engines.h"
#include "fields/scan_front.h"

namespace plimox {
namespace {

// Every engine of this build, in order of preference; the processor decides
// how many of them it can run.
constexpr const ScanEngine* kEngines[] = {
    &kScanSerial,
#if PLIMOX_SCAN_X86
    &kScanSse2,
    &kScanAvx2,
#endif
#if PLIMOX_SCAN_NEON
    &kScanNeon,
#endif
};

std::size_t EnginesRunHere() {
#if PLIMOX_SCAN_X86
  return ProcessorRunsAvx2() ? 3 : 2;
#elif PLIMOX_SCAN_NEON
  return 2;
#else
  return 1;
#endif
}

const ScanEngine& Detect();

std::int32_t DetectNext(ByteSpan source, ByteSpan separator, std::int32_t start) {
  return Detect().nextOccurrenceEnd(source, separator, start);
}
std::int32_t DetectNth(ByteSpan source, ByteSpan separator, std::int64_t count) {
  return Detect().nthOccurrenceEnd(source, separator, count);
}
std::int32_t DetectPrevious(ByteSpan source, ByteSpan separator, std::int32_t end) {
  return Detect().previousOccurrenceStart(source, separator, end);
}
std::int64_t DetectCount(ByteSpan source, ByteSpan separator) { return Detect().countOccurrences(source, separator); }

constexpr ScanEngine kDetect = {"detect", DetectNext, DetectNth, DetectPrevious, DetectCount};

std::atomic<const ScanEngine*> gChosen{&kDetect};

const ScanEngine& Detect() {
  const ScanEngine* best = kEngines[EnginesRunHere() - 1];
  gChosen.store(best, std::memory_order_relaxed);
  return *best;
}

const ScanEngine& Chosen() { return *gChosen.load(std::memory_order_relaxed); }

// A source shorter than the widest vector and the separator is scanned here,
// before any engine is asked: the engine with that vector would give it to
// its byte loop, after two calls through engine records that cost, over a
// field of a few bytes, about what its bytes do (twice the byte loop's time
// over 40 bytes on Windows x64), and a narrower vector wins little over so
// few bytes. The test is inline in the methods, so that a source of a few
// bytes costs no call before its loop (a count, one direct call: see
// serial_count.cpp). So is a source too short for the filter's setup to pay,
// with a separator of three bytes or more, which every engine gives to its
// byte loop too, and a two-byte separator's up to kTwoStepFrom bytes of
// source. One-byte separators have a strategy that wins even there, and so
// do two-byte ones past kTwoStepFrom, and one byte repeated, from
// kUniformFrom bytes of source.
constexpr std::int32_t kWidestVector = 32;

PLIMOX_STEP_NOINLINE bool TooShortForTheFilter(ByteSpan source, ByteSpan separator) {
  if (source.length >= scan_kernel::FilterFrom(separator.length)) {
    return false;
  }
  return source.length < scan_kernel::kUniformFrom ||
         !scan_kernel::UniformFits(scan_kernel::BytesOf(separator.data), separator.length);
}

PLIMOX_STEP_INLINE bool ScannedHere(ByteSpan source, ByteSpan separator) {
  return source.length - separator.length < kWidestVector ||
         (separator.length == 2 ? source.length <= scan_kernel::kTwoStepFrom
                                : separator.length > 2 && TooShortForTheFilter(source, separator));
}

}  // namespace

const ScanEngine& ChosenScanEngine() {
  const ScanEngine& chosen = Chosen();
  return &chosen == &kDetect ? Detect() : chosen;
}

std::span<const ScanEngine* const> ScanEnginesHere() { return std::span(kEngines).first(EnginesRunHere()); }

std::int32_t EngineNextOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int32_t start) {
  return Chosen().nextOccurrenceEnd(source, separator, start);
}

std::int32_t EnginePreviousOccurrenceStart(ByteSpan source, ByteSpan separator, std::int32_t end) {
  return Chosen().previousOccurrenceStart(source, separator, end);
}

PLIMOX_FRONT_TARGET std::int32_t NextOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int32_t start) {
  return NearestOccurrenceEnd(source, separator, start);
}

std::int32_t NthOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int64_t count) {
  if (source.length < separator.length) {
    return kNoOccurrence;  // no room for one, and no byte to read
  }
  if (ScannedHere(source, separator)) {
    return SerialNthEnd(source, separator, count);
  }
  return Chosen().nthOccurrenceEnd(source, separator, count);
}

PLIMOX_FRONT_TARGET std::int32_t PreviousOccurrenceStart(ByteSpan source, ByteSpan separator, std::int32_t end) {
  return NearestOccurrenceStart(source, separator, end);
}

std::int64_t CountOccurrences(ByteSpan source, ByteSpan separator) {
  if (source.length < separator.length) {
    return 0;  // no room for one, and no byte to read
  }
  if (ScannedHere(source, separator)) {
    return SerialCount(source, separator);
  }
  return Chosen().countOccurrences(source, separator);
}

}  // namespace plimox
