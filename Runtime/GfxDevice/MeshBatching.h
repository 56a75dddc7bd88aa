#pragma once
// Batched drawing of mesh render nodes: the batch renderer hands a run of nodes that share
// material, pass and callbacks to the mesh renderer's batched draw, which draws them instanced,
// as merged ranges of a static batch, transformed on the processor into one dynamic batch, or
// one by one. Also the layout test that marks vertex data fit for dynamic batching and the
// geometry routine of sprite batching. Main thread, or the thread that renders the batch.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <cstdint>

class GfxDevice;
class InstancedPropertyLayout;
class RenderNodeQueue;
struct MeshBuffers;
struct RenderNode;
struct SubMesh;

// One node of a batch and the sub-mesh it draws.
struct BatchPair
{
    int32_t nodeIndex;
    int32_t subMeshIndex;
};

// A run of nodes as the batch renderer passes it.
struct MeshNodeBatch
{
    const BatchPair* pairs = nullptr;
    int count = 0;
    bool allowDynamicBatching = false;
    const InstancedPropertyLayout* instancedLayout = nullptr;
};

// Limits of dynamic batching.
inline constexpr int kDynamicBatchMaxMeshVertices = 300;
inline constexpr int kDynamicBatchMaxMeshAttributes = 900;
inline constexpr int kDynamicBatchMaxVertices = 65535;
inline constexpr int kDynamicBatchMaxIndices = 32000;
inline constexpr int kDynamicBatchMeshesPerJob = 64;
inline constexpr int kDynamicBatchNodesPerPass = 88;
inline constexpr int kStaticBatchMaxIndices = 64000;

// Positions, normals and tangents in 32-bit floats, and texture coordinates whose byte sizes add
// up to a multiple of 4.
bool IsVertexLayoutBatchable(const VertexChannelDesc (&channels)[kVertexChannelCount]);
