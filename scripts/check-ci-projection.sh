#!/usr/bin/env bash
# CI's 2-core projection from a made-up run: two build folders whose ninja logs hold a rebuilt
# output (only its last build counts) and a step with two outputs (counted once), and steps
# whose processor time is partly build work.
set -euo pipefail
root="$1"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/ci-projection.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/build" "$scratch/build-asan"
printf '# ninja log v5\n0\t100000\t1\ta.o\taa\n0\t100000\t1\tb.o\tbb\n200000\t260000\t2\ta.o\taa\n300000\t500000\t3\tc.o\tcc\n300000\t500000\t3\tc.h\tcc\n' \
  >"$scratch/build/.ninja_log"
printf '# ninja log v5\n0\t1000000\t1\tlib.a\tdd\n' >"$scratch/build-asan/.ninja_log"
# tests: 900 s of processor time, 300 of it building; benchmarks 100 s; the ASan step building
# more than its processes' time shows (its ninja log's times are wall times) adds nothing.
printf 'tests 900 300\nbenchmarks 100 0\nasan-ubsan 500 600\n' >"$scratch/steps"
# Build work 60 + 100 + 200 + 1000 = 1360 s in 4 steps; other work 600 + 100 = 700 s; (1360 + 700) / 2 = 1030 s.
out="$(bash "$root/scripts/ci-projection.sh" "$scratch/steps" "$scratch/build" "$scratch/build-asan" "$scratch/missing")"
expected='Projected cold run on 2 cores: 17 min 10 s (cold build work 1360 s in 4 ninja steps, tests and smokes 700 s of processor time)'
[ "$out" = "$expected" ] || { echo "got:      $out"; echo "expected: $expected"; exit 1; }
# A background build's ninja steps waited 600 of their 1000 s for a core (400 s of processor
# time): .ci/run writes its step's build work without the waits and the waits themselves, and
# the cold build work leaves them out. Build work 1360 - 600 = 760 s; other work 600 + (800 -
# 400) = 1000 s; (760 + 1000) / 2 = 880 s.
printf 'tests 900 300\nasan-ubsan 800 400 600\n' >"$scratch/steps"
out="$(bash "$root/scripts/ci-projection.sh" "$scratch/steps" "$scratch/build" "$scratch/build-asan")"
expected='Projected cold run on 2 cores: 14 min 40 s (cold build work 760 s in 4 ninja steps, tests and smokes 1000 s of processor time)'
[ "$out" = "$expected" ] || { echo "got:      $out"; echo "expected: $expected"; exit 1; }
# Past 40 minutes it warns.
printf 'tests 5000 0\n' >"$scratch/steps"
out="$(bash "$root/scripts/ci-projection.sh" "$scratch/steps" "$scratch/build")"
grep -q '^Warning: the projected cold run on 2 cores takes more than 40 minutes' <<<"$out" || { echo "no warning in: $out"; exit 1; }
echo "the projection adds half the cold build work and half the other processor time, leaves out a background build's waits, and warns past 40 minutes"
