#pragma once
// The asset-bundle manager as the object model needs it until bundle loading lands: the list
// of instance ids that loaded bundles keep alive, which unused-asset unloading marks as roots.
// Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <algorithm>
#include <cstdint>

class AssetBundleManager
{
public:
    const dynamic_array<int32_t>& GetInstanceIDsToKeep() const { return m_KeepInstanceIDs; }
    void KeepInstanceID(int32_t instanceID) { m_KeepInstanceIDs.push_back(instanceID); }
    // A scene's preload list with the bundles it draws on; the registry may put the objects of
    // loaded bundles in their load order. With no bundle registry yet there is nothing to reorder.
    template <typename Names>
    void PrepareScenePreloadList(dynamic_array<int32_t>& preloadIDs, const Names& bundleNames)
    {
        (void)preloadIDs;
        (void)bundleNames;
    }
    void ReleaseInstanceID(int32_t instanceID)
    {
        auto it = std::find(m_KeepInstanceIDs.begin(), m_KeepInstanceIDs.end(), instanceID);
        if (it != m_KeepInstanceIDs.end())
            m_KeepInstanceIDs.erase(it);
    }

private:
    dynamic_array<int32_t> m_KeepInstanceIDs;
};

inline AssetBundleManager& GetAssetBundleManager()
{
    static AssetBundleManager manager;
    return manager;
}
