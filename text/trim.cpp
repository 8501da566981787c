#include "host/byte_span.h"
#include "host/host_services.h"
#include "text/builders.h"
#include "text/text_methods.h"

namespace plimox {

HostString Plimox_Trim(HostString inSource) {
  // The tag is asked for first, with the handle exactly as given, null too.
  const std::uint32_t encoding = GetStringEncoding(inSource);
  return MakeTrimmedStringWithEncoding(SpanOf(inSource), encoding);
}

}  // namespace plimox
