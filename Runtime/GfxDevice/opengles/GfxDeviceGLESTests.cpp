// The OpenGL device made the way the player makes it (device selection's factory, the forced
// levels, the threaded client and its worker) on Mesa's llvmpipe through EGL surfaceless: a
// frame cleared, read back from the master's pbuffer before and after present, and destroyed.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Platform/Host/Fakes/FakeGLHost.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CountingGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Drives a real GfxDeviceGLES through creation, frames, plug-in events and destruction, and checks
// what it leaves in the pixels, the console, the GL call stream and the callbacks. The fixture
// installs the device factory and a plug-in callback that appends to s_PluginCalls, so a test can
// read the notifications back in order. The capability record, command line, factories, services
// and threading mode are process-wide, so SetUp prepares them and TearDown puts them back. Tests
// destroy their own device in the body, before those services are reset. The threaded test swaps
// in a recording subclass to learn which thread held the context and when.
struct PixelGfxDeviceGLES
{
    int r, g, b, a;
};

// Reads the bottom-left pixel of the bound framebuffer.
PixelGfxDeviceGLES ReadPixel(ApiGLES& api)
{
    // Zeroed first, so a read that GL refuses gives 0, 0, 0, 0, which ExpectClearColor cannot
    // accept.
    unsigned char rgba[4] = {};
    Gl<void(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(api.glReadPixels)(0, 0, 1, 1, GL_RGBA,
                                                                                     GL_UNSIGNED_BYTE, rgba);
    return PixelGfxDeviceGLES{rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Expects the clear colour in 8-bit form: 0.25 * 255 = 63.75, 0.5 * 255 = 127.5 and 0.75 * 255 =
// 191.25. The tolerance of 1 covers either rounding of the half; alpha 1.0 is exactly 255. `when`
// tells apart several checks in one test.
void ExpectClearColor(const PixelGfxDeviceGLES& p, const char* when)
{
    EXPECT_NEAR(p.r, 64, 1) << when;
    EXPECT_NEAR(p.g, 128, 1) << when;
    EXPECT_NEAR(p.b, 191, 1) << when;
    EXPECT_EQ(p.a, 255) << when;
}

// All four channels differ, so a swapped channel order shows up as well as a missing clear.
const ColorRGBAf kClearColorGfxDeviceGLES{0.25f, 0.5f, 0.75f, 1.0f};

// One notification as the plug-in callback received it.
struct PluginCall
{
    void* device;
    int type;
    int event;
    // Sampled inside the callback, because after destruction returns there is no way to tell
    // whether the master still existed at that moment.
    bool masterAlive;
};
// Filled by the callback that SetUp installs, and emptied there, so the indices in a test count
// from its own first device.
std::vector<PluginCall> s_PluginCalls;

class GfxDeviceGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // s_Software.
        ASSERT_TRUE(s_Software);
        // Taken before a device is created, so that TearDown can undo what the test's devices
        // write into the global record.
        m_SavedCaps = GetGraphicsCaps();
        SetArguments({"player"});
        ResetGfxDeviceFactories();
        InstallGfxDeviceGLES();
        s_PluginCalls.clear();
        GetGfxDeviceGLESServices().pluginsSetGraphicsDevice = [](void* device, int type, int event) {
            s_PluginCalls.push_back({device, type, event, HasMasterGraphicsContext()});
        };
    }
    void TearDown() override
    {
        GetGfxDeviceGLESServices() = GfxDeviceGLESServices{};
        GetGLContextServices().advanceBufferFrame = nullptr;
        ResetGfxDeviceFactories();
        // Some tests switch the mode to 1; left that way it would carry over into the next test.
        SetGfxThreadingMode(0);
        SetArguments({"player"});
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Replaces the command line and has the device options parsed again, so it must come before
    // Create to have an effect. The vector moves into the fixture first, since the command line is
    // given a pointer to its storage.
    void SetArguments(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
        ParseGfxDeviceOptions();
        ResetGLContextTablesForTests();
    }
    // Through device selection, as the player asks for a real device.
    GfxDeviceGLES* Create(int type, std::string* console = nullptr)
    {
        // Output is captured even when the caller does not ask for it, which keeps the device's
        // log lines out of the test output.
        testing::internal::CaptureStdout();
        GfxDevice* device = CreateRealGfxDevice(type, false);
        const std::string out = testing::internal::GetCapturedStdout();
        if (console != nullptr)
            *console = out;
        // A null device stays null through the cast, so callers can compare the result with
        // nullptr.
        return static_cast<GfxDeviceGLES*>(device);
    }
    static void Destroy(GfxDevice* device) { NIMBO_DELETE(device, kMemGfxDevice); }

    std::vector<const char*> m_Arguments;
    GraphicsCaps m_SavedCaps;
};

// The names begin with a blank, which is why the console lines expected further down have two
// blanks after "Context level".
TEST(GfxDeviceGLESLevelName, NamesEveryLevelWithItsLeadingBlank)
{
    static const char* plain[] = {"player"};
    SetupCommandLine(1, plain);
    EXPECT_EQ(GetGLDeviceLevelName(0), " <OpenGL>");
    EXPECT_EQ(GetGLDeviceLevelName(1), " <OpenGL ES 2.0>");
    EXPECT_EQ(GetGLDeviceLevelName(4), " <OpenGL ES 3.1 AEP>");
    EXPECT_EQ(GetGLDeviceLevelName(6), " <OpenGL 3.3>");
    EXPECT_EQ(GetGLDeviceLevelName(12), " <OpenGL 4.5>");
    // The same level gets a different name under -force-clamped, so the switch is read when the
    // name is asked for.
    static const char* clamped[] = {"player", "-force-clamped"};
    SetupCommandLine(2, clamped);
    EXPECT_EQ(GetGLDeviceLevelName(12), " <OpenGL 4.5 (no extensions)>");
    // No fixture cleans up after this test, so it puts the plain command line back itself.
    SetupCommandLine(1, plain);
}

TEST_F(GfxDeviceGLESTest, CoreAndESDevicesReportTheirLevelTypeAndContext)
{
    std::string console;
    GfxDeviceGLES* core = Create(kGfxRendererOpenGLCore, &console);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->GetRenderer(), kGfxRendererOpenGLCore);
    // Level 12 is the one GetGLDeviceLevelName calls OpenGL 4.5, the highest the driver is
    // expected to give here.
    EXPECT_EQ(core->GetDeviceLevel(), 12);
    // The context identifier is known only at run time, so the expected line is put together from
    // the live master context.
    const std::string coreLine = "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5> ; "
                                 "Context handle " +
                                 std::to_string(GetMasterGraphicsContext()->identifier) + "\n";
    EXPECT_NE(console.find(coreLine), std::string::npos) << console;
    EXPECT_TRUE(core->IsValidState());
    // llvmpipe renders to RGBA16F.
    EXPECT_EQ(core->GetDefaultHDRRTFormat(), kRTFormatRGBAHalf);
    // Creation sends exactly one notification, with event 0; the one with event 1 must wait for
    // destruction.
    ASSERT_EQ(s_PluginCalls.size(), 1u);
    EXPECT_EQ(s_PluginCalls[0].device, nullptr);
    EXPECT_EQ(s_PluginCalls[0].type, 17);
    EXPECT_EQ(s_PluginCalls[0].event, 0);

    auto* geometry = dynamic_cast<BufferBackedDynamicGeometryBuffer*>(core->GetDynamicGeometryBuffer());
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->GetMode(), 2);

    // Destruction tells the plug-ins while the master still exists, then ends it.
    Destroy(core);
    ASSERT_EQ(s_PluginCalls.size(), 2u);
    EXPECT_EQ(s_PluginCalls[1].device, nullptr);
    EXPECT_EQ(s_PluginCalls[1].type, 17);
    EXPECT_EQ(s_PluginCalls[1].event, 1);
    EXPECT_TRUE(s_PluginCalls[1].masterAlive);
    // Nothing global may outlive the device, or the ES device created next would start on the core
    // device's context and call table.
    EXPECT_FALSE(HasMasterGraphicsContext());
    EXPECT_EQ(GetApiGLES(), nullptr);
    EXPECT_FALSE(HasBufferManagerGLES());

    GfxDeviceGLES* es = Create(kGfxRendererOpenGLES3x, &console);
    ASSERT_NE(es, nullptr);
    EXPECT_EQ(es->GetRenderer(), kGfxRendererOpenGLES3x);
    EXPECT_EQ(es->GetDeviceLevel(), 4);
    // Context version and device level are separate things: the driver gives an ES 3.2 context,
    // while the level stays at 4, named ES 3.1 AEP.
    EXPECT_NE(console.find("OPENGL LOG: Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.1 AEP> ; "
                           "Context handle "),
              std::string::npos)
        << console;
    Destroy(es);
}

TEST_F(GfxDeviceGLESTest, ForcedLevelReplacesTheTypesLevel)
{
    SetArguments({"player", "-force-glcore41"});
    std::string console;
    GfxDeviceGLES* device = Create(kGfxRendererOpenGLCore, &console);
    ASSERT_NE(device, nullptr);
    // Levels rise by one per desktop version: 6 is OpenGL 3.3, so 4.0 is 7 and 4.1 is 8. The
    // renderer type stays the one asked for.
    EXPECT_EQ(device->GetDeviceLevel(), 8);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGLCore);
    EXPECT_NE(console.find("Context level  <OpenGL 4.1> ;"), std::string::npos) << console;
    Destroy(device);
}

TEST_F(GfxDeviceGLESTest, AHostThatRefusesEveryContextGivesNoDevice)
{
    // Takes the place of the real GL host for this scope, so the refusal does not depend on the
    // driver.
    host::ScopedFakeGLHost fake;
    fake.glHost.acceptContext = [](const host::GLContextRequest&) { return false; };
    EXPECT_EQ(Create(kGfxRendererOpenGLCore), nullptr);
    // Shows that contexts were really requested and turned down, rather than creation giving up
    // before it asked.
    EXPECT_FALSE(fake.glHost.contextRequests.empty());
    EXPECT_FALSE(HasMasterGraphicsContext());
    EXPECT_TRUE(s_PluginCalls.empty());
}

TEST_F(GfxDeviceGLESTest, AFrameClearsTheBackBufferAndPresents)
{
    GfxDeviceGLES* device = Create(kGfxRendererOpenGLCore);
    ASSERT_NE(device, nullptr);
    ApiGLES& api = device->GetApi();
    FramebufferManagerGLES* framebuffers = device->GetCurrentFramebufferManager();
    ASSERT_NE(framebuffers, nullptr);
    const uint32_t frameBefore = GetBufferManagerGLES().GetFrame();

    device->BeginFrame();
    EXPECT_TRUE(device->IsInsideFrame());
    // Beginning a frame only records the back buffer as the next target, with its old contents not
    // needed; the GL switch is still to come.
    EXPECT_EQ(framebuffers->GetPendingSetup().color[0], &framebuffers->GetBackBufferColor());
    EXPECT_EQ(framebuffers->GetPendingSetup().depthLoadAction, kLoadMarkerDontCare);
    EXPECT_EQ(framebuffers->GetPendingSetup().colorLoadAction[0], kLoadMarkerDontCare);

    device->Clear(1 | 2 | 4, kClearColorGfxDeviceGLES, 1.0f, 0);
    // Clearing needs the real target, so it carries out the switch that BeginFrame left pending.
    EXPECT_FALSE(framebuffers->IsSwitchPending());
    {
        // Scoped around EndFrame alone, so the invalidation counted below can come from nowhere
        // else.
        CountingGLES counting(api, true);
        device->EndFrame();
        ASSERT_EQ(counting.CallsOf("glInvalidateFramebuffer").size(), 1u);
        const std::vector<int64_t> args = counting.CallsOf("glInvalidateFramebuffer")[0].arguments;
        // Argument 1 is the attachment count and the attachments follow. Only depth and stencil
        // may be discarded; with colour in the list, the pixel read below would be undefined. The
        // default framebuffer uses GL_DEPTH and GL_STENCIL instead of the attachment names.
        EXPECT_EQ(args[1], 2);
        EXPECT_EQ(args[2], GL_DEPTH);
        EXPECT_EQ(args[3], GL_STENCIL);
    }
    EXPECT_FALSE(device->IsInsideFrame());
    ExpectClearColor(ReadPixel(api), "before present");
    device->PresentFrame(0);
    // EGL's swap has no effect on a pbuffer, so the colour must still be there after the present.
    ExpectClearColor(ReadPixel(api), "after present");
    // The swap advanced the buffer pool.
    EXPECT_EQ(GetBufferManagerGLES().GetFrame(), frameBefore + 1);
    EXPECT_TRUE(CheckGLError("frame", "", 0));
    Destroy(device);
}

// Records on which thread the client and its worker hand the device its context, and in which
// order that and the device's shutdown notification come.
class ThreadRecordingDeviceGLES : public GfxDeviceGLES
{
public:
    enum Kind
    {
        kReady,
        kAcquire,
        kRelease,
        kShutdown
    };
    // One hook call, with the thread it ran on.
    struct Call
    {
        Kind kind;
        // The flag given to OnThreadReady. The other hooks have no such argument and store false,
        // so for them the thread id is what counts.
        bool worker;
        std::thread::id thread;
        // Probed by Record; for kReady it is a plain false, since that hook is stored without a
        // probe.
        bool contextCurrent;
    };
    // Shared by all instances and kept after the device is gone, so the shutdown can be examined
    // afterwards; a test has to clear it first.
    static std::vector<Call>& Calls()
    {
        static std::vector<Call> calls;
        return calls;
    }
    static void Record(Kind kind, bool worker)
    {
        // The table is null when no GL device exists, and then the context counts as not current.
        const ApiGLES* api = GetApiGLES();
        // Answers null on a thread without a current context.
        const bool current = api != nullptr && Gl<const unsigned char*(GLenum)>(api->glGetString)(GL_VERSION) != nullptr;
        Calls().push_back({kind, worker, std::this_thread::get_id(), current});
    }
    void OnThreadReady(bool onWorkerThread) override
    {
        Calls().push_back({kReady, onWorkerThread, std::this_thread::get_id(), false});
        GfxDeviceGLES::OnThreadReady(onWorkerThread);
    }
    void AcquireThreadOwnership() override
    {
        // The base class goes first, so the probe sees the context that was just taken.
        GfxDeviceGLES::AcquireThreadOwnership();
        Record(kAcquire, false);
    }
    void ReleaseThreadOwnership() override
    {
        // Recorded before the base class lets go, while the context should still be current.
        Record(kRelease, false);
        GfxDeviceGLES::ReleaseThreadOwnership();
    }
};

// Its own suite name, so the thread-sanitizer run takes it with the other device-client tests.
class GfxDeviceClientGLESTest : public GfxDeviceGLESTest
{
};

TEST_F(GfxDeviceClientGLESTest, AFrameRecordedThroughTheThreadedClientGivesTheSamePixels)
{
    ThreadRecordingDeviceGLES::Calls().clear();
    // Replaces the factory that SetUp installed, so device selection builds the recording
    // subclass. A failed Init deletes the device and gives null, as a factory must when it has
    // none.
    GetGfxDeviceFactories().createOpenGL = [](int type) -> GfxDevice* {
        (void)type;
        auto* device = NIMBO_NEW(ThreadRecordingDeviceGLES, kMemGfxDevice);
        if (!device->Init(12))
        {
            NIMBO_DELETE(device, kMemGfxDevice);
            return nullptr;
        }
        return device;
    };
    // Takes the place of SetUp's callback, so s_PluginCalls stays empty in this test; only event
    // 1, the shutdown, is recorded.
    GetGfxDeviceGLESServices().pluginsSetGraphicsDevice = [](void*, int, int event) {
        if (event == 1)
            ThreadRecordingDeviceGLES::Record(ThreadRecordingDeviceGLES::kShutdown, false);
    };
    testing::internal::CaptureStdout();
    GfxDevice* client = CreateGfxDeviceClient(kGfxRendererOpenGLCore, kGfxCreateThreaded);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), 1);
    SetMainGfxDevice(client);

    client->BeginFrame();
    client->Clear(1 | 2 | 4, kClearColorGfxDeviceGLES, 1.0f, 0);
    client->EndFrame();
    client->PresentFrame(0);
    // The next frame's begin waits for this present.
    client->BeginFrame();
    client->EndFrame();

    // The worker let go of the context for the read-back here.
    client->AcquireThreadOwnership();
    ApiGLES* api = GetApiGLES();
    ASSERT_NE(api, nullptr);
    ExpectClearColor(ReadPixel(*api), "after a threaded present");
    // Handed back, so the shutdown below starts from the usual state, with the worker free to take
    // the context.
    client->ReleaseThreadOwnership();

    // Both announcements are needed: one flagged as worker from another thread, and one not
    // flagged from this thread.
    bool workerOnWorker = false;
    bool creatorOnMain = false;
    for (const auto& call : ThreadRecordingDeviceGLES::Calls())
    {
        if (call.kind != ThreadRecordingDeviceGLES::kReady)
            continue;
        workerOnWorker |= call.worker && call.thread != std::this_thread::get_id();
        creatorOnMain |= !call.worker && call.thread == std::this_thread::get_id();
    }
    EXPECT_TRUE(workerOnWorker);
    EXPECT_TRUE(creatorOnMain);

    // Shutdown takes the context back from the worker before the device makes the master current
    // here and tears down with it.
    testing::internal::CaptureStdout();
    DestroyMainGfxDevice();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.find("failed to activate"), std::string::npos) << console;
    EXPECT_FALSE(HasMasterGraphicsContext());

    // The recording is complete once the main device is destroyed; the copy gives the searches
    // below one fixed sequence.
    const std::vector<ThreadRecordingDeviceGLES::Call> calls = ThreadRecordingDeviceGLES::Calls();
    const auto shutdown = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
        return call.kind == ThreadRecordingDeviceGLES::kShutdown;
    });
    ASSERT_NE(shutdown, calls.end());
    EXPECT_EQ(shutdown->thread, std::this_thread::get_id());
    EXPECT_TRUE(shutdown->contextCurrent);
    // The worker's last hand-over before the shutdown let the context go.
    const auto lastOnWorker = std::find_if(std::make_reverse_iterator(shutdown), calls.rend(), [](const auto& call) {
        return call.thread != std::this_thread::get_id() && call.kind != ThreadRecordingDeviceGLES::kReady;
    });
    ASSERT_NE(lastOnWorker, calls.rend());
    EXPECT_EQ(lastOnWorker->kind, ThreadRecordingDeviceGLES::kRelease);
}

TEST_F(GfxDeviceGLESTest, PluginEventsApplyPendingTargetsAndForgetTheCachedState)
{
    GfxDeviceGLES* device = Create(kGfxRendererOpenGLCore);
    ASSERT_NE(device, nullptr);
    ApiGLES& api = device->GetApi();
    FramebufferManagerGLES* framebuffers = device->GetCurrentFramebufferManager();

    device->BeginFrame();
    ASSERT_TRUE(framebuffers->IsSwitchPending());
    // A plug-in draws with GL directly, so the target the engine has chosen must be bound before
    // the plug-in runs.
    device->BeforePluginEvent();
    EXPECT_FALSE(framebuffers->IsSwitchPending());

    // Puts blending into the state cache as enabled, which the last block of this test depends on.
    api.Enable(kGLCapBlend);
    // Mesa keeps only the first pending error, so the plug-in's two errors come from a stand-in.
    static std::vector<GLenum> pending;
    pending = {GL_INVALID_ENUM, GL_INVALID_VALUE};
    void* realGetError = api.glGetError;
    api.glGetError = reinterpret_cast<void*>(+[]() -> GLenum {
        if (pending.empty())
            return GL_NO_ERROR;
        const GLenum code = pending.front();
        pending.erase(pending.begin());
        return code;
    });
    {
        LogCapture log;
        device->AfterPluginEvent();
        // One log entry per error: the device has to keep asking until GL_NO_ERROR instead of
        // stopping at the first code.
        ASSERT_EQ(log.Count(), 2u);
        for (const LogCapture::Entry& entry : log.Entries())
            EXPECT_EQ(entry.text.rfind("OPENGL NATIVE PLUG-IN ERROR: ", 0), 0u) << entry.text;
    }
    api.glGetError = realGetError;
    {
        CountingGLES counting(api);
        // Blending was already enabled through the cache, so glEnable reaches the driver again
        // only because AfterPluginEvent dropped the cached state.
        api.Enable(kGLCapBlend);
        EXPECT_EQ(counting.Count("glEnable"), 1u);
    }
    device->EndFrame();
    Destroy(device);
}

TEST_F(GfxDeviceGLESTest, DisplaysValidityAndThreadOwnership)
{
    // Set before Create, so the device finds three displays when it is made.
    GetGfxDeviceGLESServices().getDisplayCount = [] { return 3; };
    GfxDeviceGLES* device = Create(kGfxRendererOpenGLCore);
    ASSERT_NE(device, nullptr);
    ApiGLES& api = device->GetApi();
    EXPECT_EQ(device->GetDisplayContexts().GetCount(), 3u);
    {
        CountingGLES counting(api);
        RectInt before;
        device->GetViewport(before);
        // Index 5 lies beyond the three displays, while 1 is within the count but is refused too.
        // Neither refusal may make a GL call or change the viewport.
        EXPECT_FALSE(device->SetActiveDisplay(5));
        EXPECT_FALSE(device->SetActiveDisplay(1));
        EXPECT_FALSE(device->ActivateDisplay(1));
        RectInt after;
        device->GetViewport(after);
        EXPECT_EQ(counting.Total(), 0u);
        EXPECT_EQ(after.width, before.width);
    }

    api.Enable(kGLCapBlend);
    EXPECT_TRUE(device->HandleInvalidState());
    {
        // The state was forgotten, not rebuilt: the next enable reaches the driver.
        CountingGLES counting(api);
        api.Enable(kGLCapBlend);
        EXPECT_EQ(counting.Count("glEnable"), 1u);
    }

    SetGfxThreadingMode(1);
    {
        CountingGLES counting(api, true);
        // With threading mode 1, giving up the context must flush, so that commands already issued
        // reach the driver before another thread goes on. Nothing else may be called.
        device->ReleaseThreadOwnership();
        ASSERT_EQ(counting.Calls().size(), 1u);
        EXPECT_EQ(counting.Calls()[0].name, "glFlush");
    }
    // Taken back before the GL error check, which needs a current context.
    device->AcquireThreadOwnership();
    SetGfxThreadingMode(0);
    EXPECT_TRUE(CheckGLError("owned again", "", 0));

    // Without a master context the device is invalid and cannot recover.
    DestroyMasterGraphicsContext();
    EXPECT_FALSE(device->IsValidState());
    EXPECT_FALSE(device->HandleInvalidState());
    // Destruction must also cope with a master context that is already gone.
    Destroy(device);
}
} // namespace
