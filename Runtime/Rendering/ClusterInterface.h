#pragma once
// What lighting reaches of the cluster-rendering module: its interface object in the module slot
// GetClusterInterface, present only when the player settings enable cluster rendering (null
// otherwise, and nobody is told anything). Lightmap settings tell it as scenes come and go.
// Main thread only.
#include "Runtime/Objects/ModuleInterfaceSlots.h"

#include <cstdint>

class ClusterInterface
{
public:
    virtual ~ClusterInterface() = default;
    // A scene finished loading (after its objects woke).
    virtual void SceneLoaded(int32_t sceneHandle) = 0;
    // An unloading scene's share of the realtime GI scene mapping was cut out.
    virtual void SceneGIMappingRemoved(int32_t sceneHandle) = 0;
};

inline void NotifyClusterSceneLoaded(int32_t sceneHandle)
{
    if (ClusterInterface* cluster = GetClusterInterface())
        cluster->SceneLoaded(sceneHandle);
}

inline void NotifyClusterSceneGIMappingRemoved(int32_t sceneHandle)
{
    if (ClusterInterface* cluster = GetClusterInterface())
        cluster->SceneGIMappingRemoved(sceneHandle);
}
