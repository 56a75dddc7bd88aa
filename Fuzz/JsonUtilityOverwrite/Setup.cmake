# Included once per program of this target (EXE): the runtime library, its class library, the
# engine assembly and the script field readers' fuzzed class (one field of every kind), all
# written into a data folder by the target itself.
find_file(MONO_CORLIB mscorlib.dll PATHS /usr/lib/mono/4.5 NO_DEFAULT_PATH REQUIRED)
get_target_property(fuzz_engine_file NimboEngineAssembly MANAGED_ASSEMBLY_FILE)
if(NOT TARGET ScriptFieldReadAssembly)
  engine_managed_assembly(ScriptFieldReadAssembly SOURCES ${PROJECT_SOURCE_DIR}/Fuzz/ScriptFieldRead/FuzzFields.cs
    OUTPUT_DIR ${PROJECT_BINARY_DIR}/Fuzz/ScriptFieldRead OUTPUT_NAME "Assembly - FuzzFields"
    REFERENCES ${fuzz_engine_file} DEPENDS NimboEngineAssembly)
endif()
get_target_property(fuzz_fields_file ScriptFieldReadAssembly MANAGED_ASSEMBLY_FILE)
add_dependencies(${EXE} MonoRuntimeShim NimboEngineAssembly ScriptFieldReadAssembly)
target_compile_definitions(${EXE} PRIVATE
  MONO_SHIM_PATH="$<TARGET_FILE:MonoRuntimeShim>"
  MONO_CORLIB_PATH="${MONO_CORLIB}"
  ENGINE_ASSEMBLY_PATH="${fuzz_engine_file}"
  FUZZ_FIELDS_ASSEMBLY_PATH="${fuzz_fields_file}")
