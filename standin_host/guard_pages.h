// GuardedPages: a text laid out in pages of its own, between two no-access
// pages, so a read one byte outside it faults in every build, uninstrumented
// ones included. The stand-in host keeps guarded strings in them; a test of a
// scan engine can place a source in them the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace standin {

// Where the text meets an inaccessible page exactly. Pages are whole, so only
// one end of a text of any length can touch its guard: the other end has the
// rest of its page between it and the guard.
enum class GuardSide : std::uint8_t {
  // The byte after the text's last byte is the first byte of a no-access
  // page: a read one past the end faults.
  AfterText,
  // The byte before the text and everything before it are no-access: a read
  // one before the text faults.
  BeforeText,
};

class GuardedPages {
 public:
  GuardedPages() = default;
  // Pages for `bytes`, copied in, with the unused rest of the data pages
  // filled with 0xCC. Aborts the process if the OS refuses the pages.
  GuardedPages(std::string_view bytes, GuardSide side);
  GuardedPages(GuardedPages&& other) noexcept;
  GuardedPages& operator=(GuardedPages&& other) noexcept;
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;
  ~GuardedPages() { Reset(); }

  // The first text byte, writable; null once reset. The byte before it is
  // writable only with GuardSide::AfterText.
  [[nodiscard]] char* text() const { return text_; }
  // Gives the pages back: a later read of the text faults.
  void Reset();

 private:
  char* pages_ = nullptr;
  std::size_t size_ = 0;
  char* text_ = nullptr;
};

}  // namespace standin
