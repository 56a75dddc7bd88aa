#pragma once
// Saving and restoring what drawing into a private target changes: the viewport, the scissor
// rectangle and switch, the active render texture, sRGB writes, the current camera and the world,
// view and projection matrices. Until the camera code lands this is the whole of it. Main thread.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Rendering/DeviceMatricesState.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/RenderTexture.h"

class ShaderPropertySheet;

class RenderStateBackup
{
public:
    void Save(GfxDevice& device, const ShaderPropertySheet* globalSheet)
    {
        (void)globalSheet;
        m_Device = &device;
        device.GetViewport(m_Viewport);
        m_ScissorEnabled = device.IsScissorEnabled();
        device.GetScissorRect(m_Scissor);
        m_Active = RenderTexture::GetActive();
        m_SRGBWrite = device.GetSRGBWrite();
        m_Camera = GetRenderManager().GetCurrentCamera();
        m_World = device.GetWorldMatrix();
        m_View = device.GetViewMatrix();
        m_Projection = device.GetProjectionMatrix();
    }
    // The target first: making one active sets its own viewport.
    void Restore(ShaderPropertySheet* globalSheet)
    {
        (void)globalSheet;
        if (m_Device == nullptr)
            return;
        GfxDevice& device = *m_Device;
        RenderTexture::SetActive(m_Active);
        device.SetViewport(m_Viewport);
        if (m_ScissorEnabled)
            device.SetScissorRect(m_Scissor);
        else
            device.DisableScissor();
        device.SetSRGBWrite(m_SRGBWrite);
        GetRenderManager().SetCurrentCamera(m_Camera);
        device.SetWorldMatrix(m_World);
        device.SetViewMatrix(m_View);
        device.SetProjectionMatrix(m_Projection);
    }

private:
    GfxDevice* m_Device = nullptr;
    RectInt m_Viewport{};
    RectInt m_Scissor{};
    bool m_ScissorEnabled = false;
    RenderTexture* m_Active = nullptr;
    bool m_SRGBWrite = false;
    Camera* m_Camera = nullptr;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
