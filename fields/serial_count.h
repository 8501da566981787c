// The reference engine's count loop, inline: the front door runs it in place
// over a source of a few bytes, where a call would cost about what the bytes
// do, and SerialCount (serial_count.cpp) is the same loop compiled once,
// apart, for every longer source the byte loop takes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/byte_span.h"

namespace plimox {

// One pass that counts as it goes, not a search restarted after each
// occurrence: over dense separators the restarts cost more than the bytes.
// Indexes are pointer-wide, so that a 64-bit build reads each byte without
// sign-extending a 32-bit index first; so is the count, as there are no more
// occurrences than bytes: a 64-bit count on a 32-bit build takes two
// registers, and the loop then kept the source's end on the stack, at 1.6 to
// 1.9 times the plain loop's time.
inline std::int64_t CountByteByByte(ByteSpan source, ByteSpan separator) {
  const std::ptrdiff_t length = source.length;
  const std::ptrdiff_t sepLength = separator.length;
  std::ptrdiff_t found = 0;
  std::ptrdiff_t matched = 0;  // always below sepLength between steps
  for (std::ptrdiff_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(source.data[i]) != static_cast<unsigned char>(separator.data[matched])) {
      matched = 0;
    } else if (++matched == sepLength) {
      matched = 0;
      ++found;
    }
  }
  return found;
}

}  // namespace plimox
