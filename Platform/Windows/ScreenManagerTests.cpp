// The screen manager base: the pending request, cursor state and resolution search.
#include "Platform/Windows/Screen/ScreenManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A base with a fixed output that records every call reaching the operations it overrides.
class RecordingBase : public ScreenManager
{
public:
    std::vector<std::string> calls;
    int lockMode = 0;
    bool shownCursor = true;

    // The query is const while the log has to grow, hence the const_cast. Logging reads as well as
    // switches lets a test show that a complete request asks for nothing.
    int GetWidth() const override
    {
        const_cast<RecordingBase*>(this)->calls.push_back("GetWidth");
        return 640;
    }
    int GetHeight() const override
    {
        const_cast<RecordingBase*>(this)->calls.push_back("GetHeight");
        return 480;
    }
    // The rate of 75 differs from the 60 and 50 that the tests request, so a 75 in a logged switch
    // can only come from this answer.
    Resolution GetCurrentResolution() override
    {
        calls.push_back("GetCurrentResolution");
        return Resolution{640, 480, 75};
    }
    // std::to_string promotes the bool to int, so full screen reads as 1 and windowed as 0 in the
    // expected strings.
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override
    {
        calls.push_back("SetResolutionImmediate " + std::to_string(width) + " " + std::to_string(height) + " " +
                        std::to_string(fullscreen) + " " + std::to_string(refreshRate));
        return true;
    }
    int GetLockCursor() const override { return lockMode; }
    void SetLockCursor(int mode) override { lockMode = mode; }
    void SetShowCursor(bool show) override { shownCursor = show; }
};

TEST(ScreenManagerBase, UpdateWithoutARequestCallsNothing)
{
    RecordingBase screen;
    EXPECT_FALSE(screen.Update());
    EXPECT_TRUE(screen.calls.empty());
}

TEST(ScreenManagerBase, UpdateFillsWhatTheRequestLeavesOutFromTheCurrentState)
{
    RecordingBase screen;
    screen.RequestFullscreen(true);
    EXPECT_TRUE(screen.Update());
    // Only the last entry is compared, because filling in the missing size and rate logs the
    // getters first.
    EXPECT_EQ(screen.calls.back(), "SetResolutionImmediate 640 480 1 75");
    screen.calls.clear();
    EXPECT_FALSE(screen.Update()); // the request is gone

    screen.RequestResolution(800, 600, false, 60);
    EXPECT_TRUE(screen.Update());
    // The whole log is compared here: a request that names all four values is passed on without a
    // single query.
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"SetResolutionImmediate 800 600 0 60"}));
}

TEST(ScreenManagerBase, RefreshRequestsTheCurrentStateUnlessSomethingIsPending)
{
    RecordingBase screen;
    EXPECT_EQ(screen.GetPendingOrCurrentRefreshRate(), 75);
    screen.RequestResolutionRefresh();
    EXPECT_TRUE(screen.Update());
    EXPECT_EQ(screen.calls.back(), "SetResolutionImmediate 640 480 0 75");

    // A refresh must not overwrite a waiting request: 1024x768 at 50 Hz survives it, and the
    // pending rate is reported instead of the current 75.
    screen.RequestResolution(1024, 768, true, 50);
    screen.RequestResolutionRefresh();
    EXPECT_EQ(screen.GetPendingOrCurrentRefreshRate(), 50);
    EXPECT_TRUE(screen.Update());
    EXPECT_EQ(screen.calls.back(), "SetResolutionImmediate 1024 768 1 50");
}

TEST(ScreenManagerBase, SetFullscreenSwitchesAtOnceOnlyOnAChange)
{
    RecordingBase screen;
    // A new base counts as windowed, so this is no change and not even a getter runs.
    screen.SetFullscreen(false);
    EXPECT_TRUE(screen.calls.empty());
    screen.SetFullscreen(true);
    EXPECT_EQ(screen.calls.back(), "SetResolutionImmediate 640 480 1 75");
}

TEST(ScreenManagerBase, ForbiddingTheCursorLockUnlocksAtOnce)
{
    RecordingBase screen;
    screen.lockMode = 1;
    screen.SetAllowCursorLock(false);
    EXPECT_EQ(screen.lockMode, 0);
    EXPECT_FALSE(screen.GetAllowCursorLock());
    // Allowing the lock again only lifts the ban; the mode found at that time stays as it is.
    screen.lockMode = 2;
    screen.SetAllowCursorLock(true);
    EXPECT_EQ(screen.lockMode, 2);
}

TEST(ScreenManagerBase, CursorInsideWindowReappliesVisibilityAndKeepsTheRequest)
{
    RecordingBase screen;
    screen.lockMode = 1;
    // Moving the cursor in or out goes through SetShowCursor again. The override writes only
    // shownCursor, so the wish that GetShowCursor returns stays true.
    screen.SetCursorInsideWindow(true);
    EXPECT_TRUE(screen.IsCursorInsideWindow());
    EXPECT_FALSE(screen.shownCursor); // a locked cursor is hidden
    EXPECT_TRUE(screen.GetShowCursor());
    screen.lockMode = 2;
    screen.SetCursorInsideWindow(false);
    EXPECT_TRUE(screen.shownCursor);
}

TEST(ScreenManagerBase, OrientationsAndDefaults)
{
    RecordingBase screen;
    EXPECT_EQ(screen.GetScreenOrientation(), 1);
    // Orientations are bits: 1 | 8 sets two of them, and taking 1 away leaves 8.
    screen.SetAllowedOrientation(1 | 8, true);
    screen.SetAllowedOrientation(1, false);
    EXPECT_EQ(screen.GetAllowedOrientations(), 8);
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    EXPECT_TRUE(screen.HasFocus());
    EXPECT_TRUE(screen.GetResolutions(0).empty());
}

TEST(FindNearestResolution, FirstEntryWithTheSmallestDistance)
{
    int width = -1, height = -1;
    // The second mode is off by 24 and 68, the first by 200 and 100, so index 1 wins in both
    // directions.
    const std::vector<Resolution> modes = {{800, 600, 60}, {1024, 768, 60}};
    EXPECT_EQ(FindNearestResolution(modes, 1000, 700, width, height), 1);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    // Each entry is 50 off in width and in height. The first index wins the tie, and the refresh
    // rate plays no part.
    const std::vector<Resolution> tie = {{800, 600, 60}, {800, 600, 75}, {900, 500, 60}};
    EXPECT_EQ(FindNearestResolution(tie, 850, 550, width, height), 0);
    // An empty list gives -1 and also writes 0 to both outputs, over what the earlier searches
    // left there.
    EXPECT_EQ(FindNearestResolution({}, 1000, 700, width, height), -1);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}
} // namespace
