# The whole suite on the Linux build for 64-bit ARM (AArch64), each program
# run under qemu-user with the target's runtime folder as its root.
set -euo pipefail
source scripts/legs/lib.bash
need_command clang++ clang
need_command aarch64-linux-gnu-ld binutils-aarch64-linux-gnu
need_command qemu-aarch64 qemu-user
need_gtest_sources
need_arm64 run
cmake --preset linux-arm64
cmake --build --preset linux-arm64 --parallel "${PLIMOX_BUILD_JOBS:-4}"
ctest --preset linux-arm64 -j4
