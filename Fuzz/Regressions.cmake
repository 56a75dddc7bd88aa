# The replay tests of the default build: every fuzz target's seeds and every input it ever
# crashed or hung on (Fuzz/Regressions/<target>/) go through the target once per ctest run.
# Inputs under Fuzz/Pending/ wait for a fix and are not replayed.
include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)
foreach(target IN LISTS FUZZ_TARGETS)
  fuzz_target_sources(${target} sources)
  add_executable(FuzzReplay_${target} ${sources} ${PROJECT_SOURCE_DIR}/Fuzz/Common/ReplayMain.cpp)
  target_compile_options(FuzzReplay_${target} PRIVATE ${ENGINE_WARNINGS} ${ENGINE_TEST_COMPILE_OPTIONS})
  target_link_libraries(FuzzReplay_${target} PRIVATE ${FUZZ_DEPS_${target}})
  fuzz_target_setup(${target} FuzzReplay_${target})
  add_test(NAME Fuzz.${target}.SeedsAndKeptInputsReplayCleanly
    COMMAND FuzzReplay_${target} ${PROJECT_SOURCE_DIR}/Fuzz/Regressions/${target})
  set_tests_properties(Fuzz.${target}.SeedsAndKeptInputsReplayCleanly PROPERTIES LABELS Fuzz TIMEOUT 300)
endforeach()
