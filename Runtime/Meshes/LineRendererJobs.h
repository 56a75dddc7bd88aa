#pragma once
// The geometry-job scheme the line and trail renderers share: one job-data block per camera
// call ("TempJobAlloc") holding the batch header, one device entry and one type-specific input per
// scheduled renderer; the jobs of one call fill one dynamic-geometry chunk, and the batch's
// completion frees the block after the last job ran.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Meshes/LineRenderer.h"

#include <cstddef>
#include <cstdint>
#include <new>

struct LineJobBlock
{
    DynamicGeometryJobHeader header{};
    uint8_t* inputs = nullptr;
    size_t inputSize = 0;
};

// What differs between lines and trails.
struct LineJobType
{
    size_t inputSize;
    LineGeometryCache& (*cacheOf)(BaseRenderer& renderer);
    // Fills the job input (taking the job's references) and the vertex count; false to skip the
    // renderer (too few points).
    bool (*prepare)(BaseRenderer& renderer, const LineCameraState& camera, void* input,
                    uint32_t& vertexCount);
    DynamicGeometryJobFunc job;
};

// Skips renderers whose cached chunk is still valid for the camera's matrices and culling mask,
// schedules the others' jobs in one call and waits for them: the geometry is complete on return.
void ScheduleLineGeometryJobs(BaseRenderer* const* renderers, int count, Camera* camera,
                              const Matrix4x4f& worldToCamera, const LineJobType& type);
void ReleaseLineJobBlock(void* header);

// The copy-on-write rule of the line and trail point records: the record itself when nobody else
// holds it; otherwise a copy with the same label after dropping this holder's reference.
template <typename Record>
Record* MakeSharedRecordUnique(Record* record)
{
    if (record->GetRefCount() == 1)
        return record;
    void* block = NIMBO_MALLOC_ALIGNED(record->GetMemoryLabel(), sizeof(Record), 16);
    Record* copy = new (block) Record(*record);
    record->Release();
    return copy;
}
