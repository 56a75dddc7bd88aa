#pragma once
// The one managed runtime of the Mono benchmarks, started on first use (a process can start it
// only once, whichever benchmark asks first) from a temporary data folder our builder writes with
// the engine assembly and the benchmarks' game assemblies; the scripting manager then loads the
// assemblies as the player does.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>

struct BenchmarkRuntime
{
    BenchmarkRuntime()
    {
        std::string pattern = TemporaryPath("nimbo-mono-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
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
        description.scripting.gameAssemblies = {SCRIPT_FIELD_BENCH_ASSEMBLY_PATH, COMMAND_BUFFER_BENCH_ASSEMBLY_PATH,
                                                PARTICLE_EVENTS_BENCH_ASSEMBLY_PATH};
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

// The runtime's own unmanaged thunk of a method (the peer of calls through the engine), from the
// runtime library the player loaded (the runtime is linked into it); its thunk entry is not among
// the engine's bound functions. Null when the library lacks the entry.
inline void* BenchmarkUnmanagedThunk(MonoMethod* method)
{
    Dl_info loaded{};
    void* library = dladdr(reinterpret_cast<void*>(GetScriptingFunctionTable().mono_jit_cleanup), &loaded) != 0
                        ? dlopen(loaded.dli_fname, RTLD_NOW | RTLD_NOLOAD)
                        : nullptr;
    using GetThunk = void* (*)(MonoMethod*);
    auto getThunk = library != nullptr ? reinterpret_cast<GetThunk>(dlsym(library, "mono_method_get_unmanaged_thunk"))
                                       : nullptr;
    return getThunk != nullptr && method != nullptr ? getThunk(method) : nullptr;
}

inline bool StartBenchmarkRuntime(benchmark::State& state)
{
    static BenchmarkRuntime runtime;
    if (!runtime.loaded)
        state.SkipWithError("the managed runtime did not start");
    return runtime.loaded;
}
