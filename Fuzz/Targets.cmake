# One fuzz target per reader of outside data: Fuzz/<target>/*.cpp defines the libFuzzer entry
# point and the seed writer (see Common/FuzzTarget.h). A later reader adds its folder here with
# the libraries it needs.
set(FUZZ_TARGETS
  serialized_file
  type_tree
  safe_read
  command_line
  string_parsers
  path_operations
  compression
  archive_converter
  triangle_strips
)
set(FUZZ_DEPS_serialized_file DataFolderBuilder PlatformWindows Loading)
set(FUZZ_DEPS_type_tree Player Loading)
set(FUZZ_DEPS_safe_read Player Loading)
set(FUZZ_DEPS_command_line Core)
set(FUZZ_DEPS_string_parsers Core)
set(FUZZ_DEPS_path_operations Core)
set(FUZZ_DEPS_compression Core)
set(FUZZ_DEPS_archive_converter Loading PlatformWindows)
set(FUZZ_DEPS_triangle_strips Core)

function(fuzz_target_sources NAME OUT)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Fuzz/${NAME}/*.cpp)
  set(${OUT} ${sources} ${PROJECT_SOURCE_DIR}/Fuzz/Common/FuzzSupport.cpp PARENT_SCOPE)
endfunction()
