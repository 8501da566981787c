/*
 * Splits host strings into fields with a byte-at-a-time scan and builds the results through the
 * host. BindPlainLoop has to run first, because the methods that return a field call through the
 * pointers it stores in gServices. Counting rests on PlainCount, the forward methods on
 * PlainNextEnd and the backward walk on PlainPreviousStart. The walks keep their whole state in
 * the caller's `offset` and `field`.
 */
#include "bench/plain_loop.h"

#include <algorithm>
#include <limits>

#include "standin_host/standin_host.h"

namespace bench {
namespace {

struct Services {
  REALBuildStringFn build = nullptr;
  REALUnlockStringFn unlock = nullptr;
  REALGetStringEncodingFn getEncoding = nullptr;
  REALSetStringEncodingFn setEncoding = nullptr;
};
Services gServices;

template <typename Fn>
Fn Service(const char* name) {
  // The resolver hands every service out as a data pointer.
  return reinterpret_cast<Fn>(standin::Host::Resolve(name));  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

std::int32_t Length(std::string_view bytes) { return static_cast<std::int32_t>(bytes.size()); }

// A found field, as the module builds it: the source's tag on a new string.
HostString TaggedField(HostString source, std::string_view text, std::int32_t begin, std::int32_t end) {
  const std::uint32_t tag = gServices.getEncoding(source);
  HostString field = gServices.build(text.data() + begin, end - begin);
  gServices.setEncoding(field, tag);
  return field;
}

HostString EmptyResult() { return gServices.build("", 0); }

}  // namespace

// Each function of the loop starts on a 64-byte line, so that its loop keeps
// its place in the line whatever else a benchmark program links (the engines
// of the report's columns among them): a byte loop that straddles two lines
// takes up to twice its time, and the baseline of every row moved with each
// change to the module's kernel.
[[gnu::aligned(64)]] std::int32_t PlainNextEnd(std::string_view text, std::string_view sep, std::int32_t start) {
  const std::int32_t length = Length(text);
  const std::int32_t sepLength = Length(sep);
  std::int32_t matched = 0;
  for (std::int32_t i = start; i < length; ++i) {
    // Reads sep[0] at once, so the separator must not be empty; the methods below check that
    // before they call.
    if (text[static_cast<std::size_t>(i)] == sep[static_cast<std::size_t>(matched)]) {
      if (++matched == sepLength) {
        return i + 1;
      }
    } else {
      matched = 0;
    }
  }
  return -1;
}

[[gnu::aligned(64)]] std::int32_t PlainPreviousStart(std::string_view text, std::string_view sep, std::int32_t end) {
  const std::int32_t last = Length(sep) - 1;
  std::int32_t matched = last;
  for (std::int32_t i = end - 1; i >= 0; --i) {
    if (text[static_cast<std::size_t>(i)] == sep[static_cast<std::size_t>(matched)]) {
      if (--matched < 0) {
        return i;
      }
    } else {
      // Restarting without a second look makes the two directions differ on some texts: "abb" with
      // "ab" has an occurrence forwards, but backwards the middle 'b' breaks the match and the
      // result is -1.
      matched = last;
    }
  }
  return -1;
}

std::string_view BytesOf(HostString str) {
  if (str == nullptr || str->length <= 0) {
    return {};
  }
  // The text starts at index 1 of the buffer. The view borrows the host string's memory, so it
  // must not outlive that string.
  return {str->buffer + 1, static_cast<std::size_t>(str->length)};
}

void BindPlainLoop() {
  gServices.build = Service<REALBuildStringFn>("REALBuildString");
  gServices.unlock = Service<REALUnlockStringFn>("REALUnlockString");
  gServices.getEncoding = Service<REALGetStringEncodingFn>("REALGetStringEncoding");
  gServices.setEncoding = Service<REALSetStringEncodingFn>("REALSetStringEncoding");
}

[[gnu::aligned(64)]] std::int32_t PlainCountFields(HostString source, HostString separator) {
  const std::string_view text = BytesOf(source);
  const std::string_view sep = BytesOf(separator);
  if (text.empty() || sep.empty()) {
    return 0;
  }
  // One more field than separators: "a,b," has 2 separators and 3 fields, the last one empty.
  const std::int64_t fields = PlainCount(text, sep) + 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>(fields, std::numeric_limits<std::int32_t>::max()));
}

[[gnu::aligned(64)]] HostString PlainNthField(HostString source, HostString separator, std::int32_t fieldNumber) {
  const std::string_view text = BytesOf(source);
  const std::string_view sep = BytesOf(separator);
  if (text.empty() || sep.empty() || fieldNumber <= 0) {
    return EmptyResult();
  }
  std::int32_t start = 0;
  for (std::int32_t toGo = fieldNumber;; --toGo) {
    const std::int32_t end = PlainNextEnd(text, sep, start);
    if (end < 0) {
      // No separator is left, so the rest of the text is the last field, returned only if it is
      // the one asked for. In "a,b", field 2 is "b" and field 3 comes back empty.
      return toGo == 1 ? TaggedField(source, text, start, Length(text)) : EmptyResult();
    }
    if (toGo == 1) {
      return TaggedField(source, text, start, end - Length(sep));
    }
    start = end;
  }
}

[[gnu::aligned(64)]] void PlainNextField(HostString source, HostString separator, HostString* field,
                                         std::int32_t* offset) {
  const std::string_view text = BytesOf(source);
  const std::string_view sep = BytesOf(separator);
  const std::int32_t start = *offset;
  // The walk is over once the offset reaches the length. A source that ends in a separator gets
  // there with the field before it, so its empty last field looks the same as the end.
  if (Length(text) <= start || sep.empty()) {
    gServices.unlock(*field);
    *field = EmptyResult();
    return;
  }
  // With "a,b" and offset 0, end is 2: the field is "a" and the offset becomes 2. The next call
  // finds no separator, gives "b" and sets the offset to 3.
  const std::int32_t end = PlainNextEnd(text, sep, start);
  const std::int32_t fieldEnd = end < 0 ? Length(text) : end - Length(sep);
  *offset = end < 0 ? Length(text) : end;
  gServices.unlock(*field);
  *field = TaggedField(source, text, start, fieldEnd);
}

[[gnu::aligned(64)]] void PlainBackField(HostString source, HostString separator, HostString* field,
                                         std::int32_t* offset) {
  const std::string_view text = BytesOf(source);
  const std::string_view sep = BytesOf(separator);
  if (*offset < 0) {
    *offset = Length(text);
  }
  const std::int32_t end = *offset;
  if (text.empty() || sep.empty() || end == 0 || end > Length(text)) {
    gServices.unlock(*field);
    *field = EmptyResult();
    return;
  }
  // The offset is left on the separator's first byte, which is where the next field back ends:
  // "a,b" gives "b" with offset 1, then "a" with offset 0, which ends the walk.
  const std::int32_t at = PlainPreviousStart(text, sep, end);
  const std::int32_t fieldStart = at < 0 ? 0 : at + Length(sep);
  *offset = at < 0 ? 0 : at;
  gServices.unlock(*field);
  *field = TaggedField(source, text, fieldStart, end);
}

}  // namespace bench
