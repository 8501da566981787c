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

// A search a field, each ending where it finds, so that each byte costs one
// taken branch whether it matches or not: one pass that kept the field as it
// went took three a matching byte, and over text crowded with the
// separator's bytes 1.2 to 1.5 times the plain loop's time. On a line of its
// own, so that its loop keeps its place in the line: inline where the code
// around it put it, a loop that straddled two lines made the same fields
// take 1.25 times as long.
template <FieldBuilder build>
[[gnu::aligned(64)]] PLIMOX_STEP_NOINLINE HostString ShortNthField(HostString inSource, ByteSpan source,
                                                                   ByteSpan separator, std::int32_t inFieldNumber) {
  // Pointer-wide, as the engines count: no sign extension a byte.
  const auto* const data = scan_kernel::BytesOf(source.data);
  const auto* const sep = scan_kernel::BytesOf(separator.data);
  const std::ptrdiff_t length = source.length;
  const std::ptrdiff_t sepLength = separator.length;
  std::ptrdiff_t fieldStart = 0;
  std::ptrdiff_t fieldEnd = length;
  // A source shorter than its separator is one field.
  if (length >= sepLength) {
    for (std::int32_t toGo = inFieldNumber;; --toGo) {
      const std::ptrdiff_t end = ShortNextEnd(data, length, sep, sepLength, fieldStart);
      if (end == kNoOccurrence) {
        if (toGo > 1) {
          return EmptyResult();  // fewer fields than asked for
        }
        break;
      }
      if (toGo == 1) {
        fieldEnd = end - sepLength;
        break;
      }
      fieldStart = end;
    }
  } else if (inFieldNumber > 1) {
    return EmptyResult();
  }
  const std::uint32_t encoding = GetStringEncoding(inSource);
  return build({source.data + fieldStart, static_cast<std::int32_t>(fieldEnd - fieldStart)}, encoding);
}

// Any other source: a near field by the front door, one further on by the
// engine's search by number.
template <FieldBuilder build>
PLIMOX_FRONT_TARGET PLIMOX_STEP_INLINE HostString GeneralNthField(HostString inSource, ByteSpan source,
                                                                  ByteSpan separator, std::int32_t inFieldNumber) {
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

// Out of line where ShortNthField is taken, as it is, so that the method
// itself only chooses between them and makes no frame of its own.
template <FieldBuilder build>
PLIMOX_FRONT_TARGET PLIMOX_STEP_NOINLINE HostString LongNthField(HostString inSource, ByteSpan source,
                                                                 ByteSpan separator, std::int32_t inFieldNumber) {
  return GeneralNthField<build>(inSource, source, separator, inFieldNumber);
}

template <FieldBuilder build>
PLIMOX_FRONT_TARGET PLIMOX_STEP_INLINE HostString NthField(HostString inSource, HostString inSeparator,
                                                           std::int32_t inFieldNumber) {
  const ByteSpan source = SpanOf(inSource);
  const ByteSpan separator = SpanOf(inSeparator);
  if (source.length <= 0 || separator.length <= 0 || inFieldNumber <= 0) {
    return EmptyResult();
  }
  if constexpr (kShortPath) {
    return ShortSource(source, separator) ? ShortNthField<build>(inSource, source, separator, inFieldNumber)
                                          : LongNthField<build>(inSource, source, separator, inFieldNumber);
  } else {
    return GeneralNthField<build>(inSource, source, separator, inFieldNumber);
  }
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
