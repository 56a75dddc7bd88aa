#pragma once
// Batched drawing of mesh render nodes: the batch renderer hands a run of nodes that share
// material, pass and callbacks to the mesh renderer's batched draw, which draws them instanced,
// as merged ranges of a static batch, transformed on the processor into one dynamic batch, or
// one by one. Also the geometry routine of sprite batching. Main thread, or the thread that renders the batch.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexData/VertexChannels.h"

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

// The mesh renderer's batched draw: the whole batch on the current device.
void DrawMeshNodesBatched(RenderNodeQueue& queue, const MeshNodeBatch& batch, uint32_t channelMask);
// The same as a node's batched-draw callback: the entries combined as the batch renderer's
// current pass allows (dynamic batching, its instanced layout), else drawn one by one.
struct RenderNodeBatchEntry;
void DrawMeshNodesBatched(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count,
                          const uint32_t* channels);
// Draws the pairs' sub-meshes of one static batch, adjacent ranges of one topology merged.
void DrawStaticBatchRange(GfxDevice& device, const Matrix4x4f& matrix, const SubMesh* subMeshes, int subMeshCount,
                          const MeshBuffers& buffers, const BatchPair* pairs, int count, uint32_t channelMask);
// Transforms the pairs' meshes on the job system into the dynamic geometry buffer and draws
// them with one call per pass of at most 88 nodes. availableMask: the run's available channels
// within the widened mask; formats: the first mesh's channel formats.
void BuildDynamicBatch(GfxDevice& device, RenderNodeQueue& queue, const BatchPair* pairs, int count,
                       uint32_t channelMask, uint32_t availableMask,
                       const ChannelFormats& formats, GfxPrimitiveType topology);
// Whether a mesh may join a dynamic batch with the given requested channels. The processor
// transform reads one stream, so the requested channels the mesh has must all lie in stream 0.
class SharedMeshData;
bool CanDynamicBatchMesh(uint32_t channelMask, uint32_t vertexCount, const SharedMeshData& mesh);
// Among the colour and texture-coordinate bits, every bit from the lowest requested to the
// highest requested.
uint32_t WidenChannelMask(uint32_t channelMask);
// The vertices each dynamic-batch job aims for with the given worker count.
int DynamicBatchVerticesPerJob(int workerCount);

// Writes sprite vertices (source: position, then two texture-coordinate floats, 20 bytes) with
// the position transformed, the normal (0, 0, -1) when bit 1 of the mask is set, the colour,
// the texture coordinates and the tangent (1, 0, 0, -1) when bit 7 is set; then the indices
// with the base vertex added. Both pointers advance.
void WriteSpriteGeometry(uint8_t*& vertexOut, uint16_t*& indexOut, uint32_t channelMask, const Matrix4x4f& matrix,
                         const void* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                         ColorRGBA32 color, int baseVertex);
