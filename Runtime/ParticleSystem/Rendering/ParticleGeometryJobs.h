#pragma once
// The per-camera geometry jobs of the visible particle renderers: the entry and record layout
// of one job group, the sort keys and the sort the billboard jobs run before writing vertices.
//
// The preparation runs on the culling thread (the main thread): it fills one record per
// renderer with everything its job reads and takes one reference on the particle buffer for
// it. The jobs run on the workers and read only their entry, their record, the referenced
// buffer and its module set.
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobData.h"

#include <cstddef>
#include <cstdint>

// The device's entry format for one job of a group.
using ParticleGeometryJobEntry = DynamicGeometryJobEntry;
// The renderer's settings as every job record carries them.
using ParticleRendererSettings = ParticleSystemRendererData;

struct ParticleSortPair
{
    uint32_t index;
    uint32_t key;
};
static_assert(sizeof(ParticleSortPair) == 8, "the scratch stores pairs as two words");

// Pair a before pair b when a's key, read as an unsigned word, is the greater.
inline bool CompareSortKeysDescending(const ParticleSortPair& a, const ParticleSortPair& b)
{
    return a.key > b.key;
}

// One job group in one "TempJobAlloc" block: the header (entries, records in userData, handle),
// then capacity entries, then capacity records.
struct ParticleGeometryJobBlock
{
    DynamicGeometryJobHeader* header = nullptr;
    ParticleGeometryJobEntry* entries = nullptr;
    ParticleGeometryJobData* records = nullptr;
    int capacity = 0;

    // Laid out by the array-block planner; false (nothing taken) when the plan fails.
    bool Allocate(int count);
};
// The release function of a group: destroys the records and frees the block.
void ReleaseParticleGeometryJobBlock(void* header);

// Keys of sort mode 1 to 3 for the buffer's particles, into count pairs (count = buffer size).
void ComputeParticleSortKeys(const ParticleGeometryJobData& job, const ParticleSystemParticles& particles,
                             int sortMode, ParticleSortPair* pairs);
// Keys, the unstable sort by descending key, then the list padded to a multiple of 4 by
// repeating its last pair. pairs has room for the padded count.
void SortParticlePairs(const ParticleGeometryJobData& job, const ParticleSystemParticles& particles, int sortMode,
                       ParticleSortPair* pairs);
