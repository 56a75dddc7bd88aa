// Renders of a camera that scripts ask for: the cull and render of one camera outside the frame's
// camera passes, with the graphics state saved before and put back after (unless the script
// asked to keep what the render left).
#include "Runtime/Rendering/CameraScriptRenders.h"

#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
GfxDevice& ScriptRenderDevice()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? *device : GetMainGfxDevice();
}

ShaderStateContext& ScriptRenderGlobalState()
{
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
} // namespace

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

void RestoreGraphicsState(const GraphicsStateSave& save, ShaderStateContext& state)
{
    GfxDevice& device = ScriptRenderDevice();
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
    device.UpdateViewProjectionMatrix();
    UpdateDeviceFrustumPlanes(device);
    RestoreGlobalTextureValue(state.properties, "_CameraDepthTexture", save.depthTexture, save.hadDepthTexture);
    RestoreGlobalTextureValue(state.properties, "_CameraDepthNormalsTexture", save.depthNormalsTexture,
                              save.hadDepthNormalsTexture);
}

void Camera::CullForScript(Shader* replacementShader, const core::string& replacementTag, CullingResults& results)
{
    CameraCullingParameters request;
    request.camera = this;
    request.replacementShader = replacementShader;
    ShaderTagRegistry* tags = ShaderTagRegistry::Get();
    request.replacementTagID = tags != nullptr && !replacementTag.empty() ? tags->GetTagID(replacementTag.c_str()) : -1;
    request.cullFlags = CameraCullingParameters::kCullEvenWhenDisabled | CameraCullingParameters::kCullLights |
                        (m_OcclusionCulling ? CameraCullingParameters::kCullOcclusion : 0u);
    Cull(request, results);
}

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
        flags |= replacementShader != nullptr ? (kRenderFlagEvenWhenDisabled | kRenderFlagNoScriptCallbacks)
                                              : kRenderFlagEvenWhenDisabled;
        const RenderManagerHooks& hooks = GetRenderManagerHooks();
        UpdateVelocity(hooks.inverseDeltaTime != nullptr ? hooks.inverseDeltaTime() : 0.0f);
        Render(results, state, nullptr, flags);
        ClearIntermediateRenderers();
        if (restore)
            RestoreGraphicsState(saved, state);
    }
    if (begunHere)
    {
        device.EndFrame();
        device.SetInsideFrame(false);
    }
    results.SyncCullingJobs();
}
