#pragma once
// `ParticleSystemRenderer` (persistent id 199, renderer type 7): the component that draws the
// particles of the ParticleSystem on its game object. It owns the draw settings, derives the
// vertex layout from them (UpdateVertexFormat, cached until the mask or the custom-streams switch
// changes), keeps up to four single-sub-mesh meshes for the mesh mode, holds the world bounds the
// system computes (the local bounds are derived from them, the reverse of mesh renderers) and
// turns itself into render nodes whose payload is carved from the node queue's pages. Slot 0 of
// its two materials draws the particles, slot 1 the trails. The geometry jobs fill the
// ParticleRenderData block; until they run a renderer has no particles and draws nothing.
// Main thread only, except the draw callbacks, which run where the render loop runs and read only
// the node's payload.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/VertexData/VertexChannels.h"
#include "Runtime/ParticleSystem/ParticleSystemClassIDs.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <cstdint>
#include <vector>

class SharedMeshData;
class VertexFormat;
class Camera;
class ParticleSystem;
class ParticleSystemParticles;
struct ParticleGeometryJobData;
struct ParticleMeshKernelArgs;
struct ParticleSystemRendererData;
struct LineVertex;
struct ParticleTrailPoint;
class MinMaxCurve;
class MinMaxGradient;
struct ParticleRenderModules;
struct ParticleRenderScratch;
struct ParticleSortPair;

enum ParticleRenderMode : uint16_t
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretch = 1,
    kParticleRenderHorizontalBillboard = 2,
    kParticleRenderVerticalBillboard = 3,
    kParticleRenderMesh = 4,
    kParticleRenderNone = 5,
};

enum ParticleSortMode : uint16_t
{
    kParticleSortNone = 0,
    kParticleSortByDistance = 1,
    kParticleSortOldestInFront = 2,
    kParticleSortYoungestInFront = 3,
};

enum ParticleRenderAlignment : int32_t
{
    kParticleAlignView = 0,
    kParticleAlignWorld = 1,
    kParticleAlignLocal = 2,
    kParticleAlignFacing = 3,
};

// One interleaved vertex; each set bit appends its data in bit order. Bits 4 to 13 take the
// texture-coordinate channels in order of appearance.
enum ParticleVertexStreams : int32_t
{
    kParticleStreamPosition = 1 << 0,
    kParticleStreamNormal = 1 << 1,
    kParticleStreamTangent = 1 << 2,
    kParticleStreamColor = 1 << 3,
    kParticleStreamUV = 1 << 4,
    kParticleStreamUV2BlendAndFrame = 1 << 5,
    kParticleStreamCenterAndVertexID = 1 << 6,
    kParticleStreamSize = 1 << 7,
    kParticleStreamRotation = 1 << 8,
    kParticleStreamVelocity = 1 << 9,
    kParticleStreamAgeAndLifetime = 1 << 10,
    kParticleStreamCustom1 = 1 << 11,
    kParticleStreamCustom2 = 1 << 12,
    kParticleStreamRandom = 1 << 13,
    kParticleStreamCount = 14,
    kParticleStreamTexCoordBits = 0x3FF0,
    kParticleStreamsBillboardDefault =
        kParticleStreamPosition | kParticleStreamNormal | kParticleStreamColor | kParticleStreamUV, // 27
    kParticleStreamsMeshDefault = kParticleStreamPosition | kParticleStreamColor,                   // 9
};

// The bytes each stream bit adds to a vertex, in bit order.
inline constexpr uint8_t kParticleStreamBytes[kParticleStreamCount] = {12, 12, 16, 4, 8,  16, 16,
                                                                       12, 12, 12, 8, 16, 16, 16};
inline constexpr int kParticleMaxMeshes = 4;
inline constexpr int kParticleMaxMeshBatches = 8;
// Runs of a billboard draw stay below 65536 vertices so that 16-bit indices suffice.
inline constexpr uint32_t kParticleMaxQuadsPerRun = 16384;
inline constexpr uint32_t kParticleTrailVertexStride = 24;

// The mesh batches of one mesh-mode renderer: where each batch of particles ends and the vertex
// and index totals at its end, and the meshes it draws with their indices and shared data.
struct ParticleMeshBatchInfo
{
    struct Batch
    {
        uint32_t endParticle;
        uint32_t vertexTotal;
        uint32_t indexTotal;
    };
    struct MeshEntry
    {
        uint32_t indexCount;
        const uint16_t* indices;
        SharedMeshData* data; // one reference held while the record lives
    };
    uint16_t meshCount;
    uint16_t batchCount;
    uint32_t maxVertexCount;
    Batch batches[kParticleMaxMeshBatches];
    MeshEntry meshes[kParticleMaxMeshes];
};

// One renderer's geometry results for the camera it was last prepared for, copied whole into
// every render node made from it.
struct ParticleRenderData
{
    DynamicGeometryChunk chunk;
    uint32_t vertexOffset;
    uint32_t indexOffset;
    uint32_t particleCount;
    Matrix4x4f particleToWorld;
    ParticleMeshBatchInfo meshBatches;
    Matrix4x4f worldToCamera;
    Matrix4x4f worldToClip;
    uint32_t cullingMask;
    const VertexFormat* vertexFormat;
    uint32_t vertexStride;
    bool windingFlip;
    DynamicGeometryChunk trailChunk;
    uint32_t trailVertexCount;
    uint32_t trailByteOffset;

    // Empty chunk handles, no particles, identity matrices.
    void Clear();
};
static_assert(std::is_trivially_copyable_v<ParticleRenderData>, "nodes copy the block as bytes");

// A node's payload, carved from the node queue's pages.
struct ParticleRenderNodeData
{
    Matrix4x4f cameraToWorld;
    ParticleRenderData renderData;
    int32_t renderMode;
};

class ParticleSystemRenderer : public Renderer
{
public:
    static constexpr int32_t kPersistentTypeID = ParticleSystemClassPersistentID("ParticleSystemRenderer");
    static constexpr int16_t kClassVersion = 2;

    ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void UpdateLocalAABB() override;
    void UpdateSceneRegistration() override;

    virtual AABB ComputeLocalAABB() const;
    // The bounds the particle system last gave (hides the base's refreshing read on purpose).
    virtual AABB GetWorldAABB() const { return m_WorldAABB; }
    virtual float GetSortingFudge() const { return sortingFudge; }

    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    void UpdateTransformInfo() override;

    // Called by the particle system after it recomputed its bounds.
    void SetWorldAABB(const AABB& bounds);

    void UpdateVertexFormat();
    void UpdateCachedMeshes();
    // How many of the four mesh references resolve to a mesh.
    int GetMeshCount() const;
    void OnMeshDeleted(Mesh* mesh);

    // The effective stream mask, stride and layout of the last UpdateVertexFormat.
    int32_t GetEffectiveStreamMask() const { return m_EffectiveStreamMask; }
    uint16_t GetVertexStride() const { return m_VertexStride; }
    uint16_t GetMeshTexCoordCount() const { return m_MeshTexCoordCount; }
    const VertexFormat* GetVertexFormat() const { return m_VertexFormat; }
    const ChannelFormats& GetChannelFormats() const { return m_ChannelFormats; }
    // Counts the layout rebuilds, so that a caller can see an unchanged renderer costs nothing.
    uint32_t GetVertexFormatBuildCount() const { return m_VertexFormatBuilds; }

    Mesh* GetCachedMesh(int slot) const { return m_CachedMeshes[slot]; }
    const dynamic_array<uint16_t>& GetCachedMeshIndices(int slot) const { return m_CachedIndices[slot]; }
    bool IsLinkedToMesh(int slot) const { return m_MeshUsers[slot].IsInList(); }
    float GetLargestMeshRadius() const { return m_LargestMeshRadius; }

    const ParticleRenderData& GetRenderData() const { return m_RenderData; }
    ParticleRenderData& GetRenderDataWritable() { return m_RenderData; }

    // Draw callbacks of the render nodes; the material slot is the entry's sub-mesh index.
    static void DrawBillboardParticles(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count,
                                       const uint32_t* channels);
    static void DrawMeshParticles(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count,
                                  const uint32_t* channels);
    static void DrawBillboardParticlesSingle(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels,
                                             int materialSlot);
    static void DrawMeshParticlesSingle(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels,
                                        int materialSlot);

    // ---- Geometry jobs (Rendering/ParticleGeometryJobs.cpp)
    // One camera's visible particle renderers: one record per renderer with particles, the
    // billboard group scheduled on the device's dynamic geometry buffer, the chunk written into
    // each renderer's render data. Main thread, after the particle jobs were synced.
    static void PrepareGeometryJobs(BaseRenderer* const* renderers, int count, Camera* camera,
                                    const Matrix4x4f& worldToCamera);
    static void PrepareRenderData(const ParticleSystem& system, Camera& camera, const Matrix4x4f& worldToCamera,
                                  float viewWidth, ParticleGeometryJobData& record);
    // The job function of the billboard group: header is the group's DynamicGeometryJobHeader.
    static void GeometryJob(void* header, unsigned index);
    // Worker side, before the per-particle evaluation: view-space camera velocity, the sort,
    // the sheet and channel flags, the axes, the normal bend and the uniform-rotation flag.
    static void SetupBillboardJob(ParticleGeometryJobData& record, const ParticleRenderModules& modules,
                                  ParticleRenderScratch& scratch, const ParticleSystemParticles& particles);
    static void SortParticles(const ParticleGeometryJobData& record, const ParticleSystemParticles& particles,
                              ParticleSortPair* pairs);
    static void ComputeSortKeys(const ParticleGeometryJobData& record, const ParticleSystemParticles& particles,
                                ParticleSortPair* pairs);
    static void DispatchBillboardKernels(ParticleGeometryJobData& record, const ParticleRenderModules& modules,
                                         const ParticleRenderScratch& scratch,
                                         const ParticleSystemParticles& particles);

    // ---- Mesh particles (Rendering/ParticleMeshGeometry.cpp)
    // The meshes of the cache the record's job uses (a reference on each one's shared data), each
    // particle's mesh and the batches; logs the overflow warning when eight batches are not enough.
    void PrepareMeshBatches(ParticleGeometryJobData& record, const ParticleSystemParticles& particles) const;
    static void WriteMeshParticlesSingleMesh(const ParticleMeshBatchInfo& info, const ParticleGeometryJobData& job,
                                             const ParticleSystemParticles& particles,
                                             const ParticleRenderScratch& scratch,
                                             const ParticleSystemRendererData& settings, void* vertices,
                                             uint16_t* indices, bool localSpace);
    static void WriteMeshParticlesMultiMesh(const ParticleMeshBatchInfo& info, const ParticleGeometryJobData& job,
                                            const ParticleSystemParticles& particles,
                                            const ParticleRenderScratch& scratch,
                                            const ParticleSystemRendererData& settings, void* vertices,
                                            uint16_t* indices, bool localSpace);
    // The plain kernels with and without a normal stream, chosen by the colour and tangent bits.
    static void DispatchMeshKernelsNormal(const ParticleMeshKernelArgs& args, uint8_t*& out);
    static void DispatchMeshKernelsNoNormal(const ParticleMeshKernelArgs& args, uint8_t*& out);

    // ---- Trails (Rendering/ParticleTrailGeometry.cpp)
    // The job function of the trail group: every ribbon of one renderer as one strip.
    static void TrailGeometryJob(void* header, unsigned index);
    // One particle's ribbon through points[0..count) (the head first), in the point matrix's space,
    // written through the camera-to-world matrix; advances out by 2 × (count + 1) vertices.
    static void WriteParticleTrail(LineVertex*& out, void* lineBlock, const Matrix4x4f& pointMatrix,
                                   const Matrix4x4f& cameraToWorld, const Vector3f* points, int count,
                                   const MinMaxCurve& widthOverTrail, const MinMaxGradient& colorOverTrail,
                                   float widthRandom, float colorRandom, float widthMultiplier, uint32_t trailColor,
                                   int textureMode);

    static void InitializeClass();
    static TypeRecord s_TypeRecord;

    // The stored settings ("m_RenderMode" ... "m_Mesh3"). Out-of-range modes are kept as stored
    // and read as billboard, no sorting and view alignment wherever they are used.
    uint16_t renderMode = kParticleRenderBillboard;
    uint16_t sortMode = kParticleSortNone;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    int32_t renderAlignment = kParticleAlignView;
    Vector3f pivot{0.0f, 0.0f, 0.0f};
    bool useCustomVertexStreams = false;
    int32_t vertexStreamMask = kParticleStreamsBillboardDefault;
    PPtr<Mesh> meshes[kParticleMaxMeshes];

private:
    struct MeshUser : MeshObjectUser
    {
    };
    void ClearMeshSlot(int slot);

    AABB m_WorldAABB{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    // The layout cache: what it was made from (mask -1: nothing yet) and what it gave.
    int32_t m_CachedStreamMask = -1;
    bool m_CachedUseCustomStreams = false;
    bool m_CachedDefaultMesh = false;
    bool m_CachedMeshMode = false;
    int32_t m_EffectiveStreamMask = 0;
    uint16_t m_VertexStride = 0;
    uint16_t m_MeshTexCoordCount = 0;
    ChannelFormats m_ChannelFormats{};
    const VertexFormat* m_VertexFormat = nullptr;
    uint32_t m_VertexFormatBuilds = 0;
    // The mesh cache, packed from the front.
    Mesh* m_CachedMeshes[kParticleMaxMeshes] = {nullptr, nullptr, nullptr, nullptr};
    MeshUser m_MeshUsers[kParticleMaxMeshes];
    dynamic_array<uint16_t> m_CachedIndices[kParticleMaxMeshes];
    float m_LargestMeshRadius = 0.0f;
    ParticleRenderData m_RenderData;
};

// The stream mask a custom mask gives: at most four of the texture-coordinate bits, the first
// four in bit order, since the vertex format has four texture-coordinate channels.
int32_t TrimParticleStreamMask(int32_t mask);
