#pragma once
// Mesh: the engine's geometry asset. Its geometry (vertex data, 16-bit indices, sub-meshes, bind
// poses and bone weights) lives in one reference-counted payload, SharedMeshData, which render
// nodes, jobs and the graphics worker may hold; the mesh makes the payload unique before it
// changes anything another holder can see (copy-on-write). Its device copy (one vertex buffer
// per used stream and an index buffer) lives in a reference-counted MeshDeviceBuffers record,
// uploaded from the dirty bits of m_Flags by Mesh::UpdateDeviceBuffers. Main thread, apart from
// the reference counts.
//
// The records libraries below the meshes library read (the payload, the device buffers, the
// sub-meshes, the listener) live in the device layer's SharedMeshData.h; the compiled operations
// they need (the upload) go through GetMeshOperationHooks, which the meshes library installs.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Objects/MeshCollisionCache.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/NamedObject.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

struct CombineInstance;

// Appends the triangle-list copies of the strip and quad sub-meshes to the indices and records
// where each copy starts and how many indices it has.
// The mesh answers of MeshOperationHooks and MeshCollisionHooks; installed before main.
void InstallMeshAccessorHooks();

void AppendTriangulatedSubMeshes(std::vector<SubMesh>& subMeshes, std::vector<uint16_t>& indices);

// Options of Mesh::SetIndices.
enum MeshIndexOptions : uint32_t
{
    kMeshIndices16Bit = 0x01,          // the source holds 16-bit indices, else 32-bit (low 16 bits kept)
    kMeshIndicesResizeOnly = 0x08,     // size the range only: no checks, no copy
    kMeshIndicesWholeMeshRange = 0x10, // sub-mesh 0 takes every vertex and the mesh's bounds
    kMeshIndicesKeepBounds = 0x20,     // leave the edited sub-mesh's bounds alone
};

enum MeshFlags : uint32_t
{
    kMeshVertexDataDirty = 1,
    kMeshIndexDataDirty = 2,
    kMeshDynamic = 4,
    kMeshBufferLabel = 8,
    kMeshColorsInDeviceOrder = 16,
};

// An engine object that references the mesh and receives its messages.
struct MeshObjectUser : IntrusiveListNode
{
    Object* object = nullptr;
};

// The engine-wide pool of mesh indices: 32-bit slots of a 24-bit next-free link and an 8-bit
// generation; slot 0 is reserved, so an index is never 0. Main thread only.
class MeshIndexAllocator
{
public:
    MeshIndexAllocator();
    uint32_t Allocate();
    void Release(uint32_t index);
    uint32_t GetGeneration(uint32_t index) const;
    size_t GetCapacity() const { return m_Slots.size(); }

private:
    dynamic_array<uint32_t> m_Slots;
    uint32_t m_FreeHead = 0; // 0: none free
};
MeshIndexAllocator& GetMeshIndexAllocator();

// Blend shapes: the target deltas of every frame, the frames, and the named channels that
// group frames. The operations on them live with skinning; the records and their stored form
// are here.
struct BlendShapeVertex
{
    Vector3f vertex{};
    Vector3f normal{};
    Vector3f tangent{};
    uint32_t index = 0;

    static constexpr const char* GetTypeString() { return "BlendShapeVertex"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(BlendShapeVertex) == 40);
struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static constexpr const char* GetTypeString() { return "MeshBlendShape"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};
struct MeshBlendShapeChannel
{
    core::string name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static constexpr const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};
struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices{kMemDynamicArray};
    dynamic_array<MeshBlendShape> shapes{kMemDynamicArray};
    std::vector<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights{kMemDynamicArray};

    // Frees every array (their labels kept) and destroys the channels.
    void Clear()
    {
        dynamic_array<BlendShapeVertex>(vertices.get_memory_label()).swap(vertices);
        dynamic_array<MeshBlendShape>(shapes.get_memory_label()).swap(shapes);
        std::vector<MeshBlendShapeChannel>().swap(channels);
        dynamic_array<float>(fullWeights.get_memory_label()).swap(fullWeights);
    }
    // Operations (BlendShapes.cpp). Every range read from a file is bounded by the arrays present.
    // Appends the records of the vertices whose deltas are longer than 1e-5 (normals and tangents
    // may be null) and fills in the frame's record range and flags.
    void AddFrameVertices(const Vector3f* deltaVertices, const Vector3f* deltaNormals, const Vector3f* deltaTangents,
                          MeshBlendShape& frame, uint32_t vertexCount);
    // Zeroes vertexCount elements of each given output, then writes the frame's deltas.
    void GetFrameVertices(const MeshBlendShape& frame, Vector3f* deltaVertices, Vector3f* deltaNormals,
                          Vector3f* deltaTangents, uint32_t vertexCount) const;
    int GetChannelIndex(const char* name) const;
    int GetChannelIndexByHash(uint32_t nameHash) const;
    const char* GetChannelName(int channel) const;
    static constexpr const char* GetTypeString() { return "BlendShapeData"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The blend shapes as a reference-counted payload of their own (label "DynamicArray"): a skinning
// job holds a reference to the frames it applies while the main thread goes on editing the mesh,
// which makes them private first (copy on write), as it does its SharedMeshData.
class SharedBlendShapeData : public SharedObject
{
public:
    SharedBlendShapeData() : SharedObject(kMemDynamicArray) {}
    SharedBlendShapeData(const SharedBlendShapeData& source) : SharedObject(kMemDynamicArray), data(source.data) {}

    BlendShapeData data;

protected:
    ~SharedBlendShapeData() override = default;
};

// The mesh's cooked collision meshes.
using MeshCollisionRecord = MeshCollisionCache;

class Mesh : public NamedObject
{
public:
    Mesh(MemoryLabel label, ObjectCreationMode mode);
    // A mesh held by value (tests, and code below the type registry).
    Mesh() : Mesh(kMemBaseObject, ObjectCreationMode::RegisterLocked) {}
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    bool GetVirtualFlag() const override { return true; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void PostLoadThreaded() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    // Payload and copy-on-write.
    SharedMeshData* GetSharedMeshData() const { return m_SharedMeshData; }
    SharedMeshData* AcquireSharedData()
    {
        m_SharedMeshData->AddRef();
        return m_SharedMeshData;
    }
    void UnshareMeshData() { MakeSharedObjectUnique(m_SharedMeshData, kMemVertexData); }
    VertexData& GetVertexData() { return m_SharedMeshData->m_VertexData; }
    const VertexData& GetVertexData() const { return m_SharedMeshData->m_VertexData; }
    uint32_t GetVertexCount() const { return m_SharedMeshData->m_VertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_SharedMeshData->m_VertexData.GetChannelMask(); }
    // Lays the vertex data out for count vertices with the wanted channels (and the forced ones
    // laid out again); keeps the data of the channels that stay and sizes the bone weights.
    void ResizeVertices(uint32_t count, uint32_t want, uint32_t force, const ChannelFormats& formats,
                        const VertexStreamsLayout& layout);
    void SetChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
    {
        ::SetChannelDefaults(m_SharedMeshData->m_VertexData, firstVertex, count, channelMask);
    }

    // Device buffers.
    MeshDeviceBuffers* GetDeviceBuffers() const { return m_DeviceBuffers; }
    MeshDeviceBuffers* RetainDeviceBuffers()
    {
        m_DeviceBuffers->AddRef();
        return m_DeviceBuffers;
    }
    void MakeDeviceBuffersUnique();
    void UpdateDeviceBuffers();
    bool GetMeshBuffers(MeshBuffers& out, uint32_t requestedChannels, const Mesh* additional = nullptr,
                        bool onlyAppend = false);
    void GetSubMeshDrawRange(SubMeshDrawRange& range, int subMesh, bool tessellationActive) const
    {
        m_SharedMeshData->m_SubMeshes[size_t(subMesh)].GetDrawRange(range, tessellationActive);
    }
    void CheckDeviceBuffersLost();
    void MarkDynamic();
    // The device vertex buffers of the streams in use, filled from index 0; returns their count.
    int GetVertexBuffers(GfxBuffer* (&buffers)[kMaxVertexStreams]) const;
    bool HasSubMeshWithTopology(GfxPrimitiveType topology) const
    {
        for (const SubMesh& sub : m_SharedMeshData->m_SubMeshes)
            if (sub.topology == topology)
                return true;
        return false;
    }
    bool IsDeviceDataDirty() const { return (m_Flags & (kMeshVertexDataDirty | kMeshIndexDataDirty)) != 0; }
    // The whole geometry was replaced (a decoded compressed form): uploads, collision shapes and
    // bone boxes follow; nobody is told, as the mesh is still being read.
    void MarkGeometryDirty()
    {
        m_Flags |= kMeshVertexDataDirty | kMeshIndexDataDirty;
        m_CollisionMesh.MarkDirtyIfShaped();
        m_CachedBonesAABB.clear();
    }
    uint32_t GetFlags() const { return m_Flags; }

    // Dirty bits, caches and users.
    void SetChannelsDirty(uint32_t changedChannels, bool indicesChanged)
    {
        if (changedChannels != 0)
            m_Flags |= kMeshVertexDataDirty;
        if (indicesChanged)
            m_Flags |= kMeshIndexDataDirty;
        if ((changedChannels & (1u << kShaderChannelVertex)) != 0 || indicesChanged)
        {
            m_CollisionMesh.MarkDirtyIfShaped();
            m_CachedBonesAABB.clear();
        }
        NotifyObjectUsers(kOnDidModifyMesh);
    }
    void NotifyObjectUsers(const MessageIdentifier& message)
    {
        MessageData data;
        data.SetData(static_cast<Object*>(this), TypeOf<Object>());
        const MessageHandler& handler = GetMessageHandler();
        for (IntrusiveListNode* node = m_ObjectUsers.GetNext(); node != &m_ObjectUsers;)
        {
            IntrusiveListNode* next = node->GetNext();
            Object* user = static_cast<MeshObjectUser*>(node)->object;
            const uint32_t typeIndex = user->GetTypeRecord()->runtimeTypeIndex;
            if (handler.HasMessageCallback(message.messageID, typeIndex))
                MessageHandler::HandleMessage(handler.GetClassTable(typeIndex), user, message.messageID, data);
            node = next;
        }
    }
    void AddObjectUser(MeshObjectUser& user) { user.InsertBefore(m_ObjectUsers); }
    void AddListener(MeshListener& listener) { listener.InsertBefore(m_Listeners); }

    // Vertex data the device can read.
    void ConvertUnsupportedVertexFormats();
    void SwizzleColorsForDevice(bool convertData);
    void RestoreColorOrder(bool convertData);
    VertexStreamsLayout GetStreamsLayout() const;
    void ReleaseSkinCaches();
    void ReleaseSkinWeightsBuffers();

    // Loading and readability.
    void UploadMeshData(bool markNoLongerReadable);
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint32_t GetMeshIndex() const { return m_MeshIndex; }

    // Physics.
    uint32_t GetMeshUsageFlags() const { return uint32_t(m_MeshUsageFlags); }
    void SetMeshUsageFlags(uint32_t flags) { m_MeshUsageFlags = int32_t(flags); }
    MeshCollisionCache& GetCollisionCache() { return m_CollisionMesh; }
    PhysicsShapeHandle GetSharedTriangleMesh() { return m_CollisionMesh.GetShapeKind0(*this); }
    PhysicsShapeHandle GetSharedConvexMesh() { return m_CollisionMesh.GetShapeKind1(*this); }
    // Not serialized: mesh colliders of this mesh cook a private copy for their transform.
    bool GetForcePrivateCollisionMesh() const { return m_ForcePrivateCollisionMesh; }
    void SetForcePrivateCollisionMesh(bool force) { m_ForcePrivateCollisionMesh = force; }

    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& bounds) { m_LocalAABB = bounds; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes->data; }
    // Made private first: a job may hold the current frames.
    BlendShapeData& GetBlendShapeDataWritable()
    {
        UnshareBlendShapes();
        return m_Shapes->data;
    }
    // One reference for the caller, given back with Release.
    SharedBlendShapeData* AcquireBlendShapes()
    {
        m_Shapes->AddRef();
        return m_Shapes;
    }
    void UnshareBlendShapes() { MakeSharedObjectUnique(m_Shapes, kMemDynamicArray); }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }

    // Skin (MeshSkin.cpp). The weight array for 1, 2 or 4 bones per vertex (int32, BoneInfluence2,
    // BoneInfluence), the derived ones built on first request; null without bone weights or for
    // another count.
    const void* GetBoneWeights(int bonesPerVertex);
    // The device vertex buffer of the same weights for GPU skinning, uploaded on first request;
    // null without bone weights, without a device or for another count.
    GfxBuffer* GetSkinWeightsBuffer(int bonesPerVertex);
    void ReleaseDerivedBoneWeights();
    bool CheckBoneIndicesInRange(int boneCount);
    // One box per bind pose in bind-pose space, built on demand; empty when an influence names a
    // bone that does not exist.
    const dynamic_array<MinMaxAABB>& GetBonesBounds();

    // Blend-shape natives of the managed Mesh (BlendShapes.cpp): they raise
    // System.ArgumentException on a bad index or array and change nothing then. Arrays are
    // passed with the element counts the runtime measured; normals and tangents may be null
    // (left out), an empty array given is a non-null pointer of length 0.
    int GetBlendShapeChannelCount() const { return int(m_Shapes->data.channels.size()); }
    const char* GetBlendShapeName(int channel) const;
    int GetBlendShapeIndex(const char* name) const { return m_Shapes->data.GetChannelIndex(name); }
    int GetBlendShapeFrameCount(int channel) const;
    float GetBlendShapeFrameWeight(int channel, int frame) const;
    void GetBlendShapeFrameVertices(int channel, int frame, Vector3f* deltaVertices, size_t vertexLength,
                                    Vector3f* deltaNormals, size_t normalLength, Vector3f* deltaTangents,
                                    size_t tangentLength) const;
    void AddBlendShapeFrame(const char* name, float weight, const Vector3f* deltaVertices, size_t vertexLength,
                            const Vector3f* deltaNormals, size_t normalLength, const Vector3f* deltaTangents,
                            size_t tangentLength);
    void ClearBlendShapes();
    // The same two without raising: the message they would raise (a string literal), or null on
    // success. For callers that must release what they hold before a raise.
    const char* TryGetBlendShapeFrameVertices(int channel, int frame, Vector3f* deltaVertices, size_t vertexLength,
                                              Vector3f* deltaNormals, size_t normalLength, Vector3f* deltaTangents,
                                              size_t tangentLength) const;
    const char* TryAddBlendShapeFrame(const char* name, float weight, const Vector3f* deltaVertices,
                                      size_t vertexLength, const Vector3f* deltaNormals, size_t normalLength,
                                      const Vector3f* deltaTangents, size_t tangentLength);
    int32_t GetOwner() const { return m_Owner; }
    // The instance id of the filter a mesh instance was made for (0: none).
    void SetOwner(int32_t owner) { m_Owner = owner; }

    // Sub-meshes and their 16-bit indices. Defined inline below: libraries under this one read
    // and set indices too.
    int GetSubMeshCount() const { return static_cast<int>(m_SharedMeshData->m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(int index) const { return m_SharedMeshData->m_SubMeshes[size_t(index)]; }
    // The sub-mesh's first index; null when the buffer is empty or its first byte lies past it.
    const uint16_t* GetSubMeshIndexData(int subMesh) const;
    uint32_t GetPrimitiveCount() const;
    // Options: kMeshIndices16Bit, kMeshIndicesResizeOnly, kMeshIndicesWholeMeshRange,
    // kMeshIndicesKeepBounds.
    bool SetIndices(const void* indices, uint32_t count, int subMesh, GfxPrimitiveType topology, uint32_t options);
    bool SetIndices(const uint32_t* indices, uint32_t count, int subMesh, GfxPrimitiveType topology,
                    bool calculateBounds);
    bool SetIndices(const uint16_t* indices, uint32_t count, int subMesh, GfxPrimitiveType topology,
                    bool calculateBounds);
    void GetTriangles(std::vector<uint32_t>& triangles) const;
    void GetTrianglesOfSubMesh(std::vector<uint32_t>& triangles, int subMesh) const;
    void GetIndices(std::vector<uint32_t>& indices, int subMesh) const;
    bool GetTriangle(uint32_t triangle, uint32_t vertices[3]) const;
    void SetSubMeshCount(int count, bool recalculateBounds);
    void RecalculateBounds();
    void RecalculateSubMeshBounds(int subMesh);
    void RecalculateSubMeshBoundsAndNotify(int subMesh);
    void SetBounds(const AABB& bounds);
    void NotifyBoundsChanged()
    {
        NotifyObjectUsers(kOnDidModifyMeshBounds);
        for (IntrusiveListNode* node = m_Listeners.GetNext(); node != &m_Listeners;)
        {
            IntrusiveListNode* next = node->GetNext();
            static_cast<MeshListener*>(node)->OnMeshBoundsChanged(*this);
            node = next;
        }
    }

    // Vertex channels as scripts and engine code set them (main thread). A null array or a count
    // of 0 removes a channel; a count other than the vertex count is refused with a message.
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    // UV set 0-3, dimension 1-4; anything else is ignored.
    void SetUVs(int set, const float* values, int dimension, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    void SetBindposes(const Matrix4x4f* matrices, uint32_t count);
    bool SetBoneWeights(const BoneInfluence* weights, uint32_t count);
    const dynamic_array<Matrix4x4f>& GetBindposes() const { return m_SharedMeshData->m_BindPose; }
    void Clear(bool keepVertexLayout);
    void RecalculateNormals();
    // This mesh becomes the source transformed by the matrix.
    void CopyTransformed(Mesh& source, const Matrix4x4f& transform);
    // This mesh becomes the combination of the records (MeshCombiner.cpp): refused records are
    // logged and skipped, and nothing changes when the target may not be combined into.
    void CombineMeshes(const std::vector<CombineInstance>& instances, bool mergeSubMeshes, bool useMatrices);
    // This mesh takes the source's vertex layout and data for the channels in mask (the skinned
    // renderer then writes stream 0), its indices, sub-meshes and colour order; its own bone
    // weights stay as they are.
    void CopyGeometryForBake(const Mesh& source, uint32_t channelMask);
    void RemoveChannel(int channel);
    bool HasChannel(int channel) const { return channel >= 0 && channel < kShaderChannelCount && GetVertexData().HasChannel(channel); }

    // Channels converted into caller arrays of vertex-count elements.
    void ExtractChannelAsFloats(int channel, float* destination, int dimension) const;
    void ExtractVertexArray(Vector3f* destination) const { ExtractChannelAsFloats(kShaderChannelVertex, &destination->x, 3); }
    void ExtractUVArray(int set, float* destination, int dimension) const
    {
        ExtractChannelAsFloats(kShaderChannelTexCoord0 + set, destination, dimension);
    }
    void GetColors32(ColorRGBA32* destination) const;
    void GetColors(ColorRGBAf* destination) const;

    // Strided cursors over the vertex channels: {null, 0} when the channel is not in the format
    // asked, {null, 1} when it is but there is no vertex block.
    struct Cursor
    {
        uint8_t* pointer = nullptr;
        uint32_t stride = 0;
    };
    Cursor GetChannelCursor(int channel, int format, int minimumDimension) const
    {
        const VertexData& data = m_SharedMeshData->m_VertexData;
        const ChannelInfo& info = data.GetChannel(channel);
        if (info.dimension == 0 || info.format != format || info.dimension < minimumDimension)
            return {};
        if (data.GetDataPtr() == nullptr)
            return {nullptr, 1};
        return {const_cast<uint8_t*>(data.GetChannelDataPtr(channel)), data.GetChannelStride(channel)};
    }
    Cursor GetPositionStream() const { return GetChannelCursor(kShaderChannelVertex, kChannelFormatFloat, 3); }
    Cursor GetNormalStream() const { return GetChannelCursor(kShaderChannelNormal, kChannelFormatFloat, 3); }
    Cursor GetTangentStream() const { return GetChannelCursor(kShaderChannelTangent, kChannelFormatFloat, 4); }
    Cursor GetColor32Stream() const { return GetChannelCursor(kShaderChannelColor, kChannelFormatColor, 4); }
    Cursor GetUVStream(int set) const { return GetChannelCursor(kShaderChannelTexCoord0 + set, kChannelFormatFloat, 2); }
    Cursor EndOf(Cursor begin) const
    {
        if (begin.pointer == nullptr)
            return begin;
        return {begin.pointer + size_t(begin.stride) * GetVertexCount(), begin.stride};
    }
    Cursor GetPositionStreamEnd() const { return EndOf(GetPositionStream()); }
    Cursor GetNormalStreamEnd() const { return EndOf(GetNormalStream()); }
    Cursor GetTangentStreamEnd() const { return EndOf(GetTangentStream()); }
    Cursor GetColor32StreamEnd() const { return EndOf(GetColor32Stream()); }

private:
    template <typename TransferFunction>
    void TransferGeometry(TransferFunction& transfer, bool compressed);
    template <typename TransferFunction>
    void ReadLegacyVertexArrays(TransferFunction& transfer);
    template <typename TransferFunction>
    void TransferCollisionMeshes(TransferFunction& transfer);
    // Keeps the stored ranges of read sub-meshes within the index bytes and vertices present.
    void ClampSubMeshesToData();

    void LogMeshError(const char* message) const
    {
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
    }
    // Adds the channel in the given format when missing (laid out again, data of the others kept).
    void EnsureChannel(int channel, ChannelFormat format);
    bool CheckChannelCount(int channel, uint32_t count) const;
    void AppendTrianglesOfSubMesh(std::vector<uint32_t>& triangles, int subMesh) const;
    void ComputeSubMeshBounds(SubMesh& sub) const;

    SharedMeshData* m_SharedMeshData;
    MeshDeviceBuffers* m_DeviceBuffers;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    bool m_ForcePrivateCollisionMesh = false;
    uint32_t m_Flags = kMeshVertexDataDirty | kMeshIndexDataDirty;
    AABB m_LocalAABB{};
    SharedBlendShapeData* m_Shapes; // never null between construction and destruction
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_CachedBonesAABB;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    GfxBuffer* m_SkinWeightsBuffers[3] = {};
    MeshCollisionRecord m_CollisionMesh;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshIndex = 0;
    IntrusiveListNode m_ObjectUsers;
    IntrusiveListNode m_Listeners;
    int32_t m_Owner = 0;
};

// ---- Sub-mesh and index operations (inline: libraries under this one use them)

inline const uint16_t* Mesh::GetSubMeshIndexData(int subMesh) const
{
    const SharedMeshData& data = *m_SharedMeshData;
    const SubMesh& sub = data.m_SubMeshes[size_t(subMesh)];
    if (data.m_IndexBuffer.empty() || sub.firstByte >= data.m_IndexBuffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(data.m_IndexBuffer.data() + (sub.firstByte & ~1u));
}

inline uint32_t Mesh::GetPrimitiveCount() const
{
    // A strip of fewer than 3 indices or a line strip of fewer than 2 draws nothing; it counts as
    // 0 rather than taking from the others.
    uint32_t total = 0;
    for (const SubMesh& sub : m_SharedMeshData->m_SubMeshes)
    {
        const uint32_t n = sub.indexCount;
        switch (sub.topology)
        {
            case kPrimitiveTriangles: total += n / 3; break;
            case kPrimitiveTriangleStrip: total += n >= 2 ? n - 2 : 0; break;
            case kPrimitiveQuads: total += (n / 4) * 2; break;
            case kPrimitiveLines: total += n / 2; break;
            case kPrimitiveLineStrip: total += n >= 1 ? n - 1 : 0; break;
            case kPrimitivePoints: total += n; break;
            default: break;
        }
    }
    return total;
}

// Four-lane running corners over float3 positions: the same box as MinMaxAABB::Encapsulate point
// by point (a NaN component leaves the corner as it was), without its serial compares.
struct PositionBoundsAccumulator
{
    __m128 minimum = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 maximum = _mm_set1_ps(-std::numeric_limits<float>::infinity());

    void Add(const uint8_t* position)
    {
        // x and y as one 8-byte load, z as one 4-byte load: straight from the vertex, no staging.
        double xy;
        float z;
        std::memcpy(&xy, position, sizeof(xy));
        std::memcpy(&z, position + sizeof(xy), sizeof(z));
        const __m128 v = _mm_movelh_ps(_mm_castpd_ps(_mm_set_sd(xy)), _mm_set_ss(z));
        // Operand order: the second one is kept when either is NaN.
        minimum = _mm_min_ps(v, minimum);
        maximum = _mm_max_ps(v, maximum);
    }
    void StoreInto(MinMaxAABB& box) const
    {
        float lo[4], hi[4];
        _mm_storeu_ps(lo, minimum);
        _mm_storeu_ps(hi, maximum);
        box.Encapsulate(MinMaxAABB(Vector3f(lo[0], lo[1], lo[2]), Vector3f(hi[0], hi[1], hi[2])));
    }
};

inline void Mesh::ComputeSubMeshBounds(SubMesh& sub) const
{
    if (sub.indexCount == 0)
    {
        sub.localAABB = AABB();
        return;
    }
    const SharedMeshData& data = *m_SharedMeshData;
    MinMaxAABB box;
    const Cursor positions = GetPositionStream();
    const uint32_t vertexCount = GetVertexCount();
    const size_t first = sub.firstByte / 2;
    const size_t available = data.GetIndexCount();
    if (positions.pointer != nullptr && first < available)
    {
        const uint16_t* indices = data.GetIndices() + first;
        const size_t count = std::min<size_t>(sub.indexCount, available - first);
        PositionBoundsAccumulator corners;
        for (size_t i = 0; i < count; ++i)
            if (indices[i] < vertexCount)
                corners.Add(positions.pointer + size_t(positions.stride) * indices[i]);
        corners.StoreInto(box);
    }
    sub.localAABB = AABB(box.GetCenter(), box.GetExtent());
}

inline void Mesh::RecalculateSubMeshBounds(int subMesh)
{
    ComputeSubMeshBounds(m_SharedMeshData->m_SubMeshes[size_t(subMesh)]);
}

inline void Mesh::RecalculateSubMeshBoundsAndNotify(int subMesh)
{
    RecalculateSubMeshBounds(subMesh);
    NotifyBoundsChanged();
}

inline void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

inline void Mesh::RecalculateBounds()
{
    UnshareMeshData();
    MinMaxAABB box;
    const Cursor positions = GetPositionStream();
    const uint32_t vertexCount = GetVertexCount();
    if (positions.pointer != nullptr)
    {
        PositionBoundsAccumulator corners;
        for (uint32_t v = 0; v < vertexCount; ++v)
            corners.Add(positions.pointer + size_t(positions.stride) * v);
        corners.StoreInto(box);
    }
    if (positions.pointer != nullptr)
        for (const BlendShapeVertex& target : m_Shapes->data.vertices)
            if (target.index < vertexCount)
            {
                Vector3f p;
                std::memcpy(&p, positions.pointer + size_t(positions.stride) * target.index, sizeof(p));
                box.Encapsulate(p + target.vertex);
            }
    m_LocalAABB = vertexCount != 0 && box.IsValid() ? AABB(box.GetCenter(), box.GetExtent()) : AABB();
    for (SubMesh& sub : m_SharedMeshData->m_SubMeshes)
        ComputeSubMeshBounds(sub);
    NotifyBoundsChanged();
}

inline bool Mesh::SetIndices(const void* indices, uint32_t count, int subMesh, GfxPrimitiveType topology,
                             uint32_t options)
{
    UnshareMeshData();
    const bool resizeOnly = (options & kMeshIndicesResizeOnly) != 0;
    const bool sixteen = (options & kMeshIndices16Bit) != 0;
    if (indices == nullptr && count != 0 && !resizeOnly)
    {
        LogMeshError("failed setting triangles. triangles is NULL");
        return false;
    }
    if (subMesh < 0 || subMesh >= GetSubMeshCount())
    {
        LogMeshError("Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        LogMeshError("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    auto indexAt = [&](uint32_t i) -> uint32_t {
        return sixteen ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
    };
    const uint32_t vertexCount = GetVertexCount();
    if (!resizeOnly)
        for (uint32_t i = 0; i < count; ++i)
            if (indexAt(i) >= vertexCount)
            {
                char message[160];
                std::snprintf(message, sizeof(message),
                              "Failed setting triangles. Some indices are referencing out of bounds vertices. "
                              "IndexCount: %u, VertexCount: %u",
                              count, vertexCount);
                LogMeshError(message);
                return false;
            }

    std::vector<uint8_t>& bytes = m_SharedMeshData->m_IndexBuffer;
    std::vector<SubMesh>& subs = m_SharedMeshData->m_SubMeshes;
    SubMesh& sub = subs[size_t(subMesh)];
    const size_t first = std::min<size_t>(sub.firstByte & ~1u, bytes.size());
    const size_t oldBytes = std::min<size_t>(size_t(sub.indexCount) * 2, bytes.size() - first);
    const size_t newBytes = size_t(count) * 2;
    if (newBytes > oldBytes)
        bytes.insert(bytes.begin() + std::ptrdiff_t(first + oldBytes), newBytes - oldBytes, uint8_t(0));
    else
        bytes.erase(bytes.begin() + std::ptrdiff_t(first), bytes.begin() + std::ptrdiff_t(first + oldBytes - newBytes));
    sub.firstByte = uint32_t(first);
    sub.indexCount = count;
    sub.topology = topology;
    for (size_t k = size_t(subMesh) + 1; k < subs.size(); ++k)
        subs[k].firstByte = subs[k - 1].firstByte + 2 * subs[k - 1].indexCount;
    if (!resizeOnly)
    {
        uint16_t* target = reinterpret_cast<uint16_t*>(bytes.data() + first);
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint16_t value = uint16_t(indexAt(i));
            std::memcpy(target + i, &value, sizeof(value));
        }
    }

    if ((options & kMeshIndicesWholeMeshRange) != 0 && subMesh == 0)
    {
        sub.firstVertex = 0;
        sub.vertexCount = vertexCount;
        sub.localAABB = m_LocalAABB;
    }
    else
    {
        uint32_t lowest = 0xFFFF, highest = 0;
        const uint16_t* stored = reinterpret_cast<const uint16_t*>(bytes.data() + first);
        for (uint32_t i = 0; i < count; ++i)
        {
            uint16_t value;
            std::memcpy(&value, stored + i, sizeof(value));
            lowest = std::min<uint32_t>(lowest, value);
            highest = std::max<uint32_t>(highest, value);
        }
        sub.firstVertex = count != 0 ? lowest : 0;
        sub.vertexCount = count != 0 ? highest - lowest + 1 : 0;
        if ((options & kMeshIndicesKeepBounds) == 0)
            RecalculateSubMeshBoundsAndNotify(subMesh);
    }
    SetChannelsDirty(0, true);
    return true;
}

inline bool Mesh::SetIndices(const uint32_t* indices, uint32_t count, int subMesh, GfxPrimitiveType topology,
                             bool calculateBounds)
{
    return SetIndices(static_cast<const void*>(indices), count, subMesh, topology,
                      calculateBounds ? 0u : uint32_t(kMeshIndicesKeepBounds));
}

inline bool Mesh::SetIndices(const uint16_t* indices, uint32_t count, int subMesh, GfxPrimitiveType topology,
                             bool calculateBounds)
{
    return SetIndices(static_cast<const void*>(indices), count, subMesh, topology,
                      kMeshIndices16Bit | (calculateBounds ? 0u : uint32_t(kMeshIndicesKeepBounds)));
}

inline void Mesh::GetIndices(std::vector<uint32_t>& indices, int subMesh) const
{
    indices.clear();
    if (subMesh < 0 || subMesh >= GetSubMeshCount())
    {
        LogMeshError("Failed getting indices. Submesh index is out of bounds.");
        return;
    }
    const SubMesh& sub = GetSubMesh(subMesh);
    const size_t first = sub.firstByte / 2;
    const size_t available = m_SharedMeshData->GetIndexCount();
    if (first >= available)
        return;
    const uint8_t* data = m_SharedMeshData->m_IndexBuffer.data() + first * 2;
    const size_t count = std::min<size_t>(sub.indexCount, available - first);
    indices.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        uint16_t value;
        std::memcpy(&value, data + 2 * i, sizeof(value));
        indices[i] = value;
    }
}

inline void Mesh::AppendTrianglesOfSubMesh(std::vector<uint32_t>& triangles, int subMesh) const
{
    const GfxPrimitiveType topology = GetSubMesh(subMesh).topology;
    if (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip && topology != kPrimitiveQuads)
    {
        LogMeshError("Failed getting triangles. Submesh topology is lines or points.");
        return;
    }
    const SubMesh& sub = GetSubMesh(subMesh);
    const size_t first = sub.firstByte / 2;
    const size_t available = m_SharedMeshData->GetIndexCount();
    const size_t count = first < available ? std::min<size_t>(sub.indexCount, available - first) : 0;
    const uint8_t* data = m_SharedMeshData->m_IndexBuffer.data() + first * 2;
    if (topology == kPrimitiveTriangles)
    {
        // Straight from the index bytes: the common case, and what normals and physics gather.
        const size_t before = triangles.size();
        triangles.resize(before + count);
        for (size_t i = 0; i < count; ++i)
        {
            uint16_t value;
            std::memcpy(&value, data + 2 * i, sizeof(value));
            triangles[before + i] = value;
        }
        return;
    }
    std::vector<uint32_t> stored(count);
    for (size_t i = 0; i < count; ++i)
    {
        uint16_t value;
        std::memcpy(&value, data + 2 * i, sizeof(value));
        stored[i] = value;
    }
    if (topology == kPrimitiveTriangleStrip)
    {
        for (size_t i = 0; i + 2 < stored.size(); ++i)
        {
            const uint32_t a = stored[i], b = stored[i + 1], c = stored[i + 2];
            if (a == b || b == c || a == c)
                continue;
            // Every other triangle of a strip winds the other way.
            if ((i & 1) == 0)
                triangles.insert(triangles.end(), {a, b, c});
            else
                triangles.insert(triangles.end(), {b, a, c});
        }
    }
    else
        for (size_t i = 0; i + 3 < stored.size(); i += 4)
            triangles.insert(triangles.end(),
                             {stored[i], stored[i + 1], stored[i + 2], stored[i], stored[i + 2], stored[i + 3]});
}

inline void Mesh::GetTrianglesOfSubMesh(std::vector<uint32_t>& triangles, int subMesh) const
{
    triangles.clear();
    if (subMesh < 0 || subMesh >= GetSubMeshCount())
    {
        LogMeshError("Failed getting triangles. Submesh index is out of bounds.");
        return;
    }
    AppendTrianglesOfSubMesh(triangles, subMesh);
}

inline void Mesh::GetTriangles(std::vector<uint32_t>& triangles) const
{
    triangles.clear();
    for (int s = 0; s < GetSubMeshCount(); ++s)
        AppendTrianglesOfSubMesh(triangles, s);
}

inline bool Mesh::GetTriangle(uint32_t triangle, uint32_t vertices[3]) const
{
    std::vector<uint32_t> all;
    GetTriangles(all);
    if (triangle >= all.size() / 3)
        return false;
    for (int k = 0; k < 3; ++k)
        vertices[k] = all[size_t(triangle) * 3 + size_t(k)];
    return true;
}

inline void Mesh::SetSubMeshCount(int count, bool recalculateBounds)
{
    if (count < 0)
        return;
    std::vector<SubMesh>& subs = m_SharedMeshData->m_SubMeshes;
    const size_t n = size_t(count);
    if (n == subs.size())
        return;
    UnshareMeshData();
    std::vector<SubMesh>& own = m_SharedMeshData->m_SubMeshes;
    std::vector<uint8_t>& bytes = m_SharedMeshData->m_IndexBuffer;
    if (n == 0)
    {
        bytes.clear();
        own.clear();
    }
    else if (n < own.size())
    {
        bytes.resize(std::min<size_t>(own[n].firstByte, bytes.size()));
        own.resize(n);
    }
    else
    {
        SubMesh added;
        added.firstByte = uint32_t(bytes.size());
        own.resize(n, added);
        if (recalculateBounds)
            RecalculateBounds();
    }
    SetChannelsDirty(0, true);
}
