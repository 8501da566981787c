# The benchmarks, built as the report builds them and run once through on
# every build this machine can make: the lean program's one quick pass on
# Linux x86-64 and x86 natively, on Windows x64 and x86 under Wine and on
# Linux for 64-bit ARM under qemu-user, and the
# Google Benchmark suite's on the native build. Each case first checks the
# module's answers against the plain loop's, so a wrong answer on any build
# fails the leg; the speed is not judged here (scripts/bench-report does that).
# On each of those builds the probe then checks its own random inputs the
# same way, timing nothing: a fixed seed, a few hundred inputs of up to
# 64 KiB (a hundred under qemu-user).
# A build whose tools are missing is skipped, saying why; the leg is skipped
# when no build can run.
set -euo pipefail
source scripts/legs/lib.bash
need_file /usr/include/benchmark/benchmark.h libbenchmark-dev
ran=0
for build in linux-x86-64 linux-x86 windows-x64 windows-x86 linux-arm64; do
  status=0
  bench/run-lean "$build" --quick --filter 'KiB|1MiB' >/dev/null || status=$?
  case $status in
    0) ran=$((ran + 1)); echo "bench-smoke: $build: every row's answer agrees with the plain loop" ;;
    77) continue ;;
    *) echo "bench-smoke: $build: a case found a wrong answer, or the run failed (exit $status)"; exit 1 ;;
  esac
  # Fewer under qemu-user, whose emulation is some five times slower.
  count=300
  [[ $build == linux-arm64 ]] && count=100
  status=0
  bench/run-lean "$build" --program scan_probe --check-only --seed 1 --count "$count" --max-size 65536 >/dev/null ||
    status=$?
  case $status in
    0) echo "bench-smoke: $build: the probe's random inputs agree with the plain loop" ;;
    *) echo "bench-smoke: $build: a probe input found a wrong answer, or the run failed (exit $status)"; exit 1 ;;
  esac
done
[[ $ran -gt 0 ]] || skip "build that can run the benchmarks here" "the packages of scripts/deps/*.txt"

out=build/bench/smoke.json
build/bench/bin/scan_bench --benchmark_min_time=0 --benchmark_filter='KiB|walk' \
  --benchmark_out="$out" --benchmark_out_format=json >/dev/null
# A case that found a wrong answer reports an error instead of a time.
if grep -q '"error_occurred": true' "$out"; then
  echo "bench-smoke: a Google Benchmark case found a wrong answer (see $out)"
  exit 1
fi
