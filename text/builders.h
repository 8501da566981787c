// Result builders: every string the module hands back is made here, by one
// REALBuildString call straight from the caller's bytes. The module copies no
// byte and allocates nothing itself.
#pragma once

#include <cstdint>

#include "host/byte_span.h"
#include "host/host_services.h"
#include "host/plugin_abi.h"

namespace plimox {

// TrimSpaces: drops leading, then trailing 0x20 bytes, and only those. A span
// of spaces only ends with length 0 just past its last byte; a length of 0 or
// less comes out unchanged. Example: "  a b " gives "a b".
ByteSpan TrimSpaces(ByteSpan span);

// MakeString: a new string with the span's bytes and the host's tag for a
// freshly built string. Returns what the host returns, null included.
HostString MakeString(ByteSpan span);

// MakeStringWithEncoding: MakeString, then the tag set on whatever handle the
// build gave, null included. Inline: a walk over short fields makes one a
// call, and the call into it cost up to a tenth of the walk.
inline HostString MakeStringWithEncoding(ByteSpan span, std::uint32_t encoding) {
  HostString built = BuildString(span.data, span.length);
  SetStringEncoding(built, encoding);
  return built;
}

// The trimmed forms: TrimSpaces first, no host call before it.
HostString MakeTrimmedString(ByteSpan span);
HostString MakeTrimmedStringWithEncoding(ByteSpan span, std::uint32_t encoding);

// EmptyResult: the answer to a request that names nothing, an empty string on
// which no tag is set. One host call: REALBuildString over zero bytes.
HostString EmptyResult();

}  // namespace plimox
