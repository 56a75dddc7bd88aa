/*
 * Makes, publishes and destroys the one global FileSystem and moves its current directory between
 * the data folder and empty. A factory must be installed before CreateFileSystem; the set-up and
 * reset functions act on whatever GetFileSystem answers and do nothing when it is null.
 */
#include "Runtime/Player/PlayerFileSystem.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystem.h"

namespace
{
LocalFileSystemHandlerFactory s_LocalHandlerFactory = nullptr;
} // namespace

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
    // Unpublished before the deletion, so GetFileSystem does not hand out an object that is being
    // destroyed.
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
