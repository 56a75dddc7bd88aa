// The Animator's forwarded parameter, layer and state calls over the controller playables of the
// graph it plays: an Animator with its own controller, and one without a controller playing a
// graph a script would build (a mixer over several controller playables, one of them without a
// controller). Writes reach every playable with their codes OR-ed, reads the first; nothing is
// logged. Then the statistics text over the clips of a played graph.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorTestSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Plays graphs on Animators and checks forwarded calls by writing on one side and reading on the
// other: through the Animator and from the playables, or the reverse. PlayControllerGraph returns
// the playables in list order, so index 0 is the one reads answer from, and a null entry gives a
// playable that isn't initialized. Result codes are bits that can be combined, which lets one
// return value carry the outcome of several playables. Actors and graph roots are kept in separate
// lists because TearDown has to destroy the actors first. The statistics tests reuse this setup
// with clip playables and compare the whole text.
constexpr uint32_t kParametersMissingId = 0x7777;
constexpr uint32_t kParametersMoveState = 0x30FE; // the test controller's "Move" by name id

class AnimatorParametersTest : public AnimatorFrameTest
{
protected:
    int Workers() const override { return 0; }

    void SetUp() override
    {
        // Goes straight to the DirectorFrameTest setup, so no SetUp of AnimatorFrameTest runs; the
        // controller is added here instead.
        DirectorFrameTest::SetUp();
        // Provides m_Controller and puts its clips into m_Objects, where a later test takes the
        // first one as an AnimationClip.
        AddLocomotionController();
    }
    void TearDown() override
    {
        // The Animators stop their graphs first; then the script graphs go, released at a stage.
        for (GameObject* actor : m_Actors)
            DestroyObjectChecked(actor, true);
        // Only roots are listed, so each graph is destroyed once through its mixer and not again
        // through its inputs.
        for (Playable* root : m_Graphs)
            GetDirectorManager().DestroyPlayable(root);
        // Runs a stage that releases the destroyed graphs before the base teardown takes away the
        // clips and controllers they use.
        Frame();
        AnimatorFrameTest::TearDown();
    }

    // A null controller leaves the Animator without an own controller playable, so that a test can
    // play its own graph on it. The actor is listed before the Animator is added, so it is
    // destroyed even when null is returned.
    Animator* NewActor(const char* name, RuntimeAnimatorController* controller)
    {
        GameObject* root = CreateGameObject(name, true, 0, "Transform", nullptr);
        m_Actors.push_back(root);
        GameObject* child = CreateGameObject("Child", true, 0, "Transform", nullptr);
        static_cast<Transform*>(child->FindTransform())
            ->SetParent(static_cast<Transform*>(root->FindTransform()), Transform::kLocalPositionStays);
        Animator* animator = AddTestAnimator(*root);
        if (animator != nullptr && controller != nullptr)
            animator->SetRuntimeAnimatorController(controller);
        return animator;
    }

    // A mixer over one new controller playable per entry (null: one without a controller), played
    // on the Animator as a script plays the graph it built.
    std::vector<AnimatorControllerPlayable*> PlayControllerGraph(Animator& animator,
                                                                 const std::vector<RuntimeAnimatorController*>& controllers)
    {
        // Only the mixer goes into m_Graphs; the playables connected to it belong to the same
        // graph.
        auto* mixer = new AnimationMixerPlayable;
        m_Graphs.push_back(mixer);
        std::vector<AnimatorControllerPlayable*> playables;
        for (RuntimeAnimatorController* controller : controllers)
        {
            auto* playable = new AnimatorControllerPlayable;
            // Null is passed on as it is and leaves this playable not initialized, which the tests
            // with mixed graphs rely on.
            playable->SetAnimatorController(controller);
            // The same arguments are used for each playable, so the inputs follow the list order,
            // and that order decides which playable is the first.
            EXPECT_TRUE(AnimationPlayable::Connect(playable, mixer, 0, -1));
            playables.push_back(playable);
        }
        // Played after the inputs are connected, so the Animator meets the complete graph.
        PlayRootOn(animator, mixer);
        return playables;
    }
    void PlayRootOn(Animator& animator, Playable* root)
    {
        // Play takes the node together with its version, so both have to come from the same
        // handle.
        const PlayableHandle handle = root->GetHandle();
        animator.Play(handle.node, handle.version, nullptr);
    }

    static bool HasGotoRequest(const AnimatorControllerPlayable& playable)
    {
        // Looks at layer 0 only.
        const GotoStateRequest* request = playable.GetGotoStateRequest(0);
        // A request object may exist with nothing in it, so the state id and the active flag in
        // the state machine's memory must both be set. The null test comes first and keeps the
        // later parts from being evaluated for a missing request.
        return request != nullptr && request->m_StateID != 0 &&
               playable.GetMemory()->m_StateMachineMemory[0]->m_ActiveGotoState;
    }

    std::vector<GameObject*> m_Actors;
    std::vector<Playable*> m_Graphs;
};

// The two playables share one controller but hold separate values, so the test can make them
// differ and tell which one an answer came from.
TEST_F(AnimatorParametersTest, WritesReachEveryControllerPlayableOfTheGraphAndReadsTheFirst)
{
    // Opened before the first call and checked in the last line, so it covers the successful calls
    // and the failing ones alike.
    LogCapture log;
    Animator* animator = NewActor("Actor", nullptr);
    ASSERT_NE(animator, nullptr);
    const std::vector<AnimatorControllerPlayable*> playables = PlayControllerGraph(*animator, {m_Controller, m_Controller});
    AnimatorControllerPlayable& first = *playables[0];
    AnimatorControllerPlayable& second = *playables[1];

    EXPECT_EQ(animator->SetBool(kTestGrounded, false), kParameterDone);
    EXPECT_EQ(animator->SetInteger(kTestMode, 5), kParameterDone);
    EXPECT_EQ(animator->SetFloat(kTestSpeed, 0.75f), kParameterDone);
    EXPECT_EQ(animator->SetTrigger(kTestJump), kParameterDone);
    for (AnimatorControllerPlayable* playable : playables)
    {
        // The locals start with values other than the expected ones, so a read that wrote nothing
        // would be noticed.
        bool grounded = true;
        bool jump = false;
        int32_t mode = 0;
        float speed = 0.0f;
        EXPECT_EQ(playable->GetBool(kTestGrounded, grounded), kParameterDone);
        // A trigger is read through GetBool, which is how its set state can be seen here.
        EXPECT_EQ(playable->GetBool(kTestJump, jump), kParameterDone);
        EXPECT_EQ(playable->GetInteger(kTestMode, mode), kParameterDone);
        EXPECT_EQ(playable->GetFloat(kTestSpeed, speed), kParameterDone);
        EXPECT_FALSE(grounded);
        EXPECT_TRUE(jump);
        EXPECT_EQ(mode, 5);
        EXPECT_FLOAT_EQ(speed, 0.75f);
    }
    EXPECT_EQ(animator->ResetTrigger(kTestJump), kParameterDone);
    // Starts as true, so the read has to write false for the check to pass.
    bool jump = true;
    second.GetBool(kTestJump, jump);
    EXPECT_FALSE(jump) << "the reset reaches the second one too";

    // Reads answer the first playable's values.
    second.SetBool(kTestGrounded, true);
    // Changed directly on the second playable. While both held the same values, it couldn't be
    // seen which one the Animator reads.
    second.SetFloat(kTestSpeed, 2.0f);
    bool grounded = true;
    float speed = 0.0f;
    EXPECT_EQ(animator->GetBool(kTestGrounded, grounded), kParameterDone);
    EXPECT_EQ(animator->GetFloat(kTestSpeed, speed), kParameterDone);
    EXPECT_FALSE(grounded);
    EXPECT_FLOAT_EQ(speed, 0.75f);

    // Layers: weights are set on both, read from the first.
    animator->SetLayerWeight(1, 0.25f);
    EXPECT_FLOAT_EQ(first.GetLayerWeight(1), 0.25f);
    EXPECT_FLOAT_EQ(second.GetLayerWeight(1), 0.25f);
    // The same trick for weights: the second now holds 0.5, and the Animator must still answer
    // 0.25.
    second.SetLayerWeight(1, 0.5f);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 0.25f);
    // The answer of the first playable, not a sum: two playables with two layers each still give
    // 2. The parameter count of 6 below isn't doubled either.
    EXPECT_EQ(animator->GetLayerCount(), 2);
    EXPECT_TRUE(animator->HasState(0, kParametersMoveState));
    EXPECT_EQ(animator->GetParameters().size(), 6u);

    // Without its own controller playable the state changes reach neither.
    animator->CrossFade(0, kParametersMoveState, 0.0f, 0.2f);
    // The three calls cover the normalized form, the fixed-time form and layer -1; none of them
    // may leave a request in either playable.
    animator->CrossFadeInFixedTime(0, kParametersMoveState, 0.1f, 0.2f);
    animator->CrossFade(-1, kParametersMoveState, 0.5f, 0.0f);
    EXPECT_EQ(animator->GetOwnControllerPlayable(), nullptr);
    EXPECT_FALSE(HasGotoRequest(first));
    EXPECT_FALSE(HasGotoRequest(second));
    EXPECT_EQ(animator->ResolveHash(kTestSpeed), "") << "names come from the own controller playable only";

    // Failures, whatever their kind, stay silent.
    EXPECT_EQ(animator->SetFloat(kParametersMissingId, 1.0f), kParameterNotFound);
    // The id exists but names a float, so the code is a type mismatch and not a missing parameter.
    EXPECT_EQ(animator->SetInteger(kTestSpeed, 1), kParameterTypeMismatch);
    // Starts at 3 to show that a failed read sets the output to 0 instead of leaving it alone.
    float missing = 3.0f;
    EXPECT_EQ(animator->GetFloat(kParametersMissingId, missing), kParameterNotFound);
    EXPECT_EQ(missing, 0.0f);
    // There is no layer 9; the call returns nothing, so the log is where a complaint would show.
    animator->SetLayerWeight(9, 1.0f);
    EXPECT_EQ(log.Count(), 0u) << (log.Count() != 0 ? log.Entries()[0].text : "");
}

// Two graphs with the same two kinds of playable in opposite order: writes must give the same code
// for both, while reads must differ.
TEST_F(AnimatorParametersTest, CodesOfThePlayablesAreOredAndNotInitializedPassesThrough)
{
    LogCapture log;
    Animator* unboundFirst = NewActor("Unbound first", nullptr);
    Animator* boundFirst = NewActor("Bound first", nullptr);
    ASSERT_TRUE(unboundFirst != nullptr && boundFirst != nullptr);
    const std::vector<AnimatorControllerPlayable*> a = PlayControllerGraph(*unboundFirst, {nullptr, m_Controller});
    const std::vector<AnimatorControllerPlayable*> b = PlayControllerGraph(*boundFirst, {m_Controller, nullptr});
    ASSERT_FALSE(a[0]->IsInitialized());
    ASSERT_TRUE(a[1]->IsInitialized());

    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        int32_t (*call)(Animator&);
        int32_t expected;
    };
    // Each expected code joins the bound playable's result with "not initialized" from the other.
    // For the missing id that is kParameterNotFound | kParameterNotInitialized: the failure of one
    // playable neither hides nor stops the other.
    const Case cases[] = {
        {"float", [](Animator& x) { return x.SetFloat(kTestSpeed, 0.5f); }, kParameterDone | kParameterNotInitialized},
        {"bool", [](Animator& x) { return x.SetBool(kTestGrounded, true); }, kParameterDone | kParameterNotInitialized},
        {"trigger", [](Animator& x) { return x.SetTrigger(kTestJump); }, kParameterDone | kParameterNotInitialized},
        {"missing", [](Animator& x) { return x.SetInteger(kParametersMissingId, 1); },
         kParameterNotFound | kParameterNotInitialized},
        {"type", [](Animator& x) { return x.SetFloat(kTestMode, 1.0f); },
         kParameterTypeMismatch | kParameterNotInitialized},
        {"damped", [](Animator& x) { return x.SetFloatDamped(kTestSpeed, 1.0f, 0.1f, 0.1f); },
         kParameterDone | kParameterNotInitialized},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.call(*unboundFirst), c.expected) << c.what;
        // The same value is expected with the playables swapped, since OR doesn't depend on the
        // order.
        EXPECT_EQ(c.call(*boundFirst), c.expected) << c.what;
    }

    // Reads take the first playable's code as it is.
    float speed = 1.0f;
    // No OR for reads: the bound second playable isn't asked, although it has the parameter.
    EXPECT_EQ(unboundFirst->GetFloat(kTestSpeed, speed), kParameterNotInitialized);
    // The failed read has replaced the 1.0 with 0.
    EXPECT_EQ(speed, 0.0f);
    EXPECT_EQ(boundFirst->GetFloat(kTestSpeed, speed), kParameterDone);
    EXPECT_EQ(unboundFirst->GetLayerCount(), 0);
    EXPECT_EQ(boundFirst->GetLayerCount(), 2);

    // The damped current value is read from each playable in turn and the last read wins: the
    // one without a controller reads 0, so 0.5 (set above) moves from 0 halfway to 1.
    ASSERT_EQ(boundFirst->SetFloat(kTestSpeed, 0.5f), kParameterDone | kParameterNotInitialized);
    // From 0 the step is (1 - 0) * 0.1 / (0.1 + 0.1) = 0.5. Had the bound playable's own 0.5 been
    // used as the start, the result would be 0.75.
    boundFirst->SetFloatDamped(kTestSpeed, 1.0f, 0.1f, 0.1f);
    // Read from the bound playable itself, since the damped value was written there.
    b[0]->GetFloat(kTestSpeed, speed);
    EXPECT_FLOAT_EQ(speed, 0.5f);

    // A curve-driven parameter refuses the write; the query is true only on that exact code.
    AnimatorControllerServices services;
    // Reports only value index 0 as driven by a curve, which is the slot of kTestSpeed.
    services.isParameterCurveDriven = [](void*, int valueIndex) { return valueIndex == 0; };
    // Set on the bound playable alone, so the other one goes on answering "not initialized".
    b[0]->SetServices(services);
    EXPECT_EQ(boundFirst->SetFloat(kTestSpeed, 0.5f), kParameterCurveDriven | kParameterNotInitialized);
    // The write above returned two joined bits, yet the query is true because it looks at the
    // first playable's code alone.
    EXPECT_TRUE(boundFirst->IsParameterControlledByCurve(kTestSpeed));
    EXPECT_FALSE(boundFirst->IsParameterControlledByCurve(kTestJump));
    // The first playable here isn't initialized, so its code is a different bit and the comparison
    // fails.
    EXPECT_FALSE(unboundFirst->IsParameterControlledByCurve(kTestSpeed)) << "8 is not 16";
    EXPECT_EQ(log.Count(), 0u) << (log.Count() != 0 ? log.Entries()[0].text : "");
}

// The new value is current + (target - current) * delta / (delta + damp time), read back through
// the Animator after each write.
TEST_F(AnimatorParametersTest, DampedFloatsMoveTowardTheTargetByDeltaOverDeltaPlusDampTime)
{
    Animator* animator = NewActor("Actor", m_Controller);
    ASSERT_TRUE(animator != nullptr && animator->GetOwnControllerPlayable() != nullptr);
    struct Case
    {
        float current, target, dampTime, deltaTime, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Worked through: damp 0.3 and delta 0.1 move by 0.1 / 0.4 = 0.25 of the way; from 2 to -2
    // with damp 0.2 and delta 0.6 the share is 0.75, giving 2 - 3 = -1. A damp time that is zero,
    // negative or NaN sets the target directly, so neither a zero divisor nor a NaN gets into the
    // parameter.
    const Case cases[] = {
        {0.0f, 1.0f, 0.1f, 0.1f, 0.5f},
        {0.0f, 1.0f, 0.1f, -0.1f, 0.5f}, // a negative delta damps with its absolute value
        {0.0f, 1.0f, 0.3f, 0.1f, 0.25f},
        {2.0f, -2.0f, 0.2f, 0.6f, -1.0f},
        {0.0f, 1.0f, 0.0f, 0.1f, 1.0f},  // no damp time: set as it is
        {0.0f, 1.0f, -0.5f, 0.1f, 1.0f},
        {0.0f, 1.0f, nan, 0.1f, 1.0f},
        {0.5f, 1.0f, 0.1f, 0.0f, 0.5f},  // no time passed: no move
    };
    for (const Case& c : cases)
    {
        // The damped call starts from the stored value, so each case has to put its own start
        // there first.
        ASSERT_EQ(animator->SetFloat(kTestSpeed, c.current), kParameterDone);
        EXPECT_EQ(animator->SetFloatDamped(kTestSpeed, c.target, c.dampTime, c.deltaTime), kParameterDone);
        float value = 0.0f;
        animator->GetFloat(kTestSpeed, value);
        EXPECT_FLOAT_EQ(value, c.expected) << c.current << " to " << c.target << " damp " << c.dampTime << " delta "
                                           << c.deltaTime;
    }
    // The parameter is a trigger, and damping doesn't get around the type check for floats.
    EXPECT_EQ(animator->SetFloatDamped(kTestJump, 1.0f, 0.1f, 0.1f), kParameterTypeMismatch);
}

// Compares two ways of having no controller: no graph at all, and a graph made only of clips.
// Plain writes tell them apart by their code; the reads below answer alike.
TEST_F(AnimatorParametersTest, WithoutAGraphOrWithoutAControllerPlayableTheCallsGiveTheirEmptyAnswers)
{
    LogCapture log;
    Animator* none = NewActor("No graph", nullptr);
    Animator* clipsOnly = NewActor("Clips only", nullptr);
    ASSERT_TRUE(none != nullptr && clipsOnly != nullptr);
    auto* mixer = new AnimationMixerPlayable;
    m_Graphs.push_back(mixer);
    auto* clipPlayable = new AnimationClipPlayable;
    // The first object of the fixture is one of the clips made with the locomotion controller.
    clipPlayable->SetClip(static_cast<AnimationClip*>(m_Objects[0]));
    ASSERT_TRUE(AnimationPlayable::Connect(clipPlayable, mixer, 0, -1));
    PlayRootOn(*clipsOnly, mixer);
    // Fixes the difference between the two Animators before anything is concluded from their
    // codes.
    ASSERT_FALSE(none->GetGraphHandle().IsValid());
    ASSERT_TRUE(clipsOnly->GetGraphHandle().IsValid());

    // Writes: 64 without a graph; over a graph without controller playables nothing is OR-ed (0),
    // except for the damped form, which has no playable to set.
    EXPECT_EQ(none->SetFloat(kTestSpeed, 1.0f), Animator::kParameterNoPlayable);
    EXPECT_EQ(none->SetBool(kTestGrounded, true), Animator::kParameterNoPlayable);
    EXPECT_EQ(none->SetInteger(kTestMode, 1), Animator::kParameterNoPlayable);
    EXPECT_EQ(none->SetTrigger(kTestJump), Animator::kParameterNoPlayable);
    EXPECT_EQ(none->SetFloatDamped(kTestSpeed, 1.0f, 0.1f, 0.1f), Animator::kParameterNoPlayable);
    // Joining the codes of no playables leaves the starting value 0, so here 0 means that nothing
    // was written and is not an error code.
    EXPECT_EQ(clipsOnly->SetFloat(kTestSpeed, 1.0f), 0);
    EXPECT_EQ(clipsOnly->SetBool(kTestGrounded, true), 0);
    EXPECT_EQ(clipsOnly->SetInteger(kTestMode, 1), 0);
    EXPECT_EQ(clipsOnly->ResetTrigger(kTestJump), 0);
    // The damped form needs a current value to start from. With no playable to read, it gives the
    // same code as an Animator without a graph.
    EXPECT_EQ(clipsOnly->SetFloatDamped(kTestSpeed, 1.0f, 0.1f, 0.1f), Animator::kParameterNoPlayable);

    for (Animator* animator : {none, clipsOnly})
    {
        // Nonzero starting values, so that the check after the reads proves that the outputs were
        // reset.
        float f = 1.0f;
        bool b = true;
        int32_t i = 1;
        EXPECT_EQ(animator->GetFloat(kTestSpeed, f), Animator::kParameterNoPlayable);
        EXPECT_EQ(animator->GetBool(kTestGrounded, b), Animator::kParameterNoPlayable);
        EXPECT_EQ(animator->GetInteger(kTestMode, i), Animator::kParameterNoPlayable);
        EXPECT_TRUE(f == 0.0f && !b && i == 0);
        EXPECT_FALSE(animator->IsParameterControlledByCurve(kTestSpeed));
        EXPECT_TRUE(animator->GetParameters().empty());
        EXPECT_EQ(animator->GetLayerCount(), 0);
        EXPECT_EQ(animator->GetLayerName(0), "");
        EXPECT_EQ(animator->GetLayerIndex("Base Layer"), -1);
        // -1 can't be confused with a layer whose weight is 0.
        EXPECT_EQ(animator->GetLayerWeight(0), -1.0f);
        // Has nothing to write to; it is here because it must neither crash nor log.
        animator->SetLayerWeight(0, 0.5f);
        EXPECT_FALSE(animator->IsInTransition(0));
        EXPECT_FALSE(animator->HasState(0, kParametersMoveState));
        AnimatorStateInfo state;
        // A marker value: if it is still 99 after the two failed queries, the caller's struct was
        // left alone.
        state.m_FullPath = 99;
        EXPECT_FALSE(animator->GetAnimatorStateInfo(0, 0, state));
        // Asks for the second kind of state info as well; it must fail in the same way and leave
        // the marker in place.
        EXPECT_FALSE(animator->GetAnimatorStateInfo(0, 1, state));
        EXPECT_EQ(state.m_FullPath, 99) << "no info is written";
        AnimatorTransitionInfo transition;
        EXPECT_FALSE(animator->GetAnimatorTransitionInfo(0, transition));
        EXPECT_EQ(animator->GetAnimatorClipInfoCount(0, true), 0);
        std::vector<AnimatorClipInfo> infos;
        EXPECT_FALSE(animator->GetAnimatorClipInfo(0, false, infos));
        EXPECT_EQ(animator->ResolveHash(kTestSpeed), "");
        animator->CrossFade(0, kParametersMoveState, 0.0f, 0.0f);
    }
    // The log has been open since before the Animators were made, so none of the refused calls
    // above may have reported anything.
    EXPECT_EQ(log.Count(), 0u);
}

// The counterpart to the script-built graph: with an own controller playable, the same state
// change calls do leave a request.
TEST_F(AnimatorParametersTest, StateChangesReachTheOwnControllerPlayable)
{
    Animator* animator = NewActor("Actor", m_Controller);
    ASSERT_TRUE(animator != nullptr && animator->GetOwnControllerPlayable() != nullptr);
    AnimatorControllerPlayable& own = *animator->GetOwnControllerPlayable();
    animator->CrossFade(0, kParametersMoveState, 0.25f, 0.1f);
    ASSERT_TRUE(HasGotoRequest(own));
    // A reference into the playable, not a copy, so it also shows what the second call below
    // writes over the first request.
    const GotoStateRequest& request = *own.GetGotoStateRequest(0);
    EXPECT_EQ(request.m_StateID, kParametersMoveState);
    // Of the two trailing arguments, the start time comes first and the transition duration
    // second.
    EXPECT_FLOAT_EQ(request.m_NormalizedTime, 0.25f);
    EXPECT_FLOAT_EQ(request.m_TransitionDuration, 0.1f);
    EXPECT_FALSE(request.m_Fixed);
    // The same request is filled again: it is now marked as fixed, and 0.5 goes into the fixed
    // time offset instead of the normalized time.
    animator->CrossFadeInFixedTime(0, kParametersMoveState, 0.5f, 0.0f);
    EXPECT_TRUE(request.m_Fixed);
    EXPECT_FLOAT_EQ(request.m_FixedTimeOffset, 0.5f);
    // The name can be found because the own controller playable knows it; an unknown id gives an
    // empty string and no error.
    EXPECT_EQ(animator->ResolveHash(kTestSpeed), "Speed");
    EXPECT_EQ(animator->ResolveHash(kParametersMissingId), "");
}

// ---- Statistics

class AnimatorStatsTest : public AnimatorParametersTest
{
protected:
    // A clip whose muscle clip holds one dense curve, with the given generic bindings on a path
    // nothing in the hierarchy has; only counted, never evaluated.
    AnimationClip* NewStatsClip(const char* name, std::initializer_list<GenericBinding> bindings)
    {
        // Supplies the single dense curve counted per clip. The bindings added below raise the
        // curve totals, not the dense count.
        AnimationClip* clip = NewLinearClip(name);
        m_Objects.push_back(clip);
        // Taken by value, since the elements of an initializer list are const and the path is
        // filled in here.
        for (GenericBinding binding : bindings)
        {
            // The path overrides whatever the caller gave, so no binding can hit a transform of
            // the actor by accident.
            binding.path = 0x5EED;
            clip->m_ClipBindingConstant.genericBindings.push_back(binding);
        }
        return clip;
    }
    // The defaults describe an ordinary float curve; only muscle and object reference bindings
    // need the last two arguments.
    static GenericBinding Binding(uint16_t classID, uint32_t attribute, uint8_t customType = 0, uint8_t pptr = 0)
    {
        GenericBinding binding;
        binding.classID = classID;
        binding.attribute = attribute;
        binding.customType = customType;
        binding.isPPtrCurve = pptr;
        return binding;
    }
    static std::string StatsText(Animator& animator) { return animator.GetStats().c_str(); }
    // Makes one playable per list entry, so a clip listed twice is played, and counted, twice. No
    // controller is set, which leaves the clip playables as the graph's only content.
    Animator* PlayClips(const char* name, const std::vector<AnimationClip*>& clips)
    {
        Animator* animator = NewActor(name, nullptr);
        auto* mixer = new AnimationMixerPlayable;
        m_Graphs.push_back(mixer);
        for (AnimationClip* clip : clips)
        {
            auto* playable = new AnimationClipPlayable;
            playable->SetClip(clip);
            EXPECT_TRUE(AnimationPlayable::Connect(playable, mixer, 0, -1));
        }
        PlayRootOn(*animator, mixer);
        return animator;
    }
};

// Separates two situations: an Animator with nothing to play stays without statistics, while one
// that plays a graph gets bound by the query itself.
TEST_F(AnimatorStatsTest, NotInitializedUntilTheAnimatorIsBoundWithGenericBindings)
{
    Animator* animator = NewActor("Actor", nullptr);
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(StatsText(*animator), "Not initialized");
    // Getting the statistics binds an Animator that was not: once it plays a graph they are counted.
    Animator* player = PlayClips("Other", {NewStatsClip("a", {})});
    // Playing a graph doesn't bind the Animator yet; checked here so the change after the call can
    // be credited to GetStats.
    EXPECT_FALSE(player->IsInitialized());
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with this line.
    EXPECT_EQ(StatsText(*player).rfind("Clip Count: 1\n", 0), 0u);
    // The query has a side effect: the Animator is initialized after it.
    EXPECT_TRUE(player->IsInitialized());
}

// The clips are chosen so that each column of the text has a value of its own to show, with one
// clip used twice to prove that repeats aren't merged.
TEST_F(AnimatorStatsTest, SumsTheCurveCountsOfEveryClipOfTheGraphWithTheirShareOfTheTotal)
{
    // A position binding stands for 3 curves and a muscle for 1, so this clip has 4.
    AnimationClip* walk = NewStatsClip("walk", {Binding(4, 1), Binding(95, 30, 8)});                // position, muscle
    // A quaternion rotation counts 4 curves, Euler angles 3 and scale 3, which makes 10.
    AnimationClip* turn = NewStatsClip("turn", {Binding(4, 2), Binding(4, 4), Binding(4, 3)});       // quat, Euler, scale
    AnimationClip* swap =
        NewStatsClip("swap", {Binding(212, 0, 23, 1), Binding(23, 7), Binding(23, 8), Binding(23, 9)}); // PPtr, 3 generic
    // With walk at both ends the sum is 4 + 10 + 4 + 4 = 22.
    Animator* animator = PlayClips("Actor", {walk, turn, swap, walk});
    // 3 + 1, 4 + 3 + 3, 1 + 1 + 1 + 1 and walk again: 22 curves; one dense curve per clip, 4 of 22.
    EXPECT_EQ(StatsText(*animator), "Clip Count: 4\n"
                                    "Curves Pos: 2 Quat: 1 Euler: 1 Scale: 1 Muscles: 2 Generic: 3 PPtr: 1\n"
                                    "Curves Count: 22 Constant: 0 (0.0%) Dense: 4 (18.2%) Stream: 0 (0.0%)\n");

    // Clips without muscle data count as clips with no curves: no share of nothing.
    AnimationClip* legacy = MakeRangeClip("legacy", 0.0f, 1.0f);
    m_Objects.push_back(legacy);
    // Played on a second actor, so the counts above don't mix with these.
    Animator* empty = PlayClips("Empty", {legacy});
    // The clip itself is still counted. With a total of 0 the shares are printed as 0.0 percent,
    // where a plain 0 / 0 would give NaN.
    EXPECT_EQ(StatsText(*empty), "Clip Count: 1\n"
                                 "Curves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
                                 "Curves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n");
}
} // namespace
