#include "host/byte_span.h"

namespace plimox {

const char* TextOf(HostString str) { return str != nullptr ? str->buffer + 1 : &kEmptyText[0]; }

std::int32_t LengthOf(HostString str) {
  // On 64-bit hosts the word is wider; the Integer the host means is its low
  // 32 bits. A length that reads negative counts as empty everywhere.
  return str != nullptr ? static_cast<std::int32_t>(str->length) : 0;
}

ByteSpan SpanOf(HostString str) { return {TextOf(str), LengthOf(str)}; }

}  // namespace plimox
