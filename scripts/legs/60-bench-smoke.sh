# The benchmark suite, built as the report builds it and run once through: one
# iteration of every 64 KiB and walk case. Each case first checks the module's
# answer against its baseline's, so a wrong answer fails the leg; the speed is
# not judged here (scripts/bench-report does that).
set -euo pipefail
if ! dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q "install ok installed"; then
  echo "bench-smoke: libbenchmark-dev is not installed (scripts/deps/bench.txt)"
  exit 77
fi
cmake --preset bench >/dev/null
cmake --build --preset bench
out=build/bench/smoke.json
build/bench/bin/scan_bench --benchmark_min_time=0 --benchmark_filter='64KiB|walk' \
  --benchmark_out="$out" --benchmark_out_format=json
# A case that found a wrong answer reports an error instead of a time.
if grep -q '"error_occurred": true' "$out"; then
  echo "bench-smoke: a benchmark case found a wrong answer (see above)"
  exit 1
fi
