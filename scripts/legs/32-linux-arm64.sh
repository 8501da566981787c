# The whole suite on the Linux build for 64-bit ARM (AArch64), each program
# run under qemu-user with the target's runtime folder as its root.
set -euo pipefail
triple=aarch64-linux-gnu
if ! command -v clang++ >/dev/null; then
  echo "skipping linux-arm64: no clang++ to compile for $triple (needs clang)"
  exit 77
fi
if ! command -v $triple-ld >/dev/null; then
  echo "skipping linux-arm64: no $triple-ld (needs binutils-aarch64-linux-gnu)"
  exit 77
fi
if ! command -v qemu-aarch64 >/dev/null; then
  echo "skipping linux-arm64: no qemu-aarch64 to run the target's programs (needs qemu-user)"
  exit 77
fi
if [[ ! -f /usr/src/googletest/CMakeLists.txt ]]; then
  echo "skipping linux-arm64: no GoogleTest sources in /usr/src/googletest (needs googletest)"
  exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
if ! echo 'int main() { return 0; }' | clang++ --target=$triple -x c++ - -o "$probe/probe" 2>/dev/null ||
    ! qemu-aarch64 -L /usr/$triple "$probe/probe"; then
  echo "skipping linux-arm64: clang++ --target=$triple cannot build a program that runs under qemu-aarch64" \
    "-L /usr/$triple (needs libstdc++-12-dev-arm64-cross)"
  exit 77
fi
cmake --preset linux-arm64
cmake --build --preset linux-arm64 --parallel "${PLIMOX_BUILD_JOBS:-4}"
ctest --preset linux-arm64 -j4
