#pragma once
// Saving and restoring what drawing into a private target changes: the viewport, the scissor
// rectangle and switch, the active render texture, sRGB writes, the current camera, the world,
// view and projection matrices and the camera's two global depth textures. Main thread.
#include "Runtime/GfxDevice/CurrentCameraHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"

class RenderStateBackup
{
public:
    void Save(GfxDevice& device, const ShaderPropertySheet* globalSheet)
    {
        m_Device = &device;
        for (SavedTexture& saved : m_Textures)
        {
            saved.name.Init(saved.text);
            const int offset = globalSheet != nullptr ? globalSheet->FindTextureOffset(saved.name) : -1;
            const TexturePropertyEntry* entry = offset >= 0 ? globalSheet->GetTextureEntry(offset) : nullptr;
            saved.present = entry != nullptr;
            saved.entry = entry != nullptr ? *entry : TexturePropertyEntry();
        }
        device.GetViewport(m_Viewport);
        m_ScissorEnabled = device.IsScissorEnabled();
        device.GetScissorRect(m_Scissor);
        m_Active = RenderTexture::GetActive();
        m_SRGBWrite = device.GetSRGBWrite();
        m_Camera = GetCurrentCameraSlot();
        m_World = device.GetWorldMatrix();
        m_View = device.GetViewMatrix();
        m_Projection = device.GetProjectionMatrix();
    }
    // The target first: making one active sets its own viewport.
    void Restore(ShaderPropertySheet* globalSheet)
    {
        if (m_Device == nullptr)
            return;
        // A texture set meanwhile goes back to the empty value it had.
        for (const SavedTexture& saved : m_Textures)
            if (globalSheet != nullptr && (saved.present || globalSheet->FindTextureOffset(saved.name) >= 0))
                globalSheet->SetTextureEntryRaw(saved.name, saved.entry);
        GfxDevice& device = *m_Device;
        RenderTexture::SetActive(m_Active);
        device.SetViewport(m_Viewport);
        if (m_ScissorEnabled)
            device.SetScissorRect(m_Scissor);
        else
            device.DisableScissor();
        device.SetSRGBWrite(m_SRGBWrite);
        SetCurrentCameraSlot(m_Camera);
        // A view change resets the world matrix, so the world comes after it.
        device.SetViewMatrix(m_View);
        device.SetWorldMatrix(m_World);
        device.SetProjectionMatrix(m_Projection);
    }

private:
    struct SavedTexture
    {
        const char* text;
        FastPropertyName name{};
        TexturePropertyEntry entry{};
        bool present = false;
    };

    GfxDevice* m_Device = nullptr;
    SavedTexture m_Textures[2] = {{"_CameraDepthTexture"}, {"_CameraDepthNormalsTexture"}};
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
