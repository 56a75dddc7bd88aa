#pragma once
// The mesh kind of intermediate renderer: one sub-mesh of a mesh drawn with one material for
// one camera render (the camera's list) or one frame (the scene-wide list). Its elements come
// from a process-wide pool; the lists' owners destroy them. Main thread only; the node it makes
// is read by the render loops.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <cstddef>

class Camera;
class Material;
class MemoryPool;
class ShaderPropertySheet;

class MeshIntermediateRenderer final : public IntermediateRenderer, private MeshListener
{
public:
    MeshIntermediateRenderer() = default;
    ~MeshIntermediateRenderer() override;

    // Null when the pool has no memory left (the pool reports it).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* memory);

    // A sub-mesh index outside the mesh's sub-meshes draws sub-mesh 0.
    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& bounds, Material* material, int layer,
                    int shadowCastingMode, bool receiveShadows, int subMeshIndex);

    int AddAsRenderNode(RenderNodeQueue& queue, const void* cullingContext) override;
    int GetSubsetIndex() const override { return m_SubMeshIndex; }

    Mesh* GetMesh() const { return m_Mesh; }
    Material* GetMaterial() const { return m_Material; }
    // The block is copied into the renderer's own sheet unless that already holds a block of the
    // same hash; the own sheet then becomes the renderer's custom properties.
    void SetPropertyBlock(const ShaderPropertySheet& block);
    ShaderPropertySheet* GetCustomProperties() const { return m_OwnProperties; }

private:
    void OnMeshDestroyed(Mesh& mesh) override;

    Mesh* m_Mesh = nullptr;
    Material* m_Material = nullptr;
    int m_SubMeshIndex = 0;
    ShaderPropertySheet* m_OwnProperties = nullptr;
};

// The pool of the mesh kind; created on first use, destroyed at shutdown.
MemoryPool* GetMeshIntermediateRendererPool();

// Makes the renderer with the mesh's bounds (empty without a mesh) and adds it to the camera's
// list, or to the scene-wide list without a camera. Null when the pool is out of memory.
MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, Material* material,
                                                         int layer, int shadowCastingMode, bool receiveShadows,
                                                         int subMeshIndex, Camera* camera);
