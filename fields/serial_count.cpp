// The reference engine's count, compiled apart: the build gives this file no
// link-time optimisation, and aligns its loops and the targets of its jumps
// to 64 bytes, so that the loop starts a cache line in every build. Inlined
// into its callers, the loop moved with each change to their code, and a
// copy that straddled a cache line took up to twice the time of one that did
// not: over a short source with a long separator, Windows x86 ran it at
// 0.85x of the plain loop's time in one build and 1.9x in the next, with the
// same loop.
#include "fields/serial_count.h"

#include "fields/scan_engines.h"

namespace plimox {

std::int64_t SerialCount(ByteSpan source, ByteSpan separator) { return CountByteByByte(source, separator); }

}  // namespace plimox
