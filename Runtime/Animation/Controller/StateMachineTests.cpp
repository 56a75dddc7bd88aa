// One state machine over real mixer, clip and pose playables laid out as the controller builds
// them: the transition tests and conditions, triggers, interruption, go-to-state, selectors with
// their messages, state timing, message codes and the port swaps at the end of a transition.
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Controller/StateMachineTestSupport.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/DestroyObject.h"

#include <cmath>
#include <memory>

namespace
{
// Parameter ids of MakeValueConstant: floats 100 (slot 0) and 104 (slot 1), trigger 101 (bool
// slot 0), bool 102 (bool slot 1), int 103.
constexpr uint32_t kSmFloat = 100;
constexpr uint32_t kSmTrigger = 101;
constexpr uint32_t kSmBool = 102;
constexpr uint32_t kSmInt = 103;
constexpr uint32_t kSmFloat2 = 104;

// A state machine of one motion set, its constant built by hand, and the playables it drives.
struct StateMachineRig
{
    // Declared first because the initializers below allocate from it; members are destroyed in
    // reverse order, so it also outlives them.
    BlobAllocator arena;
    ValueArrayConstant* constant = MakeValueConstant(
        arena, {kValueTypeFloat, kValueTypeTrigger, kValueTypeBool, kValueTypeInt, kValueTypeFloat});
    ValueArray* values = CreateValueArray(*constant, arena);
    StateMachineConstant* machine = NewInArena<StateMachineConstant>(arena);
    std::vector<StateConstant*> states;
    // The position in this array is the clip id that the states' blend trees name, by way of the
    // entries of the animation set.
    AnimationClip* clips[2] = {NewLinearClip("A", true), NewLinearClip("B", true)};
    AnimationSet::Clip entries[2];
    AnimationSet set;
    uint8_t triggerFlags[2] = {};
    GotoStateRequest request;
    RecordingStateMachineBehaviourContext context;
    // Clip playables per state mixer. Start reads it for the graph and for the workspace size, so
    // a test that needs another count must set it before Start.
    int clipSlots = 1;

    AnimationMixerPlayable* motionSetMixer = nullptr;
    AnimationMixerPlayable* stateMixers[2] = {};
    DefaultValuesPlayable* spare = nullptr;
    std::vector<Playable*> owned;
    AnimationMixerPlayable* mixerList[2] = {}; // the second stays empty unless a test lists it
    StateMachineMotionSetMixers mixers;

    StateMachineMemory* memory = nullptr;
    StateMachineOutput* output = nullptr;
    StateMachineWorkspace* workspace = nullptr;
    // Handed to the evaluation as m_FirstEval. With 1 the message test sees the state enter, with
    // 2 it sees an update.
    int32_t firstEval = 2;

    explicit StateMachineRig(uint32_t stateCount)
    {
        machine->m_MotionSetCount = 1;
        entries[0].m_Clip = clips[0];
        entries[1].m_Clip = clips[1];
        set.m_ClipConstant = entries;
        set.m_ClipCount = 2;
        // With no states the constant's state array is left empty, which is what the tests of bare
        // conditions and of an empty machine use.
        if (stateCount != 0)
            states = FillPointerArray(arena, machine->m_StateConstantArray, stateCount);
        for (uint32_t i = 0; i < stateCount; ++i)
        {
            // Clip ids alternate, so neighbouring states play different clips while state 2 plays
            // the same clip as state 0.
            MakeClipTree(arena, *FillPointerArray(arena, states[i]->m_BlendTreeConstantArray, 1)[0], i % 2,
                         1.0f);
            FillBlobArray(arena, states[i]->m_BlendTreeConstantIndexArray, {0});
            // The three id ranges do not overlap, so an expected id also tells which kind it is:
            // state 1 has name 1001, path 1101 and full path 1201.
            states[i]->m_NameID = 1000 + i;
            states[i]->m_PathID = 1100 + i;
            states[i]->m_FullPathID = 1200 + i;
            states[i]->m_Loop = true;
        }
    }
    ~StateMachineRig()
    {
        // Playables go before the clips they may still be bound to. The workspace may be null when
        // a test never called Start, and its destroy function accepts that.
        for (Playable* p : owned)
            delete p;
        DestroyStateMachineWorkspace(workspace, arena);
        for (AnimationClip* clip : clips)
            DestroyObjectChecked(clip, true);
    }

    template <typename T>
    T* Own()
    {
        // The rig keeps ownership; callers get a plain pointer and must not delete it.
        T* p = new T;
        owned.push_back(p);
        return p;
    }

    // Makes the graph and the records once the constant is complete.
    void Start()
    {
        // The order of the Connect calls decides the ports. Each state mixer gets its clip
        // playables first and its pose playable last, and the motion set mixer gets the two state
        // mixers at ports 0 and 1 and the spare pose playable at port 2.
        motionSetMixer = Own<AnimationMixerPlayable>();
        for (AnimationMixerPlayable*& stateMixer : stateMixers)
        {
            stateMixer = Own<AnimationMixerPlayable>();
            for (int j = 0; j < clipSlots; ++j)
                AnimationPlayable::Connect(Own<AnimationClipPlayable>(), stateMixer, 0, -1);
            AnimationPlayable::Connect(Own<DefaultValuesPlayable>(), stateMixer, 0, -1);
            AnimationPlayable::Connect(stateMixer, motionSetMixer, 0, -1);
            // The bound is inclusive because the pose playable sits at input clipSlots, after the
            // clip inputs.
            for (int j = 0; j <= clipSlots; ++j)
                stateMixer->SetInputWeight(j, 0.0f); // nothing plays before the first evaluation
        }
        spare = Own<DefaultValuesPlayable>();
        AnimationPlayable::Connect(spare, motionSetMixer, 0, -1);
        mixerList[0] = motionSetMixer;
        mixers.m_Mixers = mixerList;
        mixers.m_Count = 1;
        // The records are made last: the memory copies the default state and motion set count, and
        // the workspace is sized from the trees, so changes to those parts of the constant after
        // this point would not reach them.
        memory = CreateStateMachineMemory(*machine, arena);
        output = CreateStateMachineOutput(arena);
        output->m_MotionSetMixers = &mixers;
        workspace = CreateStateMachineWorkspace(*machine, static_cast<uint32_t>(clipSlots), arena);
        // The controller playable normally supplies these two. Conditions are looked up through
        // the constant, and consumed triggers are marked in the flags, which tests read directly.
        workspace->m_ValuesConstant = constant;
        workspace->m_TriggerResetFlags = triggerFlags;
    }

    void Evaluate(float deltaTime)
    {
        // One full weight for the one motion set. The array only has to live until the evaluation
        // returns.
        const float weights[1] = {1.0f};
        StateMachineInput input;
        input.m_DeltaTime = deltaTime;
        input.m_AnimationSet = &set;
        input.m_Values = values;
        input.m_MotionSetWeights = weights;
        input.m_GotoStateRequest = &request;
        input.m_FirstEval = firstEval;
        input.m_BehaviourContext = &context;
        // A layer other than the default 0, so the selector test can tell that its messages carry
        // the layer index they were given.
        input.m_LayerIndex = 3;
        input.m_Allocator = &arena;
        EvaluateStateMachine(*machine, input, *output, *memory, *workspace);
    }

    TransitionConstant* AddTransition(BlobArray<OffsetPtr<TransitionConstant>>& list, uint32_t count = 1)
    {
        // Returns the first of the new transitions; a test that needs the whole list calls
        // FillPointerArray itself.
        return FillPointerArray(arena, list, count)[0];
    }
    // Looks the input up at the time of the call, so it shows port swaps. Clip below goes through
    // stateMixers instead, by creation order: after a swap Clip(1, 0) is still in the second mixer
    // made, wherever that is connected now.
    Playable* Port(int p) const { return motionSetMixer->GetInput(p); }
    AnimationClipPlayable* Clip(int stateMixer, int slot) const
    {
        // The cast holds only for slots below clipSlots, since the input after them is a pose
        // playable.
        return static_cast<AnimationClipPlayable*>(stateMixers[stateMixer]->GetInput(slot));
    }
    float& Float(uint32_t slot) { return values->m_FloatValues[slot]; }
};

// An exit time up to 1 comes round in each loop: 0.75 is met at 1.75 between 1.6 and 1.8, leaving
// 1.8 - 1.75 = 0.05, while between 1.8 and 1.9 the last meeting is past and the next is 2.75. An
// exit time above 1 is a single moment, so 2.5 is not met again at 3.5.
TEST(StateMachineTest, ExitTimeWindowsAndTheirOvershoot)
{
    struct Case
    {
        float exit, previous, current;
        bool passes;
        float overshoot;
    };
    const Case cases[] = {
        {0.75f, 1.6f, 1.8f, true, 0.05f},   // any loop's 0.75
        {0.98f, 0.95f, 1.02f, true, 0.04f}, // the first window
        {0.01f, 1.95f, 2.03f, true, 0.02f}, // the second window, across the loop boundary
        {0.75f, 1.8f, 1.9f, false, 0.0f},
        {2.5f, 2.4f, 2.6f, true, 0.1f}, // above 1: only the frame that crosses it
        {2.5f, 3.4f, 3.6f, false, 0.0f},
        {2.5f, 1.4f, 1.6f, false, 0.0f},
    };
    TransitionConstant transition;
    transition.m_HasExitTime = true;
    for (const Case& c : cases)
    {
        transition.m_ExitTime = c.exit;
        // The null values are fine here because the transition has no conditions to look up.
        const TransitionTestResult result =
            TestTransition(transition, c.previous, c.current, nullptr, nullptr);
        EXPECT_EQ(result.m_Passes, c.passes) << c.exit << " in " << c.previous << ".." << c.current;
        // The overshoot is compared just for passing rows, as it has no meaning for a transition
        // that is not taken.
        if (c.passes)
        {
            EXPECT_NEAR(result.m_Overshoot, c.overshoot, 1e-5f) << c.exit;
        }
    }
    // A transition with nothing to wait for must not pass, however much time the frame covers;
    // otherwise it would leave its state at once.
    transition.m_HasExitTime = false;
    EXPECT_FALSE(TestTransition(transition, 0.0f, 5.0f, nullptr, nullptr).m_Passes)
        << "neither conditions nor exit time";
}

TEST(StateMachineTest, ConditionsByModeAndParameterType)
{
    // No Start is needed: conditions read only the values constant and the value array, not the
    // graph or the records.
    StateMachineRig rig(0);
    rig.Float(0) = 0.5f;
    rig.values->m_BoolValues[0] = true;  // trigger
    rig.values->m_BoolValues[1] = false; // bool
    rig.values->m_IntValues[0] = 2;
    struct Case
    {
        uint32_t mode, id;
        float threshold;
        bool holds;
    };
    // The rows pin down each mode. Modes 1 and 2 ask for a set or unset trigger or bool, 3 and 4
    // are strictly greater and strictly less, and 6 and 7 are equal and not equal for ints. The
    // int 2 against 2.5 fails mode 6, so the threshold is not cut down to 2 first. A mode that
    // does not suit the parameter's type, or an id that is not found, fails the condition.
    const Case cases[] = {
        {1, kSmTrigger, 0, true},   {2, kSmTrigger, 0, false},  {1, kSmBool, 0, false},
        {2, kSmBool, 0, true},      {6, kSmInt, 2.0f, true},    {7, kSmInt, 2.0f, false},
        {6, kSmInt, 2.5f, false},   {7, kSmInt, 3.0f, true},    {3, kSmInt, 1.5f, true},
        {4, kSmInt, 2.5f, true},    {3, kSmInt, 2.0f, false},   {4, kSmInt, 2.0f, false},
        {3, kSmFloat, 0.25f, true}, {4, kSmFloat, 0.75f, true}, {3, kSmFloat, 0.5f, false},
        {4, kSmFloat, 0.5f, false}, {6, kSmFloat, 0.5f, false}, // equality is for ints only
        {1, kSmFloat, 0, false},    {3, kSmBool, 0, false},     {5, kSmInt, 0, false},
        {8, kSmTrigger, 0, false},  {1, 999, 0, false}, // unknown parameter
    };
    for (const Case& c : cases)
    {
        const ConditionConstant condition{c.mode, c.id, c.threshold, 0.0f};
        EXPECT_EQ(EvaluateCondition(condition, rig.constant, rig.values), c.holds)
            << "mode " << c.mode << " id " << c.id;
    }
}

TEST(StateMachineTest, ATakenTransitionFlagsItsTriggerButNotItsBool)
{
    StateMachineRig rig(2);
    TransitionConstant* toB = rig.AddTransition(rig.states[0]->m_TransitionConstantArray);
    toB->m_DestinationState = 1;
    // The duration keeps the transition running past the frame that starts it, so m_InTransition
    // can be checked afterwards.
    toB->m_TransitionDuration = 0.5f;
    // Both conditions must hold. The trigger is listed first, so it has already passed its own
    // test when the bool fails.
    AddCondition(rig.arena, toB->m_ConditionConstantArray,
                 {ConditionConstant{1, kSmTrigger, 0, 0}, ConditionConstant{1, kSmBool, 0, 0}});
    rig.Start();
    rig.values->m_BoolValues[0] = true;
    rig.Evaluate(0.1f);
    EXPECT_FALSE(rig.memory->m_InTransition) << "the bool is still false";
    // A transition that is not taken must leave the trigger alone, or the later frame in which the
    // bool turns true would find it spent.
    EXPECT_EQ(rig.triggerFlags[0], 0);
    rig.values->m_BoolValues[1] = true;
    rig.Evaluate(0.1f);
    EXPECT_TRUE(rig.memory->m_InTransition);
    EXPECT_EQ(rig.memory->m_NextStateIndex, 1);
    EXPECT_EQ(rig.triggerFlags[0], 1) << "the trigger is flagged for the controller to clear";
    EXPECT_EQ(rig.triggerFlags[1], 0) << "a bool is never consumed";
    EXPECT_TRUE(rig.values->m_BoolValues[0]) << "the value itself is cleared after all state machines ran";
}

TEST(StateMachineTest, ATransitionToTheCurrentStateNeedsCanTransitionToSelf)
{
    for (bool toSelf : {false, true})
    {
        StateMachineRig rig(1);
        TransitionConstant* self = rig.AddTransition(rig.states[0]->m_TransitionConstantArray);
        self->m_DestinationState = 0;
        self->m_CanTransitionToSelf = toSelf;
        self->m_TransitionDuration = 0.5f;
        // Mode 2 holds while the bool is unset, which it is from the start, so the transition's
        // flag alone decides the outcome.
        AddCondition(rig.arena, self->m_ConditionConstantArray, {ConditionConstant{2, kSmBool, 0, 0}});
        rig.Start();
        rig.Evaluate(0.1f);
        EXPECT_EQ(rig.memory->m_InTransition, toSelf);
    }
}

// State 0 lists transitions to states 1..4, transition k passing while the int equals k; the one
// at index 2 is running (source 1, ordered) when the int changes to the case's value.
TEST(StateMachineTest, InterruptionBySourceAndOrder)
{
    struct Case
    {
        int32_t source;
        bool ordered;
        int32_t value; // 0..3 the current state's list, 9 the any-state transition
        bool interrupts;
    };
    // With transition 2 running, source 1 and order kept, the entries before it (0 and 1)
    // interrupt and the one after it (3) does not. Without order, 3 interrupts too. The any-state
    // transition interrupts under source 1 but not under source 0, which lets nothing in, ordered
    // or not.
    const Case cases[] = {
        {1, true, 0, true},  {1, true, 1, true},  {1, true, 3, false}, {1, true, 9, true},
        {1, false, 3, true}, {0, true, 0, false}, {0, true, 9, false}, {0, false, 9, false},
    };
    for (const Case& c : cases)
    {
        // Six states: the source, one destination for each of the four listed transitions, and
        // state 5 for the any-state one.
        StateMachineRig rig(6);
        auto& list = rig.states[0]->m_TransitionConstantArray;
        std::vector<TransitionConstant*> transitions = FillPointerArray(rig.arena, list, 4);
        for (uint32_t k = 0; k < 4; ++k)
        {
            transitions[k]->m_DestinationState = k + 1;
            // Long enough that a step of 0.1 cannot finish the transition, so an interruption is
            // the one thing that can change it.
            transitions[k]->m_TransitionDuration = 10.0f;
            transitions[k]->m_InterruptionSource = c.source;
            transitions[k]->m_OrderedInterruption = c.ordered;
            AddCondition(rig.arena, transitions[k]->m_ConditionConstantArray,
                         {ConditionConstant{6, kSmInt, static_cast<float>(k), 0}});
        }
        TransitionConstant* any = rig.AddTransition(rig.machine->m_AnyStateTransitionConstantArray);
        any->m_DestinationState = 5;
        AddCondition(rig.arena, any->m_ConditionConstantArray, {ConditionConstant{6, kSmInt, 9.0f, 0}});
        rig.Start();
        // Equality with distinct thresholds lets exactly one transition pass for a given value.
        // Here that is index 2, leading to state 3.
        rig.values->m_IntValues[0] = 2;
        rig.Evaluate(0.1f);
        ASSERT_EQ(rig.memory->m_TransitionIndex, 2);
        ASSERT_EQ(rig.memory->m_NextStateIndex, 3);
        rig.values->m_IntValues[0] = c.value;
        // The running transition's own condition no longer holds now. That does not stop it: in
        // the rows without an interruption the next state is still 3.
        rig.Evaluate(0.1f);
        EXPECT_EQ(rig.output->m_Interrupted, c.interrupts) << "source " << c.source << " value " << c.value;
        EXPECT_EQ(rig.memory->m_InInterruptedTransition, c.interrupts);
        // Listed transition k leads to state k + 1, so value 1 gives state 2; value 9 gives the
        // any-state destination 5.
        EXPECT_EQ(rig.memory->m_NextStateIndex, c.interrupts ? (c.value == 9 ? 5 : c.value + 1) : 3);
        if (c.interrupts)
        {
            EXPECT_EQ(rig.Port(0), rig.spare) << "the pose playable holds the frozen blend";
            EXPECT_TRUE(rig.spare->GetRefill());
            EXPECT_EQ(rig.Port(2), rig.stateMixers[0]) << "the interrupted state's mixer is parked";
        }
    }
}

// Two things happen in the second evaluation: the any-state transition interrupts the running one,
// and, having no duration, it ends at once. The state index moves to 2 right away, but the ports
// keep their interrupted layout until the third evaluation puts them back.
TEST(StateMachineTest, AnInterruptingTransitionEndsFromTheFrozenPoseAndUnparksOnCleanUp)
{
    StateMachineRig rig(3);
    TransitionConstant* toB = rig.AddTransition(rig.states[0]->m_TransitionConstantArray);
    toB->m_DestinationState = 1;
    toB->m_TransitionDuration = 10.0f;
    // Needed for the any-state transition to get in; with source 0 it would have to wait.
    toB->m_InterruptionSource = 1;
    AddCondition(rig.arena, toB->m_ConditionConstantArray, {ConditionConstant{6, kSmInt, 1.0f, 0}});
    TransitionConstant* any = rig.AddTransition(rig.machine->m_AnyStateTransitionConstantArray);
    any->m_DestinationState = 2;
    any->m_TransitionDuration = 0.0f;
    AddCondition(rig.arena, any->m_ConditionConstantArray, {ConditionConstant{6, kSmInt, 2.0f, 0}});
    rig.Start();
    rig.values->m_IntValues[0] = 1;
    rig.Evaluate(0.1f);
    ASSERT_TRUE(rig.memory->m_InTransition);
    rig.values->m_IntValues[0] = 2;
    rig.Evaluate(0.1f);
    EXPECT_TRUE(rig.output->m_Interrupted);
    EXPECT_EQ(rig.memory->m_CurrentStateIndex, 2) << "the interrupting transition had no duration";
    EXPECT_TRUE(rig.memory->m_InInterruptedTransition) << "kept until the clean-up";
    EXPECT_EQ(rig.Port(0), rig.spare);
    // State 2 plays clip 2 % 2 = 0. The first transition had used this mixer for state 1 and clip
    // 1, so finding clip 0 shows that the slot was bound again.
    EXPECT_EQ(rig.Clip(1, 0)->GetAnimationClip(), rig.clips[0]) << "state 2's clip bound on the next side";
    // Neither condition holds for 0, so the next evaluation does the clean-up without starting
    // another transition.
    rig.values->m_IntValues[0] = 0;
    rig.Evaluate(0.1f);
    EXPECT_FALSE(rig.memory->m_InInterruptedTransition);
    // The mixer that faded in becomes the current one, the parked mixer of the interrupted state
    // becomes the next side, and the pose playable returns to its spare port. A later transition
    // relies on this layout.
    EXPECT_EQ(rig.Port(0), rig.stateMixers[1]);
    EXPECT_EQ(rig.Port(1), rig.stateMixers[0]);
    EXPECT_EQ(rig.Port(2), rig.spare);
    EXPECT_FLOAT_EQ(rig.motionSetMixer->GetInputWeight(1), 0.0f);
    EXPECT_FLOAT_EQ(rig.motionSetMixer->GetInputWeight(2), 0.0f);
}

TEST(StateMachineTest, GoToStateWithoutDurationEndsAtOnceAndSwapsPortsNextEvaluation)
{
    StateMachineRig rig(2);
    rig.Start();
    // State 0 plays for a frame first, so the request has a running state to leave.
    rig.Evaluate(0.1f);
    rig.request.m_StateID = 1101; // state 1's path id
    rig.request.m_NormalizedTime = 0.25f;
    rig.request.m_TransitionDuration = 0.0f;
    // The request is looked at while this flag is set; filling in the request alone does not start
    // it.
    rig.memory->m_ActiveGotoState = true;
    rig.Evaluate(0.1f);
    EXPECT_EQ(rig.memory->m_CurrentStateIndex, 1);
    EXPECT_FALSE(rig.memory->m_InTransition);
    EXPECT_TRUE(rig.memory->m_CleanAfterTransition);
    // The index of the state just left is kept, because the current index already names its
    // successor while the exit message is still due.
    EXPECT_EQ(rig.memory->m_ExitStateIndex, 0);
    EXPECT_EQ(rig.output->m_CurrentStateMessage, kStateMachineMessageExit);
    EXPECT_EQ(rig.Port(0), rig.stateMixers[0]) << "the old state's mixer stays at port 0 this frame";
    EXPECT_EQ(rig.Port(1), rig.stateMixers[1]);
    EXPECT_EQ(rig.Clip(1, 0)->GetAnimationClip(), rig.clips[1]);
    // The new state has full weight at port 1 already, so waiting a frame for the swap does not
    // delay what is seen.
    EXPECT_FLOAT_EQ(rig.motionSetMixer->GetInputWeight(1), 1.0f);

    rig.Evaluate(0.1f);
    EXPECT_FALSE(rig.memory->m_CleanAfterTransition);
    EXPECT_EQ(rig.Port(0), rig.stateMixers[1]);
    EXPECT_EQ(rig.Port(1), rig.stateMixers[0]);
    EXPECT_EQ(rig.Clip(0, 0)->GetAnimationClip(), nullptr) << "the old state's clips are unbound";
    EXPECT_FLOAT_EQ(rig.motionSetMixer->GetInputWeight(0), 1.0f);
    EXPECT_FLOAT_EQ(rig.motionSetMixer->GetInputWeight(1), 0.0f);
    // The new state starts at 0.25 and has advanced by one step, to 0.35. The frame that took the
    // request did not advance it as well, which would have given 0.45.
    EXPECT_NEAR(rig.memory->m_CurrentStatePreviousTime, 0.25f + 0.1f, 1e-5f);
}

// A controller read from a file may hold a state machine's motion set that no layer uses: the
// graph has no mixer for it, and every step of an evaluation passes it by.
TEST(StateMachineTest, AMotionSetWithoutAMixerIsPassedByThroughATransitionAndItsCleanUp)
{
    StateMachineRig rig(2);
    rig.Start();
    // Raised after Start, which sets it to 1. The second list entry is still null, so a step that
    // used each listed mixer without checking it would fail here.
    rig.mixers.m_Count = 2;
    rig.Evaluate(0.1f);
    rig.request.m_StateID = 1101;
    rig.request.m_NormalizedTime = 0.0f;
    rig.request.m_TransitionDuration = 0.25f;
    rig.memory->m_ActiveGotoState = true;
    // A quarter of a one-second state is passed during the third step of 0.1, so the remaining
    // frames cover the clean-up and ordinary playing after it.
    for (int frame = 0; frame < 6; ++frame)
        rig.Evaluate(0.1f);
    EXPECT_EQ(rig.memory->m_CurrentStateIndex, 1);
    EXPECT_FALSE(rig.memory->m_InTransition);
    EXPECT_EQ(rig.Port(0), rig.stateMixers[1]) << "the used motion set's mixers swapped as usual";
}

TEST(StateMachineTest, AGoToStateForAnUnknownIdStaysPending)
{
    StateMachineRig rig(2);
    rig.Start();
    // Matches none of the rig's ids, which are 1000 and 1001, 1100 and 1101, and 1200 and 1201.
    rig.request.m_StateID = 4242;
    rig.memory->m_ActiveGotoState = true;
    rig.Evaluate(0.1f);
    EXPECT_TRUE(rig.memory->m_ActiveGotoState);
    EXPECT_FALSE(rig.memory->m_InTransition);
}

// State 0 -> selector; the entry selector's one transition waits on the bool, the exit selector
// has none.
TEST(StateMachineTest, SelectorsSendTheirMessagesAndFallBackToStateZero)
{
    struct Case
    {
        bool entry;
        bool boolValue;
        bool loseOnMessage;
        int32_t next;
        int32_t type;
    };
    // The first row follows the entry selector's transition to state 2. In the second its
    // condition fails, and in the third the exit selector has no transitions, so both land on
    // state 0. In the last the bool would lead to state 2, but the controller is lost during the
    // message and the selector is not followed. Type 3 goes with the entry selector and 5 with the
    // exit selector.
    const Case cases[] = {
        {true, true, false, 2, 3},
        {true, false, false, 0, 3},
        {false, false, false, 0, 5},
        {true, true, true, 0, 3},
    };
    for (const Case& c : cases)
    {
        StateMachineRig rig(3);
        rig.memory = nullptr;
        std::vector<SelectorStateConstant*> selectors =
            FillPointerArray(rig.arena, rig.machine->m_SelectorStateConstantArray, 2);
        selectors[0]->m_IsEntry = true;
        selectors[0]->m_FullPathID = 0xE1;
        SelectorTransitionConstant* entry =
            FillPointerArray(rig.arena, selectors[0]->m_TransitionConstantArray, 1)[0];
        entry->m_Destination = 2;
        AddCondition(rig.arena, entry->m_ConditionConstantArray, {ConditionConstant{1, kSmBool, 0, 0}});
        selectors[1]->m_FullPathID = 0xE2;
        TransitionConstant* out = rig.AddTransition(rig.states[0]->m_TransitionConstantArray);
        // Destinations from kSelectorStateBase upwards name selectors by index, so base + 1 is
        // selectors[1]; smaller values such as the 2 above are plain state indices.
        out->m_DestinationState = kSelectorStateBase + (c.entry ? 0 : 1);
        out->m_TransitionDuration = 0.5f;
        // The float starts at 0, so the first evaluation stays in state 0 and sends no message.
        // Raising it to 1 makes the second evaluation the one that reaches the selector.
        AddCondition(rig.arena, out->m_ConditionConstantArray, {ConditionConstant{3, kSmFloat, 0.5f, 0}});
        rig.Start();
        rig.Evaluate(0.1f);
        rig.Float(0) = 1.0f;
        rig.values->m_BoolValues[1] = c.boolValue;
        rig.context.m_LoseOnMessage = c.loseOnMessage;
        rig.Evaluate(0.1f);
        EXPECT_EQ(rig.memory->m_NextStateIndex, c.next);
        EXPECT_EQ(rig.memory->m_TransitionType, c.type);
        // Comparing the whole list also proves that the selector is announced exactly once, and
        // that it is announced even when none of its transitions passes.
        const std::vector<RecordedStateMachineMessage> expected = {
            {c.entry ? kStateMachineMessageMachineEnter : kStateMachineMessageMachineExit,
             c.entry ? 0xE1u : 0xE2u, 3}};
        EXPECT_EQ(rig.context.m_Messages, expected);
        if (c.loseOnMessage)
        {
            EXPECT_EQ(rig.memory->m_TransitionIndex, -1)
                << "the evaluation stopped before recording the transition";
            EXPECT_FALSE(rig.memory->m_ActiveGotoState);
        }
        else
        {
            EXPECT_EQ(rig.memory->m_TransitionIndex, 0);
        }
    }
}

TEST(StateMachineTest, StateSpeedSpeedParameterAndMirror)
{
    struct Case
    {
        float speed;
        uint32_t speedParam;
        float paramValue;
        bool mirror;
        float time;      // after one 0.1 s evaluation
        float clipSpeed; // on the clip playable
        float cycleOffset;
    };
    // The state moves by delta time x speed x parameter over a one-second clip: 0.1 x -2 runs
    // forward to 0.2, since the sign of the state's own speed is dropped, while 0.1 x 1 x -1 runs
    // back to -0.1, since the parameter's sign counts. An id of 0 means no parameter.
    const Case cases[] = {
        {1.0f, 0, 0, false, 0.1f, 1.0f, 0.0f},
        {-2.0f, 0, 0, false, 0.2f, 2.0f, 0.0f},             // twice the rate, the clip forward
        {1.0f, kSmFloat2, -1.0f, false, -0.1f, 1.0f, 0.0f}, // the parameter plays the state backward
        {1.0f, kSmInt, -1.0f, false, 0.1f, 1.0f, 0.0f},     // an int is not a speed parameter
        {1.0f, 0, 0, true, 0.1f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        StateMachineRig rig(1);
        rig.states[0]->m_Speed = c.speed;
        rig.states[0]->m_SpeedParamID = c.speedParam;
        rig.states[0]->m_Mirror = c.mirror;
        rig.Start();
        // The value goes into the float and the int alike, so the row's parameter id alone decides
        // whether it has an effect.
        rig.Float(1) = c.paramValue;
        rig.values->m_IntValues[0] = static_cast<int32_t>(c.paramValue);
        rig.Evaluate(0.1f);
        EXPECT_NEAR(rig.memory->m_CurrentStatePreviousTime, c.time, 1e-5f) << c.speed << " " << c.speedParam;
        AnimationClipPlayable* clip = rig.Clip(0, 0);
        EXPECT_FLOAT_EQ(clip->GetSpeed(), c.clipSpeed);
        // The playable runs at the unsigned speed, 2 for the second row, while the info reports
        // -2; code that needs the direction must read the info.
        EXPECT_FLOAT_EQ(clip->GetStateInfo().m_Speed, c.speed) << "the state info keeps the signed speed";
        EXPECT_EQ(clip->GetStateData().m_Mirror, c.mirror);
        EXPECT_NEAR(clip->GetStateData().m_ClipTime, c.time, 1e-5f);
        EXPECT_EQ(clip->GetStateInfo().m_FullPath, 1200);
    }
}

TEST(StateMachineTest, AStateMachineWithoutStatesOnlyZeroesItsAutoWeights)
{
    StateMachineRig rig(0);
    rig.Start();
    // Both seeds differ from what a fresh record holds, so the zeroing of the weight shows, and so
    // would any reset of the message.
    rig.memory->m_MotionSetAutoWeightArray.Get()[0] = 0.7f;
    rig.output->m_CurrentStateMessage = 0x19;
    rig.Evaluate(0.1f);
    EXPECT_EQ(rig.memory->m_MotionSetAutoWeightArray.Get()[0], 0.0f);
    EXPECT_EQ(rig.output->m_CurrentStateMessage, 0x19) << "nothing else is touched";
    EXPECT_FALSE(rig.output->m_ClipsRebound);
}

TEST(StateMachineTest, MessageCodesOfStatesAndClips)
{
    StateMachineRig rig(2);
    // Must come before Start, which connects this many clip playables to each state mixer.
    rig.clipSlots = 2; // state trees have one clip: slot 1 stays at weight 0
    TransitionConstant* toB = rig.AddTransition(rig.states[0]->m_TransitionConstantArray);
    toB->m_DestinationState = 1;
    // With no duration the transition starts and ends in one evaluation, so the exit of state 0
    // and the entry of state 1 fall in the same frame.
    toB->m_TransitionDuration = 0.0f;
    AddCondition(rig.arena, toB->m_ConditionConstantArray, {ConditionConstant{1, kSmBool, 0, 0}});
    rig.Start();
    // Before an evaluation has run the output still holds its defaults, so a reader finds no
    // message to send.
    EXPECT_EQ(rig.output->m_CurrentStateMessage, kStateMachineMessageNone);
    EXPECT_EQ(rig.output->m_NextStateMessage, kStateMachineMessageNone);
    rig.firstEval = 1;
    rig.Evaluate(0.1f);
    EXPECT_EQ(rig.output->m_CurrentStateMessage, kStateMachineMessageEnter);
    EXPECT_EQ(rig.Clip(0, 0)->GetStateData().m_MessageCode, kStateMachineMessageEnter);
    EXPECT_EQ(rig.Clip(0, 1)->GetStateData().m_MessageCode, kStateMachineMessageNone) << "zero weight";
    EXPECT_EQ(rig.output->m_NextStateMessage, kStateMachineMessageNone);
    rig.firstEval = 2;
    rig.Evaluate(0.1f);
    EXPECT_EQ(rig.Clip(0, 0)->GetStateData().m_MessageCode, kStateMachineMessageUpdate);
    EXPECT_EQ(rig.output->m_CurrentStateMessage, kStateMachineMessageUpdate);
    rig.values->m_BoolValues[1] = true;
    rig.Evaluate(0.1f);
    EXPECT_EQ(rig.output->m_CurrentStateMessage, kStateMachineMessageExit) << "the transition ended at once";
    EXPECT_EQ(rig.Clip(0, 0)->GetStateData().m_MessageCode, kStateMachineMessageExit);
    // The new state is still on the next side because the ports swap in the following evaluation.
    // Its entry is therefore reported through the next message, beside the exit in the current
    // one.
    EXPECT_EQ(rig.output->m_NextStateMessage, kStateMachineMessageEnter);
    EXPECT_EQ(rig.Clip(1, 0)->GetStateData().m_MessageCode, kStateMachineMessageEnter);
    EXPECT_EQ(rig.Clip(1, 1)->GetStateData().m_MessageCode, kStateMachineMessageNone);
}

TEST(StateMachineTest, ALeafWithoutAClipUnbindsItsSlot)
{
    StateMachineRig rig(2);
    rig.entries[1].m_Clip = nullptr; // state 1 plays clip id 1, which has no clip
    rig.Start();
    // Stands in for a clip left behind by another state. If the evaluation merely skipped the
    // missing clip, state 1 would go on playing clip 0.
    rig.Clip(0, 0)->SetClip(rig.clips[0]);
    rig.memory->m_CurrentStateIndex = 1;
    // Asks the evaluation to bind the clips of the current state again; here the state index was
    // changed by hand, so no transition would do it.
    rig.memory->m_ResetPlayableGraph = true;
    rig.Evaluate(0.1f);
    EXPECT_TRUE(rig.output->m_ClipsRebound);
    EXPECT_EQ(rig.Clip(0, 0)->GetAnimationClip(), nullptr) << "no other state's clip is left playing";
}

// A two-state controller: Idle -> Move on Speed > 0.5 over a quarter of Idle, at 60 frames a
// second with Speed set at frame 10.
TEST(StateMachineTest, IdleToMoveOnSpeedFadesTheStateMixersOverTheTransition)
{
    StateMachineRig rig(2);
    const uint32_t speedID = ComputeCRC32OfString("Speed");
    // Float slot 0 now answers to this id instead of kSmFloat. The slot itself does not move, so
    // rig.Float(0) still sets it.
    rig.constant->m_ValueArray[0].m_ID = speedID;
    rig.states[0]->m_NameID = ComputeCRC32OfString("Idle");
    rig.states[1]->m_NameID = ComputeCRC32OfString("Move");
    TransitionConstant* toMove = rig.AddTransition(rig.states[0]->m_TransitionConstantArray);
    toMove->m_DestinationState = 1;
    toMove->m_TransitionDuration = 0.25f;
    AddCondition(rig.arena, toMove->m_ConditionConstantArray, {ConditionConstant{3, speedID, 0.5f, 0}});
    rig.Start();
    int started = -1;
    int ended = -1;
    float previousNextWeight = 0.0f;
    for (int frame = 0; frame < 60; ++frame)
    {
        // Set before the evaluation, so frame 10 itself starts the transition rather than frame
        // 11.
        if (frame == 10)
            rig.Float(0) = 1.0f;
        // Taken before the evaluation, so the change of the current state can be pinned to the
        // frame that made it.
        const bool wasCurrentIdle = rig.memory->m_CurrentStateIndex == 0;
        rig.Evaluate(1.0f / 60.0f);
        const float w0 = rig.motionSetMixer->GetInputWeight(0);
        const float w1 = rig.motionSetMixer->GetInputWeight(1);
        if (started < 0 && rig.memory->m_InTransition)
            started = frame;
        if (wasCurrentIdle && rig.memory->m_CurrentStateIndex == 1)
            ended = frame;
        if (frame < 10)
        {
            EXPECT_FLOAT_EQ(w0, 1.0f) << frame;
            EXPECT_FLOAT_EQ(w1, 0.0f) << frame;
        }
        else if (rig.memory->m_InTransition)
        {
            // The fade shares one whole weight between the two mixers and never steps back. The
            // check is limited to frames still in transition, because the ports, and with them the
            // meaning of w0 and w1, change places afterwards.
            EXPECT_NEAR(w0 + w1, 1.0f, 1e-5f) << frame;
            EXPECT_GE(w1, previousNextWeight) << frame;
            previousNextWeight = w1;
        }
    }
    EXPECT_EQ(started, 10);
    // The transition starts in frame 10 and lasts 0.25 x 60 = 15 frames, so state 1 becomes
    // current in frame 25. The remaining frames give the port swap time to happen before the
    // checks below.
    EXPECT_EQ(ended, 25) << "a quarter of a one-second Idle is 15 frames";
    EXPECT_EQ(rig.memory->m_CurrentStateIndex, 1);
    EXPECT_EQ(rig.Port(0), rig.stateMixers[1]) << "Move's mixer moved to port 0";
    EXPECT_FLOAT_EQ(rig.motionSetMixer->GetInputWeight(0), 1.0f);
    EXPECT_FLOAT_EQ(rig.motionSetMixer->GetInputWeight(1), 0.0f);
    EXPECT_EQ(rig.Clip(1, 0)->GetStateInfo().m_Name, static_cast<int32_t>(ComputeCRC32OfString("Move")));
}

// Two layers, each owning a state machine whose Idle -> Move waits on the same trigger: both see
// it in the same frame, and the controller playable clears it after the last one ran.
TEST(StateMachineTest, EveryStateMachineOfTheFrameSeesATriggerTheControllerThenClears)
{
    BlobAllocator arena;
    // Ids follow the order of the types, so the trigger is again 101 in bool slot 0 and the plain
    // bool has slot 1.
    ValueArrayConstant* constant =
        MakeValueConstant(arena, {kValueTypeFloat, kValueTypeTrigger, kValueTypeBool});
    ValueArray* defaults = CreateValueArray(*constant, arena);
    StateMachineConstant* machines[2];
    LayerConstant* layers[2];
    for (uint32_t m = 0; m < 2; ++m)
    {
        machines[m] = NewInArena<StateMachineConstant>(arena);
        machines[m]->m_MotionSetCount = 1;
        std::vector<StateConstant*> states = FillPointerArray(arena, machines[m]->m_StateConstantArray, 2);
        states[0]->m_NameID = 1;
        states[1]->m_NameID = 2;
        TransitionConstant* toMove = FillPointerArray(arena, states[0]->m_TransitionConstantArray, 1)[0];
        toMove->m_DestinationState = 1;
        toMove->m_TransitionDuration = 0.5f;
        AddCondition(arena, toMove->m_ConditionConstantArray, {ConditionConstant{1, kSmTrigger, 0, 0}});
        // Layer m runs state machine m with its motion set 0, so both machines are evaluated in
        // one frame over the same values.
        layers[m] = CreateLayerConstant(m, 0, arena);
    }
    ControllerConstant* controller =
        CreateControllerConstantHeader(2, layers, 2, machines, constant, defaults, arena);

    AnimatorControllerServices services;
    services.context = controller;
    // The playable calls back through this for each state machine. The lambda captures nothing and
    // finds the constant through the context pointer.
    services.evaluateStateMachine = [](void* context, uint32_t index, float dt, const float* weights,
                                       uint32_t layer, ValueArray& values, StateMachineMemory& memory,
                                       StateMachineOutput& output, StateMachineWorkspace& workspace)
    {
        const auto* c = static_cast<const ControllerConstant*>(context);
        workspace.m_ValuesConstant = c->m_Values.Get();
        // The animation set, go-to request and behaviour context stay null, as these machines have
        // no trees, requests or selectors.
        StateMachineInput input;
        input.m_DeltaTime = dt;
        input.m_Values = &values;
        input.m_MotionSetWeights = weights;
        input.m_LayerIndex = static_cast<int32_t>(layer);
        EvaluateStateMachine(*c->m_StateMachineArray[index], input, output, memory, workspace);
    };
    {
        // The inner scope ends the playable's life before the controller constant it points to is
        // destroyed.
        AnimatorControllerPlayable playable;
        playable.SetServices(services);
        playable.SetControllerConstant(controller);
        ASSERT_TRUE(playable.IsInitialized());
        ControllerMemory& memory = *playable.GetMemory();
        // Written to the playable's own memory, which the evaluation reads, and not to the
        // defaults the constant was built with. The second bool slot is set too, to show that the
        // clearing picks out triggers and not the whole bool array.
        memory.m_Values->m_BoolValues[0] = true;
        memory.m_Values->m_BoolValues[1] = true;
        playable.EvaluateStateMachines(0.1f);
        for (uint32_t m = 0; m < 2; ++m)
        {
            // Machine 1 is the telling case: had machine 0 cleared the trigger when it took its
            // transition, machine 1 would have found it unset and stayed in its first state.
            EXPECT_TRUE(memory.m_StateMachineMemory[m]->m_InTransition) << m;
            EXPECT_EQ(memory.m_StateMachineMemory[m]->m_NextStateIndex, 1) << m;
        }
        EXPECT_FALSE(memory.m_Values->m_BoolValues[0]) << "the trigger is cleared after the frame";
        EXPECT_TRUE(memory.m_Values->m_BoolValues[1]) << "the bool stays";
    }
    DestroyControllerConstantHeader(controller, arena);
}
} // namespace
