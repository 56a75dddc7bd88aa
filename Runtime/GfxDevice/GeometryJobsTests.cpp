/*
 * Runs the geometry job path of a test device from scheduling to release, with real jobs on the
 * job system. Jobs write known byte patterns through the pointers the device filled in, and the
 * tests then compare the device's log of map and unmap calls, the written bytes and the state of
 * the fence handles. The usual order is to take a handle from the pool, schedule, wait on the
 * handle and only then look at results. Job data lives on the test's stack, so the wait, or the
 * deletion of the device, has to come before the data goes out of scope.
 */
#include "Runtime/GfxDevice/GeometryJobs.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobBatchDispatcher.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The device writes mapped pointers into the start of the job data, so head has to stay the first
// member. The seen pointers keep what the job was given, for checks after the wait.
struct BufferJob
{
    GeometryJobData head{};
    uint8_t value = 0;
    std::atomic<bool> ran{false};
    void* seenVertex = nullptr;
    void* seenIndex = nullptr;
};

// Fills each non-null range with the job's value, so the extent of a write can be read back from
// the buffer bytes.
void WriteBufferJob(void* data)
{
    BufferJob& job = *static_cast<BufferJob*>(data);
    // Late enough that an early unmap or a missing wait would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    job.seenVertex = job.head.vertexData;
    job.seenIndex = job.head.indexData;
    if (job.head.vertexData != nullptr)
        memset(job.head.vertexData, job.value, job.head.vertexBytes);
    if (job.head.indexData != nullptr)
        memset(job.head.indexData, job.value, job.head.indexBytes);
    // Stored last, so a true value means both writes are finished.
    job.ran.store(true);
}

// The device passes on only the address of header, and the job and the completion cast it back to
// this struct, so header must come first. runsSeenByCompletion starts at -1 to tell a completion
// that never ran from one that saw zero runs.
struct DynamicJobs
{
    DynamicGeometryJobHeader header;
    DynamicGeometryJobEntry entries[2];
    std::atomic<int> runs{0};
    std::atomic<int> runsSeenByCompletion{-1};
};

// Runs once per entry. Vertex bytes become index + 1 and indices count up from 100 * (index + 1),
// so entry 0 with six indices writes 100 to 105 and entry 1 with three writes 200 to 202.
void WriteDynamicEntry(void* data, unsigned index)
{
    DynamicJobs& jobs = *static_cast<DynamicJobs*>(data);
    const DynamicGeometryJobEntry& entry = jobs.header.entries[index];
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (entry.vertexData != nullptr)
        memset(entry.vertexData, static_cast<int>(index + 1), size_t(entry.vertexCount) * entry.vertexStride);
    for (uint32_t i = 0; entry.indexData != nullptr && i < entry.indexCount; ++i)
        entry.indexData[i] = static_cast<uint16_t>(100 * (index + 1) + i);
    jobs.runs.fetch_add(1);
}

// Copies the run count at the moment of completion. A 2 proves that both entries had finished
// before it was called.
void CompleteDynamicJobs(void* data)
{
    DynamicJobs& jobs = *static_cast<DynamicJobs*>(data);
    jobs.runsSeenByCompletion.store(jobs.runs.load());
}

// The test parameter is the number of worker threads.
class GeometryJobsTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        SetMainThreadID(GetCurrentThreadID());
        AdvanceDynamicGeometryFrame();
        InitializeJobSystem(GetParam());
        ASSERT_EQ(GetWorkerThreadCount(), GetParam());
    }
    // gtest destroys the fixture, and device with it, after TearDown, so a test has to wait on the
    // jobs it gave to device within its own body.
    void TearDown() override { ShutdownJobSystem(); }

    // Gives the buffer its size without any data. A size of 0 makes a buffer that cannot be mapped
    // later.
    GfxBuffer* MakeBuffer(GfxBufferKind kind, size_t size)
    {
        GfxBuffer* buffer = device.Create(kind);
        device.UpdateBuffer(buffer, 0, 1, size, nullptr, 0);
        return buffer;
    }
    // Builds a line in the device's log format: operation, buffer id and byte count, separated by
    // spaces.
    std::string Entry(const char* operation, const GfxBuffer* buffer, size_t value) const
    {
        return std::string(operation) + " " + std::to_string(device.BufferId(buffer)) + " " +
               std::to_string(value);
    }

    MemoryGeometryDevice device;
};

using Log = std::vector<std::string>;

// Static, so it outlives any buffer that hands it out. The first 2048 bytes serve vertices and the
// rest indices.
alignas(16) uint8_t s_ChunkMemory[4096];
} // namespace

TEST_P(GeometryJobsTest, BufferJobsWriteThroughMappedPointersAndEachBufferIsUnmappedOnceOnWait)
{
    GfxBuffer* vertices = MakeBuffer(kGfxBufferKindVertex, 64);
    GfxBuffer* indices = MakeBuffer(kGfxBufferKindIndex, 64);
    GfxBuffer* otherVertices = MakeBuffer(kGfxBufferKindVertex, 64);
    GfxBuffer* unmappable = MakeBuffer(kGfxBufferKindIndex, 0);
    VersionedHandlePool& pool = device.GetGeometryJobFencePool();
    const uint32_t first = pool.Allocate(), second = pool.Allocate(), third = pool.Allocate();

    BufferJob jobs[3];
    jobs[0].value = 0x11;
    jobs[1].value = 0x22;
    uint8_t callerMemory[4] = {};
    jobs[2].head.vertexData = callerMemory; // no buffers named: the caller's pair stays
    jobs[2].head.vertexBytes = sizeof(callerMemory);
    jobs[2].value = 0x33;
    const GeometryJobRecord records[3] = {
        {first, &jobs[0], vertices, 8, 16, indices, 0, 8},
        {second, &jobs[1], otherVertices, 0, 16, unmappable, 0, 8},
        {third, &jobs[2], nullptr, 0, 0, nullptr, 0, 0},
    };
    device.ScheduleGeometryJobs(&WriteBufferJob, records, 3);
    // Mapping happens while scheduling, in record order with vertices before indices. The failed
    // attempt on the last buffer is logged too.
    EXPECT_EQ(device.LogOf("BeginBufferWrite"),
              (Log{Entry("BeginBufferWrite", vertices, 16), Entry("BeginBufferWrite", indices, 8),
                   Entry("BeginBufferWrite", otherVertices, 16), Entry("BeginBufferWrite", unmappable, 8)}));

    device.WaitOnGeometryJobFence(first);
    EXPECT_TRUE(jobs[0].ran.load());
    EXPECT_EQ(device.LogOf("EndBufferWrite"),
              (Log{Entry("EndBufferWrite", vertices, 16), Entry("EndBufferWrite", indices, 8)}));
    // The first buffer created is vertices. Offset 8 with 16 bytes covers bytes 8 to 23, so bytes
    // 7 and 24 must stay untouched.
    const auto& bytes = device.buffers[0]->bytes;
    EXPECT_EQ(bytes[7], 0);
    EXPECT_EQ(bytes[8], 0x11);
    EXPECT_EQ(bytes[23], 0x11);
    EXPECT_EQ(bytes[24], 0);
    EXPECT_FALSE(pool.IsValid(first));

    // Waiting again does nothing: the handle's version is gone.
    device.WaitOnGeometryJobFence(first);
    EXPECT_EQ(device.LogOf("EndBufferWrite").size(), 2u);

    // The buffer that could not be mapped gave the job null and is never unmapped.
    device.WaitOnGeometryJobFence(second);
    EXPECT_TRUE(jobs[1].ran.load());
    EXPECT_NE(jobs[1].seenVertex, nullptr);
    EXPECT_EQ(jobs[1].seenIndex, nullptr);
    EXPECT_EQ(device.LogOf("EndBufferWrite").size(), 3u);
    EXPECT_EQ(device.LogOf("EndBufferWrite").back(), Entry("EndBufferWrite", otherVertices, 16));

    // A slot without buffers still waits for its job.
    device.WaitOnGeometryJobFence(third);
    EXPECT_TRUE(jobs[2].ran.load());
    EXPECT_EQ(jobs[2].seenVertex, callerMemory);
    EXPECT_EQ(callerMemory[3], 0x33);
    EXPECT_EQ(device.LogOf("EndBufferWrite").size(), 3u);
}

TEST_P(GeometryJobsTest, DynamicJobsShareOneChunkOfTheCommonStrideReleasedOnWait)
{
    VersionedHandlePool& pool = device.GetGeometryJobFencePool();
    DynamicJobs jobs;
    jobs.header = {jobs.entries, nullptr, pool.Allocate()};
    // Entry 0 needs 3 * 12 = 36 vertex bytes and entry 1 needs 5 * 8 = 40.
    jobs.entries[0] = {nullptr, nullptr, 3, 6, 12};
    jobs.entries[1] = {nullptr, nullptr, 5, 3, 8};
    DynamicGeometryChunk chunk;
    device.ScheduleDynamicGeometryJobs(&WriteDynamicEntry, &CompleteDynamicJobs, &jobs.header, 2,
                                       kPrimitiveTriangles, chunk);

    // Strides 12 and 8 give 24; the second entry starts at 36 rounded up to 40; 80 bytes are
    // 4 vertices of 24.
    ASSERT_NE(chunk.vertexData, nullptr);
    ASSERT_NE(chunk.indexData, nullptr);
    EXPECT_EQ(jobs.entries[0].vertexData, chunk.vertexData);
    EXPECT_EQ(jobs.entries[1].vertexData, static_cast<uint8_t*>(chunk.vertexData) + 40);
    EXPECT_EQ(jobs.entries[0].indexData, chunk.indexData);
    // Indices are packed without a gap, so entry 1 starts right after the six of entry 0.
    EXPECT_EQ(jobs.entries[1].indexData, chunk.indexData + 6);
    EXPECT_EQ(device.LogOf("BeginBufferWrite").size(), 2u);
    const std::string vertexMap = device.LogOf("BeginBufferWrite")[0];
    // The mapped size is whole vertices of the common stride, 4 * 24 = 96, not the 80 bytes in
    // use. Only the text after the last space is compared, because the test does not know the
    // buffer's id.
    EXPECT_EQ(vertexMap.substr(vertexMap.rfind(' ') + 1), "96");
    EXPECT_TRUE(device.LogOf("EndBufferWrite").empty());

    device.WaitOnGeometryJobFence(jobs.header.fence);
    EXPECT_EQ(jobs.runsSeenByCompletion.load(), 2);
    const Log ends = device.LogOf("EndBufferWrite");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].substr(ends[0].rfind(' ') + 1), "96");
    // Nine indices of two bytes each.
    EXPECT_EQ(ends[1].substr(ends[1].rfind(' ') + 1), "18");
    // The wait also resets the tracked chunk, which makes room for the next dynamic batch.
    EXPECT_EQ(device.GetGeometryJobSlots().GetTrackedChunk().id, -1);

    // The released chunk draws what the jobs wrote.
    device.GetDynamicGeometryBuffer()->DrawChunk(chunk, 0x1, 0x1, nullptr, nullptr, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    const RecordedDraw& draw = device.draws[0];
    ASSERT_EQ(draw.vertices.size(), 96u);
    // Byte 35 is the last of entry 0, 36 to 39 are the alignment gap no job writes, and 40 to 79
    // belong to entry 1.
    EXPECT_EQ(draw.vertices[35], 1);
    EXPECT_EQ(draw.vertices[36], 0);
    EXPECT_EQ(draw.vertices[40], 2);
    EXPECT_EQ(draw.vertices[79], 2);
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{100, 101, 102, 103, 104, 105, 200, 201, 202}));

    device.WaitOnGeometryJobFence(jobs.header.fence);
    EXPECT_EQ(device.LogOf("EndBufferWrite").size(), 2u);
}

TEST_P(GeometryJobsTest, WithoutADynamicChunkEveryEntryGetsNullAndNothingIsReleased)
{
    // Makes mapping fail, so no chunk can be had. The jobs and the completion must still run, with
    // null pointers.
    device.refuseWrites = true;
    DynamicJobs jobs;
    jobs.header = {jobs.entries, nullptr, device.GetGeometryJobFencePool().Allocate()};
    jobs.entries[0] = {jobs.entries, nullptr, 3, 6, 12}; // stale pointers are overwritten
    jobs.entries[1] = {nullptr, nullptr, 5, 3, 8};
    DynamicGeometryChunk chunk;
    device.ScheduleDynamicGeometryJobs(&WriteDynamicEntry, &CompleteDynamicJobs, &jobs.header, 2,
                                       kPrimitiveTriangles, chunk);
    for (const DynamicGeometryJobEntry& entry : jobs.entries)
    {
        EXPECT_EQ(entry.vertexData, nullptr);
        EXPECT_EQ(entry.indexData, nullptr);
    }
    // Counted just before the wait, so that only unmaps made by the wait itself would show.
    const size_t unmapsBefore = device.LogOf("EndBufferWrite").size();
    device.WaitOnGeometryJobFence(jobs.header.fence);
    EXPECT_EQ(jobs.runsSeenByCompletion.load(), 2);
    EXPECT_EQ(device.LogOf("EndBufferWrite").size(), unmapsBefore);
    // The low 24 bits of a handle are its slot index. A vertex count of 0 there marks a slot with
    // no chunk to release.
    EXPECT_EQ(device.GetGeometryJobSlots().GetSlot(jobs.header.fence & 0xFFFFFF).vertexCount, 0u);
}

// The fourth handle gets no job, yet waiting on all must free it as well.
TEST_P(GeometryJobsTest, WaitingOnAllGoesThroughTheSlotsInIndexOrderAndFreesEveryHandle)
{
    VersionedHandlePool& pool = device.GetGeometryJobFencePool();
    uint32_t handles[4];
    for (uint32_t& handle : handles)
    {
        handle = pool.Allocate();
        EXPECT_NE(handle & 0xFFFFFF, 0u); // index 0 is never handed out
    }
    GfxBuffer* buffers[3];
    BufferJob jobs[3];
    GeometryJobRecord records[3];
    for (int i = 0; i < 3; ++i)
    {
        buffers[i] = MakeBuffer(kGfxBufferKindVertex, 16);
        // Scheduled in reverse handle order.
        records[i] = {handles[2 - i], &jobs[i], buffers[i], 0, 16, nullptr, 0, 0};
    }
    device.ScheduleGeometryJobs(&WriteBufferJob, records, 3);
    device.WaitOnAllGeometryJobs();
    // Record 2 holds handles[0], the lowest slot, so its buffer is unmapped first although it was
    // scheduled last.
    EXPECT_EQ(device.LogOf("EndBufferWrite"),
              (Log{Entry("EndBufferWrite", buffers[2], 16), Entry("EndBufferWrite", buffers[1], 16),
                   Entry("EndBufferWrite", buffers[0], 16)}));
    for (const BufferJob& job : jobs)
        EXPECT_TRUE(job.ran.load());
    for (uint32_t handle : handles)
        EXPECT_FALSE(pool.IsValid(handle));
    device.WaitOnGeometryJobFence(handles[0]);
    EXPECT_EQ(device.LogOf("EndBufferWrite").size(), 3u);
}

TEST_P(GeometryJobsTest, RenderJobFencesAreWaitedOnAndFreedByTheRelease)
{
    std::atomic<int> done{0};
    auto job = [](void* data)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        static_cast<std::atomic<int>*>(data)->fetch_add(1);
    };
    {
        BatchedJobSubmitter submitter(0, BatchedJobSubmitter::kBatchSizeManual);
        const JobGroupFence a = device.ScheduleRenderJob(job, &done, JobGroupFence{}, submitter);
        // Depends on the first job through its fence.
        device.ScheduleRenderJob(job, &done, a, submitter);
        EXPECT_EQ(device.GetRenderJobFences().size(), 2u);
        submitter.Flush();
    }
    device.ReleasePendingGeometryFences();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(device.GetRenderJobFences().size(), 0u);
    // Releasing gives up the array's storage too, not just its elements.
    EXPECT_EQ(device.GetRenderJobFences().capacity(), 0u);
}

TEST_P(GeometryJobsTest, DestroyingTheDeviceWaitsForItsGeometryJobs)
{
    BufferJob job;
    uint8_t memory[8] = {};
    job.head.vertexData = memory;
    job.head.vertexBytes = sizeof(memory);
    job.value = 7;
    auto* bare = new DeviceOnlyTestDevice();
    // The buffer members keep their null defaults, so the device leaves the caller's vertex
    // pointer in place.
    const GeometryJobRecord record = {bare->GetGeometryJobFencePool().Allocate(), &job};
    bare->ScheduleGeometryJobs(&WriteBufferJob, &record, 1);
    // Nothing waited on the handle, so the destructor has to. job and memory are locals that must
    // outlive it.
    delete bare;
    EXPECT_TRUE(job.ran.load());
    EXPECT_EQ(memory[7], 7);

    // A device that destroys its dynamic geometry buffer itself and leaves a dynamic job behind:
    // the base waits for the job without asking the (gone) device for a new buffer. The chunk's
    // memory outlives the buffer here, as mapped memory would not.
    struct HeapGeometryBuffer : DynamicGeometryBuffer
    {
        void* AllocVertexMemory(DynamicGeometryChunkRecord&, size_t bytes) override
        {
            return bytes <= 2048 ? s_ChunkMemory : nullptr;
        }
        void* AllocIndexMemory(DynamicGeometryChunkRecord&, size_t bytes) override
        {
            return bytes <= 2048 ? s_ChunkMemory + 2048 : nullptr;
        }
        void DrawChunkInternal(const DynamicGeometryChunkRecord&, uint32_t, uint32_t, VertexDeclaration*,
                               DrawBuffersRange*, int) override
        {
        }
        // Nothing to give back, since the memory is static.
        void ReleaseChunkInternal(DynamicGeometryChunkRecord&, uint32_t, uint32_t) override {}
    };
    struct OwnBufferDevice : DeviceOnlyTestDevice
    {
        // A derived destructor runs before its base's, so the buffer is already gone when the base
        // waits for the pending job.
        ~OwnBufferDevice() override { DestroyDynamicGeometryBuffer(); }
        DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
        {
            return NIMBO_NEW(HeapGeometryBuffer, kMemGfxDevice);
        }
    };
    DynamicJobs dynamic;
    auto* owner = new OwnBufferDevice();
    dynamic.header = {dynamic.entries, nullptr, owner->GetGeometryJobFencePool().Allocate()};
    dynamic.entries[0] = {nullptr, nullptr, 3, 6, 12};
    dynamic.entries[1] = {nullptr, nullptr, 5, 3, 8};
    DynamicGeometryChunk chunk;
    owner->ScheduleDynamicGeometryJobs(&WriteDynamicEntry, &CompleteDynamicJobs, &dynamic.header, 2,
                                       kPrimitiveTriangles, chunk);
    // Without a chunk the deletion below would not reach the case of a tracked chunk whose buffer
    // is gone.
    ASSERT_NE(chunk.vertexData, nullptr);
    delete owner;
    EXPECT_EQ(dynamic.runsSeenByCompletion.load(), 2);
}

// With 0 workers the jobs can only run on the thread that schedules or waits; 3 lets several run
// at once.
INSTANTIATE_TEST_SUITE_P(GeometryJobsWorkers, GeometryJobsTest, ::testing::Values(0, 1, 3));
