#pragma once
// Applying blend-shape weights on the CPU: a skinning pass writes a copy of the source stream
// with every weighted channel's frame deltas added, and particle emission applies the same rule
// to four sampled vertices held four-wide. Channels, frames and records may come from a file:
// every range is bounded by the arrays present, and records naming a vertex past the vertex
// count are skipped, never written. Any thread; reads the blend-shape data only.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinMeshInfo.h"

// Weights at or below this leave a channel or a frame out.
inline constexpr float kBlendShapeWeightEpsilon = 0.0001f;

// The channel's frame count as far as shapes and fullWeights hold its frames.
int GetChannelFrameCount(const BlendShapeData& data, const MeshBlendShapeChannel& channel);
// The frame's records as far as vertices holds them; returns their count.
uint32_t GetFrameRecords(const BlendShapeData& data, const MeshBlendShape& frame, const BlendShapeVertex*& records);

// The frame to interpolate from: the smallest g in [0, frameCount - 2] with
// weight <= fullWeights[g + 1], or frameCount - 1 when there is none.
int FindBlendShapeFrame(int frameCount, const float* fullWeights, float weight);

// Copies vertexCount x inputStride bytes of the input vertices to output, then adds every
// channel's weighted deltas with the record's stride and channel offsets.
void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* output);

// Four vertices held four-wide: positions[0..3] x, [4..7] y, [8..11] z, normals alike (may be
// null). Positions and normals only.
void ApplyBlendShapesToFourVertices(const SkinMeshInfo& info, const uint32_t vertexIndices[4], float positions[12],
                                    float normals[12]);
