#include <cstdint>
#include <limits>

#include "fields/field_methods.h"
#include "fields/separator_scan.h"
#include "host/byte_span.h"

namespace plimox {

std::int32_t Plimox_CountFields(HostString inSource, HostString inSeparator) {
  const ByteSpan source = SpanOf(inSource);
  const ByteSpan separator = SpanOf(inSeparator);
  if (source.length <= 0 || separator.length <= 0) {
    return 0;
  }
  // Only a source of 2^31 - 1 one-byte separators reaches one past the
  // largest Integer; it answers the largest instead of wrapping negative.
  constexpr std::int64_t kMaxInteger = std::numeric_limits<std::int32_t>::max();
  const std::int64_t fields = CountOccurrences(source, separator) + 1;
  return static_cast<std::int32_t>(fields < kMaxInteger ? fields : kMaxInteger);
}

}  // namespace plimox
