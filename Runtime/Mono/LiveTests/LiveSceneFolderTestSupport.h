#pragma once
// The data folder a live scene test's child process writes: one probe assembly beside the engine
// assembly, an idle script on the first root, and whatever else the test adds to the description.
// Apart from LiveSceneTestSupport.h because only the tests that link the builder can include it.
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdio>
#include <string>

// Answers 0 once `data` is written, 1 (with the builder's error on stderr) otherwise. The
// scripting data folder is pointed at `data` through `folder` and `dataFolder`, as the engine the
// writer starts reads it.
inline int WriteLiveSceneFolder(const std::string& data, core::string& folder,
                                ScriptingDataFolderFunction dataFolder, const char* probeAssembly,
                                const char* assemblyName, const char* idleClass,
                                void (*describe)(DataFolderDescription&) = nullptr)
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    folder = data.c_str();
    SetScriptingDataFolderFunction(dataFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {probeAssembly};
    description.scripting.scripts = {{idleClass, "", assemblyName}};
    description.describedComponents = {{0, R"({"class": ")" + core::string(idleClass) + R"("})"}};
    if (describe != nullptr)
        describe(description);
    core::string error;
    if (!WriteDataFolder(data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
