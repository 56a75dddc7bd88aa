// Dynamic geometry jobs scheduled through the device client, with and without its worker thread:
// the caller gets a chunk to draw, and each draw reaches the real device with what its own jobs
// wrote.
#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestDeadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The worker performs dynamic chunks only on a device in a valid state.
class ClientGeometryJobsDevice : public MemoryGeometryDevice
{
public:
    bool IsValidState() override { return true; }
};

// Set by the factory in SetUp so the tests can read the recorded draws. The fixture never deletes
// the device itself; TearDown clears the pointer once the client is gone.
ClientGeometryJobsDevice* s_GeometryJobsRealDevice = nullptr;

// One batch of jobs. The scheduler is given the address of header, and both callbacks cast the
// pointer they get back to this struct, so header has to stay the first member.
struct ClientDynamicJobs
{
    DynamicGeometryJobHeader header{};
    DynamicGeometryJobEntry entries[2]{};
    std::atomic<int> completions{0};
};

// Entry i writes bytes of value 0x10 * (i + 1) + the batch's seed and indices 0, 1, 2, ...
void WriteClientDynamicEntry(void* data, unsigned index)
{
    ClientDynamicJobs& jobs = *static_cast<ClientDynamicJobs*>(data);
    const DynamicGeometryJobEntry& entry = jobs.header.entries[index];
    // Late enough that a draw recorded before the wait, or a missing wait, would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // userData carries the seed itself as a number, not an address; the cast keeps its low byte.
    const auto seed = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(jobs.header.userData));
    // In the first test (seed 1) entry 0 fills 3 * 12 = 36 bytes with 0x11 and entry 1 fills 2 *
    // 12 = 24 bytes with 0x21.
    if (entry.vertexData != nullptr)
        std::memset(entry.vertexData, 0x10 * int(index + 1) + seed, size_t(entry.vertexCount) * entry.vertexStride);
    // Indices restart at 0 for each entry. The null test sits in the loop condition, so an entry
    // without index memory writes none.
    for (uint32_t i = 0; entry.indexData != nullptr && i < entry.indexCount; ++i)
        entry.indexData[i] = static_cast<uint16_t>(i);
}

// Runs once for a batch, not once for an entry: the batch of two entries still expects a count of
// 1.
void CompleteClientDynamicJobs(void* data)
{
    static_cast<ClientDynamicJobs*>(data)->completions.fetch_add(1);
}

// The parameter is the creation flags, so each test runs with the worker and without it and must
// see the same draws.
class GfxDeviceClientGeometryJobs : public testing::TestWithParam<uint32_t>
{
protected:
    void SetUp() override
    {
        SetMainThreadID(GetCurrentThreadID());
        AdvanceDynamicGeometryFrame();
        InitializeJobSystem(2);
        // The lambda captures nothing, so it passes the device to the tests through the file-level
        // pointer.
        GetGfxDeviceFactories().createNull = []() -> GfxDevice*
        {
            s_GeometryJobsRealDevice = NIMBO_NEW(ClientGeometryJobsDevice, kMemGfxDevice);
            return s_GeometryJobsRealDevice;
        };
        // Output printed while the client is created is captured and dropped.
        testing::internal::CaptureStdout();
        m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererNull, GetParam()));
        testing::internal::GetCapturedStdout();
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_Client
        // without checking it.
        ASSERT_NE(m_Client, nullptr);
    }
    void TearDown() override
    {
        // The client goes first, while the job system and the executing device are still in place.
        NIMBO_DELETE(m_Client, kMemGfxDevice);
        ResetGfxDeviceFactories();
        SetExecutingGfxDevice(nullptr);
        SetGfxThreadingMode(0);
        ShutdownJobSystem();
        s_GeometryJobsRealDevice = nullptr;
    }

    // Schedules the jobs as a renderer does, waits right after and draws the whole chunk.
    DynamicGeometryChunk ScheduleWaitAndDraw(ClientDynamicJobs& jobs, int entryCount, GfxPrimitiveType topology,
                                             uint8_t seed)
    {
        jobs.header.entries = jobs.entries;
        jobs.header.userData = reinterpret_cast<void*>(uintptr_t(seed));
        // The header carries the fence into the scheduling call, so it is allocated before it.
        jobs.header.fence = m_Client->GetGeometryJobFencePool().Allocate();
        DynamicGeometryChunk chunk;
        m_Client->ScheduleDynamicGeometryJobs(&WriteClientDynamicEntry, &CompleteClientDynamicJobs, &jobs.header,
                                              entryCount, topology, chunk);
        m_Client->WaitOnGeometryJobFence(jobs.header.fence);
        // Null ranges with a count of 0 draw the whole chunk. Without vertex memory nothing is
        // drawn, and the test's own pointer check reports it.
        if (chunk.vertexData != nullptr)
            m_Client->GetDynamicGeometryBuffer()->DrawChunk(chunk, 0x1, 0x1, nullptr, nullptr, 0);
        return chunk;
    }

    GfxTestDeadline m_Deadline{"GfxDeviceClientGeometryJobs"};
    GfxDeviceClient* m_Client = nullptr;
};
} // namespace

TEST_P(GfxDeviceClientGeometryJobs, EachDrawOfAJobChunkDrawsWhatItsOwnJobsWrote)
{
    ClientDynamicJobs indexed;
    // An entry lists vertex pointer, index pointer, vertex count, index count and stride. The
    // pointers start null; scheduling points them into the chunk.
    indexed.entries[0] = {nullptr, nullptr, 3, 3, 12};
    indexed.entries[1] = {nullptr, nullptr, 2, 3, 12};
    const DynamicGeometryChunk first = ScheduleWaitAndDraw(indexed, 2, kPrimitiveTriangles, 1);
    EXPECT_NE(first.vertexData, nullptr);
    EXPECT_NE(first.indexData, nullptr);
    EXPECT_EQ(indexed.completions.load(), 1);

    // A smaller strip after it: its draw has its own counts, not those of the first chunk.
    ClientDynamicJobs strip;
    // With an index count of 0 the chunk comes back without index memory.
    strip.entries[0] = {nullptr, nullptr, 4, 0, 16};
    const DynamicGeometryChunk second = ScheduleWaitAndDraw(strip, 1, kPrimitiveTriangleStrip, 2);
    EXPECT_NE(second.vertexData, nullptr);
    EXPECT_EQ(second.indexData, nullptr);
    EXPECT_EQ(strip.completions.load(), 1);
    m_Client->FinishRendering(); // everything above has run once this returns

    ASSERT_NE(s_GeometryJobsRealDevice, nullptr);
    const std::vector<RecordedDraw>& draws = s_GeometryJobsRealDevice->draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].topology, kPrimitiveTriangles);
    EXPECT_EQ(draws[0].stride, 12u);
    // Entry 0 owns bytes 0 to 35 and entry 1 bytes 36 to 59, so the checks below read the first
    // and last byte of each.
    ASSERT_EQ(draws[0].VertexCount(), 5u);
    EXPECT_EQ(draws[0].vertices[0], 0x11);
    EXPECT_EQ(draws[0].vertices[35], 0x11);
    EXPECT_EQ(draws[0].vertices[36], 0x21);
    EXPECT_EQ(draws[0].vertices[59], 0x21);
    EXPECT_TRUE(draws[0].indexed);
    // The second entry's indices arrive as its job wrote them, not shifted by the 3 vertices
    // before them.
    EXPECT_EQ(draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 0, 1, 2}));

    EXPECT_EQ(draws[1].topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(draws[1].stride, 16u);
    ASSERT_EQ(draws[1].VertexCount(), 4u);
    // 4 vertices of 16 bytes make 64, each 0x10 * 1 + 2 = 0x12.
    EXPECT_EQ(draws[1].vertices, std::vector<uint8_t>(64, 0x12));
    EXPECT_FALSE(draws[1].indexed);
}

// Waiting on all jobs completes the batch and retires its fence, but the chunk must stay drawable
// afterwards.
TEST_P(GfxDeviceClientGeometryJobs, WaitingOnAllBeforeTheDrawStillSendsTheJobsGeometry)
{
    ClientDynamicJobs jobs;
    jobs.entries[0] = {nullptr, nullptr, 3, 0, 8};
    jobs.header = {jobs.entries, reinterpret_cast<void*>(uintptr_t(5)),
                   m_Client->GetGeometryJobFencePool().Allocate()};
    DynamicGeometryChunk chunk;
    m_Client->ScheduleDynamicGeometryJobs(&WriteClientDynamicEntry, &CompleteClientDynamicJobs, &jobs.header, 1,
                                          kPrimitiveTriangles, chunk);
    ASSERT_NE(chunk.vertexData, nullptr);
    m_Client->WaitOnAllGeometryJobs();
    EXPECT_EQ(jobs.completions.load(), 1);
    EXPECT_FALSE(m_Client->GetGeometryJobFencePool().IsValid(jobs.header.fence));
    m_Client->GetDynamicGeometryBuffer()->DrawChunk(chunk, 0x1, 0x1, nullptr, nullptr, 0);
    m_Client->FinishRendering();

    ASSERT_NE(s_GeometryJobsRealDevice, nullptr);
    ASSERT_EQ(s_GeometryJobsRealDevice->draws.size(), 1u);
    // 3 vertices of 8 bytes make 24, each 0x10 + 5 = 0x15.
    EXPECT_EQ(s_GeometryJobsRealDevice->draws[0].vertices, std::vector<uint8_t>(24, 0x15));
}

// The suffix tells the two runs apart; gtest wants such names unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(GfxDeviceClientModes, GfxDeviceClientGeometryJobs,
                         testing::Values(kGfxCreateThreaded, 0u),
                         [](const testing::TestParamInfo<uint32_t>& info)
                         { return std::string(info.param != 0 ? "WithWorker" : "WithoutWorker"); });
