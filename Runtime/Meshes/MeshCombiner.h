#pragma once
// Mesh combining: several meshes, each with one of its sub-meshes and a transform, merged into
// one target mesh. The vertices and the indices are combined by two separate routines, so static
// batching builds the vertex set once and then its sub-meshes, one per renderer. The combined
// mesh keeps 16-bit indices, so a combination of more than 65535 vertices is refused before the
// target changes. Main thread; the inputs must keep their CPU data (readable meshes).
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstdint>
#include <vector>

// One mesh to combine. A default record has no meshes, sub-mesh 0, an all-zero transform, both
// scale-offsets (1, 1, 0, 0) and vertex offset 0.
struct CombineInstance
{
    Mesh* mesh = nullptr;
    // Its channels replace the mesh's own where it has them (a renderer's additional streams).
    Mesh* additionalVertexStreams = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform{};
    // (scale x, scale y, offset x, offset y) of the second UV set, and of the third.
    Vector4f lightmapScaleOffset{1, 1, 0, 0};
    Vector4f realtimeLightmapScaleOffset{1, 1, 0, 0};
    // The record's first vertex in an already combined vertex set (static batching).
    int32_t vertexOffset = 0;
};
using CombineInstances = std::vector<CombineInstance>;

// The most vertices a combined mesh can hold: its indices are 16-bit.
inline constexpr uint32_t kMaxCombinedVertexCount = 65535;

// The mesh is set with a vertex block, the sub-mesh index is in range, and the additional
// streams, when set, have the mesh's vertex count.
bool IsCombineInstanceValid(const CombineInstance& instance);

// Replaces the target's vertex data, bone weights, bind poses and bone name hashes with those of
// the valid records, named name; with useMatrices the records' transforms are applied. Refuses a
// total above kMaxCombinedVertexCount with a logged error and leaves the target as it was; true
// when combined.
bool CombineMeshVertices(const CombineInstances& instances, const char* name, Mesh& target, bool useMatrices);
// The skin part of CombineMeshVertices: the target's skin arrays already sized to the totals.
void CombineBoneWeightsAndBindPoses(const CombineInstances& instances, Mesh& target);
// Replaces the target's sub-meshes and indices: one sub-mesh of every record's triangles when
// merged, else one sub-mesh per record (an invalid record's stays empty). The index base of a
// record is its vertexOffset with useVertexOffsets, else the running vertex count of the valid
// records before it. A mirroring transform reverses the record's triangles.
void CombineMeshIndices(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets);

// The static-batching entries behind the managed StaticBatchingUtility.
namespace StaticBatchingUtility
{
// A new mesh of the records' vertices, always transformed; null when the records hold more
// vertices than one mesh can (logged).
Mesh* InternalCombineVertices(const CombineInstances& instances, const char* name);
// One sub-mesh per record from each record's vertexOffset; the mesh then stops being readable
// from scripts, keeps its indices and runs its load-time setup again.
void InternalCombineIndices(const CombineInstances& instances, Mesh& combinedMesh);
} // namespace StaticBatchingUtility
