#include "fields/field_methods.h"
#include "fields/separator_scan.h"
#include "host/host_services.h"

namespace plimox {
namespace {

using FieldBuilder = HostString (*)(ByteSpan, std::uint32_t);

HostString NthField(HostString inSource, HostString inSeparator, std::int32_t inFieldNumber, FieldBuilder build) {
  const ByteSpan source = SpanOf(inSource);
  const ByteSpan separator = SpanOf(inSeparator);
  if (source.length <= 0 || separator.length <= 0 || inFieldNumber <= 0) {
    return EmptyResult();
  }
  std::int32_t fieldStart = 0;
  std::int32_t fieldsToGo = inFieldNumber;
  std::int32_t fieldEnd = source.length;  // the last field runs to the end
  for (;;) {
    const std::int32_t occurrenceEnd = NextOccurrenceEnd(source, separator, fieldStart);
    if (occurrenceEnd == kNoOccurrence) {
      if (fieldsToGo != 1) {
        return EmptyResult();  // fewer fields than asked for
      }
      break;
    }
    if (--fieldsToGo == 0) {
      fieldEnd = occurrenceEnd - separator.length;
      break;
    }
    fieldStart = occurrenceEnd;
  }
  const std::uint32_t encoding = GetStringEncoding(inSource);
  return build({source.data + fieldStart, fieldEnd - fieldStart}, encoding);
}

}  // namespace

HostString Plimox_NthField(HostString inSource, HostString inSeparator, std::int32_t inFieldNumber) {
  return NthField(inSource, inSeparator, inFieldNumber, MakeStringWithEncoding);
}

HostString Plimox_NthFieldWithTrim(HostString inSource, HostString inSeparator, std::int32_t inFieldNumber) {
  return NthField(inSource, inSeparator, inFieldNumber, MakeTrimmedStringWithEncoding);
}

}  // namespace plimox
