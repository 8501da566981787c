// The field methods' speed, measured through the stand-in host in its fast
// mode, beside baselines run in the same process on the same buffers:
//   literal_loop  the separator rule one byte at a time, as it reads
//   memchr_loop   memchr to the separator's first byte, then the rule
//   find_split    std::string_view::find, each field copied into a std::string
//   read_only     a pass that only reads the buffer: the memory ceiling
//   engine_*      each scan engine of this processor called directly
//   host_copy_last_field  the host building the last field alone, the part of
//                 NthField_last that is not the module's
// Names are <case>/<size>/<what>; every case reports bytes of source per
// second, so the ratios between rows of a case are ratios of time.
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fields/separator_scan.h"
#include "host/plugin_abi.h"
#include "standin_host/module.h"
#include "standin_host/standin_host.h"

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

// ---- Sources ----

std::string Letters(std::mt19937& random, std::size_t length) {
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string text(length, ' ');
  for (char& c : text) {
    c = static_cast<char>(letter(random));
  }
  return text;
}

// Fields of random letters whose lengths average one separator every `every`
// bytes, cut to exactly `size` bytes.
std::string OneByteSeparated(std::size_t size, std::size_t every) {
  std::mt19937 random(16 + every);
  std::uniform_int_distribution<std::size_t> fieldLength(0, 2 * (every - 1));
  std::string text;
  text.reserve(size + 2 * every);
  while (text.size() < size) {
    text += Letters(random, fieldLength(random));
    text += ',';
  }
  text.resize(size);
  return text;
}

// Comma-and-space separated records, one per line: names, numbers, dates and
// places, as a spreadsheet export has them.
std::string CsvLike(std::size_t size) {
  std::mt19937 random(2);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a fixed seed keeps runs repeatable
  std::uniform_int_distribution<int> wordLength(3, 10);
  std::uniform_int_distribution<int> number(0, 99999);
  std::string text;
  text.reserve(size + 128);
  while (text.size() < size) {
    text += Letters(random, static_cast<std::size_t>(wordLength(random)));
    text += ", " + std::to_string(number(random));
    text += ", 2024-0" + std::to_string(1 + number(random) % 9) + "-1" + std::to_string(number(random) % 10);
    text += ", " + Letters(random, static_cast<std::size_t>(wordLength(random)));
    text += ", " + std::to_string(number(random) % 1000) + "." + std::to_string(number(random) % 100);
    text += "\n";
  }
  text.resize(size);
  return text;
}

// Fields of exactly 16 letters, each followed by a comma.
std::string SixteenByteFields(std::size_t size) {
  std::mt19937 random(17);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a fixed seed keeps runs repeatable
  std::string text;
  text.reserve(size + 32);
  while (text.size() < size) {
    text += Letters(random, 16);
    text += ',';
  }
  text.resize(size);
  return text;
}

struct Case {
  std::string name;
  std::size_t size;
  std::string separator;
  std::function<std::string(std::size_t)> make;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (std::size_t size : {64 * kKiB, 64 * kMiB}) {
    cases.push_back({"one_in_16", size, ",", [](std::size_t n) { return OneByteSeparated(n, 16); }});
    cases.push_back({"one_in_256", size, ",", [](std::size_t n) { return OneByteSeparated(n, 256); }});
    cases.push_back({"csv_comma_space", size, ", ", CsvLike});
    cases.push_back({"adversarial_aaaa_ab", size, "ab", [](std::size_t n) { return std::string(n, 'a'); }});
  }
  return cases;
}

std::string SizeName(std::size_t size) {
  return size >= kMiB ? std::to_string(size / kMiB) + "MiB" : std::to_string(size / kKiB) + "KiB";
}

// ---- The module in the stand-in host ----

struct Loaded {
  std::unique_ptr<standin::Host> host;
  std::unique_ptr<standin::Module> module;
  StringStringToIntFn countFields = nullptr;
  StringStringIntToStringFn nthField = nullptr;
  FieldWalkFn nextField = nullptr;
  FieldWalkFn backField = nullptr;
};
Loaded gLoaded;

template <class Fn>
Fn MethodNamed(const char* name) {
  const MethodDefinition* method = gLoaded.host->FindMethod(name);
  if (method == nullptr) {
    (void)std::fputs("scan_bench: the module registered no ", stderr);
    (void)std::fputs(name, stderr);
    (void)std::fputs("\n", stderr);
    std::exit(1);
  }
  // The host records each method as a const data pointer; calling it takes a function pointer.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-type-const-cast)
  return reinterpret_cast<Fn>(const_cast<void*>(method->function));
}

// A source as a host string, made once and kept for the whole run. Baselines
// read the very bytes the module reads.
struct Source {
  standin::Str text;
  standin::Str separator;
  std::string_view bytes;
  std::string_view sep;
};
std::map<std::string, std::unique_ptr<Source>> gSources;

const Source& SourceFor(const std::string& key, const std::string& separator,
                        const std::function<std::string()>& make) {
  auto& slot = gSources[key];
  if (!slot) {
    slot = std::make_unique<Source>();
    slot->text = gLoaded.host->Make(make(), 7);
    slot->separator = gLoaded.host->Make(separator);
    auto* const handle = slot->text.handle();
    slot->bytes = std::string_view(handle->buffer + 1, static_cast<std::size_t>(handle->length));
    auto* const sepHandle = slot->separator.handle();
    slot->sep = std::string_view(sepHandle->buffer + 1, static_cast<std::size_t>(sepHandle->length));
  }
  return *slot;
}

// ---- Baselines ----

std::int64_t LiteralLoopCount(std::string_view text, std::string_view sep) {
  std::int64_t count = 0;
  std::size_t matched = 0;
  for (char c : text) {
    if (c == sep[matched]) {
      if (++matched == sep.size()) {
        ++count;
        matched = 0;
      }
    } else {
      matched = 0;
    }
  }
  return count;
}

std::int64_t MemchrLoopCount(std::string_view text, std::string_view sep) {
  const char* data = text.data();
  const std::size_t length = text.size();
  std::int64_t count = 0;
  std::size_t pos = 0;
  while (pos < length) {
    const void* hit = std::memchr(data + pos, sep[0], length - pos);
    if (hit == nullptr) {
      break;
    }
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    std::size_t k = 1;
    while (k < sep.size() && at + k < length && data[at + k] == sep[k]) {
      ++k;
    }
    if (k == sep.size()) {
      ++count;
      pos = at + k;
    } else {
      pos = at + k + 1;
    }
  }
  return count;
}

std::int64_t FindSplitCount(std::string_view text, std::string_view sep) {
  std::int64_t fields = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    std::string field(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    benchmark::DoNotOptimize(field.data());
    ++fields;
    if (at == std::string_view::npos) {
      return fields;
    }
    start = at + sep.size();
  }
}

__attribute__((target("avx2"))) std::uint64_t ReadOnlyAvx2(std::string_view text) {
  const char* data = text.data();
  const std::size_t length = text.size() & ~std::size_t{127};
  __m256i a = _mm256_setzero_si256();
  __m256i b = a;
  __m256i c = a;
  __m256i d = a;
  // The unaligned vector loads take the bytes as vector pointers.
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
  for (std::size_t i = 0; i < length; i += 128) {
    a = _mm256_xor_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)));
    b = _mm256_xor_si256(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32)));
    c = _mm256_xor_si256(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 64)));
    d = _mm256_xor_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 96)));
  }
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  const __m256i all = _mm256_xor_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d));
  const __m128i half = _mm_xor_si128(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half));
}

std::uint64_t ReadOnlySse2(std::string_view text) {
  const char* data = text.data();
  const std::size_t length = text.size() & ~std::size_t{63};
  __m128i a = _mm_setzero_si128();
  __m128i b = a;
  __m128i c = a;
  __m128i d = a;
  // The unaligned vector loads take the bytes as vector pointers.
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
  for (std::size_t i = 0; i < length; i += 64) {
    a = _mm_xor_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
    b = _mm_xor_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16)));
    c = _mm_xor_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 32)));
    d = _mm_xor_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 48)));
  }
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d))));
}

// The widest plain read this processor has: the ceiling must not be lower
// than what the module's widest engine could reach.
std::uint64_t ReadOnly(std::string_view text) {
  static const bool kAvx2 = __builtin_cpu_supports("avx2");
  return kAvx2 ? ReadOnlyAvx2(text) : ReadOnlySse2(text);
}

// The last field by the literal loop: everything after its last occurrence.
std::string_view LastField(const Source& s) {
  std::size_t matched = 0;
  std::size_t fieldStart = 0;
  for (std::size_t i = 0; i < s.bytes.size(); ++i) {
    if (s.bytes[i] == s.sep[matched]) {
      if (++matched == s.sep.size()) {
        fieldStart = i + 1;
        matched = 0;
      }
    } else {
      matched = 0;
    }
  }
  return s.bytes.substr(fieldStart);
}

// ---- Registration ----

void Throughput(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The two baselines every case has: the find split that copies each field,
// and the read-only pass that is the memory ceiling.
template <typename SourceFn>
void RegisterSplitAndCeiling(const std::string& key, SourceFn source, std::size_t size) {
  benchmark::RegisterBenchmark((key + "/find_split").c_str(), [source, size](benchmark::State& state) {
    const Source& s = source();
    for (auto _ : state) {
      benchmark::DoNotOptimize(FindSplitCount(s.bytes, s.sep));
    }
    Throughput(state, size);
  });
  benchmark::RegisterBenchmark((key + "/read_only").c_str(), [source, size](benchmark::State& state) {
    const Source& s = source();
    for (auto _ : state) {
      benchmark::DoNotOptimize(ReadOnly(s.bytes));
    }
    Throughput(state, size);
  });
}

void RegisterCountCase(const Case& c) {
  const std::string key = c.name + "/" + SizeName(c.size);
  auto source = [c, key]() -> const Source& { return SourceFor(key, c.separator, [c] { return c.make(c.size); }); };
  const std::size_t size = c.size;
  benchmark::RegisterBenchmark((key + "/CountFields").c_str(), [source, size](benchmark::State& state) {
    const Source& s = source();
    if (gLoaded.countFields(s.text.handle(), s.separator.handle()) != LiteralLoopCount(s.bytes, s.sep) + 1) {
      state.SkipWithError("CountFields disagrees with the literal loop");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(gLoaded.countFields(s.text.handle(), s.separator.handle()));
    }
    Throughput(state, size);
  });
  benchmark::RegisterBenchmark((key + "/NthField_last").c_str(), [source, size](benchmark::State& state) {
    const Source& s = source();
    const std::int32_t last = gLoaded.countFields(s.text.handle(), s.separator.handle());
    auto* const check = gLoaded.nthField(s.text.handle(), s.separator.handle(), last);
    const bool right = check != nullptr &&
                       std::string_view(check->buffer + 1, static_cast<std::size_t>(check->length)) == LastField(s);
    gLoaded.host->Release(check);
    if (!right) {
      state.SkipWithError("NthField of the last field is not the literal loop's last field");
      return;
    }
    for (auto _ : state) {
      auto* const field = gLoaded.nthField(s.text.handle(), s.separator.handle(), last);
      benchmark::DoNotOptimize(field);
      gLoaded.host->Release(field);
    }
    Throughput(state, size);
  });
  // What NthField_last pays beyond its scan: the host building the field.
  benchmark::RegisterBenchmark((key + "/host_copy_last_field").c_str(), [source, size](benchmark::State& state) {
    const Source& s = source();
    const std::string_view last = LastField(s);
    for (auto _ : state) {
      standin::Str field = gLoaded.host->Make(last);
      benchmark::DoNotOptimize(field.handle());
    }
    Throughput(state, size);
  });
  benchmark::RegisterBenchmark((key + "/literal_loop").c_str(), [source, size](benchmark::State& state) {
    const Source& s = source();
    for (auto _ : state) {
      benchmark::DoNotOptimize(LiteralLoopCount(s.bytes, s.sep));
    }
    Throughput(state, size);
  });
  benchmark::RegisterBenchmark((key + "/memchr_loop").c_str(), [source, size](benchmark::State& state) {
    const Source& s = source();
    for (auto _ : state) {
      benchmark::DoNotOptimize(MemchrLoopCount(s.bytes, s.sep));
    }
    Throughput(state, size);
  });
  RegisterSplitAndCeiling(key, source, size);
  for (const plimox::ScanEngine* engine : plimox::ScanEnginesHere()) {
    benchmark::RegisterBenchmark(
        (key + "/engine_" + engine->name).c_str(), [source, size, engine](benchmark::State& state) {
          const Source& s = source();
          const plimox::ByteSpan text = {s.bytes.data(), static_cast<std::int32_t>(s.bytes.size())};
          const plimox::ByteSpan sep = {s.sep.data(), static_cast<std::int32_t>(s.sep.size())};
          for (auto _ : state) {
            benchmark::DoNotOptimize(engine->countOccurrences(text, sep));
          }
          Throughput(state, size);
        });
  }
}

// A whole walk, checked field by field against the split: the number of
// fields when every one matched, -1 at the first that did not. The source
// neither starts nor ends with the separator, so both walks meet every field.
std::int64_t WalkFields(const Source& s, FieldWalkFn walk, std::int32_t offset) {
  std::vector<std::string_view> expected;
  for (std::size_t start = 0;;) {
    const std::size_t at = s.bytes.find(s.sep, start);
    expected.push_back(s.bytes.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) {
      break;
    }
    start = at + s.sep.size();
  }
  const bool backwards = offset < 0;
  const auto length = static_cast<std::int32_t>(s.bytes.size());
  std::int64_t seen = 0;
  HostString field = nullptr;
  while (backwards ? (seen == 0 || offset > 0) : offset < length) {
    walk(s.text.handle(), s.separator.handle(), &field, &offset);
    const std::size_t index =
        backwards ? expected.size() - 1 - static_cast<std::size_t>(seen) : static_cast<std::size_t>(seen);
    if (field == nullptr || index >= expected.size() ||
        std::string_view(field->buffer + 1, static_cast<std::size_t>(field->length)) != expected[index]) {
      seen = -1;
      break;
    }
    ++seen;
  }
  gLoaded.host->Release(field);
  return seen;
}

void RegisterWalkCase() {
  const std::size_t size = 1 * kMiB;
  const std::string key = "walk_16_byte_fields/" + SizeName(size);
  auto source = [key, size]() -> const Source& {
    return SourceFor(key, ",", [size] { return SixteenByteFields(size); });
  };
  benchmark::RegisterBenchmark((key + "/NextField_walk").c_str(), [source, size](benchmark::State& state) {
    const Source& s = source();
    if (WalkFields(s, gLoaded.nextField, 0) != FindSplitCount(s.bytes, s.sep)) {
      state.SkipWithError("the NextField walk gives other fields than the split");
      return;
    }
    for (auto _ : state) {
      HostString field = nullptr;
      std::int32_t offset = 0;
      while (offset < static_cast<std::int32_t>(size)) {
        gLoaded.nextField(s.text.handle(), s.separator.handle(), &field, &offset);
        benchmark::DoNotOptimize(field);
      }
      gLoaded.host->Release(field);
    }
    Throughput(state, size);
  });
  benchmark::RegisterBenchmark((key + "/BackField_walk").c_str(), [source, size](benchmark::State& state) {
    const Source& s = source();
    if (WalkFields(s, gLoaded.backField, -1) != FindSplitCount(s.bytes, s.sep)) {
      state.SkipWithError("the BackField walk gives other fields than the split");
      return;
    }
    for (auto _ : state) {
      HostString field = nullptr;
      std::int32_t offset = -1;
      do {
        gLoaded.backField(s.text.handle(), s.separator.handle(), &field, &offset);
        benchmark::DoNotOptimize(field);
      } while (offset > 0);
      gLoaded.host->Release(field);
    }
    Throughput(state, size);
  });
  RegisterSplitAndCeiling(key, source, size);
}

}  // namespace

int main(int argc, char** argv) {
  gLoaded.host =
      std::make_unique<standin::Host>(standin::Host::Options{.trace = false, .mode = standin::Host::Mode::Fast});
  std::string error;
  gLoaded.module = standin::Module::Open(standin::DefaultModulePath(), &error);
  if (gLoaded.module == nullptr || !gLoaded.host->RunEntry(*gLoaded.module)) {
    (void)std::fputs("scan_bench: cannot load the module: ", stderr);
    (void)std::fputs(error.c_str(), stderr);
    (void)std::fputs("\n", stderr);
    return 1;
  }
  gLoaded.countFields = MethodNamed<StringStringToIntFn>("Plimox_CountFields");
  gLoaded.nthField = MethodNamed<StringStringIntToStringFn>("Plimox_NthField");
  gLoaded.nextField = MethodNamed<FieldWalkFn>("Plimox_NextField");
  gLoaded.backField = MethodNamed<FieldWalkFn>("Plimox_BackField");

  for (const Case& c : Cases()) {
    RegisterCountCase(c);
  }
  RegisterWalkCase();
  benchmark::AddCustomContext("scan_engine", plimox::ChosenScanEngine().name);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gSources.clear();
  gLoaded.module.reset();
  gLoaded.host.reset();
  return 0;
}
