#pragma once
// Drawing one prepared light's shadow map: the light's casters become render nodes of a queue
// of their own, which device render jobs draw with their shadow-caster passes into a temporary
// "Shadowmap" texture, one view per cascade, cube face or spot light. Main thread; the draw
// jobs run as device render jobs, each with its own pass-context copy. The light's command
// buffers of events 0 and 1 run around the casters' draws, on the main thread.
#include "Runtime/Rendering/ShadowMapRendering.h"

class CommandBufferEventLists;
class RenderTexture;
struct ShaderStateContext;
struct ShadowMapJob;

struct ShadowMapRenderState
{
    ShaderStateContext* passContext = nullptr;
    int workerCount = 1;
    int shaderLevel = 30;
    bool tierUsesCascades = true;
    bool softShadowsEnabled = false;
    bool openGLTextureCoords = false;
    bool dynamicBatching = false;
    // The light's shadow settings.
    int shadowType = 1;
    float bias = 0.05f;
    float normalBias = 0.4f;
    // The light's command buffers (events 0 before the map, 1 after it); null: none.
    CommandBufferEventLists* lightCommandBuffers = nullptr;
};

// The map (a temporary render texture the caller releases) or null when no texture can be made.
// Waits for the job's setup; leaves the job for the caller to release.
RenderTexture* RenderShadowMap(ShadowMapJob& job, const ShadowMapRenderState& state);
// The caster nodes and draw calls of the last RenderShadowMap on this thread (for statistics).
int GetLastShadowMapCasterPartCount();
