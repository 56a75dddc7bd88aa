/*
 * Draws a camera's opaque objects through the deferred path: surface data goes into four G-buffer
 * targets, then reflections and lights are applied, then a final pass produces the camera image.
 * DoDeferredShadingLoop drives the frame around a reference-counted DeferredRenderLoop, which the
 * sort, classification and G-buffer jobs share. The order is fixed by fences: sorting comes first,
 * classification reads the sorted array, and the G-buffer jobs read the flags that classification
 * wrote. Objects that cannot go deferred end up in the caller's forward list. With HDR the fourth
 * target is the camera target itself, so the final pass is skipped and its camera events still
 * run.
 */
#include "Runtime/Rendering/DeferredShadingLoop.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/DeferredLights.h"
#include "Runtime/Rendering/DeferredReflections.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Rendering/RenderNodeStateSetters.h"
#include "Runtime/Rendering/RenderObjectSorting.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/ShadowCasterCulling.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/ShadowMapRendering.h"
#include "Runtime/Rendering/VisibleLights.h"
#include "Runtime/Shaders/ImageFilters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
constexpr int kLightmappingMixed = 1;
constexpr uint32_t kDeferredBuiltinMaterialHideFlags = 61;
constexpr uint8_t kCompareAlways = 8;
constexpr uint8_t kStencilOpKeep = 0;
constexpr uint8_t kStencilOpReplace = 2;

// The deferred-shading material itself is the light pass's (GetDeferredLightingMaterial): one for
// the lights and the final pass.
Material* s_CombineDepthNormalsMaterial = nullptr;
// Kept beside the pointer because a pointer cannot tell a live material from a destroyed one;
// ReleaseDeferredShadingMaterials looks this ID up before it destroys anything.
InstanceID s_CombineDepthNormalsMaterialID = 0;

// Prefers the calling thread's current device, so the same helper serves render jobs and the main
// path; a thread without one gets the main device.
GfxDevice& DeferredDevice()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? *device : GetMainGfxDevice();
}

FastPropertyName DeferredPropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// The buffers flatten the renderers they draw into the camera-event queue, then run.
void RunDeferredCameraEvent(RenderLoopContext& context, CameraEvent event, ShaderStateContext& state)
{
    const std::vector<RenderingCommandBuffer*>& buffers = context.camera->GetCommandBuffers().Get(event);
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Prepare(state, *context.commandBufferNodeQueue);
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Execute(state, *context.commandBufferNodeQueue);
}

// Copies the bytes instead of casting the pointer, which would break the aliasing rules. For
// example 1.0f gives 0x3F800000.
uint32_t DeferredFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Packs both lightmap indices into one word so that sorting and pass changes compare them in a
// single step. Indices 3 and 5 give 0x00050003, so the first index sits in the low half.
uint32_t DeferredLightmapIndices(const RenderNode& node)
{
    return uint32_t(node.rendererData.lightmapIndex[0]) | (uint32_t(node.rendererData.lightmapIndex[1]) << 16);
}

// The sub-shader the object is drawn deferred with: its own, else the shader's deferred one.
int DeferredSubShaderOf(const RenderObjectData& object)
{
    // A result of -1 means the object has no deferred sub-shader. ClassifyDeferredObjectsJob sends
    // such objects to the forward list and RenderGBufferJob skips them, so both must ask this same
    // function or an object could be drawn twice or not at all.
    if (object.subShaderIndex != -1)
        return object.subShaderIndex;
    const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->GetRenderPathSubShader(kRenderPathDeferred) : -1;
}

// Writes the marks without testing what is there, and only where the depth test passes as well. A
// hidden fragment keeps the old value, so a pixel ends up with the marks of the surface last
// written to it. The write mask leaves bits outside kDeferredStencilWriteMask as they were.
StencilStateDesc GBufferStencilDesc()
{
    StencilStateDesc desc;
    desc.stencilEnable = 1;
    desc.readMask = 0xFF;
    desc.writeMask = kDeferredStencilWriteMask;
    desc.stencilFuncFront = desc.stencilFuncBack = kCompareAlways;
    desc.stencilPassOpFront = desc.stencilPassOpBack = kStencilOpReplace;
    desc.stencilFailOpFront = desc.stencilFailOpBack = kStencilOpKeep;
    desc.stencilZFailOpFront = desc.stencilZFailOpBack = kStencilOpKeep;
    return desc;
}

// Takes a colour-only temporary from the pool, since the G-buffer shares the camera's depth
// surface. An empty camera rectangle still yields a 1 by 1 target. The result is null when there
// is no pool or the pool has nothing to give, and callers have to cope with that.
RenderTexture* GetGBufferTarget(const RectInt& size, RenderTextureFormat format, int readWrite)
{
    TempBufferManager* pool = GetTempBufferManager();
    if (pool == nullptr)
        return nullptr;
    TempBufferDesc desc;
    desc.width = std::max(1, size.width);
    desc.height = std::max(1, size.height);
    desc.depthFormat = kDepthFormatNone;
    desc.colorFormat = format;
    desc.readWrite = readWrite;
    desc.antiAliasing = 1;
    RenderTexture* texture = pool->GetTempBuffer(desc);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred GBuffer");
    texture->SetFilterMode(0);
    return texture;
}

// Holds one slice of the object list for a render job. The job owns a reference to the loop, taken
// by RenderGBuffer before the pointer is stored and dropped in the destructor, so the loop
// outlives a job that the device runs late.
struct GBufferJob final : public RenderJobData
{
    GBufferJob() : RenderJobData(kMemTempJobAlloc) {}
    ~GBufferJob() override
    {
        if (loop != nullptr)
            loop->Release();
    }
    DeferredRenderLoop* loop = nullptr;
    // A private copy of the shader state: keyword changes made while drawing this slice do not
    // reach the other jobs or the global state.
    ShaderStateContext passContext;
    const DeviceStencilState* stencil = nullptr;
    // Half-open range into the loop's indices: begin is drawn and end is not, so neighbouring jobs
    // share a boundary without drawing an object twice.
    int begin = 0;
    int end = 0;
    bool mainLightMixed = false;
};

// Walks its slice in sorted order and hands nodes to the batcher, applying a pass only when
// DeferredPassRun reports a change. It reads the object flags and the sorted array without
// locking, which holds because the jobs are started behind the classification fence.
void RenderGBufferJob(RenderJobData* base, void*)
{
    auto& job = *static_cast<GBufferJob*>(base);
    const DeferredRenderLoop& loop = *job.loop;
    GfxDevice& device = job.device != nullptr ? *job.device : DeferredDevice();
    ScopedRenderJobDevice jobDevice(device);
    RenderNodeQueue& queue = *loop.context->nodeQueue;
    ShaderStateContext& passContext = job.passContext;
    BatchRenderer batcher(passContext, queue, (loop.flags & kDeferredLoopDynamicBatching) != 0, true);
    LightmapSTSetter lightmapST;
    lightmapST.Init(batcher, device);
    LODFadeSetter lodFade;
    lodFade.Init(batcher, device);
    ProbeVolumeSetter probeVolume;
    probeVolume.Init(batcher, device);
    SHSetter sh;
    sh.Init(batcher, device);
    const bool reflectionsDeferred = (loop.flags & kDeferredLoopReflections) != 0;
    // With deferred reflections the objects get theirs from that pass only: they sample black here.
    const ReflectionProbeSampleData initial =
        reflectionsDeferred ? BuildDefaultReflectionProbeSampleData(GetBlackCubeTextureID().m_ID)
                            : loop.reflectionProbes.defaultSampleData;
    ReflectionProbeRunState reflectionProbes(batcher, initial);
    ReflectionProbeSampleData probeRecord;
    SphericalHarmonicsL2 ambient;
    // The ambient probe is copied byte for byte into another type, so the sizes must agree;
    // changing either layout stops the build here instead of reading past the end.
    static_assert(sizeof(ambient) == sizeof(loop.environment.ambientProbe));
    std::memcpy(static_cast<void*>(&ambient), loop.environment.ambientProbe, sizeof(ambient));
    const bool lightProbesPresent = (loop.environment.flags & LightingEnvironment::kLightProbesPresent) != 0;

    DeferredPassRun run;
    for (int i = job.begin; i < job.end; ++i)
    {
        const int k = loop.indices[size_t(i)];
        // Already in the forward list because of a mixed main light; drawing it here too would
        // render it twice.
        if ((loop.objectFlags[size_t(k)] & kDeferredObjectDrawnForward) != 0)
            continue;
        const RenderObjectData& object = loop.objects[size_t(k)];
        const int subShader = DeferredSubShaderOf(object);
        const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        // Covers objects without a shader or a deferred sub-shader, and also an explicit
        // sub-shader index beyond what the runtime shader holds, which would otherwise index out
        // of range below.
        if (subShader < 0 || runtime == nullptr || subShader >= runtime->GetSubShaderCount())
            continue;
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        // The slot is checked against the node's material count first, so a node with fewer
        // materials than the object's slot is skipped, as is a slot whose shared data is null.
        auto* material = node.materials != nullptr && object.materialSlot < node.materialCount
                             ? const_cast<SharedMaterialData*>(static_cast<const SharedMaterialData*>(
                                   node.materials[object.materialSlot].sharedMaterialData))
                             : nullptr;
        if (material == nullptr)
            continue;

        const bool probeLit = IsDeferredObjectProbeLit(node, loop.environment);
        lightmapST.Set(node);
        lodFade.Set(node.lodFade);
        if (lightProbesPresent)
            probeVolume.SetNode(loop.proxyVolumeRecords, node.lightProbeProxyVolumeIndex);
        SetNodeProbeLighting(sh, ambient, node, probeLit, &loop.environment);
        // Per-object probes are set up only when no deferred reflection pass follows. Otherwise
        // the black default chosen above stays in place for the whole slice.
        if (!reflectionsDeferred)
        {
            GetRenderNodeReflectionProbeData(loop.reflectionProbes, node, loop.reflectionProbes.defaultSampleData,
                                             probeRecord);
            ApplyReflectionProbes(reflectionProbes, probeRecord);
        }

        // Flags are stored by position in the sorted array, the same k that selects the object, so
        // they mean nothing if the array is reordered after classification.
        const bool inside = (loop.objectFlags[size_t(k)] & kDeferredObjectInsideShadowDistance) != 0;
        const DeferredDrawKey key = MakeDeferredDrawKey(node, subShader, probeLit, inside, loop.layerStencil);

        const SubShader& sub = runtime->GetSubShader(subShader);
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            ShaderPass* pass = sub.GetPass(p);
            // One object is queued once per deferred pass of its sub-shader. With two such passes,
            // A and B, the sequence is A, B, A, B, so every step changes the pass and the batch is
            // broken each time.
            if (pass == nullptr || pass->GetLightMode() != kPassDeferred)
                continue;
            if (run.NeedsPass(material, object.shader, pass, key, batcher, node))
            {
                // Nodes queued so far belong to the previous pass and must be drawn before any
                // state changes. The keywords come next because ApplyPass receives the same
                // context, and the stencil state comes last so that the pass cannot replace it.
                batcher.Flush();
                SetLODFadeKeywords(passContext, key.fadeMode);
                SetMirroredTransformSign(device, key.mirrored);
                SetupNodeLightmaps(loop.lightmaps, node, passContext, device);
                batcher.ApplyPass(passContext, *material, object.shader, pass, p, key.nodeFlags, false, nullptr);
                // After the pass, whose own stencil settings only recorded their reference.
                device.SetStencilState(job.stencil,
                                       int((key.stencilRef | uint32_t(device.GetCurrentPassIndex())) & 0xFFu));
            }
            batcher.Add(object.nodeIndex, object.subMeshIndex);
        }
    }
    // The last batch has no later change to push it out, so without this flush the end of the
    // slice would not be drawn.
    batcher.Flush();
    passContext.keywords.Disable(kKeywordInstancingOn);
}

// Adapts the three-way comparison to the less-than form that IntroSort takes. It holds raw
// pointers, so neither array may be reallocated while a sort is using it.
struct DeferredSortLess
{
    const RenderObjectData* objects;
    const RenderNode* nodes;
    bool coarse;
    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const
    {
        return CompareDeferredObjects(a, b, nodes, coarse) < 0;
    }
};

bool DeviceHasDepthTexture()
{
    return GetGraphicsCaps().hasDepthTexture;
}
} // namespace

// Copies the opaque list, so sorting leaves the caller's order alone, but keeps the forward list
// by address: that list must stay alive until classification has finished. The context gets a
// reference because jobs can hold the loop beyond the call that made it.
DeferredRenderLoop::DeferredRenderLoop(RenderLoopContext& ctx, const dynamic_array<RenderObjectData>& opaque,
                                       dynamic_array<RenderObjectData>& forward)
    : SharedObject(kMemTempJobAlloc), context(&ctx), forwardList(&forward)
{
    ctx.AddRef();
    objects.assign(opaque.begin(), opaque.end());
    // Filled in full by the loop that follows. The indices stay in identity order, so index i
    // names the i-th object after sorting.
    indices.resize_uninitialized(opaque.size());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = int(i);
    objectFlags.resize_initialized(opaque.size(), 0);
    const float inf = std::numeric_limits<float>::infinity();
    // An inverted box is the empty value: encapsulating the first receiver replaces both corners.
    // DoDeferredShadingLoop recognises a frame without receivers by these infinities.
    receiverBounds = MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

// Lightmap data is optional and was acquired from the lightmap settings, so it is released only if
// present; the context reference balances the one taken in the constructor.
DeferredRenderLoop::~DeferredRenderLoop()
{
    if (lightmaps != nullptr)
        lightmaps->Release();
    context->Release();
}

bool IsDeferredObjectLightmapped(const RenderNode& node)
{
    return node.rendererData.lightmapIndex[0] < kFirstNoLightmapIndex;
}

// Needs both lightmap indices to be at or above kFirstNoLightmapIndex - 1, and then either a light
// probe usage with tetrahedra in the scene or a fixed tetrahedron with probes present. An index
// equal to that lower limit still counts as lightmapped in IsDeferredObjectLightmapped, so the two
// answers can both be true for one node.
bool IsDeferredObjectProbeLit(const RenderNode& node, const LightingEnvironment& environment)
{
    const uint32_t flags = node.rendererData.rendererFlags;
    const uint32_t usage = (flags & kRendererLightProbeMask) >> kRendererLightProbeShift;
    const bool fixed = (flags & kRendererFixedLightProbeTet) != 0;
    const bool present = (environment.flags & LightingEnvironment::kLightProbesPresent) != 0;
    const bool tetrahedra = (environment.flags & LightingEnvironment::kLightProbesWithTetrahedra) != 0;
    return node.rendererData.lightmapIndex[0] >= kFirstNoLightmapIndex - 1 &&
           node.rendererData.lightmapIndex[1] >= kFirstNoLightmapIndex - 1 &&
           ((usage != 0 && tetrahedra) || (fixed && present));
}

// Builds the stencil marks that later passes read for each pixel: geometry is present, no baked or
// probe lighting, beyond the shadow distance, and the layer's own bit. The caller supplies the
// probe and distance answers so that they are worked out once per object.
uint32_t GetGBufferStencilRef(const RenderNode& node, bool probeLit, bool insideShadowDistance,
                              const LayerStencilMap& layerStencil)
{
    uint32_t ref = kDeferredStencilGeometry;
    if (!IsDeferredObjectLightmapped(node) && !probeLit)
        ref |= kDeferredStencilNotLightmappedOrProbeLit;
    if (!insideShadowDistance)
        ref |= kDeferredStencilBeyondShadowDistance;
    // The range check guards both the array lookup and layers outside 0 to 31. A negative entry
    // means the map assigned the layer no bit, and such layers add nothing to the mark.
    if (node.layer >= 0 && node.layer < 32 && layerStencil.stencilBit[node.layer] >= 0)
        ref |= 1u << layerStencil.stencilBit[node.layer];
    return ref;
}

// Collects what must match for two neighbouring objects to share one pass setup. Anything per
// object that affects the pass, its keywords or the stencil has to be part of this key, or
// NeedsPass would let an object be drawn with its neighbour's state.
DeferredDrawKey MakeDeferredDrawKey(const RenderNode& node, int subShader, bool probeLit, bool insideShadowDistance,
                                    const LayerStencilMap& layerStencil)
{
    DeferredDrawKey key;
    key.stencilRef = GetGBufferStencilRef(node, probeLit, insideShadowDistance, layerStencil);
    key.mirrored = (node.rendererData.transformType & kTransformMirror) != 0;
    key.fadeMode = GetLODFadeKeywordMode(node.lodFade);
    // The sub-shader takes bits 0 to 14, mirroring bit 15 and the fade mode the bits from 16 up.
    // The added one turns a mode of -1 into 0. Sub-shader 2, mirrored, fade mode 0 gives 0x2 +
    // 0x8000 + 0x10000 = 0x18002.
    key.word = (uint32_t(subShader) & 0x7FFFu) | ((key.mirrored ? 1u : 0u) << 15) |
               (uint32_t(key.fadeMode + 1) << 16);
    key.lightmaps = DeferredLightmapIndices(node);
    key.nodeFlags = node.batchingFlags;
    // Takes the instancing bit away from lightmapped and probe-lit nodes. The reduced flags, not
    // the node's own, go to both CanBatch and ApplyPass, so the two agree on how the node may be
    // drawn.
    if (IsDeferredObjectLightmapped(node) || probeLit)
        key.nodeFlags &= ~uint32_t(kRenderNodeBatchInstanced);
    return key;
}

// Compares an object with the one last accepted and remembers the new state when they differ. A
// true result obliges the caller to flush and apply the pass, because the next call assumes that
// this was done.
bool DeferredPassRun::NeedsPass(const SharedObject* material, const Shader* shader, const ShaderPass* pass,
                                const DeferredDrawKey& key, BatchRenderer& batcher, const RenderNode& node)
{
    // The first call counts as a change since there is nothing to compare with. CanBatch stands
    // last, so the batcher is asked only about nodes whose whole key already matches.
    const bool needs = !m_HasPrevious || material != m_Material || shader != m_Shader || pass != m_Pass ||
                       key.word != m_Word || key.lightmaps != m_Lightmaps || key.stencilRef != m_Stencil ||
                       !batcher.CanBatch(node, key.nodeFlags);
    if (needs)
    {
        m_HasPrevious = true;
        m_Material = material;
        m_Shader = shader;
        m_Pass = pass;
        m_Word = key.word;
        m_Lightmaps = key.lightmaps;
        m_Stencil = key.stencilRef;
    }
    return needs;
}

// Orders objects so that those sharing state become neighbours, with earlier keys outweighing
// later ones. A zero result means that no key tells the two apart; IntroSort is not stable, so
// such objects may end up in either order.
int CompareDeferredObjects(const RenderObjectData& a, const RenderObjectData& b, const RenderNode* nodes,
                           bool coarseDistance)
{
// Returns from the enclosing function at the first difference and falls through on a tie. The
// operands are evaluated twice, so they must have no side effects. The do-while form lets it stand
// as a single statement under an if without braces.
#define DEFERRED_ORDER_BY(x, y)                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if ((x) != (y))                                                                                                \
            return (x) < (y) ? -1 : 1;                                                                                 \
    } while (0)
    const RenderNode& na = nodes[a.nodeIndex];
    const RenderNode& nb = nodes[b.nodeIndex];
    DEFERRED_ORDER_BY(uint32_t(na.rendererData.sortingKey), uint32_t(nb.rendererData.sortingKey));
    DEFERRED_ORDER_BY(a.renderQueue, b.renderQueue);
    if (const int s = CompareStaticBatches(na, a, nb, b))
        return s;
    // Keeps the sign and the top seven exponent bits, so each bucket spans a factor of four: 2.0
    // is 0x40000000 and 7.9 still begins with 0x40, while 8.0 begins with 0x41. Within a bucket
    // the lightmap and material keys decide, which groups state at the cost of exact distance
    // order.
    if (coarseDistance)
        DEFERRED_ORDER_BY(DeferredFloatBits(a.distance) >> 24, DeferredFloatBits(b.distance) >> 24);
    DEFERRED_ORDER_BY(DeferredLightmapIndices(na), DeferredLightmapIndices(nb));
    DEFERRED_ORDER_BY(a.materialInstanceID, b.materialInstanceID);
    // The operands are swapped here and in the distance key, so the larger value comes first.
    DEFERRED_ORDER_BY(b.meshWord, a.meshWord);
    DEFERRED_ORDER_BY(b.distance, a.distance);
    return 0;
#undef DEFERRED_ORDER_BY
}

// Sorts the loop's own copy. The node array is fetched as a raw pointer, so the queue must not
// grow until this job is done.
void SortDeferredObjectsJob(void* data)
{
    DeferredRenderLoop& loop = *static_cast<DeferredRenderLoop*>(data);
    DeferredSortLess less{loop.objects.data(), loop.context->nodeQueue->GetNodes().data(), loop.coarseDistance};
    IntroSort(loop.objects.begin(), loop.objects.end(), less);
}

// Marks objects inside the shadow distance, grows the box around shadow receivers and moves
// objects that need forward rendering into the forward list. It runs as a single job after the
// sort, so it writes the list, flags and bounds without locks, and the list keeps the sorted
// order. Other threads must wait for its fence before touching any of them.
void ClassifyDeferredObjectsJob(void* data)
{
    DeferredRenderLoop& loop = *static_cast<DeferredRenderLoop*>(data);
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    const float* m = loop.context->worldToCamera.m_Data;
    // These elements form the third row of the column-major view matrix, the view depth axis in
    // world space. Absolute values turn a box's extents into its half-length along that axis.
    const Vector3f axis(std::abs(m[2]), std::abs(m[6]), std::abs(m[10]));
    const float shadowDistance = loop.shadowDistance;
    for (size_t i = 0; i < loop.indices.size(); ++i)
    {
        const int k = loop.indices[i];
        const RenderObjectData& object = loop.objects[size_t(k)];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const AABB& bounds = node.rendererData.worldAABB;
        const float d = object.viewDepth;
        const float reach = axis.x * bounds.m_Extent.x + axis.y * bounds.m_Extent.y + axis.z * bounds.m_Extent.z;
        // An object is beyond only when its nearest point is. With a shadow distance of 50, a
        // centre at depth 53 and a reach of 2 the near side lies at 51, so it is beyond; with a
        // reach of 4 it lies at 49 and the object counts as inside.
        const bool beyond = d > shadowDistance && shadowDistance < d - reach;
        bool received = false;
        // Sets received only for renderers that accept shadows, so a later test of that variable
        // covers both the renderer flag and the bounds having grown.
        const auto receive = [&]
        {
            if ((node.rendererData.rendererFlags & kRendererReceiveShadows) == 0)
                return;
            loop.receiverBounds.Encapsulate(MinMaxAABB(bounds));
            received = true;
        };
        if (!beyond)
        {
            loop.objectFlags[size_t(k)] |= kDeferredObjectInsideShadowDistance;
            receive();
        }
        // No flag is needed for these: RenderGBufferJob works out the same -1 and skips the object
        // by itself.
        if (DeferredSubShaderOf(object) == -1)
        {
            loop.forwardList->push_back(object);
            if (received)
                loop.forwardObjectsReceiveShadows = true;
            continue;
        }
        // With a mixed main light, objects with baked or probe lighting go forward even though
        // their shader has a deferred sub-shader. The drawn-forward flag is what keeps the
        // G-buffer jobs from drawing them as well.
        if (loop.mainLightMixed && (IsDeferredObjectLightmapped(node) || IsDeferredObjectProbeLit(node, loop.environment)))
        {
            // An object beyond the shadow distance has not been added to the receiver box yet, and
            // this adds it all the same. For one that was already tried and refuses shadows the
            // second call changes nothing.
            if (!received)
                receive();
            if (received)
                loop.forwardObjectsReceiveShadows = true;
            loop.forwardList->push_back(object);
            loop.objectFlags[size_t(k)] |= kDeferredObjectDrawnForward;
        }
    }
}

// Sets up the four targets, clears them, and splits the sorted objects into render jobs. The
// targets array is filled for the caller, with entries left null when a temporary could not be
// obtained. The camera's own depth surface is used throughout, so later passes can test against
// the depth and stencil written here.
void DeferredRenderLoop::RenderGBuffer(RenderTexture* cameraTarget, RenderTexture* targets[kGBufferTargetCount],
                                       bool hdr, const JobGroupFence& classifyFence)
{
    GfxDevice& device = DeferredDevice();
    Camera& camera = *context->camera;
    ShaderStateContext& state = *GetGlobalShaderState();
    device.SetFrontFaceFlipped(false);
    const DeviceStencilState* stencil = device.CreateStencilState(GBufferStencilDesc());

    const RectInt size = camera.GetPixelRectInt();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Targets 2 and 3 fall back to RGBA8 on devices without the 10-bit format, trading precision
    // for support.
    const RenderTextureFormat wideFormat =
        caps.supportsRenderTextureFormat[kRTFormatRGB10A2] ? kRTFormatRGB10A2 : kRTFormatRGBA8;
    targets[0] = GetGBufferTarget(size, kRTFormatRGBA8, 0);
    targets[1] = GetGBufferTarget(size, kRTFormatRGBA8, 0);
    targets[2] = GetGBufferTarget(size, wideFormat, 1);
    targets[3] = hdr ? cameraTarget : GetGBufferTarget(size, wideFormat, 1);
    RenderLoop& owner = *context->owner;
    // With HDR the fourth slot is left empty, as that entry is the camera target and not a pooled
    // temporary.
    for (int t = 0; t < kGBufferTargetCount; ++t)
        owner.SetBuiltinTexture(kBuiltinSlotGBuffer0 + t, hdr && t == 3 ? nullptr : targets[t]);

    // The camera target doubles as the light target here, so its background must be in place
    // before geometry adds to it.
    if (hdr)
    {
        RenderTexture::SetActive(cameraTarget);
        camera.Clear(false);
    }
    // A camera that does not clear keeps the depth left by earlier rendering; this one decision
    // steers both the discard flags and the clear, which must agree.
    const bool keepDepth = camera.GetClearFlags() == Camera::kDontClear;
    RenderSurfaceHandle depth =
        cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : camera.GetTargetDepthBuffer();
    // With HDR three targets are bound for the clear, since clearing a fourth would wipe the
    // background the camera has just drawn. All four are bound afterwards, this time without
    // discard flags, so the cleared contents survive.
    const int boundCount = hdr ? 3 : 4;
    RenderSurfaceHandle colors[kGBufferTargetCount];
    for (int t = 0; t < kGBufferTargetCount; ++t)
        colors[t] = targets[t] != nullptr ? targets[t]->GetColorSurface() : RenderSurfaceHandle();
    const uint32_t discard = kRTActiveDiscardColor | (keepDepth ? 0u : uint32_t(kRTActiveDiscardDepth));
    RenderTexture::SetActiveSurfaces(boundCount, colors, depth, targets, 0, -1, 0, discard);
    device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    if (hdr)
        RenderTexture::SetActiveSurfaces(kGBufferTargetCount, colors, depth, targets, 0, -1, 0, 0);

    device.SetViewMatrix(context->worldToCamera);
    RunDeferredCameraEvent(*context, kCameraEventBeforeGBuffer, state);

    const int count = int(objects.size());
    const int workers = state.graphicsJobs ? std::max(1, GetRenderJobWorkerCount()) : 1;
    // Slices hold at least 128 objects, so small lists do not scatter into tiny jobs. With 1000
    // objects and 4 workers the chunk is 1000 / 4 + 1 = 251 and the count is 1250 / 251 = 4, the
    // last slice covering 753 to 1000. With 300 objects and 8 workers the chunk is 128, which
    // gives 3 jobs.
    const int chunk = std::max(count / workers + 1, 128);
    // An empty list still makes one job over an empty range, so the submission below has at least
    // one entry.
    const int jobCount = std::max(1, (count + chunk - 1) / chunk);
    dynamic_array<RenderJobData*> jobs(kMemTempJobAlloc);
    for (int j = 0; j < jobCount; ++j)
    {
        auto* job = NIMBO_NEW(GBufferJob, kMemTempJobAlloc);
        // The reference belongs to the job, whose destructor gives it back.
        AddRef();
        job->loop = this;
        job->passContext = state;
        job->stencil = stencil;
        job->begin = std::min(j * chunk, count);
        job->end = std::min((j + 1) * chunk, count);
        job->mainLightMixed = mainLightMixed;
        jobs.push_back(job);
    }
    // The fence holds the jobs back until classification is done. Starting earlier would read
    // flags still being written and draw forward objects into the G-buffer.
    device.ExecuteRenderJobs(jobCount, &RenderGBufferJob, jobs.data(), nullptr, classifyFence);
    RunDeferredCameraEvent(*context, kCameraEventAfterGBuffer, state);
    // A device that runs them later holds its own references.
    for (RenderJobData* job : jobs)
        job->Release();
}

// An allow-list: for any renderer not named here the depth stays unresolved, and
// DoDeferredShadingLoop publishes the camera target as the depth texture instead.
bool DeviceResolvesDeferredDepth(GfxDeviceRenderer renderer)
{
    // 14 is kept though no device of that number exists here.
    switch (int(renderer))
    {
    case kGfxRendererD3D11:
    case kGfxRendererOpenGLES3x:
    case 14:
    case kGfxRendererOpenGLCore:
    case kGfxRendererD3D12:
        return true;
    default:
        // Direct3D 9 resolves only through its RESZ surface, which no device of this build offers.
        return false;
    }
}

// Copies the scene depth into a pooled texture that shaders can sample. Both outputs are reset
// first, so each early return reads as not resolved. The resolve call names only the destination,
// so the target setup made by the caller beforehand matters.
void ResolveDeferredDepth(GfxDevice& device, RenderLoop& loop, DepthBufferFormat depthFormat,
                          RenderTexture*& outTexture, bool& outResolved)
{
    outTexture = nullptr;
    outResolved = false;
    TempBufferManager* pool = GetTempBufferManager();
    if (!DeviceResolvesDeferredDepth(device.GetRenderer()) || pool == nullptr || loop.context == nullptr)
        return;
    const RectInt size = loop.context->camera->GetPixelRectInt();
    TempBufferDesc desc;
    desc.width = std::max(1, size.width);
    desc.height = std::max(1, size.height);
    desc.depthFormat = depthFormat;
    desc.colorFormat = kRTFormatDepth;
    desc.readWrite = 1;
    desc.antiAliasing = 1;
    RenderTexture* texture = pool->GetTempBuffer(desc);
    if (texture == nullptr)
        return;
    texture->SetName("Deferred Depth");
    texture->SetFilterMode(0);
    loop.SetBuiltinTexture(kBuiltinSlotDeferredDepth, texture);
    device.ResolveDepthIntoTexture(texture->GetColorSurface(), texture->GetDepthSurface());
    outTexture = texture;
    outResolved = true;
}

// Turns the accumulated light buffer into the camera image when HDR is off. It blits with pass 1
// of the lighting material, and if that material is missing the background and both camera events
// remain.
void RenderDeferredFinalPass(DeferredRenderLoop& loop, RenderTexture* cameraTarget, RenderTexture* lightBuffer)
{
    GfxDevice& device = DeferredDevice();
    ShaderStateContext& state = *GetGlobalShaderState();
    Camera& camera = *loop.context->camera;
    device.SetFrontFaceFlipped(false);
    RenderTexture::SetActive(cameraTarget);
    // Wireframe would draw the full-screen blit as mere lines, so it is switched off here and the
    // earlier setting is put back at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    static const FastPropertyName stencilNonBackground = DeferredPropertyName("_StencilNonBackground");
    static const FastPropertyName lightBufferName = DeferredPropertyName("_LightBuffer");
    state.properties.SetFloat(stencilNonBackground, 128.0f);
    // The background colour only: the depth and the stencil marks the G-buffer pass wrote are what
    // this pass tests and what the forward passes after it draw against.
    camera.Clear(true);
    SetGlobalTexture(lightBufferName.index,
                     lightBuffer != nullptr ? static_cast<Texture*>(lightBuffer) : GetWhiteTexture());
    RunDeferredCameraEvent(*loop.context, kCameraEventBeforeFinalPass, state);
    if (Material* material = GetDeferredLightingMaterial())
        ImageFilters::BlitWithMaterial(state, nullptr, cameraTarget, *material, 1, true);
    RunDeferredCameraEvent(*loop.context, kCameraEventAfterFinalPass, state);
    device.SetWireframe(wireframe);
}

// Builds one texture that holds depth and normals together, and publishes it under both the
// current and the last-camera name. The material is created on first use and reused by later
// frames. Null is returned when the shader, the pool or the temporary is missing, and in that case
// nothing is published.
RenderTexture* CombineDepthNormals(RenderLoopContext& context)
{
    if (s_CombineDepthNormalsMaterial == nullptr)
    {
        Shader* shader = FindShaderByName("Hidden/Internal-CombineDepthNormals");
        if (shader == nullptr)
            return nullptr;
        s_CombineDepthNormalsMaterial = Material::CreateMaterial(shader, kDeferredBuiltinMaterialHideFlags);
        s_CombineDepthNormalsMaterialID = GetInstanceIDSafe(s_CombineDepthNormalsMaterial);
    }
    TempBufferManager* pool = GetTempBufferManager();
    if (pool == nullptr || s_CombineDepthNormalsMaterial == nullptr)
        return nullptr;
    const RectInt size = context.camera->GetPixelRectInt();
    TempBufferDesc desc;
    desc.width = std::max(1, size.width);
    desc.height = std::max(1, size.height);
    desc.depthFormat = kDepthFormatNone;
    desc.colorFormat = kRTFormatRGBA8;
    desc.readWrite = 1;
    RenderTexture* texture = pool->GetTempBuffer(desc);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Camera DepthNormals");
    RenderTexture::SetActive(texture);
    // Pixels that the blit leaves untouched keep this clear colour, so it acts as the value for
    // background.
    DeferredDevice().Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    ShaderStateContext& state = *GetGlobalShaderState();
    ImageFilters::BlitWithMaterial(state, nullptr, texture, *s_CombineDepthNormalsMaterial, 0, true);
    context.owner->SetBuiltinTexture(kBuiltinSlotDepthNormals, texture);
    static const FastPropertyName name = DeferredPropertyName("_CameraDepthNormalsTexture");
    static const FastPropertyName lastName = DeferredPropertyName("_LastCameraDepthNormalsTexture");
    SetGlobalTexture(name.index, texture);
    SetGlobalTexture(lastName.index, texture);
    return texture;
}

// Adds forward objects to the depth that the G-buffer pass produced, so shadowing and
// depth-reading shaders also see objects that are not in the G-buffer. It has to run before
// ResolveDeferredDepth, or the resolved copy would lack them.
void RenderForwardObjectsDepth(RenderLoopContext& context, RenderTexture* cameraTarget,
                               const dynamic_array<RenderObjectData>& forwardList, RenderSurfaceHandle color,
                               RenderSurfaceHandle depth, int width, int height, bool depthTextureRequested)
{
    (void)cameraTarget;
    (void)width;
    (void)height;
    dynamic_array<RenderObjectData> kept(kMemTempAlloc);
    const RenderNodeQueue& queue = *context.nodeQueue;
    for (const RenderObjectData& object : forwardList)
    {
        // When the camera asked for a depth texture every forward object is kept. Otherwise only
        // shadow receivers with a forward sub-shader are worth the extra draw.
        if (!depthTextureRequested)
        {
            const RenderNode& node = queue.GetNode(object.nodeIndex);
            const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
            if ((node.rendererData.rendererFlags & kRendererReceiveShadows) == 0 || runtime == nullptr ||
                runtime->GetRenderPathSubShader(kRenderPathForward) == -1)
                continue;
        }
        kept.push_back(object);
    }
    // Returning before the targets change leaves the previous binding in place, so callers cannot
    // count on a particular target afterwards.
    if (kept.empty())
        return;
    // SetActiveSurfaces takes the owning texture beside each raw surface, so the owner is looked
    // up from the handle.
    RenderTexture* textures[1] = {RenderTexture::FindSurfaceOwner(color.object)};
    RenderTexture::SetActiveSurfaces(1, &color, depth, textures, 0, -1, 0, 0);
    GfxDevice& device = DeferredDevice();
    // No device of this build asks for a depth bias on these draws.
    (void)device;
    RenderObjectsIntoDepthTexture(kept, *context.sharedData, nullptr, -1, false, *GetGlobalShaderState(),
                                  context.worldToCamera);
}

bool PrepareDeferredShadingMaterial()
{
    return GetDeferredLightingMaterial() != nullptr;
}

void ReleaseDeferredShadingMaterials()
{
    // Only what still lives: at shutdown or in a test the object may already be gone.
    if (s_CombineDepthNormalsMaterial != nullptr &&
        Object::IDToPointer(s_CombineDepthNormalsMaterialID) == s_CombineDepthNormalsMaterial)
        DestroyObjectChecked(s_CombineDepthNormalsMaterial, true);
    // Clearing the pointer makes the next CombineDepthNormals call create a new material instead
    // of using one that is gone.
    s_CombineDepthNormalsMaterial = nullptr;
    s_CombineDepthNormalsMaterialID = 0;
    ReleaseDeferredLightResources();
}

// Writes the shadow fade centre, the fade factors and the ambient colour to the device's built-in
// parameters. Without shadow culling data the centre, distance and radius remain zero. The fade
// factors are also returned, because the caller needs the same values again for the light pass.
Vector4f SetDeferredShadowFadeAndAmbient(GfxDevice& device, const Camera& camera, const CullingResults& results)
{
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    Vector4f fadeCentre(0.0f, 0.0f, 0.0f, 0.0f);
    float fadeDistance = 0.0f, fadeRadius = 0.0f;
    if (results.shadowCullData != nullptr)
        GetShadowFadeCenterAndRadius(*results.shadowCullData, fadeCentre, fadeDistance, fadeRadius);
    Vector4f shadowData;
    CalculateLightShadowData(camera.GetFar(), 1.0f, fadeDistance, fadeRadius, shadowData);
    params.SetVectorParam(kShaderVecShadowFadeCenterAndType, fadeCentre);
    params.SetVectorParam(kShaderVecLightmapFade, shadowData);
    ColorRGBAf ambient(0.0f, 0.0f, 0.0f, 1.0f);
    if (const RenderSettings* renderSettings = GetRenderSettings())
        ambient = renderSettings->GetAmbientSkyColor();
    // Ambient is stored in gamma space, so in the linear colour space its three colour channels
    // are converted; alpha is passed through.
    if (GetActiveColorSpace() == 1)
        ambient = ColorRGBAf(GammaToLinearSpace(ambient.r), GammaToLinearSpace(ambient.g),
                             GammaToLinearSpace(ambient.b), ambient.a);
    params.SetVectorParam(kShaderVecAmbient, Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    return shadowData;
}

// Runs the whole deferred frame and reports through its result whether it did. On false the caller
// still has all its opaque objects to draw, and the forward list has not been touched. The texture
// outputs are reset at the start, and depthResolved tells whether depthTexture is a resolved depth
// copy.
bool DoDeferredShadingLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
                           dynamic_array<RenderObjectData>& forwardList, CullingResults& results,
                           RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthResolved)
{
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    depthResolved = false;
    ShaderStateContext* statePtr = GetGlobalShaderState();
    if (statePtr == nullptr)
        return false;
    ShaderStateContext& state = *statePtr;
    // Restored just before the successful return, so keywords set while drawing do not carry over
    // into later rendering.
    const ShaderKeywordSet savedKeywords = state.keywords;
    // Without the material the path cannot draw: the caller draws the objects forward.
    if (!PrepareDeferredShadingMaterial())
        return false;

    GfxDevice& device = DeferredDevice();
    Camera& camera = *context.camera;
    auto* loop = NIMBO_NEW(DeferredRenderLoop, kMemTempJobAlloc, context, opaque, forwardList);
    // The sort job reads this value, so it must be set before that job is submitted. The fields
    // filled in after the submission are ones the sort does not touch.
    loop->coarseDistance = UseCoarseDistanceSort(camera.GetOpaqueSortMode(), GetGraphicsCaps().gles.isPowerVR);
    loop->shadowDistance = results.shadowCullData != nullptr ? results.shadowCullData->shadowDistance : 0.0f;
    JobGroupFence sorted;
    SubmitJob(sorted, &SortDeferredObjectsJob, loop);

    loop->environment.Set();
    if (LightmapSettings* lightmapSettings = GetLightmapSettings())
    {
        loop->lightmaps = lightmapSettings->AcquireRenderData();
        SetLightmapDecodeValues(lightmapSettings->GetLightmapDecodeValues(),
                                LightmapSettings::GetRealtimeLightmapDecodeValues());
    }
    const VisibleLightList& lights = results.visibleLights;
    if (lights.hasMainLight && !lights.lights.empty())
    {
        // The main light, when there is one, is the first in the list. Area lights do not count as
        // mixed here, whatever their lightmapping setting.
        const VisibleLight& main = lights.lights[0];
        loop->mainLightMixed = main.type != kLightArea && main.light != nullptr &&
                               main.light->lightmapping == kLightmappingMixed;
    }
    // This frame's proxy-volume records, copied so that the render jobs never see a later update.
    if (const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManagerPtr())
        loop->proxyVolumeRecords = volumes->GetRecords();
    if (const ReflectionProbes* probes = GetReflectionProbes())
        loop->reflectionProbes = probes->GetContext();
    else
    {
        const RenderSettings* renderSettings = GetRenderSettings();
        const Texture* reflection = renderSettings != nullptr ? renderSettings->GetDefaultReflection() : nullptr;
        loop->reflectionProbes.defaultSampleData = BuildDefaultReflectionProbeSampleData(
            reflection != nullptr ? reflection->GetTextureID().m_ID : GetBlackCubeTextureID().m_ID);
    }
    JobGroupFence classified;
    // The environment, shadow distance and mixed-light answer must be final by this point, since
    // classification reads them. The layer map and loop flags are set later because their first
    // readers are the G-buffer jobs.
    SubmitJobAfter(classified, &ClassifyDeferredObjectsJob, loop, sorted);

    const Vector4f shadowData = SetDeferredShadowFadeAndAmbient(device, camera, results);
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();

    // The same map is passed to RenderDeferredLights, so the bits written per layer and the bits
    // the lights test come from one assignment.
    loop->layerStencil = BuildLayerStencilMap(GetLightsExcludedLayers(lights));
    // This one flag decides both halves of reflection handling: objects sample black in the
    // G-buffer, and the separate pass runs later. Letting the halves disagree would lose
    // reflections or count them twice.
    loop->flags = PrepareDeferredReflectionsMaterial() ? uint32_t(kDeferredLoopReflections) : 0u;
    const BuildSettings* build = GetBuildSettings();
    // Missing build settings count as batching enabled. Dynamic batching is left out when graphics
    // jobs are on.
    if ((build == nullptr || build->enableDynamicBatching) && !state.graphicsJobs)
        loop->flags |= kDeferredLoopDynamicBatching;
    // While the flag is off a pass with its own stencil only records its reference, which the
    // G-buffer ORs into its marks.
    state.stencilEnabled = false;
    // The G-buffer jobs OR this recorded value into their stencil reference, so it has to start
    // without stray bits.
    device.SetCurrentPassIndex(0);

    RenderTexture* cameraTarget = camera.GetCurrentRenderTexture();
    const bool hdr = camera.IsHDRInUse();
    RenderTexture* gbuffer[kGBufferTargetCount] = {};
    loop->RenderGBuffer(cameraTarget, gbuffer, hdr, classified);
    // From here on this thread reads the receiver bounds, the forward list and the shadow flag,
    // all of which classification writes.
    WaitForFence(classified);
    WaitForFence(sorted);
    depthTexture = gbuffer[0];

    const float inf = std::numeric_limits<float>::infinity();
    MinMaxAABB& bounds = loop->receiverBounds;
    // A frame without receivers still has the infinite corners from the constructor. Otherwise the
    // box is padded slightly, so a flat receiver such as a ground plane does not leave a box of
    // zero thickness.
    const bool empty = bounds.m_Min == Vector3f(inf, inf, inf) || bounds.m_Max == Vector3f(-inf, -inf, -inf);
    if (!empty)
    {
        bounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        bounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }

    DeferredLightList lightList;
    BuildDeferredLightList(lightList, results, context.shadowMapCache, bounds);

    const bool depthTextureRequested = (camera.GetDepthTextureMode() & Camera::kDepthTexDepthBit) != 0;
    if (DeviceHasDepthTexture())
    {
        const VisibleLight* main = lightList.main.light;
        const bool shadowedDirectional = main != nullptr && main->type == kLightDirectional &&
                                         main->light != nullptr && main->light->shadows.m_Type != 0;
        // Extra depth draws are made only if something will read them: a shadowed directional main
        // light or a camera that asked for a depth texture.
        if (shadowedDirectional || depthTextureRequested)
        {
            const RenderSurfaceHandle targetDepth =
                cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : camera.GetTargetDepthBuffer();
            const RenderSurfaceHandle gbufferColor =
                gbuffer[0] != nullptr ? gbuffer[0]->GetColorSurface() : RenderSurfaceHandle();
            const RectInt size = camera.GetPixelRectInt();
            RenderForwardObjectsDepth(context, cameraTarget, forwardList, gbufferColor, targetDepth, size.width,
                                      size.height, depthTextureRequested);
            // The forward depth draws may have left the first G-buffer target bound as colour, so
            // with HDR the camera target is bound again with its own depth.
            if (hdr && cameraTarget != nullptr)
            {
                RenderSurfaceHandle color = cameraTarget->GetColorSurface();
                RenderTexture* textures[1] = {cameraTarget};
                RenderTexture::SetActiveSurfaces(1, &color, cameraTarget->GetDepthSurface(), textures, 0, -1, 0, 0);
            }
        }
    }

    RenderTexture* resolved = nullptr;
    bool didResolve = false;
    ResolveDeferredDepth(device, *context.owner,
                         cameraTarget != nullptr ? cameraTarget->GetDepthFormat() : kDepthFormat24, resolved,
                         didResolve);
    if (didResolve)
    {
        depthTexture = resolved;
        depthResolved = true;
    }

    static const FastPropertyName depthName = DeferredPropertyName("_CameraDepthTexture");
    static const FastPropertyName lastDepthName = DeferredPropertyName("_LastCameraDepthTexture");
    if (DeviceHasDepthTexture())
    {
        // Without a resolved copy the camera target itself is published, which is null for a
        // camera that has none.
        Texture* published = didResolve ? static_cast<Texture*>(resolved) : static_cast<Texture*>(cameraTarget);
        SetGlobalTexture(depthName.index, published);
        SetGlobalTexture(lastDepthName.index, published);
    }
    static const FastPropertyName gbufferNames[kGBufferTargetCount] = {
        DeferredPropertyName("_CameraGBufferTexture0"), DeferredPropertyName("_CameraGBufferTexture1"),
        DeferredPropertyName("_CameraGBufferTexture2"), DeferredPropertyName("_CameraGBufferTexture3")};
    for (int t = 0; t < kGBufferTargetCount; ++t)
        SetGlobalTexture(gbufferNames[t].index, gbuffer[t]);

    if ((loop->flags & kDeferredLoopReflections) != 0)
    {
        RenderTexture* reflections = nullptr;
        RenderDeferredReflections(*loop, cameraTarget, reflections);
        // The result goes into the fourth target, which is the light buffer, or the camera target
        // itself with HDR.
        ComposeDeferredReflections(*loop, reflections, gbuffer[3]);
    }

    // Set again so the light pass starts from this value, whatever the reflection passes left
    // there.
    params.SetVectorParam(kShaderVecLightmapFade, shadowData);
    RenderDeferredLights(context, lightList, cameraTarget, gbuffer, kGBufferTargetCount, shadowData,
                         loop->layerStencil, bounds, loop->forwardObjectsReceiveShadows);
    // Ends the record-only mode set before the G-buffer, so passes drawn from here on apply their
    // own stencil settings.
    state.stencilEnabled = true;

    // Lighting has already gone into the camera target, so there is nothing to copy. The events
    // are still raised, so command buffers attached to the final pass run in both modes.
    if (hdr)
    {
        RunDeferredCameraEvent(context, kCameraEventBeforeFinalPass, state);
        RunDeferredCameraEvent(context, kCameraEventAfterFinalPass, state);
    }
    else
        RenderDeferredFinalPass(*loop, cameraTarget, gbuffer[3]);

    if ((camera.GetDepthTextureMode() & Camera::kDepthTexDepthNormalsBit) != 0)
        depthNormalsTexture = CombineDepthNormals(context);

    RenderTexture::SetActive(cameraTarget);
    // Clears the marks left by the G-buffer for cameras that ask for it, so forward passes drawn
    // later start from a zero stencil; depth and colour are kept.
    if (camera.GetClearStencilAfterLightingPass())
        device.Clear(kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);

    device.SetViewMatrix(context.worldToCamera);
    device.SetFrontFaceFlipped(false);
    // Reads the vector back so that only w changes and the other three components keep their
    // values.
    Vector4f worldParams = params.GetVectorParam(kShaderVecWorldTransformParams);
    worldParams.w = 1.0f;
    params.SetVectorParam(kShaderVecWorldTransformParams, worldParams);
    ReleaseDeferredLightList(lightList);
    // Drops the creating reference. G-buffer jobs that are still pending hold their own, so the
    // loop is destroyed with the last of them.
    loop->Release();
    state.keywords = savedKeywords;
    return true;
}
