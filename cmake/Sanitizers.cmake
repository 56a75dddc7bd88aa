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
# scripts/fuzz.sh share build-asan/): the tests run with the instrumentation unharmed.
if(PLAYER_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
