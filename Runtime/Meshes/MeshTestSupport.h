#pragma once
// Meshes filled by hand for tests: a vertex layout of the given channels in one stream (default
// formats), indices laid out one sub-mesh after another, and a payload with device buffers of the
// test's own making for tests below the meshes library.
#include "Runtime/Meshes/Mesh.h"

#include <vector>

struct TestSubMesh
{
    std::vector<uint16_t> indices;
    GfxPrimitiveType topology = kPrimitiveTriangles;
};

// Vertex data of count vertices with the channels, zero-filled (the colour white).
inline void FillTestVertexData(VertexData& data, uint32_t vertexCount, uint32_t channels,
                               const VertexStreamsLayout& layout = kSingleStreamLayout)
{
    data.Resize(vertexCount, channels, 0, layout, kDefaultVertexChannelFormats);
    SetChannelDefaults(data, 0, vertexCount, channels);
}

// Indices and sub-meshes of the payload; each sub-mesh spans the vertices it uses.
inline void FillTestSubMeshes(SharedMeshData& data, const std::vector<TestSubMesh>& subMeshes)
{
    data.m_IndexBuffer.clear();
    data.m_SubMeshes.clear();
    for (const TestSubMesh& source : subMeshes)
    {
        SubMesh sub;
        sub.firstByte = uint32_t(data.m_IndexBuffer.size());
        sub.indexCount = uint32_t(source.indices.size());
        sub.topology = source.topology;
        uint32_t lowest = 0xFFFF, highest = 0;
        for (uint16_t index : source.indices)
        {
            lowest = std::min<uint32_t>(lowest, index);
            highest = std::max<uint32_t>(highest, index);
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&index);
            data.m_IndexBuffer.insert(data.m_IndexBuffer.end(), bytes, bytes + 2);
        }
        sub.firstVertex = source.indices.empty() ? 0 : lowest;
        sub.vertexCount = source.indices.empty() ? 0 : highest - lowest + 1;
        data.m_SubMeshes.push_back(sub);
    }
}

inline void FillTestMesh(Mesh& mesh, uint32_t vertexCount, uint32_t channels, const std::vector<TestSubMesh>& subMeshes)
{
    mesh.UnshareMeshData();
    FillTestVertexData(mesh.GetVertexData(), vertexCount, channels);
    FillTestSubMeshes(*mesh.GetSharedMeshData(), subMeshes);
    mesh.SetChannelsDirty(channels, true);
}

// A device record over buffers the test owns: stream 0 and the index buffer, with the shared
// format of the payload's layout.
inline MeshDeviceBuffers* MakeTestDeviceBuffers(const SharedMeshData& data, GfxBuffer* vertexBuffer,
                                               GfxBuffer* indexBuffer)
{
    MeshDeviceBuffers* buffers = NIMBO_NEW(MeshDeviceBuffers, kMemVertexData);
    buffers->streams[0] = {vertexBuffer, data.m_VertexData.GetStream(0).stride};
    buffers->indexBuffer = indexBuffer;
    buffers->vertexFormat = VertexFormatCache::GetVertexFormat(data.m_VertexData.GetChannels());
    return buffers;
}

#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <string>

// The recording device with what mesh tests read back: buffer names, each upload's source and
// size, and one declaration handle per distinct declared layout.
class MeshRecordingDevice : public RecordingGfxDevice
{
public:
    struct Upload
    {
        GfxBuffer* buffer;
        int usage;
        size_t size;
        const void* data;
        uint32_t flags;
        std::vector<uint8_t> bytes;
    };
    using RecordingGfxDevice::RecordingGfxDevice;

    void SetBufferName(GfxBuffer* buffer, const char* name) override
    {
        names.push_back(name != nullptr ? name : "");
        RecordingGfxDevice::SetBufferName(buffer, name);
    }
    void UpdateBuffer(GfxBuffer* buffer, int usage, int label, size_t size, const void* data, uint32_t flags) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        uploads.push_back({buffer, usage, size, data, flags,
                           bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>()});
        RecordingGfxDevice::UpdateBuffer(buffer, usage, label, size, data, flags);
    }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        RecordingGfxDevice::GetVertexDeclaration(layout);
        std::vector<VertexChannelsLayout>& declared = Declarations();
        for (size_t i = 0; i < declared.size(); ++i)
            if (declared[i] == layout)
                return reinterpret_cast<VertexDeclaration*>(i + 1);
        declared.push_back(layout);
        return reinterpret_cast<VertexDeclaration*>(declared.size());
    }
    // Formats keep their declarations for the process, so the handles are process-wide too.
    static std::vector<VertexChannelsLayout>& Declarations()
    {
        static std::vector<VertexChannelsLayout> declared;
        return declared;
    }
    static const VertexChannelsLayout& Declared(VertexDeclaration* handle)
    {
        return Declarations().at(reinterpret_cast<size_t>(handle) - 1);
    }

    std::vector<std::string> names;
    std::vector<Upload> uploads;
};
