#include "host/byte_span.h"
#include "host/host_services.h"
#include "text/builders.h"
#include "text/text_methods.h"

namespace plimox {
namespace {

// The bytes a position may name. TextOf gives null a one-byte text (its
// terminating zero), so null has one readable byte; a string has its length.
std::int32_t ReadableLength(HostString str) { return str != nullptr ? LengthOf(str) : 1; }

bool InRange(HostString str, std::int32_t index) { return index >= 1 && index <= ReadableLength(str); }

// The byte at a 1-based position as 0 to 255, or 0 outside the range.
std::int32_t ByteAt(HostString str, std::int32_t index) {
  if (!InRange(str, index)) {
    return 0;
  }
  return static_cast<unsigned char>(TextOf(str)[index - 1]);
}

}  // namespace

std::int32_t Plimox_CompareByte(HostString inStr, std::int32_t inIndex1, std::int32_t inIndex2) {
  return ByteAt(inStr, inIndex1) - ByteAt(inStr, inIndex2);
}

std::int32_t Plimox_GetByte(HostString inStr, std::int32_t inIndex) { return ByteAt(inStr, inIndex); }

std::int32_t Plimox_GetByteUpper(HostString inStr, std::int32_t inIndex) {
  const std::int32_t byte = ByteAt(inStr, inIndex);
  return byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte;
}

std::int32_t Plimox_GetByteLower(HostString inStr, std::int32_t inIndex) {
  const std::int32_t byte = ByteAt(inStr, inIndex);
  return byte >= 'A' && byte <= 'Z' ? byte + 0x20 : byte;
}

HostString Plimox_GetChar(HostString inStr, std::int32_t inIndex) {
  if (!InRange(inStr, inIndex)) {
    return EmptyResult();
  }
  return MakeString({TextOf(inStr) + (inIndex - 1), 1});
}

}  // namespace plimox
