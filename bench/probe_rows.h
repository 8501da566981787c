// The probe's rows: each field method of the module timed beside the plain
// loop's method of the same name, one input at a time, the same kinds of
// call as the benchmark's rows (so a multiple means the same thing), and
// the answer check that comes before any timing.
//   CountFields      Plimox_CountFields over the whole source
//   NthField_first   Plimox_NthField of field 1
//   NthField_middle  of the middle field
//   NthField_last    of the last field
//   NthField_pick    of the field the input picks (its `pick`)
//   NthField_beyond  of the field after the last: a whole scan, EmptyResult
//   BackField_one    one Plimox_BackField call from -1
//   NextField_walk   a whole walk, field by field, from 0
//   BackField_walk   a whole walk from -1
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/harness.h"
#include "bench/probe_inputs.h"
#include "standin_host/standin_host.h"

namespace bench {

// An input as host strings in the benchmark's host, its source tagged, with
// the field count the NthField rows need.
struct ProbeSource {
  standin::Str text;
  standin::Str separator;
  std::string_view bytes;
  std::string_view sep;
  std::int32_t fields = 0;
  double pick = 0;
};
std::unique_ptr<ProbeSource> MakeProbeSource(const ProbeInput& in);

enum class ProbeRow : std::uint8_t {
  CountFields,
  NthFieldFirst,
  NthFieldMiddle,
  NthFieldLast,
  NthFieldPick,
  NthFieldBeyond,
  BackFieldOne,
  NextFieldWalk,
  BackFieldWalk,
};
inline constexpr std::size_t kProbeRowCount = 9;

const char* RowName(ProbeRow row);
ProbeRow RowAt(std::size_t i);

// The field number an NthField row asks for (0 for the other rows).
std::int32_t FieldNumberOf(ProbeRow row, const ProbeSource& s);

// One run of a row over `s` with the methods `m`; `s` must outlive it.
std::function<std::uint64_t()> RowBody(ProbeRow row, const FieldMethods& m, const ProbeSource& s);

// Every answer of the module's (the count; fields by many numbers; walks
// both ways; single calls from many offsets) and of every scan engine of
// this processor, each against the plain loop's. One message per
// disagreement; none when all agree.
std::vector<std::string> CheckProbeInput(const ProbeInput& in, const ProbeSource& s);

}  // namespace bench
