// Context creation, fallbacks, config choice and teardown over the recording GL host.
#include "Runtime/GfxDevice/opengles/GLContext.h"

#include "Platform/Host/Fakes/FakeGLHost.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// A recording device whose renderer type the test chooses, so that it can pass the GL renderer
// check. Count tells how often one call slot was recorded.
class GLTestDevice : public RecordingTestDevice
{
public:
    explicit GLTestDevice(int type) { m_Renderer = static_cast<GfxDeviceRenderer>(type); }
    size_t Count(int slot) const { return static_cast<size_t>(std::count(calls.begin(), calls.end(), slot)); }
};
// The slot under which the recording device logs SetActiveContext.
constexpr int kSetActiveContextSlot = 159;

// The code under test keeps its state in process-wide statics, so the fixture puts the
// capabilities, handles, level, threading mode and command line back after each test. Service
// entries are not covered: a test that changes them restores them itself.
class GLContextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Reset({"player"});
        // The multisample budget of a small window keeps every asked-for sample.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().hasMultiSample = true;
        GetGraphicsCaps().videoMemoryMB = 512;
    }
    void TearDown() override
    {
        GetGraphicsCaps() = m_SavedCaps;
        // Runs while the fake host still exists, since destroying the master calls into it.
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
        // Destroying the master leaves the level as it was, so it is cleared separately.
        SetContextLevel(0);
        SetGfxThreadingMode(0);
        Reset({"player"});
    }
    void Reset(std::vector<const char*> arguments)
    {
        // Kept in a member so that the array passed on by pointer outlives this call.
        m_Arguments = std::move(arguments);
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
        ResetGLContextTablesForTests();
    }
    // Writes each context request as version, slash, profile mask, and an f if forward compatible:
    // 4.5 core becomes "4.5/1f" and ES 3.0 becomes "3.0/4".
    std::vector<std::string> Attempts() const
    {
        std::vector<std::string> out;
        for (const host::GLContextRequest& r : fake.glHost.contextRequests)
            out.push_back(std::to_string(r.major) + "." + std::to_string(r.minor) + "/" +
                          std::to_string(r.profileMask) + (r.forwardCompatible ? "f" : ""));
        return out;
    }

    host::ScopedFakeGLHost fake;
    std::vector<const char*> m_Arguments;
    GraphicsCaps m_SavedCaps;
};

// Runs the level search against displays of differing ability. A driver that ends at 4.1 takes
// five attempts from level 12 down to 8; one that refuses all desktop versions takes eight, from
// 12 to 5; and without profile support no request is made at all.
TEST_F(GLContextTest, LevelFallbacksFollowTheDisplayCapabilities)
{
    struct Case
    {
        const char* name;
        bool esConfigs;
        bool profiles;
        int maxAccepted; // highest desktop minor version * 10 accepted; 0 accepts none
        int requested;
        int expectedLevel;
        size_t expectedAttempts;
        const char* firstAttempt;
    };
    const Case cases[] = {
        {"desktop 4.5 accepted", true, true, 45, 12, 12, 1, "4.5/1f"},
        {"4.1 driver ends at level 8", true, true, 41, 12, 8, 5, "4.5/1f"},
        {"ES 3.0 without ES configs goes desktop", false, true, 0, 2, 0, 8, "4.5/1f"},
        {"no profiles fails desktop", true, false, 45, 9, 0, 0, nullptr},
        {"no profiles, no ES configs fails ES", false, false, 45, 2, 0, 0, nullptr},
        {"ES 3.0 with ES configs", true, true, 45, 2, 2, 1, "3.0/4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fake.glHost.contextRequests.clear();
        ResetGLContextTablesForTests();
        fake.glHost.displayExtensions = c.profiles ? "EGL_KHR_create_context" : "";
        fake.glHost.displayVersion = c.profiles ? 15 : 14;
        fake.glHost.es3Configs = c.esConfigs;
        const int max = c.maxAccepted;
        // ES requests are accepted in every case. Desktop ones compare as major times ten plus
        // minor, so with a limit of 41 version 4.2 is refused as 42 and 4.1 passes.
        fake.glHost.acceptContext = [max](const host::GLContextRequest& r) {
            return r.es || r.major * 10 + r.minor <= max;
        };
        const int reached = CreateMasterGraphicsContext(c.requested);
        EXPECT_EQ(reached, c.expectedLevel);
        EXPECT_EQ(HasMasterGraphicsContext(), c.expectedLevel != 0);
        std::vector<std::string> attempts = Attempts();
        EXPECT_EQ(attempts.size(), c.expectedAttempts);
        if (c.firstAttempt != nullptr && !attempts.empty())
        {
            EXPECT_EQ(attempts.front(), c.firstAttempt);
        }
        // This combination occurs only in the case where the ES request moves to desktop and every
        // version is refused, so the last attempt must be the lowest desktop row.
        if (!c.esConfigs && c.profiles)
        {
            EXPECT_EQ(attempts.back(), "3.2/1f");
        }
        // Needed in each round, or the master of one case would answer the presence check of the
        // next.
        DestroyMasterGraphicsContext();
    }
}

TEST_F(GLContextTest, ForcedDesktopContextAsksForCompatibility45AndReportsTheAttempt)
{
    Reset({"player", "-force-desktop-glcontext"});
    // The quality level's vertical sync count becomes the new context's swap interval.
    GetGLContextServices().getVSyncCount = [] { return 2; };
    EXPECT_EQ(CreateMasterGraphicsContext(6), 6);
    // Put back by hand because the fixture does not reset the services.
    GetGLContextServices().getVSyncCount = nullptr;
    EXPECT_EQ(Attempts(), std::vector<std::string>{"4.5/2"});
    EXPECT_EQ(fake.glHost.swapIntervals, std::vector<int>{2});
    DestroyMasterGraphicsContext();

    fake.glHost.contextRequests.clear();
    // An ES level keeps its number as long as ES configs exist, but the forced row still asks for
    // desktop 4.5, so 2 is reported for a 4.5 compatibility context.
    EXPECT_EQ(CreateMasterGraphicsContext(2), 2);
    EXPECT_EQ(Attempts(), std::vector<std::string>{"4.5/2"});
}

TEST_F(GLContextTest, WindowConfigKeepsTheFirstStrictlyNearestSampleCount)
{
    ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
    struct Case
    {
        std::vector<int> samples;
        int expected;
    };
    // With 6 samples wanted, 4 and 8 are equally near, so whichever is listed first wins; a lone
    // config with 0 samples is taken whatever its distance.
    const Case cases[] = {{{0, 2, 4, 8}, 4}, {{0, 2, 8, 4}, 8}, {{0}, 0}};
    int window = 0;
    for (const Case& c : cases)
    {
        fake.glHost.configSamples = c.samples;
        int chosen = -1;
        bool stereoDropped = false;
        // Each case passes a different window pointer, because a repeated one would return the
        // config remembered from the case before.
        GraphicsContextHandle* handle =
            CreateWindowGraphicsContext(&window + (&c - cases), 0, 64, 64, 6, &chosen, &stereoDropped);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(chosen, c.expected);
        EXPECT_FALSE(stereoDropped);
        EXPECT_EQ(handle->window, &window + (&c - cases));
        // Master and window contexts draw from one counter, so the later handle has the larger
        // number.
        EXPECT_GT(handle->identifier, GetMasterGraphicsContext()->identifier);
        DestroyGraphicsContext(handle);
    }

    // A second request for the same window keeps its config, whatever it asks.
    const size_t choices = fake.glHost.configRequests.size();
    fake.glHost.configSamples = {8};
    // A value no config offers, which shows that the count is left untouched when the window's
    // config is already known.
    int chosen = 77;
    GraphicsContextHandle* again = CreateWindowGraphicsContext(&window, 0, 1, 1, 1, &chosen, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(chosen, 77);
    EXPECT_EQ(fake.glHost.configRequests.size(), choices);
    DestroyGraphicsContext(again);
}

// A stereo request must reach the host and still end in a usable config, with the drop reported to
// the caller. The sample choice works as usual: 4 wanted, 4 found.
TEST_F(GLContextTest, StereoAskedForStillGivesAConfigAndIsReportedDropped)
{
    Reset({"player", "-enable-stereoscopic3d"});
    ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
    fake.glHost.configSamples = {0, 4};
    int window = 0;
    int chosen = -1;
    bool stereoDropped = false;
    GraphicsContextHandle* handle = CreateWindowGraphicsContext(&window, 0, 64, 64, 4, &chosen, &stereoDropped);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(stereoDropped);
    EXPECT_TRUE(fake.glHost.configRequests.back().stereo);
    EXPECT_EQ(chosen, 4);
    DestroyGraphicsContext(handle);
}

TEST_F(GLContextTest, DestroyRefusesTheMasterIgnoresNullAndFallsBackToTheMasterHandle)
{
    ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
    GraphicsContextHandle* master = GetMasterGraphicsContext();
    {
        LogCapture log;
        // Destruction takes the handle by reference and can null it, so a copy is passed to show
        // that a refusal leaves the caller's pointer alone.
        GraphicsContextHandle* asked = master;
        DestroyGraphicsContext(asked);
        EXPECT_EQ(asked, master);
        EXPECT_TRUE(log.Contains("GetMasterGraphicsContext () == contextHandle"));
        EXPECT_TRUE(fake.glHost.destroyedContexts.empty());
    }
    GraphicsContextHandle* none = nullptr;
    DestroyGraphicsContext(none);
    EXPECT_TRUE(fake.glHost.destroyedContexts.empty());

    int window = 0;
    GraphicsContextHandle* handle = CreateAndActivateWindowContext(&window, 0, 32, 32, 1, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GetCurrentGraphicsContext(), handle);
    // Saved now because the handle is deleted below, while the host's record is compared
    // afterwards.
    void* nativeContext = handle->context;
    const size_t makeCurrents = fake.glHost.makeCurrentCalls.size();
    DestroyGraphicsContext(handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GetCurrentGraphicsContext(), master);
    // Falling back to the master changes the recorded handle only; no bind call reaches the host.
    EXPECT_EQ(fake.glHost.makeCurrentCalls.size(), makeCurrents);
    EXPECT_EQ(fake.glHost.destroyedContexts, std::vector<void*>{nativeContext});
}

namespace
{
// Counts calls through the glFinish entry, which is a bare function pointer and so needs a plain
// function and a global.
int s_Finishes = 0;
void CountFinish()
{
    ++s_Finishes;
}
} // namespace

TEST_F(GLContextTest, RevertFinishesActivatesTheMasterWithNotificationAndDestroysTheWindowContext)
{
    ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
    // One of the renderer values the context code treats as GL; with another type neither the
    // submit nor the notification would happen.
    GLTestDevice device(17);
    SetMainGfxDevice(&device);
    ApiGLES api;
    api.glFinish = reinterpret_cast<void*>(&CountFinish);
    SetApiGLES(&api);
    s_Finishes = 0;

    int window = 0;
    GraphicsContextHandle* handle = CreateAndActivateWindowContext(&window, 0, 32, 32, 1, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    void* nativeContext = handle->context;
    // Activating the window context was recorded too, so the log is emptied to count just the
    // notification from the revert.
    device.ClearCalls();
    RevertToMasterGraphicsContext();

    EXPECT_EQ(s_Finishes, 1);
    EXPECT_EQ(GetCurrentGraphicsContext(), GetMasterGraphicsContext());
    EXPECT_EQ(fake.glHost.currentContext, GetMasterGraphicsContext()->context);
    EXPECT_EQ(device.Count(kSetActiveContextSlot), 1u);
    EXPECT_EQ(fake.glHost.destroyedContexts, std::vector<void*>{nativeContext});

    // Both objects live on this test's stack, and TearDown still asks for the main device while
    // destroying the master, so they are unregistered before the body ends.
    SetApiGLES(nullptr);
    SetMainGfxDevice(nullptr);
}

TEST_F(GLContextTest, ActivatingAMissingMasterOrARefusedContextReportsIt)
{
    {
        LogCapture log;
        ActivateMasterGraphicsContext();
        EXPECT_TRUE(log.Contains("!ctx.IsValid()"));
        EXPECT_TRUE(fake.glHost.makeCurrentCalls.empty());
    }
    ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
    // Set after the master exists, since its creation also has to make the context current.
    fake.glHost.refuseMakeCurrent = true;
    fake.glHost.errorText = "EGL_BAD_MATCH";
    testing::internal::CaptureStdout();
    const bool made = MakeContextCurrent(GetMasterGraphicsContext());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(made);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "GLContext: failed to activate %x: EGL_BAD_MATCH\n",
                  GetMasterGraphicsContext()->identifier);
    EXPECT_NE(out.find(expected), std::string::npos) << out;

    // Starts as true so that the call is seen to write false.
    bool wasReset = true;
    EXPECT_TRUE(HasMasterGraphicsContext(wasReset));
    EXPECT_FALSE(wasReset);
}

TEST_F(GLContextTest, ContextForThreadOnlyMovesWhenThreaded)
{
    ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
    // Creating the master does not record it as current, and acquiring for a thread binds the
    // recorded handle.
    SetCurrentGraphicsContext(GetMasterGraphicsContext());
    fake.glHost.makeCurrentCalls.clear();

    SetGfxThreadingMode(0);
    EXPECT_TRUE(AcquireContextForThread());
    ReleaseContextForThread();
    EXPECT_TRUE(fake.glHost.makeCurrentCalls.empty());

    SetGfxThreadingMode(1);
    EXPECT_TRUE(AcquireContextForThread());
    ASSERT_EQ(fake.glHost.makeCurrentCalls.size(), 1u);
    EXPECT_EQ(fake.glHost.makeCurrentCalls[0].second, GetMasterGraphicsContext()->context);
    ReleaseContextForThread();
    EXPECT_EQ(fake.glHost.currentContext, nullptr);
}

// With every version refused, the pbuffer made for the master has to be destroyed again and no
// master may remain.
TEST_F(GLContextTest, FailedContextCreationFreesTheMasterAttempt)
{
    fake.glHost.acceptContext = [](const host::GLContextRequest&) { return false; };
    EXPECT_EQ(CreateMasterGraphicsContext(12), 0);
    EXPECT_FALSE(HasMasterGraphicsContext());
    EXPECT_EQ(fake.glHost.destroyedSurfaces.size(), 1u);
}

namespace
{
// Global because the service entries are plain function pointers, so the lambdas installed there
// cannot capture anything.
std::vector<std::string> s_PresentSteps;
} // namespace

TEST_F(GLContextTest, SwapRunsTheFullScreenBlitThenSwapsThenAdvancesTheBufferFrame)
{
    ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
    int window = 0;
    GraphicsContextHandle* handle = CreateAndActivateWindowContext(&window, 0, 32, 32, 1, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    // The whole table is copied so that one assignment at the end restores every entry.
    GLContextServices saved = GetGLContextServices();
    // Without a screen manager the default answer is windowed.
    ASSERT_NE(saved.isFullscreen, nullptr);
    EXPECT_FALSE(saved.isFullscreen());
    GetGLContextServices().isFullscreen = [] { return true; };
    GetGLContextServices().presentDownscaled = [] { s_PresentSteps.push_back("blit"); };
    GetGLContextServices().advanceBufferFrame = [] { s_PresentSteps.push_back("advance"); };
    s_PresentSteps.clear();

    SwapCurrentContextBuffers();
    EXPECT_EQ(s_PresentSteps, (std::vector<std::string>{"blit", "advance"}));
    EXPECT_EQ(fake.glHost.swaps, std::vector<void*>{handle->surface});

    s_PresentSteps.clear();
    // A null handle must stop before any of the steps, so neither the services nor the host sees a
    // call.
    SwapGraphicsContextBuffers(nullptr);
    EXPECT_TRUE(s_PresentSteps.empty());
    EXPECT_EQ(fake.glHost.swaps.size(), 1u);

    GetGLContextServices() = saved;
    // Destroys the window context, which TearDown would merely forget by clearing the current
    // handle.
    RevertToMasterGraphicsContext();
}
} // namespace
