/*
 * Gives a text a mapping of its own with a no-access page on either side. The constructor does the
 * work in a fixed order: size and map the pages, fill the middle, protect the two outer pages,
 * then copy the text into the middle, which stays writable. The small helpers hide the Windows and
 * POSIX calls, and a refused mapping or protection aborts the process. An object owns its mapping
 * alone: a move empties the source, and Reset may be repeated because it nulls what it gave back.
 */
#include "standin_host/guard_pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace standin {
namespace {

// The unused rest of the data pages.
constexpr char kSlack = '\xCC';

[[noreturn]] void OutOfPages(const char* what) {
  (void)std::fputs("stand-in host: ", stderr);
  (void)std::fputs(what, stderr);
  (void)std::fputs(" failed for a guarded string\n", stderr);
  std::abort();
}

std::size_t PageSize() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

char* MapPages(std::size_t size) {
#if defined(_WIN32)
  void* pages = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) {
    OutOfPages("VirtualAlloc");
  }
#else
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) {
    OutOfPages("mmap");
  }
#endif
  return static_cast<char*>(pages);
}

void ProtectNone(char* at, std::size_t size) {
#if defined(_WIN32)
  DWORD previous = 0;
  if (VirtualProtect(at, size, PAGE_NOACCESS, &previous) == 0) {
    OutOfPages("VirtualProtect");
  }
#else
  if (mprotect(at, size, PROT_NONE) != 0) {
    OutOfPages("mprotect");
  }
#endif
}

void UnmapPages(char* at, std::size_t size) {
#if defined(_WIN32)
  (void)size;
  // MEM_RELEASE demands a size of zero and the base address of the reservation, so the whole
  // mapping goes at once.
  VirtualFree(at, 0, MEM_RELEASE);
#else
  munmap(at, size);
#endif
}

}  // namespace

// The layout is [no access][data pages][no access]. AfterText ends the text
// exactly where the rear guard starts, and keeps one byte before the text on
// the data pages; BeforeText starts it on the first data page, so the byte
// before it is the front guard's last.
GuardedPages::GuardedPages(std::string_view bytes, GuardSide side) {
  const std::size_t page = PageSize();
  const std::size_t length = bytes.size();
  const bool after = side == GuardSide::AfterText;
  // AfterText needs one byte before the text; BeforeText needs at least one byte so that an empty
  // text still gets a data page. With 4096-byte pages, a 4096-byte text takes two data pages for
  // AfterText and one for BeforeText.
  const std::size_t held = after ? length + 1 : (length > 0 ? length : 1);
  const std::size_t dataPages = (held + page - 1) / page;
  size_ = (dataPages + 2) * page;
  pages_ = MapPages(size_);
  char* data = pages_ + page;
  char* rearGuard = data + dataPages * page;
  std::memset(data, kSlack, dataPages * page);
  ProtectNone(pages_, page);
  ProtectNone(rearGuard, page);
  text_ = after ? rearGuard - length : data;
  if (length > 0) {
    std::memcpy(text_, bytes.data(), length);
  }
}

GuardedPages::GuardedPages(GuardedPages&& other) noexcept
    : pages_(std::exchange(other.pages_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      text_(std::exchange(other.text_, nullptr)) {}

GuardedPages& GuardedPages::operator=(GuardedPages&& other) noexcept {
  if (this != &other) {
    // The old mapping must go first, or overwriting pages_ would leak it.
    Reset();
    pages_ = std::exchange(other.pages_, nullptr);
    size_ = std::exchange(other.size_, 0);
    text_ = std::exchange(other.text_, nullptr);
  }
  return *this;
}

void GuardedPages::Reset() {
  if (pages_ != nullptr) {
    UnmapPages(pages_, size_);
  }
  pages_ = nullptr;
  size_ = 0;
  text_ = nullptr;
}

}  // namespace standin
