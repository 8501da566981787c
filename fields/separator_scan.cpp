#include "fields/separator_scan.h"

namespace plimox {
namespace {

unsigned char ByteOf(const char* text, std::int32_t index) { return static_cast<unsigned char>(text[index]); }

}  // namespace

std::int32_t NextOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int32_t start) {
  std::int32_t matched = 0;  // always below separator.length between steps
  for (std::int32_t i = start; i < source.length; ++i) {
    if (ByteOf(source.data, i) == ByteOf(separator.data, matched)) {
      if (++matched == separator.length) {
        return i + 1;
      }
    } else {
      matched = 0;
    }
  }
  return kNoOccurrence;
}

std::int32_t PreviousOccurrenceStart(ByteSpan source, ByteSpan separator, std::int32_t end) {
  std::int32_t matchIndex = separator.length - 1;  // never below 0 between steps
  for (std::int32_t i = end - 1; i >= 0; --i) {
    if (ByteOf(source.data, i) == ByteOf(separator.data, matchIndex)) {
      if (--matchIndex < 0) {
        return i;
      }
    } else {
      matchIndex = separator.length - 1;
    }
  }
  return kNoOccurrence;
}

std::int64_t CountOccurrences(ByteSpan source, ByteSpan separator) {
  std::int64_t count = 0;
  for (std::int32_t at = 0; (at = NextOccurrenceEnd(source, separator, at)) != kNoOccurrence;) {
    ++count;
  }
  return count;
}

}  // namespace plimox
