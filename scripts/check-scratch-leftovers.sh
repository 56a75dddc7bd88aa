#!/usr/bin/env bash
# The scratch checks CI relies on: scratch-leftovers.sh lists what our programs leave in a
# temporary folder and nothing a player keeps there by design, and no test, benchmark, fuzz target
# or tool names a scratch path under /tmp itself (it would escape a run's own TMPDIR, and the
# check with it).
#   check-scratch-leftovers.sh ROOT
set -euo pipefail
root="${1:?usage: check-scratch-leftovers.sh ROOT}"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/scratch-leftovers.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

failed=0
# Left behind: both names, folders and files, a name with a space. Kept: the guard's folder of
# this user, a game's shader cache, anything of another program.
mkdir -p "$scratch/t/nimbo-animator-AbC123" "$scratch/t/fuzz-glsl-cache-x1Y2z3" "$scratch/t/nimbo-player main q1w2e3" \
  "$scratch/t/nimbo-player-$(id -u)" "$scratch/t/Three Cubes/NimboShaderCache" "$scratch/t/pulse-a1b2c3"
touch "$scratch/t/nimbo-fuzz-sound-resource-AAAAAA" "$scratch/t/other.log"
expected=$'fuzz-glsl-cache-x1Y2z3\nnimbo-animator-AbC123\nnimbo-fuzz-sound-resource-AAAAAA\nnimbo-player main q1w2e3'
listed="$(bash "$root/scripts/scratch-leftovers.sh" "$scratch/t")"
if [ "$listed" != "$expected" ]; then
  echo "scratch-leftovers.sh listed:"$'\n'"$listed"$'\n'"expected:"$'\n'"$expected" >&2
  failed=1
fi
[ -z "$(bash "$root/scripts/scratch-leftovers.sh" "$scratch/missing")" ] || { echo "a missing folder lists something" >&2; failed=1; }

# A mkdtemp / mkstemp pattern or a scratch name of ours written as a path under /tmp.
hardcoded="$(cd "$root" && grep -rnE --include='*.cpp' --include='*.h' '"/tmp/[^"]*(XXXXXX|nimbo-|fuzz-)' \
  Benchmarks Fuzz Platform Player Runtime Tools 2>/dev/null || true)"
if [ -n "$hardcoded" ]; then
  echo "scratch paths under /tmp that ignore TMPDIR (use TemporaryPath or TemporaryFolder):"$'\n'"$hardcoded" >&2
  failed=1
fi
exit "$failed"
