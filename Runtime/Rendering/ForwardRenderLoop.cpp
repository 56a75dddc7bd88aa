#include "Runtime/Rendering/ForwardRenderLoop.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderLoop.h"

void DoForwardRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                         CullingResults& results, bool opaque, bool disableDynamicBatching, bool clearTarget,
                         uint32_t restoreTargetFlags)
{
    (void)objects;
    (void)results;
    (void)opaque;
    (void)disableDynamicBatching;
    (void)restoreTargetFlags;
    if (clearTarget)
        context.camera->Clear(false);
    else if (GfxDevice* device = GetCurrentGfxDevice())
        device->ClearAllSurfaceLoadFlags();
}
