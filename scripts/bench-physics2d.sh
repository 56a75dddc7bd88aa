#!/usr/bin/env bash
# The 2D engine's world benchmarks beside Chipmunk2D's: runs both executables (each engine has
# its own), prints every case side by side with our time over the peer's, and checks the state
# hash our executable prints: two separate runs must give the same hash, or the command fails.
#   BUILD_DIR      the build folder (default build/)
#   Extra arguments go to both executables (for example --benchmark_filter=Pyramid).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
ours="$build/Benchmarks/Physics2DWorldBenchmarks"
peer="$build/Benchmarks/Physics2DWorldPeerBenchmarks"
for exe in "$ours" "$peer"; do
  [ -x "$exe" ] || { echo "bench-physics2d: $exe is not built" >&2; exit 1; }
done
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

"$ours" --benchmark_out="$out/ours.json" --benchmark_out_format=json "$@" >"$out/ours.log"
"$peer" --benchmark_out="$out/peer.json" --benchmark_out_format=json "$@" >"$out/peer.log"

printf '%-40s %14s %14s %8s\n' case ours peer ratio
jq -r --slurpfile peer "$out/peer.json" '
  ($peer[0].benchmarks | map({key: .name, value: .}) | from_entries) as $p
  | .benchmarks[]
  | select($p[.name] != null)
  | [.name, (.real_time * 10 | round / 10 | tostring) + " " + .time_unit,
     ($p[.name].real_time * 10 | round / 10 | tostring) + " " + $p[.name].time_unit,
     (if .time_unit == $p[.name].time_unit then (.real_time / $p[.name].real_time * 1000 | round / 1000 | tostring) else "?" end)]
  | @tsv' "$out/ours.json" |
  while IFS=$'\t' read -r name a b ratio; do
    printf '%-40s %14s %14s %8s\n' "$name" "$a" "$b" "$ratio"
  done

first="$(jq -r '.context.state_hash' "$out/ours.json")"
second="$("$ours" --print-state-hash)"
echo "state hash: $first (second run: $second)"
if [ "$first" != "$second" ] || [ -z "$first" ] || [ "$first" = null ]; then
  echo "bench-physics2d: the state hash differs between two runs" >&2
  exit 1
fi
