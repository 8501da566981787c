/*
 * Turns arbitrary fuzz bytes into a FuzzInput, and holds the module loader and the failure exit
 * used by RunChecked. Decode accepts any size, zero included, and keeps both numbers as read; Fold
 * is applied later, once the caller knows the range to fold into.
 */
#include "fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "standin_host/module.h"

namespace plimox_fuzz {
namespace {

// Built unsigned, so the top byte can set the sign bit. With only bytes 05 01 left, the result is
// 0x0105 = 261.
std::int32_t ReadNumber(const std::uint8_t* data, std::size_t size, std::size_t at) {
  std::uint32_t number = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint32_t byte = at + i < size ? data[at + i] : 0U;
    number |= byte << (8 * i);
  }
  return static_cast<std::int32_t>(number);
}

// No tag and a tag of 0 are separate cases. Flags of 0x10 give choice 2, hence 7.
std::optional<std::uint32_t> TagChoice(std::uint8_t flags) {
  switch ((flags >> 3) & 3) {
    case 1:
      return 0U;
    case 2:
      return 7U;
    case 3:
      return 0xFFFFFFFFU;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::int32_t FuzzInput::Fold(std::int32_t number, std::int64_t range) const {
  if (rawNumbers) {
    return number;
  }
  const std::int64_t span = range + 4;
  // The remainder keeps the sign of the number, so the span is added and reduced again. For range
  // 3 the span is 7, and -1 becomes 6, then 4, which is range + 1.
  const std::int64_t folded = ((static_cast<std::int64_t>(number) % span) + span) % span;
  return static_cast<std::int32_t>(folded - 2);
}

std::int32_t FuzzInput::SourceLength() const {
  return source.bytes ? static_cast<std::int32_t>(source.bytes->size()) : 0;
}

FuzzInput Decode(const std::uint8_t* data, std::size_t size) {
  FuzzInput input;
  const std::uint8_t flags = size > 0 ? data[0] : 0;
  input.first = ReadNumber(data, size, 1);
  input.second = ReadNumber(data, size, 5);
  const std::size_t separatorAt = 10;
  const std::size_t declared = size > 9 ? data[9] : 0;
  const std::size_t available = size > separatorAt ? size - separatorAt : 0;
  // A declared length beyond the input is cut: with 15 bytes and 200 declared, the separator takes
  // the last 5 and the source is empty.
  const std::size_t separatorLength = declared < available ? declared : available;
  const auto* bytes = reinterpret_cast<const char*>(data);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  std::string separator(bytes + (size > separatorAt ? separatorAt : size), separatorLength);
  std::string source(bytes + (size > separatorAt ? separatorAt + separatorLength : size), available - separatorLength);
  // A null string stays unset, which differs from an empty one. Its bytes are still consumed
  // above, so flipping the flag does not shift the other string.
  if ((flags & 0x01) == 0) {
    input.source.bytes = std::move(source);
  }
  if ((flags & 0x02) == 0) {
    input.separator.bytes = std::move(separator);
  }
  input.source.tag = TagChoice(flags);
  input.separator.tag = 1U;
  input.guardSide = (flags & 0x04) != 0 ? standin::Host::GuardSide::BeforeText : standin::Host::GuardSide::AfterText;
  input.oldFieldNull = (flags & 0x20) == 0;
  input.trim = (flags & 0x40) != 0;
  input.rawNumbers = (flags & 0x80) != 0;
  return input;
}

const standin::Module& LoadedModule() {
  // The static is initialised on the first call only, and Fail does not return, so the pointer is
  // never null below.
  static const std::unique_ptr<standin::Module> module = [] {
    std::string error;
    auto opened = standin::Module::Open(standin::DefaultModulePath(), &error);
    if (opened == nullptr) {
      Fail("cannot load the module", {error});
    }
    return opened;
  }();
  return *module;
}

void Fail(const std::string& what, const std::vector<std::string>& lines) {
  std::string report = "fuzz: " + what + "\n";
  for (const std::string& line : lines) {
    report += "  " + line + "\n";
  }
  (void)std::fputs(report.c_str(), stderr);
  // Aborting makes the fuzzer record the current input as a crash.
  std::abort();
}

}  // namespace plimox_fuzz
