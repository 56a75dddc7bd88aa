// The controller playable's script-facing operations: parameter result codes and warnings, the
// layer queries with their index checks, go-to-state requests, and state and transition info.
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>
#include <string>

namespace
{
// Checks what scripts see of a controller playable: result codes and warnings, layer lookups,
// go-to-state requests, state and clip infos, and the graph built for the layers. The fixture
// binds one playable to a small constant of two layers that share state machine 0, and leaves a
// second one without a constant. No test runs a state machine evaluation. They write the memory,
// the constant or the mixer weights by hand, call the playable, and compare what it returns, logs
// or stores. gtest makes a new fixture for each test, so these edits don't carry over.
class ControllerParameterTest : public ::testing::Test
{
public:
    ControllerParameterTest()
    {
        constant = BuildTestController(arena);
        AnimatorControllerServices services;
        // The context is the member's address, so a test changes the answer after binding just by
        // writing curveDrivenIndex.
        services.context = &curveDrivenIndex;
        // The service is a plain function pointer, so the lambda can't capture anything and has to
        // reach the fixture through context.
        services.isParameterCurveDriven = [](void* context, int index)
        { return index == *static_cast<int*>(context); };
        // The struct is copied, so the local may go out of scope; only what context points to must
        // live on.
        bound.SetServices(services);
        bound.SetControllerConstant(constant);
    }
    // Declared before the playables because members are destroyed in reverse order: bound keeps a
    // raw pointer to the constant and must be gone before the arena.
    BlobAllocator arena;
    ControllerConstant* constant = nullptr;
    // -1 matches no value index, so no parameter counts as curve-driven until a test names one.
    int curveDrivenIndex = -1;
    AnimatorControllerPlayable bound;
    // Never given a constant, so its memory pointer stays null and its parameter calls answer 8.
    AnimatorControllerPlayable unbound;
};

TEST_F(ControllerParameterTest, ResultCodesAndTheirWarnings)
{
    // Results are the literal codes, so renumbering the kParameter constants fails here. The
    // warnings show that the id is printed as a signed decimal: -7 goes in as the unsigned
    // 4294967289 and comes out as "Hash -7".
    const struct
    {
        const char* what;
        std::function<int32_t(ControllerParameterTest&)> call;
        int32_t result;
        std::string warning; // empty: none
    } cases[] = {
        {"SetBool on a trigger", [](ControllerParameterTest& t) { return t.bound.SetBool(kTestJump, true, true); }, 1,
         ""},
        {"SetFloat on an int", [](ControllerParameterTest& t) { return t.bound.SetFloat(kTestMode, 1.0f, true); }, 2,
         "Parameter type 'Hash 84' does not match."},
        {"unknown id", [](ControllerParameterTest& t) { return t.bound.SetInteger(-7, 1, true); }, 4,
         "Parameter 'Hash -7' does not exist."},
        {"unbound", [](ControllerParameterTest& t) { return t.unbound.SetFloat(kTestSpeed, 1.0f, true); }, 8,
         "Animator has not been initialized."},
        {"curve-driven setter",
         [](ControllerParameterTest& t)
         {
             // Speed is at value index 0. This has to be set inside the call, since the loop puts
             // the index back to -1 just before running it.
             t.curveDrivenIndex = 0;
             return t.bound.SetFloat(kTestSpeed, 1.0f, true);
         },
         16, "Parameter 'Hash 81' is controlled by a curve."},
    };
    for (const auto& c : cases)
    {
        // Keeps a case that marks a parameter as curve-driven from changing the result of one run
        // after it.
        curveDrivenIndex = -1;
        // One capture per case, so the count below covers this call alone.
        LogCapture log;
        EXPECT_EQ(c.call(*this), c.result) << c.what;
        if (c.warning.empty())
            EXPECT_EQ(log.Count(), 0u) << c.what;
        else
        {
            // An assertion rather than an expectation, because the next lines read entry 0 and
            // there must be one.
            ASSERT_EQ(log.Count(), 1u) << c.what;
            EXPECT_EQ(log.Entries()[0].text, c.warning) << c.what;
            EXPECT_EQ(log.Entries()[0].type, LogType_Warning) << c.what;
        }
    }
    // Without the report switch the same failure logs nothing.
    LogCapture quiet;
    // The table's second case again, now with report left at its default of false: the code is
    // still 2.
    EXPECT_EQ(bound.SetFloat(kTestMode, 1.0f), 2);
    EXPECT_EQ(quiet.Count(), 0u);
}

TEST_F(ControllerParameterTest, ValuesReachTheirSlotsAndFailedGettersGiveZero)
{
    EXPECT_EQ(bound.SetFloat(kTestBlendY, 0.5f), 1);
    float f = -1.0f;
    EXPECT_EQ(bound.GetFloat(kTestBlendY, f), 1);
    EXPECT_EQ(f, 0.5f);
    // Reads the raw slot to show the setter wrote the controller memory itself: blend Y is the
    // float at index 2.
    EXPECT_EQ(bound.GetMemory()->m_Values->m_FloatValues[2], 0.5f);
    EXPECT_EQ(bound.SetInteger(kTestMode, 9), 1);
    int32_t i = 0;
    EXPECT_EQ(bound.GetInteger(kTestMode, i), 1);
    EXPECT_EQ(i, 9);
    bool b = false;
    // Triggers go through the bool operations, so GetBool reads back what SetTrigger and
    // ResetTrigger wrote.
    EXPECT_EQ(bound.SetTrigger(kTestJump), 1);
    EXPECT_EQ(bound.GetBool(kTestJump, b), 1);
    EXPECT_TRUE(b);
    EXPECT_EQ(bound.ResetTrigger(kTestJump), 1);
    EXPECT_EQ(bound.GetBool(kTestJump, b), 1);
    EXPECT_FALSE(b);
    // A curve drives only setters.
    curveDrivenIndex = 0;
    // With index 0 marked, SetFloat on this id would return 16; the getter still returns 1.
    EXPECT_EQ(bound.GetFloat(kTestSpeed, f), 1);

    // The outputs start out non-zero here and below, so a zero afterwards proves that the failing
    // getter wrote it. The three failures are a type mismatch (2), no memory (8) and an unknown id
    // (4).
    f = 3.0f;
    EXPECT_EQ(bound.GetFloat(kTestMode, f), 2);
    EXPECT_EQ(f, 0.0f);
    i = 3;
    EXPECT_EQ(unbound.GetInteger(kTestMode, i), 8);
    EXPECT_EQ(i, 0);
    b = true;
    EXPECT_EQ(bound.GetBool(12345, b), 4);
    EXPECT_FALSE(b);
}
} // namespace

namespace
{
TEST_F(ControllerParameterTest, LayerQueriesValidateTheIndex)
{
    {
        // The inner block ends this capture before the next one starts. Report is set, yet nothing
        // is logged, because a playable without memory treats every index as invalid in silence.
        LogCapture log;
        EXPECT_EQ(unbound.GetLayerWeight(0, true), 1.0f);
        EXPECT_EQ(unbound.GetLayerWeight(3, true), 0.0f);
        EXPECT_FALSE(unbound.IsInTransition(0));
        EXPECT_EQ(unbound.GetLayerCount(), 0);
        EXPECT_EQ(log.Count(), 0u);
    }
    LogCapture log;
    EXPECT_EQ(bound.GetLayerCount(), 2);
    // With two layers the valid indices are 0 and 1, so 3 weighs 0 and is warned about.
    EXPECT_EQ(bound.GetLayerWeight(3, true), 0.0f);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Invalid Layer Index '3'");
    EXPECT_EQ(bound.GetLayerWeight(-1), 0.0f);
    EXPECT_EQ(log.Count(), 1u) << "silent without the report switch";
    bound.SetLayerWeight(1, 1.75f);
    EXPECT_EQ(bound.GetLayerWeight(1), 1.75f) << "not clamped";

    // Out of range reads no memory past the state machines.
    bound.GetMemory()->m_StateMachineMemory[0]->m_InTransition = true;
    // The flag was set on state machine 0, which layer 1 shares, so layer 1 reports the transition
    // too. Indices 2 and -1 are just outside the layers at either end.
    EXPECT_TRUE(bound.IsInTransition(1));
    EXPECT_FALSE(bound.IsInTransition(2));
    EXPECT_FALSE(bound.IsInTransition(-1));
}

TEST_F(ControllerParameterTest, LayerIndexHashesTheNameCutTo128Characters)
{
    const std::string longName(200, 'L');
    // The playable points at this constant, so a binding changed after SetControllerConstant is
    // seen by the next lookup. All 200 characters are passed in below, but just the first 128 are
    // hashed, which gives this same value; 127 characters hash differently and give -1.
    constant->m_LayerArray[1]->m_Binding = ComputeCRC32OfString(longName.substr(0, 128).c_str());
    constant->m_LayerArray[0]->m_Binding = ComputeCRC32OfString("Base Layer");
    EXPECT_EQ(bound.GetLayerIndex("Base Layer"), 0);
    EXPECT_EQ(bound.GetLayerIndex(longName.c_str()), 1);
    EXPECT_EQ(bound.GetLayerIndex(longName.substr(0, 127).c_str()), -1);
    EXPECT_EQ(unbound.GetLayerIndex("Base Layer"), -1);
    // HasState gets a name id here; the unknown id and the layer out of range both answer false.
    const uint32_t firstState = constant->m_StateMachineArray[0]->m_StateConstantArray[0]->m_NameID;
    EXPECT_TRUE(bound.HasState(0, firstState));
    EXPECT_FALSE(bound.HasState(0, 0xDEAD));
    EXPECT_FALSE(bound.HasState(5, firstState));
}
} // namespace

namespace
{
TEST_F(ControllerParameterTest, GotoStateRequestsAndItsRefusals)
{
    const BlobArray<OffsetPtr<StateConstant>>& states = constant->m_StateMachineArray[0]->m_StateConstantArray;
    const float kDefaultTime = -std::numeric_limits<float>::infinity();
    // Both references point into the live controller memory. The evaluation that would consume a
    // request never runs here, so the test clears m_ActiveGotoState itself before each request it
    // wants to observe.
    StateMachineMemory& memory = *bound.GetMemory()->m_StateMachineMemory[0];
    GotoStateRequest& request = *bound.GetGotoStateRequest(0);

    // Playing the current state again without a time changes nothing; with time 0 it restarts.
    ASSERT_EQ(memory.m_CurrentStateIndex, 0);
    // True means that the request was not refused, not that one was stored: the active flag stays
    // false.
    EXPECT_TRUE(bound.GotoState(0, states[0]->m_NameID, kDefaultTime, 0.0f, 0.0f, false));
    EXPECT_FALSE(memory.m_ActiveGotoState);
    EXPECT_TRUE(bound.GotoState(0, states[0]->m_NameID, 0.0f, 0.0f, 0.0f, false));
    EXPECT_TRUE(memory.m_ActiveGotoState);
    // The id is stored as the caller gave it, a name id here and a full path id further down; it
    // is not converted to a state index.
    EXPECT_EQ(request.m_StateID, states[0]->m_NameID);

    // Layer -1 finds the layer owning the machine (layer 1 only shares it); a fixed time is an offset.
    memory.m_ActiveGotoState = false;
    // The time lands in one of two fields: with fixed set, 0.75 becomes the fixed offset and the
    // normalized time stays 0.
    EXPECT_TRUE(bound.GotoState(-1, states[1]->m_FullPathID, 0.75f, 0.2f, 0.1f, true));
    EXPECT_TRUE(memory.m_ActiveGotoState);
    EXPECT_EQ(request.m_StateID, states[1]->m_FullPathID);
    EXPECT_EQ(request.m_NormalizedTime, 0.0f);
    EXPECT_EQ(request.m_FixedTimeOffset, 0.75f);
    EXPECT_EQ(request.m_TransitionDuration, 0.2f);
    EXPECT_EQ(request.m_TransitionTime, 0.1f);
    EXPECT_TRUE(request.m_Fixed);
    // While in transition the default time does go to the current state.
    memory.m_ActiveGotoState = false;
    // The same call as the first one, which stored nothing; being in transition is the one
    // difference, and now it makes a request.
    memory.m_InTransition = true;
    EXPECT_TRUE(bound.GotoState(0, states[0]->m_NameID, kDefaultTime, 0.0f, 0.0f, false));
    EXPECT_TRUE(memory.m_ActiveGotoState);
    memory.m_InTransition = false;

    const struct
    {
        int32_t layer;
        uint32_t id;
        // Written into layer 0 before the call. Index 7 is refused with a warning, while
        // 0xFFFFFFFF is refused without one.
        uint32_t machine; // of layer 0
        std::vector<std::string> warnings;
    } refusals[] = {
        {-1, 0xDEAD, 0, {"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"}},
        {1, states[0]->m_NameID, 0, {"Calling Animator.GotoState on Synchronize layer"}},
        {0, states[0]->m_NameID, 7, {"Animator.GotoState: Cannot find statemachine"}},
        {0, states[0]->m_NameID, 0xFFFFFFFFu, {}},
    };
    // For layer -1 the search finds no owner of 0xDEAD and the layer stays -1, so the index check
    // then adds a second warning. Whole lists are compared, so the order and number of warnings
    // count as well.
    for (const auto& c : refusals)
    {
        constant->m_LayerArray[0]->m_StateMachineIndex = c.machine;
        LogCapture log;
        // Layer 1 is refused even for a state that exists, since it only shares layer 0's state
        // machine; requests must go to the owning layer.
        EXPECT_FALSE(bound.GotoState(c.layer, c.id, 0.0f, 0.0f, 0.0f, false, true)) << c.layer << " " << c.machine;
        std::vector<std::string> texts;
        for (const auto& entry : log.Entries())
            texts.push_back(entry.text);
        EXPECT_EQ(texts, c.warnings) << c.layer << " " << c.machine;
    }
    // The last case left 0xFFFFFFFF here.
    constant->m_LayerArray[0]->m_StateMachineIndex = 0;
    LogCapture log;
    EXPECT_FALSE(unbound.GotoState(0, 1, 0.0f, 0.0f, 0.0f, false, true));
    EXPECT_EQ(log.Count(), 0u);
}
} // namespace

namespace
{
TEST_F(ControllerParameterTest, StateAndTransitionInfoFollowTheMemory)
{
    const BlobArray<OffsetPtr<StateConstant>>& states = constant->m_StateMachineArray[0]->m_StateConstantArray;
    StateMachineMemory& memory = *bound.GetMemory()->m_StateMachineMemory[0];
    // Sets up a playing state by hand. The info takes its time, length and speed multiplier from
    // this memory, and its ids, speed and loop flag from the state's constant.
    memory.m_CurrentStateIndex = 1;
    memory.m_CurrentStatePreviousTime = 0.4f;
    memory.m_CurrentStateDuration = 2.0f;
    memory.m_CurrentStateSpeedModifier = 1.5f;
    AnimatorStateInfo info;
    ASSERT_TRUE(bound.GetAnimatorStateInfo(0, 0, info));
    // The cast makes both sides of the comparison unsigned.
    EXPECT_EQ(static_cast<uint32_t>(info.m_FullPath), states[1]->m_FullPathID);
    EXPECT_EQ(static_cast<uint32_t>(info.m_Name), states[1]->m_NameID);
    EXPECT_EQ(info.m_NormalizedTime, 0.4f);
    EXPECT_EQ(info.m_Length, 2.0f);
    EXPECT_EQ(info.m_SpeedMultiplier, 1.5f);
    EXPECT_EQ(info.m_Speed, states[1]->m_Speed);
    EXPECT_EQ(info.m_Loop, states[1]->m_Loop ? 1 : 0);

    // Not in transition: the next state's info and the transition info write nothing.
    AnimatorStateInfo untouched;
    // 77 is a marker: if it is still there after the failed call, nothing was written.
    untouched.m_Name = 77;
    EXPECT_FALSE(bound.GetAnimatorStateInfo(0, 1, untouched));
    EXPECT_EQ(untouched.m_Name, 77);
    AnimatorTransitionInfo transition;
    transition.m_Name = 77;
    EXPECT_FALSE(bound.GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(transition.m_Name, 77);
    EXPECT_FALSE(bound.GetAnimatorStateInfo(4, 0, info));
    // Valid choices of state are 0 to 2, so 3 fails even on a valid layer.
    EXPECT_FALSE(bound.GetAnimatorStateInfo(0, 3, info));

    // A go-to-state transition has no record: ids 0, any-state, type 0.
    memory.m_InTransition = true;
    memory.m_NextStateIndex = 2;
    memory.m_TransitionIndex = -1;
    memory.m_TransitionSourceStateIndex = -1;
    // Stored as 1 so that the reported 0 below can't simply be a copy of the memory: with no
    // transition record, the type isn't taken from here.
    memory.m_TransitionType = 1;
    memory.m_TransitionTime = 0.3f;
    memory.m_NextStatePreviousTime = 0.1f;
    ASSERT_TRUE(bound.GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(transition.m_FullPath, 0);
    EXPECT_EQ(transition.m_UserName, 0);
    EXPECT_EQ(transition.m_Name, 0);
    EXPECT_TRUE(transition.m_AnyState);
    EXPECT_EQ(transition.m_TransitionType, 0);
    EXPECT_EQ(transition.m_NormalizedTime, 0.3f);
    // This failed above, before the transition. It now follows m_NextStateIndex to state 2 and
    // reports the next state's own previous time, 0.1.
    ASSERT_TRUE(bound.GetAnimatorStateInfo(0, 1, info));
    EXPECT_EQ(static_cast<uint32_t>(info.m_FullPath), states[2]->m_FullPathID);
    EXPECT_EQ(info.m_NormalizedTime, 0.1f);
}
} // namespace

namespace
{
// Layer i at layer mixer input i; per layer a motion set mixer holding the current state's
// mixer, the next state's and a spare pose; per state mixer a clip playable for each of the
// state machine's clip slots (the largest tree has four nodes) and a pose last.
TEST_F(ControllerParameterTest, GraphHasAMotionSetMixerPerLayerWithStateMixersAndPoses)
{
    // Marks the present memory, so that finding the flag cleared after binding again shows the
    // memory was made anew, even for the same constant.
    bound.GetMemory()->m_StateMachineMemory[0]->m_InInterruptedTransition = true;
    bound.SetControllerConstant(constant); // rebuilt
    // Memory is fetched again because binding replaced it; a pointer kept from before would be
    // stale.
    EXPECT_FALSE(bound.GetMemory()->m_StateMachineMemory[0]->m_InInterruptedTransition);
    ASSERT_GE(bound.GetInputCount(), 1);
    AnimationLayerMixerPlayable* layerMixer = bound.GetLayerMixer();
    ASSERT_NE(layerMixer, nullptr);
    EXPECT_EQ(bound.GetInput(0), layerMixer);
    ASSERT_EQ(layerMixer->GetInputCount(), 2);
    EXPECT_EQ(layerMixer->GetCapabilityFlags(), 7u);
    EXPECT_TRUE(bound.HasBuiltGraph());
    // Each state mixer therefore has five inputs: clips at 0 to 3 and the pose at 4.
    const uint32_t clipSlots = 4;
    for (int layer = 0; layer < 2; ++layer)
    {
        SCOPED_TRACE(layer);
        auto* motionSetMixer = dynamic_cast<AnimationMixerPlayable*>(layerMixer->GetInput(layer));
        ASSERT_NE(motionSetMixer, nullptr);
        // Both layers use state machine 0, yet each must get its own mixer back.
        EXPECT_EQ(bound.GetMotionSetMixer(layer), motionSetMixer) << "stored at its state machine and motion set";
        EXPECT_EQ(motionSetMixer->GetCapabilityFlags(), 7u);
        ASSERT_EQ(motionSetMixer->GetInputCount(), 3);
        // Before any evaluation the current state's port carries the full weight.
        EXPECT_EQ(motionSetMixer->GetInputWeight(0), 1.0f);
        EXPECT_EQ(motionSetMixer->GetInputWeight(1), 0.0f);
        EXPECT_EQ(motionSetMixer->GetInputWeight(2), 0.0f);
        auto* spare = dynamic_cast<DefaultValuesPlayable*>(motionSetMixer->GetInput(2));
        ASSERT_NE(spare, nullptr);
        EXPECT_EQ(spare->GetCapabilityFlags(), 7u);
        for (int port = 0; port < 2; ++port)
        {
            auto* stateMixer = dynamic_cast<AnimationMixerPlayable*>(motionSetMixer->GetInput(port));
            ASSERT_NE(stateMixer, nullptr) << port;
            ASSERT_EQ(stateMixer->GetInputCount(), int(clipSlots) + 1) << port;
            for (int slot = 0; slot <= int(clipSlots); ++slot)
            {
                Playable* input = stateMixer->GetInput(slot);
                // No clip contributes yet: the slots stay at 0 until weights are set.
                EXPECT_EQ(stateMixer->GetInputWeight(slot), 0.0f);
                EXPECT_EQ(input->GetCapabilityFlags(), 7u);
                if (slot < int(clipSlots))
                {
                    ASSERT_NE(dynamic_cast<AnimationClipPlayable*>(input), nullptr) << slot;
                    EXPECT_EQ(input->GetPlayState(), 0);
                }
                else
                    EXPECT_NE(dynamic_cast<DefaultValuesPlayable*>(input), nullptr) << "the pose last";
            }
        }
    }
    // Index 2 is one past the last layer.
    EXPECT_EQ(bound.GetMotionSetMixer(2), nullptr);
    EXPECT_EQ(unbound.GetMotionSetMixer(0), nullptr);
    EXPECT_FALSE(unbound.HasBuiltGraph());
}

// The clip infos read the state mixers: the current state at port 0 (port 1 in the frame a
// transition ended, before the mixers swap), the next at port 1, each weighted by its share of
// the motion set mixer.
TEST_F(ControllerParameterTest, ClipInfosReadTheWeightedClipsOfTheStateMixers)
{
    AnimationClip* clips[2] = {NewLinearClip("A"), NewLinearClip("B")};
    AnimationMixerPlayable* motionSetMixer = bound.GetMotionSetMixer(0);
    ASSERT_NE(motionSetMixer, nullptr);
    Playable* current = motionSetMixer->GetInput(0);
    Playable* next = motionSetMixer->GetInput(1);
    // The casts are unchecked and rely on slots 0 to 3 being clip playables, as the graph test
    // establishes.
    static_cast<AnimationClipPlayable*>(current->GetInput(0))->SetClip(clips[0]);
    static_cast<AnimationClipPlayable*>(current->GetInput(2))->SetClip(clips[1]);
    current->SetInputWeight(0, 0.25f);
    current->SetInputWeight(1, 0.5f); // weighted but without a clip: counted, not listed
    current->SetInputWeight(2, 0.25f);
    current->SetInputWeight(4, 1.0f); // the pose is no clip
    static_cast<AnimationClipPlayable*>(next->GetInput(3))->SetClip(clips[1]);
    next->SetInputWeight(3, 1.0f);
    motionSetMixer->SetInputWeight(0, 0.75f);
    motionSetMixer->SetInputWeight(1, 0.25f);

    // Slots 0, 1 and 2 are counted; slot 3 has no weight and slot 4 is the pose.
    EXPECT_EQ(bound.GetAnimatorClipInfoCount(0, true), 3);
    EXPECT_EQ(bound.GetAnimatorClipInfoCount(0, false), 1);
    std::vector<AnimatorClipInfo> infos;
    ASSERT_TRUE(bound.GetAnimatorClipInfo(0, true, infos));
    // One fewer than the count, because slot 1 has no clip to name. Callers can't take the count
    // as the size of the list.
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].m_ClipInstanceID, clips[0]->GetInstanceID());
    // 0.25 in the state mixer times 0.75 in the motion set mixer gives 0.1875.
    EXPECT_FLOAT_EQ(infos[0].m_Weight, 0.25f * 0.75f);
    EXPECT_EQ(infos[1].m_ClipInstanceID, clips[1]->GetInstanceID());
    // Emptied so that the size checked next comes from this call alone.
    infos.clear();
    ASSERT_TRUE(bound.GetAnimatorClipInfo(0, false, infos));
    ASSERT_EQ(infos.size(), 1u);
    // The clip has its state mixer's full weight, so just the port's share of 0.25 remains.
    EXPECT_FLOAT_EQ(infos[0].m_Weight, 0.25f);

    // A transition ended this frame: the current state still plays at port 1.
    StateMachineOutput& output = *bound.GetWorkspace()->m_StateMachineOutput[0];
    // With this message set, the current state is read from port 1, so the count drops from 3 to
    // the single weighted clip there.
    output.m_CurrentStateMessage = 0x02;
    EXPECT_EQ(bound.GetAnimatorClipInfoCount(0, true), 1);
    // Put back so that the interrupted case below is tested with that flag alone.
    output.m_CurrentStateMessage = kStateMachineMessageNone;

    // Interrupted: the current state's infos fail and write nothing; the next state's do not.
    bound.GetMemory()->m_StateMachineMemory[0]->m_InInterruptedTransition = true;
    infos.clear();
    EXPECT_FALSE(bound.GetAnimatorClipInfo(0, true, infos));
    EXPECT_TRUE(infos.empty());
    EXPECT_TRUE(bound.GetAnimatorClipInfo(0, false, infos));
    EXPECT_FALSE(unbound.GetAnimatorClipInfo(0, false, infos));
    EXPECT_EQ(unbound.GetAnimatorClipInfoCount(0, true), 0);
    // The test created these clips, so it destroys them.
    for (AnimationClip* clip : clips)
        DestroyObjectChecked(clip, true);
}
} // namespace
