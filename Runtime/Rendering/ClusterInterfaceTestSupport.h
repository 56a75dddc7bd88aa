#pragma once
// A cluster-rendering module for tests: installed in the module slot while it lives, it records
// the scenes it was told about in order.
#include "Runtime/Rendering/ClusterInterface.h"

#include <vector>

class RecordingClusterInterface : public ClusterInterface
{
public:
    RecordingClusterInterface() : m_Previous(GetClusterInterface()) { SetClusterInterface(this); }
    ~RecordingClusterInterface() override { SetClusterInterface(m_Previous); }
    RecordingClusterInterface(const RecordingClusterInterface&) = delete;
    RecordingClusterInterface& operator=(const RecordingClusterInterface&) = delete;

    void SceneLoaded(int32_t sceneHandle) override { loadedScenes.push_back(sceneHandle); }
    void SceneGIMappingRemoved(int32_t sceneHandle) override { removedMappings.push_back(sceneHandle); }

    std::vector<int32_t> loadedScenes;
    std::vector<int32_t> removedMappings;

private:
    ClusterInterface* m_Previous;
};
