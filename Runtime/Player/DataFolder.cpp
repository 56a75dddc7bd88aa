#include "Runtime/Player/DataFolder.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"

namespace
{
Mutex s_DataFolderMutex;
core::string* s_DataFolder = nullptr;

void ReleaseDataFolderCacheCallback(void*)
{
    ReleaseDataFolderCache();
}

const RuntimeStaticRegistrar s_DataFolderCleanup =
    RegisterRuntimeStaticUnnamed(nullptr, &ReleaseDataFolderCacheCallback, 0, nullptr);

// The scripting host sits below the player and asks for the data folder through its hook.
struct DataFolderInstaller
{
    DataFolderInstaller() { SetScriptingDataFolderFunction(&GetDataFolder); }
} s_DataFolderInstaller;
} // namespace

bool IsDataFolder(const core::string& folder)
{
    return FileExists(JoinPath(folder, "globalgamemanagers")) || FileExists(JoinPath(folder, "data.nimbo3d"));
}

core::string FindDataFolder()
{
    const core::string candidates[] = {
        StripFileExtension(GetExecutablePath()) + "_Data",
        JoinPath(GetApplicationFolder(), "DataSource"),
        JoinPath(GetApplicationFolder(), "Data"),
    };
    for (const core::string& candidate : candidates)
    {
        if (IsDataFolder(candidate))
            return candidate;
    }
    return core::string();
}

core::string GetDataFolder()
{
    Mutex::AutoLock lock(s_DataFolderMutex);
    if (s_DataFolder == nullptr)
    {
        // Before the file system exists nothing can be asked of the disk: that is no answer yet,
        // so nothing is kept.
        if (GetFileSystem() == nullptr)
            return core::string();
        s_DataFolder = NIMBO_NEW(core::string, kMemUtility, FindDataFolder());
    }
    return *s_DataFolder;
}

core::string GetMonoFolder()
{
    const core::string mono = JoinPath(GetDataFolder(), "Mono");
    const core::string x86 = JoinPath(mono, "x86");
    return DirectoryExists(x86) ? x86 : mono;
}

void ReleaseDataFolderCache()
{
    Mutex::AutoLock lock(s_DataFolderMutex);
    NIMBO_DELETE(s_DataFolder, kMemUtility);
    s_DataFolder = nullptr;
}

void SetDataFolderForTests(const core::string& folder)
{
    Mutex::AutoLock lock(s_DataFolderMutex);
    NIMBO_DELETE(s_DataFolder, kMemUtility);
    s_DataFolder = folder.empty() ? nullptr : NIMBO_NEW(core::string, kMemUtility, folder);
}
