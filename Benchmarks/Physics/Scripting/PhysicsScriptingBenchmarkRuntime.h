/*
 * Writes a temporary data folder, brings up the file system, read manager and persistent manager
 * on it, and loads the script manager from it. A benchmark calls StartPhysicsScriptingRuntime
 * first and returns if that gives false; only after true may it dereference the physics class
 * cache. The folder path sits in a function-level static, because the scripting callback can't
 * capture it.
 */
#pragma once
// The managed runtime of the physics scripting benchmarks, started once per process from a data
// folder our builder writes with the engine assembly; its physics class cache built and checked.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string& PhysicsScriptingBenchmarkFolder()
{
    static std::string folder;
    return folder;
}

struct PhysicsScriptingBenchmarkRuntime
{
    PhysicsScriptingBenchmarkRuntime()
    {
        // mkdtemp replaces the six X characters in place and creates the directory, so root may be
        // copied from pattern only after the call.
        std::string pattern = TemporaryPath("nimbo-physics-scripting-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        PhysicsScriptingBenchmarkFolder() = root + "/Game_Data";
        EnsurePlayerClassesInitialized();
        SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
        SetScriptingDataFolderFunction([] { return core::string(PhysicsScriptingBenchmarkFolder().c_str()); });
        DataFolderDescription description;
        description.scripting.enabled = true;
        description.scripting.runtimeLibrary = MONO_SHIM_PATH;
        description.scripting.corlib = MONO_CORLIB_PATH;
        description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
        core::string error;
        // An early return leaves loaded false, which the benchmarks see as a failed start.
        if (!WriteDataFolder(PhysicsScriptingBenchmarkFolder().c_str(), description, &error) || !IsScriptingRuntimeLoaded())
            return;
        SetCurrentDirectoryPath(PhysicsScriptingBenchmarkFolder().c_str());
        CreateAsyncReadManager();
        CreatePersistentManager(PhysicsScriptingBenchmarkFolder().c_str());
        const InstanceID manager =
            GetPersistentManager()->GetInstanceIDFromPathAndFileID("globalgamemanagers", kMonoManagerLocalIdentifier);
        const PhysicsScriptingClasses* classes =
            InstanceIDToObject(manager) != nullptr ? GetPhysicsScriptingClasses() : nullptr;
        // The benchmarks read managed objects through these offsets, so a class cache with an
        // invalid layout counts as not loaded.
        loaded = classes != nullptr && classes->collisionLayout.valid && classes->contactPointLayout.valid &&
                 classes->raycastHitLayout.valid;
    }
    ~PhysicsScriptingBenchmarkRuntime() { std::filesystem::remove_all(root); }

    std::string root;
    bool loaded = false;
};

inline bool StartPhysicsScriptingRuntime(benchmark::State& state)
{
    // Constructed on the first call and kept until the process exits, when its destructor deletes
    // the folder. A failed start isn't retried: each later call skips its benchmark too.
    static PhysicsScriptingBenchmarkRuntime runtime;
    if (!runtime.loaded)
        state.SkipWithError("the managed runtime or its physics classes did not load");
    return runtime.loaded;
}
