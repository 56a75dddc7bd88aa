#pragma once
// Adapters between the mesh's index getters and setters and the script calls that hand index
// arrays over: sub-mesh -1 means the whole mesh. Main thread only.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <vector>

class Mesh;

using MeshIndicesCallback = void (*)(Mesh& mesh, int subMesh, std::vector<uint32_t>& indices);

// The triangles of every sub-mesh in order (the sub-mesh argument is not used).
void GetAllTrianglesCallback(Mesh& mesh, int subMesh, std::vector<uint32_t>& indices);
void GetSubMeshTrianglesCallback(Mesh& mesh, int subMesh, std::vector<uint32_t>& indices);
// As stored, any topology; an index out of range logs an error with the mesh as context.
void GetSubMeshIndicesCallback(Mesh& mesh, int subMesh, std::vector<uint32_t>& indices);
// The adapter the script's triangle read uses for a sub-mesh argument.
MeshIndicesCallback GetTrianglesCallbackFor(int subMesh);

// Sub-mesh -1 first makes the mesh one sub-mesh and then sets sub-mesh 0.
bool SetMeshIndicesHelper(Mesh& mesh, int subMesh, GfxPrimitiveType topology, const uint32_t* indices,
                          uint32_t count, bool calculateBounds);
