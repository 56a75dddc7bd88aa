// Base operations whose behaviour rests on the dynamic geometry buffer, the native texture map
// and GPU programs. Those not built yet answer their neutral value, so every caller already runs.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/NativeTextureMap.h"

// On the thread that executes the device, so the device program the holder owns goes where it
// was made.
void GfxDevice::DestroyGpuProgramData(GpuProgramData* holder)
{
    delete holder;
}

void GfxDevice::DestroyGpuProgram(GpuProgram*) {}

VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelsLayout&)
{
    return nullptr;
}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, uint32_t)
{
    NativeTextureMap::Set(texture, nativeTexture);
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    TextureIdMap::Remove(texture);
}

void GfxDevice::AdvanceDynamicBufferFrame(int frameParity)
{
    if (DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer())
        buffer->NewFrame(frameParity);
}

DynamicGeometryBuffer* GfxDevice::GetDynamicGeometryBuffer()
{
    if (m_DynamicGeometryBuffer == nullptr)
        m_DynamicGeometryBuffer = CreateDynamicGeometryBuffer();
    return m_DynamicGeometryBuffer;
}

void GfxDevice::DestroyDynamicGeometryBuffer()
{
    NIMBO_DELETE(m_DynamicGeometryBuffer, kMemGfxDevice);
    m_DynamicGeometryBuffer = nullptr;
}
