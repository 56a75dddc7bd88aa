/*
 * Wraps the mesh's index getters in functions of one signature, so that a caller can hold any of
 * them as a plain pointer, and sends index writes through one setter that takes sub-mesh -1 as the
 * whole mesh.
 */
#include "Runtime/Meshes/MeshIndexAdapters.h"

#include "Runtime/Meshes/Mesh.h"

void GetAllTrianglesCallback(Mesh& mesh, int, std::vector<uint32_t>& indices)
{
    mesh.GetTriangles(indices);
}

void GetSubMeshTrianglesCallback(Mesh& mesh, int subMesh, std::vector<uint32_t>& indices)
{
    mesh.GetTrianglesOfSubMesh(indices, subMesh);
}

void GetSubMeshIndicesCallback(Mesh& mesh, int subMesh, std::vector<uint32_t>& indices)
{
    mesh.GetIndices(indices, subMesh);
}

MeshIndicesCallback GetTrianglesCallbackFor(int subMesh)
{
    return subMesh == -1 ? &GetAllTrianglesCallback : &GetSubMeshTrianglesCallback;
}

bool SetMeshIndicesHelper(Mesh& mesh, int subMesh, GfxPrimitiveType topology, const uint32_t* indices,
                          uint32_t count, bool calculateBounds)
{
    if (subMesh == -1)
    {
        // The mesh is cut to one sub-mesh first, so slot 0 is the only one left when SetIndices
        // fills it.
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    return mesh.SetIndices(indices, count, subMesh, topology, calculateBounds);
}
