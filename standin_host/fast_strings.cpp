#include "standin_host/fast_strings.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <new>

#include "standin_host/standin_host.h"
#include "standin_host/string_bytes.h"

namespace standin {
namespace {

// Small blocks go back to a free list of their size instead of to the heap,
// and the next string of that size takes one from it. A benchmark row makes
// and drops one field after another, and what that cost from the heap hung on
// how the rows before had left it: under Wine the same 16-byte field cost 50
// ns in one process and 80 in the next, so the module's walk and the plain
// loop's came out 1.5x apart either way round. The fast mode serves one
// thread, as its reference counts do.
constexpr std::size_t kBlockStep = 16;
constexpr std::size_t kPooledSizes = 16;  // blocks of up to 256 bytes

std::size_t BlockSize(std::size_t length) { return sizeof(HostStringRecord) + length + 2; }

std::size_t SizeClass(std::size_t blockSize) { return (blockSize - 1) / kBlockStep; }

struct FreeBlock {
  FreeBlock* next;
};
std::array<FreeBlock*, kPooledSizes> gFreeBlocks{};

void* TakeBlock(std::size_t blockSize) {
  const std::size_t size = SizeClass(blockSize);
  if (size >= kPooledSizes) {
    return ::operator new(blockSize);
  }
  if (FreeBlock* block = gFreeBlocks[size]) {
    gFreeBlocks[size] = block->next;
    return block;
  }
  return ::operator new((size + 1) * kBlockStep);
}

void GiveBlock(void* block, std::size_t blockSize) {
  const std::size_t size = SizeClass(blockSize);
  if (size >= kPooledSizes) {
    ::operator delete(block);
    return;
  }
  gFreeBlocks[size] = new (block) FreeBlock{gFreeBlocks[size]};
}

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
  void* block = TakeBlock(BlockSize(length));
  char* buffer = static_cast<char*>(block) + sizeof(HostStringRecord);
  buffer[0] = kBufferLead;
  if (length > 0) {
    std::memcpy(buffer + 1, bytes.data(), length);
  }
  buffer[length + 1] = '\0';
  return new (block) HostStringRecord{1, buffer, tag, static_cast<std::intptr_t>(length)};
}

void DropFastString(HostString str) {
  if (str != nullptr && --str->hostWord0 == 0) {
    GiveBlock(str, BlockSize(static_cast<std::size_t>(str->length)));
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
