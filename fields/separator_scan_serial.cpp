// The reference engine: the rule one byte at a time, as it reads. Its count
// is in serial_count.cpp.
#include "fields/scan_engines.h"

namespace plimox {
namespace {

// Indexes are pointer-wide, so that a 64-bit build reads each byte without
// sign-extending a 32-bit index first.
unsigned char ByteOf(const char* text, std::ptrdiff_t index) { return static_cast<unsigned char>(text[index]); }

std::int32_t NextOccurrenceEnd_serial(ByteSpan source, ByteSpan separator, std::int32_t start) {
  const std::ptrdiff_t length = source.length;
  const std::ptrdiff_t sepLength = separator.length;
  std::ptrdiff_t matched = 0;  // always below sepLength between steps
  for (std::ptrdiff_t i = start; i < length; ++i) {
    if (ByteOf(source.data, i) == ByteOf(separator.data, matched)) {
      if (++matched == sepLength) {
        return static_cast<std::int32_t>(i + 1);
      }
    } else {
      matched = 0;
    }
  }
  return kNoOccurrence;
}

std::int32_t PreviousOccurrenceStart_serial(ByteSpan source, ByteSpan separator, std::int32_t end) {
  const std::ptrdiff_t last = separator.length - 1;
  std::ptrdiff_t matchIndex = last;  // never below 0 between steps
  for (std::ptrdiff_t i = end - 1; i >= 0; --i) {
    if (ByteOf(source.data, i) == ByteOf(separator.data, matchIndex)) {
      if (--matchIndex < 0) {
        return static_cast<std::int32_t>(i);
      }
    } else {
      matchIndex = last;
    }
  }
  return kNoOccurrence;
}

}  // namespace

// The search by number is the same rule as two loops, one over bytes that
// begin no attempt and one along an attempt, each a single branch a byte.
// As one loop with the count of occurrences to go, the compilers kept that
// count or the length on the stack on 32-bit builds, or laid out the step
// that matches a byte with three taken branches: twice the count's time
// over a long rule line of dashes, on x86-64 as well.
std::int32_t SerialNthEnd(ByteSpan source, ByteSpan separator, std::int64_t count) {
  const std::ptrdiff_t length = source.length;
  if (count <= 0 || count > length) {
    return kNoOccurrence;  // no more occurrences than bytes
  }
  const std::ptrdiff_t sepLength = separator.length;
  const unsigned char first = ByteOf(separator.data, 0);
  auto toGo = static_cast<std::ptrdiff_t>(count);
  std::ptrdiff_t i = 0;
  while (true) {
    // Match position 0: only the separator's first byte begins an attempt.
    while (i < length && ByteOf(source.data, i) != first) {
      ++i;
    }
    if (i == length) {
      return kNoOccurrence;
    }
    // The attempt, to its end: a byte that differs fails it and is passed.
    std::ptrdiff_t matched = 1;
    for (++i; matched < sepLength && i < length && ByteOf(source.data, i) == ByteOf(separator.data, matched); ++i) {
      ++matched;
    }
    if (matched == sepLength) {
      if (--toGo == 0) {
        return static_cast<std::int32_t>(i);
      }
    } else if (i < length) {
      ++i;
    }
  }
}

const ScanEngine kScanSerial = {"serial", NextOccurrenceEnd_serial, SerialNthEnd, PreviousOccurrenceStart_serial,
                                SerialCount};

}  // namespace plimox
