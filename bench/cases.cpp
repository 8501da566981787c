#include "bench/cases.h"

#include <algorithm>
#include <string_view>

#include "bench/sources.h"

namespace bench {
namespace {

std::string SizeName(std::size_t size) {
  return size >= kMiB ? std::to_string(size / kMiB) + "MiB" : std::to_string(size / kKiB) + "KiB";
}

// One separator of each length the hard cases cover. Several begin with a
// byte they repeat, so that a run of that byte keeps every vector full of
// candidates.
const std::vector<std::string>& HardSeparators() {
  static const std::vector<std::string> kSeparators = {
      ",", "ab", "aab", "abab", "<br/>\r\n", "----boundary----",
  };
  return kSeparators;
}

// The separator's distinct bytes, in the order of their first appearance.
std::string OwnBytes(std::string_view separator) {
  std::string bytes;
  for (char c : separator) {
    if (bytes.find(c) == std::string::npos) {
      bytes += c;
    }
  }
  return bytes;
}

void AddSeparatorCases(std::vector<Case>& cases, const std::string& sep) {
  const std::string length = "sep" + std::to_string(sep.size());
  const std::size_t size = 64 * kKiB;
  cases.push_back({"sparse_" + length, size, sep, [sep](std::size_t n) { return SparseSeparators(n, sep); }});
  cases.push_back({"dense_" + length, size, sep, [sep](std::size_t n) { return DenseSeparators(n, sep); }});
  const std::string first(1, sep[0]);
  cases.push_back({"run_of_first_" + length, size, sep, [first](std::size_t n) { return Repeated(n, first); }});
  if (sep.size() == 1) {
    return;  // the run above is already all separators, and nothing else applies
  }
  // The same run with a separator made only of its byte: an occurrence every
  // S bytes.
  cases.push_back({"run_of_only_" + length, size, std::string(sep.size(), sep[0]),
                   [first](std::size_t n) { return Repeated(n, first); }});
  // Periods of a proper prefix: each attempt matches most of the separator,
  // then fails (or, where the period's start completes it, succeeds).
  std::vector<std::size_t> prefixes = {sep.size() / 2, sep.size() - 1};
  prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
  for (std::size_t p : prefixes) {
    const std::string unit = sep.substr(0, p);
    if (unit.find_first_not_of(unit[0]) == std::string::npos) {
      continue;  // a prefix of one byte repeated is the run of the first byte
    }
    cases.push_back({"prefix" + std::to_string(p) + "_period_" + length, size, sep,
                     [unit](std::size_t n) { return Repeated(n, unit); }});
  }
  const std::string own = OwnBytes(sep);
  cases.push_back({"own_bytes_" + length, size, sep, [own](std::size_t n) { return MixtureOf(n, own); }});
}

}  // namespace

std::string Case::Key() const { return kind + "/" + SizeName(size); }

std::vector<Case> TodaysCases() {
  std::vector<Case> cases;
  for (std::size_t size : {64 * kKiB, 64 * kMiB}) {
    cases.push_back({"one_in_16", size, ",", [](std::size_t n) { return OneByteSeparated(n, 16); }});
    cases.push_back({"one_in_256", size, ",", [](std::size_t n) { return OneByteSeparated(n, 256); }});
    cases.push_back({"csv_comma_space", size, ", ", CsvLike});
    cases.push_back({"adversarial_aaaa_ab", size, "ab", [](std::size_t n) { return std::string(n, 'a'); }});
  }
  cases.push_back({"walk_16_byte_fields", 1 * kMiB, ",", SixteenByteFields});
  return cases;
}

std::vector<Case> HardCases() {
  std::vector<Case> cases;
  for (const std::string& sep : HardSeparators()) {
    AddSeparatorCases(cases, sep);
  }
  const std::size_t size = 64 * kKiB;
  cases.push_back({"mime_boundary_sep16", size, "\r\n------=_Part_42", MimeLike});
  cases.push_back({"blank_lines_crlfcrlf_sep4", size, "\r\n\r\n", BlankLineRuns});
  cases.push_back({"space_runs_sep4", size, "    ", SpaceRuns});
  // The separator holds its rarest byte twice, the one pair that near misses
  // do not meet; and a boundary in a filler of its own first bytes, whose
  // last byte then comes every other byte going backwards.
  cases.push_back({"near_miss_sep5", size, "abaab", [](std::size_t n) { return NearMisses(n, "abaab"); }});
  cases.push_back({"prefix_fields_sep3", size, "\n--", [](std::size_t n) { return PrefixFields(n, "\n--", 30); }});
  // Timed again and again, a 64 KiB source of random structure teaches the
  // processor's branch predictor the text itself, and the plain loop, whose
  // every byte is a branch, then runs up to three times as fast as it does on
  // any text it meets once. The same kinds again at kFreshSize, a text too
  // long to be learned, show both sides on text as a user's program sees it.
  // (Runs and periods are learned at any length, so they have no twin.)
  const std::size_t hardCount = cases.size();
  for (std::size_t i = 0; i < hardCount; ++i) {
    const Case& c = cases[i];
    if (c.kind.starts_with("sparse_") || c.kind.starts_with("dense_") || c.kind.starts_with("own_bytes_") ||
        c.kind == "mime_boundary_sep16" || c.kind == "space_runs_sep4") {
      cases.push_back({c.kind, kFreshSize, c.separator, c.make});
    }
  }
  return cases;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases = TodaysCases();
  for (Case& c : HardCases()) {
    cases.push_back(std::move(c));
  }
  return cases;
}

}  // namespace bench
