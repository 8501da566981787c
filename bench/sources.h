// The benchmark's sources: text made from fixed seeds, so that every run and
// every build measures the very same bytes. Each maker gives exactly `size`
// bytes.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace bench {

// Random lowercase letters.
std::string Letters(std::mt19937& random, std::size_t length);

// Fields of random letters whose lengths average one ',' every `every` bytes.
std::string OneByteSeparated(std::size_t size, std::size_t every);

// Comma-and-space separated records, one per line: names, numbers, dates and
// places, as a spreadsheet export has them.
std::string CsvLike(std::size_t size);

// Fields of exactly 16 letters, each followed by a comma.
std::string SixteenByteFields(std::size_t size);

// Words of letters and single spaces with `separator` about every 200 bytes:
// the separator's letters also turn up by chance, as in ordinary text.
std::string SparseSeparators(std::size_t size, std::string_view separator);

// Fields of 1 to 3 letters, each followed by `separator`.
std::string DenseSeparators(std::size_t size, std::string_view separator);

// `unit` again and again: a run of one byte, or a period of a separator's
// proper prefix.
std::string Repeated(std::size_t size, std::string_view unit);

// Bytes drawn at random from `alphabet` alone (a separator's own bytes).
std::string MixtureOf(std::size_t size, std::string_view alphabet);

// A MIME message: header lines, text with rule lines and runs of '-', and
// parts cut by the boundary line "\r\n------=_Part_42".
std::string MimeLike(std::size_t size);

// Lines of text ending in "\r\n", with runs of one to six blank lines.
std::string BlankLineRuns(std::size_t size);

// Words in columns padded by runs of 1 to 12 spaces.
std::string SpaceRuns(std::size_t size);

// Near misses of `separator` (two bytes or more): runs of 1 to 8 of its first
// byte, each followed by the separator with its last byte changed to a
// letter, and the separator whole after about one run in 16. Every byte is
// one of the separator's own but the changed ones.
std::string NearMisses(std::size_t size, std::string_view separator);

// Fields of `copies` copies of the separator's proper prefix (all but its
// last byte), each followed by the separator: boundary lines in a filler of
// their own first bytes. Whether the separator then occurs depends on the
// parity of the attempts before it: with "\n--", an even number of copies
// leaves the match position 0 at each one, and every boundary is an
// occurrence.
std::string PrefixFields(std::size_t size, std::string_view separator, std::size_t copies);

}  // namespace bench
