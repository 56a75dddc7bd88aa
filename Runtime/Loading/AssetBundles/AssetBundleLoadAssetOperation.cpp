/*
 * Turns container entries of a bundle into loaded objects of a requested managed class, either at
 * once on the calling thread or through an operation run by the preload manager. Both ways check
 * the class again on the loaded object, because a stored class cannot tell which script a
 * component carries. The operation needs FindAssets first; Perform then orders and loads the ids,
 * and GetResult turns the found entries into objects. The operation keeps the bundle's instance
 * id, not its pointer, so each later step looks the bundle up again and notices when it has been
 * unloaded.
 */
#include "Runtime/Loading/AssetBundles/AssetBundleLoadAssetOperation.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <algorithm>

namespace
{
// The registry is asked first, so a load is made only for an id with no live object. Id 0 stands
// for no object and gives null.
Object* LoadedOrLoad(InstanceID id)
{
    if (id == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(id))
        return object;
    return LoadPersistentObjectByInstanceID(id);
}

// Judges the live object's managed class, which for a script component is the class of its script.
bool Fits(const Object& object, ScriptingClassPtr type)
{
    return ScriptingClassIsOrDerivesFrom(GetManagedClassOfObject(object), type);
}
} // namespace

void LoadAssetPreloadData(AssetBundle& bundle, const AssetInfo& info, bool scriptsOnly)
{
    // A slice loaded already has nothing to order or load: the common case of an asset asked
    // for again, and of its own slice once it is loaded.
    const int64_t tableSize = static_cast<int64_t>(bundle.m_PreloadTable.size());
    // The slice is clamped to the table, and the index is widened before the addition so that a
    // large index plus size cannot wrap. With index 5, size 3 and a table of 7, entries 5 and 6
    // are checked; an empty slice counts as loaded.
    const int64_t begin = std::max<int64_t>(info.preloadIndex, 0);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(info.preloadIndex) + info.preloadSize, tableSize);
    bool loaded = true;
    for (int64_t i = begin; loaded && i < end; ++i)
    {
        const InstanceID id = bundle.m_PreloadTable[static_cast<size_t>(i)].GetInstanceID();
        loaded = id == 0 || Object::IDToPointer(id) != nullptr;
    }
    if (loaded)
        return;
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    bundle.AppendPreloadRange(info.preloadIndex, ids, info.preloadSize);
    // Sorting can add objects of dependency bundles to ids and, with scriptsOnly, drops whatever
    // is not a script. The registry's lock is released again before the loads below start.
    GetAssetBundleManager().SortPreloadObjects(&bundle, bundle.m_Dependencies, scriptsOnly, ids);
    // The ordered list can hold ids that are loaded already, since the walk keeps those too, so
    // each is tested right before its load.
    for (InstanceID id : ids)
        if (id != 0 && Object::IDToPointer(id) == nullptr)
            LoadPersistentObjectByInstanceID(id);
}

// Works in stages for each entry: scripts, then the asset, then the class check, then the rest of
// the slice. An entry of the wrong class therefore costs its scripts and itself, but not its other
// preload objects. Results are appended, so what out held before stays.
void LoadMatchingAssets(ScriptingClassPtr type, AssetBundle& bundle, AssetBundle::AssetMap::const_iterator first,
                        AssetBundle::AssetMap::const_iterator last, std::vector<Object*>& out, bool onlyFirst)
{
    for (auto it = first; it != last; ++it)
    {
        const AssetInfo& info = it->second;
        // A slice of the asset alone holds no script to load before it.
        const InstanceID asset = info.asset.GetInstanceID();
        // The index is checked against the table before it is used. For example, index 4 and size
        // 1 with the asset's own id at table entry 4 skips the script pass.
        const bool onlyItself = info.preloadSize == 1 && info.preloadIndex >= 0 &&
                                static_cast<size_t>(info.preloadIndex) < bundle.m_PreloadTable.size() &&
                                bundle.m_PreloadTable[static_cast<size_t>(info.preloadIndex)].GetInstanceID() == asset;
        if (!onlyItself)
            LoadAssetPreloadData(bundle, info, true);
        Object* object = LoadedOrLoad(asset);
        if (object == nullptr || !Fits(*object, type))
            continue;
        // Runs only for an asset that fits, and before it is handed out, so the caller gets it
        // with its preload data loaded.
        LoadAssetPreloadData(bundle, info, false);
        out.push_back(object);
        if (onlyFirst)
            return;
    }
}

Object* LoadAssetFromBundle(AssetBundle& bundle, const core::string& name, ScriptingClassPtr type)
{
    const AssetBundle::range range = bundle.FindAssetsByName(name);
    if (range.first == range.second)
        return nullptr;
    std::vector<Object*> found;
    found.reserve(1);
    LoadMatchingAssets(type, bundle, range.first, range.second, found, true);
    return found.empty() ? nullptr : found.front();
}

void LoadAssetsFromBundle(AssetBundle& bundle, const core::string& name, ScriptingClassPtr type,
                          std::vector<Object*>& out)
{
    const AssetBundle::range range = name.empty() ? bundle.GetContainerRange() : bundle.FindAssetsByName(name);
    LoadMatchingAssets(type, bundle, range.first, range.second, out, false);
}

AssetBundleAssetLoadOperation::AssetBundleAssetLoadOperation()
    : m_IDsToLoad(kMemDynamicArray), m_IDsAlreadyLoaded(kMemDynamicArray), m_FoundIDsToLoad(kMemDynamicArray)
{
    GetAssetBundleManager().AddLoadAssetOperation(this);
}

// The name is copied beside the id so that FindAssets can still name the bundle in its warning
// once the bundle is gone.
AssetBundleAssetLoadOperation::AssetBundleAssetLoadOperation(const AssetBundle& bundle, const core::string& assetName,
                                                             ScriptingClassPtr type)
    : m_Bundle(bundle.GetInstanceID()), m_BundleName(bundle.m_AssetBundleName), m_AssetName(assetName),
      m_Type(type), m_IDsToLoad(kMemDynamicArray), m_IDsAlreadyLoaded(kMemDynamicArray),
      m_FoundIDsToLoad(kMemDynamicArray)
{
    GetAssetBundleManager().AddLoadAssetOperation(this);
}

AssetBundleAssetLoadOperation::~AssetBundleAssetLoadOperation()
{
    GetAssetBundleManager().RemoveLoadAssetOperation(this);
}

// Chooses entries from their stored class without loading anything. An entry whose stored class
// cannot be determined is skipped. The chosen entries go to m_FoundAssets and their preload slices
// to one of the two id lists.
void AssetBundleAssetLoadOperation::FindAssets(bool all)
{
    LockObjectRegistry();
    // The id is resolved and its type checked under the registry lock, so the object cannot leave
    // the registry between the lookup and the cast.
    Object* object = m_Bundle != 0 ? Object::IDToPointer(m_Bundle) : nullptr;
    AssetBundle* bundle = object != nullptr && object->IsDerivedFrom(*TypeOf<AssetBundle>())
                              ? static_cast<AssetBundle*>(object)
                              : nullptr;
    UnlockObjectRegistry();
    if (bundle == nullptr)
    {
        WarningString(Format("AssetBundleRequest won't complete. Asset bundle %s was already unloaded.",
                             m_BundleName.c_str()));
        return;
    }
    PathTablePersistentManager* manager = GetPersistentManager();
    const AssetBundle::range range = m_AssetName.empty() ? bundle->GetContainerRange() : bundle->FindAssetsByName(m_AssetName);
    for (auto it = range.first; it != range.second; ++it)
    {
        const InstanceID asset = it->second.asset.GetInstanceID();
        const TypeRecord* type = manager != nullptr ? manager->GetSerializedClassOfInstanceID(asset) : nullptr;
        if (type == nullptr)
            continue;
        const bool matched =
            ScriptingClassIsOrDerivesFrom(GetScriptingClassForTypeIndex(type->runtimeTypeIndex), m_Type);
        if (matched || type == TypeOf<MonoBehaviour>())
        {
            m_FoundAssets.emplace(it->first, it->second);
            // The asset alone decides the list, and its whole slice follows it there.
            dynamic_array<InstanceID>& list = Object::IDToPointer(asset) != nullptr ? m_IDsAlreadyLoaded : m_IDsToLoad;
            bundle->AppendPreloadRange(it->second.preloadIndex, list, it->second.preloadSize);
        }
        // A script component that was kept without a class match does not end the search, because
        // its script may turn out to be another class. If a component comes first and a matching
        // texture second, both are kept, and GetResult later drops the component if it does not
        // fit.
        if (matched && !all)
            break;
    }
    // Slices of different assets can share objects, and unique removes only neighbouring
    // duplicates, so the ids are sorted first: 9, 4, 9 becomes 4, 9. This is not the load order,
    // which OrderLists makes later.
    std::sort(m_IDsToLoad.begin(), m_IDsToLoad.end());
    m_IDsToLoad.resize(static_cast<size_t>(std::unique(m_IDsToLoad.begin(), m_IDsToLoad.end()) - m_IDsToLoad.begin()));
    // Taken before the operation can be queued, so no other thread is changing m_IDsToLoad while
    // it is copied.
    m_FoundIDsToLoad = m_IDsToLoad;
}

void AssetBundleAssetLoadOperation::OrderLists(dynamic_array<InstanceID>& toLoad,
                                               dynamic_array<InstanceID>& alreadyLoaded) const
{
    AssetBundleManager& registry = GetAssetBundleManager();
    const PPtr<AssetBundle> bundle = PPtr<AssetBundle>::FromInstanceID(m_Bundle);
    registry.SortPreloadObjectsOfBundle(bundle, false, toLoad);
    // The loaded list is extended over the dependencies as well, so the sweep is also told of
    // objects that the found assets need from other bundles.
    registry.SortPreloadObjectsOfBundle(bundle, false, alreadyLoaded);
}

void AssetBundleAssetLoadOperation::PrepareLoadList(dynamic_array<InstanceID>& out)
{
    OrderLists(m_IDsToLoad, m_IDsAlreadyLoaded);
    out = m_IDsToLoad;
}

void AssetBundleAssetLoadOperation::Perform()
{
    // The base class works from m_IDs, so the ordered list has to be there before its Perform
    // starts.
    PrepareLoadList(m_IDs);
    LoadObjectsOperation::Perform();
}

void AssetBundleAssetLoadOperation::LoadRemainingSync()
{
    // The loading thread may be ordering the operation's own lists right now, so the work runs on
    // the snapshot the main thread took when it found the assets.
    dynamic_array<InstanceID> toLoad(kMemTempAlloc);
    toLoad = m_FoundIDsToLoad;
    GetAssetBundleManager().SortPreloadObjectsOfBundle(PPtr<AssetBundle>::FromInstanceID(m_Bundle), false, toLoad);
    for (InstanceID id : toLoad)
        if (id != 0 && Object::IDToPointer(id) == nullptr)
            LoadPersistentObjectByInstanceID(id);
}

// Before completion the missing objects are loaded here instead of waiting for the loading thread.
// Entries come out in key order, and those with equal keys in the order FindAssets met them.
void AssetBundleAssetLoadOperation::GetResult(std::vector<Object*>& out, bool onlyFirst)
{
    out.clear();
    if (!IsDone())
        LoadRemainingSync();
    for (const auto& [key, info] : m_FoundAssets)
    {
        Object* object = LoadedOrLoad(info.asset.GetInstanceID());
        if (object == nullptr || !Fits(*object, m_Type))
            continue;
        out.push_back(object);
        if (onlyFirst)
            return;
    }
}

Object* AssetBundleAssetLoadOperation::GetAsset()
{
    std::vector<Object*> found;
    GetResult(found, true);
    return found.empty() ? nullptr : found.front();
}

void AssetBundleAssetLoadOperation::GetAllAssets(std::vector<Object*>& out)
{
    GetResult(out, false);
}

AssetBundleAssetLoadOperation* CreateAssetBundleAssetLoadOperation(AssetBundle& bundle, const core::string& name,
                                                                   ScriptingClassPtr type, bool all)
{
    AssetBundleAssetLoadOperation* operation = new AssetBundleAssetLoadOperation(bundle, name, type);
    // The search has to come before the choice below, which reads the list it fills. A request
    // that found nothing, or only loaded assets, completes without entering the queue.
    operation->FindAssets(all);
    if (!operation->GetInstanceIDsToLoad().empty())
        GetPreloadManager().AddToQueue(operation);
    else
        operation->CompleteImmediately();
    return operation;
}
