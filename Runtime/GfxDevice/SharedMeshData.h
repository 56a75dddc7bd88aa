#pragma once
// The lower half of the mesh: its thread-shared geometry payload (SharedMeshData), its device
// buffers (MeshDeviceBuffers), the sub-mesh records and bone weights, the buffers one draw binds
// and how they are collected, and the listener of a mesh. The device layer's batched and
// instanced draws, the mesh render nodes and the command buffers, below the meshes library, read
// these records, so they sit here in the device layer; Mesh.h includes this header and keeps the
// mesh class. What those libraries ask of the mesh class itself (its upload, its accessors) goes
// through GetMeshOperationHooks, which the meshes library installs.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

class Mesh;
class MeshListener;
class Object;

// The draw range of one sub-mesh is the record the device draws from.
using SubMeshDrawRange = DrawBuffersRange;

// One draw range of a mesh. The two leading words place the triangle-list copy of a strip or quad
// sub-mesh in the uploaded index buffer. A new record is all zero.
struct SubMesh
{
    uint32_t triangulatedFirstByte = 0;
    uint32_t triangulatedIndexCount = 0;
    AABB localAABB{};
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    static constexpr const char* GetTypeString() { return "SubMesh"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Quads without tessellation and strips with it draw from their triangulated copy.
    void GetDrawRange(SubMeshDrawRange& range, bool tessellationActive) const
    {
        range = SubMeshDrawRange();
        range.topology = topology;
        range.firstIndexByte = firstByte;
        range.indexCount = indexCount;
        range.baseVertex = 0;
        range.firstVertex = firstVertex;
        range.vertexCount = vertexCount;
        if ((tessellationActive && topology == kPrimitiveTriangleStrip) ||
            (!tessellationActive && topology == kPrimitiveQuads))
        {
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = triangulatedFirstByte;
            range.indexCount = triangulatedIndexCount;
        }
    }
};

// Four weights, then four bone indices, per vertex.
struct BoneInfluence
{
    float weight[4] = {};
    int32_t boneIndex[4] = {};

    static constexpr const char* GetTypeString() { return "BoneInfluence"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(BoneInfluence) == 32);
// The 2-bone form derived from BoneInfluence: the first two weights renormalised to sum 1.
struct BoneInfluence2
{
    float weight[2] = {};
    int32_t boneIndex[2] = {};
};

// The geometry payload (label "VertexData").
class SharedMeshData : public SharedObject
{
public:
    explicit SharedMeshData(MemoryLabel label)
        : SharedObject(kMemVertexData), m_BindPose(label), m_BoneWeights(label), m_BoneWeights2(label),
          m_BoneWeights1(label)
    {
    }
    // A private copy: count 1, the source's channels, everything else copied.
    SharedMeshData(const SharedMeshData& source)
        : SharedObject(kMemVertexData), m_VertexData(source.m_VertexData, source.m_VertexData.GetChannelMask()),
          m_IndexBuffer(source.m_IndexBuffer), m_SubMeshes(source.m_SubMeshes), m_BindPose(source.m_BindPose),
          m_BoneWeights(source.m_BoneWeights), m_BoneWeights2(source.m_BoneWeights2),
          m_BoneWeights1(source.m_BoneWeights1)
    {
    }
    ~SharedMeshData() override { m_VertexData.Deallocate(); }

    uint32_t GetIndexCount() const { return uint32_t(m_IndexBuffer.size() / sizeof(uint16_t)); }
    const uint16_t* GetIndices() const { return reinterpret_cast<const uint16_t*>(m_IndexBuffer.data()); }
    bool HasCPUIndices() const { return !m_IndexBuffer.empty(); }
    bool HasBoneWeights() const { return !m_BoneWeights.empty(); }

    VertexData m_VertexData;
    std::vector<uint8_t> m_IndexBuffer; // 16-bit indices in native order
    std::vector<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneInfluence> m_BoneWeights;
    dynamic_array<BoneInfluence2> m_BoneWeights2; // derived, built on demand
    dynamic_array<int32_t> m_BoneWeights1;      // derived, built on demand
};

// The mesh's device buffers (label "VertexData"). Copies share the handles; the buffers are
// deleted only by the mesh.
class MeshDeviceBuffers : public SharedObject
{
public:
    MeshDeviceBuffers() : SharedObject(kMemVertexData) {}
    MeshDeviceBuffers(const MeshDeviceBuffers& source) : SharedObject(kMemVertexData)
    {
        indexBuffer = source.indexBuffer;
        std::copy(std::begin(source.streams), std::end(source.streams), streams);
        vertexFormat = source.vertexFormat;
    }

    GfxBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[kMaxVertexStreams];
    const VertexFormat* vertexFormat = nullptr;
};

// What one draw of a mesh binds.
struct MeshBuffers
{
    static constexpr int kMaxStreams = kMaxVertexStreams;
    GfxBuffer* indexBuffer = nullptr;
    int streamCount = 0;
    VertexStreamSource streams[kMaxStreams];
    VertexDeclaration* declaration = nullptr;
};

// Appends the device's default streams for the channels that are requested, required by the
// device and not available, each kind once, never past the fourth stream. A required texture
// coordinate with a lower one available reads that one (as the declaration binds it), so it
// takes no default stream: otherwise a later kind-1 stream would get another index than the
// declaration gave it.
inline void AddDefaultVertexStreams(GfxDevice& device, MeshBuffers& buffers, int vertexCount, uint32_t requested,
                                    uint32_t available)
{
    uint32_t covered = available;
    bool lowerTexCoord = false;
    for (int i = kShaderChannelTexCoord0; i <= kShaderChannelTexCoord3; ++i)
    {
        if ((available & (1u << i)) != 0)
            lowerTexCoord = true;
        else if (lowerTexCoord)
            covered |= 1u << i;
    }
    buffers.streamCount = BindDefaultVertexStreams(device, buffers.streams, buffers.streamCount,
                                                   MeshBuffers::kMaxStreams, vertexCount, requested, covered);
}
inline void AddDefaultVertexStreamsForDrawRange(GfxDevice& device, MeshBuffers& buffers, const SubMeshDrawRange& range,
                                                uint32_t requested, uint32_t available)
{
    AddDefaultVertexStreams(device, buffers, int(range.baseVertex + range.firstVertex + range.vertexCount), requested,
                            available);
}

// What a render node adds to a mesh's own streams: a buffer that replaces the first stream's
// (skinned vertices), and one appended as a further stream with the first stream's stride,
// described by extraFormat (skinned normals).
struct MeshStreamOverrides
{
    GfxBuffer* replacementBuffer = nullptr;
    GfxBuffer* extraBuffer = nullptr;
    const VertexFormat* extraFormat = nullptr;
};

// Collects the buffers of one draw from a payload and its device record (steps 2 to 8 of
// Mesh::GetMeshBuffers), with an optional additional-streams mesh. Never binds more streams than
// MeshBuffers holds: the mesh's, the additional mesh's, the extra one and the default streams
// share the four slots in that order.
inline bool CollectMeshBuffers(MeshBuffers& out, const SharedMeshData& data, const MeshDeviceBuffers& device,
                               uint32_t requested, const SharedMeshData* additionalData,
                               const MeshDeviceBuffers* additionalDevice, bool onlyAppend,
                               const MeshStreamOverrides& overrides = {})
{
    uint32_t available = data.m_VertexData.GetChannelMask();
    const uint32_t vertexCount = data.m_VertexData.GetVertexCount();
    if (device.vertexFormat == nullptr || vertexCount == 0)
    {
        out = MeshBuffers();
        return false;
    }
    if (!onlyAppend)
    {
        out.indexBuffer = device.indexBuffer;
        out.streamCount = 0;
    }
    for (int s = 0; s < kMaxVertexStreams && device.streams[s].buffer != nullptr; ++s)
        if (out.streamCount < MeshBuffers::kMaxStreams)
            out.streams[out.streamCount++] = device.streams[s];
    if (overrides.replacementBuffer != nullptr)
    {
        out.streams[0].buffer = overrides.replacementBuffer;
        out.streamCount = std::max(out.streamCount, 1);
    }
    const VertexFormat* additionalFormat = nullptr;
    if (additionalData != nullptr && additionalDevice != nullptr)
    {
        int appended = 0;
        for (int s = 0; s < kMaxVertexStreams && additionalDevice->streams[s].buffer != nullptr &&
                        out.streamCount < MeshBuffers::kMaxStreams;
             ++s, ++appended)
            out.streams[out.streamCount++] = additionalDevice->streams[s];
        if (appended > 0)
        {
            available |= additionalData->m_VertexData.GetChannelMask();
            additionalFormat = additionalDevice->vertexFormat;
        }
    }
    if (overrides.extraBuffer != nullptr && out.streamCount < MeshBuffers::kMaxStreams)
    {
        const uint32_t normal = 1u << kShaderChannelNormal;
        out.streams[out.streamCount] = {overrides.extraBuffer, out.streams[0].stride};
        ++out.streamCount;
        requested |= normal;
        available |= normal;
        additionalFormat = overrides.extraFormat;
    }
    if (!onlyAppend)
    {
        if (GfxDevice* gfx = GetCurrentOrMainGfxDevice())
            AddDefaultVertexStreams(*gfx, out, int(vertexCount), requested, available);
        out.declaration = device.vertexFormat->GetVertexDeclaration(requested, additionalFormat);
    }
    return out.indexBuffer != nullptr || out.streamCount != 0;
}

// The compiled mesh operations that lower libraries reach; the meshes library installs them when
// its classes register.
struct MeshOperationHooks
{
    void (*updateDeviceBuffers)(Mesh& mesh) = nullptr;
    // The mesh's own accessors, for the libraries below the mesh class.
    Mesh* (*fromObject)(Object& object) = nullptr; // the object is known to be a mesh
    bool (*isDeviceDataDirty)(const Mesh& mesh) = nullptr;
    SharedMeshData* (*acquireSharedData)(Mesh& mesh) = nullptr;
    MeshDeviceBuffers* (*retainDeviceBuffers)(Mesh& mesh) = nullptr; // null before the first upload
    uint32_t (*getMeshIndex)(const Mesh& mesh) = nullptr;
    int (*getSubMeshCount)(const Mesh& mesh) = nullptr;
    AABB (*getLocalAABB)(const Mesh& mesh) = nullptr;
    void (*addListener)(Mesh& mesh, MeshListener& listener) = nullptr;
};
inline MeshOperationHooks& GetMeshOperationHooks()
{
    static constinit MeshOperationHooks hooks{};
    return hooks;
}

// Something that keeps a mesh pointer: told when the mesh goes away and when its bounds change.
class MeshListener : public IntrusiveListNode
{
public:
    virtual void OnMeshDestroyed(Mesh& mesh) = 0;
    virtual void OnMeshBoundsChanged(Mesh&) {}

protected:
    ~MeshListener() = default;
};

// The mesh accessors below the mesh class. Until the meshes library installs its hooks a mesh
// has no data: no payload, no buffers, no index, empty bounds, nothing to upload.
inline Mesh* MeshFromObject(Object& object)
{
    return GetMeshOperationHooks().fromObject != nullptr ? GetMeshOperationHooks().fromObject(object) : nullptr;
}
inline bool MeshIsDeviceDataDirty(const Mesh& mesh)
{
    return GetMeshOperationHooks().isDeviceDataDirty != nullptr && GetMeshOperationHooks().isDeviceDataDirty(mesh);
}
// Uploads a mesh whose geometry changed since its last upload.
inline void UpdateMeshDeviceBuffersIfDirty(Mesh& mesh)
{
    if (MeshIsDeviceDataDirty(mesh) && GetMeshOperationHooks().updateDeviceBuffers != nullptr)
        GetMeshOperationHooks().updateDeviceBuffers(mesh);
}
// One reference on the payload, for the caller.
inline SharedMeshData* AcquireMeshSharedData(Mesh& mesh)
{
    return GetMeshOperationHooks().acquireSharedData != nullptr ? GetMeshOperationHooks().acquireSharedData(mesh)
                                                                : nullptr;
}
// One reference on the device buffers for the caller; null when the mesh was never uploaded.
inline MeshDeviceBuffers* RetainMeshDeviceBuffers(Mesh& mesh)
{
    return GetMeshOperationHooks().retainDeviceBuffers != nullptr ? GetMeshOperationHooks().retainDeviceBuffers(mesh)
                                                                  : nullptr;
}
inline uint32_t GetMeshIndexOf(const Mesh& mesh)
{
    return GetMeshOperationHooks().getMeshIndex != nullptr ? GetMeshOperationHooks().getMeshIndex(mesh) : 0u;
}
inline int GetSubMeshCountOf(const Mesh& mesh)
{
    return GetMeshOperationHooks().getSubMeshCount != nullptr ? GetMeshOperationHooks().getSubMeshCount(mesh) : 0;
}
inline AABB GetMeshLocalAABB(const Mesh& mesh)
{
    return GetMeshOperationHooks().getLocalAABB != nullptr ? GetMeshOperationHooks().getLocalAABB(mesh) : AABB();
}
// Tells the listener when the mesh goes away or its bounds change.
inline void AddMeshListener(Mesh& mesh, MeshListener& listener)
{
    if (GetMeshOperationHooks().addListener != nullptr)
        GetMeshOperationHooks().addListener(mesh, listener);
}
