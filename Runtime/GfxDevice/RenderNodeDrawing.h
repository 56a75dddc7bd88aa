#pragma once
// Setting the device's world matrix for a node's draw: the matrix with its transform type, so
// that a mirroring (negative-scale) type flips the front-face winding. Header-only: the device
// layer's batched draws and the command buffers, below the cameras subsystem, call it too. Any
// thread that draws, on its device.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

inline void SetDeviceWorldMatrix(GfxDevice& device, const Matrix4x4f& matrix, uint32_t transformType)
{
    device.SetWorldMatrixAndType(matrix, transformType);
}

inline void SetDeviceWorldMatrix(GfxDevice& device, const RenderNode& node)
{
    SetDeviceWorldMatrix(device, node.rendererData.worldMatrix, node.rendererData.transformType);
}

// The same on this thread's current device; nothing without one.
inline void SetDeviceWorldMatrix(const Matrix4x4f& matrix, uint32_t transformType)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        SetDeviceWorldMatrix(*device, matrix, transformType);
}

// A render job's device made current on the running thread for the job's draws (the batch
// renderer and the nodes' draws use the current device); the previous one is put back after.
class ScopedRenderJobDevice
{
public:
    explicit ScopedRenderJobDevice(GfxDevice& device) : m_Previous(GetCurrentGfxDevice())
    {
        if (m_Previous != &device)
            SetCurrentGfxDeviceForThread(&device);
    }
    ~ScopedRenderJobDevice() { SetCurrentGfxDeviceForThread(m_Previous); }
    ScopedRenderJobDevice(const ScopedRenderJobDevice&) = delete;
    ScopedRenderJobDevice& operator=(const ScopedRenderJobDevice&) = delete;

private:
    GfxDevice* m_Previous;
};
