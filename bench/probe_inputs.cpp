/*
 * Makes random pairs of source and separator, many of them built to be hard for a scan that skips
 * ahead. MakeProbeInput seeds one ProbeRandom from the seed and index, then draws a family, a
 * separator, a size, the text and a position from it, in that order. Every helper draws from that
 * same generator, so adding, removing or reordering a draw changes all that follows for the same
 * seed. Families append at least the size they are given, and the surplus is cut off afterwards.
 */
#include "bench/probe_inputs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string_view>

#include "standin_host/escape.h"

namespace bench {

// This is SplitMix64: the state moves on by a fixed odd step, so it takes all 2^64 values before
// it repeats, and the shifts and multiplications mix a copy of it. The unsigned arithmetic is
// meant to wrap.
std::uint64_t ProbeRandom::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// For 0 it returns 0 without a draw, so the state does not move. The remainder favours small
// results very slightly, by an amount that does not matter for bounds this far below 2^64.
std::uint64_t ProbeRandom::Below(std::uint64_t n) { return n == 0 ? 0 : Next() % n; }

// Both ends are included, hence the +1: Between(0, 64) has 65 possible results. `lo` must not
// exceed `hi`.
std::size_t ProbeRandom::Between(std::size_t lo, std::size_t hi) {
  return lo + static_cast<std::size_t>(Below(static_cast<std::uint64_t>(hi - lo) + 1));
}

// The top 53 bits, as many as a double's significand holds, are scaled into [0, 1); 1 itself never
// comes out.
double ProbeRandom::Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";

// A whole number from lo to hi, all orders of magnitude between alike.
std::size_t LogBetween(ProbeRandom& r, std::size_t lo, std::size_t hi) {
  // Draws evenly between the logarithms, so each doubling is equally likely: from 1 to 256, a
  // result of 1 and a result of 2 or 3 each come up about 1 time in 8. A `lo` of 0 counts as 1
  // here, since log(0) is not finite.
  const double low = std::log(static_cast<double>(std::max<std::size_t>(lo, 1)));
  // The +1 gives `hi` a share of its own after the truncation below; the clamp then catches
  // rounding at either end.
  const double high = std::log(static_cast<double>(hi) + 1);
  const auto drawn = static_cast<std::size_t>(std::exp(low + (high - low) * r.Unit()));
  return std::clamp(drawn, lo, hi);
}

// Returns a reference into `choices`. Callers that pass a temporary array must copy the value
// within the same expression, as those below do.
template <typename T, std::size_t N>
const T& OneOf(ProbeRandom& r, const std::array<T, N>& choices) {
  return choices[static_cast<std::size_t>(r.Below(N))];
}

std::string Repeat(std::string_view unit, std::size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    out += unit;
  }
  return out;
}

std::string From(ProbeRandom& r, std::string_view alphabet, std::size_t length) {
  std::string out(length, '\0');
  for (char& c : out) {
    // A byte that stands twice in the alphabet comes up twice as often, which shows where the
    // separator itself serves as the alphabet. The alphabet must not be empty.
    c = alphabet[static_cast<std::size_t>(r.Below(alphabet.size()))];
  }
  return out;
}

// One UTF-8 encoded code point of 1 to 4 bytes, never a surrogate.
std::string CodePoint(ProbeRandom& r, std::size_t bytes) {
  std::uint32_t cp = 0;
  switch (bytes) {
    case 1:
      cp = static_cast<std::uint32_t>(r.Between(0x20, 0x7E));
      break;
    case 2:
      cp = static_cast<std::uint32_t>(r.Between(0x80, 0x7FF));
      break;
    case 3:
      // Ends just below the surrogates, which start at 0xD800, so the three-byte code points after
      // them are not drawn either.
      cp = static_cast<std::uint32_t>(r.Between(0x800, 0xD7FF));
      break;
    default:
      cp = static_cast<std::uint32_t>(r.Between(0x10000, 0x10FFFF));
      break;
  }
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // The lead byte takes the high bits and each following byte takes six: 0xE9 becomes 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string Utf8Text(ProbeRandom& r, std::size_t length) {
  std::string out;
  // Adds whole code points only, so the result can run up to 3 bytes over `length`, and a
  // separator appended after it never lands inside a character.
  while (out.size() < length) {
    const std::size_t width = r.Chance(0.5) ? 1 : r.Between(2, 4);
    out += CodePoint(r, width);
  }
  return out;
}

// `bytes` is what the scan looks for; `kind` only goes into the description.
struct Separator {
  std::string bytes;
  std::string kind;
};

// Separators people use, and the small periodic ones that are hardest for a
// scan that skips ahead.
constexpr std::array<std::string_view, 16> kCommon = {
    ",", ", ", "\r\n", "\t", " ", "::", "<>", "abab", "aaab", "abaab", "-=-=", "\r\n\r\n", "||", "aa", "ab", "\n--",
};

Separator MakeSeparator(ProbeRandom& r) {
  switch (r.Below(10)) {
    case 0:
      return {From(r, ",;:|-_=*#/ ab", r.Between(1, 4)), "short"};
    case 1:
      return {From(r, kLetters, r.Between(5, 40)), "letters"};
    case 2: {
      const std::string unit = From(r, "ab-=*.", r.Between(1, 4));
      // Forty copies hold at least 40 bytes even for a one-byte unit, so the cut always has
      // enough. It may fall inside a unit: "ab" cut to 5 gives "ababa".
      return {Repeat(unit, 40).substr(0, r.Between(2, 40)), "periodic"};
    }
    case 3: {
      const std::size_t k = r.Between(1, 39);
      return r.Chance(0.5) ? Separator{std::string(k, 'a') + "b", "run_then_other"}
                           : Separator{"b" + std::string(k, 'a'), "other_then_run"};
    }
    case 4:
      return {From(r, "ab", r.Between(2, 40)), "two_letter_word"};
    case 5: {
      const std::string rule(r.Between(2, 100), '-');
      return {r.Chance(0.3) ? "\r\n" + rule : rule, "dash_rule"};
    }
    case 6:
      return {From(r, kLetters, r.Between(33, 100)), "long"};
    case 7: {
      std::string bytes(r.Between(1, 8), '\0');
      for (char& c : bytes) {
        // About a third of the bytes are forced to 0x00, 0xFF or 0x80, the values where C strings
        // end or where signed and unsigned bytes compare differently.
        c = r.Chance(0.3) ? OneOf(r, std::array<char, 3>{'\0', '\xFF', '\x80'}) : r.Byte();
      }
      return {bytes, "binary"};
    }
    case 8: {
      std::string bytes;
      const std::size_t points = r.Between(1, 3);
      for (std::size_t i = 0; i < points; ++i) {
        bytes += CodePoint(r, r.Between(2, 4));
      }
      return {bytes, "utf8"};
    }
    default:
      return {std::string(OneOf(r, kCommon)), "common"};
  }
}

// A byte the separator does not hold: a letter if one is free, else any.
char Foreign(ProbeRandom& r, std::string_view sep) {
  // Tries 32 random letters, then 32 random bytes. The number of tries is bounded, so a separator
  // that holds many bytes cannot keep the loop going; the ordered search below then takes the
  // lowest free byte.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const char c = attempt < 32 ? kLetters[static_cast<std::size_t>(r.Below(kLetters.size()))] : r.Byte();
    if (sep.find(c) == std::string_view::npos) {
      return c;
    }
  }
  for (int c = 0; c < 256; ++c) {
    if (sep.find(static_cast<char>(c)) == std::string_view::npos) {
      return static_cast<char>(c);
    }
  }
  return '\0';  // unreachable: a separator of at most 100 bytes leaves bytes free
}

// The separator with the byte at `at` changed to one that differs from it.
std::string NearMiss(ProbeRandom& r, std::string sep, std::size_t at) {
  const char was = sep[at];
  // Draws again while the new byte equals the old one, so the result always differs from the
  // separator at `at`, which must be a valid index.
  do {
    sep[at] = r.Chance(0.5) ? kLetters[static_cast<std::size_t>(r.Below(kLetters.size()))] : r.Byte();
  } while (sep[at] == was);
  return sep;
}

std::string Distinct(std::string_view sep) {
  std::string bytes(sep);
  // Sorting first is needed because unique removes only neighbouring repeats: "abaab" becomes
  // "ab".
  std::sort(bytes.begin(), bytes.end());
  bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
  return bytes;
}

// Friendly text: words of letters and spaces, with the separator about every
// `every` bytes (never, when 0).
std::string FriendlyText(ProbeRandom& r, std::string_view sep, std::size_t size, std::size_t every) {
  std::string out;
  while (out.size() < size) {
    out += r.Chance(0.15) ? ' ' : kLetters[static_cast<std::size_t>(r.Below(kLetters.size()))];
    // One chance in `every` after each filler byte, so the gaps vary around that mean. With 0
    // nothing is inserted, but the letters and spaces can still spell a short separator by chance.
    if (every > 0 && r.Below(every) == 0) {
      out += sep;
    }
  }
  // The cut may leave only the first part of a separator at the end.
  out.resize(size);
  return out;
}

// Each family appends a source of at least `size` bytes to `out` (the caller
// cuts it to size) and its parameters to `params`.
struct Family {
  // The name is what the limits select by and what the description shows.
  const char* name;
  std::function<void(ProbeRandom&, const std::string&, std::size_t, std::string*, std::string*)> fill;
};

void FillRun(ProbeRandom& r, const std::string& sep, std::size_t size, std::string* out, std::string* params) {
  const auto choice = static_cast<std::size_t>(r.Below(4));
  constexpr std::array<const char*, 4> kWhich = {"first", "last", "middle", "foreign"};
  // Short separators make the choices overlap: with one byte, first, last and middle are the same,
  // and for "ab" the middle is the last. If the separator is that one byte repeated, the run is
  // all separators.
  const char byte = choice == 0   ? sep.front()
                    : choice == 1 ? sep.back()
                    : choice == 2 ? sep[sep.size() / 2]
                                  : Foreign(r, sep);
  *out += std::string(size, byte);
  *params += std::string(" byte=") + kWhich[choice];
}

// The separator's first p bytes again and again, each copy followed by
// nothing, a foreign byte, or the wrong next byte.
void FillPrefixPeriod(ProbeRandom& r, const std::string& sep, std::size_t size, std::string* out, std::string* params) {
  // A proper prefix, except for a one-byte separator, whose only prefix is itself; the text is
  // then full of occurrences unless a foreign byte follows each.
  const std::size_t p = sep.size() == 1 ? 1 : r.Between(1, sep.size() - 1);
  std::string unit = sep.substr(0, p);
  const auto tail = static_cast<std::size_t>(r.Below(3));
  if (tail == 1) {
    unit += Foreign(r, sep);
  } else if (tail == 2 && p < sep.size()) {
    // Only the changed byte is taken from the near miss. For "abab" with p = 3 the unit is "aba"
    // and some byte other than 'b'. The check on p keeps the index inside the separator.
    unit += NearMiss(r, sep, p)[p];
  }
  *out += Repeat(unit, size / unit.size() + 1);
  *params += " p=" + std::to_string(p) + " tail=" + std::to_string(tail);
}

// The mirror, for the backward scan: the separator's last p bytes, each copy
// led by nothing, a foreign byte, or the wrong byte before them.
void FillSuffixPeriod(ProbeRandom& r, const std::string& sep, std::size_t size, std::string* out, std::string* params) {
  const std::size_t p = sep.size() == 1 ? 1 : r.Between(1, sep.size() - 1);
  std::string unit = sep.substr(sep.size() - p);
  const auto head = static_cast<std::size_t>(r.Below(3));
  if (head == 1) {
    unit.insert(unit.begin(), Foreign(r, sep));
  } else if (head == 2 && p < sep.size()) {
    // The byte just before the suffix: for "abab" with p = 2 this is index 1, so "ab" is led by
    // something other than 'b'. With p below the length, the subtraction cannot wrap.
    const std::size_t before = sep.size() - p - 1;
    unit.insert(unit.begin(), NearMiss(r, sep, before)[before]);
  }
  *out += Repeat(unit, size / unit.size() + 1);
  *params += " p=" + std::to_string(p) + " head=" + std::to_string(head);
}

// Only the separator's own bytes, drawn with random weights, and now and
// then a foreign one.
void FillSelfMix(ProbeRandom& r, const std::string& sep, std::size_t size, std::string* out, std::string* params) {
  const std::string bytes = Distinct(sep);
  std::vector<double> weights(bytes.size());
  double total = 0;
  for (double& w : weights) {
    // The product of two draws leans towards small weights, so some bytes become rare; the 0.01
    // keeps every weight, and so the total, above zero.
    w = r.Unit() * r.Unit() + 0.01;
    total += w;
  }
  const double foreign = OneOf(r, std::array<double, 3>{0, 0.01, 0.1});
  const char other = Foreign(r, sep);
  for (std::size_t i = 0; i < size; ++i) {
    if (r.Chance(foreign)) {
      *out += other;
      continue;
    }
    double at = r.Unit() * total;
    std::size_t k = 0;
    // Walks the weights until the draw falls inside one: with weights 0.2 and 0.3, a draw of 0.35
    // passes the first and leaves 0.15, which picks the second. The bound on k lets the last byte
    // take whatever rounding leaves over.
    while (k + 1 < bytes.size() && at >= weights[k]) {
      at -= weights[k++];
    }
    *out += bytes[k];
  }
  *params += " foreign=" + std::to_string(foreign).substr(0, 4) + " weights=";
  // Each weight is shown as a whole percentage of the total, rounded down, so they may add up to
  // less than 100.
  for (double w : weights) {
    *params += std::to_string(static_cast<int>(100 * w / total)) + ",";
  }
}

// Filler with the separator, one byte changed, every k bytes; now and then
// the true separator instead.
void FillNearMiss(ProbeRandom& r, const std::string& sep, std::size_t size, std::string* out, std::string* params) {
  const std::size_t k = LogBetween(r, 1, 256);
  const bool fixedByte = r.Chance(0.7);
  // Half the time the changed byte is the last one, so a forward match fails as late as it can and
  // a backward one at its first comparison. When the byte is not fixed, this value is replaced
  // before each copy.
  std::size_t at = r.Chance(0.5) ? sep.size() - 1 : static_cast<std::size_t>(r.Below(sep.size()));
  const double real = OneOf(r, std::array<double, 3>{0, 0.01, 0.2});
  const auto filler = static_cast<std::size_t>(r.Below(3));
  while (out->size() < size) {
    switch (filler) {
      case 0:
        *out += From(r, kLetters, k);
        break;
      case 1:
        *out += std::string(k, sep.front());
        break;
      default:
        *out += From(r, sep, k);
        break;
    }
    if (!fixedByte) {
      at = static_cast<std::size_t>(r.Below(sep.size()));
    }
    *out += r.Chance(real) ? sep : NearMiss(r, sep, at);
  }
  *params += " k=" + std::to_string(k) + " changed=" + (fixedByte ? std::to_string(at) : "any") +
             " real=" + std::to_string(real).substr(0, 4) + " filler=" + std::to_string(filler);
}

// Separators with geometric gaps of mean g (0 is back to back) of letters or
// of the separator's own bytes.
void FillDense(ProbeRandom& r, const std::string& sep, std::size_t size, std::string* out, std::string* params) {
  // Gives 0 to 128, with small gaps as likely as large ones by order of magnitude.
  const std::size_t g = LogBetween(r, 1, 129) - 1;
  const bool ownBytes = r.Chance(0.3);
  // Stopping with chance 1 / (g + 1) before each filler byte gives g bytes on average: for g = 3
  // the chance is 0.25.
  const double stop = 1.0 / (static_cast<double>(g) + 1);
  while (out->size() < size) {
    while (!r.Chance(stop)) {
      *out += ownBytes ? sep[static_cast<std::size_t>(r.Below(sep.size()))]
                       : kLetters[static_cast<std::size_t>(r.Below(kLetters.size()))];
    }
    *out += sep;
  }
  *params += " gap=" + std::to_string(g) + (ownBytes ? " own_bytes" : " letters");
}

// Separators written at offsets r + j * W * m, so that they start, end or
// straddle W-byte boundaries of the source's text.
void FillBoundary(ProbeRandom& r, const std::string& sep, std::size_t size, std::string* out, std::string* params) {
  const std::size_t width = OneOf(r, std::array<std::size_t, 4>{16, 32, 64, 256});
  const std::size_t m = r.Between(1, 4);
  const auto offset = static_cast<std::size_t>(r.Below(width));
  const bool prefixFiller = r.Chance(0.4);
  // The prefix filler repeats the separator without its last byte, so a partial match is under way
  // almost everywhere between the placed copies.
  std::string text = prefixFiller ? Repeat(sep.substr(0, std::max<std::size_t>(1, sep.size() - 1)), size + 1)
                                  : From(r, kLetters, size + sep.size());
  text.resize(size + sep.size());
  // With width 32, m 2 and offset 30, a 4-byte separator lands at 30, 94 and 158 and straddles 32,
  // 96 and 160. If the step is shorter than the separator, each copy overwrites the tail of the
  // one before.
  for (std::size_t at = offset; at + sep.size() <= text.size(); at += width * m) {
    text.replace(at, sep.size(), sep);
  }
  *out += text;
  *params += " width=" + std::to_string(width) + " every=" + std::to_string(width * m) +
             " offset=" + std::to_string(offset) + (prefixFiller ? " prefix_filler" : " letters");
}

// Partial matches of random lengths: the separator's first L bytes, then a
// byte that breaks the match (L = S is a whole occurrence).
void FillPartialRuns(ProbeRandom& r, const std::string& sep, std::size_t size, std::string* out, std::string* params) {
  const bool nearFull = r.Chance(0.5);
  const bool foreignBreak = r.Chance(0.5);
  const double whole = OneOf(r, std::array<double, 3>{0, 0.02, 0.2});
  while (out->size() < size) {
    if (r.Chance(whole)) {
      *out += sep;
      continue;
    }
    // Always below the separator's length, so the byte after the partial match exists to be
    // changed. A one-byte separator gives length 0, and only the breaking byte is written.
    const std::size_t length = nearFull && sep.size() > 1 ? r.Between(sep.size() / 2, sep.size() - 1)
                                                          : static_cast<std::size_t>(r.Below(sep.size()));
    *out += sep.substr(0, length);
    *out += foreignBreak ? Foreign(r, sep) : NearMiss(r, sep, length)[length];
  }
  *params += std::string(nearFull ? " near_full" : " any_length") + (foreignBreak ? " foreign" : " wrong_next") +
             " whole=" + std::to_string(whole).substr(0, 4);
}

void FillUtf8(ProbeRandom& r, const std::string& sep, std::size_t size, std::string* out, std::string* params) {
  // Here `every` is the length of the text between two separators, not a chance per byte as in the
  // sparse family.
  const std::size_t every = LogBetween(r, 2, 4096);
  while (out->size() < size) {
    *out += Utf8Text(r, every);
    *out += sep;
  }
  *params += " every=" + std::to_string(every);
}

void FillBinary(ProbeRandom& r, const std::string& sep, std::size_t size, std::string* out, std::string* params) {
  const std::size_t every = LogBetween(r, 2, 4096);
  while (out->size() < size) {
    for (std::size_t i = 0; i < every; ++i) {
      *out += r.Byte();
    }
    *out += sep;
  }
  *params += " every=" + std::to_string(every);
}

// Ordinary text with the separator about every k bytes (never, when 0).
void FillSparse(ProbeRandom& r, const std::string& sep, std::size_t size, std::string* out, std::string* params) {
  // One source in five gets no inserted separator; a large `every` can leave a short source
  // without one too.
  const std::size_t every = r.Chance(0.2) ? 0 : LogBetween(r, 4, 65536);
  *out += FriendlyText(r, sep, size, every);
  *params += " every=" + std::to_string(every);
}

// Kept apart from the full list because the mixed family picks from it: if that family were in
// here, it could pick itself and recurse. The order counts as well, since families are drawn by
// index.
const std::vector<Family>& HostileFamilies() {
  static const std::vector<Family> kFamilies = {
      {"run", FillRun},           {"prefix_period", FillPrefixPeriod}, {"suffix_period", FillSuffixPeriod},
      {"self_mix", FillSelfMix},  {"near_miss", FillNearMiss},         {"dense", FillDense},
      {"boundary", FillBoundary}, {"partial_runs", FillPartialRuns},
  };
  return kFamilies;
}

// Friendly, hostile, friendly (or the other way round), in random shares.
void FillMixed(ProbeRandom& r, const std::string& sep, std::size_t size, std::string* out, std::string* params) {
  const Family& hostile = HostileFamilies()[static_cast<std::size_t>(r.Below(HostileFamilies().size()))];
  const bool hostileOutside = r.Chance(0.3);
  // The first part takes up to half, the second a share of what remains, and the third the rest,
  // so the three add up to `size`: 1000 with draws 0.5 and 0.4 gives 250, 300 and 450.
  const auto first = static_cast<std::size_t>(r.Unit() * static_cast<double>(size) * 0.5);
  const auto second = static_cast<std::size_t>(r.Unit() * static_cast<double>(size - first));
  const std::size_t third = size - first - second;
  const std::size_t every = LogBetween(r, 16, 4096);
  std::string hostileParams;
  const std::array<std::size_t, 3> parts = {first, second, third};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t part = parts[i];
    // True for the middle part alone, or for the two outer parts when `hostileOutside` is set.
    const bool isHostile = (i == 1) != hostileOutside;
    if (isHostile) {
      // The part is built in a string of its own, because several families fill until the whole
      // output reaches the size and would count the parts before it.
      std::string piece;
      hostile.fill(r, sep, part, &piece, &hostileParams);
      piece.resize(part);
      *out += piece;
    } else {
      *out += FriendlyText(r, sep, part, every);
    }
  }
  *params += std::string(" ") + (hostileOutside ? "hostile-friendly-hostile" : "friendly-hostile-friendly") +
             " shares=" + std::to_string(first) + "/" + std::to_string(second) + "/" + std::to_string(third) +
             " friendly_every=" + std::to_string(every) + " hostile=" + hostile.name + " [" +
             hostileParams.substr(hostileParams.empty() ? 0 : 1) + "]";
}

const std::vector<Family>& AllFamilies() {
  // Built once and not changed afterwards, so the pointers that MakeProbeInput takes into it stay
  // valid.
  static const std::vector<Family> kAll = [] {
    std::vector<Family> all = HostileFamilies();
    all.push_back({"mixed", FillMixed});
    all.push_back({"utf8", FillUtf8});
    all.push_back({"binary", FillBinary});
    all.push_back({"sparse", FillSparse});
    return all;
  }();
  return kAll;
}

// The size: tiny, small, about a KiB, a few KiB, 64 KiB, or 1 to 2 MiB.
std::size_t DrawSize(ProbeRandom& r) {
  const std::uint64_t draw = r.Below(100);
  if (draw < 20) {
    return r.Between(0, 64);
  }
  if (draw < 35) {
    return r.Between(65, 1023);
  }
  if (draw < 45) {
    // From 1024 to 1087 bytes, so every remainder modulo 64 can follow the full blocks.
    return kKiB + r.Between(0, 63);
  }
  if (draw < 55) {
    return LogBetween(r, 4 * kKiB, 16 * kKiB);
  }
  if (draw < 91) {
    // The most common single size, at 36 draws in 100; the 9 that are left go to the two largest.
    return 64 * kKiB;
  }
  return r.Chance(0.6) ? kMiB : 2 * kMiB;
}

std::string Shown(std::string_view sep) {
  const std::string escaped = standin::Escape(sep);
  // Only texts over 48 characters are shortened, to 40 and the dots.
  return escaped.size() <= 48 ? escaped : escaped.substr(0, 40) + "...";
}

}  // namespace

const std::vector<std::string>& ProbeFamilies() {
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names;
    for (const Family& f : AllFamilies()) {
      names.emplace_back(f.name);
    }
    return names;
  }();
  return kNames;
}

ProbeInput MakeProbeInput(std::uint64_t seed, std::uint64_t index, const ProbeLimits& limits) {
  // The stream depends on seed and index alone, but the limits shape the result too: the family
  // filter changes the bound of the first draw, so an input is made again only with the same
  // limits.
  ProbeRandom r(seed * 0x2545F4914F6CDD1DULL + index);
  r.Next();
  ProbeInput in;
  in.seed = seed;
  in.index = index;
  std::vector<const Family*> allowed;
  for (const Family& f : AllFamilies()) {
    if (limits.families.empty() ||
        std::find(limits.families.begin(), limits.families.end(), f.name) != limits.families.end()) {
      allowed.push_back(&f);
    }
  }
  if (allowed.empty()) {
    // When no name in the limits is known, the first family is used, so that the draw below has
    // something to choose from.
    allowed.push_back(AllFamilies().data());
  }
  const Family& family = *allowed[static_cast<std::size_t>(r.Below(allowed.size()))];
  Separator sep = MakeSeparator(r);
  // UTF-8 and binary text take a separator of their own kind half the time.
  if (std::string_view(family.name) == "utf8" && r.Chance(0.5)) {
    sep = {CodePoint(r, r.Between(2, 4)), "utf8"};
  } else if (std::string_view(family.name) == "binary" && r.Chance(0.5)) {
    sep = {std::string(1, r.Byte()) + (r.Chance(0.5) ? std::string(1, r.Byte()) : ""), "binary"};
  }
  // clamp needs its lower bound not to exceed the upper, so a `minSize` above `maxSize` wins: 100
  // and 50 give 100.
  const std::size_t size = std::clamp(DrawSize(r), limits.minSize, std::max(limits.minSize, limits.maxSize));
  in.family = family.name;
  in.separator = sep.bytes;
  in.params = "kind=" + sep.kind + ":" + std::to_string(sep.bytes.size()) + "B";
  family.fill(r, in.separator, size, &in.source, &in.params);
  // Cuts the surplus, which may split a separator or a UTF-8 character at the end.
  in.source.resize(size);
  // Drawn last, so its value also depends on how many draws the family used.
  in.pick = r.Unit();
  return in;
}

std::string ProbeInput::Describe() const {
  return "#" + std::to_string(index) + " " + family + " " + std::to_string(source.size()) + "B sep=\"" +
         Shown(separator) + "\" " + params;
}

}  // namespace bench
