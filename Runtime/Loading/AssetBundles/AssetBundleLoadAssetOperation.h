#pragma once
// Loading assets out of a bundle: the preload step every asset load runs first, and the
// asynchronous load-asset operation as far as the registry keeps it (the two instance-id lists
// that a finished request keeps alive). The operation is in the registry's set from its
// constructor to its destructor.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Loading/LoadOperations.h"

class AssetBundle;
struct AssetInfo;

// Loads the objects of the entry's preload slice, ordered and extended over the bundle's
// dependencies, or only its scripts. Main thread.
void LoadAssetPreloadData(AssetBundle& bundle, const AssetInfo& info, bool scriptsOnly);

class AssetBundleAssetLoadOperation : public LoadObjectsOperation
{
public:
    AssetBundleAssetLoadOperation();

    // Preload objects of found assets that are not loaded yet, and of those that are.
    dynamic_array<InstanceID>& GetInstanceIDsToLoad() { return m_IDsToLoad; }
    dynamic_array<InstanceID>& GetInstanceIDsAlreadyLoaded() { return m_IDsAlreadyLoaded; }

protected:
    ~AssetBundleAssetLoadOperation() override;

private:
    dynamic_array<InstanceID> m_IDsToLoad;
    dynamic_array<InstanceID> m_IDsAlreadyLoaded;
};
