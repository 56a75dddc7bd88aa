# The replay tests: every fuzz target's seeds and every input it ever crashed or hung on
# (Fuzz/Regressions/<target>/) go through the target once per ctest run. The fuzz build replays
# with its fuzzers (fuzz_<target> --replay, links to its one program); the default build links
# every target into one program, FuzzReplay TARGET, each target's two functions renamed apart by
# definitions, so the libraries are linked once rather than once a target.
# Inputs under Fuzz/Pending/ wait for a fix and are not replayed.
include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)
if(NOT PLAYER_FUZZ)
  set(fuzz_replay_list "")
  foreach(target IN LISTS FUZZ_TARGETS)
    string(APPEND fuzz_replay_list "FUZZ_TARGET(${target})\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/Fuzz/FuzzReplayTargets.inc CONTENT "${fuzz_replay_list}")
  foreach(common IN ITEMS FuzzSupport FuzzReplay ReplayMain)
    fuzz_common_object(${common})
  endforeach()
  target_include_directories(fuzz_common_ReplayMain PRIVATE ${PROJECT_BINARY_DIR}/Fuzz)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/Fuzz/Common/ReplayMain.cpp PROPERTIES
    OBJECT_DEPENDS ${PROJECT_BINARY_DIR}/Fuzz/FuzzReplayTargets.inc)
  add_executable(FuzzReplay $<TARGET_OBJECTS:fuzz_common_FuzzSupport> $<TARGET_OBJECTS:fuzz_common_FuzzReplay>
    $<TARGET_OBJECTS:fuzz_common_ReplayMain>)
  fuzz_objects_into(FuzzReplay)
  foreach(target IN LISTS FUZZ_TARGETS)
    fuzz_target_setup(${target} FuzzReplay)
  endforeach()
endif()
foreach(target IN LISTS FUZZ_TARGETS)
  if(PLAYER_FUZZ)
    # A link, not a target: by path.
    set(replay ${PROJECT_BINARY_DIR}/Fuzz/fuzz_${target} --replay)
  else()
    set(replay FuzzReplay ${target})
  endif()
  add_test(NAME Fuzz.${target}.SeedsAndKeptInputsReplayCleanly
    COMMAND ${replay} ${PROJECT_SOURCE_DIR}/Fuzz/Regressions/${target})
  set_tests_properties(Fuzz.${target}.SeedsAndKeptInputsReplayCleanly PROPERTIES LABELS Fuzz TIMEOUT 300)
endforeach()
