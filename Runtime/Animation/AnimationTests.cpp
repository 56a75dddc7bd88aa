/*
 * Checks the legacy animation component from the outside: playing, fading, queueing, culling, clip
 * ownership and the order in which the manager updates components. The fixture builds one game
 * object with the component, and each test attaches clips, lets the first state lookup build the
 * states from them, then passes explicit times to Update and looks at the states. Sampling and
 * events are watched through the shared hooks CountedSampling and RecordedEvents, and messages
 * through LogCapture. The last tests go through the animation manager instead, recording from the
 * sampling hook which component is updated when. The renderer classes are added during static
 * initialization, before the fixture creates an object.
 */
#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// A renderer of the tests' own, for culling by visibility.
class CullingTestRenderer : public Renderer
{
public:
    CullingTestRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    // Reports this class's own record for an instance, not the one of Renderer.
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static TypeRecord s_TypeRecord;
};
TypeRecord CullingTestRenderer::s_TypeRecord;

// Names Renderer's record as the base, which is what lets the culling test find this component by
// asking a game object for a Renderer.
void RegisterCullingTestRenderer()
{
    RegisterClassOfType<CullingTestRenderer>(&Renderer::s_TypeRecord, "", 5231, false, 0, "CullingTestRenderer");
}

// The comma operator runs the four calls from left to right while the program's statics are
// initialized, and the trailing true gives the constant its value. The test renderer comes last,
// after the registrar of the renderer classes it derives from.
const bool s_RendererClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterRendererClasses), AddClassListRegistrar(&RegisterCullingTestRenderer), true);

// Compares the weight by its exact bits, so a weight that is merely close does not match. The
// bytes are copied with memcpy because reading a float through an integer pointer would break the
// aliasing rules.
bool InFinalSampleForm(const AnimationState& state)
{
    uint32_t bits;
    const float weight = state.GetWeight();
    std::memcpy(&bits, &weight, sizeof(bits));
    return bits == 0x38D1ECC8u;
}

// Wants each bit of the mask to be set: with a mask of 3, a state holding only bit 1 gives 1 == 3
// and fails, where a plain non-zero test would pass.
bool AllFlags(const AnimationState& state, uint32_t flags)
{
    return (state.GetFlags() & flags) == flags;
}

// Walks a circular list whose head is no member itself, so coming back to the head ends the
// search. An empty list, with the head linked to itself, ends at once with false. Unlike
// IsInManagerList, this tells which of the manager's lists holds the component.
bool Linked(Animation& animation, IntrusiveListNode& list)
{
    for (IntrusiveListNode* node = list.GetNext(); node != &list; node = node->GetNext())
        if (node == &animation.GetManagerNode())
            return true;
    return false;
}

// Owns the objects a test creates. Clips are recorded in NewClip, while a test that creates
// further game objects puts them in m_GameObjects itself if the fixture is to destroy them.
class AnimationComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)s_RendererClassesAdded;
        // A failed ASSERT here skips the test body, yet TearDown still runs, so TearDown has to
        // cope with an actor that was not created.
        ASSERT_NE(GetAnimationManagerPtr(), nullptr);
        m_Actor = CreateGameObject("Actor", true, 0, "Transform", "Animation", nullptr);
        m_Animation = static_cast<Animation*>(m_Actor->QueryComponentByType(Animation::s_TypeRecord));
        ASSERT_NE(m_Animation, nullptr);
    }
    void TearDown() override
    {
        // The components go before the clips they refer to.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject, true);
        // Null when SetUp failed early or when a test destroyed the actor itself; such a test must
        // clear m_Actor to avoid a second destroy here.
        if (m_Actor != nullptr)
            DestroyObjectChecked(m_Actor, true);
        for (AnimationClip* clip : m_Clips)
            if (Object::IDToPointer(clip->GetInstanceID()) == clip)
                DestroyObjectChecked(clip, true);
    }
    // Makes a clip running from 0 to stop seconds and records it for TearDown, but attaches it to
    // no component. Tests use it directly when the attaching is what they check.
    AnimationClip* NewClip(const char* name, float stop, int32_t wrapMode, const std::vector<float>& events = {},
                           bool legacy = true, float sampleRate = 60.0f)
    {
        AnimationClip* clip = MakeRangeClip(name, 0.0f, stop, events, legacy, sampleRate);
        clip->m_WrapMode = wrapMode;
        m_Clips.push_back(clip);
        return clip;
    }
    // Puts the clip straight into the component's clip array, going around Animation::AddClip. No
    // state is made at this point, so a test adds its clips this way before the first call that
    // builds the states; later clips have to go through Animation::AddClip to get one.
    AnimationClip* AddClip(Animation& animation, const char* name, float stop, int32_t wrapMode,
                           const std::vector<float>& events = {})
    {
        AnimationClip* clip = NewClip(name, stop, wrapMode, events);
        animation.GetClips().push_back(PPtr<AnimationClip>(clip));
        return clip;
    }
    AnimationClip* AddClip(const char* name, float stop, int32_t wrapMode, const std::vector<float>& events = {})
    {
        return AddClip(*m_Animation, name, stop, wrapMode, events);
    }
    // Looks a state up by name, which also builds the state list if that has not happened yet.
    // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns a reference.
    AnimationState& State(const char* name)
    {
        AnimationState* state = m_Animation->GetState(name);
        EXPECT_NE(state, nullptr) << name;
        return *state;
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so it is there for
    // the whole life of the components.
    LegacyAnimationSeams m_Seams;
    GameObject* m_Actor = nullptr;
    Animation* m_Animation = nullptr;
    std::vector<AnimationClip*> m_Clips;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(AnimationComponentTest, PlayStopsTheLayerAtOnceAndStopAllReachesEveryLayer)
{
    AddClip("run", 1.0f, kWrapLoop);
    AddClip("walk", 1.0f, kWrapLoop);
    AddClip("wave", 1.0f, kWrapLoop);
    // On another layer than run and walk, so it shows what a stop limited to one layer leaves
    // alone.
    State("wave").SetLayer(1);
    EXPECT_TRUE(m_Animation->Play("run", Animation::kPlayStopSameLayer));
    EXPECT_TRUE(m_Animation->Play("wave", Animation::kPlayStopSameLayer));
    // Update takes the current time, not a step, so successive calls pass growing values and a
    // repeated value advances nothing. This call moves run forward, so that the zero time checked
    // below shows a rewind.
    m_Animation->Update(0.25);
    EXPECT_TRUE(m_Animation->IsInManagerList());

    // The stop and the start both happen inside the call, with no update in between: run has lost
    // its weight and its time, and walk is at full weight.
    EXPECT_TRUE(m_Animation->Play("walk", Animation::kPlayStopSameLayer));
    EXPECT_FALSE(State("run").GetEnabled());
    EXPECT_EQ(State("run").GetWeight(), 0.0f);
    EXPECT_EQ(State("run").GetTime(), 0.0);
    EXPECT_TRUE(State("walk").GetEnabled());
    EXPECT_EQ(State("walk").GetWeight(), 1.0f);
    EXPECT_TRUE(State("wave").GetEnabled());
    EXPECT_TRUE(m_Animation->IsPlayingNamed("wave"));

    // This mode reaches across layers, so wave on layer 1 stops as well.
    EXPECT_TRUE(m_Animation->Play("run", Animation::kPlayStopAll));
    EXPECT_FALSE(State("walk").GetEnabled());
    EXPECT_FALSE(State("wave").GetEnabled());
    EXPECT_EQ(State("wave").GetWeight(), 0.0f);

    LogCapture log;
    // An unknown name costs one message, and the call still returns true.
    EXPECT_TRUE(m_Animation->Play("nope", Animation::kPlayStopSameLayer));
    EXPECT_EQ(log.CountContaining("The animation state nope could not be played because it couldn't be found!\n"
                                  "Please attach an animation clip with the name 'nope' or call this function only "
                                  "for existing animations."),
              1u);
    // The failed lookup stopped nothing, although the mode asked for the layer to be stopped.
    EXPECT_TRUE(State("run").GetEnabled());
}

TEST_F(AnimationComponentTest, CrossFadesAboveTheInstantLengthAndRefusesForeignStates)
{
    AddClip("run", 1.0f, kWrapLoop);
    AddClip("walk", 1.0f, kWrapLoop);
    m_Animation->Play("run", Animation::kPlayStopSameLayer);
    // A fade of 0.001 s still counts as instant: walk jumps to full weight without the fading
    // flag, and run stops in the same call.
    m_Animation->CrossFade("walk", 0.001f, Animation::kPlayStopSameLayer);
    EXPECT_EQ(State("walk").GetWeight(), 1.0f);
    EXPECT_FALSE(State("walk").HasFlag(AnimationState::kStateFading));
    EXPECT_FALSE(State("run").GetEnabled());

    // Just above the limit a real fade starts. The old state stays enabled while its weight falls,
    // and kStateStopWhenFaded marks it to be stopped once it gets there.
    m_Animation->CrossFade("run", 0.0011f, Animation::kPlayStopSameLayer);
    EXPECT_TRUE(State("run").HasFlag(AnimationState::kStateFading));
    EXPECT_EQ(State("run").GetFadeLength(), 0.0011f);
    EXPECT_TRUE(State("walk").GetEnabled());
    EXPECT_TRUE(AllFlags(State("walk"), AnimationState::kStateFading | AnimationState::kStateStopWhenFaded));

    // A state of another component: this one's same-layer states fade, then the refusal.
    GameObject* other = CreateGameObject("Other", true, 0, "Transform", "Animation", nullptr);
    m_GameObjects.push_back(other);
    Animation* otherAnimation = static_cast<Animation*>(other->QueryComponentByType(Animation::s_TypeRecord));
    AddClip(*otherAnimation, "jump", 1.0f, kWrapOnce);
    AnimationState* foreign = otherAnimation->GetState("jump");
    ASSERT_NE(foreign, nullptr);
    // Puts run back to full weight without a fade, so the flags and the fade speed seen below come
    // from the refused call alone.
    m_Animation->Play("run", Animation::kPlayStopSameLayer);
    LogCapture log;
    m_Animation->CrossFadeState(foreign, 0.5f, Animation::kPlayStopSameLayer, true);
    EXPECT_TRUE(AllFlags(State("run"), AnimationState::kStateFading | AnimationState::kStateStopWhenFaded));
    // The weight has to go from 1 to 0 in 0.5 s, so the speed is (0 - 1) / 0.5 = -2 per second.
    EXPECT_FLOAT_EQ(State("run").GetFadeSpeed(), -2.0f);
    EXPECT_FALSE(foreign->GetEnabled());
    EXPECT_EQ(log.CountContaining("The animation state jump could not be played because it is not attached to the "
                                  "animation component!\nYou have to provide an animation state that is attached to "
                                  "the same animation component."),
              1u);
    // Blending refuses a foreign state with the same message, which takes the count from one to
    // two.
    m_Animation->BlendState(foreign, 1.0f, 0.2f);
    EXPECT_EQ(log.CountContaining("could not be played because it is not attached"), 2u);
}

TEST_F(AnimationComponentTest, StatesAreBuiltOnlyForLegacyClips)
{
    AnimationClip* generic = NewClip("generic", 1.0f, kWrapOnce, {}, false);
    // With kWrapDefault the clip leaves the choice open, so the mode set on the component next is
    // the one its states show.
    AnimationClip* twice = NewClip("twice", 1.0f, kWrapDefault);
    m_Animation->SetWrapMode(kWrapPingPong);
    // Four entries: a clip that is not legacy, an empty reference and the same legacy clip twice.
    // Only the last two give states, and the duplicate gets a state of its own.
    m_Animation->GetClips().push_back(PPtr<AnimationClip>(generic));
    m_Animation->GetClips().push_back(PPtr<AnimationClip>());
    m_Animation->GetClips().push_back(PPtr<AnimationClip>(twice));
    m_Animation->GetClips().push_back(PPtr<AnimationClip>(twice));
    LogCapture log;
    // This first count is what builds the states. The clip array keeps its four entries, including
    // those that gave no state.
    EXPECT_EQ(m_Animation->GetStateCount(), 2);
    EXPECT_EQ(m_Animation->GetClipCount(), 4);
    bool warned = false;
    // Looks through the entries one by one because the type and the whole text must match in the
    // same entry.
    for (const LogCapture::Entry& entry : log.Entries())
        warned |= entry.type == LogType_Warning &&
                  entry.text == "The AnimationClip 'generic' used by the Animation component 'Actor' must be marked "
                                "as Legacy.";
    EXPECT_TRUE(warned);
    EXPECT_EQ(m_Animation->GetStateAtIndex(0)->GetName(), "twice");
    EXPECT_EQ(m_Animation->GetStateAtIndex(1)->GetName(), "twice");
    // The clip has no wrap mode of its own: the component's.
    EXPECT_EQ(m_Animation->GetStateAtIndex(0)->GetWrapMode(), kWrapPingPong);
    // The bit with value 1 is also the one checked after a deactivation in
    // DeactivateStopsEverythingAndAsksForNewBindings.
    EXPECT_EQ(m_Animation->GetDirtyFlags() & 1, 1);
    EXPECT_TRUE(m_Animation->IsInManagerList());
    // Once built, the list is not built again.
    EXPECT_EQ(m_Animation->GetStateCount(), 2);
    // Still one warning after the second count, which shows that the clips were not gone through
    // again.
    EXPECT_EQ(log.CountContaining("must be marked as Legacy"), 1u);
}

TEST_F(AnimationComponentTest, QueuedStatesWaitForTheirLayerOrForEveryLayer)
{
    // A looping state never runs out: the entry waits until it is stopped.
    AddClip("loop", 1.0f, kWrapLoop);
    AnimationClip* b = AddClip("b", 1.0f, kWrapOnce);
    // Gives the source state a curve array, so that the pointer comparison with the clone below is
    // made on a real array.
    State("b").AllocateCurves(3);
    State("b").SetLayer(0);
    m_Animation->Play("loop", Animation::kPlayStopSameLayer);
    // Nothing can start yet, as loop holds the layer; the call makes a disabled clone of the state
    // and puts an entry for it in the queue.
    AnimationState* clone = m_Animation->QueueCrossFade("b", 0.3f, Animation::kQueueAfterOthers,
                                                        Animation::kPlayStopSameLayer);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), "b - Queued Clone");
    EXPECT_EQ(clone->GetParentName(), "b");
    EXPECT_EQ(clone->GetClip(), b);
    // The clone uses the source's curve array and does not carry the ownership flag, so it makes
    // no claim on memory it merely shares.
    EXPECT_EQ(clone->GetCurves(), State("b").GetCurves());
    EXPECT_FALSE(clone->HasFlag(AnimationState::kStateOwnsCurves));
    EXPECT_TRUE(AllFlags(*clone, AnimationState::kStateIsClone | AnimationState::kStateAutoRemove));
    EXPECT_EQ(clone->GetDirtyFlags(), 0);
    // Ten frames reach 2.5 s, two and a half rounds of the 1 s loop, and the entry is still
    // waiting.
    for (int frame = 1; frame <= 10; ++frame)
        m_Animation->Update(0.25 * frame);
    EXPECT_FALSE(clone->GetEnabled());
    EXPECT_EQ(m_Animation->GetQueue().size(), 1u);
    // With loop stopped the layer is free, and the next update starts the clone and takes its
    // entry off the queue.
    m_Animation->StopNamed("loop");
    m_Animation->Update(2.75);
    EXPECT_TRUE(clone->GetEnabled());
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    EXPECT_TRUE(m_Animation->IsPlayingNamed("b"));

    // The clone plays to its end and leaves in the frame it stops, with no hold-last-pose sample.
    bool finalSampled = false;
    // Runs while the component is being sampled, so it sees the weights in use at that moment,
    // which may be gone again when Update returns.
    CountedSampling::action = [&](Animation& animation)
    {
        for (AnimationState* state : animation.GetStates())
            finalSampled |= InFinalSampleForm(*state);
    };
    const int statesWithClone = m_Animation->GetStateCount();
    // Ends as soon as the clone has left the list. Six frames give 1.5 s, enough for the clip of 1
    // s.
    for (int frame = 1; frame <= 6 && m_Animation->GetStateCount() == statesWithClone; ++frame)
        m_Animation->Update(2.75 + 0.25 * frame);
    EXPECT_EQ(m_Animation->GetStateCount(), statesWithClone - 1);
    EXPECT_FALSE(finalSampled);
    EXPECT_EQ(m_Animation->GetState("b - Queued Clone"), nullptr);

    // The source state, played to its end, is sampled once more at its last pose.
    m_Animation->Play("b", Animation::kPlayStopSameLayer);
    bool heldLastPose = false;
    // The same probe for the source state, now expected to hit: the final weight, the name b and a
    // wrapped time at the clip's end, 1 s, must all meet in one state.
    CountedSampling::action = [&](Animation& animation)
    {
        for (AnimationState* state : animation.GetStates())
            heldLastPose |= InFinalSampleForm(*state) && state->GetName() == "b" && state->GetWrappedTime() == 1.0f;
    };
    for (int frame = 1; frame <= 6; ++frame)
        m_Animation->Update(5.0 + 0.25 * frame);
    EXPECT_TRUE(heldLastPose);
    EXPECT_FALSE(State("b").GetEnabled());
}

TEST_F(AnimationComponentTest, QueuedStatesStartAsTheRemainingTimeDropsToTheirFade)
{
    AddClip("a", 1.0f, kWrapOnce);
    AddClip("b", 1.0f, kWrapOnce);
    AddClip("long", 2.0f, kWrapOnce);
    // Keeps long out of the way of the first entry, which waits for layer 0 alone, while the
    // second entry has to wait for it too.
    State("long").SetLayer(1);
    m_Animation->Play("a", Animation::kPlayStopSameLayer);
    m_Animation->Play("long", Animation::kPlayStopSameLayer);
    AnimationState* sameLayer = m_Animation->QueueCrossFade("b", 0.3f, Animation::kQueueAfterOthers,
                                                            Animation::kPlayStopSameLayer);
    ASSERT_NE(sameLayer, nullptr);
    // kPlayStopAll makes the entry wait for the states of every layer, as it would stop them all
    // on starting.
    AnimationState* everyLayer =
        m_Animation->QueueCrossFade("b", 0.3f, Animation::kQueueAfterOthers, Animation::kPlayStopAll);
    ASSERT_NE(everyLayer, nullptr);
    std::vector<double> startedSame, startedAll;
    // Steps of 0.125 s are exact in binary, so the recorded times can be compared for equality.
    // One frame before each start, at 0.625 s and 1.625 s, 0.375 s is left, still more than the
    // fade of 0.3 s; the next frame brings it to 0.25 s.
    for (int frame = 1; frame <= 16; ++frame)
    {
        const double now = 0.125 * frame;
        m_Animation->Update(now);
        // Keeps the first enabled frame only; a vector left empty would mean that the state did
        // not start.
        if (sameLayer->GetEnabled() && startedSame.empty())
            startedSame.push_back(now);
        if (everyLayer->GetEnabled() && startedAll.empty())
            startedAll.push_back(now);
    }
    // Layer 0 has 0.25 s left at 0.75 s; every layer only at 1.75 s (the 2 s state).
    EXPECT_EQ(startedSame, std::vector<double>{0.75});
    EXPECT_EQ(startedAll, std::vector<double>{1.75});
}

TEST_F(AnimationComponentTest, StopNamedAndRemoveClipDropQueuedClones)
{
    AddClip("loop", 1.0f, kWrapLoop);
    AnimationClip* b = AddClip("b", 1.0f, kWrapOnce);
    m_Animation->Play("loop", Animation::kPlayStopSameLayer);
    // Queued immediately, the clone starts inside the call and takes no queue entry, so it is a
    // playing clone next to the waiting one made below.
    AnimationState* playing =
        m_Animation->QueueCrossFade("b", 0.0f, Animation::kQueueImmediately, Animation::kPlayStopSameLayer);
    ASSERT_NE(playing, nullptr);
    EXPECT_TRUE(playing->GetEnabled());
    AnimationState* waiting =
        m_Animation->QueueCrossFade("b", 0.0f, Animation::kQueueAfterOthers, Animation::kPlayStopSameLayer);
    ASSERT_NE(waiting, nullptr);
    // The states of loop and b, and the two clones.
    EXPECT_EQ(m_Animation->GetStateCount(), 4);

    // The enabled clone stops and goes at the next update; the dropped queued one stays, stopped.
    m_Animation->StopNamed("b");
    EXPECT_FALSE(playing->GetEnabled());
    EXPECT_TRUE(playing->HasFlag(AnimationState::kStateRemoveNow));
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    EXPECT_FALSE(waiting->HasFlag(AnimationState::kStateRemoveNow));
    EXPECT_FALSE(waiting->GetEnabled());
    EXPECT_EQ(m_Animation->GetStateCount(), 4);
    m_Animation->Update(0.1);
    EXPECT_EQ(m_Animation->GetStateCount(), 3);
    // It follows loop and b. Losing its queue entry did not mark it for removal, so it stays in
    // the list.
    EXPECT_EQ(m_Animation->GetStateAtIndex(2), waiting);

    // A queued clone of a removed clip goes with its entry.
    AnimationState* queued =
        m_Animation->QueueCrossFade("b", 0.0f, Animation::kQueueAfterOthers, Animation::kPlayStopSameLayer);
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(m_Animation->GetQueue().size(), 1u);
    // Goes by the clip, not by the state's name: b's own state, the leftover clone and the newly
    // queued one all use it and go together, which leaves only loop of the four states.
    m_Animation->RemoveClip(b);
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    for (const AnimationState* state : m_Animation->GetStates())
        EXPECT_NE(state->GetClip(), b);
    EXPECT_EQ(m_Animation->GetStateCount(), 1);
    EXPECT_EQ(m_Animation->GetClipCount(), 1);
}

TEST_F(AnimationComponentTest, SyncLayerSharesOneNormalizedTimeAndSpeed)
{
    AddClip("one", 2.0f, kWrapLoop);
    m_Animation->SyncLayer(0);
    // Asking again for a layer that is already synced adds no second entry.
    m_Animation->SyncLayer(0);
    EXPECT_EQ(m_Animation->GetSyncedLayers().size(), 1u);
    m_Animation->Play("one", Animation::kPlayStopSameLayer);
    // With one state in the layer there is nothing to average, so the sync must leave its time and
    // speed as they are.
    State("one").SetTime(1.0f);
    m_Animation->Update(0.0);
    EXPECT_FLOAT_EQ(float(State("one").GetTime()), 1.0f);
    EXPECT_FLOAT_EQ(State("one").GetEffectiveSpeed(), 1.0f);

    // The states exist by now, so the clip goes through the component's own AddClip, which makes
    // its state too.
    m_Animation->AddClip(NewClip("short", 1.0f, kWrapLoop), "short");
    AnimationState& shortState = State("short");
    AnimationState& longState = State("one");
    m_Animation->Blend("short", 1.0f, 0.0f);
    m_Animation->Update(0.0);
    // Equal weights make the shared values plain averages of the two states.
    shortState.SetWeight(1.0f, false);
    longState.SetWeight(1.0f, false);
    shortState.SetTime(0.5f);
    longState.SetTime(0.5f);
    // The time has not moved since the last update, so a change in the states' times comes from
    // the sync and not from advancing.
    m_Animation->Update(0.0);
    // In shares of the clip length, short is at 0.5 / 1 = 0.5 and one at 0.5 / 2 = 0.25, on
    // average 0.375. Scaled back by the lengths that is 0.375 s and 0.75 s.
    EXPECT_FLOAT_EQ(float(shortState.GetTime()), 0.375f);
    EXPECT_FLOAT_EQ(float(longState.GetTime()), 0.75f);
    // The speeds are averaged the same way: 1 / 1 and 1 / 2 rounds per second give 0.75, which is
    // 0.75 for the 1 s clip and 1.5 for the 2 s clip.
    EXPECT_FLOAT_EQ(shortState.GetEffectiveSpeed(), 0.75f);
    EXPECT_FLOAT_EQ(longState.GetEffectiveSpeed(), 1.5f);
    // The sync changes the effective speed only; the speed set on the state stays at 1.
    EXPECT_EQ(shortState.GetSpeed(), 1.0f);
    EXPECT_EQ(longState.GetSpeed(), 1.0f);
}

TEST_F(AnimationComponentTest, AddClipReplacesByNameAndOwnsTheClipsItMakes)
{
    AnimationClip* first = AddClip("walk", 1.0f, kWrapLoop);
    // Builds the state of the first clip, so that AddClip below has a live state to replace and
    // not just an array entry.
    ASSERT_EQ(m_Animation->GetStateCount(), 1);
    AnimationClip* second = NewClip("walk", 2.0f, kWrapOnce);
    m_Animation->AddClip(second, "walk");
    EXPECT_EQ(m_Animation->GetClipCount(), 1);
    EXPECT_EQ(static_cast<AnimationClip*>(m_Animation->GetClips()[0]), second);
    EXPECT_EQ(m_Animation->GetStateCount(), 1);
    EXPECT_EQ(State("walk").GetClip(), second);
    EXPECT_EQ(State("walk").GetWrapMode(), kWrapOnce);
    // A clip added whole is used as it is, and the component does not become its owner.
    EXPECT_TRUE(m_Animation->GetOwnedClips().empty());
    (void)first;

    AnimationClip* source = NewClip("source", 1.0f, kWrapLoop, {}, true, 30.0f);
    // Frames 10 to 20 at 30 frames per second are cut into a new clip. The component made that
    // clip, so it has to destroy it.
    m_Animation->AddClip(source, "part", 10, 20, true);
    ASSERT_EQ(m_Animation->GetOwnedClips().size(), 1u);
    // The owned clips are kept as instance IDs, so the object has to be looked up.
    AnimationClip* part = static_cast<AnimationClip*>(Object::IDToPointer(m_Animation->GetOwnedClips()[0]));
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part->GetName(), "part");
    ASSERT_EQ(part->m_PositionCurves.size(), 1u);
    const AnimationCurveVec3& curve = part->m_PositionCurves[0].curve;
    // 1/3 .. 2/3 s of the source, then the loop frame one frame after.
    ASSERT_GE(curve.GetKeyCount(), 2);
    EXPECT_NEAR(curve.GetKey(curve.GetKeyCount() - 1).time - curve.GetKey(0).time, 1.0 / 3.0 + 1.0 / 30.0, 1e-5);
    EXPECT_EQ(State("part").GetClip(), part);
    // Taken now because the pointer is of no use once the clip is destroyed; the ID can still be
    // looked up and then gives null.
    const InstanceID partID = part->GetInstanceID();

    // A name no clip has removes nothing, even where a clone carries it.
    m_Animation->QueueCrossFade("walk", 0.0f, Animation::kQueueAfterOthers, Animation::kPlayStopSameLayer);
    const int states = m_Animation->GetStateCount();
    // The name is matched against the clips and not the states, so the clone's name finds nothing.
    m_Animation->RemoveClipNamed("walk - Queued Clone");
    EXPECT_EQ(m_Animation->GetStateCount(), states);
    EXPECT_EQ(m_Animation->GetClipCount(), 2);

    // Destroyed here rather than in TearDown, to see that the clip made by the component goes with
    // it.
    DestroyObjectChecked(m_Actor, true);
    m_Actor = nullptr;
    EXPECT_EQ(Object::IDToPointer(partID), nullptr);
}

TEST_F(AnimationComponentTest, StatesKeepTheirAddressesAndNamesAcrossAddsRemovesAndResorts)
{
    // More states than the component holds inside itself, so its list moves to a block of its own.
    constexpr int kClips = 9;
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < kClips; ++i)
        clips.push_back(AddClip(("clip" + std::to_string(i)).c_str(), 1.0f, kWrapLoop));
    ASSERT_EQ(m_Animation->GetStateCount(), kClips);
    // The expected list: each add and remove below is repeated on this map, and the component must
    // then hold the very same state pointers under the same names.
    std::map<std::string, AnimationState*> byName;
    for (AnimationState* state : m_Animation->GetStates())
        byName[state->GetName().c_str()] = state;
    ASSERT_EQ(byName.size(), size_t(kClips));
    // Equal sizes, a match for each state and no pointer seen twice together mean that the two
    // sets are the same. An ASSERT in here leaves only the lambda, and the test goes on.
    auto expectTheSameStates = [&](const char* step)
    {
        ASSERT_EQ(m_Animation->GetStates().size(), byName.size()) << step;
        std::set<AnimationState*> seen;
        for (AnimationState* state : m_Animation->GetStates())
        {
            const auto found = byName.find(state->GetName().c_str());
            ASSERT_NE(found, byName.end()) << step << ": " << state->GetName().c_str();
            EXPECT_EQ(found->second, state) << step << ": " << state->GetName().c_str();
            EXPECT_TRUE(seen.insert(state).second) << step;
        }
    };

    // A reorder: new layers sort the list at the update's sampling, higher layers first.
    for (int i = 0; i < kClips; ++i)
        byName["clip" + std::to_string(i)]->SetLayer(i % 3);
    EXPECT_TRUE(m_Animation->Play("clip4", Animation::kPlayStopSameLayer));
    m_Animation->Update(0.1);
    expectTheSameStates("sorted");
    const double playedTime = byName["clip4"]->GetTime();
    // Equal layers may stand in any order, hence GE and not GT.
    for (size_t i = 1; i < m_Animation->GetStates().size(); ++i)
        EXPECT_GE(m_Animation->GetStates()[i - 1]->GetLayer(), m_Animation->GetStates()[i]->GetLayer());

    // Adds (a queued clone, a new clip) and removes at the front, the middle and the end.
    AnimationState* clone = m_Animation->QueueCrossFade("clip2", 0.1f, Animation::kQueueAfterOthers,
                                                        Animation::kPlayStopSameLayer);
    ASSERT_NE(clone, nullptr);
    // Its name kept apart: removing clip2 removes (and frees) the clone with it.
    const std::string cloneName = clone->GetName().c_str();
    byName[cloneName] = clone;
    m_Animation->AddClip(NewClip("late", 1.0f, kWrapLoop), "late");
    byName["late"] = m_Animation->GetState("late");
    expectTheSameStates("added");
    // The list of indices is worked out before the first removal. The front state is on layer 2,
    // so its clip is number 2, 5 or 8 and cannot be the 7 or the 1, which are on layer 1.
    for (const int removed :
         {int(std::find(clips.begin(), clips.end(), m_Animation->GetStates()[0]->GetClip()) - clips.begin()),
          7, 1})
    {
        // A front clip that is not in the vector would give kClips, one past the last valid index.
        ASSERT_LT(removed, kClips);
        m_Animation->RemoveClip(clips[size_t(removed)]);
        byName.erase("clip" + std::to_string(removed));
        // The queued clone uses clip2, so it goes only when that is the clip removed.
        if (removed == 2)
            byName.erase(cloneName);
    }
    expectTheSameStates("removed");
    // From 0.1 to 0.2 s, so clip4, the one state still playing through the removals, must gain 0.1
    // s.
    m_Animation->Update(0.2);
    expectTheSameStates("advanced");
    EXPECT_NEAR(byName["clip4"]->GetTime(), playedTime + 0.1, 1e-6) << "the playing state advanced";

    // Down to one state and up again.
    for (int i = 0; i < kClips; ++i)
        if (i != 4)
        {
            // Some of these clips are already off the component; removing them again must change
            // nothing, as erasing a missing key from the map does.
            m_Animation->RemoveClip(clips[size_t(i)]);
            byName.erase("clip" + std::to_string(i));
        }
    byName.erase(cloneName);
    m_Animation->RemoveClipNamed("late");
    byName.erase("late");
    expectTheSameStates("one left");
    ASSERT_EQ(byName.size(), 1u);
    // Eight adds to the one state left make nine again, the number that outgrew the component's
    // own storage at the start.
    for (int i = 0; i < 8; ++i)
    {
        const std::string name = "again" + std::to_string(i);
        m_Animation->AddClip(NewClip(name.c_str(), 1.0f, kWrapLoop), name.c_str());
        byName[name] = m_Animation->GetState(name.c_str());
    }
    expectTheSameStates("grown again");
}

TEST_F(AnimationComponentTest, DefaultClipPlaysAtLoadAwakeOnly)
{
    AnimationClip* clip = AddClip("idle", 1.0f, kWrapLoop);
    m_Animation->SetDefaultClip(clip);
    // This mode must not start the default clip, even though playing automatically has not been
    // turned off yet.
    m_Animation->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(m_Animation->IsPlaying());
    m_Animation->AwakeFromLoad(AwakeFromLoadMode(3));
    EXPECT_TRUE(m_Animation->IsPlayingNamed("idle"));
    m_Animation->SetPlayAutomatically(false);
    // Stopped first, so a playing component afterwards could only come from the awake.
    m_Animation->Stop();
    m_Animation->AwakeFromLoad(kDidLoadFromCode);
    EXPECT_FALSE(m_Animation->IsPlaying());

    LogCapture log;
    // A real clip that is not attached to the component, so the default is set and yet finds no
    // state.
    AnimationClip* missing = NewClip("missing", 1.0f, kWrapLoop);
    m_Animation->SetDefaultClip(missing);
    EXPECT_FALSE(m_Animation->PlayDefaultAnimation(Animation::kPlayStopAll));
    EXPECT_EQ(log.CountContaining("Default clip could not be found in attached animations list."), 1u);
    // With no default clip at all the call fails silently: the total stays at the one message
    // logged before.
    m_Animation->SetDefaultClip(nullptr);
    EXPECT_FALSE(m_Animation->PlayDefaultAnimation(Animation::kPlayStopAll));
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(AnimationComponentTest, CulledComponentsJoinTheManagerWhenARendererBecomesVisible)
{
    GameObject* body = CreateGameObject("Body", true, 0, "Transform", "CullingTestRenderer", nullptr);
    GameObject* hat = CreateGameObject("Hat", true, 0, "Transform", "CullingTestRenderer", nullptr);
    static_cast<Transform*>(body->FindTransform())->SetParent(static_cast<Transform*>(m_Actor->FindTransform()), 2);
    // Hat hangs below Body, not directly below the actor, so the renderer search has to go deeper
    // than the children.
    static_cast<Transform*>(hat->FindTransform())->SetParent(static_cast<Transform*>(body->FindTransform()), 2);
    AddClip("idle", 1.0f, kWrapLoop);
    m_Animation->SetCullingType(3);
    EXPECT_EQ(m_Animation->GetCullingType(), Animation::kCullByRenderers);
    // The state plays, but with neither renderer visible the component stays off the manager's
    // lists.
    m_Animation->Play("idle", Animation::kPlayStopSameLayer);
    ASSERT_EQ(m_Animation->GetCullingRenderers().size(), 2u);
    EXPECT_FALSE(m_Animation->IsVisible());
    EXPECT_FALSE(m_Animation->IsInManagerList());

    // Visible: linked and updated at once, in this frame.
    Renderer* hatRenderer = static_cast<Renderer*>(hat->QueryComponentByType(Renderer::s_TypeRecord));
    // The counter is shared, so only its growth counts here.
    const int sampled = CountedSampling::calls;
    hatRenderer->RendererBecameVisible();
    EXPECT_TRUE(m_Animation->IsVisible());
    EXPECT_TRUE(Linked(*m_Animation, GetAnimationManagerPtr()->GetUpdateList()));
    EXPECT_EQ(CountedSampling::calls, sampled + 1);

    hatRenderer->RendererBecameInvisible();
    EXPECT_FALSE(m_Animation->IsInManagerList());

    // A renderer going away leaves the list.
    DestroyObjectChecked(hat, true);
    ASSERT_EQ(m_Animation->GetCullingRenderers().size(), 1u);
    EXPECT_EQ(m_Animation->GetCullingRenderers()[0]->GetGameObjectPtr(), body);

    m_Animation->SetCullingType(Animation::kCullNever);
    EXPECT_TRUE(m_Animation->GetCullingRenderers().empty());
    EXPECT_TRUE(m_Animation->IsInManagerList());
    // Moves the component from the update list to the fixed list. IsInManagerList would be true
    // for both, so the list is walked instead.
    m_Animation->SetAnimatePhysics(true);
    EXPECT_TRUE(Linked(*m_Animation, GetAnimationManagerPtr()->GetFixedList()));
}

TEST_F(AnimationComponentTest, SampleAndRewindWorkOnTheStatesThereAre)
{
    AddClip("a", 1.0f, kWrapLoop);
    AddClip("b", 1.0f, kWrapLoop);
    // Nothing built yet: neither builds.
    m_Animation->Sample();
    m_Animation->RewindNamed("a");
    EXPECT_TRUE(m_Animation->GetStates().empty());
    EXPECT_FALSE(m_Animation->IsPlaying());
    EXPECT_EQ(CountedSampling::calls, 0);

    // A weight this small, set at once by the zero length, leaves the state playing without making
    // it worth a sample.
    m_Animation->Blend("a", 0.00005f, 0.0f);
    m_Animation->Update(0.5);
    const int afterUpdate = CountedSampling::calls;
    // Clears the component's flags, so what is found after Sample comes from the layer change and
    // from Sample.
    m_Animation->SetDirtyFlags(0);
    State("b").SetLayer(3);
    m_Animation->Sample();
    EXPECT_EQ(CountedSampling::calls, afterUpdate); // a weight at the threshold contributes nothing
    // After Sample the mark is on the component, and the changed state has none left.
    EXPECT_EQ(m_Animation->GetDirtyFlags(), 2);
    EXPECT_EQ(State("b").GetDirtyFlags(), 0);
    State("a").SetWeight(0.5f, false);
    m_Animation->Sample();
    EXPECT_EQ(CountedSampling::calls, afterUpdate + 1);
    // Sample applies the states where they stand: the time is still the 0.5 s reached by Update.
    EXPECT_NEAR(State("a").GetTime(), 0.5, 1e-6);

    State("b").SetTime(0.25f);
    m_Animation->RewindNamed("a");
    EXPECT_EQ(State("a").GetTime(), 0.0);
    EXPECT_EQ(State("b").GetTime(), 0.25);
    // Without a name the rewind reaches b as well, although b was not started.
    m_Animation->Rewind();
    EXPECT_EQ(State("b").GetTime(), 0.0);
}

TEST_F(AnimationComponentTest, DeactivateStopsEverythingAndAsksForNewBindings)
{
    AddClip("a", 1.0f, kWrapLoop);
    AddClip("b", 1.0f, kWrapLoop);
    m_Animation->Play("a", Animation::kPlayStopSameLayer);
    m_Animation->QueueCrossFade("b", 0.1f, Animation::kQueueAfterOthers, Animation::kPlayStopSameLayer);
    // Cleared so that the bit checked below can only have been set by the deactivation.
    m_Animation->SetDirtyFlags(0);
    m_Actor->SetActive(false);
    EXPECT_FALSE(m_Animation->IsPlaying());
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    EXPECT_EQ(m_Animation->GetDirtyFlags() & 1, 1);
    EXPECT_FALSE(m_Animation->IsInManagerList());
}

TEST_F(AnimationComponentTest, HandlersMayRemoveClipsWhileTheUpdateRuns)
{
    // The event at 0.1 s lies in a 1 s loop, so one update to 1.5 s passes it twice, at 0.1 s and
    // at 1.1 s.
    AnimationClip* a = AddClip("a", 1.0f, kWrapLoop, {0.1f});
    AnimationClip* b = AddClip("b", 1.0f, kWrapOnce);
    AnimationClip* c = AddClip("c", 1.0f, kWrapLoop);
    // One layer for each clip, so starting one does not stop the others.
    State("b").SetLayer(1);
    State("c").SetLayer(2);
    m_Animation->Play("a", Animation::kPlayStopSameLayer);
    m_Animation->Play("b", Animation::kPlayStopSameLayer);
    m_Animation->Play("c", Animation::kPlayStopSameLayer);
    // Leaves an entry waiting behind c, so the handler also empties the queue in the middle of the
    // update.
    m_Animation->QueueCrossFade("c", 0.0f, Animation::kQueueAfterOthers, Animation::kPlayStopSameLayer);
    // The handler of a's event removes the clip being advanced, and b, which stops this frame.
    Animation* animation = m_Animation;
    // Called for both firings; the second time the three clips are already gone and the removals
    // must do nothing.
    RecordedEvents::action = [animation, a, b, c](AnimationState&, const AnimationEvent&)
    {
        animation->RemoveClip(a);
        animation->RemoveClip(b);
        animation->RemoveClip(c);
    };
    m_Animation->Update(1.5);
    // The state keeps firing through its wrap: its clip lives on, only the component let it go.
    EXPECT_EQ(RecordedEvents::Take(), (std::vector<float>{0.1f, 0.1f}));
    EXPECT_EQ(m_Animation->GetStateCount(), 0);
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    EXPECT_EQ(m_Animation->GetClipCount(), 0);
}

TEST_F(AnimationComponentTest, ManagerUpdatesInJoinOrderAndJoinersWaitForTheNextPass)
{
    Animation* others[2];
    // Iterates by reference, so the pointers in the array itself are filled.
    for (Animation*& other : others)
    {
        m_GameObjects.push_back(CreateGameObject("Other", true, 0, "Transform", "Animation", nullptr));
        other = static_cast<Animation*>(m_GameObjects.back()->QueryComponentByType(Animation::s_TypeRecord));
        AddClip(*other, "s", 1.0f, kWrapLoop);
    }
    AddClip("a", 1.0f, kWrapLoop);
    m_Animation->Play("a", Animation::kPlayStopSameLayer);
    others[0]->Play("s", Animation::kPlayStopSameLayer);
    others[1]->Play("s", Animation::kPlayStopSameLayer);
    // Disabling takes the component off the list although its state was playing.
    others[1]->SetEnabled(false);
    EXPECT_FALSE(others[1]->IsInManagerList());

    // A component enabled during the pass (here by the first one's sampling) waits for the next.
    std::vector<Animation*> order;
    Animation* first = m_Animation;
    Animation* joiner = others[1];
    // Each component has one playing state, so the sampling order is the order of the updates.
    CountedSampling::action = [&order, first, joiner](Animation& animation)
    {
        order.push_back(&animation);
        if (&animation == first)
            joiner->SetEnabled(true);
    };
    GetAnimationManagerPtr()->Update();
    EXPECT_EQ(order, (std::vector<Animation*>{m_Animation, others[0]}));
    order.clear();
    GetAnimationManagerPtr()->Update();
    // The joiner was linked behind the first one, before the second went back to the list.
    EXPECT_EQ(order, (std::vector<Animation*>{m_Animation, others[1], others[0]}));
    EXPECT_TRUE(Linked(*others[1], GetAnimationManagerPtr()->GetUpdateList()));
}

// A pass leaves its recorded order at the first join or leave and goes on relinking: the updates
// and the next pass's order are those of relinking every component from the start.
TEST_F(AnimationComponentTest, LeavingAndRejoiningDuringAPassKeepTheRelinkingPassOrder)
{
    // One change to a list of four components, numbered 0 to 3 in the order they joined.
    struct Case
    {
        const char* what;
        int during;                  // whose update changes the list
        std::vector<int> leave, join; // components disabled, then enabled, in that update
        // The indices sampled in the pass that makes the change, and those of the pass after it.
        std::vector<int> updated, next;
    };
    // A component is back on the list by the time its own update runs. In the second case the list
    // holds 0 and 1 while 1 updates; 0 leaves and rejoins behind 1, then 2 and 3 follow, which
    // gives 1, 0, 2, 3. In the third case 3 has not had its turn when it leaves, and rejoining
    // puts it off to the next pass.
    const Case cases[] = {
        {"a later one leaves", 0, {2}, {}, {0, 1, 3}, {0, 1, 3}},
        {"an earlier one rejoins after its turn", 1, {0}, {0}, {0, 1, 2, 3}, {1, 0, 2, 3}},
        {"a later one rejoins before its turn", 2, {3}, {3}, {0, 1, 2}, {0, 1, 2, 3}},
        {"the updating one leaves and the last rejoins", 3, {3, 2}, {2}, {0, 1, 2, 3}, {0, 1, 2}},
        {"no change", 0, {}, {}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Animation* animations[4];
        for (Animation*& animation : animations)
        {
            m_GameObjects.push_back(CreateGameObject("Member", true, 0, "Transform", "Animation", nullptr));
            animation = static_cast<Animation*>(m_GameObjects.back()->QueryComponentByType(Animation::s_TypeRecord));
            AddClip(*animation, "s", 1.0f, kWrapLoop);
            animation->Play("s", Animation::kPlayStopSameLayer);
        }
        // Keeps the fixture's own component out of the passes, so that only the four made here are
        // updated.
        m_Animation->SetEnabled(false);
        // The position in the array; a component that is not one of the four would give 4 and fail
        // the comparison.
        auto index = [&animations](Animation& animation)
        { return int(std::find(animations, animations + 4, &animation) - animations); };
        std::vector<int> order;
        // A pass that records the order first, then the pass that changes the list.
        CountedSampling::action = [&order, &index](Animation& animation) { order.push_back(index(animation)); };
        GetAnimationManagerPtr()->Update();
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
        order.clear();
        CountedSampling::action = [&](Animation& animation)
        {
            order.push_back(index(animation));
            if (index(animation) != c.during)
                return;
            // Leaves come before joins, so an index in both lists is taken off and then linked
            // again at the end.
            for (int i : c.leave)
                animations[i]->SetEnabled(false);
            for (int i : c.join)
                animations[i]->SetEnabled(true);
        };
        GetAnimationManagerPtr()->Update();
        EXPECT_EQ(order, c.updated);
        order.clear();
        CountedSampling::action = [&order, &index](Animation& animation) { order.push_back(index(animation)); };
        GetAnimationManagerPtr()->Update();
        EXPECT_EQ(order, c.next);
        // The hook refers to locals of this round of the loop, so it has to be cleared before they
        // go out of scope.
        CountedSampling::action = nullptr;
        // These components live on until TearDown; left enabled, they would be updated in the
        // passes of the next case.
        for (Animation* animation : animations)
            animation->SetEnabled(false);
    }
}
} // namespace
