// The Animator's recorder through real frames of the player loop: the ring's size and what it
// keeps, playback scrubbing to a recorded time, recording backwards, and the mode rules of the
// script calls.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorTestSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/BlobCompaction.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineClassLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Fixture for the tests that drive a whole Animator through player loop frames. The plain TEST
// cases further down use the recorder or the playable directly and need none of this.
class AnimatorRecorderTest : public AnimatorFrameTest
{
protected:
    void SetUp() override
    {
        // The call names DirectorFrameTest, so a SetUp in AnimatorFrameTest itself would not run
        // for these tests.
        DirectorFrameTest::SetUp();
        AddLocomotionController();
    }

    // A root with a child "Child", the path the clips animate.
    Animator* NewRecorderAnimator(bool withController = true)
    {
        GameObject* root = CreateGameObject("Actor", true, 0, "Transform", nullptr);
        m_Objects.push_back(root);
        GameObject* child = CreateGameObject("Child", true, 0, "Transform", nullptr);
        static_cast<Transform*>(child->FindTransform())
            ->SetParent(static_cast<Transform*>(root->FindTransform()), Transform::kLocalPositionStays);
        Animator* animator = AddTestAnimator(*root);
        // A null animator is passed back for the caller to check with ASSERT_NE, since a fatal
        // assertion cannot be used in a function that returns a value.
        if (animator != nullptr && withController)
        {
            animator->SetRuntimeAnimatorController(m_Controller);
            EXPECT_TRUE(animator->IsInitialized());
        }
        return animator;
    }

    // Returns -1 when there is no state info, which keeps that case apart from a state at its very
    // start.
    static float NormalizedTime(Animator& animator)
    {
        AnimatorStateInfo info;
        return animator.GetAnimatorStateInfo(0, 0, info) ? info.m_NormalizedTime : -1.0f;
    }

    // Records frames and keeps the state's time each left (the player test compares transforms:
    // clips made here carry no muscle data to move them).
    void RecordFrames(Animator& animator, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Frame();
            m_StateTimes.push_back(NormalizedTime(animator));
        }
    }

    // One entry per recorded frame, in order. In a recording without limit that starts with this
    // list empty, entry i belongs to the recorder's frame i, which is what the playback tests
    // compare.
    std::vector<float> m_StateTimes;
};

TEST_F(AnimatorRecorderTest, TheRingKeepsAtMostItsFrameCountAndNoMoreThanTenThousand)
{
    // framesAfterFive is the size of the frame array, which for a limited ring is its capacity
    // even when few frames have been recorded.
    struct Case
    {
        int32_t requested;
        int32_t capacity;
        bool warned;
        size_t framesAfterFive;
        float startTimeAfterFive;
    };
    // The cases cover a request above the limit, zero and a negative count (both without limit),
    // and a ring small enough to wrap. Five frames have times 0, 0.02, 0.04, 0.06 and 0.08, so the
    // ring of three starts at 0.04.
    for (const Case& c : {Case{20000, 10000, true, 10000, 0.0f}, Case{0, 0, false, 5, 0.0f},
                          Case{-4, 0, false, 5, 0.0f}, Case{3, 3, false, 3, 0.04f}})
    {
        SCOPED_TRACE(c.requested);
        Animator* animator = NewRecorderAnimator();
        ASSERT_NE(animator, nullptr);
        // This frame runs before the recording and takes no slot; the first recorded frame still
        // gets time 0.
        Frame();
        {
            // The capture lives in its own block so that the count covers StartRecording alone and
            // not the frames played afterwards.
            LogCapture log;
            animator->StartRecording(c.requested);
            EXPECT_EQ(log.Contains("Could not allocate requested frameCount for Animator Recording. 10000 frames "
                                   "where allocated."),
                      c.warned);
            EXPECT_EQ(log.Count(), c.warned ? 1u : 0u);
        }
        EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderRecording);
        EXPECT_EQ(animator->GetRecorder().GetCapacity(), c.capacity);
        // The times follow the current index, which is still -1 here, even though a limited ring
        // already has its slots.
        EXPECT_EQ(animator->GetRecorderStartTime(), -1.0f) << "nothing recorded yet";
        EXPECT_EQ(animator->GetRecorderStopTime(), -1.0f);

        RecordFrames(*animator, 5);
        // The 20000 case reports 10000 because all slots were made up front, while the unlimited
        // cases grow by one per frame to 5.
        EXPECT_EQ(animator->GetRecorder().GetFrameCount(), c.framesAfterFive);
        // Frames are 0.02 s apart from 0: a ring of three keeps the third to the fifth.
        EXPECT_NEAR(animator->GetRecorderStartTime(), c.startTimeAfterFive, 1e-6f);
        EXPECT_NEAR(animator->GetRecorderStopTime(), 0.08f, 1e-6f);
        animator->StopRecording();
        EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderIdle);
        // One more frame after stopping would move the stop time to 0.10 if it were still
        // recorded.
        Frame();
        EXPECT_NEAR(animator->GetRecorderStopTime(), 0.08f, 1e-6f) << "stopped: no more frames";
    }
}

// StartRecording returns early for an Animator that is not initialized, so the mode stays idle and
// the ring is never made.
TEST_F(AnimatorRecorderTest, WithoutAControllerNothingIsRecorded)
{
    Animator* animator = NewRecorderAnimator(false);
    ASSERT_NE(animator, nullptr);
    Frame();
    animator->StartRecording(10);
    EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderIdle);
    Frame();
    EXPECT_EQ(animator->GetRecorderStartTime(), -1.0f);
    EXPECT_EQ(animator->GetRecorderStopTime(), -1.0f);
}

// Uses a bare recorder whose Start was never called, so its capacity is still -1 and Record
// refuses before it copies anything.
TEST(AnimatorRecorder, RecordingARingThatWasNeverMadeWarnsAndKeepsNothing)
{
    LabelAllocator allocator(kMemAnimation);
    AnimatorRecorder recorder(allocator);
    AvatarMemory memory;
    LogCapture log;
    EXPECT_FALSE(recorder.Record(memory, nullptr, nullptr, 0.1f));
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Could not record Animator. Frame allocation has failed."));
    // The refused call left the indices at -1, so a search finds nothing and the start time
    // reports an empty recording.
    EXPECT_EQ(recorder.FindFrame(0.0f), nullptr);
    EXPECT_EQ(recorder.GetStartTime(), -1.0f);
}

// Six frames in a ring of four leave the oldest at index 2 and the newest at index 1, with times
// 0.4, 0.5, 0.2 and 0.3 in slot order. A search that ran in plain slot order would go wrong here.
TEST(AnimatorRecorder, FindingATimePicksTheNewestFrameNotAfterItAcrossTheWrap)
{
    LabelAllocator allocator(kMemAnimation);
    AnimatorRecorder recorder(allocator);
    recorder.Start(4);
    AvatarMemory memory;
    for (int i = 0; i < 6; ++i) // times 0 to 0.5; the ring keeps 0.2 to 0.5, wrapped
    {
        // The weight tags each copy with its recording number, so the test can tell which frame
        // was found without relying on slot indices.
        memory.m_PivotWeight = float(i);
        ASSERT_TRUE(recorder.Record(memory, nullptr, nullptr, 0.1f));
    }
    struct Case
    {
        float time;
        float pivotWeight;
    };
    // Time 0 lies before the oldest kept frame and gives frame 2, and 9 lies after the newest and
    // gives frame 5. For 0.45 the walk passes 0.2, 0.3 and 0.4 and stops at 0.5, which gives frame
    // 4. The small margin on 0.3 absorbs rounding, as the recorded times are sums of float steps.
    for (const Case& c : {Case{0.0f, 2.0f}, Case{0.25f, 2.0f}, Case{0.3f + 1e-6f, 3.0f}, Case{0.45f, 4.0f},
                          Case{9.0f, 5.0f}})
    {
        SCOPED_TRACE(c.time);
        AnimatorRecorderFrame* frame = recorder.FindFrame(c.time);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->avatarMemory, nullptr);
        EXPECT_EQ(frame->avatarMemory->m_PivotWeight, c.pivotWeight);
        // A search also moves the current frame, which is what a later recording or time query
        // starts from.
        EXPECT_EQ(recorder.CurrentFrame(), frame);
    }
    // The ends of the recording come from the start and last indices, so the searches above have
    // not changed them.
    EXPECT_NEAR(recorder.GetStartTime(), 0.2f, 1e-6f);
    EXPECT_NEAR(recorder.GetStopTime(), 0.5f, 1e-6f);
}

TEST_F(AnimatorRecorderTest, PlaybackRestoresTheFrameAtOrBeforeTheTimeAndStepsByTheRest)
{
    Animator* animator = NewRecorderAnimator();
    ASSERT_NE(animator, nullptr);
    Frame();
    // Recording without limit keeps all ten frames with index equal to recording order, so
    // m_StateTimes[i] can be compared with frame i.
    animator->StartRecording(0);
    RecordFrames(*animator, 10);
    animator->StopRecording();
    Frame(); // the Animator runs on past the recording
    // Guards the comparisons below: if the state's time had not advanced, restoring the wrong
    // frame would go unnoticed.
    ASSERT_GT(m_StateTimes[9], m_StateTimes[0]);

    animator->StartPlayback();
    EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderPlayback);
    const float t3 = animator->GetRecorder().GetFrame(3).time;
    const float t4 = animator->GetRecorder().GetFrame(4).time;
    // The time equals frame 3's exactly, and the search accepts equal times, so frame 3 is
    // restored with a delta of 0.
    animator->SetPlaybackTime(t3);
    EXPECT_EQ(animator->GetPlaybackTime(), t3);
    Frame();
    EXPECT_NEAR(NormalizedTime(*animator), m_StateTimes[3], 1e-5f);
    // The delta was already taken, and in playback nothing else advances the state.
    Frame(); // nothing more to step: the Animator holds still
    EXPECT_NEAR(NormalizedTime(*animator), m_StateTimes[3], 1e-5f);

    // Half way to the next frame: frame 3 is restored and the step covers the other half.
    animator->SetPlaybackTime(0.5f * (t3 + t4));
    Frame();
    EXPECT_NEAR(NormalizedTime(*animator), 0.5f * (m_StateTimes[3] + m_StateTimes[4]), 1e-5f);

    // Before the first frame and after the last: the first and the last frame.
    animator->SetPlaybackTime(-1.0f);
    EXPECT_EQ(animator->GetRecorder().GetCurrentIndex(), 0);
    // A time far past the end stays on the last of the ten frames, index 9.
    animator->SetPlaybackTime(t4 + 100.0f);
    EXPECT_EQ(animator->GetRecorder().GetCurrentIndex(), 9);

    animator->StopPlayback();
    // Outside playback the getter reports -1 and not the last time that was set.
    EXPECT_EQ(animator->GetPlaybackTime(), -1.0f);
    EXPECT_FALSE(animator->GetOwnControllerPlayable()->GetMemory()->m_InPlayback);
    // Taken after playback has ended, so the comparison shows that clearing m_InPlayback lets the
    // state advance again.
    const float before = NormalizedTime(*animator);
    Frame();
    EXPECT_GT(NormalizedTime(*animator), before) << "the state machines run again";
}

// A negative speed during a recording moves through the frames already stored and adds none.
TEST_F(AnimatorRecorderTest, RecordingBackwardsWalksBackThroughTheFrames)
{
    Animator* animator = NewRecorderAnimator();
    ASSERT_NE(animator, nullptr);
    Frame();
    animator->StartRecording(0);
    RecordFrames(*animator, 10);
    animator->SetSpeed(-1.0f);
    EXPECT_EQ(animator->GetSpeed(), -1.0f) << "kept while recording";
    Frame();
    EXPECT_EQ(animator->GetRecorder().GetFrameCount(), 10u) << "nothing recorded backwards";
    // Ten frames leave the current index at 9, and one frame backwards steps to 8. The two further
    // frames below reach 7 and then 6.
    EXPECT_EQ(animator->GetRecorder().GetCurrentIndex(), 8);
    EXPECT_NEAR(NormalizedTime(*animator), m_StateTimes[8], 1e-5f);
    Frame();
    Frame();
    EXPECT_EQ(animator->GetRecorder().GetCurrentIndex(), 6);
    EXPECT_NEAR(NormalizedTime(*animator), m_StateTimes[6], 1e-5f);
}

// Walks one Animator through idle, playback and recording in turn. The steps depend on each other,
// because each call is judged by the mode the previous ones left behind.
TEST_F(AnimatorRecorderTest, TheModesFollowTheScriptCalls)
{
    Animator* animator = NewRecorderAnimator();
    ASSERT_NE(animator, nullptr);
    Frame();
    // Idle: a negative speed is 0, and the playback time is neither read nor set.
    animator->SetSpeed(-2.0f);
    EXPECT_EQ(animator->GetSpeed(), 0.0f);
    animator->SetSpeed(1.0f);
    EXPECT_EQ(animator->GetPlaybackTime(), -1.0f);
    // SetPlaybackTime returns at once outside playback, so the value is dropped and not kept for
    // later.
    animator->SetPlaybackTime(0.5f);
    EXPECT_EQ(animator->GetPlaybackTime(), -1.0f);

    // Playback before any recording finds no frame: the time reads 0.
    animator->StartPlayback();
    // Playback may start with nothing recorded. ApplyRecordedTime then finds no frame and sets
    // both the playback time and the delta to 0, so the requested 0.5 is not kept.
    animator->SetPlaybackTime(0.5f);
    EXPECT_EQ(animator->GetPlaybackTime(), 0.0f);
    // A recording does not start while playing back.
    animator->StartRecording(5);
    EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderPlayback);
    animator->StopPlayback();

    animator->StartRecording(5);
    RecordFrames(*animator, 2);
    // StartPlayback returns before it touches the mode or m_InPlayback, which the next two checks
    // confirm.
    animator->StartPlayback();
    EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderRecording) << "playback waits for the recording";
    EXPECT_FALSE(animator->GetOwnControllerPlayable()->GetMemory()->m_InPlayback);
    animator->SetSpeed(-1.0f);
    // The flag is not tied to the playback mode alone: the mode is still recording here, yet the
    // state machines must hold still while earlier frames are restored.
    EXPECT_TRUE(animator->GetOwnControllerPlayable()->GetMemory()->m_InPlayback) << "recording backwards";
    animator->SetSpeed(1.0f);
    animator->StopRecording();
    animator->StartPlayback();
    EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderPlayback);
    EXPECT_TRUE(animator->GetOwnControllerPlayable()->GetMemory()->m_InPlayback);
    animator->StopRecording();
    EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderPlayback) << "no recording to stop";
    // Sets up the check on StopPlayback, which raises a negative speed to 0 as it returns to idle.
    animator->SetSpeed(-1.0f);
    animator->StopPlayback();
    EXPECT_EQ(animator->GetSpeed(), 0.0f) << "stopping playback drops a negative speed";
}

// Follows the sizes and the address of the live memories from before the recording to after a
// restore.
TEST_F(AnimatorRecorderTest, RecordingMakesTheLiveMemoriesCompactAndPlaybackRestoresIntoThem)
{
    Animator* animator = NewRecorderAnimator();
    ASSERT_NE(animator, nullptr);
    Frame();
    AnimatorControllerPlayable* playable = animator->GetOwnControllerPlayable();
    ASSERT_NE(playable, nullptr);
    // A size of 0 means the memory is not yet one packed block; StartRecording changes that for
    // both memories.
    EXPECT_EQ(playable->GetCompactedMemorySize(), 0u);
    EXPECT_EQ(animator->GetAvatarSet().memorySize, 0u);
    animator->StartRecording(4);
    EXPECT_EQ(animator->GetAvatarSet().memorySize, CompactRecordSize(AvatarMemory()));
    const size_t compact = playable->GetCompactedMemorySize();
    // The packed controller memory also contains the data it points to, such as its state
    // machines, so it is larger than an empty record.
    EXPECT_GT(compact, CompactRecordSize(ControllerMemory()));
    // Taken after packing, because packing may move the memory; from here on the address should
    // not change.
    const ControllerMemory* live = playable->GetMemory();
    RecordFrames(*animator, 3);
    // A recorded copy has the same size as the live block, so it fits when it is restored.
    EXPECT_EQ(animator->GetRecorder().GetFrame(0).controllerMemorySize, compact);
    animator->StopRecording();
    animator->StartPlayback();
    animator->SetPlaybackTime(0.0f);
    EXPECT_EQ(playable->GetMemory(), live) << "restored in place";
    // The frame was recorded while the Animator ran forward, with the flag off, so restoring it
    // must not clear the flag in the live memory.
    EXPECT_TRUE(playable->GetMemory()->m_InPlayback);
    EXPECT_EQ(playable->GetMemory()->m_StateMachineCount, 1u);
    // FindFrame sets this on the recorded frame, and the copy brings it into the live state
    // machine.
    EXPECT_TRUE(playable->GetMemory()->m_StateMachineMemory[0]->m_ResetPlayableGraph);
    // A tolerance of 0 asks for an exact match, since the value is copied and not computed again.
    EXPECT_NEAR(playable->GetMemory()->m_StateMachineMemory[0]->m_CurrentStatePreviousTime,
                animator->GetRecorder().GetFrame(0).controllerMemory->m_StateMachineMemory[0]->m_CurrentStatePreviousTime,
                0.0f);
}
} // namespace

namespace
{
// Restores a larger and then a smaller memory into the same playable, covering both ways
// RestoreMemory can place its data.
TEST(AnimatorRecorderMemory, ARestoredControllerMemoryReusesTheLiveBlockWhenItFitsAndReplacesItOtherwise)
{
    EnsureAnimationTestClasses();
    BlobAllocator arena;
    const ControllerConstant* twoLayers = BuildTestController(arena);
    LabelAllocator allocator(kMemAnimation);
    AnimationClip* clip = MakeRangeClip("single", 0.0f, 1.0f, {}, false);
    ControllerConstant* oneLayer = BuildSingleClipController(*clip, *twoLayers, allocator);
    ASSERT_NE(oneLayer, nullptr);
    {
        // The inner block ends the playable's life before the controller constant it was bound to
        // is destroyed.
        AnimatorControllerPlayable playable;
        playable.SetControllerConstant(oneLayer);
        ASSERT_TRUE(playable.CompactMemory());
        const size_t liveSize = playable.GetCompactedMemorySize();
        size_t smallSize = 0;
        // Copied now, while the playable still holds its one-layer memory; it serves as the
        // smaller restore later.
        ControllerMemory* small = CopyBlob(*playable.GetMemory(), allocator, smallSize);

        ControllerMemory* pieces = CreateControllerMemory(*twoLayers, allocator);
        // A recognizable weight on the second layer shows after the restore that nested data
        // arrived too.
        pieces->m_LayerWeights[1] = 0.75f;
        size_t largeSize = 0;
        ControllerMemory* large = CopyBlob(*pieces, allocator, largeSize);
        // The memory from CreateControllerMemory goes through its own destroy function, while the
        // packed copies are released with a single Deallocate at the end.
        DestroyControllerMemory(pieces, allocator);
        // A precondition for the rest: without a larger memory, the first restore would fit and
        // the replacement would go untested.
        ASSERT_GT(largeSize, liveSize);

        const ControllerMemory* before = playable.GetMemory();
        ASSERT_TRUE(playable.RestoreMemory(*large, largeSize));
        // The live block is too small for two layers, so the playable has to take a new block and
        // report the recorded size.
        EXPECT_NE(playable.GetMemory(), before) << "a new block of the recorded size";
        EXPECT_EQ(playable.GetCompactedMemorySize(), largeSize);
        EXPECT_TRUE(playable.GetMemory()->m_InPlayback);
        ASSERT_EQ(playable.GetMemory()->m_LayerCount, 2u);
        EXPECT_EQ(playable.GetMemory()->m_LayerWeights[1], 0.75f);

        const ControllerMemory* replaced = playable.GetMemory();
        ASSERT_TRUE(playable.RestoreMemory(*small, smallSize));
        // The one-layer memory fits the block left by the previous restore, so the address stays
        // and only the contents change.
        EXPECT_EQ(playable.GetMemory(), replaced) << "fits: copied into the live block";
        EXPECT_EQ(playable.GetMemory()->m_LayerCount, 1u);
        EXPECT_TRUE(playable.GetMemory()->m_InPlayback);
        // Released as the one block it now is.
        playable.SetControllerConstant(nullptr);
        EXPECT_EQ(playable.GetCompactedMemorySize(), 0u);
        allocator.Deallocate(large);
        allocator.Deallocate(small);
    }
    // The controller was built from the clip, so it is destroyed first and the clip after it.
    DestroySingleClipController(oneLayer, allocator);
    DestroyObjectChecked(clip, true);
}
} // namespace
