#pragma once
// The asset-bundle manager as the object model and the scene manager need it until bundle loading
// lands: the list of instance ids that loaded bundles keep alive, which unused-asset unloading
// marks as roots, and the streamed scenes of loaded bundles. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

    // A streamed scene of a loaded bundle: its scene path and its level file inside the bundle.
    struct StreamedScene
    {
        core::string scenePath;
        core::string levelPath;
    };
    void AddStreamedScene(const core::string& scenePath, const core::string& levelPath)
    {
        m_StreamedScenes.push_back({scenePath, levelPath});
    }
    void ClearStreamedScenes() { m_StreamedScenes.clear(); }
    // By exact scene path, else by the scene's file name without extension, ignoring ASCII case.
    bool FindStreamedScene(const core::string& nameOrPath, core::string& scenePath,
                           core::string& levelPath) const
    {
        for (int pass = 0; pass < 2; ++pass)
            for (const StreamedScene& scene : m_StreamedScenes)
                if (pass == 0 ? scene.scenePath == nameOrPath : SameName(scene.scenePath, nameOrPath))
                {
                    scenePath = scene.scenePath;
                    levelPath = scene.levelPath;
                    return true;
                }
        return false;
    }

private:
    static bool SameName(const core::string& path, const core::string& name)
    {
        const size_t slash = path.rfind('/');
        const size_t start = slash == core::string::npos ? 0 : slash + 1;
        const size_t dot = path.rfind('.');
        const size_t end = dot != core::string::npos && dot >= start ? dot : path.size();
        if (end - start != name.size())
            return false;
        for (size_t i = 0; i < name.size(); ++i)
        {
            char a = path[start + i], b = name[i];
            a = a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a;
            b = b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b;
            if (a != b)
                return false;
        }
        return true;
    }

    dynamic_array<int32_t> m_KeepInstanceIDs;
    std::vector<StreamedScene> m_StreamedScenes;
};

inline AssetBundleManager& GetAssetBundleManager()
{
    static AssetBundleManager manager;
    return manager;
}
