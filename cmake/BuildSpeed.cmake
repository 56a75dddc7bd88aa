# ccache keyed on paths relative to the source root, so a fresh clone in another
# folder (as CI makes) hits the cache a developer's build filled. The sloppiness lets the
# precompiled headers of the test executables be cached as well.
# On a miss, depend mode takes the headers from the compiler's own dependency file (-MD, which
# Ninja reads anyway) instead of running the preprocessor first, and the inode cache keeps each
# file's hash between compiles instead of reading it again: a test unit hashed its precompiled
# header (110 or 210 MB) on every miss and every hit. Counted in instructions on a one-file live
# test: the compiler alone 6.75 G; a miss 7.83 G before (preprocessor 0.27 G, ccache's hashing
# 0.76 G, cmake -E env 0.02 G), 6.79 G now; a hit 0.78 G before, 0.02 G now. Hits are still found
# through the same manifests, so a fresh clone and caches filled before keep hitting.
# The settings go through env(1): `cmake -E env` cost about 20 ms of processor time a compile.
find_program(CCACHE_PROGRAM ccache)
find_program(ENV_PROGRAM env)
if(CCACHE_PROGRAM)
  if(ENV_PROGRAM)
    set(_launcher ${ENV_PROGRAM})
  else()
    set(_launcher ${CMAKE_COMMAND} -E env)
  endif()
  # CCACHE_PCH_EXTSUM: a precompiled header with a digest beside it (X.pch.sum) is hashed by that
  # digest, so clang's live-test header, whose bytes name the clone, hits in a fresh clone
  # (scripts/pch-sum.sh); one without (g++'s) is hashed by its bytes as before.
  list(APPEND _launcher CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 CCACHE_INODECACHE=1
    CCACHE_PCH_EXTSUM=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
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

