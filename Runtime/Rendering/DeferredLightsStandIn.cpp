// Until the deferred light pass lands: the light list stays empty and the pass only runs the
// camera's command buffers around the lights, so the deferred loop runs end to end.
#include "Runtime/Rendering/DeferredShading.h"

#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderStateContext.h"

void BuildDeferredLightList(DeferredLightList&, CullingResults&, ShadowMapCache*, const MinMaxAABB&) {}

void ReleaseDeferredLightList(DeferredLightList&) {}

void RenderDeferredLights(RenderLoopContext& context, DeferredLightList&, RenderTexture*, RenderTexture* const*, int,
                          const Vector4f&, const LayerStencilMap&, const MinMaxAABB&, bool)
{
    ShaderStateContext* state = GetGlobalShaderState();
    if (state == nullptr)
        return;
    for (int event : {6, 7})
    {
        const std::vector<RenderingCommandBuffer*>& buffers = context.camera->GetCommandBuffers().Get(event);
        for (RenderingCommandBuffer* buffer : buffers)
            buffer->Prepare(*state, *context.commandBufferNodeQueue);
        for (RenderingCommandBuffer* buffer : buffers)
            buffer->Execute(*state, *context.commandBufferNodeQueue);
    }
}
