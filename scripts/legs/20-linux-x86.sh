# The whole suite on the Linux x86 (32-bit) build, run natively.
set -euo pipefail
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
if ! echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o "$probe/probe" 2>/dev/null || ! "$probe/probe"; then
  echo "skipping linux-x86: g++ -m32 cannot build and run a 32-bit program here (needs g++-multilib)"
  exit 77
fi
if [[ ! -f /usr/src/googletest/CMakeLists.txt ]]; then
  echo "skipping linux-x86: no GoogleTest sources in /usr/src/googletest (needs googletest)"
  exit 77
fi
cmake --preset linux-x86
cmake --build --preset linux-x86
ctest --preset linux-x86
