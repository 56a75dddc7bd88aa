# A compile definition that holds a path of this checkout or of its build (a tool, an assembly, a
# folder of test data) differs between two clones, and it is part of every compile command of its
# target, so a second clone found none of those targets' objects in the compiler cache.
# engine_move_path_definitions, called once after every folder is read, turns each such definition
# NAME="path" into NAME=kBuildPath_<target>_NAME: one generated source of the target defines the constant
# with its path, and the target's other sources see only its declaration, from a generated header
# of the same text in every clone, and a command line that is the same in every clone too.
# A definition is used as a value then (a `const char*`), never pasted beside a string literal.

function(engine_collect_targets DIRECTORY VARIABLE)
  get_property(targets DIRECTORY ${DIRECTORY} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${DIRECTORY} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    engine_collect_targets(${subdirectory} more)
    list(APPEND targets ${more})
  endforeach()
  set(${VARIABLE} ${targets} PARENT_SCOPE)
endfunction()

function(engine_move_path_definitions)
  engine_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(folder ${PROJECT_BINARY_DIR}/BuildPaths)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    if(NOT definitions)
      continue()
    endif()
    list(REMOVE_DUPLICATES definitions)
    # Named after the target too: object libraries of several targets link into one program.
    string(MAKE_C_IDENTIFIER "${target}" prefix)
    set(prefix kBuildPath_${prefix}_)
    set(kept "")
    set(declarations "")
    set(constants "")
    foreach(definition IN LISTS definitions)
      if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"(.*)\"$")
        set(name ${CMAKE_MATCH_1})
        set(value "${CMAKE_MATCH_2}")
        string(FIND "${value}" "$<" generated)
        string(FIND "${value}" "${PROJECT_SOURCE_DIR}" in_source)
        string(FIND "${value}" "${PROJECT_BINARY_DIR}" in_build)
        if(generated GREATER -1 OR in_source GREATER -1 OR in_build GREATER -1)
          list(APPEND kept "${name}=${prefix}${name}")
          string(APPEND declarations "extern const char ${prefix}${name}[];\n")
          string(APPEND constants "extern const char ${prefix}${name}[] = \"${value}\";\n")
          continue()
        endif()
      endif()
      list(APPEND kept "${definition}")
    endforeach()
    if(declarations STREQUAL "")
      continue()
    endif()
    set(header_name BuildPaths_${target}.h)
    file(CONFIGURE OUTPUT ${folder}/${header_name}
         CONTENT "// Generated: the paths this target's build gives it, defined in BuildPaths_${target}.cpp.\n#pragma once\n${declarations}")
    file(GENERATE OUTPUT ${folder}/BuildPaths_${target}.cpp
         CONTENT "#include \"${header_name}\"\n${constants}" TARGET ${target})
    set_target_properties(${target} PROPERTIES COMPILE_DEFINITIONS "${kept}")
    if(type STREQUAL "OBJECT_LIBRARY")
      target_sources(${target} PRIVATE ${folder}/BuildPaths_${target}.cpp)
    else()
      # Compiled on its own, without the target's options: with a test executable's precompiled
      # header a unit of a few string constants took 0.4 s of processor time instead of 0.005
      # (about a second of build work in a busy build, for each of 121 g++ and 70 clang targets).
      add_library(${target}_BuildPaths OBJECT ${folder}/BuildPaths_${target}.cpp)
      target_link_libraries(${target} PRIVATE ${target}_BuildPaths)
    endif()
    target_include_directories(${target} PRIVATE ${folder})
    # A target with precompiled headers takes the declarations as its last one: a header forced in
    # ahead of the precompiled one would stop the compiler from using it.
    get_target_property(precompiled ${target} PRECOMPILE_HEADERS)
    if(precompiled)
      target_precompile_headers(${target} PRIVATE <${header_name}>)
    else()
      target_compile_options(${target} PRIVATE "SHELL:-include ${header_name}")
    endif()
  endforeach()
endfunction()
