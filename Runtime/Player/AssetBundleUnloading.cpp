#include "Runtime/Player/AssetBundleUnloading.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <cctype>
#include <set>
#include <vector>

namespace
{
constexpr char kMemoryFileSystemPrefix[] = "mem:/";

bool IsInsideMemoryFileSystem(const core::string& path)
{
    const size_t prefixLength = sizeof(kMemoryFileSystemPrefix) - 1;
    if (path.size() <= prefixLength)
        return false; // not the mount's root either
    for (size_t i = 0; i < prefixLength; ++i)
        if (std::tolower(static_cast<unsigned char>(path[i])) != kMemoryFileSystemPrefix[i])
            return false;
    // No component may climb out of the mount.
    size_t start = prefixLength;
    while (start <= path.size())
    {
        size_t end = path.find_first_of("/\\", start);
        if (end == core::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// The bundle object is one of its file's objects; it is destroyed last, on its own.
void DestroyObjectsOfFileExcept(const core::string& path, Object* keep)
{
    PathTablePersistentManager& manager = *GetPersistentManager();
    std::set<Object*> objects;
    manager.GetLoadedObjectsOfFile(path, objects);
    {
        Mutex::AutoLock lock(GetObjectLock());
        for (Object* object : objects)
            if (object != keep)
                DeleteObjectUnlocked(object);
    }
    manager.ForgetFileInstanceIDs(path);
}
} // namespace

void DestroyObjectsOfSerializedFile(const core::string& path)
{
    DestroyObjectsOfFileExcept(path, nullptr);
}

void UnloadAssetBundleFiles(AssetBundle* bundle, bool unloadAllLoadedObjects)
{
    if (bundle == nullptr)
        return;
    GetAssetBundleManager().UnregisterAssetBundle(bundle);
    ArchiveStorageReader* reader = bundle->GetArchiveStorageReader();
    if (reader == nullptr)
    {
        ErrorString("Resource file has already been unloaded.");
        return;
    }
    const core::string folder = bundle->GetTargetFolder();
    const bool inCache = bundle->IsTargetFolderInCache();

    PathTablePersistentManager& manager = *GetPersistentManager();
    std::vector<core::string> paths;
    for (const ArchiveNode& node : reader->GetNodes())
        if ((node.flags & kNodeFlagSerializedFile) != 0)
            paths.push_back("archive:/" + reader->GetMountName() + node.path);
    for (const core::string& path : paths)
    {
        if (unloadAllLoadedObjects)
            DestroyObjectsOfFileExcept(path, bundle);
        else
            manager.ForgetFileInstanceIDs(path);
    }

    reader = bundle->TakeArchiveStorageReader();
    DeleteObjectLocked(bundle);
    for (const core::string& path : paths)
        manager.UnloadStream(path, true);
    GetArchiveRedirectFileSystemHandler().RemoveStorage(reader);
    reader->Release();

    if (folder.empty())
        return;
    if (inCache)
        GetCachingManager().UnlockFolder(folder);
    else if (FileSystem* fileSystem = GetFileSystem())
    {
        // The recursive delete stays inside the memory file system, whatever the bundle holds.
        if (IsInsideMemoryFileSystem(folder))
            fileSystem->Delete(folder.c_str(), true);
        fileSystem->ReleaseMemoryFileSystem();
    }
}

void InstallAssetBundleUnloading()
{
    SetAssetBundleUnloadFunction(&UnloadAssetBundleFiles);
}
