# C# assemblies compiled with mcs during the build, into the build tree (unsafe code allowed: the
# engine assembly hands native code the address of a stack slot to fill).
#   engine_managed_assembly(<target> SOURCES a.cs ... [OUTPUT_DIR dir] [REFERENCES x.dll ...]
#                           [DEPENDS target ...] [DEFINES SYMBOL ...] [OUTPUT_NAME name] [EXECUTABLE]
#                           [DEBUG_SYMBOLS])
# (a reference given as an absolute path is also a file dependency)
# makes <OUTPUT_DIR or current binary dir>/<OUTPUT_NAME or target>.dll (or .exe) and a target named <target>;
# the path is in the target property MANAGED_ASSEMBLY_FILE, the absolute sources in MANAGED_ASSEMBLY_SOURCES.
find_program(MCS_EXECUTABLE mcs REQUIRED)
# A folder of compiled assemblies keyed by their inputs' bytes (scripts/cached-mcs.sh), for build
# folders of one tree that compile the same assemblies (CI's gcc, ASan and TSan builds): empty, the
# compiler runs for every build folder.
set(PLAYER_ASSEMBLY_CACHE_FOLDER "" CACHE PATH "Folder of compiled C# assemblies shared by build folders")

function(engine_managed_assembly NAME)
  cmake_parse_arguments(ARG "EXECUTABLE;DEBUG_SYMBOLS" "OUTPUT_DIR;OUTPUT_NAME" "SOURCES;REFERENCES;DEPENDS;DEFINES" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(ARG_EXECUTABLE)
    set(kind exe)
    set(extension exe)
  else()
    set(kind library)
    set(extension dll)
  endif()
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${NAME})
  endif()
  set(output "${ARG_OUTPUT_DIR}/${ARG_OUTPUT_NAME}.${extension}")
  set(sources)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(absolute ${source} ABSOLUTE)
    list(APPEND sources ${absolute})
  endforeach()
  set(references)
  set(reference_files)
  foreach(reference IN LISTS ARG_REFERENCES)
    list(APPEND references -r:${reference})
    if(IS_ABSOLUTE ${reference})
      list(APPEND reference_files ${reference})
    endif()
  endforeach()
  set(defines)
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND defines -define:${define})
  endforeach()
  # With DEBUG_SYMBOLS the symbols go beside the assembly as "<file>.mdb", as a game's do.
  set(outputs ${output})
  set(debug)
  if(ARG_DEBUG_SYMBOLS)
    set(debug -debug)
    list(APPEND outputs ${output}.mdb)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/cached-mcs.sh "${PLAYER_ASSEMBLY_CACHE_FOLDER}" ${MCS_EXECUTABLE} -nologo -warnaserror+ -unsafe -target:${kind} ${debug} -out:${output} ${references} ${defines} ${sources}
    DEPENDS ${sources} ${reference_files} ${ARG_DEPENDS} ${PROJECT_SOURCE_DIR}/scripts/cached-mcs.sh
    COMMENT "Compiling C# assembly ${ARG_OUTPUT_NAME}.${extension}"
    VERBATIM)
  add_custom_target(${NAME} ALL DEPENDS ${output})
  if(ARG_DEPENDS)
    add_dependencies(${NAME} ${ARG_DEPENDS})
  endif()
  set_target_properties(${NAME} PROPERTIES MANAGED_ASSEMBLY_FILE ${output} MANAGED_ASSEMBLY_SOURCES "${sources}")
endfunction()

# A test executable that starts the real managed runtime (once per process, so each such
# executable is its own process):
#   engine_live_test(<target> SOURCES a.cpp ... [LIBS library ...] [ENGINE assembly-target | NONE]
#                    [ASSEMBLIES DEFINE assembly-target ...] [DEFINES NAME=value ...]
#                    [DEPENDS target ...] [LABELS label ...] [APPEND])
# It links GoogleTest and LIBS, waits for the runtime library (MonoRuntimeShim), the engine
# assembly (NimboEngineAssembly unless ENGINE names another, or NONE) and each assembly of
# ASSEMBLIES, and is compiled with MONO_SHIM_PATH, MONO_CORLIB_PATH, ENGINE_ASSEMBLY_PATH and one
# DEFINE="<assembly file>" per pair of ASSEMBLIES. Tests are labelled Mono unless LABELS says.
# With APPEND, when an earlier call of this folder made <target>, the call adds its sources,
# libraries, assemblies and definitions to that executable, whose ENGINE and LABELS it must repeat
# (the first call with APPEND makes it as any call does): a unit of several such
# sources compiles in about a fifth of the time the sources take one executable each (each unit
# loads the live tests' header and emits the same helpers). Sources share an executable only when
# each suite's process does what it did alone: none brings a global environment or a start-up in
# the test's own process that the others do not already share. A definition keeps one value
# there: a second value for the same name is an error.
find_file(MONO_CORLIB mscorlib.dll PATHS /usr/lib/mono/4.5 NO_DEFAULT_PATH REQUIRED)

function(engine_live_test NAME)
  cmake_parse_arguments(ARG "APPEND" "ENGINE" "SOURCES;LIBS;ASSEMBLIES;DEFINES;DEPENDS;LABELS" ${ARGN})
  if(NOT ARG_ENGINE)
    set(ARG_ENGINE NimboEngineAssembly)
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS Mono)
  endif()
  set(definitions MONO_SHIM_PATH="$<TARGET_FILE:MonoRuntimeShim>" MONO_CORLIB_PATH="${MONO_CORLIB}")
  set(dependencies MonoRuntimeShim ${ARG_DEPENDS})
  if(NOT ARG_ENGINE STREQUAL "NONE")
    list(APPEND definitions ENGINE_ASSEMBLY_PATH="$<TARGET_PROPERTY:${ARG_ENGINE},MANAGED_ASSEMBLY_FILE>")
    list(APPEND dependencies ${ARG_ENGINE})
  endif()
  list(LENGTH ARG_ASSEMBLIES assembly_words)
  math(EXPR odd "${assembly_words} % 2")
  if(odd)
    message(FATAL_ERROR "engine_live_test(${NAME}): ASSEMBLIES takes pairs of a definition and a target")
  endif()
  while(ARG_ASSEMBLIES)
    list(POP_FRONT ARG_ASSEMBLIES define target)
    list(APPEND definitions ${define}="$<TARGET_PROPERTY:${target},MANAGED_ASSEMBLY_FILE>")
    list(APPEND dependencies ${target})
  endwhile()
  if(ARG_APPEND AND TARGET ${NAME})
    engine_append_live_test(${NAME} "${ARG_ENGINE}" "${ARG_LABELS}" SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS}
      DEPENDS ${dependencies} DEFINITIONS ${definitions} ${ARG_DEFINES})
    return()
  endif()
  add_executable(${NAME} ${ARG_SOURCES})
  set_target_properties(${NAME} PROPERTIES ENGINE_LIVE_TEST_ENGINE "${ARG_ENGINE}"
    ENGINE_LIVE_TEST_LABELS "${ARG_LABELS}" ENGINE_LIVE_TEST_FOLDER "${CMAKE_CURRENT_SOURCE_DIR}")
  engine_defer_jumbo_batches(${NAME} ${PLAYER_TEST_JUMBO_BATCH_SIZE})
  # Test code, compiled as the other test executables are (ENGINE_TEST_COMPILE_OPTIONS): the
  # libraries it calls keep the build type's flags.
  target_compile_options(${NAME} PRIVATE ${ENGINE_WARNINGS} ${ENGINE_TEST_COMPILE_OPTIONS})
  target_link_libraries(${NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  engine_use_live_test_headers(${NAME})
  add_dependencies(${NAME} ${dependencies})
  target_compile_definitions(${NAME} PRIVATE ${definitions} ${ARG_DEFINES})
  # A suite a process, never several: their files' environments start the managed runtime, which
  # cannot start again in a process that cleaned it up (run whole, all suites in one process, six
  # of these executables crash or fail).
  engine_discover_tests(${NAME} PROCESS_PER_SUITE TEST_LIST ${NAME}_DISCOVERED LABELS ${ARG_LABELS})
endfunction()

# engine_live_test's APPEND: the executable's jumbo batches are made at the end of its folder, so
# the sources added here join them.
function(engine_append_live_test NAME ENGINE LABELS)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEPENDS;DEFINITIONS" ${ARGN})
  get_target_property(engine ${NAME} ENGINE_LIVE_TEST_ENGINE)
  get_target_property(labels ${NAME} ENGINE_LIVE_TEST_LABELS)
  get_target_property(folder ${NAME} ENGINE_LIVE_TEST_FOLDER)
  if(NOT folder)
    message(FATAL_ERROR "engine_live_test(${NAME} APPEND): ${NAME} is not a live test executable")
  endif()
  if(NOT engine STREQUAL ENGINE OR NOT labels STREQUAL LABELS OR NOT folder STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "engine_live_test(${NAME} APPEND): the executable was made with ENGINE ${engine} "
      "and LABELS ${labels} in ${folder}")
  endif()
  get_target_property(existing ${NAME} COMPILE_DEFINITIONS)
  if(NOT existing)
    set(existing "")
  endif()
  foreach(definition IN LISTS ARG_DEFINITIONS)
    string(REGEX REPLACE "=.*" "" name "${definition}")
    set(same FALSE)
    foreach(old IN LISTS existing)
      string(REGEX REPLACE "=.*" "" old_name "${old}")
      if(old_name STREQUAL name)
        if(NOT old STREQUAL definition)
          message(FATAL_ERROR "engine_live_test(${NAME} APPEND): ${name} is already ${old}, not ${definition}")
        endif()
        set(same TRUE)
      endif()
    endforeach()
    if(NOT same)
      target_compile_definitions(${NAME} PRIVATE "${definition}")
      list(APPEND existing "${definition}")
    endif()
  endforeach()
  target_sources(${NAME} PRIVATE ${ARG_SOURCES})
  if(ARG_LIBS)
    target_link_libraries(${NAME} PRIVATE ${ARG_LIBS})
  endif()
  add_dependencies(${NAME} ${ARG_DEPENDS})
endfunction()
