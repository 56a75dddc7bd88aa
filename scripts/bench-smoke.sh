#!/usr/bin/env bash
# CI's benchmark smoke: every benchmark executable of the build runs once, each benchmark for a
# very short minimum time, so that a benchmark and its peer cannot rot unnoticed. Fails when an
# executable fails or runs no benchmark, or when a benchmark reports an error or skips
# (state.SkipWithError: "no llvmpipe context", wrong bytes read back, ...).
#   BUILD_DIR              the build folder (default build/)
#   BENCHMARK_MIN_TIME     seconds per benchmark (default 0.01; Google Benchmark 1.7 takes a
#                          plain number of seconds, later versions also "0.01s")
#   BENCHMARK_TIME_LIMIT   seconds an executable may take before it counts as hung (default 300)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
min_time="${BENCHMARK_MIN_TIME:-0.01}"
time_limit="${BENCHMARK_TIME_LIMIT:-300}"
out="$build/Benchmarks/smoke"

# Benchmarks broken on the tree, left out by name until their fix removes them from this list (each
# a filed fault; nothing else may be added here to make CI pass). None today.
declare -A broken=()

shopt -s nullglob
executables=("$build"/Benchmarks/*Benchmarks)
if [ ${#executables[@]} -eq 0 ]; then
  echo "benchmark smoke: no benchmark executable in $build/Benchmarks (built with -DPLAYER_BUILD_BENCHMARKS=OFF?)" >&2
  exit 1
fi
mkdir -p "$out"
failed=0 total=0 started=$SECONDS
for executable in "${executables[@]}"; do
  name="$(basename "$executable")"
  json="$out/$name.json" log="$out/$name.log"
  rm -f "$json"
  begin=$SECONDS filter=()
  [ -n "${broken[$name]:-}" ] && filter=(--benchmark_filter="-${broken[$name]}")
  status=0
  timeout --kill-after=10 "$time_limit" "$executable" --benchmark_min_time="$min_time" ${filter[@]+"${filter[@]}"} \
    --benchmark_out="$json" --benchmark_out_format=json >"$log" 2>&1 </dev/null || status=$?
  [ "$status" -eq 124 ] && echo "benchmark smoke: $name took longer than $time_limit s (hung?)" >&2
  count="$(jq '.benchmarks | length' "$json" 2>/dev/null || echo 0)"
  errors="$(jq -r '.benchmarks[] | select(.error_occurred == true) | "  \(.name): \(.error_message)"' "$json" 2>/dev/null || true)"
  if [ "$status" -ne 0 ] || [ "$count" -eq 0 ] || [ -n "$errors" ]; then
    failed=$((failed + 1))
    echo "benchmark smoke: $name failed (exit $status, $count benchmarks run)${errors:+; errors:}" >&2
    [ -n "$errors" ] && echo "$errors" >&2
    [ "$status" -ne 0 ] || [ "$count" -eq 0 ] && tail -n 30 "$log" >&2
  else
    echo "$name: $count benchmarks in $((SECONDS - begin)) s${filter[0]:+ (left out: ${broken[$name]})}"
  fi
  total=$((total + count))
done
if [ "$failed" -ne 0 ]; then
  echo "benchmark smoke: $failed of ${#executables[@]} executables failed" >&2
  exit 1
fi
echo "benchmark smoke: ${#executables[@]} executables, $total benchmarks at --benchmark_min_time=$min_time, no error ($((SECONDS - started)) s)"
