# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: the clang build folders. build-asan/ serves
# both the ASan+UBSan suite and the fuzz targets (the same compiler, sanitizers and system heap;
# the fuzz targets add libFuzzer's coverage instrumentation, which the tests run with), so the
# libraries compile once for both.
#   clang_configure BUILD address|thread [CMAKE_ARGUMENTS...]
clang_configure() {
  local build="$1" sanitizer="$2"
  shift 2
  # Warnings fail the build here too; given, so a folder configured before that reconfigures.
  local options=(-DPLAYER_SANITIZE="$sanitizer" -DPLAYER_WERROR=ON "$@")
  [ "$sanitizer" = address ] && options+=(-DPLAYER_FUZZ=ON)
  # CI's builds: GoogleTest precompiled once for every test executable (PLAYER_TEST_PCH in
  # cmake/EngineTargets.cmake): a test unit compiles about a sixth quicker, and a second clone
  # still hits the cache.
  [ "${CI:-}" = true ] && options+=(-DPLAYER_TEST_PCH=ON)
  # And its test files in batches of 64, as CI's gcc build (scripts/build.sh).
  [ "${CI:-}" = true ] && options+=(-DPLAYER_TEST_JUMBO_BATCH_SIZE=64)
  # CI's suites share the gcc build's cache of compiled game scripts (scripts/build.sh): the
  # compiler and the engine assembly are the same bytes in every build folder.
  [ "${CI:-}" = true ] && options+=(-DPLAYER_SCRIPT_CACHE_FOLDER="$root/build/script-cache")
  # And the build's own C# assemblies (scripts/cached-mcs.sh).
  [ "${CI:-}" = true ] && options+=(-DPLAYER_ASSEMBLY_CACHE_FOLDER="$root/build/assembly-cache")
  # The optimisation, chosen by measurement of cold build work against the tests' and fuzz smoke's
  # processor time (5 cores, cold): ASan at -O1, since at -O0 its libraries compiled in 465 rather
  # than 995 s but the tests took 1450 rather than 620 s and the fuzz smoke 890 rather than 330 s
  # (also with only the 11 libraries they spend their time in at -O1: 630 s, 755 s, 500 s). TSan
  # at -O0: its libraries compiled in 265 rather than 490 s, its tests took 170 rather than 150 s
  # (as long on the clock). Line tables either way: the reports keep their frames and lines.
  # Measured again as whole cold ASan builds in CI's configuration (3 cores, load 8-15; build work,
  # then the suite's and smoke's processor time): -O1 2427, 629, 365 s; -O1 with fast instruction
  # selection (-mllvm -fast-isel) 2339, 659, 353 s; -O1 with the address checks as calls
  # (-mllvm -asan-instrumentation-with-call-threshold=0) 2271, 707, 465 s; -O0 1729, 1210, 1083 s.
  # On 2 cores 1711, 1676, 1722 and 2011 s: the first two within the machine's noise.
  local level=-O1
  [ "$sanitizer" = thread ] && level=-O0
  # Given as options, so a folder configured at another level reconfigures.
  options+=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="$level -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$level -g1 -DNDEBUG")
  # Configured once; again only when the folder was made for another use (an older build-asan
  # without the fuzz targets, another test selection).
  if [ -f "$build/build.ninja" ]; then
    local option stale=0
    for option in "${options[@]}"; do
      local name="${option#-D}" value="${option#*=}"
      name="${name%%=*}"
      grep -qxF -e "$value" <(sed -n "s/^$name:[A-Z]*=//p" "$build/CMakeCache.txt") || stale=1
    done
    [ "$stale" -eq 0 ] && return 0
  fi
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPLAYER_SYSTEM_HEAP=ON -DPLAYER_BUILD_BENCHMARKS=OFF -DPLAYER_LAYERING_CHECK=OFF "${options[@]}"
}
