# The layering check: after every library is built, nm proves that no library's objects call a
# library higher in ENGINE_SUBSYSTEMS (the declared knot shares one level) and that none defines
# a test double, and a grep proves that includes point down like links (but for the listed seams)
# and that no engine file outside Platform/ includes a host header. Any failure fails the build.
get_property(_libraries GLOBAL PROPERTY ENGINE_LIBRARIES)

# The level of each listed folder: its index, or the index of the first folder of its knot.
set(_level 0)
foreach(dir IN LISTS ENGINE_SUBSYSTEMS)
  string(MAKE_C_IDENTIFIER "${dir}" _id)
  set(_rank_${_id} ${_level})
  math(EXPR _level "${_level} + 1")
endforeach()
foreach(knot IN LISTS ENGINE_KNOTS)
  string(REPLACE "+" ";" _members "${knot}")
  list(GET _members 0 _first)
  string(MAKE_C_IDENTIFIER "${_first}" _first_id)
  foreach(member IN LISTS _members)
    string(MAKE_C_IDENTIFIER "${member}" _id)
    set(_rank_${_id} ${_rank_${_first_id}})
  endforeach()
endforeach()

set(_manifest "")
set(_archives "")
foreach(lib IN LISTS _libraries)
  get_target_property(_folder ${lib} ENGINE_FOLDER)
  # The deepest listed folder that holds the library's folder.
  set(_rank "")
  set(_best_length 0)
  foreach(dir IN LISTS ENGINE_SUBSYSTEMS)
    string(LENGTH "${dir}" _length)
    if((_folder STREQUAL dir OR _folder MATCHES "^${dir}/") AND _length GREATER _best_length)
      string(MAKE_C_IDENTIFIER "${dir}" _id)
      set(_rank ${_rank_${_id}})
      set(_best_length ${_length})
    endif()
  endforeach()
  if(_rank STREQUAL "")
    message(FATAL_ERROR "Library ${lib} in ${_folder} is not under a folder of ENGINE_SUBSYSTEMS")
  endif()
  string(APPEND _manifest "${_rank} ${lib} ${_folder} $<TARGET_FILE:${lib}>\n")
  list(APPEND _archives ${lib})
endforeach()
set(ENGINE_LAYERING_MANIFEST ${CMAKE_BINARY_DIR}/layering/libraries.txt)
file(GENERATE OUTPUT ${ENGINE_LAYERING_MANIFEST} CONTENT "${_manifest}")

if(PLAYER_LAYERING_CHECK AND _archives)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/layering/checked.stamp
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/layering/check-layering.sh ${ENGINE_LAYERING_MANIFEST} ${PROJECT_SOURCE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layering/checked.stamp
    DEPENDS ${_archives} ${ENGINE_LAYERING_MANIFEST}
            ${PROJECT_SOURCE_DIR}/scripts/layering/check-layering.sh
            ${PROJECT_SOURCE_DIR}/scripts/layering/host-header-allowance.txt
            ${PROJECT_SOURCE_DIR}/scripts/layering/include-seams.txt
    COMMENT "Checking that no library calls up the library order"
    VERBATIM)
  add_custom_target(LayeringCheck ALL DEPENDS ${CMAKE_BINARY_DIR}/layering/checked.stamp)
endif()

if(PLAYER_BUILD_TESTS)
  # The check itself: a lower library calling a higher one must fail it, naming both.
  add_test(NAME LayeringCheck.AnUpwardCallFailsNamingBothLibrariesAndTheSymbol
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/layering/check-layering-test.sh
            ${PROJECT_SOURCE_DIR}/scripts/layering/check-layering.sh ${CMAKE_CXX_COMPILER})
  set_tests_properties(LayeringCheck.AnUpwardCallFailsNamingBothLibrariesAndTheSymbol PROPERTIES LABELS Layering)
  # Its include half: an upward include outside a listed seam fails, naming the file, the line
  # and both folders.
  add_test(NAME LayeringCheck.AnUpwardIncludeFailsNamingTheFileTheLineAndBothFolders
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/layering/check-includes-test.sh
            ${PROJECT_SOURCE_DIR}/scripts/layering/check-layering.sh)
  set_tests_properties(LayeringCheck.AnUpwardIncludeFailsNamingTheFileTheLineAndBothFolders PROPERTIES LABELS Layering)
endif()
