// The front door of the searches for the nearest occurrence, inline in the
// methods that make them: a walk over short fields makes one such search per
// call, and the byte loop then meets the separator within a few bytes, so the
// call costs no more than the plain loop's when it goes no further than here.
// separator_scan.cpp gives the same searches out of line.
#pragma once

#include <cstdint>

#include "fields/scan_step.h"
#include "fields/separator_scan.h"

namespace plimox {

// The chosen engine's own searches, from a point where the match position is
// 0 (backwards: where the next byte is examined afresh).
std::int32_t EngineNextOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int32_t start);
std::int32_t EnginePreviousOccurrenceStart(ByteSpan source, ByteSpan separator, std::int32_t end);

// NextOccurrenceEnd and PreviousOccurrenceStart (separator_scan.h). A near
// occurrence of a separator of two bytes or more is found by the byte loop
// before any engine is asked. A one-byte separator's near byte is found
// here a word (on 32-bit x86, a vector) at a time (ProbeByteForward), and
// an empty field (two separators side by side, as in ",,") by its first
// byte; past the probe, the engine's vectors find it sooner than the byte
// loop.
PLIMOX_FRONT_TARGET PLIMOX_STEP_INLINE std::int32_t NearestOccurrenceEnd(ByteSpan source, ByteSpan separator,
                                                                         std::int32_t start) {
  if (separator.length == 1) {
    if (start >= source.length) {
      return kNoOccurrence;  // the last field, after a separator at the end
    }
    if (source.data[start] == separator.data[0]) {
      return start + 1;
    }
    std::int32_t resume = start + 1;
    const std::int32_t near =
        scan_kernel::ProbeByteForward(scan_kernel::BytesOf(source.data), source.length,
                                      static_cast<unsigned char>(separator.data[0]), resume, &resume);
    return near != kNoOccurrence ? near : EngineNextOccurrenceEnd(source, separator, resume);
  }
  std::int32_t resume = start;
  const std::int32_t near = scan_kernel::ProbeForward(
      scan_kernel::BytesOf(source.data), source.length, scan_kernel::BytesOf(separator.data), separator.length, start,
      &resume, scan_kernel::ProbeReach(separator.length), scan_kernel::kCrowdedReach);
  if (near != kNoOccurrence || resume == source.length) {
    return near;
  }
  return EngineNextOccurrenceEnd(source, separator, resume);
}

// A source shorter than kShortSource bytes is cut by the byte loop alone, in
// a function of its own: over so few bytes the front door's frame, its
// probe and its call into the engine cost more than the bytes do, and on
// x86-64 a field asked for past the last of a 7-byte source took 1.4 times
// the plain loop's time. A one-byte separator's source keeps the front door
// from two words: its probe passes a word a step (over 55 bytes, a field
// past the last took 0.36 of the plain loop's time, and 0.86 by the byte
// loop). On 32-bit x86 the front door already cost no more than the byte
// loop over such sources, and NthField by the byte loop alone took 1.03 to
// 1.15 times its time there: it is for 64-bit builds.
inline constexpr bool kShortPath = sizeof(void*) >= 8;
inline constexpr std::int32_t kShortSource = 64;
inline constexpr std::int32_t kShortSourceOneByte = 16;

PLIMOX_STEP_INLINE bool ShortSource(ByteSpan source, ByteSpan separator) {
  return source.length < (separator.length == 1 ? kShortSourceOneByte : kShortSource);
}

// The rule's byte loop from `start`, where the match position is 0: the end
// of the next occurrence, or kNoOccurrence.
PLIMOX_STEP_INLINE std::ptrdiff_t ShortNextEnd(const unsigned char* data, std::ptrdiff_t length,
                                               const unsigned char* sep, std::ptrdiff_t sepLength,
                                               std::ptrdiff_t start) {
  std::ptrdiff_t matched = 0;
  for (std::ptrdiff_t i = start; i < length; ++i) {
    if (scan_kernel::Step(data, sep, sepLength, i, matched)) {
      return i + 1;
    }
  }
  return kNoOccurrence;
}

PLIMOX_FRONT_TARGET PLIMOX_STEP_INLINE std::int32_t NearestOccurrenceStart(ByteSpan source, ByteSpan separator,
                                                                           std::int32_t end) {
  if (separator.length == 1) {
    if (source.data[end - 1] == separator.data[0]) {
      return end - 1;
    }
    std::int32_t resume = end - 1;
    const std::int32_t near = scan_kernel::ProbeByteBackward(
        scan_kernel::BytesOf(source.data), static_cast<unsigned char>(separator.data[0]), resume, &resume);
    return near != kNoOccurrence ? near : EnginePreviousOccurrenceStart(source, separator, resume);
  }
  std::int32_t resume = end - 1;
  const std::int32_t near = scan_kernel::ProbeBackward(
      scan_kernel::BytesOf(source.data), scan_kernel::BytesOf(separator.data), separator.length, end, &resume,
      scan_kernel::ProbeReach(separator.length), scan_kernel::kCrowdedReach);
  if (near != kNoOccurrence || resume < 0) {
    return near;
  }
  return EnginePreviousOccurrenceStart(source, separator, resume + 1);
}

}  // namespace plimox
