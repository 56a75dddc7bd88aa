#include "Runtime/Player/PlayerFileSystem.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystem.h"

namespace
{
Mutex s_DataFolderMutex;
core::string* s_DataFolder = nullptr;
LocalFileSystemHandlerFactory s_LocalHandlerFactory = nullptr;

core::string ComputeDataFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return core::string();
    const core::string executable = fileSystem->GetExecutablePath();
    if (executable.empty())
        return executable;
    return JoinPath(GetParentPath(executable), GetFileNameWithoutExtension(executable) + "_Data");
}
} // namespace

core::string GetDataFolder()
{
    Mutex::AutoLock lock(s_DataFolderMutex);
    if (s_DataFolder == nullptr)
    {
        const core::string folder = ComputeDataFolder();
        // Not kept before the file system exists: the executable's path is asked of it.
        if (folder.empty())
            return folder;
        s_DataFolder = NIMBO_NEW(core::string, kMemFile, folder);
    }
    return *s_DataFolder;
}

void SetDataFolderForTests(const core::string& folder)
{
    Mutex::AutoLock lock(s_DataFolderMutex);
    NIMBO_DELETE(s_DataFolder, kMemFile);
    s_DataFolder = folder.empty() ? nullptr : NIMBO_NEW(core::string, kMemFile, folder);
}

void CreateFileSystem()
{
    if (GetFileSystem() != nullptr)
        return;
    if (s_LocalHandlerFactory == nullptr)
    {
        ErrorString("No local file system handler is installed");
        return;
    }
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, s_LocalHandlerFactory()));
}

void SetLocalFileSystemHandlerFactory(LocalFileSystemHandlerFactory factory)
{
    s_LocalHandlerFactory = factory;
}

void DestroyFileSystem()
{
    FileSystem* fileSystem = GetFileSystem();
    SetFileSystem(nullptr);
    NIMBO_DELETE(fileSystem, kMemFile);
}

void SetupPlayerDataFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return;
    const core::string dataFolder = GetDataFolder();
    fileSystem->SetCurrentDirectory(dataFolder);
    fileSystem->MountPlayerDataArchive(dataFolder, JoinPath(dataFolder, "data.nimbo3d"));
}

void ResetPlayerCurrentDirectory()
{
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->SetCurrentDirectory(core::string());
}
