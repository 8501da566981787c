// SeparatorScan: the one rule by which every field method finds separators.
//
// Bytes are compared one at a time against the separator byte at the match
// position. A byte that differs resets the match and is not tried again, so a
// failed partial match consumes its failing byte: this is not a substring
// search. "aab" with "ab" holds no occurrence (one field); "aabab" holds one,
// at index 3 (two fields). After an occurrence matching starts afresh, so
// occurrences never overlap: "aaaa" holds two of "aa".
//
// The rule has several engines that give identical answers: the plain byte
// loop (`serial`, the reference and the fallback everywhere) and vector
// engines that look for whole separators many bytes at a time (`sse2` on
// every x86 build, `avx2` where the processor has it, `neon` on 64-bit ARM).
// The functions below run the engine chosen for this processor; the choice is
// made once, at the first scan. A search for the nearest occurrence first
// tries a few bytes one at a time, before any engine.
//
// All indexes are 0-based. Nothing here calls the host, allocates or writes.
// A vector engine loads whole vectors and samples whole 256-byte chunks, so it
// may load bytes past the point where a scan stops (or, backwards, before
// it); no answer depends on them, and no load reaches outside the source.
#pragma once

#include <cstdint>
#include <span>

#include "host/byte_span.h"

namespace plimox {

inline constexpr std::int32_t kNoOccurrence = -1;

// NextOccurrenceEnd: the forward scan from `start` (0 <= start <=
// source.length) with the match position 0: the index just past the last byte
// of the first occurrence, or kNoOccurrence when the source ends first.
// `separator.length` must be at least 1 here and below.
std::int32_t NextOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int32_t start);

// NthOccurrenceEnd: the forward scan from index 0 run over `count` (>= 1)
// occurrences: the index just past the last byte of the count-th one, or
// kNoOccurrence when the source holds fewer. The same occurrences as
// NextOccurrenceEnd called again from each end, in one pass.
std::int32_t NthOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int64_t count);

// PreviousOccurrenceStart: the backward form: bytes from `end - 1` down to 0
// (1 <= end <= source.length) are compared with the separator from its last
// byte. Gives the index of the first byte of the occurrence found, or
// kNoOccurrence. "abb" with "ab" holds none backwards, mirroring the forward
// blind spot.
std::int32_t PreviousOccurrenceStart(ByteSpan source, ByteSpan separator, std::int32_t end);

// CountOccurrences: every forward occurrence in the whole source, counted. 64
// bits wide, since a source of 2^31 - 1 one-byte separators has that many.
std::int64_t CountOccurrences(ByteSpan source, ByteSpan separator);

// ScanEngine: one implementation of the rule, as plain function pointers with
// the contracts above.
struct ScanEngine {
  const char* name;
  std::int32_t (*nextOccurrenceEnd)(ByteSpan source, ByteSpan separator, std::int32_t start);
  std::int32_t (*nthOccurrenceEnd)(ByteSpan source, ByteSpan separator, std::int64_t count);
  std::int32_t (*previousOccurrenceStart)(ByteSpan source, ByteSpan separator, std::int32_t end);
  std::int64_t (*countOccurrences)(ByteSpan source, ByteSpan separator);
};

// ScanEnginesHere: every engine this processor can run, the reference first
// and the one the functions above use last.
std::span<const ScanEngine* const> ScanEnginesHere();

// ChosenScanEngine: the engine the functions above run (choosing it now if no
// scan has yet).
const ScanEngine& ChosenScanEngine();

}  // namespace plimox
