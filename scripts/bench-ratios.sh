#!/usr/bin/env bash
# Prints ours, the peer and their ratio from one benchmark run's JSON output (written with
# --benchmark_out=FILE --benchmark_out_format=json, with or without --benchmark_repetitions: the
# median is taken when there are repetitions). Each pair is "OURS PEER [COUNTER]": benchmark names
# as the run printed them, and a user counter to compare instead of the real time.
#   bench-ratios.sh RUN.json "BM_A/1000 BM_B/1000 per_call" "JsonWrite/16 SaxWrite/16" ...
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 RUN.json \"OURS PEER [COUNTER]\"..." >&2
  exit 2
fi
json="$1"
shift
# The value of one benchmark: its median row when repeated, else its only row; null when absent.
value() {
  jq -r --arg name "$1" --arg counter "${2:-}" '
    [.benchmarks[] | select((.run_name // .name) == $name)
       | select(.aggregate_name == "median" or (.aggregate_name // "") == "")]
    | (map(select(.aggregate_name == "median")) | first) // first
    | if . == null then "null" elif $counter != "" then (.[$counter] // "null") else .real_time end' "$json"
}
printf '%-52s %14s %14s %8s\n' "ours / peer" "ours" "peer" "ratio"
status=0
for pair in "$@"; do
  read -r ours peer counter <<<"$pair"
  a="$(value "$ours" "${counter:-}")" b="$(value "$peer" "${counter:-}")"
  if [ "$a" = null ] || [ "$b" = null ]; then
    echo "bench-ratios: $ours or $peer not in $json" >&2
    status=1
    continue
  fi
  printf '%-52s %14.4g %14.4g %8.2f\n' "$ours / $peer${counter:+ ($counter)}" "$a" "$b" "$(jq -n "$a / $b")"
done
exit "$status"
