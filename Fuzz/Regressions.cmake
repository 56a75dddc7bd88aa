# The replay tests: every fuzz target's seeds and every input it ever crashed or hung on
# (Fuzz/Regressions/<target>/) go through the target once per ctest run. The fuzz build replays
# with its fuzzers (fuzz_<target> --replay), the default build with FuzzReplay_<target>.
# Inputs under Fuzz/Pending/ wait for a fix and are not replayed.
include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)
foreach(target IN LISTS FUZZ_TARGETS)
  if(PLAYER_FUZZ)
    set(replay fuzz_${target} --replay)
  else()
    fuzz_target_executable(${target} FuzzReplay_${target} ReplayMain)
    set(replay FuzzReplay_${target})
  endif()
  add_test(NAME Fuzz.${target}.SeedsAndKeptInputsReplayCleanly
    COMMAND ${replay} ${PROJECT_SOURCE_DIR}/Fuzz/Regressions/${target})
  set_tests_properties(Fuzz.${target}.SeedsAndKeptInputsReplayCleanly PROPERTIES LABELS Fuzz TIMEOUT 300)
endforeach()
