// One camera through one frame: its cull, its render (pre-render callbacks, depth textures,
// target and shader set-up, the render loop, the after-loop draws and post-render callbacks), the
// clears the loops ask for and the stereo and GUI steps around them.
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/SkyboxDrawing.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GI/Enlighten/GIInterface.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/CullingGroup.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/DeferredShadingLoop.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderObjectSorting.h"
#include "Runtime/Meshes/RenderNodePreparation.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ImageFilters.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Rendering/GUILayerInterface.h"

#include <cmath>

namespace
{
// Bits of the built-in keyword set.
constexpr int kKeywordHDROn = 21;
constexpr int kKeywordSinglePassStereo = 25;
constexpr int kKeywordStereoInstancing = 27;
// Kinds of the device's stereo matrices.
constexpr int kStereoMatrixProjection = 0;
constexpr int kStereoMatrixView = 1;
constexpr int kStereoMatrixWorldToCamera = 4;
constexpr int kStereoMatrixCameraToWorld = 5;
constexpr int kStereoMatrixCameraProjection = 16;
constexpr int kStereoMatrixCameraInvProjection = 17;
constexpr uint32_t kHideFlagDontSave = 64;
constexpr uint32_t kClearColor = 1;
// Depth and stencil are cleared as a pair: no clear mask built from these constants takes one
// without the other.
constexpr uint32_t kClearDepthStencil = 2 | 4;
constexpr uint32_t kClearAll = kClearColor | kClearDepthStencil;

// Ties the message to the camera through its instance ID. The file and line passed on are those of
// this helper, so the message text itself has to tell which caller wrote it.
void LogWithCamera(const char* message, int32_t mode, const Camera& camera)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, mode, camera.GetInstanceID(), 0, 0);
}

// Sends the message with empty data. A camera without a game object is skipped silently, so
// callers need no check of their own.
void SendToGameObject(Camera& camera, MessageIdentifier& message)
{
    if (GameObject* gameObject = camera.GetGameObjectPtr())
    {
        MessageData data;
        gameObject->SendMessageAny(message, data);
    }
}

// Negates the z that the view matrix yields. The view looks down negative z, so a point five units
// ahead has z = -5 there and z = 5 after the flip. The shader-side camera matrices, mono and per
// eye, are built from this form, while the device's view matrix keeps the unflipped one.
Matrix4x4f FlipZ(const Matrix4x4f& worldToCamera)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f result;
    MultiplyMatrices4x4(scale, worldToCamera, result);
    return result;
}

// With translation stored at 12 to 14, elements 3, 7, 11 and 15 are the bottom row, which makes
// the output w. An orthographic projection leaves w at 1; a perspective one puts a multiple of z
// there, so element 11 is not zero. The comparison is exact, with no tolerance.
bool IsOrthographicMatrix(const Matrix4x4f& m)
{
    return m.m_Data[3] == 0.0f && m.m_Data[7] == 0.0f && m.m_Data[11] == 0.0f && m.m_Data[15] == 1.0f;
}

// Works on the raw values of the enum, so renumbering GfxDeviceRenderer would change the answer
// without a compile error.
bool IsOpenGLDeviceType(GfxDeviceRenderer renderer)
{
    const int type = int(renderer);
    return type == 8 || type == 11 || type == 17;
}

// The camera's command buffers of one event, prepared and executed against an empty node queue
// unless one is given.
void ExecuteCameraEvent(Camera& camera, CameraEvent event, ShaderStateContext& state, RenderNodeQueue* queue = nullptr)
{
    // Most of the cost is avoided here: with no buffers on the event, neither the empty queue nor
    // the run is needed.
    if (camera.GetCommandBuffers().Get(event).empty())
        return;
    RenderNodeQueue empty(kMemTempJobAlloc);
    camera.GetCommandBuffers().Run(event, state, queue != nullptr ? *queue : empty);
}

// The camera-sized temporary a depth pass draws into, in place of the one slot held: named,
// point-filtered, made active and cleared to clear (depth 1, stencil 0); null when the pool gives
// none.
RenderTexture* TakeDepthPassTexture(RenderTexture*& slot, RenderTextureFormat format, const char* name,
                                    const ColorRGBAf& clear)
{
    TempBufferManager* pool = GetTempBufferManager();
    if (pool == nullptr)
        return nullptr;
    // The old temporary goes back before the slot is overwritten; otherwise its pointer would be
    // lost and the pool would never get it back.
    if (slot != nullptr)
    {
        pool->ReleaseTempBuffer(slot);
        slot = nullptr;
    }
    TempBufferDesc desc;
    desc.width = desc.height = -1;
    desc.depthFormat = kDepthFormat24;
    desc.colorFormat = format;
    desc.readWrite = 1;
    // One sample, whatever anti-aliasing the camera's main target uses.
    desc.antiAliasing = 1;
    slot = pool->GetTempBuffer(desc);
    // The slot itself is already null at this point, so a failed request leaves nothing behind for
    // ReleaseRenderResources to hand back.
    if (slot == nullptr)
        return nullptr;
    slot->SetName(name);
    slot->SetFilterMode(0);
    // The clear below works on the active target, so the texture has to be made active first. It
    // also stays active on return, and the depth passes rely on that to draw into it.
    RenderTexture::SetActive(slot);
    GraphicsHelper::Clear(kClearAll, clear, 1.0f, 0);
    return slot;
}

// The managed camera events (Camera.onPreCull, onPreRender, onPostRender), raised through the
// engine assembly's static invokers; nothing happens while the scripting runtime is not up.
enum ManagedCameraEvent
{
    kManagedPreCull,
    kManagedPreRender,
    kManagedPostRender,
};
// An installed hook replaces the scripting call entirely; without one, the static managed method
// is looked up by name and invoked with the camera's wrapper as its one argument.
void InvokeManagedCameraEvent(Camera& camera, ManagedCameraEvent event)
{
    const CameraRenderHooks& hooks = GetCameraRenderHooks();
    void (*const hook)(Camera&) = event == kManagedPreCull     ? hooks.invokeManagedPreCull
                                  : event == kManagedPreRender ? hooks.invokeManagedPreRender
                                                               : hooks.invokeManagedPostRender;
    if (hook != nullptr)
    {
        hook(camera);
        return;
    }
    // Indexed by ManagedCameraEvent, as is the handle cache below: a new or reordered enumerator
    // needs the same change in both arrays.
    static const char* const kInvokers[] = {"FireOnPreCull", "FireOnPreRender", "FireOnPostRender"};
    static ScriptingMethodHandle s_Methods[3];
    ScriptingMethodHandle& method = s_Methods[event];
    // A found method is kept for the rest of the run. A failed lookup leaves the handle null, so
    // the next call tries again, which lets the events start working once the assembly can be
    // found.
    if (method.IsNull())
        method = ScriptingFindMethodInAssembly("NimboEngine.dll", "NimboEngine", "Camera", kInvokers[event]);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(ScriptingWrapperFor(&camera));
    invocation.Invoke();
}

FastPropertyName PropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Falls back to the main device when no device is current. Code that must do nothing without a
// current device therefore has to test GetCurrentGfxDevice itself, as SetupCurrent does.
GfxDevice& GetGfxDevice()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? *device : GetMainGfxDevice();
}

// Gives callers a state they can use without a null check. The fallback is one static object, so
// keywords and properties set on it persist between calls.
ShaderStateContext& GlobalState()
{
    static ShaderStateContext s_Fallback;
    ShaderStateContext* state = GetGlobalShaderState();
    return state != nullptr ? *state : s_Fallback;
}
} // namespace

// One shared table, built on first use and returned by reference so that other code can fill it
// in. Its function pointers may be null, and the code here tests each one before calling it.
CameraRenderHooks& GetCameraRenderHooks()
{
    static CameraRenderHooks s_Hooks;
    return s_Hooks;
}

// Tested again at several stages, because script callbacks can change the camera between them.
bool Camera::IsValidToRender() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    // Written as a negated greater-than so that a NaN size is rejected too; a plain less-than test
    // would let it through.
    if (!(r.width > 1e-5f) || !(r.height > 1e-5f))
        return false;
    // Rejects a rectangle that lies wholly outside the 0 to 1 screen. With x = -0.5, a width of
    // 0.5 ends exactly at 0 and is refused, while a width of 0.6 still shows a strip and passes.
    if (r.x >= 1.0f || r.x + r.width <= 0.0f || r.y >= 1.0f || r.y + r.height <= 0.0f)
        return false;
    if (!(m_NearClip < m_FarClip))
        return false;
    // A perspective camera needs a near plane in front of it, since the projection divides by that
    // distance. An orthographic one may have a zero or negative near plane and needs a non-zero
    // size instead.
    if (!m_Orthographic)
        return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
    return std::fabs(m_OrthographicSize) >= 1e-6f;
}

// With no hook installed the answer is no shadows, which also keeps RenderDepthTextures from
// adding a depth texture for screen-space shadows.
bool Camera::AreShadowsEnabled() const
{
    const CameraRenderHooks& hooks = GetCameraRenderHooks();
    return hooks.areShadowsEnabled != nullptr && hooks.areShadowsEnabled(*this);
}

CameraMatricesState Camera::GetMatricesState()
{
    CameraMatricesState state;
    state.worldToCamera = GetWorldToCameraMatrix();
    state.projection = GetProjectionMatrix();
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    // Elements 12 to 14 hold the translation of the camera-to-world matrix, so the position agrees
    // with the view matrix even when that matrix was set by hand and differs from the transform.
    state.position = Vector3f(cameraToWorld.m_Data[12], cameraToWorld.m_Data[13], cameraToWorld.m_Data[14]);
    return state;
}

// Culling.

void Camera::CullWithDefaults(CullingResults& results, uint32_t extraCullFlags)
{
    CameraCullingParameters request;
    request.camera = this;
    // Lights are part of a default cull, and occlusion follows the camera's own setting. The extra
    // flags can add to these but cannot take them away.
    request.cullFlags = CameraCullingParameters::kCullLights | extraCullFlags |
                        (m_OcclusionCulling ? CameraCullingParameters::kCullOcclusion : 0u);
    Cull(request, results);
}

// Runs the pre-cull callbacks, fills the parameters, then starts the occlusion, group, scene and
// light culling in dependency order. The culled mark is set at the very end, and Render refuses
// results without it, so an early exit here leads to no drawing rather than to half-filled lists.
void Camera::Cull(const CameraCullingParameters& request, CullingResults& results)
{
    if (m_IsCulling)
    {
        LogWithCamera("Recursive culling with the same camera is not possible.", kLogModeError, *this);
        return;
    }
    if (!IsValidToRender())
        return;
    // The callbacks come before any parameter is computed, so a script that moves the camera or
    // changes its clip planes in OnPreCull affects this same cull.
    SendToGameObject(*this, kOnPreCull);
    InvokeManagedCameraEvent(*this, kManagedPreCull);
    // Checked after the callbacks because they may have disabled the camera or its object. A
    // caller that wants a disabled camera culled passes kCullEvenWhenDisabled.
    const GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActive() && GetEnabled();
    if (!active && (request.cullFlags & CameraCullingParameters::kCullEvenWhenDisabled) == 0)
        return;

    // From here to the matching reset at the end there must be no return: a flag left set would
    // make every later cull of this camera fail as recursive.
    m_IsCulling = true;
    int renderingPath = GetRenderingPath();
    // Without its material the deferred shading path cannot draw: this render's lights and objects
    // go the forward way.
    if (renderingPath == kRenderPathDeferred && !PrepareDeferredShadingMaterial())
        renderingPath = kRenderPathForward;
    PrepareCullingParameters(request, renderingPath, results);
    RendererScene& scene = GetRendererScene();
    // Moved or resized renderers get their bounds refreshed before any job reads them; culling
    // with old bounds could drop visible objects.
    scene.UpdateDirtyBounds();
    SceneCullRequest sceneRequest;
    sceneRequest.scene = &scene;
    sceneRequest.camera = this;
    sceneRequest.sceneIntermediateRenderers = &GetGlobalIntermediateRenderers();
    sceneRequest.cameraIntermediateRenderers = m_IntermediateRenderers;
    ScheduleOcclusionQuery(results, GetWorkerThreadCount());
    // The groups' sphere jobs follow the occlusion query and read its visibility buffer.
    CullCullingGroups(results.parameters, GetInstanceID(), &results.useOcclusion,
                      results.occlusionVisibility != nullptr ? results.occlusionVisibility->workBuffer : nullptr,
                      results.occlusionFence);
    CullScene(sceneRequest, results);
    // Takes the occlusion fence so that the renderer jobs wait for the query whose visibility
    // result they use.
    ScheduleRendererCulling(results, results.occlusionFence);

    // A shader given with the request wins over the one set on the camera. Its tag ID is taken as
    // passed in, while the camera's tag is a string and still has to be looked up.
    if (request.replacementShader != nullptr)
    {
        results.replacementShader = request.replacementShader;
        results.replacementTagID = request.replacementTagID;
    }
    else if (Shader* shader = GetReplacementShader())
    {
        results.replacementShader = shader;
        ShaderTagRegistry* tags = ShaderTagRegistry::Get();
        // The tag ID is -1 when the camera has no replacement tag or there is no tag registry.
        results.replacementTagID =
            tags != nullptr && !m_ReplacementTag.empty() ? tags->GetTagID(m_ReplacementTag.c_str()) : -1;
    }

    // Light culling and the shadow casters join here through the engine's light-culling callbacks.
    GatherCallbackRenderers(results);
    if (results.parameters.cullLights != 0)
    {
        // The camera's shadow state first, then its visible lights; light-culling callbacks read
        // the gathered renderers, so their jobs finish before the lights are culled.
        if (results.shadowCullData == nullptr)
            results.shadowCullData = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
        SetupShadowCullData(*this, results.replacementShader, results.replacementTagID, results.parameters,
                            *results.shadowCullData);
        // The wait is paid when light-culling callbacks are registered; otherwise the gathering
        // jobs may go on running beside the light culling.
        if (!GetEngineEventCallbacks().lightCulling.IsEmpty())
            WaitForFence(results.gatherFence);
        CullLights(results);
    }
    InvokeCullingCallbacks(results, this, GetWorldToCameraMatrix());
    // Render tests this mark, so it is set after the last step that fills the results.
    results.culled = 1;
    m_IsCulling = false;
}

void Camera::PrepareCullingParameters(const CameraCullingParameters& request, int renderingPath,
                                      CullingResults& results)
{
    CullingParameters& parameters = results.parameters;
    CalculateCullingParameters(parameters);
    parameters.firstVisibleList = results.visibleLists;
    parameters.occlusionQueryAttachment = request.occlusionQueryAttachment;
    parameters.occlusionQueryFlags = request.occlusionQueryFlags;
    const RendererScene& scene = GetRendererScene();
    const bool wantsOcclusion = (request.cullFlags & CameraCullingParameters::kCullOcclusion) != 0;
    // Null when occlusion was not asked for, even if the scene has data. PrepareOcclusionCulling
    // gets this same value, so it must be assigned before that call.
    parameters.occlusionData = wantsOcclusion ? scene.GetOcclusionData() : nullptr;
    parameters.portalStates = scene.GetPortalStates();
    PrepareOcclusionCulling(results, parameters.occlusionData);
    parameters.cameraType = int(m_CameraType);
    parameters.cullLights = (request.cullFlags & CameraCullingParameters::kCullLights) != 0 ? 1 : 0;
    parameters.stereo = (request.cullFlags & CameraCullingParameters::kCullStereo) != 0 ? 1 : 0;
    parameters.valid = 1;
    // The path as Cull settled it, which can be forward for a camera set to deferred. Render reads
    // it back from here for the per-object lights and the render loop, so both agree with how the
    // scene was culled.
    parameters.renderPath = renderingPath;
}

void Camera::CalculateCullingParameters(CullingParameters& parameters)
{
    // The culling matrix is asked for separately from the view and projection matrices, and the
    // frustum planes and the world-to-clip matrix both come from it.
    const Matrix4x4f cullingMatrix = GetCullingMatrix();
    const Vector3f position = GetPosition();
    parameters.worldToClipMatrix = cullingMatrix;
    parameters.position = position;

    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(cullingMatrix, planes);
    float baseDistance;
    // With a view matrix derived from the transform, the near and far planes are rebuilt from the
    // clip distances, replacing the extracted ones. With a custom view matrix the extracted planes
    // stay, and the base distance is worked back from the far plane.
    if (m_ImplicitWorldToCamera)
    {
        const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
        // This is the camera's z axis, which points backwards, since the view looks down negative
        // z. That is why the near plane uses its negation as normal and the far plane uses it
        // directly.
        Vector3f forward(cameraToWorld.m_Data[8], cameraToWorld.m_Data[9], cameraToWorld.m_Data[10]);
        const float length = Magnitude(forward);
        // A camera scaled to nothing has no usable axis; the zero vector avoids a division by
        // zero.
        forward = length > 1e-5f ? forward / length : Vector3f(0.0f, 0.0f, 0.0f);
        planes[kPlaneFrustumNear].normal = -forward;
        // A point is inside where normal · point + distance is positive. For a camera at z = 10
        // with near 0.3, the normal is (0, 0, -1) and the distance 9.7: a point at z = 9 gives 0.7
        // and is inside, one at z = 9.9 gives -0.2 and is out.
        planes[kPlaneFrustumNear].distance = Dot(forward, position) - m_NearClip;
        planes[kPlaneFrustumFar].normal = forward;
        planes[kPlaneFrustumFar].distance = -Dot(forward, position) + m_FarClip;
        // The far plane's distance without the clip range, so that adding any layer's range gives
        // that layer's own far plane. For the camera at z = 10 it is -10; a layer range of 50
        // gives 40, a plane at z = -40, which is 50 units away.
        baseDistance = -Dot(forward, position);
    }
    else
        baseDistance = planes[kPlaneFrustumFar].distance - m_FarClip;

    LODParameters lod;
    lod.isOrthographic = m_Orthographic ? 1 : 0;
    lod.cameraPosition = position;
    lod.fieldOfView = GetFieldOfView();
    lod.orthoSize = m_OrthographicSize;
    lod.cameraPixelHeight = int(GetPixelRect().height);
    SetCullingPlanes(parameters, lod, GetCullingMask(), planes, kPlaneFrustumNum);

    if (m_LayerCullSpherical)
    {
        // Spherical mode passes the ranges on unchanged, so here a zero is not replaced by the far
        // clip distance as it is in planar mode.
        for (int i = 0; i < kNumLayers; ++i)
            parameters.layerCullDistances[i] = m_LayerCullDistances[i];
        parameters.layerCullMode = kLayerCullSpherical;
    }
    else
    {
        // Planar mode stores plane distances rather than ranges. A layer range of 0 means no limit
        // of its own, so the camera's far clip is used for it.
        for (int i = 0; i < kNumLayers; ++i)
            parameters.layerCullDistances[i] =
                baseDistance + (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip);
        parameters.layerCullMode = kLayerCullPlanar;
    }
}

// Rendering.

void Camera::RenderWithDefaults(CullingResults& results, ShaderStateContext& state, uint32_t flags)
{
    Render(results, state, nullptr, flags);
}

// Takes results filled by Cull and draws them: callbacks, node queue, depth textures, main set-up
// and loop, then the after-loop draws and the release of temporaries. A null matrices pointer
// means the camera's own matrices.
void Camera::Render(CullingResults& results, ShaderStateContext& state, const CameraMatricesState* matrices,
                    uint32_t flags)
{
    if (!IsValidToRender() || results.culled == 0)
        return;
    if (m_IsRendering)
    {
        LogWithCamera("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                      "(Camera.CopyFrom) if you wish to do this.",
                      kLogModeWarning, *this);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // A render asked for outside the normal frame loop opens the frame itself. It is not closed
    // here, so later renders find it already open.
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        device.SetInsideFrame(true);
    }
    m_IsRendering = true;
    GetRenderManager().SetCurrentCamera(this);
    GetEngineEventCallbacks().cameraPreRender.InvokeWithArg(this);

    if ((flags & kRenderFlagNoScriptCallbacks) == 0)
    {
        RendererScene& scene = GetRendererScene();
        // The visible lists were already gathered by Cull, so scripts must not add or remove
        // renderers while the callbacks run.
        scene.SetPreventAddRemove(true);
        const uint32_t hideFlags = GetHideFlags();
        // The extra flag is held just for the callbacks. Starting from 0, the flags are 64 during
        // them; if a script sets bit 1 they become 65, and the step below leaves 1. Reading the
        // flags afresh keeps the script's change, and a flag that was there beforehand is not
        // removed.
        SetHideFlags(hideFlags | kHideFlagDontSave);
        SendToGameObject(*this, kOnPreRender);
        InvokeManagedCameraEvent(*this, kManagedPreRender);
        if ((hideFlags & kHideFlagDontSave) == 0)
            SetHideFlags(GetHideFlags() & ~kHideFlagDontSave);
        scene.SetPreventAddRemove(false);
    }
    // A callback can change the clip planes, viewport or field of view, so validity is tested
    // again before anything is set up on the device.
    if (!IsValidToRender())
    {
        LogWithCamera("After executing OnPreRender callback Camera is no longer valid to render.", kLogModeWarning,
                      *this);
        m_IsRendering = false;
        return;
    }

    // Must be read before the next line, which creates the shared data. When the same results are
    // rendered again, the node queue and per-object lights from the first render are reused.
    const bool firstUse = results.sharedRenderData == nullptr;
    SharedSceneRenderData& shared = results.GetSharedSceneRenderData();
    if (firstUse)
    {
        PrepareRenderNodeQueue(results, kRenderNodePrepareProjectors | kRenderNodePrepareLighting, shared.nodeQueue);
        SetupPerObjectLights(results.parameters.renderPath, shared.nodeQueue, results.visibleLights, shared);
    }
    // Read after the callbacks so that a camera moved in OnPreRender is drawn from its new place;
    // matrices handed in by the caller are used as they are.
    const CameraMatricesState ownMatrices = matrices != nullptr ? *matrices : GetMatricesState();

    // Depth textures come first because the main loop's shaders may sample them. These passes
    // change the active target, the matrices and the shader parameters, so the main SetupRender
    // has to follow them.
    RenderDepthTextures(results, shared, flags);
    SetupRender(state, ownMatrices, flags | kRenderFlagPrepareImageFilters);
    DoRender(results, shared, flags, nullptr, nullptr);

    const bool rendersAfterLoop = (flags & kRenderFlagEvenWhenDisabled) != 0 || GetEnabled();
    if (rendersAfterLoop)
    {
        // PostRender, at the end of DoRender, has already switched stereo off, so each later stage
        // that needs it brackets itself with its own set-up and reset.
        SetupStereo(device, state, flags);
        if (results.replacementShader == nullptr)
            RenderHalosFlaresAndOnRenderObject(results, state, flags);
        // The final image filters, bracketed by camera events 18 and 19.
        RenderImageEffectStage(*m_RenderLoop, GetTargetTexture(), false);
        ResetStereo(device, state, flags);
    }
    // The filters have written their result by now, so the GUI and the last camera event see the
    // camera's own target instead of an intermediate one.
    m_CurrentTargetTexture = GetTargetTexture();
    m_IsRendering = false;
    if (rendersAfterLoop)
    {
        if ((flags & kRenderFlagNoScriptCallbacks) == 0)
        {
            SetupStereo(device, state, flags);
            RenderGUILayer(state, flags);
            ResetStereo(device, state, flags);
        }
        ExecuteCameraEvent(*this, kCameraEventAfterEverything, state);
    }
    // Jobs may still be using the results, so they are joined before the temporaries and the
    // lights' command buffer resources are released.
    results.SyncCullingJobs();
    ReleaseRenderResources(&results);
}

void Camera::DoRender(CullingResults& results, SharedSceneRenderData& shared, uint32_t flags,
                      RenderCallback callback, void* userData)
{
    if (!IsValidToRender())
        return;
    RenderLoopContext::Create(*this, shared, *m_RenderLoop);
    SetupStereo(GetGfxDevice(), GlobalState(), flags);
    // A callback takes the place of the render loop, for the set-up and PostRender around it stay
    // the same. If it brings no user data, it receives the shared node queue instead.
    if (callback != nullptr)
        callback(*this, *m_RenderLoop, userData != nullptr ? userData : &shared.nodeQueue);
    else
        DoRenderLoop(*m_RenderLoop, results.parameters.renderPath, results, m_ShadowMapCache, false);
    PostRender(flags);
}

void Camera::PostRender(uint32_t flags)
{
    if ((flags & kRenderFlagNoScriptCallbacks) == 0)
    {
        // A callback may add another: walk by index over the ones there now.
        const size_t count = m_PostRenderCallbacks.size();
        // The second bound covers a callback that removes entries. With three at the start and one
        // removed during the first call, the size is 2, so the walk ends after index 1 instead of
        // reading past the end.
        for (size_t i = 0; i < count && i < m_PostRenderCallbacks.size(); ++i)
            m_PostRenderCallbacks[i].function(*this, m_PostRenderCallbacks[i].userData);
        SendToGameObject(*this, kOnPostRender);
        InvokeManagedCameraEvent(*this, kManagedPostRender);
    }
    if ((flags & kRenderFlagEvenWhenDisabled) != 0 || GetEnabled())
        DrawGIDebugVisualisation(*this);
    GfxDevice& device = GetGfxDevice();
    // Undoes the stereo set-up made in DoRender, so both must be given the same flags.
    ResetStereo(device, GlobalState(), flags);
    device.SetFrontFaceFlipped(false);
    if (GetCameraRenderHooks().applyPendingShaderUpdates != nullptr)
        GetCameraRenderHooks().applyPendingShaderUpdates();
}

void Camera::RenderHalosFlaresAndOnRenderObject(CullingResults& results, ShaderStateContext& state, uint32_t flags)
{
    const CameraRenderHooks& hooks = GetCameraRenderHooks();
    if (hooks.renderHalosAndFlares != nullptr)
    {
        if ((flags & kRenderFlagSinglePassStereo) != 0)
        {
            GfxDevice& device = GetGfxDevice();
            // Halos and flares depend on the view matrix, so in single-pass stereo they are drawn
            // once per eye with that eye's own matrix. The eye index is put back to 0 for whatever
            // draws next.
            for (int eye = 0; eye < 2; ++eye)
            {
                device.SetStereoEyeIndex(eye);
                hooks.renderHalosAndFlares(*this, results, state, GetStereoViewMatrix(eye));
            }
            device.SetStereoEyeIndex(0);
        }
        else
            hooks.renderHalosAndFlares(*this, results, state, GetWorldToCameraMatrix());
    }
    GetRenderManager().InvokeOnRenderObject();
}

// Works out which depth textures this frame needs, from the camera's mode, its path and its
// shadows, and renders them. The soft particle keyword is decided here as well, since it depends
// on a depth texture being there.
void Camera::RenderDepthTextures(CullingResults& results, SharedSceneRenderData& shared, uint32_t flags)
{
    // The keyword is global and would carry over from the previous camera, so it starts off and is
    // switched on again below if this camera qualifies.
    DisableGlobalKeyword("SOFTPARTICLES_ON");
    const CameraEnvironmentHooks& environment = GetCameraEnvironmentHooks();
    const bool soft = !m_Orthographic && environment.softParticles != nullptr && environment.softParticles();
    const int path = GetRenderingPath();
    const bool deferred = path == kRenderPathPrePass || path == kRenderPathDeferred;
    // No device here reads the G-buffer depth: a deferred camera renders its own depth texture.
    uint32_t mode = m_DepthTextureMode;
    // A deferred camera gets the keyword at once, ahead of the early return below. A forward
    // camera has to wait until it is known that its depth texture can be rendered.
    if (soft && deferred)
        EnableGlobalKeyword("SOFTPARTICLES_ON");
    if (deferred)
        mode |= kDepthTexDepthBit;
    else
    {
        // Screen-space shadows of a directional light need the depth texture.
        const CameraRenderHooks& hooks = GetCameraRenderHooks();
        const bool screenSpaceShadows = hooks.screenSpaceShadows != nullptr && hooks.screenSpaceShadows();
        const Shader* replacement = static_cast<const Shader*>(results.replacementShader);
        const bool litReplacement = replacement == nullptr ||
                                    (hooks.shaderHasLitPass != nullptr && hooks.shaderHasLitPass(*replacement));
        const bool shadowedDirectional =
            hooks.hasShadowedDirectionalLight != nullptr && hooks.hasShadowedDirectionalLight(results);
        // A forward camera gets a depth texture for shadows when all four conditions hold. A
        // missing hook counts as no, but having no replacement shader counts as lit.
        if (screenSpaceShadows && litReplacement && shadowedDirectional && AreShadowsEnabled())
            mode |= kDepthTexDepthBit;
    }
    // The depth-normals pass is dropped on the deferred paths, even if the camera's mode asks for
    // it.
    if (deferred)
        mode &= ~kDepthTexDepthNormalsBit;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((mode & (kDepthTexDepthBit | kDepthTexDepthNormalsBit)) == 0 || !caps.supportsRenderTextureFormat[kRTFormatDepth] ||
        !IsValidToRender())
        return;
    if (soft && (mode & kDepthTexDepthBit) != 0)
        EnableGlobalKeyword("SOFTPARTICLES_ON");
    if ((mode & kDepthTexDepthBit) != 0)
        RenderDepthTexture(results, shared, flags);
    if ((mode & kDepthTexDepthNormalsBit) != 0)
        RenderDepthNormalsTexture(results, shared, flags);
    if (IsOpenGLDeviceType(GetGfxDevice().GetRenderer()))
        RenderTexture::SetActive(m_CurrentTargetTexture);
}

void Camera::RenderDepthTexture(CullingResults& results, SharedSceneRenderData& shared, uint32_t flags)
{
    (void)flags;
    if (TakeDepthPassTexture(m_DepthTexture, kRTFormatDepth, "Camera DepthTexture", ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)) ==
        nullptr)
        return;
    ShaderStateContext& state = GlobalState();
    GfxDevice& device = GetGfxDevice();
    // With flags of 0 this sets matrices, keywords and shader parameters but binds no target, so
    // the depth texture taken above stays active. The image filters are not prepared either; that
    // is left to the main set-up.
    SetupRender(state, GetMatricesState(), 0);
    SetupStereo(device, state, 0);
    if (VRDevice* vr = GetVRDevice())
        vr->PrepareDepthPass(*this);
    ExecuteCameraEvent(*this, kCameraEventBeforeDepthTexture, state);
    // The visible renderers' depth, through their shadow-caster passes (or the replacement's).
    RenderNodeQueueIntoDepthTexture(shared, static_cast<const Shader*>(results.replacementShader),
                                    results.replacementTagID, false, state, GetWorldToCameraMatrix());
    ResetStereo(device, state, 0);
    device.SetFrontFaceFlipped(false);
    // Published after the pass has drawn, and before the after-event, so command buffers on that
    // event can already sample the texture by either name.
    SetGlobalTexture(PropertyName("_CameraDepthTexture").index, m_DepthTexture);
    SetGlobalTexture(PropertyName("_LastCameraDepthTexture").index, m_DepthTexture);
    ExecuteCameraEvent(*this, kCameraEventAfterDepthTexture, state);
}

void Camera::RenderDepthNormalsTexture(CullingResults& results, SharedSceneRenderData& shared, uint32_t flags)
{
    (void)results;
    (void)flags;
    // Looked up before a texture is taken, so a missing shader costs no temporary and leaves the
    // active target alone.
    const Shader* shader = GetDepthNormalsShader();
    if (shader == nullptr)
        return;
    // Cleared to a flat normal at the far plane where nothing is drawn.
    if (TakeDepthPassTexture(m_DepthNormalsTexture, kRTFormatRGBA8, "Camera DepthNormalsTexture",
                             ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f)) == nullptr)
        return;
    ShaderStateContext& state = GlobalState();
    GfxDevice& device = GetGfxDevice();
    SetupRender(state, GetMatricesState(), 0);
    SetupStereo(device, state, 0);
    ExecuteCameraEvent(*this, kCameraEventBeforeDepthNormalsTexture, state);
    // The replacement shader is matched by the RenderType tag, so the camera's own replacement
    // shader and tag play no part in this pass.
    RenderNodeQueueWithReplacement(shared, shader, "RenderType", state, GetWorldToCameraMatrix());
    ResetStereo(device, state, 0);
    device.SetFrontFaceFlipped(false);
    SetGlobalTexture(PropertyName("_CameraDepthNormalsTexture").index, m_DepthNormalsTexture);
    SetGlobalTexture(PropertyName("_LastCameraDepthNormalsTexture").index, m_DepthNormalsTexture);
    ExecuteCameraEvent(*this, kCameraEventAfterDepthNormalsTexture, state);
}

// Null results are accepted: then the camera's own resources are released and the lights are left
// out.
void Camera::ReleaseRenderResources(CullingResults* results)
{
    // The temporaries the command buffers of the lights and of the camera took while preparing.
    if (results != nullptr)
        for (const VisibleLight& light : results->visibleLights.lights)
            if (light.light != nullptr)
                light.light->commandBuffers.ReleaseAllExecutionResources();
    m_CommandBuffers.ReleaseAllExecutionResources();
    m_RenderLoop->ReleaseRenderTextures();
    // Shadow maps kept for a second use within this render go back to the pool.
    m_ShadowMapCache->ReleaseAll();
    if (TempBufferManager* pool = GetTempBufferManager())
    {
        if (m_DepthTexture != nullptr)
            pool->ReleaseTempBuffer(m_DepthTexture);
        if (m_DepthNormalsTexture != nullptr)
            pool->ReleaseTempBuffer(m_DepthNormalsTexture);
    }
    // Cleared even when there is no pool, so no later render can use or release these textures
    // again.
    m_DepthTexture = m_DepthNormalsTexture = nullptr;
}

// Render setup.

bool Camera::NeedsIntermediateTarget() const
{
    // Decides whether the camera must draw into a texture before its real target. The deferred
    // paths need one in every case; for forward it depends on multisampling and on the image
    // filters attached.
    const int path = GetRenderingPath();
    if (path == kRenderPathPrePass || path == kRenderPathDeferred)
        return true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const CameraEnvironmentHooks& environment = GetCameraEnvironmentHooks();
    const int antiAliasing = environment.qualityAntiAliasing != nullptr ? environment.qualityAntiAliasing() : 0;
    const bool multisampling = caps.hasMultiSample && antiAliasing >= 2;
    // Without multisampling, forward drawing needs a texture if a filter runs after the opaque
    // objects, because that filter has to read the picture halfway through.
    if (!multisampling)
        return m_RenderLoop->HasOpaqueImageFilters();
    if (!caps.hasMultiSampleAutoResolve)
        return false;
    // With automatic resolve, a filter at either stage is enough to ask for a texture.
    return m_RenderLoop->HasImageFilters();
}

// The result is at least 1 when it comes from the quality setting: 0 gives 1 and 4 gives 4. A
// target texture's own sample count goes before that setting, and the deferred paths use a single
// sample.
int Camera::GetAntiAliasing() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int path = GetRenderingPath();
    if (!caps.hasMultiSample || path == kRenderPathPrePass || path == kRenderPathDeferred)
        return 1;
    if (const RenderTexture* target = GetTargetTexture())
        return target->GetAntiAliasing();
    if (!caps.hasMultiSampleAutoResolve)
        return 1;
    const CameraEnvironmentHooks& environment = GetCameraEnvironmentHooks();
    const int antiAliasing = environment.qualityAntiAliasing != nullptr ? environment.qualityAntiAliasing() : 0;
    return antiAliasing > 1 ? antiAliasing : 1;
}

bool Camera::RendersDirectlyToScreen(bool needsIntermediate) const
{
    if (needsIntermediate || GetTargetTexture() != nullptr)
        return false;
    // Explicit colour buffers that are not the back buffer count as an off-screen target, even
    // with no target texture set.
    if (m_TargetColorBuffers[0].IsValid() && !m_TargetColorBuffers[0].object->backBuffer)
        return false;
    const CameraEnvironmentHooks& environment = GetCameraEnvironmentHooks();
    const int antiAliasing = environment.qualityAntiAliasing != nullptr ? environment.qualityAntiAliasing() : 0;
    if (antiAliasing > 1 && GetGraphicsCaps().hasMultiSample)
        return true;
    // A camera that keeps the existing colour draws straight onto it. One that clears the colour
    // returns false here, and SetupRender then looks for a filter target.
    return m_ClearFlags == kDepthOnly || m_ClearFlags == kDontClear;
}

void Camera::PrepareResolveTarget(RenderTexture* texture)
{
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceHandle color = texture != nullptr ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
    const RenderSurfaceHandle depth = texture != nullptr ? texture->GetDepthSurface() : device.GetBackBufferDepthSurface();
    // Single-sampled surfaces have nothing to resolve, so their flags stay as they are.
    if (!color.IsValid() || color.object->samples <= 1)
        return;
    color.object->flags |= 4;
    if (depth.IsValid())
        depth.object->flags |= 4;
}

// Chooses the target, optionally binds it, then sets the matrices and the shader parameters.
// Binding happens on request through kRenderFlagSetRenderTarget; otherwise whatever is active
// stays so, which the depth passes depend on.
void Camera::SetupRender(ShaderStateContext& state, const CameraMatricesState& matrices, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    const bool hdr = IsHDRInUse();
    m_UsingHDR = hdr;
    if (hdr)
        state.keywords.Enable(kKeywordHDROn);
    else
        state.keywords.Disable(kKeywordHDROn);
    const bool force = NeedsIntermediateTarget();
    ImageFilters& filters = *m_RenderLoop->imageFilters;
    // Has to come before the filters are asked for a target below, because this is where they are
    // told whether one is forced, its HDR state and its sample count.
    if ((flags & kRenderFlagPrepareImageFilters) != 0)
        filters.Prepare(force, hdr, GetAntiAliasing());
    // Null stands for the camera's colour buffers or the back buffer, which is how
    // ApplyTargetBuffers reads it.
    m_CurrentTargetTexture = nullptr;
    if (!RendersDirectlyToScreen(force))
    {
        if ((flags & kRenderFlagUseLastFilterTarget) != 0)
            m_CurrentTargetTexture = filters.GetLastTarget();
        else if (RenderTexture* first = filters.GetFirstTarget())
        {
            m_CurrentTargetTexture = first;
            if (force && GetGraphicsCaps().hasMultiSampleAutoResolve && !filters.HasFilters())
                PrepareResolveTarget(first);
            // A camera that keeps what its target holds starts the filters' picture from it.
            RenderTexture* target = GetTargetTexture();
            // Without this copy, the filters would start from an empty picture and then replace
            // what the target held. A caller that does not want it passes
            // kRenderFlagDontCopyTarget.
            if (target != nullptr && (m_ClearFlags == kDepthOnly || m_ClearFlags == kDontClear) &&
                (flags & kRenderFlagDontCopyTarget) == 0)
                ImageFilters::BlitCopy(state, target, first);
        }
        // Reached with null when the filters offered no target, so the camera's own texture is
        // used directly.
        if (m_CurrentTargetTexture == nullptr)
            m_CurrentTargetTexture = GetTargetTexture();
    }

    if ((flags & kRenderFlagSetRenderTarget) != 0)
    {
        // Textures are created on first use. If creation fails, the target becomes null and
        // ApplyTargetBuffers falls back to the camera's buffers.
        if (m_CurrentTargetTexture != nullptr && !m_CurrentTargetTexture->IsCreated() &&
            !m_CurrentTargetTexture->Create())
            m_CurrentTargetTexture = nullptr;
        const bool backBuffer = ApplyTargetBuffers();
        // The back buffer is shared with other cameras and uses the on-screen pixel rectangle,
        // while any other target uses the render rectangle.
        device.SetViewport(RoundToRectInt(backBuffer ? GetPixelRect() : GetRenderRectangle()));
    }
    // Both matrices go to the device before SetupShaderParameters, which updates the frustum
    // planes from the device alone.
    device.SetProjectionMatrix(matrices.projection);
    device.SetViewMatrix(matrices.worldToCamera);
    SetupShaderParameters(state, matrices);
}

void Camera::SetupRenderWithCurrentMatrices(ShaderStateContext& state, uint32_t flags)
{
    SetupRender(state, GetMatricesState(), flags);
}

void Camera::SetupCurrent()
{
    GetRenderManager().SetCurrentCamera(this);
    // Without a device there is nothing to point at the camera's target.
    if (GetCurrentGfxDevice() == nullptr)
        return;
    SetupRender(GlobalState(), GetMatricesState(), kRenderFlagEvenWhenDisabled | kRenderFlagSetRenderTarget);
}

bool Camera::ApplyTargetBuffers()
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle colors[kMaxColorBuffers];
    RenderTexture* owners[kMaxColorBuffers] = {};
    RenderSurfaceHandle depth;
    int count = 1;
    if (m_CurrentTargetTexture != nullptr)
    {
        colors[0] = m_CurrentTargetTexture->GetColorSurface();
        owners[0] = m_CurrentTargetTexture;
        depth = m_CurrentTargetTexture->GetDepthSurface();
    }
    else
    {
        // Clamped so that at least one colour buffer is bound and the fixed arrays are not
        // overrun.
        count = std::max(1, std::min(m_TargetColorBufferCount, int32_t(kMaxColorBuffers)));
        for (int i = 0; i < count; ++i)
        {
            // Each unset buffer falls back to the back buffer, and the depth below does the same.
            colors[i] = m_TargetColorBuffers[i].IsValid() ? m_TargetColorBuffers[i] : device.GetBackBufferColorSurface();
            owners[i] = m_TargetBuffersOriginals[i];
        }
        depth = m_TargetDepthBuffer.IsValid() ? m_TargetDepthBuffer : device.GetBackBufferDepthSurface();
        // May still be null after this, when the first buffer did not come from a render texture.
        m_CurrentTargetTexture = m_TargetBuffersOriginals[0];
    }
    const int slice = GetSinglePassStereoMode() == 2 && GetStereoEnabled() ? -1 : 0;
    RenderTexture::SetActiveSurfaces(count, colors, depth, owners, 0, -1, slice, 0);
    return colors[0].IsValid() && colors[0].object->backBuffer;
}

void Camera::SetupShaderParameters(ShaderStateContext& state, const CameraMatricesState& matrices)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    const float nearPlane = GetProjectionNear();
    const float farPlane = GetProjectionFar();
    // A zero plane distance gives 1 instead of a division by zero; an orthographic camera may have
    // a near plane of 0.
    const float invNear = nearPlane == 0.0f ? 1.0f : 1.0f / nearPlane;
    const float invFar = farPlane == 0.0f ? 1.0f : 1.0f / farPlane;
    params.SetVectorParam(kShaderVecWorldSpaceCameraPos,
                          Vector4f(matrices.position.x, matrices.position.y, matrices.position.z, 0.0f));
    params.SetVectorParam(kShaderVecProjectionParams,
                          Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, nearPlane, farPlane, invFar));
    const Rectf pixels = GetPixelRect();
    const float w = pixels.width, h = pixels.height;
    // The last two values are one plus the size of a pixel: a width of 1920 gives about 1.00052. A
    // zero width gives 2 rather than dividing by zero.
    params.SetVectorParam(kShaderVecScreenParams,
                          Vector4f(w, h, 1.0f + (w != 0.0f ? 1.0f / w : 1.0f), 1.0f + (h != 0.0f ? 1.0f / h : 1.0f)));
    // These make 1 / (zx * depth + zy) the distance as a fraction of the far plane. With near 0.5
    // and far 100, zx is -199 and zy is 200: depth 1 gives 1, and depth 0 gives 1/200, the near
    // plane.
    float zx = 1.0f - farPlane * invNear;
    float zy = farPlane * invNear;
    float zz = zx * invFar;
    float zw = zy * invFar;
    if (GetGraphicsCaps().usesReversedZBuffer)
    {
        // Reversed depth swaps the ends. The sums must be taken before the signs change: 200 - 199
        // gives zy = 1 and zx becomes 199, so depth 0 is now the far plane and depth 1 gives
        // 1/200.
        zy += zx;
        zx = -zx;
        zw += zz;
        zz = -zz;
    }
    params.SetVectorParam(kShaderVecZBufferParams, Vector4f(zx, zy, zz, zw));
    const float aspect = GetAspect();
    params.SetVectorParam(kShaderVecOrthoParams,
                          Vector4f(m_OrthographicSize * aspect, m_OrthographicSize, 0.0f,
                                   IsOrthographicMatrix(matrices.projection) ? 1.0f : 0.0f));

    const Matrix4x4f worldToCamera = FlipZ(matrices.worldToCamera);
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Affine(worldToCamera, cameraToWorld);
    Matrix4x4f inverseProjection;
    // A projection is not affine, so it needs the full inverse; the cheaper affine one is enough
    // for the view matrix above.
    InvertMatrix4x4Full(matrices.projection, inverseProjection);
    params.SetMatrixParam(kShaderMatWorldToCamera, worldToCamera);
    params.SetMatrixParam(kShaderMatCameraToWorld, cameraToWorld);
    params.SetMatrixParam(kShaderMatCameraProjection, matrices.projection);
    params.SetMatrixParam(kShaderMatCameraInvProjection, inverseProjection);

    Matrix4x4f flipY;
    flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    Matrix4x4f reflection;
    MultiplyMatrices4x4(worldToCamera, flipY, reflection);
    state.properties.SetMatrix(PropertyName("_Reflection"), reflection);
    UpdateDeviceFrustumPlanes(device);
    SetupBillboardsForCamera(state.keywords, params, BillboardsFaceCameraPosition(), matrices.worldToCamera,
                             matrices.position);

    device.SetStereoMatrix(kStereoEyeMono, kStereoMatrixCameraInvProjection, inverseProjection);
    device.SetStereoMatrix(kStereoEyeMono, kStereoMatrixWorldToCamera, worldToCamera);
    device.SetStereoMatrix(kStereoEyeMono, kStereoMatrixCameraToWorld, cameraToWorld);
}

Material* Camera::FindSkyboxMaterial() const
{
    const CameraRenderHooks& hooks = GetCameraRenderHooks();
    return hooks.skyboxMaterial != nullptr ? hooks.skyboxMaterial(*this) : nullptr;
}

void Camera::Clear(bool colorOnly)
{
    GfxDevice& device = GetGfxDevice();
    Material* skybox = FindSkyboxMaterial();
    ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
    // The background colour is used for every mode but a skybox with a material. A camera set to
    // skybox with no material falls back to it.
    if (skybox == nullptr || m_ClearFlags != kSkybox)
    {
        color = m_BackGroundColor;
        // The background colour is stored in gamma space, so a linear project converts it before
        // the clear. Alpha is not a colour and is left unchanged.
        if (GetActiveColorSpace() == 1)
            color = ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b),
                               color.a);
    }
    uint32_t mask;
    switch (m_ClearFlags)
    {
    case kSkybox:
        // The skybox will cover the colour, so clearing depth and stencil is enough, unless the
        // device prefers a full clear or there is no skybox to draw.
        mask = skybox != nullptr && !GetCameraRenderHooks().devicePrefersFullClear ? kClearDepthStencil : kClearAll;
        break;
    case kDepthOnly:
        mask = kClearDepthStencil;
        break;
    case kDontClear:
        return;
    default:
        mask = kClearAll;
        break;
    }
    // With colorOnly a full clear is reduced to colour alone, and a depth-only camera ends up with
    // an empty mask.
    if (colorOnly)
        mask &= ~kClearDepthStencil;

    const int stereoMode = device.GetSinglePassStereo();
    if (stereoMode != 0)
        device.SetSinglePassStereo(0);
    // Limits the clear to this camera's rectangle, so cameras sharing one target do not wipe each
    // other's part.
    device.SetScissorRect(RoundToRectInt(GetRenderRectangle()));
    GraphicsHelper::Clear(mask, color, 1.0f, 0);
    device.DisableScissor();
    // The stereo mode found on entry is put back, since the clear may happen in the middle of a
    // stereo render.
    if (stereoMode != 0)
        device.SetSinglePassStereo(stereoMode);
}

// Draws the skybox whatever the camera's clear flags say and without running the skybox events,
// unlike RenderSkybox.
void Camera::ClearWithSkybox(bool clearDepth)
{
    Material* skybox = FindSkyboxMaterial();
    if (skybox == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(GetWorldToCameraMatrix());
    if (clearDepth)
        GraphicsHelper::Clear(kClearDepthStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    ::RenderSkybox(skybox, *this);
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != kSkybox)
        return;
    Material* skybox = FindSkyboxMaterial();
    if (skybox == nullptr)
        return;
    ShaderStateContext& state = GlobalState();
    // The two events run when a skybox is really drawn; a camera with other clear flags or no
    // material returns before them.
    ExecuteCameraEvent(*this, kCameraEventBeforeSkybox, state);
    ::RenderSkybox(skybox, *this);
    ExecuteCameraEvent(*this, kCameraEventAfterSkybox, state);
}

// Switches the device and the matching keyword to stereo, then loads each eye's matrices. Without
// a stereo flag it does nothing, so callers can use it unconditionally. Single-pass wins if both
// flags are given, and ResetStereo picks its keyword the same way.
void Camera::SetupStereo(GfxDevice& device, ShaderStateContext& state, uint32_t flags)
{
    if ((flags & kRenderFlagSinglePassStereo) != 0)
    {
        device.SetSinglePassStereo(GetSinglePassStereoMode() != 0 ? GetSinglePassStereoMode() : 1);
        state.keywords.Enable(kKeywordSinglePassStereo);
    }
    else if ((flags & kRenderFlagInstancedStereo) != 0)
    {
        device.SetSinglePassStereo(2);
        state.keywords.Enable(kKeywordStereoInstancing);
    }
    else
        return;
    // Bit 1 of the target eye is eye 0 and bit 2 is eye 1. A value of 3 loops over 0 and 1, a
    // value of 1 over eye 0 alone, and a value of 2 over eye 1 alone. Mirror mode loads eye 0
    // only.
    const int first = !m_StereoMirrorMode && (m_TargetEye & 1) == 0 ? 1 : 0;
    const int last = !m_StereoMirrorMode && (m_TargetEye & 2) != 0 ? 1 : first;
    for (int eye = first; eye <= last; ++eye)
    {
        const Matrix4x4f projection = GetStereoProjectionMatrix(eye);
        const Matrix4x4f view = GetStereoViewMatrix(eye);
        const Matrix4x4f worldToCamera = FlipZ(view);
        Matrix4x4f cameraToWorld, inverseProjection;
        InvertMatrix4x4Affine(worldToCamera, cameraToWorld);
        InvertMatrix4x4Full(projection, inverseProjection);
        device.SetStereoMatrix(eye, kStereoMatrixProjection, projection);
        device.SetStereoMatrix(eye, kStereoMatrixView, view);
        device.SetStereoMatrix(eye, kStereoMatrixCameraProjection, projection);
        device.SetStereoMatrix(eye, kStereoMatrixCameraInvProjection, inverseProjection);
        device.SetStereoMatrix(eye, kStereoMatrixWorldToCamera, worldToCamera);
        device.SetStereoMatrix(eye, kStereoMatrixCameraToWorld, cameraToWorld);
    }
}

// Must receive the same flags as the SetupStereo call it ends, because the flags decide which
// keyword is switched off.
void Camera::ResetStereo(GfxDevice& device, ShaderStateContext& state, uint32_t flags)
{
    if ((flags & (kRenderFlagSinglePassStereo | kRenderFlagInstancedStereo)) == 0)
        return;
    device.SetSinglePassStereo(0);
    state.keywords.Disable((flags & kRenderFlagSinglePassStereo) != 0 ? kKeywordSinglePassStereo
                                                                      : kKeywordStereoInstancing);
}

void Camera::RenderGUILayer(ShaderStateContext& state, uint32_t flags)
{
    GUILayerInterface* gui = GetGUILayerInterface();
    GameObject* gameObject = GetGameObjectPtr();
    // The GUI is optional: no interface, no game object or no enabled layer means nothing is drawn
    // and no state is touched.
    if (gui == nullptr || gameObject == nullptr || !gui->HasEnabledGUILayer(*gameObject))
        return;
    if ((flags & kRenderFlagSinglePassStereo) == 0)
    {
        gui->RenderGUILayer(*gameObject, GetPixelRect(), GetCullingMask(), state);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    RectInt viewport;
    // In single-pass stereo the device's current viewport is used, since the stereo set-up may
    // have made it differ from the camera's pixel rectangle.
    device.GetViewport(viewport);
    gui->RenderGUILayer(*gameObject,
                        Rectf(float(viewport.x), float(viewport.y), float(viewport.width), float(viewport.height)),
                        GetCullingMask(), state);
}
