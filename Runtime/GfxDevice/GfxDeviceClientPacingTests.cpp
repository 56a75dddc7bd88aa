// Frame pacing, CPU fences, thread ownership, lost-device recovery, frame statistics and the
// worker's life, on clients made by CreateGfxDeviceClient in front of a recording device.
#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/VR/VRDevice.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Ends the process with a message when the test has not finished its waits in time, so a
// pacing fault fails the run instead of hanging it.
class Deadline
{
public:
    // The thread starts in the constructor body, after all members are built, because its lambda
    // uses the mutex, the condition and the flag through this.
    explicit Deadline(int seconds = 30)
    {
        m_Watch = std::thread(
            [this, seconds]
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                // The predicate form returns the flag's value, so a finish set before the wait
                // begins is seen at once and a spurious wake-up does not count as a timeout.
                if (!m_Changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_Finished; }))
                {
                    std::fprintf(stderr, "%s: a wait did not end within %d s\n",
                                 testing::UnitTest::GetInstance()->current_test_info()->name(), seconds);
                    // The test thread is stuck in a wait and cannot be made to return, so only
                    // ending the whole process gets the run going again.
                    std::abort();
                }
            });
    }
    // The flag changes under the lock, so the watch thread cannot miss it between testing the
    // predicate and going to sleep. The join keeps the mutex and the condition alive until that
    // thread has left them.
    ~Deadline()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Finished = true;
        }
        m_Changed.notify_one();
        m_Watch.join();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Finished = false;
    std::thread m_Watch;
};

// The real device behind the client. Its counters are atomics where the recording thread reads
// them while the worker runs; everything else is read after a synchronous command.
class PacingDevice : public RecordingTestDevice
{
public:
    // The renderer type lets one recording device stand for several APIs; the lost-device test
    // runs it as null, OpenGL ES and OpenGL Core.
    explicit PacingDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    // The record lies outside the device because the test reads it after the device is gone. A
    // null pointer records nothing.
    ~PacingDevice() override
    {
        if (destroyedOn != nullptr)
            *destroyedOn = {std::this_thread::get_id(), IsOnExecutingGfxThread()};
    }

    // Presents take a while, so a client that is not held back runs many frames ahead.
    std::atomic<int> presentDelayMicroseconds{0};
    // Raised after the delay, so it counts finished presents, not started ones.
    std::atomic<int> presents{0};
    std::atomic<int> framesBegunByClient{0}; // counted by the recording thread
    std::atomic<int> mostFramesAhead{0};
    std::vector<int> displays;
    // Measures the lead at the start of a present, before this one counts as finished. During the
    // 5th present 4 are finished: 5 frames begun give a lead of 1, 7 would give 3. Only the
    // presenting thread writes the maximum, so a separate load and store are enough.
    void PresentSwapChain() override
    {
        RecordingTestDevice::PresentSwapChain();
        const int ahead = framesBegunByClient.load() - presents.load();
        mostFramesAhead.store(std::max(mostFramesAhead.load(), ahead));
        std::this_thread::sleep_for(std::chrono::microseconds(presentDelayMicroseconds.load()));
        presents.fetch_add(1);
    }
    // The base's PresentFrame ends up in PresentSwapChain, so a present with a display is delayed
    // and counted there too and must not be counted here.
    void PresentFrame(int display) override
    {
        displays.push_back(display);
        RecordingTestDevice::PresentFrame(display);
    }

    // Atomic because the test thread changes it while the worker may be asking for the device's
    // state.
    std::atomic<bool> valid{true};
    bool IsValidState() override { return valid.load(); }
    bool recovers = true;
    std::thread::id recoveredOn;
    bool recoveredOnExecutingThread = false;
    // Notes which thread recovers the device and whether it counted as the executing one. With
    // recovers false the device stays invalid and the failure is returned.
    bool HandleInvalidState() override
    {
        RecordingTestDevice::HandleInvalidState();
        recoveredOn = std::this_thread::get_id();
        recoveredOnExecutingThread = IsOnExecutingGfxThread();
        if (recovers)
            valid.store(true);
        return recovers;
    }

    std::vector<std::thread::id> viewportThreads;
    // Each viewport leaves a thread id and one batch, so tests can use it as a cheap marker
    // command: where it ran, whether it ran, and how far the statistics have come.
    void SetViewport(const RectInt& rect) override
    {
        RecordingTestDevice::SetViewport(rect);
        viewportThreads.push_back(std::this_thread::get_id());
        ++GetFrameStats().counters.batches; // something the statistics exchange carries
    }

    std::string workerSystemName;
    // The name is read through pthread_self, so this works only on the worker's own thread; a call
    // for another thread leaves the string empty. Linux keeps at most 15 bytes and a terminator,
    // so 32 is enough.
    void OnThreadReady(bool onWorkerThread) override
    {
        if (!onWorkerThread)
            return;
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        workerSystemName = name;
    }

    GpuProgram* shaderPrograms[kShaderTypeCount] = {};
    const GpuProgramParams* shaderParams[kShaderTypeCount] = {};
    bool shaderBuffers[kShaderTypeCount] = {};
    // Copies the pointers out of the arrays, so the test can compare them after the call without
    // relying on the arrays still being there.
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParams* const* params,
                              const uint8_t* const* buffers) override
    {
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            shaderPrograms[stage] = programs[stage];
            shaderParams[stage] = params[stage];
            shaderBuffers[stage] = buffers[stage] != nullptr;
        }
    }

    struct Destruction
    {
        std::thread::id thread;
        bool onExecutingThread = false;
    };
    Destruction* destroyedOn = nullptr;

    // The debug names as the device got them, with the object each named.
    std::vector<std::pair<const void*, std::string>> names;
    // A texture has an id and no object, so the id is stored as a pointer value and shares one
    // list with the other names. The test builds its expected entry the same way from id 7.
    void SetTextureName(TextureID texture, const char* name) override
    {
        names.emplace_back(reinterpret_cast<const void*>(uintptr_t(texture.m_ID)), name);
    }
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override
    {
        names.emplace_back(surface, name);
    }
    void SetBufferName(GfxBuffer* buffer, const char* name) override { names.emplace_back(buffer, name); }
    void SetGpuObjectName(void* object, const char* name) override { names.emplace_back(object, name); }

    // Looks through the base device's log of operation slots. With a worker, synchronize first,
    // since the worker appends to that log.
    int Count(int slot) const { return int(std::count(calls.begin(), calls.end(), slot)); }
};

// The factory lambda captures nothing and so works through these three. It reads the renderer and
// the failure switch when it runs, so a test sets them before MakeClient.
PacingDevice* s_PacingDevice = nullptr;
GfxDeviceRenderer s_Renderer = kGfxRendererNull;
bool s_DeviceFails = false;

// A client made the way the player makes it, threaded or not, in front of a PacingDevice.
class GfxDeviceClientPacing : public testing::Test
{
protected:
    void SetUp() override
    {
        s_PacingDevice = nullptr;
        GetGfxDeviceFactories().createNull = []() -> GfxDevice*
        {
            // Stands for a device that cannot be created.
            if (s_DeviceFails)
                return nullptr;
            s_PacingDevice = NIMBO_NEW(PacingDevice, kMemGfxDevice, s_Renderer);
            return s_PacingDevice;
        };
    }
    // The client goes first, while the state it was made with is still in place. Everything reset
    // after it lives outside the fixture and would otherwise carry over into the next test, such
    // as a pointer to a test's local VR device.
    void TearDown() override
    {
        DestroyClient();
        ResetGfxDeviceFactories();
        SetExecutingGfxDevice(nullptr);
        SetGfxThreadingMode(0);
        SetVRDevice(nullptr);
        s_Renderer = kGfxRendererNull;
        s_DeviceFails = false;
    }
    // Returns null when no client could be made. It overwrites m_Client without deleting, so a
    // test that wants a second client calls DestroyClient first.
    GfxDeviceClient* MakeClient(bool threaded)
    {
        testing::internal::CaptureStdout();
        m_Client = static_cast<GfxDeviceClient*>(
            CreateGfxDeviceClient(kGfxRendererNull, threaded ? uint32_t(kGfxCreateThreaded) : 0u));
        testing::internal::GetCapturedStdout();
        return m_Client;
    }
    // Clearing the pointer lets a test destroy the client itself and TearDown call this again.
    void DestroyClient()
    {
        if (m_Client != nullptr)
            NIMBO_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
    // Everything recorded so far has run once this returns.
    void Sync() { m_Client->FinishRendering(); }

    // As a fixture member it outlives TearDown, so a hang while the client joins its worker is
    // caught as well.
    Deadline m_Deadline;
    GfxDeviceClient* m_Client = nullptr;
};

// Answers the one question BeginFrame has for a VR device here: whether to leave out the wait for
// the last present.
struct PacingVRDevice final : VRDevice
{
    explicit PacingVRDevice(bool skip) : skip(skip) {}
    bool GetSkipPresentWait() const override { return skip; }
    bool skip;
};
} // namespace

// ---- Frames and presents

TEST_F(GfxDeviceClientPacing, OverAHundredFramesTheRecordingThreadIsNeverMoreThanOneFrameAhead)
{
    ASSERT_NE(MakeClient(true), nullptr);
    // 500 microseconds a present is far longer than recording such a small frame, so without
    // pacing the lead would grow frame by frame.
    s_PacingDevice->presentDelayMicroseconds = 500;
    for (int frame = 0; frame < 100; ++frame)
    {
        m_Client->BeginFrame();
        // Counted after BeginFrame has returned, so a frame held back in its wait does not yet
        // count as begun.
        s_PacingDevice->framesBegunByClient.fetch_add(1);
        m_Client->SetViewport(RectInt{0, 0, frame + 1, 1});
        m_Client->EndFrame();
        m_Client->PresentFrame(0);
    }
    Sync();
    EXPECT_EQ(s_PacingDevice->presents.load(), 100);
    // The frame being presented is itself begun but not finished, which already makes 1. A value
    // of 2 would mean the next frame began before this present had ended.
    EXPECT_LE(s_PacingDevice->mostFramesAhead.load(), 1);
    EXPECT_EQ(s_PacingDevice->Count(kGfxDeviceOpBeginFrame), 100);
}

TEST_F(GfxDeviceClientPacing, PresentsAskForOneSignalPerFrameAndBeginFrameWaitsForIt)
{
    ASSERT_NE(MakeClient(true), nullptr);
    Semaphore& presented = m_Client->GetWorker()->GetPresentSemaphore();
    m_Client->PresentFrame(3);
    m_Client->PresentSwapChain(); // recorded without the signal byte
    Sync();
    EXPECT_EQ(s_PacingDevice->presents.load(), 2);
    // Only PresentFrame carries a display, so the plain swap-chain present leaves no entry.
    EXPECT_EQ(s_PacingDevice->displays, std::vector<int>{3});
    m_Client->BeginFrame(); // takes the one signal: a missing signal would hang here
    // Two presents ran, yet nothing is left after a single wait, so only one of them signalled.
    EXPECT_FALSE(presented.TryWait());
    EXPECT_TRUE(m_Client->IsInsideFrame());

    // A VR device that paces presentation itself lets the frame begin without the wait.
    struct Case
    {
        bool skips;
        bool signalLeft;
    };
    // Without the skip BeginFrame takes the signal and TryWait finds none. With it the signal is
    // left over, and TryWait takes it.
    for (const Case c : {Case{false, false}, Case{true, true}})
    {
        PacingVRDevice vr(c.skips);
        SetVRDevice(&vr);
        // The frame opened before the loop, or by the previous round, is still open and has to end
        // first.
        m_Client->EndFrame();
        m_Client->PresentFrame(0);
        // The present has run and signalled before BeginFrame, so TryWait below tells what
        // BeginFrame did and not how fast the worker was.
        Sync();
        m_Client->BeginFrame();
        EXPECT_EQ(presented.TryWait(), c.signalLeft) << c.skips;
        SetVRDevice(nullptr);
    }
}

TEST_F(GfxDeviceClientPacing, OnlyAnOpenFrameEndsAndEndingItMergesTheSharedDeclarations)
{
    ASSERT_NE(MakeClient(false), nullptr);
    ClientVertexDeclarationCache* cache = GetClientVertexDeclarationCache();
    ASSERT_NE(cache, nullptr);
    VertexChannelsLayout layout;
    layout.channels[0].dimension = 3;
    layout.channels[0].format = 7;
    ASSERT_NE(cache->GetVertexDeclaration(layout), nullptr);
    // The cache is shared by all clients and may already hold declarations, so the count is
    // compared with this starting value and not with a fixed number.
    const size_t published = cache->GetPublishedCount();
    ASSERT_EQ(cache->GetPendingCount(), 1u);

    m_Client->EndFrame(); // no frame open: nothing happens
    EXPECT_EQ(cache->GetPendingCount(), 1u);
    EXPECT_EQ(s_PacingDevice->Count(kGfxDeviceOpEndFrame), 0);

    // Ending the open frame moves the one pending declaration to the published ones: pending goes
    // from 1 to 0, published up by 1.
    m_Client->BeginFrame();
    m_Client->EndFrame();
    EXPECT_EQ(cache->GetPendingCount(), 0u);
    EXPECT_EQ(cache->GetPublishedCount(), published + 1);
    EXPECT_EQ(s_PacingDevice->Count(kGfxDeviceOpEndFrame), 1);
    EXPECT_FALSE(m_Client->IsInsideFrame());
}

// ---- CPU fences

TEST(GfxDeviceClientFences, TheFenceAfterTheLastWrapsToOne)
{
    // Adding 1 to 0xFFFFFFFF gives 0 in 32 bits, but 0 is what a client without a worker returns,
    // so the sequence skips it and goes on with 1.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0u, 1u}, {1u, 2u}, {0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1u}};
    for (const auto& [fence, next] : cases)
        EXPECT_EQ(NextGfxCPUFence(fence), next) << fence;
}

TEST_F(GfxDeviceClientPacing, FenceWaitsEndWhenTheWorkerPassedTheFenceAndRefuseUnknownFences)
{
    ASSERT_NE(MakeClient(true), nullptr);
    s_PacingDevice->presentDelayMicroseconds = 20000;
    m_Client->PresentSwapChain(); // keeps the worker busy while the fences are recorded
    const uint32_t first = m_Client->InsertCPUFence();
    // Asking for the next fence inserts nothing: the insertion that follows still gets its own
    // number.
    EXPECT_EQ(m_Client->GetNextCPUFence(), first + 1);
    const uint32_t second = m_Client->InsertCPUFence();
    m_Client->WaitOnCPUFence(second);
    // No fence was inserted after the second, so the worker's count stands exactly there.
    EXPECT_EQ(m_Client->GetWorker()->GetPassedFenceCount(), second);
    // The present was recorded before both fences, so passing the second one means the 20 ms
    // present is over.
    EXPECT_EQ(s_PacingDevice->presents.load(), 1);
    m_Client->WaitOnCPUFence(first); // long passed

    // Capturing starts after the two valid waits, so the single entry expected below belongs to
    // the refused one.
    LogCapture capture;
    m_Client->WaitOnCPUFence(second + 1); // never inserted: would wait for ever
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "CPU fence is invalid or very old!");
}

TEST_F(GfxDeviceClientPacing, WithoutAWorkerFencesAreZeroAndOwnershipDoesNothing)
{
    ASSERT_NE(MakeClient(false), nullptr);
    // Drops the calls made during creation, so the counts below cover only this test's own.
    s_PacingDevice->ClearCalls();
    LogCapture capture;
    EXPECT_EQ(m_Client->InsertCPUFence(), 0u);
    EXPECT_EQ(m_Client->GetNextCPUFence(), 0u);
    m_Client->WaitOnCPUFence(0);
    // With a worker a fence that was never inserted is refused with a logged message; here there
    // is nothing to wait for and nothing to report.
    m_Client->WaitOnCPUFence(12); // returns at once, and silently
    EXPECT_TRUE(capture.Entries().empty());

    m_Client->AcquireThreadOwnership();
    m_Client->SetViewport(RectInt{0, 0, 2, 2});
    m_Client->ReleaseThreadOwnership();
    // An unthreaded client does not serialize to begin with, and the acquire and release pair must
    // not switch that on.
    EXPECT_FALSE(m_Client->IsSerializing());
    EXPECT_EQ(s_PacingDevice->Count(kGfxDeviceOpAcquireThreadOwnership), 0);
    EXPECT_EQ(s_PacingDevice->Count(kGfxDeviceOpReleaseThreadOwnership), 0);
    EXPECT_EQ(s_PacingDevice->Count(kGfxDeviceOpSetViewport), 1);
}

// ---- Thread ownership

TEST_F(GfxDeviceClientPacing, NestedOwnershipHandsTheDeviceOverOnceAndBackAtTheLastRelease)
{
    ASSERT_NE(MakeClient(true), nullptr);
    // The worker has to be done with the call log before this thread clears it.
    Sync();
    s_PacingDevice->ClearCalls();
    EXPECT_FALSE(IsOnExecutingGfxThread());

    m_Client->AcquireThreadOwnership();
    // Ownership is counted: two acquires need two releases, and only the first acquire and the
    // last release move the device.
    m_Client->AcquireThreadOwnership();
    EXPECT_TRUE(IsOnExecutingGfxThread());
    EXPECT_FALSE(m_Client->IsSerializing());
    m_Client->SetViewport(RectInt{0, 0, 1, 1}); // on the real device, here and now
    // Read without a Sync, because the call has already run on this thread.
    ASSERT_EQ(s_PacingDevice->viewportThreads.size(), 1u);
    EXPECT_EQ(s_PacingDevice->viewportThreads[0], std::this_thread::get_id());

    m_Client->ReleaseThreadOwnership(); // still held once
    EXPECT_TRUE(IsOnExecutingGfxThread());
    EXPECT_FALSE(m_Client->IsSerializing());
    m_Client->ReleaseThreadOwnership();
    EXPECT_FALSE(IsOnExecutingGfxThread());
    EXPECT_TRUE(m_Client->IsSerializing());

    m_Client->SetViewport(RectInt{0, 0, 2, 2});
    Sync();
    ASSERT_EQ(s_PacingDevice->viewportThreads.size(), 2u);
    // After the last release the client records again, so the same call now runs on the worker.
    EXPECT_NE(s_PacingDevice->viewportThreads[1], std::this_thread::get_id());
    // One hand-over each way: the worker lets go and takes back, the recording thread takes and
    // lets go.
    EXPECT_EQ(s_PacingDevice->Count(kGfxDeviceOpAcquireThreadOwnership), 2);
    EXPECT_EQ(s_PacingDevice->Count(kGfxDeviceOpReleaseThreadOwnership), 2);
}

// ---- Lost device

TEST_F(GfxDeviceClientPacing, ALostDeviceIsRecoveredInOrderInsideOwnership)
{
    // A case pairs a way of running with what it must lead to. The static buffer survives with the
    // null renderer and is lost with the two OpenGL ones; the dynamic buffer is lost in all three.
    struct Case
    {
        bool threaded;
        GfxDeviceRenderer renderer;
        bool recovers;
        bool staticBufferLost;
    };
    const Case cases[] = {
        {true, kGfxRendererNull, true, false},
        {false, kGfxRendererOpenGLES3x, true, true},
        {true, kGfxRendererOpenGLCore, false, true},
    };
    // The hooks are shared state, so a copy is kept and put back right after each recovery, before
    // the client is destroyed.
    const DeviceResourceHooks savedHooks = GetDeviceResourceHooks();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "threaded " << c.threaded << ", renderer " << int(c.renderer));
        s_Renderer = c.renderer;
        ASSERT_NE(MakeClient(c.threaded), nullptr);
        GfxBuffer* dynamicBuffer = m_Client->CreateVertexBuffer();
        GfxBuffer* staticBuffer = m_Client->CreateIndexBuffer();
        const uint8_t bytes[16] = {};
        // The second argument is the usage: 1 makes this buffer dynamic, 0 leaves the next one
        // static. The recovery goes by it when it marks buffers as lost.
        m_Client->UpdateBuffer(dynamicBuffer, 1, 0, sizeof(bytes), bytes, 0);
        m_Client->UpdateBuffer(staticBuffer, 0, 0, sizeof(bytes), bytes, 0);
        // Leaves a frame open, so the recovery has one to end and, on success, to begin again.
        m_Client->BeginFrame();
        // Everything recorded so far must run while the device is still valid, and the worker must
        // be idle before this thread changes the device's fields.
        Sync();
        s_PacingDevice->ClearCalls();
        s_PacingDevice->valid = false;
        s_PacingDevice->recovers = c.recovers;

        // What the render textures' release sees tells where it runs among the steps.
        static GfxDeviceClient* s_Client;
        static bool s_ReleasedWhileInFrame;
        static bool s_ReleasedAfterMarking;
        static GfxBuffer* s_Dynamic;
        s_Client = m_Client;
        s_Dynamic = dynamicBuffer;
        s_ReleasedWhileInFrame = s_ReleasedAfterMarking = false;
        GetDeviceResourceHooks().setActiveRenderTexture = nullptr;
        GetDeviceResourceHooks().releaseAllRenderTextureResources = []
        {
            // Still inside the frame means the release comes before the client ends it; a dynamic
            // buffer already marked means it comes after the buffers were marked.
            s_ReleasedWhileInFrame = s_Client->IsInsideFrame();
            s_ReleasedAfterMarking = static_cast<ClientBufferProxy*>(s_Dynamic)->dataLost;
        };

        EXPECT_EQ(m_Client->HandleInvalidState(), c.recovers);
        GetDeviceResourceHooks() = savedHooks;
        Sync();

        EXPECT_TRUE(s_ReleasedWhileInFrame);
        EXPECT_TRUE(s_ReleasedAfterMarking);
        EXPECT_TRUE(static_cast<ClientBufferProxy*>(dynamicBuffer)->dataLost);
        EXPECT_EQ(static_cast<ClientBufferProxy*>(staticBuffer)->dataLost, c.staticBufferLost);
        // The device is recovered on the calling thread even with a worker, after the worker has
        // handed it over.
        EXPECT_EQ(s_PacingDevice->recoveredOn, std::this_thread::get_id());
        EXPECT_TRUE(s_PacingDevice->recoveredOnExecutingThread);
        EXPECT_EQ(m_Client->IsInsideFrame(), c.recovers);
        // The log also holds calls this test does not care about, so only the four steps whose
        // order matters are kept.
        std::vector<int> steps;
        for (int slot : s_PacingDevice->calls)
            if (slot == kGfxDeviceOpWaitOnAllGeometryJobs || slot == kGfxDeviceOpEndFrame ||
                slot == kGfxDeviceOpHandleInvalidState || slot == kGfxDeviceOpBeginFrame)
                steps.push_back(slot);
        // Unthreaded, the client waits on the device's jobs itself instead of calling it.
        std::vector<int> expected = {kGfxDeviceOpEndFrame, kGfxDeviceOpHandleInvalidState};
        // The three cases expect, in turn: wait, end, recover, begin; then end, recover, begin;
        // then wait, end, recover.
        if (c.threaded)
            expected.insert(expected.begin(), kGfxDeviceOpWaitOnAllGeometryJobs);
        if (c.recovers)
            expected.push_back(kGfxDeviceOpBeginFrame);
        EXPECT_EQ(steps, expected);

        // The case that does not recover leaves the device invalid, so it is made valid before the
        // remaining calls.
        s_PacingDevice->valid = true;
        EXPECT_TRUE(m_Client->HandleInvalidState()); // a valid device needs nothing
        m_Client->DeleteBuffer(dynamicBuffer);
        m_Client->DeleteBuffer(staticBuffer);
        DestroyClient();
    }
}

TEST_F(GfxDeviceClientPacing, ResettingDynamicResourcesLosesOnlyTheDynamicBuffers)
{
    ASSERT_NE(MakeClient(false), nullptr);
    GfxBuffer* buffers[3] = {m_Client->CreateVertexBuffer(), m_Client->CreateVertexBuffer(),
                             m_Client->CreateIndexBuffer()};
    const uint8_t bytes[8] = {};
    // The index serves as usage, so buffer 0 is static and buffers 1 and 2 are not. Buffer 2 is an
    // index buffer: the usage decides the loss, not the kind of buffer.
    for (int usage = 0; usage < 3; ++usage)
        m_Client->UpdateBuffer(buffers[usage], usage, 0, sizeof(bytes), bytes, 0);
    m_Client->ResetDynamicResources();
    EXPECT_EQ(s_PacingDevice->Count(kGfxDeviceOpResetDynamicResources), 1);
    for (int usage = 0; usage < 3; ++usage)
        EXPECT_EQ(static_cast<ClientBufferProxy*>(buffers[usage])->dataLost, usage != 0) << usage;
    for (GfxBuffer* buffer : buffers)
        m_Client->DeleteBuffer(buffer);
}

// ---- Frame statistics

TEST_F(GfxDeviceClientPacing, ThreadedStatisticsTrailByOneExchange)
{
    ASSERT_NE(MakeClient(true), nullptr);
    // Each viewport adds one batch and the device's count keeps running, so the three exchanges
    // read 0, 1 and 2: each picks up what the one before it made the worker publish. The Sync in
    // between makes sure that has happened.
    m_Client->SetViewport(RectInt{0, 0, 1, 1});
    m_Client->SynchronizeFrameStats();
    Sync();
    EXPECT_EQ(m_Client->GetFrameStats().counters.batches, 0); // nothing published before
    m_Client->SetViewport(RectInt{0, 0, 2, 2});
    m_Client->SynchronizeFrameStats();
    Sync();
    EXPECT_EQ(m_Client->GetFrameStats().counters.batches, 1);
    m_Client->SynchronizeFrameStats();
    EXPECT_EQ(m_Client->GetFrameStats().counters.batches, 2);

    // Without a worker the client reads the device's own at once.
    DestroyClient();
    ASSERT_NE(MakeClient(false), nullptr);
    // The new client has a new device whose count starts at 0, so one viewport reads as 1 straight
    // away.
    m_Client->SetViewport(RectInt{0, 0, 1, 1});
    m_Client->SynchronizeFrameStats();
    EXPECT_EQ(m_Client->GetFrameStats().counters.batches, 1);
}

TEST_F(GfxDeviceClientPacing, TheWorkersFrameTimeLeavesOutItsWaitForCommands)
{
    ASSERT_NE(MakeClient(true), nullptr);
    m_Client->BeginFrameStats();
    // The worker has started timing before the sleep, so the idle 300 ms fall inside its frame and
    // have to be left out.
    Sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the worker has nothing to do
    m_Client->EndFrameStats();
    Sync();
    const GfxFrameStats::Timing& timing = s_PacingDevice->GetFrameStats().timing;
    EXPECT_FALSE(timing.recording);
    EXPECT_GE(timing.recordedTime, 0.0);
    // Counting the idle time would give at least 0.3 s; half of that leaves a slow machine room
    // for the real work.
    EXPECT_LT(timing.recordedTime, 0.15);
    // The client's own statistics count the whole frame.
    EXPECT_GE(m_Client->GetFrameStats().timing.recordedTime, 0.3);
}

// ---- Programs on the worker

TEST_F(GfxDeviceClientPacing, TheWorkerHandsTheStagesProgramsAndParameterBytesToTheDevice)
{
    ASSERT_NE(MakeClient(true), nullptr);
    // Only the programs' addresses matter here, so applying one does nothing.
    struct StageProgram : GpuProgram
    {
        void ApplyGpuProgram(const GpuProgramParams&, const uint8_t*) override {}
    };
    StageProgram vertex;
    StageProgram fragment;
    ClientShaderStagePrograms stages;
    // Two stages are set and the others stay null. The loop below compares every stage, so a
    // program that slips into a neighbouring stage shows up.
    stages.programs[kShaderVertex] = &vertex;
    stages.programs[kShaderFragment] = &fragment;
    m_Client->SetShadersMainThread(&stages, nullptr, nullptr);
    // Both programs live on this stack, so the worker must be done with them before the test
    // returns.
    Sync();
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        EXPECT_EQ(s_PacingDevice->shaderPrograms[stage], stages.programs[stage]) << stage;
    EXPECT_EQ(s_PacingDevice->shaderParams[kShaderVertex], nullptr);
}

// Every debug name crosses with its real object, and the command after them still runs. The
// recording device makes no buffer objects, so the buffer's name has nothing to go to (the OpenGL
// client tests name a real one).
TEST_F(GfxDeviceClientPacing, TheWorkerHandsEveryDebugNameToTheDeviceWithTheRealObject)
{
    ASSERT_NE(MakeClient(true), nullptr);
    GfxBuffer* buffer = m_Client->CreateVertexBuffer();
    RenderSurfaceBase* surface = m_Client->AllocRenderSurface(true);
    // Its address stands in for a GPU object, and the name must arrive with that same address.
    int program = 0;
    // Once the worker is idle, its list of viewport threads can be read as the starting count.
    Sync();
    const size_t viewports = s_PacingDevice->viewportThreads.size();
    m_Client->SetTextureName(TextureID(7), "texture");
    m_Client->SetRenderSurfaceName(surface, "surface");
    m_Client->SetBufferName(buffer, "buffer");
    m_Client->SetGpuObjectName(&program, "program");
    m_Client->SetViewport(RectInt{1, 2, 3, 4});
    Sync();
    // Built after the Sync, because the worker is the one that fills in the real surface behind
    // the proxy.
    const std::vector<std::pair<const void*, std::string>> expected = {
        {reinterpret_cast<const void*>(uintptr_t(7)), "texture"},
        {GfxDeviceClient::RealSurface(surface), "surface"},
        {&program, "program"}};
    EXPECT_EQ(GfxDeviceClient::RealBuffer(buffer), nullptr);
    EXPECT_EQ(s_PacingDevice->names, expected);
    EXPECT_NE(GfxDeviceClient::RealSurface(surface), nullptr);
    // A name varies in length, so a reader that took the wrong number of bytes for one would not
    // find this command where it starts.
    EXPECT_EQ(s_PacingDevice->viewportThreads.size(), viewports + 1);
    m_Client->DeleteBuffer(buffer);
    m_Client->DeallocRenderSurface(surface);
}

// ---- Life of the worker

TEST_F(GfxDeviceClientPacing, TheWorkerLivesFromCreationToTheClientsDestruction)
{
    ASSERT_NE(MakeClient(true), nullptr);
    // The worker has reported ready and stored its system name before the strings are read.
    Sync();
    EXPECT_STREQ(m_Client->GetWorker()->GetThread().GetName(), "NimboGfxDeviceWorker");
    EXPECT_EQ(s_PacingDevice->workerSystemName, "NimboGfxDeviceW"); // the system keeps 15 bytes
    // Declared here so that it outlives the device, whose destructor writes into it.
    PacingDevice::Destruction destruction;
    s_PacingDevice->destroyedOn = &destruction;
    DestroyClient(); // WorkerQuit, join, then the device goes on this thread
    EXPECT_EQ(destruction.thread, std::this_thread::get_id());
    // By the time the device is destroyed the calling thread has taken over as the executing one.
    EXPECT_TRUE(destruction.onExecutingThread);

    // A worker whose device cannot be made leaves no client and no threading.
    s_DeviceFails = true;
    // The factory returns null, so creation must give up, return no client and put the threading
    // mode back to 0.
    EXPECT_EQ(MakeClient(true), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), 0);
}
