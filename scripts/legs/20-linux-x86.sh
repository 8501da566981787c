# The whole suite on the Linux x86 (32-bit) build, run natively.
set -euo pipefail
source scripts/legs/lib.bash
need_m32 run
need_gtest_sources
cmake --preset linux-x86
cmake --build --preset linux-x86
ctest --preset linux-x86
