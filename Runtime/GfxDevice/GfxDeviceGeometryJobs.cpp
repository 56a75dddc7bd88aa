// Geometry jobs of the device base and the render-job fences.
#include "Runtime/Core/Containers/VersionedHandlePool.h"
#include "Runtime/Core/Threads/JobBatchDispatcher.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace
{
// Schedules the jobs that fill geometry buffers and remembers what must be finished after them.
// Scheduling maps a buffer or reserves a dynamic chunk, writes the pointers into the job's data
// and notes fence, buffers and counts in the slot chosen by the handle's index. Waiting on that
// handle first waits for the job, then ends the buffer writes or releases the chunk, and clears
// the slot's notes. The device operations at the end forward to these slots. Render jobs are
// separate: their fences sit in a list that is waited on and emptied as a whole.
std::atomic<ClientBufferResolver> s_ClientBufferResolver{nullptr};

// With the proxy flag set, the buffer goes through the installed resolver; with no resolver, or
// for null, it comes back unchanged. Callers store the result in the slot, so a write ends on the
// same buffer it began on.
GfxBuffer* BufferToMap(GfxBuffer* buffer, bool clientBufferProxy)
{
    if (!clientBufferProxy || buffer == nullptr)
        return buffer;
    // Pairs with the release store in SetClientBufferResolver: whatever the installing thread
    // wrote before the store is visible to the resolver called here.
    const ClientBufferResolver resolve = s_ClientBufferResolver.load(std::memory_order_acquire);
    return resolve != nullptr ? resolve(buffer) : buffer;
}

// Also works for multiples that are no power of two, such as strides: 50 rounded to 12 is 61 / 12
// * 12 = 60. A multiple of 0 leaves the value alone instead of dividing by it.
size_t RoundUp(size_t value, size_t multiple)
{
    return multiple != 0 ? (value + multiple - 1) / multiple * multiple : value;
}
} // namespace

void SetClientBufferResolver(ClientBufferResolver resolver)
{
    s_ClientBufferResolver.store(resolver, std::memory_order_release);
}

GeometryJobSlots::GeometryJobSlots() : m_Slots(kMemGfxDevice) {}

void GeometryJobSlots::Reserve()
{
    if (m_Slots.capacity() < static_cast<size_t>(kReservedSlots))
        m_Slots.reserve(kReservedSlots);
}

// The returned reference holds until the next growth, which may move the slots; callers therefore
// fetch it anew for another index.
GeometryJobSlots::Slot& GeometryJobSlots::GrowTo(uint32_t index)
{
    const size_t need = size_t(index) + 1;
    if (need > m_Slots.size())
    {
        // At least doubles the capacity, so rising indices do not reallocate on each call.
        if (need > m_Slots.capacity())
            m_Slots.reserve(std::max(m_Slots.capacity() * 2, need));
        m_Slots.resize_initialized(need, Slot{});
    }
    return m_Slots[index];
}

void GeometryJobSlots::ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunc job,
                                            const GeometryJobRecord* records, int count,
                                            bool clientBufferProxy)
{
    if (job == nullptr || records == nullptr || count <= 0)
        return;
    Reserve();
    BatchedJobSubmitter submitter(0, kSubmitBatchSize);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobRecord& record = records[i];
        // The slot is picked by the index part of the handle alone; the version part plays no role
        // here.
        Slot& slot = GrowTo(record.fence & VersionedHandlePool::kIndexMask);
        GeometryJobData* data = static_cast<GeometryJobData*>(record.jobData);
        if (record.vertexBuffer != nullptr)
        {
            GfxBuffer* buffer = BufferToMap(record.vertexBuffer, clientBufferProxy);
            void* pointer = device.BeginBufferWrite(buffer, record.vertexOffset, record.vertexBytes);
            // A null pointer means there is no write to end later, so the slot is not told of the
            // buffer. The job is still submitted and finds the null in its data.
            if (pointer != nullptr)
            {
                slot.vertexBuffer = buffer;
                slot.vertexBytes = record.vertexBytes;
            }
            if (data != nullptr)
            {
                data->vertexData = pointer;
                data->vertexBytes = record.vertexBytes;
            }
        }
        if (record.indexBuffer != nullptr)
        {
            GfxBuffer* buffer = BufferToMap(record.indexBuffer, clientBufferProxy);
            void* pointer = device.BeginBufferWrite(buffer, record.indexOffset, record.indexBytes);
            if (pointer != nullptr)
            {
                slot.indexBuffer = buffer;
                slot.indexBytes = record.indexBytes;
            }
            if (data != nullptr)
            {
                data->indexData = pointer;
                data->indexBytes = record.indexBytes;
            }
        }
        submitter.Submit(slot.fence, job, record.jobData);
    }
    // Hands over the jobs left in a batch that did not fill up.
    submitter.Flush();
}

// Lays all entries out in one chunk and runs one parallel job over them, with one slot for the
// header's fence. Sizes are summed in a first pass, and the pointers are handed out in a second
// one after the chunk is known.
void GeometryJobSlots::ScheduleDynamicGeometryJobs(DynamicGeometryBuffer* buffer, DynamicGeometryJobFunc job,
                                                   DynamicGeometryJobCompletion completion,
                                                   DynamicGeometryJobHeader* header, int entryCount,
                                                   GfxPrimitiveType topology, DynamicGeometryChunk& chunk)
{
    if (header == nullptr)
        return;
    Reserve();
    DynamicGeometryJobEntry* entries = entryCount > 0 ? header->entries : nullptr;
    if (entries == nullptr)
        entryCount = 0;

    // The chunk has a single stride, so it takes the least common multiple of the entries'
    // strides. Three vertices of 12 bytes and two of 16 give a stride of 48: the first entry ends
    // at 36, the second starts at 48 and ends at 80, which rounds up to 96 bytes, or 2 chunk
    // vertices.
    size_t commonStride = entryCount > 0 ? entries[0].vertexStride : 0;
    size_t bytes = 0;
    size_t indexTotal = 0;
    for (int i = 0; i < entryCount; ++i)
    {
        const size_t stride = entries[i].vertexStride;
        // A stride of 0 is left out, since it would turn the common multiple into 0.
        if (stride != 0)
            commonStride = commonStride != 0 ? std::lcm(commonStride, stride) : stride;
        bytes = RoundUp(bytes, stride) + size_t(entries[i].vertexCount) * stride;
        indexTotal += entries[i].indexCount;
    }
    const size_t vertexTotal = commonStride != 0 ? RoundUp(bytes, commonStride) / commonStride : 0;

    // The chunk's counts are 32-bit words: a batch past them gets no chunk rather than a
    // truncated one its jobs would write past.
    const bool countable = vertexTotal <= 0xFFFFFFFFu && indexTotal <= 0xFFFFFFFFu && commonStride <= 0xFFFFFFFFu;
    if (countable && (vertexTotal != 0 || indexTotal != 0))
    {
        if (buffer == nullptr ||
            !buffer->GetChunk(static_cast<uint32_t>(commonStride), static_cast<uint32_t>(vertexTotal),
                              static_cast<uint32_t>(indexTotal), topology, chunk))
        {
            // Without a chunk the job still runs, with null pointers in its entries.
            chunk.vertexData = nullptr;
            chunk.indexData = nullptr;
        }
    }
    else
    {
        // Nothing is written: pointers left from an earlier use must not be released again.
        chunk.vertexData = nullptr;
        chunk.indexData = nullptr;
    }

    // WaitOnSlot releases this copy; the slot itself holds just the counts.
    m_TrackedChunk = chunk;
    Slot& slot = GrowTo(header->fence & VersionedHandlePool::kIndexMask);
    // Nonzero counts mark the slot as owing a chunk release, so they are set only when there is a
    // chunk.
    if (chunk.vertexData != nullptr || chunk.indexData != nullptr)
    {
        slot.vertexCount = static_cast<uint32_t>(vertexTotal);
        slot.indexCount = static_cast<uint32_t>(indexTotal);
    }

    uint8_t* vertices = static_cast<uint8_t*>(chunk.vertexData);
    size_t offset = 0;
    size_t indexOffset = 0;
    for (int i = 0; i < entryCount; ++i)
    {
        DynamicGeometryJobEntry& entry = entries[i];
        // Must round exactly as the sizing pass did, or the entries would run past the reserved
        // bytes.
        offset = RoundUp(offset, entry.vertexStride);
        entry.vertexData = entry.vertexCount != 0 && vertices != nullptr ? vertices + offset : nullptr;
        entry.indexData =
            entry.indexCount != 0 && chunk.indexData != nullptr ? chunk.indexData + indexOffset : nullptr;
        indexOffset += entry.indexCount;
        offset += size_t(entry.vertexCount) * entry.vertexStride;
    }

    // Submitted last, because the job reads the pointers filled in above.
    if (job != nullptr && entryCount > 0)
        SubmitParallelJobAfter(slot.fence, job, header, entryCount, JobGroupFence{}, completion);
}

// Settles a slot in one of two ways: mapped buffers have their writes ended, otherwise nonzero
// counts lead to a chunk release. Clearing the fields afterwards keeps a second wait from doing
// either again.
void GeometryJobSlots::WaitOnSlot(GfxDevice& device, DynamicGeometryBuffer* buffer, Slot& slot)
{
    // Whatever the slot holds, its job must be done before the caller may use or free the
    // job's memory.
    if (!slot.fence.IsEmpty())
        WaitForFence(slot.fence);
    if (slot.vertexBuffer != nullptr || slot.indexBuffer != nullptr)
    {
        if (slot.vertexBuffer != nullptr)
            device.EndBufferWrite(slot.vertexBuffer, slot.vertexBytes);
        if (slot.indexBuffer != nullptr)
            device.EndBufferWrite(slot.indexBuffer, slot.indexBytes);
        slot.vertexBuffer = nullptr;
        slot.indexBuffer = nullptr;
        slot.vertexBytes = 0;
        slot.indexBytes = 0;
    }
    else if (slot.vertexCount != 0 || slot.indexCount != 0)
    {
        // A tracked chunk that the buffer no longer regards as valid is not released, unless the
        // flag waives that check. The counts are cleared in both cases.
        if (buffer != nullptr && (m_ReleasesChunksWithoutHandle || buffer->IsChunkValid(m_TrackedChunk)))
        {
            buffer->ReleaseChunk(m_TrackedChunk, slot.vertexCount, slot.indexCount);
            m_TrackedChunk = DynamicGeometryChunk();
        }
        slot.vertexCount = 0;
        slot.indexCount = 0;
    }
}

// Looks at the slot by index without checking the version, so it tells whether the slot is busy,
// not whether this handle is still current.
bool GeometryJobSlots::HoldsJob(uint32_t handle) const
{
    const size_t index = handle & VersionedHandlePool::kIndexMask;
    if (index >= m_Slots.size())
        return false;
    const Slot& slot = m_Slots[index];
    return !slot.fence.IsEmpty() || slot.vertexBuffer != nullptr || slot.indexBuffer != nullptr ||
           slot.vertexCount != 0 || slot.indexCount != 0;
}

void GeometryJobSlots::WaitOnFence(GfxDevice& device, DynamicGeometryBuffer* buffer,
                                   VersionedHandlePool& pool, uint32_t handle)
{
    // A stale handle must stop here: its index may already serve a newer handle, whose job would
    // otherwise be waited on and its buffers closed.
    if (!pool.IsValid(handle))
        return;
    pool.Free(handle);
    const size_t index = handle & VersionedHandlePool::kIndexMask;
    if (index < m_Slots.size())
        WaitOnSlot(device, buffer, m_Slots[index]);
}

// Takes no pool and checks no version, so the caller vouches for the handle; an index beyond the
// slots does nothing.
void GeometryJobSlots::WaitOnRecordedFence(GfxDevice& device, DynamicGeometryBuffer* buffer, uint32_t handle)
{
    const size_t index = handle & VersionedHandlePool::kIndexMask;
    if (index < m_Slots.size())
        WaitOnSlot(device, buffer, m_Slots[index]);
}

void GeometryJobSlots::WaitOnAll(GfxDevice& device, DynamicGeometryBuffer* buffer, VersionedHandlePool& pool)
{
    for (size_t i = 0; i < m_Slots.size(); ++i)
        WaitOnSlot(device, buffer, m_Slots[i]);
    // Handles are freed after all slots are settled, so none is given up while its job still runs.
    pool.FreeAll();
}

// Device operations

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc jobFunction, const GeometryJobRecord* records, int count)
{
    // No proxy: the records' buffers are used as they are, without the resolver.
    m_GeometryJobSlots.ScheduleGeometryJobs(*this, jobFunction, records, count, false);
}

void GfxDevice::ScheduleDynamicGeometryJobs(DynamicGeometryJobFunc jobFunction,
                                            DynamicGeometryJobCompletion completion,
                                            DynamicGeometryJobHeader* header, int entryCount,
                                            GfxPrimitiveType topology, DynamicGeometryChunk& chunk)
{
    m_GeometryJobSlots.ScheduleDynamicGeometryJobs(GetDynamicGeometryBuffer(), jobFunction, completion,
                                                   header, entryCount, topology, chunk);
}

void GfxDevice::WaitOnGeometryJobFence(uint32_t fence)
{
    if (m_GeometryJobFencePool.IsValid(fence))
    {
        m_GeometryJobSlots.WaitOnFence(*this, m_DynamicGeometryBuffer, m_GeometryJobFencePool, fence);
        return;
    }
    // A threaded client's wait, replayed by its worker: the handle is the client's (its pool owns
    // it and has freed it), the job sits in this device's slot. Skipping it would let the node
    // drawn next show the buffer before its job wrote it.
    m_GeometryJobSlots.WaitOnRecordedFence(*this, m_DynamicGeometryBuffer, fence);
}

void GfxDevice::WaitOnAllGeometryJobs()
{
    // Never creates the buffer: the destructor comes here when the device's factory is gone.
    m_GeometryJobSlots.WaitOnAll(*this, m_DynamicGeometryBuffer, m_GeometryJobFencePool);
}

void GfxDevice::ReleasePendingGeometryFences()
{
    for (JobGroupFence& fence : m_RenderJobFences)
        if (!fence.IsEmpty())
            WaitForFence(fence);
    // Gives back the memory too, so the list starts again from capacity 0.
    m_RenderJobFences.clear_dealloc();
}

JobGroupFence GfxDevice::ScheduleRenderJob(JobFunc job, void* data, const JobGroupFence& dependency,
                                           BatchedJobSubmitter& submitter)
{
    // The lower bound of 1 gets the doubling started from an empty list: 1, 2, 4, 8.
    if (m_RenderJobFences.size() == m_RenderJobFences.capacity())
        m_RenderJobFences.reserve(std::max<size_t>(m_RenderJobFences.capacity() * 2, 1));
    m_RenderJobFences.push_back(JobGroupFence{});
    JobGroupFence& fence = m_RenderJobFences[m_RenderJobFences.size() - 1];
    submitter.Submit(fence, job, data, dependency);
    // The caller gets a copy, while the list keeps its own fence for ReleasePendingGeometryFences.
    return fence;
}
