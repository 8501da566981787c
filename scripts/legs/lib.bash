# Sourced by every leg (scripts/legs/*.sh) and its helpers: the leg's name and
# the one way a leg says it cannot run on this machine. scripts/test counts
# exit status 77 as skipped.
leg=${PLIMOX_LEG:-$(basename "$0" .sh)}
export PLIMOX_LEG=$leg

# skip WHAT NEEDS: "skipping LEG: no WHAT (needs NEEDS)", then exit 77.
skip() {
  echo "skipping $leg: no $1 (needs $2)"
  exit 77
}

# need_command COMMAND PACKAGE: skips unless COMMAND is on the PATH.
need_command() {
  command -v "$1" >/dev/null || skip "$1" "$2"
}

# need_file PATH PACKAGE: skips unless PATH exists.
need_file() {
  [[ -e "$1" ]] || skip "$1" "$2"
}

# need_gtest_sources: a cross build compiles GoogleTest for its own target.
need_gtest_sources() {
  need_file /usr/src/googletest/CMakeLists.txt googletest
}

# need_m32 [run]: skips unless g++ -m32 builds a program (and, with "run",
# the program runs here).
need_m32() {
  local probe
  probe=$(mktemp -d)
  if ! echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o "$probe/probe" 2>/dev/null ||
    { [[ "${1:-}" == run ]] && ! "$probe/probe"; }; then
    rm -rf "$probe"
    skip "g++ -m32 that builds${1:+ and runs} a program" g++-multilib
  fi
  rm -rf "$probe"
}

# need_arm64 [run]: skips unless clang++ builds a program for aarch64-linux-gnu
# with Debian's cross runtime (and, with "run", qemu-aarch64 runs it there).
need_arm64() {
  local probe triple=aarch64-linux-gnu
  probe=$(mktemp -d)
  if ! echo 'int main() { return 0; }' | clang++ --target=$triple -x c++ - -o "$probe/probe" 2>/dev/null ||
    { [[ "${1:-}" == run ]] && ! qemu-aarch64 -L /usr/$triple "$probe/probe"; }; then
    rm -rf "$probe"
    skip "clang++ --target=$triple that builds${1:+ and runs under qemu-aarch64} a program" \
      "clang, libstdc++-12-dev-arm64-cross, binutils-aarch64-linux-gnu and qemu-user"
  fi
  rm -rf "$probe"
}
