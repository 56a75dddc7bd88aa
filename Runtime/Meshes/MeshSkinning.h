#pragma once
// CPU skinning: one vertex stream deformed by a palette of bone matrices, each vertex by the
// weighted sum of the matrices of its 1, 2 or 4 bones, its normal and tangent by the same matrix
// without translation (neither renormalised). The kernels are four-lane: every channel is one
// unaligned 16-byte load and one 16-byte store whose lane 3 carries the source's own bytes, so a
// store that reaches into the next vertex writes what is already there; the last vertex goes
// through scratch copies, so nothing is read or written past either buffer. Sanitizer builds run
// a scalar build of the same kernels with the same results.
//
// A pass reads only its record, the source stream, the influences and the palette, and writes
// only its destination: many run at once on worker threads. Bone indices must have been checked
// against the palette (Mesh::CheckBoneIndicesInRange) before a pass is scheduled.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/SkinMeshInfo.h"

#include <cstdint>

enum class SkinKernelBuild
{
    kSimd,
    kScalar,
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SKINNING_SCALAR_ONLY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__SSE2__)
#define SKINNING_SCALAR_ONLY 1
#endif

#if defined(SKINNING_SCALAR_ONLY)
inline constexpr SkinKernelBuild kDefaultSkinKernelBuild = SkinKernelBuild::kScalar;
#else
inline constexpr SkinKernelBuild kDefaultSkinKernelBuild = SkinKernelBuild::kSimd;
#endif

// Strides above this are not skinned: it is the widest stream 0 a skinned mesh is laid out with.
inline constexpr int kMaxSkinnedStride = 48;

// The whole pass: waits for the palette's fence, applies blend shapes into a scratch stream when
// there are weights, then skins into the output (or copies, without bones).
void SkinMesh(SkinMeshInfo& info);
// The kernel variant for the record's bones per vertex and channels; 3 or any other count, or a
// layout whose channels do not fit the strides, skins nothing.
void SkinVertices(const SkinMeshInfo& info, SkinKernelBuild build = kDefaultSkinKernelBuild);

// Half the length of (p2 - p0) x (p1 - p0).
inline float TriangleArea3D(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
{
    return 0.5f * Magnitude(Cross(p2 - p0, p1 - p0));
}

// The blended matrix of one vertex: column j = sum over k of weight k x palette[index k] column j.
void BlendBoneMatrices2(Matrix4x4f& result, const Matrix4x4f* palette, const void* influences, int vertex);
void BlendBoneMatrices4(Matrix4x4f& result, const Matrix4x4f* palette, const void* influences, int vertex);

// Area-weighted vertex normals: each triangle's unnormalised face vector is added to its three
// vertices, then each sum is normalised; zero sums and unreferenced vertices stay zero.
// Triangles naming a vertex past vertexCount are skipped.
void RecalculateNormalsFromTriangles(const uint8_t* positions, uint32_t positionStride, const uint32_t* triangles,
                                     uint32_t vertexCount, uint32_t triangleCount, uint8_t* normals,
                                     uint32_t normalStride);

// The kernels over a range of vertices, straight on the buffers (no scratch for the last
// vertex): (source, vertex count, normal offset, tangent offset, input stride, destination,
// output stride, palette, influences). The record-level forms of the same names run the range
// minus its last vertex directly and the last one through the scratch copies.
#define SKINNING_KERNEL_VARIANTS(X)                                                                                    \
    X(SkinPosition1) X(SkinPosition2) X(SkinPosition4) X(SkinPositionNormal1) X(SkinPositionNormal2)                   \
    X(SkinPositionNormal4) X(SkinPositionNormalTangent1) X(SkinPositionNormalTangent2) X(SkinPositionNormalTangent4)
#define SKINNING_DECLARE_VARIANT(name)                                                                                 \
    void name(const uint8_t* source, int vertexCount, int normalOffset, int tangentOffset, int inputStride,            \
              uint8_t* destination, int outputStride, const Matrix4x4f* palette, const void* influences);              \
    void name(const SkinMeshInfo& info, SkinKernelBuild build = kDefaultSkinKernelBuild);
SKINNING_KERNEL_VARIANTS(SKINNING_DECLARE_VARIANT)
#undef SKINNING_DECLARE_VARIANT
