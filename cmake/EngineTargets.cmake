# One static library per subsystem folder. Sources are the folder's files (recursively,
# minus EXCLUDE_DIRS that hold other libraries); *Tests.cpp files form the library's one
# test executable, labelled with the library name so `ctest -L Core` runs only its tests.
set(ENGINE_WARNINGS -Wall -Wextra)
# A warning in the project's own sources fails the build (system and package headers never warn:
# they are included as system headers). -DPLAYER_WERROR=OFF keeps warnings as warnings, to see
# every one a change brings before fixing them. On by default for g++, whose build is warning-free;
# clang's (the sanitizer and fuzz builds) turns it on once its own warnings are cleared.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(_default_werror ON)
else()
  set(_default_werror OFF)
endif()
option(PLAYER_WERROR "Treat compiler warnings in the project's own sources as errors" ${_default_werror})
if(PLAYER_WERROR)
  list(APPEND ENGINE_WARNINGS -Werror)
endif()

# Test code runs a few times per build and is compiled on every change: it is optimised only as
# far as keeps the tests quick (-O1) and carries line tables, not full debug information. The
# libraries keep the build type's flags, so the tests exercise the code as it ships.
set(ENGINE_TEST_COMPILE_OPTIONS -O1 -g1)
# Headers every test file of a library includes; compiled once per test executable. A
# precompiled header embeds the absolute paths of the tree it was made in, so under ccache every
# test file of a fresh clone in another folder would miss the cache: with ccache the headers are
# not precompiled (ccache then gives more than the header saves).
if(CCACHE_PROGRAM)
  set(_default_test_pch OFF)
else()
  set(_default_test_pch ON)
endif()
option(PLAYER_TEST_PCH "Precompile GoogleTest per test executable" ${_default_test_pch})
set(ENGINE_TEST_PRECOMPILED_HEADERS <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory>)

# The TSan build runs only the tests that run threads: with PLAYER_TEST_FILTER (the ctest regex of
# the test names it runs) a test executable is made of only the test files that define such a
# test, the others would be compiled for nothing. A file counts by its TEST*(Suite, Name) lines
# ("Suite.Name") and its INSTANTIATE_*(Prefix, Suite lines ("Prefix/Suite."); scripts/sanitize.sh
# checks that the filtered build lists every test of the full build that the regex names.
set(PLAYER_TEST_FILTER "" CACHE STRING "Build only the test files defining a test whose name matches this regex")
function(engine_filter_test_sources VARIABLE)
  set(kept "")
  foreach(source IN LISTS ${VARIABLE})
    if(NOT source MATCHES "Tests\\.cpp$")
      list(APPEND kept ${source})
      continue()
    endif()
    file(STRINGS ${source} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P)\\(")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*INSTANTIATE_[A-Z_]+\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)")
        set(name "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.")
      elseif(line MATCHES "^[ \t]*[A-Z_]+\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)")
        set(name "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
      else()
        continue()
      endif()
      if(name MATCHES "${PLAYER_TEST_FILTER}")
        list(APPEND kept ${source})
        break()
      endif()
    endforeach()
  endforeach()
  set(${VARIABLE} ${kept} PARENT_SCOPE)
endfunction()

function(engine_library NAME)
  cmake_parse_arguments(ARG "NO_GTEST_MAIN" "" "DEPS;TEST_DEPS;EXCLUDE_DIRS;TEST_PRECOMPILED_HEADERS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
  foreach(dir IN LISTS ARG_EXCLUDE_DIRS)
    list(FILTER all_sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
  endforeach()
  set(test_sources ${all_sources})
  list(FILTER test_sources INCLUDE REGEX "(Tests|TestSupport)\\.(cpp|h)$")
  set(lib_sources ${all_sources})
  list(FILTER lib_sources EXCLUDE REGEX "(Tests|TestSupport)\\.(cpp|h)$")

  add_library(${NAME} STATIC ${lib_sources})
  target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${NAME} PRIVATE ${ENGINE_WARNINGS})
  target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
  # The layering check places the library by its folder in ENGINE_SUBSYSTEMS.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${NAME} PROPERTIES ENGINE_FOLDER "${folder}")
  set_property(GLOBAL APPEND PROPERTY ENGINE_LIBRARIES ${NAME})

  if(test_sources AND PLAYER_TEST_FILTER)
    engine_filter_test_sources(test_sources)
    if(NOT test_sources MATCHES "Tests\\.cpp")
      set(test_sources "")
    endif()
  endif()
  if(test_sources AND PLAYER_BUILD_TESTS)
    add_executable(${NAME}Tests ${test_sources})
    target_compile_options(${NAME}Tests PRIVATE ${ENGINE_WARNINGS} ${ENGINE_TEST_COMPILE_OPTIONS})
    if(PLAYER_TEST_PCH)
      target_precompile_headers(${NAME}Tests PRIVATE ${ENGINE_TEST_PRECOMPILED_HEADERS} ${ARG_TEST_PRECOMPILED_HEADERS})
    endif()
    if(ARG_NO_GTEST_MAIN)
      target_link_libraries(${NAME}Tests PRIVATE ${NAME} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock)
    else()
      target_link_libraries(${NAME}Tests PRIVATE ${NAME} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    gtest_discover_tests(${NAME}Tests
      PROPERTIES LABELS ${NAME}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# A program of the player or its tools that `cmake --install` puts into bin/.
function(engine_install_program TARGET)
  install(TARGETS ${TARGET} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# Benchmarks/<Library>/*.cpp -> <Library>Benchmarks; built by default, never run by ctest.
function(engine_benchmark NAME)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${NAME}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${NAME}Benchmarks ${sources})
  target_compile_options(${NAME}Benchmarks PRIVATE ${ENGINE_WARNINGS})
  target_link_libraries(${NAME}Benchmarks PRIVATE ${NAME} ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
