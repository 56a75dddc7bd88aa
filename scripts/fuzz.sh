#!/usr/bin/env bash
# Builds one fuzz target with clang (libFuzzer, ASan+UBSan, the memory manager on the system
# heap) into build-fuzz/, writes its seeds with the project's own writers and fuzzes it.
#   fuzz.sh TARGET SECONDS     fuzz for SECONDS seconds
#   FUZZ_RUNS=N fuzz.sh TARGET run N inputs instead (the bounded smoke of CI)
#   FUZZ_SEED=S                the mutations' seed, for a run that repeats exactly
#   fuzz.sh --list             the targets
# Exits 0 when nothing crashed. A crash or hang leaves its input in build-fuzz/Fuzz/TARGET/crashes/;
# once fixed, the input goes to Fuzz/Regressions/TARGET/, which the normal tests replay.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"

targets=$(sed -n '/^set(FUZZ_TARGETS/,/^)/p' "$root/Fuzz/Targets.cmake" | sed '1d;$d' | tr -d ' ')
if [ "${1:-}" = "--list" ]; then
  echo "$targets"
  exit 0
fi
target="${1:?usage: fuzz.sh TARGET SECONDS (fuzz.sh --list gives the targets)}"
seconds="${2:-60}"
if ! grep -qxF "$target" <<< "$targets"; then
  echo "unknown fuzz target '$target'; one of:" $targets >&2
  exit 2
fi

bash "$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 CFLAGS="-fsanitize=fuzzer-no-link" CXXFLAGS="-fsanitize=fuzzer-no-link" \
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLAYER_FUZZ=ON \
    -DPLAYER_SANITIZE=address -DPLAYER_SYSTEM_HEAP=ON -DPLAYER_BUILD_TESTS=OFF \
    -DPLAYER_BUILD_BENCHMARKS=OFF -DPLAYER_LAYERING_CHECK=OFF
fi
cmake --build "$build" -j"${BUILD_JOBS:-$(nproc)}" --target "fuzz_$target" "fuzz_${target}_seeds"

work="$build/Fuzz/$target"
mkdir -p "$work/seeds" "$work/corpus" "$work/crashes"
ASAN_OPTIONS=detect_leaks=0 "$build/Fuzz/fuzz_${target}_seeds" "$work/seeds"
inputs=("$work/corpus" "$work/seeds")
[ -d "$root/Fuzz/Regressions/$target" ] && inputs+=("$root/Fuzz/Regressions/$target")

if [ -n "${FUZZ_RUNS:-}" ]; then
  limit=(-runs="$FUZZ_RUNS")
else
  limit=(-max_total_time="$seconds")
fi
# FUZZ_SEED fixes the mutations, so a bounded run (FUZZ_RUNS) is the same run every time.
[ -n "${FUZZ_SEED:-}" ] && limit+=(-seed="$FUZZ_SEED")
# Leak reports are left to the sanitizer suite: the fuzzer stops at the first and a target's
# one-time set-up is kept for the whole run.
ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$build/Fuzz/fuzz_$target" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$work/crashes/" "${inputs[@]}"
