# C# assemblies compiled with mcs during the build, into the build tree.
#   engine_managed_assembly(<target> SOURCES a.cs ... [OUTPUT_DIR dir] [REFERENCES x.dll ...]
#                           [DEPENDS target ...] [DEFINES SYMBOL ...] [OUTPUT_NAME name] [EXECUTABLE])
# (a reference given as an absolute path is also a file dependency)
# makes <OUTPUT_DIR or current binary dir>/<OUTPUT_NAME or target>.dll (or .exe) and a target named <target>;
# the path is in the target property MANAGED_ASSEMBLY_FILE.
find_program(MCS_EXECUTABLE mcs REQUIRED)

function(engine_managed_assembly NAME)
  cmake_parse_arguments(ARG "EXECUTABLE" "OUTPUT_DIR;OUTPUT_NAME" "SOURCES;REFERENCES;DEPENDS;DEFINES" ${ARGN})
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
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
    COMMAND ${MCS_EXECUTABLE} -nologo -warnaserror+ -target:${kind} -out:${output} ${references} ${defines} ${sources}
    DEPENDS ${sources} ${reference_files} ${ARG_DEPENDS}
    COMMENT "Compiling C# assembly ${ARG_OUTPUT_NAME}.${extension}"
    VERBATIM)
  add_custom_target(${NAME} ALL DEPENDS ${output})
  if(ARG_DEPENDS)
    add_dependencies(${NAME} ${ARG_DEPENDS})
  endif()
  set_target_properties(${NAME} PROPERTIES MANAGED_ASSEMBLY_FILE ${output})
endfunction()
