/*
 * Plays one animation clip as a playable. PrepareFrame or SetTime moves the time and keeps the one
 * before it, BindToAnimationSet finds the clip's entry in the animation set and creates the memory
 * for sampling, and Evaluate turns the two times into values, motion and human pose.
 * CollectAnimationEvents reports the same span of time so that events inside it can fire. The
 * muscle clip, set entry and clip memory are bound and released together; until they are bound,
 * Evaluate has only defaults to give.
 */
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

AnimationClipPlayable::AnimationClipPlayable()
{
    SetCapabilityFlags(1); // inputs may not be changed
}

AnimationClipPlayable::~AnimationClipPlayable()
{
    // The clip memory belongs to m_Allocator, so it is given back here, while the members still
    // exist.
    ReleaseBoundClip();
}

ScriptingClassPtr AnimationClipPlayable::GetKindScriptClass(const AnimationScriptingClasses& classes) const
{
    return classes.animationClipPlayable;
}

// Leaves an existing binding in place; the next BindToAnimationSet sees that the muscle clip
// differs and replaces it. A null clip gives duration 0.
void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    BumpPlayableContentGeneration();
    m_Clip = clip;
    // Named with its base class because the override below ignores the value and only warns.
    Playable::SetDuration(clip != nullptr ? clip->GetLength() : 0.0);
}

void AnimationClipPlayable::SetDuration(double)
{
    WarningString("Cannot set duration on AnimationClipPlayable, the duration is inherited from its AnimationClip");
}

// The old time becomes the previous one, so a jump counts as played: from 0.2, SetTime(1.0) spans
// 0.2 to 1.0 for events and motion. A second SetTime(1.0) closes the span to nothing.
void AnimationClipPlayable::SetTime(double time)
{
    m_PreviousTime = m_Time;
    m_Time = static_cast<float>(time);
}

void AnimationClipPlayable::PrepareFrame(const FrameData& frame, Playable*)
{
    // The frame counter makes a second call in the same frame do nothing, so the time is not
    // advanced twice when the playable is reached more than once.
    if (GetPlayState() == 0 || frame.frameCounter == m_LastPreparedFrame)
        return;
    // The difference is taken in double and narrowed afterwards, which keeps small steps exact at
    // large times. From m_Time 1.0, a frame from 2.0 to 2.5 at speed 2 gives 2.0.
    const double step = frame.time - frame.previousTime;
    m_PreviousTime = m_Time;
    m_Time = m_Time + static_cast<float>(step) * m_Speed;
    m_LastPreparedFrame = frame.frameCounter;
    SetEventFlags(kAnimationEventFlagOutsideStateMachine);
    // This bit tells CollectAnimationEvents that frames move the clip, not a state machine.
    if (step != 0.0)
        m_StateData.m_MessageCode = kAnimationEventFlagOutsideStateMachine;
    // m_StartState is 0 until the time first steps, 1 for that frame and 2 from the next prepared
    // frame on: steps of 0, 0.02 and 0.02 give 0, 1, 2. Testing for 1 first keeps a frame from
    // passing through both changes.
    if (m_StartState == 1)
        m_StartState = 2;
    else if (m_StartState == 0 && step != 0.0)
    {
        SetEventFlags(kAnimationEventFlagFirstFrame);
        m_StartState = 1;
    }
}

// Clears the three pointers together, as Evaluate uses them together. m_Bound is left to the
// caller.
void AnimationClipPlayable::ReleaseBoundClip()
{
    DestroyClipMemory(m_ClipMemory, m_Allocator);
    m_ClipMemory = nullptr;
    m_BoundConstant = nullptr;
    m_BoundEntry = nullptr;
}

void AnimationClipPlayable::OnDestroy()
{
    if (m_Bound != 0)
        ReleaseBoundClip();
    AnimationPlayable::OnDestroy();
}

void AnimationClipPlayable::ReleaseBindings()
{
    OnDestroy();
}

void AnimationClipPlayable::BindToAnimationSet(const PlayableEvaluationConstant& constant)
{
    const ClipMuscleConstant* muscle = m_Clip != nullptr ? m_Clip->GetMuscleClip() : nullptr;
    // Also true when the clip is now null or has lost its muscle clip, so the memory of the old
    // one is not kept.
    if (m_BoundConstant != nullptr && muscle != m_BoundConstant)
    {
        ReleaseBoundClip();
        m_Bound = 0;
    }
    // A playable bound while it had no clip binds the clip a state gave it since.
    if ((m_Bound == 0 || m_BoundConstant == nullptr) && m_Clip != nullptr && muscle != nullptr && !muscle->m_Clip.IsNull() &&
        constant.m_AnimationSet != nullptr)
    {
        const AnimationSet& set = *constant.m_AnimationSet;
        // The first entry for the clip wins. m_BoundEntry points into the set, so the set must
        // live as long as the binding. Without a match the pointers stay null and the next call
        // searches again.
        for (uint32_t i = 0; i < set.m_ClipCount; ++i)
        {
            if (set.m_ClipConstant[i].m_Clip != m_Clip)
                continue;
            m_BoundEntry = &set.m_ClipConstant[i];
            m_BoundConstant = muscle;
            m_ClipMemory = CreateClipMemory(*muscle->m_Clip, m_Allocator);
            break;
        }
    }
    AnimationPlayable::BindToAnimationSet(constant);
}

// Adds its own clip ahead of whatever the base class collects; a clip already in the list is added
// again.
void AnimationClipPlayable::CollectAnimationClips(std::vector<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

void AnimationClipPlayable::CollectAnimationEvents(float weight, std::vector<AnimationClipEventRecord>& events)
{
    // A state machine's clip is moved by its state, never by frames: the state's message code
    // (bit 1 the state starts, bit 2 it ends) stands for the frame's event flags.
    const bool stateMachine = (m_StateData.m_MessageCode & kAnimationEventFlagOutsideStateMachine) == 0;
    const uint32_t flags = stateMachine ? static_cast<uint32_t>(m_StateData.m_MessageCode) : m_EventFlags;
    // A frame-driven clip is silent until its time has stepped once. A weight of 0 also silences
    // it, except on the first frame or with the clip end flag, so those events are not lost while
    // blended out.
    const bool fires = (m_StartState != 0 || stateMachine) && m_Clip != nullptr && m_BoundConstant != nullptr &&
                       !m_Clip->m_Events.empty() &&
                       (weight > 0.0f || (flags & (kAnimationEventFlagFirstFrame | kAnimationEventFlagToClipEnd)) != 0);
    if (fires)
    {
        AnimationClipEventRecord record;
        record.m_Clip = m_Clip;
        record.m_StateInfo = m_StateInfo;
        record.m_ClipInfo = {static_cast<int32_t>(m_Clip->GetInstanceID()), weight};
        const float length = m_Clip->GetLength();
        // A clip of length 0 divides by 1 instead, which avoids infinity or NaN. Otherwise a time
        // of 3.0 in a clip of length 2.0 gives 1.5.
        const float divisor = length != 0.0f ? length : 1.0f;
        const ClipMuscleConstant& c = *m_BoundConstant;
        const float offset = c.m_CycleOffset + m_CycleOffset;
        float n = 0.0f;
        record.m_Time = ComputeClipTime(m_Time / divisor, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime, m_TimeFactor,
                                        m_Time < 0.0f, n, record.m_Cycle);
        record.m_PreviousTime = ComputeClipTime(m_PreviousTime / divisor, c.m_StartTime, c.m_StopTime, offset,
                                                c.m_LoopTime, m_TimeFactor, m_PreviousTime < 0.0f, n, record.m_PreviousCycle);
        // The sign bit is tested rather than a comparison with 0, so a product of -0.0 counts as
        // backwards too.
        const bool forwards = !std::signbit(m_StateInfo.m_SpeedMultiplier * m_TimeFactor);
        // For a clip of length 2 going from 1.9 to 0.1 with the cycle up by 1, the end becomes
        // 2.1, and the span 1.9 to 2.1 holds the loop point. Played backwards from 0.1 to 1.9 with
        // the cycle down by 1, it becomes -0.1.
        const float cycles = record.m_Cycle - record.m_PreviousCycle;
        // A step across the loop point continues past the stop time, so events behind it fire.
        if ((cycles > 0.0f && forwards) || (cycles < 0.0f && !forwards))
            record.m_Time += cycles * length;
        if ((flags & kAnimationEventFlagFirstFrame) != 0)
            record.m_PreviousTime += forwards ? -1e-6f : 1e-6f; // an event at the very start fires
        events.push_back(record);
    }
    AnimationPlayable::CollectAnimationEvents(weight, events);
}

// Fills the output in a fixed order: samples, values and mask, motion, human pose, then the
// additive subtraction, as the later steps read what the earlier ones wrote.
void AnimationClipPlayable::Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                                     EvaluationOutput& output)
{
    output.m_Flags |= m_ApplyFootIK;
    const ValueArray* stateDefaults = EffectiveDefaults(input, state);
    // Nothing can be sampled without a binding. The output is reset and, when undriven values are
    // wanted, filled with the defaults under a full mask.
    if (m_BoundConstant == nullptr || m_BoundEntry == nullptr || m_ClipMemory == nullptr)
    {
        ResetAnimationOutput(input, output);
        if (m_UndrivenValuesAbsent == 0 && stateDefaults != nullptr)
        {
            ValueArrayMaskFill(*output.m_Mask, true);
            ValueArrayCopy(*stateDefaults, *output.m_Values);
        }
        return;
    }
    const ClipMuscleConstant& c = *m_BoundConstant;
    const Clip& clip = *c.m_Clip;
    const float length = m_Clip != nullptr ? m_Clip->GetLength() : 0.0f;
    ClipTimeInput time;
    // A clip of length 0 is sampled at normalized time 0, whatever m_Time says.
    time.m_NormalizedTime = length != 0.0f ? m_Time / length : 0.0f;
    time.m_PreviousNormalizedTime = length != 0.0f ? m_PreviousTime / length : 0.0f;
    time.m_PlaybackSpeed = m_TimeFactor;
    time.m_MirrorFlag = m_StateData.m_Mirror;
    time.m_ExtraCycleOffset = m_CycleOffset;
    time.m_RelativeToStart = m_RemoveStartOffset != 0;
    const float offset = c.m_CycleOffset + m_CycleOffset;
    const bool negative = time.m_NormalizedTime < 0.0f;
    float normalized = 0.0f, cycle = 0.0f;
    LabelAllocator& temp = AnimationTempAllocator();
    // The samples live only through this evaluation: on the stack when they are small.
    constexpr uint32_t kStackCurves = 256;
    const uint32_t curveCount = GetClipCurveCount(clip);
    float stackSample[kStackCurves];
    float stackPrevious[kStackCurves];
    // 256 curves still fit the stack arrays; 257 take both buffers from the temporary allocator.
    const bool large = curveCount > kStackCurves;
    ClipOutput* heapSample = large ? CreateClipOutput(clip, temp) : nullptr;
    ClipOutput* heapPrevious = nullptr;
    float* sample = large ? heapSample->m_Values : stackSample;
    float* previous = nullptr;
    // The human pose needs the motion output as well, so the previous sample is also taken when
    // only the pose is asked for.
    const bool motion = (input.m_RootMotion || input.m_HumanPose) && output.m_MotionOutput != nullptr;
    if (motion)
    {
        // The previous sample first: the streamed cache reads forward.
        heapPrevious = large ? CreateClipOutput(clip, temp) : nullptr;
        previous = large ? heapPrevious->m_Values : stackPrevious;
        const float previousTime = ComputeClipTime(time.m_PreviousNormalizedTime, c.m_StartTime, c.m_StopTime, offset,
                                                   c.m_LoopTime, m_TimeFactor, negative, normalized, cycle);
        EvaluateClip(clip, *m_ClipMemory, previousTime, previous);
    }
    const float clipTime = ComputeClipTime(time.m_NormalizedTime, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime,
                                           m_TimeFactor, negative, normalized, cycle);
    EvaluateClip(clip, *m_ClipMemory, clipTime, sample);

    // The set counts the curves its bindings and the clip's muscle indices name, which file data
    // may set past the curves the clip holds: only the sampled ones are read.
    AnimationSet::Clip binding = *m_BoundEntry;
    // Changed in a copy, since the entry itself belongs to the set. If the entry names 12 curves
    // and the clip holds 10, 10 are read.
    binding.m_CurveCountToEvaluate = std::min(binding.m_CurveCountToEvaluate, curveCount);
    const ValueArray* defaults = m_UndrivenValuesAbsent != 0 ? input.m_DefaultValues : stateDefaults;
    // Without defaults the values are left alone, and the cleared mask marks none of them as
    // driven.
    if (defaults != nullptr)
        ClipValuesToValueArray(*defaults, sample, binding, sizeof(int32_t), *output.m_Values, *output.m_Mask,
                               m_UndrivenValuesAbsent == 0);
    else
        ValueArrayMaskClear(*output.m_Mask);
    if (motion)
    {
        EvaluateClipMotion(c, time, previous, sample, curveCount, *output.m_MotionOutput, input.m_HumanPose);
        // A negative index means there is no match target.
        if (state.m_TargetIndex >= 0)
        {
            // The motion frame at the match target's normalized time, every loop up to it counted.
            // The previous sample is done with: its buffer takes the target's.
            ClipTimeInput target = time;
            target.m_NormalizedTime = state.m_TargetTime;
            target.m_PreviousNormalizedTime = state.m_TargetTime;
            target.m_AccumulateCycles = true;
            const float targetTime = ComputeClipTime(state.m_TargetTime, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime,
                                                     m_TimeFactor, state.m_TargetTime < 0.0f, normalized, cycle);
            EvaluateClip(clip, *m_ClipMemory, targetTime, previous);
            // A record of its own keeps the frame's motion intact; just m_MotionX is carried over
            // as the target.
            MotionOutput targetMotion;
            EvaluateClipMotion(c, target, previous, previous, curveCount, targetMotion, input.m_HumanPose);
            output.m_MotionOutput->m_TargetX = targetMotion.m_MotionX;
        }
    }
    // Reads the motion output that EvaluateClipMotion filled above, so it cannot move ahead of it.
    // With no motion output the pose is reset instead.
    if (input.m_HumanPose && output.m_HumanPose != nullptr)
    {
        if (output.m_MotionOutput != nullptr)
            EvaluateClipHumanPose(c, time, sample, curveCount, *output.m_MotionOutput, *output.m_HumanPose);
        else
            HumanPoseReset(*output.m_HumanPose);
    }

    // An additive state wants the difference from the reference: a value of 5 over a reference of
    // 3 leaves 2. ClipDeltaToValueArrays fills three arrays, of which only the reference is used
    // here.
    if (state.m_Additive && input.m_Constant != nullptr && input.m_Constant->m_ValueArrayConstant != nullptr)
    {
        const ValueArrayConstant& constant = *input.m_Constant->m_ValueArrayConstant;
        ValueArray* start = CreateValueArray(constant, temp);
        ValueArray* stop = CreateValueArray(constant, temp);
        ValueArray* reference = CreateValueArray(constant, temp);
        ClipDeltaToValueArrays(c, binding, *output.m_Mask, *start, *stop, *reference);
        ValueArraySubtractReference(*reference, *output.m_Values, *output.m_Mask);
        DestroyValueRecord(reference, temp);
        DestroyValueRecord(stop, temp);
        DestroyValueRecord(start, temp);
    }
    if (state.m_Additive && input.m_HumanPose && output.m_HumanPose != nullptr && output.m_MotionOutput != nullptr)
    {
        // The pose relative to the clip's reference pose, or to its first frame without one.
        HumanPose reference;
        // Reset first, so parts of the pose that the clip's values do not reach still hold defined
        // content when subtracted.
        HumanPoseReset(reference);
        if (!c.m_ValueArrayReferencePose.empty())
            ClipHumanPoseFromValues(c, c.m_ValueArrayReferencePose.begin(), c.m_ValueArrayReferencePose.size(), reference);
        else
            ClipHumanPoseFromStartValues(c, c.m_ValueArrayDelta, reference);
        // Subtracts in place, so it has to follow the evaluation of the pose above.
        HumanPoseSub(*output.m_HumanPose, *output.m_HumanPose, reference);
    }
    // Both pointers are null when the samples were on the stack, and heapPrevious also when no
    // motion was asked for.
    DestroyClipOutput(heapPrevious, temp);
    DestroyClipOutput(heapSample, temp);
}
