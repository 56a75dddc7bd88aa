#pragma once
// Merging vertices that share a position (and, for skinned meshes, their bone influences), as
// the physics mesh preparation needs it. Any thread, on arrays it owns.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

struct WeldSkinRecord
{
    float weight[4];
    int32_t boneIndex[4];
};

// True when vertices were merged: positions and skin records shrink to the unique vertices and
// every index is remapped. False leaves every array but remap as it was. remap receives, per
// original vertex, its unique vertex. skin is empty or holds one record per position.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<WeldSkinRecord>& skin,
                  dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                         dynamic_array<uint16_t>& remap);
