#pragma once
// Stand-in of the mesh until the meshes subsystem exists: what the object model keeps (the usage
// flags that ask for cooked physics shapes and the collision cache of those shapes, released with
// the mesh) and what the device layer's transient renderers use (local bounds, pending device
// changes and their upload, the listeners told when the mesh goes away, and the rendering payload
// a render node carries). Main thread only.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/Meshes/SharedObject.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/MeshCollisionCache.h"
#include "Runtime/Objects/NamedObject.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class Mesh;

// One sub-mesh: its indices (first as a byte offset into the index data), topology, vertex
// range, and the triangle-list form of its indices for topologies that must be drawn as
// triangles.
struct SubMesh
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t triangleFirstByte = 0;
    uint32_t triangleIndexCount = 0;
};


// The mesh data render payloads share between threads: vertices, CPU indices, sub-meshes and
// the device buffers they were uploaded to.
class SharedMeshData : public SharedObject
{
public:
    explicit SharedMeshData(MemoryLabel label) : SharedObject(label) {}
    ~SharedMeshData() override { vertices.Deallocate(); }

    VertexData vertices;
    std::vector<uint16_t> indices;
    std::vector<SubMesh> subMeshes;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    VertexFormat format;

    bool HasCPUIndices() const { return !indices.empty(); }
};

// What a draw of mesh data needs from the device side.
struct MeshBuffers
{
    static constexpr int kMaxStreams = 2;
    VertexStreamSource streams[kMaxStreams];
    int streamCount = 0;
    GfxBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
};

enum MeshUsageFlags : uint32_t
{
    kMeshUsageShapeKind1 = 2, // a collider wants the kind-1 cooked shape
    kMeshUsageShapeKind0 = 4, // a collider wants the kind-0 cooked shape
};

// Something that keeps a mesh pointer: told once when the mesh is destroyed.
class MeshListener : public IntrusiveListNode
{
public:
    virtual void OnMeshDestroyed(Mesh& mesh) = 0;

protected:
    ~MeshListener() = default;
};

class Mesh : public NamedObject
{
public:
    Mesh(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) { m_Listeners.InitializeAsListHead(); }
    Mesh() : Mesh(kMemBaseObject, ObjectCreationMode::RegisterLocked) {}
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh() override
    {
        if (m_Shared != nullptr)
            m_Shared->Release();
        while (m_Listeners.GetNext() != &m_Listeners)
        {
            MeshListener* listener = static_cast<MeshListener*>(m_Listeners.GetNext());
            listener->Unlink();
            listener->OnMeshDestroyed(*this);
        }
        m_CollisionCache.Release();
    }

    uint32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(uint32_t flags) { m_MeshUsageFlags = flags; }
    MeshCollisionCache& GetCollisionCache() { return m_CollisionCache; }

    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& bounds) { m_LocalAABB = bounds; }

    void AddListener(MeshListener& listener) { listener.InsertBefore(m_Listeners); }

    bool HasPendingDeviceChanges() const { return m_PendingDeviceChanges; }
    void MarkChanged() { m_PendingDeviceChanges = true; }
    void UpdateDeviceBuffers()
    {
        m_PendingDeviceChanges = false;
        ++m_DeviceUploads;
    }
    int GetDeviceUploadCount() const { return m_DeviceUploads; }

    // References held by render payloads.
    int GetRenderingReferenceCount() const { return m_RenderingReferences; }
    void RetainForRendering() { ++m_RenderingReferences; }
    void ReleaseFromRendering() { --m_RenderingReferences; }

    // Index access as the scripting layer uses it. The stand-in keeps 16-bit indices, so a larger
    // index is refused; strips read back as triangle lists.
    int GetSubMeshCount() const { return m_Shared != nullptr ? static_cast<int>(m_Shared->subMeshes.size()) : 0; }
    void GetIndices(std::vector<uint32_t>& indices, int subMesh) const
    {
        indices.clear();
        if (subMesh < 0 || subMesh >= GetSubMeshCount())
        {
            ReportLogMessage("Failed getting indices. Submesh index is out of bounds.", 0, __FILE__, __LINE__,
                             kLogModeError, GetInstanceID(), 0, 0);
            return;
        }
        const SubMesh& sub = m_Shared->subMeshes[size_t(subMesh)];
        const size_t first = sub.firstByte / sizeof(uint16_t);
        indices.assign(m_Shared->indices.begin() + first, m_Shared->indices.begin() + first + sub.indexCount);
    }
    void GetTriangles(std::vector<uint32_t>& triangles, int subMesh) const
    {
        if (subMesh < 0 || subMesh >= GetSubMeshCount())
            return;
        std::vector<uint32_t> stored;
        GetIndices(stored, subMesh);
        const GfxPrimitiveType topology = m_Shared->subMeshes[size_t(subMesh)].topology;
        if (topology == kPrimitiveTriangles)
            triangles.insert(triangles.end(), stored.begin(), stored.end());
        else if (topology == kPrimitiveTriangleStrip)
            for (size_t i = 2; i < stored.size(); ++i)
            {
                const uint32_t a = stored[i - 2], b = stored[i - 1], c = stored[i];
                if (a == b || b == c || a == c)
                    continue;
                // Every other triangle of a strip winds the other way.
                if ((i & 1) == 0)
                    triangles.insert(triangles.end(), {a, b, c});
                else
                    triangles.insert(triangles.end(), {b, a, c});
            }
        else if (topology == kPrimitiveQuads)
            for (size_t i = 3; i < stored.size(); i += 4)
                triangles.insert(triangles.end(), {stored[i - 3], stored[i - 2], stored[i - 1], stored[i - 3],
                                                   stored[i - 1], stored[i]});
    }
    // Flags: 4 always, plus 32 to keep the bounds as they are.
    bool SetIndices(const uint32_t* indices, uint32_t count, int subMesh, GfxPrimitiveType topology, uint32_t flags)
    {
        if (subMesh < 0 || subMesh >= GetSubMeshCount() || (count != 0 && indices == nullptr))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (indices[i] > 0xFFFFu)
                return false;
        std::vector<std::vector<uint32_t>> all = AllSubMeshIndices();
        all[size_t(subMesh)].assign(indices, indices + count);
        m_Shared->subMeshes[size_t(subMesh)].topology = topology;
        StoreSubMeshIndices(all);
        m_LastIndexFlags = flags;
        MarkChanged();
        return true;
    }
    void SetSubMeshCount(int count)
    {
        if (count < 0)
            return;
        if (m_Shared == nullptr)
            m_Shared = NIMBO_NEW(SharedMeshData, kMemBaseObject, kMemBaseObject);
        std::vector<std::vector<uint32_t>> all = AllSubMeshIndices();
        all.resize(size_t(count));
        m_Shared->subMeshes.resize(size_t(count));
        StoreSubMeshIndices(all);
        MarkChanged();
    }
    uint32_t GetLastIndexFlags() const { return m_LastIndexFlags; }

    // Null until data is given; the mesh takes over the caller's reference.
    SharedMeshData* GetSharedMeshData() const { return m_Shared; }
    void SetSharedMeshData(SharedMeshData* data)
    {
        if (m_Shared != nullptr)
            m_Shared->Release();
        m_Shared = data;
    }

private:
    std::vector<std::vector<uint32_t>> AllSubMeshIndices() const
    {
        std::vector<std::vector<uint32_t>> all(static_cast<size_t>(GetSubMeshCount()));
        for (size_t i = 0; i < all.size(); ++i)
            GetIndices(all[i], static_cast<int>(i));
        return all;
    }
    // Lays the sub-meshes' indices out one after another, with their vertex ranges.
    void StoreSubMeshIndices(const std::vector<std::vector<uint32_t>>& all)
    {
        m_Shared->indices.clear();
        for (size_t i = 0; i < all.size(); ++i)
        {
            SubMesh& sub = m_Shared->subMeshes[i];
            sub.firstByte = static_cast<uint32_t>(m_Shared->indices.size() * sizeof(uint16_t));
            sub.indexCount = static_cast<uint32_t>(all[i].size());
            uint32_t lowest = 0, highest = 0;
            for (size_t k = 0; k < all[i].size(); ++k)
            {
                lowest = k == 0 ? all[i][k] : std::min(lowest, all[i][k]);
                highest = k == 0 ? all[i][k] : std::max(highest, all[i][k]);
                m_Shared->indices.push_back(static_cast<uint16_t>(all[i][k]));
            }
            sub.firstVertex = lowest;
            sub.vertexCount = all[i].empty() ? 0 : highest - lowest + 1;
        }
    }

    SharedMeshData* m_Shared = nullptr;
    uint32_t m_LastIndexFlags = 0;
    uint32_t m_MeshUsageFlags = 0;
    MeshCollisionCache m_CollisionCache;
    AABB m_LocalAABB{};
    IntrusiveListNode m_Listeners;
    bool m_PendingDeviceChanges = false;
    int m_DeviceUploads = 0;
    int m_RenderingReferences = 0;
};

// A render node's mesh payload: the mesh with a reference taken, its shared data (a reference
// taken too) and an optional mesh whose vertices form an additional stream.
struct MeshRenderingData
{
    Mesh* mesh = nullptr;
    SharedMeshData* shared = nullptr;
    const SharedMeshData* additionalStream = nullptr;

    void Init(Mesh& source)
    {
        mesh = &source;
        source.RetainForRendering();
        shared = source.GetSharedMeshData();
        if (shared != nullptr)
            shared->AddRef();
    }
    void Release()
    {
        if (mesh != nullptr)
            mesh->ReleaseFromRendering();
        mesh = nullptr;
        if (shared != nullptr)
            shared->Release();
        shared = nullptr;
    }
    // Whether the mesh can be drawn at all.
    bool PrepareDraw(uint32_t channelMask, int subMeshIndex) const
    {
        (void)channelMask;
        (void)subMeshIndex;
        return mesh != nullptr;
    }
    // The device buffers for the requested channels; false when the mesh has nothing to draw.
    bool GetMeshBuffers(MeshBuffers& buffers, uint32_t channelMask) const
    {
        buffers = MeshBuffers();
        if (shared == nullptr || shared->vertexBuffer == nullptr || shared->subMeshes.empty())
            return false;
        buffers.streams[0] = {shared->vertexBuffer, shared->vertices.GetStream(0).stride};
        buffers.streamCount = 1;
        if (additionalStream != nullptr && additionalStream->vertexBuffer != nullptr)
            buffers.streams[buffers.streamCount++] = {additionalStream->vertexBuffer,
                                                      additionalStream->vertices.GetStream(0).stride};
        buffers.indexBuffer = shared->indexBuffer;
        buffers.declaration = shared->format.GetVertexDeclaration(channelMask, additionalStream);
        return true;
    }
    // The buffers plus the draw range of one sub-mesh (the index clamped to the last one).
    bool PrepareDraw(uint32_t channelMask, int subMeshIndex, MeshBuffers& buffers, DrawBuffersRange& range) const
    {
        if (!GetMeshBuffers(buffers, channelMask))
            return false;
        const int last = static_cast<int>(shared->subMeshes.size()) - 1;
        const SubMesh& sub = shared->subMeshes[size_t(std::clamp(subMeshIndex, 0, last))];
        range = DrawBuffersRange();
        range.topology = sub.topology;
        range.firstIndexByte = sub.firstByte;
        range.indexCount = sub.indexCount;
        range.firstVertex = sub.firstVertex;
        range.vertexCount = sub.vertexCount;
        return true;
    }
};
