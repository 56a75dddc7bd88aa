#pragma once
// The one registry of loaded asset bundles and of the live load-asset operations on them: finds
// a bundle by its bundle name (to follow references into the bundles a bundle depends on),
// makes the scenes of streamed-scene bundles loadable by path and by name, keeps the objects of
// finished requests alive through unused-asset unloading, and puts preload lists into file order,
// completed with what dependency bundles supply. Holds plain pointers; owns neither bundles nor
// operations.
//
// One reader/writer lock guards the four tables: registration and the operation set write,
// lookups and sorting read. The lock is taken before the object lock, never after it, and is
// not re-entered: a sort runs its inner lookups under its own hold. The main thread registers
// and unregisters bundles; the loading thread sorts preload lists.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/SharedConstString.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ReadWriteLock.h"
#include "Runtime/Objects/PPtr.h"

#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

class AssetBundle;
class AssetBundleAssetLoadOperation;

// One object of a preload list while the list is sorted.
struct PreloadSortEntry
{
    InstanceID instanceID;
    int32_t serializedFileIndex;
    int64_t localIdentifier;
    int32_t scriptRank; // -1 for a script, else 0
};

class AssetBundleManager
{
public:
    using Dependencies = std::vector<SharedConstString>;
    using VisitedSet = HashSet<InstanceID>;

    AssetBundleManager();
    ~AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    void RegisterAssetBundle(AssetBundle* bundle);
    // Null does nothing.
    void UnregisterAssetBundle(AssetBundle* bundle);
    // Null does nothing.
    void AddLoadAssetOperation(AssetBundleAssetLoadOperation* operation);
    void RemoveLoadAssetOperation(AssetBundleAssetLoadOperation* operation);

    // Appends, in ascending order and once each, the ids the finished operations hold.
    void CollectCompletedRequestObjects(dynamic_array<InstanceID>& out);

    // A scene path ("Assets/x.nimbo", or short of "Assets/" or the extension) or a bare scene
    // name: its registered path and its level file inside the bundle's archive. False when no
    // loaded bundle holds it or its bundle's archive is gone.
    bool FindStreamedScene(const core::string& scene, core::string& scenePath, core::string& levelPath);
    // The lookup step; the caller holds the lock. Outputs stay unchanged when nothing is found.
    void FindStreamedSceneBundle(const core::string& scene, AssetBundle*& bundle, core::string& scenePath);

    // Sorts (and extends over the bundle's dependencies) a request's list, unless the bundle has
    // been unloaded meanwhile.
    void SortPreloadObjectsOfBundle(PPtr<AssetBundle> bundle, bool scriptsOnly, dynamic_array<InstanceID>& list);
    // Scripts first, then by serialized file and local identifier; with dependencies the list
    // becomes the closure of what it reaches, each id once; scriptsOnly keeps only scripts.
    void SortPreloadObjects(AssetBundle* bundle, const Dependencies& dependencies, bool scriptsOnly,
                            dynamic_array<InstanceID>& list);
    // Every id reached from ids ends in visited; unloaded objects that a bundle claims are
    // expanded into that bundle's preload objects.
    void CollectPreloadClosure(AssetBundle* bundle, const Dependencies& dependencies,
                               const dynamic_array<InstanceID>& ids, VisitedSet& visited);
    // The bundle, else the first dependency bundle by name, whose container has the asset;
    // its preload objects are appended to out. Null when none has it.
    AssetBundle* FindBundleOwningObject(InstanceID id, AssetBundle* bundle, const Dependencies& dependencies,
                                        dynamic_array<InstanceID>& out);

    ReadWriteLock& GetLock() { return m_Lock; }

private:
    struct StringKeyHasher
    {
        size_t operator()(const core::string& key) const
        {
            return std::hash<std::string_view>()(std::string_view(key.data(), key.size()));
        }
    };
    struct OperationHasher
    {
        size_t operator()(AssetBundleAssetLoadOperation* operation) const
        {
            return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(operation)) * 0x5497FDB5u;
        }
    };
    using SceneMap = HashMap<core::string, AssetBundle*, StringKeyHasher>;
    using OperationSet = HashMap<AssetBundleAssetLoadOperation*, bool, OperationHasher>;
    using NamedBundle = std::pair<SharedConstString, AssetBundle*>;

    std::vector<NamedBundle>::iterator LowerBoundName(const char* name);
    AssetBundle* FindBundleByNameHeld(const char* name);
    void SortPreloadObjectsHeld(AssetBundle* bundle, const Dependencies& dependencies, bool scriptsOnly,
                                dynamic_array<InstanceID>& list);
    void CollectPreloadClosureHeld(AssetBundle* bundle, const Dependencies& dependencies,
                                   const dynamic_array<InstanceID>& ids, VisitedSet& visited);
    AssetBundle* FindBundleOwningObjectHeld(InstanceID id, AssetBundle* bundle, const Dependencies& dependencies,
                                            dynamic_array<InstanceID>& out);

    std::vector<NamedBundle> m_BundlesByName;
    OperationSet m_LoadAssetOperations;
    SceneMap m_ScenePathToBundle;
    SceneMap m_SceneNameToBundle;
    ReadWriteLock m_Lock;
    // Read before the lock, so that a sweep without requests does not wait for it.
    std::atomic<size_t> m_LoadAssetOperationCount{0};
};

AssetBundleManager& GetAssetBundleManager();

// The bundle of a container path's scene by base name (ASCII case ignored), first in key order.
bool FindSceneInBundleByName(const AssetBundle& bundle, const core::string& name, core::string& path);

// Whether path begins with prefix (ASCII case ignored) at a component boundary: the prefix
// "Assets" matches "Assets" and "Assets/x" but not "AssetsX".
bool PathStartsWithIgnoreCase(const core::string& path, const char* prefix);
