#pragma once
// The renderer that draws the mesh its game object's MeshFilter names. Per camera render it
// contributes one node whose MeshRenderingData holds the mesh's shared data and device buffers,
// built either one at a time (AddAsRenderNode) or by the node-preparation pair registered for
// renderer type 1: a job over the visible list that defers what needs the main thread (dirty
// device buffers, dirty transform data, materials not loaded), and its main-thread form. The mesh
// tells the renderer of changes through its object-user list. Main thread, apart from the job.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"

#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

class NodeLinearAllocator;
class RenderNodeQueue;
struct RenderNodeBatchEntry;
struct RenderNode;
struct RenderNodePreparationContext;
struct VertexFormatRequest;

// Node flags the preparation functions set.
enum MeshRenderNodeFlags : uint32_t
{
    kMeshNodeNoTreeWind = 1u << 0,
    kMeshNodeNotStaticBatched = 1u << 1,
};

class MeshRenderer : public Renderer
{
public:
    MeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int mode) override { Renderer::Deactivate(mode); }
    void UpdateLocalAABB() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // BaseRenderer
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    int GetStaticBatchIndex() const override;

    void SetSharedMesh(InstanceID mesh);
    InstanceID GetSharedMesh() const { return m_SharedMesh.GetInstanceID(); }
    void SetAdditionalVertexStreams(Mesh* mesh);
    Mesh* GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams; }
    void UpdateCachedMesh();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalVertexStreams() const { return m_CachedAdditionalVertexStreams; }
    void OnMeshModified();
    void OnMeshDeleted();
    // Set by the tree component while it supplies wind properties through this renderer.
    void SetTreeWindActive(bool active) { m_TreeWindActive = active ? 1 : 0; }

    static void PrepareRenderNodes(RenderNodePreparationContext& context);
    static void PrepareRenderNodesJob(RenderNodePreparationContext& context);

    static void InitializeClass();
    static TypeRecord s_TypeRecord;

private:
    // Sets the node's mesh key, payload and callbacks; false when the pages ran out.
    bool FillNodePayload(NodeLinearAllocator& allocator, RenderNode& node);
    template <bool OnJob>
    static void Prepare(RenderNodePreparationContext& context);

    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalVertexStreams = nullptr;
    uint8_t m_TreeWindActive = 0;
    MeshObjectUser m_MeshUserNode;
    MeshObjectUser m_AdditionalStreamsUserNode;
    PPtr<Mesh> m_SharedMesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
};

// The local box of the renderer's sub-meshes in its static batch (the mesh's box outside one).
AABB CalculateStaticBatchSubMeshBounds(const Renderer& renderer, const Mesh& mesh);

// Draws without a node. The sub-mesh index is clamped to the last sub-mesh; -1 with
// DrawMeshWithMatrix draws them all; a mesh without sub-meshes draws nothing.
void DrawMeshSubset(const MeshBuffers& buffers, const Mesh& mesh, const uint32_t* channels, int subMeshIndex);
void DrawMeshSubsetWithStreams(const uint32_t* channels, Mesh& mesh, int subMeshIndex, Mesh* additionalStreams);
void DrawMeshWithMatrix(const uint32_t* channels, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex,
                        uint32_t transformType);
void DrawMeshNow(const uint32_t* channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation,
                 int subMeshIndex);
void DrawMeshNowMatrix(const uint32_t* channels, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex);
void DrawGUIMesh(const uint32_t* channels, Mesh& mesh, const VertexFormatRequest& request);

// The payload of a line or trail node: the dynamic-geometry chunk its geometry job fills, and
// where in it this node's vertices (24-byte LineVertex records in world space) lie.
struct LineRenderNodePayload
{
    DynamicGeometryChunk chunk;
    uint32_t vertexByteOffset = 0;
    uint32_t vertexCount = 0;
};
inline constexpr uint32_t kLineVertexStride = 24;
// The most vertices one line or trail draws: the byte offset of its vertices in the geometry
// chunk is a 32-bit word. One that asks for more (a script's huge position count with round
// corners) draws nothing.
inline constexpr size_t kMaxLineVertexCount = 0xFFFFFFFFu / kLineVertexStride;
// The one vertex format of line and trail vertices: position, colour, texture coordinate 0.
inline constexpr uint32_t kLineVertexChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// The draw callbacks of line and trail nodes: identity world matrix, the node's custom
// properties, then the chunk's records (one per node) in one draw.
void DrawLineNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMeshIndex);
void DrawLineNodesBatched(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count,
                          const uint32_t* channels);

void RegisterMeshRendererClasses();
