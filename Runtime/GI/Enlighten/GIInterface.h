#pragma once
// What camera rendering asks of the realtime global illumination runtime, behind the module slot
// GetGIInterface: the debug visualisation drawn after a camera, and whether every loaded GI system
// has its input and output ready. Null when the runtime is absent: nothing is drawn and everything
// counts as ready. Main thread only.
//
// GISystem is one GI system of the runtime as the scene mapping reads it: whether its output
// exists, and where that output lies in its realtime lightmap.
#include "Runtime/Objects/ModuleInterfaceSlots.h"

class Camera;
class GIDebugVisualisation;

struct GISystemPlacement
{
    float uScale = 1.0f;
    float vScale = 1.0f;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
};

class GISystem
{
public:
    virtual ~GISystem() = default;
    virtual bool IsOutputReady() const = 0;
    virtual GISystemPlacement GetLightmapPlacement() const = 0;
};

class GIInterface
{
public:
    virtual ~GIInterface() = default;
    // False when no debug visualisation is set up.
    virtual bool HasDebugVisualisation() const = 0;
    virtual void DrawGIDebugVisualisation(Camera& camera) = 0;
    virtual bool AreAllSystemsReady() const = 0;
    // The debugging object that cycles through the GI instances, or null.
    virtual GIDebugVisualisation* GetDebugVisualisation() { return nullptr; }
};

inline GIDebugVisualisation* GetGIDebugVisualisation()
{
    GIInterface* gi = GetGIInterface();
    return gi != nullptr ? gi->GetDebugVisualisation() : nullptr;
}

inline void DrawGIDebugVisualisation(Camera& camera)
{
    GIInterface* gi = GetGIInterface();
    if (gi != nullptr && gi->HasDebugVisualisation())
        gi->DrawGIDebugVisualisation(camera);
}

inline bool IsGIRuntimeReady()
{
    const GIInterface* gi = GetGIInterface();
    return gi == nullptr || gi->AreAllSystemsReady();
}
