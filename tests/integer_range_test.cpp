// The ends of the Integer range, on every scan engine and through the module:
// a source of 2^31 - 1 bytes, the longest a host string can be. It lives in
// one anonymous mapping with no reserve, whose untouched pages all read as
// the system's one zero page, so the source costs no memory: it is zero bytes
// except the few each case writes (and puts back). Every answer is written
// out, since the serial engine is one of the engines under test here.
//
// One slow test (label `slow`): every engine reads the whole 2 GiB several
// times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fields/scan_engines.h"
#include "fields/separator_scan.h"
#include "host/plugin_abi.h"
#include "standin_host/module.h"
#include "standin_host/standin_host.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define PLIMOX_TEST_HUGE_SOURCE 1
#else
#define PLIMOX_TEST_HUGE_SOURCE 0
#endif

namespace plimox_test {
namespace {

using plimox::ByteSpan;
using plimox::ScanEngine;

constexpr std::int32_t kL = 2147483647;  // the source's length, the largest Integer
constexpr std::int64_t kNo = plimox::kNoOccurrence;

#if PLIMOX_TEST_HUGE_SOURCE
// The source's buffer as a host string record has it: a lead byte, then the
// text, which ends where an inaccessible page begins.
class HugeSource {
 public:
  HugeSource() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* memory = mmap(nullptr, size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory != MAP_FAILED) {
      buffer_ = static_cast<char*>(memory);
      mprotect(buffer_ + size() - page_, page_, PROT_NONE);
    }
  }
  ~HugeSource() {
    if (buffer_ != nullptr) {
      munmap(buffer_, size());
    }
  }
  HugeSource(const HugeSource&) = delete;
  HugeSource& operator=(const HugeSource&) = delete;
  HugeSource(HugeSource&&) = delete;
  HugeSource& operator=(HugeSource&&) = delete;

  [[nodiscard]] bool ready() const { return buffer_ != nullptr; }
  [[nodiscard]] char* buffer() const { return buffer_; }
  [[nodiscard]] ByteSpan span() const { return {buffer_ + 1, kL}; }
  void Write(std::int32_t at, const std::string& bytes) const { bytes.copy(buffer_ + 1 + at, bytes.size()); }
  void Erase(std::int32_t at, std::size_t count) const { std::fill_n(buffer_ + 1 + at, count, '\0'); }

 private:
  [[nodiscard]] std::size_t size() const { return std::size_t{1} + static_cast<std::size_t>(kL) + page_; }
  std::size_t page_;
  char* buffer_ = nullptr;
};

// One mapping for the whole program: mapping it is cheap, but each page the
// engines read is mapped in once.
const HugeSource& Source() {
  static const HugeSource source;
  return source;
}

// The bytes a case writes into the zero bytes, put back to zero when the case
// ends.
struct Write {
  std::int32_t at;
  std::string bytes;
};
class Planted {
 public:
  explicit Planted(std::vector<Write> writes) : writes_(std::move(writes)) {
    for (const Write& write : writes_) {
      Source().Write(write.at, write.bytes);
    }
  }
  ~Planted() {
    for (const Write& write : writes_) {
      Source().Erase(write.at, write.bytes.size());
    }
  }
  Planted(const Planted&) = delete;
  Planted& operator=(const Planted&) = delete;
  Planted(Planted&&) = delete;
  Planted& operator=(Planted&&) = delete;

 private:
  std::vector<Write> writes_;
};

std::string Zeros(std::size_t count) {
  std::string zeros(count, '\0');
  return zeros;
}

// One question to an engine and its answer: the count, the n-th occurrence's
// end, the next occurrence's end from a start, the previous one's start from
// an end (kNo for none).
struct Query {
  enum class Kind : std::uint8_t { Count, Nth, Next, Previous } kind;
  std::int64_t argument;
  std::int64_t answer;
};
Query Count(std::int64_t answer) { return {Query::Kind::Count, 0, answer}; }
Query Nth(std::int64_t n, std::int64_t answer) { return {Query::Kind::Nth, n, answer}; }
Query Next(std::int64_t start, std::int64_t answer) { return {Query::Kind::Next, start, answer}; }
Query Previous(std::int64_t end, std::int64_t answer) { return {Query::Kind::Previous, end, answer}; }

std::int64_t Ask(const ScanEngine& engine, ByteSpan source, ByteSpan separator, const Query& query) {
  switch (query.kind) {
    case Query::Kind::Count:
      return engine.countOccurrences(source, separator);
    case Query::Kind::Nth:
      return engine.nthOccurrenceEnd(source, separator, query.argument);
    case Query::Kind::Next:
      return engine.nextOccurrenceEnd(source, separator, static_cast<std::int32_t>(query.argument));
    case Query::Kind::Previous:
      return engine.previousOccurrenceStart(source, separator, static_cast<std::int32_t>(query.argument));
  }
  return kNo - 1;
}

const char* NameOf(Query::Kind kind) {
  switch (kind) {
    case Query::Kind::Count:
      return "count";
    case Query::Kind::Nth:
      return "occurrence";
    case Query::Kind::Next:
      return "forward from";
    case Query::Kind::Previous:
      return "backward from";
  }
  return "?";
}

struct EngineCase {
  const char* name;
  std::vector<Write> writes;
  std::string separator;
  std::vector<Query> queries;
};

TEST(IntegerRange, EveryEngineAnswersAtTheEndsOfTheLongestSource) {
  ASSERT_TRUE(Source().ready()) << "cannot map 2^31 bytes without reserve";
  const std::string dashes39(39, '-');
  const EngineCase cases[] = {
      {"zero bytes, a one-byte separator of zero: every byte an occurrence",
       {},
       Zeros(1),
       {Count(kL), Nth(kL, kL), Nth(std::int64_t{kL} + 1, kNo), Next(0, 1), Next(kL - 1, kL), Next(kL, kNo),
        Previous(kL, kL - 1), Previous(1, 0)}},
      {"one other byte just before the end, a one-byte separator of zero",
       {{kL - 2, "x"}},
       Zeros(1),
       {Count(kL - 1), Nth(kL - 1, kL), Nth(kL, kNo), Next(kL - 3, kL - 2), Next(kL - 2, kL), Previous(kL, kL - 1),
        Previous(kL - 1, kL - 3)}},
      // Attention: an odd length leaves the last byte a partial match.
      {"zero bytes, a separator of two zero bytes",
       {},
       Zeros(2),
       {Count(1073741823), Nth(1073741823, kL - 1), Nth(1073741824, kNo), Next(kL - 3, kL - 1), Next(kL - 2, kL),
        Next(kL - 1, kNo), Previous(kL, kL - 2), Previous(kL - 1, kL - 3), Previous(2, 0), Previous(1, kNo)}},
      {"a two-byte separator's one occurrence in the last two bytes",
       {{kL - 2, "ab"}},
       "ab",
       {Count(1), Nth(1, kL), Next(0, kL), Next(kL - 1, kNo), Previous(kL, kL - 2), Previous(kL - 1, kNo)}},
      // Attempts pair up the run of 'a': from its first byte the last pair is
      // "ab"'s "aa" failing, from its second the last attempt completes.
      {"a run of the first byte of a two-byte separator up to the end",
       {{kL - 5, "aaaab"}},
       "ab",
       {Count(0), Next(0, kNo), Next(kL - 4, kL), Previous(kL, kL - 2)}},
      {"a three-byte separator ending the source",
       {{kL - 3, "abc"}},
       "abc",
       {Count(1), Nth(1, kL), Next(0, kL), Next(kL - 3, kL), Next(kL - 2, kNo), Previous(kL, kL - 3)}},
      {"three-byte partial matches cut off by either end",
       {{0, "bc"}, {kL - 2, "ab"}},
       "abc",
       {Count(0), Next(0, kNo), Next(kL - 2, kNo), Previous(kL, kNo), Previous(2, kNo)}},
      {"zero bytes, a separator of three zero bytes",
       {},
       Zeros(3),
       {Count(715827882), Nth(715827882, kL - 1), Next(kL - 3, kL), Next(kL - 2, kNo), Previous(kL, kL - 3),
        Previous(3, 0), Previous(2, kNo)}},
      // A 40-byte separator after a run of its first byte: forward attempts
      // take 40 bytes each from the run's start, so only a run of 39 + 40k
      // dashes before the '|' ends in an occurrence.
      {"a 40-byte separator at the end of a run of 159 of its first byte",
       {{kL - 160, std::string(159, '-') + "|"}},
       dashes39 + "|",
       {Count(1), Nth(1, kL), Next(0, kL), Next(kL - 159, kNo), Next(kL - 40, kL), Previous(kL, kL - 40)}},
      {"a 40-byte separator at the end of a run of 160 of its first byte",
       {{kL - 161, std::string(160, '-') + "|"}},
       dashes39 + "|",
       {Count(0), Next(0, kNo), Next(kL - 160, kL), Next(kL - 161, kNo), Previous(kL, kL - 40)}},
  };
  for (const EngineCase& row : cases) {
    const Planted planted(row.writes);
    const ByteSpan separator = {row.separator.data(), static_cast<std::int32_t>(row.separator.size())};
    for (const ScanEngine* engine : plimox::ScanEnginesHere()) {
      for (const Query& query : row.queries) {
        EXPECT_EQ(Ask(*engine, Source().span(), separator, query), query.answer)
            << engine->name << ", " << row.name << ": " << NameOf(query.kind) << " " << query.argument;
      }
    }
  }
}

// The module, as the host calls it: the source is a string record built here
// around the mapping (the stand-in host would copy the text), and the methods
// are called through the records the module registered. The stand-in host's
// fast services read the record's tag straight from it.
class ModuleAtTheEnds : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kTag = 7;

  void SetUp() override {
    ASSERT_TRUE(Source().ready()) << "cannot map 2^31 bytes without reserve";
    std::string error;
    module_ = standin::Module::Open(standin::DefaultModulePath(), &error);
    ASSERT_NE(module_, nullptr) << error;
    standin::Host::Options options;
    options.trace = false;
    options.mode = standin::Host::Mode::Fast;
    host_ = std::make_unique<standin::Host>(options);
    ASSERT_TRUE(host_->RunEntry(*module_));
    record_ = {1, Source().buffer(), kTag, kL};
  }

  template <typename Fn>
  Fn Method(const char* name) const {
    const MethodDefinition* method = host_->FindMethod(name);
    EXPECT_NE(method, nullptr) << name;
    if (method == nullptr) {
      return nullptr;
    }
    // A registered record holds its function as a plain data pointer (clang
    // casts it to a function pointer only from a non-const one).
    void* function = const_cast<void*>(method->function);
    return reinterpret_cast<Fn>(function);
  }

  std::int32_t CountFields(const std::string& separator) {
    const standin::Str sep = host_->Make(separator);
    return Method<StringStringToIntFn>("Plimox_CountFields")(&record_, sep.handle());
  }
  // The field's bytes, and that it carries the source's tag.
  std::string NthField(const std::string& separator, std::int32_t number) {
    const standin::Str sep = host_->Make(separator);
    const standin::Str field =
        host_->Adopt(Method<StringStringIntToStringFn>("Plimox_NthField")(&record_, sep.handle(), number));
    EXPECT_EQ(field.tag(), kTag) << "field " << number;
    return field.bytes();
  }
  std::pair<std::string, std::int32_t> Walk(const char* method, const std::string& separator, std::int32_t offset) {
    const standin::Str sep = host_->Make(separator);
    HostString field = nullptr;
    Method<FieldWalkFn>(method)(&record_, sep.handle(), &field, &offset);
    const standin::Str result = host_->Adopt(field);
    EXPECT_EQ(result.tag(), kTag) << method << " from " << offset;
    return {result.bytes(), offset};
  }

  std::unique_ptr<standin::Module> module_;
  std::unique_ptr<standin::Host> host_;
  HostStringRecord record_{};
};

using Field = std::pair<std::string, std::int32_t>;

TEST_F(ModuleAtTheEnds, CountFieldsAnswersTheLargestIntegerForOneFieldMore) {
  // 2^31 - 1 one-byte separators: 2^31 fields, one more than an Integer holds.
  EXPECT_EQ(CountFields(Zeros(1)), kL);
  EXPECT_EQ(NthField(Zeros(1), kL), "");
  EXPECT_EQ(Walk("Plimox_NextField", Zeros(1), kL - 1), Field("", kL));
  EXPECT_EQ(Walk("Plimox_BackField", Zeros(1), -1), Field("", kL - 1));
  // One byte fewer: exactly the largest Integer, no clamp.
  const Planted planted({{kL - 2, "x"}});
  EXPECT_EQ(CountFields(Zeros(1)), kL);
  EXPECT_EQ(NthField(Zeros(1), kL - 1), "x");
  EXPECT_EQ(NthField(Zeros(1), kL), "");
  EXPECT_EQ(Walk("Plimox_NextField", Zeros(1), kL - 2), Field("x", kL));
  EXPECT_EQ(Walk("Plimox_BackField", Zeros(1), kL - 1), Field("x", kL - 3));
}

TEST_F(ModuleAtTheEnds, LongerSeparatorsFindTheirLastFields) {
  EXPECT_EQ(CountFields(Zeros(2)), 1073741824);
  EXPECT_EQ(NthField(Zeros(2), 1073741824), Zeros(1));  // the trailing partial match
  EXPECT_EQ(Walk("Plimox_NextField", Zeros(2), kL - 1), Field(Zeros(1), kL));
  EXPECT_EQ(Walk("Plimox_BackField", Zeros(2), -1), Field("", kL - 2));
  const Planted planted({{kL - 3, "abc"}});
  EXPECT_EQ(CountFields("abc"), 2);
  EXPECT_EQ(NthField("abc", 2), "");
  EXPECT_EQ(Walk("Plimox_NextField", "abc", kL - 3), Field("", kL));
  EXPECT_EQ(Walk("Plimox_BackField", "abc", -1), Field("", kL - 3));
}
#else
TEST(IntegerRange, EveryEngineAnswersAtTheEndsOfTheLongestSource) {
  GTEST_SKIP() << "needs a 2 GiB anonymous mapping with no reserve (mmap MAP_NORESERVE), which this build lacks";
}

TEST(ModuleAtTheEnds, AnswersAtTheEndsOfTheLongestSource) {
  GTEST_SKIP() << "needs a 2 GiB anonymous mapping with no reserve (mmap MAP_NORESERVE), which this build lacks";
}
#endif

}  // namespace
}  // namespace plimox_test
