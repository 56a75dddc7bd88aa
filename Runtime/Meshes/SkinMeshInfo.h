#pragma once
// The work record of one skinning pass: where the source stream, the influences, the palette and
// the blend-shape weights are, and where the result goes. The skinned renderer fills one per
// visible renderer and frame (one 64-byte-aligned block: this header, then the palette, then the
// weights); the skinning kernels and the blend-shape application only read it.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Threads/JobQueue.h"

#include <cstddef>
#include <cstdint>

class GfxBuffer;
class SharedMeshData;
class SharedBlendShapeData;
struct BlendShapeData;

struct alignas(64) SkinMeshInfo
{
    // The device's geometry-job output header; the mapped vertices become the output vertices.
    void* mappedVertices = nullptr;
    void* mappedIndices = nullptr;
    size_t mappedVertexBytes = 0;
    size_t mappedIndexBytes = 0;

    int32_t bonesPerVertex = 0; // 1, 2 or 4
    const void* boneInfluences = nullptr;
    int32_t boneCount = 0;
    const void* inputVertices = nullptr;
    void* outputVertices = nullptr;
    int32_t inputStride = 0;
    int32_t outputStride = 0;
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    int32_t vertexCount = 0;
    const Matrix4x4f* palette = nullptr; // 16-byte aligned, bone count matrices
    const float* blendWeights = nullptr;
    int32_t blendCount = 0;
    const BlendShapeData* blendShapes = nullptr;
    JobGroupFence fence;
    bool freeAfterSkin = false;
    bool skinOnGPU = false;
    GfxBuffer* gpuBoneBuffer = nullptr;
    SharedMeshData* sharedMeshData = nullptr;
    // The payload blendShapes points into, one reference while blend shapes are applied, so that
    // the frames a job applies are the ones of the frame it was prepared in.
    SharedBlendShapeData* sharedBlendShapes = nullptr;
};
// Pointer fields grow with the platform: the record's order and alignment are what is fixed.
static_assert(alignof(SkinMeshInfo) == 64);
static_assert(offsetof(SkinMeshInfo, bonesPerVertex) < offsetof(SkinMeshInfo, boneInfluences));
static_assert(offsetof(SkinMeshInfo, inputVertices) < offsetof(SkinMeshInfo, outputVertices));
static_assert(offsetof(SkinMeshInfo, vertexCount) < offsetof(SkinMeshInfo, palette));
static_assert(offsetof(SkinMeshInfo, blendShapes) < offsetof(SkinMeshInfo, fence));
static_assert(offsetof(SkinMeshInfo, gpuBoneBuffer) < offsetof(SkinMeshInfo, sharedMeshData));
