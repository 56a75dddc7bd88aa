#pragma once
// A recording device for warm-up tests and fuzzing: its dynamic geometry lives in plain memory
// (filled with 0xCD, so a draw shows what was written), each draw of a chunk is kept, and it
// keeps its matrices as a real device does.
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"

#include <algorithm>
#include <functional>
#include <vector>

// Chunks in plain memory filled with 0xCD, so that what a draw reads shows what was written.
class WarmupTestGeometry : public DynamicGeometryBuffer
{
public:
    struct Draw
    {
        DynamicGeometryChunkRecord record;
        std::vector<uint8_t> vertices;
        uint32_t channels;
        VertexDeclaration* declaration;
    };
    explicit WarmupTestGeometry(GfxDevice& device) : m_Device(device) {}
    void* AllocVertexMemory(DynamicGeometryChunkRecord&, size_t bytes) override
    {
        vertices.assign(bytes, 0xCD);
        return vertices.data();
    }
    void* AllocIndexMemory(DynamicGeometryChunkRecord&, size_t bytes) override
    {
        indices.assign(bytes, 0xCD);
        return indices.data();
    }
    void DrawChunkInternal(const DynamicGeometryChunkRecord& record, uint32_t channels, uint32_t,
                           VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount) override
    {
        const size_t bytes = std::min(vertices.size(), size_t(record.stride) * record.vertexCount);
        draws.push_back({record, std::vector<uint8_t>(vertices.begin(), vertices.begin() + bytes), channels,
                         declaration});
        VertexStreamSource stream{};
        m_Device.DrawBuffers(nullptr, &stream, 1, ranges, rangeCount, declaration, channels);
    }
    void ReleaseChunkInternal(DynamicGeometryChunkRecord&, uint32_t, uint32_t) override {}

    std::vector<uint8_t> vertices, indices;
    std::vector<Draw> draws;

private:
    GfxDevice& m_Device;
};

class WarmupTestDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    ~WarmupTestDevice() override { DestroyDynamicGeometryBuffer(); }
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        return NIMBO_NEW(WarmupTestGeometry, kMemGfxDevice, *this);
    }
    WarmupTestGeometry* Geometry() { return static_cast<WarmupTestGeometry*>(GetDynamicGeometryBuffer()); }
    // Keeps the matrices, as a real device does.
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
    const Matrix4x4f& GetWorldMatrix() override { return GfxDevice::GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() override { return GfxDevice::GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() override { return GfxDevice::GetProjectionMatrix(); }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        if (onDraw)
            onDraw();
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                        channelMask);
    }
    std::function<void()> onDraw;
};
