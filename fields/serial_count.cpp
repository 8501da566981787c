// The reference engine's count, compiled apart: the build gives this file no
// link-time optimisation, and aligns its loops and the targets of its jumps
// to 64 bytes, so that the loop starts a cache line in every build. Inlined
// into its callers, the loop moved with each change to their code, and a
// copy that straddled a cache line took up to twice the time of one that did
// not: over a short source with a long separator, Windows x86 ran it at
// 0.85x of the plain loop's time in one build and 1.9x in the next, with the
// same loop. A source of a few bytes pays a call for it: 0.7 ns more over
// six bytes on x86-64.
#include <cstddef>

#include "fields/scan_engines.h"

namespace plimox {

// One pass that counts as it goes, not a search restarted after each
// occurrence: over dense separators the restarts cost more than the bytes.
// Indexes are pointer-wide, so that a 64-bit build reads each byte without
// sign-extending a 32-bit index first; so is the count, as there are no more
// occurrences than bytes: a 64-bit count on a 32-bit build takes two
// registers, and the loop then kept the source's end on the stack, at 1.6 to
// 1.9 times the plain loop's time.
std::int64_t SerialCount(ByteSpan source, ByteSpan separator) {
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
