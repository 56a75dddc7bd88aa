#pragma once
// What the object model sets on mesh filters and renderers, whose classes live above it in the
// meshes library: `MeshFilter::SetSharedMesh` and `Renderer::SetMaterial`. That library (or a
// test double) fills in the table; with none installed both do nothing. Main thread only.
class Component;
class Object;

struct MeshFilterAndRendererRuntime
{
    // Sets the MeshFilter's mesh; null clears it.
    void (*setSharedMesh)(Component& meshFilter, Object* mesh);
    // Stores a material reference at an index of the renderer's `m_Materials`.
    void (*setMaterial)(Component& renderer, Object* material, int index);
};

inline MeshFilterAndRendererRuntime& GetMeshFilterAndRendererRuntime()
{
    static MeshFilterAndRendererRuntime runtime{};
    return runtime;
}

inline void MeshFilterSetSharedMesh(Component& meshFilter, Object* mesh)
{
    const MeshFilterAndRendererRuntime& runtime = GetMeshFilterAndRendererRuntime();
    if (runtime.setSharedMesh)
        runtime.setSharedMesh(meshFilter, mesh);
}
// Callers pass an index that is not negative.
inline void RendererSetMaterial(Component& renderer, Object* material, int index)
{
    const MeshFilterAndRendererRuntime& runtime = GetMeshFilterAndRendererRuntime();
    if (runtime.setMaterial && index >= 0)
        runtime.setMaterial(renderer, material, index);
}
