# One static library per subsystem folder. Sources are the folder's files (recursively,
# minus EXCLUDE_DIRS that hold other libraries); *Tests.cpp files form the library's one
# test executable, labelled with the library name so `ctest -L Core` runs only its tests.
set(ENGINE_WARNINGS -Wall -Wextra)
# A warning in the project's own sources fails the build (system and package headers never warn:
# they are included as system headers). -DPLAYER_WERROR=OFF keeps warnings as warnings, to see
# every one a change brings before fixing them. On for g++ and for clang (the sanitizer and fuzz
# builds): both builds are warning-free.
option(PLAYER_WERROR "Treat compiler warnings in the project's own sources as errors" ON)
if(PLAYER_WERROR)
  list(APPEND ENGINE_WARNINGS -Werror)
endif()

# Test code runs a few times per build and is compiled on every change: it is optimised only as
# far as keeps the tests quick (-O1) and carries line tables, not full debug information. The
# libraries keep the build type's flags, so the tests exercise the code as it ships. CI's build
# (scripts/build.sh) compiles it at PLAYER_TEST_OPTIMIZATION -O0: built once and run once there.
set(PLAYER_TEST_OPTIMIZATION -O1 CACHE STRING "Optimisation of the test code without sanitizers (the libraries keep the build type's)")
set(ENGINE_TEST_COMPILE_OPTIONS ${PLAYER_TEST_OPTIMIZATION} -g1)
if(PLAYER_SANITIZE)
  # Under the sanitizers test code is not optimised (clang takes 2.3 times as long on a test unit
  # at -O1 under ASan, and at -O0 none of its checks is optimised away), nor does it carry the
  # fuzzers' coverage instrumentation (PLAYER_FUZZ), which only the code a fuzzer calls needs.
  set(ENGINE_TEST_COMPILE_OPTIONS -O0 -g1)
  if(PLAYER_FUZZ)
    list(APPEND ENGINE_TEST_COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
  endif()
endif()
# GoogleTest precompiled once for every test executable (EngineTestHeaders, made by
# engine_test_headers once Core exists): the header is made once a build, and every test unit loads
# it instead of parsing GoogleTest and the standard headers again. It holds only system headers, so
# its build is the same in every clone: ccache caches its creation too, and a second clone's test
# units still hit the cache. Measured with a cold cache, each unit compiled with and without it one
# after the other on one core: 37 g++ test units (CI's -O0) 528 to 475 s, 21 ASan+UBSan units 287 to
# 234 s, the header itself about 7 s (g++) and 5 s (clang). Off by default with ccache, so a
# developer's build still compiles each test file with only its own includes (one that forgets
# <vector> fails there); CI turns it on (CI=true in scripts/build.sh and scripts/clang-build.sh).
if(CCACHE_PROGRAM)
  set(_default_test_pch OFF)
else()
  set(_default_test_pch ON)
endif()
option(PLAYER_TEST_PCH "Precompile GoogleTest once for every test executable, and the engine headers for the benchmarks" ${_default_test_pch})
set(ENGINE_TEST_PRECOMPILED_HEADERS <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory>)
# The live tests (engine_live_test) take a header of their own: GoogleTest's and the engine headers
# at least a fifth of their units include (the data-folder builder, the runtime, the player's start-up
# and test support), parsed in about a third of such a unit's time. Measured with the compiler cache
# off, each unit with either header back to back on one core: g++'s 107 live test units took 514 s
# of processor time with GoogleTest's, 377 s with this one (which takes 11 s to make); the ASan
# build's 60, 299 s and 221 s (4 s). None may read a target's own definitions (MONO_SHIM_PATH, ...:
# g++'s -Winvalid-pch names a unit it would not serve). Unlike GoogleTest's, it names files of the
# clone: clang's is keyed in the cache by a digest of its inputs instead (scripts/pch-sum.sh), so a
# second clone's live units hit it.
set(ENGINE_LIVE_TEST_PRECOMPILED_HEADERS ${ENGINE_TEST_PRECOMPILED_HEADERS}
  <Tools/DataFolderBuilder/DataFolderBuilder.h> <Runtime/Player/PlayerTestSupport.h>
  <Runtime/Mono/ScriptingRuntime.h> <Runtime/Loading/FileSystem.h> <Runtime/Objects/DestroyObject.h>
  <Runtime/Core/Logging/LogCaptureTestSupport.h> <Runtime/Mono/ScriptingAPI.h>
  <Runtime/Mono/LiveTests/LiveSceneTestSupport.h> <Runtime/Player/PlayerFileSystem.h>
  <Runtime/Player/EngineStartup.h> <Runtime/Player/PlayerLoop.h> <Runtime/Objects/Scripting/MonoManager.h>
  <Runtime/Objects/TimeManager.h> <Runtime/Objects/GameObject.h> <Runtime/GfxDevice/GfxDeviceSetup.h>
  <Runtime/GfxDevice/GfxDevice.h> <Runtime/Core/Scripting/ScriptingInvocation.h>)
# The benchmark executables (g++ only: the sanitizer builds build none) take one of their own, at
# the build type's flags: the benchmark library's header and the engine headers at least a third
# of their units include (Core's containers, maths and threads, the objects and the serialization
# transfers). Measured with the compiler cache off, each unit with and without it back to back on
# one core at CI's -O1: nine units 80.5 s of processor time without, 71.7 s with (which takes 3.4 s
# to make). The few built at PLAYER_BENCHMARK_COMPILE_OPTIONS go without: g++ refuses a header made
# at another optimisation level. None of these headers reads a target's own definitions.
set(ENGINE_BENCHMARK_PRECOMPILED_HEADERS <benchmark/benchmark.h> <string> <vector> <memory>
  <Runtime/Core/Allocator/MemoryMacros.h> <Runtime/Core/Containers/dynamic_array.h>
  <Runtime/Core/Containers/String.h> <Runtime/Core/Containers/HashMap.h> <Runtime/Core/Math/Matrix4x4.h>
  <Runtime/Core/Math/Quaternion.h> <Runtime/Core/Math/Color.h> <Runtime/Core/Math/AABB.h>
  <Runtime/Core/Math/Rect.h> <Runtime/Core/Threads/Semaphore.h> <Runtime/Core/Threads/ReadWriteLock.h>
  <Runtime/Core/Logging/LogAssert.h> <Runtime/Serialization/PersistentManager.h>
  <Runtime/Serialization/SafeReadTransfer.h> <Runtime/Serialization/StreamWriteTransfer.h>
  <Runtime/Serialization/SwappedStreamReadTransfer.h> <Runtime/Objects/GameObject.h>
  <Runtime/Objects/Transform/Transform.h> <Runtime/Objects/Behaviour.h>)
if(PLAYER_TEST_PCH AND PLAYER_BUILD_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang's header records the file it was made from and checks it when loaded: made from
  # GoogleTest's own header (it includes gtest/gtest.h and the standard headers above), it names
  # only system files, wherever the clone is.
  find_file(ENGINE_GMOCK_HEADER gmock/gmock.h REQUIRED)
endif()
set(ENGINE_TEST_HEADERS_DIR ${CMAKE_BINARY_DIR}/CMakeFiles/EngineTestHeaders.dir)
# Whether TARGET links Core, directly or through the libraries it links (the knot of Objects and
# Serialization links both ways: each library is looked at once).
function(engine_links_core TARGET VARIABLE)
  set(pending ${TARGET})
  set(seen "")
  set(found OFF)
  while(pending AND NOT found)
    list(POP_FRONT pending library)
    if(library IN_LIST seen OR NOT library MATCHES "^[A-Za-z0-9_]+$" OR NOT TARGET ${library})
      continue()
    endif()
    list(APPEND seen ${library})
    get_target_property(libraries ${library} LINK_LIBRARIES)
    if("Core" IN_LIST libraries)
      set(found ON)
    elseif(libraries)
      list(APPEND pending ${libraries})
    endif()
  endwhile()
  set(${VARIABLE} ${found} PARENT_SCOPE)
endfunction()
# A test executable takes the header (once every target exists: engine_test_headers).
function(engine_use_test_headers TARGET)
  set_property(GLOBAL APPEND PROPERTY ENGINE_TEST_HEADER_USERS ${TARGET})
endfunction()
# A benchmark executable built at the build type's flags takes the benchmarks' header.
function(engine_use_benchmark_headers TARGET)
  set_property(GLOBAL APPEND PROPERTY ENGINE_BENCHMARK_HEADER_USERS ${TARGET})
endfunction()
# A live test executable takes the live tests' header instead.
function(engine_use_live_test_headers TARGET)
  set_property(GLOBAL APPEND PROPERTY ENGINE_LIVE_TEST_HEADER_USERS ${TARGET})
endfunction()
# engine_units_depend_on_header(TARGET HEADER): every unit of TARGET is compiled again when the
# precompiled HEADER is remade. The compiler lists neither the header nor the engine headers in it
# among a unit's dependencies: without this, a change to one of them remakes the header but leaves
# the units compiled against the old one.
function(engine_units_depend_on_header TARGET HEADER)
  get_target_property(sources ${TARGET} SOURCES)
  get_target_property(source_dir ${TARGET} SOURCE_DIR)
  set(files "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    list(APPEND files ${source})
  endforeach()
  set_property(SOURCE ${files} TARGET_DIRECTORY ${TARGET} APPEND PROPERTY OBJECT_DEPENDS ${HEADER})
endfunction()

# Called last by the top folder's CMakeLists.txt.
function(engine_test_headers)
  if(PLAYER_TEST_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    engine_benchmark_headers()
  endif()
  if(NOT PLAYER_BUILD_TESTS)
    return()
  endif()
  # The live header's digest (scripts/pch-sum.sh), whichever build runs it: one for the same tree
  # in two clones, another for a changed header or flag.
  add_test(NAME PrecompiledHeaderDigest.SameInEveryCloneAndChangedByAHeaderOrFlag
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/pch-sum-test.sh ${PROJECT_SOURCE_DIR}/scripts/pch-sum.sh
            ${CMAKE_CXX_COMPILER})
  set_tests_properties(PrecompiledHeaderDigest.SameInEveryCloneAndChangedByAHeaderOrFlag PROPERTIES LABELS Build)
  # Every test unit declares GoogleTest's helpers for the common types instantiated elsewhere and
  # the executable links their one copy (Runtime/Core/Testing/AssertionInstances.h): at CI's -O0
  # each unit that compared two ints emitted the comparison and its printers again. Counted with
  # callgrind, the compiler ran about 0.6 G fewer instructions a g++ test unit (3 % of a 5 s unit,
  # 16 % of a 1 s one) and 0.3-0.4 G fewer an ASan one; the library takes 2 s to compile. Forced
  # after the precompiled header, which has to come first.
  get_property(users GLOBAL PROPERTY ENGINE_TEST_HEADER_USERS)
  get_property(live_users GLOBAL PROPERTY ENGINE_LIVE_TEST_HEADER_USERS)
  foreach(target IN LISTS users live_users)
    target_compile_options(${target} PRIVATE
      "SHELL:-include ${PROJECT_SOURCE_DIR}/Runtime/Core/Testing/AssertionInstances.h")
    target_link_libraries(${target} PRIVATE EngineAssertionInstances)
  endforeach()
  if(NOT PLAYER_TEST_PCH)
    return()
  endif()
  if(NOT ENGINE_TEST_HEADERS_DIR STREQUAL "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/EngineTestHeaders.dir")
    message(FATAL_ERROR "engine_test_headers() belongs in the top folder's CMakeLists.txt")
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The header compiled as such into the object library's one object.
    add_library(EngineTestHeaders OBJECT ${ENGINE_GMOCK_HEADER})
    set_source_files_properties(${ENGINE_GMOCK_HEADER} PROPERTIES LANGUAGE CXX
      COMPILE_OPTIONS "-xc++-header;-Xclang;-fno-pch-timestamp")
  else()
    # g++ never checks the files its header was made from: CMake's own header of the list serves.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/EngineTestHeaders/Empty.cpp CONTENT "")
    add_library(EngineTestHeaders OBJECT ${CMAKE_BINARY_DIR}/EngineTestHeaders/Empty.cpp)
    target_precompile_headers(EngineTestHeaders PRIVATE ${ENGINE_TEST_PRECOMPILED_HEADERS})
  endif()
  # The test code's flags and Core's usage requirements: the compiler takes the header only into
  # units compiled as it was, so a test executable that does not link Core (the audio kit's)
  # parses GoogleTest itself. SDL's flags define _REENTRANT in the executables that link it: all
  # are given it, which in C++ changes nothing (g++ and clang define _GNU_SOURCE there, which
  # already selects glibc's newest POSIX level).
  target_compile_options(EngineTestHeaders PRIVATE ${ENGINE_WARNINGS} ${ENGINE_TEST_COMPILE_OPTIONS})
  target_compile_definitions(EngineTestHeaders PRIVATE _REENTRANT)
  target_link_libraries(EngineTestHeaders PRIVATE Core GTest::gtest GTest::gmock)
  # A target's dependency on an object library orders only that library's own prerequisites
  # before its compiles; through a utility target they wait for the header itself.
  add_custom_target(EngineTestHeadersReady)
  add_dependencies(EngineTestHeadersReady EngineTestHeaders)
  # First among each target's options: a header forced in ahead of the precompiled one (the build
  # paths' declarations) would stop the compiler from using it; g++'s -Winvalid-pch (an error with
  # -Werror) names a unit that cannot use it, where it would parse the headers again unnoticed.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(options "SHELL:-include-pch ${ENGINE_TEST_HEADERS_DIR}${ENGINE_GMOCK_HEADER}.o")
  else()
    set(options -Winvalid-pch "SHELL:-include ${ENGINE_TEST_HEADERS_DIR}/cmake_pch.hxx")
  endif()
  foreach(target IN LISTS users)
    engine_links_core(${target} core)
    if(core)
      target_compile_options(${target} BEFORE PRIVATE ${options})
      target_compile_definitions(${target} PRIVATE _REENTRANT)
      add_dependencies(${target} EngineTestHeadersReady)
    endif()
  endforeach()

  if(NOT live_users)
    return()
  endif()
  # The live tests' header, made as GoogleTest's is above, with the usage requirements of the
  # libraries its engine headers come from. clang's is made from a header of the list written into
  # the build folder (it checks the files it was made from when loaded: all are in this clone).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(list_header ${CMAKE_BINARY_DIR}/EngineLiveTestHeaders/LiveTestHeaders.h)
    list(TRANSFORM ENGINE_LIVE_TEST_PRECOMPILED_HEADERS PREPEND "#include " OUTPUT_VARIABLE lines)
    list(JOIN lines "\n" lines)
    file(CONFIGURE OUTPUT ${list_header} CONTENT "// Generated: the live tests' precompiled headers.\n${lines}\n")
    add_library(EngineLiveTestHeaders OBJECT ${list_header})
    # Made without the compiler cache: ccache rewrites the include paths relative to the build
    # folder, and the header made in another clone (a hit, keyed on the same relative paths) names
    # that clone's files, which clang then fails to find. Each clone makes its own (about 5 s).
    # Its bytes name the clone's files too, so the units taking it would miss the cache in every
    # other clone: scripts/pch-sum.sh gives the header a .pch name and a digest without the
    # clone's paths beside it, which ccache hashes instead (CCACHE_PCH_EXTSUM, cmake/BuildSpeed.cmake).
    set_target_properties(EngineLiveTestHeaders PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_SOURCE_DIR}/scripts/pch-sum.sh;${CMAKE_SOURCE_DIR};${CMAKE_BINARY_DIR}")
    set_source_files_properties(${list_header} PROPERTIES LANGUAGE CXX
      COMPILE_OPTIONS "-xc++-header;-Xclang;-fno-pch-timestamp")
    set(live_header ${CMAKE_BINARY_DIR}/CMakeFiles/EngineLiveTestHeaders.dir/EngineLiveTestHeaders/LiveTestHeaders.h.o)
    set(live_options "SHELL:-include-pch ${CMAKE_BINARY_DIR}/CMakeFiles/EngineLiveTestHeaders.dir/EngineLiveTestHeaders/LiveTestHeaders.h.pch")
  else()
    add_library(EngineLiveTestHeaders OBJECT ${CMAKE_BINARY_DIR}/EngineTestHeaders/Empty.cpp)
    target_precompile_headers(EngineLiveTestHeaders PRIVATE ${ENGINE_LIVE_TEST_PRECOMPILED_HEADERS})
    set(live_header ${CMAKE_BINARY_DIR}/CMakeFiles/EngineLiveTestHeaders.dir/cmake_pch.hxx.gch)
    set(live_options -Winvalid-pch
      "SHELL:-include ${CMAKE_BINARY_DIR}/CMakeFiles/EngineLiveTestHeaders.dir/cmake_pch.hxx")
  endif()
  target_compile_options(EngineLiveTestHeaders PRIVATE ${ENGINE_WARNINGS} ${ENGINE_TEST_COMPILE_OPTIONS})
  target_compile_definitions(EngineLiveTestHeaders PRIVATE _REENTRANT)
  target_link_libraries(EngineLiveTestHeaders PRIVATE DataFolderBuilder GTest::gtest GTest::gmock)
  add_custom_target(EngineLiveTestHeadersReady)
  add_dependencies(EngineLiveTestHeadersReady EngineLiveTestHeaders)
  foreach(target IN LISTS live_users)
    target_compile_options(${target} BEFORE PRIVATE ${live_options})
    target_compile_definitions(${target} PRIVATE _REENTRANT)
    add_dependencies(${target} EngineLiveTestHeadersReady)
    engine_units_depend_on_header(${target} ${live_header})
  endforeach()
endfunction()

# The benchmarks' header (engine_test_headers), made as the live tests' is with g++, with Core's and
# the benchmark library's usage requirements: a benchmark executable that does not link Core (the
# 2D physics engine's alone, the audio kit's) is compiled without Core's flags and parses its own.
function(engine_benchmark_headers)
  get_property(users GLOBAL PROPERTY ENGINE_BENCHMARK_HEADER_USERS)
  set(core_users "")
  foreach(target IN LISTS users)
    engine_links_core(${target} core)
    if(core)
      list(APPEND core_users ${target})
    endif()
  endforeach()
  if(NOT core_users)
    return()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/EngineBenchmarkHeaders/Empty.cpp CONTENT "")
  add_library(EngineBenchmarkHeaders OBJECT ${CMAKE_BINARY_DIR}/EngineBenchmarkHeaders/Empty.cpp)
  target_precompile_headers(EngineBenchmarkHeaders PRIVATE ${ENGINE_BENCHMARK_PRECOMPILED_HEADERS})
  target_compile_options(EngineBenchmarkHeaders PRIVATE ${ENGINE_WARNINGS})
  target_link_libraries(EngineBenchmarkHeaders PRIVATE Core benchmark::benchmark)
  add_custom_target(EngineBenchmarkHeadersReady)
  add_dependencies(EngineBenchmarkHeadersReady EngineBenchmarkHeaders)
  set(dir ${CMAKE_BINARY_DIR}/CMakeFiles/EngineBenchmarkHeaders.dir)
  foreach(target IN LISTS core_users)
    # First among the options, as the test headers are (see engine_test_headers).
    target_compile_options(${target} BEFORE PRIVATE -Winvalid-pch "SHELL:-include ${dir}/cmake_pch.hxx")
    add_dependencies(${target} EngineBenchmarkHeadersReady)
    engine_units_depend_on_header(${target} ${dir}/cmake_pch.hxx.gch)
  endforeach()
endfunction()

# The TSan build runs only the tests that run threads: with PLAYER_TEST_FILTER (the ctest regex of
# the test names it runs) a test executable is made of only the test files that define such a
# test (cmake/TestFilter.cmake); scripts/sanitize.sh checks that the filtered build lists every test
# of the full build that the regex names.
set(PLAYER_TEST_FILTER "" CACHE STRING "Build only the test files defining a test whose name matches this regex")
include(${CMAKE_CURRENT_LIST_DIR}/TestFilter.cmake)

# engine_test_runs_program(TEST PROGRAM DEFINITION [MENTIONED_BY REGEX]): TEST runs the build's
# PROGRAM (the data-folder builder, ...) as a child process at the path DEFINITION gives, so PROGRAM
# is built first. With PLAYER_TEST_FILTER, only when one of TEST's kept test files names DEFINITION
# (or matches REGEX: a fixture that runs it): else the TSan build would build the program, and
# libraries only it links, for tests it left out.
function(engine_test_runs_program TEST PROGRAM DEFINITION)
  cmake_parse_arguments(ARG "" "MENTIONED_BY" "" ${ARGN})
  if(NOT ARG_MENTIONED_BY)
    set(ARG_MENTIONED_BY "${DEFINITION}")
  endif()
  if(PLAYER_TEST_FILTER)
    get_target_property(sources ${TEST} SOURCES)
    set(mentioned OFF)
    foreach(source IN LISTS sources)
      if(source MATCHES "Tests\\.cpp$" AND IS_ABSOLUTE "${source}")
        file(STRINGS ${source} lines REGEX "${ARG_MENTIONED_BY}" LIMIT_COUNT 1)
        if(lines)
          set(mentioned ON)
          break()
        endif()
      endif()
    endforeach()
    if(NOT mentioned)
      return()
    endif()
  endif()
  target_compile_definitions(${TEST} PRIVATE ${DEFINITION}="$<TARGET_FILE:${PROGRAM}>")
  add_dependencies(${TEST} ${PROGRAM})
endfunction()

# Jumbo builds: a library's sources, and its test executable's, compile in batches, each batch one
# translation unit that includes its files in turn, so the shared headers (the engine's, the
# standard library's, GoogleTest's) are parsed once a batch instead of once a file. The batch
# files include their sources by paths relative to the source root, found through the root's
# include directory, so a fresh clone in another folder makes the same files and ccache hits them.
# A file-local name (anonymous namespace, static) must then be unique within its library or test
# executable; a file with its own compile definitions or options compiles alone, and so does one
# marked SKIP_UNITY_BUILD_INCLUSION (one whose headers define macros that would reach its batch).
option(PLAYER_JUMBO_BUILD "Compile sources in batches, one translation unit a batch" ON)
# A build folder configured before keeps its cached sizes: one that still holds the default it was
# configured with (recorded beside it; a folder older than the record held 8) takes a new default,
# while a size set by hand (or given to a fresh folder) stays.
function(engine_jumbo_batch_size VARIABLE DEFAULT DOC)
  if(DEFINED CACHE{${VARIABLE}_DEFAULT})
    set(previous "$CACHE{${VARIABLE}_DEFAULT}")
  elseif(DEFINED CACHE{CMAKE_CACHE_MAJOR_VERSION})
    set(previous 8)
  else()
    set(previous "")
  endif()
  if(DEFINED CACHE{${VARIABLE}} AND "$CACHE{${VARIABLE}}" STREQUAL "${previous}")
    set(${VARIABLE} ${DEFAULT} CACHE STRING "${DOC}" FORCE)
  else()
    set(${VARIABLE} ${DEFAULT} CACHE STRING "${DOC}")
  endif()
  set(${VARIABLE}_DEFAULT ${DEFAULT} CACHE INTERNAL "The default of ${VARIABLE} this folder was configured with")
endfunction()
# Batches of 32 files that may span the folders of a library: against 8 library / 16 test files
# within one folder they cost a sixth to a third less build work (measured on Rendering, Animation,
# Core and their tests with a cold cache; the libraries of many small folders gained most).
engine_jumbo_batch_size(PLAYER_JUMBO_BATCH_SIZE 32 "Library sources per batch of a jumbo build")
# Test units carry GoogleTest and the fixtures' headers: 16 files a unit cost about a quarter less
# than 8, and 32 across folders an eighth to a half less than 16 within one folder.
engine_jumbo_batch_size(PLAYER_TEST_JUMBO_BATCH_SIZE 32 "Test sources per batch of a jumbo build")
option(PLAYER_JUMBO_ACROSS_FOLDERS "Let a jumbo batch hold files of several folders of one library" ON)
# With PLAYER_JUMBO_ACROSS_FOLDERS off a batch holds files of one folder only: a file added to a
# folder then moves the batches of that folder alone. On, a file-local name must be unique within
# the whole library (scripts/jumbo-name-clashes.py checks the library then). Deferred to the end of
# the folder's CMakeLists.txt, which may still give a source its own definitions after
# engine_library.
function(engine_jumbo_batches TARGET SIZE)
  get_target_property(sources ${TARGET} SOURCES)
  set(batches "")
  set(batch "")
  set(batch_folder "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(source ${source} ABSOLUTE)
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(definitions OR options OR alone)
      continue()
    endif()
    if(PLAYER_JUMBO_ACROSS_FOLDERS)
      set(folder "")
    else()
      get_filename_component(folder ${source} DIRECTORY)
    endif()
    list(LENGTH batch count)
    if(count EQUAL SIZE OR (count GREATER 0 AND NOT folder STREQUAL batch_folder))
      list(JOIN batch "|" joined)
      list(APPEND batches "${joined}")
      set(batch "")
    endif()
    list(APPEND batch ${source})
    set(batch_folder "${folder}")
  endforeach()
  # Across folders a last file on its own joins the batch before it: compiled alone it would parse
  # every shared header once for itself.
  list(LENGTH batch count)
  list(LENGTH batches previous)
  if(PLAYER_JUMBO_ACROSS_FOLDERS AND count EQUAL 1 AND previous GREATER 0)
    list(POP_BACK batches joined)
    list(APPEND batches "${joined}|${batch}")
  else()
    list(JOIN batch "|" joined)
    list(APPEND batches "${joined}")
  endif()
  set(index 0)
  foreach(joined IN LISTS batches)
    string(REPLACE "|" ";" batch "${joined}")
    list(LENGTH batch count)
    if(count LESS 2)
      continue()
    endif()
    set(content "")
    foreach(source IN LISTS batch)
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    set(jumbo ${CMAKE_CURRENT_BINARY_DIR}/Jumbo/${TARGET}_${index}.cpp)
    file(CONFIGURE OUTPUT ${jumbo} CONTENT "${content}")
    set_source_files_properties(${batch} PROPERTIES HEADER_FILE_ONLY ON)
    # g++ takes the batch's files for headers, where a test class derived from a fixture in an
    # anonymous namespace would be a fault; in a file of its own it is what the file meant.
    set_source_files_properties(${jumbo} PROPERTIES COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    target_sources(${TARGET} PRIVATE ${jumbo})
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()
function(engine_defer_jumbo_batches TARGET SIZE)
  if(PLAYER_JUMBO_BUILD AND SIZE GREATER 1)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL engine_jumbo_batches [[${TARGET}]] ${SIZE})")
  endif()
endfunction()

function(engine_library NAME)
  cmake_parse_arguments(ARG "NO_GTEST_MAIN" "" "DEPS;TEST_DEPS;EXCLUDE_DIRS;TEST_SUPPORT" ${ARGN})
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
  if(PLAYER_SHARED_ENGINE)
    # Linked whole into the shared engine library (engine_shared_engine). That library is loaded
    # with the program, never opened later, so its thread-locals take the static block as the
    # program's did: no lookup through __tls_get_addr, whose blocks the leak checker walks at exit.
    set_target_properties(${NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${NAME} PRIVATE -ftls-model=initial-exec)
  endif()
  engine_defer_jumbo_batches(${NAME} ${PLAYER_JUMBO_BATCH_SIZE})
  target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${NAME} PRIVATE ${ENGINE_WARNINGS})
  engine_sanitizer_library_options(${NAME})
  target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
  # The layering check places the library by its folder in ENGINE_SUBSYSTEMS.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${NAME} PROPERTIES ENGINE_FOLDER "${folder}")
  set_property(GLOBAL APPEND PROPERTY ENGINE_LIBRARIES ${NAME})

  # TEST_SUPPORT: test-support sources that other programs' tests share (a fake whose header many
  # test files include) compile once, into the static library <NAME>TestSupport, which this
  # library's tests and every other program that uses them link: with the fake's code in its
  # header, every test unit that included it compiled all of it again. Like the host fakes
  # (Platform/Host/Fakes) it is no part of the engine and takes the libraries' flags, so the fuzz
  # and benchmark programs link it too; built only for a program that links it.
  if(ARG_TEST_SUPPORT)
    list(TRANSFORM ARG_TEST_SUPPORT PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(REMOVE_ITEM test_sources ${ARG_TEST_SUPPORT})
    if(PLAYER_BUILD_TESTS OR PLAYER_BUILD_BENCHMARKS OR PLAYER_FUZZ)
      add_library(${NAME}TestSupport STATIC EXCLUDE_FROM_ALL ${ARG_TEST_SUPPORT})
      target_compile_options(${NAME}TestSupport PRIVATE ${ENGINE_WARNINGS})
      target_link_libraries(${NAME}TestSupport PUBLIC ${NAME})
      list(APPEND ARG_TEST_DEPS ${NAME}TestSupport)
    endif()
  endif()
  if(test_sources AND PLAYER_TEST_FILTER)
    engine_filter_test_sources(test_sources)
    # The files were read at configure time: one left out that gains a test the filter names
    # configures again, else the TSan build would go on leaving that test out.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${test_sources_DROPPED})
    if(NOT test_sources MATCHES "Tests\\.cpp")
      set(test_sources "")
    endif()
  endif()
  if(test_sources AND PLAYER_BUILD_TESTS)
    add_executable(${NAME}Tests ${test_sources})
    engine_defer_jumbo_batches(${NAME}Tests ${PLAYER_TEST_JUMBO_BATCH_SIZE})
    target_compile_options(${NAME}Tests PRIVATE ${ENGINE_WARNINGS} ${ENGINE_TEST_COMPILE_OPTIONS})
    if(ARG_NO_GTEST_MAIN)
      target_link_libraries(${NAME}Tests PRIVATE ${NAME} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock)
    else()
      target_link_libraries(${NAME}Tests PRIVATE ${NAME} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    engine_use_test_headers(${NAME}Tests)
    engine_discover_tests(${NAME}Tests LABELS ${NAME})
  endif()
endfunction()

# A program of the player or its tools that `cmake --install` puts into bin/.
function(engine_install_program TARGET)
  install(TARGETS ${TARGET} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Installed alone: outside the sanitizer builds it never takes the shared engine library
  # (engine_shared_engine).
  set_target_properties(${TARGET} PROPERTIES ENGINE_INSTALLED_PROGRAM ON)
endfunction()

# Benchmarks/<Library>/*.cpp -> <Library>Benchmarks; built by default, never run by ctest.
function(engine_benchmark NAME)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${NAME}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${NAME}Benchmarks ${sources})
  engine_defer_jumbo_batches(${NAME}Benchmarks ${PLAYER_TEST_JUMBO_BATCH_SIZE})
  target_compile_options(${NAME}Benchmarks PRIVATE ${ENGINE_WARNINGS})
  target_link_libraries(${NAME}Benchmarks PRIVATE ${NAME} ${ARG_DEPS} BenchmarkMemoryManagerStartup benchmark::benchmark
    benchmark::benchmark_main)
endfunction()
