#pragma once
// The deferred shading path's opaque stage: the camera's opaque objects are sorted and classified
// on two jobs, every object with a deferred pass is drawn by render jobs into a four-target
// G-buffer while its pixels get their stencil marks (deferred geometry, not lightmapped or
// probe-lit, beyond the shadow distance, the layer bits of the lights' excluded layers), the
// lights are drawn into the light buffer, and the G-buffer, the resolved depth and on request a
// depth-normals texture are published to shaders and command buffers. What cannot be drawn
// deferred goes to the forward list the render-loop entry draws with the forward loop.
//
// Main thread, except the sort, classify and G-buffer jobs: they read the loop record, and each
// writes only its own output (the classify job the forward list, flag bytes and receiver bounds;
// each G-buffer job its own pass-context copy). The loop record is reference-counted: the jobs
// hold it until the device is done with them.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Rendering/DeferredShading.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderNodeStateSetters.h"

#include <cstdint>

class BatchRenderer;
class LightmapRenderData;
class Material;
class Shader;
class ShaderPass;
class RenderTexture;
struct CullingResults;
struct DeviceStencilState;
struct JobGroupFence;
struct RenderNode;

inline constexpr int kGBufferTargetCount = 4;

// Per-object flag bytes of the classify job.
enum DeferredObjectFlags : uint8_t
{
    kDeferredObjectInsideShadowDistance = 1u << 0,
    kDeferredObjectDrawnForward = 1u << 1,
};

enum DeferredLoopFlags : uint32_t
{
    kDeferredLoopReflections = 1u << 0,
    kDeferredLoopDynamicBatching = 1u << 1,
};

struct DeferredRenderLoop : public SharedObject
{
    DeferredRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque,
                       dynamic_array<RenderObjectData>& forward);

    RenderLoopContext* context;
    dynamic_array<RenderObjectData> objects{kMemTempJobAlloc};
    // 0..n-1, never reordered: the jobs reach the i-th sorted object through it.
    dynamic_array<int> indices{kMemTempJobAlloc};
    MinMaxAABB receiverBounds;
    dynamic_array<RenderObjectData>* forwardList;
    bool forwardObjectsReceiveShadows = false;
    dynamic_array<uint8_t> objectFlags{kMemTempJobAlloc};
    LayerStencilMap layerStencil;
    LightingEnvironment environment;
    // The lightmaps of this render, held until the loop goes (null without lightmap settings).
    LightmapRenderData* lightmaps = nullptr;
    uint32_t flags = 0;

    // What the preparation jobs read, taken on the main thread.
    bool coarseDistance = false;
    bool mainLightMixed = false;
    float shadowDistance = 0.0f;
    // The render's copy of this frame's reflection probes (the jobs start from its default record).
    ReflectionProbesContext reflectionProbes;
    dynamic_array<LightProbeProxyVolumeRecord> proxyVolumeRecords{kMemTempJobAlloc};

    // Creates, binds and clears the G-buffer into targets (in HDR target 3 is the camera target)
    // and draws it on render jobs that start after the classify fence.
    void RenderGBuffer(RenderTexture* cameraTarget, RenderTexture* targets[kGBufferTargetCount], bool hdr,
                       const JobGroupFence& classifyFence);
    void Release() { SharedObject::Release(); }

protected:
    ~DeferredRenderLoop() override;
};

// The stencil reference of one object's G-buffer draws (before the user reference is ORed in).
uint32_t GetGBufferStencilRef(const RenderNode& node, bool probeLit, bool insideShadowDistance,
                              const LayerStencilMap& layerStencil);
// Lightmapped (static index below 0xFFFE) or lit by light probes under the render's environment.
bool IsDeferredObjectLightmapped(const RenderNode& node);
bool IsDeferredObjectProbeLit(const RenderNode& node, const LightingEnvironment& environment);

// What one object's G-buffer (or pre-pass base) draws choose their pass state by: the sub-shader
// with the mirroring and the LOD fade mode in one word, the lightmaps, the stencil reference and
// the batching flags (lightmapped and probe-lit objects carry per-node lighting: never instanced).
struct DeferredDrawKey
{
    bool mirrored = false;
    LODFadeKeywordMode fadeMode = kLODFadeKeywordsNone;
    uint32_t word = 0;
    uint32_t lightmaps = 0;
    uint32_t stencilRef = 0;
    uint32_t nodeFlags = 0;
};
DeferredDrawKey MakeDeferredDrawKey(const RenderNode& node, int subShader, bool probeLit, bool insideShadowDistance,
                                    const LayerStencilMap& layerStencil);

// The pass state a run of such draws applied last. A draw needs its pass applied (and becomes the
// last) when it is the first, when its material, shader, pass or key differ, or when the batch
// cannot take its node.
class DeferredPassRun
{
public:
    bool NeedsPass(const SharedObject* material, const Shader* shader, const ShaderPass* pass,
                   const DeferredDrawKey& key, BatchRenderer& batcher, const RenderNode& node);

private:
    bool m_HasPrevious = false;
    const SharedObject* m_Material = nullptr;
    const Shader* m_Shader = nullptr;
    const ShaderPass* m_Pass = nullptr;
    uint32_t m_Word = 0;
    uint32_t m_Lightmaps = 0;
    uint32_t m_Stencil = 0;
};

// The strict order of the G-buffer list; -1, 0 or 1 as a comes first, ties, or b does.
int CompareDeferredObjects(const RenderObjectData& a, const RenderObjectData& b, const RenderNode* nodes,
                           bool coarseDistance);

// The jobs' entry points (data: the DeferredRenderLoop).
void SortDeferredObjectsJob(void* data);
void ClassifyDeferredObjectsJob(void* data);

// Whether the device resolves the depth buffer into a texture for the deferred path.
bool DeviceResolvesDeferredDepth(GfxDeviceRenderer renderer);
// Makes "Deferred Depth" (slot 5) and has the device resolve the current depth into it.
void ResolveDeferredDepth(GfxDevice& device, RenderLoop& loop, DepthBufferFormat depthFormat,
                          RenderTexture*& outTexture, bool& outResolved);
void RenderDeferredFinalPass(DeferredRenderLoop& loop, RenderTexture* cameraTarget, RenderTexture* lightBuffer);
// "Camera DepthNormals" from the G-buffer (slot 4); null without its shader.
RenderTexture* CombineDepthNormals(RenderLoopContext& context);
void RenderForwardObjectsDepth(RenderLoopContext& context, RenderTexture* cameraTarget,
                               const dynamic_array<RenderObjectData>& forwardList, RenderSurfaceHandle color,
                               RenderSurfaceHandle depth, int width, int height, bool depthTextureRequested);

// The shadow fade, shadow data and ambient values both deferred loops set before their
// passes; answers the shadow data for the light pass.
Vector4f SetDeferredShadowFadeAndAmbient(GfxDevice& device, const Camera& camera, const CullingResults& results);

// The deferred shading path. False when the path cannot run (no deferred-shading material): then
// nothing was drawn and the caller draws the opaque objects on the forward path instead.
bool DoDeferredShadingLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
                           dynamic_array<RenderObjectData>& forwardList, CullingResults& results,
                           RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthResolved);

// Makes (or re-targets) the deferred-shading material of the graphics settings' built-in shader
// kind 0; false when there is none (no shader, or fewer than 2 passes): the path cannot draw.
bool PrepareDeferredShadingMaterial();

// The deferred-shading material (shared with the light pass), the combine material and the light
// pass's meshes and cookie are kept until graphics shut down (GraphicsSettings::CleanupClass);
// tests that swap shaders drop them here.
void ReleaseDeferredShadingMaterials();
