#pragma once
// Loading assets out of a loaded bundle: synchronously for the script calls that load one asset
// or an asset with its sub-assets, and asynchronously through the load-asset operation that a
// script's AssetBundleRequest holds. The bundle's container says which entries match a name; an
// entry's stored class decides, before anything is loaded, whether it can match the requested
// managed type (a script component always can: only its loaded script tells); the entry's
// preload slice, ordered and extended over the bundle's dependencies by the registry, is loaded
// with it.
//
// The operation is in the registry's set from its constructor to its destructor; once done, the
// registry reports both of its id lists so that the sweep of unused assets keeps them. It is
// made, asked for its result and destroyed on the main thread; Perform runs on the loading
// thread and orders the lists. A result asked for before completion loads the rest on the main
// thread from the list the main thread kept when it found the assets, so the two threads never
// touch the same list.
#include "Runtime/Core/Containers/SharedConstString.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

#include <map>
#include <vector>

// Loads the objects of the entry's preload slice, ordered and extended over the bundle's
// dependencies, or only its scripts. Main thread.
void LoadAssetPreloadData(AssetBundle& bundle, const AssetInfo& info, bool scriptsOnly);

// Appends the container entries of [first, last) whose loaded object's managed class is the
// type or derives from it, each after its preload data; stops after one when onlyFirst.
void LoadMatchingAssets(ScriptingClassPtr type, AssetBundle& bundle, AssetBundle::AssetMap::const_iterator first,
                        AssetBundle::AssetMap::const_iterator last, std::vector<Object*>& out, bool onlyFirst);
// The first asset of that name and type, or null.
Object* LoadAssetFromBundle(AssetBundle& bundle, const core::string& name, ScriptingClassPtr type);
// Every asset of that name and type; an empty name takes the whole container.
void LoadAssetsFromBundle(AssetBundle& bundle, const core::string& name, ScriptingClassPtr type,
                          std::vector<Object*>& out);

class AssetBundleAssetLoadOperation : public LoadObjectsOperation
{
public:
    // Of no bundle: nothing found, nothing to load.
    AssetBundleAssetLoadOperation();
    AssetBundleAssetLoadOperation(const AssetBundle& bundle, const core::string& assetName, ScriptingClassPtr type);

    void Perform() override;

    // Fills the found entries and both id lists; a bundle already gone finds nothing.
    void FindAssets(bool all);
    // Orders both lists over the bundle's dependencies and copies the ids to load into out.
    void PrepareLoadList(dynamic_array<InstanceID>& out);
    // Loads what completion would, on the calling (main) thread, from copies of the lists.
    void LoadRemainingSync();
    // The found assets that fit the type, loading what is missing first; one at most when
    // onlyFirst.
    void GetResult(std::vector<Object*>& out, bool onlyFirst);
    Object* GetAsset();
    void GetAllAssets(std::vector<Object*>& out);

    // Preload objects of found assets that are not loaded yet, and of those that are.
    dynamic_array<InstanceID>& GetInstanceIDsToLoad() { return m_IDsToLoad; }
    dynamic_array<InstanceID>& GetInstanceIDsAlreadyLoaded() { return m_IDsAlreadyLoaded; }
    const std::multimap<core::string, AssetInfo>& GetFoundAssets() const { return m_FoundAssets; }

protected:
    ~AssetBundleAssetLoadOperation() override;

private:
    // Sorts both lists in place over the bundle's dependencies (left as they are when the
    // bundle is gone).
    void OrderLists(dynamic_array<InstanceID>& toLoad, dynamic_array<InstanceID>& alreadyLoaded) const;

    InstanceID m_Bundle = 0;
    SharedConstString m_BundleName;
    core::string m_AssetName;
    ScriptingClassPtr m_Type = nullptr;
    std::multimap<core::string, AssetInfo> m_FoundAssets;
    dynamic_array<InstanceID> m_IDsToLoad;
    dynamic_array<InstanceID> m_IDsAlreadyLoaded;
    // The ids to load as found, before Perform orders them; only the main thread reads it.
    dynamic_array<InstanceID> m_FoundIDsToLoad;
};

// The asynchronous request: done at once when nothing is left to load, else queued on the
// preload manager. The caller owns the one reference answered.
AssetBundleAssetLoadOperation* CreateAssetBundleAssetLoadOperation(AssetBundle& bundle, const core::string& name,
                                                                   ScriptingClassPtr type, bool all);
