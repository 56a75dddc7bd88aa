// The start-up splash on a recording device with a hand-moved clock: the phases of the logo
// sequence, the engine logo alone or below the project's logos, the background's colour and
// fade, the logo's zoom and fade, the material every quad is drawn with, the device state
// around the present, and the frames it skips.
#include "Runtime/Player/SplashScreen.h"

#include "Platform/Host/CallTrace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/FrameRendering.h"
#include "Runtime/Player/SplashScreenTestSupport.h"
#include "Runtime/VR/VRDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class SplashScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCurrentGfxDeviceForThread(&device);
        GetFrameRenderingHooks().getScreenWidth = [] { return s_Width; };
        GetFrameRenderingHooks().getScreenHeight = [] { return s_Height; };
        s_Width = 1000;
        s_Height = 500;
        host::GetStandInCalls().Reset();
        host::GetStandInCalls().recording = true;
    }
    void TearDown() override
    {
        host::GetStandInCalls().Reset();
        GetFrameRenderingHooks() = FrameRenderingHooks();
        SetCurrentGfxDeviceForThread(nullptr);
    }

    static const SplashScreenState& State() { return GetSplashScreenState(); }
    void DrawAt(double seconds, bool clear = true)
    {
        SplashTestScene::SetTime(seconds);
        device.quads.clear();
        DrawSplashScreen(clear);
    }
    static Rectf QuadRect(const SplashQuad& quad)
    {
        return Rectf(quad.xy[0][0], quad.xy[0][1], quad.xy[2][0] - quad.xy[0][0], quad.xy[2][1] - quad.xy[0][1]);
    }
    // The texture the splash material held as each quad was drawn.
    std::vector<std::string> Textures() const
    {
        std::vector<std::string> bound;
        for (const SplashQuad& quad : device.quads)
            bound.push_back(quad.texture);
        return bound;
    }

    static inline int s_Width = 1000;
    static inline int s_Height = 500;
    SplashTestScene scene;
    SplashRecordingDevice device;
};

TEST_F(SplashScreenTest, EachLogoShowsForAtLeastTwoSecondsThenTheBackgroundFadesForHalfASecond)
{
    scene.AddLogo("first", 1.0f);
    scene.AddLogo("second", 5.0f);
    BeginSplashScreen();
    EXPECT_FLOAT_EQ(State().totalLogoTime, 7.0f);
    EXPECT_TRUE(State().showEngineLogoBelow);

    struct Step
    {
        double time;
        int state;
        int logoIndex;
        double phaseDuration;
    };
    const Step steps[] = {
        {1.9, kSplashShowingLogos, 0, 2.0}, {2.0, kSplashShowingLogos, 1, 5.0}, {6.9, kSplashShowingLogos, 1, 5.0},
        {7.0, kSplashFadingOut, 2, 0.5},    {7.4, kSplashFadingOut, 2, 0.5},    {7.5, kSplashFinished, 2, 0.5},
    };
    for (const Step& step : steps)
    {
        SplashTestScene::SetTime(step.time);
        UpdateSplashScreen();
        EXPECT_EQ(State().state, step.state) << step.time;
        EXPECT_EQ(State().logoIndex, step.logoIndex) << step.time;
        EXPECT_DOUBLE_EQ(State().phaseDuration, step.phaseDuration) << step.time;
        EXPECT_EQ(IsSplashFadingOutOrDone(), step.state >= kSplashFadingOut) << step.time;
    }
    EXPECT_TRUE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, WithoutLogosTheEngineLogoShowsAloneCentredOrOnlyTheBackgroundShows)
{
    scene.Splash().m_SplashScreenAnimation = 0; // no zoom
    BeginSplashScreen();
    EXPECT_FALSE(State().showEngineLogoBelow);
    EXPECT_DOUBLE_EQ(State().phaseDuration, 2.0);
    DrawAt(1.0);
    ASSERT_EQ(device.quads.size(), 2u); // the background, then the engine logo
    EXPECT_EQ(Textures(), (std::vector<std::string>{"null", "engine logo texture"}));
    // Centred in the whole logo area (125, 0, 750 x 500) scaled by 0.8, fitted to aspect 2.
    const Rectf logo = QuadRect(device.quads[1]);
    EXPECT_NEAR(logo.x, 200.0f, 0.01f);
    EXPECT_NEAR(logo.y, 100.0f, 0.01f);
    EXPECT_NEAR(logo.width, 600.0f, 0.01f);
    EXPECT_NEAR(logo.height, 300.0f, 0.01f);
    // The engine sprite's texels (8, 4, 40, 20) of its 64 x 32 texture.
    EXPECT_FLOAT_EQ(device.quads[1].uv[0][0], 0.125f);
    EXPECT_FLOAT_EQ(device.quads[1].uv[2][1], 0.75f);
    SplashTestScene::SetTime(2.0);
    UpdateSplashScreen();
    EXPECT_EQ(State().state, kSplashFadingOut);

    ResetSplashScreenForTests();
    scene.Splash().m_ShowNimboSplashLogo = false;
    BeginSplashScreen();
    DrawAt(2.0);
    EXPECT_EQ(State().state, kSplashFadingOut) << "nothing to show: the first update fades out";
    EXPECT_EQ(device.quads.size(), 1u);
}

TEST_F(SplashScreenTest, TheEngineLogoBelowTheProjectsLogosUnlessItIsOneOfThem)
{
    scene.AddLogo("project", 3.0f);
    BeginSplashScreen();
    DrawAt(1.5);
    EXPECT_EQ(Textures(), (std::vector<std::string>{"null", "project", "engine logo texture"}));
    // The project's logo in the upper three quarters, the engine's in the strip below it.
    EXPECT_GT(QuadRect(device.quads[1]).y, QuadRect(device.quads[2]).y);
    EXPECT_NEAR(QuadRect(device.quads[2]).height, 50.0f, 0.01f);

    ResetSplashScreenForTests();
    scene.Splash().m_SplashScreenLogos.clear();
    scene.AddEngineLogo(3.0f);
    scene.AddLogo("project", 3.0f);
    host::GetStandInCalls().calls.clear();
    BeginSplashScreen();
    EXPECT_FALSE(State().showEngineLogoBelow);
    EXPECT_DOUBLE_EQ(State().phaseDuration, 3.0);
    DrawAt(3.0); // half way through its phase, which began at 1.5
    EXPECT_EQ(Textures(), (std::vector<std::string>{"null", "engine logo texture"}));
}

TEST_F(SplashScreenTest, AMissingEngineLogoMovesOnAtTheFirstUpdate)
{
    scene.resources.engineLogo = nullptr;
    scene.AddLogo("a", 3.0f);
    scene.AddLogo("b", 3.0f);
    BeginSplashScreen();
    EXPECT_DOUBLE_EQ(State().phaseDuration, 0.0);
    UpdateSplashScreen();
    EXPECT_EQ(State().state, kSplashShowingLogos);
    EXPECT_EQ(State().logoIndex, 1);

    ResetSplashScreenForTests();
    scene.Splash().m_SplashScreenLogos.clear();
    BeginSplashScreen();
    UpdateSplashScreen();
    EXPECT_EQ(State().state, kSplashFadingOut);
}

TEST_F(SplashScreenTest, TheBackgroundColourIsDarkenedOrLightenedTowardsTheLogoStyle)
{
    struct Case
    {
        int style;
        ColorRGBAf color;
        ColorRGBAf drawn;
    };
    const float m = 1.0f - 0.5f / 0.9f;
    const float l = 1.0f - 0.5f / 0.8f;
    const Case cases[] = {
        {1, ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f), ColorRGBAf(0.9f * (1 - m), 0.9f * (1 - m), 0.9f * (1 - m), 1.0f)},
        {0, ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f), ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f)},
        {0, ColorRGBAf(0.2f, 0.6f, 0.6f, 0.5f),
         ColorRGBAf(0.2f * (1 - l) + l, 0.6f * (1 - l) + l, 0.6f * (1 - l) + l, 0.5f * (1 - l) + l)},
        {1, ColorRGBAf(0.4f, 0.3f, 0.2f, 1.0f), ColorRGBAf(0.4f, 0.3f, 0.2f, 1.0f)},
    };
    scene.Splash().m_SplashScreenOverlayOpacity = 1.0f;
    for (const Case& c : cases)
    {
        ResetSplashScreenForTests();
        scene.Splash().m_SplashScreenLogoStyle = c.style;
        scene.Splash().m_SplashScreenBackgroundColor = c.color;
        BeginSplashScreen();
        DrawAt(0.5);
        ASSERT_FALSE(device.quads.empty());
        const ColorRGBAf drawn = device.quads[0].color; // halved for the GUI texture shader
        EXPECT_NEAR(drawn.r, c.drawn.r * 0.5f, 1e-5f) << c.style;
        EXPECT_NEAR(drawn.g, c.drawn.g * 0.5f, 1e-5f) << c.style;
        EXPECT_NEAR(drawn.b, c.drawn.b * 0.5f, 1e-5f) << c.style;
        EXPECT_NEAR(drawn.a, c.drawn.a * 0.5f, 1e-5f) << c.style;
    }
    // The clear uses the colour as it is set.
    const std::vector<RecordingGfxDevice::Call> clears = device.CallsOf("Clear");
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(clears.back().arguments, "7, ?, 1, 0");
}

TEST_F(SplashScreenTest, ALogoZoomsAndFadesInItsArea)
{
    const Rectf area(0.0f, 0.0f, 1000.0f, 500.0f);
    const SplashLogoPlacement start = PlaceSplashLogo(area, 2.0f, true, 0.6f, 10.0, 10.0, 12.0);
    const float s = 0.8f / (2.0f * 0.03f + 1.0f);
    EXPECT_NEAR(start.rect.width, 1000.0f * s, 0.01f);
    EXPECT_NEAR(start.rect.width, 754.7f, 0.05f);
    EXPECT_NEAR(start.rect.height, 377.4f, 0.05f);
    EXPECT_NEAR(start.rect.x, (1000.0f - start.rect.width) / 2, 0.01f);
    EXPECT_EQ(start.alpha, 0.0f);
    // Half way the fade is 1 / 0.8 capped at 1; 0.4 s before the end it is half.
    EXPECT_EQ(PlaceSplashLogo(area, 2.0f, true, 0.6f, 11.0, 10.0, 12.0).alpha, 1.0f);
    EXPECT_NEAR(PlaceSplashLogo(area, 2.0f, true, 0.6f, 11.6, 10.0, 12.0).alpha, 0.5f, 1e-5f);
    // A tall logo keeps the box's height.
    const SplashLogoPlacement tall = PlaceSplashLogo(area, 0.5f, false, 0.6f, 11.0, 10.0, 12.0);
    EXPECT_NEAR(tall.rect.height, 400.0f, 0.01f);
    EXPECT_NEAR(tall.rect.width, 200.0f, 0.01f);
}

TEST_F(SplashScreenTest, EveryQuadUsesTheGuiTextureMaterialAndTheFrameIsPresentedWithTheStateRestored)
{
    scene.AddLogo("project", 3.0f);
    device.srgb = true;
    BeginSplashScreen();
    DrawAt(1.0);
    DrawAt(1.2, false);
    Material* material = FindSplashMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetHideFlags(), 61u);
    EXPECT_EQ(device.CountOf("SetShadersMainThread"), 6u); // its pass before each of 3 quads, 2 frames
    EXPECT_EQ(device.CountOf("Clear"), 1u);
    EXPECT_EQ(device.CountOf("BeginFrame"), 2u);
    EXPECT_EQ(device.CountOf("EndFrame"), 2u);
    EXPECT_EQ(device.CountOf("PresentFrame"), 2u);
    // Gamma colour space: no sRGB write while presenting, then the earlier state.
    const std::vector<RecordingGfxDevice::Call> srgb = device.CallsOf("SetSRGBWrite");
    ASSERT_EQ(srgb.size(), 4u);
    EXPECT_EQ(srgb[0].arguments, "false");
    EXPECT_EQ(srgb[1].arguments, "true");
    EXPECT_TRUE(device.srgb);
    EXPECT_FALSE(device.GetInvertProjectionMatrix());
    // The frame's matrices are back: the last projection set is the one before the splash.
    const std::vector<RecordingGfxDevice::Call> calls2 = device.Calls();
    const auto present = std::find_if(calls2.rbegin(), calls2.rend(), [](const auto& c) { return c.name == "PresentFrame"; });
    const auto restore =
        std::find_if(calls2.rbegin(), calls2.rend(), [](const auto& c) { return c.name == "SetProjectionMatrix"; });
    EXPECT_LT(restore, present) << "the matrices are restored after the present";

    // The fade-out halves the background at a quarter second and ends at half a second.
    StartSplashFadeOut();
    DrawAt(1.45);
    ASSERT_EQ(device.quads.size(), 1u);
    EXPECT_NEAR(device.quads[0].color.a, 0.5f * 0.5f, 1e-5f);
    SplashTestScene::SetTime(1.8);
    EXPECT_TRUE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, ALostDeviceOrAnActiveVrDeviceSkipsTheFrameAndTheFinishedTestFollowsTheSettings)
{
    device.FailOperation("IsValidState");
    BeginSplashScreen();
    DrawAt(0.5);
    EXPECT_EQ(device.CountOf("HandleInvalidState"), 1u);
    EXPECT_EQ(device.CountOf("PresentFrame"), 0u);
    EXPECT_TRUE(device.quads.empty());
    device.FailOperation("IsValidState", false);

    // An active VR device shows the splash itself: nothing is drawn or updated here.
    struct ActiveVRDevice : VRDevice
    {
        bool GetActive() const override { return true; }
    } vr;
    SetVRDevice(&vr);
    device.ClearCalls();
    DrawAt(5.0);
    SetVRDevice(nullptr);
    EXPECT_EQ(device.Calls().size(), 0u);
    EXPECT_EQ(State().state, kSplashShowingLogos);

    ResetSplashScreenForTests();
    EXPECT_FALSE(IsSplashScreenFinished()) << "the splash is on and has not run";
    scene.Splash().m_ShowNimboSplashScreen = false;
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_FALSE(ShouldShowSplash());
}
} // namespace
