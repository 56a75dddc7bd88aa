#pragma once
// Combining meshes into one: each instance's vertices (positions, and normals and the first uv
// set when every instance has them), taken through its transform when asked, and the indices of
// its sub-mesh, as one sub-mesh or one per instance. Refused inputs are logged with the
// messages scripts see; a refused instance is skipped, a refused target changes nothing.
// Main thread.
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstddef>
#include <vector>

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    int subMeshIndex = 0;
    Matrix4x4f transform;
};

void CombineMeshes(const std::vector<CombineInstance>& instances, Mesh& target, bool mergeSubMeshes,
                   bool useMatrices);
