// The yardsticks beside the plain loop, each on the same bytes:
//   MemmemCount   glibc's memmem counting the separator as a substring,
//                 non-overlapping, moving past each hit (Linux only)
//   MemchrLoopCount  memchr to the separator's first byte, then the rule
//   FindSplitCount   std::string_view::find, each field copied into a host string
//   ReadOnly      a pass that only reads the buffer, with the widest loads
//                 this processor has: the memory ceiling
#pragma once

#include <cstdint>
#include <string_view>

namespace bench {

#if defined(__GLIBC__)
inline constexpr bool kHaveMemmem = true;
#else
inline constexpr bool kHaveMemmem = false;
#endif

std::int64_t MemmemCount(std::string_view text, std::string_view sep);
std::int64_t MemchrLoopCount(std::string_view text, std::string_view sep);
std::int64_t FindSplitCount(std::string_view text, std::string_view sep);
std::uint32_t ReadOnly(std::string_view text);

}  // namespace bench
