# The run-time files and definitions of the script field readers' target, whose fuzzed class
# (one field of every kind) this target reads too.
include(${PROJECT_SOURCE_DIR}/Fuzz/ScriptFieldRead/Setup.cmake)
