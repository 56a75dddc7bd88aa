#pragma once
// The transient renderer behind drawing one mesh many times with one matrix per instance. Its
// instances come from one process-wide pool; a camera render adds its node, whose batched draw
// hands the instances to the instanced draw packing. Main thread only, except the sheet's
// reference count.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <cstddef>

class MemoryPool;
class Object;
class ShaderPropertySheet;

class InstancedMeshIntermediateRenderer final : public IntermediateRenderer, private MeshListener
{
public:
    InstancedMeshIntermediateRenderer(Mesh& mesh, int subMeshIndex);
    ~InstancedMeshIntermediateRenderer() override;

    // Null when the pool has no memory left (the pool reports it).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* memory);

    // Leaves the material list to the cameras' node preparation, above the materials.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }

    Mesh* GetMesh() const { return m_Mesh; }
    // Takes over the caller's reference.
    void SetInstanceSheet(ShaderPropertySheet* sheet);
    ShaderPropertySheet* GetInstanceSheet() const { return m_InstanceSheet; }

private:
    void OnMeshDestroyed(Mesh& mesh) override;

    Mesh* m_Mesh;
    int m_SubMeshIndex;
    ShaderPropertySheet* m_InstanceSheet = nullptr;
};

// The node payload: the mesh data, then the instance sheet (one reference held).
struct InstancedMeshNodePayload
{
    MeshRenderingData meshData;
    ShaderPropertySheet* sheet;
};


// The pool of the renderers; null outside the start-up and shutdown callbacks' span.
MemoryPool* GetInstancedMeshIntermediateRendererPool();

// Fills a new sheet with the instance matrices as "nimbo_ObjectToWorldArray" after a copy of
// the source sheet (when given).
void FillInstancedPropertySheet(ShaderPropertySheet& sheet, const Matrix4x4f* matrices, int count,
                                const ShaderPropertySheet* source);

// camera null: the renderer goes to the global intermediate renderers.
// No renderer for a count of 0.
void DrawMeshInstanced(Mesh& mesh, int subMeshIndex, const Object* material, int shadowCastingMode,
                       bool receiveShadows, int layer, Camera* camera, const Matrix4x4f* matrices, int count,
                       const ShaderPropertySheet* properties);

// The instanced draw packing that takes a batch of instanced nodes; until it is installed the
// batched draw prepares the meshes and draws nothing.
using InstancedNodesDraw = void (*)(const RenderNode& node, const MeshRenderingData& mesh,
                                    const ShaderPropertySheet& instanceSheet, uint32_t channelMask);
void SetInstancedNodesDraw(InstancedNodesDraw draw);
