#include "fields/field_methods.h"
#include "fields/scan_front.h"
#include "host/byte_span.h"
#include "host/host_services.h"
#include "text/builders.h"

namespace plimox {
namespace {

// The walks are templates over their builder and search inline for the
// nearest separator: each method's call into the module then runs straight
// through, since a walk over short fields pays for every call on the way.
using FieldBuilder = HostString (*)(ByteSpan, std::uint32_t);

// Stores a new field in the caller's variable. The old string is released
// first (null too); the source's bytes stay readable after that because the
// host holds by-value arguments for the whole call, even when the variable
// held the source itself.
template <FieldBuilder build>
PLIMOX_STEP_INLINE void StoreField(HostString inSource, ByteSpan field, HostString* outField) {
  UnlockString(*outField);
  const std::uint32_t encoding = GetStringEncoding(inSource);
  *outField = build(field, encoding);
}

void StoreEmptyResult(HostString* outField) {
  UnlockString(*outField);
  *outField = EmptyResult();
}

// The search a walk makes for the nearest occurrence: NearestOccurrenceEnd's
// contract forwards, NearestOccurrenceStart's backwards.
using NearestSearch = std::int32_t (*)(ByteSpan, ByteSpan, std::int32_t);

// Inlined as the compiler chooses, unlike BackField: forced, the 32-bit
// method's code changed, and a 64 KiB walk over runs of only a 16-byte
// separator took 1.09 to 1.15 times as long on Linux x86.
template <FieldBuilder build, NearestSearch search>
PLIMOX_FRONT_TARGET void NextField(HostString inSource, HostString inSeparator, HostString* outField,
                                   std::int32_t* ioOffset) {
  const ByteSpan source = SpanOf(inSource);
  const ByteSpan separator = SpanOf(inSeparator);
  const std::int32_t start = *ioOffset;
  // A negative offset would start the scan before the first byte: it names
  // nothing, like an offset past the end.
  if (source.length <= start || separator.length <= 0 || start < 0) {
    StoreEmptyResult(outField);
    return;
  }
  const std::int32_t occurrenceEnd = search(source, separator, start);
  const std::int32_t fieldEnd = occurrenceEnd != kNoOccurrence ? occurrenceEnd - separator.length : source.length;
  // Every byte examined moves the offset: past the occurrence, or to the end.
  *ioOffset = occurrenceEnd != kNoOccurrence ? occurrenceEnd : source.length;
  StoreField<build>(inSource, {source.data + start, fieldEnd - start}, outField);
}

template <FieldBuilder build, NearestSearch search>
PLIMOX_FRONT_TARGET PLIMOX_STEP_INLINE void BackField(HostString inSource, HostString inSeparator, HostString* outField,
                                                      std::int32_t* ioOffset) {
  const ByteSpan source = SpanOf(inSource);
  const ByteSpan separator = SpanOf(inSeparator);
  // A negative offset stands for the whole source, and the caller sees the
  // length even when the call then names nothing.
  if (*ioOffset < 0) {
    *ioOffset = source.length;
  }
  const std::int32_t end = *ioOffset;
  if (source.length <= 0 || separator.length <= 0 || end == 0 || end > source.length) {
    StoreEmptyResult(outField);
    return;
  }
  const std::int32_t occurrenceStart = search(source, separator, end);
  const std::int32_t fieldStart = occurrenceStart != kNoOccurrence ? occurrenceStart + separator.length : 0;
  // An occurrence found ends before `end`, so fieldStart <= end.
  *ioOffset = occurrenceStart != kNoOccurrence ? occurrenceStart : 0;
  StoreField<build>(inSource, {source.data + fieldStart, end - fieldStart}, outField);
}

// The rule's byte loop from `start`, where the match position is 0, for a
// short source (ShortWalkSource): no probe, no engine.
PLIMOX_STEP_INLINE std::int32_t ShortOccurrenceEnd(ByteSpan source, ByteSpan separator, std::int32_t start) {
  if (source.length - start < separator.length) {
    return kNoOccurrence;  // no room for one, and no byte to read
  }
  return static_cast<std::int32_t>(ShortNextEnd(scan_kernel::BytesOf(source.data), source.length,
                                                scan_kernel::BytesOf(separator.data), separator.length, start));
}

// The rule's backward byte loop from `end - 1`, where the next byte is
// examined afresh, for a short source: no probe, no engine.
PLIMOX_STEP_INLINE std::int32_t ShortPreviousStart(ByteSpan source, ByteSpan separator, std::int32_t end) {
  // Pointer-wide, as the engines count: no sign extension a byte.
  const auto* const data = scan_kernel::BytesOf(source.data);
  const auto* const sep = scan_kernel::BytesOf(separator.data);
  const std::ptrdiff_t last = separator.length - 1;
  if (end <= last) {
    return kNoOccurrence;  // no room for one, and no byte to read
  }
  std::ptrdiff_t index = last;
  for (std::ptrdiff_t i = end - 1; i >= 0; --i) {
    if (scan_kernel::StepBack(data, sep, last, i, index)) {
      return static_cast<std::int32_t>(i);
    }
  }
  return kNoOccurrence;
}

// A walk's call over a short source, in a function on a line of its own as
// the walks' methods are, so that its loop keeps its place in the line.
// Over 60 bytes crowded with '.', with "...", the front door's probe and the
// engine's near search made one BackField take 1.4 to 1.5 times the plain
// loop's time, and over 35 bytes with a 5-byte separator a NextField walk
// 1.25 times. A separator over kLongWordAttemptsAbove bytes keeps the front
// door, whose probe looks for its first (backwards: last) byte a word at a
// time: by the byte loop, BackField over 25 to 62 bytes with such
// separators took twice as long.
PLIMOX_STEP_INLINE bool ShortWalkSource(ByteSpan source, ByteSpan separator) {
  return ShortSource(source, separator) && separator.length <= scan_kernel::kLongWordAttemptsAbove;
}

template <FieldBuilder build>
[[gnu::aligned(64)]] PLIMOX_STEP_NOINLINE void ShortNextField(HostString inSource, HostString inSeparator,
                                                              HostString* outField, std::int32_t* ioOffset) {
  NextField<build, ShortOccurrenceEnd>(inSource, inSeparator, outField, ioOffset);
}

template <FieldBuilder build>
[[gnu::aligned(64)]] PLIMOX_STEP_NOINLINE void ShortBackField(HostString inSource, HostString inSeparator,
                                                              HostString* outField, std::int32_t* ioOffset) {
  BackField<build, ShortPreviousStart>(inSource, inSeparator, outField, ioOffset);
}

// A walk's call, as the methods take it.
using WalkCall = void (*)(HostString, HostString, HostString*, std::int32_t*);

// Any other source takes the front door, inline in the method as the
// walks' searches are: out of line behind the choice, every call paid for
// one more, and one BackField over 64 KiB took up to 2.5 ns more (up to
// 1.13 times as long).
template <WalkCall shortWalk, WalkCall frontDoorWalk>
PLIMOX_FRONT_TARGET PLIMOX_STEP_INLINE void ChosenWalk(HostString inSource, HostString inSeparator,
                                                       HostString* outField, std::int32_t* ioOffset) {
  if constexpr (kShortPath) {
    if (ShortWalkSource(SpanOf(inSource), SpanOf(inSeparator))) {
      shortWalk(inSource, inSeparator, outField, ioOffset);
      return;
    }
  }
  frontDoorWalk(inSource, inSeparator, outField, ioOffset);
}

}  // namespace

// The walks' two methods start on a 64-byte line, so that the loops inlined
// in them keep their place in the line whatever the rest of the module does:
// a byte loop that straddles two lines took up to twice its time.
[[gnu::aligned(64)]] PLIMOX_FRONT_TARGET void Plimox_NextField(HostString inSource, HostString inSeparator,
                                                               HostString* outField, std::int32_t* ioOffset) {
  ChosenWalk<ShortNextField<MakeStringWithEncoding>, NextField<MakeStringWithEncoding, NearestOccurrenceEnd>>(
      inSource, inSeparator, outField, ioOffset);
}

PLIMOX_FRONT_TARGET void Plimox_NextFieldWithTrim(HostString inSource, HostString inSeparator, HostString* outField,
                                                  std::int32_t* ioOffset) {
  ChosenWalk<ShortNextField<MakeTrimmedStringWithEncoding>,
             NextField<MakeTrimmedStringWithEncoding, NearestOccurrenceEnd>>(inSource, inSeparator, outField, ioOffset);
}

[[gnu::aligned(64)]] PLIMOX_FRONT_TARGET void Plimox_BackField(HostString inSource, HostString inSeparator,
                                                               HostString* outField, std::int32_t* ioOffset) {
  ChosenWalk<ShortBackField<MakeStringWithEncoding>, BackField<MakeStringWithEncoding, NearestOccurrenceStart>>(
      inSource, inSeparator, outField, ioOffset);
}

PLIMOX_FRONT_TARGET void Plimox_BackFieldWithTrim(HostString inSource, HostString inSeparator, HostString* outField,
                                                  std::int32_t* ioOffset) {
  ChosenWalk<ShortBackField<MakeTrimmedStringWithEncoding>,
             BackField<MakeTrimmedStringWithEncoding, NearestOccurrenceStart>>(inSource, inSeparator, outField,
                                                                               ioOffset);
}

}  // namespace plimox
