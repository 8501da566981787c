#include "fields/field_methods.h"
#include "fields/scan_front.h"
#include "host/byte_span.h"
#include "host/host_services.h"
#include "text/builders.h"

namespace plimox {
namespace {

// A template over its builder, as the walks are: the builder is then called
// directly, not through a pointer.
using FieldBuilder = HostString (*)(ByteSpan, std::uint32_t);

// Up to this field number, the fields before are stepped over one occurrence
// at a time, as a walk steps: the byte loop finds a near occurrence before a
// scan by number would have made ready, and after each occurrence the rule
// starts again from a match position of 0, as from the start.
constexpr std::int32_t kSteppedFields = 4;

// The end of occurrence n (>= 1), or kNoOccurrence.
PLIMOX_FRONT_TARGET std::int32_t OccurrenceEnd(ByteSpan source, ByteSpan separator, std::int32_t n) {
  if (n >= kSteppedFields) {
    return NthOccurrenceEnd(source, separator, n);
  }
  std::int32_t end = 0;
  for (std::int32_t k = 0; k < n && end != kNoOccurrence; ++k) {
    end = NearestOccurrenceEnd(source, separator, end);
  }
  return end;
}

template <FieldBuilder build>
PLIMOX_FRONT_TARGET HostString NthField(HostString inSource, HostString inSeparator, std::int32_t inFieldNumber) {
  const ByteSpan source = SpanOf(inSource);
  const ByteSpan separator = SpanOf(inSeparator);
  if (source.length <= 0 || separator.length <= 0 || inFieldNumber <= 0) {
    return EmptyResult();
  }
  // Field n runs from the end of occurrence n - 1 (or the start) to the
  // first byte of the next occurrence (or the end of the source).
  std::int32_t fieldStart = 0;
  if (inFieldNumber > 1) {
    fieldStart = OccurrenceEnd(source, separator, inFieldNumber - 1);
    if (fieldStart == kNoOccurrence) {
      return EmptyResult();  // fewer fields than asked for
    }
  }
  const std::int32_t occurrenceEnd = NearestOccurrenceEnd(source, separator, fieldStart);
  const std::int32_t fieldEnd = occurrenceEnd != kNoOccurrence ? occurrenceEnd - separator.length : source.length;
  const std::uint32_t encoding = GetStringEncoding(inSource);
  return build({source.data + fieldStart, fieldEnd - fieldStart}, encoding);
}

}  // namespace

PLIMOX_FRONT_TARGET HostString Plimox_NthField(HostString inSource, HostString inSeparator,
                                               std::int32_t inFieldNumber) {
  return NthField<MakeStringWithEncoding>(inSource, inSeparator, inFieldNumber);
}

PLIMOX_FRONT_TARGET HostString Plimox_NthFieldWithTrim(HostString inSource, HostString inSeparator,
                                                       std::int32_t inFieldNumber) {
  return NthField<MakeTrimmedStringWithEncoding>(inSource, inSeparator, inFieldNumber);
}

}  // namespace plimox
