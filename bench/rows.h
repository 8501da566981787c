// The rows of a case: each field method the module registers, timed beside
// the plain loop's method of the same name (the row's baseline, named
// "<row>_plain"), then the yardsticks: the memmem loop (Linux), each scan
// engine of this processor counting directly, the find split and the
// read-only pass.
//   CountFields      Plimox_CountFields over the whole source
//   NthField_last    Plimox_NthField of the last field
//   NthField_middle  Plimox_NthField of the middle field
//   BackField_one    one Plimox_BackField call from -1
//   NextField_walk   a whole walk, field by field, from 0
//   BackField_walk   a whole walk from -1
// A large case has the first two only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/cases.h"

namespace bench {

struct Row {
  std::string what;
  // For a module row, the row whose time its multiple divides; empty for a
  // baseline.
  std::string baseline;
  std::function<std::uint64_t()> run;
};

std::vector<Row> RowsOf(const Case& c);

// The answers checked before any timing: every module method's (the count;
// the field's bytes; the offsets and bytes of every field of a walk) and
// every engine's count, each against the plain loop's. One message per
// disagreement; none when all agree.
std::vector<std::string> CheckCase(const Case& c);

}  // namespace bench
