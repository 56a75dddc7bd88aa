// Target matching and the IK passes of humanoid Animators through real frames of the player loop:
// where a match window is placed, what each state step does to the root motion while a match
// runs, and the "OnAnimatorIK" callbacks between the IK job groups of the write pass (watched
// through the update's job observer and a component that handles the message).
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorTestSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/HumanPose.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Steps Animators through player-loop frames and compares state time, root deltas, IK weights and
// the order of job kinds with what a match or an IK pass should leave behind. The fixture builds
// controllers and Animators, and FramesUntilSettled brings layer 0 to a known phase of "Move" so
// that a match can start there. IKReceiver is registered as a component type, attached by name,
// and records each layer it is called for before running an optional hook. MatchIKSequence
// collects job groups and steps in one list while it is installed as the update's job observer,
// and it has to be uninstalled before it goes out of scope.
constexpr int32_t kIKReceiverClassID = 5297;

// A component with an "OnAnimatorIK" handler, as a script that places goals in the pass.
class IKReceiver : public Component
{
public:
    IKReceiver(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Binds the handler to this type record, so the message reaches a component of this type on
    // the Animator's GameObject without any virtual call.
    static void InitializeClass()
    {
        GetMessageHandler().RegisterMessageCallback(
            s_TypeRecord, kOnAnimatorIK,
            [](Object* receiver, int, MessageData& data)
            {
                // The callback is registered for s_TypeRecord, so the receiver is an IKReceiver
                // and the unchecked cast holds.
                IKReceiver& self = *static_cast<IKReceiver*>(receiver);
                // The message carries the layer index. It is stored before the hook runs, so the
                // list also shows passes whose hook does nothing.
                self.layers.push_back(data.GetData<int32_t>());
                // The hook is optional; calling an empty std::function would throw.
                if (self.onIK)
                    self.onIK(data.GetData<int32_t>());
            },
            nullptr);
    }
    std::vector<int> layers;
    // Runs inside the IK pass. A test that captures its locals by reference has to reset it before
    // those locals go.
    std::function<void(int)> onIK;
    static inline TypeRecord s_TypeRecord{};
};

void RegisterMatchIKTestClasses()
{
    // The name given here is the one the tests pass to AddComponentByName, and Component's record
    // is the base type.
    RegisterClassOfType<IKReceiver>(&Component::s_TypeRecord, "", kIKReceiverClassID, false, 0, "IKReceiver");
}
// The comma expression runs the registrar during static initialization, before any test starts,
// and leaves true as the value.
const bool s_MatchIKClassesAdded = (AddClassListRegistrar(&RegisterMatchIKTestClasses), true);

struct MatchIKTestClasses
{
    // Touching the flag makes the fixture's member a use of the registration constant.
    MatchIKTestClasses() { (void)s_MatchIKClassesAdded; }
};

// The job groups of the frames and one Animator's main-thread steps, in order, as one sequence
// of kinds.
struct MatchIKSequence
{
    // Both callbacks append under this lock, so kinds stays one sequence whichever thread calls
    // in.
    std::mutex lock;
    std::vector<int> kinds;
    // The observer keeps this as its user pointer, so the struct must stay at one address while it
    // is installed. The two null entries are callbacks the tests don't need.
    Animator::UpdateJobObserver observer{
        [](void* user, int kind, int) {
            auto& self = *static_cast<MatchIKSequence*>(user);
            std::lock_guard<std::mutex> guard(self.lock);
            self.kinds.push_back(kind);
        },
        nullptr,
        nullptr,
        [](void* user, int kind, Animator& animator) {
            auto& self = *static_cast<MatchIKSequence*>(user);
            std::lock_guard<std::mutex> guard(self.lock);
            // Steps come with their Animator and are filtered by it. The job groups above come
            // without one and are recorded whichever Animators they cover.
            if (&animator == self.only)
                self.kinds.push_back(kind);
        },
        this};
    // While this is null no step is recorded, only job groups, because the address of a referenced
    // Animator is never null.
    const Animator* only = nullptr; // the Animator whose steps count
};

class AnimatorMatchIKFixture : public AnimatorFrameTest
{
protected:
    void SetUp() override
    {
        // Calls the DirectorFrameTest setup directly, so no SetUp of AnimatorFrameTest runs; the
        // tests build their controllers one by one instead.
        DirectorFrameTest::SetUp();
        HumanoidAvatar(); // first made, last destroyed
        // Fills m_ClipIds, which NewController reads, so it has to come before the first
        // controller.
        AddTestControllerClips(m_Objects, m_ClipIds);
    }
    void TearDown() override
    {
        // The observer lives in a test's local variable. Clearing it before the base teardown
        // keeps a test that left early from leaving a dangling pointer for later frames.
        Animator::SetUpdateJobObserver(nullptr);
        AnimatorFrameTest::TearDown();
    }

    // The test controller (two layers, three states, a blended jump); its layers' IK pass flags as
    // given, or a controller without any layer. The default speed takes layer 0 from "Idle" into
    // "Move"; speed 0 holds "Idle" at time 0.
    AnimatorController* NewController(bool ikPass0, bool ikPass1, bool layers = true, float speed = 1.5f)
    {
        // The settings are captured by value, so the builder doesn't depend on this function's
        // arguments still being there when it is called.
        AnimatorController* controller = NewTestLocomotionController(m_ClipIds, [=](BlobAllocator& arena) {
            ControllerConstant* constant = BuildTestController(arena);
            // Changed in the controller's default values, so an Animator starts with this speed
            // without a SetFloat call.
            constant->m_DefaultValues->m_FloatValues[0] = speed;
            if (!layers)
            {
                // Layers and state machines are emptied together, so neither array refers to
                // entries the other no longer has. The IK flags are ignored in this case.
                constant->m_LayerArray.Resize(arena, 0);
                constant->m_StateMachineArray.Resize(arena, 0);
            }
            else
            {
                constant->m_LayerArray[0]->m_IKPass = ikPass0;
                constant->m_LayerArray[1]->m_IKPass = ikPass1;
                // The jump blends in rather than cutting.
                constant->m_StateMachineArray[0]->m_AnyStateTransitionConstantArray[0]->m_TransitionDuration = 0.2f;
            }
            return constant;
        });
        m_Objects.push_back(controller);
        return controller;
    }

    // A humanoid Animator over the chain N1..N5 that the humanoid double's skeleton names, or a
    // generic one over a root with a child "Child".
    Animator* NewAnimator(const char* name, AnimatorController* controller, bool humanoid = true)
    {
        GameObject* root = CreateGameObject(name, true, 0, "Transform", nullptr);
        // Listed before the Animator is added, so the object is still tracked when the function
        // returns null below.
        m_Objects.push_back(root);
        // The transforms have to exist before the avatar and the controller are set, since the
        // skeleton is matched to them by name.
        AddTestAnimatorChain(*root, humanoid);
        Animator* animator = AddTestAnimator(*root);
        // The callers check for null with ASSERT before they use the result.
        if (animator == nullptr)
            return nullptr;
        if (humanoid)
            animator->SetAvatar(HumanoidAvatar());
        // Set last, so the Animator already has its hierarchy and avatar when it is expected to be
        // initialized. EXPECT is used below because ASSERT can't be used in a function that
        // returns a value.
        animator->SetRuntimeAnimatorController(controller);
        EXPECT_TRUE(animator->IsInitialized()) << name;
        return animator;
    }

    static AnimatorStateInfo CurrentState(Animator& animator)
    {
        AnimatorStateInfo info;
        // The result is ignored, so info keeps its defaults when layer 0 has no state; callers use
        // it on Animators with a layered controller.
        animator.GetAnimatorStateInfo(0, 0, info);
        return info;
    }
    // Position within the current loop: 2.35 gives 0.35. Because of floor, a negative time also
    // lands in the range from 0 to 1: -0.25 gives 0.75.
    static float Fraction(float n) { return n - std::floor(n); }

    // Frames until layer 0 has left its transition into "Move" and the state's fraction is in
    // [low, high); false when that does not happen within a few seconds.
    bool FramesUntilSettled(Animator& animator, float low, float high)
    {
        // The limit makes a controller that never settles fail the caller's ASSERT instead of
        // hanging the test run.
        for (int i = 0; i < 400; ++i)
        {
            // A frame runs before the first check, so time moves on even if the Animator is
            // already in range. The other Animators of the test advance by the same frames, which
            // keeps a twin in step.
            Frame();
            const float f = Fraction(CurrentState(animator).m_NormalizedTime);
            // 0x30FE is the name id of "Move". The range includes low and excludes high: for 0.2
            // to 0.4, a fraction of 0.2 is accepted and 0.4 waits for the next loop.
            if (!animator.IsInTransition(0) && CurrentState(animator).m_Name == 0x30FE && f >= low && f < high)
                return true;
        }
        return false;
    }

    MatchIKTestClasses m_MatchIKClasses;
};

// Adds nothing to the fixture; this class and the next only give matching and IK passes separate
// suite names.
class AnimatorTargetMatchingTest : public AnimatorMatchIKFixture
{
};
class AnimatorIKPassTest : public AnimatorMatchIKFixture
{
};

// A unit quaternion (0.36 + 0.64 = 1) turning about the y axis by roughly 74 degrees. Its positive
// w is relied on when signs are aligned in the completion test.
const Quaternionf kMatchRotation(0.0f, 0.6f, 0.0f, 0.8f);

// Goes through the refusals first and the accepted match afterwards, since a running match would
// itself be a reason to refuse the next call.
TEST_F(AnimatorTargetMatchingTest, AMatchStartsOnlyOutsideATransitionWithAValidPartAndNoMatchRunning)
{
    AnimatorController* controller = NewController(true, false);
    Animator* human = NewAnimator("Human", controller);
    Animator* generic = NewAnimator("Generic", controller, false);
    ASSERT_TRUE(human != nullptr && generic != nullptr);
    const Vector3f all(1, 1, 1);

    // The default speed takes layer 0 from "Idle" into "Move".
    for (int i = 0; i < 3 && !human->IsInTransition(0); ++i)
        Frame();
    ASSERT_TRUE(human->IsInTransition(0));
    // The part, weights and window of this call are ordinary ones, leaving the transition as the
    // reason for the refusal.
    human->MatchTarget(Vector3f(1, 2, 3), kMatchRotation, 0, all, 1.0f, 0.0f, 0.9f);
    EXPECT_FALSE(human->IsMatchingTarget()) << "layer 0 in transition";

    // Past the transition now. A fraction below 0.6 also keeps the end time of 0.9 ahead in the
    // current loop.
    ASSERT_TRUE(FramesUntilSettled(*human, 0.2f, 0.6f));
    // One value just above the 5 used further down, one negative and one far out of range.
    for (int part : {6, -1, 100})
    {
        human->MatchTarget(Vector3f(1, 2, 3), kMatchRotation, part, all, 1.0f, 0.0f, 0.9f);
        EXPECT_FALSE(human->IsMatchingTarget()) << "body part " << part;
    }
    // Zero weights don't stop a match from starting; they are stored and only affect what the
    // steps do with the root motion.
    human->MatchTarget(Vector3f(1, 2, 3), kMatchRotation, 4, Vector3f(0, 0, 0), 0.0f, 0.0f, 0.9f);
    ASSERT_TRUE(human->IsMatchingTarget());
    EXPECT_EQ(human->GetAvatarSet().input->m_TargetIndex, 4);
    EXPECT_EQ(human->GetMatchPositionWeight(), Vector3f(0, 0, 0)) << "stored as given";
    EXPECT_EQ(human->GetMatchRotationWeight(), 0.0f) << "stored as given";
    // Differs from the running match in its part, so an index that is still 4 shows that the whole
    // call was dropped.
    human->MatchTarget(Vector3f(1, 2, 3), kMatchRotation, 5, all, 1.0f, 0.0f, 0.9f);
    EXPECT_EQ(human->GetAvatarSet().input->m_TargetIndex, 4) << "ignored while a match runs";
    // With true the match keeps running and is only marked for completion, so both queries hold
    // until a step. With false it is dropped at once and the mark goes with it.
    human->InterruptMatchTarget(true);
    EXPECT_TRUE(human->IsMatchingTarget() && human->IsMatchCompleteNow()) << "completed by the next step";
    human->InterruptMatchTarget(false);
    EXPECT_FALSE(human->IsMatchingTarget() || human->IsMatchCompleteNow()) << "idle, nothing left to complete";

    // The humanoid-only rule belongs to the scripts' binding: the native operation matches a
    // generic Animator too.
    generic->MatchTarget(Vector3f(1, 2, 3), kMatchRotation, 0, all, 1.0f, 0.0f, 0.9f);
    EXPECT_TRUE(generic->IsMatchingTarget());
    // SetTarget isn't held back by the running match: it replaces the index 0 stored by
    // MatchTarget with 3.
    generic->SetTarget(3, 0.5f);
    EXPECT_EQ(generic->GetAvatarSet().input->m_TargetIndex, 3);
}

TEST_F(AnimatorTargetMatchingTest, TheWindowIsPlacedInTheCurrentLoopOrTheNextOne)
{
    Animator* human = NewAnimator("Human", NewController(true, false));
    ASSERT_NE(human, nullptr);
    // With the fraction between 0.3 and 0.7, the offsets in the table, from -0.25 to +0.2, stay
    // inside one loop, so each case tests only the branch it names.
    ASSERT_TRUE(FramesUntilSettled(*human, 0.3f, 0.7f));
    const float n = CurrentState(*human).m_NormalizedTime;
    // The whole loops and the fraction are kept apart because MatchTarget takes fractions while
    // the stored window counts loops: 3.4 gives 3 and 0.4.
    const float loops = std::floor(n);
    const float f = n - loops;
    struct Case
    {
        const char* name;
        float start, target;
        float expectedStart, expectedEnd;
    };
    // For a time of 3.4 the windows are 3.4 to 3.6 (start clamped to now), 4.15 to 4.3 (both moved
    // on by one loop), 3.5 to 3.6 (as given) and 3.6 to 4.5 (only the end moved on).
    const Case cases[] = {
        {"start passed, end ahead: starts now", f - 0.2f, f + 0.2f, loops + f, loops + f + 0.2f},
        {"both passed: the next loop", f - 0.25f, f - 0.1f, loops + f - 0.25f + 1.0f, loops + f - 0.1f + 1.0f},
        {"both ahead", f + 0.1f, f + 0.2f, loops + f + 0.1f, loops + f + 0.2f},
        {"end before start: the end in the next loop", f + 0.2f, f + 0.1f, loops + f + 0.2f, loops + f + 1.1f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No frame runs inside this loop, so the time read above holds for the four cases.
        human->MatchTarget(Vector3f(1, 2, 3), kMatchRotation, 0, Vector3f(1, 1, 1), 1.0f, c.start, c.target);
        ASSERT_TRUE(human->IsMatchingTarget());
        EXPECT_NEAR(human->GetMatchStartTime(), c.expectedStart, 1e-5f);
        EXPECT_NEAR(human->GetAvatarSet().input->m_TargetTime, c.expectedEnd, 1e-5f);
        // Without dropping the match, the next case's call would be ignored and its window never
        // placed.
        human->InterruptMatchTarget(false);
        EXPECT_FALSE(human->IsMatchingTarget());
    }
}

// Checks the result through the root pose before the frame plus that frame's delta, so it covers
// the correction the step puts into the root motion.
TEST_F(AnimatorTargetMatchingTest, CompletingPutsTheRootExactlyOnTheTargetInTheNextStep)
{
    Animator* human = NewAnimator("Human", NewController(true, false));
    ASSERT_NE(human, nullptr);
    Transform& own = *static_cast<Transform*>(human->GetGameObject().FindTransform());
    // Starts away from the origin and turned by 30 degrees about y (sine and cosine of 15
    // degrees), so a delta expressed in the wrong space would miss the target.
    own.SetPositionAndRotation(Vector3f(1.0f, 0.5f, 2.0f), Quaternionf(0.0f, 0.25881905f, 0.0f, 0.96592583f));
    ASSERT_TRUE(FramesUntilSettled(*human, 0.2f, 0.5f));
    const Vector3f target(3.0f, 1.0f, -2.0f);
    // The end time of 0.95 is well ahead of a fraction below 0.5, so it is the interrupt that ends
    // this match and not the window.
    human->MatchTarget(target, kMatchRotation, 0, Vector3f(1, 1, 1), 1.0f, 0.0f, 0.95f);
    ASSERT_TRUE(human->IsMatchingTarget());
    human->InterruptMatchTarget(true);
    EXPECT_TRUE(human->IsMatchingTarget()) << "completed by the next step";
    // Read before the frame, because the deltas of the next step are relative to this pose.
    const Vector3f root = human->GetRootPosition();
    const Quaternionf rotation = human->GetRootRotation();
    Frame();
    EXPECT_FALSE(human->IsMatchingTarget());
    EXPECT_FALSE(human->IsMatchCompleteNow());
    const Vector3f reached = root + human->GetDeltaPosition();
    EXPECT_NEAR(reached.x, target.x, 1e-4f);
    EXPECT_NEAR(reached.y, target.y, 1e-4f);
    EXPECT_NEAR(reached.z, target.z, 1e-4f);
    // The delta is applied on the right, in the root's own space, in contrast to the position
    // delta, which is added directly.
    const Quaternionf turned = rotation * human->GetDeltaRotation();
    // A quaternion and its negation are the same rotation; flipping to a positive w makes the
    // components comparable with kMatchRotation.
    const float sign = turned.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * turned.x, kMatchRotation.x, 1e-4f);
    EXPECT_NEAR(sign * turned.y, kMatchRotation.y, 1e-4f);
    EXPECT_NEAR(sign * turned.z, kMatchRotation.z, 1e-4f);
    EXPECT_NEAR(sign * turned.w, kMatchRotation.w, 1e-4f);
}

// The twin plays the same controller without a match and supplies the reference root motion for
// each frame.
TEST_F(AnimatorTargetMatchingTest, ZeroWeightsLeaveTheRootMotionAsItWasAndTheMatchEndsAtTheEndTime)
{
    AnimatorController* controller = NewController(true, false);
    Animator* matcher = NewAnimator("Matcher", controller);
    Animator* twin = NewAnimator("Twin", controller);
    ASSERT_TRUE(matcher != nullptr && twin != nullptr);
    ASSERT_TRUE(FramesUntilSettled(*matcher, 0.2f, 0.4f));
    const float n = CurrentState(*matcher).m_NormalizedTime;
    // The fraction is below 0.4, so 0.6 lies ahead in the current loop: a time of 2.3 gives an end
    // of 2.6.
    const float end = std::floor(n) + 0.6f;
    // The target is far away, so even a small leftover weight would show up in the deltas.
    matcher->MatchTarget(Vector3f(5, 5, 5), kMatchRotation, 0, Vector3f(0, 0, 0), 0.0f, 0.0f, 0.6f);
    ASSERT_TRUE(matcher->IsMatchingTarget());
    int frames = 0;
    while (matcher->IsMatchingTarget() && frames < 200)
    {
        // Taken before the frame, so the frame that ends the match can be pinned down: the time
        // before is below the end and the time after has reached it.
        const float before = CurrentState(*matcher).m_NormalizedTime;
        Frame();
        ++frames;
        ASSERT_EQ(CurrentState(*matcher).m_Name, CurrentState(*twin).m_Name);
        // Compared exactly, not within a tolerance: zero weights must leave the values untouched.
        EXPECT_EQ(matcher->GetDeltaPosition(), twin->GetDeltaPosition()) << frames;
        EXPECT_EQ(matcher->GetDeltaRotation(), twin->GetDeltaRotation()) << frames;
        const float after = CurrentState(*matcher).m_NormalizedTime;
        if (matcher->IsMatchingTarget())
            EXPECT_LT(after, end) << "still matching past the end";
        else
        {
            EXPECT_GE(after, end) << "ended before the end time";
            EXPECT_LT(before, end) << "ended late";
        }
    }
    EXPECT_FALSE(matcher->IsMatchingTarget());
    // At least two frames means the match was seen still running after a step and didn't simply
    // end in the first one.
    EXPECT_GT(frames, 1);
}

TEST_F(AnimatorTargetMatchingTest, AMatchActsFromItsStartAndALeftStateCompletesIt)
{
    AnimatorController* controller = NewController(true, false);
    Animator* matcher = NewAnimator("Matcher", controller);
    Animator* twin = NewAnimator("Twin", controller);
    ASSERT_TRUE(matcher != nullptr && twin != nullptr);
    // A fraction below 0.3 leaves time before the start at 0.5, so the first frames can show that
    // a waiting match changes nothing. At 2.2 the start is 2.5.
    ASSERT_TRUE(FramesUntilSettled(*matcher, 0.1f, 0.3f));
    const float n = CurrentState(*matcher).m_NormalizedTime;
    const float start = std::floor(n) + 0.5f;
    matcher->MatchTarget(Vector3f(5, 5, 5), kMatchRotation, 0, Vector3f(1, 1, 1), 1.0f, 0.5f, 0.95f);
    ASSERT_TRUE(matcher->IsMatchingTarget());
    bool acted = false;
    for (int i = 0; i < 200 && !acted; ++i)
    {
        Frame();
        const bool same = matcher->GetDeltaPosition() == twin->GetDeltaPosition();
        // Before the start the deltas must equal the twin's. From the start on, the first
        // difference ends the loop, without demanding it in one particular frame.
        if (CurrentState(*matcher).m_NormalizedTime < start)
            EXPECT_TRUE(same) << "acted before its start";
        else
            acted = !same;
    }
    ASSERT_TRUE(acted);
    // The window runs to 0.95, so the match is still active here and its end below can be put down
    // to the transition.
    ASSERT_TRUE(matcher->IsMatchingTarget());

    // The trigger takes layer 0 into "Jump": the transition completes the match in that step.
    matcher->SetTrigger(kTestJump);
    Frame();
    // Still visible after one frame because NewController gives the jump a blend time.
    EXPECT_TRUE(matcher->IsInTransition(0));
    EXPECT_FALSE(matcher->IsMatchingTarget());
}

TEST_F(AnimatorTargetMatchingTest, AControllerWithoutLayersNeitherStartsNorStepsAMatch)
{
    // Speed 0 holds the first state at time 0, which makes the start time asserted below exactly
    // 0.
    AnimatorController* layered = NewController(true, false, true, 0.0f);
    AnimatorController* bare = NewController(true, false, false);
    Animator* matcher = NewAnimator("Matcher", layered);
    Animator* unlayered = NewAnimator("Unlayered", bare);
    ASSERT_TRUE(matcher != nullptr && unlayered != nullptr);
    // The playable exists, so the refusal that follows comes from the missing layers and not from
    // a missing controller.
    ASSERT_NE(unlayered->GetOwnControllerPlayable(), nullptr);
    unlayered->MatchTarget(Vector3f(1, 2, 3), kMatchRotation, 0, Vector3f(1, 1, 1), 1.0f, 0.0f, 0.9f);
    EXPECT_FALSE(unlayered->IsMatchingTarget());

    // A match from time 0 of the first state, then a controller without layers: no state to
    // match in, so the steps leave the match (and the root motion) alone.
    matcher->MatchTarget(Vector3f(1, 2, 3), kMatchRotation, 0, Vector3f(1, 1, 1), 1.0f, 0.0f, 0.9f);
    ASSERT_TRUE(matcher->IsMatchingTarget());
    ASSERT_EQ(matcher->GetMatchStartTime(), 0.0f);
    // Changing the controller doesn't drop the match, so the following steps run with a match
    // active and no layer to take a time from.
    matcher->SetRuntimeAnimatorController(bare);
    ASSERT_TRUE(matcher->IsInitialized());
    for (int i = 0; i < 3; ++i)
    {
        Frame();
        EXPECT_TRUE(matcher->IsMatchingTarget());
        // The unlayered Animator never had a match, so equal deltas mean the pending one adds
        // nothing.
        EXPECT_EQ(matcher->GetDeltaPosition(), unlayered->GetDeltaPosition());
        EXPECT_EQ(matcher->GetDeltaRotation(), unlayered->GetDeltaRotation());
    }
}

// ---- IK passes

TEST_F(AnimatorIKPassTest, OnAnimatorIKRunsOncePerFlaggedLayerInLayerOrderEachFollowedByASolveAndAWrite)
{
    struct Case
    {
        bool pass0, pass1;
        std::vector<int> layers;
    };
    // The four flag combinations. The expected layers are in ascending order, and the vector
    // comparison below also catches a repeated call.
    const Case cases[] = {{false, false, {}}, {true, false, {0}}, {false, true, {1}}, {true, true, {0, 1}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pass0 << " " << c.pass1);
        // Animators of earlier cases stay in the scene until teardown, which is why the sequence
        // is limited to this one's steps.
        Animator* human = NewAnimator("Human", NewController(c.pass0, c.pass1));
        ASSERT_NE(human, nullptr);
        IKReceiver* receiver = static_cast<IKReceiver*>(AddComponentByName(human->GetGameObject(), "IKReceiver", nullptr));
        ASSERT_NE(receiver, nullptr);
        // A first frame before recording; the layers it reported are cleared so that only the
        // observed frame counts.
        Frame();
        receiver->layers.clear();
        MatchIKSequence sequence;
        sequence.only = human;
        Animator::SetUpdateJobObserver(&sequence.observer);
        Frame();
        // Removed before the sequence is destroyed at the end of the iteration.
        Animator::SetUpdateJobObserver(nullptr);
        EXPECT_EQ(receiver->layers, c.layers);

        // After the first retarget, IK and write: per layer an IK and a write group, the callback
        // before them when the layer is flagged.
        std::vector<int> expected = {Animator::kUpdateRetargetJob, Animator::kUpdateIKJob, Animator::kUpdateWriteJob};
        // An unflagged layer loses only its callback. With flags 0 and 1 the list is retarget, IK,
        // write, IK, write, callback, IK, write.
        for (bool flagged : {c.pass0, c.pass1})
        {
            if (flagged)
                expected.push_back(Animator::kUpdateIKCallbackStep);
            expected.push_back(Animator::kUpdateIKJob);
            expected.push_back(Animator::kUpdateWriteJob);
        }
        std::vector<int> seen;
        bool writePass = false;
        for (int kind : sequence.kinds)
        {
            // Stays true from the first retarget group on, so job groups from before the write
            // pass are skipped. The final write steps are left out as well.
            writePass = writePass || kind == Animator::kUpdateRetargetJob;
            if (writePass && kind != Animator::kUpdateFinalWriteStep)
                seen.push_back(kind);
        }
        // An empty list would make the pop_back below undefined.
        ASSERT_FALSE(seen.empty());
        seen.pop_back(); // the write group over every visible Animator
        EXPECT_EQ(seen, expected);
        DestroyObjectChecked(receiver, false);
    }
}

// Does its edits in the pass of layer 0 and uses the pass of layer 1, later in the same frame, to
// see what the solve in between left.
TEST_F(AnimatorIKPassTest, TheCallbackEditsThePoseInThePassItsWeightsLastOnePassAndDestroyingIsAllowed)
{
    Animator* human = NewAnimator("Human", NewController(true, true));
    Animator* generic = NewAnimator("Generic", NewController(true, true), false);
    ASSERT_TRUE(human != nullptr && generic != nullptr);
    IKReceiver* receiver = static_cast<IKReceiver*>(AddComponentByName(human->GetGameObject(), "IKReceiver", nullptr));
    IKReceiver* genericReceiver =
        static_cast<IKReceiver*>(AddComponentByName(generic->GetGameObject(), "IKReceiver", nullptr));
    // Carries a second component so the callback has something to destroy immediately without
    // touching the Animator's own object.
    GameObject* victimHolder = CreateGameObject("Victim", true, 0, "Transform", "MeshFilter", nullptr);
    m_Objects.push_back(victimHolder);
    ASSERT_TRUE(receiver != nullptr && genericReceiver != nullptr);
    Frame();

    // Copies taken during the callback, since the pass flag and the weights no longer hold these
    // values once the frame is over.
    struct Seen
    {
        bool inPass = false;
        uint32_t restricted = 0;
        // Starts at -1 so that a field that was never filled can't pass for a cleared weight of 0.
        float weightAtStart = -1.0f;
        float weightSet = -1.0f;
        Quaternionf rotation;
    };
    std::vector<Seen> seen;
    const Quaternionf rotation(0.0f, 0.6f, 0.0f, 0.8f);
    // Captures the test's locals by reference, so it is reset at the end of the test, before they
    // go out of scope.
    receiver->onIK = [&](int layer) {
        Seen s;
        s.inPass = human->IsInIKPass();
        s.restricted = GetRestrictedOperations();
        s.weightAtStart = human->GetGoalWeightPosition(2);
        // Only layer 0 edits. If layer 1 set the weights too, it would hide whether they had been
        // cleared.
        if (layer == 0)
        {
            human->SetGoalWeightPosition(2, 0.7f);
            human->SetGoalWeightRotation(2, 0.7f);
            human->SetHintWeightPosition(2, 0.7f);
            human->SetGoalRotation(2, rotation);
            LogCapture log;
            // Index 1 is the component after the Transform; the count check keeps the call valid
            // if the hook ran in another frame.
            if (victimHolder->GetComponentCount() > 1)
                DestroyObjectChecked(&victimHolder->GetComponentAtIndex(1), false);
            EXPECT_EQ(log.Count(), 0u) << "destroying immediately is allowed in the callback";
        }
        s.weightSet = human->GetGoalWeightPosition(2);
        s.rotation = human->GetGoalRotation(2);
        seen.push_back(s);
    };
    Frame();
    // Both layers are flagged, so one frame gives two entries; it is an ASSERT because the entries
    // are indexed below.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].inPass && seen[1].inPass);
    EXPECT_FALSE(human->IsInIKPass()) << "only during the callback";
    EXPECT_EQ(seen[0].restricted & kRestrictComponentDestroyImmediate, 0u);
    EXPECT_EQ(victimHolder->GetComponentCount(), 1) << "destroyed";
    EXPECT_FLOAT_EQ(seen[0].weightSet, 0.7f);
    EXPECT_NEAR(seen[0].rotation.x, rotation.x, 1e-6f);
    EXPECT_NEAR(seen[0].rotation.y, rotation.y, 1e-6f);
    EXPECT_NEAR(seen[0].rotation.z, rotation.z, 1e-6f);
    EXPECT_NEAR(seen[0].rotation.w, rotation.w, 1e-6f);
    EXPECT_EQ(seen[1].weightAtStart, 0.0f) << "the solve after the first pass cleared it";
    // Read after the frame: the rotation and hint weights set in the first pass are gone too, so a
    // script has to set them again in each pass.
    EXPECT_EQ(human->GetGoalWeightRotation(2), 0.0f);
    EXPECT_EQ(human->GetHintWeightPosition(2), 0.0f);

    // A generic Animator gets no pass, and the pose calls neither store nor answer anything.
    EXPECT_TRUE(genericReceiver->layers.empty());
    generic->SetGoalWeightPosition(2, 0.7f);
    generic->SetGoalPosition(2, Vector3f(1, 2, 3));
    generic->SetGoalRotation(2, rotation);
    EXPECT_EQ(generic->GetGoalWeightPosition(2), 0.0f);
    EXPECT_EQ(generic->GetGoalPosition(2), Vector3f(0, 0, 0));
    EXPECT_EQ(generic->GetGoalRotation(2), Quaternionf::identity());
    receiver->onIK = nullptr;
}
} // namespace
