// The scan rule one byte at a time, shared by the module's front door
// (separator_scan.cpp) and the vector kernel (scan_kernel.h): the step
// itself, and the probes that look for a near occurrence before any engine
// is asked.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "fields/separator_scan.h"

// On 32-bit x86 the front door's one-byte probe takes one SSE2 vector (see
// ProbeVectorMarks), which every x86 processor the module runs on has: its
// SSE2 engine is chosen there without asking. The functions from each
// method down to the probe are built for SSE2 (PLIMOX_FRONT_TARGET), not the
// whole module: built so, the Windows x86 engines' code moved, and a count
// over fields of "\n-" repeated took 1.16 times as long.
#if defined(__i386__) && defined(__GNUC__)
#include <emmintrin.h>
#define PLIMOX_BYTE_PROBE_VECTOR 1
#define PLIMOX_FRONT_TARGET __attribute__((target("sse2")))
#else
#define PLIMOX_BYTE_PROBE_VECTOR 0
#define PLIMOX_FRONT_TARGET
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#define PLIMOX_STEP_INLINE __forceinline
#define PLIMOX_STEP_NOINLINE __declspec(noinline)
#else
#define PLIMOX_STEP_INLINE inline __attribute__((always_inline))
#define PLIMOX_STEP_NOINLINE __attribute__((noinline))
#endif

namespace plimox::scan_kernel {

// Bytes compare as unsigned values; char and unsigned char may alias each other.
inline const unsigned char* BytesOf(const char* text) {
  return reinterpret_cast<const unsigned char*>(text);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

// One step of the rule at byte i: true when it completes an occurrence. The
// probes below count in pointer-wide integers, which index without a sign
// extension per byte; everything else counts in 32 bits.
template <class Index>
PLIMOX_STEP_INLINE bool Step(const unsigned char* data, const unsigned char* sep, Index sepLength, Index i,
                             Index& matched) {
  if (data[i] == sep[matched]) {
    if (++matched == sepLength) {
      matched = 0;
      return true;
    }
  } else {
    matched = 0;
  }
  return false;
}

// The backward step at byte i, the match index at the separator byte the
// byte is compared with: true when it completes an occurrence (the index then
// starts afresh at the separator's last byte, `last`).
template <class Index>
PLIMOX_STEP_INLINE bool StepBack(const unsigned char* data, const unsigned char* sep, Index last, Index i,
                                 Index& index) {
  if (data[i] == sep[index]) {
    if (--index < 0) {
      index = last;
      return true;
    }
  } else {
    index = last;
  }
  return false;
}

// True for a separator of one byte value S times ("    ", "----"). Most
// separators differ at their second byte, which answers without the call to
// memcmp: a search that reaches the strategies asks up to three times, and
// over fields of about a hundred bytes the calls were a tenth of its time.
inline bool OneByteRepeated(const unsigned char* sep, std::int32_t length) {
  return length < 2 || (sep[1] == sep[0] && std::memcmp(sep, sep + 1, static_cast<std::size_t>(length - 1)) == 0);
}

// The two-byte step and the one for one byte repeated work on a word of
// pointer width, so a 32-bit build never pays for 64-bit masks in register
// pairs. The one for one byte repeated, ForwardUniform, takes separators of
// three bytes or more. It sets up next to nothing, but its rounds cost more
// than the byte loop over a source of a few words: it wins from one word on
// 64-bit builds, and on 32-bit builds, whose words are half as wide, from
// kUniformFrom bytes (about 1.3x there over runs of dashes and of spaces).
using Word = std::conditional_t<(sizeof(void*) >= 8), std::uint64_t, std::uint32_t>;
inline constexpr std::int32_t kWordBits = std::numeric_limits<Word>::digits;
inline constexpr std::int32_t kUniformFrom = kWordBits >= 64 ? kWordBits : 6 * kWordBits;

// The two-byte step pays past 64 bytes of source: a word and a byte of a
// 64-bit build, two words and a byte of a 32-bit build. Up to there the
// byte loop takes a whole count or search by number, at the front door,
// with no call through the engine's record: over 41 bytes on Linux x86, one
// word of the step and the byte loop for the rest, through the engine,
// took 1.8 times the plain loop's time.
inline constexpr std::int32_t kTwoStepFrom = 64;

// A separator ForwardUniform can take: one byte repeated, three bytes or
// more.
inline bool UniformFits(const unsigned char* sep, std::int32_t sepLength) {
  return sepLength > 2 && OneByteRepeated(sep, sepLength);
}

// Setting up the vector engines' filter (its pair, the separator's byte set,
// the checks) and its first window cost about what the byte loop takes over
// a few hundred bytes; a shorter stretch ahead goes to the byte loop whole,
// and so does a count or search by number over a shorter source, at the front
// door (separator_scan.cpp) or the engine's entry. A separator
// longer than 16 bytes costs more at both, in steps per byte of it, and
// where its partial matches come every period of the text the filter's
// first window there costs two or three times the byte loop's. Past 32
// bytes of separator the setup grows with it (its byte set, its facts and
// the state at each full match read it whole): kFilterPerByte bytes of
// source per byte of separator.
inline constexpr std::int32_t kFilterFrom = 256;
inline constexpr std::int32_t kLongFilterFrom = 1024;
inline constexpr std::int32_t kLongFilterAbove = 16;  // bytes of separator
inline constexpr std::int32_t kFilterPerByte = 32;

inline std::int32_t FilterFrom(std::int32_t sepLength) {
  if (sepLength <= kLongFilterAbove) {
    return kFilterFrom;
  }
  if (sepLength <= kLongFilterFrom / kFilterPerByte) {
    return kLongFilterFrom;
  }
  // Clamped where no source could be 32 times the separator.
  return sepLength <= std::numeric_limits<std::int32_t>::max() / kFilterPerByte
             ? sepLength * kFilterPerByte
             : std::numeric_limits<std::int32_t>::max();
}

// From a point where the match position is 0, the bytes that differ from
// the separator's first byte leave it at 0, and a byte equal to it starts an
// attempt that the rule follows while the bytes go on matching: it completes
// an occurrence if S bytes match, and otherwise ends at the first byte that
// differs, which leaves the position at 0 and is not examined again. So the
// forward probe, for a separator under kWordAttemptsBelow bytes (or over
// kLongWordAttemptsAbove, below) and a field that does not begin with an
// attempt, looks for the first byte a word at a time and compares the first
// attempt with the separator in one word. The byte loop's exit, at a
// field's length, cost a mispredicted branch a field,
// which in a walk over short fields was as much as the rest of the search.
// Elsewhere the byte loop stays:
// - where attempts come one after another (an empty field, text crowded
//   with the separator's bytes, known once the first attempt fails), each
//   word's place waits on the last one's compare, where the byte loop's
//   steps only wait on predicted branches: over a run of the first byte
//   against a 38-byte separator, a walk took 3.6 times the byte loop's time;
// - backwards: a search made again and again on the same bytes (whose
//   branches the processor learns) ran slower with the words, and so did
//   the walks of 32-bit builds.
// A separator longer than kLongWordAttemptsAbove bytes takes the words too:
// the probe reaches past the whole separator, and the byte loop stepped
// through every byte of the occurrence that ends the field, where the words
// compare it a word a step (over 310 inputs of the probe with separators of
// 9 to 100 bytes, walks ran in a fifth to half the time on 114 of them and
// up to 1.3 times as long on 20; those slower than the byte loop fell from
// 61 to 39).
// The search for the first byte needs words whose first byte in memory is
// the lowest.
inline constexpr bool kWordsInByteOrder = std::endian::native == std::endian::little;
inline constexpr std::ptrdiff_t kWordAttemptsBelow = 8;
inline constexpr std::ptrdiff_t kLongWordAttemptsAbove = 16;
inline constexpr std::ptrdiff_t kWordBytes = sizeof(Word);
inline constexpr Word kLowBytes = static_cast<Word>(~Word{0}) / 0xFF;  // 0x01 in every byte
inline constexpr Word kTopBits = kLowBytes * 0x80;

PLIMOX_STEP_INLINE Word LoadWord(const unsigned char* p) {
  Word word = 0;
  std::memcpy(&word, p, sizeof(Word));
  return word;
}

// Of a word of bytes in memory order with some bits set, how many whole
// bytes come before the first byte with a bit set.
PLIMOX_STEP_INLINE std::ptrdiff_t BytesBeforeFirst(Word marks) {
  return (kWordsInByteOrder ? std::countr_zero(marks) : std::countl_zero(marks)) / 8;
}

// A bit in the lowest byte of w that is 0, at its top, and none below it
// (a borrow may mark bytes above it too).
PLIMOX_STEP_INLINE Word FirstZeroByte(Word w) { return static_cast<Word>((w - kLowBytes) & ~w & kTopBits); }

// Every byte of w that is 0, marked at its top, and no other: FirstZeroByte's
// borrow may mark bytes above the first, which a search for the last cannot
// have.
PLIMOX_STEP_INLINE Word ZeroBytes(Word w) {
  constexpr Word kLowBits = static_cast<Word>(~kTopBits);  // 0x7F in every byte
  return static_cast<Word>(~(((w & kLowBits) + kLowBits) | w | kLowBits));
}

// What a forward attempt compares with, made once a search: the byte it
// starts at in every byte of a word (`lead`), and a separator shorter than a
// word at the start of one (`bytes`), with the mask of its bytes.
struct AttemptWords {
  Word lead;
  Word bytes;
  Word mask;
};

// The bytes of a separator of 2 to kWordBytes - 1 bytes at the bottom of a
// word, from two loads of half a word or less that overlap (their common
// bytes are the same), so that no byte past the separator is read.
PLIMOX_STEP_INLINE Word SeparatorWord(const unsigned char* sep, std::ptrdiff_t size) {
  if (kWordBytes > 4 && size >= 4) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, sep, 4);
    std::memcpy(&high, sep + size - 4, 4);
    return static_cast<Word>(Word{low} | static_cast<Word>(Word{high} << (8 * (size - 4))));
  }
  std::uint16_t low = 0;
  std::uint16_t high = 0;
  std::memcpy(&low, sep, 2);
  std::memcpy(&high, sep + size - 2, 2);
  return static_cast<Word>(Word{low} | static_cast<Word>(Word{high} << (8 * (size - 2))));
}

// The probes take separators of two bytes or more.
PLIMOX_STEP_INLINE AttemptWords ForwardWords(const unsigned char* sep, std::ptrdiff_t size) {
  if (size >= kWordBytes) {
    return {static_cast<Word>(sep[0] * kLowBytes), LoadWord(sep), static_cast<Word>(~Word{0})};
  }
  return {static_cast<Word>(sep[0] * kLowBytes), SeparatorWord(sep, size),
          static_cast<Word>((Word{1} << (8 * size)) - 1)};
}

// How many of the first n bytes of a and b are equal.
PLIMOX_STEP_INLINE std::ptrdiff_t SharedPrefix(const unsigned char* a, const unsigned char* b, std::ptrdiff_t n) {
  std::ptrdiff_t k = 0;
  for (; n - k >= kWordBytes; k += kWordBytes) {
    const Word differ = LoadWord(a + k) ^ LoadWord(b + k);
    if (differ != 0) {
      return k + BytesBeforeFirst(differ);
    }
  }
  for (; k < n && a[k] == b[k]; ++k) {
  }
  return k;
}

// Of a word of bytes in memory order with some bits set, how many whole
// bytes come after the last byte with a bit set.
PLIMOX_STEP_INLINE std::ptrdiff_t BytesAfterLast(Word marks) {
  return (kWordsInByteOrder ? std::countl_zero(marks) : std::countr_zero(marks)) / 8;
}

// How many of the n bytes before aEnd and bEnd are equal, counted back
// from the last.
PLIMOX_STEP_INLINE std::ptrdiff_t SharedSuffix(const unsigned char* aEnd, const unsigned char* bEnd, std::ptrdiff_t n) {
  std::ptrdiff_t k = 0;
  for (; n - k >= kWordBytes; k += kWordBytes) {
    const Word differ = LoadWord(aEnd - k - kWordBytes) ^ LoadWord(bEnd - k - kWordBytes);
    if (differ != 0) {
      return k + BytesAfterLast(differ);
    }
  }
  for (; k < n && aEnd[-1 - k] == bEnd[-1 - k]; ++k) {
  }
  return k;
}

// The rest of the attempt that starts at `at`, whose first `first` bytes
// match: compared a word at a time, with AttemptForward's answer.
PLIMOX_STEP_INLINE bool AttemptRest(const unsigned char* data, std::ptrdiff_t end, const unsigned char* sep,
                                    std::ptrdiff_t size, std::ptrdiff_t at, std::ptrdiff_t first,
                                    std::ptrdiff_t* next) {
  const std::ptrdiff_t room = end - at < size ? end - at : size;
  const std::ptrdiff_t shared = first + SharedPrefix(data + at + first, sep + first, room - first);
  if (shared == size) {
    *next = at + size;
    return true;
  }
  *next = shared < room ? at + shared + 1 : end;
  return false;
}

// The attempt that starts at `at`, a byte equal to the separator's first
// (the match position 0 before it): true at an occurrence, which ends at
// *next; otherwise *next is just past the byte that differs, and no more
// than `end`.
PLIMOX_STEP_INLINE bool AttemptForward(const unsigned char* data, std::ptrdiff_t end, const unsigned char* sep,
                                       std::ptrdiff_t size, const AttemptWords& words, std::ptrdiff_t at,
                                       std::ptrdiff_t* next) {
  // The first word decides most attempts: a separator shorter than a word
  // whole, and one of a word or more (4 to 7 bytes, on a 32-bit build)
  // wherever the attempt ends within the word.
  std::ptrdiff_t first = 0;
  if (end - at >= kWordBytes) {
    const Word differ = (LoadWord(data + at) ^ words.bytes) & words.mask;
    if (differ != 0) {
      *next = at + BytesBeforeFirst(differ) + 1;
      return false;
    }
    if (size <= kWordBytes) {
      *next = at + size;
      return true;
    }
    first = kWordBytes;
  }
  return AttemptRest(data, end, sep, size, at, first, next);
}

// ProbeForward's first attempt from `start`, where the match position is 0:
// the separator's first byte looked for a word at a time up to `stop` (a
// word without it passes whole, so the search may end up to a word past
// `stop`), then the attempt there compared in one word. Gives the
// occurrence's end, or kNoOccurrence with *next where the position is 0
// again: at or past `stop` with no attempt, or just past the attempt that
// failed, and no more than `end`.
PLIMOX_STEP_INLINE std::int32_t FirstAttemptForward(const unsigned char* data, std::ptrdiff_t end,
                                                    const unsigned char* sep, std::ptrdiff_t size, std::ptrdiff_t start,
                                                    std::ptrdiff_t stop, std::ptrdiff_t* next) {
  const AttemptWords words = ForwardWords(sep, size);
  std::ptrdiff_t i = start;
  while (i < stop) {
    if (end - i >= kWordBytes) {
      const Word leads = FirstZeroByte(LoadWord(data + i) ^ words.lead);
      if (leads == 0) {
        i += kWordBytes;
        continue;
      }
      i += BytesBeforeFirst(leads);
    } else if (data[i] != sep[0]) {
      ++i;
      continue;
    }
    if (AttemptForward(data, end, sep, size, words, i, next)) {
      return static_cast<std::int32_t>(*next);
    }
    return kNoOccurrence;
  }
  *next = i;
  return kNoOccurrence;
}

// FirstAttemptForward for a separator over kLongWordAttemptsAbove bytes, out
// of line: inline in the walk, its second copy moved the probe's byte loop
// across a line, and a Windows x64 walk over runs of a separator's first
// byte took 2.3 times as long.
PLIMOX_STEP_NOINLINE inline std::int32_t LongFirstAttemptForward(const unsigned char* data, std::ptrdiff_t end,
                                                                 const unsigned char* sep, std::ptrdiff_t size,
                                                                 std::ptrdiff_t start, std::ptrdiff_t stop,
                                                                 std::ptrdiff_t* next) {
  return FirstAttemptForward(data, end, sep, size, start, stop, next);
}

// The first `reach` bytes of a search for the nearest occurrence, one at a
// time, and on to the end of an attempt under way there, where the position
// is 0 again. At the front door, a field of up to kProbe bytes and the
// separator after it. Fields are mostly short, and the byte loop meets a
// near separator before a vector scan is set up; past that, the engine's own
// search for the nearest occurrence (which passes a vector at a time over
// text holding no separator's first byte) costs less than the byte loop.
// Gives the occurrence's end, or kNoOccurrence with *resume where the match
// position is 0 again (the source's length when none can follow). The front
// door passes `crowdedReach` (kCrowdedReach), to which the loop goes on over
// crowded text.
inline constexpr std::int32_t kProbe = 16;

// Text crowded with the separator's first byte, as a separator's own
// prefix over and over is: past the probe, the engine's near search would
// meet an attempt in each vector and go on with the byte loop anyway, after
// a call through the engine's record, a splat and two failed attempts.
// Where the probe's kProbe bytes hold kCrowdedProbe first bytes or more, the
// front door's byte loop goes on by itself to kCrowdedReach bytes from the
// start, as far as the near search's would (kNearLoop), and the near search
// then sees the crowd just before it (see NearForward). Over fields of
// "\n-" repeated 16 to 60 times and "\n--", walks on x86-64 took 0.5 to 0.8
// of their time, at or under the plain loop's. Backwards the same holds for
// the last byte (see ProbeBackward and NearBackward): BackField walks over
// fields of "\n-" repeated 30 times took 0.64 to 0.81 of their time on the
// four builds. Forwards, a source that ends sooner than kCrowdedReach is
// taken to its end: over 60 bytes crowded with '.', with "...", the
// engine's near search and its strategies had made NthField and NextField
// take 1.7 to 2 times the plain loop's time, and now take 1.02 to 1.13.
// Backwards the same made walks over fields of "\n-" repeated 1.07 to 1.09
// times as long (through the code around the loop), and is not done.
inline constexpr std::int32_t kCrowdedProbe = 4;
inline constexpr std::int32_t kCrowdedReach = 96;

// Whether the kProbe bytes at `start` hold kCrowdedProbe bytes equal to
// `first`: each word's marks moved to a bit of its own in each byte, so that
// one word holds them all.
PLIMOX_STEP_INLINE bool ProbeCrowded(const unsigned char* data, std::ptrdiff_t start, unsigned char first) {
  static_assert(kProbe % kWordBytes == 0 && kProbe / kWordBytes <= 8);
  const Word lead = static_cast<Word>(first * kLowBytes);
  Word marks = 0;
  for (std::ptrdiff_t k = 0; k < kProbe / kWordBytes; ++k) {
    marks |= ZeroBytes(LoadWord(data + start + k * kWordBytes) ^ lead) >> (7 - k);
  }
  for (std::int32_t n = 1; n < kCrowdedProbe; ++n) {
    marks &= marks - 1;  // the lowest mark off
  }
  return marks != 0;
}

// The front door's reach: kProbe bytes of field and the separator, for a
// separator too long to add kProbe to, the whole source.
PLIMOX_STEP_INLINE std::int32_t ProbeReach(std::int32_t sepLength) {
  return sepLength <= std::numeric_limits<std::int32_t>::max() - kProbe ? sepLength + kProbe
                                                                        : std::numeric_limits<std::int32_t>::max();
}

PLIMOX_STEP_INLINE std::int32_t ProbeForward(const unsigned char* data, std::int32_t length, const unsigned char* sep,
                                             std::int32_t sepLength, std::int32_t start, std::int32_t* resume,
                                             std::int32_t reach, std::int32_t crowdedReach = 0) {
  const std::ptrdiff_t size = sepLength;
  const std::ptrdiff_t end = length;
  // No occurrence begins at or past `room`: an attempt there runs out of
  // bytes. The probe reads no further than the last place one may begin,
  // and on along an attempt begun before it, so the last field of a long
  // separator's source (or a source shorter than the separator) costs fewer
  // steps than its bytes.
  const std::ptrdiff_t room = end - size + 1;
  if (start >= room) {
    *resume = length;
    return kNoOccurrence;
  }
  std::ptrdiff_t matched = 0;
  const std::ptrdiff_t stop = room - start > reach ? start + reach : room;
  std::ptrdiff_t from = start;
  if constexpr (kWordsInByteOrder) {
    // Under a word of text ahead, no word is read, and the words' setup would
    // cost more than the byte loop over so few bytes.
    if ((size < kWordAttemptsBelow || size > kLongWordAttemptsAbove) && end - start >= kWordBytes &&
        data[start] != sep[0]) {
      const std::int32_t near = size < kWordAttemptsBelow
                                    ? FirstAttemptForward(data, end, sep, size, start, stop, &from)
                                    : LongFirstAttemptForward(data, end, sep, size, start, stop, &from);
      if (near != kNoOccurrence || from >= stop) {
        *resume = static_cast<std::int32_t>(from < room ? from : end);
        return near;
      }
      // The first attempt failed: the text holds the separator's bytes
      // close together, and the byte loop takes the rest.
    }
  }
  // The first loop counts up to 0 below `stop`, so that it keeps no bound in
  // a register: a 32-bit build has too few to hold one beside the rest, and
  // reloaded it from the stack at every byte.
  const unsigned char* const reachEnd = data + stop;
  for (std::ptrdiff_t j = from - stop; j < 0; ++j) {
    if (Step(reachEnd, sep, size, j, matched)) {
      return static_cast<std::int32_t>(stop + j + 1);
    }
  }
  std::ptrdiff_t i = stop;
  // The same loop again, on from `stop` with the same position: one loop
  // with its bound chosen before it made a walk over fields of 19 bytes
  // take 1.6 times as long.
  if (crowdedReach > reach && stop - start >= kProbe && room - start > reach && ProbeCrowded(data, start, sep[0])) {
    const std::ptrdiff_t far = room - start > crowdedReach ? start + crowdedReach : room;
    const unsigned char* const farEnd = data + far;
    for (std::ptrdiff_t j = stop - far; j < 0; ++j) {
      if (Step(farEnd, sep, size, j, matched)) {
        return static_cast<std::int32_t>(far + j + 1);
      }
    }
    i = far;
  }
  // An attempt still under way at `i` is compared to its end a word at
  // a time: the byte that differs fails it and is passed.
  if (matched != 0 && AttemptRest(data, end, sep, size, i - matched, matched, &i)) {
    return static_cast<std::int32_t>(i);
  }
  *resume = static_cast<std::int32_t>(i < room ? i : end);
  return kNoOccurrence;
}

// ProbeBackward's byte loop over crowded text, from i down to `far`, with
// the match index `*index`: two bytes an iteration, a matching byte the
// likely way, as BackwardPlain's. Out of line and on a line of its own: inline
// in BackField, the loop's place in the method moved with every change
// around it, and one such change took a walk over fields of "\n-" repeated
// from 0.69 of the old time back to 0.95. Gives the occurrence's first byte,
// or kNoOccurrence with the index below `far` in *index.
[[gnu::aligned(64)]] PLIMOX_STEP_NOINLINE inline std::int32_t CrowdedBackward(const unsigned char* data,
                                                                              const unsigned char* sep,
                                                                              std::ptrdiff_t last, std::ptrdiff_t i,
                                                                              std::ptrdiff_t far,
                                                                              std::ptrdiff_t* index) {
  std::ptrdiff_t at = *index;
  for (; i - 1 >= far; i -= 2) {
    if (data[i] == sep[at]) [[likely]] {
      if (--at < 0) {
        return static_cast<std::int32_t>(i);
      }
    } else {
      at = last;
    }
    if (data[i - 1] == sep[at]) [[likely]] {
      if (--at < 0) {
        return static_cast<std::int32_t>(i - 1);
      }
    } else {
      at = last;
    }
  }
  if (i >= far && StepBack(data, sep, last, i, at)) {
    return static_cast<std::int32_t>(i);
  }
  *index = at;
  return kNoOccurrence;
}

// The mirror of FirstAttemptForward, for ProbeBackward: the separator's last
// byte looked for a word at a time below `top` (the end of the bytes not yet
// examined) and down to `stop` (a word without it passes whole, so the
// search may end up to a word below `stop`), then the attempt there compared
// a word at a time. Gives the occurrence's first byte, or kNoOccurrence with
// *next on the next byte to examine afresh: below `stop` with no attempt,
// or below the byte that failed the attempt (-1 when no occurrence can lie
// below).
PLIMOX_STEP_INLINE std::int32_t FirstAttemptBackward(const unsigned char* data, const unsigned char* sep,
                                                     std::ptrdiff_t size, std::ptrdiff_t top, std::ptrdiff_t stop,
                                                     std::ptrdiff_t* next) {
  const unsigned char last = sep[size - 1];
  const Word lead = static_cast<Word>(last * kLowBytes);
  std::ptrdiff_t i = top;
  while (i > stop) {
    if (i >= kWordBytes) {
      const Word marks = ZeroBytes(LoadWord(data + i - kWordBytes) ^ lead);
      if (marks == 0) {
        i -= kWordBytes;
        continue;
      }
      i -= BytesAfterLast(marks);
    } else if (data[i - 1] != last) {
      --i;
      continue;
    }
    // The attempt ends at byte i - 1.
    const std::ptrdiff_t room = i < size ? i : size;
    const std::ptrdiff_t shared = SharedSuffix(data + i, sep + size, room);
    if (shared == size) {
      return static_cast<std::int32_t>(i - size);
    }
    *next = shared < room ? i - shared - 2 : -1;
    return kNoOccurrence;
  }
  *next = i - 1;
  return kNoOccurrence;
}

// The mirror of ProbeForward: the field and separator bytes before `end`,
// nearest first.
// Gives the occurrence's first byte, or kNoOccurrence with *resume on the
// next byte to examine afresh (-1 when none is left).
PLIMOX_STEP_INLINE std::int32_t ProbeBackward(const unsigned char* data, const unsigned char* sep,
                                              std::int32_t sepLength, std::int32_t end, std::int32_t* resume,
                                              std::int32_t reach, std::int32_t crowdedReach = 0) {
  const std::ptrdiff_t last = sepLength - 1;
  // No occurrence ends below byte `last`: the mirror of ProbeForward's room.
  if (end <= last) {
    *resume = -1;
    return kNoOccurrence;
  }
  std::ptrdiff_t index = last;
  const std::ptrdiff_t stop = end - last > reach ? end - reach : last;
  std::ptrdiff_t from = end - 1;
  if constexpr (kWordsInByteOrder && kWordBytes >= 8) {
    // As forwards, for a separator over kLongWordAttemptsAbove bytes, with
    // 64-bit words: a 32-bit build's, half as wide, won on some walks and
    // lost up to 1.15 times the time on others.
    if (sepLength > kLongWordAttemptsAbove && end >= kWordBytes && data[end - 1] != sep[last]) {
      const std::int32_t near = FirstAttemptBackward(data, sep, sepLength, end, stop, &from);
      if (near != kNoOccurrence || from < stop) {
        *resume = static_cast<std::int32_t>(from >= last ? from : -1);
        return near;
      }
    }
  }
  // Down to 0 above `stop`, as forwards.
  const unsigned char* const reachStart = data + stop;
  for (std::ptrdiff_t j = from - stop; j >= 0; --j) {
    if (StepBack(reachStart, sep, last, j, index)) {
      return static_cast<std::int32_t>(stop + j);
    }
  }
  std::ptrdiff_t i = stop - 1;
  // As forwards, the byte loop goes on down to `crowdedReach` bytes below
  // `end` over text crowded with the separator's last byte. The crowd is
  // asked of the kProbe bytes below the probe's, the next to be read, and
  // only where one of the two just below is the last byte: the probe's own
  // bytes end a source or a field, and a source that ends in a piece of the
  // separator ("...  ----boun" for "----boundary----") looked crowded, which
  // made its last field cost 1.6 times as much. A two-byte separator is left
  // out: over UTF-8 text with "\xDF\xB1" every 17 bytes or so, its last byte
  // lay just below the probe whenever a field was a byte longer than the
  // probe's reach, and the crowd asked there made a walk 1.2 times as long.
  if (crowdedReach > reach && last >= 2 && end - last > crowdedReach && stop >= kProbe &&
      (data[stop - 1] == sep[last] || data[stop - 2] == sep[last]) && ProbeCrowded(data, stop - kProbe, sep[last])) {
    const std::ptrdiff_t far = end - crowdedReach;
    const std::int32_t near = CrowdedBackward(data, sep, last, stop - 1, far, &index);
    if (near != kNoOccurrence) {
      return near;
    }
    i = far - 1;
  }
  // As forwards, an attempt under way is compared to its end (its first
  // byte) a word at a time.
  if (index != last) {
    const std::ptrdiff_t rest = index + 1;
    const std::ptrdiff_t there = i + 1 < rest ? i + 1 : rest;
    const std::ptrdiff_t shared = SharedSuffix(data + i + 1, sep + rest, there);
    if (shared == rest) {
      return static_cast<std::int32_t>(i + 1 - rest);
    }
    i -= shared + 1;
  }
  *resume = static_cast<std::int32_t>(i >= last ? i : -1);
  return kNoOccurrence;
}

// A one-byte separator's near occurrence at the front door: its byte looked
// for a word at a time over the kProbe bytes from `from` (forwards) or below
// `top` (backwards), with no call through the engine's record. A walk over
// fields of a few bytes to a few words ends here, where the engine's one
// vector came after a call, its frame and the call back: a walk over
// 16-byte fields took 6 to 13% less time, and one over fields of 1 to 3
// letters 8 to 14% less, on x86-64. A 32-bit build's word is too narrow to
// pay (the same walks there gained 1 to 6% and those over fields of a few
// hundred bytes lost 7 to 11%), and those words are not searched.
inline constexpr bool kByteProbeWords = kWordsInByteOrder && kWordBytes >= 8;

// A 32-bit x86 build looks at the probe's kProbe bytes in one SSE2 vector
// instead, still inline: one load and compare, where its words took four.
// On Linux x86 (Windows x86), walks over 16-byte fields took 0.89 to 0.90
// (0.94 to 0.95) of their time (the engine's call, the AVX2 setup and its
// vector had been a fifth of the walk), over dense one-byte separators 0.88
// to 0.90 (0.97 to 1.01), and over sparse ones, whose fields pass the
// probe, 1.00 to 1.04 (1.01 to 1.02). On x86-64 the vector in place of
// the two words took walks over sparse one-byte separators to 0.91 of their
// time, but those over dense ones to 1.03 and 1.04, and the words stay.
#if PLIMOX_BYTE_PROBE_VECTOR
// The marks of the bytes equal to `byte` among the kProbe at `at`, one bit a
// byte, the first byte's lowest.
PLIMOX_FRONT_TARGET PLIMOX_STEP_INLINE unsigned ProbeVectorMarks(const unsigned char* at, unsigned char byte) {
  static_assert(kProbe == sizeof(__m128i));
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the load takes any address
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(byte)))));
}
#endif

// The end of the first byte equal to `byte` at or past `from` within the
// probe, or kNoOccurrence with *resume on the first byte not looked at.
PLIMOX_FRONT_TARGET PLIMOX_STEP_INLINE std::int32_t ProbeByteForward(const unsigned char* data, std::int32_t length,
                                                                     unsigned char byte, std::int32_t from,
                                                                     std::int32_t* resume) {
#if PLIMOX_BYTE_PROBE_VECTOR
  if (length - from >= kProbe) {
    const unsigned marks = ProbeVectorMarks(data + from, byte);
    if (marks != 0) {
      return from + std::countr_zero(marks) + 1;
    }
    from += kProbe;
  }
#endif
  if constexpr (kByteProbeWords) {
    const Word lead = static_cast<Word>(byte * kLowBytes);
    // The probe's end, clamped to the source's: from + kProbe may pass the
    // largest Integer.
    for (const std::int32_t stop = length - from > kProbe ? from + kProbe : length;
         from < stop && length - from >= kWordBytes; from += static_cast<std::int32_t>(kWordBytes)) {
      const Word marks = FirstZeroByte(LoadWord(data + from) ^ lead);
      if (marks != 0) {
        return from + static_cast<std::int32_t>(BytesBeforeFirst(marks)) + 1;
      }
    }
  }
  *resume = from;
  return kNoOccurrence;
}

// The mirror: the last byte equal to `byte` below `top` within the probe, or
// kNoOccurrence with *resume on the end of the bytes not looked at.
PLIMOX_FRONT_TARGET PLIMOX_STEP_INLINE std::int32_t ProbeByteBackward(const unsigned char* data, unsigned char byte,
                                                                      std::int32_t top, std::int32_t* resume) {
#if PLIMOX_BYTE_PROBE_VECTOR
  if (top >= kProbe) {
    const unsigned marks = ProbeVectorMarks(data + top - kProbe, byte);
    if (marks != 0) {
      return top - kProbe + std::bit_width(marks) - 1;
    }
    top -= kProbe;
  }
#endif
  if constexpr (kByteProbeWords) {
    const Word lead = static_cast<Word>(byte * kLowBytes);
    for (const std::int32_t stop = top - kProbe; top > stop && top >= kWordBytes;
         top -= static_cast<std::int32_t>(kWordBytes)) {
      const Word marks = ZeroBytes(LoadWord(data + top - kWordBytes) ^ lead);
      if (marks != 0) {
        return top - 1 - static_cast<std::int32_t>(BytesAfterLast(marks));
      }
    }
  }
  *resume = top;
  return kNoOccurrence;
}

}  // namespace plimox::scan_kernel
