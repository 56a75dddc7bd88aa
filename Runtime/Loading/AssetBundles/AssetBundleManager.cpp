/*
 * Keeps the registry of loaded bundles, by bundle name and by scene path and name, together with
 * the set of live load-asset operations, all under one read-write lock. Its main work is turning a
 * preload list into a load order: it walks from each unloaded object to the bundle that owns it,
 * gathers what that object needs, and sorts the result with scripts first. Methods ending in Held
 * expect the caller to hold the lock already; their public counterparts take it once for the whole
 * walk. The tables store plain pointers, so bundles and operations must be taken out before they
 * are destroyed.
 */
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/Loading/AssetBundles/AssetBundleMountPath.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/UnloadUnusedAssets.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace
{
// The scene tables cannot hold their two reserved keys: such scenes are not registered.
const char kSceneEmptyKey[] = "";
const char kSceneDeletedKey[] = "\x7f\x7f";

// A dense hash table marks free and erased slots with these two keys, so a scene stored under
// either would be mistaken for such a slot.
bool IsReservedSceneKey(const core::string& key)
{
    return key.empty() || key == kSceneDeletedKey;
}

// All address bits set, a value no real operation can have. Null marks the empty slots, which is
// why adding and removing both refuse these two pointers.
AssetBundleAssetLoadOperation* const kDeletedOperation =
    reinterpret_cast<AssetBundleAssetLoadOperation*>(~static_cast<uintptr_t>(0));

// Insertion and lookup in m_BundlesByName must share this one ordering, or the binary search would
// miss entries.
bool NameLess(const char* a, const char* b)
{
    return StrCmp(a, b) < 0;
}

// Unused-asset unloading keeps what finished requests hold.
void MarkCompletedRequestObjects(EngineEventArg collector)
{
    // The ids are gathered into a local list first, so the functor runs after the registry's lock
    // has been released.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    GetAssetBundleManager().CollectCompletedRequestObjects(ids);
    UnloadUnusedAssets::MarkingFunctor& functor = *static_cast<UnloadUnusedAssets::MarkingFunctor*>(collector);
    for (InstanceID id : ids)
        functor(id);
}

RuntimeStatic<AssetBundleManager> s_AssetBundleManager(kMemManager, "AssetBundle", "AssetBundleManager", 1);

// Only the answer leaves the registry lock, not the pointer, which could go stale once the lock is
// released.
bool IsLoadedObject(InstanceID id)
{
    LockObjectRegistry();
    const bool loaded = Object::IDToPointer(id) != nullptr;
    UnlockObjectRegistry();
    return loaded;
}
} // namespace

AssetBundleManager& GetAssetBundleManager()
{
    return *s_AssetBundleManager.GetOrCreate();
}

AssetBundleManager::AssetBundleManager()
{
    // A dense hash table needs its empty key before the first insertion and its deleted key before
    // the first erase, so both are set here before anything can register.
    m_LoadAssetOperations.set_empty_key(nullptr);
    m_LoadAssetOperations.set_deleted_key(kDeletedOperation);
    for (SceneMap* map : {&m_ScenePathToBundle, &m_SceneNameToBundle})
    {
        map->set_empty_key(core::string(kSceneEmptyKey));
        map->set_deleted_key(core::string(kSceneDeletedKey));
    }
    EngineEventCallback1& roots = GetEngineEventCallbacks().markUnusedAssetsRoots;
    if (!roots.IsRegistered(&MarkCompletedRequestObjects))
        roots.Register(&MarkCompletedRequestObjects);
}

AssetBundleManager::~AssetBundleManager()
{
    // Without this the sweep would still call the function after the manager is gone, and the
    // function would ask for the manager again.
    GetEngineEventCallbacks().markUnusedAssetsRoots.Unregister(&MarkCompletedRequestObjects);
}

// Gives the first entry whose name is not less than the one asked for, which is also where a new
// name belongs. With "a" and "c" stored, "b" gives the place of "c". The caller must hold m_Lock.
std::vector<AssetBundleManager::NamedBundle>::iterator AssetBundleManager::LowerBoundName(const char* name)
{
    return std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name,
                            [](const NamedBundle& entry, const char* key) { return NameLess(entry.first.c_str(), key); });
}

AssetBundle* AssetBundleManager::FindBundleByNameHeld(const char* name)
{
    const auto it = LowerBoundName(name);
    // The search lands on the next larger name when there is no exact one, so equality has to be
    // tested separately.
    return it != m_BundlesByName.end() && StrCmp(it->first.c_str(), name) == 0 ? it->second : nullptr;
}

// Makes a bundle reachable as a dependency by name and through its scenes. Streamed scene bundles
// get no name entry. The scene paths are gathered before the write lock is taken, which keeps the
// exclusive section short.
void AssetBundleManager::RegisterAssetBundle(AssetBundle* bundle)
{
    const std::vector<core::string> scenes = bundle->GetAllScenePaths();
    ReadWriteLock::AutoWriteLock lock(m_Lock);

    if (!bundle->m_IsStreamedSceneAssetBundle)
    {
        const char* name = bundle->m_AssetBundleName.c_str();
        const auto it = LowerBoundName(name);
        // A second bundle of the same name takes over the entry, so later dependency lookups reach
        // the newest one.
        if (it != m_BundlesByName.end() && StrCmp(it->first.c_str(), name) == 0)
            it->second = bundle;
        else
            m_BundlesByName.insert(it, NamedBundle(bundle->m_AssetBundleName, bundle));
    }

    for (const core::string& path : scenes)
    {
        if (IsReservedSceneKey(path))
            continue;
        const auto present = m_ScenePathToBundle.find(path);
        // For scenes the first bundle keeps the path, and a later one only causes a warning. The
        // short name is skipped along with it.
        if (present != m_ScenePathToBundle.end())
        {
            WarningString(Format("Scene '%s' from AssetBundle '%s' is already registered with another AssetBundle '%s'.",
                                 path.c_str(), bundle->GetName(), present->second->GetName()));
            continue;
        }
        m_ScenePathToBundle.resize_delta(1);
        m_ScenePathToBundle.insert({path, bundle});

        // Different folders can hold scenes with the same file name. The first one registered
        // keeps the short name, and the others are still found by full path.
        const core::string name = StripFileExtension(GetFileNamePart(path));
        if (IsReservedSceneKey(name) || m_SceneNameToBundle.find(name) != m_SceneNameToBundle.end())
            continue;
        m_SceneNameToBundle.resize_delta(1);
        m_SceneNameToBundle.insert({name, bundle});
    }
}

// Reads the scene paths from the bundle again to find its keys, so it has to run while the bundle
// still holds its container.
void AssetBundleManager::UnregisterAssetBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    const std::vector<core::string> scenes = bundle->GetAllScenePaths();
    ReadWriteLock::AutoWriteLock lock(m_Lock);

    if (!bundle->m_IsStreamedSceneAssetBundle)
    {
        const char* name = bundle->m_AssetBundleName.c_str();
        const auto it = LowerBoundName(name);
        if (it != m_BundlesByName.end() && StrCmp(it->first.c_str(), name) == 0)
            m_BundlesByName.erase(it);
    }

    for (const core::string& path : scenes)
    {
        if (IsReservedSceneKey(path))
            continue;
        const auto present = m_ScenePathToBundle.find(path);
        // The path may be registered to another bundle that came first; that entry stays.
        if (present != m_ScenePathToBundle.end() && present->second == bundle)
            m_ScenePathToBundle.erase(path);
        const core::string name = StripFileExtension(GetFileNamePart(path));
        if (IsReservedSceneKey(name))
            continue;
        // Checked separately from the path, because this bundle can own the path while another
        // owns the short name.
        const auto named = m_SceneNameToBundle.find(name);
        if (named != m_SceneNameToBundle.end() && named->second == bundle)
            m_SceneNameToBundle.erase(name);
    }
}

void AssetBundleManager::AddLoadAssetOperation(AssetBundleAssetLoadOperation* operation)
{
    if (operation == nullptr || operation == kDeletedOperation)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    m_LoadAssetOperations.resize_delta(1);
    // The count moves only when the table really changed, so adding the same operation twice does
    // not count it twice.
    if (m_LoadAssetOperations.insert({operation, true}).second)
        m_LoadAssetOperationCount.fetch_add(1, std::memory_order_relaxed);
}

void AssetBundleManager::RemoveLoadAssetOperation(AssetBundleAssetLoadOperation* operation)
{
    if (operation == nullptr || operation == kDeletedOperation)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    if (m_LoadAssetOperations.erase(operation) != 0)
        m_LoadAssetOperationCount.fetch_sub(1, std::memory_order_relaxed);
}

// Appends to out without clearing it. The set merges objects shared between requests: lists 3, 5
// and 5, 8 add 3, 5, 8.
void AssetBundleManager::CollectCompletedRequestObjects(dynamic_array<InstanceID>& out)
{
    // With no operation alive the sweep skips the lock and the walk altogether.
    if (m_LoadAssetOperationCount.load(std::memory_order_relaxed) == 0)
        return;
    ReadWriteLock::AutoReadLock lock(m_Lock);
    std::set<InstanceID> ids;
    for (const auto& entry : m_LoadAssetOperations)
    {
        AssetBundleAssetLoadOperation* operation = entry.first;
        // The loading thread may still be reordering the lists of an unfinished operation, so they
        // are read only once it is done. The read lock also holds back RemoveLoadAssetOperation,
        // so an operation in the table cannot finish its destructor during the loop.
        if (!operation->IsDone())
            continue;
        ids.insert(operation->GetInstanceIDsToLoad().begin(), operation->GetInstanceIDsToLoad().end());
        ids.insert(operation->GetInstanceIDsAlreadyLoaded().begin(), operation->GetInstanceIDsAlreadyLoaded().end());
    }
    for (InstanceID id : ids)
        out.push_back(id);
}

// Finds the bundle that holds the scene and builds the path of the level file inside its mounted
// archive. scenePath can be filled even when the answer is false, for instance when the bundle has
// no reader, so callers should use the outputs only on true.
bool AssetBundleManager::FindStreamedScene(const core::string& scene, core::string& scenePath,
                                           core::string& levelPath)
{
    core::string firstNode;
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        AssetBundle* bundle = nullptr;
        FindStreamedSceneBundle(scene, bundle, scenePath);
        const ArchiveStorageReader* reader = bundle != nullptr ? bundle->GetArchiveStorageReader() : nullptr;
        if (reader == nullptr || !reader->IsDirectoryKnown() || reader->GetNodes().empty())
            return false;
        // The node path is copied because the reader belongs to the bundle, which may be
        // unregistered once the lock is released.
        firstNode = reader->GetNodes().front().path;
    }
    levelPath = JoinPath(GetArchiveMountPath(firstNode), "BuildPlayer-" + GetAssetBaseName(scene));
    return true;
}

// Takes no lock itself, so the caller must hold m_Lock. When nothing matches, both outputs are
// left untouched, which is why the caller starts with a null bundle.
void AssetBundleManager::FindStreamedSceneBundle(const core::string& scene, AssetBundle*& bundle,
                                                 core::string& scenePath)
{
    // Without a slash the text is a short scene name. The name table gives only the bundle, so the
    // full path is then looked up in its container.
    if (scene.find('/') == core::string::npos)
    {
        const auto it = m_SceneNameToBundle.find(scene);
        if (it == m_SceneNameToBundle.end())
            return;
        bundle = it->second;
        FindSceneInBundleByName(*bundle, scene, scenePath);
        return;
    }
    static constexpr char kExtension[] = ".nimbo";
    // The size minus one leaves out the terminating null, so six characters are compared.
    // "Assets/Levels/Intro.nimbo" is used as it stands, while "Levels/Intro" is normalized first.
    const bool complete = PathStartsWithIgnoreCase(scene, "Assets/") &&
                          EndsWithNoCase(scene.c_str(), scene.size(), kExtension, sizeof(kExtension) - 1);
    const core::string key = complete ? scene : BuildSettings::NormalizeScenePath(scene);
    const auto it = m_ScenePathToBundle.find(key);
    if (it == m_ScenePathToBundle.end())
        return;
    // Hands back the path as registered, not as it was asked for.
    scenePath = it->first;
    bundle = it->second;
}

void AssetBundleManager::SortPreloadObjectsOfBundle(PPtr<AssetBundle> bundleReference, bool scriptsOnly,
                                                    dynamic_array<InstanceID>& list)
{
    // Registering and unregistering need the write lock, so the name table cannot change while the
    // dependencies are walked.
    ReadWriteLock::AutoReadLock lock(m_Lock);
    Object* object = nullptr;
    const InstanceID id = bundleReference.GetInstanceID();
    if (id != 0)
    {
        LockObjectRegistry();
        object = Object::IDToPointer(id);
        UnlockObjectRegistry();
    }
    // The list is left as it was, so the caller still has its ids, only unordered and not
    // extended.
    if (object == nullptr || !object->IsDerivedFrom(*TypeOf<AssetBundle>()))
    {
        WarningString("Asset bundle was already unloaded.");
        return;
    }
    AssetBundle* bundle = static_cast<AssetBundle*>(object);
    SortPreloadObjectsHeld(bundle, bundle->m_Dependencies, scriptsOnly, list);
}

void AssetBundleManager::SortPreloadObjects(AssetBundle* bundle, const Dependencies& dependencies,
                                            bool scriptsOnly, dynamic_array<InstanceID>& list)
{
    // One hold for the whole walk: the dependency bundles it reaches stay registered meanwhile.
    ReadWriteLock::AutoReadLock lock(m_Lock);
    SortPreloadObjectsHeld(bundle, dependencies, scriptsOnly, list);
}

// Replaces list with the objects to load, in load order. With dependencies the list can grow by
// what other bundles contribute; with scriptsOnly it can shrink, even to nothing.
void AssetBundleManager::SortPreloadObjectsHeld(AssetBundle* bundle, const Dependencies& dependencies,
                                                bool scriptsOnly, dynamic_array<InstanceID>& list)
{
    if (list.empty())
        return;
    // One object of a bundle without dependencies, the common single-asset load: nothing to
    // order, only the script filter to apply.
    if (list.size() == 1 && dependencies.empty())
    {
        PathTablePersistentManager* single = GetPersistentManager();
        // Without a manager the class cannot be known, so the object is not counted as a script
        // and is dropped.
        if (scriptsOnly && (single == nullptr || single->GetSerializedClassOfInstanceID(list[0]) != TypeOf<MonoScript>()))
            list.clear();
        return;
    }

    dynamic_array<InstanceID> sources(kMemTempAlloc);
    // Without dependencies the list is taken as given and no walk is made.
    if (dependencies.empty())
        sources.assign(list.begin(), list.end());
    else
    {
        VisitedSet visited(0, kMemSTL);
        visited.set_empty_key(kInstanceIDMapEmptyKey);
        CollectPreloadClosureHeld(bundle, dependencies, list, visited);
        sources.reserve(visited.size());
        // The hash set gives its ids in no useful order; the sort below makes the final one.
        for (InstanceID id : visited)
            sources.push_back(id);
    }

    PathTablePersistentManager* manager = GetPersistentManager();
    const TypeRecord* scriptType = TypeOf<MonoScript>();
    dynamic_array<PreloadSortEntry> entries(kMemTempAlloc);
    entries.reserve(sources.size());
    for (InstanceID id : sources)
    {
        const TypeRecord* type = manager != nullptr ? manager->GetSerializedClassOfInstanceID(id) : nullptr;
        const bool script = type == scriptType;
        if (scriptsOnly && !script)
            continue;
        // An id that has no place in a serialized file gets the key 0, 0 but stays in the list.
        SerializedObjectKey key{0, 0};
        if (manager == nullptr || !manager->InstanceIDToSerializedObjectKey(id, key))
            key = SerializedObjectKey{0, 0};
        entries.push_back({id, key.serializedFileIndex, key.localIdentifier, script ? -1 : 0});
    }
    // Scripts come first, so they are loaded before the objects that use them; the rest is grouped
    // by file and follows the local identifiers upwards. A script at file 3, id 1 and objects at
    // file 2, id 5 and file 1, id 9 end up as the script, then 1/9, then 2/5.
    std::sort(entries.begin(), entries.end(),
              [](const PreloadSortEntry& a, const PreloadSortEntry& b)
              {
                  if (a.scriptRank != b.scriptRank)
                      return a.scriptRank < b.scriptRank;
                  if (a.serializedFileIndex != b.serializedFileIndex)
                      return a.serializedFileIndex < b.serializedFileIndex;
                  return a.localIdentifier < b.localIdentifier;
              });
    list.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        list[i] = entries[i].instanceID;
}

void AssetBundleManager::CollectPreloadClosure(AssetBundle* bundle, const Dependencies& dependencies,
                                               const dynamic_array<InstanceID>& ids, VisitedSet& visited)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    CollectPreloadClosureHeld(bundle, dependencies, ids, visited);
}

void AssetBundleManager::CollectPreloadClosureHeld(AssetBundle* bundle, const Dependencies& dependencies,
                                                   const dynamic_array<InstanceID>& ids, VisitedSet& visited)
{
    // The walk into each owner's preload objects keeps its own stack, so a long chain of
    // bundle data cannot exhaust the loading thread's stack. Ids are visited in the order a
    // depth-first walk meets them, each under the bundle whose list it came from.
    struct Frame
    {
        dynamic_array<InstanceID> ids;
        size_t next;
        AssetBundle* bundle;
        const Dependencies* dependencies;
    };
    std::vector<Frame> stack;
    stack.push_back({dynamic_array<InstanceID>(kMemTempAlloc), 0, bundle, &dependencies});
    stack.back().ids.assign(ids.begin(), ids.end());
    // For example, take list 10, 11, where unloaded 10 needs 20 and 11. The walk visits 10, then
    // 20 and 11 from the pushed frame, and skips 11 on returning to the first frame because it was
    // visited.
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        if (frame.next == frame.ids.size())
        {
            stack.pop_back();
            continue;
        }
        // The position moves on before a new frame is pushed, so the walk resumes at the following
        // id once that frame is finished.
        const InstanceID id = frame.ids[frame.next++];
        // This also ends the walk when objects or bundles refer to each other in a circle.
        if (visited.find(id) != visited.end())
            continue;
        visited.resize_delta(1);
        visited.insert(id);
        // A loaded object stays in the visited set, and so in the result, but its own preload
        // objects are not followed.
        if (IsLoadedObject(id))
            continue;
        dynamic_array<InstanceID> found(kMemTempAlloc);
        AssetBundle* owner = FindBundleOwningObjectHeld(id, frame.bundle, *frame.dependencies, found);
        // Pushing can move the stack's storage and leave the frame reference dangling, so it has
        // to stay the last step of the loop. The new frame takes the owner's dependencies, because
        // its ids are to be resolved from the owner's point of view.
        if (owner != nullptr && !found.empty())
            stack.push_back({std::move(found), 0, owner, &owner->m_Dependencies});
    }
}

AssetBundle* AssetBundleManager::FindBundleOwningObject(InstanceID id, AssetBundle* bundle,
                                                        const Dependencies& dependencies,
                                                        dynamic_array<InstanceID>& out)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return FindBundleOwningObjectHeld(id, bundle, dependencies, out);
}

// Asks the given bundle first and then its dependencies in their listed order; the first that
// answers for the id wins. Only direct dependencies are searched, and the closure walk gets deeper
// by switching to each owner's own list.
AssetBundle* AssetBundleManager::FindBundleOwningObjectHeld(InstanceID id, AssetBundle* bundle,
                                                            const Dependencies& dependencies,
                                                            dynamic_array<InstanceID>& out)
{
    if (bundle != nullptr && bundle->GetPreloadObjects(id, out))
        return bundle;
    for (const SharedConstString& name : dependencies)
    {
        AssetBundle* dependency = FindBundleByNameHeld(name.c_str());
        // A dependency that is not registered is passed over, and the search goes on with the next
        // name.
        if (dependency != nullptr && dependency->GetPreloadObjects(id, out))
            return dependency;
    }
    return nullptr;
}

// Compares the file name of each container key, without folder and extension, ignoring case, and
// returns the first match. On failure path is left as it was.
bool FindSceneInBundleByName(const AssetBundle& bundle, const core::string& name, core::string& path)
{
    // Compared in place: a name lookup walks every scene of the bundle.
    for (const auto& entry : bundle.m_Container)
    {
        const core::string& key = entry.first;
        const size_t slash = key.rfind('/');
        const size_t start = slash == core::string::npos ? 0 : slash + 1;
        const size_t dot = key.rfind('.');
        // Only a dot after the last slash starts an extension. "Assets/v1.2/Intro" has its last
        // dot in the folder, so the name runs to the end and is "Intro";
        // "Assets/Levels/Intro.v2.nimbo" gives "Intro.v2".
        const size_t end = dot != core::string::npos && dot >= start ? dot : key.size();
        // Equal lengths are required first, so "Intro" does not match a scene called "Intro2".
        if (end - start == name.size() && StrNICmp(key.c_str() + start, name.c_str(), name.size()) == 0)
        {
            path = key;
            return true;
        }
    }
    return false;
}

bool PathStartsWithIgnoreCase(const core::string& path, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    if (path.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        char a = path[i], b = prefix[i];
        // Only the letters A to Z are folded, so the result does not depend on the locale.
        a = a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a;
        b = b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b;
        if (a != b)
            return false;
    }
    // The prefix must end at a folder boundary: "Assets" matches "Assets/a" but not "AssetsOld/a",
    // while "Assets/" brings its own boundary. The order of the tests matters, since the size test
    // keeps path[length] in range and the length test keeps an empty prefix from reading index -1.
    return path.size() == length || length == 0 || path[length] == '/' || prefix[length - 1] == '/';
}
