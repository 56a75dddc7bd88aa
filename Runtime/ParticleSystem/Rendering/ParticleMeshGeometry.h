#pragma once
// Mesh particles: one copy of a mesh per particle. The batch cut (main thread, while a camera's
// jobs are prepared) chooses each particle's mesh and splits the particles into at most eight
// batches below 65535 vertices, so that every batch draws with 16-bit indices counted from its
// own first vertex. The writers and the sixteen vertex kernels run in the geometry job on a
// worker: they read the mesh data only through the shared-data references the job record holds,
// and follow the prepared batches, so that what is drawn is exactly what was written.
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobData.h"

#include <cstdint>

// 8 × 65535: the vertices the eight batches can hold, named by the overflow warning.
inline constexpr uint32_t kParticleMeshVertexLimit = kParticleMaxMeshBatches * 65535u;

// The first xorshift128 fraction of a fresh generator seeded with seed (23 bits × 2^-23).
float ParticleSeedFraction(uint32_t seed);
// The mesh of a particle among n meshes: with r the fraction of (seed − 0x43ADB1A1), the first j
// with j × f <= r <= (j + 1) × f, f = 1 / n. One mesh: 0.
int ChooseParticleMesh(uint32_t seed, int meshCount);

// The batch cut over counts already chosen: vertexCounts / indexCounts of the info's meshes.
// seeds gives each particle's mesh (buffer order). With fixedSlots every particle takes the
// largest mesh's vertex and index counts (sorted draws with two or more meshes: any order fits,
// the writers pad). Returns true when the eight batches were full before the last particle.
bool CutParticleMeshBatches(ParticleMeshBatchInfo& info, const uint32_t* seeds, uint32_t particleCount,
                            const uint32_t* vertexCounts, bool fixedSlots);

// The largest index count among the info's meshes.
uint32_t LargestParticleMeshIndexCount(const ParticleMeshBatchInfo& info);

// The job's end: the references on the meshes' shared data and its index copies are dropped.
void ReleaseParticleMeshReferences(ParticleGeometryJobData& record);

// One mesh as the kernels read it: vertex count, the channels they use (null when absent) and
// the indices. Filled from the shared data the record holds.
struct ParticleMeshSource
{
    struct Channel
    {
        const uint8_t* data = nullptr;
        uint32_t stride = 0;
        uint8_t format = 0;
        uint8_t dimension = 0;
    };
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    const uint16_t* indices = nullptr;
    Channel position, normal, color, tangent;
    Channel uv[4];
    // The channels unpacked once per job into plain arrays ("TempJobAlloc"): 3 floats a vertex of
    // position and normal, 4 of tangent, 2 of each texture channel, and colours in the device's
    // byte order (null without a colour channel). Absent channels read as zero.
    const float* positions = nullptr;
    const float* normals = nullptr;
    const float* tangents = nullptr;
    const float* uvs[4] = {nullptr, nullptr, nullptr, nullptr};
    const uint32_t* colors = nullptr;
    // The positions again by groups of four vertices, 16-byte aligned: x0-x3, y0-y3, z0-z3, the
    // last group padded with zeros, so that a position-only vertex run turns four at a time.
    const float* positionLanes = nullptr;
    void* block = nullptr;
};
// The channels of the entry's shared data and their unpacked arrays; false (nothing to draw) when
// the arrays cannot be had. FreeParticleMeshSource frees them.
bool MakeParticleMeshSource(const ParticleMeshBatchInfo::MeshEntry& entry, ParticleMeshSource& out);
void FreeParticleMeshSource(ParticleMeshSource& source);

// What every kernel call of one particle takes.
struct ParticleMeshKernelArgs
{
    const ParticleMeshSource* mesh;
    uint32_t particle;
    const ParticleGeometryJobData* job;
    const ParticleRenderScratch* scratch;
    uint32_t color; // the scratch colour
    const ParticleSystemRendererData* settings;
    const Matrix4x4f* matrix;   // translation and rotation, axes scaled by the size
    const Matrix3x3f* rotation; // the unscaled rotation
    Vector3f pivotOffset;
    const ParticleSystemParticles* particles;
};

// One member of the family: writes the mesh's vertices for one particle at out and advances it.
using ParticleMeshVertexKernel = void (*)(const ParticleMeshKernelArgs& args, uint8_t*& out);
// Members 1 to 16 (index 0 to 15): 1-8 sheet-animated, 9-16 plain; within each set N C T, N C,
// N T, N, C T, C, T, none.
extern const ParticleMeshVertexKernel kParticleMeshVertexKernels[16];
// The member number (1-16) for the sheet flag and the stream mask's normal, colour, tangent bits.
int ParticleMeshKernelMember(bool sheetAnimated, int32_t streamMask);
