/*
 * Runs the frame's camera passes over the manager's two lists and joins the manager to the device
 * layer and the player loop. A pass raises m_Rendering, brackets each camera it reaches in the
 * renderer scene, makes it current, culls and renders it, then lowers the flag and applies the
 * list changes AddCamera and RemoveCamera queued meanwhile. The flag must be down before the
 * queues are applied, or the changes would just be queued again. CreateRenderManager and
 * DestroyRenderManager bound the time in which the device's reset event and the current-camera
 * hooks reach the manager.
 */
#include "Runtime/Rendering/RenderManager.h"

#include "Runtime/Rendering/LightProbeProxyVolume.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceResetEvent.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ParticleModuleInterface.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneCulling.h"

namespace
{
// Render flag of the frame's camera passes.
constexpr int kRenderFlagFrame = 4;
// Pairs creation with clean-up: a repeated call of either returns early, so the reset callback is
// not registered twice.
bool s_RenderManagerCreated = false;

void CallCull(Camera& camera)
{
    const RenderManagerTestOverrides& overrides = GetRenderManagerOverridesForTests();
    if (overrides.cull != nullptr)
        overrides.cull(camera);
    else
        CullCameraWithDefaults(camera);
}

// Renders one camera without stereo. The clean-up at the end also runs for a camera that was
// disabled on the way, so neither its culling results nor its intermediate renderers are left
// behind.
void CullAndRender(Camera& camera)
{
    // Each step may disable the camera from its callbacks: the next one asks again.
    if (camera.GetEnabled())
        CallCull(camera);
    if (camera.GetEnabled())
    {
        camera.UpdateVelocity(CameraVelocityInverseDeltaTime());
        const RenderManagerTestOverrides& overrides = GetRenderManagerOverridesForTests();
        if (overrides.render != nullptr)
            overrides.render(camera, kRenderFlagFrame);
        else
            RenderCameraWithDefaults(camera, kRenderFlagFrame);
    }
    // The render was the cull's last reader.
    ReleaseCameraCullingResults();
    camera.ClearIntermediateRenderers();
}
} // namespace

// Built on first use, so start-up code can fill the hooks whatever order static initialisers run
// in.
RenderManagerHooks& GetRenderManagerHooks()
{
    static RenderManagerHooks s_Hooks;
    return s_Hooks;
}

RenderManagerTestOverrides& GetRenderManagerOverridesForTests()
{
    static RenderManagerTestOverrides s_Overrides;
    return s_Overrides;
}

float CameraVelocityInverseDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetInvDeltaTime() : 0.0f;
}

// Inserts before the first camera of greater depth, so equal depths keep the order they were added
// in: a new 0 in the list -1, 0, 5 lands between 0 and 5. The list must already be sorted and the
// camera must not be null.
void RenderManager::InsertByDepth(std::vector<Camera*>& list, Camera* camera)
{
    const auto after = std::find_if(list.begin(), list.end(), [&](const Camera* listed)
                                    { return listed != nullptr && listed->GetDepth() > camera->GetDepth(); });
    list.insert(after, camera);
}

// Also moves a camera that is already listed: outside a pass it is erased from both lists, then
// inserted by its present depth and target texture, so it is never listed twice.
void RenderManager::AddCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    if (m_Rendering)
    {
        // The later call wins, so an add cancels a queued removal. A camera queued twice still
        // ends up listed once, because the second add erases the entry made by the first.
        std::erase(m_PendingRemovals, camera);
        m_PendingAdditions.push_back(camera);
        return;
    }
    std::erase(m_PendingAdditions, camera);
    std::erase(m_PendingRemovals, camera);
    std::erase(m_OnscreenCameras, camera);
    std::erase(m_OffscreenCameras, camera);
    InsertByDepth(camera->GetTargetTexture() != nullptr ? m_OffscreenCameras : m_OnscreenCameras, camera);
}

// Compares the pointer but does not read through it. During a pass the camera stays in its list
// until the pass ends, so the indices of the walk keep their meaning.
void RenderManager::RemoveCamera(Camera* camera)
{
    std::erase(m_PendingAdditions, camera);
    std::erase(m_PendingRemovals, camera);
    if (m_Rendering)
        m_PendingRemovals.push_back(camera);
    else
    {
        std::erase(m_OnscreenCameras, camera);
        std::erase(m_OffscreenCameras, camera);
    }
    // Outside a pass the camera is already off both lists here, so the lowest-depth on-screen
    // camera left becomes current, or none when the screen has no camera.
    if (GetCurrentCamera() == camera)
        SetCurrentCamera(m_OnscreenCameras.empty() ? nullptr : m_OnscreenCameras.front());
}

void RenderManager::ApplyPendingCameraListChanges()
{
    // Swapped into a local first, because RemoveCamera erases from m_PendingRemovals itself and
    // would invalidate a walk over the member. The additions below are swapped out for the same
    // reason.
    std::vector<Camera*> removals;
    removals.swap(m_PendingRemovals);
    for (Camera* camera : removals)
        RemoveCamera(camera);
    std::vector<Camera*> additions;
    additions.swap(m_PendingAdditions);
    for (Camera* camera : additions)
        AddCamera(camera);
}

void RenderManager::RenderOffscreenCameras()
{
    m_Rendering = true;
    RendererScene& scene = GetRendererScene();
    // The walk reads the list by index: changes made from callbacks are queued, not applied.
    for (size_t i = 0; i < m_OffscreenCameras.size(); ++i)
    {
        Camera* camera = m_OffscreenCameras[i];
        // Bracketed like the on-screen cameras, so that renderers removed from this camera's
        // callbacks leave the scene when it ends rather than staying with a freed pointer.
        scene.BeginCameraRender();
        SetCurrentCamera(camera);
        if (camera != nullptr)
            CullAndRender(*camera);
        scene.EndCameraRender();
    }
    // Still inside the pass: cameras that are added or removed by the probes' update are queued
    // like those changed from camera callbacks.
    if (GetRenderManagerHooks().updateReflectionProbes != nullptr)
        GetRenderManagerHooks().updateReflectionProbes();
    m_Rendering = false;
    ApplyPendingCameraListChanges();
}

// Without an installed display query, displays other than 0 count as inactive. Suspension skips
// just the cameras that report stereo; the others on the display still render.
bool RenderManager::RendersInPass(Camera& camera, int display) const
{
    if (camera.GetTargetDisplay() != display)
        return false;
    const bool active = display == 0 || (GetRenderManagerHooks().isDisplayActive != nullptr &&
                                         GetRenderManagerHooks().isDisplayActive(display));
    return active && !(m_StereoCamerasSuspended && camera.GetStereoEnabled());
}

void RenderManager::RenderCameras(int displayIndex, void (*afterCamera)())
{
    // Comes before the walk, so the screen is cleared even if every camera is then skipped. The
    // first pass of any display uses the request up, even when there is no device to clear.
    if (m_ClearScreenOnce)
    {
        if (GfxDevice* device = GetCurrentGfxDevice())
            device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        m_ClearScreenOnce = false;
    }
    m_Rendering = true;
    RendererScene& scene = GetRendererScene();
    for (size_t i = 0; i < m_OnscreenCameras.size(); ++i)
    {
        Camera* camera = m_OnscreenCameras[i];
        if (camera == nullptr || !RendersInPass(*camera, displayIndex))
            continue;
        scene.BeginCameraRender();
        SetCurrentCamera(camera);
        // A disabled stereo camera takes the other branch, where CullAndRender neither culls nor
        // renders it but still clears its intermediate renderers.
        if (camera->GetEnabled() && camera->GetStereoEnabled())
        {
            const RenderManagerTestOverrides& overrides = GetRenderManagerOverridesForTests();
            if (overrides.renderStereo != nullptr)
                overrides.renderStereo(*camera, kRenderFlagFrame);
            else
                RenderCameraStereoWithDefaults(*camera, kRenderFlagFrame);
        }
        else
            CullAndRender(*camera);
        scene.EndCameraRender();
        if (afterCamera != nullptr)
            afterCamera();
    }
    m_Rendering = false;
    ApplyPendingCameraListChanges();
}

void RenderManager::UpdatePreviousViewProjections()
{
    for (Camera* camera : m_OnscreenCameras)
        camera->UpdatePreviousViewProjection();
    for (Camera* camera : m_OffscreenCameras)
        camera->UpdatePreviousViewProjection();
}

// A camera disabled during a pass may still be listed until the pass ends, so being listed is not
// enough to count.
bool RenderManager::AnyCameraNeedsMotionVectors() const
{
    const auto wants = [](const Camera* camera)
    { return camera->GetEnabled() && (camera->GetDepthTextureMode() & Camera::kDepthTexMotionVectorsBit) != 0; };
    return std::any_of(m_OnscreenCameras.begin(), m_OnscreenCameras.end(), wants) ||
           std::any_of(m_OffscreenCameras.begin(), m_OffscreenCameras.end(), wants);
}

// Upkeep without rendering: CullAndRender normally clears a camera's intermediate renderers after
// its render, so here they are cleared directly to keep them from piling up.
void RenderManager::BatchModeUpdate()
{
    GetRendererScene().UpdateDirtyBounds();
    for (Camera* camera : m_OffscreenCameras)
        camera->ClearIntermediateRenderers();
    for (Camera* camera : m_OnscreenCameras)
        camera->ClearIntermediateRenderers();
}

void RenderManager::ResetAspectOfCameras()
{
    for (Camera* camera : m_OnscreenCameras)
        camera->ResetAspectIfImplicit();
}

// Static, so it can be registered as a plain function; it finds the manager through
// GetRenderManager. The scene's own intermediate renderers are dropped as well as those held by
// each listed camera.
void RenderManager::OnDeviceResourcesReset()
{
    GetRendererScene().ClearIntermediateRenderers();
    RenderManager& manager = GetRenderManager();
    for (Camera* camera : manager.m_OffscreenCameras)
        camera->ClearIntermediateRenderers();
    for (Camera* camera : manager.m_OnscreenCameras)
        camera->ClearIntermediateRenderers();
}

void InstallCurrentCameraHooks()
{
    CurrentCameraHooks& hooks = GetCurrentCameraHooks();
    hooks.pixelRect = [](const Camera& camera) { return camera.GetPixelRectInt(); };
    hooks.renderTargetRect = [](const Camera& camera) { return RoundToRectInt(camera.GetRenderTargetRect()); };
    hooks.hdr = [](const Camera& camera) { return camera.GetHDR(); };
    hooks.isRendering = [](const Camera& camera) { return camera.IsRendering(); };
    hooks.intermediateRenderers = [](Camera& camera) { return &camera.GetIntermediateRenderers(); };
    hooks.builtinRenderTexture = [](const Camera& camera, int type) { return camera.GetBuiltinRenderTexture(type); };
    hooks.textureDestroyed = [](Texture* texture) { GetRenderManager().OnTextureDestroyed(texture); };
    hooks.renderSurfaceDestroyed = [](RenderSurfaceBase* surface, RenderTexture* texture)
    { GetRenderManager().OnRenderSurfaceDestroyed(surface, texture); };
}

void CreateRenderManager()
{
    if (s_RenderManagerCreated)
        return;
    GetRenderManager();
    GetResetDynamicResourcesCallbacks().Register(&RenderManager::OnDeviceResourcesReset);
    InstallCurrentCameraHooks();
    s_RenderManagerCreated = true;
}

// The manager and its camera lists outlive this call, as does the current-camera slot. Only the
// reset callback and the hooks are taken down, so CreateRenderManager can put them back later.
void DestroyRenderManager()
{
    if (!s_RenderManagerCreated)
        return;
    GetResetDynamicResourcesCallbacks().Unregister(&RenderManager::OnDeviceResourcesReset);
    GetCurrentCameraHooks() = CurrentCameraHooks();
    s_RenderManagerCreated = false;
}

// Particle jobs are finished before the pending renderers are processed, and the proxy volumes
// come last. A missing particle module or volume manager is skipped.
void RenderManagerPreRenderUpdate()
{
    if (ParticleModuleInterface* particles = GetParticleModule())
        particles->SyncJobs();
    // The lights' per-frame data needs no pass of its own: each light's data is brought up to
    // date by its own changes (its setters and OnTransformChanged).
    ProcessPendingRenderers(true);
    // The proxy volumes' bounds, grids and textures for this frame's cameras.
    if (LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManagerPtr())
        volumes->Update();
}

void InstallRenderManagerPlayerLoopServices()
{
    InstallRendererSceneHooks();
    RegisterSceneVisibilityNotification();
    PlayerLoopServices& services = GetPlayerLoopServices();
    // A slot a test or another start-up already filled stays.
    const auto fill = [](auto& slot, auto function)
    {
        if (slot == nullptr)
            slot = function;
    };
    // The previous view-projections are kept for every listed camera; the previous world
    // matrices only while some camera wants motion vectors.
    fill(services.camerasNeedPreviousFrameData, +[] { return GetRenderManager().GetAllCamerasCount() > 0; });
    fill(services.recordPreviousFrameState, +[]
         {
             if (GetRenderManager().AnyCameraNeedsMotionVectors())
                 GetRendererScene().UpdatePreviousMatrices();
             GetRenderManager().UpdatePreviousViewProjections();
         });
    fill(services.updateRendererVisibility, +[] { GetRendererScene().NotifyInvisible(); });
    fill(services.renderManagerPreRender, &RenderManagerPreRenderUpdate);
    fill(services.batchModeCameraUpdate, +[] { GetRenderManager().BatchModeUpdate(); });
    fill(services.clearPerFrameRendererEntries, +[] { GetRendererScene().ClearIntermediateRenderers(); });
}
