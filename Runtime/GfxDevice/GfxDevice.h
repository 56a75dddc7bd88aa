#pragma once
// What the player loop needs of the graphics device until the device layer lands: the current
// device (null until one is created; tests install a double), the frame-statistics reset, the
// dynamic-geometry frame advance, the renderer type, the validity test, and the capability
// record's vertical-blank maximum. Header-only, so the player reads it without a link. Main
// thread only.
#include <cstdint>

enum GfxDeviceRenderer : int32_t
{
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
};

class GfxDevice
{
public:
    virtual ~GfxDevice() = default;

    virtual bool IsThreaded() const { return false; }
    // A lost device is not valid; rendering hooks skip their work then.
    virtual bool IsValidState() { return true; }
    virtual void ResetFrameStats() {}
    virtual void AdvanceDynamicBufferFrame(int32_t frame) { (void)frame; }
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }

protected:
    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
};

namespace gfxdevice_detail
{
inline GfxDevice* s_CurrentDevice = nullptr;
inline int32_t s_GeometryFrame = 0;
} // namespace gfxdevice_detail

inline GfxDevice* GetCurrentGfxDevice()
{
    return gfxdevice_detail::s_CurrentDevice;
}
// Device creation makes a device current; tests install a double (null removes it).
inline void SetCurrentGfxDevice(GfxDevice* device)
{
    gfxdevice_detail::s_CurrentDevice = device;
}

// The current dynamic-geometry frame number, then one more for the next frame.
inline int32_t AdvanceGeometryFrameCounter()
{
    return gfxdevice_detail::s_GeometryFrame++;
}

struct GraphicsCaps
{
    // Vertical blanks the device can wait for before presenting; 0 when it waits for none.
    int32_t maxVSyncCount = 0;
};

inline GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps caps;
    return caps;
}
