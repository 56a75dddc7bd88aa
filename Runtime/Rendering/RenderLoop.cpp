/*
 * Draws the scene part of a camera's frame from its culled nodes. A RenderLoop owns the image
 * filters, the slots for built-in textures and one RenderLoopContext, which holds the camera, the
 * shared scene data and the object lists while rendering. RenderLoopContext::Create must have
 * attached a context before DoRenderLoop runs; that function sorts the nodes' materials into
 * opaque and transparent lists, draws the opaque ones by the chosen path, then the skybox, motion
 * vectors and opaque image effects, and last the transparent ones. ReleaseRenderTextures hands
 * back the textures and the context.
 */
#include "Runtime/Rendering/RenderLoop.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Shaders/ImageFilters.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraMotionVectors.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/DeferredShadingLoop.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/LegacyDeferredRenderLoop.h"
#include "Runtime/Rendering/RenderObjectSorting.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

namespace
{
// Compared with the casting bits of rendererFlags after the shift; nodes with this value get no
// record in the object lists.
constexpr int kShadowCastingShadowsOnly = 3;

GfxDevice* Device()
{
    // Without a current device the main one is used, so callers can dereference the result
    // unchecked.
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? device : &GetMainGfxDevice();
}

template <typename T>
void GrowByDoubling(dynamic_array<T>& list)
{
    // Called before a push so that growth doubles: 0, 1, 2, 4, 8. The minimum of 1 matters for an
    // empty list, where doubling 0 would stay at 0.
    if (list.size() == list.capacity())
        list.reserve(std::max<size_t>(1, list.capacity() * 2));
}
} // namespace

RenderLoop* RenderLoop::Create()
{
    RenderLoop* loop = NIMBO_NEW(RenderLoop, kMemRenderer);
    // The filters live as long as the loop, which is why the other methods use imageFilters
    // without a null check.
    loop->imageFilters = NIMBO_NEW(ImageFilters, kMemRenderer);
    return loop;
}

// Accepts null. The textures in the slots go back to the pool in ReleaseRenderTextures, not here.
void RenderLoop::Destroy(RenderLoop* loop)
{
    if (loop == nullptr)
        return;
    // Drops the loop's own reference; a context that someone else also holds lives on.
    if (loop->context != nullptr)
        loop->context->Release();
    NIMBO_DELETE(loop->imageFilters, kMemRenderer);
    NIMBO_DELETE(loop, kMemRenderer);
}

void RenderLoop::SetBuiltinTexture(int slot, RenderTexture* texture)
{
    // A slot out of range is ignored. A texture stored here is later given to the temporary buffer
    // pool by ReleaseRenderTextures.
    if (slot >= 0 && slot < kTextureSlotCount)
        textures[slot] = texture;
}

RenderTexture* RenderLoop::GetBuiltinTexture(int slot) const
{
    // This slot is answered from the currently active target and not from the array, so it is
    // tested before the range check.
    if (slot == kBuiltinSlotCurrentActive)
        return RenderTexture::GetActive(0);
    return slot >= 0 && slot < kTextureSlotCount ? textures[slot] : nullptr;
}

void RenderLoop::ReleaseRenderTextures()
{
    TempBufferManager* pool = GetTempBufferManager();
    // Taken by reference so that the reset reaches the array. Without a pool the slots are still
    // cleared, and a second call finds nothing to release.
    for (RenderTexture*& texture : textures)
    {
        if (texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
    if (context != nullptr)
    {
        context->Release();
        // DoRenderLoop uses the context unchecked, so a new one has to be created before the next
        // render.
        context = nullptr;
    }
}

bool RenderLoop::HasOpaqueImageFilters() const
{
    return imageFilters->HasOpaqueFilters();
}

bool RenderLoop::HasImageFilters() const
{
    return imageFilters->HasFilters();
}

RenderLoopContext::RenderLoopContext() : SharedObject(kMemTempJobAlloc) {}

RenderLoopContext::~RenderLoopContext()
{
    // Balances the AddRef in Create; the pointer is null if Create did not fill the context in.
    if (sharedData != nullptr)
        sharedData->Release(kMemTempJobAlloc);
}

// The loop keeps the new object's initial reference, so the returned pointer is borrowed and lasts
// until the loop releases or replaces its context. The camera and the loop are held as plain
// pointers and must outlive it.
RenderLoopContext* RenderLoopContext::Create(Camera& camera, SharedSceneRenderData& sharedData, RenderLoop& loop)
{
    RenderLoopContext* context = NIMBO_NEW(RenderLoopContext, kMemTempJobAlloc);
    context->camera = &camera;
    // The two queue pointers below point into the shared data, and this reference keeps them
    // valid. It is taken before the old context is released, so data shared by both contexts
    // survives the switch.
    sharedData.AddRef();
    context->sharedData = &sharedData;
    context->nodeQueue = &sharedData.nodeQueue;
    context->commandBufferNodeQueue = &sharedData.commandBufferNodeQueue;
    context->owner = &loop;
    if (loop.context != nullptr)
        loop.context->Release();
    loop.context = context;
    return context;
}

void RenderLoopContext::PrepareForRender(bool suppress, bool replacement)
{
    // The matrix and position are copied once, so the sort distances of a render come from one
    // state of the camera.
    worldToCamera = camera->GetWorldToCameraMatrix();
    cameraPosition = camera->GetPosition();
    pixelRect = camera->GetPixelRect();
    // Mode 1 forces sorting by distance to the eye and mode 2 by depth along the view; other modes
    // follow the camera's projection.
    switch (camera->GetTransparencySortMode())
    {
    case 1:
        orthographicSort = false;
        break;
    case 2:
        orthographicSort = true;
        break;
    default:
        orthographicSort = camera->GetOrthographic();
        break;
    }
    suppressCallbackNodes = suppress;
    replacementShader = replacement;
    // This just forgets the pointers. Textures of an earlier render have to go back to the pool
    // through ReleaseRenderTextures before this runs.
    for (RenderTexture*& texture : owner->textures)
        texture = nullptr;
}

// Adds one record per node and material slot to the list its render queue selects. The lists are
// appended to and not cleared, and the context must have been through PrepareForRender for its
// matrix, eye position and sort mode.
void BuildRenderObjectLists(dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& transparent,
                            RenderLoopContext& context, const Shader* replacementShader, int replacementTagID)
{
    const RenderNodeQueue& queue = *context.nodeQueue;
    const float* m = context.worldToCamera.m_Data;
    const Vector3f eye = context.cameraPosition;
    for (int i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        const uint32_t flags = node.rendererData.rendererFlags;
        if (int((flags & kRendererShadowCastingMask) >> kRendererShadowCastingShift) == kShadowCastingShadowsOnly)
            continue;
        const Vector3f c = node.rendererData.worldAABB.m_Center;
        // The third row of a column-major matrix, giving the centre's z in view space. The camera
        // looks along negative z, so a centre 10 units ahead gives -10 and a viewDepth of 10.
        const float viewZ = m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14];
        float distance;
        if (context.orthographicSort)
            distance = viewZ;
        else
        {
            const float dx = float(eye.x - c.x), dy = float(eye.y - c.y), dz = float(eye.z - c.z);
            // Negated so that both modes grow towards the viewer: 10 units ahead is -10 by depth
            // and -100 by distance. The square keeps the order without a root.
            distance = -(dx * dx + dy * dy + dz * dz);
        }
        // A positive value makes the object count as nearer. It is added to a squared distance in
        // one mode and a plain depth in the other, so its effect differs in size.
        distance += node.sortingFudge;
        const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
        for (int slot = 0; slot < node.materialCount && node.materials != nullptr; ++slot)
        {
            const RenderNodeMaterial& material = node.materials[slot];
            const SharedMaterialData* data = static_cast<const SharedMaterialData*>(material.sharedMaterialData);
            // A slot without material data is still recorded, with a null shader, when no
            // replacement shader is in use.
            Shader* shader = data != nullptr ? data->shader : nullptr;
            int subShader = -1;
            if (replacementShader != nullptr)
            {
                subShader = GetReplacementSubShaderIndex(replacementShader, replacementTagID, shader, data);
                // A negative index means the replacement shader has no subshader for this
                // material, so the slot is not drawn at all.
                if (subShader < 0)
                    continue;
            }
            // A queue set on the material wins, even over a replacement shader. A negative value
            // asks for the shader's own queue.
            int renderQueue = material.customRenderQueue;
            if (renderQueue < 0)
            {
                const Shader* queueShader = replacementShader != nullptr ? replacementShader : shader;
                const RuntimeShader* runtime = queueShader != nullptr ? queueShader->GetRuntimeShader() : nullptr;
                // Without a runtime shader the queue falls back to 2000. With a replacement the
                // queue belongs to the subshader picked above, since subshaders can differ in it.
                renderQueue = runtime == nullptr ? 2000
                              : replacementShader != nullptr ? runtime->GetSubShaderRenderQueue(subShader)
                                                             : runtime->GetRenderQueue();
            }
            RenderObjectData record;
            record.shader = replacementShader != nullptr ? const_cast<Shader*>(replacementShader) : shader;
            record.materialInstanceID = data != nullptr ? data->owner : 0;
            record.nodeIndex = i;
            record.renderQueue = int16_t(renderQueue);
            // In a static batch the slot is an offset from the batch's first submesh, and slots
            // past the end reuse the last one. With firstSubMesh 4 and subMeshCount 2, slots 0, 1
            // and 2 give 4, 5 and 5.
            record.subMeshIndex =
                uint16_t(batch.subMeshCount != 0 ? batch.firstSubMesh + std::min(slot, int(batch.subMeshCount) - 1)
                                                 : slot);
            record.subShaderIndex = int16_t(subShader);
            // Keeps the unclamped slot, so extra materials on the last submesh stay distinct.
            record.materialSlot = uint16_t(slot);
            record.distance = distance;
            record.viewDepth = -viewZ;
            // The low 16 bits of the mesh key go above the submesh index, so one comparison covers
            // both: key 3 with submesh 5 gives 0x00030005.
            record.meshWord = (uint32_t(uint16_t(node.meshKey)) << 16) | record.subMeshIndex;
            dynamic_array<RenderObjectData>& list = renderQueue <= kRenderQueueOpaqueLast ? opaque : transparent;
            GrowByDoubling(list);
            list.push_back(record);
        }
    }
}

// DoRenderLoop uses this before the transparent objects, which may be drawn without the camera's
// jitter, and sets the camera's regular projection again at its end.
void SetCameraMatricesOnDevice(Camera& camera, bool useJitteredProjection)
{
    GfxDevice& device = *Device();
    device.SetProjectionMatrix(useJitteredProjection ? camera.GetProjectionMatrix()
                                                     : camera.GetNonJitteredProjectionMatrix());
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
}

// Runs one of the two image effect stages: the camera's command buffers for the event before it,
// the filters, then the buffers for the event after it. Does nothing without a context.
void RenderImageEffectStage(RenderLoop& loop, RenderTexture* destination, bool opaqueStage)
{
    if (loop.context == nullptr)
        return;
    Camera& camera = *loop.context->camera;
    ShaderStateContext* state = GetGlobalShaderState();
    const auto runEvent = [&](CameraEvent event)
    {
        if (state == nullptr || camera.GetCommandBuffers().Get(event).empty())
            return;
        // Run takes a node queue, and these events get an empty one, so the buffers have no
        // renderer nodes to draw from. The check above avoids building it for nothing.
        RenderNodeQueue empty(kMemTempJobAlloc);
        camera.GetCommandBuffers().Run(event, *state, empty);
    };
    runEvent(opaqueStage ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects);
    if (state != nullptr)
    {
        ImageFilters& filters = *loop.imageFilters;
        const bool needsIntermediate = camera.NeedsIntermediateTarget();
        // True when there are filters but the camera has drawn straight to the screen, so no
        // intermediate texture holds the picture yet.
        const bool direct = filters.HasFilters() && camera.RendersDirectlyToScreen(needsIntermediate);
        if (direct)
        {
            RenderTexture* source = nullptr;
            // The opaque stage starts from the filters' first target; the final stage starts from
            // what the opaque stage leaves. Without filters for the stage the source stays null
            // and the setup below is skipped.
            if (opaqueStage)
                source = filters.HasOpaqueFilters() ? filters.GetFirstTarget() : nullptr;
            else
                source = filters.GetFilters().empty() ? nullptr : filters.GetSourceAfterOpaque(needsIntermediate, true);
            if (source != nullptr)
            {
                // The viewport must fit the source: a 1920 x 1080 camera area over a 960 x 540
                // source is cut to 960 x 540. The offset is kept.
                RectInt area = camera.GetPixelRectInt();
                area.width = std::min(area.width, source->GetWidth());
                area.height = std::min(area.height, source->GetHeight());
                RenderTexture::SetActive(source);
                Device()->SetViewport(area);
                source->CorrectVerticalTexelSize(true);
            }
        }
        filters.DoRender(*state, destination, needsIntermediate, opaqueStage, direct, camera.IsHDRInUse());
        // What follows the opaque stage, such as the transparent objects, has to be drawn over the
        // filtered picture, so the camera continues in the filters' result. A direct render keeps
        // its target.
        if (opaqueStage && !direct)
            camera.SetCurrentRenderTexture(filters.GetSourceAfterOpaque(needsIntermediate, false));
    }
    runEvent(opaqueStage ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects);
}

// Returns null without settings or when the slot's mode is 0; the caller then leaves out the
// depth-normals pass.
const Shader* GetDepthNormalsShader()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& slot = settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    return slot.m_Mode != 0 ? static_cast<const Shader*>(slot.m_Shader) : nullptr;
}

void RenderDepthTexturesForObjects(RenderTexture* depth, RenderTexture* depthNormals,
                                   const dynamic_array<RenderObjectData>& objects, bool depthFormat, bool skipDepth,
                                   bool fromLeftovers, ShaderStateContext& passContext, RenderLoopContext& context)
{
    // After the forward path depth is null, so this returns at once. A null depth also skips the
    // depth-normals pass.
    if (depth == nullptr || objects.empty())
        return;
    Camera& camera = *context.camera;
    // Leftovers are drawn before the opaque image effects, so the camera's plain target is
    // restored. Transparent objects come after them and may have to return to the last filter
    // target.
    const uint32_t restoreFlags = fromLeftovers ? kRenderFlagSetRenderTarget
                                                : kRenderFlagSetRenderTarget | kRenderFlagUseLastFilterTarget;
    // Bit 1 asks for the depth texture and bit 2 for depth with normals; a mode of 3 runs both
    // passes.
    const uint32_t mode = camera.GetDepthTextureMode();
    if (!skipDepth && GetGraphicsCaps().hasDepthTexture && (mode & 1) != 0)
    {
        if (depthFormat)
            RenderTexture::SetActive(depth);
        else
        {
            // The texture's colour with the camera target's depth, which the path drew.
            RenderTexture* target = camera.GetCurrentRenderTexture();
            // When the camera has no current target it draws to the screen, so the back buffer's
            // depth surface is bound in its place.
            RenderSurfaceHandle color = depth->GetColorSurface();
            RenderTexture* owners[1] = {depth};
            RenderTexture::SetActiveSurfaces(1, &color,
                                             target != nullptr ? target->GetDepthSurface()
                                                               : Device()->GetBackBufferDepthSurface(),
                                             owners, 0, -1, 0, 0);
        }
        RenderObjectsIntoDepthTexture(objects, *context.sharedData, nullptr, -1, false, passContext,
                                      context.worldToCamera);
        // The pass has switched the active target, so the camera's setup is restored before
        // anything else is drawn. The same holds after the depth-normals pass.
        camera.SetupRenderWithCurrentMatrices(passContext, restoreFlags);
    }
    const Shader* shader = GetDepthNormalsShader();
    if (depthNormals != nullptr && (mode & 2) != 0 && shader != nullptr)
    {
        RenderTexture::SetActive(depthNormals);
        RenderObjectsWithReplacement(objects, *context.sharedData, shader, "RenderType", passContext,
                                     context.worldToCamera);
        camera.SetupRenderWithCurrentMatrices(passContext, restoreFlags);
    }
}

void RenderLeftoverForwardObjects(RenderLoopContext& context, dynamic_array<RenderObjectData>& leftovers, int path,
                                  CullingResults& results, bool depthFormat, RenderTexture* depth,
                                  RenderTexture* depthNormals)
{
    if (leftovers.empty())
        return;
    // The deferred shading path lit its fog in the final pass: the leftovers must not add it again.
    RenderSettings* settings = path == Camera::kRenderPathDeferred ? GetRenderSettings() : nullptr;
    const bool fog = settings != nullptr && settings->GetUseFog();
    if (settings != nullptr)
        settings->SetUseFog(false);
    DoForwardRenderLoop(context, leftovers, results, true, true, false, 128);
    // Depth is skipped for leftovers, so this call can draw just the depth-normals texture.
    if (ShaderStateContext* state = GetGlobalShaderState())
        RenderDepthTexturesForObjects(depth, depthNormals, leftovers, depthFormat, true, true, *state, context);
    if (settings != nullptr)
        settings->SetUseFog(fog);
}

void DoRenderLoop(RenderLoop& loop, int renderingPath, CullingResults& results, ShadowMapCache* shadowMapCache,
                  bool suppressCallbackNodes)
{
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    GfxDevice& device = *Device();
    context.shadowMapCache = shadowMapCache;
    // Saved here and set again at the end, so changes made while drawing do not leak to the
    // caller.
    const bool wireframe = device.GetWireframe();
    const Shader* replacement = static_cast<const Shader*>(results.replacementShader);
    // Has to come before the lists are built, which read the matrix, eye position and sort mode it
    // stores.
    context.PrepareForRender(suppressCallbackNodes, replacement != nullptr);
    BuildRenderObjectLists(context.opaqueObjects, context.transparentObjects, context, replacement,
                           results.replacementTagID);
    device.SetSRGBWrite(GetActiveColorSpace() == 1);

    // The forward path leaves both textures null, which later turns the depth pass for transparent
    // objects into a no-op.
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool depthTextureIsDepthFormat = false;
    bool forwardOpaque = true;
    if (renderingPath == Camera::kRenderPathPrePass || renderingPath == Camera::kRenderPathDeferred)
    {
        dynamic_array<RenderObjectData> leftovers(renderingPath == Camera::kRenderPathPrePass ? kMemTempAlloc
                                                                                               : kMemTempJobAlloc);
        bool depthFormat = false;
        if (renderingPath == Camera::kRenderPathDeferred)
            forwardOpaque = !DoDeferredShadingLoop(context, context.opaqueObjects, leftovers, results, depth,
                                                   depthNormals, depthFormat);
        else
        {
            DoPrePassRenderLoop(context, context.opaqueObjects, leftovers, results, depth, depthNormals,
                                depthFormat);
            forwardOpaque = false;
        }
        if (!forwardOpaque)
            RenderLeftoverForwardObjects(context, leftovers, renderingPath, results, depthFormat, depth, depthNormals);
        // Copied out of the block because the transparent objects need the format again at the
        // end.
        depthTextureIsDepthFormat = depthFormat;
    }
    // Also a deferred shading render without its material: its opaque objects are drawn forward
    // rather than lost.
    if (forwardOpaque)
        DoForwardRenderLoop(context, context.opaqueObjects, results, true, false, true, 0);

    // Drawn after the opaque objects and before the transparent ones, which have to blend over it.
    camera.RenderSkybox();
    RenderCameraMotionVectors(context);
    // The opaque filters see the opaque objects and the skybox, but no transparent objects yet.
    RenderImageEffectStage(loop, camera.GetTargetTexture(), true);
    // Sets the device matrices anew after the image effects and picks the projection with or
    // without jitter for the transparent objects.
    SetCameraMatricesOnDevice(camera, camera.GetUseJitteredProjectionForTransparent());
    DoForwardRenderLoop(context, context.transparentObjects, results, false, false, false, 0);
    // After the forward path there are no textures to draw into.
    if (ShaderStateContext* state = GetGlobalShaderState())
        RenderDepthTexturesForObjects(depth, depthNormals, context.transparentObjects, depthTextureIsDepthFormat, false,
                                      false, *state, context);
    // Undoes a projection without jitter and whatever the last passes set, so the caller gets the
    // device back with the camera's own matrices.
    device.SetProjectionMatrix(camera.GetProjectionMatrix());
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    device.SetWireframe(wireframe);
}
