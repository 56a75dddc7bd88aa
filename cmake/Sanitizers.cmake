# Sanitizer builds (scripts/sanitize.sh): PLAYER_SANITIZE=address (ASan with UBSan) or thread.
# They compile everything with clang and need the memory manager on the system heap
# (PLAYER_SYSTEM_HEAP), so the tools see every block.
set(PLAYER_SANITIZE "" CACHE STRING "Sanitizer build: address (with undefined) or thread")
if(PLAYER_SANITIZE STREQUAL "address")
  # No vptr check: it needs the type information of every class a lower library reads through a
  # header (the player's managers read by the object model), which lives in the higher library.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Executables at a fixed address: the instrumented globals and the fuzzers' coverage tables are
  # pointers, which a position-independent executable carries as relocations for start-up, a fifth
  # of the file (11 of 56 MB of a fuzz target).
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
elseif(PLAYER_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT PLAYER_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PLAYER_SANITIZE must be address or thread, not '${PLAYER_SANITIZE}'")
endif()
# The fuzz targets need everything they call to carry libFuzzer's coverage instrumentation. One
# ASan build serves both the sanitizer suite and the fuzz targets (scripts/sanitize.sh and
# scripts/fuzz.sh share build-asan/): the tests run with the instrumentation unharmed. The fuzz
# smoke runs code of every library but most script bindings, the script managers, networking, the
# audio kit's fakes and the shader builder, which would compile some 4-6 s quicker without it.
# Measured with the cache off, pairs back to back on one core: in the heaviest library units the
# coverage is about a tenth of the compile (plain clang two fifths, ASan and UBSan a quarter each,
# mostly the optimiser and code generation over their checks). Over all 60 library units the
# indirect-call tracing, which libFuzzer feeds only to its value profile (off in fuzz.sh), is
# 0.25 % of the objects and within the noise, and those libraries compile in 63.4 s without the
# coverage against 67.6 s with it: neither is worth a second set of flags.
if(PLAYER_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# ASan: the library units the suite and the fuzz smoke hardly run compile at -O0, the rest at the
# build type's -O1 (scripts/clang-build.sh). Chosen by a profile of CI's ASan suite and smoke (perf,
# 400 Hz, each sample mapped to the library unit that defines its function): of their 670 s of
# processor time some 90 s ran in engine code, nearly all of it in Core, Objects, Serialization,
# Loading, the 2D physics engine, the particle system, the audio kit and the window layer; each
# library below ran under 0.5 s (the data-folder builder, a test tool, 2.5 s). Measured on 3 cores,
# load 10-16: their 28 units compile in 176 rather than 383 s (cache off, pairs back to back), the
# suite takes 35-40 s more processor time and the smoke about 40 s more (the -O0 code is four times
# the size, the engine library 71 rather than 35 MB, and the fuzz program's coverage counters half
# as many again, which libFuzzer scans every run): about 130 s less in all. The libraries the
# profile shows hot stay at -O1: at -O0 the suite and smoke took about twice as long.
set(PLAYER_ASAN_UNOPTIMISED_LIBRARIES
    DataFolderBuilder ShaderBuilder Rendering Mono Physics GfxDeviceGLES GfxDevice Audio Physics2D
    Player IMGUI ScriptingAPI ScriptingAPIManagers Networking RenderingBindings MeshesBindings
    ShadersBindings TexturesBindings ProceduralMaterialsBindings NetworkingBindings
    GUIElementBindings TerrainBindings
    CACHE STRING "Libraries the ASan build compiles at -O0")
# And of those, the ones whose code no fuzz target runs (the shader builder, a tool; the script
# managers, which the fuzz program does not link) compile without the coverage instrumentation.
set(PLAYER_ASAN_UNCOVERED_LIBRARIES ShaderBuilder ScriptingAPIManagers
    CACHE STRING "Libraries the fuzz build compiles without libFuzzer's coverage")
function(engine_sanitizer_library_options NAME)
  if(NOT PLAYER_SANITIZE STREQUAL "address")
    return()
  endif()
  # After the build type's flags on the command line: the last -O wins.
  if(NAME IN_LIST PLAYER_ASAN_UNOPTIMISED_LIBRARIES)
    target_compile_options(${NAME} PRIVATE -O0)
  endif()
  if(PLAYER_FUZZ AND NAME IN_LIST PLAYER_ASAN_UNCOVERED_LIBRARIES)
    target_compile_options(${NAME} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# The test executables link the engine as one shared library (engine_shared_engine below) rather
# than each carrying a copy of it: on its own an ASan test executable took 50-85 MB, a g++ live
# test about 30 MB. On by default in the ASan build; CI's g++ build turns it on (scripts/build.sh).
if(PLAYER_SANITIZE STREQUAL "address")
  set(_default_shared_engine ON)
else()
  set(_default_shared_engine OFF)
endif()
option(PLAYER_SHARED_ENGINE "Link the tests and tools against one shared engine library" ${_default_shared_engine})
if(PLAYER_SHARED_ENGINE AND PLAYER_SANITIZE STREQUAL "thread")
  message(FATAL_ERROR "PLAYER_SHARED_ENGINE is for the default and the ASan builds")
endif()

# With PLAYER_SHARED_ENGINE every engine library (position-independent then) goes whole
# into one shared library, PlayerEngineShared; the libraries that link each other form no cycle
# there. Every executable that links an engine library gets it first on its link line, so the
# linker takes each engine symbol from it and no archive member lands in the executable; the
# archives stay on the line for their usage requirements and external libraries. The player
# executable, the fuzz program, the benchmarks and (outside the sanitizer builds) the installed
# tools stay static: they ship, fuzz or time the code as one program. Called once, after every
# folder is read.
function(engine_shared_engine)
  if(NOT PLAYER_SHARED_ENGINE)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY ENGINE_LIBRARIES)
  set(source ${PROJECT_BINARY_DIR}/PlayerEngineShared.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The engine libraries, linked whole.\n")
  add_library(PlayerEngineShared SHARED ${source})
  set(archives "")
  foreach(library IN LISTS libraries)
    list(APPEND archives $<TARGET_FILE:${library}>)
  endforeach()
  set_target_properties(PlayerEngineShared PROPERTIES LINK_DEPENDS "${archives}")
  target_link_options(PlayerEngineShared PRIVATE LINKER:--whole-archive ${archives} LINKER:--no-whole-archive)
  # Linked once more as usual for their external libraries (imported where each was configured);
  # by then every member is in, and none is taken again.
  target_link_libraries(PlayerEngineShared PRIVATE ${libraries})

  engine_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE" OR target MATCHES "^(PlayerExecutable|FuzzTargets)$")
      continue()
    endif()
    # A benchmark times our code beside a peer's, both linked as a game links them; an installed
    # program runs without the build folder (the sanitizer builds are never installed).
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(installed ${target} ENGINE_INSTALLED_PROGRAM)
    if(folder MATCHES "^${PROJECT_SOURCE_DIR}/Benchmarks(/|$)" OR (installed AND PLAYER_SANITIZE STREQUAL ""))
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    # Engine libraries linked directly or through a static library of the tests (the player's
    # frame steps, the host fakes).
    set(reach ${links})
    foreach(link IN LISTS links)
      if(TARGET ${link})
        get_target_property(more ${link} INTERFACE_LINK_LIBRARIES)
        if(more)
          list(APPEND reach ${more})
        endif()
      endif()
    endforeach()
    set(engine FALSE)
    foreach(link IN LISTS reach)
      if(link IN_LIST libraries)
        set(engine TRUE)
        break()
      endif()
    endforeach()
    if(engine)
      set_property(TARGET ${target} PROPERTY LINK_LIBRARIES PlayerEngineShared ${links})
    endif()
  endforeach()
endfunction()
