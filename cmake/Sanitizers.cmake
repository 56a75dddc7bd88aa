# Sanitizer builds (scripts/sanitize.sh): PLAYER_SANITIZE=address (ASan with UBSan) or thread.
# They compile everything with clang and need the memory manager on the system heap
# (PLAYER_SYSTEM_HEAP), so the tools see every block.
set(PLAYER_SANITIZE "" CACHE STRING "Sanitizer build: address (with undefined) or thread")
if(PLAYER_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(PLAYER_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT PLAYER_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PLAYER_SANITIZE must be address or thread, not '${PLAYER_SANITIZE}'")
endif()
