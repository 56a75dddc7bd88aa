#pragma once
// Stand-in of the mesh render node until the meshes subsystem exists: a node filled from a mesh
// (its rendering data in the queue's payload arena, one reference on the mesh and its data until
// the queue goes) and the draw callback such nodes carry. Main thread, through the current device.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderNode.h"

#include <new>

// Draws one sub-mesh (clamped to the last) of the data with the pass's channels; nothing when the
// mesh has no device buffers.
inline void DrawMeshRenderingData(const MeshRenderingData& data, const uint32_t* channels, int subMesh)
{
    GfxDevice* device = GetCurrentGfxDevice();
    const uint32_t mask = channels != nullptr ? *channels : 0;
    MeshBuffers buffers;
    DrawBuffersRange range;
    if (device == nullptr || !data.PrepareDraw(mask, subMesh, buffers, range))
        return;
    device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration,
                        mask);
}

inline void MeshRenderNodeDraw(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMesh)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    if (node.payload != nullptr)
        DrawMeshRenderingData(*static_cast<const MeshRenderingData*>(node.payload), channels, subMesh);
}

// Fills the node at index from the mesh: its data as the payload, the sub-mesh count, the draw.
inline void FillMeshRenderNode(RenderNodeQueue& queue, int index, Mesh& mesh)
{
    RenderNode& node = queue.GetNode(index);
    auto* data = new (queue.AllocatePayload(sizeof(MeshRenderingData))) MeshRenderingData();
    data->Init(mesh);
    node.payload = data;
    node.payloadKind = kRenderNodePayloadMeshOnly;
    node.meshKey = reinterpret_cast<uintptr_t>(&mesh);
    node.subMeshIndex = 0;
    node.subMeshCount = data->shared != nullptr ? static_cast<int32_t>(data->shared->m_SubMeshes.size()) : 0;
    node.drawCallback = &MeshRenderNodeDraw;
    node.release = [](RenderNode& released) {
        static_cast<MeshRenderingData*>(released.payload)->Release();
        released.payload = nullptr;
    };
}
