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
