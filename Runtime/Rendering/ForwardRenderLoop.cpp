/*
 * Draws one camera's objects in forward passes: each object gets a light block and a set of pass
 * entries, the entries are sorted, and render jobs then batch and draw them. DoForwardRenderLoop
 * drives the order: PrepareObjects fills the blocks, entries and shadow records,
 * SetupMainLightShadows finds or prepares the maps, a job sorts the entries, and PerformRendering
 * renders the maps before it hands out the draws. The ref-counted ForwardShaderRenderLoop is the
 * shared state; render jobs read it as const and hold a reference, so it outlives the call that
 * made it. Callback nodes are woven between the entries by queue position, tracked by a cursor
 * that each job must start at the right place.
 */
#include "Runtime/Rendering/ForwardRenderLoop.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/VisibleLights.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Rendering/RenderNodeStateSetters.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/ScreenSpaceShadows.h"
#include "Runtime/Rendering/ShadowCasterCulling.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/ShadowMapDrawing.h"
#include "Runtime/Rendering/ShadowMapSetup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The ranges are half-open, so 2500 is the last opaque position and 2501 the first transparent
// one. They decide which of the two passes draws a callback node; a node at 2500 is drawn by the
// opaque pass and skipped by the transparent one.
constexpr int kOpaqueQueueBegin = 0;
constexpr int kOpaqueQueueEnd = 2501;
constexpr int kTransparentQueueBegin = 2501;
constexpr int kTransparentQueueEnd = 5001; // the transparent range includes 5000
// Static lightmap indices below this value count as lightmapped, so 0xFFFE and 0xFFFF both mean
// that the object has none.
constexpr uint16_t kNoLightmap = 0xFFFE;

// Falls back to the main device when the calling thread has no current one, so callers can use the
// result without a null check.
GfxDevice* ForwardLoopDevice()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? device : &GetMainGfxDevice();
}

// Picks between the two lightmapped vertex-lit pass modes in AcceptPass. Both conditions must
// hold, so a device that reports RGBM lightmaps at shader level 20 or below still takes the plain
// variant.
bool UsesRGBMLightmaps()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.shaderCaps > 20 && caps.usesRGBMLightmaps;
}

// Whether the pass is taken for an object, by light mode and the object's state.
bool AcceptPass(const ShaderPass& pass, uint32_t objectFlags, const ForwardLightsBlock& block, bool softVegetation,
                bool rgbm)
{
    if ((pass.GetPassFlags() & kPassFlagRequiresSoftVegetation) != 0 && !softVegetation)
        return false;
    const int mode = pass.GetLightMode();
    const bool lightmapped = (objectFlags & kForwardObjectLightmapped) != 0;
    // A vertex-lit object never takes a forward pass. Of the three vertex modes exactly one
    // matches its state: an object without a lightmap takes kPassVertex, and a lightmapped one
    // takes kPassVertexLM or kPassVertexLMRGBM depending on the device, so it is not lit twice.
    if ((objectFlags & kForwardObjectVertexLit) != 0)
    {
        switch (mode)
        {
        case kPassAlways:
            return true;
        case kPassVertex:
            return !lightmapped;
        case kPassVertexLM:
            return lightmapped && !rgbm;
        case kPassVertexLMRGBM:
            return lightmapped && rgbm;
        default:
            return false;
        }
    }
    switch (mode)
    {
    case kPassAlways:
    case kPassForwardBase:
        return true;
    case kPassForwardAdd:
        // The additive pass is drawn once per pixel light, so without such lights its entry would
        // only cost sorting and a state change.
        return block.pixelLightCount > 0;
    default:
        return false;
    }
}

// Gives null for a node without materials or a slot past its last one; RenderForwardJob skips such
// an entry.
const SharedObject* MaterialOfSlot(const RenderNode& node, int slot)
{
    return node.materials != nullptr && slot < node.materialCount ? node.materials[slot].sharedMaterialData : nullptr;
}

// The buffers flatten the renderers they draw into the queue, then run.
void RunForwardCameraEvent(Camera& camera, CameraEvent event, ShaderStateContext& state, RenderNodeQueue& queue)
{
    const std::vector<RenderingCommandBuffer*>& buffers = camera.GetCommandBuffers().Get(event);
    // All buffers are prepared before the first one executes, so the queue already holds the
    // renderers of every buffer when drawing starts.
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Prepare(state, queue);
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Execute(state, queue);
}

const VisibleLightList& EmptyVisibleLights()
{
    // One shared empty list, built on first use, for SetupForwardLightsBlock, which takes the list
    // by reference and so needs one even when the loop has no visible lights.
    static const VisibleLightList empty(kMemTempJobAlloc);
    return empty;
}

// A callback node has no render queue of its own here; its layer is compared directly with the
// objects' renderQueue values.
int QueuePositionOfCallbackNode(const RenderNode& node)
{
    return node.layer;
}

} // namespace

// Copies the object list, so the loop does not depend on the caller's array once rendering is
// under way. The reference taken on the context is given back in the destructor.
ForwardShaderRenderLoop::ForwardShaderRenderLoop(RenderLoopContext& ctx, const dynamic_array<RenderObjectData>& list)
    : SharedObject(kMemTempJobAlloc), context(&ctx)
{
    ctx.AddRef();
    objects.assign(list.begin(), list.end());
    lightBlockOffsets.reserve(list.size());
    // Room for a header and three light pointers per object. This is only an estimate: objects
    // with more lights make the buffer grow, which is why blocks are found by offset and not by a
    // stored pointer.
    lightBlocks.reserve(list.size() * (sizeof(ForwardLightsBlock) + 3 * sizeof(const VisibleLight*)));
    const float inf = std::numeric_limits<float>::infinity();
    receiverBoundsMinMax[0] = AABB(Vector3f(inf, inf, inf), Vector3f(0, 0, 0));
    receiverBoundsMinMax[1] = AABB(Vector3f(-inf, -inf, -inf), Vector3f(0, 0, 0));
    environment.Set();
    // The render keeps the lightmaps it started with, whatever the main thread changes meanwhile.
    if (LightmapSettings* settings = GetLightmapSettings())
        lightmaps = settings->AcquireRenderData();
    const RenderNodeQueue& queue = *ctx.nodeQueue;
    // Kept in node order; the cursor that walks this list stops at the first node beyond the
    // current queue and does not look past it.
    for (int n = 0; n < queue.GetNodeCount(); ++n)
        if (queue.GetNode(n).callbackNode != 0)
            callbackNodes.push_back(n);
}

// Runs when the last reference goes, which may be a render job's and not the one held by
// DoForwardRenderLoop. Lightmaps stay null when there were no settings to acquire them from.
ForwardShaderRenderLoop::~ForwardShaderRenderLoop()
{
    if (lightmaps != nullptr)
        lightmaps->Release();
    context->Release();
}

void CollectShadowedLight(const VisibleLight& light, const Matrix4x4f& worldToCamera, float shadowDistance,
                          dynamic_array<ShadowedLight>& lights, const MinMaxAABB& receiverBounds)
{
    // Records are matched by the address of the visible light, so a light must stay at one address
    // while receivers are collected. A light that already has a record only grows its bounds; the
    // distance test below is not repeated.
    for (ShadowedLight& record : lights)
        if (record.light == &light)
        {
            record.receiverBounds.Encapsulate(receiverBounds);
            return;
        }
    if (light.type != kLightDirectional)
    {
        // The camera looks down its -z axis.
        const float ahead = -worldToCamera.MultiplyPoint3(light.position).z;
        // The light is dropped only when its whole range lies beyond the shadow distance. With a
        // distance of 40 and a range of 10, a light 60 units ahead gives 50 and is dropped, while
        // one 45 units ahead gives 35 and stays. A light behind the camera has a negative value
        // and stays too. Directional lights skip the test, as their position says nothing about
        // reach.
        if (ahead - light.range > shadowDistance)
            return;
    }
    ShadowedLight record;
    record.light = &light;
    record.receiverBounds = receiverBounds;
    lights.push_back(record);
}

// Records which lights need a shadow map because this node receives from them, and widens each
// light's receiver bounds by the node's box. Vertex-lit objects add nothing, since their passes
// sample no shadow map here.
void ForwardShaderRenderLoop::CollectReceiverShadows(const ForwardLightsBlock& block, const RenderNode& node,
                                                     const SubShader& sub, bool vertexLit)
{
    if (vertexLit)
        return;
    const MinMaxAABB bounds(node.rendererData.worldAABB);
    // Without cull data the distance is zero, which keeps only the local lights whose range
    // reaches the camera's plane or that lie behind it.
    const float distance = shadowCullData != nullptr ? shadowCullData->shadowDistance : 0.0f;
    const VisibleLight* main = block.mainLight;
    if (main != nullptr && main->light != nullptr && main->light->shadows.m_Type != 0)
    {
        // The first shadow-casting main light met in object order becomes the candidate for the
        // whole loop. Objects with another main light do not replace it; their light gets a record
        // among the additional ones.
        if (shadowCandidate == nullptr)
            shadowCandidate = main;
        if (main == shadowCandidate)
            mainReceiverBounds.Encapsulate(bounds);
        else
            CollectShadowedLight(*main, context->worldToCamera, distance, additionalShadows, bounds);
    }
    // Pixel lights are drawn by the additive pass alone, so a subshader without one would never
    // sample their maps.
    if (!sub.HasForwardAddPass())
        return;
    for (int l = 0; l < block.pixelLightCount; ++l)
    {
        const VisibleLight* light = block.PixelLights()[l];
        // The candidate is left out because it is prepared through mainShadows, and a second
        // record would prepare its map twice. Lights with a null light or no shadow type are
        // dropped here, so code that uses a record can read record.light->light without a check.
        if (light == nullptr || light->light == nullptr || light->light->shadows.m_Type == 0 ||
            !light->withinShadowRange || light == shadowCandidate)
            continue;
        CollectShadowedLight(*light, context->worldToCamera, distance, additionalShadows, bounds);
    }
}

// Works through the objects in list order and gives each one its flags, a subshader, a light block
// and its pass entries. The light lists, visible lights and shadow settings must be in place
// before the call. callerList must be the list the loop was built from, because both are indexed
// by the same k.
void ForwardShaderRenderLoop::PrepareObjects(int renderingPath, dynamic_array<RenderObjectData>& callerList)
{
    vertexLitCamera = renderingPath == 0;
    // A missing hook leaves the member's own limit in force, and a negative answer counts as no
    // pixel lights. The vertex-lit path then overrides either with zero.
    if (const auto hook = GetShadowQualityHooks().pixelLightCount)
        pixelLightCount = std::max(0, hook());
    if (vertexLitCamera)
        pixelLightCount = 0;
    const RenderNodeQueue& queue = *context->nodeQueue;
    const bool rgbm = UsesRGBMLightmaps();
    const bool probesPresent = (environment.flags & LightingEnvironment::kLightProbesPresent) != 0;
    const bool probesWithTetrahedra = (environment.flags & LightingEnvironment::kLightProbesWithTetrahedra) != 0;
    const Camera& camera = *context->camera;
    for (uint32_t k = 0; k < objects.size(); ++k)
    {
        RenderObjectData& object = objects[k];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        uint32_t objectFlags = 0;
        const uint16_t staticLightmap = node.rendererData.lightmapIndex[0];
        const uint16_t dynamicLightmap = node.rendererData.lightmapIndex[1];
        if (staticLightmap < kNoLightmap)
            objectFlags |= kForwardObjectLightmapped;
        const uint32_t rendererFlags = node.rendererData.rendererFlags;
        const uint32_t probeUsage = (rendererFlags & kRendererLightProbeMask) >> kRendererLightProbeShift;
        const bool fixedProbe = (rendererFlags & kRendererFixedLightProbeTet) != 0;
        // Probe lighting needs both lightmap indices at 0xFFFD or above, and then either a probe
        // usage with tetrahedra present or a fixed tetrahedron with probes present. The flag also
        // keeps the object from being drawn instanced later.
        if (staticLightmap >= kNoLightmap - 1 && dynamicLightmap >= kNoLightmap - 1 &&
            ((probeUsage != 0 && probesWithTetrahedra) || (fixedProbe && probesPresent)))
            objectFlags |= kForwardObjectLightProbes;

        // An offset and not a pointer, because appending the following blocks may move the buffer.
        lightBlockOffsets.push_back(uint32_t(lightBlocks.size()));

        const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        int subShader = object.subShaderIndex;
        // Only an object without a chosen subshader is resolved: first for the forward path, then
        // for a vertex-lit path that depends on its lightmap. An index the caller has already set
        // is kept, and that object is not marked vertex-lit. If both lookups fail the index stays
        // -1 and the object gets no entries.
        if (subShader == -1 && runtime != nullptr)
        {
            subShader = vertexLitCamera ? -1 : runtime->GetRenderPathSubShader(kRenderPathForward);
            if (subShader == -1)
            {
                subShader = runtime->GetRenderPathSubShader((objectFlags & kForwardObjectLightmapped) != 0
                                                                ? kRenderPathVertexLitLightmaps
                                                                : kRenderPathVertexLit);
                if (subShader != -1)
                    objectFlags |= kForwardObjectVertexLit;
            }
        }
        object.subShaderIndex = int16_t(subShader);
        // The caller's list gets the resolved index as well, so both copies agree.
        callerList[k].subShaderIndex = int16_t(subShader);

        const bool drawable = runtime != nullptr && subShader >= 0 && subShader < runtime->GetSubShaderCount();
        if (drawable && (objectFlags & kForwardObjectVertexLit) == 0)
        {
            // These flags travel to SetupForwardLightsBlock in the record below, so they must be
            // settled before the block is built.
            const SubShader& sub = runtime->GetSubShader(subShader);
            if (!sub.HasForwardAddPass())
                objectFlags |= kForwardObjectNoAddLights;
            if (sub.ForwardBaseOnlyDirectional())
                objectFlags |= kForwardObjectOnlyDirectional;
        }

        // The block goes in whether or not the object is drawn, so offsets stay one per object.
        const ForwardLightIndex* nodeLights = nullptr;
        int nodeLightCount = 0;
        bool offscreen = false;
        // The table holds a node's start at its own index and its end at the next one, so the last
        // readable node needs one more element after it. Nodes past the table, such as any added
        // after it was built, get no lights.
        if (lightLists != nullptr && visibleLights != nullptr &&
            size_t(object.nodeIndex) + 1 < lightLists->forwardLightOffsets.size())
        {
            const uint32_t begin = lightLists->forwardLightOffsets[size_t(object.nodeIndex)];
            const uint32_t end = lightLists->forwardLightOffsets[size_t(object.nodeIndex) + 1];
            // The start word also carries the off-screen flag. The end word is the next node's
            // start and may carry that node's flag, so both are masked before subtracting: offsets
            // 12 and 15 give three lights beginning at 12, whatever the flags say.
            offscreen = (begin & kForwardLightsOffscreenBit) != 0;
            const uint32_t first = begin & ~kForwardLightsOffscreenBit;
            const uint32_t last = end & ~kForwardLightsOffscreenBit;
            nodeLights = lightLists->forwardLights.data() + first;
            nodeLightCount = last > first ? int(last - first) : 0;
        }
        ForwardLightsObject record;
        record.flags = objectFlags;
        record.pixelLightLimit = pixelLightCount;
        record.environment = &environment;
        if (visibleLights != nullptr)
            SetupForwardLightsBlock(lightBlocks, nodeLights, nodeLightCount, *visibleLights, node, offscreen, record);
        else
            SetupForwardLightsBlock(lightBlocks, nullptr, 0, EmptyVisibleLights(), node, false, record);
        // Taken after the append, since the buffer may just have moved. The pointer holds only
        // until the next object adds its block.
        const ForwardLightsBlock* block =
            reinterpret_cast<const ForwardLightsBlock*>(lightBlocks.data() + lightBlockOffsets.back());

        if (!drawable)
            continue;
        const SubShader& sub = runtime->GetSubShader(subShader);
        // Reached only by objects that can be drawn, so a receiver that is never rendered does not
        // stretch the shadow bounds.
        if (useShadows && (rendererFlags & kRendererReceiveShadows) != 0)
            CollectReceiverShadows(*block, node, sub, (objectFlags & kForwardObjectVertexLit) != 0);

        const size_t firstEntry = entries.size();
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            ShaderPass* pass = sub.GetPass(p);
            if (pass == nullptr || !AcceptPass(*pass, objectFlags, *block, softVegetation, rgbm))
                continue;
            // The entry packs the pass index in the low bits and the light mode above them, which
            // lets the render job read both without going back to the subshader.
            uint32_t entryFlags = uint32_t(p) | (uint32_t(pass->GetLightMode()) << kForwardLightModeShift);
            if (entries.size() == firstEntry)
                entryFlags |= kForwardFirstPass;
            if ((objectFlags & (kForwardObjectLightmapped | kForwardObjectLightProbes)) != 0)
                entryFlags |= kForwardLitByLightmapsOrProbes;
            // Only grab passes are offered to the grab map. The answer is kept in the entry, and
            // the render job passes the map on for accepted entries alone.
            if (pass->GetKind() == kShaderPassGrab && grabPasses.Prepare(*pass, camera))
                entryFlags |= kForwardGrabAccepted;
            entries.push_back({pass, k, entryFlags});
        }
        // The number of accepted passes is known only after the loop, so the flag is set in a
        // second sweep. A base and an additive pass make two entries, and both are marked.
        if (entries.size() - firstEntry >= 2)
            for (size_t e = firstEntry; e < entries.size(); ++e)
                entries[e].flags |= kForwardMultiPass;
    }
}

// Orders the entries in place on a job, so nothing may read them until the sort's fence has
// passed. The comparers reach objects and nodes through raw pointers, so neither array may be
// resized meanwhile.
void ForwardShaderRenderLoop::SortEntries(bool opaque, bool coarseDistance)
{
    ForwardSortData data;
    data.objects = objects.data();
    data.nodes = context->nodeQueue->GetNodes().data();
    data.coarseDistance = coarseDistance;
    if (opaque)
        IntroSort(entries.begin(), entries.end(), ForwardOpaqueLess{&data});
    else
        IntroSort(entries.begin(), entries.end(), ForwardTransparentLess{&data});
}

namespace
{
// One slice of the sorted entries with its own copy of the pass state, so keyword changes made
// while drawing one slice do not alter the context the next job starts from. It owns a reference
// on the loop and one on the render context, both dropped in its destructor.
struct ForwardRenderJob final : public RenderJobData
{
    ForwardRenderJob() : RenderJobData(kMemTempJobAlloc) {}
    ~ForwardRenderJob() override
    {
        if (renderContext != nullptr)
            renderContext->Release();
        if (loop != nullptr)
            loop->Release();
    }
    ForwardShaderRenderLoop* loop = nullptr;
    ShaderStateContext passContext;
    RenderLoopContext* renderContext = nullptr;
    int firstEntry = 0;
    int endEntry = 0;
    int rendererNodeCount = 0;
    // Index into the loop's callback node list.
    int firstCallbackNode = 0;
    // The highest queue reached before this slice. An entry above it makes the job draw the
    // callback nodes in between.
    int currentQueue = 0;
    int queueBegin = 0;
    int queueEnd = 0;
    bool lastJob = false;
};

// A callback node applies its own pass: instancing goes off and the loop's next entry starts a
// new state (the caller forgets the current one).
void DrawCallbackNode(RenderNodeQueue& queue, int nodeIndex, ShaderStateContext& passContext)
{
    passContext.keywords.Disable(kKeywordInstancingOn);
    const RenderNode& node = queue.GetNode(nodeIndex);
    if (node.drawCallback != nullptr)
        node.drawCallback(queue, nodeIndex, nullptr, 0);
}

// Moves the callback cursor past the nodes at or below the queue, drawing those inside the
// pass's range when draw is given.
template <typename DrawFn>
void AdvanceCallbackNodes(const ForwardShaderRenderLoop& loop, const RenderNodeQueue& queue, int& cursor,
                          int objectQueue, int queueBegin, DrawFn&& draw)
{
    const int count = int(loop.callbackNodes.size());
    // Relies on the nodes' positions not decreasing along the list. With nodes at 1000, 2000 and
    // 2450 and an object in queue 2000, the first two are passed and the cursor rests on the
    // third, so a node in the same queue as an object is drawn before it. In the transparent pass,
    // nodes below 2501 are passed without drawing because they belong to the opaque one.
    while (cursor < count)
    {
        const int nodeIndex = loop.callbackNodes[size_t(cursor)];
        const int position = QueuePositionOfCallbackNode(queue.GetNode(nodeIndex));
        if (position > objectQueue)
            break;
        if (position >= queueBegin)
            draw(nodeIndex);
        ++cursor;
    }
}

// Replays the queue changes of the sorted entries without drawing, so that each job can start in
// the middle of the list with the cursor the jobs before it would have left. It depends on the
// final entry order and so has to run after the sort and before any render job.
void ComputeCallbackNodeStartsJob(void* data)
{
    const ForwardShaderRenderLoop& loop = *static_cast<ForwardShaderRenderLoop*>(data);
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    ForwardRenderJob* const* jobs = reinterpret_cast<ForwardRenderJob* const*>(loop.jobRecords.data());
    const int jobCount = int(loop.jobRecords.size());
    int cursor = 0;
    const int queueBegin = jobs[0]->queueBegin;
    int currentQueue = queueBegin;
    int job = 0;
    for (int e = 0; e < int(loop.entries.size()); ++e)
    {
        // Recorded before this entry's own queue is looked at, so the job that opens a new queue
        // also draws the nodes leading up to it. For queues 2000, 2000, 2450, 2450 in slices of
        // two, the second job starts at queue 2000 and draws the callback nodes from 2001 to 2450
        // itself.
        if (job < jobCount && jobs[job]->firstEntry == e)
        {
            jobs[job]->firstCallbackNode = cursor;
            jobs[job]->currentQueue = currentQueue;
            ++job;
        }
        const int objectQueue = loop.objects[loop.entries[size_t(e)].objectIndex].renderQueue;
        if (objectQueue > currentQueue)
        {
            AdvanceCallbackNodes(loop, queue, cursor, objectQueue, queueBegin, [](int) {});
            currentQueue = objectQueue;
        }
    }
}

// Walks its slice and keeps adding nodes to one batch while the state stays the same; a difference
// flushes the batch and applies the new pass. Additive entries bypass the batch and draw once per
// light. Several of these may run against the same loop, so it must be treated as read-only here.
void RenderForwardJob(RenderJobData* base, void*)
{
    auto& job = *static_cast<ForwardRenderJob*>(base);
    const ForwardShaderRenderLoop& loop = *job.loop;
    GfxDevice& device = job.device != nullptr ? *job.device : *ForwardLoopDevice();
    // The batch renderer and the nodes' draws work on the thread's current device.
    ScopedRenderJobDevice jobDevice(device);
    RenderNodeQueue& queue = *job.renderContext->nodeQueue;
    const bool suppressCallbacks = job.renderContext->suppressCallbackNodes;
    ShaderStateContext& passContext = job.passContext;

    // The additive lights' screen rectangles change the scissor; it is put back at the end.
    const bool scissorWasOn = device.IsScissorEnabled();
    RectInt savedScissor;
    device.GetScissorRect(savedScissor);
    bool scissorChanged = false;
    BatchRenderer batcher(passContext, queue, (loop.flags & kForwardLoopDynamicBatching) != 0,
                          (loop.flags & kForwardLoopInstancing) != 0);
    // This job's per-node state, each value written only when it changes.
    LightmapSTSetter lightmapST;
    lightmapST.Init(batcher, device);
    LODFadeSetter lodFade;
    lodFade.Init(batcher, device);
    ReflectionProbeRunState reflectionProbes(batcher, loop.reflectionProbes.defaultSampleData);
    ProbeVolumeSetter probeVolume;
    probeVolume.Init(batcher, device);
    SHSetter sh;
    sh.Init(batcher, device);
    const bool lightProbesPresent = (loop.environment.flags & LightingEnvironment::kLightProbesPresent) != 0;

    int cursor = job.firstCallbackNode;
    int currentQueue = job.currentQueue;
    const auto drawCallback = [&](int nodeIndex) { DrawCallbackNode(queue, nodeIndex, passContext); };

    // Starts false so that the first entry always applies its state, as nothing is known about
    // what came before this slice.
    bool hasPrevious = false;
    bool previousWasAdd = false;
    const SharedObject* lastMaterial = nullptr;
    const Shader* lastShader = nullptr;
    const ShaderPass* lastPass = nullptr;
    uint32_t lastWord = 0;
    uint32_t lastLightmaps = 0;
    const ForwardLightsBlock* lastBlock = nullptr;
    bool shadowKeywordsSet = false;
    ReflectionProbeSampleData probeRecord;

    for (int e = job.firstEntry; e < job.endEntry; ++e)
    {
        const ForwardPassEntry& entry = loop.entries[size_t(e)];
        const RenderObjectData& object = loop.objects[entry.objectIndex];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const ForwardLightsBlock& block = loop.GetLightsBlock(entry.objectIndex);

        if (object.renderQueue > currentQueue)
        {
            // Batched nodes are still pending at this point and must be drawn before the callback
            // nodes that follow them in queue order.
            batcher.Flush();
            if (!suppressCallbacks)
                AdvanceCallbackNodes(loop, queue, cursor, object.renderQueue, job.queueBegin,
                                     [&](int nodeIndex)
                                     {
                                         drawCallback(nodeIndex);
                                         // The callback has applied a pass of its own, so the next
                                         // entry must apply its state again even if it matches the
                                         // last one.
                                         hasPrevious = false;
                                     });
            currentQueue = object.renderQueue;
        }

        auto* material = const_cast<SharedMaterialData*>(
            static_cast<const SharedMaterialData*>(MaterialOfSlot(node, object.materialSlot)));
        // Nothing draws without a material.
        if (material == nullptr)
            continue;
        const int lightMode = GetForwardLightMode(entry.flags);
        const int passIndex = GetForwardPassIndex(entry.flags);
        const bool mirrored = (node.rendererData.transformType & kTransformMirror) != 0;
        const LODFadeKeywordMode fadeMode = GetLODFadeKeywordMode(node.lodFade);
        const uint32_t fadeBits = fadeMode == kLODFadeKeywordsNone        ? 0u
                                  : fadeMode == kLODFadeKeywordsCrossfade ? 1u
                                                                          : 3u;
        const bool receivesMainShadows = loop.hasMainShadows && block.mainLight == loop.mainShadows.light &&
                                         (node.rendererData.rendererFlags & kRendererReceiveShadows) != 0;
        // Packs what must match for two entries to share a batch: subshader in bits 0 to 14,
        // mirroring in bit 15, fade mode in bits 16 and 17, main shadows in bit 18. Subshader 1,
        // mirrored, crossfading and shadowed gives 0x58001. A new per-object condition that
        // changes keywords or device state needs a bit here, or objects that differ in it would be
        // drawn together.
        const uint32_t word = (uint32_t(object.subShaderIndex) & 0x7FFFu) | ((mirrored ? 1u : 0u) << 15) |
                              (fadeBits << 16) | ((receivesMainShadows ? 1u : 0u) << 18);
        const uint32_t lightmaps =
            uint32_t(node.rendererData.lightmapIndex[0]) | (uint32_t(node.rendererData.lightmapIndex[1]) << 16);
        // Lightmapped and probe-lit objects carry per-node lighting and are never drawn instanced.
        uint32_t nodeFlags = node.batchingFlags;
        if ((entry.flags & kForwardLitByLightmapsOrProbes) != 0)
            nodeFlags &= ~uint32_t(kRenderNodeBatchInstanced);
        const bool isAdd = lightMode == kPassForwardAdd;
        // An additive entry leaves the state of its last light behind, so both it and the entry
        // after it start afresh. Otherwise material, shader, pass, packed word, lightmaps and
        // lights must all match, and the batcher must accept the node.
        const bool newState = !hasPrevious || isAdd || previousWasAdd || material != lastMaterial ||
                              object.shader != lastShader || entry.pass != lastPass || word != lastWord ||
                              lightmaps != lastLightmaps || lastBlock == nullptr ||
                              !LightsBlockEquals(block, *lastBlock) || !batcher.CanBatch(node, nodeFlags);
        if (newState)
        {
            // The pending nodes were collected under the old fade keywords and mirror sign, so
            // they have to be drawn before those change.
            batcher.Flush();
            hasPrevious = true;
            lastMaterial = material;
            lastShader = object.shader;
            lastPass = entry.pass;
            lastWord = word;
            lastLightmaps = lightmaps;
            lastBlock = &block;
            SetLODFadeKeywords(passContext, fadeMode);
            SetMirroredTransformSign(device, mirrored);
        }
        previousWasAdd = isAdd;

        lightmapST.Set(node);
        if (lightMode == kPassVertexLM || lightMode == kPassVertexLMRGBM)
            SetVertexLitLightmapMatrix(node, device);
        lodFade.Set(node.lodFade);
        static_assert(sizeof(sh.candidate.sh) == sizeof(block.sh));
        // Only the base pass uses the object's own harmonics; other passes get the scene's ambient
        // probe. Comparing with the last applied set avoids repeating the upload for neighbouring
        // objects with equal lighting.
        std::memcpy(sh.candidate.sh, lightMode == kPassForwardBase ? block.sh : loop.environment.ambientProbe,
                    sizeof(sh.candidate.sh));
        if (!SHEquals(sh.candidate, sh.last))
            ApplySH(sh, sh.candidate);
        if (lightProbesPresent)
            probeVolume.SetNode(loop.proxyVolumeRecords, node.lightProbeProxyVolumeIndex);
        GetRenderNodeReflectionProbeData(loop.reflectionProbes, node, loop.reflectionProbes.defaultSampleData,
                                         probeRecord);
        ApplyReflectionProbes(reflectionProbes, probeRecord);

        GrabTextureMap* grabMap =
            (entry.flags & kForwardGrabAccepted) != 0 ? const_cast<GrabTextureMap*>(&loop.grabPasses) : nullptr;
        const int subMesh = object.subMeshIndex;
        if (isAdd)
        {
            SetupNodeLightmaps(loop.lightmaps, node, passContext, device);
            // One draw per additional pixel light, never batched, each with its own shadows.
            for (int l = 0; l < block.pixelLightCount; ++l)
            {
                // The previous light may have turned shadow keywords on, and a light without a map
                // would otherwise sample that one's.
                ClearShadowKeywords(passContext.keywords);
                // Only the last light of the block is faded: three lights are drawn with 1, 1 and
                // lightFade.
                const float fade = l == block.pixelLightCount - 1 ? block.lightFade : 1.0f;
                const VisibleLight& light = *block.PixelLights()[l];
                SetupForwardAddLight(light, fade, passContext, device, &batcher);
                if ((node.rendererData.rendererFlags & kRendererReceiveShadows) != 0)
                    if (const ShadowedLight* shadowed = loop.FindAdditionalShadows(&light))
                    {
                        batcher.Flush();
                        loop.SetShadowReceiverConstants(*shadowed, device, passContext);
                        SetShadowKeywords(passContext.keywords, light.type, light.light->shadows.m_Type,
                                          loop.shadowProjection, shadowed->screenSpaceTexture != nullptr,
                                          (loop.flags & kForwardLoopSoftShadows) != 0);
                        shadowKeywordsSet = true;
                    }
                const bool local = light.type != kLightDirectional;
                if (local)
                {
                    // Limits a local light's draw to its rectangle on the screen. The scissor goes
                    // back straight after the draw, so a directional light next in the block is
                    // not clipped by it.
                    SetLightScissorRect(light, loop.cameraPixelRect, device);
                    scissorChanged = true;
                }
                batcher.ApplyPassAndDraw(passContext, *material, object.shader, entry.pass, passIndex,
                                         grabMap, object.nodeIndex, subMesh, false);
                if (local)
                    RestoreScissor(device, scissorWasOn, savedScissor);
            }
            continue;
        }
        if (newState)
        {
            SetupNodeLightmaps(loop.lightmaps, node, passContext, device);
            // A receiver of the main light samples its map.
            if (lightMode == kPassForwardBase && shadowKeywordsSet)
            {
                ClearShadowKeywords(passContext.keywords);
                shadowKeywordsSet = false;
            }
            if (lightMode == kPassForwardBase && receivesMainShadows)
            {
                loop.SetShadowReceiverConstants(loop.mainShadows, device, passContext);
                const ShadowSettings& shadows = loop.mainShadows.light->light->shadows;
                SetShadowKeywords(passContext.keywords, kLightDirectional, shadows.m_Type, loop.shadowProjection,
                                  loop.mainShadows.screenSpaceTexture != nullptr,
                                  (loop.flags & kForwardLoopSoftShadows) != 0);
                shadowKeywordsSet = true;
            }
            // Lights are set up for the base and plain vertex modes only; the lightmapped vertex
            // modes and kPassAlways go straight to the pass.
            if (lightMode == kPassForwardBase)
                SetupForwardBaseLights(block, passContext, device, &batcher);
            else if (lightMode == kPassVertex)
                SetupVertexLitLights(block.vertexLightCount, block.VertexLights(), passContext, device, &batcher,
                                     true);
            batcher.ApplyPass(passContext, *material, object.shader, entry.pass, passIndex, nodeFlags,
                              (entry.flags & kForwardMultiPass) != 0, grabMap);
        }
        // Comes after the state is applied, because the batch is drawn with whatever pass is
        // current when it is flushed.
        batcher.Add(object.nodeIndex, subMesh);
    }
    // The last batch must go out before the keywords it was collected under are switched off.
    batcher.Flush();
    passContext.keywords.Disable(kKeywordInstancingOn);
    if (shadowKeywordsSet)
        ClearShadowKeywords(passContext.keywords);
    if (scissorChanged)
        RestoreScissor(device, scissorWasOn, savedScissor);

    // Draws the callback nodes that lie after the last object. Only the last job does this, since
    // nodes before a later entry are drawn by the job that reaches it. In the transparent pass a
    // node at 3000 is drawn, while one at 2000 or 5001 is skipped. An empty pass ends up here with
    // the cursor at zero and draws all its nodes.
    if (job.lastJob && !suppressCallbacks)
    {
        const int count = int(loop.callbackNodes.size());
        for (; cursor < count; ++cursor)
        {
            const int nodeIndex = loop.callbackNodes[size_t(cursor)];
            const int position = QueuePositionOfCallbackNode(queue.GetNode(nodeIndex));
            if (position < job.queueBegin)
                continue;
            if (position < job.queueEnd)
                drawCallback(nodeIndex);
        }
    }
}
} // namespace

// Cuts the entries into slices, gives each to a job and hands them to the device behind a fence
// that covers the sort. The entries may still be unsorted when this runs, so only their number may
// be used here, not their contents.
void ForwardShaderRenderLoop::RunRenderJobs(JobGroupFence& sortFence, bool opaque, ShaderStateContext& passContext)
{
    const int queueBegin = opaque ? kOpaqueQueueBegin : kTransparentQueueBegin;
    const int queueEnd = opaque ? kOpaqueQueueEnd : kTransparentQueueEnd;
    const int count = int(entries.size());
    const int workers = GetRenderJobWorkerCount();
    const int chunk = GetForwardRenderChunkSize(count, workers, passContext.graphicsJobs);
    // At least one job, so that the callback nodes of an empty pass are still drawn.
    const int jobCount = std::max(1, GetForwardRenderJobCount(count, workers, passContext.graphicsJobs));
    jobRecords.clear();
    int rendererNodes = context->nodeQueue->GetNodeCount() - int(callbackNodes.size());
    for (int j = 0; j < jobCount; ++j)
    {
        auto* job = NIMBO_NEW(ForwardRenderJob, kMemTempJobAlloc);
        // The job's destructor releases both the context and the loop, so each job has to take its
        // own reference on the two before it stores the pointers.
        context->AddRef();
        job->renderContext = context;
        AddRef();
        job->loop = this;
        job->passContext = passContext;
        // Both ends are clamped to the count: ten entries in chunks of four give 0 to 4, 4 to 8
        // and 8 to 10. With no entries the single job covers an empty range.
        job->firstEntry = std::min(j * chunk, count);
        job->endEntry = std::min((j + 1) * chunk, count);
        job->rendererNodeCount = rendererNodes;
        job->firstCallbackNode = 0;
        job->currentQueue = queueBegin;
        job->queueBegin = queueBegin;
        job->queueEnd = queueEnd;
        job->lastJob = j == jobCount - 1;
        jobRecords.push_back(job);
    }
    // The jobs hold the loop, and the loop the records, until the last job is done.
    JobGroupFence ready = sortFence;
    JobGroupFence starts;
    // A single job starts at the first entry, so its cursor of zero is already right, and without
    // callback nodes there is no cursor to find. Otherwise the render jobs wait for the starts,
    // which in turn wait for the sort.
    if (!callbackNodes.empty() && count > 0 && jobCount > 1)
    {
        SubmitJobAfter(starts, &ComputeCallbackNodeStartsJob, this, sortFence);
        ready = starts;
    }
    ForwardLoopDevice()->ExecuteRenderJobs(jobCount, &RenderForwardJob, jobRecords.data(), nullptr, ready);
    lastJobCount = jobCount;
    ClearFence(starts);
    // A device that runs them later holds its own references.
    for (RenderJobData* job : jobRecords)
        job->Release();
}

namespace
{
// Gathers the current shadow settings; a hook or settings object that is absent leaves that field
// at its default. It is read once for preparing and again for rendering the maps.
ShadowMapQuality ForwardShadowQuality()
{
    ShadowMapQuality quality;
    const ShadowQualityHooks& hooks = GetShadowQualityHooks();
    if (hooks.shadows != nullptr)
        quality.shadows = hooks.shadows();
    if (hooks.shadowDistance != nullptr)
        quality.shadowDistance = hooks.shadowDistance();
    if (hooks.shadowProjection != nullptr)
        quality.projection = hooks.shadowProjection();
    if (hooks.shadowResolution != nullptr)
        quality.resolution = hooks.shadowResolution();
    if (const GraphicsSettings* settings = GetGraphicsSettings())
        quality.useCascades = settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps;
    return quality;
}

FastPropertyName ShadowMapTextureName()
{
    static FastPropertyName name = []
    {
        FastPropertyName n;
        n.Init("_ShadowMapTexture");
        return n;
    }();
    return name;
}

// The record's map: the cached one, or a job prepared over its receivers widened by 0.01.
void PrepareShadowedLight(ShadowedLight& record, CullingResults& results, ShadowMapCache* cache,
                          const ShadowMapQuality& quality)
{
    // Maps are cached under the instance ID of the light's owner. On a hit no job is prepared, so
    // a record has a cached map, a job, or neither, but not both.
    record.cached = cache != nullptr ? cache->Find(record.light->light->ownerInstanceID) : nullptr;
    if (record.cached != nullptr)
    {
        record.texture = record.cached->texture;
        record.worldToShadow = record.cached->worldToShadow[0];
        return;
    }
    MinMaxAABB bounds = record.receiverBounds;
    // The margin also gives a flat receiver some volume: a ground plane with no height becomes a
    // box 0.02 thick.
    bounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
    bounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    record.job = PrepareShadowMap(results, *record.light, bounds, MakeShadowMapDeviceCaps(GetGraphicsCaps()), quality,
                                  GetGraphicsCaps().usesReversedZBuffer);
}
} // namespace

// Must follow PrepareObjects, which picks the candidate and fills the records. It prepares maps
// without rendering them, and the result is true when the main light has a cached map or a job;
// RenderShadowMaps may still turn hasMainShadows off if no texture comes of it. Additional lights
// are prepared even when there is no main one.
bool ForwardShaderRenderLoop::SetupMainLightShadows(CullingResults& results)
{
    ShadowMapCache* cache = context->camera->GetShadowMapCache();
    const ShadowMapQuality quality = ForwardShadowQuality();
    hasMainShadows = false;
    if (shadowCandidate != nullptr && mainReceiverBounds.IsValid())
    {
        mainShadows.light = shadowCandidate;
        mainShadows.receiverBounds = mainReceiverBounds;
        PrepareShadowedLight(mainShadows, results, cache, quality);
        hasMainShadows = mainShadows.cached != nullptr || mainShadows.job != nullptr;
    }
    for (ShadowedLight& record : additionalShadows)
        PrepareShadowedLight(record, results, cache, quality);
    return hasMainShadows;
}

// Skips records without a texture, so the answer is meaningful only once RenderShadowMaps has run.
const ShadowedLight* ForwardShaderRenderLoop::FindAdditionalShadows(const VisibleLight* light) const
{
    for (const ShadowedLight& record : additionalShadows)
        if (record.light == light && record.texture != nullptr)
            return &record;
    return nullptr;
}

void ForwardShaderRenderLoop::SetShadowReceiverConstants(const ShadowedLight& record, GfxDevice& device,
                                                         ShaderStateContext& passContext) const
{
    if (record.texture == nullptr)
        return;
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    params.SetMatrixParam(kShaderMatWorldToShadow0, record.worldToShadow);
    SetTextureFromTextureBare(passContext.properties, ShadowMapTextureName(), record.texture);
    const VisibleLight& light = *record.light;
    // Point lights also need position and inverse range: a range of 10 puts 0.1 in w, and a range
    // of zero gives 0 instead of a division by zero.
    if (light.type == kLightPoint)
        params.SetVectorParam(kShaderVecLightPositionRange,
                              Vector4f(light.position.x, light.position.y, light.position.z,
                                       light.range > 0.0f ? 1.0f / light.range : 0.0f));
    Vector4f data;
    CalculateLightShadowData(cameraFar, light.light->shadows.m_Strength, shadowFadeDistance, shadowFadeRadius, data);
    params.SetVectorParam(kShaderVecLightShadowData, data);
    params.SetVectorParam(kShaderVecLightmapFade, data);
    // Half a texel in each direction, about 0.00049 for a 1024 map, so the four offsets are the
    // corners of one texel around the sample point. A zero size gives no offset.
    const float h = record.texture->GetHeight() > 0 ? 0.5f / float(record.texture->GetHeight()) : 0.0f;
    const float w = record.texture->GetWidth() > 0 ? 0.5f / float(record.texture->GetWidth()) : 0.0f;
    params.SetVectorParam(kShaderVecShadowOffsets0, Vector4f(-w, -h, 0.0f, 0.0f));
    params.SetVectorParam(kShaderVecShadowOffsets1, Vector4f(w, -h, 0.0f, 0.0f));
    params.SetVectorParam(kShaderVecShadowOffsets2, Vector4f(-w, h, 0.0f, 0.0f));
    params.SetVectorParam(kShaderVecShadowOffsets3, Vector4f(w, h, 0.0f, 0.0f));
}

RenderTexture* ForwardShaderRenderLoop::RenderForwardScreenSpaceShadows(ShadowedLight& record,
                                                                        const CachedShadowMap& cascades,
                                                                        ShaderStateContext& passContext)
{
    // The stereo keywords' built-in bits (single-pass side by side, instanced).
    constexpr int kSinglePassStereoKeyword = 25;
    constexpr int kStereoInstancingKeyword = 27;
    GfxDevice& device = *ForwardLoopDevice();
    Camera& camera = *context->camera;
    camera.SetupRenderWithCurrentMatrices(passContext, 0);
    // The receiver constants and cascade globals are set once for the whole target, not per eye.
    const int stereoMode = device.GetSinglePassStereo();
    const int stereoKeyword = stereoMode == 1 ? kSinglePassStereoKeyword : kStereoInstancingKeyword;
    // Remembers whether the keyword was on, since the stereo mode can be active without it; only a
    // keyword that was set is enabled again below.
    const bool stereoKeywordOn = stereoMode != 0 && passContext.keywords.IsEnabled(stereoKeyword);
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(0);
        passContext.keywords.Disable(stereoKeyword);
    }
    SetShadowReceiverConstants(record, device, passContext);
    Vector4f spheres[kMaxShadowCascades];
    for (int c = 0; c < kMaxShadowCascades; ++c)
    {
        const float* sphere = cascades.splitSphereCentersAndSquaredRadii[c];
        // The fourth value is a squared radius, while the cascade parameters take the plain one:
        // 25 becomes 5. The clamp keeps a negative value from turning into NaN.
        spheres[c] = Vector4f(sphere[0], sphere[1], sphere[2], std::sqrt(std::max(sphere[3], 0.0f)));
    }
    SetCascadedShadowParams(device, cascades.worldToShadow, cascades.cascadeCount, cascades.splitDistances, spheres,
                            passContext.keywords);
    SetLightColorAndTexture(*record.light, 1.0f, passContext, device, nullptr);
    // Stereo comes back before the collection below is drawn; only the constants are set with it
    // off.
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(stereoMode);
        if (stereoKeywordOn)
            passContext.keywords.Enable(stereoKeyword);
    }
    const ShadowSettings& shadows = record.light->light->shadows;
    return RenderScreenSpaceShadows(device, camera, *record.light, record.texture, shadows.m_Type, shadowProjection,
                                    (flags & kForwardLoopSoftShadows) != 0, passContext);
}

// Turns each prepared record into a texture, rendered now or taken from the cache, and settles who
// gives it back. The soft-shadow flag, projection, fade values and far plane are stored on the
// loop first, because the collection and later the render jobs read them from there.
void ForwardShaderRenderLoop::RenderShadowMaps(ShaderStateContext& passContext, uint32_t restoreTargetFlags)
{
    ClearShadowKeywords(passContext.keywords);
    const ShadowMapQuality quality = ForwardShadowQuality();
    if (AreSoftShadowsEnabled(quality.shadows, quality.shadowDistance))
        flags |= kForwardLoopSoftShadows;
    shadowProjection = quality.projection;
    GfxDevice& device = *ForwardLoopDevice();
    if (shadowCullData != nullptr)
    {
        Vector4f centre;
        GetShadowFadeCenterAndRadius(*shadowCullData, centre, shadowFadeDistance, shadowFadeRadius);
        device.GetBuiltinParamValues().SetVectorParam(kShaderVecShadowFadeCenterAndType, centre);
    }
    cameraFar = context->camera->GetFar();
    ShadowMapCache* cache = context->camera->GetShadowMapCache();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool screenSpace = TierUsesScreenSpaceShadows();
    const bool stereo = context->camera->GetStereoEnabled();
    bool any = false;
    // A directional light's map is collected into a screen-space texture when the tier asks for
    // it; outside stereo that texture replaces the map (the cache then keeps it), in stereo the
    // map stays cached for the other eye and the record owns the collection.
    auto collect = [&](ShadowedLight& record, const CachedShadowMap& cascades)
    {
        // Without a collection the record keeps its plain map, and the keywords set for rendering
        // it are cleared so that they do not leak into the next light.
        if (!screenSpace || record.texture == nullptr || record.light->type != kLightDirectional)
        {
            ClearShadowKeywords(passContext.keywords);
            return;
        }
        // The collection pass samples the shadow map itself, so the screen-space argument is false
        // here; the objects' draws pass true later when the record has a collected texture.
        SetShadowKeywords(passContext.keywords, kLightDirectional, record.light->light->shadows.m_Type,
                          quality.projection, false, (flags & kForwardLoopSoftShadows) != 0);
        RenderTexture* collected = RenderForwardScreenSpaceShadows(record, cascades, passContext);
        record.screenSpaceTexture = collected;
        record.ownsScreenSpaceTexture = collected != nullptr && stereo;
        // Assigned even when the collection came back null. The light then counts as unshadowed
        // instead of having its plain map sampled as a screen-space one.
        record.texture = collected;
    };
    auto render = [&](ShadowedLight& record)
    {
        if (record.cached == nullptr && record.job == nullptr)
            return;
        any = true;
        if (record.cached != nullptr)
        {
            // Texture and matrix were taken from the cache; outside stereo a directional light's
            // cached texture already is its collection.
            if (screenSpace && record.texture != nullptr && record.light->type == kLightDirectional)
            {
                if (!stereo)
                    record.screenSpaceTexture = record.texture;
                else
                {
                    device.SetViewMatrix(context->worldToCamera);
                    collect(record, *record.cached);
                }
            }
            return;
        }
        ShadowMapRenderState state;
        state.passContext = &passContext;
        state.workerCount = GetRenderJobWorkerCount();
        state.shaderLevel = caps.shaderCaps;
        state.tierUsesCascades = quality.useCascades;
        state.softShadowsEnabled = (flags & kForwardLoopSoftShadows) != 0;
        state.openGLTextureCoords = caps.usesOpenGLTextureCoords;
        state.dynamicBatching = !passContext.graphicsJobs;
        const ShadowSettings& shadows = record.light->light->shadows;
        state.shadowType = shadows.m_Type;
        state.bias = shadows.m_Bias;
        state.normalBias = shadows.m_NormalBias;
        state.lightCommandBuffers = &record.light->light->commandBuffers;
        SetShadowKeywords(passContext.keywords, record.light->type, shadows.m_Type, quality.projection, false,
                          state.softShadowsEnabled);
        device.SetViewMatrix(context->worldToCamera);
        record.texture = RenderShadowMap(*record.job, state);
        record.worldToShadow = record.job->worldToShadow[0];
        CachedShadowMap entry;
        for (int c = 0; c < kMaxShadowCascades; ++c)
        {
            entry.worldToShadow[c] = record.job->worldToShadow[c];
            const ShadowCascade& cascade = record.job->cascades[c];
            entry.splitSphereCentersAndSquaredRadii[c][0] = cascade.sphereCentre.x;
            entry.splitSphereCentersAndSquaredRadii[c][1] = cascade.sphereCentre.y;
            entry.splitSphereCentersAndSquaredRadii[c][2] = cascade.sphereCentre.z;
            // Stored squared, which RenderForwardScreenSpaceShadows undoes with a square root; the
            // two must change together.
            entry.splitSphereCentersAndSquaredRadii[c][3] = cascade.sphereRadius * cascade.sphereRadius;
        }
        // One more step than the loop above, because n cascades have n + 1 boundaries.
        for (int c = 0; c <= kMaxShadowCascades; ++c)
            entry.splitDistances[c] = record.job->layout.splitDistances[c];
        entry.cascadeCount = record.job->layout.cascadeCount;
        // Kept aside because collect replaces record.texture, and in stereo the map itself is
        // still needed below.
        RenderTexture* map = record.texture;
        collect(record, entry);
        // Outside stereo the collection stands in for the map, which went back to the pool; a stereo
        // collection leaves the map for the other eye.
        entry.texture = stereo ? map : record.texture;
        if (cache != nullptr)
        {
            // A null texture is never cached, so a later lookup for this light cannot hit an entry
            // without a map.
            if (entry.texture != nullptr)
                cache->Insert(entry, record.light->light->ownerInstanceID);
        }
        else if (stereo && entry.texture != nullptr && entry.texture != record.texture)
        {
            // Without a cache no other eye finds the map: it goes back now.
            if (TempBufferManager* pool = GetTempBufferManager())
                pool->ReleaseTempBuffer(entry.texture);
        }
        // With a cache the record leaves the texture to it. Without one the record owns it, unless
        // it is the stereo collection already covered by ownsScreenSpaceTexture; setting both
        // flags would return one texture to the pool twice.
        record.ownsTexture = cache == nullptr && record.texture != nullptr && !record.ownsScreenSpaceTexture;
    };
    if (hasMainShadows)
        render(mainShadows);
    for (ShadowedLight& record : additionalShadows)
        render(record);
    // Both a failed render and a failed collection leave the texture null; clearing the flag stops
    // the base pass from asking for main-light shadows.
    if (hasMainShadows && mainShadows.texture == nullptr)
        hasMainShadows = false;
    // Rendering maps changed the target and matrices, so the camera is set up again, but only if
    // some record had work to do.
    if (any)
    {
        context->camera->SetupRenderWithCurrentMatrices(passContext, restoreTargetFlags | 4);
        ClearShadowKeywords(passContext.keywords);
        flags |= kForwardLoopShadowMapsRendered;
    }
}

// Returns the textures the records own and frees their prepared jobs. The ownership flags and job
// pointers are reset as it goes, so a second call would release nothing again.
void ForwardShaderRenderLoop::ReleaseShadowData()
{
    // Maps the camera's cache took are released with the camera's render.
    auto releaseOwned = [](ShadowedLight& record)
    {
        TempBufferManager* pool = GetTempBufferManager();
        if (pool != nullptr && record.ownsScreenSpaceTexture && record.screenSpaceTexture != nullptr)
            pool->ReleaseTempBuffer(record.screenSpaceTexture);
        if (pool != nullptr && record.ownsTexture && record.texture != nullptr)
            pool->ReleaseTempBuffer(record.texture);
        record.ownsTexture = false;
        record.ownsScreenSpaceTexture = false;
    };
    releaseOwned(mainShadows);
    for (ShadowedLight& record : additionalShadows)
        releaseOwned(record);
    if (mainShadows.job != nullptr)
        ReleaseShadowMapJob(mainShadows.job);
    mainShadows.job = nullptr;
    for (ShadowedLight& record : additionalShadows)
    {
        if (record.job != nullptr)
            ReleaseShadowMapJob(record.job);
        record.job = nullptr;
    }
}

// Runs the pass in a fixed order: shadow maps, clear and ambient, the before event, the objects,
// the after event. Shadow maps come first because they render to other targets and put the
// camera's back when done.
void ForwardShaderRenderLoop::PerformRendering(JobGroupFence& sortFence, const VisibleLight* mainLight,
                                               bool disableDynamicBatching, bool clearTarget, bool opaque,
                                               uint32_t restoreTargetFlags)
{
    GfxDevice& device = *ForwardLoopDevice();
    Camera& camera = *context->camera;
    if (ShaderStateContext* shadowContext = GetGlobalShaderState(); shadowContext != nullptr && useShadows)
        RenderShadowMaps(*shadowContext, restoreTargetFlags);
    // The lightmap decode values come with the lightmap settings.
    device.SetViewMatrix(context->worldToCamera);
    if (clearTarget)
        camera.Clear(false);
    else
        device.ClearAllSurfaceLoadFlags();
    // The ambient colours of the scene's render settings; no VR device masks the target.
    if (const RenderSettings* settings = GetRenderSettings())
        settings->ApplyAmbient();
    ShaderStateContext* passContext = GetGlobalShaderState();
    const CameraEvent beforeEvent = opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha;
    const CameraEvent afterEvent = opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha;
    if (passContext != nullptr)
    {
        RunForwardCameraEvent(camera, beforeEvent, *passContext, *context->commandBufferNodeQueue);
    }
    flags |= kForwardLoopInstancing;
    // Dynamic batching is left out when graphics jobs are in use. The flags have to be final
    // before RunRenderJobs, because the jobs build their batcher from them.
    if (!disableDynamicBatching && passContext != nullptr && !passContext->graphicsJobs)
        flags |= kForwardLoopDynamicBatching;
    mainShadowedLight = mainLight;
    if (passContext != nullptr)
        RunRenderJobs(sortFence, opaque, *passContext);
    else
        WaitForFence(sortFence);
    // Set again because the draws may have changed the view matrix, and the after event's buffers
    // expect the camera's.
    device.SetViewMatrix(context->worldToCamera);
    if (passContext != nullptr)
    {
        RunForwardCameraEvent(camera, afterEvent, *passContext, *context->commandBufferNodeQueue);
    }
}

namespace
{
// Lives on the stack of DoForwardRenderLoop and holds no reference on the loop, so that function
// must wait for the sort before it returns.
struct SortJobData
{
    ForwardShaderRenderLoop* loop;
    bool opaque;
    bool coarse;
};

void ForwardSortJob(void* data)
{
    auto& sort = *static_cast<SortJobData*>(data);
    sort.loop->SortEntries(sort.opaque, sort.coarse);
}
} // namespace

// Shadow maps belong to the opaque pass alone; the transparent pass and rendering path 0, the
// vertex-lit one, go without them.
bool ForwardPassUsesShadows(bool opaque, const Camera& camera, int renderingPath)
{
    return opaque && renderingPath != 0 && camera.AreShadowsEnabled();
}

// Entry point for one opaque or transparent pass. The loop's inputs are filled in before
// PrepareObjects, which reads them, and shadows are prepared after it, since they depend on the
// receivers it finds. The subshader indices it resolves are written back to the caller's objects.
void DoForwardRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                         CullingResults& results, bool opaque, bool disableDynamicBatching, bool clearTarget,
                         uint32_t restoreTargetFlags)
{
    auto* loop = NIMBO_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc, context, objects);
    loop->useShadows = ForwardPassUsesShadows(opaque, *context.camera, results.parameters.renderPath) &&
                       results.shadowCullData != nullptr;
    loop->shadowCullData = results.shadowCullData;
    loop->cameraPixelRect = context.camera->GetPixelRect();
    if (results.sharedRenderData != nullptr)
    {
        // The light lists are filled by a job, and PrepareObjects reads their offsets directly, so
        // that job has to finish first.
        WaitForFence(results.sharedRenderData->forwardLightsFence);
        loop->lightLists = results.sharedRenderData;
    }
    loop->visibleLights = &results.visibleLights;
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    // Without lightmap settings the neutral values (1, 1, 0, 0) are set, so the decode values of
    // an earlier render do not linger.
    SetLightmapDecodeValues(lightmapSettings != nullptr ? lightmapSettings->GetLightmapDecodeValues()
                                                        : Vector4f(1.0f, 1.0f, 0.0f, 0.0f),
                            LightmapSettings::GetRealtimeLightmapDecodeValues());
    loop->PrepareObjects(results.parameters.renderPath, objects);
    if (loop->useShadows)
        loop->SetupMainLightShadows(results);
    // This frame's proxy-volume records, copied so that the render jobs never see a later update.
    if (const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManagerPtr())
        loop->proxyVolumeRecords = volumes->GetRecords();
    // The render's own copy of this frame's probes: later probe changes never reach its jobs.
    if (const ReflectionProbes* probes = GetReflectionProbes())
        loop->reflectionProbes = probes->GetContext();
    else
    {
        // Without the probe manager every node samples the render settings' default reflection
        // (the built-in black cube without one) through an unbounded box.
        const RenderSettings* settings = GetRenderSettings();
        const Texture* defaultReflection = settings != nullptr ? settings->GetDefaultReflection() : nullptr;
        loop->reflectionProbes.defaultSampleData = BuildDefaultReflectionProbeSampleData(
            defaultReflection != nullptr ? defaultReflection->GetTextureID().m_ID : GetBlackCubeTextureID().m_ID);
    }
    const bool coarse =
        UseCoarseDistanceSort(context.camera->GetOpaqueSortMode(), GetGraphicsCaps().gles.isPowerVR);
    SortJobData sort{loop, opaque, coarse};
    JobGroupFence sorted;
    // The sort runs alongside shadow map rendering and the camera's setup in PerformRendering; the
    // render jobs are held back by its fence.
    SubmitJob(sorted, &ForwardSortJob, &sort);
    loop->PerformRendering(sorted, loop->hasMainShadows ? loop->mainShadows.light : nullptr, disableDynamicBatching,
                           clearTarget, opaque, restoreTargetFlags);
    // The job's data is a local variable here, so the sort must be over before this function
    // returns.
    WaitForFence(sorted);
    loop->ReleaseShadowData();
    // Drops only the creator's reference. If the device still has render jobs to run, theirs keep
    // the loop and its entries alive until the last one is done.
    loop->Release();
}
