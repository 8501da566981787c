// The byte layout every fuzz target reads, and the run of one input against a
// fresh stand-in host with guard pages.
//
//   byte 0     flags: 0x01 null source, 0x02 null separator, 0x04 guard page
//              before the text (else after it), 0x18 the source's tag (none,
//              0, 7, all bits set), 0x20 the ByRef variable starts non-null,
//              0x40 the trimming variant, 0x80 numbers taken raw (else folded
//              into the source's range and a little around it)
//   bytes 1-4  a 32-bit number, little-endian (position, field number, offset)
//   bytes 5-8  a second one (the other position of CompareByte)
//   byte 9     the separator's length, then its bytes; the rest is the source
//
// Missing bytes read as zero, so every input means something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "standin_host/standin_host.h"
#include "tests/model/model_check.h"

namespace plimox_fuzz {

struct FuzzInput {
  plimox_model::Input source;
  plimox_model::Input separator;
  standin::Host::GuardSide guardSide = standin::Host::GuardSide::AfterText;
  bool oldFieldNull = true;
  bool trim = false;
  bool rawNumbers = false;
  std::int32_t first = 0;
  std::int32_t second = 0;

  // A number folded into -2 .. range + 1 unless the input asks for it raw.
  std::int32_t Fold(std::int32_t number, std::int64_t range) const;
  std::int32_t SourceLength() const;
};

FuzzInput Decode(const std::uint8_t* data, std::size_t size);

// Runs `check` with a checker over a fresh host that has the module entered,
// then aborts with a report on any difference from the model, any ownership
// fault or any string left holding a reference.
template <typename Check>
void RunChecked(const FuzzInput& input, Check check);

// Loads the module once per process (beside the fuzz target).
const standin::Module& LoadedModule();
[[noreturn]] void Fail(const std::string& what, const std::vector<std::string>& lines);

template <typename Check>
void RunChecked(const FuzzInput& input, Check check) {
  standin::Host::Options options;
  options.trace = false;
  options.mode = standin::Host::Mode::Guarded;
  options.guardSide = input.guardSide;
  standin::Host host(options);
  if (!host.RunEntry(LoadedModule())) {
    Fail("the module has no entry", {});
  }
  {
    plimox_model::Checker checker(host, plimox_model::Services{});
    check(checker);
    if (!checker.Mismatches().empty()) {
      Fail("the module differs from the model", checker.Mismatches());
    }
  }
  if (!host.Violations().empty()) {
    Fail("ownership faults", host.Violations());
  }
  if (!host.Leaks().empty()) {
    Fail("leaked strings", host.Leaks());
  }
}

}  // namespace plimox_fuzz
