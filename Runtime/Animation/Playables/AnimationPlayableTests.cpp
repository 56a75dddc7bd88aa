// Animation playables without the player loop: the clip playable's time, duration, binding,
// events and evaluation; the walks of the base class through generic playables; the mixer's
// blend table; the layer mixer's layers; the controller playable's state-machine update.
#include "Runtime/Animation/Playables/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"

#include <cmath>
#include <memory>

namespace
{
// The allocator travels with the pointer because DestroyEvaluationOutput must be given the
// allocator the output was made with, which a plain delete could not supply. OutputPtr borrows
// that allocator, so it has to go out of scope before the allocator's owner does.
struct OutputDeleter
{
    RuntimeAllocator* allocator;
    void operator()(EvaluationOutput* output) const { DestroyEvaluationOutput(output, *allocator); }
};
using OutputPtr = std::unique_ptr<EvaluationOutput, OutputDeleter>;

// The value fixture is built with its default, root motion off, so outputs from Output() carry no
// motion frame; a test that needs one builds its own PlayableValueFixture(true). googletest
// constructs a new fixture for each test, so a test may rewrite entries and floatIndex without
// affecting the next.
class AnimationPlayableTest : public ::testing::Test, public PlayableValueFixture
{
protected:
    void SetUp() override { EnsureAnimationTestClasses(); }
    // The deleter points at the fixture's own allocator. A local OutputPtr is destroyed at the end
    // of the test body, while the fixture is still alive.
    OutputPtr Output() { return OutputPtr(NewOutput(), OutputDeleter{&allocator}); }
    // The step a playable sees is time minus previous, and the counter tells one frame from the
    // next. Frame(2, 0.1, 0.0) is a step of 0.1 s in frame 2; a call with equal times is a frame
    // without a step.
    static FrameData Frame(uint32_t counter, double time, double previous)
    {
        FrameData frame;
        frame.frameCounter = counter;
        frame.time = time;
        frame.previousTime = previous;
        return frame;
    }
    // Counts the floats marked as written; each bool adds 0 or 1. With the fixture's layout the
    // result lies between 0 and 3, and the quaternion is not counted.
    static int MaskedFloats(const EvaluationOutput& output)
    {
        int n = 0;
        for (uint32_t i = 0; i < output.m_Mask->m_FloatMask.size(); ++i)
            n += output.m_Mask->m_FloatMask[i];
        return n;
    }
};

TEST_F(AnimationPlayableTest, ClipTimeMovesOnceAFrameBySpeedWhilePlaying)
{
    AnimationClipPlayable clip;
    clip.SetSpeed(2.0f);
    // Time and previous time are equal, so this frame has a zero step and leaves the start state
    // at 0. The first frame that moves time is the next one.
    clip.PrepareFrame(Frame(1, 0.0, 0.0), nullptr);
    EXPECT_EQ(clip.GetStartState(), 0) << "no time step yet";
    // The step of 0.1 s at speed 2 moves the clip from 0 to 0.2. The start state goes to 1 for
    // this one frame, which is what raises the first-frame event flag.
    clip.PrepareFrame(Frame(2, 0.1, 0.0), nullptr);
    EXPECT_FLOAT_EQ(float(clip.GetTime()), 0.2f);
    EXPECT_EQ(clip.GetPreviousTime(), 0.0f);
    EXPECT_EQ(clip.GetStartState(), 1);
    EXPECT_EQ(clip.GetEventFlags(), kAnimationEventFlagFirstFrame);
    // The counter is still 2, so the call must change nothing. If each call advanced the clip, a
    // playable reached by two parents would stand at 0.4 here and run at double speed.
    clip.PrepareFrame(Frame(2, 0.1, 0.0), nullptr); // a second parent in the same frame
    EXPECT_FLOAT_EQ(float(clip.GetTime()), 0.2f);
    // A new counter moves time by another 0.2 to 0.4, and the old time becomes the previous time.
    // The start state settles at 2, and the first-frame flag gives way to the flag for clips
    // outside a state machine.
    clip.PrepareFrame(Frame(3, 0.2, 0.1), nullptr);
    EXPECT_FLOAT_EQ(float(clip.GetTime()), 0.4f);
    EXPECT_FLOAT_EQ(clip.GetPreviousTime(), 0.2f);
    EXPECT_EQ(clip.GetStartState(), 2);
    EXPECT_EQ(clip.GetEventFlags(), kAnimationEventFlagOutsideStateMachine);

    clip.SetPlayState(0);
    clip.PrepareFrame(Frame(4, 0.3, 0.2), nullptr);
    EXPECT_FLOAT_EQ(float(clip.GetTime()), 0.4f) << "paused";
    // SetTime works while paused and shifts the current time into the previous one: 0.4 becomes
    // previous and 3.0 current. Tests below use this to make a step by hand, calling SetTime first
    // with its start and then with its end.
    clip.SetTime(3.0);
    EXPECT_EQ(clip.GetTime(), 3.0);
    EXPECT_FLOAT_EQ(clip.GetPreviousTime(), 0.4f);
}

TEST_F(AnimationPlayableTest, DurationIsTheClipsLengthAndCannotBeSet)
{
    // The range starts at 0.25 and stops at 1.0, so a duration taken as stop minus start would
    // show up as 0.75 instead of 1.0.
    AnimationClip* clip = NewLinearClip("Walk", false, 0.25f);
    AnimationClipPlayable playable;
    EXPECT_EQ(playable.GetDuration(), 0.0);
    EXPECT_EQ(playable.GetCapabilityFlags(), 1u);
    playable.SetClip(clip);
    EXPECT_EQ(playable.GetDuration(), 1.0) << "the stop of the range, not stop - start";
    {
        // The capture lives in its own block so that it covers the one SetDuration call, and the
        // count of 1 means the message is logged once for it.
        LogCapture log;
        playable.SetDuration(5.0);
        EXPECT_EQ(log.CountContaining(
                      "Cannot set duration on AnimationClipPlayable, the duration is inherited from its AnimationClip"),
                  1u);
    }
    EXPECT_EQ(playable.GetDuration(), 1.0);
    playable.SetClip(nullptr);
    EXPECT_EQ(playable.GetDuration(), 0.0);

    // Without a clip (or unbound) the output carries no values, unless undriven values count.
    OutputPtr output = Output();
    // Every mask bit is set beforehand, so a count of 0 afterwards proves that Evaluate cleared
    // the mask and did not merely leave it alone.
    ValueArrayMaskFill(*output->m_Mask, true);
    playable.Evaluate(input, {}, *output);
    EXPECT_EQ(MaskedFloats(*output), 0);
    EXPECT_EQ(output->m_Flags, 1) << "foot IK asked for";
    // With undriven values no longer absent, a playable that has nothing to play still writes the
    // defaults 10, 20 and 30 and marks all three floats.
    playable.SetUndrivenValuesAbsent(false);
    playable.Evaluate(input, {}, *output);
    EXPECT_EQ(MaskedFloats(*output), 3);
    EXPECT_EQ(output->m_Values->m_FloatValues[2], 30.0f);
    DestroyObjectChecked(clip, true);
}

TEST_F(AnimationPlayableTest, BindingAllocatesTheClipMemoryOnceAndAgainAfterTheClipChanged)
{
    AnimationClip* clip = NewLinearClip("Walk");
    // The clip goes into the second entry, behind one this test leaves unset, so binding has to
    // find the entry by its clip and cannot just take the first.
    entries[1].m_Clip = clip;
    // The three counts separate the playable's memory from the clip's own. The first is taken
    // after the clip exists, so bound - before is exactly what binding allocated. The inner block
    // ends the playable's life before the last count is compared.
    const int before = AnimationLabelAllocations();
    int bound = 0, replaced = 0;
    {
        AnimationClipPlayable playable;
        playable.SetClip(clip);
        playable.BindToAnimationSet(evaluation);
        EXPECT_TRUE(playable.IsBound());
        ASSERT_NE(playable.GetClipMemory(), nullptr);
        bound = AnimationLabelAllocations();
        EXPECT_GT(bound, before) << "through the Animation label";
        playable.BindToAnimationSet(evaluation);
        EXPECT_EQ(AnimationLabelAllocations(), bound) << "bound once";

        // A new muscle constant: the old data is released before the new memory is made.
        clip->SetMuscleClip(BuildLinearMuscleClip(clip->GetClipAllocator(), false, 0.0f), 1024);
        replaced = AnimationLabelAllocations(); // the clip's own block may have grown
        // The playable is already bound, yet it must notice that the clip now has another muscle
        // constant and rebuild its memory. Keeping the old memory would leave it tied to data the
        // clip has replaced. The count stays level because as many blocks are freed as are made.
        playable.BindToAnimationSet(evaluation);
        EXPECT_EQ(AnimationLabelAllocations(), replaced) << "one freed, one made";
        ASSERT_NE(playable.GetClipMemory(), nullptr);

        playable.OnDestroy();
        EXPECT_FALSE(playable.IsBound());
        EXPECT_EQ(playable.GetClipMemory(), nullptr);
        // The difference bound - before is the binding's share. For instance, with counts of 10
        // before, 12 bound and 13 after the clip's block grew, releasing the binding must give 13
        // - 2 = 11.
        EXPECT_EQ(AnimationLabelAllocations(), replaced - (bound - before));

        // A set without the clip binds nothing but still counts as bound.
        entries[1].m_Clip = nullptr;
        // Bound means that binding was carried out, not that there is something to play, so code
        // that needs the clip memory has to test GetClipMemory() and not IsBound().
        playable.BindToAnimationSet(evaluation);
        EXPECT_TRUE(playable.IsBound());
        EXPECT_EQ(playable.GetClipMemory(), nullptr);

        // Bound while it played nothing, it binds the clip a state placed in it since.
        playable.SetClip(nullptr);
        entries[1].m_Clip = clip;
        playable.BindToAnimationSet(evaluation);
        EXPECT_EQ(playable.GetClipMemory(), nullptr);
        // The bound flag is already set at this point. The second bind must still look the clip
        // up, or a clip set after the first binding would have no memory to evaluate with.
        playable.SetClip(clip);
        playable.BindToAnimationSet(evaluation);
        EXPECT_NE(playable.GetClipMemory(), nullptr);
        playable.OnDestroy();
    }
    EXPECT_EQ(AnimationLabelAllocations(), replaced - (bound - before));
    DestroyObjectChecked(clip, true);
}

TEST_F(AnimationPlayableTest, ClipEvaluatesItsCurveThroughTheSetsMapping)
{
    AnimationClip* clip = NewLinearClip("Walk");
    entries[0].m_Clip = clip;
    AnimationClipPlayable playable;
    playable.SetClip(clip);
    playable.BindToAnimationSet(evaluation);
    OutputPtr output = Output();
    // The rows share one output, so their order matters. The second row marks three floats and the
    // third expects one again, which fails if Evaluate leaves old mask bits standing. Times
    // outside the clip hold its ends: 2.0 reads as 1.0 and gives 100, and -1.0 reads as the start
    // and gives 0.
    struct Case
    {
        float time;
        bool absent;
        float expected;
        int masked;
    } cases[] = {{0.25f, true, 25.0f, 1}, {0.5f, false, 50.0f, 3}, {2.0f, true, 100.0f, 1}, {-1.0f, true, 0.0f, 1}};
    for (const Case& c : cases)
    {
        playable.SetTime(c.time);
        playable.SetUndrivenValuesAbsent(c.absent);
        playable.Evaluate(input, {}, *output);
        EXPECT_NEAR(output->m_Values->m_FloatValues[1], c.expected, 1e-4f) << c.time;
        EXPECT_EQ(MaskedFloats(*output), c.masked) << c.time;
        // Float 0 is compared only where it was filled in; when undriven values are absent its
        // mask bit is clear and its value has no meaning.
        if (!c.absent)
        {
            EXPECT_EQ(output->m_Values->m_FloatValues[0], 10.0f) << "undriven values from the defaults";
        }
    }
    // A binding naming a curve past those the clip holds (as file data may) reads the default.
    floatIndex[1] = 300;
    // The count is raised along with the index, so index 300 is in range by the entry's own
    // numbers. What rules it out is the clip, which holds a single curve; the value then falls
    // back to the default 20.
    entries[0].m_CurveCountToEvaluate = 301;
    playable.SetUndrivenValuesAbsent(false);
    playable.Evaluate(input, {}, *output);
    EXPECT_EQ(output->m_Values->m_FloatValues[1], 20.0f);
    // Index and count are put back together, since the additive evaluation below uses the same
    // entry. floatIndex is one array that both entries point to.
    floatIndex[1] = 0;
    entries[0].m_CurveCountToEvaluate = 1;
    // Additive: relative to the clip's first frame (no reference pose stored).
    playable.SetTime(0.5f);
    AnimationEvaluationState additive;
    // The curve's first frame is 0, so at 0.5 the additive value is 50 - 0 = 50, the same number
    // as a plain evaluation would give.
    additive.m_Additive = true;
    playable.Evaluate(input, additive, *output);
    EXPECT_NEAR(output->m_Values->m_FloatValues[1], 50.0f, 1e-4f);
    playable.OnDestroy();
    DestroyObjectChecked(clip, true);
}

// The clip's one curve drives the root's x: with root motion the playable samples both ends of
// the step and hands them to the clip motion evaluation.
TEST_F(AnimationPlayableTest, ClipWithRootCurvesGivesRootMotionOverTheStep)
{
    // The inherited fixture has root motion off. This local one turns it on in the binding
    // constant, in the input and in the output it creates, which have to agree for a motion frame
    // to be filled.
    PlayableValueFixture motion(true);
    EnsureAnimationTestClasses();
    AnimationClip* clip = NewLinearClip("Walk");
    // The clip hands its muscle constant out as const, but the test built it in the clip's
    // allocator, so it can be edited in place. The edits come before binding.
    ClipMuscleConstant* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    // -1 marks a muscle value with no curve. The whole table is cleared first, so that the one
    // entry set afterwards is the single value the curve drives.
    for (int i = 0; i < kClipMuscleIndexCount; ++i)
        muscle->m_IndexArray[i] = -1;
    muscle->m_IndexArray[kRootCurveGroup] = 0;
    motion.entries[0].m_Clip = clip;
    AnimationClipPlayable playable;
    playable.SetClip(clip);
    playable.BindToAnimationSet(motion.evaluation);
    EvaluationOutput* output = motion.NewOutput();
    ASSERT_NE(output->m_MotionOutput, nullptr);
    // Two calls give the playable a step to measure: the previous time becomes 0.25 and the
    // current time 0.5.
    playable.SetTime(0.25);
    playable.SetTime(0.5);
    playable.Evaluate(motion.input, {}, *output);
    // A reference into the output, so the checks after the second Evaluate read that evaluation's
    // results without fetching it again.
    const MotionOutput& m = *output->m_MotionOutput;
    EXPECT_NEAR(m.m_DeltaTime, 0.25f, 1e-6f);
    EXPECT_NEAR(m.m_MotionX.t.x, 50.0f, 1e-4f);
    // The curve gives 25 at 0.25 and 50 at 0.5, so the velocity is (50 - 25) / 0.25 = 100 per
    // second.
    EXPECT_NEAR(m.m_Velocity.x, 100.0f, 1e-2f) << "25 units over a quarter second";
    EXPECT_NEAR(m.m_MotionStopX.t.x, 100.0f, 1e-4f) << "the curve's last-frame value";
    EXPECT_EQ(m.m_FeetPivotWeight, 1.0f);
    EXPECT_EQ(m.m_TargetX, xform()) << "no match target";
    // A match target at three quarters of the clip: its motion frame, the step's motion unchanged.
    AnimationEvaluationState matching;
    // The default target index of -1 asks for no match target, which is why the target frame was
    // the identity above. Index 0 with target time 0.75 samples the curve there and gives 75,
    // while the velocity still comes from the step and stays at 100.
    matching.m_TargetIndex = 0;
    matching.m_TargetTime = 0.75f;
    playable.Evaluate(motion.input, matching, *output);
    EXPECT_NEAR(m.m_TargetX.t.x, 75.0f, 1e-4f);
    EXPECT_NEAR(m.m_Velocity.x, 100.0f, 1e-2f);
    DestroyEvaluationOutput(output, motion.allocator);
    playable.OnDestroy();
    DestroyObjectChecked(clip, true);
}

// For a humanoid the clip's curve is the first body muscle: the pose comes from the sample, and an
// additive evaluation takes it relative to the clip's reference pose, or to its first frame.
TEST_F(AnimationPlayableTest, HumanoidClipGivesItsPoseAndAdditivePosesAreRelativeToTheReference)
{
    PlayableValueFixture human(true);
    // The constructor turns on root motion only; the human pose has to be asked for in the input
    // separately.
    human.input.m_HumanPose = true;
    AnimationClip* clip = NewLinearClip("Walk");
    ClipMuscleConstant* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    for (int i = 0; i < kClipMuscleIndexCount; ++i)
        muscle->m_IndexArray[i] = -1;
    muscle->m_IndexArray[kBodyMuscleCurveFirst] = 0;
    human.entries[0].m_Clip = clip;
    AnimationClipPlayable playable;
    playable.SetClip(clip);
    playable.BindToAnimationSet(human.evaluation);
    // The output is created directly because NewOutput() passes false for the human pose, which
    // would leave m_HumanPose null.
    EvaluationOutput* output = CreateEvaluationOutput(*human.constant, true, true, false, human.allocator);
    ASSERT_NE(output->m_HumanPose, nullptr);
    playable.SetTime(0.5);
    playable.Evaluate(human.input, {}, *output);
    EXPECT_NEAR(output->m_HumanPose->m_DoFArray[0], 50.0f, 1e-4f);
    AnimationEvaluationState additive;
    additive.m_Additive = true;
    playable.Evaluate(human.input, additive, *output);
    EXPECT_NEAR(output->m_HumanPose->m_DoFArray[0], 50.0f, 1e-4f) << "the first frame's value is 0";
    // The reference pose is stored after binding and takes effect without another bind, so
    // Evaluate reads it from the clip's constant each time. The result drops from 50 - 0 to 50 -
    // 20 = 30.
    FillBlob<float>(clip->GetClipAllocator(), muscle->m_ValueArrayReferencePose, {20.0f});
    playable.Evaluate(human.input, additive, *output);
    EXPECT_NEAR(output->m_HumanPose->m_DoFArray[0], 30.0f, 1e-4f) << "relative to the reference pose";
    DestroyEvaluationOutput(output, human.allocator);
    playable.OnDestroy();
    DestroyObjectChecked(clip, true);
}

TEST_F(AnimationPlayableTest, ClipEventsNeedMovedTimeAndWeightOrAFirstFrameFlag)
{
    AnimationClip* clip = NewLinearClip("Walk");
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "OnStep";
    clip->AddEvent(event);
    entries[0].m_Clip = clip;
    AnimationClipPlayable playable;
    playable.SetClip(clip);
    playable.BindToAnimationSet(evaluation);
    std::vector<AnimationClipEventRecord> events;
    // No frame has been prepared, so even the full weight gives no record.
    playable.CollectAnimationEvents(1.0f, events);
    EXPECT_TRUE(events.empty()) << "time has not moved";

    playable.PrepareFrame(Frame(1, 0.25, 0.0), nullptr); // first frame: flag 1
    playable.CollectAnimationEvents(0.0f, events);
    // The event lies at 0.5 and the step ends at 0.25, yet a record appears. A record describes a
    // clip and the interval it played; choosing the events inside that interval is left to whoever
    // reads it.
    ASSERT_EQ(events.size(), 1u) << "weight 0 with the first-frame flag";
    EXPECT_EQ(events[0].m_Clip, clip);
    EXPECT_FLOAT_EQ(events[0].m_Time, 0.25f);
    // On the first frame the interval starts just below 0, so an event placed exactly at 0 lies
    // strictly after its start. Later steps keep the previous time as it is, as the 0.25 below
    // shows.
    EXPECT_FLOAT_EQ(events[0].m_PreviousTime, -1e-6f) << "an event at the start fires";
    EXPECT_EQ(events[0].m_ClipInfo.m_Weight, 0.0f);

    // Emptied so that the sizes below count this step's records and not the one from the first
    // frame.
    events.clear();
    playable.PrepareFrame(Frame(2, 0.5, 0.25), nullptr); // flags 0x80
    // The flag 0x80 has neither bit 0 nor bit 1 set, so a weight of 0 suppresses the record. The
    // same step asked for with weight 0.5 gives one.
    playable.CollectAnimationEvents(0.0f, events);
    EXPECT_TRUE(events.empty()) << "weight 0 without flag bits 0 or 1";
    playable.CollectAnimationEvents(0.5f, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FLOAT_EQ(events[0].m_PreviousTime, 0.25f);
    EXPECT_FLOAT_EQ(events[0].m_Time, 0.5f);
    EXPECT_EQ(events[0].m_ClipInfo.m_Weight, 0.5f);
    EXPECT_EQ(events[0].m_ClipInfo.m_ClipInstanceID, int32_t(clip->GetInstanceID()));
    playable.OnDestroy();
    DestroyObjectChecked(clip, true);
}

TEST_F(AnimationPlayableTest, LoopingClipEventsContinuePastTheLoopPoint)
{
    AnimationClip* clip = NewLinearClip("Loop", true);
    AnimationEvent event;
    event.time = 0.1f;
    clip->AddEvent(event);
    entries[0].m_Clip = clip;
    AnimationClipPlayable playable;
    playable.SetClip(clip);
    playable.BindToAnimationSet(evaluation);
    playable.SetTime(0.9);
    playable.SetTime(1.2);
    // The two SetTime calls already moved time from 0.9 to 1.2, but a frame with a zero step
    // leaves the start state at 0. Moved time alone is therefore not enough for a record.
    playable.PrepareFrame(Frame(1, 0.0, 0.0), nullptr); // no step: start state stays 0
    std::vector<AnimationClipEventRecord> events;
    playable.CollectAnimationEvents(1.0f, events);
    EXPECT_TRUE(events.empty());
    // The step of 0.0001 s is there just to take the clip out of start state 0. It also moves the
    // time, so 0.9 and 1.2 are set again afterwards.
    playable.PrepareFrame(Frame(2, 0.0, -0.0001), nullptr);
    playable.SetTime(0.9);
    playable.SetTime(1.2);
    playable.CollectAnimationEvents(1.0f, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].m_PreviousTime, 0.9f, 1e-5f);
    // In clip time 1.2 wraps to 0.2, which would put the end before the start at 0.9. Adding one
    // length keeps the interval ascending, and the event at 0.1 then counts as 1.1, between 0.9
    // and 1.2.
    EXPECT_NEAR(events[0].m_Time, 1.2f, 1e-5f) << "0.2 in the next loop, moved by one length";
    playable.OnDestroy();
    DestroyObjectChecked(clip, true);
}

TEST_F(AnimationPlayableTest, TypeNamesAndClassKinds)
{
    AnimationMixerPlayable mixer;
    AnimationOffsetPlayable offset;
    AnimationClipPlayable clip;
    AnimationLayerMixerPlayable layers;
    DefaultValuesPlayable defaultValues;
    AnimatorControllerPlayable controller;
    // Only the mixer and the offset report a name of their own. The other four return the base
    // class's "AnimationPlayable", so GetTypeName() cannot be used to tell them apart.
    const std::pair<const AnimationPlayable*, const char*> cases[] = {
        {&mixer, "AnimationMixerPlayable"}, {&offset, "AnimationOffsetPlayable"}, {&clip, "AnimationPlayable"},
        {&layers, "AnimationPlayable"},     {&defaultValues, "AnimationPlayable"}, {&controller, "AnimationPlayable"}};
    for (const auto& [playable, name] : cases)
    {
        EXPECT_STREQ(playable->GetTypeName(), name);
        EXPECT_EQ(playable->GetKind(), kPlayableKindAnimation);
        EXPECT_FALSE(playable->IsBound());
        EXPECT_FALSE(playable->GetChanged());
    }
    EXPECT_TRUE(offset.HasRootMotionOffset());
    EXPECT_FALSE(mixer.HasRootMotionOffset());
    EXPECT_EQ(controller.GetCapabilityFlags(), 3u);
}

// The graph has the mixer on top, a generic playable over the clip playable at port 0, and a
// generic playable with nothing below it at port 1. Later an offset is placed under that second
// one. Every walk started at the mixer has to step through the generic playables to reach an
// animation playable.
TEST_F(AnimationPlayableTest, WalksLookThroughGenericPlayablesByTheirFirstInput)
{
    AnimationClip* clip = NewLinearClip("Walk");
    entries[0].m_Clip = clip;
    // These playables come from new and no director takes them over, so the test deletes them
    // itself at the end.
    auto* mixer = new AnimationMixerPlayable;
    auto* generic = new Playable;
    auto* emptyGeneric = new Playable;
    auto* clipPlayable = new AnimationClipPlayable;
    auto* offset = new AnimationOffsetPlayable;
    clipPlayable->SetClip(clip);
    ASSERT_TRUE(AnimationPlayable::Connect(generic, mixer, 0, -1));
    ASSERT_TRUE(AnimationPlayable::Connect(clipPlayable, generic, 0, -1));
    ASSERT_TRUE(AnimationPlayable::Connect(emptyGeneric, mixer, 0, -1));
    // A null source at port -1 appends an empty input. The walk thus meets a port 0 that exists
    // but holds nothing, which must end in null.
    emptyGeneric->SetInputConnection(nullptr, -1);
    EXPECT_FALSE(mixer->HasChanged()) << "the graph-building connection clears the changed flags";
    EXPECT_EQ(mixer->GetAnimationInput(0), clipPlayable);
    EXPECT_EQ(mixer->GetAnimationInput(1), nullptr) << "a generic playable with an empty port 0";
    // Port 1 leads to no animation playable. With its weight at 0 the clip's input is the one that
    // counts, and its 50 arrives unblended.
    mixer->SetInputWeight(1, 0.0f);

    AnimationPlayable::BindGraph(*mixer, evaluation);
    EXPECT_TRUE(clipPlayable->IsBound());
    clipPlayable->SetTime(0.5);
    OutputPtr output = Output();
    mixer->Evaluate(input, {}, *output);
    EXPECT_NEAR(output->m_Values->m_FloatValues[1], 50.0f, 1e-4f) << "the clip evaluated through the generic playable";

    std::vector<AnimationClip*> clips;
    mixer->CollectAnimationClips(clips);
    EXPECT_EQ(clips, std::vector<AnimationClip*>{clip});
    EXPECT_FALSE(mixer->HasRootMotionOffset());
    // Naming port 0 fills the empty input instead of appending a second one. In a port 1 the
    // offset would stay out of reach, because the walk looks through generic playables by port 0
    // alone.
    ASSERT_TRUE(AnimationPlayable::Connect(offset, emptyGeneric, 0, 0));
    EXPECT_EQ(mixer->GetAnimationInput(1), offset);
    EXPECT_TRUE(mixer->HasRootMotionOffset());
    EXPECT_FALSE(mixer->HasChanged());
    auto* leaf = new Playable;
    ASSERT_TRUE(Playable::ConnectPlayables(leaf, offset, 0, -1));
    // ConnectPlayables, unlike AnimationPlayable::Connect, does not clear the changed flags
    // afterwards. The offset keeps its flag, and the mixer finds it through the generic playable
    // between them.
    EXPECT_TRUE(mixer->HasChanged()) << "an input connection on an animation input below";
    // The refresh has to clear the flag on the offset below as well as on the mixer, or
    // HasChanged() would go on reporting the same change.
    mixer->RefreshEvaluation(input, nullptr);
    EXPECT_FALSE(mixer->HasChanged());

    // Releasing the graph drops bindings and clip memory but leaves the playables themselves
    // alive, so they can still be queried and must still be deleted.
    AnimationPlayable::ReleaseGraph(*mixer);
    EXPECT_FALSE(clipPlayable->IsBound());
    EXPECT_EQ(clipPlayable->GetClipMemory(), nullptr);
    // The list needs its element type spelled out because the pointers are of different classes.
    // Deleting through Playable* works since the destructor is virtual, which also selects the
    // operator delete that belongs to the real class.
    for (Playable* p : std::initializer_list<Playable*>{mixer, generic, emptyGeneric, clipPlayable, offset, leaf})
        delete p;
    DestroyObjectChecked(clip, true);
}

// ---- Offset

TEST_F(AnimationPlayableTest, OffsetMovesAndTurnsTheMotionFrameOfItsInputs)
{
    PlayableValueFixture motion(true);
    AnimationOffsetPlayable offset;
    FixedValuesPlayable leaf;
    leaf.floats[0] = 7.0f;
    leaf.motionPosition = float3(0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(AnimationPlayable::Connect(&leaf, &offset, 0, -1));
    EvaluationOutput* output = motion.NewOutput();
    ASSERT_NE(output->m_MotionOutput, nullptr);
    const MotionOutput& m = *output->m_MotionOutput;

    struct Case
    {
        const char* name;
        Vector3f position;
        Quaternionf rotation;
        float3 expectedT;
        float4 expectedQ;
    };
    // The sine and cosine of 45 degrees, half of the quarter turn, as a quaternion stores it.
    const float h = 0.7071068f;
    // The offset turns the frame first and moves it afterwards. In the second row the leaf's (0,
    // 0, 1) turns about y to (1, 0, 0), and adding (1, 0, 0) gives (2, 0, 0); moving first would
    // give (1, 0, -1). In the third, a half turn about x gives (0, 0, -1), and adding (0, 3, 0)
    // gives (0, 3, -1).
    const Case cases[] = {
        {"a new offset", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), float3(0, 0, 1), float4(0, 0, 0, 1)},
        {"a quarter turn about y, then one along x", Vector3f(1, 0, 0), Quaternionf(0, h, 0, h), float3(2, 0, 0),
         float4(0, h, 0, h)},
        {"a half turn about x, then up", Vector3f(0, 3, 0), Quaternionf(1, 0, 0, 0), float3(0, 3, -1),
         float4(1, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        offset.SetPosition(c.position);
        offset.SetRotation(c.rotation);
        offset.Evaluate(motion.input, {}, *output);
        EXPECT_EQ(leaf.evaluations > 0, true);
        EXPECT_EQ(output->m_Values->m_FloatValues[0], 7.0f) << "the inputs' values pass through";
        EXPECT_NEAR(m.m_MotionX.t.x, c.expectedT.x, 1e-5f);
        EXPECT_NEAR(m.m_MotionX.t.y, c.expectedT.y, 1e-5f);
        EXPECT_NEAR(m.m_MotionX.t.z, c.expectedT.z, 1e-5f);
        EXPECT_NEAR(m.m_MotionX.q.x, c.expectedQ.x, 1e-6f);
        EXPECT_NEAR(m.m_MotionX.q.y, c.expectedQ.y, 1e-6f);
        EXPECT_NEAR(m.m_MotionX.q.z, c.expectedQ.z, 1e-6f);
        EXPECT_NEAR(m.m_MotionX.q.w, c.expectedQ.w, 1e-6f);
    }

    // The stored rotation, not its normalized form, turns the frame; the getter normalizes.
    offset.SetPosition(Vector3f(0, 0, 0));
    // The leaf's rotation is the identity, so its w of 1 times the stored 2 shows up as 2 in the
    // frame, while the getter returns 1.
    offset.SetRotation(Quaternionf(0, 0, 0, 2));
    offset.Evaluate(motion.input, {}, *output);
    EXPECT_NEAR(m.m_MotionX.q.w, 2.0f, 1e-6f);
    EXPECT_EQ(offset.GetRotation(), Quaternionf(0, 0, 0, 1));
    // A zero quaternion has no direction to normalize to; the getter answers with the identity
    // instead of dividing by a zero length.
    offset.SetRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(offset.GetRotation(), Quaternionf(0, 0, 0, 1));

    // Without root motion there is no frame to move.
    PlayableValueFixture still(false);
    // Root motion is off here, so m_MotionOutput is null and the offset must pass the inputs'
    // values on without touching it.
    EvaluationOutput* plain = still.NewOutput();
    ASSERT_EQ(plain->m_MotionOutput, nullptr);
    offset.Evaluate(still.input, {}, *plain);
    EXPECT_EQ(plain->m_Values->m_FloatValues[0], 7.0f);
    DestroyEvaluationOutput(plain, still.allocator);
    DestroyEvaluationOutput(output, motion.allocator);
    // Locals are destroyed in reverse order, so the leaf goes before the offset. Disconnecting
    // first means the offset no longer refers to the leaf by then.
    AnimationPlayable::Disconnect(&offset, 0);
}

TEST_F(AnimationPlayableTest, EventWeightsMultiplyInDoubleAndAreStoredAsFloat)
{
    AnimationMixerPlayable mixer;
    FixedValuesPlayable leaf;
    ASSERT_TRUE(AnimationPlayable::Connect(&leaf, &mixer, 0, -1));
    mixer.SetInputWeight(0, 0.1f);
    std::vector<AnimationClipEventRecord> events;
    mixer.CollectAnimationEvents(0.3f, events);
    // The product of two floats is exact in double, so the conversion rounds once and the
    // comparison can be exact.
    EXPECT_EQ(leaf.lastEventWeight, static_cast<float>(double(0.3f) * double(0.1f)));
    AnimationPlayable::Disconnect(&mixer, 0);
}

// ---- Mixer

struct MixerCase
{
    const char* name;
    // The weight of input a, then of input b.
    float weights[2];
    bool additive;
    float expected[3];    // value of each float (NaN: absent)
    bool rotationPresent; // a rotation in both inputs
};

TEST_F(AnimationPlayableTest, MixerBlendTable)
{
    // NaN marks a float that must stay absent. It compares unequal to everything, itself included,
    // so the loop below tests for it with isnan.
    const float absent = std::nanf("");
    // In the first row the weights sum to 0.5, and the missing half comes from the defaults: 0.25
    // + 0.75 + 0.5 * 10 = 6 and 0.5 + 1 + 0.5 * 20 = 11.5. The additive row stops at the sums 1
    // and 1.5. At weight 0.999 the defaults already contribute: 0.999 + 0.01 = 1.009. Float 2 is
    // absent throughout, since neither input writes it and completion does not add values no input
    // has.
    const MixerCase cases[] = {
        {"two at 0.25, completed from the defaults", {0.25f, 0.25f}, false, {0.25f * 1 + 0.25f * 3 + 5.0f, 0.25f * 2 + 0.25f * 4 + 10.0f, absent}, true},
        {"additive: no completion", {0.25f, 0.25f}, true, {1.0f, 1.5f, absent}, false},
        {"one input at 1.0 passes through", {1.0f, 0.0f}, false, {1.0f, 2.0f, absent}, false},
        {"one input at 0.999 goes through the blend", {0.999f, 0.0f}, false, {0.999f * 1 + 0.001f * 10, 0.999f * 2 + 0.001f * 20, absent}, false},
        {"all weights 0: no values", {0.0f, 0.0f}, false, {absent, absent, absent}, false},
    };
    for (const MixerCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationMixerPlayable mixer;
        FixedValuesPlayable a, b;
        a.floats[0] = 1.0f;
        a.floats[1] = 2.0f;
        b.floats[0] = 3.0f;
        b.floats[1] = 4.0f;
        if (c.rotationPresent)
        {
            a.rotation = float4(0.0f, 0.0f, 0.0f, 1.0f);
            b.rotation = float4(0.0f, 0.0f, -0.70710678f, -0.70710678f); // the same turn as (0, 0, 0.707, 0.707)
        }
        ASSERT_TRUE(AnimationPlayable::Connect(&a, &mixer, 0, -1));
        ASSERT_TRUE(AnimationPlayable::Connect(&b, &mixer, 0, -1));
        mixer.SetInputWeight(0, c.weights[0]);
        mixer.SetInputWeight(1, c.weights[1]);
        AnimationEvaluationState state;
        state.m_Additive = c.additive;
        // A new output for each row, so no mask bit or value from an earlier row can pass for a
        // result of this one.
        OutputPtr output = Output();
        mixer.Evaluate(input, state, *output);
        for (int i = 0; i < 3; ++i)
        {
            if (std::isnan(c.expected[i]))
                EXPECT_FALSE(output->m_Mask->m_FloatMask[i]) << i;
            else
            {
                EXPECT_TRUE(output->m_Mask->m_FloatMask[i]) << i;
                EXPECT_NEAR(output->m_Values->m_FloatValues[i], c.expected[i], 1e-5f) << i;
            }
        }
        if (c.rotationPresent)
        {
            const float4 q = output->m_Values->m_QuaternionValues[0];
            EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f) << "normalized";
            // Sign-aligned: the second rotation is flipped before it is summed, and the half weight
            // missing is the default rotation's (identity).
            const float z = 0.25f * 0.70710678f, w = 0.25f + 0.25f * 0.70710678f + 0.5f;
            // Before normalizing, z is 0.1768 and w is 0.25 + 0.1768 + 0.5 = 0.9268, a length of
            // 0.9435, so the result is about (0, 0, 0.1874, 0.9823). Without the sign flip the
            // second rotation would be subtracted from the first instead of added to it.
            EXPECT_NEAR(q.z, z / std::sqrt(z * z + w * w), 1e-5f);
            EXPECT_NEAR(q.w, w / std::sqrt(z * z + w * w), 1e-5f);
        }
        AnimationPlayable::Disconnect(&mixer, 0);
        AnimationPlayable::Disconnect(&mixer, 1);
    }
}

// Both leaves put their motion frame at x = 1 with gravity weight 1. At 0.25 each the position is
// 0.25 + 0.25 = 0.5 and stays so, whereas the gravity weight's sum of 0.5 is divided by the weight
// sum of 0.5 and returns to 1.
TEST_F(AnimationPlayableTest, MixerRootMotionShrinksWithTheWeightSum)
{
    PlayableValueFixture motion(true);
    AnimationMixerPlayable mixer;
    FixedValuesPlayable a, b;
    ASSERT_TRUE(AnimationPlayable::Connect(&a, &mixer, 0, -1));
    ASSERT_TRUE(AnimationPlayable::Connect(&b, &mixer, 0, -1));
    mixer.SetInputWeight(0, 0.25f);
    mixer.SetInputWeight(1, 0.25f);
    EvaluationOutput* output = motion.NewOutput();
    ASSERT_NE(output->m_MotionOutput, nullptr);
    mixer.Evaluate(motion.input, {}, *output);
    EXPECT_NEAR(output->m_MotionOutput->m_MotionX.t.x, 0.5f, 1e-6f) << "positions stay weighted sums";
    EXPECT_NEAR(output->m_MotionOutput->m_GravityWeight, 1.0f, 1e-6f) << "scalars divided by the sum";

    mixer.SetInputWeight(0, 0.0f);
    mixer.SetInputWeight(1, 0.0f);
    // A value that no input produces is written first, so the 0 read afterwards can come only from
    // the reset.
    output->m_MotionOutput->m_MotionX.t = float3(5.0f, 5.0f, 5.0f);
    mixer.Evaluate(motion.input, {}, *output);
    EXPECT_EQ(output->m_MotionOutput->m_MotionX.t.x, 0.0f) << "no active input: root motion reset";
    EXPECT_FALSE(output->m_Mask->m_FloatMask[0]);
    DestroyEvaluationOutput(output, motion.allocator);
    AnimationPlayable::Disconnect(&mixer, 0);
    AnimationPlayable::Disconnect(&mixer, 1);
}

TEST_F(AnimationPlayableTest, MixerEvaluationAllocatesOnlyTemporaryMemory)
{
    AnimationMixerPlayable mixer;
    FixedValuesPlayable a, b;
    a.floats[0] = 1.0f;
    b.floats[1] = 2.0f;
    ASSERT_TRUE(AnimationPlayable::Connect(&a, &mixer, 0, -1));
    ASSERT_TRUE(AnimationPlayable::Connect(&b, &mixer, 0, -1));
    // Two inputs at 0.5 make the mixer blend. A single input at weight 1 would pass straight
    // through, and the blend's working memory would not be exercised.
    mixer.SetInputWeight(0, 0.5f);
    mixer.SetInputWeight(1, 0.5f);
    OutputPtr output = Output();
    // Both counts are taken after the output and the connections exist, so only what the
    // evaluations add is measured. Three rounds in a row would also expose memory kept from one
    // evaluation to the next.
    const int animation = AnimationLabelAllocations();
    const int director = GetMemoryManager().GetAllocator(kMemDirector)->GetAllocationCount();
    for (int frame = 0; frame < 3; ++frame)
        mixer.Evaluate(input, {}, *output);
    EXPECT_EQ(AnimationLabelAllocations(), animation);
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemDirector)->GetAllocationCount(), director);
    AnimationPlayable::Disconnect(&mixer, 0);
    AnimationPlayable::Disconnect(&mixer, 1);
}

// ---- Layer mixer

TEST_F(AnimationPlayableTest, LayerMixerRecordsFollowTheInputs)
{
    AnimationLayerMixerPlayable layers;
    FixedValuesPlayable a, b;
    ASSERT_TRUE(AnimationPlayable::Connect(&a, &layers, 0, -1));
    ASSERT_EQ(layers.GetLayerCount(), 1u);
    // Layer 0 is changed before the second input arrives, to show that the new layer starts from
    // its own defaults and neither copies layer 0 nor resets it.
    layers.GetLayerWritable(0).m_Additive = 1;
    ASSERT_TRUE(AnimationPlayable::Connect(&b, &layers, 0, -1));
    ASSERT_EQ(layers.GetLayerCount(), 2u);
    const AnimationLayerMixerLayer& added = layers.GetLayer(1);
    EXPECT_EQ(added.m_Additive, 0) << "a new layer overrides";
    EXPECT_EQ(added.m_ValueMask, nullptr);
    EXPECT_EQ(added.m_HumanMask, nullptr);
    EXPECT_EQ(added.m_First, 0);

    // Layer outputs are made at binding, once per input count.
    const int before = AnimationLabelAllocations();
    layers.BindToAnimationSet(evaluation);
    EXPECT_EQ(layers.GetLayerOutputCount(), 2u);
    const int bound = AnimationLabelAllocations();
    EXPECT_GT(bound, before);
    layers.BindToAnimationSet(evaluation);
    EXPECT_EQ(AnimationLabelAllocations(), bound);
    // Releasing frees the two layer outputs, which brings the count back to its value before
    // binding, and clears the bound flag so that a later bind makes them again.
    layers.ReleaseBindings();
    EXPECT_EQ(AnimationLabelAllocations(), before);
    EXPECT_FALSE(layers.IsBound());
    AnimationPlayable::Disconnect(&layers, 0);
    AnimationPlayable::Disconnect(&layers, 1);
}

TEST_F(AnimationPlayableTest, LayerMixerSingleInputTakesLayerZerosFlagAndMask)
{
    AnimationLayerMixerPlayable layers;
    FixedValuesPlayable a;
    a.floats[0] = 1.0f;
    a.floats[1] = 2.0f;
    ASSERT_TRUE(AnimationPlayable::Connect(&a, &layers, 0, -1));
    ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
    // Only float 1 is let through. The leaf writes floats 0 and 1, so the mask's effect shows on
    // float 0.
    mask->m_FloatMask[1] = true;
    layers.GetLayerWritable(0).m_Additive = 1;
    // The layer borrows the mask and does not free it. That is why the test destroys it itself,
    // after the mixer's OnDestroy.
    layers.GetLayerWritable(0).m_ValueMask = mask;
    layers.BindToAnimationSet(evaluation);
    OutputPtr output = Output();
    layers.Evaluate(input, {}, *output);
    // The state passed in asks for a plain evaluation, so the additive request seen by the leaf
    // can come only from layer 0's flag.
    EXPECT_TRUE(a.lastAdditive);
    EXPECT_FALSE(output->m_Mask->m_FloatMask[0]) << "outside layer 0's mask";
    EXPECT_TRUE(output->m_Mask->m_FloatMask[1]);
    EXPECT_EQ(output->m_Values->m_FloatValues[1], 2.0f);
    EXPECT_EQ(layers.GetLayerOutput(0)->m_Values->m_FloatValues[1], 2.0f) << "kept in layer output 0";
    layers.OnDestroy();
    DestroyValueRecord(mask, allocator);
    AnimationPlayable::Disconnect(&layers, 0);
}

TEST_F(AnimationPlayableTest, LayerMixerStacksWeightedLayers)
{
    // The same stack runs both with kept layer outputs and with one shared temporary output, and
    // must give the same values. The shared one is rewritten for each layer, so anything left over
    // from the layer before would show up here.
    for (bool reuse : {true, false})
    {
        SCOPED_TRACE(reuse ? "layer outputs" : "one temporary output");
        AnimationLayerMixerPlayable layers;
        layers.SetReuseLayerOutputs(reuse);
        FixedValuesPlayable base, additive, silent;
        base.floats[0] = 1.0f;
        base.floats[1] = 2.0f;
        additive.floats[1] = 0.5f;
        silent.floats[2] = 99.0f;
        ASSERT_TRUE(AnimationPlayable::Connect(&base, &layers, 0, -1));
        ASSERT_TRUE(AnimationPlayable::Connect(&additive, &layers, 0, -1));
        ASSERT_TRUE(AnimationPlayable::Connect(&silent, &layers, 0, -1));
        layers.GetLayerWritable(1).m_Additive = 1;
        layers.SetInputWeight(1, 0.5f);
        // The silent input would write 99 to float 2. At weight 0 neither that value nor its mask
        // bit may reach the result.
        layers.SetInputWeight(2, 0.0f);
        layers.BindToAnimationSet(evaluation);
        OutputPtr output = Output();
        layers.Evaluate(input, {}, *output);
        EXPECT_EQ(silent.evaluations, 0) << "a layer of weight 0 is not evaluated";
        EXPECT_EQ(output->m_Values->m_FloatValues[0], 1.0f);
        // The additive layer contributes its 0.5 scaled by the layer weight 0.5, so the result is
        // 2 + 0.25 = 2.25.
        EXPECT_FLOAT_EQ(output->m_Values->m_FloatValues[1], 2.0f + 0.5f * 0.5f) << "added on top of layer 0";
        EXPECT_TRUE(output->m_Mask->m_FloatMask[0]);
        EXPECT_TRUE(output->m_Mask->m_FloatMask[1]);
        EXPECT_FALSE(output->m_Mask->m_FloatMask[2]) << "the final mask holds what some layer wrote";

        std::vector<AnimationClipEventRecord> events;
        layers.CollectAnimationEvents(1.0f, events);
        EXPECT_EQ(base.eventCalls, 1);
        EXPECT_EQ(additive.eventCalls, 1);
        EXPECT_EQ(silent.eventCalls, 0) << "nor asked for events";
        layers.OnDestroy();
        for (int i = 2; i >= 0; --i)
            AnimationPlayable::Disconnect(&layers, i);
    }
}

TEST_F(AnimationPlayableTest, DefaultValuesPlayableReplaysWhatItWasRefilledWith)
{
    DefaultValuesPlayable values;
    values.BindToAnimationSet(evaluation);
    OutputPtr source = Output();
    // 7 differs from the default 30 and from an untouched 0, so the value read back tells which of
    // the three the playable replayed.
    source->m_Values->m_FloatValues[2] = 7.0f;
    ValueArrayMaskFill(*source->m_Mask, true);
    values.RefreshEvaluation(input, source.get());
    OutputPtr output = Output();
    values.Evaluate(input, {}, *output);
    EXPECT_EQ(output->m_Values->m_FloatValues[2], 0.0f) << "no refill asked";
    // The request serves one refresh: RefreshEvaluation copies the source and clears it. Without
    // the request the earlier refresh left the stored values as they were.
    values.SetRefill(true);
    values.RefreshEvaluation(input, source.get());
    EXPECT_FALSE(values.GetRefill());
    values.Evaluate(input, {}, *output);
    EXPECT_EQ(output->m_Values->m_FloatValues[2], 7.0f);
    EXPECT_TRUE(output->m_Mask->m_FloatMask[2]);
    values.OnDestroy();
    EXPECT_EQ(values.GetStoredValues(), nullptr);
}

TEST_F(AnimationPlayableTest, FinishingAnOutputFillsWhatNothingWrote)
{
    PlayableValueFixture motion(true);
    EvaluationOutput* output = motion.NewOutput();
    ResetAnimationOutput(motion.input, *output);
    output->m_Values->m_FloatValues[0] = 3.0f;
    // Values and mask are separate, so a value counts as written only once its bit is set. Without
    // this line the 3 would be replaced by the default 10.
    output->m_Mask->m_FloatMask[0] = true;
    output->m_MotionOutput->m_Velocity = float3(2.0f, 4.0f, 6.0f);
    AnimationEvaluationState state;
    // The motion sums are divided by this weight, so the velocity's y of 4 becomes 2.
    state.m_MotionWeight = 2.0f;
    FinishAnimationOutput(motion.input, state, *output);
    EXPECT_EQ(output->m_Values->m_FloatValues[0], 3.0f);
    EXPECT_EQ(output->m_Values->m_FloatValues[1], 20.0f);
    // After finishing, a set bit means the value was filled from the defaults, and a clear one
    // that the evaluation wrote it. Code reading the mask from here on must take it in that sense.
    EXPECT_TRUE(output->m_Mask->m_FloatMask[1]) << "the mask stays inverted";
    EXPECT_FALSE(output->m_Mask->m_FloatMask[0]);
    EXPECT_EQ(output->m_MotionOutput->m_Velocity.y, 2.0f);
    // A weight of 0 cannot be divided by; the velocity is set to 0 and does not turn into infinity
    // or NaN.
    state.m_MotionWeight = 0.0f;
    FinishAnimationOutput(motion.input, state, *output);
    EXPECT_EQ(output->m_MotionOutput->m_Velocity.x, 0.0f);
    DestroyEvaluationOutput(output, motion.allocator);
}

// ---- Controller playable

struct RecordedStateMachine
{
    uint32_t index;
    float deltaTime;
    // A copy of the weights, because the callback receives just a pointer to them.
    std::vector<float> weights;
    uint32_t mainLayer;
};

// Takes the place of the state machine evaluation: it records what the controller playable passes
// in and writes results the test can predict. The three flags choose what the next call reports,
// so they can be changed between frames.
struct RecordingEvaluator
{
    std::vector<RecordedStateMachine> calls;
    bool consumeTrigger = false;
    bool stopAfterFirst = false;
    bool askRebind = false;

    AnimatorControllerServices Services()
    {
        AnimatorControllerServices services;
        // The services keep a plain pointer to this recorder. It must stay at its address for as
        // long as a playable may call them, which holds for the fixture's member.
        services.context = this;
        services.evaluateStateMachine = [](void* context, uint32_t index, float dt, const float* weights, uint32_t main,
                                           ValueArray&, StateMachineMemory& memory, StateMachineOutput& output,
                                           StateMachineWorkspace& workspace) {
            auto* self = static_cast<RecordingEvaluator*>(context);
            // The array has one weight per motion set, so the set count in the state machine's
            // memory gives its length.
            self->calls.push_back({index, dt, std::vector<float>(weights, weights + memory.m_MotionSetCount), main});
            // Every motion set gets an automatic weight of 0.5, so a layer weight that has been
            // multiplied by it appears halved.
            for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
                memory.m_MotionSetAutoWeightArray[i] = 0.5f;
            // Slot 1 is the trigger: bools and triggers share the bool values, where the fixture's
            // bool parameter comes first.
            if (self->consumeTrigger)
                workspace.m_TriggerResetFlags[1] = 1;
            output.m_ClipsRebound = self->askRebind;
            // Left set on purpose in each call, so the test can check that the playable clears it
            // after handling it.
            memory.m_ResetPlayableGraph = true;
        };
        services.shouldContinue = [](void* context) { return !static_cast<RecordingEvaluator*>(context)->stopAfterFirst; };
        return services;
    }
};

// Builds a controller constant by hand: three layers that all use state machine 0, each with its
// own motion set 0, 1 or 2. The member initializers allocate from the inherited allocator, which
// exists by then because base classes are constructed first.
class ControllerPlayableTest : public AnimationPlayableTest
{
protected:
    LayerConstant* layers[3] = {CreateLayerConstant(0, 0, allocator), CreateLayerConstant(0, 1, allocator),
                                CreateLayerConstant(0, 2, allocator)};
    StateMachineConstant* stateMachine = new (allocator.Allocate(sizeof(StateMachineConstant), 4)) StateMachineConstant();
    ValueArrayConstant* parameters = MakeValueConstant(allocator, {kValueTypeFloat, kValueTypeBool, kValueTypeTrigger});
    ValueArray* parameterDefaults = CreateValueArray(*parameters, allocator);
    ControllerConstant* controller = nullptr;
    RecordingEvaluator evaluator;

    ControllerPlayableTest()
    {
        // One motion set for each of the three layers; the recorder reads as many weights as this
        // count says.
        stateMachine->m_MotionSetCount = 3;
        layers[0]->m_DefaultWeight = 1.0f;
        layers[1]->m_DefaultWeight = 0.8f;
        // Layer 1 is both additive and part of the timing, and layer 2 is neither, so the two
        // flags and the timing weights can be told apart in the checks.
        layers[1]->m_SyncedLayerAffectsTiming = true;
        layers[1]->m_LayerBlendingMode = 1;
        layers[2]->m_DefaultWeight = 0.4f;
        // The bool and the trigger both start as true, so a reset of either one is visible.
        parameterDefaults->m_BoolValues[0] = true;
        parameterDefaults->m_BoolValues[1] = true;
        controller = CreateControllerConstantHeader(3, layers, 1, &stateMachine, parameters, parameterDefaults, allocator);
    }
    ~ControllerPlayableTest() override
    {
        // The header refers to the other pieces but does not free them. It goes first, and each
        // piece is then released with the allocator that made it.
        DestroyControllerConstantHeader(controller, allocator);
        DestroyValueRecord(parameterDefaults, allocator);
        DestroyValueRecord(parameters, allocator);
        allocator.Deallocate(stateMachine);
        for (LayerConstant* layer : layers)
            allocator.Deallocate(layer);
    }
};

TEST_F(ControllerPlayableTest, StateMachineUpdateSetsLayerWeightsAndAdditiveFlags)
{
    AnimatorControllerPlayable playable;
    EXPECT_EQ(playable.IsParameterControlledByCurve(100), kParameterNotInitialized);
    playable.SetServices(evaluator.Services());
    playable.SetControllerConstant(controller);
    ASSERT_TRUE(playable.IsInitialized());
    // Before a constant is set, every question about a parameter is answered with not initialized.
    // Afterwards an unknown id and a known one get different answers.
    EXPECT_EQ(playable.IsParameterControlledByCurve(999), kParameterNotFound);
    EXPECT_EQ(playable.IsParameterControlledByCurve(100), kParameterDone);
    AnimationLayerMixerPlayable* mixer = playable.GetLayerMixer();
    ASSERT_NE(mixer, nullptr);
    ASSERT_EQ(mixer->GetInputCount(), 3);
    EXPECT_EQ(mixer->GetCapabilityFlags(), 7u);

    evaluator.consumeTrigger = true;
    playable.PrepareFrame(Frame(1, 0.25, 0.0), nullptr);
    ASSERT_EQ(evaluator.calls.size(), 1u);
    EXPECT_EQ(evaluator.calls[0].deltaTime, 0.25f);
    EXPECT_EQ(evaluator.calls[0].mainLayer, 0u);
    // Layer 0 passes its 1.0 and layer 1 its 0.8. Layer 2 has a weight of 0.4 but does not affect
    // the timing, so the state machine sees 0 for it.
    EXPECT_EQ(evaluator.calls[0].weights, (std::vector<float>{1.0f, 0.8f, 0.0f})) << "synced timing only for layer 1";
    EXPECT_EQ(mixer->GetInputWeight(0), 1.0f);
    // The mixer weight is the layer weight times the automatic weight: 0.8 * 0.5 = 0.4 here and
    // 0.4 * 0.5 = 0.2 for layer 2. Layer 0 stays at 1.0 although its automatic weight is 0.5 too.
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(1), 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(2), 0.4f * 0.5f);
    EXPECT_EQ(mixer->GetLayer(1).m_Additive, 1);
    EXPECT_EQ(mixer->GetLayer(2).m_Additive, 0);
    EXPECT_TRUE(playable.GetMemory()->m_Values->m_BoolValues[0]) << "a bool not consumed";
    EXPECT_FALSE(playable.GetMemory()->m_Values->m_BoolValues[1]) << "the consumed trigger is reset";
    EXPECT_FALSE(playable.GetMemory()->m_StateMachineMemory[0]->m_ResetPlayableGraph);
    EXPECT_EQ(playable.GetMemory()->m_FirstEval, 1u);

    // Paused: no update; the play state stays on the controller playable.
    playable.SetPlayState(0);
    EXPECT_EQ(mixer->GetPlayState(), 1);
    // The frame has a new counter and a real step, so the paused state is the one thing that can
    // hold the update back.
    playable.PrepareFrame(Frame(2, 0.5, 0.25), nullptr);
    EXPECT_EQ(evaluator.calls.size(), 1u);
    playable.SetPlayState(1);

    // The continuation check ends the update before the weights.
    evaluator.stopAfterFirst = true;
    evaluator.askRebind = true;
    // If the update ran to its end, this would bring the mixer weight of layer 2 to 0. The old 0.2
    // still being there shows that it stopped earlier.
    playable.GetMemory()->m_LayerWeights[2] = 0.0f;
    playable.PrepareFrame(Frame(3, 0.75, 0.5), nullptr);
    EXPECT_EQ(evaluator.calls.size(), 2u);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(2), 0.4f * 0.5f);
    // The request to rebind is kept even though the update was cut short, so clips replaced by the
    // state machine are not left unbound.
    EXPECT_TRUE(playable.GetRebindNeeded());

    std::vector<AnimatorControllerPlayable*> controllers;
    playable.CollectControllerPlayables(controllers);
    EXPECT_EQ(controllers, std::vector<AnimatorControllerPlayable*>{&playable});
}

TEST_F(ControllerPlayableTest, RefreshSetsTheLayersBodyMasksAndItsGraphIsFreed)
{
    {
        AnimatorControllerPlayable warmUp; // the port pool keeps the blocks it grew
        warmUp.SetControllerConstant(controller);
        // The second call rebuilds the graph, as the test does below, so the pool has already
        // grown to what a rebuild needs.
        warmUp.SetControllerConstant(controller);
    }
    // Both counts are taken with no controller playable alive, and are compared again once the
    // next block has destroyed its own.
    const int director = GetMemoryManager().GetAllocator(kMemDirector)->GetAllocationCount();
    const int animation = AnimationLabelAllocations();
    {
        AnimatorControllerPlayable playable;
        playable.SetServices(evaluator.Services());
        layers[1]->m_BodyMask.word0 = 5;
        playable.SetControllerConstant(controller);
        playable.SetRefreshNeeded(true);
        playable.RefreshEvaluation(input, nullptr);
        EXPECT_FALSE(playable.GetRefreshNeeded());
        // The layer points at the mask inside the controller's constant and holds no copy, so the
        // constant has to outlive the playable's use of it.
        EXPECT_EQ(playable.GetLayerMixer()->GetLayer(1).m_HumanMask, &layers[1]->m_BodyMask);
        playable.SetControllerConstant(controller); // rebuilt: the old graph goes
    }
    // OnDestroy was not called, so the destructor alone must have freed the rebuilt graph, and
    // SetControllerConstant the one before it.
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemDirector)->GetAllocationCount(), director);
    EXPECT_EQ(AnimationLabelAllocations(), animation);
}
} // namespace
