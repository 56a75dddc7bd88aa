#pragma once
// The one managed runtime of the Mono benchmarks, started on first use (a process can start it
// only once, whichever benchmark asks first) from a temporary data folder our builder writes with
// the engine assembly and the benchmarks' game assembly; the scripting manager then loads the
// assemblies as the player does.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct BenchmarkRuntime
{
    BenchmarkRuntime()
    {
        char pattern[] = "/tmp/nimbo-mono-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        root = pattern;
        data = root + "/Game_Data";
        Folder() = data;
        EnsurePlayerClassesInitialized();
        SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
        SetScriptingDataFolderFunction([] { return core::string(Folder().c_str()); });
        DataFolderDescription description;
        description.scripting.enabled = true;
        description.scripting.runtimeLibrary = MONO_SHIM_PATH;
        description.scripting.corlib = MONO_CORLIB_PATH;
        description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
        description.scripting.gameAssemblies = {SCRIPT_FIELD_BENCH_ASSEMBLY_PATH};
        core::string error;
        if (!WriteDataFolder(data.c_str(), description, &error) || !IsScriptingRuntimeLoaded())
            return;
        SetCurrentDirectoryPath(data.c_str());
        CreateAsyncReadManager();
        CreatePersistentManager(data.c_str());
        const InstanceID manager =
            GetPersistentManager()->GetInstanceIDFromPathAndFileID("globalgamemanagers", kMonoManagerLocalIdentifier);
        loaded = InstanceIDToObject(manager) != nullptr && GetMonoManager() != nullptr;
    }
    ~BenchmarkRuntime() { std::filesystem::remove_all(root); }

    static std::string& Folder()
    {
        static std::string folder;
        return folder;
    }

    std::string root;
    std::string data;
    bool loaded = false;
};

inline bool StartBenchmarkRuntime(benchmark::State& state)
{
    static BenchmarkRuntime runtime;
    if (!runtime.loaded)
        state.SkipWithError("the managed runtime did not start");
    return runtime.loaded;
}
