#pragma once
// What the live-runtime test executables share at start-up: a data folder our builder writes
// under a fresh temporary root (the runtime library, its class library, the engine assembly and
// the test's own game assembly and scripts; the builder loads the runtime while it writes), then
// the folder opened as the player opens it: current directory, asynchronous reads, persistent
// manager. The executable's build defines MONO_SHIM_PATH, MONO_CORLIB_PATH and
// ENGINE_ASSEMBLY_PATH.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Asserts, so callers wrap it in ASSERT_NO_FATAL_FAILURE. pattern is a mkdtemp pattern; root
// and data (root + "/Game_Data") are set before the runtime loads, as dataFolder answers data.
inline void WriteAndOpenLiveDataFolder(const std::string& pattern, const char* gameAssembly,
                                       const std::vector<DataFolderScripting::ScriptClass>& scripts,
                                       ScriptingDataFolderFunction dataFolder, std::string& root,
                                       std::string& data, FileSystem*& fileSystem)
{
    fileSystem = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
    SetFileSystem(fileSystem);
    std::string name = pattern;
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    root = name;
    data = root + "/Game_Data";
    SetScriptingDataFolderFunction(dataFolder);

    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {gameAssembly};
    description.scripting.scripts = scripts;
    testing::internal::CaptureStdout();
    core::string error;
    const bool written = WriteDataFolder(data.c_str(), description, &error);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(written) << error.c_str();
    ASSERT_TRUE(IsScriptingRuntimeLoaded());

    // The player runs in its data folder: the assembly paths are relative to it.
    SetCurrentDirectoryPath(data.c_str());
    CreateAsyncReadManager();
    CreatePersistentManager(data.c_str());
}

// The scripting manager, then the global managers and the preload data, from the folder opened
// above; asserts.
inline void LoadLiveGlobalManagers()
{
    core::string loadError;
    testing::internal::CaptureStdout();
    const InstanceID manager =
        GetPersistentManager()->GetInstanceIDFromPathAndFileID("globalgamemanagers", kMonoManagerLocalIdentifier);
    const bool loaded = InstanceIDToObject(manager) != nullptr &&
        LoadGameManagersAndPreloadData(loadError, "globalgamemanagers", "globalgamemanagers.assets", 0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << loadError.c_str();
}

// Shuts the runtime down and removes the temporary root.
inline void CloseLiveDataFolder(const std::string& root)
{
    // A loading thread a request started is attached to the runtime, whose clean-up would wait
    // for it for ever: it goes first, as the player's own shutdown orders it.
    StopPreloadManager();
    if (IsScriptingRuntimeLoaded())
    {
        ShutdownScriptingRuntime();
        UnloadScriptingRuntime();
    }
    SetScriptingDataFolderFunction(nullptr);
    std::filesystem::remove_all(root);
}
