#pragma once
// The mesh kind of intermediate renderer: one sub-mesh of a mesh drawn with one material for
// one camera render (the camera's list) or one frame (the scene-wide list). Its elements come
// from a process-wide pool; the lists' owners destroy them. Main thread only; the node it makes
// is read by the render loops.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/CanvasBatchData.h"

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

    // No node without a mesh (it may have been destroyed since the draw).
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    // The one sub-mesh drawn, for every material slot.
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }

    Mesh* GetMesh() const { return m_Mesh; }

private:
    void OnMeshDestroyed(Mesh& mesh) override;

    Mesh* m_Mesh = nullptr;
    int m_SubMeshIndex = 0;
};

// The canvas kind: one batch of a canvas, a list of draw calls over the canvas's shared vertex
// and index buffers, each with its own sheet or none; its sort order orders it among nodes of
// equal depth. When the canvas's geometry goes first, the batch forgets its draw calls.
class CanvasBatchIntermediateRenderer final : public IntermediateRenderer, private CanvasDataListener
{
public:
    struct DrawCall
    {
        CanvasDrawParameters parameters;
        ShaderPropertySheet* sheet; // one reference held, or null
    };

    CanvasBatchIntermediateRenderer() = default;
    ~CanvasBatchIntermediateRenderer() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* memory);

    // Takes a reference on both buffers; the sheet and clip data are kept as given.
    void Initialize(CanvasBatchOwner* canvas, CanvasGeometryBuffer* vertexBuffer, const CanvasClipData& clip,
                    ShaderPropertySheet* sheet, CanvasGeometryBuffer* indexBuffer, const Matrix4x4f& matrix,
                    int16_t sortOrder, const AABB& bounds, Material* material, int layer, int shadowCastingMode,
                    bool receiveShadows);
    // Takes a reference on the sheet (null: none).
    void AddDrawCall(const CanvasDrawParameters& parameters, ShaderPropertySheet* sheet);
    // Drops the buffers and the draw calls.
    void ReleaseDrawData();

    // No node without draw calls.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    int GetDrawCallCount() const { return static_cast<int>(m_DrawCalls.size()); }
    int16_t GetSortOrder() const { return m_SortOrder; }

private:
    void OnCanvasDataReleased() override { ReleaseDrawData(); }

    CanvasGeometryBuffer* m_VertexBuffer = nullptr;
    CanvasGeometryBuffer* m_IndexBuffer = nullptr;
    ShaderPropertySheet* m_Sheet = nullptr;
    CanvasClipData m_Clip;
    int16_t m_SortOrder = 0;
    dynamic_array<DrawCall> m_DrawCalls{kMemDynamicArray};
};

// A canvas batch node's payload, in its queue's pages.
struct CanvasBatchNodePayload
{
    CanvasGeometryBuffer* vertexBuffer; // one reference each
    CanvasGeometryBuffer* indexBuffer;
    ShaderPropertySheet* sheet;
    CanvasClipData clip;
    int drawCallCount;
    const CanvasBatchIntermediateRenderer::DrawCall* drawCalls; // copies, a sheet reference each
};

// The canvas batch node's callbacks: each draw call in order, with its sheet's programs first.
void CanvasBatchNodeDraw(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMesh);
void CanvasBatchNodeCleanup(RenderNodeQueue& queue, int nodeIndex);

// The pools of the two kinds; created on first use, destroyed at shutdown.
MemoryPool* GetMeshIntermediateRendererPool();
MemoryPool* GetCanvasBatchIntermediateRendererPool();

// Makes the renderer with the mesh's bounds (empty without a mesh) and adds it to the camera's
// list, or to the scene-wide list without a camera. Null when the pool is out of memory.
MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, Material* material,
                                                         int layer, int shadowCastingMode, bool receiveShadows,
                                                         int subMeshIndex, Camera* camera);
// The canvas adds its draw calls to the renderer afterwards. Null when the pool is out of memory.
CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(
    CanvasBatchOwner* canvas, CanvasGeometryBuffer* vertexBuffer, const CanvasClipData& clip, ShaderPropertySheet* sheet,
    CanvasGeometryBuffer* indexBuffer, const Matrix4x4f& matrix, int16_t sortOrder, const AABB& bounds,
    Material* material, int layer, int shadowCastingMode, bool receiveShadows, Camera* camera);
