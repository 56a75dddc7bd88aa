// The main-thread end of every bundle load: the opened container mounted under "archive:/", its
// serialized files registered as external streams, their types checked against this build, and
// the bundle object found or made and registered. Every failure undoes the mount and the streams
// so the same container can be loaded again.
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/AssetBundles/AssetBundleMountPath.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"

namespace
{
constexpr int32_t kMonoBehaviourClassID = 114;
constexpr uint32_t kBundleStreamFileOptions = 0x100;

// Undoes the setup in reverse: the streams have paths inside the mount, so they go before the
// storage that serves them. It gets the full path list even when registration stopped partway.
void UndoStreams(const std::vector<core::string>& paths, ArchiveStorageReader* reader)
{
    UnloadSerializedFiles(paths);
    GetArchiveRedirectFileSystemHandler().RemoveStorage(reader);
}
} // namespace

// Each step relies on the one before: the mount name, the mount, the streams, the type checks,
// then the bundle object. Where a step here fails, it stores a result code before returning false.
bool AssetBundleCreateOperation::LoadFromStorage()
{
    // An earlier stage has already failed. Its result is kept and only the reader is closed.
    if (m_Result.load() != kAssetBundleLoadOk)
    {
        CloseReader();
        return false;
    }
    if (m_Reader == nullptr)
        return false;

    const ArchiveNodeList& nodes = m_Reader->GetNodes();
    if (nodes.empty())
    {
        SetResult(kAssetBundleLoadNoSerializedData, nullptr);
        return false;
    }
    const core::string& firstNode = nodes.front().path;
    // The name has to be set before the storage is added. It comes from the first node, and
    // AssetBundleManager::FindStreamedScene derives its path from that same node, so both point at
    // the same mount.
    m_Reader->SetMountName(GetArchiveMountDirectory(firstNode));
    const core::string mountPath = GetArchiveMountPath(firstNode);

    std::vector<core::string> paths;
    // Nodes without the flag are mounted with the rest but get no stream. An archive without a
    // single flagged node is refused.
    for (const ArchiveNode& node : nodes)
        if ((node.flags & kNodeFlagSerializedFile) != 0)
            paths.push_back(mountPath + node.path);
    if (paths.empty())
    {
        SetResult(kAssetBundleLoadNoSerializedData, nullptr);
        return false;
    }

    PathTablePersistentManager& manager = *GetPersistentManager();
    {
        // Held until the checks are done, so that no other load opens the same files meanwhile.
        Mutex::AutoLock lock(manager.GetManagerLock());
        // All paths are tested before anything is mounted, so this exit has nothing to undo.
        // Calling UndoStreams here would unload streams that belong to the bundle loaded earlier.
        for (const core::string& path : paths)
            if (manager.IsStreamLoaded(path))
            {
                SetResult(kAssetBundleLoadAlreadyLoaded, nullptr);
                return false;
            }

        // The stream paths lie under the mount path, so the storage must be in place before the
        // first stream is opened.
        GetArchiveRedirectFileSystemHandler().AddStorage(m_Reader);
        for (const core::string& path : paths)
            if (!manager.LoadExternalStream(path, path, kBundleStreamFileOptions, 0, -1))
            {
                SetResult(kAssetBundleLoadIncompatible, nullptr);
                UndoStreams(paths, m_Reader);
                return false;
            }

        // Hashes are compared before any object is read from these files, so data with a
        // mismatched layout is turned away before it is deserialized.
        if (m_CompatibilityChecks)
        {
            core::string error;
            for (const core::string& path : paths)
                if (!CheckTypeHashes(path, m_Name, error))
                {
                    SetResult(kAssetBundleLoadIncompatible, error.c_str());
                    UndoStreams(paths, m_Reader);
                    return false;
                }
        }
    }
    // The manager lock was released at the end of the block above, so the bundle object is read
    // without it.
    return CreateBundleObject(paths);
}

// Looks for the bundle object in the first serialized file, under local identifier 1 and then 2.
// If object 1 has another type and object 2 is a bundle, object 2 is used; if neither is one, an
// empty bundle is made.
bool AssetBundleCreateOperation::CreateBundleObject(const std::vector<core::string>& paths)
{
    PathTablePersistentManager& manager = *GetPersistentManager();
    const TypeRecord* bundleType = TypeOf<AssetBundle>();
    AssetBundle* bundle = nullptr;
    int64_t identifier = 1;
    if (manager.GetSerializedClass(paths.front(), identifier) != bundleType)
        identifier = 2;
    if (manager.GetSerializedClass(paths.front(), identifier) == bundleType)
    {
        Object* object = InstanceIDToObject(manager.SerializedObjectKeyToInstanceID(paths.front(), identifier));
        if (object != nullptr && object->IsDerivedFrom(*bundleType))
            bundle = static_cast<AssetBundle*>(object);
    }
    if (bundle == nullptr)
    {
        bundle = static_cast<AssetBundle*>(
            Object::Produce(bundleType, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        bundle->Reset();
        bundle->AwakeFromLoad(static_cast<AwakeFromLoadMode>(4));
        // With the compatibility checks on, 0 makes CheckRuntimeCompatibility refuse this bundle,
        // so a made-up bundle is accepted only when the checks are off.
        bundle->m_RuntimeCompatibility = 0;
    }

    // The reader passes to the bundle here. From this point a failure is undone by unloading the
    // bundle, not by UndoStreams.
    bundle->SetArchiveStorageReader(m_Reader);
    m_Reader = nullptr;
    bundle->SetTargetFolder(m_TargetFolder, m_InCache);
    m_TargetFolder.clear();

    if (m_CompatibilityChecks)
    {
        core::string error;
        if (!CheckRuntimeCompatibility(bundle, m_Name, error))
        {
            SetResult(kAssetBundleLoadIncompatible, error.c_str());
            if (AssetBundleUnloadFunction unload = GetAssetBundleUnloadFunction())
                unload(bundle, true);
            return false;
        }
    }

    // Registration comes before the id is published, so a thread that sees the id can already find
    // the bundle in the registry.
    GetAssetBundleManager().RegisterAssetBundle(bundle);
    m_CreatedBundle.store(bundle->GetInstanceID()); // seq_cst: other threads poll it
    return true;
}

// Compares each type stored in the file with the hash this build holds for it and stops at the
// first difference. A file with type trees, or one that is not found, passes without comparison.
bool CheckTypeHashes(const core::string& path, const core::string& name, core::string& error)
{
    SerializedFile* file = GetPersistentManager()->GetSerializedFileByPath(path);
    if (file == nullptr || file->HasTypeTrees())
        return true;
    const BuildSettings* settings = GetBuildSettings();
    for (const SerializedType& type : file->GetTypes())
    {
        const bool script = type.m_ClassID == kMonoBehaviourClassID;
        Hash128 expected;
        // Scripts are looked up by script id and other types by runtime type. Without build
        // settings the expected hash keeps its default value, and a type passes only if its own
        // hash equals that.
        if (settings != nullptr)
            expected = script ? settings->GetScriptHash(type.m_ScriptID) : settings->GetRuntimeClassHash(type.m_Type);
        if (type.m_TypeHash == expected)
            continue;
        error = Format(script ? "The AssetBundle '%s' could not be loaded because it references scripts that are not "
                                "compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error."
                              : "The AssetBundle '%s' could not be loaded because it contains run-time classes of "
                                "incompatible version. Rebuild the AssetBundle to fix this error.",
                       name.c_str());
        return false;
    }
    return true;
}

// The error is cleared first, so text from an earlier check does not outlive a success. Only a
// stored value of 0 is refused.
bool CheckRuntimeCompatibility(AssetBundle* bundle, const core::string& name, core::string& error)
{
    error.clear();
    if (bundle->m_RuntimeCompatibility != 0)
        return true;
    error = Format("The AssetBundle '%s' could not be loaded because it is not compatible with this newer version "
                   "of the Nimbo runtime. Rebuild the AssetBundle to fix this error.",
                   name.c_str());
    return false;
}

void UnloadSerializedFiles(const std::vector<core::string>& paths)
{
    PathTablePersistentManager& manager = *GetPersistentManager();
    for (const core::string& path : paths)
        manager.UnloadStream(path, true);
}
