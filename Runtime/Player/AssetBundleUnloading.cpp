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

#include <set>
#include <vector>

namespace
{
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
        fileSystem->Delete(folder.c_str(), true);
        fileSystem->ReleaseMemoryFileSystem();
    }
}

void InstallAssetBundleUnloading()
{
    SetAssetBundleUnloadFunction(&UnloadAssetBundleFiles);
}
