#pragma once
// Mesh objects for data folders: a quad, a cube or an n x n grid, made through the mesh's own
// setters with the chosen channels, stored formats, sub-mesh topologies, readability and usage
// flags, optionally skinned and with blend shapes and at a compression level. The builder then
// writes them through their own transfer. Main thread.
#include "Runtime/Meshes/Mesh.h"

#include <cstdint>
#include <vector>

enum class BuilderMeshShape
{
    kQuad,
    kCube,
    kGrid,
};

struct BuilderMeshOptions
{
    BuilderMeshShape shape = BuilderMeshShape::kQuad;
    // Quads per side of a grid.
    int gridSize = 2;
    // Shader channel bits; the position is always there.
    uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
    // The stored format of each channel; channels in another format than the setters' are
    // converted after they are set.
    ChannelFormats formats = kDefaultVertexChannelFormats;
    // One sub-mesh per entry; the shape's quads are dealt out to them in turn, each drawn in its
    // sub-mesh's topology.
    std::vector<GfxPrimitiveType> subMeshTopologies{kPrimitiveTriangles};
    bool readable = true;
    uint32_t usageFlags = 0;
    // The mesh's compression level: 1 to 3 store the geometry bit-packed, 0 plain.
    uint8_t meshCompression = 0;
    // Skin: this many bones, each with a bind pose (a translation by minus the bone's number
    // along x); vertex i leans 3:1 on bones i and i + 1 (modulo the count). 0: no skin.
    int boneCount = 0;
    // Blend-shape channels, each with its frames' full weights in increasing order. Frame f of
    // channel c moves every other vertex by BuilderBlendShapeDelta(c, f, vertex), with normal
    // deltas a tenth of that.
    struct BlendShape
    {
        const char* name;
        std::vector<float> frameWeights;
    };
    std::vector<BlendShape> blendShapes;
};

// The position delta the builder gives a vertex in frame f of channel c.
Vector3f BuilderBlendShapeDelta(int channel, int frame, uint32_t vertex);

// A live mesh registered under a new instance id; the caller deletes it once the file is written.
Mesh* MakeBuilderMesh(const char* name, const BuilderMeshOptions& options = {});
