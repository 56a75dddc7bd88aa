#pragma once
// Mesh render nodes: the payload a mesh node carries (references on a mesh's thread-shared data
// and device buffers, and on the optional additional-streams mesh's), and the callbacks the
// render loops call on such nodes. A payload lives in its queue's pages and keeps
// what it references alive until the queue goes, so a node still draws the old geometry after
// its mesh changed or died. Header-only: the device layer's batched draw and the command buffers,
// below the meshes library, fill and read the same payload. Draw callbacks run on the thread that
// executes the render loop and read only the payload and the node; reference counts are atomic.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Meshes/VertexData/VertexFormatRequests.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <new>

// A reference-counted holder of one device buffer (label "Geometry"); the last release deletes
// the buffer on the main device.
class SharedGfxBuffer : public SharedObject
{
public:
    explicit SharedGfxBuffer(GfxBuffer* buffer) : SharedObject(kMemGeometry), m_Buffer(buffer) {}
    GfxBuffer* GetBuffer() const { return m_Buffer; }

    // A holder around a new empty buffer of the kind (label "Geometry", 16-byte aligned).
    static SharedGfxBuffer* Create(GfxDevice& device, GfxBufferKind kind)
    {
        GfxBuffer* buffer = kind == kGfxBufferKindIndex ? device.CreateIndexBuffer() : device.CreateVertexBuffer();
        return new (NIMBO_MALLOC_ALIGNED(kMemGeometry, sizeof(SharedGfxBuffer), 16)) SharedGfxBuffer(buffer);
    }
    // Copy-on-write for the holder's owner: itself while nobody else holds it, else a holder
    // around a new empty buffer of the same kind, with the owner's reference on this one dropped.
    // A buffer that a render node still draws is thus never rewritten.
    SharedGfxBuffer* MakeUnique(GfxDevice& device)
    {
        if (GetRefCount() == 1)
            return this;
        SharedGfxBuffer* fresh =
            Create(device, m_Buffer != nullptr ? m_Buffer->m_Kind : kGfxBufferKindVertex);
        Release(kMemGeometry);
        return fresh;
    }

protected:
    ~SharedGfxBuffer() override
    {
        if (m_Buffer != nullptr)
            if (GfxDevice* device = GetCurrentOrMainGfxDevice())
                device->DeleteBuffer(m_Buffer);
    }

private:
    GfxBuffer* m_Buffer;
};

// Seven words, in this order; each pointer holds one reference while set.
struct MeshRenderingData
{
    SharedMeshData* sharedMeshData = nullptr;
    SharedMeshData* additionalSharedMeshData = nullptr;
    MeshDeviceBuffers* deviceBuffers = nullptr;
    MeshDeviceBuffers* additionalDeviceBuffers = nullptr;
    intptr_t producerInstanceID = 0;
    SharedGfxBuffer* replacementStream = nullptr;
    SharedGfxBuffer* extraStream = nullptr;

    // mesh must not be null.
    void Init(Mesh& mesh, Mesh* additional, int32_t producer, SharedGfxBuffer* replacement, SharedGfxBuffer* extra)
    {
        sharedMeshData = AcquireMeshSharedData(mesh);
        deviceBuffers = RetainMeshDeviceBuffers(mesh);
        additionalSharedMeshData = additional != nullptr ? AcquireMeshSharedData(*additional) : nullptr;
        additionalDeviceBuffers = additional != nullptr ? RetainMeshDeviceBuffers(*additional) : nullptr;
        producerInstanceID = producer;
        replacementStream = replacement;
        extraStream = extra;
        if (replacement != nullptr)
            replacement->AddRef();
        if (extra != nullptr)
            extra->AddRef();
    }

    void Release()
    {
        ReleaseReference(sharedMeshData, kMemVertexData);
        ReleaseReference(additionalSharedMeshData, kMemVertexData);
        ReleaseReference(deviceBuffers, kMemVertexData);
        ReleaseReference(additionalDeviceBuffers, kMemVertexData);
        ReleaseReference(replacementStream, kMemGeometry);
        ReleaseReference(extraStream, kMemGeometry);
    }

    // The buffers of one draw for the requested channels. With keepIndexBuffer the caller's index
    // buffer and streams stay and this mesh's streams follow them, without default streams or a
    // declaration. False, with out cleared, for a mesh never uploaded or without vertices.
    bool GetMeshBuffers(uint32_t channelMask, MeshBuffers& out, bool keepIndexBuffer, bool appendExtraStream) const
    {
        if (sharedMeshData == nullptr || deviceBuffers == nullptr)
        {
            out = MeshBuffers();
            return false;
        }
        MeshStreamOverrides overrides;
        overrides.replacementBuffer = replacementStream != nullptr ? replacementStream->GetBuffer() : nullptr;
        if (appendExtraStream && extraStream != nullptr)
        {
            overrides.extraBuffer = extraStream->GetBuffer();
            const VertexFormatRuntime& formats = GetVertexFormatRuntime();
            overrides.extraFormat =
                formats.oneStreamFormat != nullptr ? formats.oneStreamFormat(1u << kShaderChannelNormal) : nullptr;
        }
        return CollectMeshBuffers(out, *sharedMeshData, *deviceBuffers, channelMask,
                                  additionalDeviceBuffers != nullptr ? additionalSharedMeshData : nullptr,
                                  additionalSharedMeshData != nullptr ? additionalDeviceBuffers : nullptr,
                                  keepIndexBuffer, overrides);
    }

    // The buffers and the draw range of one sub-mesh; the index is clamped, as an unsigned number,
    // to the last sub-mesh, so a negative one draws the last. A mesh without sub-meshes draws
    // nothing.
    bool PrepareDraw(uint32_t channelMask, int subMeshIndex, MeshBuffers& out, SubMeshDrawRange& range) const
    {
        if (!GetMeshBuffers(channelMask, out, false, false))
            return false;
        const std::vector<SubMesh>& subMeshes = sharedMeshData->m_SubMeshes;
        if (subMeshes.empty())
            return false;
        const size_t index = std::min<size_t>(static_cast<uint32_t>(subMeshIndex), subMeshes.size() - 1);
        subMeshes[index].GetDrawRange(range, IsTessellationActive());
        return true;
    }

    static bool IsTessellationActive()
    {
        GfxDevice* device = GetCurrentGfxDevice();
        return device != nullptr && (device->IsShaderStageActive(kShaderHull) || device->IsShaderStageActive(kShaderDomain));
    }

private:
    template <typename T>
    static void ReleaseReference(T*& object, MemoryLabel label)
    {
        if (object != nullptr)
            object->Release(label);
        object = nullptr;
    }
};

// The custom properties a node applies before its draw: those prepared for the device, else the
// renderer's sheet it copied.
inline ShaderPropertySheet* GetNodeCustomProperties(const RenderNode& node)
{
    return node.sharedProperties != nullptr ? node.sharedProperties : node.rendererData.customProperties;
}

// Draws one sub-mesh of a mesh node with the pass's channels; the render loop set the world
// matrix before.
inline void DrawMeshNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMeshIndex)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    GfxDevice* device = GetCurrentGfxDevice();
    if (node.payload == nullptr || device == nullptr)
        return;
    const uint32_t mask = channels != nullptr ? *channels : 0;
    MeshBuffers buffers;
    SubMeshDrawRange range;
    if (!static_cast<const MeshRenderingData*>(node.payload)->PrepareDraw(mask, subMeshIndex, buffers, range))
        return;
    if (ShaderPropertySheet* properties = GetNodeCustomProperties(node))
        device->SetShaderPrograms(properties);
    device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration, mask);
}

// The cleanup callback: drops the payload's references; the queue's pages hold the payload itself.
inline void ReleaseMeshNode(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (node.payload != nullptr)
        static_cast<MeshRenderingData*>(node.payload)->Release();
    node.payload = nullptr;
}

// A payload from the producer's allocator on the queue's pages, all words zero; null when the
// pages ran out.
inline MeshRenderingData* AllocateMeshRenderingData(NodeLinearAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(MeshRenderingData), 16);
    return memory != nullptr ? new (memory) MeshRenderingData() : nullptr;
}

// Makes the node a mesh node: a payload holding the mesh (and the additional-streams mesh, when
// given) and the three mesh callbacks. The caller sets the mesh key, the payload kind and the
// flags its producer gives. Null, with the node left without a payload, when the pages ran out.
inline MeshRenderingData* FillMeshNodePayload(NodeLinearAllocator& allocator, RenderNode& node, Mesh& mesh,
                                              Mesh* additional, int32_t producerInstanceID)
{
    MeshRenderingData* data = AllocateMeshRenderingData(allocator);
    if (data == nullptr)
        return nullptr;
    data->Init(mesh, additional, producerInstanceID, nullptr, nullptr);
    node.payload = data;
    node.drawCallback = &DrawMeshNode;
    node.batchedDrawCallback = &DrawMeshNodesBatched;
    node.cleanupCallback = &ReleaseMeshNode;
    node.secondDrawCallback = nullptr;
    return data;
}
