# Each fuzz target for a bounded time (PLIMOX_FUZZ_SECONDS, default 30),
# starting from the seeds in fuzz/corpus/. Fails on any crash, sanitizer
# report, difference from the model or between scan engines, or ownership
# fault. Inputs the fuzzer
# finds stay in build/fuzz/corpus/; a crashing one is kept in
# build/fuzz/artifacts/ to become a row of the table tests.
set -euo pipefail
source scripts/legs/lib.bash
need_command clang++ clang
seconds=${PLIMOX_FUZZ_SECONDS:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "${PLIMOX_BUILD_JOBS:-4}"
mkdir -p build/fuzz/artifacts
stats=build/fuzz/fuzz-stats.txt
: >"$stats"
status=0
for target in bytes fields walks engines; do
  mkdir -p "build/fuzz/corpus/$target"
  log="build/fuzz/fuzz_$target.log"
  if build/fuzz/bin/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
      -artifact_prefix="build/fuzz/artifacts/$target-" "build/fuzz/corpus/$target" "fuzz/corpus/$target" \
      >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$target: $runs executions in ${seconds}s, no fault" | tee -a "$stats"
  else
    echo "fuzz_$target: FAILED; the end of its log ($log):"
    tail -40 "$log"
    status=1
  fi
done
exit $status
