/*
 * Renders one light's shadow map from casters that a setup job has collected. RenderShadowMap
 * takes a temporary texture, waits for the setup, lets the light's command buffers add their
 * nodes, flattens the casters into a sorted array of parts and splits the work into device render
 * jobs. A job sets up the views of its light type and, for each view, runs its share of the parts
 * through a batcher. The jobs share the map, queue and parts by pointer, so these must stay
 * unchanged while they run; the shader context and the face visibility array belong to the single
 * job.
 */
#include "Runtime/Rendering/ShadowMapDrawing.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/RenderNodePreparation.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Rendering/RenderNodeStateSetters.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/ShadowMapSetup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <atomic>

namespace
{
// Written by RenderShadowMap once the parts are gathered. Relaxed ordering is enough because the
// number guards no other data.
std::atomic<int> s_LastCasterParts{0};

// A thread with no current device falls back to the main one, so the result is never null.
GfxDevice* ShadowDrawDevice()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? device : &GetMainGfxDevice();
}

// One caster part, resolved on the main thread: node, slot, shader, sub-shader and pass.
struct ShadowDrawPart
{
    uint64_t key;
    int nodeIndex;
    int subMesh;
    Shader* shader;
    SharedMaterialData* material;
    int passIndex;
    int subShaderIndex;
    int rendererType;
    bool twoSided;
    // Bit c admits the part to cascade c: a mask of 6 draws it in cascades 1 and 2 but not in 0.
    // Spot lights test bit 0, and point lights accept a mask with any bit set.
    uint32_t cascadeMask;
};

// What one render job needs. The map, queue and parts are borrowed from the RenderShadowMap call
// that made the record, so it may not be used after that call returns.
struct ShadowDrawJob final : public RenderJobData
{
    ShadowDrawJob() : RenderJobData(kMemTempJobAlloc) {}
    ShaderStateContext passContext;
    ShadowMapJob* map = nullptr;
    RenderTexture* texture = nullptr;
    RenderNodeQueue* queue = nullptr;
    const dynamic_array<ShadowDrawPart>* parts = nullptr;
    ShadowRenderJobShare share;
    ShadowMapRenderState state;
    float bias = 0.05f;
    float normalBias = 0.4f;
    int shadowType = 1;
    // Point lights: per node of the queue, whether its bounds meet the current face.
    dynamic_array<uint8_t> faceVisible{kMemTempJobAlloc};
};

// Draws the job's share of the parts whose caster's mask meets sliceMask (the slice's bit);
// visible: per node, whether it is drawn (null: every node).
void DrawShadowCasterParts(ShadowDrawJob& job, GfxDevice& device, uint32_t sliceMask, const uint8_t* visible)
{
    const dynamic_array<ShadowDrawPart>& parts = *job.parts;
    const int begin = job.share.firstCaster;
    // The share is clamped to the array: a first caster of 80 with a count of 40 over 100 parts
    // ends at 100.
    const int end = std::min(begin + job.share.casterCount, int(parts.size()));
    const auto drawn = [&](int i) {
        const ShadowDrawPart& part = parts[size_t(i)];
        return (part.cascadeMask & sliceMask) != 0 && (visible == nullptr || visible[part.nodeIndex] != 0);
    };
    // Looks for the first part this view draws, so that a view with nothing to draw returns before
    // any device state is touched or a batcher is built.
    int any = begin;
    while (any < end && !drawn(any))
        ++any;
    if (any >= end)
        return;
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    device.SetGlobalDepthBias(1.0f, 1.0f);
    SetLODFadeAndKeywords(device, job.passContext, 0.0f);
    BatchRenderer batcher(job.passContext, *job.queue, job.state.dynamicBatching, true);
    LODFadeSetter lodFade;
    lodFade.Init(batcher, device);
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    // The bias that the view's setup left in place. The per-caster bias is derived from this value
    // each time, not from the last one set, so switching between caster classes does not
    // accumulate changes; it is also what gets put back at the end.
    const Vector4f kept = params.GetVectorParam(kShaderVecLightShadowBias);
    // Matches neither class 0 nor class 1, so the first drawn part sets its bias.
    int lastBiasClass = -1;
    int forceCull = -1;
    bool first = true;
    uint64_t lastKey = 0;
    float lastFadeSign = 0.0f;
    for (int i = begin; i < end; ++i)
    {
        if (!drawn(i))
            continue;
        const ShadowDrawPart& part = parts[size_t(i)];
        const RenderNode& node = job.queue->GetNode(part.nodeIndex);
        const int biasClass = IsShadowCasterWithoutNormalBias(part.rendererType) ? 1 : 0;
        if (biasClass != lastBiasClass)
        {
            // Nodes already in the batch were added under the old bias and must be drawn before it
            // changes.
            batcher.Flush();
            params.SetVectorParam(kShaderVecLightShadowBias, ShadowBiasForCaster(kept, part.rendererType));
            lastBiasClass = biasClass;
        }
        lodFade.Set(node.lodFade);
        // Only the sign can break a batch here: fades of 0.3 and 0.7 both give 1, while -0.3 gives
        // -1 and forces a new pass setup with its own keywords. The amount itself goes through
        // lodFade for each node.
        const float fadeSign = node.lodFade > 0.0f ? 1.0f : node.lodFade < 0.0f ? -1.0f : 0.0f;
        // lastKey is the key of the part whose pass was last applied, not of the previous part,
        // because it is updated only when a pass is applied. The first drawn part has no such key
        // and counts as a change.
        const bool stateChange = first || ShadowCasterKeysChangeState(part.key, lastKey);
        if (stateChange || fadeSign != lastFadeSign || !batcher.CanBatch(node, node.batchingFlags))
        {
            batcher.Flush();
            SetLODFadeKeywords(job.passContext, GetLODFadeKeywordMode(node.lodFade));
            // Two-sided casters override the cull mode with 0, which turns culling off; -1 removes
            // the override, so the pass's own mode applies. The device is called only when the
            // wanted value differs from the current one.
            const int wantCull = part.twoSided ? 0 : -1;
            if (wantCull != forceCull)
            {
                device.SetForceCullMode(wantCull);
                forceCull = wantCull;
            }
            const RuntimeShader* runtime = part.shader->GetRuntimeShader();
            const SubShader& subShader = runtime->GetSubShader(part.subShaderIndex);
            batcher.ApplyPass(job.passContext, *part.material, part.shader, subShader.GetPass(part.passIndex),
                              part.passIndex, node.batchingFlags, false, nullptr);
            first = false;
            lastKey = part.key;
            lastFadeSign = fadeSign;
        }
        batcher.Add(part.nodeIndex, part.subMesh);
    }
    // The last batch is still pending when the loop ends. It has to be drawn before the matrices,
    // depth bias, cull mode and shadow bias below are restored, or it would use the wrong state.
    batcher.Flush();
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(-1);
    params.SetVectorParam(kShaderVecLightShadowBias, kept);
    // The context is reused for the job's next cascade or face, which should not inherit the
    // instancing keyword from this one.
    job.passContext.keywords.Disable(kKeywordInstancingOn);
}

// A caster is drawn into a cube face when its bounds meet the face frustum's four side planes;
// near and far are left to the depth range.
void MarkShadowCastersInFace(const RenderNodeQueue& queue, const Matrix4x4f& projection, const Matrix4x4f& view,
                             dynamic_array<uint8_t>& visible)
{
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(projection, view, viewProjection);
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(viewProjection, planes);
    // Leaving the elements uninitialized is fine because the loop writes one for each node. The
    // array is reused from face to face, so old results are overwritten.
    visible.resize_uninitialized(size_t(queue.GetNodeCount()));
    for (int n = 0; n < queue.GetNodeCount(); ++n)
        visible[size_t(n)] = IntersectAABBPlanes(queue.GetNode(n).rendererData.worldAABB, planes, 4) ? 1 : 0;
}

void ShadowMapDrawJobFunction(RenderJobData* base, void*)
{
    auto& job = *static_cast<ShadowDrawJob*>(base);
    GfxDevice& device = job.device != nullptr ? *job.device : *ShadowDrawDevice();
    ScopedRenderJobDevice jobDevice(device);
    ShadowMapJob& map = *job.map;
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    // Inverted culling and wireframe are device state that outlives the job, so both are saved
    // here and restored at its end.
    const bool invertCulling = device.GetInvertCulling();
    if (map.lightType == kLightPoint)
        device.SetInvertCulling(true);
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    // Billboards face each shadow view while it draws; the camera's billboard state comes back
    // when the job ends.
    BillboardCameraStateScope billboards(job.passContext.keywords, params);
    const bool faceCameraPosition = BillboardsFaceCameraPosition();
    if (map.lightType == kLightPoint)
    {
        // The face range is inclusive: a share with first face 4 and last face 5 draws two faces.
        for (int face = job.share.firstFace; face <= job.share.lastFace; ++face)
        {
            RenderTexture::SetActive(job.texture, 0, face);
            // A cube face is cleared by the job that draws it. Spot and directional maps are
            // cleared once in RenderShadowMap instead, because several jobs can draw into the same
            // surface and a clear in one would wipe the casters of another.
            device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
            device.SetProjectionMatrix(map.faceProjection[face]);
            device.SetViewMatrix(map.faceView[face]);
            billboards.Set(faceCameraPosition, map.faceView[face], map.lightPosition);
            // Follows the two matrix calls, since the planes have to match the face about to be
            // drawn.
            UpdateDeviceFrustumPlanes(device);
            MarkShadowCastersInFace(*job.queue, map.faceProjection[face], map.faceView[face], job.faceVisible);
            // With all slice bits set, the cascade mask rejects only parts whose mask is zero; the
            // visibility array does the selection for this face.
            DrawShadowCasterParts(job, device, ~0u, job.faceVisible.data());
        }
    }
    else if (map.lightType == kLightDirectional)
    {
        RenderTexture::SetActive(job.texture, 0, -1);
        DirectionalShadowBiasInput bias;
        bias.bias = job.bias;
        bias.normalBias = job.normalBias;
        bias.shadowType = job.shadowType;
        bias.shaderLevel = job.state.shaderLevel;
        bias.tierUsesCascades = job.state.tierUsesCascades;
        bias.softShadowsEnabled = job.state.softShadowsEnabled;
        for (int c = 0; c < map.layout.cascadeCount; ++c)
        {
            // A cascade that does not begin is skipped along with its End call, so End runs only
            // after a Begin that returned true.
            if (!BeginDirectionalShadowCascade(device, map, c, bias))
                continue;
            // A cascade has no light position, so the origin of its light space, taken to world
            // space, stands in for the camera position of the billboards.
            billboards.Set(faceCameraPosition, map.cascades[c].worldToView,
                           map.cascades[c].lightToWorld.MultiplyPoint3(Vector3f(0.0f, 0.0f, 0.0f)));
            DrawShadowCasterParts(job, device, 1u << c, nullptr);
            EndDirectionalShadowCascade(device, map);
        }
    }
    else
    {
        RenderTexture::SetActive(job.texture, 0, -1);
        device.SetProjectionMatrix(map.spotProjection);
        device.SetViewMatrix(map.spotView);
        billboards.Set(faceCameraPosition, map.spotView, map.lightPosition);
        // Must be set before the draw, which reads this parameter as the base for its per-caster
        // bias.
        params.SetVectorParam(kShaderVecLightShadowBias,
                              CalculateSpotShadowBias(job.bias, job.state.openGLTextureCoords, map.reversedZ));
        DrawShadowCasterParts(job, device, 1u, nullptr);
    }
    device.SetInvertCulling(invertCulling);
    device.SetWireframe(wireframe);
}

// The setup job's caster parts in draw order.
void GatherShadowDrawParts(const ShadowMapJob& job, dynamic_array<ShadowDrawPart>& parts)
{
    const RenderNodeQueue& queue = job.nodes;
    const Matrix4x4f& worldToClip = job.cullData.cullingWorldToClip;
    for (const ShadowCaster& caster : job.casters)
    {
        const RenderNode& node = queue.GetNode(caster.nodeIndex);
        const uint32_t flags = node.rendererData.rendererFlags.bits;
        const uint32_t casting = (flags & kRendererShadowCastingMask) >> kRendererShadowCastingShift;
        const Vector3f centre = node.rendererData.worldAABB.m_Center;
        // Only the z and w rows of the transform are needed for the centre's depth. A clip z of 6
        // with a clip w of 8 gives 0.75, and a w of zero gives 0 rather than a division by zero.
        // The matrix is the camera's culling matrix, not the light's, so the depth in the sort key
        // is measured from the camera.
        const float clipZ = worldToClip.Get(2, 0) * centre.x + worldToClip.Get(2, 1) * centre.y +
                            worldToClip.Get(2, 2) * centre.z + worldToClip.Get(2, 3);
        const float clipW = worldToClip.Get(3, 0) * centre.x + worldToClip.Get(3, 1) * centre.y +
                            worldToClip.Get(3, 2) * centre.z + worldToClip.Get(3, 3);
        const float depth = clipW != 0.0f ? clipZ / clipW : 0.0f;
        // A caster owns the half-open range from firstPart to endPart, and each part in it becomes
        // an entry of its own with the node's depth and cascade mask. An empty range adds nothing.
        for (int p = caster.firstPart; p < caster.endPart; ++p)
        {
            const ShadowCasterPart& part = job.parts[size_t(p)];
            ShadowCasterSortInput key;
            key.twoSided = casting == 2;
            key.materialSortId = uint32_t(part.material->owner);
            key.rendererTypeWord = uint32_t(node.meshKey);
            key.subMeshIndex = part.subMeshIndex;
            key.staticBatched = node.rendererData.staticBatchInfo.subMeshCount != 0;
            key.staticBatchFirstSubMesh = node.rendererData.staticBatchInfo.firstSubMesh;
            key.depth = depth;
            parts.push_back({MakeShadowCasterSortKey(key), caster.nodeIndex, part.subMeshIndex, part.shader,
                             part.material, part.passIndex, part.subShaderIndex, int(flags & kRendererTypeMask),
                             casting == 2, caster.cascadeMask});
        }
    }
    // The shares are index ranges into this array, so it must be in its final order before the
    // jobs start. Parts with equal keys may come out in either order.
    std::sort(parts.begin(), parts.end(),
              [](const ShadowDrawPart& a, const ShadowDrawPart& b) { return a.key < b.key; });
}
} // namespace

int GetLastShadowMapCasterPartCount()
{
    return s_LastCasterParts.load(std::memory_order_relaxed);
}

RenderTexture* RenderShadowMap(ShadowMapJob& job, const ShadowMapRenderState& state)
{
    TempBufferManager* pool = GetTempBufferManager();
    if (pool == nullptr || state.passContext == nullptr)
        return nullptr;
    TempBufferDesc desc;
    desc.width = job.layout.width;
    desc.height = job.layout.height;
    desc.depthFormat = kDepthFormat24;
    desc.colorFormat = RenderTextureFormat(job.format);
    // A point light gets a cube texture, whose six faces the jobs select one at a time; the other
    // types use a flat one.
    desc.flags = job.lightType == kLightPoint ? uint32_t(kTempBufferCube) : 0u;
    RenderTexture* texture = pool->GetTempBuffer(desc);
    if (texture == nullptr)
        return nullptr;
    // Native depth maps compare in hardware; soft or cascaded lookups want the filtered compare.
    const bool bilinear = job.format == 3 && (state.tierUsesCascades || state.shadowType == 2);
    texture->SetFilterMode(bilinear ? 1 : 0);
    texture->SetName("Shadowmap");
    // A pooled texture may already have its surface, in which case Create is not called. If
    // creation fails, the texture goes back to the pool here, so a caller that receives null has
    // nothing to release.
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }

    // The setup job reads the job's node queue while it collects the casters, so the light's
    // buffers add their nodes after it is done.
    WaitForFence(job.setupFence);
    RenderNodeQueue& queue = job.nodes;
    ShaderStateContext& passContext = *state.passContext;
    CommandBufferEventLists* buffers = state.lightCommandBuffers;
    // The flag is raised only while the light's buffers prepare or execute, and afterwards returns
    // to the caller's value.
    const bool commandBufferActive = passContext.commandBufferActive;
    if (buffers != nullptr)
    {
        passContext.commandBufferActive = true;
        buffers->PrepareEvent(kLightEventBeforeShadowMap, passContext, queue);
        // The after-map event is prepared now, although it executes last, so that its nodes are in
        // the queue before the draw jobs start reading it.
        buffers->PrepareEvent(kLightEventAfterShadowMap, passContext, queue);
        passContext.commandBufferActive = commandBufferActive;
    }
    GfxDevice& device = *ShadowDrawDevice();
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    if (job.lightType == kLightPoint)
    {
        // The w component holds the reciprocal of the range: 20 gives 0.05, and a range of zero or
        // less gives 0 instead of a division by zero.
        params.SetVectorParam(kShaderVecLightPositionRange,
                              Vector4f(job.lightPosition.x, job.lightPosition.y, job.lightPosition.z,
                                       job.range > 0.0f ? 1.0f / job.range : 0.0f));
        // The w component tells positions from directions: 1 here and for spot lights, 0 for
        // directional lights.
        params.SetVectorParam(kShaderVecWorldSpaceLightPos0,
                              Vector4f(job.lightPosition.x, job.lightPosition.y, job.lightPosition.z, 1.0f));
        params.SetVectorParam(kShaderVecLightShadowBias,
                              CalculatePointShadowBias(state.bias, state.openGLTextureCoords));
    }
    else if (job.lightType == kLightDirectional)
        params.SetVectorParam(kShaderVecWorldSpaceLightPos0,
                              Vector4f(job.lightDirection.x, job.lightDirection.y, job.lightDirection.z, 0.0f));
    else
        params.SetVectorParam(kShaderVecWorldSpaceLightPos0,
                              Vector4f(job.lightPosition.x, job.lightPosition.y, job.lightPosition.z, 1.0f));

    if (job.lightType != kLightPoint)
    {
        // Clearing comes before the before-map buffers execute, so what they draw into a spot or
        // directional map is kept under the casters.
        RenderTexture::SetActive(texture, 0, -1);
        device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    }
    if (buffers != nullptr)
    {
        passContext.commandBufferActive = true;
        buffers->ExecuteEvent(kLightEventBeforeShadowMap, passContext, queue);
        passContext.commandBufferActive = commandBufferActive;
    }

    dynamic_array<ShadowDrawPart> parts(kMemTempJobAlloc);
    GatherShadowDrawParts(job, parts);
    s_LastCasterParts.store(int(parts.size()), std::memory_order_relaxed);

    const int count = ChooseShadowRenderJobCount(job.lightType, int(parts.size()), state.workerCount,
                                                 state.passContext->graphicsJobs);
    // Room for six shares, one for each cube face at most, so count must not exceed six.
    ShadowRenderJobShare shares[6];
    SplitShadowRenderJobs(job.lightType, int(parts.size()), count, shares);
    dynamic_array<RenderJobData*> records(kMemTempJobAlloc);
    for (int j = 0; j < count; ++j)
    {
        auto* record = NIMBO_NEW(ShadowDrawJob, kMemTempJobAlloc);
        // Each job gets its own copy, so keyword changes in one do not reach another or the
        // caller. It is taken after the before-map buffers ran and therefore carries what they
        // left in the context.
        record->passContext = passContext;
        record->passContext.commandBufferActive = false;
        record->map = &job;
        // The texture is only borrowed by the job; it stays with this function until it is
        // returned to the caller.
        record->texture = texture;
        record->queue = &queue;
        record->parts = &parts;
        record->share = shares[j];
        record->state = state;
        record->bias = state.bias;
        record->normalBias = state.normalBias;
        record->shadowType = state.shadowType;
        records.push_back(record);
    }
    JobGroupFence none;
    device.ExecuteRenderJobs(count, &ShadowMapDrawJobFunction, records.data(), nullptr, none);
    // The queue and parts live on this frame; a threaded device has run the jobs by now.
    for (RenderJobData* record : records)
        record->Release();
    if (buffers != nullptr)
    {
        // The buffers after the map find it as their current target.
        if (!buffers->Get(kLightEventAfterShadowMap).empty())
            RenderTexture::SetActive(texture, 0, -1);
        // Raised again for the after-map event, which runs on the caller's context rather than on
        // a job's copy.
        passContext.commandBufferActive = true;
        buffers->ExecuteEvent(kLightEventAfterShadowMap, passContext, queue);
        passContext.commandBufferActive = commandBufferActive;
        // Their temporaries and kept materials end with the shadow pass: preparing again next
        // time takes new ones.
        buffers->ReleaseExecutionResourcesEvent(kLightEventBeforeShadowMap);
        buffers->ReleaseExecutionResourcesEvent(kLightEventAfterShadowMap);
    }
    return texture;
}
