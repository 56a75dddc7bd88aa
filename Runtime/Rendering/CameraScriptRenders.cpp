// Renders of a camera that scripts ask for: the cull and render of one camera outside the frame's
// camera passes, with the graphics state saved before and put back after (unless the script
// asked to keep what the render left).
#include "Runtime/Rendering/CameraScriptRenders.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/ImageFilters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Three kinds of camera render run here: a single one, one per selected cube face, and a stereo
// one for one or both eyes. They share a sequence: cull into CullingResults, update the velocity,
// draw with those results, then clear the intermediate renderers. The single and cube renders
// record device and global shader state before they make the camera current, and open a device
// frame only when none is open. The stereo render does neither; it saves the camera's own
// rectangle and matrices and brackets its work with the VR device's begin and end calls.
GfxDevice& ScriptRenderDevice()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? *device : GetMainGfxDevice();
}

ShaderStateContext& ScriptRenderGlobalState()
{
    // One fallback serves all calls, so properties set on it persist from one render to the next
    // while there is no global state.
    static ShaderStateContext s_Fallback;
    ShaderStateContext* state = GetGlobalShaderState();
    return state != nullptr ? *state : s_Fallback;
}

FastPropertyName ScriptRenderPropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Copies the global texture entry into out and returns whether it existed. A missing property
// gives a default entry and false, which tells RestoreGlobalTextureValue to empty whatever the
// render put there.
bool SaveGlobalTextureValue(const ShaderPropertySheet& sheet, const char* name, TexturePropertyEntry& out)
{
    const int offset = sheet.FindTextureOffset(ScriptRenderPropertyName(name));
    const TexturePropertyEntry* entry = offset >= 0 ? sheet.GetTextureEntry(offset) : nullptr;
    out = entry != nullptr ? *entry : TexturePropertyEntry();
    return entry != nullptr;
}

// A property the render added is emptied rather than removed: no texture, as before.
void RestoreGlobalTextureValue(ShaderPropertySheet& sheet, const char* name, const TexturePropertyEntry& saved,
                               bool existed)
{
    // The offset is looked up afresh instead of being kept from the save, because a render in
    // between can add properties to the sheet.
    const int offset = sheet.FindTextureOffset(ScriptRenderPropertyName(name));
    TexturePropertyEntry* entry = offset >= 0 ? sheet.GetTextureEntry(offset) : nullptr;
    if (entry == nullptr)
        return;
    if (existed)
        *entry = saved;
    else
    {
        entry->textureId = 0;
        entry->extraFormat = 0;
    }
}
// Logs an error with the camera as its context object; a null camera logs with instance ID 0,
// meaning no context.
void CubemapRenderError(const char* message, const Camera* camera)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, camera != nullptr ? camera->GetInstanceID() : 0, 0,
                     0);
}

// The view axes of each cube face, in face order (+x, -x, +y, -y, +z, -z).
const Vector3f kCubeFaceAxes[6][3] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};
} // namespace

// Records the state without changing it. The camera and target are kept as instance IDs, with 0
// for none, so the restore looks the objects up again instead of holding pointers across a render.
// It has to run before the caller makes its own camera current, or that camera would be recorded
// as the previous one.
void SaveGraphicsState(GraphicsStateSave& save, ShaderStateContext& state)
{
    GfxDevice& device = ScriptRenderDevice();
    device.GetViewport(save.viewport);
    device.GetScissorRect(save.scissor);
    save.scissorEnabled = device.IsScissorEnabled() ? 1 : 0;
    RenderTexture* active = RenderTexture::GetActive(0);
    save.activeRenderTexture = active != nullptr ? active->GetInstanceID() : 0;
    save.srgbWrite = device.GetSRGBWrite() ? 1 : 0;
    Camera* camera = GetRenderManager().GetCurrentCamera();
    save.currentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
    save.view = device.GetViewMatrix();
    save.world = device.GetWorldMatrix();
    save.projection = device.GetProjectionMatrix();
    save.hadDepthTexture = SaveGlobalTextureValue(state.properties, "_CameraDepthTexture", save.depthTexture);
    save.hadDepthNormalsTexture =
        SaveGlobalTextureValue(state.properties, "_CameraDepthNormalsTexture", save.depthNormalsTexture);
}

// Puts back what SaveGraphicsState recorded, broad steps first. The camera's set-up and the target
// switch come before the individual device values, so anything those two change is overwritten by
// the saved values.
void RestoreGraphicsState(const GraphicsStateSave& save, ShaderStateContext& state)
{
    GfxDevice& device = ScriptRenderDevice();
    // An ID that no longer resolves to a camera gives null: there is then no current camera, and
    // its set-up is skipped.
    Camera* camera = dynamic_cast<Camera*>(InstanceIDToObject(save.currentCamera));
    GetRenderManager().SetCurrentCamera(camera);
    if (camera != nullptr)
        camera->SetupRender(state, camera->GetMatricesState(), 0);
    RenderTexture::SetActive(dynamic_cast<RenderTexture*>(InstanceIDToObject(save.activeRenderTexture)));
    device.SetSRGBWrite(save.srgbWrite != 0);
    device.SetViewport(save.viewport);
    if (save.scissorEnabled != 0)
        device.SetScissorRect(save.scissor);
    else
        device.DisableScissor();
    // Setting the view resets the world matrix, so the world goes last.
    device.SetProjectionMatrix(save.projection);
    device.SetViewMatrix(save.view);
    device.SetWorldMatrix(save.world);
    // The combined matrix and then the frustum planes are derived from the matrices just set, so
    // both updates have to follow them.
    device.UpdateViewProjectionMatrix();
    UpdateDeviceFrustumPlanes(device);
    RestoreGlobalTextureValue(state.properties, "_CameraDepthTexture", save.depthTexture, save.hadDepthTexture);
    RestoreGlobalTextureValue(state.properties, "_CameraDepthNormalsTexture", save.depthNormalsTexture,
                              save.hadDepthNormalsTexture);
}

// Culls this camera with its lights even when it is disabled, since a script may render a camera
// that is switched off. Occlusion culling is added only when the camera uses it.
void Camera::CullForScript(Shader* replacementShader, const core::string& replacementTag, CullingResults& results)
{
    CameraCullingParameters request;
    request.camera = this;
    request.replacementShader = replacementShader;
    ShaderTagRegistry* tags = ShaderTagRegistry::Get();
    // A tag ID of -1 stands for no replacement tag: it is used for an empty tag and when there is
    // no tag registry.
    request.replacementTagID = tags != nullptr && !replacementTag.empty() ? tags->GetTagID(replacementTag.c_str()) : -1;
    request.cullFlags = CameraCullingParameters::kCullEvenWhenDisabled | CameraCullingParameters::kCullLights |
                        (m_OcclusionCulling ? CameraCullingParameters::kCullOcclusion : 0u);
    Cull(request, results);
}

// Culls and draws the camera once. The pre-render update, canvas hooks and script event run before
// the state is saved, so what they change counts as the state to return to.
void Camera::RenderFromScript(uint32_t flags, Shader* replacementShader, const core::string& replacementTag)
{
    RenderManagerPreRenderUpdate();
    if (m_CameraType != kCameraTypeScriptRender)
    {
        // The canvases' late work (the loop's optional hook B) comes first, as in a frame.
        const PlayerLoopExtensionCallbacks& extensions = GetPlayerLoopExtensionCallbacks();
        if (extensions.canvasB1 != nullptr)
            extensions.canvasB1();
        if (extensions.canvasB2 != nullptr)
            extensions.canvasB2();
        GetEngineEventCallbacks().renderFromScript.InvokeWithArg(this);
    }
    ShaderStateContext& state = ScriptRenderGlobalState();
    // The flag is tested once and the answer is used for both the save and the restore, so a
    // restore never reads an unfilled record.
    const bool restore = (flags & kRenderFlagDontRestoreState) == 0;
    GraphicsStateSave saved;
    if (restore)
        SaveGraphicsState(saved, state);

    GetRenderManager().SetCurrentCamera(this);
    ResetAspectIfImplicit();

    CullingResults results;
    CullForScript(replacementShader, replacementTag, results);

    GfxDevice& device = ScriptRenderDevice();
    bool begunHere = false;
    // A call made inside an open frame joins that frame and leaves it open. Otherwise the frame is
    // begun here, the device's validity is checked, and begunHere makes this call end it again.
    bool canRender = device.IsInsideFrame();
    if (!canRender)
    {
        device.BeginFrame();
        device.SetInsideFrame(true);
        begunHere = true;
        canRender = device.IsValidState();
    }
    if (canRender)
    {
        // A replacement shader also turns script callbacks off for this render.
        flags |= replacementShader != nullptr ? (kRenderFlagEvenWhenDisabled | kRenderFlagNoScriptCallbacks)
                                              : kRenderFlagEvenWhenDisabled;
        UpdateVelocity(CameraVelocityInverseDeltaTime());
        Render(results, state, nullptr, flags);
        ClearIntermediateRenderers();
        // The restore issues device calls, so it comes before the frame is ended below.
        if (restore)
            RestoreGraphicsState(saved, state);
    }
    if (begunHere)
    {
        device.EndFrame();
        device.SetInsideFrame(false);
    }
    // The results are a local object, so their culling jobs are finished before it goes out of
    // scope, even when nothing was drawn.
    results.SyncCullingJobs();
}

// Draws the faces selected by faceMask into one temporary square target and transfers each to the
// cubemap or cube render texture. Returns false if the texture, device or temporary target is
// unsuitable; the camera's settings are changed only after those checks.
bool Camera::RenderToCubemap(Texture* texture, int faceMask)
{
    Cubemap* cubemap = dynamic_cast<Cubemap*>(texture);
    RenderTexture* cubeTarget = dynamic_cast<RenderTexture*>(texture);
    if (cubemap != nullptr)
    {
        if (!cubemap->IsReadable())
        {
            CubemapRenderError("Unable to render to cubemap, make sure it's marked as'Readable'", nullptr);
            return false;
        }
        const int32_t format = cubemap->GetTextureFormat();
        // A format of -1 passes this check along with the three named ones.
        if (format != -1 && format != kTexFormatRGBA32 && format != kTexFormatARGB32 && format != kTexFormatRGB24)
        {
            CubemapRenderError("Unsupported cubemap format - needs to be RGBA32, ARGB32 or RGB24", this);
            return false;
        }
    }
    else if (cubeTarget != nullptr)
    {
        if (cubeTarget->GetDimension() != kTexDimCube)
        {
            CubemapRenderError("Render texture must be a cubemap", nullptr);
            return false;
        }
    }
    else
    {
        CubemapRenderError("A valid Cubemap texture or render texture must be provided", nullptr);
        return false;
    }
    if (!GetGraphicsCaps().supportsRenderToCubemap)
        return false;

    GfxDevice& device = ScriptRenderDevice();
    const bool begunHere = !device.IsInsideFrame();
    if (begunHere)
    {
        device.BeginFrame();
        device.SetInsideFrame(true);
    }
    // Exits after this point go through this helper, which ends the frame only if this call began
    // it.
    const auto endFrame = [&device, begunHere]
    {
        if (begunHere)
        {
            device.EndFrame();
            device.SetInsideFrame(false);
        }
    };
    if (!device.IsValidState())
    {
        endFrame();
        return false;
    }

    RenderManagerPreRenderUpdate();
    const int size = cubemap != nullptr ? cubemap->GetDataWidth() : cubeTarget->GetWidth();
    TempBufferManager* pool = GetTempBufferManager();
    RenderTexture* faceTexture = nullptr;
    if (pool != nullptr && size > 0)
    {
        TempBufferDesc desc;
        desc.width = desc.height = size;
        desc.depthFormat = kDepthFormat24;
        // For a cube render texture the temporary target takes its colour format and sample count,
        // so the face copy is between like targets. A readable cubemap gets the device's default
        // format and one sample.
        desc.colorFormat = cubeTarget != nullptr ? cubeTarget->GetColorFormat() : device.GetDefaultRTFormat();
        desc.antiAliasing = cubeTarget != nullptr ? cubeTarget->GetAntiAliasing() : 1;
        faceTexture = pool->GetTempBuffer(desc);
    }
    if (faceTexture == nullptr)
    {
        CubemapRenderError("Error while rendering to cubemap - failed to get temporary render texture", this);
        endFrame();
        return false;
    }

    ShaderStateContext& state = ScriptRenderGlobalState();
    GraphicsStateSave saved;
    SaveGraphicsState(saved, state);
    GetRenderManager().SetCurrentCamera(this);
    // Held as a reference by ID and resolved again at the end, since the target is swapped for the
    // temporary one meanwhile.
    const PPtr<RenderTexture> oldTarget = m_TargetTexture;
    SetTargetTexture(faceTexture);
    const int32_t savedPath = m_RenderingPath;
    const float savedFieldOfView = m_FieldOfView;
    const float savedAspect = m_Aspect;
    const bool savedImplicitFieldOfView = m_ImplicitFieldOfView;
    const bool savedImplicitAspect = m_ImplicitAspect;
    // A square 90 degree view covers exactly one cube face: at distance 1 it reaches tan(45) = 1
    // to each side, so six of them meet at the edges without gaps.
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    // With the implicit flags off, an implicit reset during the render cannot replace the 90
    // degree field of view or the aspect of 1.
    m_ImplicitFieldOfView = false;
    m_ImplicitAspect = false;
    SetProjectionDirty();
    // Faces render in forward: the deferred paths' buffers are not made per face.
    if (m_RenderingPath > kRenderPathForward)
        m_RenderingPath = kRenderPathForward;

    Matrix4x4f translation;
    // The world is first moved so that the camera is at the origin, then turned by the face axes.
    // With the camera at (1, 2, 3), the point (1, 2, 8) becomes (0, 0, 5), and face 4 turns it
    // into (0, 0, -5), which is in front because the view looks down -z.
    translation.SetTranslate(-GetPosition());
    // The face axes form a basis with determinant +1, while the camera's usual view, which keeps x
    // and y and negates z, has -1. Triangle winding is therefore reversed on the faces, and
    // culling is inverted to match.
    device.SetInvertCulling(true);
    Material* copyMaterial = cubeTarget != nullptr ? ImageFilters::GetBlitCopyMaterial() : nullptr;
    for (int face = 0; face < 6; ++face)
    {
        // Bit i selects face i: a mask of 5 draws faces 0 and 2, which are +x and +y.
        if ((faceMask & (1 << face)) == 0)
            continue;
        RenderTexture::SetActive(faceTexture);
        Matrix4x4f axes;
        // The vectors are the view's rows: face i then looks along its cube direction, as the
        // sampling of the cube expects (as columns the two y faces would swap).
        axes.SetBasisRows(kCubeFaceAxes[face][0], kCubeFaceAxes[face][1], kCubeFaceAxes[face][2]);
        Matrix4x4f worldToCamera;
        MultiplyMatrices4x4(axes, translation, worldToCamera);
        SetWorldToCameraMatrix(worldToCamera);

        CullingResults results;
        CameraCullingParameters request;
        request.camera = this;
        request.cullFlags = CameraCullingParameters::kCullEvenWhenDisabled | CameraCullingParameters::kCullLights |
                            (m_OcclusionCulling ? CameraCullingParameters::kCullOcclusion : 0u);
        Cull(request, results);
        UpdateVelocity(CameraVelocityInverseDeltaTime());
        Render(results, state, nullptr, kRenderFlagEvenWhenDisabled | kRenderFlagSetRenderTarget);
        ClearIntermediateRenderers();

        if (cubemap != nullptr)
        {
            // The render may have left another target active, and the pixels are read from the
            // active one.
            RenderTexture::SetActive(faceTexture);
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, device.GetInvertProjectionMatrix(), false);
        }
        else if (copyMaterial != nullptr)
            ImageFilters::BlitWithMaterial(state, faceTexture, cubeTarget, *copyMaterial, -1, true, face);
    }

    m_RenderingPath = savedPath;
    m_ImplicitFieldOfView = savedImplicitFieldOfView;
    m_ImplicitAspect = savedImplicitAspect;
    m_FieldOfView = savedFieldOfView;
    m_Aspect = savedAspect;
    // The loop set explicit view matrices, so the view is made implicit and dirty again to be
    // rebuilt from the transform.
    m_ImplicitWorldToCamera = true;
    m_DirtyWorldToCamera = true;
    SetProjectionDirty();
    // The camera lets go of the temporary target before that target returns to the pool.
    SetTargetTexture(dynamic_cast<RenderTexture*>(InstanceIDToObject(oldTarget.GetInstanceID())));
    RestoreGraphicsState(saved, state);
    device.SetInvertCulling(false);
    // The pool cannot be null here, because the face texture came from it.
    pool->ReleaseTempBuffer(faceTexture);

    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpace(1);
        // Done once after the loop, when all the selected faces have been read back.
        cubemap->UpdateImageData();
    }
    endFrame();
    return true;
}

// Culls once for both eyes or once per eye, then draws in a single pass or eye by eye. Only the
// eye-by-eye path goes through the render callback; the single pass calls Render directly. Without
// a VR device it returns before anything is drawn.
void Camera::RenderStereo(uint32_t flags, uint32_t extraCullFlags, StereoRenderFunction render, void* userData)
{
    const Rectf savedRect = m_NormalizedViewPortRect;
    const MatricesState savedMatrices = SaveMatrices();
    m_RenderingStereoNow = true;
    VRDevice* vr = GetVRDevice();
    if (vr == nullptr)
    {
        m_RenderingStereoNow = false;
        return;
    }
    // The eyes the stereo set-up draws: the left unless only the right is targeted, then the
    // right when it is targeted; a mirrored camera draws the left alone.
    const int firstEye = !m_StereoMirrorMode && (m_TargetEye & 1) == 0 ? 1 : 0;
    // A target of 3 gives eyes 0 to 1, 1 gives only eye 0, and 2 gives only eye 1.
    const int lastEye = !m_StereoMirrorMode && (m_TargetEye & 2) != 0 ? 1 : firstEye;
    // One shared cull needs both eyes targeted and implicit stereo matrices, because a script's
    // own eye matrices need not fit the device's combined volume. Mirror mode always shares.
    const bool combined = (GetStereoEnabled() && m_ImplicitStereoView && m_ImplicitStereoProjection &&
                           m_TargetEye == 3) ||
                          m_StereoMirrorMode;
    vr->BeginCamera(*this, combined);

    const uint32_t occlusion = m_OcclusionCulling ? uint32_t(CameraCullingParameters::kCullOcclusion) : 0u;
    CullingResults results[2];
    const auto cull = [this](CullingResults& into, uint32_t cullFlags)
    {
        CameraCullingParameters request;
        request.camera = this;
        request.cullFlags = cullFlags;
        Cull(request, into);
    };
    if (combined)
    {
        Matrix4x4f view = GetWorldToCameraMatrix();
        Matrix4x4f projection = GetProjectionMatrix();
        // The camera's current matrices go in as starting values, and what comes back is set on
        // the camera for the cull alone; the eye matrices replace it before drawing.
        vr->GetCombinedCullingMatrices(*this, view, projection);
        SetWorldToCameraMatrix(view);
        SetProjectionMatrix(projection);
        cull(results[0], CameraCullingParameters::kCullLights | CameraCullingParameters::kCullStereo |
                             extraCullFlags | occlusion);
    }
    else
    {
        m_RenderingStereoNow = false;
        for (int eye = firstEye; eye <= lastEye; ++eye)
        {
            SetWorldToCameraMatrix(Matrix4x4f(GetStereoViewMatrix(eye)));
            SetProjectionMatrix(Matrix4x4f(GetStereoProjectionMatrix(eye)));
            // Results are stored by eye number, so a camera for the right eye alone fills
            // results[1] and leaves results[0] untouched.
            cull(results[eye], CameraCullingParameters::kCullLights | extraCullFlags | occlusion);
        }
    }
    UpdateVelocity(CameraVelocityInverseDeltaTime());

    ShaderStateContext& state = ScriptRenderGlobalState();
    const int mode = GetSinglePassStereoMode();
    // Mirror mode never gets here, as its last eye is 0.
    if (firstEye == 0 && lastEye == 1 && combined && mode != 0)
    {
        // Both eyes in one pass, from eye 0's matrices; the device takes the other eye's.
        vr->BeginEye(*this, 0, mode);
        SetWorldToCameraMatrix(Matrix4x4f(GetStereoViewMatrix(0)));
        SetProjectionMatrix(Matrix4x4f(GetStereoProjectionMatrix(0)));
        const CameraMatricesState matrices = GetMatricesState();
        // Mode 1 selects single-pass drawing and mode 2 instanced drawing; any other nonzero mode
        // adds no flag.
        const uint32_t stereoFlag = mode == 1 ? uint32_t(kRenderFlagSinglePassStereo)
                                              : (mode == 2 ? uint32_t(kRenderFlagInstancedStereo) : 0u);
        Render(results[0], state, &matrices, flags | stereoFlag);
        vr->EndEye(*this, 0);
    }
    else
    {
        for (int eye = firstEye; eye <= lastEye; ++eye)
        {
            vr->BeginEye(*this, eye, 0);
            SetWorldToCameraMatrix(Matrix4x4f(GetStereoViewMatrix(eye)));
            SetProjectionMatrix(Matrix4x4f(GetStereoProjectionMatrix(eye)));
            // Taken after the eye's view and projection are set, so the callback receives this
            // eye's matrices.
            const CameraMatricesState matrices = GetMatricesState();
            if (render != nullptr)
                render(*this, combined ? results[0] : results[eye], state, &matrices, flags, userData);
            // Runs even without a callback, so each BeginEye keeps its matching end.
            vr->EndEye(*this, eye);
            // The device may have moved the rectangle to its eye.
            m_NormalizedViewPortRect = savedRect;
            ResetAspectIfImplicit();
        }
    }

    ClearIntermediateRenderers();
    // The device may have pointed the camera at its eye buffers; a target texture of the camera
    // stays, as every special render leaves it.
    ResetTargetBuffersToBackBuffer();
    vr->EndCamera(*this);
    m_CurrentTargetTexture = GetTargetTexture();
    if (GetCurrentGfxDevice() != nullptr)
        ApplyTargetBuffers();
    m_ShadowMapCache->ReleaseAll();
    m_NormalizedViewPortRect = savedRect;
    ResetAspectIfImplicit();
    // Undoes the explicit view and projection matrices set for culling and for the eyes.
    RestoreMatrices(savedMatrices);
    m_RenderingStereoNow = false;
    // Both entries are synced before the array goes out of scope, including one that was not used.
    for (CullingResults& eyeResults : results)
        eyeResults.SyncCullingJobs();
}
