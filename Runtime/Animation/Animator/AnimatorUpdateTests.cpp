// The Animator's batched update through real frames of the player loop: its stage registration
// by update mode, the job groups each pass submits (watched through the update's job observer),
// culling and the manual step, the restricted operations around the main-thread steps, and a
// transform hash that must not depend on the worker count.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorTestSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{
// What the observer saw: the job groups in order with the Animators each invocation ran for, and
// the restricted-operations mask at each main-thread step.
struct AnimatorUpdateRecord
{
    // count is the number announced when the group is submitted, while invoked fills up as the
    // jobs run. With several workers the order inside invoked is whatever order the jobs took the
    // lock in, so the tests compare it as a set or count it, never as a sequence.
    struct Group
    {
        int kind = 0;
        int count = 0;
        std::vector<const Animator*> invoked;
    };
    struct Step
    {
        int kind = 0;
        const Animator* animator = nullptr;
        // The mask as it stood on entry to the step. It is read before onStep runs, so nothing a
        // hook does can change the recorded value.
        uint32_t restricted = 0;
    };
    // Taken by the three job callbacks only. The step callback, Clear and the counting methods go
    // without it, so call those when no job group is running.
    std::mutex lock;
    std::vector<Group> groups;
    std::vector<Step> steps;
    // True from the submission of a group until its finish callback. A submission while it is true
    // counts as an overlap, and an invocation while it is false counts as a stray.
    bool open = false;
    int overlaps = 0;
    int strayInvocations = 0;
    // Optional hook for a test, called in the middle of the frame right after the step has been
    // recorded. An empty function is skipped.
    std::function<void(int, Animator&)> onStep;

    // The callbacks are, in order: group submitted, one Animator invoked, group finished,
    // main-thread step. The lambdas capture nothing and reach the record through user, which is
    // the this given last, so the record must stay at its address while the observer is installed.
    Animator::UpdateJobObserver observer{
        [](void* user, int kind, int count) {
            auto& self = *static_cast<AnimatorUpdateRecord*>(user);
            std::lock_guard<std::mutex> guard(self.lock);
            // Tested before open is set below: the first group adds 0, and a second one submitted
            // before the first has finished adds 1.
            self.overlaps += self.open ? 1 : 0;
            self.open = true;
            self.groups.push_back({kind, count, {}});
        },
        [](void* user, int, int, Animator& animator) {
            auto& self = *static_cast<AnimatorUpdateRecord*>(user);
            std::lock_guard<std::mutex> guard(self.lock);
            // An invocation carries no group identity and is credited to the newest group. That is
            // right only while groups do not overlap, so a nonzero overlaps makes the invoked
            // lists unreliable.
            if (!self.open)
                ++self.strayInvocations;
            else
                self.groups.back().invoked.push_back(&animator);
        },
        [](void* user, int) {
            auto& self = *static_cast<AnimatorUpdateRecord*>(user);
            std::lock_guard<std::mutex> guard(self.lock);
            self.open = false;
        },
        [](void* user, int kind, Animator& animator) {
            auto& self = *static_cast<AnimatorUpdateRecord*>(user);
            self.steps.push_back({kind, &animator, GetRestrictedOperations()});
            if (self.onStep)
                self.onStep(kind, animator);
        },
        this};

    // Resets the recorded groups and steps only. overlaps, strayInvocations, open and onStep carry
    // on, so the two counters cover everything since the observer was installed, warm-up frames
    // included.
    void Clear()
    {
        groups.clear();
        steps.clear();
    }
    // How many invocations of that kind ran for the Animator.
    int Invocations(int kind, const Animator* animator) const
    {
        // The sum runs over all groups of the kind. In the frame that the batch test records, a
        // humanoid takes part in four write groups (after the retarget, after each of two IK
        // passes and in the last one for all), a generic Animator in one.
        int n = 0;
        for (const Group& group : groups)
            if (group.kind == kind)
                for (const Animator* a : group.invoked)
                    n += a == animator ? 1 : 0;
        return n;
    }
    // Counts submissions and not Animators, so 0 means that no group of the kind was submitted at
    // all, not even an empty one.
    int Groups(int kind) const
    {
        int n = 0;
        for (const Group& group : groups)
            n += group.kind == kind ? 1 : 0;
        return n;
    }
};

class AnimatorUpdateTest : public AnimatorFrameTest
{
protected:
    int Workers() const override { return m_Workers; }

    void SetUp() override
    {
        DirectorFrameTest::SetUp();
        HumanoidAvatar(); // first made, last destroyed
        AddLocomotionController();
        // The observer lives inside m_Record, so the registration must not outlast the fixture;
        // TearDown removes it.
        Animator::SetUpdateJobObserver(&m_Record.observer);
    }
    void TearDown() override
    {
        // Removed before the base class tears down, so nothing that happens while the objects go
        // away is reported into the record.
        Animator::SetUpdateJobObserver(nullptr);
        AnimatorFrameTest::TearDown();
    }

    // A generic Animator over a root with a child "Child" (the clips' path), or a humanoid one over
    // the chain N1..N5 that the humanoid double's skeleton names.
    Animator* NewAnimator(const char* name, bool humanoid = false, int updateMode = kAnimatorUpdateNormal,
                          int cullingMode = kAnimatorCullAlwaysAnimate, bool renderer = false)
    {
        GameObject* root = CreateGameObject(name, true, 0, "Transform", nullptr);
        // Listed before any step that can fail, so the root is on the list even when this method
        // returns null.
        m_Objects.push_back(root);
        AddTestAnimatorChain(*root, humanoid);
        if (renderer)
        {
            // Never part of a renderer scene: it counts as invisible.
            GameObject* mesh = CreateGameObject("Mesh", true, 0, "Transform", "MeshRenderer", nullptr);
            // Attached after the chain, which makes the mesh the second child of a generic root.
            // The culling test relies on that when it fetches GetChild(1).
            static_cast<Transform*>(mesh->FindTransform())
                ->SetParent(static_cast<Transform*>(root->FindTransform()), Transform::kLocalPositionStays);
        }
        Animator* animator = AddTestAnimator(*root);
        // The ASSERT macros of gtest return without a value and cannot be used in a function that
        // returns a pointer, so the failure is handed to the caller as null.
        if (animator == nullptr)
            return nullptr;
        animator->SetUpdateMode(updateMode);
        animator->SetCullingMode(cullingMode);
        if (humanoid)
            animator->SetAvatar(HumanoidAvatar());
        // Set last, when the modes and the avatar are already in place. The check below is not
        // fatal: an Animator that failed to initialize is still returned, with the failure
        // recorded under its name.
        animator->SetRuntimeAnimatorController(m_Controller);
        EXPECT_TRUE(animator->IsInitialized()) << name;
        return animator;
    }

    // Gives -1 when there is no state to report, for example without a controller. The test that
    // releases the controller checks for exactly this value.
    static float NormalizedTime(Animator& animator)
    {
        AnimatorStateInfo info;
        return animator.GetAnimatorStateInfo(0, 0, info) ? info.m_NormalizedTime : -1.0f;
    }

    // The worker count for tests that leave the job system alone. The batch test and the hash test
    // restart it with counts of their own.
    int m_Workers = 2;
    AnimatorUpdateRecord m_Record;
};

TEST_F(AnimatorUpdateTest, TheUpdateModeChoosesTheStagesOfTheStateAndWriteCallbacks)
{
    struct Case
    {
        int mode, stateStage, writeStage;
    };
    Animator* animator = NewAnimator("Actor");
    ASSERT_NE(animator, nullptr);
    // The reference callbacks, taken in the normal mode that NewAnimator sets by default. Each
    // mode below has to return the same two.
    std::vector<DirectorStageCallbackRequest> normal;
    animator->GetStageCallbacks(normal);
    // The write stage directly follows the state stage in each row. Unscaled time shares its
    // stages with the normal mode; only the physics mode moves to another pair.
    for (const Case& c : {Case{kAnimatorUpdateNormal, 3, 4}, Case{kAnimatorUpdateAnimatePhysics, 0, 1},
                          Case{kAnimatorUpdateUnscaledTime, 3, 4}})
    {
        SCOPED_TRACE(c.mode);
        animator->SetUpdateMode(c.mode);
        std::vector<DirectorStageCallbackRequest> records;
        animator->GetStageCallbacks(records);
        // Fatal on purpose, because both entries are indexed below.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].stage, c.stateStage);
        EXPECT_EQ(records[1].stage, c.writeStage);
        // The same two callbacks, state first, whatever the stages.
        EXPECT_EQ(records[0].callback, normal[0].callback);
        EXPECT_EQ(records[1].callback, normal[1].callback);
        EXPECT_NE(records[0].callback, records[1].callback);
    }
}

TEST_F(AnimatorUpdateTest, AnAnimatePhysicsAnimatorIsEvaluatedInEveryFixedStepAndNotInTheFrameStages)
{
    time->SetFixedDeltaTime(0.005f); // four fixed steps in each 0.02 s frame
    Animator* physics = NewAnimator("Physics", false, kAnimatorUpdateAnimatePhysics);
    Animator* normal = NewAnimator("Normal");
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(normal, nullptr);
    Frame();
    const int frames = 10;
    // The first frame is left out of the count, so the loop measures ten ordinary frames.
    m_Record.Clear();
    for (int i = 0; i < frames; ++i)
        Frame();
    const int steps = m_Record.Invocations(Animator::kUpdateStateJob, physics);
    // Four steps in each of ten frames give 40. One more or less is accepted, since accumulated
    // float time can put a step on either side of a frame boundary.
    EXPECT_NEAR(steps, 4 * frames, 1);
    EXPECT_EQ(m_Record.Invocations(Animator::kUpdateWriteJob, physics), steps);
    EXPECT_EQ(m_Record.Invocations(Animator::kUpdateStateJob, normal), frames);
    EXPECT_EQ(m_Record.Invocations(Animator::kUpdateWriteJob, normal), frames);
    // The frame stages' groups hold the normal Animator only, the fixed steps' the other alone.
    for (const AnimatorUpdateRecord::Group& group : m_Record.groups)
    {
        // Reduced to distinct Animators, a group must hold exactly one. That rules out an empty
        // group as well as one that mixes the two modes.
        const std::set<const Animator*> in(group.invoked.begin(), group.invoked.end());
        EXPECT_EQ(in.size(), 1u);
    }
}

// Repeats the batch test once for each worker count given to the instantiation below.
class AnimatorUpdateBatchTest : public AnimatorUpdateTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(AnimatorUpdateBatchTest, EachPassSubmitsOneGroupPerKindWithOneInvocationPerAnimatorAndNoOverlap)
{
    const int workers = GetParam();
    // The fixture has already started the job system with its own count, so it is stopped and
    // started again before any Animator exists.
    ShutdownJobSystem();
    InitializeJobSystem(workers);
    std::vector<Animator*> generic;
    for (int i = 0; i < 100; ++i)
        generic.push_back(NewAnimator(("Generic" + std::to_string(i)).c_str()));
    std::vector<Animator*> humanoids;
    for (int i = 0; i < 3; ++i)
        humanoids.push_back(NewAnimator(("Human" + std::to_string(i)).c_str(), true));
    Frame();
    // Drops the groups of the first frame but not the overlap and stray counts, so the two checks
    // after the next frame cover both frames.
    m_Record.Clear();
    Frame();

    EXPECT_EQ(m_Record.overlaps, 0);
    EXPECT_EQ(m_Record.strayInvocations, 0);
    // State pass: one state group. Write pass: retarget, IK and write over the humanoids, one IK
    // and write group per IK pass (the controller's two layers), then the write group over all.
    std::vector<int> kinds;
    for (const AnimatorUpdateRecord::Group& group : m_Record.groups)
        kinds.push_back(group.kind);
    // Nine groups: one for the state, three for retarget, IK and write, two for each of the two
    // layers, and one final write.
    const std::vector<int> expected = {Animator::kUpdateStateJob, Animator::kUpdateRetargetJob, Animator::kUpdateIKJob,
                                       Animator::kUpdateWriteJob, Animator::kUpdateIKJob,     Animator::kUpdateWriteJob,
                                       Animator::kUpdateIKJob,    Animator::kUpdateWriteJob,  Animator::kUpdateWriteJob};
    EXPECT_EQ(kinds, expected);
    for (const AnimatorUpdateRecord::Group& group : m_Record.groups)
    {
        SCOPED_TRACE(group.kind);
        const std::set<const Animator*> distinct(group.invoked.begin(), group.invoked.end());
        // count is the announced size and invoked what really ran. Together with the check below,
        // nobody was left out and nobody ran twice.
        EXPECT_EQ(int(group.invoked.size()), group.count);
        EXPECT_EQ(distinct.size(), group.invoked.size()) << "one invocation per Animator";
    }
    // The comparison of the kinds is not fatal, so this stops the test before a shorter list is
    // indexed.
    ASSERT_EQ(m_Record.groups.size(), expected.size());
    // 100 generic and 3 humanoid Animators share the first and the last group; the retarget group
    // holds the 3 humanoids alone.
    EXPECT_EQ(m_Record.groups.front().count, 103);
    EXPECT_EQ(m_Record.groups[1].count, 3);
    EXPECT_EQ(m_Record.groups.back().count, 103);
}

// The expected groups are the same for each count: workers may change who runs an invocation, but
// not how the work is grouped.
INSTANTIATE_TEST_SUITE_P(Workers, AnimatorUpdateBatchTest, ::testing::Values(0, 1, 7));

TEST_F(AnimatorUpdateTest, CullingDecidesWhichPassesAnInvisibleAnimatorTakesPart)
{
    Animator* always = NewAnimator("Always", false, kAnimatorUpdateNormal, kAnimatorCullAlwaysAnimate, true);
    Animator* transforms = NewAnimator("Transforms", false, kAnimatorUpdateNormal, kAnimatorCullUpdateTransforms, true);
    Animator* completely = NewAnimator("Completely", false, kAnimatorUpdateNormal, kAnimatorCullCompletely, true);
    ASSERT_TRUE(always && transforms && completely);
    // All three have the same unseen mesh. The culling mode alone makes this one count as visible.
    EXPECT_TRUE(always->IsVisible());
    EXPECT_FALSE(transforms->IsVisible());
    EXPECT_FALSE(completely->IsVisible());
    Frame(); // the first evaluations of the culled ones
    m_Record.Clear();
    Frame();
    Frame();
    struct Case
    {
        Animator* animator;
        int states, writes;
    };
    // The numbers cover the two recorded frames, so 2 means once per frame. Culling the transforms
    // keeps the state job and drops the write; culling completely drops both.
    for (const Case& c : {Case{always, 2, 2}, Case{transforms, 2, 0}, Case{completely, 0, 0}})
    {
        SCOPED_TRACE(c.animator->GetName());
        EXPECT_EQ(m_Record.Invocations(Animator::kUpdateStateJob, c.animator), c.states);
        EXPECT_EQ(m_Record.Invocations(Animator::kUpdateWriteJob, c.animator), c.writes);
        int finalWrites = 0;
        // The final write is a main-thread step and not a job, so it is counted from steps. It has
        // to be skipped for the same Animators as the write job.
        for (const AnimatorUpdateRecord::Step& step : m_Record.steps)
            finalWrites += step.kind == Animator::kUpdateFinalWriteStep && step.animator == c.animator ? 1 : 0;
        EXPECT_EQ(finalWrites, c.writes);
    }
    // The state machines of the transform-culled one still advance; the culled one's hold still.
    const float transformsTime = NormalizedTime(*transforms);
    const float completelyTime = NormalizedTime(*completely);
    Frame();
    EXPECT_GT(NormalizedTime(*transforms), transformsTime);
    EXPECT_EQ(NormalizedTime(*completely), completelyTime);

    // Becoming visible in play mode with a frame delta evaluates it at once, state pass included.
    m_Record.Clear();
    GameObject& mesh = static_cast<Transform*>(completely->GetGameObject().FindTransform())->GetChild(1).GetGameObject();
    // Asked for by the base type, which finds the MeshRenderer.
    Object* renderer = mesh.QueryComponentByType(*TypeOf<Renderer>());
    ASSERT_NE(renderer, nullptr);
    // The handler is called directly because the mesh is in no renderer scene that could raise the
    // event. No Frame() follows, so the jobs counted below come from this call itself.
    Animator::OnRendererEvent(completely, renderer, 0);
    EXPECT_TRUE(completely->IsVisible());
    EXPECT_EQ(m_Record.Invocations(Animator::kUpdateStateJob, completely), 1);
    EXPECT_EQ(m_Record.Invocations(Animator::kUpdateWriteJob, completely), 1);
    // The event evaluates the Animator it concerns and does not run a pass over the others.
    EXPECT_EQ(m_Record.Invocations(Animator::kUpdateStateJob, always), 0);
}

TEST_F(AnimatorUpdateTest, TheSpeedScalesHowFastTheControllersStatesAdvance)
{
    Animator* normal = NewAnimator("Normal");
    Animator* slow = NewAnimator("Slow");
    Animator* still = NewAnimator("Still");
    ASSERT_TRUE(normal != nullptr && slow != nullptr && still != nullptr);
    slow->SetSpeed(0.5f);
    still->SetSpeed(0.0f);
    Frame();
    // The starting times are read after one frame, and the checks compare differences, so what the
    // first evaluation does to the time does not matter.
    const float normalStart = NormalizedTime(*normal);
    const float slowStart = NormalizedTime(*slow);
    const float stillStart = NormalizedTime(*still);
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    const float normalStep = NormalizedTime(*normal) - normalStart;
    EXPECT_GT(normalStep, 0.0f);
    // Over the four 0.02 s frames the normal Animator is advanced by 0.08 s and the slow one by
    // 0.04 s, hence half the step.
    EXPECT_NEAR(NormalizedTime(*slow) - slowStart, 0.5f * normalStep, 1e-4f);
    // Exact equality is intended: a speed of zero must add nothing, not merely very little.
    EXPECT_EQ(NormalizedTime(*still), stillStart);
    slow->SetSpeed(1.0f);
    // The slow Animator stays behind after its speed is restored, so only the steps of the next
    // frame can be compared, not the times themselves.
    const float slowBefore = NormalizedTime(*slow), normalBefore = NormalizedTime(*normal);
    Frame();
    EXPECT_NEAR(NormalizedTime(*slow) - slowBefore, NormalizedTime(*normal) - normalBefore, 1e-4f);
}

TEST_F(AnimatorUpdateTest, UpdateOfADisabledAnimatorEvaluatesAndWritesAndZeroKeepsItsTime)
{
    Animator* animator = NewAnimator("Actor");
    ASSERT_NE(animator, nullptr);
    Frame();
    Frame();
    animator->SetEnabled(false);
    m_Record.Clear();
    Frame();
    EXPECT_EQ(m_Record.Invocations(Animator::kUpdateStateJob, animator), 0) << "disabled: not in the stages";
    const float before = NormalizedTime(*animator);
    // A manual update works although the Animator is disabled. With a delta of zero it still runs
    // one state and one write job, but the time must stay exactly where it was.
    animator->Update(0.0f);
    EXPECT_EQ(m_Record.Invocations(Animator::kUpdateStateJob, animator), 1);
    EXPECT_EQ(m_Record.Invocations(Animator::kUpdateWriteJob, animator), 1);
    EXPECT_EQ(NormalizedTime(*animator), before);
    animator->Update(0.25f);
    // The record was not cleared in between, so 2 is the call with zero plus this one.
    EXPECT_EQ(m_Record.Invocations(Animator::kUpdateStateJob, animator), 2);
    EXPECT_GT(NormalizedTime(*animator), before);
}

// Set to no controller, the Animator's own playable lets go of the last one: destroying that
// controller and its clips afterwards leaves nothing that frames still evaluate.
TEST_F(AnimatorUpdateTest, NoControllerReleasesTheLastOneSoItAndItsClipsMayBeDestroyed)
{
    Animator* animator = NewAnimator("Actor");
    ASSERT_NE(animator, nullptr);
    Frame();
    Frame();
    // Taken while the controller is still set and used again after it is gone: the playable itself
    // outlives the change and only lets go of the controller and its memory.
    AnimatorControllerPlayable* playable = animator->GetOwnControllerPlayable();
    ASSERT_TRUE(playable != nullptr && playable->GetMemory() != nullptr);
    animator->SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(playable->GetMemory(), nullptr) << "the controller's state went with it";
    EXPECT_EQ(playable->GetAnimatorController(), nullptr);
    for (auto it = m_Objects.begin(); it != m_Objects.end();)
        if (*it == m_Controller || dynamic_cast<AnimationClip*>(*it) != nullptr)
        {
            // Each destroyed object is also erased from the list, so that no dangling pointer
            // stays in it. erase returns the next element, which is why the loop advances only in
            // the else branch.
            DestroyObjectChecked(*it, true);
            it = m_Objects.erase(it);
        }
        else
            ++it;
    m_Controller = nullptr;
    Frame();
    Frame();
    EXPECT_EQ(NormalizedTime(*animator), -1.0f);
}

// A clip destroyed under a bound controller: the frames after it play no more of it.
TEST_F(AnimatorUpdateTest, AClipDestroyedUnderItsControllerIsNoLongerEvaluated)
{
    Animator* animator = NewAnimator("Actor");
    ASSERT_NE(animator, nullptr);
    Frame();
    Frame();
    // The controller stays alive and set here, unlike in the test above; only the clips are
    // destroyed. The frames that follow must get through without them.
    for (auto it = m_Objects.begin(); it != m_Objects.end();)
        if (dynamic_cast<AnimationClip*>(*it) != nullptr)
        {
            DestroyObjectChecked(*it, true);
            it = m_Objects.erase(it);
        }
        else
            ++it;
    Frame();
    Frame();
    EXPECT_TRUE(animator->IsInitialized());
}

TEST_F(AnimatorUpdateTest, NoIKPassRunsWithoutAVisibleHumanoid)
{
    Animator* human = NewAnimator("Human", true, kAnimatorUpdateNormal, kAnimatorCullUpdateTransforms, true);
    Animator* generic = NewAnimator("Generic");
    ASSERT_TRUE(human && generic);
    Frame();
    m_Record.Clear();
    Frame();
    // Nothing may be submitted, not even an empty group, although the humanoid still runs its
    // state job.
    EXPECT_EQ(m_Record.Groups(Animator::kUpdateRetargetJob), 0);
    EXPECT_EQ(m_Record.Groups(Animator::kUpdateIKJob), 0);
    EXPECT_EQ(m_Record.Invocations(Animator::kUpdateStateJob, human), 1) << "still evaluated";

    // The mesh is still unseen; the change of mode alone brings the humanoid back into the IK
    // passes.
    human->SetCullingMode(kAnimatorCullAlwaysAnimate);
    m_Record.Clear();
    Frame();
    EXPECT_EQ(m_Record.Invocations(Animator::kUpdateRetargetJob, human), 1);
    // Only a lower bound, since the number of IK passes depends on the controller's layers; the
    // batch test pins the exact sequence.
    EXPECT_GE(m_Record.Invocations(Animator::kUpdateIKJob, human), 1);
}

TEST_F(AnimatorUpdateTest, DestroyImmediateIsRefusedDuringEventsMessagesAndTheFinalWriteOnly)
{
    Animator* animator = NewAnimator("Actor");
    ASSERT_NE(animator, nullptr);
    // The victim is a separate object, so a destroy that went through would not disturb the
    // Animator under test. Index 0 is its Transform and index 1 the MeshFilter that the hook tries
    // to destroy.
    GameObject* victimHolder = CreateGameObject("Victim", true, 0, "Transform", "MeshFilter", nullptr);
    m_Objects.push_back(victimHolder);
    Frame();
    m_Record.Clear();
    std::vector<int> refusedAt;
    m_Record.onStep = [&](int kind, Animator&) {
        // Root motion ("OnAnimatorMove") may destroy: only the restricted steps are tried.
        if (kind == Animator::kUpdateRootMotionStep || victimHolder->GetComponentCount() < 2)
            return;
        // A fresh capture for each step, so exactly one entry means that this attempt alone logged
        // the refusal.
        LogCapture log;
        DestroyObjectChecked(&victimHolder->GetComponentAtIndex(1), false);
        if (log.Count() == 1u &&
            log.Entries()[0].text.find("Destroying components immediately is not permitted") != std::string::npos)
            refusedAt.push_back(kind);
    };
    Frame();
    // The hook holds references to locals of this test and must be gone before they are.
    m_Record.onStep = nullptr;
    std::set<int> restricted, free;
    // Sorts each kind by its recorded mask. A kind that was restricted at one step and free at
    // another would land in both sets and fail the comparisons below.
    for (const AnimatorUpdateRecord::Step& step : m_Record.steps)
        ((step.restricted & kRestrictComponentDestroyImmediate) != 0 ? restricted : free).insert(step.kind);
    EXPECT_EQ(restricted, (std::set<int>{Animator::kUpdateEventsStep, Animator::kUpdateMessagesStep,
                                         Animator::kUpdateFinalWriteStep}));
    EXPECT_EQ(free, (std::set<int>{Animator::kUpdateRootMotionStep}));
    // A vector where the masks use sets: with one Animator and one frame it also fixes the order
    // of the steps and that each refused once.
    EXPECT_EQ(refusedAt, (std::vector<int>{Animator::kUpdateEventsStep, Animator::kUpdateMessagesStep,
                                           Animator::kUpdateFinalWriteStep}));
    EXPECT_EQ(victimHolder->GetComponentCount(), 2) << "the component survived";
    EXPECT_EQ(GetRestrictedOperations() & kRestrictComponentDestroyImmediate, 0u) << "restored after the frame";
}

// Root motion may follow each Animator's state step while later ones still run only when no
// candidate can fire an event or a behaviour message: that is known from what a step saw of the
// graph, and forgotten when a clip's events or the graph change.
TEST_F(AnimatorUpdateTest, WhetherAnAnimatorCanFireEventsFollowsItsGraphsClips)
{
    Animator* animator = NewAnimator("Actor");
    ASSERT_NE(animator, nullptr);
    // False also means "not known yet", the cautious answer: it only becomes true once a step has
    // looked at the graph or firing is switched off.
    EXPECT_FALSE(animator->EventsCannotFire()) << "no step has looked at the graph yet";
    Frame();
    EXPECT_TRUE(animator->EventsCannotFire()) << "the test clips hold no events";

    AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(m_ClipIds[0]);
    ASSERT_NE(clip, nullptr);
    AnimationEvent event;
    event.time = 0.1f;
    event.functionName = "Step";
    // Changing the clip takes the answer back at once, without a frame in between.
    clip->AddEvent(event);
    EXPECT_FALSE(animator->EventsCannotFire()) << "a clip's events changed";
    // Two frames, because the answer must stay false after a step has looked at the graph again,
    // not only while it is unknown.
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame();
        EXPECT_FALSE(animator->EventsCannotFire()) << "a clip of the graph holds an event, frame " << frame;
    }
    animator->SetFireEvents(false);
    // With firing switched off the clips no longer matter, so the answer turns true without a
    // frame.
    EXPECT_TRUE(animator->EventsCannotFire()) << "events are not fired";
    animator->SetFireEvents(true);

    clip->SetEvents(nullptr, 0);
    EXPECT_FALSE(animator->EventsCannotFire()) << "not looked at since";
    Frame();
    EXPECT_TRUE(animator->EventsCannotFire());

    // A new controller is a new graph.
    animator->SetRuntimeAnimatorController(nullptr);
    // The same controller and clips come back, yet what was learned before is not reused: the next
    // step has to look again.
    animator->SetRuntimeAnimatorController(m_Controller);
    EXPECT_FALSE(animator->EventsCannotFire());
    Frame();
    EXPECT_TRUE(animator->EventsCannotFire());
}

TEST_F(AnimatorUpdateTest, WithoutATransformHierarchyEachExposedTransformTakesItsNodesPoseUnderTheRoot)
{
    AvatarConstant* constant = BuildTestHumanoidConstant(m_Arena);
    // The skeleton stores CRC32 hashes of names. Nodes 4 and 1 get the hashes of the two objects
    // made below, which is how those objects are matched to their nodes.
    constant->m_SkeletonNameIDArray[4] = ComputeCRC32OfString("ExposedHips");
    constant->m_SkeletonNameIDArray[1] = ComputeCRC32OfString("ExposedSpine");
    Avatar* avatar = NewTestObject<Avatar>("Optimized");
    avatar->InstallConstant(*constant, {});
    m_Objects.push_back(avatar);
    GameObject* root = CreateGameObject("Optimized", true, 0, "Transform", nullptr);
    m_Objects.push_back(root);
    std::vector<Transform*> exposed;
    for (const char* name : {"ExposedHips", "ExposedSpine"})
    {
        GameObject* node = CreateGameObject(name, true, 0, "Transform", nullptr);
        Transform* transform = static_cast<Transform*>(node->FindTransform());
        // Both hang directly under the root, whatever the relation of their nodes in the skeleton,
        // so each needs its node's pose relative to the root.
        transform->SetParent(static_cast<Transform*>(root->FindTransform()), Transform::kLocalPositionStays);
        exposed.push_back(transform);
    }
    core::string error;
    Animator* animator = static_cast<Animator*>(AddComponentByName(*root, "Animator", &error));
    ASSERT_NE(animator, nullptr) << error.c_str();
    animator->SetHasTransformHierarchy(false);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(m_Controller);
    ASSERT_TRUE(animator->IsInitialized());
    // A position far from the pose, so a transform that was never written shows up in the last
    // check of the loop.
    for (Transform* transform : exposed)
        transform->SetLocalPosition(Vector3f(99.0f, 99.0f, 99.0f));
    Frame();

    const AnimatorAvatarSet& set = animator->GetAvatarSet();
    EXPECT_TRUE(set.memory->m_SkeletonPoseOutputReady);
    // The root stands at the origin unrotated and unscaled: relative to it, each node's pose is
    // its global matrix (the chain's scales are not uniform, so composing the local poses as
    // position, rotation and scale would differ).
    const xform& rootX = set.workspace->m_AvatarPose->m_X[0];
    ASSERT_EQ(rootX.t, float3(0.0f, 0.0f, 0.0f));
    const float4x4* global = set.workspace->m_AvatarMatrixPose->m_X.Get();
    // The node numbers are the two entries renamed above.
    for (auto [transform, node] : {std::pair{exposed[0], 4}, std::pair{exposed[1], 1}})
    {
        SCOPED_TRACE(transform->GetName());
        const float4x4& m = global[node];
        const Vector3f p = transform->GetLocalPosition();
        EXPECT_NEAR(p.x, m.m3.x, 1e-5f);
        EXPECT_NEAR(p.y, m.m3.y, 1e-5f);
        EXPECT_NEAR(p.z, m.m3.z, 1e-5f);
        // The rotation turns x onto the matrix's x column (up to that column's length).
        const Quaternionf q = transform->GetLocalRotation();
        const float3 x = QuatMulVec(float4(q.x, q.y, q.z, q.w), float3(1.0f, 0.0f, 0.0f));
        // The column carries the scale as well, so it is longer or shorter than the unit axis. A
        // column of (0, 2, 0) has length 2, and the rotation must turn x onto (0, 1, 0).
        const float length = std::sqrt(m.m0.x * m.m0.x + m.m0.y * m.m0.y + m.m0.z * m.m0.z);
        EXPECT_NEAR(x.x * length, m.m0.x, 1e-4f);
        EXPECT_NEAR(x.y * length, m.m0.y, 1e-4f);
        EXPECT_NEAR(x.z * length, m.m0.z, 1e-4f);
        EXPECT_NE(p.x, 99.0f) << "written";
    }
}

// Positions, rotations and scales of every transform below the roots, as bits.
uint32_t AnimatorTransformHash(const std::vector<Transform*>& roots)
{
    std::vector<float> bits;
    // Filled in reverse so that the first root is popped first. The roots are hashed themselves,
    // and one nested under another root is visited twice, the same way in each run.
    std::vector<Transform*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        const Vector3f p = t->GetLocalPosition();
        const Quaternionf q = t->GetLocalRotation();
        const Vector3f s = t->GetLocalScale();
        for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z})
            bits.push_back(f);
        // Pushed from last to first, so child 0 is popped next. The walk is depth first in sibling
        // order and depends on the hierarchy alone.
        for (int i = t->GetChildrenCount() - 1; i >= 0; --i)
            stack.push_back(&t->GetChild(i));
    }
    uint64_t hash = 1469598103934665603ull;
    for (float f : bits)
    {
        uint32_t word;
        // The bits are hashed, not the values, so even 0.0 and -0.0 differ. The test asks for
        // identical results, not close ones.
        std::memcpy(&word, &f, sizeof word);
        // The multiplication after each xor makes the result depend on the order of the words, so
        // two transforms that swap poses change it.
        hash = (hash ^ word) * 1099511628211ull;
    }
    // Folds the upper half into the lower one, so the high bits still count after the cut to 32
    // bits.
    return uint32_t(hash ^ (hash >> 32));
}

// Without an observer the main thread's root motion and final writes follow the jobs while the
// workers go on; two Animators nested in another's hierarchy make the rest of the list wait.
TEST_F(AnimatorUpdateTest, TheTransformHashOfThreeHundredFramesDoesNotDependOnTheWorkers)
{
    Animator::SetUpdateJobObserver(nullptr);
    auto run = [&](int workers) {
        ShutdownJobSystem();
        InitializeJobSystem(workers);
        std::vector<Transform*> roots;
        // Marks where this run's objects begin. The avatar and the controller made in SetUp lie
        // before it and are kept for the next run.
        const size_t first = m_Objects.size();
        for (int i = 0; i < 110; ++i)
        {
            // The first 100 are generic and the last 10 humanoid.
            Animator* animator = NewAnimator(("A" + std::to_string(i)).c_str(), i >= 100);
            if (animator == nullptr)
                return 0u;
            // From 0 to 1.09, so each Animator gets its own parameter value and mixed-up results
            // would show in the hash.
            animator->SetFloat(kTestSpeed, 0.01f * float(i));
            Transform* root = static_cast<Transform*>(animator->GetGameObject().FindTransform());
            // Animators 97 and 98 move under 96, which the loop has already added. They stay in
            // roots as well.
            if (i == 97 || i == 98)
                root->SetParent(roots[96], Transform::kLocalPositionStays);
            roots.push_back(root);
        }
        for (int frame = 0; frame < 300; ++frame)
            Frame();
        const uint32_t hash = AnimatorTransformHash(roots);
        // Backwards, so the nested Animators are destroyed before 96, their parent, and no entry
        // still to come points to an object that went with its parent.
        for (size_t i = m_Objects.size(); i > first; --i)
            DestroyObjectChecked(m_Objects[i - 1], true);
        m_Objects.resize(first);
        return hash;
    };
    const uint32_t reference = run(0);
    // The same count again comes first: if this differs, the runs are not repeatable in themselves
    // and the comparisons below say nothing about the workers.
    EXPECT_EQ(run(0), reference) << "second run";
    EXPECT_EQ(run(1), reference);
    EXPECT_EQ(run(7), reference);
}
} // namespace
