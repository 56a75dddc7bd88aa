#!/usr/bin/env bash
# CI's benchmark smoke: every benchmark executable of the build runs once, each benchmark for a
# very short minimum time, so that a benchmark and its peer cannot rot unnoticed. Fails when an
# executable fails or runs no benchmark, or when a benchmark reports an error or skips
# (state.SkipWithError: "no llvmpipe context", wrong bytes read back, ...).
#   BUILD_DIR              the build folder (default build/)
#   BENCHMARK_MIN_TIME     seconds per benchmark (default 0.01; Google Benchmark 1.7 takes a
#                          plain number of seconds, later versions also "0.01s")
#   BENCHMARK_TIME_LIMIT   seconds an executable may take before it counts as hung (default 300)
#   BENCHMARK_JOBS         executables run side by side (default TEST_JOBS, else the processor count)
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
# The benchmarks of an executable that run afterwards, alone, by a regular expression of their names;
# the executable's other benchmarks run side by side with the other executables. Their threads wait
# for each other spinning, and beside another executable on two cores they take many times as long
# (the plug-in event queue's producers and their peers' queues: 0.2 s alone, 58 s beside the physics
# benchmarks). The player's other benchmarks mostly wait (paced frames, players started and
# quit): alone they kept the cores busy for 7 of their 23 s.
declare -A alone=([PlayerBenchmarks]='^BM_(PluginEventQueue|MoodycamelConcurrentQueue|BoostLockfreeQueue)_')
# The executables that run longest start first, the others follow in name order: started late, one
# ran on after the rest were done. Seconds each took beside another on two cores (a warm CI run):
# Animation 31, Player 23, Rendering 16, Textures 15, Physics 14, the 2D world and its two peers
# 11-15, Core 9.
longest=(AnimationBenchmarks PlayerBenchmarks RenderingBenchmarks TexturesBenchmarks PhysicsBenchmarks
  Physics2DWorldPeerBenchmarks Physics2DWorldPeerNdebugBenchmarks Physics2DWorldBenchmarks CoreBenchmarks)

# run_one EXECUTABLE [PART]: runs it into $out/NAME.{json,log} and writes its verdict line to
# $out/NAME.result; exits non-zero when it failed. An executable with benchmarks in `alone` runs in
# two parts: without them (PART empty) and, as NAME.alone, only them.
run_one() {
  local executable="$1" part="${2:-}" name
  name="$(basename "$executable")"
  local file="$out/$name${part:+.$part}"
  local json="$file.json" log="$file.log" result="$file.result"
  rm -f "$json" "$result"
  local begin=$SECONDS filter=() status=0 left="${broken[$name]:-}" only="${alone[$name]:-}"
  if [ -n "$part" ]; then
    # Only the alone ones. Those left out are dropped from their listed names (the filter's
    # POSIX expressions have no lookahead to leave them out by).
    local selection="$only"
    if [ -n "$left" ]; then
      selection="^($("$executable" --benchmark_list_tests --benchmark_filter="$only" </dev/null 2>/dev/null |
        grep -Ev -- "$left" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|'))\$"
    fi
    filter=(--benchmark_filter="$selection")
  elif [ -n "$only" ]; then
    filter=(--benchmark_filter="-$only${left:+|$left}")
  elif [ -n "$left" ]; then
    filter=(--benchmark_filter="-$left")
  fi
  timeout --kill-after=10 "$time_limit" "$executable" --benchmark_min_time="$min_time" ${filter[@]+"${filter[@]}"} \
    --benchmark_out="$json" --benchmark_out_format=json >"$log" 2>&1 </dev/null || status=$?
  local count errors
  count="$(jq '.benchmarks | length' "$json" 2>/dev/null || echo 0)"
  errors="$(jq -r '.benchmarks[] | select(.error_occurred == true) | "  \(.name): \(.error_message)"' "$json" 2>/dev/null || true)"
  name+="${part:+ (the benchmarks run alone)}"
  if [ "$status" -ne 0 ] || [ "$count" -eq 0 ] || [ -n "$errors" ]; then
    {
      [ "$status" -eq 124 ] && echo "benchmark smoke: $name took longer than $time_limit s (hung?)"
      echo "benchmark smoke: $name failed (exit $status, $count benchmarks run)${errors:+; errors:}"
      [ -n "$errors" ] && echo "$errors"
      [ "$status" -ne 0 ] || [ "$count" -eq 0 ] && tail -n 30 "$log"
    } >"$result"
    return 1
  fi
  echo "$count $name: $count benchmarks in $((SECONDS - begin)) s${left:+ (left out: $left)}" >"$result"
}
# The executables side by side, as many at once as BENCHMARK_JOBS (default TEST_JOBS, else the
# processor count): a smoke reads no timing, so sharing the cores changes no verdict. Then the
# benchmarks in `alone`, one executable at a time.
jobs="${BENCHMARK_JOBS:-${TEST_JOBS:-$(nproc)}}"
failed=0 total=0 started=$SECONDS running=0
ordered=()
for name in "${longest[@]}"; do
  [ -x "$build/Benchmarks/$name" ] && ordered+=("$build/Benchmarks/$name")
done
for executable in "${executables[@]}"; do
  [[ " ${longest[*]} " == *" $(basename "$executable") "* ]] || ordered+=("$executable")
done
for executable in "${ordered[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$executable" &
  running=$((running + 1))
done
wait || true
for executable in "${executables[@]}"; do
  [ -n "${alone[$(basename "$executable")]:-}" ] && { run_one "$executable" alone || true; }
done
# The verdicts in the executables' order; one without a count failed.
for executable in "${executables[@]}"; do
  name="$(basename "$executable")"
  parts=("$name") ok=1
  [ -n "${alone[$name]:-}" ] && parts+=("$name.alone")
  for part in "${parts[@]}"; do
    result="$out/$part.result"
    if [ -f "$result" ] && read -r count line <"$result" && [[ "$count" =~ ^[0-9]+$ ]]; then
      echo "$line"
      total=$((total + count))
    else
      cat "$result" >&2 2>/dev/null || echo "benchmark smoke: $part left no verdict" >&2
      ok=0
    fi
  done
  [ "$ok" -eq 1 ] || failed=$((failed + 1))
done
if [ "$failed" -ne 0 ]; then
  echo "benchmark smoke: $failed of ${#executables[@]} executables failed" >&2
  exit 1
fi
# The core's and the player's performance goals, ours beside the peer. So short a run gives rough
# figures: each ratio is printed, never judged (the goals are read off pinned runs with
# repetitions); a pair missing from its executable's output fails the smoke.
# ratio_table EXECUTABLE "OURS PEER"...: nothing when the executable was not built.
ratio_table() {
  local name="$1"
  shift
  [ -f "$out/$name.json" ] || return 0
  echo "benchmark smoke: $name, ours / peer (real time; rough: a short run beside other executables)"
  "$root/scripts/bench-ratios.sh" "$out/$name.json" "$@"
}
ratios_failed=0
ratio_table CoreBenchmarks \
  "BM_Ours_SubmitWaitEmptyJob/real_time BM_TBB_SubmitWaitEmptyJob/real_time" \
  "BM_Ours_ForkJoin256/real_time BM_TBB_ForkJoin256_DefaultPartitioner/real_time" \
  "BM_Ours_DependentChain1000/real_time BM_TBB_DependentChain1000/real_time" \
  "BM_Ours_SeparateSubmissions10k/real_time BM_TBB_SeparateSubmissions10k/real_time" \
  "RandomSizeBatch/MemoryManager/real_time/threads:1 RandomSizeBatch/Mimalloc/real_time/threads:1" \
  "RandomSizeBatch/MemoryManager/real_time/threads:8 RandomSizeBatch/Mimalloc/real_time/threads:8" \
  "BM_Find<EngineMap>/1000 BM_Find<FlatHashMap>/1000" \
  "BM_Find<EngineMap>/10000 BM_Find<FlatHashMap>/10000" \
  "BM_Find<EngineMap>/100000 BM_Find<FlatHashMap>/100000" \
  "BM_Find<EngineMap>/1000000 BM_Find<FlatHashMap>/1000000" || ratios_failed=1
ratio_table LoadingBenchmarks \
  "SharedCachedBlockThroughReader/real_time/threads:8 SharedCachedBlockPlainMemcpy/real_time/threads:8" ||
  ratios_failed=1
ratio_table AudioBenchmarks \
  "BM_AudioManager_Update BM_AudioKit_SystemUpdateLoop" \
  "BM_SoundHandle_SetData16Stereo BM_PlainLoop_FloatTo16Stereo" \
  "BM_SoundHandle_GetData16Stereo BM_PlainLoop_16StereoToFloat" || ratios_failed=1
ratio_table AudioKitBenchmarks \
  "BM_AudioKit_MixBlock32Generators BM_OpenALSoft_Render32Sources" \
  "BM_AudioKit_Mix32RealOf512Channels BM_OpenALSoft_Render32Sources" \
  "BM_AudioKit_Mix32RealOf512Channels BM_OpenALSoft_Render32PitchedSources" \
  "BM_AudioKit_ResampleChannel/5 BM_LibSampleRate_Linear/5" \
  "BM_AudioKit_ResampleChannel/11 BM_LibSampleRate_Linear/11" \
  "BM_AudioKit_ResampleChannel/20 BM_LibSampleRate_Linear/20" || ratios_failed=1
# The player's rows measure ours and the peer in one benchmark, in turn, and report both.
if [ -f "$out/PlayerBenchmarks.json" ]; then
  echo "benchmark smoke: PlayerBenchmarks, ours / peer (milliseconds)"
  rows="$(jq -r '.benchmarks[] | select(.name | test("^BM_Player(ExecToFirstFrame|QuitAfterOnDestroy)"))
    | "\(.name) \(.ours_ms) \(.peer_ms) \(.ratio)"' "$out/PlayerBenchmarks.json")"
  if [ "$(grep -c . <<<"$rows")" -ne 2 ]; then
    echo "benchmark smoke: the player's exec and quit rows are not in PlayerBenchmarks' output" >&2
    ratios_failed=1
  fi
  while read -r bench ours peer ratio; do
    [ -n "$bench" ] && printf '%-52s %14.4g %14.4g %8.2f\n' "$bench" "$ours" "$peer" "$ratio"
  done <<<"$rows"
fi
if [ "$ratios_failed" -ne 0 ]; then
  echo "benchmark smoke: a goal's pair is missing (renamed or removed benchmark?)" >&2
  exit 1
fi
echo "benchmark smoke: ${#executables[@]} executables, $total benchmarks at --benchmark_min_time=$min_time, $jobs at a time, no error ($((SECONDS - started)) s)"
