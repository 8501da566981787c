// The registered methods of the byte-access and trimming group.
#pragma once

#include <cstdint>

#include "host/plugin_abi.h"

namespace plimox {

// Plimox_Trim(inSource As String) As String: a new string with the source's
// bytes less leading and trailing 0x20, tagged with the source's tag.
HostString Plimox_Trim(HostString inSource);

// Byte access by 1-based position. A position outside 1 to the length reads
// nothing: the integer methods give 0 for it (CompareByte counts it as the
// byte 0), Plimox_GetChar gives EmptyResult. A null string reads as the empty
// text's single zero byte, so position 1 of null gives 0, and for
// Plimox_GetChar a one-byte string holding 0x00.
std::int32_t Plimox_CompareByte(HostString inStr, std::int32_t inIndex1, std::int32_t inIndex2);
std::int32_t Plimox_GetByte(HostString inStr, std::int32_t inIndex);
std::int32_t Plimox_GetByteUpper(HostString inStr, std::int32_t inIndex);
std::int32_t Plimox_GetByteLower(HostString inStr, std::int32_t inIndex);
HostString Plimox_GetChar(HostString inStr, std::int32_t inIndex);

}  // namespace plimox
