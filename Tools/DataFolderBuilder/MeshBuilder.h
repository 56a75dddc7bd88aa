#pragma once
// Mesh objects for data folders: a quad, a cube or an n x n grid, made through the mesh's own
// setters with the chosen channels, stored formats, sub-mesh topologies, readability and usage
// flags. The builder then writes them through their own transfer. Main thread.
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
};

// A live mesh registered under a new instance id; the caller deletes it once the file is written.
Mesh* MakeBuilderMesh(const char* name, const BuilderMeshOptions& options = {});
