# The concurrency test under ThreadSanitizer: several threads calling every
# method at once from the first use after the entry. Any race report fails it.
set -euo pipefail
source scripts/legs/lib.bash
need_command clang++ clang
export TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1
cmake --preset tsan >/dev/null
cmake --build --preset tsan --parallel "${PLIMOX_BUILD_JOBS:-4}"
build/tsan/bin/concurrency_tests
