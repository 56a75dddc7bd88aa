#pragma once
// What other subsystems reach of the realtime global illumination runtime, until it exists: its
// manager, null while there is none. The renderer's animation bindings tell it when an animated
// emission colour changes; the script calls queue material and environment updates and switch
// the synchronous mode. The queue operations answer false (nothing queued) unless the runtime
// overrides them. Main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"

#include <cstdint>

class Object;

class RealtimeGIManager
{
public:
    virtual ~RealtimeGIManager() = default;
    // The renderer's realtime emission follows the colour.
    virtual void UpdateRendererEmission(Object& renderer, const ColorRGBAf& color) = 0;

    // Sets the emissive colour of the renderer's GI material (null is ignored) and queues its
    // update; false when the renderer has no GI system.
    virtual bool SetEmissive(Object* /*renderer*/, const ColorRGBAf& /*color*/) { return false; }
    // Queues a material update of the renderer's GI system.
    virtual bool UpdateMaterialsForRenderer(int32_t /*rendererInstanceID*/) { return false; }
    // Queues material updates of the terrain's GI systems under the UV rectangle.
    virtual bool UpdateMaterialsForTerrain(int32_t /*terrainInstanceID*/, const Rectf& /*uvBounds*/) { return false; }
    virtual void UpdateAllMaterials() {}
    // Empties the cache of GI input textures.
    virtual void ResetInputTextureCache() {}
    // Invalidates the cached environment so that the next update sends it again.
    virtual void ForceEnvironmentUpdate() {}

    // Read and written directly by the script calls.
    bool m_SynchronousMode = false;
};

inline RealtimeGIManager*& RealtimeGIManagerSlot()
{
    static RealtimeGIManager* s_Manager = nullptr;
    return s_Manager;
}
inline RealtimeGIManager* GetRealtimeGIManager()
{
    return RealtimeGIManagerSlot();
}
inline void SetRealtimeGIManager(RealtimeGIManager* manager)
{
    RealtimeGIManagerSlot() = manager;
}
