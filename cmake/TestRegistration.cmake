# How a GoogleTest executable's tests become CTest tests.
#   engine_discover_tests(<target> [PROCESS_PER_SUITE] [TEST_PREFIX prefix] [TEST_LIST variable]
#                         [LABELS label ...] [ENVIRONMENT NAME=value ...])
# By default each test is a CTest test of its own ("Suite.Name", gtest_discover_tests), run in a
# process of its own. With PLAYER_CTEST_PER_SUITE each GoogleTest suite is one CTest test,
# "Suite.*", that runs the suite's tests in one process (--gtest_filter=Suite.*): on by default in
# the ASan build, where every process pays the sanitizer runtime's start-up, the shared engine
# library's relocations and every library's static initialisers, and the leak checker's scan of
# the heap at exit, which together cost more than most tests. The gcc build may turn it on too, and
# CI's does (scripts/build.sh).
# There the cheap suites of an executable share a process further, PLAYER_CTEST_SUITES_PER_PROCESS
# at a time: one CTest test "A.*:B.*:..." (its own GoogleTest filter) runs them in one process.
# Most suites take less than their process's start-up (CI's gcc build about 0.06 s, the ASan
# build about 0.17 s before a test runs), and CI's builds start over a thousand of them.
# `ctest -R 'Suite\.'` selects the test that runs the suite and `-L` the same tests either way; a
# failing test's output names its failing GoogleTest tests (scripts/sanitize.sh and
# scripts/test.sh then run each of them alone as well), and scripts/list-test-names.sh lists the
# tests a build's ctest tests run, either way. PROCESS_PER_SUITE keeps one suite a process for an
# executable (the live tests: see engine_live_test). TEST_LIST names the variable ctest sets to the
# discovered CTest tests, in the directory that registered them, for a later TEST_INCLUDE_FILES
# script to set more properties on.
if(PLAYER_SANITIZE STREQUAL "address")
  set(_default_per_suite ON)
else()
  set(_default_per_suite OFF)
endif()
option(PLAYER_CTEST_PER_SUITE "One CTest test per GoogleTest suite instead of one per test" ${_default_per_suite})
# 16: a group of suites that each cost under 2 s (the dearer ones are in cmake/TestCosts.txt and
# keep a process each, started first) is a few seconds at most, so none runs on alone at the end
# of a parallel run; 1 gives each suite its own process.
set(PLAYER_CTEST_SUITES_PER_PROCESS 16 CACHE STRING
  "With PLAYER_CTEST_PER_SUITE: how many cheap suites of an executable one CTest test runs")

# The suites whose tests each need a process of their own even with PLAYER_CTEST_PER_SUITE; each
# of their tests stays a CTest test of its own ("Suite.Name").
set(ENGINE_PROCESS_PER_TEST_SUITES
  # Each test starts the managed runtime and quits it, and a runtime that was cleaned up cannot be
  # started again in the same process.
  EngineStartupLive
  # Its pooling test counts the live blocks of the heap the particle label shares with the engine's
  # worker threads: in a process an earlier test ran in, their frees of that test's leftovers can
  # land inside the counted frames (seen twice in 360 loaded runs of the suite; never alone).
  LightsSystemTest
  # Two of its tests sample an X server's screen and run alone (Platform/Windows/CMakeLists.txt):
  # as one suite test all ten ran alone, 9.8 s with a core idle; as tests of their own the other
  # eight (5.4 s) run beside the rest.
  PlayerExecutable
)

# The suites that keep a CTest test of their own, "Suite.*", rather than share one with other
# suites (PLAYER_CTEST_SUITES_PER_PROCESS); the suites of ENGINE_PROCESS_PER_TEST_SUITES and those
# cmake/TestCosts.txt lists do as well.
set(ENGINE_PROCESS_OF_ITS_OWN_SUITES
  # They open real X11 windows, and scripts/sanitize.sh leaves them out of the ASan suite by these
  # names (asan_excluded): in a shared test they would take the other suites out with them.
  HostX11Window GLX11Window ScreenX11Window PresentationX11Window ClipboardX11Window
)

# The folder of that cache. Entries are keyed by the bytes compiled, not by the folder they came
# from, so build folders of one tree (CI's gcc, ASan and TSan builds) may share one: a script set
# is then compiled once for all of them.
set(PLAYER_SCRIPT_CACHE_FOLDER "${PROJECT_BINARY_DIR}/script-cache" CACHE PATH
  "Folder of the compiled game scripts the tests' builder runs share")

# The heavy tests' costs (cmake/TestCosts.txt): ctest starts the tests of a parallel run in
# descending COST, the others after them in the order they were declared. A fresh build folder has
# no timings of its own (Testing/Temporary/CTestCostData.txt), and the heaviest suites, the player's
# end-to-end ones, are declared last: started last, one runs on after the rest have finished (the
# gcc build's suite on 13 cores, replayed from its tests' times: 64 s in declaration order, 47 s
# dearest first; on 2 cores the last one declared ran 4.7 s alone).
# ENGINE_TEST_COST_NAMES and ENGINE_TEST_COSTS hold this build's column, name by name; the seconds
# only order the tests, so a figure a little off costs nothing.
set(ENGINE_TEST_COST_NAMES "")
set(ENGINE_TEST_COSTS "")
if(PLAYER_SANITIZE STREQUAL "")
  set(_cost_column 1)
elseif(PLAYER_SANITIZE STREQUAL "address")
  set(_cost_column 2)
else()
  set(_cost_column 0)
endif()
if(_cost_column)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/TestCosts.txt)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/TestCosts.txt _cost_lines REGEX "^[^#]")
  foreach(_line IN LISTS _cost_lines)
    string(REGEX REPLACE "[ \t]+" ";" _fields "${_line}")
    list(GET _fields 0 _name)
    list(GET _fields ${_cost_column} _cost)
    if(NOT _cost STREQUAL "-")
      list(APPEND ENGINE_TEST_COST_NAMES "${_name}")
      list(APPEND ENGINE_TEST_COSTS "${_cost}")
    endif()
  endforeach()
endif()
# For the tests a directory adds itself (add_test): their COST, when the table lists them.
function(engine_test_cost NAME)
  list(FIND ENGINE_TEST_COST_NAMES "${NAME}" index)
  if(index GREATER -1)
    list(GET ENGINE_TEST_COSTS ${index} cost)
    set_tests_properties("${NAME}" PROPERTIES COST ${cost})
  endif()
endfunction()

function(engine_discover_tests TARGET)
  cmake_parse_arguments(ARG "PROCESS_PER_SUITE" "TEST_PREFIX;TEST_LIST" "LABELS;ENVIRONMENT" ${ARGN})
  # The builder runs of every test share one cache of compiled game scripts
  # (Tools/DataFolderBuilder/ScriptAssemblyCache.h): a script set the suites build many times is
  # compiled once a build folder, or once for all the build folders that name one folder.
  list(APPEND ARG_ENVIRONMENT "DATA_FOLDER_BUILDER_SCRIPT_CACHE=${PLAYER_SCRIPT_CACHE_FOLDER}")
  # And one of the built-in shaders' records (Tools/DataFolderBuilder/ShaderRecordsCache.h): each
  # builder process, tool or test, otherwise compiles the whole shader library again.
  list(APPEND ARG_ENVIRONMENT "DATA_FOLDER_BUILDER_SHADER_CACHE=${PROJECT_BINARY_DIR}/shader-cache")
  if(NOT ARG_TEST_LIST)
    set(ARG_TEST_LIST ${TARGET}_TESTS)
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_registration.cmake)
  if(NOT PLAYER_CTEST_PER_SUITE)
    set(options TEST_LIST ${ARG_TEST_LIST} DISCOVERY_TIMEOUT 60)
    if(ARG_TEST_PREFIX)
      list(APPEND options TEST_PREFIX ${ARG_TEST_PREFIX})
    endif()
    list(LENGTH ARG_LABELS label_count)
    if(label_count EQUAL 1)
      list(APPEND options PROPERTIES LABELS ${ARG_LABELS})
    endif()
    gtest_discover_tests(${TARGET} ${options})
    # gtest_discover_tests' PROPERTIES keep only the first item of a list's value: lists are set
    # by ctest after the discovered tests are added, as one quoted value each.
    set(properties "")
    if(label_count GREATER 1)
      string(APPEND properties " LABELS [==[${ARG_LABELS}]==]")
    endif()
    if(ARG_ENVIRONMENT)
      string(APPEND properties " ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]")
    endif()
    if(properties)
      file(WRITE ${include_file} "if(${ARG_TEST_LIST})\n  set_tests_properties(\${${ARG_TEST_LIST}} PROPERTIES${properties})\nendif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
    endif()
    return()
  endif()

  # The suites are listed when the executable is linked; ctest reads the list when it starts.
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_suites.txt)
  list(JOIN ENGINE_PROCESS_PER_TEST_SUITES "," per_test)
  add_custom_command(TARGET ${TARGET} POST_BUILD
    BYPRODUCTS ${suites_file}
    COMMAND ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${TARGET}> -D OUTPUT=${suites_file}
            -D TIMEOUT=60 -D PER_TEST=${per_test} -P ${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake
    VERBATIM)
  # Lists survive as quoted arguments: a suite gets every label and every variable it is given.
  set(properties "WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]")
  if(ARG_LABELS)
    string(APPEND properties " LABELS [==[${ARG_LABELS}]==]")
  endif()
  if(ARG_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]")
  endif()
  set(per_process ${PLAYER_CTEST_SUITES_PER_PROCESS})
  if(ARG_PROCESS_PER_SUITE OR NOT per_process GREATER 1)
    set(per_process 1)
  endif()
  # The suites that share a test are gathered in the listed order (the order they run in a whole
  # run of the executable); a suite that keeps a test of its own is added where it stands, with
  # its COST when the table lists it.
  file(GENERATE OUTPUT ${include_file} CONTENT "\
set(${ARG_TEST_LIST} \"\")
if(EXISTS [==[${suites_file}]==])
  file(STRINGS [==[${suites_file}]==] listed)
  set(cost_names [==[${ENGINE_TEST_COST_NAMES}]==])
  set(costs [==[${ENGINE_TEST_COSTS}]==])
  set(own [==[${ENGINE_PROCESS_OF_ITS_OWN_SUITES}]==])
  set(filters \"\")
  set(group \"\")
  set(grouped 0)
  foreach(filter IN LISTS listed)
    set(alone 1)
    if(${per_process} GREATER 1 AND filter MATCHES \"^(.*)\\\\.\\\\*$\")
      list(FIND own \"\${CMAKE_MATCH_1}\" own_index)
      list(FIND cost_names \"${ARG_TEST_PREFIX}\${filter}\" cost_index)
      if(own_index EQUAL -1 AND cost_index EQUAL -1)
        set(alone 0)
      endif()
    endif()
    if(alone)
      list(APPEND filters \"\${filter}\")
    else()
      if(NOT group STREQUAL \"\")
        string(APPEND group \":\${filter}\")
      else()
        set(group \"\${filter}\")
      endif()
      math(EXPR grouped \"\${grouped} + 1\")
      if(grouped EQUAL ${per_process})
        list(APPEND filters \"\${group}\")
        set(group \"\")
        set(grouped 0)
      endif()
    endif()
  endforeach()
  if(NOT group STREQUAL \"\")
    list(APPEND filters \"\${group}\")
  endif()
  foreach(filter IN LISTS filters)
    set(name \"${ARG_TEST_PREFIX}\${filter}\")
    add_test(\"\${name}\" [==[$<TARGET_FILE:${TARGET}>]==] \"--gtest_filter=\${filter}\")
    set_tests_properties(\"\${name}\" PROPERTIES ${properties})
    list(FIND cost_names \"\${name}\" cost_index)
    if(cost_index GREATER -1)
      list(GET costs \${cost_index} cost)
      set_tests_properties(\"\${name}\" PROPERTIES COST \${cost})
    endif()
    list(APPEND ${ARG_TEST_LIST} \"\${name}\")
  endforeach()
else()
  add_test(${TARGET}_NOT_BUILT ${TARGET}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
