#pragma once
// Skin of a mesh: per-vertex bone influences, the 2-bone and 1-bone forms derived from them on
// demand, the check that influences name only existing bones, and per-bone boxes in bind-pose
// space. The Mesh members are declared in Mesh.h; this header holds the kernel they share.
// Main thread; skinning jobs read the derived arrays only after they are built.
#include "Runtime/Meshes/Mesh.h"

// Extends boxes[b] (one per bone) by every vertex position that bone b influences with a weight
// above 0, taken into bind-pose space. With blend-shape vertices, each vertex contributes the
// corners of its box over all frames instead of its position. Bone indices outside
// 0 .. boneCount - 1 are skipped; a null weight array adds nothing.
void ComputeBonesBounds(const Matrix4x4f* bindPoses, int boneCount, const uint8_t* positions, uint32_t positionStride,
                        const BoneInfluence* weights, uint32_t vertexCount, const BlendShapeVertex* blendVertices,
                        size_t blendVertexCount, MinMaxAABB* boxes);
