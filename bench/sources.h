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

}  // namespace bench
