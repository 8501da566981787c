/*
 * Provides the string services over reference-counted strings, without the tracking or locking of
 * a full host. Each string is a single heap block with the record first and its text right behind
 * it. A string starts with one reference, and dropping the last one frees record and text
 * together. FastEntry hands out the service functions by lookup in a constant table.
 */
#include "standin_host/fast_strings.h"

#include <array>
#include <cstring>
#include <new>

#include "standin_host/standin_host.h"
#include "standin_host/string_bytes.h"

namespace standin {
namespace {

HostString FastBuildString(const char* bytes, std::int32_t length) {
  // Null bytes or a length of zero or less build a real empty string with its own reference, not a
  // null handle.
  const std::size_t size = bytes != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0;
  return NewFastString({size > 0 ? bytes : "", size}, kFreshStringTag);
}

void FastUnlockString(HostString str) { DropFastString(str); }

std::uint32_t FastGetStringEncoding(HostString str) {
  return str != nullptr ? static_cast<std::uint32_t>(str->hostWord2) : kFreshStringTag;
}

void FastSetStringEncoding(HostString str, std::uint32_t encoding) {
  if (str != nullptr) {
    str->hostWord2 = encoding;
  }
}

// The resolver hands every service out as a plain data pointer; each row's
// cast checks the function against the service's type.
#define STANDIN_FAST_ROW(service, function) \
  { Service::service, reinterpret_cast<void*>(static_cast<service##Fn>(&(function))) }

struct FastRow {
  Service service;
  void* entry;
};
// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
const std::array<FastRow, 4> kFastRows = {{
    STANDIN_FAST_ROW(REALBuildString, FastBuildString),
    STANDIN_FAST_ROW(REALUnlockString, FastUnlockString),
    STANDIN_FAST_ROW(REALGetStringEncoding, FastGetStringEncoding),
    STANDIN_FAST_ROW(REALSetStringEncoding, FastSetStringEncoding),
}};
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
#undef STANDIN_FAST_ROW

}  // namespace

HostString NewFastString(std::string_view bytes, std::uint32_t tag) {
  const std::size_t length = bytes.size();
  // The two extra bytes are the lead byte and the closing zero: "abc" takes five, with its text at
  // buffer[1] to buffer[3] and the zero at buffer[4].
  void* block = ::operator new(sizeof(HostStringRecord) + length + 2);
  char* buffer = static_cast<char*>(block) + sizeof(HostStringRecord);
  buffer[0] = kBufferLead;
  // An empty view may carry a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (length > 0) {
    std::memcpy(buffer + 1, bytes.data(), length);
  }
  buffer[length + 1] = '\0';
  return new (block) HostStringRecord{1, buffer, tag, static_cast<std::intptr_t>(length)};
}

void DropFastString(HostString str) {
  // Null is ignored and uses no reference. The buffer lies inside the block, so it must not be
  // freed separately.
  if (str != nullptr && --str->hostWord0 == 0) {
    ::operator delete(static_cast<void*>(str));
  }
}

void* FastEntry(Service service) {
  for (const FastRow& row : kFastRows) {
    if (row.service == service) {
      return row.entry;
    }
  }
  // A service without a row yields null, which the module treats as a service the host lacks.
  return nullptr;
}

}  // namespace standin
