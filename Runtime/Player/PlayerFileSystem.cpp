#include "Runtime/Player/PlayerFileSystem.h"

#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystem.h"

void CreateFileSystem()
{
    if (GetFileSystem() != nullptr)
        return;
    LocalFileSystemHandler* local = NIMBO_NEW(LocalFileSystemHandler, kMemFile);
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, local));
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
