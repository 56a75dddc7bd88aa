#pragma once
// The forward render loop: one list of RenderObjectData (a camera's opaque or transparent list,
// or what a deferred path leaves over), also for vertex-lit cameras. It picks each object's
// sub-shader and passes, builds its light block, sorts the passes on one job and draws them on
// render jobs through GfxDevice::ExecuteRenderJobs (in parallel with graphics jobs on, else one
// job on the calling thread), with the callback nodes of the node queue drawn between passes at
// their queue positions. Preparation runs on the main thread; render jobs only read the loop,
// the context and the node queue, each writing its own pass-context copy and device.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderObjectSorting.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Shaders/GrabPasses.h"

#include <cstdint>

class Camera;
class LightmapRenderData;
class RenderTexture;
struct CullingResults;
struct ShadowMapJob;
struct ShadowCullData;
class SharedSceneRenderData;
struct VisibleLightList;
struct RenderLoopContext;
struct RenderObjectData;
struct ShaderStateContext;
struct RenderNode;
class SubShader;
class GfxDevice;
struct VisibleLight;

// Per-object flags while an object is prepared.
enum ForwardObjectFlags : uint32_t
{
    kForwardObjectLightmapped = 1u << 0,
    kForwardObjectVertexLit = 1u << 1,
    kForwardObjectLightProbes = 1u << 2,
    kForwardObjectNoAddLights = 1u << 3,
    kForwardObjectOnlyDirectional = 1u << 4,
};

// The loop's flag word.
enum ForwardLoopFlags : uint32_t
{
    kForwardLoopShadowMapsRendered = 1u << 0,
    kForwardLoopDynamicBatching = 1u << 1,
    kForwardLoopInstancing = 1u << 2,
    kForwardLoopSoftShadows = 1u << 3,
};

inline constexpr float kShadowBoundsInf = 3.0e38f;

// A light whose shadows this pass's receivers sample, with the bounds of those receivers.
struct ShadowedLight
{
    const VisibleLight* light = nullptr;
    // What the receivers sample: the map (cached, or rendered for this pass), or the screen-space
    // texture collected from it.
    RenderTexture* texture = nullptr;
    RenderTexture* screenSpaceTexture = nullptr;
    Matrix4x4f worldToShadow;
    MinMaxAABB receiverBounds;
    const CachedShadowMap* cached = nullptr;
    ShadowMapJob* job = nullptr;
    bool ownsTexture = false;            // rendered without a camera cache: released after the pass
    bool ownsScreenSpaceTexture = false; // a stereo camera's collection: released after the pass
};

// Adds the receiver to the light's record, or a new record; a local light whose near edge along
// the view axis lies past the shadow distance is left out.
void CollectShadowedLight(const VisibleLight& light, const Matrix4x4f& worldToCamera, float shadowDistance,
                          dynamic_array<ShadowedLight>& lights, const MinMaxAABB& receiverBounds);

class ForwardShaderRenderLoop : public SharedObject
{
public:
    ForwardShaderRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects);

    // Steps 3 and 4 of the loop: the sub-shader, light block and accepted passes of every object,
    // in list order; the chosen sub-shader is written back into the caller's list.
    void PrepareObjects(int renderingPath, dynamic_array<RenderObjectData>& callerList);
    // Sorts the entries with the forward order of the pass (on the calling thread).
    void SortEntries(bool opaque, bool coarseDistance);
    void PerformRendering(JobGroupFence& sortFence, const VisibleLight* mainShadowedLight,
                          bool disableDynamicBatching, bool clearTarget, bool opaque, uint32_t restoreTargetFlags);
    void RunRenderJobs(JobGroupFence& sortFence, bool opaque, ShaderStateContext& passContext);
    // Looks each shadowed light up in the camera's cache, else prepares its map over its
    // receivers; false when the main light gets no map.
    bool SetupMainLightShadows(CullingResults& results);
    // Renders (or takes from the cache) every shadowed light's map and publishes the main
    // light's receiver constants; puts the camera's target back after.
    void RenderShadowMaps(ShaderStateContext& passContext, uint32_t restoreTargetFlags);
    void ReleaseShadowData();
    void CollectReceiverShadows(const ForwardLightsBlock& block, const RenderNode& node, const SubShader& sub,
                                bool vertexLit);
    void Release() { SharedObject::Release(); }

    const ForwardLightsBlock& GetLightsBlock(uint32_t objectIndex) const
    {
        return *reinterpret_cast<const ForwardLightsBlock*>(lightBlocks.data() + lightBlockOffsets[objectIndex]);
    }

    RenderLoopContext* context;
    const VisibleLight* mainShadowedLight = nullptr;
    const void* spotCookie = nullptr;
    const void* attenuationTexture = nullptr;
    dynamic_array<RenderObjectData> objects{kMemTempJobAlloc};
    dynamic_array<uint32_t> lightBlockOffsets{kMemTempJobAlloc};
    dynamic_array<uint8_t> lightBlocks{kMemTempJobAlloc};
    dynamic_array<ForwardPassEntry> entries{kMemTempJobAlloc};
    AABB receiverBoundsMinMax[2];
    // The main directional light's receivers, and the other shadowed lights' records.
    const VisibleLight* shadowCandidate = nullptr;
    MinMaxAABB mainReceiverBounds{Vector3f(kShadowBoundsInf, kShadowBoundsInf, kShadowBoundsInf),
                                  Vector3f(-kShadowBoundsInf, -kShadowBoundsInf, -kShadowBoundsInf)};
    ShadowedLight mainShadows;
    bool hasMainShadows = false;
    dynamic_array<ShadowedLight> additionalShadows{kMemTempJobAlloc};
    const ShadowCullData* shadowCullData = nullptr;
    // The fade values and camera far distance the receiver constants are made from.
    float shadowFadeDistance = 0.0f;
    float shadowFadeRadius = 0.0f;
    float cameraFar = 1000.0f;
    // Publishes a record's map, matrix, fade data and texel offsets for its receivers.
    void SetShadowReceiverConstants(const ShadowedLight& record, GfxDevice& device,
                                    ShaderStateContext& passContext) const;
    // Collects the directional record's map into the screen-space texture, which the record's
    // receivers then sample; null (no shadows) without a collector.
    RenderTexture* RenderForwardScreenSpaceShadows(ShadowedLight& record, const CachedShadowMap& cascades,
                                                   ShaderStateContext& passContext);
    // The record of a light other than the main one with a map, or null.
    const ShadowedLight* FindAdditionalShadows(const VisibleLight* light) const;
    int shadowProjection = 0;
    GrabTextureMap grabPasses{kMemTempJobAlloc};
    LightingEnvironment environment;
    // The lightmaps of this render, held until the loop goes (null without lightmap settings).
    LightmapRenderData* lightmaps = nullptr;
    // The camera's visible lights and the nodes' light lists (either may be null: no lights).
    const VisibleLightList* visibleLights = nullptr;
    const SharedSceneRenderData* lightLists = nullptr;
    // What the render jobs' setters start from and read per node: the reflection probes of this
    // render (the default record only, so far) and this frame's proxy-volume records.
    ReflectionProbesContext reflectionProbes;
    dynamic_array<LightProbeProxyVolumeRecord> proxyVolumeRecords{kMemTempJobAlloc};
    uint32_t flags = kForwardLoopInstancing;
    int pixelLightCount = 4;
    bool softVegetation = true;
    bool vertexLitCamera = false;
    bool useShadows = false;
    // The camera's pixel rectangle, taken on the main thread: the additive passes of local lights
    // scissor to their screen rectangles inside it.
    Rectf cameraPixelRect{0.0f, 0.0f, 0.0f, 0.0f};
    // Render nodes with a draw callback instead of materials (projectors), in node order.
    dynamic_array<int> callbackNodes{kMemTempJobAlloc};
    // The render jobs of the last RunRenderJobs (not held: each job holds the loop instead), and
    // how many there were.
    dynamic_array<RenderJobData*> jobRecords{kMemTempJobAlloc};
    int lastJobCount = 0;

protected:
    ~ForwardShaderRenderLoop() override;
};

// Shadows serve only an opaque pass of a camera with shadows enabled that is not vertex-lit; the
// transparent pass never receives them.
bool ForwardPassUsesShadows(bool opaque, const Camera& camera, int renderingPath);

void DoForwardRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                         CullingResults& results, bool opaque, bool disableDynamicBatching, bool clearTarget,
                         uint32_t restoreTargetFlags);
