#!/usr/bin/env bash
# Builds fuzz targets with clang (libFuzzer, ASan+UBSan, the memory manager on the system heap)
# into build-asan/, the folder the ASan+UBSan suite of scripts/sanitize.sh builds too, writes
# their seeds with the project's own writers and fuzzes them.
#   fuzz.sh TARGET SECONDS     fuzz one target for SECONDS seconds
#   FUZZ_RUNS=N fuzz.sh TARGET run N inputs instead
#   FUZZ_SEED=S                the mutations' seed, for a run that repeats exactly
#   fuzz.sh --smoke [TARGET..] CI's bounded smoke: every target (or those given), FUZZ_RUNS inputs (default 3000)
#                              from seed FUZZ_SEED (default 1), FUZZ_JOBS targets at a time
#                              (default BUILD_JOBS, else the processor count); stops at the
#                              first target that crashes, naming it
#   fuzz.sh --list             the targets
# Exits 0 when nothing crashed. A crash or hang leaves its input in build-asan/Fuzz/TARGET/crashes/;
# once fixed, the input goes to Fuzz/Regressions/TARGET/, which the normal tests replay.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-${ASAN_BUILD_DIR:-$root/build-asan}}"

targets=$(sed -n '/^set(FUZZ_TARGETS/,/^)/p' "$root/Fuzz/Targets.cmake" | sed '1d;$d' | tr -d ' ')
if [ "${1:-}" = "--list" ]; then
  echo "$targets"
  exit 0
fi
if [ "${1:-}" = "--smoke" ]; then
  selected=$targets
  if [ $# -gt 1 ]; then selected="$(printf '%s\n' "${@:2}")"; fi
  for target in $selected; do
    grep -qxF "$target" <<< "$targets" || { echo "unknown fuzz target '$target'; one of:" $targets >&2; exit 2; }
  done
else
  target="${1:?usage: fuzz.sh TARGET SECONDS | --smoke | --list}"
  seconds="${2:-60}"
  if ! grep -qxF "$target" <<< "$targets"; then
    echo "unknown fuzz target '$target'; one of:" $targets >&2
    exit 2
  fi
  selected=$target
fi

bash "$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
source "$root/scripts/clang-build.sh"
clang_configure "$build" address
# One program of every target, FuzzTargets; Fuzz/fuzz_<target> are links to it.
cmake --build "$build" -j"${BUILD_JOBS:-$(nproc)}" --target FuzzTargetLinks

# fuzz_one TARGET LIMIT...: writes the target's seeds and fuzzes it within the given limits.
fuzz_one() {
  local target="$1" work="$build/Fuzz/$1"
  shift
  # The smoke starts from the seeds alone, in a corpus folder of its own that it drops: one kept
  # from run to run grows with each, and the run would neither be the same nor take as long.
  local corpus="$work/corpus"
  [ -n "${smoke_corpora:-}" ] && corpus="$smoke_corpora/$target"
  mkdir -p "$work/seeds" "$corpus" "$work/crashes"
  ASAN_OPTIONS=detect_leaks=0 "$build/Fuzz/fuzz_$target" --write-seeds "$work/seeds"
  local inputs=("$corpus" "$work/seeds")
  [ -d "$root/Fuzz/Regressions/$target" ] && inputs+=("$root/Fuzz/Regressions/$target")
  # A target's own limits (Fuzz/<target>/fuzz.options, flags one a line) come after the defaults,
  # and libFuzzer keeps the last value of a flag.
  local own=()
  [ -f "$root/Fuzz/$target/fuzz.options" ] && mapfile -t own < <(grep -v '^\s*\(#\|$\)' "$root/Fuzz/$target/fuzz.options")
  # Leak reports are left to the sanitizer suite: the fuzzer stops at the first and a target's
  # one-time set-up is kept for the whole run. libFuzzer is told too (-detect_leaks=0): else it
  # runs every input that leaves more blocks than it found a second time, for a leak check that
  # the sanitizer's own setting then skips (a quarter to a third of the heavier targets' smoke).
  ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$build/Fuzz/fuzz_$target" "$@" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -detect_leaks=0 -print_final_stats=1 \
    -artifact_prefix="$work/crashes/" "${own[@]}" "${inputs[@]}"
}

# FUZZ_SEED fixes the mutations, so a bounded run (FUZZ_RUNS) is the same run every time.
if [ "${1:-}" != "--smoke" ]; then
  if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs="$FUZZ_RUNS"); else limit=(-max_total_time="$seconds"); fi
  [ -n "${FUZZ_SEED:-}" ] && limit+=(-seed="$FUZZ_SEED")
  fuzz_one "$target" "${limit[@]}"
  exit 0
fi

# The smoke: the targets side by side, each single-threaded with its output in a log of its own;
# their scratch folders go to a temporary folder of the smoke's, which must be empty at the end.
limit=(-runs="${FUZZ_RUNS:-3000}" -seed="${FUZZ_SEED:-1}")
jobs="${FUZZ_JOBS:-${BUILD_JOBS:-$(nproc)}}"
logs="$build/Fuzz/smoke-logs"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/player-fuzz-smoke.XXXXXX")"
smoke_corpora="$scratch/corpora"
rm -rf "$logs" && mkdir -p "$logs"
declare -A running=()
stop() {
  local pid
  for pid in "${!running[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop EXIT
failed="" count=0 started=$SECONDS
finish() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local done_target="${running[$pid]}"
  unset "running[$pid]"
  if [ "$status" -ne 0 ]; then
    failed="$done_target"
    echo "fuzz smoke: $done_target failed (exit $status); its log, $logs/$done_target.log, ends:" >&2
    tail -n 60 "$logs/$done_target.log" >&2
  fi
}
# The targets that run longest start first, the others follow in the list's order: started late, one
# ran on alone after the rest were done. Seconds each took beside another on two cores (a warm CI
# run): archive_converter 39, LegacyParticlesRead 22, Physics2DComponentsRead 21, ParticleModuleCalls 16,
# AudioFilterRead 15, CacheDownloadJob 13, SerializedShader 11, TextLayout 10, PhysicsComponentsRead 9,
# AnimationClipRead 9, texture_blocks 9, ParticleSystemRead 8; the other 97 at most 6.
longest=(archive_converter LegacyParticlesRead Physics2DComponentsRead ParticleModuleCalls AudioFilterRead
  CacheDownloadJob SerializedShader TextLayout PhysicsComponentsRead AnimationClipRead texture_blocks ParticleSystemRead)
ordered=()
for t in "${longest[@]}"; do
  grep -qxF "$t" <<<"$selected" && ordered+=("$t")
done
for t in $selected; do
  [[ " ${longest[*]} " == *" $t "* ]] || ordered+=("$t")
done
set -m # each target in its own process group, so a stop ends the whole of it
for t in "${ordered[@]}"; do
  while [ "${#running[@]}" -ge "$jobs" ]; do
    finish
    [ -n "$failed" ] && exit 1
  done
  TMPDIR="$scratch" fuzz_one "$t" "${limit[@]}" >"$logs/$t.log" 2>&1 &
  running[$!]="$t"
  count=$((count + 1))
done
while [ "${#running[@]}" -gt 0 ]; do
  finish
  [ -n "$failed" ] && exit 1
done
set +m
left="$(bash "$root/scripts/scratch-leftovers.sh" "$scratch")"
if [ -n "$left" ]; then
  echo "fuzz smoke: scratch folders left behind (made without MakeScratchFolderForFuzzing?):" $left >&2
  exit 1
fi
echo "fuzz smoke: $count targets, ${limit[*]}, $jobs at a time, nothing crashed ($((SECONDS - started)) s)"
