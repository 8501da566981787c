# Every test program of the native suite once under valgrind memcheck: any
# invalid read or write, use of an undefined value or definite leak fails it.
# The tests over a source of 2 GiB (read whole by every engine, or by a
# count through the module) are left to the native leg.
set -euo pipefail
source scripts/legs/lib.bash
need_command valgrind valgrind
need_command jq jq
cmake --preset default >/dev/null
cmake --build --preset default --parallel "${PLIMOX_BUILD_JOBS:-4}"
mapfile -t programs < <(ctest --preset default -LE 'slow|long_source' --show-only=json-v1 | jq -r '.tests[].command[0]' | sort -u)
[[ ${#programs[@]} -gt 0 ]] || { echo "45-valgrind: ctest lists no test program"; exit 1; }
status=0
build=$(cd build/default && pwd)
checked=0
for program in "${programs[@]}"; do
  # The suite's own GoogleTest programs; a test that runs a script or a tool
  # with arguments of its own is left to the native leg.
  [[ "$program" == "$build"/* ]] && "$program" --gtest_list_tests >/dev/null 2>&1 || continue
  checked=$((checked + 1))
  echo "--- valgrind $(basename "$program")"
  if ! valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
      --show-leak-kinds=definite,indirect -q "$program" --gtest_brief=1; then
    echo "45-valgrind: $(basename "$program") FAILED under memcheck"
    status=1
  fi
done
echo "45-valgrind: $checked test programs under memcheck"
[[ $checked -gt 0 ]] || status=1
exit $status
