// Base operations whose behaviour rests on the base state (matrices, surfaces, statistics), the
// dynamic geometry buffer, the native texture map, the drawing services and GPU programs. Until
// those are built each keeps what it is given where the base record has room for it, and
// otherwise answers its neutral value, so every caller already runs.
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Core/Math/MultiplyMatrices4x4.h"

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    m_InvertProjectionMatrix = enable;
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_ViewMatrix = matrix;
}

void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_DeviceProjectionMatrix = matrix;
}

void GfxDevice::UpdateViewProjectionMatrix() {}

void GfxDevice::SetStereoMatrix(int, int, const Matrix4x4f&) {}

void GfxDevice::GetStereoMatrix(int, int, Matrix4x4f&) {}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    MultiplyMatrices4x4(m_ViewMatrix, m_WorldMatrix, m_WorldViewMatrix);
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix()
{
    return m_WorldMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix()
{
    return m_ViewMatrix;
}

const Matrix4x4f& GfxDevice::GetProjectionMatrix()
{
    return m_ProjectionMatrix;
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix()
{
    return m_DeviceProjectionMatrix;
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f&, bool, bool) {}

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

void GfxDevice::CountSetPassCall() {}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID, int, int, int, int, TextureDimension,
                                                        RenderTextureFormat, uint32_t)
{
    return RenderSurfaceHandle{};
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID, int, int, int, TextureDimension,
                                                        DepthBufferFormat, uint32_t)
{
    return RenderSurfaceHandle{};
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle&) {}

int GfxDevice::GetActiveRenderTargetWidth()
{
    return 0;
}

int GfxDevice::GetActiveRenderTargetHeight()
{
    return 0;
}

RenderSurfaceHandle GfxDevice::GetBackBufferColorSurface()
{
    return RenderSurfaceHandle{};
}

RenderSurfaceHandle GfxDevice::GetBackBufferDepthSurface()
{
    return RenderSurfaceHandle{};
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase*, RenderSurfaceBase*) {}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool)
{
    return nullptr;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase*) {}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase*, const RenderSurfaceBase*) {}

void GfxDevice::RegisterNativeTexture(TextureID, intptr_t, uint32_t) {}

void GfxDevice::UnregisterNativeTexture(TextureID) {}

void GfxDevice::AdvanceDynamicBufferFrame(int) {}

void GfxDevice::ImmediateShape(float, float, float, float, int) {}

void GfxDevice::ImmediateVertex(float, float, float) {}

void GfxDevice::ImmediateNormal(float, float, float) {}

void GfxDevice::ImmediateColor(float, float, float, float) {}

void GfxDevice::ImmediateTexCoordAll(float, float, float) {}

void GfxDevice::ImmediateTexCoord(int, float, float, float) {}

void GfxDevice::ImmediateBegin(GfxPrimitiveType, const uint32_t*) {}

void GfxDevice::ImmediateEnd() {}

void GfxDevice::ResetFrameStats() {}

void GfxDevice::BeginFrameStats() {}

void GfxDevice::EndFrameStats() {}

void GfxDevice::SaveFrameStats() {}

void GfxDevice::RestoreFrameStats() {}

void GfxDevice::CopyContextDataFrom(const GfxDevice& other)
{
    m_BuiltinParamValues = other.m_BuiltinParamValues;
    m_WorldMatrix = other.m_WorldMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldViewMatrix = other.m_WorldViewMatrix;
    m_InvertProjectionMatrix = other.m_InvertProjectionMatrix;
    m_InvertCulling = other.m_InvertCulling;
    m_ForceCullMode = other.m_ForceCullMode;
    m_GlobalDepthBias = other.m_GlobalDepthBias;
    m_GlobalSlopeDepthBias = other.m_GlobalSlopeDepthBias;
}
