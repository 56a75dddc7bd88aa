# Run after a test executable is linked (engine_discover_tests with PLAYER_CTEST_PER_SUITE): writes
# the CTest tests it makes, one a line, each also its GoogleTest filter: "Suite.*" for a suite, and
# "Suite.Name" for each test of a suite in PER_TEST (a comma list of suites whose tests need a
# process each).
#   cmake -D EXECUTABLE=<file> -D OUTPUT=<file> -D TIMEOUT=<seconds> [-D PER_TEST=<suites>] -P ListTestSuites.cmake
cmake_minimum_required(VERSION 3.16)
# A build at idle priority (CI's background builds, .ci/run) may wait minutes for a core while the
# foreground keeps both busy: its environment gives a longer limit, which still ends a hung run.
if(DEFINED ENV{PLAYER_TEST_LISTING_TIMEOUT})
  set(TIMEOUT $ENV{PLAYER_TEST_LISTING_TIMEOUT})
endif()
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
  TIMEOUT ${TIMEOUT}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${result}):\n${listing}")
endif()
# A suite line starts in the first column and ends with its dot (a typed suite's comment after it);
# test lines are indented. Names hold only letters, digits, '_' and the parameterised prefix's '/'.
string(REPLACE "\n" ";" lines "${listing}")
string(REPLACE "," ";" per_test "${PER_TEST}")
set(entries "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite IN_LIST per_test)
      string(APPEND entries "${suite}.*\n")
    endif()
  elseif(suite IN_LIST per_test AND line MATCHES "^  ([A-Za-z0-9_/]+)")
    string(APPEND entries "${suite}.${CMAKE_MATCH_1}\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}.new" "${entries}")
# Unchanged lists keep their time stamp, so ctest's include file does not look newer than it is.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
