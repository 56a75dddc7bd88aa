/*
 * Drives legacy animation states through Update with hand-picked global times and checks the time,
 * wrapped time, weight, events and flags that result. The fixture owns the component, the clips
 * and most of the states. Events fired during an advance land in the static RecordedEvents, whose
 * Take hands them over and leaves the record empty, and whose action lets a test change the state
 * from inside an event. WrapTime is checked on its own, without a component. The last test swaps
 * callbacks of the global scripting runtime for recording ones and restores them before it
 * asserts.
 */
#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
class AnimationStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Component = static_cast<Animation*>(
            Object::Produce(TypeOf<Animation>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    }
    // Order matters: a state is linked into its clip's list of states, so the states go first and
    // unlink while their clips are still alive.
    void TearDown() override
    {
        m_States.clear();
        // A test that destroys a clip itself sets the clip's slot to null, and the null check
        // keeps that clip from being destroyed a second time here.
        for (AnimationClip* clip : m_Clips)
            if (clip != nullptr)
                DestroyObjectChecked(clip, true);
        DestroyObjectChecked(m_Component, true);
    }
    // The returned clip belongs to the fixture, which destroys it in TearDown. Events are given by
    // their times in seconds.
    AnimationClip* Clip(float start, float stop, const std::vector<float>& events = {})
    {
        m_Clips.push_back(MakeRangeClip("Clip", start, stop, events));
        return m_Clips.back();
    }
    // A playing state of weight 1 whose last advance was at time 0.
    AnimationState& Playing(AnimationClip* clip, int32_t wrapMode)
    {
        // The states are held by pointer so that a reference handed out earlier stays valid when a
        // later call makes the vector grow; some tests keep two states at once.
        m_States.push_back(std::make_unique<AnimationState>());
        AnimationState& state = *m_States.back();
        state.Init("State", clip, 0.0, wrapMode, false);
        // Init leaves the state disabled, so it has to be enabled here before an advance can play
        // it.
        state.SetEnabled(true);
        state.SetWeight(1.0f, false);
        return state;
    }

    LegacyAnimationSeams m_Seams;
    Animation* m_Component = nullptr;
    std::vector<AnimationClip*> m_Clips;
    std::vector<std::unique_ptr<AnimationState>> m_States;
};

TEST_F(AnimationStateTest, InitStartsDisabledWithTheCursorToBeSought)
{
    // The range starts at 1 rather than 0, so the checks below can tell the start of the range
    // from time 0 and the length from the span.
    AnimationClip* clip = Clip(1.0f, 3.0f, {2.0f});
    AnimationState state;
    state.Init("Walk", clip, 4.5, kWrapOnce, true);
    EXPECT_EQ(state.GetName(), "Walk");
    // The whole flag word is compared, so a state that came out of Init enabled would fail here.
    // The events flag comes from the clip's one event, the clone flag from the last argument.
    EXPECT_EQ(state.GetFlags(), uint32_t(AnimationState::kStateIsClone | AnimationState::kStateClipHasEvents |
                                         AnimationState::kCursorReseek));
    EXPECT_EQ(state.GetDirtyFlags(), 3);
    EXPECT_EQ(state.GetEventIndex(), -1);
    EXPECT_EQ(state.GetLastGlobalTime(), 4.5);
    EXPECT_EQ(state.GetWrappedTime(), 1.0f); // time 0 clamped to the range's start
    EXPECT_EQ(state.GetStopTime(), 3.0f);
    // The length is the end of the range measured from 0, not the span: the range 1 to 3 gives 3,
    // not 2.
    EXPECT_EQ(state.GetLength(), 3.0f);
    // A looping state has no end to reach, so its stop time is infinite, with the sign of the
    // direction of play.
    state.SetWrapMode(kWrapLoop);
    EXPECT_EQ(state.GetStopTime(), std::numeric_limits<float>::infinity());
    state.SetSpeed(-1.0f);
    EXPECT_EQ(state.GetStopTime(), -std::numeric_limits<float>::infinity());
}

TEST(AnimationStateWrap, WrapTimeFollowsEachMode)
{
    // The range is 0 to 2 for each case. Loop adds or takes off whole spans: 2.5 gives 0.5 and
    // -0.5 gives 1.5. Ping-pong repeats after twice the span and runs its second half backwards:
    // 2.5 gives 4 - 2.5 = 1.5, 4.5 gives 0.5, and -0.5 is mirrored to 0.5. Once and clamp hold the
    // nearer end, and the default mode returns the time as it came, even outside the range.
    struct Case
    {
        double t;
        int32_t mode;
        float expected;
    };
    for (const Case& c : {Case{2.5, kWrapOnce, 2.0f}, Case{-0.5, kWrapClamp, 0.0f}, Case{2.5, kWrapLoop, 0.5f},
                          Case{-0.5, kWrapLoop, 1.5f}, Case{2.5, kWrapPingPong, 1.5f}, Case{4.5, kWrapPingPong, 0.5f},
                          Case{-0.5, kWrapPingPong, 0.5f}, Case{2.5, kWrapDefault, 2.5f}, Case{1.25, kWrapOnce, 1.25f}})
        EXPECT_FLOAT_EQ(WrapTime(c.t, 0.0f, 2.0f, c.mode), c.expected) << c.t << " mode " << c.mode;
}

TEST_F(AnimationStateTest, OnceStatesEndByTheirFadeLength)
{
    // Fade length 0: stops in the first advance past the end, holding the end time.
    AnimationState& instant = Playing(Clip(0.0f, 1.0f), kWrapOnce);
    EXPECT_FALSE(instant.Update(0.5, *m_Component));
    // Landing exactly on the end does not stop the state; the time has to pass it, as 1.05 does.
    EXPECT_FALSE(instant.Update(1.0, *m_Component));
    EXPECT_TRUE(instant.Update(1.05, *m_Component));
    // Stopping resets the running time to 0, so the end time survives only as the saved time, from
    // which a final sample can still be taken.
    EXPECT_EQ(instant.GetSavedTime(), 1.0f);
    EXPECT_FALSE(instant.GetEnabled());
    EXPECT_EQ(instant.GetTime(), 0.0);

    // Fade length 0.5: the fade out starts with the first advance past 0.5 s of play and the
    // state stops once the weight has reached 0.
    AnimationState& faded = Playing(Clip(0.0f, 1.0f), kWrapOnce);
    faded.SetFadeLength(0.5f);
    bool stopped = false;
    double now = 0.0;
    // Steps of 0.125 are exact in binary, so step 4 lands on 0.5 precisely and is not yet past it;
    // the fade begins at step 5, at 0.625. The bound of 12 steps ends the loop even if the state
    // never stops.
    for (int step = 1; step <= 12 && !stopped; ++step)
    {
        now = 0.125 * step;
        stopped = faded.Update(now, *m_Component);
        if (step <= 4)
            EXPECT_FALSE(faded.HasFlag(AnimationState::kStateFading)) << step;
        else if (!stopped)
        {
            EXPECT_TRUE(faded.HasFlag(AnimationState::kStateFading)) << step;
            EXPECT_TRUE(faded.HasFlag(AnimationState::kStateEndFadeStarted)) << step;
            EXPECT_GE(faded.GetWeight(), 0.0f) << step;
            // Holds for step 5 as well: the advance that starts the fade already lowers the
            // weight.
            EXPECT_LT(faded.GetWeight(), 1.0f) << step;
        }
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(faded.GetWeight(), 0.0f);
    EXPECT_LE(now, 1.0 + 1e-9);
    EXPECT_FALSE(faded.HasFlag(AnimationState::kStateFading | AnimationState::kStateStopWhenFaded));
}

TEST_F(AnimationStateTest, FadeSpeedsFollowTheInstantAndSameTargetRules)
{
    AnimationState& state = Playing(Clip(0.0f, 1.0f), kWrapLoop);
    state.SetWeight(0.2f, false);
    // A length this short counts as instant: the speed is the distance times 100000, so 0.8 gives
    // 80000, where dividing by the length would give only 800.
    state.FadeTo(1.0f, 0.001f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 0.8f * 100000.0f);

    // A fade to the weight it already has completes at the next step.
    state.SetWeight(0.2f, false);
    // The distance is 0 here, and a speed worked out from it would be 0 too, so a fixed high speed
    // is used instead. The last argument asks for a stop at the end of the fade, which is why the
    // next Update returns true and disables the state.
    state.FadeTo(0.2f, 1.0f, true);
    EXPECT_EQ(state.GetFadeSpeed(), 100000.0f);
    EXPECT_TRUE(state.Update(0.01, *m_Component));
    EXPECT_EQ(state.GetWeight(), 0.2f);
    EXPECT_FALSE(state.GetEnabled());

    // A longer fade to the same target keeps the faster running one; a shorter one takes over.
    state.SetWeight(0.0f, false);
    // The speed is the distance over the length: 1 / 0.5 = 2. A length of 2 would give 0.5 and
    // loses to the running 2, while 0.25 gives 4 and wins. No Update runs in between, so the
    // weight stays 0 throughout.
    state.FadeTo(1.0f, 0.5f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 2.0f);
    state.FadeTo(1.0f, 2.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 2.0f);
    state.FadeTo(1.0f, 0.25f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 4.0f);
    // A new target replaces the running fade even when it is slower: 0.5 / 2 = 0.25 takes over
    // from 4.
    state.FadeTo(0.5f, 2.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 0.25f);
}

TEST_F(AnimationStateTest, LoopAndPingPongFireAcrossTheirWrap)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        std::vector<float> events;
        double advance;
        std::vector<float> fired;
        float wrapped;
    };
    // Each case starts at 0.8. The loop goes 0.4 further to 1.2, which wraps to 0.2; with events
    // at both ends, the end and the start each fire once. Ping-pong goes 0.5 further to 1.3, which
    // folds back to 0.7, so the event at the turning point fires once and the ones just before it
    // fire again on the way back.
    const Case cases[] = {
        {"loop", kWrapLoop, {0.1f, 0.9f}, 0.4, {0.9f, 0.1f}, 0.2f},
        {"loop at both ends", kWrapLoop, {0.0f, 0.5f, 1.0f}, 0.4, {1.0f, 0.0f}, 0.2f},
        {"ping-pong", kWrapPingPong, {0.75f, 0.85f, 0.95f, 1.0f}, 0.5, {0.85f, 0.95f, 1.0f, 0.95f, 0.85f, 0.75f}, 0.7f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationState& state = Playing(Clip(0.0f, 1.0f, c.events), c.mode);
        state.SetTime(0.8f);
        state.Update(c.advance, *m_Component);
        EXPECT_EQ(RecordedEvents::Take(), c.fired);
        EXPECT_NEAR(state.GetWrappedTime(), c.wrapped, 1e-6);
    }

    // Backwards through the start of a loop: the events below, then from the end down.
    AnimationState& back = Playing(Clip(0.0f, 1.0f, {0.1f, 0.5f, 0.9f}), kWrapLoop);
    back.SetSpeed(-1.0f);
    back.SetTime(0.3f);
    // 0.3 - 0.5 = -0.2, which wraps to 0.8: the event at 0.1 is passed before the wrap, the one at
    // 0.9 after it, and 0.5 is not reached.
    back.Update(0.5, *m_Component);
    EXPECT_EQ(RecordedEvents::Take(), (std::vector<float>{0.1f, 0.9f}));
    EXPECT_NEAR(back.GetWrappedTime(), 0.8f, 1e-6);
}

TEST_F(AnimationStateTest, HandlersPauseResumeAndSetTheTime)
{
    AnimationState& state = Playing(Clip(0.0f, 1.0f, {0.3f, 0.6f}), kWrapOnce);
    RecordedEvents::action = [](AnimationState& s, const AnimationEvent& e)
    {
        // The integer parameter tells the events apart by their place in the clip: 0 is the one at
        // 0.3, 1 the one at 0.6.
        if (e.intParameter == 0)
            s.SetSpeed(0.0f);
    };
    state.Update(0.5, *m_Component);
    EXPECT_EQ(RecordedEvents::Take(), std::vector<float>{0.3f});
    EXPECT_EQ(state.GetCursorState(), uint32_t(AnimationState::kCursorPaused));
    // Pausing from inside an event pulls the time back to that event's 0.3, although the advance
    // was heading for 0.5.
    EXPECT_NEAR(state.GetTime(), 0.3, 1e-6);
    EXPECT_EQ(state.GetWrappedTime(), 0.3f);
    state.Update(0.7, *m_Component);
    EXPECT_TRUE(RecordedEvents::Take().empty());

    // Resuming fires from the next event on, never the paused one again.
    RecordedEvents::action = [](AnimationState& s, const AnimationEvent& e)
    {
        if (e.intParameter == 1)
            s.SetSpeed(0.0f);
    };
    state.SetSpeed(1.0f);
    EXPECT_EQ(state.GetCursorState(), 0u);
    state.Update(1.1, *m_Component);
    EXPECT_EQ(RecordedEvents::Take(), std::vector<float>{0.6f});
    EXPECT_EQ(state.GetWrappedTime(), 0.6f);
    // Resuming backwards starts at the event before the paused one.
    RecordedEvents::action = nullptr;
    state.SetSpeed(-1.0f);
    // Global time went from 1.1 to 1.6, so the state moves back by 0.5, from 0.6 to 0.1, and
    // passes 0.3 on the way.
    state.Update(1.6, *m_Component);
    EXPECT_EQ(RecordedEvents::Take(), std::vector<float>{0.3f});
    EXPECT_NEAR(state.GetTime(), 0.1, 1e-6);

    // A handler that sets the time keeps it; the events the advance would have reached are
    // skipped, and once nothing lies ahead nothing fires until the next re-seek.
    AnimationState& jumps = Playing(Clip(0.0f, 1.0f, {0.3f, 0.6f}), kWrapOnce);
    RecordedEvents::action = [](AnimationState& s, const AnimationEvent& e)
    {
        if (e.intParameter == 0)
            s.SetTime(0.9f);
    };
    // The advance to 0.7 would have reached the event at 0.6, but the jump made at 0.3 drops the
    // rest of it.
    jumps.Update(0.7, *m_Component);
    EXPECT_EQ(RecordedEvents::Take(), std::vector<float>{0.3f});
    EXPECT_NEAR(jumps.GetTime(), 0.9, 1e-6);
    EXPECT_EQ(jumps.GetWrappedTime(), 0.9f);
    jumps.Update(0.75, *m_Component);
    EXPECT_TRUE(RecordedEvents::Take().empty());
    EXPECT_EQ(jumps.GetCursorState(), uint32_t(AnimationState::kCursorNotFound));
    // With two events, an index of 2 is one past the last: nothing is left ahead of 0.9.
    EXPECT_EQ(jumps.GetEventIndex(), 2);
}

TEST_F(AnimationStateTest, UnknownWrapModeLogsAtEveryAdvanceAndLeavesTimeUnwrapped)
{
    LogCapture log;
    AnimationState& state = Playing(Clip(0.0f, 1.0f), 3);
    state.Update(0.8, *m_Component);
    state.Update(1.5, *m_Component);
    // The message is not limited to the first occurrence: two advances give two. The second time,
    // 1.5, lies beyond the clip's end at 1 and still comes back unchanged.
    EXPECT_EQ(log.CountContaining("Unknown wrapMode"), 2u);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 1.5f);
}

TEST_F(AnimationStateTest, SettersKeepTheirOwnRules)
{
    AnimationState& state = Playing(Clip(1.0f, 3.0f), kWrapOnce);
    // Normalized values are scaled by the length of 3, not by the span of 2: 0.5 becomes 1.5
    // seconds, and a normalized speed of -1 becomes -3.
    state.SetNormalizedTime(0.5f);
    EXPECT_FLOAT_EQ(float(state.GetTime()), 1.5f);
    EXPECT_FLOAT_EQ(state.GetNormalizedTime(), 0.5f);
    state.SetNormalizedSpeed(-1.0f);
    EXPECT_EQ(state.GetSpeed(), -3.0f);
    // SetNormalizedSpeed leaves the stop time as it was, even when the sign turns; SetSpeed
    // recomputes it, so playing backwards then stops at the range's start, 1.
    EXPECT_EQ(state.GetStopTime(), 3.0f);
    state.SetSpeed(-1.0f);
    EXPECT_EQ(state.GetStopTime(), 1.0f);
    state.SetLayer(2);
    EXPECT_EQ(state.GetDirtyFlags() & 2, 2);

    GameObject* root = CreateGameObject("Mixed", true, 0, "Transform", nullptr);
    GameObject* child = CreateGameObject("Part", true, 0, "Transform", nullptr);
    Transform& rootTransform = *static_cast<Transform*>(root->FindTransform());
    Transform& childTransform = *static_cast<Transform*>(child->FindTransform());
    childTransform.SetParent(&rootTransform, 2);
    // With no mixing transforms listed, the state applies to any transform; the first one added
    // turns the list into a filter.
    EXPECT_TRUE(state.ShouldMixTransform(childTransform));
    state.SetDirtyFlags(0);
    state.AddMixingTransform(rootTransform, false);
    // Adding a transform again does not change its entry: the recursive flag stays false, so the
    // child below stays out.
    state.AddMixingTransform(rootTransform, true);
    EXPECT_EQ(state.GetMixingTransforms().at(rootTransform.GetInstanceID()), false);
    EXPECT_EQ(state.GetDirtyFlags(), 1);
    EXPECT_TRUE(state.ShouldMixTransform(rootTransform));
    EXPECT_FALSE(state.ShouldMixTransform(childTransform));

    LogCapture log;
    state.SetDirtyFlags(0);
    state.RemoveMixingTransform(&childTransform);
    EXPECT_EQ(log.CountContaining("RemoveMixingTransform couldn't find transform 'Part' in a list of mixing "
                                  "transforms. You can only remove transforms that have been added through "
                                  "AddMixingTransform"),
              1u);
    // The dirty flag is raised even when the transform was not found and only the message was
    // logged.
    EXPECT_EQ(state.GetDirtyFlags(), 1);
    state.RemoveMixingTransform(&rootTransform);
    EXPECT_TRUE(state.GetMixingTransforms().empty());
    DestroyObjectChecked(root, true);
}

TEST_F(AnimationStateTest, ClipChangesReachTheStatesAndDestructionDetachesThem)
{
    AnimationClip* clip = Clip(0.0f, 1.0f);
    AnimationState& state = Playing(clip, kWrapLoop);
    state.SetDirtyFlags(0);
    AnimationEvent late;
    late.time = 2.0f;
    // Nothing is called on the state: the clip reaches it through its list of states. An event at
    // 2.0, past the old end of 1.0, stretches the range the state sees to 2.0.
    clip->SetEvents(&late, 1);
    EXPECT_EQ(state.GetClipRange().second, 2.0f);
    EXPECT_TRUE(state.HasFlag(AnimationState::kStateClipHasEvents));
    EXPECT_EQ(state.GetDirtyFlags(), 1);

    state.SetDirtyFlags(0);
    DestroyObjectChecked(clip, true);
    m_Clips.back() = nullptr;
    EXPECT_EQ(state.GetClip(), nullptr);
    EXPECT_FALSE(state.HasFlag(AnimationState::kStateClipHasEvents));
    EXPECT_EQ(state.GetDirtyFlags(), 1);
    // A state without a clip goes on advancing its time; it simply has no events to fire.
    state.Update(0.5, *m_Component);
    EXPECT_NEAR(state.GetTime(), 0.5, 1e-6);
    EXPECT_NEAR(state.GetWrappedTime(), 0.5f, 1e-6);
}

TEST_F(AnimationStateTest, FinalSampleHoldsTheLastPoseJustAboveTheThreshold)
{
    AnimationState& state = Playing(Clip(0.0f, 1.0f), kWrapOnce);
    state.SetWeight(0.7f, false);
    // The rest means something only for a state that has just stopped at its end, hence the
    // assert.
    ASSERT_TRUE(state.Update(1.5, *m_Component));
    state.BeginFinalSample();
    uint32_t bits;
    const float weight = state.GetWeight();
    // Comparing the bits makes the check exact, so a change of the last digit would show; memcpy
    // reads them without breaking the aliasing rules.
    std::memcpy(&bits, &weight, sizeof(bits));
    EXPECT_EQ(bits, 0x38D1ECC8u);
    EXPECT_GT(weight, kAnimationWeightEpsilon);
    EXPECT_TRUE(state.GetEnabled());
    EXPECT_EQ(state.GetWrappedTime(), 1.0f);
    // The final sample is a bracket: Begin enables the state again at its saved time with a barely
    // counting weight, and End disables it and resets the wrapped time but keeps the saved time.
    state.EndFinalSample();
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);
    EXPECT_EQ(state.GetSavedTime(), 1.0f);
}

// Static storage, because the callbacks below are lambdas without captures and can reach nothing
// local to the test.
struct WrapperRecord
{
    static inline std::vector<std::pair<ScriptingObjectPtr, void*>> written;
    static inline std::vector<uint32_t> freed;
};

TEST_F(AnimationStateTest, MainThreadCleanupClearsTheManagedWrapper)
{
    ScriptingGCHandleRuntime& runtime = GetScriptingGCHandleRuntime();
    const ScriptingGCHandleRuntime saved = runtime;
    static int wrapper = 0;
    runtime.gchandleGetTarget = [](uint32_t) { return reinterpret_cast<ScriptingObjectPtr>(&wrapper); };
    runtime.setWrapperNativePointer = [](ScriptingObjectPtr object, void* native)
    { WrapperRecord::written.push_back({object, native}); };
    runtime.gchandleFree = [](uint32_t handle) { WrapperRecord::freed.push_back(handle); };
    // Owned by the test rather than the fixture, since the point is to run the cleanup and the
    // deletion as two separate steps.
    AnimationState* state = new AnimationState;
    state->Init("Wrapped", Clip(0.0f, 1.0f), 0.0, kWrapOnce, false);
    state->SetScriptingHandle(7);
    state->CleanupOnMainThread();
    // Restored before the first assert: a failing ASSERT returns from the test at once and would
    // otherwise leave the recording callbacks in place for later tests.
    runtime = saved;
    ASSERT_EQ(WrapperRecord::written.size(), 1u);
    EXPECT_EQ(WrapperRecord::written[0].first, reinterpret_cast<ScriptingObjectPtr>(&wrapper));
    EXPECT_EQ(WrapperRecord::written[0].second, nullptr);
    EXPECT_EQ(WrapperRecord::freed, std::vector<uint32_t>{7});
    // Unlinked from the clip on the way out; deletion then touches neither again.
    EXPECT_EQ(m_Clips.back()->GetStateList().GetNext(), &m_Clips.back()->GetStateList());
    delete state;
    EXPECT_EQ(WrapperRecord::freed.size(), 1u);
}
} // namespace
