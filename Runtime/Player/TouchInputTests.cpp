// Touch tracking driven as the platform layer drives it: contact reports at message time, the
// quick-tap merge before the player loop, what scripts read during it, and the frame advance
// after it.
#include "Runtime/Player/TouchInput.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Each test builds its tracker with this value, except that the tap table also passes 0 to cover a
// display without a dpi.
constexpr float kDpi = 96.0f;
// 96 x 0.4 x 0.3937009871: about 15.12 pixels.
constexpr float kRadius96 = 96.0f * 0.4f * 0.3937009871f;

// Reports carry millisecond stamps, as the platform's touch messages do.
struct Feed
{
    // Held by reference, so the tracker has to outlive the feed; the tests declare it first.
    TouchInput& touches;
    // The id is the platform's contact id, which is separate from the small finger id scripts see:
    // contact 7 can show as finger 0. The last argument, 1000 ticks per second, is what makes the
    // stamp milliseconds.
    void Down(int id, float x, float y, int64_t ms) { touches.AddTouch(id, x, y, kTouchBegan, ms, 1000); }
    void Move(int id, float x, float y, int64_t ms) { touches.AddTouch(id, x, y, kTouchMoved, ms, 1000); }
    void Up(int id, float x, float y, int64_t ms) { touches.AddTouch(id, x, y, kTouchEnded, ms, 1000); }
    void Cancel(int id, float x, float y, int64_t ms)
    {
        touches.AddTouch(id, x, y, kTouchCanceled, ms, 1000);
    }
};

// What scripts see in the current frame, after the per-frame merge.
std::vector<Touch> Visible(TouchInput& touches)
{
    // The merge runs first because a quick second tap sits in a slot of its own until then.
    // Calling this helper therefore changes the tracker and is not a plain read.
    touches.MergeQuickTaps();
    std::vector<Touch> visible;
    Touch touch;
    // GetTouch counts over the touches shown, not over raw slots, and returns false past the last
    // one, which ends the loop.
    for (int i = 0; touches.GetTouch(i, touch); ++i)
        visible.push_back(touch);
    // The count and the walk by index have to agree, since scripts loop up to the count.
    EXPECT_EQ(static_cast<int>(visible.size()), touches.GetTouchCount());
    return visible;
}

TEST(TouchInput, ATouchBeganAndEndedInOneFrameShowsBeganThenEndedThenDropsOut)
{
    TouchInput touches(kDpi, false);
    Feed feed{touches};
    feed.Down(7, 100, 200, 1000);
    // The end arrives while the began phase is still to be shown, so it waits in the slot for the
    // next frame. Without that wait a script would never see the touch begin.
    feed.Up(7, 100, 200, 1010);

    std::vector<Touch> frame = Visible(touches);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].phase, kTouchBegan);
    EXPECT_EQ(frame[0].fingerId, 0);
    EXPECT_EQ(frame[0].tapCount, 1);
    EXPECT_EQ(frame[0].kind, 0);
    const float extra[6] = {1, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(frame[0].extra, extra, sizeof(extra)), 0);
    touches.NextFrame();

    frame = Visible(touches);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].phase, kTouchEnded);
    // An ended touch is still listed for its last frame but no longer counts as live.
    EXPECT_EQ(touches.GetLiveTouchCount(), 0);
    touches.NextFrame();

    EXPECT_TRUE(Visible(touches).empty());
    Touch touch;
    EXPECT_FALSE(touches.GetTouch(0, touch));
    // An index below zero is refused just like one past the end.
    EXPECT_FALSE(touches.GetTouch(-1, touch));
}

TEST(TouchInput, ATouchHeldDownIsStationaryWithNoMotionInLaterFrames)
{
    TouchInput touches(kDpi, false);
    Feed feed{touches};
    feed.Down(1, 50, 60, 1000);
    feed.Move(1, 58, 66, 1008);
    std::vector<Touch> frame = Visible(touches);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].phase, kTouchBegan) << "a began touch keeps its phase when it moves";
    // The motion runs from the last report: 58 - 50 and 66 - 60 give (8, 6). The start position
    // stays where the finger went down.
    EXPECT_EQ(frame[0].deltaPosition, Vector2f(8, 6));
    EXPECT_EQ(frame[0].startPosition, Vector2f(50, 60));
    touches.NextFrame();

    // No report arrives in these frames, so the frame advance alone has to clear the motion and
    // keep the touch in view.
    for (int i = 0; i < 3; ++i)
    {
        frame = Visible(touches);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].phase, kTouchStationary);
        EXPECT_EQ(frame[0].deltaPosition, Vector2f(0, 0));
        EXPECT_EQ(frame[0].position, Vector2f(58, 66));
        EXPECT_EQ(touches.GetLiveTouchCount(), 1);
        touches.NextFrame();
    }
}

// The first tap: down at 1000 ms in one frame, up at 1050 ms in the next; the second tap goes
// down gapMs after that end, offset pixels to the right, two frames later.
struct TapCase
{
    float dpi;
    // Counted from the lift at 1050 ms: 200 puts the second tap at 1250, while 500 puts it at
    // 1550, past the 400 ms limit.
    int64_t gapMs;
    float offset;
    int32_t secondTapCount;
};

TEST(TouchInput, ASecondTapInheritsTheTapCountOnlyWhenQuickCloseAndTheDisplayHasADpi)
{
    // The offsets lie half a pixel either side of the radius, about 14.62 and 15.62 pixels. With a
    // dpi of 0 even a tap on the very same spot starts again at 1.
    const TapCase cases[] = {
        {kDpi, 200, 0.0f, 2}, {kDpi, 200, kRadius96 - 0.5f, 2},
        {kDpi, 500, 0.0f, 1}, {kDpi, 200, kRadius96 + 0.5f, 1},
        {0.0f, 200, 0.0f, 1},
    };
    for (const TapCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dpi " << c.dpi << " gap " << c.gapMs << " offset " << c.offset);
        TouchInput touches(c.dpi, false);
        Feed feed{touches};
        feed.Down(3, 300, 300, 1000);
        std::vector<Touch> frame = Visible(touches);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].tapCount, 1);
        touches.NextFrame();
        feed.Up(3, 300, 300, 1050);
        // Two advances take the ended touch out of view, so the single touch found below can only
        // be the second tap.
        touches.NextFrame();
        touches.NextFrame();

        feed.Down(3, 300 + c.offset, 300, 1050 + c.gapMs);
        frame = Visible(touches);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].phase, kTouchBegan);
        EXPECT_EQ(frame[0].tapCount, c.secondTapCount);
        EXPECT_EQ(frame[0].fingerId, 0);
    }
}

TEST(TouchInput, OnlyAMoveOfHalfAPixelMakesAStationaryTouchMovedButEveryMoveIsRecorded)
{
    TouchInput touches(kDpi, false);
    Feed feed{touches};
    feed.Down(1, 10, 10, 1000);
    Visible(touches);
    touches.NextFrame();

    // A step of 0.3 pixels is too short to change the phase, yet position, motion and time (1020 -
    // 1000 = 20 ms) are all updated.
    feed.Move(1, 10.3f, 10, 1020);
    std::vector<Touch> frame = Visible(touches);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].phase, kTouchStationary);
    EXPECT_EQ(frame[0].position, Vector2f(10.3f, 10));
    EXPECT_NEAR(frame[0].deltaPosition.x, 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(frame[0].deltaTime, 0.02f);
    // Going back to 10 makes the next step exactly 0.5. Had this small move not been recorded,
    // that step would be measured from 10.3 and come to only 0.2.
    feed.Move(1, 10, 10, 1030);
    EXPECT_EQ(Visible(touches)[0].phase, kTouchStationary);

    // The limit itself counts as a move. The time is taken from the small move before it: 1060 -
    // 1030 = 30 ms.
    feed.Move(1, 10.5f, 10, 1060);
    frame = Visible(touches);
    EXPECT_EQ(frame[0].phase, kTouchMoved);
    EXPECT_EQ(frame[0].deltaPosition, Vector2f(0.5f, 0));
    EXPECT_FLOAT_EQ(frame[0].deltaTime, 0.03f);
    touches.NextFrame();
    EXPECT_EQ(Visible(touches)[0].phase, kTouchStationary);
}

TEST(TouchInput, TimeStampsOfAnyClockRateBecomeSecondsAndNoRateDropsTheReport)
{
    struct Case
    {
        int64_t ticksPerSecond, first, second;
        float deltaTime;
    };
    // At ten million ticks a second, 5000000 ticks are half a second. The last row shows
    // whole-microsecond rounding: 1000000 / 3 is cut to 333333 per tick, so three ticks make
    // 999999 microseconds, not a full second.
    const Case cases[] = {
        {1000, 1000, 2000, 1.0f},
        {10000000, 10000000, 15000000, 0.5f},
        {3, 3, 6, 0.999999f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ticksPerSecond);
        TouchInput touches(kDpi, false);
        touches.AddTouch(1, 5, 5, kTouchBegan, c.first, c.ticksPerSecond);
        touches.AddTouch(1, 6, 5, kTouchMoved, c.second, c.ticksPerSecond);
        const std::vector<Touch> frame = Visible(touches);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_FLOAT_EQ(frame[0].deltaTime, c.deltaTime);
    }
    // A rate of 0 gives no way to convert the stamp, so even a began report takes no slot.
    TouchInput touches(kDpi, false);
    touches.AddTouch(1, 5, 5, kTouchBegan, 100, 0);
    EXPECT_EQ(touches.GetTouchCount(), 0);
}

TEST(TouchInput, ACancelOfOneTouchCancelsEveryOtherLiveTouchInTheNextFrame)
{
    TouchInput touches(kDpi, false);
    Feed feed{touches};
    feed.Down(1, 10, 10, 1000);
    feed.Down(2, 200, 10, 1000);
    feed.Down(3, 400, 10, 1000);
    Visible(touches);
    touches.NextFrame();

    // The named contact shows its cancel at once. The others keep their phase for this frame and
    // hold a cancel for the next one.
    feed.Cancel(2, 200, 10, 1100);
    std::vector<Touch> frame = Visible(touches);
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(frame[0].phase, kTouchStationary);
    EXPECT_EQ(frame[1].phase, kTouchCanceled);
    EXPECT_EQ(frame[2].phase, kTouchStationary);
    feed.Move(1, 30, 30, 1110);
    EXPECT_EQ(touches.GetSlot(0).position, Vector2f(10, 10)) << "a touch waiting to cancel takes no moves";
    touches.NextFrame();

    // Contact 2 has had its one canceled frame and is gone; the fingers left keep ids 0 and 2,
    // without renumbering.
    frame = Visible(touches);
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0].fingerId, 0);
    EXPECT_EQ(frame[0].phase, kTouchCanceled);
    EXPECT_EQ(frame[1].fingerId, 2);
    EXPECT_EQ(frame[1].phase, kTouchCanceled);
    EXPECT_EQ(touches.GetLiveTouchCount(), 0);
}

TEST(TouchInput, FingerIdsAreReusedLowestFirstOnceAnEndedTouchExpires)
{
    // The first finger lifts at 1050. A contact at 1200 comes 150 ms later, while id 0 is still
    // held, and gets 3; one at 1500 comes 450 ms later, when the slot has expired, and gets 0.
    for (const int64_t newDownMs : {1200, 1500})
    {
        SCOPED_TRACE(newDownMs);
        TouchInput touches(kDpi, false);
        Feed feed{touches};
        feed.Down(11, 10, 10, 1000);
        feed.Down(12, 100, 10, 1000);
        feed.Down(13, 200, 10, 1000);
        Visible(touches);
        touches.NextFrame();
        feed.Up(11, 10, 10, 1050);
        touches.NextFrame();
        touches.NextFrame();

        // Until 0.4 s after its end the lifted touch keeps id 0 for a tap that may follow.
        feed.Down(14, 300, 10, newDownMs);
        const std::vector<Touch> frame = Visible(touches);
        ASSERT_EQ(frame.size(), 3u);
        const bool expired = newDownMs - 1050 > 400;
        int newFingerId = -1;
        for (const Touch& touch : frame)
            if (touch.phase == kTouchBegan)
                newFingerId = touch.fingerId;
        EXPECT_EQ(newFingerId, expired ? 0 : 3);
        // One bit per finger id in use: 0x7 is ids 0 to 2, and 0xF adds id 3 beside the held id 0.
        EXPECT_EQ(touches.GetUsedFingerIds(), expired ? 0x7u : 0xFu);
    }
}

TEST(TouchInput, ContactsBeyondTheTableAndReportsForUnknownContactsAreDropped)
{
    TouchInput touches(kDpi, false);
    Feed feed{touches};
    // One contact more than the table holds. The last has id 132 and x = 32 * 20 = 640, the
    // position looked for below.
    for (int id = 0; id < 33; ++id)
        feed.Down(100 + id, static_cast<float>(id * 20), 10, 1000);
    std::vector<Touch> frame = Visible(touches);
    ASSERT_EQ(frame.size(), 32u);
    EXPECT_EQ(touches.GetUsedFingerIds(), 0xFFFFFFFFu);
    for (const Touch& touch : frame)
        EXPECT_NE(touch.position, Vector2f(640, 10)) << "the 33rd contact has no slot";
    touches.NextFrame();

    // Contact 132 never got a slot and the other two were never down. The cancel matters most: an
    // unknown contact must not set off the cancel of all live touches.
    feed.Move(132, 5, 5, 1100);
    feed.Up(999, 5, 5, 1100);
    feed.Cancel(998, 5, 5, 1100);
    frame = Visible(touches);
    EXPECT_EQ(frame.size(), 32u);
    EXPECT_EQ(touches.GetLiveTouchCount(), 32);
    for (const Touch& touch : frame)
        EXPECT_EQ(touch.phase, kTouchStationary);
}

TEST(TouchInput, ExpiringAFreeSlotIsReportedAndChangesNothing)
{
    TouchInput touches(kDpi, false);
    Feed feed{touches};
    feed.Down(1, 10, 10, 1000);
    LogCapture log;
    // The one touch took slot 0, so slot 5 is free. A free slot rests with both ids at -1 and the
    // phase canceled, and the call has to leave it so.
    touches.ExpireSlot(5);
    EXPECT_EQ(log.CountContaining("Trying to expire empty touch slot!"), 1u);
    EXPECT_EQ(touches.GetUsedFingerIds(), 1u);
    EXPECT_EQ(touches.GetSlot(5).fingerId, -1);
    EXPECT_EQ(touches.GetSlot(5).platformId, -1);
    EXPECT_EQ(touches.GetSlot(5).phase, kTouchCanceled);
    EXPECT_EQ(touches.GetSlot(0).platformId, 1);
    EXPECT_EQ(touches.GetTouchCount(), 1);
}

TEST(TouchInput, WithoutMultiTouchASecondContactIsDroppedWhileTheFirstIsShown)
{
    struct Case
    {
        bool locked;
        bool enable;
    };
    // Two ways to end up with one touch: switched off on an unlocked tracker, or locked, where the
    // request to enable is ignored.
    for (const Case c : {Case{false, false}, Case{true, true}})
    {
        SCOPED_TRACE(c.locked);
        TouchInput touches(kDpi, c.locked);
        touches.SetMultiTouchEnabled(c.enable);
        EXPECT_FALSE(touches.IsMultiTouchEnabled());
        Feed feed{touches};
        feed.Down(1, 10, 10, 1000);
        feed.Down(2, 300, 10, 1000);
        feed.Move(1, 20, 10, 1010);
        std::vector<Touch> frame = Visible(touches);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].position, Vector2f(20, 10));
        touches.NextFrame();

        // Contact 2 was dropped when it went down, so its move finds no slot and cannot take the
        // place of the first.
        feed.Move(2, 310, 10, 1020);
        feed.Up(1, 20, 10, 1030);
        frame = Visible(touches);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].phase, kTouchEnded);
        touches.NextFrame();
        touches.NextFrame();

        // Nothing shown any more: a new contact is taken again.
        feed.Down(2, 310, 10, 1100);
        frame = Visible(touches);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].position, Vector2f(310, 10));
    }
    TouchInput unlocked(kDpi, false);
    unlocked.SetMultiTouchEnabled(false);
    unlocked.SetMultiTouchEnabled(true);
    EXPECT_TRUE(unlocked.IsMultiTouchEnabled());
}

TEST(TouchInput, AQuickSecondTapOfTheSameContactInOneFrameReplacesTheFirst)
{
    TouchInput touches(kDpi, false);
    Feed feed{touches};
    feed.Down(4, 120, 80, 1000);
    feed.Up(4, 120, 80, 1030);
    feed.Down(4, 121, 80, 1060);
    // Before the merge the ended tap and the new one each hold a slot, so scripts would see two
    // touches.
    ASSERT_EQ(touches.GetTouchCount(), 2);

    std::vector<Touch> frame = Visible(touches);
    ASSERT_EQ(frame.size(), 1u);
    // The second tap comes 30 ms after the lift and 1 pixel away, inside both limits, so the count
    // grows to 2. The merge also frees the first slot and hands finger id 0 on, leaving one bit in
    // the id mask.
    EXPECT_EQ(frame[0].tapCount, 2);
    EXPECT_EQ(frame[0].fingerId, 0);
    EXPECT_EQ(frame[0].phase, kTouchBegan);
    EXPECT_EQ(touches.GetUsedFingerIds(), 1u);
    touches.NextFrame();
    EXPECT_EQ(Visible(touches)[0].phase, kTouchStationary);
}
} // namespace
