# The examples' game folders seed the target.
target_compile_definitions(${EXE} PRIVATE GAME_FOLDER_FUZZ_EXAMPLES="${PROJECT_SOURCE_DIR}/Examples")
