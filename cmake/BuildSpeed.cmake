# ccache keyed on paths relative to the source root, so a fresh clone in another
# folder (as CI makes) hits the cache a developer's build filled. The sloppiness lets the
# precompiled headers of the test executables be cached as well.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  # Debug sections compressed: the executables' line tables and names are most of their size
  # (about three quarters of a test executable), and every reader of ours (addr2line, the
  # sanitizers' symbolizer, gdb) reads them compressed.
  add_link_options(-fuse-ld=mold -Wl,--compress-debug-sections=zlib)
endif()

