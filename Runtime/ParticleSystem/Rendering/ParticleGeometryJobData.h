#pragma once
// The records a particle geometry job works from: the renderer's settings copied by value into
// the job (ParticleSystemRendererData), the per-renderer job record with the camera and system
// matrices and the precomputed quad constants (ParticleGeometryJobData), and the job's scratch
// block of evaluated colours, sizes, sheet values and sort pairs (ParticleRenderScratch).
//
// The renderer fills the records on the main thread before it schedules the job; the job only
// reads them. The scratch block is the job's own: made and freed on the worker that runs it.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include <cstddef>
#include <cstdint>

// The renderer's settings block, in the renderer's field order.
struct ParticleSystemRendererData
{
    uint16_t renderMode = kParticleRenderBillboard; // "m_RenderMode"
    uint16_t sortMode = kParticleSortNone;          // "m_SortMode"
    float minParticleSize = 0.0f;                   // "m_MinParticleSize"
    float maxParticleSize = 0.5f;                   // "m_MaxParticleSize"
    float cameraVelocityScale = 0.0f;               // "m_CameraVelocityScale"
    float velocityScale = 0.0f;                     // "m_VelocityScale"
    float lengthScale = 2.0f;                       // "m_LengthScale"
    float sortingFudge = 0.0f;                      // "m_SortingFudge"
    float normalDirection = 1.0f;                   // "m_NormalDirection"
    int32_t renderAlignment = kParticleAlignView;   // "m_RenderAlignment"; local when the shape aligns to direction
    Vector3f pivot{0.0f, 0.0f, 0.0f};               // "m_Pivot"
    bool useCustomVertexStreams = false;            // "m_UseCustomVertexStreams"
    bool cachedUseCustomVertexStreams = false;
    int32_t vertexStreamMask = kParticleStreamsBillboardDefault; // "m_VertexStreamMask"
    int32_t effectiveStreamMask = kParticleStreamsBillboardDefault;
    uint16_t vertexStride = 36;
    uint16_t meshTexCoordCount = 0;
};

// The settings block of a renderer as its geometry job takes it (the layout from its last
// UpdateVertexFormat).
ParticleSystemRendererData MakeParticleSystemRendererData(const ParticleSystemRenderer& renderer);

// `flags` of the job record.
enum ParticleGeometryJobFlags : uint32_t
{
    kParticleJobSheetTilesXMask = 0xFFFu,       // bits 0-11
    kParticleJobSheetTilesYShift = 12,          // bits 12-23
    kParticleJobUVChannelShift = 24,            // bits 24-27: the sheet's "uvChannelMask"
    kParticleJobUVChannel0 = 1u << 24,
    kParticleJobUVChannel1 = 1u << 25,
    kParticleJobHasSheetValues = 1u << 28,
    kParticleJobSheetFlipping = 1u << 29,
    kParticleJobUniformRotation = 1u << 30,
    kParticleJobLocalSpace = 1u << 31,
};

// One renderer's geometry job for one camera. The kernels read the fields up to emitterScale.
struct ParticleGeometryJobData
{
    ParticleGeometryJobData()
    {
        worldToCamera.SetIdentity();
        cameraToWorld.SetIdentity();
        systemToWorld.SetIdentity();
        systemToCamera.SetIdentity();
        systemRotation.SetIdentity();
    }

    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f systemToWorld;
    Matrix4x4f systemToCamera;
    Matrix4x4f systemRotation;
    Vector3f cameraMotion{0.0f, 0.0f, 0.0f}; // camera space
    uint32_t flags = 0;
    float depthRow[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    float sizeLimitSlope[2] = {0.0f, 0.0f};   // min, max
    float sizeLimitOffset[2] = {0.0f, -1.0f}; // min, max: no limit
    float sheetFrameCount = 1.0f;
    float sheetInvTilesX = 1.0f;
    float sheetInvTilesY = 1.0f;
    Vector3f quadAxisA{-1.0f, 0.0f, 0.0f};
    Vector3f quadAxisB{0.0f, 0.0f, 1.0f};
    float normalSpread = 0.0f;
    Vector3f normalBase{0.0f, 0.0f, 1.0f};
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    ParticleMeshBatchInfo meshBatches{}; // mesh count 0 for billboards
    ParticleSystemRendererData rendererData;
    ParticleRenderReference buffer; // the reference the job releases when it is done
    // Where the job writes: vertices (4 per particle of the padded count, at the layout's stride)
    // or, with no vertex output, 16-bit quad indices.
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    // The job's copies of converted strip index lists ("TempJobAlloc"), freed by the job.
    void* meshIndexBlock = nullptr;
};

// The texture-sheet part of a job record: tile counts in `flags`, the frame count and the tile
// reciprocals, the channel mask and the sheet-value and flipping bits. A tile count of 0 (or one
// past the 12 bits) leaves the record without a sheet: channel bits and bits 28-29 clear, so the
// kernels never use its reciprocals.
void SetParticleJobSheet(ParticleGeometryJobData& job, int tilesX, int tilesY, uint32_t uvChannelMask,
                         bool hasSheetValues, bool flipping);

// The quad constants of a job record from its worldToCamera and cameraToWorld: the horizontal
// and vertical quad axes, normalSpread and normalBase for "m_NormalDirection".
void SetParticleJobQuadConstants(ParticleGeometryJobData& job, int renderMode, float normalDirection);

// The evaluation arrays of one job, laid out in one "TempJobAlloc" block.
struct ParticleRenderScratch
{
    uint32_t* colors = nullptr;
    float* sizeX = nullptr;
    float* sizeY = nullptr;
    float* sizeZ = nullptr;
    float* sheetValue = nullptr;
    uint32_t* sortPairs = nullptr; // two words per particle, the first the index to draw

    // Nothing for count 0; the block starts at colors.
    void Allocate(size_t count, bool sheetAnimated, bool size3D, bool sorted);
    void Free();
    ParticleRenderValues AsRenderValues() const
    {
        ParticleRenderValues values;
        values.colors = colors;
        values.sizes[0] = sizeX;
        values.sizes[1] = sizeY;
        values.sizes[2] = sizeZ;
        values.frames = sheetValue;
        return values;
    }
};

// Bytes of one vertex for an effective stream mask: position always, then every other set bit.
uint32_t ParticleVertexStride(int32_t mask);
