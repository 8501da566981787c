/*
 * Turns a benchmark case into named rows that can be timed, and checks the answers behind them.
 * Each driver calls one entry of a method table through the source's string handles, reduces the
 * result to an integer and, when given a string, also writes the answer as text. RowsOf binds
 * every driver to the module's table and to the plain loop's, in closures that share one lazily
 * made source and one field count. CheckCase runs the same drivers on both tables and compares the
 * texts. Both functions leave out the same rows of a large case.
 */
#include "bench/rows.h"

#include <memory>
#include <string_view>

#include "bench/baselines.h"
#include "bench/harness.h"
#include "bench/plain_loop.h"
#include "fields/separator_scan.h"
#include "standin_host/standin_host.h"

namespace bench {
namespace {

// One run of a method row. `fields` is the source's field count; `answer`,
// when not null, receives what the call gave, for the check.
using Driver = std::uint64_t (*)(const FieldMethods& m, const Source& s, std::int32_t fields, std::string* answer);

// Appends one line per call, so comparing two texts also catches walks that differ in their number
// of calls. CountFields passes a null field and puts its count in the offset's place. Timed runs
// pass a null answer and pay only for the test.
void Note(std::string* answer, HostString field, std::int32_t offset) {
  if (answer != nullptr) {
    *answer += std::to_string(offset) + ":" + standin::Escape(BytesOf(field)) + "\n";
  }
}

std::uint64_t CountFields(const FieldMethods& m, const Source& s, std::int32_t /*fields*/, std::string* answer) {
  const std::int32_t count = m.countFields(s.text.handle(), s.separator.handle());
  Note(answer, nullptr, count);
  return static_cast<std::uint64_t>(count);
}

std::uint64_t NthField(const FieldMethods& m, const Source& s, std::int32_t number, std::string* answer) {
  HostString field = m.nthField(s.text.handle(), s.separator.handle(), number);
  Note(answer, field, number);
  // The length is read while the driver still holds the field; after Release the handle must not
  // be used.
  const std::uint64_t length = BytesOf(field).size();
  Release(field);
  return length;
}

std::uint64_t NthFieldLast(const FieldMethods& m, const Source& s, std::int32_t fields, std::string* answer) {
  return NthField(m, s, fields, answer);
}

std::uint64_t NthFieldMiddle(const FieldMethods& m, const Source& s, std::int32_t fields, std::string* answer) {
  // Fields are numbered from 1, and an even count takes the lower middle: 5 fields ask for field
  // 3, 4 for field 2, 1 for field 1.
  return NthField(m, s, (fields + 1) / 2, answer);
}

std::uint64_t BackFieldOne(const FieldMethods& m, const Source& s, std::int32_t /*fields*/, std::string* answer) {
  HostString field = nullptr;
  std::int32_t offset = -1;
  m.backField(s.text.handle(), s.separator.handle(), &field, &offset);
  Note(answer, field, offset);
  Release(field);
  return static_cast<std::uint64_t>(offset);
}

// A walk that does not move would never end: it stops after one call more
// than the source has bytes, and the check then sees the difference.
std::uint64_t NextFieldWalk(const FieldMethods& m, const Source& s, std::int32_t /*fields*/, std::string* answer) {
  const auto length = static_cast<std::int32_t>(s.bytes.size());
  HostString field = nullptr;
  std::int32_t offset = 0;
  std::uint64_t calls = 0;
  // An empty source makes no call at all and leaves an empty answer. The same field slot goes into
  // every call and is released once after the loop, so an earlier field is left to the method that
  // overwrites it.
  while (offset < length && calls <= s.bytes.size()) {
    m.nextField(s.text.handle(), s.separator.handle(), &field, &offset);
    Note(answer, field, offset);
    ++calls;
  }
  Release(field);
  return calls;
}

std::uint64_t BackFieldWalk(const FieldMethods& m, const Source& s, std::int32_t /*fields*/, std::string* answer) {
  HostString field = nullptr;
  std::int32_t offset = -1;
  std::uint64_t calls = 0;
  // The first call has to come before the test, because the starting offset of -1 would already
  // end the loop. Even an empty source therefore gets one call.
  do {
    m.backField(s.text.handle(), s.separator.handle(), &field, &offset);
    Note(answer, field, offset);
    ++calls;
  } while (offset > 0 && calls <= s.bytes.size());
  Release(field);
  return calls;
}

// An entry here feeds both the timing and the check, so a new method needs only its driver and a
// line in the table.
struct MethodRow {
  const char* what;
  Driver drive;
  bool onLargeCases;
};
constexpr MethodRow kMethodRows[] = {
    {"CountFields", CountFields, true},         {"NthField_last", NthFieldLast, true},
    {"NthField_middle", NthFieldMiddle, false}, {"BackField_one", BackFieldOne, false},
    {"NextField_walk", NextFieldWalk, false},   {"BackField_walk", BackFieldWalk, false},
};

// Three separators bound four fields. The result is at least 1 even for an empty source, which
// lets RowsOf use 0 for "not counted yet".
std::int32_t FieldCount(const Source& s) { return static_cast<std::int32_t>(PlainCount(s.bytes, s.sep) + 1); }

plimox::ByteSpan Span(std::string_view bytes) { return {bytes.data(), static_cast<std::int32_t>(bytes.size())}; }

}  // namespace

std::vector<Row> RowsOf(const Case& c) {
  std::vector<Row> rows;
  // Each source is made at the first run of one of its rows, not here, so
  // listing the rows costs nothing.
  auto source = LazySource(c);
  // The field count the NthField rows ask for, found at the first run.
  auto fields = std::make_shared<std::int32_t>(0);
  for (const MethodRow& method : kMethodRows) {
    if (c.Large() && !method.onLargeCases) {
      continue;
    }
    const std::string plain = std::string(method.what) + "_plain";
    for (const FieldMethods* m : {&ModuleMethods(), &PlainLoopMethods()}) {
      // Told apart by address, so ModuleMethods() has to return the same object on each call.
      const bool module = m == &ModuleMethods();
      rows.push_back({module ? method.what : plain, module ? plain : "", [source, fields, m, drive = method.drive] {
                        const Source& s = source();
                        // Only the first run finds 0 and counts; later runs of the case's method
                        // rows pay for one comparison.
                        if (*fields == 0) {
                          *fields = FieldCount(s);
                        }
                        return drive(*m, s, *fields, nullptr);
                      }});
    }
  }
  if (kHaveMemmem) {
    rows.push_back({"memmem_loop", "", [source] {
                      const Source& s = source();
                      return static_cast<std::uint64_t>(MemmemCount(s.bytes, s.sep));
                    }});
  }
  for (const plimox::ScanEngine* engine : plimox::ScanEnginesHere()) {
    rows.push_back({std::string("engine_") + engine->name, "CountFields_plain", [source, engine] {
                      const Source& s = source();
                      return static_cast<std::uint64_t>(engine->countOccurrences(Span(s.bytes), Span(s.sep)));
                    }});
  }
  rows.push_back({"find_split", "", [source] {
                    const Source& s = source();
                    return static_cast<std::uint64_t>(FindSplitCount(s.bytes, s.sep));
                  }});
  rows.push_back({"read_only", "", [source] { return static_cast<std::uint64_t>(ReadOnly(source().bytes)); }});
  return rows;
}

std::vector<std::string> CheckCase(const Case& c) {
  std::vector<std::string> faults;
  const Source& s = SourceOf(c);
  const std::int32_t fields = FieldCount(s);
  for (const MethodRow& method : kMethodRows) {
    if (c.Large() && !method.onLargeCases) {
      continue;
    }
    std::string module;
    std::string plain;
    method.drive(ModuleMethods(), s, fields, &module);
    method.drive(PlainLoopMethods(), s, fields, &plain);
    if (module != plain) {
      faults.push_back(c.Key() + "/" + method.what + ": the module's answer is not the plain loop's");
    }
  }
  // Engines count separators, not fields, so they are held against this number and not against
  // `fields`, which is one higher.
  const std::int64_t occurrences = PlainCount(s.bytes, s.sep);
  for (const plimox::ScanEngine* engine : plimox::ScanEnginesHere()) {
    const std::int64_t counted = engine->countOccurrences(Span(s.bytes), Span(s.sep));
    if (counted != occurrences) {
      faults.push_back(c.Key() + "/engine_" + engine->name + ": counts " + std::to_string(counted) +
                       " occurrences, the plain loop " + std::to_string(occurrences));
    }
  }
  return faults;
}

}  // namespace bench
