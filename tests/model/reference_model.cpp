#include "tests/model/reference_model.h"

#include <cstddef>
#include <limits>
#include <vector>

#include "standin_host/escape.h"

namespace plimox_model {
namespace {

constexpr std::uint32_t kLargestInteger = std::numeric_limits<std::int32_t>::max();

std::string BytesOf(const Source& source) { return source ? *source : std::string(); }

// The bytes a position can name: the text, or for null the one zero byte of
// the empty text that stands in for it.
std::string Readable(const Source& source) { return source ? *source : std::string(1, '\0'); }

std::optional<unsigned char> ByteAt(const Source& source, std::int32_t position) {
  const std::string readable = Readable(source);
  if (position < 1 || static_cast<std::int64_t>(position) > static_cast<std::int64_t>(readable.size())) {
    return std::nullopt;
  }
  return static_cast<unsigned char>(readable[static_cast<std::size_t>(position) - 1]);
}

// Only the byte 0x20 is a space; leading ones go first, then trailing ones.
std::string WithoutSpaces(const std::string& bytes) {
  const std::size_t first = bytes.find_first_not_of(' ');
  if (first == std::string::npos) {
    return {};
  }
  const std::size_t last = bytes.find_last_not_of(' ');
  return bytes.substr(first, last - first + 1);
}

// An occurrence of the separator: [begin, end) in the source.
struct Occurrence {
  std::size_t begin;
  std::size_t end;
};

// The forward rule. Bytes from `start` on are compared, each once, with the
// separator byte at the match position; equal moves the position on and
// completes an occurrence at the separator's length, unequal sets it back to
// 0 and that byte is done with. At most `wanted` occurrences are collected.
std::vector<Occurrence> ForwardOccurrences(const std::string& source, const std::string& separator, std::size_t start,
                                           std::size_t wanted) {
  std::vector<Occurrence> found;
  std::size_t matched = 0;
  for (std::size_t i = start; i < source.size() && found.size() < wanted; ++i) {
    if (source[i] != separator[matched]) {
      matched = 0;
      continue;
    }
    ++matched;
    if (matched == separator.size()) {
      found.push_back({i + 1 - separator.size(), i + 1});
      matched = 0;
    }
  }
  return found;
}

// The backward rule, from byte end - 1 down to byte 0, comparing with the
// separator from its last byte: the first byte of the occurrence found.
std::optional<std::size_t> BackwardOccurrence(const std::string& source, const std::string& separator,
                                              std::size_t end) {
  std::size_t wantedFromEnd = 0;  // separator bytes matched so far, from its end
  for (std::size_t i = end; i-- > 0;) {
    if (source[i] != separator[separator.size() - 1 - wantedFromEnd]) {
      wantedFromEnd = 0;
      continue;
    }
    ++wantedFromEnd;
    if (wantedFromEnd == separator.size()) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string Describe(const Result& result) {
  if (result.null) {
    return "null";
  }
  return standin::Quoted(result.bytes) + " " + (result.tag ? "tag " + std::to_string(*result.tag) : "no tag");
}

std::string Describe(const Source& source) { return source ? standin::Quoted(*source) : "null"; }

Result Model::Untagged(std::string bytes) const {
  if (!services_.build) {
    return {true, {}, std::nullopt};
  }
  return {false, std::move(bytes), std::nullopt};
}

Result Model::Tagged(std::string bytes, std::uint32_t sourceTag) const {
  Result result = Untagged(std::move(bytes));
  // A null build still goes to the tagging call, which has nothing to tag.
  if (!result.null && services_.setEncoding) {
    result.tag = services_.getEncoding ? sourceTag : 0U;
  }
  return result;
}

std::int32_t Model::CompareByte(const Source& in, std::int32_t index1, std::int32_t index2) {
  return static_cast<std::int32_t>(ByteAt(in, index1).value_or(0)) -
         static_cast<std::int32_t>(ByteAt(in, index2).value_or(0));
}

std::int32_t Model::GetByte(const Source& in, std::int32_t index) { return ByteAt(in, index).value_or(0); }

std::int32_t Model::GetByteUpper(const Source& in, std::int32_t index) {
  const int byte = ByteAt(in, index).value_or(0);
  return byte >= 0x61 && byte <= 0x7A ? byte - 0x20 : byte;
}

std::int32_t Model::GetByteLower(const Source& in, std::int32_t index) {
  const int byte = ByteAt(in, index).value_or(0);
  return byte >= 0x41 && byte <= 0x5A ? byte + 0x20 : byte;
}

Result Model::GetChar(const Source& in, std::int32_t index) const {
  const auto byte = ByteAt(in, index);
  return byte ? Untagged(std::string(1, static_cast<char>(*byte))) : Empty();
}

Result Model::Trim(const Source& source, std::uint32_t sourceTag) const {
  return Tagged(WithoutSpaces(BytesOf(source)), sourceTag);
}

std::int32_t Model::CountFields(const Source& source, const Source& separator) {
  const std::string text = BytesOf(source);
  const std::string cut = BytesOf(separator);
  if (text.empty() || cut.empty()) {
    return 0;
  }
  const std::size_t fields = ForwardOccurrences(text, cut, 0, kLargestInteger).size() + 1;
  return static_cast<std::int32_t>(fields < kLargestInteger ? fields : kLargestInteger);
}

Result Model::NthField(const Source& source, const Source& separator, std::int32_t fieldNumber, bool trim,
                       std::uint32_t sourceTag) const {
  const std::string text = BytesOf(source);
  const std::string cut = BytesOf(separator);
  if (text.empty() || cut.empty() || fieldNumber <= 0) {
    return Empty();
  }
  // Field n runs from just past occurrence n - 1 (or the start) to the first
  // byte of occurrence n (or the end).
  const auto wanted = static_cast<std::size_t>(fieldNumber);
  const std::vector<Occurrence> cuts = ForwardOccurrences(text, cut, 0, wanted);
  if (wanted > cuts.size() + 1) {
    return Empty();
  }
  const std::size_t begin = wanted == 1 ? 0 : cuts[wanted - 2].end;
  const std::size_t end = wanted <= cuts.size() ? cuts[wanted - 1].begin : text.size();
  const std::string field = text.substr(begin, end - begin);
  return Tagged(trim ? WithoutSpaces(field) : field, sourceTag);
}

Step Model::NextField(const Source& source, const Source& separator, std::int32_t offset, bool trim,
                      std::uint32_t sourceTag) const {
  const std::string text = BytesOf(source);
  const std::string cut = BytesOf(separator);
  const auto length = static_cast<std::int64_t>(text.size());
  if (offset < 0 || length <= offset || cut.empty()) {
    return {Empty(), offset};
  }
  const auto start = static_cast<std::size_t>(offset);
  const std::vector<Occurrence> next = ForwardOccurrences(text, cut, start, 1);
  const std::size_t fieldEnd = next.empty() ? text.size() : next[0].begin;
  const std::size_t after = next.empty() ? text.size() : next[0].end;
  const std::string field = text.substr(start, fieldEnd - start);
  return {Tagged(trim ? WithoutSpaces(field) : field, sourceTag), static_cast<std::int32_t>(after)};
}

Step Model::BackField(const Source& source, const Source& separator, std::int32_t offset, bool trim,
                      std::uint32_t sourceTag) const {
  const std::string text = BytesOf(source);
  const std::string cut = BytesOf(separator);
  const auto length = static_cast<std::int32_t>(text.size());
  const std::int32_t end = offset < 0 ? length : offset;
  if (text.empty() || cut.empty() || end == 0 || end > length) {
    return {Empty(), end};
  }
  const auto e = static_cast<std::size_t>(end);
  const std::optional<std::size_t> found = BackwardOccurrence(text, cut, e);
  const std::size_t fieldBegin = found ? *found + cut.size() : 0;
  const std::string field = text.substr(fieldBegin, e - fieldBegin);
  return {Tagged(trim ? WithoutSpaces(field) : field, sourceTag), static_cast<std::int32_t>(found.value_or(0))};
}

}  // namespace plimox_model
