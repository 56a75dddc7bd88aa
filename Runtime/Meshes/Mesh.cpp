/*
 * Keeps three forms of a mesh in step: the CPU payload, the device buffers and the stored data.
 * Changes set the vertex or index dirty bit in m_Flags, and UpdateDeviceBuffers uploads what is
 * marked and then clears both bits. Payload and buffer record are reference counted and can have
 * other holders, which is why UnshareMeshData or MakeDeviceBuffersUnique comes before changes to
 * them. On loading, Transfer fills the payload and clamps the sub-mesh ranges; AwakeFromLoad then
 * converts formats the device lacks, uploads, and may drop the CPU copies.
 * kMeshColorsInDeviceOrder in m_Flags tells whether colour bytes currently lie as B, G, R, A.
 */
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <type_traits>

#include <utility>

TypeRecord Mesh::s_TypeRecord{};

// ---- Mesh indices

MeshIndexAllocator::MeshIndexAllocator() : m_Slots(kMemDynamicArray)
{
    m_Slots.push_back(0); // slot 0: never handed out
}

// A slot holds an 8-bit generation in its top byte and, while free, the index of the next free
// slot in its low 24 bits, with 0 ending the chain. The first call grows the table from 1 slot to
// 2 and returns 1; the second grows it to 4, returns 2 and leaves 3 as the head. A result of 0
// means that the table is full.
uint32_t MeshIndexAllocator::Allocate()
{
    if (m_FreeHead == 0)
    {
        // Double the table and chain the new slots, lowest first.
        const uint32_t oldSize = uint32_t(m_Slots.size());
        // The cap keeps every index within the 24 bits a slot has for its link. Once the cap is
        // reached, newSize equals oldSize and the call gives up.
        const uint32_t newSize = std::min<uint32_t>(oldSize * 2, 1u << 24);
        if (newSize <= oldSize)
            return 0;
        m_Slots.resize_initialized(newSize, 0);
        for (uint32_t i = oldSize; i < newSize; ++i)
            m_Slots[i] = (m_Slots[i] & 0xFF000000u) | (i + 1 < newSize ? i + 1 : 0);
        m_FreeHead = oldSize;
    }
    const uint32_t index = m_FreeHead;
    uint32_t& slot = m_Slots[index];
    m_FreeHead = slot & 0x00FFFFFFu;
    // Each hand-out raises the generation, so a holder that remembers index and generation can
    // notice that the index has been given to another mesh. The count wraps from 255 to 0.
    // Overwriting the slot also clears its link.
    const uint32_t generation = ((slot >> 24) + 1) & 0xFFu;
    slot = generation << 24;
    return index;
}

// Puts the slot at the head of the free chain, so the index released last is the next one handed
// out. Call it once per Allocate, since a slot linked in twice would be handed out twice. Index 0
// and indices past the table are ignored.
void MeshIndexAllocator::Release(uint32_t index)
{
    if (index == 0 || index >= m_Slots.size())
        return;
    m_Slots[index] = (m_Slots[index] & 0xFF000000u) | m_FreeHead;
    m_FreeHead = index;
}

// The generation outlives Release and changes at the next Allocate of the same slot. Indices past
// the table report 0.
uint32_t MeshIndexAllocator::GetGeneration(uint32_t index) const
{
    return index < m_Slots.size() ? m_Slots[index] >> 24 : 0;
}

MeshIndexAllocator& GetMeshIndexAllocator()
{
    // Built on the first call, so a mesh constructed during static initialization finds it ready.
    // Allocate and Release take no lock themselves.
    static MeshIndexAllocator allocator;
    return allocator;
}

// ---- Triangulated copies

void AppendTriangulatedSubMeshes(std::vector<SubMesh>& subMeshes, std::vector<uint16_t>& indices)
{
    // Each quad or strip sub-mesh gets a triangle-list copy behind the indices already there, and
    // remembers where that copy lies. Its original range stays as it was, and sub-meshes of other
    // topologies are passed over.
    for (SubMesh& sub : subMeshes)
    {
        // An odd byte offset is rounded down to a whole 16-bit index: byte 7 becomes byte 6, which
        // is index 3.
        const size_t first = (sub.firstByte & ~1u) / 2;
        const size_t before = indices.size();
        if (first + sub.indexCount > before)
            continue; // a range past the stored indices has nothing to copy
        if (sub.topology == kPrimitiveQuads && sub.indexCount >= 4)
        {
            // Indices left over after the last full quad are dropped: 10 indices make two quads
            // and so 12 copied indices.
            for (uint32_t q = 0; q < sub.indexCount / 4; ++q)
            {
                // The values are taken out first because the insert below may reallocate the array
                // they come from.
                const uint16_t a = indices[first + 4 * q], b = indices[first + 4 * q + 1],
                               c = indices[first + 4 * q + 2], d = indices[first + 4 * q + 3];
                indices.insert(indices.end(), {a, b, c, a, c, d});
            }
        }
        else if (sub.topology == kPrimitiveTriangleStrip && sub.indexCount >= 3)
        {
            // Each index from the third on closes one triangle, so a strip of n indices gives at
            // most n - 2 triangles.
            for (uint32_t k = 0; k + 2 < sub.indexCount; ++k)
            {
                const uint16_t i0 = indices[first + k], i1 = indices[first + k + 1], i2 = indices[first + k + 2];
                // Triangles with a repeated index have no area and usually just join strips. They
                // are left out, but k still advances, so the winding of the triangles after them
                // stays right.
                if (i0 == i1 || i1 == i2 || i0 == i2)
                    continue;
                // Every second triangle of a strip runs the other way round, so odd ones swap
                // their first two indices. The strip 0 1 2 3 becomes 0 1 2 and 2 1 3.
                if ((k & 1) == 0)
                    indices.insert(indices.end(), {i0, i1, i2});
                else
                    indices.insert(indices.end(), {i1, i0, i2});
            }
        }
        else
            continue;
        // The start is in bytes and the length in indices. A copy that begins after 10 indices
        // starts at byte 20.
        sub.triangulatedFirstByte = uint32_t(2 * before);
        sub.triangulatedIndexCount = uint32_t(indices.size() - before);
    }
}

// ---- Life

// What the libraries below the mesh class ask of a mesh. This file holds the mesh's constructor,
// so the answers are in place before any mesh exists.
void InstallMeshAccessorHooks()
{
    // The cast is unchecked, so the caller must already know that the object is a mesh.
    GetMeshOperationHooks().fromObject = [](Object& object) { return static_cast<Mesh*>(&object); };
    GetMeshOperationHooks().isDeviceDataDirty = [](const Mesh& mesh) { return mesh.IsDeviceDataDirty(); };
    GetMeshOperationHooks().acquireSharedData = [](Mesh& mesh) { return mesh.AcquireSharedData(); };
    // CleanupOnMainThread leaves a mesh without a buffer record; such a mesh yields null here.
    GetMeshOperationHooks().retainDeviceBuffers = [](Mesh& mesh) {
        return mesh.GetDeviceBuffers() != nullptr ? mesh.RetainDeviceBuffers() : nullptr;
    };
    GetMeshOperationHooks().getMeshIndex = [](const Mesh& mesh) { return mesh.GetMeshIndex(); };
    GetMeshOperationHooks().getSubMeshCount = [](const Mesh& mesh) { return mesh.GetSubMeshCount(); };
    GetMeshOperationHooks().getLocalAABB = [](const Mesh& mesh) { return mesh.GetLocalAABB(); };
    GetMeshOperationHooks().addListener = [](Mesh& mesh, MeshListener& listener) { mesh.AddListener(listener); };
    GetMeshCollisionHooks().asObject = [](Mesh& mesh) -> Object* { return &mesh; };
    GetMeshCollisionHooks().usageFlags = [](const Mesh& mesh) { return mesh.GetMeshUsageFlags(); };
}
namespace
{
// Initializing this constant is what runs the installer; the comma expression yields true just to
// have a value to store.
[[maybe_unused]] const bool g_MeshAccessorHooksInstalled = (InstallMeshAccessorHooks(), true);
} // namespace

// Payload, blend shapes and device buffers are separate counted objects, so a job or the device
// can go on holding one of them after the mesh has let go.
Mesh::Mesh(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_BoneNameHashes(label), m_CachedBonesAABB(label)
{
    m_ObjectUsers.InitializeAsListHead();
    m_Listeners.InitializeAsListHead();
    m_SharedMeshData = NIMBO_NEW(SharedMeshData, kMemVertexData, label);
    m_Shapes = NIMBO_NEW(SharedBlendShapeData, kMemDynamicArray);
    m_DeviceBuffers = NIMBO_NEW(MeshDeviceBuffers, kMemVertexData);
    // A new mesh starts with one empty sub-mesh, not with none.
    m_SharedMeshData->m_SubMeshes.push_back(SubMesh());
}

// CleanupOnMainThread releases the payload and the buffer record and nulls both pointers, but
// leaves m_Shapes alone. That is why m_Shapes is released here without a null test.
Mesh::~Mesh()
{
    // A second release finds null handles.
    m_CollisionMesh.Release();
    // Cleaned up already in the normal road; a mesh destroyed without it still lets its holders
    // keep the payload.
    if (m_SharedMeshData != nullptr)
        m_SharedMeshData->Release();
    if (m_DeviceBuffers != nullptr)
        m_DeviceBuffers->Release();
    // Jobs that hold the frames keep them.
    m_Shapes->Release();
    if (m_MeshIndex != 0)
        GetMeshIndexAllocator().Release(m_MeshIndex);
    while (m_ObjectUsers.GetNext() != &m_ObjectUsers)
        m_ObjectUsers.GetNext()->Unlink();
    // The head is read again on each pass, and a listener is unlinked before it is told. The loop
    // therefore ends whatever the callback does, and the listener is not touched again should the
    // callback destroy it.
    while (m_Listeners.GetNext() != &m_Listeners)
    {
        MeshListener* listener = static_cast<MeshListener*>(m_Listeners.GetNext());
        listener->Unlink();
        listener->OnMeshDestroyed(*this);
    }
}



// A mesh loaded as not readable passes true, so its CPU copies can go as soon as they are
// uploaded. The index is taken once and kept on later calls; if the allocator had none to give,
// the next call tries again.
void Mesh::AwakeFromLoad(AwakeFromLoadMode)
{
    UploadMeshData(!m_IsReadable);
    if (m_MeshIndex == 0)
        m_MeshIndex = GetMeshIndexAllocator().Allocate();
}

void Mesh::PostLoadThreaded()
{
    m_CollisionMesh.CreateRequestedShapes(*this);
}

// The order matters: converting formats can set the vertex dirty bit, so it comes before the
// upload, and the upload reads the CPU bytes, so it comes before they are dropped.
void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ReleaseSkinCaches();
    ConvertUnsupportedVertexFormats();
    if (IsDeviceDataDirty())
        UpdateDeviceBuffers();
    // A mesh with bone weights keeps its CPU vertices and indices even when it is no longer
    // readable.
    if (m_IsReadable || m_SharedMeshData->HasBoneWeights())
        return;
    // Other holders of the payload keep their bytes; the mesh empties a payload of its own.
    UnshareMeshData();
    if (!m_KeepVertices)
        m_SharedMeshData->m_VertexData.Deallocate();
    // Swapping with an empty temporary gives the memory back, which clear() would not do.
    if (!m_KeepIndices)
        std::vector<uint8_t>().swap(m_SharedMeshData->m_IndexBuffer);
}

// Users are notified first, while payload and buffers are still in place for them to look at.
// After this call both pointers are null, so methods that follow them must not be used any more.
void Mesh::CleanupOnMainThread()
{
    NotifyObjectUsers(kOnDidModifyMeshDelete);
    while (m_ObjectUsers.GetNext() != &m_ObjectUsers)
        m_ObjectUsers.GetNext()->Unlink();
    while (m_Listeners.GetNext() != &m_Listeners)
    {
        MeshListener* listener = static_cast<MeshListener*>(m_Listeners.GetNext());
        listener->Unlink();
        listener->OnMeshDestroyed(*this);
    }
    m_CollisionMesh.Release();
    if (m_DeviceBuffers != nullptr)
    {
        MakeDeviceBuffersUnique();
        if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        {
            if (m_DeviceBuffers->indexBuffer != nullptr)
                device->DeleteBuffer(m_DeviceBuffers->indexBuffer);
            for (VertexStreamSource& stream : m_DeviceBuffers->streams)
                if (stream.buffer != nullptr)
                    device->DeleteBuffer(stream.buffer);
        }
        m_DeviceBuffers->indexBuffer = nullptr;
        std::fill(std::begin(m_DeviceBuffers->streams), std::end(m_DeviceBuffers->streams), VertexStreamSource());
        m_DeviceBuffers->vertexFormat = nullptr;
    }
    ReleaseSkinWeightsBuffers();
    m_Flags |= kMeshVertexDataDirty | kMeshIndexDataDirty;
    if (m_SharedMeshData != nullptr)
        m_SharedMeshData->Release();
    m_SharedMeshData = nullptr;
    if (m_DeviceBuffers != nullptr)
        m_DeviceBuffers->Release();
    m_DeviceBuffers = nullptr;
    // Zeroing the index keeps the destructor from giving the same slot back a second time.
    if (m_MeshIndex != 0)
    {
        GetMeshIndexAllocator().Release(m_MeshIndex);
        m_MeshIndex = 0;
    }
}

// ---- Device buffers

void Mesh::MakeDeviceBuffersUnique()
{
    // With a single reference the mesh is the sole holder and may change the record in place.
    if (m_DeviceBuffers->GetRefCount() == 1)
        return;
    // The copy is made before the reference is given up, because the old record may be gone once
    // the other holders release theirs.
    MeshDeviceBuffers* copy = NIMBO_NEW(MeshDeviceBuffers, kMemVertexData, *m_DeviceBuffers);
    m_DeviceBuffers->Release();
    m_DeviceBuffers = copy;
}

// Uploads just the kinds of data whose dirty bit is set. Without a device it returns the payload
// reference and leaves the bits set, so a later call can still do the work.
void Mesh::UpdateDeviceBuffers()
{
    const int usage = (m_Flags & kMeshDynamic) != 0 ? 1 : 0;
    const int label = (m_Flags & kMeshBufferLabel) != 0 ? 1 : 0;
    SharedMeshData* data = AcquireSharedData();
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr)
    {
        data->Release();
        return;
    }
    MakeDeviceBuffersUnique();
    MeshDeviceBuffers& buffers = *m_DeviceBuffers;
    const char* name = GetName();

    if ((m_Flags & kMeshVertexDataDirty) != 0)
    {
        const VertexData& vertices = data->m_VertexData;
        const uint32_t vertexCount = vertices.GetVertexCount();
        ReleaseSkinWeightsBuffers();
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = vertices.GetStream(s);
            VertexStreamSource& target = buffers.streams[s];
            // A stream needs channels, vertices and an allocated block to be uploaded. One that
            // lacks any of these loses its old buffer below, so no outdated vertices remain bound
            // to it.
            if (stream.channelMask != 0 && vertexCount > 0 && vertices.GetDataPtr() != nullptr)
            {
                if (target.buffer == nullptr)
                    target.buffer = device->CreateVertexBuffer();
                // The payload reference taken above keeps the bytes alive and unchanged until the
                // device releases it after these uploads, so a threaded device need not copy.
                device->UpdateBuffer(target.buffer, usage, label, size_t(stream.stride) * vertexCount,
                                     vertices.GetDataPtr() + stream.offset, 1);
                device->SetBufferName(target.buffer, name);
                target.stride = stream.stride;
            }
            else if (target.buffer != nullptr)
            {
                device->DeleteBuffer(target.buffer);
                target = VertexStreamSource();
            }
        }
        buffers.vertexFormat = VertexFormatCache::GetVertexFormat(vertices.GetChannels());
    }

    if ((m_Flags & kMeshIndexDataDirty) != 0)
    {
        const uint32_t indexCount = data->GetIndexCount();
        if (indexCount == 0)
        {
            if (buffers.indexBuffer != nullptr)
                device->DeleteBuffer(buffers.indexBuffer);
            buffers.indexBuffer = nullptr;
        }
        else
        {
            if (buffers.indexBuffer == nullptr)
                buffers.indexBuffer = device->CreateIndexBuffer();
            if (HasSubMeshWithTopology(kPrimitiveQuads) || HasSubMeshWithTopology(kPrimitiveTriangleStrip))
            {
                // The copies follow all of the mesh's indices; the whole array is uploaded (its
                // length after the copies, not the mesh's index count), and copied by the device.
                std::vector<uint16_t> temporary(data->GetIndices(), data->GetIndices() + indexCount);
                // Also writes the range of each copy into the payload's sub-meshes. With 100
                // indices, 8 of them in one quad sub-mesh, the copy starts at byte 200 and has 12
                // indices, and the upload below is 112 indices or 224 bytes long.
                AppendTriangulatedSubMeshes(data->m_SubMeshes, temporary);
                device->UpdateBuffer(buffers.indexBuffer, usage, label, temporary.size() * sizeof(uint16_t),
                                     temporary.data(), 0);
            }
            else
                device->UpdateBuffer(buffers.indexBuffer, usage, label, size_t(indexCount) * sizeof(uint16_t),
                                     data->m_IndexBuffer.data(), 1);
            device->SetBufferName(buffers.indexBuffer, name);
        }
    }

    // Passes on the payload reference taken at the top, so this path has no Release of its own,
    // unlike the early return without a device.
    device->ReleaseSharedDataA(data);
    m_Flags &= ~uint32_t(kMeshVertexDataDirty | kMeshIndexDataDirty);
    ReleaseSkinWeightsBuffers();
}

bool Mesh::GetMeshBuffers(MeshBuffers& out, uint32_t requestedChannels, const Mesh* additional, bool onlyAppend)
{
    // A mesh that has given up its CPU vertices has nothing to upload again, so it is drawn from
    // the buffers it already has.
    if (m_IsReadable || m_KeepVertices)
    {
        CheckDeviceBuffersLost();
        if (IsDeviceDataDirty())
            UpdateDeviceBuffers();
    }
    // The additional mesh is used as it stands: this call neither checks its buffers for loss nor
    // uploads its dirty data.
    return CollectMeshBuffers(out, *m_SharedMeshData, *m_DeviceBuffers, requestedChannels,
                              additional != nullptr ? additional->m_SharedMeshData : nullptr,
                              additional != nullptr ? additional->m_DeviceBuffers : nullptr, onlyAppend);
}

void Mesh::CheckDeviceBuffersLost()
{
    // Meshes not marked dynamic skip the check, so nothing here marks them dirty again.
    if ((m_Flags & kMeshDynamic) == 0)
        return;
    for (const VertexStreamSource& stream : m_DeviceBuffers->streams)
    {
        if (stream.buffer == nullptr)
            break;
        // One lost stream is enough to stop at, since the dirty bit covers the vertices of all
        // streams and they are uploaded together.
        if (stream.buffer->IsContentsLost())
        {
            m_Flags |= kMeshVertexDataDirty;
            break;
        }
    }
    if (m_DeviceBuffers->indexBuffer != nullptr && m_DeviceBuffers->indexBuffer->IsContentsLost())
        m_Flags |= kMeshIndexDataDirty;
}

void Mesh::MarkDynamic()
{
    if ((m_Flags & kMeshDynamic) != 0)
        return;
    m_Flags |= kMeshDynamic;
    // Buffers filled before this call were uploaded with usage 0. Marking the data dirty lets the
    // next UpdateDeviceBuffers send it again with usage 1.
    SetChannelsDirty(GetAvailableChannels(), true);
}

int Mesh::GetVertexBuffers(GfxBuffer* (&buffers)[kMaxVertexStreams]) const
{
    // The result is packed, so a position in it is not a stream number: buffers in streams 0 and 2
    // come out as entries 0 and 1. Entries from the returned count on are not written.
    int count = 0;
    for (const VertexStreamSource& stream : m_DeviceBuffers->streams)
        if (stream.buffer != nullptr)
            buffers[count++] = stream.buffer;
    return count;
}

// ---- Vertex data the device reads

VertexStreamsLayout Mesh::GetStreamsLayout() const
{
    // Skinned meshes and meshes with blend shapes use one fixed layout, whatever streams their
    // data has now.
    if (m_SharedMeshData->HasBoneWeights() || !m_Shapes->data.channels.empty())
        return kSkinnedStreamLayout;
    VertexStreamsLayout layout = m_SharedMeshData->m_VertexData.GetStreamMasks();
    // Stream 0 claims every channel that streams 1 to 3 do not, including channels the mesh lacks
    // so far. A channel added later thus has a stream to go to.
    layout.channelMasks[0] = kShaderChannelAllMask & ~(layout.channelMasks[1] | layout.channelMasks[2] |
                                                       layout.channelMasks[3]);
    return layout;
}

// Works on a copy of the channel formats and collects the changed channels in a bit mask, so that
// the vertices are laid out again once at most, however many channels change.
void Mesh::ConvertUnsupportedVertexFormats()
{
    const VertexData& vertices = m_SharedMeshData->m_VertexData;
    const bool halfSupported = GetGraphicsCaps().hasHalfVertexFormat;
    const bool byteSupported = GetGraphicsCaps().hasSignedByteVertexFormat;
    ChannelFormats formats = vertices.GetChannelFormats();
    uint32_t converted = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if (formats[i].dimension == 0)
            continue;
        if ((formats[i].format == kChannelFormatFloat16 && !halfSupported) ||
            (formats[i].format == kChannelFormatByte && !byteSupported))
        {
            formats[i].format = kChannelFormatFloat;
            converted |= 1u << i;
        }
        // Float normals must have exactly three components. The test follows the conversion above
        // on purpose: a four-component half normal on a device without half support first becomes
        // float and is then cut to three, while with half support it stays as it is.
        if (i == kShaderChannelNormal && formats[i].format == kChannelFormatFloat && formats[i].dimension != 3)
        {
            formats[i].dimension = 3;
            converted |= 1u << i;
        }
    }
    // Without a block there is nothing to convert: laying one out would allocate zeros for a
    // vertex count that no bytes back (a file's count, or a mesh whose CPU copy was dropped).
    if (converted != 0 && vertices.GetDataPtr() != nullptr)
    {
        UnshareMeshData();
        // Fetched anew because unsharing can replace the payload, and the reference taken at the
        // top would then still name the old one.
        VertexData& data = m_SharedMeshData->m_VertexData;
        // The changed channels are laid out again in their new formats; the rest keep theirs.
        data.Resize(data.GetVertexCount(), converted, 0, GetStreamsLayout(), formats);
        m_Flags |= kMeshVertexDataDirty;
    }
    // Runs even when no format changed, since the byte order of colours is a separate matter from
    // their format.
    SwizzleColorsForDevice(true);
}

namespace
{
// Exchanges red and blue and is its own inverse: 10 20 30 40 becomes 30 20 10 40, and a second
// call brings the first order back. Callers therefore have to track the present order in
// kMeshColorsInDeviceOrder.
void SwapColorBytes(VertexData& data)
{
    uint8_t* colors = data.GetChannelDataPtr(kShaderChannelColor);
    if (colors == nullptr)
        return;
    const uint32_t stride = data.GetChannelStride(kShaderChannelColor);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v, colors += stride)
        std::swap(colors[0], colors[2]);
}
} // namespace

void Mesh::SwizzleColorsForDevice(bool convertData)
{
    const ChannelInfo& color = m_SharedMeshData->m_VertexData.GetChannel(kShaderChannelColor);
    // Missing colours and colours in other formats have no byte order, so the flag must not stay
    // set for them; a later swap would act on the wrong kind of data.
    if (color.dimension == 0 || color.format != kChannelFormatColor)
    {
        m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder);
        return;
    }
    const bool wanted = GetGraphicsCaps().vertexColorsBGRA;
    const bool held = (m_Flags & kMeshColorsInDeviceOrder) != 0;
    if (held == wanted)
        return;
    // With convertData false the bytes stay as they are and just the flag moves, which fits a
    // caller that supplies the colours in the new order itself.
    if (convertData)
    {
        UnshareMeshData();
        SwapColorBytes(m_SharedMeshData->m_VertexData);
        m_Flags |= kMeshVertexDataDirty;
    }
    if (wanted)
        m_Flags |= kMeshColorsInDeviceOrder;
    else
        m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder);
}

// Goes back to R, G, B, A whatever the device prefers, where SwizzleColorsForDevice follows the
// device. With convertData false it drops the flag without touching the bytes.
void Mesh::RestoreColorOrder(bool convertData)
{
    if ((m_Flags & kMeshColorsInDeviceOrder) == 0)
        return;
    if (convertData)
    {
        UnshareMeshData();
        SwapColorBytes(m_SharedMeshData->m_VertexData);
        m_Flags |= kMeshVertexDataDirty;
    }
    m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder);
}

void Mesh::ReleaseSkinCaches()
{
    m_CachedBonesAABB.clear();
    ReleaseDerivedBoneWeights();
    m_MaxBoneIndex = -1;
    ReleaseSkinWeightsBuffers();
}

void Mesh::ReleaseSkinWeightsBuffers()
{
    // The device is looked up at the first buffer found, so a mesh without such buffers does not
    // ask for one.
    GfxDevice* device = nullptr;
    for (GfxBuffer*& buffer : m_SkinWeightsBuffers)
        if (buffer != nullptr)
        {
            if (device == nullptr)
                device = GetCurrentOrMainGfxDevice();
            if (device != nullptr)
                device->DeleteBuffer(buffer);
            // Cleared even when there is no device, so the handle is not used again.
            buffer = nullptr;
        }
}

// ---- Re-laying out the vertices

void Mesh::ResizeVertices(uint32_t count, uint32_t want, uint32_t force, const ChannelFormats& formats,
                          const VertexStreamsLayout& layout)
{
    // want is the whole set of channels the mesh should end up with, and force names channels to
    // lay out again even if present. Going from vertex and normal to a want of vertex and colour
    // adds colour and removes normal.
    const uint32_t current = GetAvailableChannels();
    const uint32_t add = (want & ~current) | force;
    const uint32_t remove = current & ~want;
    // A different format or layout alone does not get past this test: the channel concerned has to
    // be named in force.
    if (count == GetVertexCount() && add == 0 && remove == 0)
        return;
    UnshareMeshData();
    constexpr uint32_t kColorBit = 1u << kShaderChannelColor;
    // A colour channel converted to another format must start from R, G, B, A bytes.
    if ((current & kColorBit) != 0 && (add & kColorBit) != 0 &&
        formats[kShaderChannelColor].format != kChannelFormatColor)
        RestoreColorOrder(true);
    m_SharedMeshData->m_VertexData.Resize(count, add, remove, layout, formats);
    // Bone weights are per vertex, so their number must follow the vertex count. Vertices beyond
    // the old count get a default influence.
    if (m_SharedMeshData->HasBoneWeights())
        m_SharedMeshData->m_BoneWeights.resize_initialized(count, BoneInfluence());
    m_Flags |= kMeshVertexDataDirty;
}

// ---- Serialized form

namespace
{
// Files at version 5 or below hold their vertices as separate arrays and are read by
// ReadLegacyVertexArrays.
constexpr int kMeshVersion = 8;
// Sub-meshes at version 1 carry a strip flag, which SubMesh::Transfer turns into a topology.
constexpr int kSubMeshVersion = 2;
constexpr uint32_t kMeshFieldFlags = kMetaFlagHideInEditor;

template <typename T>
constexpr bool kIsSafeRead = std::is_same_v<T, SafeReadTransfer>;
template <typename T>
constexpr bool kIsTypeTree = std::is_same_v<T, TypeTreeTransfer>;

// One reader type always swaps, which is known at compile time, while SafeReadTransfer has to be
// asked through its flags. TransferGeometry needs the answer for data that travels as raw bytes.
template <typename TransferFunction>
bool IsByteSwapped(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, SwappedStreamReadTransfer>)
        return true;
    else if constexpr (kIsSafeRead<TransferFunction>)
        return (transfer.GetFlags() & kSwapEndianess) != 0;
    else
        return false;
}

// Exchanges the two bytes of each 16-bit index, so 34 12 becomes 12 34. An odd byte at the end is
// left alone.
void SwapIndexBytes(std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

template <typename TransferFunction, typename T>
void TransferStdByteVector(TransferFunction& transfer, std::vector<T>& items, const char* name)
{
    static_assert(sizeof(T) == 1);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // SafeReadTransfer also gets the current bytes, so that a field absent from the file leaves
    // items unchanged instead of emptying it.
    if constexpr (TransferFunction::IsWriting() || kIsSafeRead<TransferFunction>)
        bytes.assign(items.data(), items.data() + items.size());
    transfer.Transfer(bytes, name, kMeshFieldFlags | kMetaFlagAlignBytes);
    if constexpr (TransferFunction::IsReading())
        items.assign(bytes.begin(), bytes.end());
}
} // namespace

template <typename TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kSubMeshVersion);
    // The enum travels as a 32-bit integer, which keeps its stored size independent of the enum's
    // own type. A value read here is not range checked until ClampSubMeshesToData.
    int32_t storedTopology = topology;
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(storedTopology, "topology");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
    // At version 1 a flag tells strips from plain triangles, and it overrides whatever topology
    // was read above. Any value but 0 means a strip.
    if constexpr (kIsSafeRead<TransferFunction>)
        if (transfer.IsFileVersionAtMost(1))
        {
            uint32_t isTriStrip = storedTopology == kPrimitiveTriangleStrip ? 1 : 0;
            transfer.Transfer(isTriStrip, "isTriStrip");
            storedTopology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
        }
    if constexpr (TransferFunction::IsReading())
        topology = GfxPrimitiveType(storedTopology);
}

template <typename TransferFunction>
void BoneInfluence::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(weight[0], "weight[0]");
    transfer.Transfer(weight[1], "weight[1]");
    transfer.Transfer(weight[2], "weight[2]");
    transfer.Transfer(weight[3], "weight[3]");
    transfer.Transfer(boneIndex[0], "boneIndex[0]");
    transfer.Transfer(boneIndex[1], "boneIndex[1]");
    transfer.Transfer(boneIndex[2], "boneIndex[2]");
    transfer.Transfer(boneIndex[3], "boneIndex[3]");
}

template <typename TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex");
    transfer.Transfer(normal, "normal");
    transfer.Transfer(tangent, "tangent");
    transfer.Transfer(index, "index");
}

template <typename TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    // The flag on the last of these small fields pads the stream before the next item.
    transfer.Transfer(hasTangents, "hasTangents", kMetaFlagAlignBytes);
}

template <typename TransferFunction>
void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name", kMetaFlagAlignBytes);
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}

template <typename TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(shapes, "shapes");
    // A channel takes at least its name's count and three words.
    TransferStdVector<16>(transfer, channels, "channels", "vector");
    transfer.Transfer(fullWeights, "fullWeights");
}

template <typename TransferFunction>
void Mesh::ReadLegacyVertexArrays(TransferFunction& transfer)
{
    // The arrays are all read before any vertex is written, because which of them are empty
    // decides the channels. Only then are the vertices laid out, and each array is spread over
    // them with its channel's stride.
    dynamic_array<Vector3f> vertices(kMemTempAlloc), normals(kMemTempAlloc);
    dynamic_array<Vector2f> uv(kMemTempAlloc), uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    transfer.Transfer(vertices, "m_Vertices", kMeshFieldFlags);
    transfer.Transfer(uv, "m_UV", kMeshFieldFlags);
    transfer.Transfer(uv1, "m_UV1", kMeshFieldFlags);
    transfer.Transfer(tangents, "m_Tangents", kMeshFieldFlags);
    transfer.Transfer(normals, "m_Normals", kMeshFieldFlags);
    transfer.Transfer(colors, "m_Colors", kMeshFieldFlags);

    uint32_t mask = 0;
    mask |= vertices.empty() ? 0 : 1u << kShaderChannelVertex;
    mask |= tangents.empty() ? 0 : 1u << kShaderChannelTangent;
    mask |= normals.empty() ? 0 : 1u << kShaderChannelNormal;
    mask |= uv.empty() ? 0 : 1u << kShaderChannelTexCoord0;
    mask |= uv1.empty() ? 0 : 1u << kShaderChannelTexCoord1;
    mask |= colors.empty() ? 0 : 1u << kShaderChannelColor;
    // The positions alone set the vertex count. With 100 positions and 80 normals, 80 normals are
    // copied and the last 20 stay as the layout left them; the surplus of a longer array is
    // ignored.
    const uint32_t count = uint32_t(vertices.size());
    if (count != GetVertexCount() || mask != GetAvailableChannels())
        ResizeVertices(count, mask, 0, kDefaultVertexChannelFormats, GetStreamsLayout());

    VertexData& data = m_SharedMeshData->m_VertexData;
    const uint32_t vertexCount = data.GetVertexCount();
    auto copy = [&](int channel, const void* source, size_t elements, size_t elementBytes) {
        uint8_t* dest = data.GetChannelDataPtr(channel);
        if (dest == nullptr)
            return;
        const uint32_t stride = data.GetChannelStride(channel);
        const size_t n = std::min<size_t>(vertexCount, elements);
        for (size_t v = 0; v < n; ++v)
            std::memcpy(dest + v * stride, static_cast<const uint8_t*>(source) + v * elementBytes, elementBytes);
    };
    // A channel the mesh already had can keep another format through the step above. Copying whole
    // float elements into it would write past the room each vertex has, so such a channel is
    // skipped.
    auto floatsOf = [&](int channel, int atLeast) {
        const ChannelInfo& info = data.GetChannel(channel);
        return info.format == kChannelFormatFloat && info.dimension >= atLeast;
    };
    if (floatsOf(kShaderChannelVertex, 3))
        copy(kShaderChannelVertex, vertices.data(), vertices.size(), sizeof(Vector3f));
    if (floatsOf(kShaderChannelNormal, 3))
        copy(kShaderChannelNormal, normals.data(), normals.size(), sizeof(Vector3f));
    if (floatsOf(kShaderChannelTangent, 4))
        copy(kShaderChannelTangent, tangents.data(), tangents.size(), sizeof(Vector4f));
    if (data.GetChannel(kShaderChannelColor).format == kChannelFormatColor)
        copy(kShaderChannelColor, colors.data(), colors.size(), sizeof(ColorRGBA32));
    if (floatsOf(kShaderChannelTexCoord0, 2))
        copy(kShaderChannelTexCoord0, uv.data(), uv.size(), sizeof(Vector2f));
    if (floatsOf(kShaderChannelTexCoord1, 2))
        copy(kShaderChannelTexCoord1, uv1.data(), uv1.size(), sizeof(Vector2f));
}

// Every branch visits m_IndexBuffer, m_Skin and m_VertexData by the same names in the same order,
// so a compressed mesh has the same fields as a plain one. The exception is an old file, where the
// legacy arrays take the place of m_VertexData.
template <typename TransferFunction>
void Mesh::TransferGeometry(TransferFunction& transfer, bool compressed)
{
    SharedMeshData& shared = *m_SharedMeshData;
    if constexpr (kIsTypeTree<TransferFunction>)
    {
        TransferStdByteVector(transfer, shared.m_IndexBuffer, "m_IndexBuffer");
        transfer.Transfer(shared.m_BoneWeights, "m_Skin", kMeshFieldFlags);
        transfer.Transfer(shared.m_VertexData, "m_VertexData", kMeshFieldFlags | kMetaFlagAlignBytes);
    }
    else if (compressed)
    {
        // The plain items are empty when written and ignored when read.
        std::vector<uint8_t> indices;
        dynamic_array<BoneInfluence> skin(kMemTempAlloc);
        VertexData vertices;
        TransferStdByteVector(transfer, indices, "m_IndexBuffer");
        transfer.Transfer(skin, "m_Skin", kMeshFieldFlags);
        transfer.Transfer(vertices, "m_VertexData", kMeshFieldFlags | kMetaFlagAlignBytes);
        vertices.Deallocate();
    }
    else
    {
        const bool swapped = IsByteSwapped(transfer);
        TransferStdByteVector(transfer, shared.m_IndexBuffer, "m_IndexBuffer");
        // The transfer sees these indices as single bytes and cannot swap them, so 16-bit values
        // from a file of the other byte order are put right here.
        if constexpr (TransferFunction::IsReading())
            if (swapped)
                SwapIndexBytes(shared.m_IndexBuffer);
        transfer.Transfer(shared.m_BoneWeights, "m_Skin", kMeshFieldFlags);
        if constexpr (kIsSafeRead<TransferFunction>)
            if (transfer.IsFileVersionAtMost(5))
            {
                ReadLegacyVertexArrays(transfer);
                return;
            }
        transfer.Transfer(shared.m_VertexData, "m_VertexData", kMeshFieldFlags | kMetaFlagAlignBytes);
        if constexpr (TransferFunction::IsReading())
            if (swapped)
                shared.m_VertexData.SwapEndianess();
    }
}

template <typename TransferFunction>
void Mesh::TransferCollisionMeshes(TransferFunction& transfer)
{
    // Cooked shapes are never stored by this engine; data baked elsewhere is handed to physics.
    dynamic_array<uint8_t> convex(kMemTempAlloc), triangles(kMemTempAlloc);
    transfer.Transfer(convex, "m_BakedConvexCollisionMesh", kMeshFieldFlags | kMetaFlagAlignBytes);
    transfer.Transfer(triangles, "m_BakedTriangleCollisionMesh", kMeshFieldFlags | kMetaFlagAlignBytes);
    // The bytes are read in any case, which keeps the stream in step; without a physics module
    // they are then dropped. Shape 1 is the convex one and shape 0 the triangle one.
    if constexpr (TransferFunction::IsReading())
        if (IPhysics* physics = GetPhysicsModule())
        {
            if (!convex.empty())
                m_CollisionMesh.AdoptShape(1, physics->CreateKitMeshFromBytes(true, convex.data(), convex.size()));
            if (!triangles.empty())
                m_CollisionMesh.AdoptShape(0, physics->CreateKitMeshFromBytes(false, triangles.data(), triangles.size()));
        }
}

// Needs the final index and vertex data, so Transfer calls it after both the plain and the
// compressed form have been read.
void Mesh::ClampSubMeshesToData()
{
    SharedMeshData& shared = *m_SharedMeshData;
    const uint32_t indexBytes = uint32_t(shared.m_IndexBuffer.size()) & ~1u;
    const uint32_t vertexCount = shared.m_VertexData.GetVertexCount();
    for (SubMesh& sub : shared.m_SubMeshes)
    {
        // Triangulated copies belong to one upload and are worked out again by the next, so ranges
        // from before the load must not survive it.
        sub.triangulatedFirstByte = 0;
        sub.triangulatedIndexCount = 0;
        // The unsigned cast makes one comparison cover negative values too: -1 turns into
        // 4294967295 and falls back to triangles.
        if (uint32_t(sub.topology) > uint32_t(kPrimitivePoints))
            sub.topology = kPrimitiveTriangles;
        // Stored ranges are outside data: no later draw or read may pass the bytes there are. A
        // mesh whose CPU indices are gone (loaded compressed) keeps ranges of nothing.
        sub.firstByte = std::min(sub.firstByte & ~1u, indexBytes);
        // The start is clamped first, so the subtraction cannot go below zero. With 20 index
        // bytes, a start of 13 and a count of 8 become 12 and 4.
        sub.indexCount = std::min(sub.indexCount, (indexBytes - sub.firstByte) / 2);
        // The same order for vertices: of 100, a range of 20 starting at 90 is cut to 10.
        sub.firstVertex = std::min(sub.firstVertex, vertexCount);
        sub.vertexCount = std::min(sub.vertexCount, vertexCount - sub.firstVertex);
    }
}

template <typename TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kMeshVersion);
    // Needed even for writing, because the colour swap below changes vertex bytes that other
    // holders of the payload may be reading.
    UnshareMeshData();
    // Colours are stored in R, G, B, A order whatever order the device reads.
    const bool deviceOrder = (m_Flags & kMeshColorsInDeviceOrder) != 0;
    if (deviceOrder)
    {
        SwapColorBytes(m_SharedMeshData->m_VertexData);
        m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder);
    }

    // RemapTransfer is done after the base class: none of the values transferred in this block is
    // a reference to another object.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        SharedMeshData& shared = *m_SharedMeshData;
        // The sub-meshes pass through a temporary array that starts out with the current ones.
        // Writers need those values, and the payload's own list is replaced only when reading.
        dynamic_array<SubMesh> subMeshes(kMemTempAlloc);
        subMeshes.assign(shared.m_SubMeshes.data(), shared.m_SubMeshes.data() + shared.m_SubMeshes.size());
        transfer.Transfer(subMeshes, "m_SubMeshes", kMeshFieldFlags);
        transfer.Transfer(GetBlendShapeDataWritable(), "m_Shapes", kMeshFieldFlags);
        transfer.Transfer(shared.m_BindPose, "m_BindPose", kMeshFieldFlags);
        transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMeshFieldFlags);
        transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMeshFieldFlags);
        transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMeshFieldFlags);
        transfer.Transfer(m_IsReadable, "m_IsReadable", kMeshFieldFlags);
        transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMeshFieldFlags);
        transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMeshFieldFlags | kMetaFlagAlignBytes);
        if constexpr (TransferFunction::IsReading())
            shared.m_SubMeshes.assign(subMeshes.begin(), subMeshes.end());

        // Worked out after m_MeshCompression has been transferred, so a read follows the setting
        // in the file and not the one the mesh had before. The kSkipOwnerReferences flag forces
        // the plain form.
        const bool compressed = m_MeshCompression != 0 && (transfer.GetFlags() & kSkipOwnerReferences) == 0;
        TransferGeometry(transfer, compressed);

        // The quantized form: filled from the mesh when compressed, else written empty; read into
        // a temporary and decoded into the mesh when compressed.
        CompressedMesh compressedMesh;
        if constexpr (TransferFunction::IsWriting())
            if (compressed)
                compressedMesh.Compress(*this, GetMeshCompressionSettings(m_MeshCompression));
        transfer.Transfer(compressedMesh, "m_CompressedMesh", kMeshFieldFlags);
        if constexpr (TransferFunction::IsReading())
        {
            // The safe reader can meet a file without this field. compressedMesh is then still
            // empty, and decoding it would put nothing in place of the mesh's data.
            bool stored = true;
            if constexpr (kIsSafeRead<TransferFunction>)
                stored = transfer.DidReadLastField();
            if (compressed && stored)
                compressedMesh.Decompress(*this);
        }
        // Read after the decoding, so the stored box is the one the mesh ends up with.
        transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMeshFieldFlags);
        transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMeshFieldFlags);
        TransferCollisionMeshes(transfer);
        if constexpr (TransferFunction::IsReading())
        {
            // A stored list of no sub-meshes stays so, as SetSubMeshCount(0) leaves a mesh.
            ClampSubMeshesToData();
            // Both bits are set because the device buffers still hold what was there before the
            // read.
            m_Flags |= kMeshVertexDataDirty | kMeshIndexDataDirty;
        }
    }

    // Decoded colours are already in the device's order, and float colours have no byte order.
    if (deviceOrder && (m_Flags & kMeshColorsInDeviceOrder) == 0 &&
        m_SharedMeshData->m_VertexData.GetChannel(kShaderChannelColor).format == kChannelFormatColor)
    {
        // After a write this undoes the swap made at the top, so the mesh looks unchanged to its
        // users. After a read it puts the fresh R, G, B, A colours into the order the mesh had
        // before. Without that earlier flag they stay in stored order until SwizzleColorsForDevice
        // runs.
        SwapColorBytes(m_SharedMeshData->m_VertexData);
        m_Flags |= kMeshColorsInDeviceOrder;
    }
}
IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Mesh, "Mesh")
