/*
 * Advances a state machine by one step and writes the result into a graph of mixers, one per
 * motion set, whose inputs hold the current state, the next state and a parked playable. A step
 * first finishes the mixer swap left by a completed transition, then evaluates the current state,
 * takes a goto request or searches for a transition that passes, and finally advances the running
 * blend. What must survive between steps lives in the memory record, while the evaluator object
 * lasts for one call. State times are normalized, so 1 is one pass through the state's duration.
 * Behaviour messages sent on the way can invalidate the controller, which is why the code asks
 * after them whether it may go on.
 */
#include "Runtime/Animation/Controller/StateMachine.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimationSet.h"
#include "Runtime/Animation/Evaluation/ValueArray.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int kCurrentPort = 0;
constexpr int kNextPort = 1;
// Normally holds the pose playable. While an interrupted transition runs, Run has exchanged it
// with port 0, so the pose is the blend's source and the old current state's mixer waits here.
constexpr int kParkedPort = 2;

// A parameter counts only with the type its use expects; another type reads as missing.
const ValueConstant* FindTypedParameter(const ValueArrayConstant* constant, uint32_t id, uint32_t type)
{
    const int index = FindValueIndex(constant, id);
    if (index < 0)
        return nullptr;
    const ValueConstant& value = constant->m_ValueArray[static_cast<uint32_t>(index)];
    return value.m_Type == type ? &value : nullptr;
}

// On failure result is left untouched, so callers load it with their default first. The slot is
// checked against the values because the description and the values are separate records.
bool ReadFloatParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id,
                        float& result)
{
    const ValueConstant* value =
        values != nullptr ? FindTypedParameter(constant, id, kValueTypeFloat) : nullptr;
    if (value == nullptr || value->m_Index >= values->m_FloatValues.size())
        return false;
    result = values->m_FloatValues[value->m_Index];
    return true;
}

// Accepts the bool type alone. A trigger reads as missing here, although its value also sits in
// m_BoolValues.
bool ReadBoolParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id,
                       bool& result)
{
    const ValueConstant* value =
        values != nullptr ? FindTypedParameter(constant, id, kValueTypeBool) : nullptr;
    if (value == nullptr || value->m_Index >= values->m_BoolValues.size())
        return false;
    result = values->m_BoolValues[value->m_Index];
    return true;
}

Playable* InputAt(Playable* playable, int port)
{
    return playable != nullptr && port < playable->GetInputCount() ? playable->GetInput(port) : nullptr;
}

// Looks at every input, including the last one that carries the held pose. A state holding the
// layer's last pose therefore counts as having motion, while one with no weighted clip that writes
// defaults does not.
bool HasMotion(Playable* stateMixer)
{
    if (stateMixer == nullptr)
        return false;
    for (int j = 0; j < stateMixer->GetInputCount(); ++j)
        if (stateMixer->GetInputWeight(j) != 0.0f)
            return true;
    return false;
}

// Null for a missing input and for one of another type, so callers can loop over all inputs of a
// state mixer, the pose at the end included.
AnimationClipPlayable* ClipPlayableAt(Playable* stateMixer, int j)
{
    return dynamic_cast<AnimationClipPlayable*>(InputAt(stateMixer, j));
}

void SetPoseCapture(Playable* playable)
{
    if (auto* pose = dynamic_cast<DefaultValuesPlayable*>(playable))
        pose->SetRefill(true);
}

// A null source leaves the port unconnected, which lets the port exchanges below pass an empty
// port along.
void ConnectAt(Playable* source, Playable* mixer, int port)
{
    if (source != nullptr)
        AnimationPlayable::Connect(source, mixer, 0, port);
}

// Holds references to the caller's records for a single Run. Only m_LocalRequest and m_LastTest
// belong to the object and are gone after the call.
class StateMachineEvaluation
{
public:
    StateMachineEvaluation(const StateMachineConstant& c, const StateMachineInput& i, StateMachineOutput& o,
                           StateMachineMemory& m, StateMachineWorkspace& w)
        : C(c), I(i), O(o), M(m), W(w),
          R(i.m_GotoStateRequest != nullptr ? *i.m_GotoStateRequest : m_LocalRequest)
    {
    }

    void Run();

private:
    uint32_t MixerCount() const { return O.m_MotionSetMixers != nullptr ? O.m_MotionSetMixers->m_Count : 0; }
    Playable* Mixer(uint32_t i) const
    {
        return i < MixerCount() ? static_cast<Playable*>(O.m_MotionSetMixers->m_Mixers[i]) : nullptr;
    }
    const StateConstant* State(int32_t index) const
    {
        if (index < 0 || static_cast<uint32_t>(index) >= C.m_StateConstantArray.size())
            return nullptr;
        const OffsetPtr<StateConstant>& state = C.m_StateConstantArray[static_cast<uint32_t>(index)];
        return state.IsNull() ? nullptr : state.Get();
    }
    bool Lost() const { return IsBehaviourContextLost(I); }
    int32_t StartCode() const
    {
        return I.m_FirstEval == 1 ? kStateMachineMessageEnter : kStateMachineMessageUpdate;
    }

    void SetStateClipMessages(int32_t code, int port);
    void BindStateClips(int port);
    AnimationClip* OverriddenClip(AnimationClip* clip) const;
    float EvaluateStateMotions(const StateConstant& state, int port);
    void EvaluateState(const StateConstant& state, int port, bool dynamicStart);
    bool SearchTransitions(bool wasInTransition, const TransitionConstant* running, float previousCurrentTime,
                           float scaledDelta);
    bool EvaluateTransitionList(const BlobArray<OffsetPtr<TransitionConstant>>& list, uint32_t count,
                                float previous, float current, int32_t sourceIndex);
    void ConsumeTriggers(const BlobArray<OffsetPtr<ConditionConstant>>& conditions);
    int32_t ResolveDestination(uint32_t destination);
    void AdvanceTransition(const TransitionConstant* running, bool started, bool gotoStarted,
                           float scaledDelta);
    void CleanAfterTransition();

    const StateMachineConstant& C;
    const StateMachineInput& I;
    StateMachineOutput& O;
    StateMachineMemory& M;
    StateMachineWorkspace& W;
    // Stands in when the caller passes no request, so transitions can still hand their start
    // offset to EvaluateState through R. It is declared before R so that it is constructed by the
    // time R may bind to it.
    GotoStateRequest m_LocalRequest;
    GotoStateRequest& R;
    // Result of the transition test made last in this step. AdvanceTransition reads it to tell a
    // transition that has just passed from one already under way.
    TransitionTestResult m_LastTest;
};

// Clips without weight get the none code instead of the given one, so the weights must be set
// before an enter or exit message is spread.
void StateMachineEvaluation::SetStateClipMessages(int32_t code, int port)
{
    for (uint32_t i = 0; i < M.m_MotionSetCount; ++i)
    {
        Playable* stateMixer = InputAt(Mixer(i), port);
        if (stateMixer == nullptr)
            return;
        for (int j = 0; j < stateMixer->GetInputCount(); ++j)
            if (AnimationClipPlayable* clip = ClipPlayableAt(stateMixer, j))
                clip->GetStateData().m_MessageCode =
                    stateMixer->GetInputWeight(j) > 0.0f ? code : kStateMachineMessageNone;
    }
}

// Clips are matched by instance id and the first entry with a replacement wins. An entry without
// one is passed over, and without a match the original clip plays.
AnimationClip* StateMachineEvaluation::OverriddenClip(AnimationClip* clip) const
{
    if (clip == nullptr || I.m_ClipOverrides == nullptr)
        return clip;
    const int32_t id = clip->GetInstanceID();
    for (uint32_t k = 0; k < I.m_ClipOverrideCount; ++k)
        if (I.m_ClipOverrides[k].m_OriginalInstanceID == id && I.m_ClipOverrides[k].m_Replacement != nullptr)
            return I.m_ClipOverrides[k].m_Replacement;
    return clip;
}

// Leaves take the clip slots in node order, and the last input is left alone because it belongs to
// the pose. With leaves of clip 4, a missing clip and clip 7, slots 0 and 2 are bound and slot 1
// is cleared.
void StateMachineEvaluation::BindStateClips(int port)
{
    O.m_ClipsRebound = true;
    const StateConstant* state = State(port == kCurrentPort ? M.m_CurrentStateIndex : M.m_NextStateIndex);
    if (state == nullptr)
        return;
    for (uint32_t i = 0; i < M.m_MotionSetCount; ++i)
    {
        const BlendTreeConstant* tree = GetStateBlendTree(*state, i);
        Playable* stateMixer = InputAt(Mixer(i), port);
        if (tree == nullptr || stateMixer == nullptr)
            continue;
        const int clipSlots = stateMixer->GetInputCount() - 1;
        int slot = 0;
        for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
        {
            if (node.IsNull() || node->m_ClipID == 0xFFFFFFFF)
                continue;
            AnimationClip* clip = nullptr;
            if (I.m_AnimationSet != nullptr && node->m_ClipID < I.m_AnimationSet->m_ClipCount)
                clip = I.m_AnimationSet->m_ClipConstant[node->m_ClipID].m_Clip;
            // A leaf without a clip unbinds its slot, so that no other state's clip plays there.
            if (slot < clipSlots)
                if (AnimationClipPlayable* playable = ClipPlayableAt(stateMixer, slot))
                    playable->SetClip(OverriddenClip(clip));
            // Counts the leaf even when it had no clip, so the leaves after it keep their slots.
            ++slot;
        }
        // The mixer may have served a state with more leaves, so slots past this state's leaves
        // are cleared too.
        for (; slot < clipSlots; ++slot)
            if (AnimationClipPlayable* playable = ClipPlayableAt(stateMixer, slot))
                playable->SetClip(nullptr);
    }
}

// Weights and configures the clips of every motion set of the state and returns the blended
// duration in seconds, 0 when no tree contributes. The caller turns that duration into a time
// step.
float StateMachineEvaluation::EvaluateStateMotions(const StateConstant& state, int port)
{
    bool mirror = state.m_Mirror;
    if (state.m_MirrorParamID != 0)
        ReadBoolParameter(W.m_ValuesConstant, I.m_Values, state.m_MirrorParamID, mirror);
    float cycleOffset = state.m_CycleOffset;
    if (state.m_CycleOffsetParamID != 0)
        ReadFloatParameter(W.m_ValuesConstant, I.m_Values, state.m_CycleOffsetParamID, cycleOffset);
    // Clamped after the parameter is read, so a parameter value out of range is limited as well.
    cycleOffset = std::clamp(cycleOffset, 0.0f, 1.0f);

    const uint32_t sets = state.m_BlendTreeConstantIndexArray.size();
    float duration = 0.0f;
    for (uint32_t i = 0; i < sets; ++i)
    {
        Playable* stateMixer = InputAt(Mixer(i), port);
        // All weights are cleared first, since the tree's output may leave out a leaf that had
        // weight in the last step. This comes before the tree check, so a set without a tree ends
        // up silent.
        if (stateMixer != nullptr)
            for (int j = 0; j < stateMixer->GetInputCount(); ++j)
                stateMixer->SetInputWeight(j, 0.0f);
        const BlendTreeConstant* tree = GetStateBlendTree(state, i);
        if (tree == nullptr || i >= W.m_MotionSetCount)
            continue;
        BlendTreeInput& treeInput = *W.m_BlendTreeInputs[i];
        BlendTreeOutput& treeOutput = *W.m_BlendTreeOutputs[i];
        treeInput.m_ValuesConstant = W.m_ValuesConstant;
        treeInput.m_Values = I.m_Values;
        EvaluateBlendTree(*tree, treeInput, treeOutput, *W.m_BlendTreeWorkspaces[i], I.m_AnimationSet);
        // The leaf list ends at a clip id of -1 or at its capacity, whichever comes first.
        for (uint32_t k = 0; k < treeOutput.m_Capacity && treeOutput.m_Leaves[k].m_ClipID != -1; ++k)
        {
            const BlendTreeLeaf& leaf = treeOutput.m_Leaves[k];
            if (stateMixer == nullptr || leaf.m_ClipSlot < 0 ||
                leaf.m_ClipSlot >= stateMixer->GetInputCount())
                continue;
            stateMixer->SetInputWeight(leaf.m_ClipSlot, leaf.m_Weight);
            AnimationClipPlayable* clip = ClipPlayableAt(stateMixer, leaf.m_ClipSlot);
            if (clip == nullptr)
                continue;
            // The state's time already carries the sign of the speed parameter; the pose plays
            // forward for a negative state speed.
            clip->SetSpeed(leaf.m_TimeScale * std::fabs(state.m_Speed));
            // Mirroring in both the leaf and the state cancels out. A mirrored clip is shifted by
            // half a cycle: leaf offset 0.1 and state offset 0.2 give 0.8.
            const bool leafMirror = leaf.m_Mirror != mirror;
            clip->GetStateData().m_Mirror = leafMirror;
            clip->SetCycleOffset((leafMirror ? 0.5f : 0.0f) + leaf.m_CycleOffset + cycleOffset);
            AnimatorStateInfo& info = clip->GetStateInfo();
            info.m_Name = static_cast<int32_t>(state.m_NameID);
            info.m_Path = static_cast<int32_t>(state.m_PathID);
            info.m_FullPath = static_cast<int32_t>(state.m_FullPathID);
            info.m_Tag = static_cast<int32_t>(state.m_TagID);
            info.m_Loop = state.m_Loop ? 1 : 0;
        }
        float w = 1.0f;
        // Later sets cover earlier ones, so a set keeps what the sets after it leave over. With
        // weights 1 and 0.25, set 0 counts 0.75 and set 1 counts 0.25, so durations of 2 and 4
        // give 2.5. Sets without a tree take nothing.
        for (uint32_t j = sets; j-- > i + 1;)
            if (GetStateBlendTree(state, j) != nullptr)
                w -= (I.m_MotionSetWeights != nullptr ? I.m_MotionSetWeights[j] : 0.0f) * w;
        // Without weights the first set alone decides the duration.
        const float setWeight =
            I.m_MotionSetWeights != nullptr ? I.m_MotionSetWeights[i] : (i == 0 ? 1.0f : 0.0f);
        duration += treeOutput.m_Duration * setWeight * w;
    }
    return duration;
}

// Advances one state and gives its clips their times. The port selects which set of stored times
// in the memory is read and written, so the same code serves both the current and the next state.
void StateMachineEvaluation::EvaluateState(const StateConstant& state, int port, bool dynamicStart)
{
    const bool asNext = port == kNextPort;
    float& storedTime = asNext ? M.m_NextStatePreviousTime : M.m_CurrentStatePreviousTime;
    float& storedDuration = asNext ? M.m_NextStateDuration : M.m_CurrentStateDuration;
    float& storedModifier = asNext ? M.m_NextStateSpeedModifier : M.m_CurrentStateSpeedModifier;

    float duration = EvaluateStateMotions(state, port);
    // A state without a measurable duration runs as if it lasted one second, which also keeps the
    // divisions below defined.
    if (duration == 0.0f)
        duration = 1.0f;
    float multiplier = 1.0f;
    if (state.m_SpeedParamID != 0)
        ReadFloatParameter(W.m_ValuesConstant, I.m_Values, state.m_SpeedParamID, multiplier);
    storedModifier = multiplier;
    const float speed = std::fabs(state.m_Speed) * multiplier * I.m_TimeScale;
    // At speed 0 the duration is infinite: fixed offsets divided by it become 0 and the time
    // stands still.
    const float effectiveDuration =
        speed == 0.0f ? std::numeric_limits<float>::infinity() : duration / std::fabs(speed);
    storedDuration = effectiveDuration;
    // The step in normalized time: 0.1 seconds at speed 1 in a state of 2 seconds is 0.05. A
    // negative speed parameter makes it negative and the state runs backward.
    const float delta = I.m_DeltaTime * speed / duration;

    float t = 0.0f;
    float q = 0.0f;
    // A request with state id 0 is the start position left by EvaluateTransitionList. With a
    // normalized offset of 0.25 and 0.1 seconds of overshoot, a state of 2 seconds starts at 0.3.
    // The flag is cleared so that the position applies once.
    if (M.m_ActiveGotoState && R.m_StateID == 0)
    {
        t = R.m_FixedTimeOffset / effectiveDuration + R.m_NormalizedTime;
        q = t - delta;
        M.m_ActiveGotoState = false;
        R.m_FixedTimeOffset = 0.0f;
    }
    else if (dynamicStart)
    {
        // Run has already stored the requested normalized time, so just the fixed offset in
        // seconds is added here. It is then zeroed so that it cannot count twice.
        t = R.m_FixedTimeOffset / effectiveDuration + M.m_NextStatePreviousTime;
        q = t - delta;
        R.m_FixedTimeOffset = 0.0f;
    }
    else
    {
        q = storedTime;
        t = q + delta;
    }

    const uint32_t sets = state.m_BlendTreeConstantIndexArray.size();
    for (uint32_t i = 0; i < sets; ++i)
    {
        Playable* stateMixer = InputAt(Mixer(i), port);
        if (stateMixer == nullptr)
            continue;
        const int n = stateMixer->GetInputCount();
        bool anyWeight = false;
        if (GetStateBlendTree(state, i) != nullptr && n > 1)
        {
            // Stops before the last input, which is the pose and not a clip of the state.
            for (int j = 0; j < n - 1; ++j)
            {
                AnimationClipPlayable* clip = ClipPlayableAt(stateMixer, j);
                if (clip == nullptr || clip->GetAnimationClip() == nullptr)
                    continue;
                const float weight = stateMixer->GetInputWeight(j);
                AnimationClipStateData& data = clip->GetStateData();
                // Replaces the code only where none was given yet, and only for clips that are
                // heard in the blend.
                if ((data.m_MessageCode & kStateMachineMessageNone) != 0 && weight > 0.0f)
                    data.m_MessageCode = StartCode();
                const float length = clip->GetAnimationClip()->GetLength();
                data.m_IKOnFeet = state.m_IKOnFeet;
                data.m_ClipTime = length * t;
                data.m_PreviousClipTime = length * q;
                data.m_Memory = &M;
                data.m_FirstEval = I.m_FirstEval;
                data.m_WriteDefaults = state.m_WriteDefaultValues;
                // Both times are set in this order so that the playable ends at the new one after
                // passing through the previous one.
                clip->SetTime(data.m_PreviousClipTime);
                clip->SetTime(data.m_ClipTime);
                AnimatorStateInfo& info = clip->GetStateInfo();
                info.m_NormalizedTime = t;
                info.m_Length = effectiveDuration;
                info.m_Speed = state.m_Speed;
                info.m_SpeedMultiplier = multiplier;
                anyWeight = anyWeight || weight > 0.0f;
            }
        }
        // The pose input gets weight just when no clip has any and the state does not write
        // defaults. A set without a tree takes the same route.
        if (anyWeight || state.m_WriteDefaultValues)
        {
            stateMixer->SetInputWeight(n - 1, 0.0f);
            O.m_PoseCapture = false;
        }
        else
        {
            // Without motion the state holds the layer's last pose.
            stateMixer->SetInputWeight(n - 1, 1.0f);
            SetPoseCapture(InputAt(stateMixer, n - 1));
            O.m_PoseCapture = true;
        }
    }
    int32_t& code = asNext ? O.m_NextStateMessage : O.m_CurrentStateMessage;
    if ((code & kStateMachineMessageNone) != 0)
        code = StartCode();
    // Stored last because the previous time was read from the same field above.
    storedTime = t;
}

// Marks the trigger for reset without changing its value, so conditions tested later in this step
// still see it set. Only conditions of mode 1 on trigger parameters are marked; a bool stays as it
// is.
void StateMachineEvaluation::ConsumeTriggers(const BlobArray<OffsetPtr<ConditionConstant>>& conditions)
{
    for (const OffsetPtr<ConditionConstant>& condition : conditions)
    {
        if (condition.IsNull() || condition->m_ConditionMode != 1)
            continue;
        const ValueConstant* value =
            FindTypedParameter(W.m_ValuesConstant, condition->m_EventID, kValueTypeTrigger);
        if (value != nullptr && W.m_TriggerResetFlags != nullptr && I.m_Values != nullptr &&
            value->m_Index < I.m_Values->m_BoolValues.size())
            W.m_TriggerResetFlags[value->m_Index] = 1;
    }
}

// Follows selectors until a state index comes out. Destinations from kSelectorStateBase up name a
// selector, smaller ones a state. A selector with no transition that holds, an invalid selector or
// a chain that is too long gives state 0.
int32_t StateMachineEvaluation::ResolveDestination(uint32_t destination)
{
    // Selectors that lead back to each other without conditions would never end.
    for (uint32_t hops = 0; hops <= C.m_SelectorStateConstantArray.size(); ++hops)
    {
        if (Lost() || destination == 0xFFFFFFFF)
            return 0;
        if (destination < kSelectorStateBase)
            return static_cast<int32_t>(destination);
        const uint32_t index = destination - kSelectorStateBase;
        if (index >= C.m_SelectorStateConstantArray.size() || C.m_SelectorStateConstantArray[index].IsNull())
            return 0;
        const SelectorStateConstant& selector = *C.m_SelectorStateConstantArray[index];
        // Adds to the 1 stored by EvaluateTransitionList. A path through an exit selector and then
        // an entry selector ends with 1 | 4 | 2 = 7.
        M.m_TransitionType |= selector.m_IsEntry ? 2 : 4;
        if (I.m_BehaviourContext != nullptr && I.m_BehaviourContext->HasBuiltGraph())
        {
            I.m_BehaviourContext->SendStateMachineMessage(
                selector.m_IsEntry ? kStateMachineMessageMachineEnter : kStateMachineMessageMachineExit,
                selector.m_FullPathID, I.m_LayerIndex);
            // The message may have cost the controller its validity, so this is asked before the
            // selector is read again.
            if (Lost())
                return 0;
        }
        const SelectorTransitionConstant* taken = nullptr;
        for (const OffsetPtr<SelectorTransitionConstant>& transition : selector.m_TransitionConstantArray)
        {
            if (transition.IsNull())
                continue;
            // A selector transition without conditions holds, unlike a state transition, which
            // TestTransition rejects when it has neither conditions nor an exit time.
            bool holds = true;
            for (const OffsetPtr<ConditionConstant>& condition : transition->m_ConditionConstantArray)
                if (condition.IsNull() || !EvaluateCondition(*condition, W.m_ValuesConstant, I.m_Values))
                {
                    holds = false;
                    break;
                }
            if (holds)
            {
                taken = transition.Get();
                break;
            }
        }
        if (taken == nullptr)
            return 0;
        ConsumeTriggers(taken->m_ConditionConstantArray);
        destination = taken->m_Destination;
    }
    return 0;
}

// Takes the first transition of the list that passes, so list order is priority, and records it in
// the memory as the running one. count can shorten the list when a running transition limits what
// may interrupt it.
bool StateMachineEvaluation::EvaluateTransitionList(const BlobArray<OffsetPtr<TransitionConstant>>& list,
                                                    uint32_t count, float previous, float current,
                                                    int32_t sourceIndex)
{
    count = std::min(count, list.size());
    for (uint32_t index = 0; index < count; ++index)
    {
        if (list[index].IsNull())
            continue;
        const TransitionConstant& t = *list[index];
        m_LastTest = TestTransition(t, previous, current, W.m_ValuesConstant, I.m_Values);
        if (!m_LastTest.m_Passes)
            continue;
        // Compares the destination as stored, before selectors are followed. The test result is
        // withdrawn because AdvanceTransition would otherwise take the step for the start of a
        // transition.
        if (!t.m_CanTransitionToSelf && !M.m_InTransition &&
            t.m_DestinationState == static_cast<uint32_t>(M.m_CurrentStateIndex))
        {
            m_LastTest.m_Passes = false;
            continue;
        }
        ConsumeTriggers(t.m_ConditionConstantArray);
        M.m_InTransition = true;
        M.m_TransitionType = 1;
        M.m_NextStateIndex = ResolveDestination(t.m_DestinationState);
        if (Lost())
            return false;
        M.m_TransitionIndex = static_cast<int32_t>(index);
        M.m_TransitionSourceStateIndex = sourceIndex;
        M.m_TransitionDuration = t.m_TransitionDuration;
        M.m_TransitionTime = 0.0f;
        M.m_TransitionOffset = t.m_TransitionOffset;
        M.m_TransitionStartTime = t.m_HasExitTime ? t.m_ExitTime : current;
        // Hands the next state's start to EvaluateState through the request, with id 0 marking it
        // as such.
        M.m_ActiveGotoState = true;
        M.m_FixedTransition = t.m_HasFixedDuration;
        R.m_StateID = 0;
        R.m_NormalizedTime = t.m_TransitionOffset;
        // Turns the overshoot into seconds: passing an exit time of 0.75 at 0.8 in a state of 2
        // seconds carries over 0.1 seconds. An infinite duration is excluded because 0 times
        // infinity is not a number.
        R.m_FixedTimeOffset = std::isfinite(M.m_CurrentStateDuration)
                                  ? m_LastTest.m_Overshoot * M.m_CurrentStateDuration
                                  : 0.0f;
        O.m_NextStateMessage = kStateMachineMessageEnter;
        return true;
    }
    return false;
}

// Searches the any-state list first, then those of the current and next state as the running
// transition's interruption source allows. previousCurrentTime is passed in because EvaluateState
// has already moved the stored time on.
bool StateMachineEvaluation::SearchTransitions(bool wasInTransition, const TransitionConstant* running,
                                               float previousCurrentTime, float scaledDelta)
{
    const int32_t source = running != nullptr ? running->m_InterruptionSource : 0;
    uint32_t lists = 2;
    // Sources 1 and 2 add one state list to the any-state list, 3 and 4 add both. With any other
    // source nothing is searched and the running transition cannot be interrupted.
    if (running != nullptr)
        lists = (source == 1 || source == 2) ? 2 : (source == 3 || source == 4) ? 3 : 0;
    // Where the running transition came from: 0 for any-state, 1 for the current state, 2 for
    // another state.
    const int r = M.m_TransitionSourceStateIndex == -1                      ? 0
                  : M.m_TransitionSourceStateIndex == M.m_CurrentStateIndex ? 1
                                                                            : 2;
    // Position in the search order of the list that owns the running transition. -1 means no
    // limit, since it becomes the largest unsigned number in the comparison below.
    int32_t cutoff = 0;
    if (running != nullptr && r != 0)
    {
        switch (source)
        {
        case 1:
            cutoff = r == 1 ? 1 : -1;
            break;
        case 2:
            cutoff = r == 2 ? 1 : -1;
            break;
        case 3:
            cutoff = r == 1 ? 1 : 2;
            break;
        case 4:
            cutoff = r == 2 ? 1 : 2;
            break;
        default:
            cutoff = -1;
            break;
        }
    }

    const StateConstant* currentState = State(M.m_CurrentStateIndex);
    const StateConstant* nextState = State(M.m_NextStateIndex);
    bool started = false;
    for (uint32_t i = 0; i < lists && !started; ++i)
    {
        // Which list sits at position i: 0 any-state, then the current's or the next's.
        bool nextList = false;
        if (i >= 1 && running != nullptr)
            nextList = source == 2 || (source == 3 && i == 2) || (source == 4 && i == 1);
        // Source 3 visits the current state's list before the next state's, source 4 the other way
        // round.
        const StateConstant* owner = i == 0 ? nullptr : nextList ? nextState : currentState;
        if (i != 0 && owner == nullptr)
            continue;
        const BlobArray<OffsetPtr<TransitionConstant>>& list =
            i == 0 ? C.m_AnyStateTransitionConstantArray : owner->m_TransitionConstantArray;
        uint32_t count = list.size();
        if (wasInTransition && running != nullptr && running->m_OrderedInterruption)
        {
            // Under ordered interruption, lists behind the running transition's own are dropped,
            // and its own list is cut before it. If any-state transition 2 is running, only
            // any-state transitions 0 and 1 may interrupt.
            if (static_cast<uint32_t>(cutoff) < i)
                count = 0;
            else if (static_cast<uint32_t>(cutoff) == i && r != 2)
                count = std::min(count, static_cast<uint32_t>(std::max(M.m_TransitionIndex, 0)));
        }
        float current = M.m_CurrentStatePreviousTime;
        float previous = previousCurrentTime;
        if (nextList)
        {
            current = M.m_NextStatePreviousTime;
            // The next state has not been advanced in this step yet, so its stored time ends the
            // interval and the start is worked back from it.
            previous = current - scaledDelta / M.m_NextStateDuration;
        }
        const int32_t sourceIndex = i == 0 ? -1 : nextList ? M.m_NextStateIndex : M.m_CurrentStateIndex;
        started = EvaluateTransitionList(list, count, previous, current, sourceIndex);
        if (Lost())
            return false;
        O.m_Interrupted = started && wasInTransition;
    }
    return started;
}

// Moves the blend on, evaluates the next state, sets the mixer weights and, when the blend is
// complete, makes the next state the current one.
void StateMachineEvaluation::AdvanceTransition(const TransitionConstant* running, bool started,
                                               bool gotoStarted, float scaledDelta)
{
    const StateConstant* next = State(M.m_NextStateIndex);
    if (started || M.m_ResetPlayableGraph)
        BindStateClips(kNextPort);
    const bool fixed = M.m_FixedTransition || (running != nullptr && running->m_HasFixedDuration);
    // A fixed transition is measured in seconds, any other in passes of the current state. With a
    // step of 0.1 seconds and a duration of 0.25, the fixed one advances 0.4, while the other in a
    // state of 2 seconds advances 0.05 / 0.25 = 0.2.
    const float unit = fixed ? 1.0f : (M.m_CurrentStateDuration == 0.0f ? 1.0f : M.m_CurrentStateDuration);
    // A transition that passed in this step advances by its overshoot alone, as the rest of the
    // step lies before its start.
    const float increment = m_LastTest.m_Passes ? 0.0f : scaledDelta / unit;
    const float scale = fixed && std::isfinite(M.m_CurrentStateDuration) ? M.m_CurrentStateDuration : 1.0f;
    // A duration of 0 completes the transition in the same step, without a division by zero.
    const float step = M.m_TransitionDuration == 0.0f
                           ? 1.0f
                           : (scale * m_LastTest.m_Overshoot + increment) / M.m_TransitionDuration;
    M.m_TransitionTime += step;
    const float w = std::clamp(M.m_TransitionTime, 0.0f, 1.0f);
    if (next != nullptr)
    {
        EvaluateState(*next, kNextPort, M.m_InDynamicTransition && gotoStarted);
        O.m_IKOnFeet = O.m_IKOnFeet || next->m_IKOnFeet;
    }
    // Comes after EvaluateState because that sets the weights deciding which clips receive the
    // enter message.
    if (started)
        SetStateClipMessages(kStateMachineMessageEnter, kNextPort);

    float* autoWeights = M.m_MotionSetAutoWeightArray.IsNull() ? nullptr : M.m_MotionSetAutoWeightArray.Get();
    for (uint32_t i = 0; i < MixerCount(); ++i)
    {
        Playable* mixer = Mixer(i);
        if (mixer == nullptr)
            continue; // a motion set no layer uses has no mixer
        const bool cur = HasMotion(InputAt(mixer, kCurrentPort));
        const bool nxt = HasMotion(InputAt(mixer, kNextPort));
        float current = 1.0f - w;
        float nextWeight = w;
        float autoWeight = -1.0f;
        // When just one side has motion, it plays at full weight and the fade moves to the set's
        // auto weight. At w = 0.3, a next state alone gives mixer weights 0 and 1 with auto weight
        // 0.3; a current state alone gives 1 and 0 with 0.7. In an interrupted transition the
        // source is the captured pose, so only the next side is tested.
        if (M.m_InInterruptedTransition ? !nxt : (cur != nxt))
        {
            current = nxt ? 0.0f : 1.0f;
            nextWeight = nxt ? 1.0f : 0.0f;
            autoWeight = nxt ? w : 1.0f - w;
        }
        mixer->SetInputWeight(kCurrentPort, current);
        mixer->SetInputWeight(kNextPort, nextWeight);
        if (autoWeight >= 0.0f && autoWeights != nullptr && i < M.m_MotionSetCount)
            autoWeights[i] = autoWeight;
    }

    if (M.m_TransitionTime >= 1.0f)
    {
        // The exit fields are filled before the current state's fields are overwritten by those of
        // the next state.
        M.m_ExitStateDuration = M.m_CurrentStateDuration;
        M.m_ExitStateIndex = M.m_CurrentStateIndex;
        O.m_CurrentStateMessage = kStateMachineMessageExit;
        // The ports have not been exchanged yet, so the current port still holds the state being
        // left.
        SetStateClipMessages(kStateMachineMessageExit, kCurrentPort);
        M.m_CurrentStatePreviousTime = M.m_NextStatePreviousTime;
        M.m_CurrentStateDuration = M.m_NextStateDuration;
        M.m_CurrentStateSpeedModifier = M.m_NextStateSpeedModifier;
        M.m_TransitionTime = 0.0f;
        M.m_TransitionSourceStateIndex = -1;
        M.m_TransitionIndex = -1;
        M.m_TransitionOffset = 0.0f;
        M.m_InTransition = false;
        M.m_InDynamicTransition = false;
        M.m_CurrentStateIndex = M.m_NextStateIndex;
        // The state mixers swap at the start of the next evaluation.
        M.m_CleanAfterTransition = true;
    }
}

// Brings the finished transition's next state to the current port. Every port involved is
// disconnected before any is connected again, so no playable is joined to a port still in use.
void StateMachineEvaluation::CleanAfterTransition()
{
    for (uint32_t i = 0; i < MixerCount(); ++i)
    {
        Playable* mixer = Mixer(i);
        if (mixer == nullptr || mixer->GetInputCount() < 3)
            continue;
        Playable* port0 = InputAt(mixer, kCurrentPort);
        Playable* port1 = InputAt(mixer, kNextPort);
        if (!M.m_InInterruptedTransition)
        {
            AnimationPlayable::Disconnect(mixer, kCurrentPort);
            AnimationPlayable::Disconnect(mixer, kNextPort);
            ConnectAt(port1, mixer, kCurrentPort);
            ConnectAt(port0, mixer, kNextPort);
            // The mixer of the state that was left becomes the spare next one, with its clips
            // unbound and silent. The pose input at the end is not touched.
            if (port0 != nullptr)
                for (int j = 0; j + 1 < port0->GetInputCount(); ++j)
                {
                    port0->SetInputWeight(j, 0.0f);
                    if (AnimationClipPlayable* clip = ClipPlayableAt(port0, j))
                        clip->SetClip(nullptr);
                }
        }
        else
        {
            // After an interruption the three playables rotate: the next state becomes current,
            // the parked state mixer becomes the spare next one, and the pose returns to the
            // parked port.
            Playable* parked = InputAt(mixer, kParkedPort);
            AnimationPlayable::Disconnect(mixer, kCurrentPort);
            AnimationPlayable::Disconnect(mixer, kNextPort);
            AnimationPlayable::Disconnect(mixer, kParkedPort);
            ConnectAt(port1, mixer, kCurrentPort);
            ConnectAt(parked, mixer, kNextPort);
            ConnectAt(port0, mixer, kParkedPort);
        }
        mixer->SetInputWeight(kNextPort, 0.0f);
        mixer->SetInputWeight(kParkedPort, 0.0f);
    }
    M.m_CleanAfterTransition = false;
    // Cleared after the loop, since the flag chooses the branch for every mixer.
    M.m_InInterruptedTransition = false;
}

// Performs one step. The order matters: ports are put right before clips are bound, the current
// state is evaluated before transitions test its new time, and the blend advances last with
// whatever was started.
void StateMachineEvaluation::Run()
{
    O.m_Interrupted = false;
    O.m_ClipsRebound = false;
    float* autoWeights = M.m_MotionSetAutoWeightArray.IsNull() ? nullptr : M.m_MotionSetAutoWeightArray.Get();
    // A machine without states has nothing to play, so its motion sets get auto weight 0.
    if (C.m_StateConstantArray.size() == 0)
    {
        if (autoWeights != nullptr)
            std::fill(autoWeights, autoWeights + M.m_MotionSetCount, 0.0f);
        return;
    }
    O.m_CurrentStateMessage = kStateMachineMessageNone;
    O.m_NextStateMessage = kStateMachineMessageNone;
    // Codes of the last step are cleared on both ports first; EvaluateState fills in a code only
    // where it finds none.
    SetStateClipMessages(kStateMachineMessageNone, kCurrentPort);
    SetStateClipMessages(kStateMachineMessageNone, kNextPort);
    const float scaledDelta = I.m_DeltaTime * I.m_TimeScale;
    if (M.m_CleanAfterTransition)
        CleanAfterTransition();
    // The clips are bound again when the first mixer shows no motion for the current state or the
    // graph was reset. In an interrupted transition the port holds the pose, so missing motion is
    // not a reason there.
    if ((!M.m_InInterruptedTransition && !HasMotion(InputAt(Mixer(0), kCurrentPort))) ||
        M.m_ResetPlayableGraph)
        BindStateClips(kCurrentPort);
    for (uint32_t i = 0; i < MixerCount(); ++i)
    {
        if (Playable* mixer = Mixer(i))
        {
            // The plain case of a current state at full weight; AdvanceTransition replaces both
            // weights while a transition runs.
            mixer->SetInputWeight(kCurrentPort, 1.0f);
            mixer->SetInputWeight(kNextPort, 0.0f);
        }
    }
    // Kept from before EvaluateState advances it, because the exit time tests need both ends of
    // the interval.
    const float previousCurrentTime = M.m_CurrentStatePreviousTime;
    // In an interrupted transition the captured pose stands in for the current state, whose time
    // is not moved on.
    if (!M.m_InInterruptedTransition)
        if (const StateConstant* current = State(M.m_CurrentStateIndex))
            EvaluateState(*current, kCurrentPort, false);
    for (uint32_t i = 0; i < M.m_MotionSetCount && autoWeights != nullptr; ++i)
        autoWeights[i] =
            (M.m_InInterruptedTransition || HasMotion(InputAt(Mixer(i), kCurrentPort))) ? 1.0f : 0.0f;

    // Read before a request or the search can set the flag, so that starting over a running
    // transition can be told from a plain start.
    const bool wasInTransition = M.m_InTransition;
    bool gotoStarted = false;
    if (M.m_ActiveGotoState)
    {
        const int32_t s = FindStateIndex(C, R.m_StateID);
        // If no state has the requested id nothing changes here, and the active flag is left as it
        // is.
        if (s >= 0)
        {
            M.m_NextStateIndex = s;
            // An index of -1 makes GetActiveTransition give null, since no stored transition
            // stands behind a requested one.
            M.m_TransitionIndex = -1;
            M.m_TransitionSourceStateIndex = -1;
            M.m_ActiveGotoState = false;
            M.m_InTransition = true;
            M.m_InDynamicTransition = true;
            gotoStarted = true;
            M.m_TransitionDuration = R.m_TransitionDuration;
            M.m_TransitionOffset = R.m_NormalizedTime;
            M.m_TransitionTime = R.m_TransitionTime;
            M.m_TransitionStartTime = M.m_CurrentStatePreviousTime;
            M.m_FixedTransition = R.m_Fixed;
            M.m_NextStatePreviousTime = R.m_NormalizedTime + R.m_TransitionTime;
            O.m_Interrupted = wasInTransition;
            O.m_NextStateMessage = kStateMachineMessageEnter;
        }
    }

    // Fetched before the search, which overwrites the transition's index and source in the memory
    // when it starts another.
    const TransitionConstant* running = GetActiveTransition(C, M);
    bool searchStarted = false;
    // Transitions started by a request are not searched for interruptions until they finish.
    if (!M.m_InDynamicTransition && !gotoStarted)
    {
        searchStarted = SearchTransitions(wasInTransition, running, previousCurrentTime, scaledDelta);
        if (Lost())
            return;
    }

    if (O.m_Interrupted)
    {
        // Only the first interruption exchanges the ports. A further one finds the pose already at
        // the current port and just captures it anew below.
        if (!M.m_InInterruptedTransition)
        {
            for (uint32_t i = 0; i < MixerCount(); ++i)
            {
                Playable* mixer = Mixer(i);
                if (mixer == nullptr || mixer->GetInputCount() < 3)
                    continue;
                Playable* stateMixer = InputAt(mixer, kCurrentPort);
                Playable* pose = InputAt(mixer, kParkedPort);
                AnimationPlayable::Disconnect(mixer, kCurrentPort);
                AnimationPlayable::Disconnect(mixer, kParkedPort);
                ConnectAt(pose, mixer, kCurrentPort);
                ConnectAt(stateMixer, mixer, kParkedPort);
            }
            M.m_InInterruptedTransition = true;
        }
        // The blend of the interrupted transition is frozen and becomes the new one's source.
        for (uint32_t i = 0; i < MixerCount(); ++i)
            SetPoseCapture(InputAt(Mixer(i), kCurrentPort));
    }

    if (M.m_InTransition)
        AdvanceTransition(running, searchStarted || gotoStarted, gotoStarted, scaledDelta);
}
} // namespace

// Tests whether the step from time p to time c starts the transition. An exit time must be crossed
// and all conditions must hold; with neither an exit time nor conditions it does not pass.
TransitionTestResult TestTransition(const TransitionConstant& t, float p, float c,
                                    const ValueArrayConstant* valuesConstant, const ValueArray* values)
{
    TransitionTestResult result;
    result.m_Passes = t.m_ConditionConstantArray.size() != 0;
    if (t.m_HasExitTime)
    {
        const float e = t.m_ExitTime;
        result.m_Passes = false;
        if (e > 1.0f)
        {
            // The start of the interval is open and its end closed, so an exit time met exactly at
            // the end of one step does not pass again in the next. Time running backward crosses
            // nothing.
            if (p < e && e <= c)
            {
                result.m_Passes = true;
                result.m_Overshoot = c - e;
            }
        }
        else
        {
            // Below 1 the exit time is crossed once per loop, also across the loop boundary.
            const float ip = std::trunc(p);
            const float ic = std::trunc(c);
            // Measures within the loop in which the step began: from 2.85 to 2.95 an exit time of
            // 0.9 is crossed with an overshoot of 0.05.
            if (p - ip < e && e <= c - ip)
            {
                result.m_Passes = true;
                result.m_Overshoot = c - ip - e;
            }
            else if (ip != ic && p - ic < e && e <= c - ic)
            {
                result.m_Passes = true;
                result.m_Overshoot = c - ic - e;
            }
        }
    }
    if (result.m_Passes)
        for (const OffsetPtr<ConditionConstant>& condition : t.m_ConditionConstantArray)
            if (condition.IsNull() || !EvaluateCondition(*condition, valuesConstant, values))
            {
                result.m_Passes = false;
                break;
            }
    return result;
}

// Mode 1 asks for true, 2 for false, 3 for greater, 4 for less, 6 for equal and 7 for not equal. A
// mode that does not fit the parameter's type, an unknown parameter or a slot past the values
// gives false.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* valuesConstant,
                       const ValueArray* values)
{
    const uint32_t mode = condition.m_ConditionMode;
    if (values == nullptr || !(mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 6 || mode == 7))
        return false;
    const int index = FindValueIndex(valuesConstant, condition.m_EventID);
    if (index < 0)
        return false;
    const ValueConstant& value = valuesConstant->m_ValueArray[static_cast<uint32_t>(index)];
    const float threshold = condition.m_EventThreshold;
    switch (value.m_Type)
    {
    case kValueTypeBool:
    case kValueTypeTrigger:
        if (value.m_Index >= values->m_BoolValues.size())
            return false;
        return (mode == 1 && values->m_BoolValues[value.m_Index]) ||
               (mode == 2 && !values->m_BoolValues[value.m_Index]);
    case kValueTypeInt:
    {
        if (value.m_Index >= values->m_IntValues.size())
            return false;
        // Compared as float, which is exact up to 16777216 in size; 16777217 compares as 16777216.
        const float v = static_cast<float>(values->m_IntValues[value.m_Index]);
        return (mode == 6 && v == threshold) || (mode == 7 && v != threshold) ||
               (mode == 3 && v > threshold) || (mode == 4 && v < threshold);
    }
    case kValueTypeFloat:
    {
        if (value.m_Index >= values->m_FloatValues.size())
            return false;
        const float v = values->m_FloatValues[value.m_Index];
        return (mode == 3 && v > threshold) || (mode == 4 && v < threshold);
    }
    default:
        return false;
    }
}

void EvaluateStateMachine(const StateMachineConstant& stateMachine, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory,
                          StateMachineWorkspace& workspace)
{
    StateMachineEvaluation(stateMachine, input, output, memory, workspace).Run();
}

// Returns the first state in array order that matches by any of its three ids, or -1. A short name
// on an early state therefore wins over a full path on a later one.
int32_t FindStateIndex(const StateMachineConstant& stateMachine, uint32_t id)
{
    for (uint32_t i = 0; i < stateMachine.m_StateConstantArray.size(); ++i)
    {
        const OffsetPtr<StateConstant>& state = stateMachine.m_StateConstantArray[i];
        if (!state.IsNull() && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Finds the running transition from the stored source and index: source -1 means the any-state
// list, otherwise the list of that state. Null when no index is stored or when it no longer fits
// the lists.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& stateMachine,
                                              const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const BlobArray<OffsetPtr<TransitionConstant>>* list = &stateMachine.m_AnyStateTransitionConstantArray;
    if (memory.m_TransitionSourceStateIndex != -1)
    {
        const int32_t source = memory.m_TransitionSourceStateIndex;
        if (source < 0 || static_cast<uint32_t>(source) >= stateMachine.m_StateConstantArray.size() ||
            stateMachine.m_StateConstantArray[static_cast<uint32_t>(source)].IsNull())
            return nullptr;
        list = &stateMachine.m_StateConstantArray[static_cast<uint32_t>(source)]->m_TransitionConstantArray;
    }
    const uint32_t index = static_cast<uint32_t>(memory.m_TransitionIndex);
    return index < list->size() && !(*list)[index].IsNull() ? (*list)[index].Get() : nullptr;
}

// The motion set selects an entry of the index array, which in turn selects the tree. A negative
// or out-of-range index means the state has no motion in that set.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSetIndex)
{
    if (motionSetIndex >= state.m_BlendTreeConstantIndexArray.size())
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSetIndex];
    if (index < 0 || static_cast<uint32_t>(index) >= state.m_BlendTreeConstantArray.size())
        return nullptr;
    const OffsetPtr<BlendTreeConstant>& tree = state.m_BlendTreeConstantArray[static_cast<uint32_t>(index)];
    return tree.IsNull() ? nullptr : tree.Get();
}

// Without a behaviour context there is nothing to lose, so evaluation goes on.
bool IsBehaviourContextLost(const StateMachineInput& input)
{
    return input.m_BehaviourContext != nullptr && !input.m_BehaviourContext->IsControllerValid();
}
