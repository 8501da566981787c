// How common each byte value is in the text people cut into fields: a fixed
// guess, not a measurement of the source at hand. The vector scan looks for a
// separator by two of its bytes at once, and picks the two this table calls
// rarest, so that ordinary text seldom holds both at the right distance.
// A poor guess costs only speed: every candidate is still checked in full.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace plimox {

namespace byte_rank_detail {

// From the most common down: the space, lower-case letters by English
// frequency, the usual punctuation of records and lines, digits, then
// upper-case letters. Every byte not listed is rarer than all of these.
inline constexpr std::string_view kCommonFirst =
    " etaoinsrhldcumfpgwybvkxjqz,.-\n\r0123456789ETAOINSRHLDCUMFPGWYBVKXJQZ\t=:;/\"'_()[]<>|*#+&@!?%$~^{}\\`";

constexpr std::array<std::uint8_t, 256> MakeRanks() {
  std::array<std::uint8_t, 256> ranks{};
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    ranks[i] = 0;  // unlisted bytes share the rarest rank
  }
  // 0x00 and 0xFF fill padding and binary records: common, but not text.
  ranks[0x00] = 1;
  ranks[0xFF] = 1;
  for (std::size_t i = 0; i < kCommonFirst.size(); ++i) {
    ranks[static_cast<unsigned char>(kCommonFirst[i])] = static_cast<std::uint8_t>(255 - i);
  }
  return ranks;
}

}  // namespace byte_rank_detail

// kByteRank[b]: higher is more common.
inline constexpr std::array<std::uint8_t, 256> kByteRank = byte_rank_detail::MakeRanks();

}  // namespace plimox
