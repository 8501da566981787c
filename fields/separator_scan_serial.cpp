// The reference engine: the rule one byte at a time, as it reads.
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

// One pass that counts as it goes, not a search restarted after each
// occurrence: over dense separators the restarts cost more than the bytes.
std::int64_t SerialScanFromStart(ByteSpan source, ByteSpan separator, std::int64_t limit, std::int32_t* lastEnd) {
  const std::ptrdiff_t length = source.length;
  const std::ptrdiff_t sepLength = separator.length;
  std::int64_t found = 0;
  if (found == limit) {
    return found;
  }
  std::ptrdiff_t matched = 0;  // always below sepLength between steps
  std::ptrdiff_t end = 0;
  for (std::ptrdiff_t i = 0; i < length; ++i) {
    if (ByteOf(source.data, i) != ByteOf(separator.data, matched)) {
      matched = 0;
    } else if (++matched == sepLength) {
      matched = 0;
      end = i + 1;
      if (++found == limit) {
        break;
      }
    }
  }
  if (found != 0) {
    *lastEnd = static_cast<std::int32_t>(end);
  }
  return found;
}

namespace {

std::int32_t NthOccurrenceEnd_serial(ByteSpan source, ByteSpan separator, std::int64_t count) {
  std::int32_t end = kNoOccurrence;
  return SerialScanFromStart(source, separator, count, &end) == count ? end : kNoOccurrence;
}

std::int64_t CountOccurrences_serial(ByteSpan source, ByteSpan separator) {
  std::int32_t end = kNoOccurrence;
  return SerialScanFromStart(source, separator, -1, &end);
}

}  // namespace

const ScanEngine kScanSerial = {"serial", NextOccurrenceEnd_serial, NthOccurrenceEnd_serial,
                                PreviousOccurrenceStart_serial, CountOccurrences_serial};

}  // namespace plimox
