#pragma once
// The recording device for the rendering tests: it keeps the world, view and projection matrices
// as a real device does (the null device below it drops them), and single-pass stereo can be
// switched on, which only devices that implement it do. One thread.
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"

class MatrixRecordingDevice : public RecordingGfxDevice
{
public:
    explicit MatrixRecordingDevice(GfxDeviceRenderer renderer = kGfxRendererNull,
                                   const GraphicsCaps& caps = GraphicsCaps())
        : RecordingGfxDevice(renderer, caps)
    {
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        RecordingGfxDevice::SetWorldMatrix(matrix);
        GfxDevice::SetWorldMatrix(matrix);
    }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        RecordingGfxDevice::SetViewMatrix(matrix);
        GfxDevice::SetViewMatrix(matrix);
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        RecordingGfxDevice::SetProjectionMatrix(matrix);
        GfxDevice::SetProjectionMatrix(matrix);
    }
    const Matrix4x4f& GetWorldMatrix() override
    {
        RecordingGfxDevice::GetWorldMatrix();
        return GfxDevice::GetWorldMatrix();
    }
    const Matrix4x4f& GetViewMatrix() override
    {
        RecordingGfxDevice::GetViewMatrix();
        return GfxDevice::GetViewMatrix();
    }
    const Matrix4x4f& GetProjectionMatrix() override
    {
        RecordingGfxDevice::GetProjectionMatrix();
        return GfxDevice::GetProjectionMatrix();
    }
    void SetSinglePassStereoMode(int mode) { m_SinglePassStereo = mode; }
};
