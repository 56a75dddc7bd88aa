# The replay tests of the default build: every fuzz target's seeds and every input it ever
# crashed or hung on (Fuzz/Regressions/<target>/) go through the target once per ctest run.
# Inputs under Fuzz/Pending/ wait for a fix and are not replayed.
include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)
foreach(target IN LISTS FUZZ_TARGETS)
  fuzz_target_executable(${target} FuzzReplay_${target} ReplayMain)
  add_test(NAME Fuzz.${target}.SeedsAndKeptInputsReplayCleanly
    COMMAND FuzzReplay_${target} ${PROJECT_SOURCE_DIR}/Fuzz/Regressions/${target})
  set_tests_properties(Fuzz.${target}.SeedsAndKeptInputsReplayCleanly PROPERTIES LABELS Fuzz TIMEOUT 300)
endforeach()
