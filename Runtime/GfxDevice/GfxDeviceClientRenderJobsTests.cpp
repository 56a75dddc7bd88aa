// Render jobs on a threaded device client made by CreateGfxDeviceClient in front of a recording
// device: with graphics jobs on they record on the job system's threads into job clients, and
// the worker thread plays the job streams in list order. Run with 0, 1 and 3 job threads.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestDeadline.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/RenderJobClientPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Each test creates a client, hands it three RunMarkJob jobs that share one Frame, and compares
// what the jobs noted in their MarkJob with the calls that reached the recording device. SetUp
// installs the factory that fills s_RecordingDevice and the reader that reports s_GraphicsJobs, so
// a test sets that flag before MakeClient. On a threaded client Sync stands between Execute and a
// look at the device's calls, because the worker plays the streams later. TearDown destroys the
// client before it takes away the factories and the job system.
std::atomic<bool> s_GraphicsJobs{false};
// Replaced at each creation and not cleared by DestroyClient, so Masks and Last are called while a
// client exists.
RecordingGfxDevice* s_RecordingDevice = nullptr;

// The expected finish orders and mask lists below are written out for three jobs and change with
// this number.
constexpr int kJobCount = 3;

// What the jobs of one ExecuteRenderJobs share: with reverse each job runs other jobs until the
// one after it has finished, so they finish in reverse order whatever the number of job threads.
struct Frame
{
    // Job 0 waits for job 1 and job 1 for job 2, which waits for nothing, so the finish order is
    // 2, 1, 0.
    bool reverse = false;
    GfxDisplayList* list = nullptr;
    std::atomic<bool> finished[kJobCount] = {};
    std::mutex mutex;
    std::vector<int> finishOrder;
};

struct MarkJob : RenderJobData
{
    int index = 0;
    // A copy of the job's device taken while it runs, since job.device is null again once the
    // client is done with the job.
    GfxDevice* ranOn = nullptr;
    GfxDevice* current = nullptr;
    std::thread::id thread;
    // Adds up over executions, so a test that runs the same jobs again resets it before expecting
    // 1.
    int afterHooks = 0;
    void AfterRenderJob() override { ++afterHooks; }
};

void RunMarkJob(RenderJobData* data, void* shared)
{
    auto& job = static_cast<MarkJob&>(*data);
    auto& frame = *static_cast<Frame*>(shared);
    // The bound keeps the last job from looking at finished[3]. The waiting thread executes jobs
    // itself because the job it waits for may still be queued with no other thread free to take
    // it.
    if (frame.reverse && job.index + 1 < kJobCount)
        while (!frame.finished[job.index + 1].load())
            if (!ExecuteOneJob())
                std::this_thread::yield();
    job.ranOn = job.device;
    job.current = GetCurrentGfxDevice();
    job.thread = std::this_thread::get_id();
    GfxDevice& device = *job.device;
    // The mask names the job, 100 for job 0 to 102 for job 2, and is sent again at the end, so
    // mixed or cut streams show up in Masks.
    device.SetStereoTargetEyeMask(100 + job.index);
    if (frame.list != nullptr)
        frame.list->Call(nullptr);
    // State the main stream must get back after the job streams.
    device.SetInvertProjectionMatrix(false);
    // These are the opposites of what the main client sets in the list order test, so a job's
    // value left on the device would show in Last.
    device.SetInvertCulling(false);
    device.SetForceCullMode(0);
    device.SetGlobalDepthBias(0, 0);
    device.SetSRGBWrite(false);
    device.SetStereoTargetEyeMask(100 + job.index);
    {
        std::lock_guard<std::mutex> lock(frame.mutex);
        frame.finishOrder.push_back(job.index);
    }
    // Set after the push to finishOrder, so a job that waited on this flag always adds its index
    // later.
    frame.finished[job.index].store(true);
}

class GfxDeviceClientRenderJobs : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        InitializeJobSystem(GetParam());
        SetGfxGraphicsJobsReader([] { return s_GraphicsJobs.load(); });
        s_GraphicsJobs = true;
        GetGfxDeviceFactories().createNull = []() -> GfxDevice*
        {
            s_RecordingDevice = NIMBO_NEW(RecordingGfxDevice, kMemGfxDevice);
            return s_RecordingDevice;
        };
        for (int i = 0; i < kJobCount; ++i)
        {
            m_Jobs[i].index = i;
            m_JobList[i] = &m_Jobs[i];
        }
    }
    void TearDown() override
    {
        DestroyClient();
        ResetGfxDeviceFactories();
        SetExecutingGfxDevice(nullptr);
        SetGfxThreadingMode(0);
        SetGfxGraphicsJobsReader(nullptr);
        ShutdownJobSystem();
    }

    // The cast relies on flags without kGfxCreateDirect, for which the creation function returns a
    // client and not the real device.
    void MakeClient(uint32_t flags)
    {
        testing::internal::CaptureStdout();
        m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererNull, flags));
        testing::internal::GetCapturedStdout();
        ASSERT_NE(m_Client, nullptr);
        m_Current = new ScopedCurrentGfxDevice(*m_Client);
    }
    void DestroyClient()
    {
        // The current-device scope refers to the client and so ends first. The null checks and
        // resets let TearDown call this again after a test already has.
        delete m_Current;
        m_Current = nullptr;
        if (m_Client != nullptr)
            NIMBO_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
    // The jobs keep using the frame after this returns when they run on other threads, so it has
    // to live until Sync or DestroyClient.
    void Execute(Frame& frame) { m_Client->ExecuteRenderJobs(kJobCount, &RunMarkJob, m_JobList, &frame, {}); }
    // Everything recorded so far, the job streams included, has reached the real device.
    void Sync()
    {
        m_Client->ReleasePendingGeometryFences();
        m_Client->FinishRendering();
    }
    std::vector<std::string> Masks() const
    {
        std::vector<std::string> masks;
        for (const RecordingGfxDevice::Call& call : s_RecordingDevice->CallsOf("SetStereoTargetEyeMask"))
            masks.push_back(call.arguments);
        return masks;
    }
    // A call that never arrived gives "none", which fails the comparison and avoids back() on an
    // empty vector.
    std::string Last(const char* name) const
    {
        const std::vector<RecordingGfxDevice::Call> calls = s_RecordingDevice->CallsOf(name);
        return calls.empty() ? "none" : calls.back().arguments;
    }
    size_t PoolSize() const
    {
        return RenderJobClientPool::Get().GetFreeCount() + RenderJobClientPool::Get().GetInUseCount();
    }

    GfxDeviceClient* m_Client = nullptr;
    ScopedCurrentGfxDevice* m_Current = nullptr;
    MarkJob m_Jobs[kJobCount];
    RenderJobData* m_JobList[kJobCount] = {};
};
} // namespace

TEST_P(GfxDeviceClientRenderJobs, JobsRunOnTheCallingThreadWithoutGraphicsJobsOrSerializing)
{
    GfxTestDeadline deadline("GfxDeviceClientRenderJobs");
    struct Case
    {
        const char* name;
        uint32_t flags;
        bool graphicsJobs;
    };
    // Each case lacks one of the two conditions, the worker or the graphics jobs setting, and
    // either lack keeps the jobs on the calling thread.
    const Case cases[] = {{"threaded, graphics jobs off", kGfxCreateThreaded, false},
                          {"without worker, graphics jobs on", 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_GraphicsJobs = c.graphicsJobs;
        MakeClient(c.flags);
        Frame frame;
        Execute(frame);
        EXPECT_EQ(frame.finishOrder, (std::vector<int>{0, 1, 2}));
        for (const MarkJob& job : m_Jobs)
        {
            EXPECT_EQ(job.ranOn, m_Client);
            EXPECT_EQ(job.thread, std::this_thread::get_id());
            EXPECT_EQ(job.afterHooks, 1);
        }
        EXPECT_EQ(PoolSize(), 0u);
        EXPECT_TRUE(m_Client->GetRenderJobFences().empty());
        // The jobs are members shared by both cases, so without this the second case would count
        // 2.
        for (MarkJob& job : m_Jobs)
            job.afterHooks = 0;
        DestroyClient();
    }
}

TEST_P(GfxDeviceClientRenderJobs, JobStreamsReachTheDeviceInListOrderThenTheMainState)
{
    GfxTestDeadline deadline("GfxDeviceClientRenderJobs");
    MakeClient(kGfxCreateThreaded);
    m_Client->SetInvertProjectionMatrix(true);
    m_Client->SetInvertCulling(true);
    m_Client->SetForceCullMode(2);
    m_Client->SetGlobalDepthBias(1.5f, 2.5f);
    m_Client->SetSRGBWrite(true);

    Frame frame;
    // Finishing in reverse shows that the order on the device comes from the job list and not from
    // which job is done first.
    frame.reverse = true;
    Execute(frame);
    EXPECT_EQ(m_Client->GetRenderJobFences().size(), size_t(kJobCount));
    Sync();

    EXPECT_EQ(frame.finishOrder, (std::vector<int>{2, 1, 0}));
    // Each job's commands arrive whole and in list order.
    EXPECT_EQ(Masks(), (std::vector<std::string>{"100", "100", "101", "101", "102", "102"}));
    EXPECT_EQ(Last("SetInvertProjectionMatrix"), "true");
    EXPECT_EQ(Last("SetInvertCulling"), "true");
    EXPECT_EQ(Last("SetForceCullMode"), "2");
    EXPECT_EQ(Last("SetGlobalDepthBias"), "1.5, 2.5");
    EXPECT_EQ(Last("SetSRGBWrite"), "true");

    std::set<GfxDevice*> clients;
    for (const MarkJob& job : m_Jobs)
    {
        EXPECT_NE(job.ranOn, m_Client);
        EXPECT_EQ(job.current, job.ranOn) << "the job client is the job thread's current device";
        EXPECT_EQ(job.device, nullptr);
        EXPECT_EQ(job.afterHooks, 1);
        EXPECT_EQ(job.GetRefCount(), 1);
        clients.insert(job.ranOn);
    }
    EXPECT_EQ(clients.size(), size_t(kJobCount));
}

TEST_P(GfxDeviceClientRenderJobs, AJobPlaysADisplayListAndReadsOnFromItsOwnStream)
{
    GfxTestDeadline deadline("GfxDeviceClientRenderJobs");
    MakeClient(kGfxCreateThreaded);
    ASSERT_TRUE(m_Client->BeginRecording());
    m_Client->SetStereoTargetEyeMask(7);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(m_Client->EndRecording(&list, nullptr));
    ASSERT_NE(list, nullptr);

    Frame frame;
    frame.list = list;
    Execute(frame);
    Sync();
    // The leading 7 comes from the main client's own call while it was recording. After it each
    // job gives its mask, the list's 7 and its mask again.
    EXPECT_EQ(Masks(), (std::vector<std::string>{"7", "100", "7", "100", "101", "7", "101", "102", "7", "102"}));
    EXPECT_EQ(list->GetRefCount(), 1);
    list->Release();
}

TEST_P(GfxDeviceClientRenderJobs, JobClientsAreReusedAndGoWithTheMainClient)
{
    GfxTestDeadline deadline("GfxDeviceClientRenderJobs");
    MakeClient(kGfxCreateThreaded);
    Frame first;
    Execute(first);
    Sync();
    std::set<GfxDevice*> firstClients;
    for (const MarkJob& job : m_Jobs)
        firstClients.insert(job.ranOn);
    EXPECT_EQ(RenderJobClientPool::Get().GetFreeCount(), size_t(kJobCount));
    EXPECT_EQ(RenderJobClientPool::Get().GetInUseCount(), 0u);

    Frame second;
    Execute(second);
    Sync();
    std::set<GfxDevice*> secondClients;
    for (const MarkJob& job : m_Jobs)
        secondClients.insert(job.ranOn);
    // Compared as sets, because which job gets which client may change from frame to frame.
    EXPECT_EQ(secondClients, firstClients);
    EXPECT_EQ(PoolSize(), size_t(kJobCount));

    // Destroyed while the third frame's clients are still in use.
    Frame third;
    // There is no Sync here, so destroying the client has to deal with clients that are still
    // handed out.
    Execute(third);
    DestroyClient();
    EXPECT_EQ(PoolSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P(JobThreads, GfxDeviceClientRenderJobs, testing::Values(0, 1, 3));
