/*
 * Implements the parts of the null device that need more than an inline body: construction, object
 * creation and deletion, and render target tracking. State objects and back buffer surfaces are
 * file-level statics shared by every instance, while programs and buffers are allocated per call
 * and must go back through the matching destroy function. SetRenderTargets records surface
 * pointers, and the surface getters answer from them or fall back to the back buffer.
 * CreateNullGfxDevice is the entry point: it fills the global capability record first, then prints
 * from it and constructs the device.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <limits>
#include <new>

// The state objects are never read: one of each kind serves every description.
struct DeviceBlendState
{
};
struct DeviceDepthState
{
};
struct DeviceStencilState
{
};
struct DeviceRasterState
{
};

namespace
{
// Handed out by address from the Create functions, so callers get a non-null pointer that they
// must not delete.
DeviceBlendState s_BlendState;
DeviceDepthState s_DepthState;
DeviceStencilState s_StencilState;
DeviceRasterState s_RasterState;

// The back buffer of every null device.
RenderSurfaceBase MakeBackBufferSurface(bool color)
{
    // Value initialization zeroes the fields that are not set below.
    RenderSurfaceBase surface{};
    surface.samples = 1;
    surface.dim = kTexDim2D;
    surface.backBuffer = true;
    surface.colorSurface = color;
    return surface;
}
RenderSurfaceBase s_BackBufferColor = MakeBackBufferSurface(true);
RenderSurfaceBase s_BackBufferDepth = MakeBackBufferSurface(false);

class NullGpuProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParams&, const uint8_t*) override {}
};

// Only the head: nothing is stored, so a dynamic geometry chunk never gets memory.
class NullGfxBuffer : public GfxBuffer
{
public:
    // The kind is the one thing recorded, because SharedGfxBuffer::MakeUnique reads it to create a
    // replacement of the same kind.
    explicit NullGfxBuffer(GfxBufferKind kind) { m_Kind = kind; }
    void UnloadFromGfxDevice() override {}
};

constexpr int kNullDeviceAlignment = 32;
} // namespace

NullGfxDevice::NullGfxDevice()
{
    m_Threadable = false;
    InvalidateState();
    ResetFrameStats();
    // Set once here; the matrix setters are empty, so these stay identity for the device's life.
    m_NullWorld.SetIdentity();
    m_NullView.SetIdentity();
    m_NullProjection.SetIdentity();
    m_NullWorldView.SetIdentity();
    m_Renderer = kGfxRendererNull;
    m_MaxBufferedFrames = -1;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    // The surface getters return these whenever a slot holds no surface.
    m_BackBufferColor = &s_BackBufferColor;
    m_BackBufferDepth = &s_BackBufferDepth;
}

// The cleanup has to happen in this destructor: once the base destructor runs, virtual calls no
// longer reach this class's DeleteBuffer.
NullGfxDevice::~NullGfxDevice()
{
    // The buffer-backed geometry buffer deletes its buffers through this device's operations.
    DestroyDynamicGeometryBuffer();
}

DeviceBlendState* NullGfxDevice::CreateBlendState(const BlendStateDesc&)
{
    return &s_BlendState;
}

DeviceDepthState* NullGfxDevice::CreateDepthState(const DepthStateDesc&)
{
    return &s_DepthState;
}

DeviceStencilState* NullGfxDevice::CreateStencilState(const StencilStateDesc&)
{
    return &s_StencilState;
}

DeviceRasterState* NullGfxDevice::CreateRasterState(const RasterStateDesc&)
{
    return &s_RasterState;
}

// The type and source are ignored and the output is left as the caller passed it.
GpuProgram* NullGfxDevice::CreateGpuProgram(int, const GpuProgramSource&, CreateGpuProgramOutput&)
{
    return NIMBO_NEW(NullGpuProgram, kMemGfxDevice);
}

void NullGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr)
        NIMBO_DELETE(program, kMemGfxDevice);
}

GfxBuffer* NullGfxDevice::CreateIndexBuffer()
{
    GfxBuffer* buffer = NIMBO_NEW(NullGfxBuffer, kMemGfxDevice, kGfxBufferKindIndex);
    // Registers the buffer with the device; DeleteBuffer undoes this.
    LinkBuffer(buffer);
    return buffer;
}

GfxBuffer* NullGfxDevice::CreateVertexBuffer()
{
    GfxBuffer* buffer = NIMBO_NEW(NullGfxBuffer, kMemGfxDevice, kGfxBufferKindVertex);
    LinkBuffer(buffer);
    return buffer;
}

void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unlinking comes before the delete, since it works on the buffer object itself.
    buffer->Unlink();
    NIMBO_DELETE(buffer, kMemGfxDevice);
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderColorSurface(int index)
{
    // The range test runs before the array access, so a negative or too large index gives null and
    // then the back buffer, just like an empty slot.
    RenderSurfaceBase* surface =
        index >= 0 && index < kMaxSupportedRenderTargets ? m_ActiveColorSurfaces[index] : nullptr;
    return RenderSurfaceHandle(surface != nullptr ? surface : m_BackBufferColor);
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderDepthSurface()
{
    return RenderSurfaceHandle(m_ActiveDepthSurface != nullptr ? m_ActiveDepthSurface : m_BackBufferDepth);
}

void NullGfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    // Clamps the count to the array size: -1 becomes 0, and anything above the maximum becomes the
    // maximum.
    const int count = setup.colorCount < 0                            ? 0
                      : setup.colorCount > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets
                                                                      : setup.colorCount;
    // Rewrites every slot, so nothing from the previous setup survives. With colorCount 1 and two
    // colors filled in, slot 0 is stored and slot 1 becomes null.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColorSurfaces[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepthSurface = setup.depth;
    m_ActiveColorCount = count;
}

DynamicGeometryBuffer* NullGfxDevice::CreateDynamicGeometryBuffer()
{
    // The first number is the mode that the buffer reports through GetMode.
    return NIMBO_NEW(BufferBackedDynamicGeometryBuffer, kMemGfxDevice, *this, 1, 0, 0);
}

GfxDevice* CreateNullGfxDevice()
{
    // This is the process-wide record, changed in place: fields not assigned below keep whatever
    // they held before the call.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "Null Device";
    caps.vendorString = "Nimbo Technologies";
    caps.driverVersionString = "1.0";
    caps.fixedVersionString = "NULL 1.0 [1.0]";
    caps.driverLibraryString = "(null)";
    caps.videoMemoryMB = 128.0f;
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.shaderCaps = 30;
    caps.capsWord1 = 0;
    caps.capsWord2 = 8;
    caps.capsWord3 = 16;
    caps.maxTextureSize = 4096;
    caps.capsWord4 = 512;
    caps.maxRenderTextureSize = 4096;
    caps.capsFlag1 = caps.capsFlag2 = caps.capsFlag3 = caps.capsFlag4 = false;
    caps.hasMultiSample = false;
    caps.hasMultiSampleAutoResolve = false;
    caps.capsFlag5 = caps.capsFlag6 = false;
    caps.capsFlag7 = caps.capsFlag8 = true;
    caps.capsFlag16 = false;
    for (bool& supported : caps.supportsTextureFormat)
        supported = true;
    // Only the format with index 0 is reported as supported.
    for (int i = 0; i < kGraphicsCapsRenderTextureFormatCount; ++i)
        caps.supportsRenderTextureFormat[i] = i == 0;
    caps.npotSupport = 1;
    caps.imageEffectsSupport = 1;
    caps.supports3DTextures = false;
    caps.supportsRenderToCubemap = false;
    caps.vertexColorsBGRA = false;
    caps.hasGPUSkinning = false;
    // Nothing is presented, so there is no vertical blank to wait for: the device "handles" any
    // count a quality level asks by not waiting, and frame pacing (which sleeps only for counts
    // the device cannot wait itself) lets a batch-mode player run as fast as its frames go.
    // Application.targetFrameRate still paces a level without vertical sync.
    caps.maxVSyncCount = std::numeric_limits<int>::max();

    PrintToConsole("NullGfxDevice:\n");
    PrintToConsole("    Version:  %s\n", caps.fixedVersionString.c_str());
    PrintToConsole("    Renderer: %s\n", caps.rendererString.c_str());
    PrintToConsole("    Vendor:   %s\n", caps.vendorString.c_str());

    // Allocated by hand to get the 32-byte alignment, then constructed in place. Whoever deletes
    // the device must use the same label, kMemGfxDevice.
    void* memory =
        AllocateWithLabel(sizeof(NullGfxDevice), kMemGfxDevice, kNullDeviceAlignment, __FILE__, __LINE__);
    return new (memory) NullGfxDevice();
}
