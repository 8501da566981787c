// Whole forward and backward walks, both forms, from any offset, negative and
// past the end included, compared call by call with the model; then every
// scan engine on the same source and separator, compared with the serial one.
#include "fuzz/engine_check.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const plimox_fuzz::FuzzInput input = plimox_fuzz::Decode(data, size);
  plimox_fuzz::RunChecked(input, [&](plimox_model::Checker& checker) {
    const std::int32_t offset = input.Fold(input.first, input.SourceLength());
    checker.ForwardWalk(input.source, input.separator, offset, input.trim, input.oldFieldNull);
    checker.BackwardWalk(input.source, input.separator, offset, input.trim, input.oldFieldNull);
  });
  if (input.source.bytes && input.separator.bytes) {
    plimox_fuzz::CheckEngines(*input.source.bytes, *input.separator.bytes, input.first);
  }
  return 0;
}
