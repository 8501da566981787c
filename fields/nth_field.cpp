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

template <FieldBuilder build>
HostString NthField(HostString inSource, HostString inSeparator, std::int32_t inFieldNumber) {
  const ByteSpan source = SpanOf(inSource);
  const ByteSpan separator = SpanOf(inSeparator);
  if (source.length <= 0 || separator.length <= 0 || inFieldNumber <= 0) {
    return EmptyResult();
  }
  // Field n runs from the end of occurrence n - 1 (or the start) to the
  // first byte of the next occurrence (or the end of the source).
  std::int32_t fieldStart = 0;
  if (inFieldNumber > 1) {
    fieldStart = NthOccurrenceEnd(source, separator, inFieldNumber - 1);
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

HostString Plimox_NthField(HostString inSource, HostString inSeparator, std::int32_t inFieldNumber) {
  return NthField<MakeStringWithEncoding>(inSource, inSeparator, inFieldNumber);
}

HostString Plimox_NthFieldWithTrim(HostString inSource, HostString inSeparator, std::int32_t inFieldNumber) {
  return NthField<MakeTrimmedStringWithEncoding>(inSource, inSeparator, inFieldNumber);
}

}  // namespace plimox
