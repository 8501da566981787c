// Every scan engine against the serial reference on long, structured
// sources that a few input bytes describe: long runs of separator bytes,
// periodic prefixes, dense and sparse separators, in any order, so a source of
// up to 64 KiB whose kind changes along the way comes from a short input.
//
//   byte 0     the separator's length (at least 1), then bytes 1-4 a number
//              (little-endian) that picks the occurrence and the positions
//              compared most closely; then the separator's bytes
//   the rest   pairs (op, n), each appending a piece to the source:
//     op & 7   0: the next n % 32 + 1 input bytes, as they are
//              1: a run of the separator's byte at (op >> 3) % length,
//                 (n + 1) << (op >> 3 & 7) bytes long
//              2: the separator n % 16 + 1 times
//              3: its first (op >> 3) % length + 1 bytes, n + 1 times
//              4: a run of a byte the separator lacks, as long as in 1
//              5: the separator without its last byte
//              6, 7: (n + 1) * ((op >> 3) + 1) bytes drawn from the
//                 separator's own bytes
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/engine_check.h"

namespace {

constexpr std::size_t kLongest = std::size_t{64} * 1024;

char AbsentByte(const std::string& separator) {
  for (int byte = 'x';; byte = (byte + 1) & 0xFF) {
    if (separator.find(static_cast<char>(byte)) == std::string::npos) {
      return static_cast<char>(byte);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) {
    return 0;
  }
  std::size_t at = 5;
  const std::size_t wanted = data[0] == 0 ? 1 : data[0];
  const std::size_t length = wanted < size - at ? wanted : size - at;
  const auto* bytes = reinterpret_cast<const char*>(data);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  const std::string separator(bytes + at, length);
  at += length;
  const auto number = static_cast<std::int32_t>(data[1] | (std::uint32_t{data[2]} << 8) |
                                                (std::uint32_t{data[3]} << 16) | (std::uint32_t{data[4]} << 24));
  std::string source;
  auto draw = static_cast<std::uint32_t>(number);
  while (at + 1 < size && source.size() < kLongest) {
    const unsigned op = data[at];
    const unsigned n = data[at + 1];
    at += 2;
    const unsigned high = op >> 3;
    const std::size_t run = static_cast<std::size_t>(n + 1) << (high & 7);
    switch (op & 7) {
      case 0: {
        const std::size_t take = n % 32 + 1 < size - at ? n % 32 + 1 : size - at;
        source.append(bytes + at, take);
        at += take;
        break;
      }
      case 1:
        source.append(run, separator[high % separator.size()]);
        break;
      case 2:
        for (unsigned i = 0; i <= n % 16; ++i) {
          source += separator;
        }
        break;
      case 3:
        for (unsigned i = 0; i <= n; ++i) {
          source.append(separator, 0, high % separator.size() + 1);
        }
        break;
      case 4:
        source.append(run, AbsentByte(separator));
        break;
      case 5:
        source.append(separator, 0, separator.size() - 1);
        break;
      default:
        for (std::size_t i = 0; i < static_cast<std::size_t>(n + 1) * (high + 1); ++i) {
          draw = draw * 1103515245U + 12345U;
          source += separator[(draw >> 16) % separator.size()];
        }
        break;
    }
  }
  if (source.size() > kLongest) {
    source.resize(kLongest);
  }
  plimox_fuzz::CheckEngines(source, separator, number);
  return 0;
}
