# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer in
# every target, the module included (clang). Any report fails the test that
# made it.
set -euo pipefail
source scripts/legs/lib.bash
need_command clang++ clang
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake --preset asan >/dev/null
cmake --build --preset asan --parallel "${PLIMOX_BUILD_JOBS:-4}"
ctest --preset asan
