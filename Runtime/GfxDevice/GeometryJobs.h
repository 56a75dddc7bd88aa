#pragma once
// Geometry jobs: engine code hands the device jobs that write vertices and indices on the job
// system's workers, straight into mapped device buffers or into one chunk of the dynamic
// geometry buffer, and waits on a fence handle before the geometry is used.
//
// Contract:
// - Fence handles come from the device's VersionedHandlePool (24-bit index, 8-bit version); the
//   caller takes one before scheduling, the device frees it when it is waited on. Waiting on a
//   handle the pool no longer holds does nothing.
// - Mapping, unmapping and chunk release happen on the device's thread, after the slot's fence
//   was waited on, so a job never writes into memory that is no longer mapped. A job writes only
//   through the pointers the device filled in; a null pointer means there is nothing to write.
// - One dynamic-geometry chunk is tracked at a time: a caller waits on the handle of one
//   ScheduleDynamicGeometryJobs before it schedules the next.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class VersionedHandlePool;

// One job of GfxDevice::ScheduleGeometryJobs, built by the caller.
struct GeometryJobRecord
{
    uint32_t fence = 0;
    void* jobData = nullptr; // begins with GeometryJobData
    GfxBuffer* vertexBuffer = nullptr;
    size_t vertexOffset = 0;
    size_t vertexBytes = 0;
    GfxBuffer* indexBuffer = nullptr;
    size_t indexOffset = 0;
    size_t indexBytes = 0;
};

// The first words of a buffer job's data. The device writes the vertex pair when the record
// names a vertex buffer and the index pair when it names an index buffer; a pair whose buffer
// the record does not name keeps what the caller put there.
struct GeometryJobData
{
    void* vertexData;
    void* indexData;
    size_t vertexBytes;
    size_t indexBytes;
};

// One entry of a dynamic geometry job batch; the pointers are filled by the device.
struct DynamicGeometryJobEntry
{
    void* vertexData;
    uint16_t* indexData;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t vertexStride;
};

// The batch header handed to every run of the job and to the completion; the word between the
// entries and the fence belongs to the caller.
struct DynamicGeometryJobHeader
{
    DynamicGeometryJobEntry* entries;
    void* userData;
    uint32_t fence;
};

// With the client flag set, a record's buffers are the device client's proxies and the real
// buffer inside each is mapped instead. The device client installs the resolver; without one
// the buffer is taken as it is.
using ClientBufferResolver = GfxBuffer* (*)(GfxBuffer* proxy);
void SetClientBufferResolver(ClientBufferResolver resolver);

class GeometryJobSlots
{
public:
    struct Slot
    {
        GfxBuffer* vertexBuffer;
        GfxBuffer* indexBuffer;
        size_t vertexBytes;
        size_t indexBytes;
        JobGroupFence fence;
        uint32_t vertexCount;
        uint32_t indexCount;
    };

    static constexpr int kReservedSlots = 128;
    static constexpr int kSubmitBatchSize = 64;

    GeometryJobSlots();
    GeometryJobSlots(const GeometryJobSlots&) = delete;
    GeometryJobSlots& operator=(const GeometryJobSlots&) = delete;

    // device maps and unmaps the buffers; clientBufferProxy: see SetClientBufferResolver.
    void ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunc job, const GeometryJobRecord* records,
                              int count, bool clientBufferProxy);
    void ScheduleDynamicGeometryJobs(DynamicGeometryBuffer* buffer, DynamicGeometryJobFunc job,
                                     DynamicGeometryJobCompletion completion,
                                     DynamicGeometryJobHeader* header, int entryCount,
                                     GfxPrimitiveType topology, DynamicGeometryChunk& chunk);
    // buffer: the device's dynamic geometry buffer as it is (null when it has none), which
    // releases the tracked chunk.
    void WaitOnFence(GfxDevice& device, DynamicGeometryBuffer* buffer, VersionedHandlePool& pool,
                     uint32_t handle);
    void WaitOnAll(GfxDevice& device, DynamicGeometryBuffer* buffer, VersionedHandlePool& pool);
    // The wait a threaded client recorded for a job the worker scheduled here: the handle comes
    // from the client's pool, which owns and has freed it, so only its slot is looked up.
    void WaitOnRecordedFence(GfxDevice& device, DynamicGeometryBuffer* buffer, uint32_t handle);

    size_t GetSlotCount() const { return m_Slots.size(); }
    const Slot& GetSlot(size_t index) const { return m_Slots[index]; }
    const DynamicGeometryChunk& GetTrackedChunk() const { return m_TrackedChunk; }
    // True while the slot of handle has a job not yet waited on or geometry not yet released.
    bool HoldsJob(uint32_t handle) const;
    // A buffer that hands out its own arrays gives chunks no handle: the wait releases the
    // tracked chunk without asking the buffer whether the handle is still valid.
    void SetReleasesChunksWithoutHandle(bool on) { m_ReleasesChunksWithoutHandle = on; }

private:
    Slot& GrowTo(uint32_t index);
    void Reserve();
    void WaitOnSlot(GfxDevice& device, DynamicGeometryBuffer* buffer, Slot& slot);

    dynamic_array<Slot> m_Slots;
    DynamicGeometryChunk m_TrackedChunk;
    bool m_ReleasesChunksWithoutHandle = false;
};
