// Every scan engine this processor runs against the serial reference, on one
// source and separator: the check each fuzz target adds to its own, since the
// module runs only the engine it chose.
#pragma once

#include <cstdint>
#include <string_view>

namespace plimox_fuzz {

// Compares every engine with the reference: the count, the n-th occurrence
// for n near `number` and at the ends of the count, forward from each start
// and backward from each end (a sample of them on long sources). The source is
// copied into a buffer of exactly its size, so a read past either end is a
// sanitizer report. Aborts with a report on any difference.
void CheckEngines(std::string_view source, std::string_view separator, std::int32_t number);

}  // namespace plimox_fuzz
