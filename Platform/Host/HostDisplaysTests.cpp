// The host's displays on SDL's dummy video driver: one record per display with its bounds,
// current mode and mode list, mode tests against that list, and the cursor's show counter.
#include "Platform/Host/HostDisplays.h"
#include "Platform/Host/HostWindows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Selects the dummy drivers before each test body, because SDL reads these variables when a
// subsystem starts; setting them after video is up would not change the driver.
class HostDisplays : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};

TEST_F(HostDisplays, SdlDisplaysAreRecordsWithTheirModes)
{
    // Enumerate has to come first: it starts video, which the SDL count below depends on.
    const std::vector<host::DisplayRecord> displays = host::GetDisplays().Enumerate();
    ASSERT_EQ(static_cast<int>(displays.size()), SDL_GetNumVideoDisplays());
    ASSERT_FALSE(displays.empty());
    const host::DisplayRecord& first = displays[0];
    EXPECT_FALSE(first.name.empty());
    EXPECT_EQ(first.bounds.left, 0);
    EXPECT_EQ(first.bounds.top, 0);
    EXPECT_EQ(first.bounds.right - first.bounds.left, first.current.width);
    EXPECT_EQ(first.bounds.bottom - first.bounds.top, first.current.height);
    EXPECT_GT(first.current.bitsPerPixel, 0);
    EXPECT_GE(first.current.refreshRate, 0);
    EXPECT_GT(first.dpi, 0.0f);
    ASSERT_FALSE(first.modes.empty());

    EXPECT_TRUE(host::GetDisplays().TestMode(0, first.modes[0]));
    // The refresh rate of 0 matches any rate, so the size alone causes the refusal. The next check
    // uses the index one past the last display.
    EXPECT_FALSE(host::GetDisplays().TestMode(0, host::DisplayModeRecord{123, 45, 0, 32}));
    EXPECT_FALSE(host::GetDisplays().TestMode(static_cast<int>(displays.size()), first.modes[0]));

    const RECT all = host::VirtualScreen(displays);
    EXPECT_EQ(all.right - all.left >= first.current.width, true);
}

TEST_F(HostDisplays, VirtualScreenIsTheUnionOfTheBounds)
{
    std::vector<host::DisplayRecord> displays(2);
    displays[0].bounds = RECT{0, 0, 1920, 1080};
    // Lies left of and above the first display, so the union takes left and top from here and
    // right and bottom from the other, 3200 by 1280 in all.
    displays[1].bounds = RECT{-1280, -200, 0, 824};
    const RECT all = host::VirtualScreen(displays);
    EXPECT_EQ(all.left, -1280);
    EXPECT_EQ(all.top, -200);
    EXPECT_EQ(all.right, 1920);
    EXPECT_EQ(all.bottom, 1080);
    const RECT none = host::VirtualScreen({});
    EXPECT_EQ(none.right, 0);
}

// Relies on the process-wide counter starting at 0; the two hides and two shows balance, which
// leaves it at 0 again.
TEST_F(HostDisplays, ShowCursorKeepsTheSystemsCounter)
{
    host::Cursor& cursor = host::GetCursor();
    EXPECT_EQ(cursor.ShowCursor(false), -1);
    EXPECT_EQ(cursor.ShowCursor(false), -2);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // One show after two hides only reaches -1, so the cursor must still be off.
    EXPECT_EQ(cursor.ShowCursor(true), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(cursor.ShowCursor(true), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_TRUE(cursor.ClipCursor(nullptr, nullptr));
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}
} // namespace
