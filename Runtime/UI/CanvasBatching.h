#pragma once
// The records a canvas keeps for drawing: one element per attached renderer slot or nested
// canvas (built from the hierarchy), and the batch data built from them: groups of batches, each
// batch a draw range over the canvas's shared vertex and index buffers with its property sheet,
// plus the bounds of what was batched, the buffers' holders and the two fences of the jobs that
// fill them. The canvas owns all of it and touches it on the main thread; the batch-building jobs
// read the elements and write the batch data between the canvas update and the batch fence.
// The records hold pointers, so they are wider on 64 bits; nothing stored depends on their size.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Rendering/CanvasBatchData.h"

#include <cstdint>

class ShaderPropertySheet;
struct VertexDeclaration;

inline constexpr int kCanvasElementMaxDraws = 8;

inline Matrix4x4f CanvasIdentityMatrix()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// One attached renderer slot, or one nested canvas drawn inside its parent's order.
struct CanvasElement
{
    int32_t materials[kCanvasElementMaxDraws] = {};
    SubMesh subMeshes[kCanvasElementMaxDraws];
    int32_t drawCount = 0;
    int32_t textureID = 0;
    int32_t alphaTextureID = 0;
    Vector4f textureParameters{0.0f, 0.0f, 0.0f, 0.0f};
    SharedMeshData* meshData = nullptr; // one reference held, or null
    int32_t elementIndex = 0;
    Matrix4x4f matrix = CanvasIdentityMatrix();
    MinMaxAABB localBounds;
    MinMaxAABB rootBounds;
    Vector4f overlapA{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4f overlapB{0.0f, 0.0f, 0.0f, 0.0f};
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    Rectf clipRect{0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t alphaOnly = 0;
    uint8_t hasClip = 0;
    uint8_t nested = 0;
    uint8_t flat = 1;
    uint8_t cull = 0;
};

struct CanvasBatchGroup
{
    uint8_t nested = 0;
    int32_t materialID = 0;
    int32_t firstBatch = 0;
    int32_t batchCount = 0;
};

struct CanvasBatch
{
    ShaderPropertySheet* sheet = nullptr; // one reference held, or null
    DrawBuffersRange range;
};

struct CanvasBatchData
{
    dynamic_array<CanvasBatchGroup> groups{kMemDynamicArray};
    // Only grows; batchesInUse of them are current.
    dynamic_array<CanvasBatch> batches{kMemDynamicArray};
    dynamic_array<ShaderPropertySheet*> sheetPool{kMemDynamicArray};
    int32_t batchesInUse = 0;
    MinMaxAABB bounds;
    CanvasGeometryBuffer* vertexBuffer = nullptr; // the canvas's reference, or null
    CanvasGeometryBuffer* indexBuffer = nullptr;
    uint32_t vertexStride = 0;
    VertexDeclaration* vertexDeclaration = nullptr;
    JobGroupFence batchFence;
    uint32_t geometryFence = 0;
};
