// Plimox_Trim and the five byte methods at any position, in and out of range,
// on null and real strings, compared with the model.
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const plimox_fuzz::FuzzInput input = plimox_fuzz::Decode(data, size);
  plimox_fuzz::RunChecked(input, [&](plimox_model::Checker& checker) {
    const std::int32_t length = input.SourceLength();
    checker.ByteAccess(input.source, input.Fold(input.first, length), input.Fold(input.second, length));
    checker.Trim(input.source);
  });
  return 0;
}
