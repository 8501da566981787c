#include "text/builders.h"

#include "host/host_services.h"

namespace plimox {

ByteSpan TrimSpaces(ByteSpan span) {
  // Both passes test the length first, so they look only inside the span and a
  // length of 0 or less goes through untouched.
  while (span.length > 0 && span.data[0] == ' ') {
    ++span.data;
    --span.length;
  }
  while (span.length > 0 && span.data[span.length - 1] == ' ') {
    --span.length;
  }
  return span;
}

HostString MakeString(ByteSpan span) { return BuildString(span.data, span.length); }

HostString MakeTrimmedString(ByteSpan span) { return MakeString(TrimSpaces(span)); }

HostString MakeTrimmedStringWithEncoding(ByteSpan span, std::uint32_t encoding) {
  return MakeStringWithEncoding(TrimSpaces(span), encoding);
}

HostString EmptyResult() { return BuildString(&kEmptyText[0], 0); }

}  // namespace plimox
