#pragma once
// The render manager: the enabled cameras in two depth-sorted lists (on the screen, and into a
// target texture), list changes deferred while a pass renders, the current camera, projectors by
// render queue and the behaviours that receive OnRenderObject; it drives the frame's camera
// passes. The current camera is the device layer's slot, so the libraries below this one read it
// (and the camera through the hooks the manager's creation installs) without including this
// header. Main thread only.
#include "Runtime/GfxDevice/CurrentCameraHooks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraUtils.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

class RenderTexture;
class Texture;
class Projector;

// What the passes need from above: the reflection probes' update (installed by their
// initialisation) and the display query of the platform layer (display 0 is always active); null
// hooks do nothing.
struct RenderManagerHooks
{
    void (*updateReflectionProbes)() = nullptr;
    bool (*isDisplayActive)(int display) = nullptr;
};
RenderManagerHooks& GetRenderManagerHooks();

// Test seam: the passes cull and render each camera with its defaults (CameraCulling.h); a test
// that watches which cameras a pass reaches puts its own functions here. Null entries keep the
// defaults.
struct RenderManagerTestOverrides
{
    void (*cull)(Camera& camera) = nullptr;
    void (*render)(Camera& camera, int renderFlags) = nullptr;
    void (*renderStereo)(Camera& camera, int renderFlags) = nullptr;
};
RenderManagerTestOverrides& GetRenderManagerOverridesForTests();

// 1 / the frame's delta time of the time manager, which the cameras' velocities are measured
// with; 0 while there is no time manager.
float CameraVelocityInverseDeltaTime();

class RenderManager
{
public:
    RenderManager() { m_OnRenderObjectList.InitializeAsListHead(); }
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void ApplyPendingCameraListChanges();

    void RenderOffscreenCameras();
    // Renders the on-screen cameras of one display, calling the callback after each camera.
    void RenderCameras(int displayIndex, void (*afterCamera)());

    // Null while no camera is current.
    Camera* GetCurrentCamera() const { return GetCurrentCameraSlot(); }
    Camera* GetCurrentCameraPtr() const { return GetCurrentCameraSlot(); }
    Camera* FindCurrentCamera() const { return GetCurrentCameraSlot(); }
    void SetCurrentCamera(Camera* camera) { SetCurrentCameraSlot(camera); }

    // Script counts: on-screen plus off-screen cameras.
    int GetAllCamerasCount() const
    {
        return static_cast<int>(m_OnscreenCameras.size() + m_OffscreenCameras.size());
    }
    const std::vector<Camera*>& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const std::vector<Camera*>& GetOffscreenCameras() const { return m_OffscreenCameras; }
    bool IsRendering() const { return m_Rendering; }

    void SuspendStereoCameras(bool clearScreenOnce)
    {
        m_StereoCamerasSuspended = true;
        m_ClearScreenOnce = clearScreenOnce;
    }
    void ResumeStereoCameras() { m_StereoCamerasSuspended = false; }

    // Equal render queues keep their insertion order.
    void AddProjector(Projector* projector, int renderQueue) { m_Projectors.emplace(renderQueue, projector); }
    void RemoveProjector(Projector* projector)
    {
        for (auto it = m_Projectors.begin(); it != m_Projectors.end(); ++it)
            if (it->second == projector)
            {
                m_Projectors.erase(it);
                return;
            }
    }
    const std::multimap<int, Projector*>& GetProjectors() const { return m_Projectors; }

    // The behaviours whose OnRenderObject a camera render calls; a behaviour links its node in.
    using OnRenderObjectCall = void (*)(Behaviour* behaviour);
    BehaviourListNode& GetOnRenderObjectList() { return m_OnRenderObjectList; }
    // Installed by the scripting host.
    void SetOnRenderObjectCall(OnRenderObjectCall call) { m_OnRenderObjectCall = call; }
    // Each behaviour goes back to the end of the list before its call, so one that unlinks
    // itself during the call leaves the list safely.
    void InvokeOnRenderObject()
    {
        if (m_OnRenderObjectCall == nullptr)
            return;
        BehaviourListNode pending;
        pending.InitializeAsListHead();
        while (m_OnRenderObjectList.GetNext() != &m_OnRenderObjectList)
            m_OnRenderObjectList.GetNext()->InsertBefore(pending);
        while (pending.GetNext() != &pending)
        {
            IntrusiveListNode* node = pending.GetNext();
            node->InsertBefore(m_OnRenderObjectList);
            m_OnRenderObjectCall(static_cast<BehaviourListNode*>(node)->GetBehaviour());
        }
    }
    void CallOnRenderObjects() { InvokeOnRenderObject(); }

    void UpdatePreviousViewProjections();
    bool AnyCameraNeedsMotionVectors() const;
    void BatchModeUpdate();
    void ResetAspectOfCameras();
    // Cameras hold no reference to a render surface yet, so nothing lets one go.
    void OnRenderSurfaceDestroyed(RenderSurfaceBase* surface, RenderTexture* texture)
    {
        for (std::vector<Camera*>* list : {&m_OnscreenCameras, &m_OffscreenCameras})
            for (Camera* camera : *list)
                camera->OnRenderSurfaceReleased(surface, texture);
    }
    // An off-screen camera whose target texture goes renders to the screen from then on.
    void OnTextureDestroyed(Texture* texture)
    {
        if (texture == nullptr)
            return;
        for (size_t i = 0; i < m_OffscreenCameras.size();)
        {
            Camera* camera = m_OffscreenCameras[i];
            if (camera->GetTargetTextureInstanceID() == static_cast<Object*>(texture)->GetInstanceID())
            {
                m_OffscreenCameras.erase(m_OffscreenCameras.begin() + static_cast<std::ptrdiff_t>(i));
                // Where its depth puts it among the on-screen cameras, as any camera added there.
                InsertByDepth(m_OnscreenCameras, camera);
                camera->OnTargetTextureDestroyed(static_cast<RenderTexture*>(texture));
                continue;
            }
            ++i;
        }
    }
    static void OnDeviceResourcesReset();

private:
    void InsertByDepth(std::vector<Camera*>& list, Camera* camera);
    bool RendersInPass(Camera& camera, int display) const;

    std::vector<Camera*> m_OnscreenCameras;
    std::vector<Camera*> m_OffscreenCameras;
    std::vector<Camera*> m_PendingAdditions;
    std::vector<Camera*> m_PendingRemovals;
    bool m_Rendering = false;
    bool m_StereoCamerasSuspended = false;
    bool m_ClearScreenOnce = false;
    std::multimap<int, Projector*> m_Projectors;
    BehaviourListNode m_OnRenderObjectList;
    OnRenderObjectCall m_OnRenderObjectCall = nullptr;
};

// The one manager; it exists before start-up creates it (cameras register as they awake).
inline RenderManager& GetRenderManager()
{
    static RenderManager s_RenderManager;
    return s_RenderManager;
}

// Engine start and clean-up: the device's reset event and the current-camera hooks reach the
// manager in between.
void CreateRenderManager();
void DestroyRenderManager();
// The current-camera hooks answered by this library's cameras and manager; creating the manager
// installs them, for tests of the libraries below that make a camera current on their own.
void InstallCurrentCameraHooks();
// The pre-render step of the player loop, camera script renders and the scene loader.
void RenderManagerPreRenderUpdate();
// Installs the render manager's and the renderer scene's player-loop steps.
void InstallRenderManagerPlayerLoopServices();
