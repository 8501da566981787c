/*
 * Turns a probe input into calls that can be timed or checked. MakeProbeSource builds the host
 * strings, the views on them and the field count; RowBody then binds one row to a set of methods,
 * with FieldNumberOf choosing the field. CheckProbeInput makes the same kinds of call through the
 * module and the plain loop and compares the answers as text, then compares the scan engines
 * directly. Both uses share the small call helpers, whose `answer` pointer is null in a timed run,
 * so no text is built there.
 */
#include "bench/probe_rows.h"

#include <algorithm>
#include <array>
#include <limits>

#include "bench/plain_loop.h"
#include "fields/separator_scan.h"
#include "standin_host/escape.h"

namespace bench {
namespace {

// Indexed by the value of ProbeRow, so the order here must follow the enumerators: BackFieldOne is
// 6 and names[6] is "BackField_one".
constexpr std::array<const char*, kProbeRowCount> kRowNames = {
    "CountFields",     "NthField_first", "NthField_middle", "NthField_last",  "NthField_pick",
    "NthField_beyond", "BackField_one",  "NextField_walk",  "BackField_walk",
};

std::int32_t Length(std::string_view bytes) { return static_cast<std::int32_t>(bytes.size()); }

// The tag of a result as the host reads it: the source's (7) for a found
// field, the fresh tag for EmptyResult, so the two empty answers differ.
std::uint32_t TagOf(HostString str) {
  // Resolved once, at the first call, and kept for later ones.
  static const auto kGet =
      // The resolver hands every service out as a data pointer.
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
      reinterpret_cast<REALGetStringEncodingFn>(standin::Host::Resolve("REALGetStringEncoding"));
  return kGet(str);
}

// Puts offset, tag and bytes in one string, so that a single comparison covers all three. The
// bytes are escaped to keep binary fields readable in a message.
std::string Answer(HostString field, std::int32_t offset) {
  return std::to_string(offset) + " tag " + std::to_string(TagOf(field)) + " \"" + standin::Escape(BytesOf(field)) +
         "\"";
}

std::uint64_t Count(const FieldMethods& m, const ProbeSource& s) {
  return static_cast<std::uint64_t>(m.countFields(s.text.handle(), s.separator.handle()));
}

std::uint64_t Nth(const FieldMethods& m, const ProbeSource& s, std::int32_t number, std::string* answer) {
  HostString field = m.nthField(s.text.handle(), s.separator.handle(), number);
  if (answer != nullptr) {
    *answer = Answer(field, number);
  }
  // The size has to be read, and the answer built, before Release gives up this function's hold on
  // the field.
  const std::uint64_t length = BytesOf(field).size();
  Release(field);
  return length;
}

// `offset` is a copy: the method moves it, the caller's start stays as it was, and the new value
// comes back as the result.
std::uint64_t NextOne(const FieldMethods& m, const ProbeSource& s, std::int32_t offset, std::string* answer) {
  HostString field = nullptr;
  m.nextField(s.text.handle(), s.separator.handle(), &field, &offset);
  if (answer != nullptr) {
    *answer = Answer(field, offset);
  }
  Release(field);
  return static_cast<std::uint64_t>(offset);
}

std::uint64_t BackOne(const FieldMethods& m, const ProbeSource& s, std::int32_t offset, std::string* answer) {
  HostString field = nullptr;
  m.backField(s.text.handle(), s.separator.handle(), &field, &offset);
  if (answer != nullptr) {
    *answer = Answer(field, offset);
  }
  Release(field);
  return static_cast<std::uint64_t>(offset);
}

// A walk that did not move would never end: each stops after one call more
// than the source has bytes, and the check then sees the difference.
std::uint64_t NextWalk(const FieldMethods& m, const ProbeSource& s, std::vector<std::string>* answers) {
  const std::int32_t length = Length(s.bytes);
  HostString field = nullptr;
  std::int32_t offset = 0;
  std::uint64_t calls = 0;
  // With an empty source 0 < 0 fails at once, so the walk makes no call and returns 0.
  while (offset < length && calls <= s.bytes.size()) {
    // The field of the last call goes back in through &field and is not released between calls;
    // only the final one is released after the loop. The offset written by one call is where the
    // next one starts.
    m.nextField(s.text.handle(), s.separator.handle(), &field, &offset);
    if (answers != nullptr) {
      answers->push_back(Answer(field, offset));
    }
    ++calls;
  }
  Release(field);
  return calls;
}

std::uint64_t BackWalk(const FieldMethods& m, const ProbeSource& s, std::vector<std::string>* answers) {
  HostString field = nullptr;
  std::int32_t offset = -1;
  std::uint64_t calls = 0;
  // The test comes after the call because the starting offset of -1 would fail it. An empty source
  // therefore still gets one call here, unlike in NextWalk.
  do {
    m.backField(s.text.handle(), s.separator.handle(), &field, &offset);
    if (answers != nullptr) {
      answers->push_back(Answer(field, offset));
    }
    ++calls;
  } while (offset > 0 && calls <= s.bytes.size());
  Release(field);
  return calls;
}

plimox::ByteSpan Span(std::string_view bytes) { return {bytes.data(), Length(bytes)}; }

// Just past the count-th occurrence from 0 by the plain loop, or -1.
std::int32_t PlainNthEnd(std::string_view text, std::string_view sep, std::int64_t count) {
  // Each search starts where the last one ended. For "a,b,c" and ",", count 2 goes 0, 2, 4 and
  // returns 4; count 3 finds nothing from 4 and returns -1. A count of 0 returns 0.
  std::int32_t end = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    end = PlainNextEnd(text, sep, end);
    if (end < 0) {
      return -1;
    }
  }
  return end;
}

// Where the check asks: the edges, the middle and a few random places.
std::vector<std::int32_t> Places(ProbeRandom& r, std::int32_t lo, std::int32_t hi, std::vector<std::int32_t> fixed) {
  // Adds eight draws from lo to hi, both included, hence the + 1 on the span. When hi is below lo,
  // as for 1 to 0 with an empty source, nothing is drawn. The fixed places are not checked against
  // the range, so callers filter where they must, and duplicates stay.
  for (int i = 0; i < 8 && hi >= lo; ++i) {
    fixed.push_back(lo + static_cast<std::int32_t>(r.Below(static_cast<std::uint64_t>(hi - lo) + 1)));
  }
  return fixed;
}

// Gathers one message per disagreement. It holds a reference to the input, which must outlive it.
class Checker {
 public:
  explicit Checker(const ProbeInput& in) : in_(in) {}

  void Same(const std::string& what, const std::string& module, const std::string& plain) {
    // The whole texts are compared; clipping shortens only the message.
    if (module != plain) {
      faults_.push_back(in_.Describe() + ": " + what + ": module " + Clip(module) + ", plain loop " + Clip(plain));
    }
  }
  void Same(const std::string& what, std::int64_t engine, std::int64_t plain) {
    if (engine != plain) {
      Same(what, std::to_string(engine), std::to_string(plain));
    }
  }
  // Moves the list out, so it is called once, after the last check.
  std::vector<std::string> Faults() { return std::move(faults_); }

 private:
  static std::string Clip(const std::string& text) {
    return text.size() <= 160 ? text : text.substr(0, 150) + "...(" + std::to_string(text.size()) + " chars)";
  }
  const ProbeInput& in_;
  std::vector<std::string> faults_;
};

void CheckWalks(Checker& check, const ProbeSource& s) {
  for (const bool forward : {true, false}) {
    std::vector<std::string> module;
    std::vector<std::string> plain;
    if (forward) {
      NextWalk(ModuleMethods(), s, &module);
      NextWalk(PlainLoopMethods(), s, &plain);
    } else {
      BackWalk(ModuleMethods(), s, &module);
      BackWalk(PlainLoopMethods(), s, &plain);
    }
    const char* name = forward ? "NextField walk" : "BackField walk";
    // Walks of different length get their own message, and the calls both made are still compared
    // below.
    if (module.size() != plain.size()) {
      check.Same(std::string(name) + " calls", std::to_string(module.size()), std::to_string(plain.size()));
    }
    for (std::size_t i = 0; i < std::min(module.size(), plain.size()); ++i) {
      if (module[i] != plain[i]) {
        check.Same(std::string(name) + " call " + std::to_string(i + 1), module[i], plain[i]);
        // Each call starts from the offset the one before it left, so differences after the first
        // may only follow from it.
        break;
      }
    }
  }
}

void CheckEngines(Checker& check, ProbeRandom& r, const ProbeSource& s) {
  const plimox::ByteSpan text = Span(s.bytes);
  const plimox::ByteSpan sep = Span(s.sep);
  const std::int32_t length = Length(s.bytes);
  const std::int64_t occurrences = PlainCount(s.bytes, s.sep);
  const std::vector<std::int32_t> starts = Places(r, 0, length, {0, 1, length - 1, length});
  const std::vector<std::int32_t> ends = Places(r, 1, length, {1, 2, length - 1, length});
  for (const plimox::ScanEngine* engine : plimox::ScanEnginesHere()) {
    const std::string name = std::string("engine ") + engine->name;
    check.Same(name + " count", engine->countOccurrences(text, sep), occurrences);
    for (const std::int32_t start : starts) {
      // For short sources the fixed places can fall outside the text: with length 0, length - 1 is
      // -1 and the fixed 1 is past the end. Engines are asked only about offsets from 0 to length.
      if (start >= 0 && start <= length) {
        check.Same(name + " next from " + std::to_string(start), engine->nextOccurrenceEnd(text, sep, start),
                   PlainNextEnd(s.bytes, s.sep, start));
      }
    }
    // With 5 occurrences this asks for 1, 2, 3, 5 and 6; the sixth does not exist, so the engine
    // must match the plain loop's -1. With none, the zeros are dropped below and 1 and 2 remain.
    for (const std::int64_t n :
         {std::int64_t{1}, std::int64_t{2}, (occurrences + 1) / 2, occurrences, occurrences + 1}) {
      if (n >= 1) {
        check.Same(name + " nth " + std::to_string(n), engine->nthOccurrenceEnd(text, sep, n),
                   PlainNthEnd(s.bytes, s.sep, n));
      }
    }
    for (const std::int32_t end : ends) {
      if (end >= 1 && end <= length) {
        check.Same(name + " previous from " + std::to_string(end), engine->previousOccurrenceStart(text, sep, end),
                   PlainPreviousStart(s.bytes, s.sep, end));
      }
    }
  }
}

}  // namespace

std::unique_ptr<ProbeSource> MakeProbeSource(const ProbeInput& in) {
  auto s = std::make_unique<ProbeSource>();
  s->text = HostOf().Make(in.source, 7);
  s->separator = HostOf().Make(in.separator);
  // The views point into the strings held by the same struct, so they are good only while it keeps
  // them.
  s->bytes = BytesOf(s->text.handle());
  s->sep = BytesOf(s->separator.handle());
  // An empty source counts as one field, so the first, middle, last and pick rows all ask for
  // field 1 and the beyond row for field 2.
  const std::int64_t fields = s->bytes.empty() ? 1 : PlainCount(s->bytes, s->sep) + 1;
  // Clamped while still 64 bits wide, so the cast cannot overflow.
  s->fields = static_cast<std::int32_t>(std::min<std::int64_t>(fields, std::numeric_limits<std::int32_t>::max()));
  s->pick = in.pick;
  return s;
}

const char* RowName(ProbeRow row) { return kRowNames[static_cast<std::size_t>(row)]; }

ProbeRow RowAt(std::size_t i) { return static_cast<ProbeRow>(i); }

std::int32_t FieldNumberOf(ProbeRow row, const ProbeSource& s) {
  switch (row) {
    case ProbeRow::NthFieldFirst:
      return 1;
    case ProbeRow::NthFieldMiddle:
      // The lower middle when the count is even: field 2 of 4, field 3 of 5.
      return (s.fields + 1) / 2;
    case ProbeRow::NthFieldLast:
      return s.fields;
    case ProbeRow::NthFieldPick:
      // With 4 fields and a pick of 0.6, 2.4 is cut to 2 and field 3 is asked for. The min keeps
      // the result at the last field even if the product reaches the count.
      return 1 + std::min(s.fields - 1, static_cast<std::int32_t>(s.pick * s.fields));
    case ProbeRow::NthFieldBeyond:
      // At the largest count there is no next number to ask for, so the last is used instead of
      // overflowing.
      return s.fields == std::numeric_limits<std::int32_t>::max() ? s.fields : s.fields + 1;
    default:
      return 0;
  }
}

std::function<std::uint64_t()> RowBody(ProbeRow row, const FieldMethods& m, const ProbeSource& s) {
  // The lambdas keep plain pointers, so the methods must outlive the returned function as well as
  // the source.
  const FieldMethods* methods = &m;
  const ProbeSource* source = &s;
  switch (row) {
    case ProbeRow::CountFields:
      return [methods, source] { return Count(*methods, *source); };
    case ProbeRow::BackFieldOne:
      return [methods, source] { return BackOne(*methods, *source, -1, nullptr); };
    case ProbeRow::NextFieldWalk:
      return [methods, source] { return NextWalk(*methods, *source, nullptr); };
    case ProbeRow::BackFieldWalk:
      return [methods, source] { return BackWalk(*methods, *source, nullptr); };
    default: {
      // Worked out once here, so that a timed run holds only the call itself. The five NthField
      // rows all end in this case.
      const std::int32_t number = FieldNumberOf(row, s);
      return [methods, source, number] { return Nth(*methods, *source, number, nullptr); };
    }
  }
}

std::vector<std::string> CheckProbeInput(const ProbeInput& in, const ProbeSource& s) {
  Checker check(in);
  // Seeded from the input's seed and index, so checking an input again asks at the same places.
  // The draws are taken in order, so adding a Places call shifts the random places of those after
  // it.
  ProbeRandom r(in.seed ^ (in.index * 0x9E3779B97F4A7C15ULL) ^ 0xC0FFEE);
  const FieldMethods& module = ModuleMethods();
  const FieldMethods& plain = PlainLoopMethods();
  check.Same("CountFields", std::to_string(Count(module, s)), std::to_string(Count(plain, s)));

  const std::int32_t fields = s.fields;
  const std::int32_t most = std::numeric_limits<std::int32_t>::max();
  std::vector<std::int32_t> numbers = Places(r, 1, fields, {-1, 0, 1, 2, 3, fields - 1, fields, most});
  // Adds the numbers the timed rows ask for, so each of those fields is also checked; 0 marks a
  // row without one.
  for (std::size_t i = 0; i < kProbeRowCount; ++i) {
    if (const std::int32_t n = FieldNumberOf(RowAt(i), s); n != 0) {
      numbers.push_back(n);
    }
  }
  for (const std::int32_t n : numbers) {
    std::string a;
    std::string b;
    Nth(module, s, n, &a);
    Nth(plain, s, n, &b);
    check.Same("NthField " + std::to_string(n), a, b);
  }

  const std::int32_t length = Length(s.bytes);
  for (const std::int32_t start : Places(r, 0, length, {0, 1, length - 1, length, length + 1})) {
    // Drops the -1 that length - 1 gives for an empty source. The BackField loop below has no such
    // filter and passes negative offsets on purpose, since -1 is where its walk begins.
    if (start >= 0) {
      std::string a;
      std::string b;
      NextOne(module, s, start, &a);
      NextOne(plain, s, start, &b);
      check.Same("NextField from " + std::to_string(start), a, b);
    }
  }
  for (const std::int32_t end : Places(r, 1, length, {-7, -1, 0, 1, length - 1, length, length + 1})) {
    std::string a;
    std::string b;
    BackOne(module, s, end, &a);
    BackOne(plain, s, end, &b);
    check.Same("BackField from " + std::to_string(end), a, b);
  }
  CheckWalks(check, s);
  CheckEngines(check, r, s);
  return check.Faults();
}

}  // namespace bench
