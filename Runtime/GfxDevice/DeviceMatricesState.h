#pragma once
// Saving and restoring the device's matrices around drawing that loads matrices of its own, the
// orthographic setups of full-screen and pixel drawing, and the stereo constant-buffer guard.
// Header-only over the device, so the shader, texture and rendering libraries above share them.
// Main thread (or the thread that holds the device).
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"

#include <cmath>

// The device's frustum planes from its projection x view.
inline void UpdateDeviceFrustumPlanes(GfxDevice& device)
{
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(device.GetProjectionMatrix(), device.GetViewMatrix(), viewProjection);
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(viewProjection, planes);
    device.SetFrustumPlanes(planes);
}

// World, view and projection, saved on construction and put back on destruction.
class DeviceMatricesState
{
public:
    explicit DeviceMatricesState(GfxDevice& device) : m_Device(device) { Save(); }
    ~DeviceMatricesState() { Restore(); }
    DeviceMatricesState(const DeviceMatricesState&) = delete;
    DeviceMatricesState& operator=(const DeviceMatricesState&) = delete;

    void Save()
    {
        m_World = m_Device.GetWorldMatrix();
        m_View = m_Device.GetViewMatrix();
        m_Projection = m_Device.GetProjectionMatrix();
    }
    // Setting the view resets the world matrix, so the world goes last.
    void Restore()
    {
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
        UpdateDeviceFrustumPlanes(m_Device);
    }

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The same for view and projection only: the world matrix is left as the drawing set it.
class ViewProjectionState
{
public:
    explicit ViewProjectionState(GfxDevice& device) : m_Device(device) { Save(); }
    ~ViewProjectionState() { Restore(); }
    ViewProjectionState(const ViewProjectionState&) = delete;
    ViewProjectionState& operator=(const ViewProjectionState&) = delete;

    void Save()
    {
        m_View = m_Device.GetViewMatrix();
        m_Projection = m_Device.GetProjectionMatrix();
    }
    void Restore()
    {
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        UpdateDeviceFrustumPlanes(m_Device);
    }

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Single-pass stereo keeps per-eye constant buffers; drawing that sets its own constants in
// between saves and restores them. Does nothing while single-pass stereo is off.
class StereoConstantsScope
{
public:
    explicit StereoConstantsScope(GfxDevice& device)
        : m_Device(device), m_Active(device.GetSinglePassStereo() != 0)
    {
        if (m_Active)
            m_Device.SaveConstantBufferState();
    }
    ~StereoConstantsScope()
    {
        if (m_Active)
            m_Device.RestoreConstantBufferState();
    }
    StereoConstantsScope(const StereoConstantsScope&) = delete;
    StereoConstantsScope& operator=(const StereoConstantsScope&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Active;
};

// The unit square over the whole target: orthographic over [0, 1] x [0, 1], identity view.
inline void LoadFullScreenOrtho(GfxDevice& device, float zNear, float zFar)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
}

// Orthographic over the rectangle in pixels, near -1, far 100.
inline Matrix4x4f MakePixelOrtho(const Rectf& rect)
{
    Matrix4x4f projection;
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    return projection;
}

inline void LoadPixelOrtho(GfxDevice& device, const Rectf& rect, bool setIdentityView)
{
    device.SetProjectionMatrix(MakePixelOrtho(rect));
    if (setIdentityView)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
    }
}

// Pixel coordinates over the whole window with the origin at the bottom left: the viewport
// covers the window, the view is the identity. The window size comes from the caller, since the
// screen manager sits above these libraries.
inline void LoadFullWindowPixelMatrices(GfxDevice& device, float windowWidth, float windowHeight)
{
    RectInt viewport;
    viewport.width = static_cast<int32_t>(std::lround(windowWidth));
    viewport.height = static_cast<int32_t>(std::lround(windowHeight));
    device.SetViewport(viewport);
    LoadPixelOrtho(device, Rectf(0.0f, 0.0f, windowWidth, windowHeight), true);
}
