// Base operations whose behaviour rests on the dynamic geometry buffer, the native texture map,
// the drawing services and GPU programs. Those not built yet answer their neutral value, so
// every caller already runs.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NativeTextureMap.h"

GpuProgram* GfxDevice::CreateGpuProgram(int, const core::string&, CreateGpuProgramOutput&)
{
    return nullptr;
}

void GfxDevice::DestroyGpuProgramData(GpuProgramData*) {}

void GfxDevice::DestroyGpuProgram(GpuProgram*) {}

VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelsLayout&)
{
    return nullptr;
}

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc, const GeometryJobInstruction*, int) {}

void GfxDevice::ScheduleDynamicGeometryJobs(GeometryJobFunc, DynamicGeometryJobCompletion,
                                            DynamicGeometryJobHeader*, int, GfxPrimitiveType,
                                            DynamicGeometryChunk&)
{
}

void GfxDevice::WaitOnGeometryJobFence(const GeometryJobFence&) {}

void GfxDevice::WaitOnAllGeometryJobs() {}

void GfxDevice::ReleasePendingGeometryFences() {}

bool GfxDevice::BeginDynamicBatch(uint32_t*, uint32_t, uint32_t, VertexDeclaration*, int, int,
                                  GfxPrimitiveType)
{
    return false;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f&, const void*, int, int, const uint16_t*, int, uint32_t) {}

void GfxDevice::EndDynamicBatch(uint32_t) {}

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

void GfxDevice::ImmediateShape(float, float, float, float, int) {}

void GfxDevice::ImmediateVertex(float, float, float) {}

void GfxDevice::ImmediateNormal(float, float, float) {}

void GfxDevice::ImmediateColor(float, float, float, float) {}

void GfxDevice::ImmediateTexCoordAll(float, float, float) {}

void GfxDevice::ImmediateTexCoord(int, float, float, float) {}

void GfxDevice::ImmediateBegin(GfxPrimitiveType, const uint32_t*) {}

void GfxDevice::ImmediateEnd() {}