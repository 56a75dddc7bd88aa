#pragma once
// The per-camera geometry jobs of the visible particle renderers: the entry and record layout
// of one job group (the jobs' draw order is ParticleSort.h's).
//
// The preparation runs on the culling thread (the main thread): it fills one record per
// renderer with everything its job reads and takes one reference on the particle buffer for
// it. The jobs run on the workers and read only their entry, their record, the referenced
// buffer and its module set.
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobData.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSort.h"

#include <cstddef>
#include <cstdint>

// The device's entry format for one job of a group.
using ParticleGeometryJobEntry = DynamicGeometryJobEntry;
// The renderer's settings as every job record carries them.
using ParticleRendererSettings = ParticleSystemRendererData;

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
