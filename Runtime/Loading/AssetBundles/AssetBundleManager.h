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
