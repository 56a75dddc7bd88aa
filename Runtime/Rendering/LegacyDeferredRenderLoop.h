#pragma once
// The legacy deferred (light pre-pass) path's opaque stage: a base pass writes every object's
// normals and specular power into "Deferred NormalsSpec" while marking the stencil as the
// deferred shading G-buffer does, the lights are added into a "Light Buffer" with the legacy
// lighting material, and a final pass draws every object again reading that buffer. Objects whose
// shader has no pre-pass sub-shader go to the forward list the render-loop entry draws forward.
// The light shapes, stencil marking and light constants are the deferred light pass's; the layer
// stencil map, receiver bounds, light list, depth resolve and depth-normals are the deferred
// shading loop's.
//
// Main thread: the list is sorted in place and drawn on the calling thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Rendering/DeferredShading.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderLoop.h"

class Material;
class RenderTexture;
struct CullingResults;
struct RenderNode;
struct ShaderStateContext;

// The size of the light buffer that stands in when no light is drawn.
inline constexpr int kFakeLightBufferSize = 16;

// One pre-pass render (a stack record).
struct PrePassRenderLoop
{
    PrePassRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects);

    RenderLoopContext* context;
    // The caller's opaque list, sorted in place.
    dynamic_array<RenderObjectData>* objects;
    LightingEnvironment environment;
    dynamic_array<int> indices{kMemTempAlloc};
    LayerStencilMap layerStencil;
    MinMaxAABB receiverBounds;
    bool forwardObjectsReceiveShadows = false;
    float shadowDistance = 0.0f;
    ReflectionProbesContext reflectionProbes;
    dynamic_array<LightProbeProxyVolumeRecord> proxyVolumeRecords{kMemTempAlloc};
};

// The deferred order, then the node sub-order (unsigned), larger first.
int ComparePrePassObjects(const RenderObjectData& a, const RenderObjectData& b, const RenderNode* nodes,
                          bool coarseDistance);

// The sub-shader an object is drawn with on this path: its own, else its shader's pre-pass one
// (-1: none, the object is drawn forward).
int PrePassSubShaderOf(const RenderObjectData& object);

// The normals-specular target (null when it could not be made: then nothing was drawn).
RenderTexture* RenderPrePassBase(PrePassRenderLoop& loop, RenderTexture* cameraTarget,
                                 dynamic_array<RenderObjectData>& forwardList,
                                 bool& forwardObjectsReceiveShadows, MinMaxAABB& receiverBounds);
void RenderPrePassLights(PrePassRenderLoop& loop, DeferredLightList& lights, RenderTexture* cameraTarget,
                         RenderTexture* depthTexture, RenderTexture* normalsTarget,
                         RenderTexture*& lightBuffer, const Vector4f& shadowData,
                         const LayerStencilMap& layerStencil, bool forwardObjectsReceiveShadows);
void RenderPrePassFinal(PrePassRenderLoop& loop, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                        bool hdr);
// The GLES 2 device has no depth texture to read the camera's: the base pass is drawn again into
// "Deferred BasePassDepth" (slot 6).
RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                                   const dynamic_array<int>& indices, ShaderStateContext& passContext);

// The legacy deferred path: same outputs as the deferred shading loop. Objects it does not draw
// go to forwardList.
void DoPrePassRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
                         dynamic_array<RenderObjectData>& forwardList, CullingResults& results,
                         RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture,
                         bool& depthResolved);

// The legacy lighting material of the graphics settings (built-in shader kind 2, 2 passes); null
// without one.
Material* GetPrePassLightingMaterial();
// Destroys it (graphics shutdown, or a test that swaps shaders).
void ReleasePrePassMaterials();
