// The display records on the host's recording display scene: order, limits, activation, the
// parameters of a display's window and the mouse position across displays.
#include "Platform/Windows/ScreenTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

namespace
{
class Displays : public ScreenTest
{
};

TEST_F(Displays, PrimaryIsFirstAndTheOthersFollowByLeft)
{
    // Listed out of order on purpose. Lower and Right share left 1920, so only their tops, -800
    // and 0, put Lower first.
    scene.displays.displays = {MakeDisplay("Right", 1920, 0, 1280, 1024), MakeDisplay("Primary", 0, 0, 1920, 1080),
                               MakeDisplay("Left", -1600, 200, 1600, 900), MakeDisplay("Lower", 1920, -800, 800, 600)};
    ASSERT_TRUE(InitDisplays());
    ASSERT_EQ(GetDisplayCount(), 4);
    const char* order[] = {"Primary", "Left", "Lower", "Right"};
    for (int i = 0; i < 4; ++i)
    {
        const DisplayInfo* display = GetDisplayInfo(i);
        EXPECT_STREQ(display->deviceName, order[i]);
        EXPECT_EQ(display->displayIndex, i);
        EXPECT_EQ(display->deviceDisplayIndex, i);
        EXPECT_EQ(display->primary, i == 0);
        EXPECT_EQ(display->active, i == 0);
        EXPECT_TRUE(display->hasMonitor);
    }
    EXPECT_EQ(GetDisplayInfo(1)->nativeWidth, 1600);
    EXPECT_EQ(GetDisplayInfo(1)->windowY, 200);
    // 4 is the first index past the end.
    EXPECT_EQ(GetDisplayInfo(4), nullptr);
    // The origin mixes two monitors: the left edge comes from Left, the top edge from Lower.
    EXPECT_EQ(GetDisplaysOrigin().x, -1600);
    EXPECT_EQ(GetDisplaysOrigin().y, -800);
    EXPECT_EQ(GetMainDisplayIndex(), 0);
    EXPECT_TRUE(IsDisplayActive(0));
    EXPECT_FALSE(IsDisplayActive(1));
    // 9 lies beyond the table's eight slots as well as beyond the count.
    EXPECT_FALSE(IsDisplayActive(9));
}

TEST_F(Displays, NamesAreCutAndAtMostEightRecordsAreKept)
{
    // Forty characters exceed the 32 byte name field, which keeps 31 and the terminator. Ten
    // displays exceed the eight records.
    for (int i = 0; i < 10; ++i)
        scene.displays.displays.push_back(
            MakeDisplay(std::string(40, static_cast<char>('a' + i)), i * 1000, 0, 1000, 800));
    // Leaves nine usable adapters, a, b and d to j; the limit of eight then drops j.
    scene.displays.displays[2].attachedToDesktop = false;
    InitDisplays();
    ASSERT_EQ(GetDisplayCount(), 8);
    EXPECT_EQ(std::strlen(GetDisplayInfo(0)->deviceName), 31u);
    EXPECT_EQ(GetDisplayInfo(2)->deviceName[0], 'd'); // the detached adapter has no record
}

TEST_F(Displays, ActivationOfASecondaryDisplay)
{
    // NoMonitor's left of 3200 never reaches its record, because only the monitor pass copies
    // positions.
    scene.displays.displays = {MakeDisplay("NoMonitor", 3200, 0, 800, 600), MakeDisplay("Right", 1920, 0, 1280, 1024),
                               MakeDisplay("Primary", 0, 0, 1920, 1080)};
    scene.displays.displays[0].hasMonitor = false;
    UseDevice(kGfxRendererNull);
    MakeScreen();
    // Without a monitor the adapter reads (0, 0) and sorts before the others, but is not the primary.
    ASSERT_STREQ(GetDisplayInfo(0)->deviceName, "Primary");
    // NoMonitor and Primary tie at (0, 0), so the stable sort leaves NoMonitor first until the
    // primary is swapped to the front.
    ASSERT_STREQ(GetDisplayInfo(1)->deviceName, "NoMonitor");
    ASSERT_STREQ(GetDisplayInfo(2)->deviceName, "Right");
    EXPECT_FALSE(GetDisplayInfo(1)->hasMonitor);
    // Three refusals: no monitor, an index equal to the count, and a negative index. None reaches
    // the device, which is why the attempt count below is 1 after the first real activation.
    EXPECT_FALSE(ActivateDisplay(1, 0, 0, 60));
    EXPECT_FALSE(ActivateDisplay(3, 0, 0, 60));
    EXPECT_FALSE(ActivateDisplay(-1, 0, 0, 60));

    Record();
    // A size of 0x0 keeps the monitor's own 1280x1024.
    EXPECT_TRUE(ActivateDisplay(2, 0, 0, 60));
    EXPECT_EQ(GetDisplayInfo(2)->renderingWidth, 1280);
    EXPECT_EQ(GetDisplayInfo(2)->renderingHeight, 1024);
    EXPECT_EQ(GetDisplayInfo(2)->refreshRate, 60);
    EXPECT_TRUE(GetDisplayInfo(2)->active);
    EXPECT_TRUE(GetScreenManagerWin().IsMultiDisplayReady());
    EXPECT_EQ(GetDisplayActivationAttempts(), 1);
    EXPECT_EQ(CallsNamed({"Device::AcquireThreadOwnership", "Device::ActivateDisplay", "Device::ReleaseThreadOwnership"}),
              (std::vector<std::string>{"Device::AcquireThreadOwnership", "Device::ReleaseThreadOwnership",
                                        "Device::ActivateDisplay 2"}));
    EXPECT_TRUE(AreSecondaryDisplaysActivated());

    device->activateAnswer = false;
    // The device refuses, yet the capped size stays: 4000 is cut to 1280 and 500 is taken as
    // asked. The display loses its active state, and the refusal counts as the second attempt.
    EXPECT_FALSE(ActivateDisplay(2, 4000, 500, 60));
    EXPECT_EQ(GetDisplayInfo(2)->renderingWidth, 1280);
    EXPECT_EQ(GetDisplayInfo(2)->renderingHeight, 500);
    EXPECT_FALSE(GetDisplayInfo(2)->active);
    EXPECT_EQ(GetDisplayActivationAttempts(), 2);
}

TEST_F(Displays, OpenGLCoreRefusesASecondDisplay)
{
    scene.displays.displays = {MakeDisplay("Primary", 0, 0, 1920, 1080), MakeDisplay("Right", 1920, 0, 1280, 1024)};
    UseDevice(kGfxRendererOpenGLCore);
    MakeScreen();
    LogCapture log;
    // The monitor exists and the index is valid, so the renderer type alone causes the refusal.
    EXPECT_FALSE(ActivateDisplay(1, 0, 0, 60));
    EXPECT_EQ(log.CountContaining("Multidisplay mode is not supported via OpenGL core on Windows."), 1u);
    EXPECT_FALSE(GetDisplayInfo(1)->active);
}

TEST_F(Displays, SetDisplayParamsAnswersWhetherTheWindowMoved)
{
    scene.displays.displays = {MakeDisplay("Primary", 0, 0, 1920, 1080), MakeDisplay("Right", 1920, 0, 1280, 1024)};
    MakeScreen();
    EXPECT_FALSE(SetDisplayParams(5, 100, 100, 0, 0));
    EXPECT_FALSE(SetDisplayParams(1, 100, 100, 0, 0)); // no window yet
    // Set by hand, since no activation has given display 1 a window.
    GetDisplayInfo(1)->window = window;
    // The width is capped at 1280, and the offsets add to the display's corner: 1920 + 10 and 0 +
    // 20.
    EXPECT_TRUE(SetDisplayParams(1, 5000, 600, 10, 20));
    EXPECT_EQ(GetDisplayInfo(1)->renderingWidth, 1280);
    EXPECT_EQ(GetDisplayInfo(1)->renderingHeight, 600);
    EXPECT_EQ(GetDisplayInfo(1)->windowX, 1930);
    EXPECT_EQ(GetDisplayInfo(1)->windowY, 20);
    // Makes the window call report failure, so the values of the previous call have to survive:
    // 640 is not stored and windowX stays 1930.
    host::GetStandInCalls().flipped = {"SetWindowPos"};
    EXPECT_FALSE(SetDisplayParams(1, 640, 0, 0, 0));
    EXPECT_EQ(GetDisplayInfo(1)->renderingWidth, 1280);
    EXPECT_EQ(GetDisplayInfo(1)->windowX, 1930);
}

TEST_F(Displays, RelativeMouseAtFindsTheActiveDisplay)
{
    scene.displays.displays = {MakeDisplay("Primary", 0, 0, 1920, 1080), MakeDisplay("Right", 1920, 0, 1280, 1024)};
    InitDisplays();
    // Marked directly, so the test needs no graphics device.
    GetDisplayInfo(1)->active = true;
    int x = -7, y = -7;
    // Display 0 covers y from 0 to 1079, so its relative coordinates equal the ones passed in.
    EXPECT_EQ(RelativeMouseAt(100, 200, x, y), 0);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    // Display 1's bottom is 1080 - 0; it covers y from 56 to 1079.
    EXPECT_EQ(RelativeMouseAt(2000, 100, x, y), 1);
    // 2000 - 1920 is 80, and 100 - 56 is 44.
    EXPECT_EQ(x, 80);
    EXPECT_EQ(y, 44);
    // The value -7 shows whether the outputs were written: y 10 lies below display 1's range, so
    // the 0 returned is a miss, not a hit on display 0.
    x = y = -7;
    EXPECT_EQ(RelativeMouseAt(2000, 10, x, y), 0);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
    // 9000 is past the right edge of display 1 at 3200.
    EXPECT_EQ(RelativeMouseAt(9000, 100, x, y), 0);
    EXPECT_EQ(x, -7);
}

TEST_F(Displays, RecreateDisplayListPassesEveryIndex)
{
    scene.displays.displays = {MakeDisplay("A", 0, 0, 800, 600), MakeDisplay("B", 800, 0, 800, 600),
                               MakeDisplay("C", 1600, 0, 800, 600)};
    InitDisplays();
    // Static because only a lambda without captures converts to the plain function pointer the
    // setter takes.
    static std::vector<int> s_Indices;
    s_Indices.clear();
    const RecreateDisplayListCall previous =
        SetRecreateDisplayListCall([](const std::vector<int>& indices) { s_Indices = indices; });
    RecreateDisplayList();
    // Puts the real call back before the last call below uses it.
    SetRecreateDisplayListCall(previous);
    EXPECT_EQ(s_Indices, (std::vector<int>{0, 1, 2}));
    // Without a managed runtime the real call finds no method and does nothing.
    RecreateDisplayList();
}
} // namespace
