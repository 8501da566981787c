// Plimox_CountFields and both Plimox_NthField forms with any field number,
// compared with the model; then every scan engine on the same source and
// separator, compared with the serial one.
#include "fuzz/engine_check.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const plimox_fuzz::FuzzInput input = plimox_fuzz::Decode(data, size);
  plimox_fuzz::RunChecked(input, [&](plimox_model::Checker& checker) {
    checker.CountFields(input.source, input.separator);
    // Field numbers from -2 to a little past the most a source can have.
    checker.NthField(input.source, input.separator, input.Fold(input.first, input.SourceLength() + 1));
  });
  if (input.source.bytes && input.separator.bytes) {
    plimox_fuzz::CheckEngines(*input.source.bytes, *input.separator.bytes, input.first);
  }
  return 0;
}
