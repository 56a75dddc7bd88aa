#!/usr/bin/env bash
# Configures once (later builds let Ninja re-run CMake only when a CMake file changed)
# and builds everything: libraries, tests, benchmarks and tools; or, given target names
# (build.sh PlayerExecutable ...), only those and what they need.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
flags=()
if [ "${CI:-}" = true ]; then
  # Nobody reads a variable of CI's build in a debugger: line tables keep its backtraces, and the
  # libraries compile about an eighth quicker into objects a fifth the size.
  # Its libraries and tools are built once and run by one suite: at -O1, chosen by measurement (cold,
  # 4 cores, the same tree at each level): their units took 415 rather than 515 s of build work at
  # -O2 (each unit at both levels back to back: 465 against 615 s of processor time), and neither
  # the suite's processor time (575 against 585 s, two runs each) nor the benchmark smoke's (175
  # against 180 s) grew. -Og compiled no quicker than -O1, the suite took 675 s and the smoke 235 s,
  # and it needs -Wno-maybe-uninitialized (a physics header's false alarm). A developer's build
  # keeps the build type's -O2, the player's.
  flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
  # Its test code (and the fuzz replays, test code there) is built once and run once: unoptimised it
  # compiles a third quicker. Its benchmarks only run the smoke: at the libraries' -O1 they compile
  # an eighth quicker than at -O2. Unoptimised they compile only a tenth quicker still (each unit at
  # both levels back to back on one core, the cache off: 262 and 277 against 239 and 256 s), and
  # most then smoke longer than that saves, as their peers' header-only code and our own templates
  # run in the timed loops unoptimised (each executable's smoke, processor time: the core's maps
  # and job system +17 s, the device's vector maths +9, meshes +6, animation +5, the 2D world peers
  # +6 and +5). These eight compile 11 s quicker unoptimised and smoke 1-2 s longer.
  flags+=(-DPLAYER_TEST_OPTIMIZATION=-O0 -DPLAYER_BENCHMARK_COMPILE_OPTIONS=-O0)
  flags+=("-DPLAYER_BENCHMARK_COMPILE_OPTIONS_FOR=ShaderPropertiesBenchmarks;MonoBenchmarks;UIBenchmarks;PlatformInputBenchmarks;ShadersBenchmarks;PhysicsManagerBenchmarks;AudioKitBenchmarks;ParticleSystemBenchmarks")
  # Nobody picks its tests by name either: each GoogleTest suite is one ctest test, whose tests share
  # a process (its start-up, the live tests' managed runtime and data folders paid once a suite).
  flags+=(-DPLAYER_CTEST_PER_SUITE=ON)
  # GoogleTest precompiled once for every test executable (PLAYER_TEST_PCH in
  # cmake/EngineTargets.cmake): a test unit compiles about a tenth quicker, and a second clone
  # still hits the cache.
  flags+=(-DPLAYER_TEST_PCH=ON)
  # Its test executables' files in batches of 64 rather than 32 (cmake/EngineTargets.cmake): the
  # eight with more than 32 compile in one unit instead of two, and parse their headers once.
  # Measured with the compiler cache off, each pair back to back on one core: the Rendering and
  # Animation tests took 57.6 and 59.2 s of processor time as two units, 45.1 and 43.9 s as one
  # (the ASan build's Rendering and particle tests 59.7 and 73.7 s, 48.0 and 69.0 s). A developer's
  # build keeps 32: a change to one test file recompiles half as much.
  flags+=(-DPLAYER_TEST_JUMBO_BATCH_SIZE=64)
  # Its libraries' files in batches of 64 too: the ten with more than 32 compile in one unit fewer
  # each, and parse their headers once less. Measured with the compiler cache off, each library's
  # units one by one on one core, 32 then 64 back to back, twice: 206.6 and 197.4 s of processor
  # time at 32, 179.0 and 175.0 s at 64 (-12 %). The ASan build keeps 32: its library units are
  # mostly code generation, and gained nothing. A developer's build keeps 32 as well.
  flags+=(-DPLAYER_JUMBO_BATCH_SIZE=64)
  # Its tests and tools link the engine as one shared library, as the ASan build's do
  # (PLAYER_SHARED_ENGINE in cmake/Sanitizers.cmake): the folder takes 2.3 GB instead of 5.4 (94
  # live tests of about 30 MB each carried the whole engine), and the links take less than half
  # as long. A developer's build stays static: there a small library's tests start without loading
  # the whole engine (CoreTests 4 ms a process, against 24 ms over the shared library).
  flags+=(-DPLAYER_SHARED_ENGINE=ON)
  # Its three builds compile the same game scripts with the same compiler and engine assembly
  # bytes: one cache of compiled scripts serves the three suites (scripts/clang-build.sh).
  flags+=(-DPLAYER_SCRIPT_CACHE_FOLDER="$root/build/script-cache")
  # Likewise the C# assemblies the build compiles (scripts/cached-mcs.sh): mcs's output is the same
  # bytes in every build folder, so the clang builds copy what this one compiled.
  flags+=(-DPLAYER_ASSEMBLY_CACHE_FOLDER="$root/build/assembly-cache")
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}"
fi
targets=()
if [ "$#" -gt 0 ]; then
  targets=(--target "$@")
fi
cmake --build "$build" -j"${BUILD_JOBS:-$(nproc)}" "${targets[@]}"
