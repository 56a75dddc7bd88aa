#pragma once
// Stand-in of the render manager as the window's repaint uses it while the player is paused
// (the frame preparation and the rendering of every camera), and the camera that is rendering
// now, which a camera render sets for its span; the cameras it lists. Main thread only.
#include "Platform/Host/StandIns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraUtils.h"
#include "Runtime/Rendering/RenderNode.h"

#include <cmath>
#include <string>

class RenderTexture;
class Texture;

class RenderManager
{
public:
    void PrepareFrame() { host::StandInAnswer(host::StandIn::RenderManagerPrepareFrame); }
    // Renders the cameras of one display; the second argument is unused here.
    void RenderCameras(int displayIndex, void* none)
    {
        (void)none;
        host::StandInAnswer(host::StandIn::RenderManagerRenderCameras, true, displayIndex);
    }

    // Null while no camera renders.
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    Camera* GetCurrentCameraPtr() const { return m_CurrentCamera; }
    // Every camera drops its references to a render surface or a texture that goes away; no
    // camera holds any yet.
    void OnRenderSurfaceDestroyed(RenderSurfaceBase* surface, RenderTexture* texture)
    {
        (void)surface;
        (void)texture;
        host::StandInAnswer(host::StandIn::RenderManagerRenderSurfaceDestroyed);
    }
    void OnTextureDestroyed(Texture* texture)
    {
        (void)texture;
        host::StandInAnswer(host::StandIn::RenderManagerTextureDestroyed);
    }
    // After a resolution change the cameras follow the new screen size; no camera depends on
    // it yet.
    void ScreenSizeChanged() { host::StandInAnswer(host::StandIn::RenderManagerScreenSizeChanged); }
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }

    // The behaviours whose OnRenderObject a camera render calls; a behaviour links its node in.
    using OnRenderObjectCall = void (*)(Behaviour* behaviour);
    BehaviourListNode& GetOnRenderObjectList() { return m_OnRenderObjectList; }
    // Installed by the scripting host.
    void SetOnRenderObjectCall(OnRenderObjectCall call) { m_OnRenderObjectCall = call; }
    // The call may unlink the behaviour it is given.
    void CallOnRenderObjects()
    {
        if (m_OnRenderObjectCall == nullptr)
            return;
        for (IntrusiveListNode* node = m_OnRenderObjectList.GetNext(); node != &m_OnRenderObjectList;)
        {
            IntrusiveListNode* next = node->GetNext();
            m_OnRenderObjectCall(static_cast<BehaviourListNode*>(node)->GetBehaviour());
            node = next;
        }
    }

    RenderManager() { m_OnRenderObjectList.InitializeAsListHead(); }

    // The cameras that render every frame: on the screen, or into a target texture. Cameras have
    // no depth or target texture here yet, so a camera joins the end of the on-screen list.
    void AddCamera(Camera* camera)
    {
        host::StandInAnswer(host::StandIn::RenderManagerAddCamera);
        std::erase(m_OnscreenCameras, camera);
        std::erase(m_OffscreenCameras, camera);
        m_OnscreenCameras.push_back(camera);
    }
    // Removing the current camera makes the first on-screen camera current.
    void RemoveCamera(Camera* camera)
    {
        host::StandInAnswer(host::StandIn::RenderManagerRemoveCamera);
        std::erase(m_OnscreenCameras, camera);
        std::erase(m_OffscreenCameras, camera);
        if (m_CurrentCamera == camera)
            m_CurrentCamera = m_OnscreenCameras.empty() ? nullptr : m_OnscreenCameras.front();
    }
    const std::vector<Camera*>& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const std::vector<Camera*>& GetOffscreenCameras() const { return m_OffscreenCameras; }

private:
    Camera* m_CurrentCamera = nullptr;
    BehaviourListNode m_OnRenderObjectList;
    OnRenderObjectCall m_OnRenderObjectCall = nullptr;
    std::vector<Camera*> m_OnscreenCameras;
    std::vector<Camera*> m_OffscreenCameras;
};

inline RenderManager& GetRenderManager()
{
    static RenderManager s_RenderManager;
    return s_RenderManager;
}
