/*
 * Function-pointer adapters that read a mesh's triangles or indices into a vector, and a setter
 * that writes them back, with sub-mesh -1 standing for the whole mesh.
 */
#include "Runtime/Textures/MeshIndexAdapters.h"

#include "Runtime/Meshes/Mesh.h"

namespace
{
constexpr uint32_t kIndexSetFlags = 4;
constexpr uint32_t kKeepBoundsFlag = 32;
} // namespace

void GetAllTrianglesCallback(Mesh& mesh, int, std::vector<uint32_t>& indices)
{
    indices.clear();
    for (int subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
        mesh.GetTriangles(indices, subMesh);
}

void GetSubMeshTrianglesCallback(Mesh& mesh, int subMesh, std::vector<uint32_t>& indices)
{
    indices.clear();
    mesh.GetTriangles(indices, subMesh);
}

void GetSubMeshIndicesCallback(Mesh& mesh, int subMesh, std::vector<uint32_t>& indices)
{
    // Needs no clear, as GetIndices replaces what the vector held, where GetTriangles appends.
    mesh.GetIndices(indices, subMesh);
}

MeshIndicesCallback GetTrianglesCallbackFor(int subMesh)
{
    return subMesh == -1 ? &GetAllTrianglesCallback : &GetSubMeshTrianglesCallback;
}

bool SetMeshIndicesHelper(Mesh& mesh, int subMesh, GfxPrimitiveType topology, const uint32_t* indices,
                          uint32_t count, bool calculateBounds)
{
    // Shrinks the mesh to one sub-mesh first, so the new indices replace those of the old
    // sub-meshes.
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1);
        subMesh = 0;
    }
    return mesh.SetIndices(indices, count, subMesh, topology,
                           kIndexSetFlags | (calculateBounds ? 0u : kKeepBoundsFlag));
}
