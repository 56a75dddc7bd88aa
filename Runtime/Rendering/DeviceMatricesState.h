#pragma once
// Saving and restoring the device's world, view and projection matrices around drawing that
// loads matrices of its own, and the pixel matrix of screen-space drawing. Until the camera code
// lands these are the whole of it. Main thread only.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cmath>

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
    void Restore()
    {
        // Setting the view resets the world matrix, so the world goes last.
        m_Device.SetViewMatrix(m_View);
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetWorldMatrix(m_World);
    }

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Pixel coordinates with the origin at the bottom left: the viewport covers the screen, the view
// is the identity and the projection orthographic from (0, 0) to (width, height), near -1, far 100.
inline void LoadPixelMatrix(GfxDevice& device, float screenWidth, float screenHeight)
{
    RectInt viewport;
    viewport.width = static_cast<int32_t>(std::lround(screenWidth));
    viewport.height = static_cast<int32_t>(std::lround(screenHeight));
    device.SetViewport(viewport);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, screenWidth, 0.0f, screenHeight, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
}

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
