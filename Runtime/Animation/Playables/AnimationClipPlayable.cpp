#include "Runtime/Animation/Playables/AnimationClipPlayable.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <cmath>

AnimationClipPlayable::AnimationClipPlayable()
{
    SetCapabilityFlags(1); // inputs may not be changed
}

AnimationClipPlayable::~AnimationClipPlayable()
{
    ReleaseBoundClip();
}

ScriptingClassPtr AnimationClipPlayable::GetKindScriptClass(const AnimationScriptingClasses& classes) const
{
    return classes.animationClipPlayable;
}

void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    m_Clip = clip;
    Playable::SetDuration(clip != nullptr ? clip->GetLength() : 0.0);
}

void AnimationClipPlayable::SetDuration(double)
{
    WarningString("Cannot set duration on AnimationClipPlayable, the duration is inherited from its AnimationClip");
}

void AnimationClipPlayable::SetTime(double time)
{
    m_PreviousTime = m_Time;
    m_Time = static_cast<float>(time);
}

void AnimationClipPlayable::PrepareFrame(const FrameData& frame, Playable*)
{
    if (GetPlayState() == 0 || frame.frameCounter == m_LastPreparedFrame)
        return;
    const double step = frame.time - frame.previousTime;
    m_PreviousTime = m_Time;
    m_Time = m_Time + static_cast<float>(step) * m_Speed;
    m_LastPreparedFrame = frame.frameCounter;
    SetEventFlags(kAnimationEventFlagOutsideStateMachine);
    if (m_StartState == 1)
        m_StartState = 2;
    else if (m_StartState == 0 && step != 0.0)
    {
        SetEventFlags(kAnimationEventFlagFirstFrame);
        m_StartState = 1;
    }
}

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
    if (m_BoundConstant != nullptr && muscle != m_BoundConstant)
    {
        ReleaseBoundClip();
        m_Bound = 0;
    }
    if (m_Bound == 0 && m_Clip != nullptr && muscle != nullptr && !muscle->m_Clip.IsNull() &&
        constant.m_AnimationSet != nullptr)
    {
        const AnimationSet& set = *constant.m_AnimationSet;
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

void AnimationClipPlayable::CollectAnimationClips(std::vector<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

void AnimationClipPlayable::CollectAnimationEvents(float weight, std::vector<AnimationClipEventRecord>& events)
{
    const bool fires = m_StartState != 0 && m_Clip != nullptr && m_BoundConstant != nullptr && !m_Clip->m_Events.empty() &&
                       (weight > 0.0f || (m_EventFlags & (kAnimationEventFlagFirstFrame | kAnimationEventFlagToClipEnd)) != 0);
    if (fires)
    {
        AnimationClipEventRecord record;
        record.m_Clip = m_Clip;
        record.m_StateInfo = m_StateInfo;
        record.m_ClipInfo = {static_cast<int32_t>(m_Clip->GetInstanceID()), weight};
        const float length = m_Clip->GetLength();
        const float divisor = length != 0.0f ? length : 1.0f;
        const ClipMuscleConstant& c = *m_BoundConstant;
        const float offset = c.m_CycleOffset + m_CycleOffset;
        float n = 0.0f;
        record.m_Time = ComputeClipTime(m_Time / divisor, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime, m_TimeFactor,
                                        m_Time < 0.0f, n, record.m_Cycle);
        record.m_PreviousTime = ComputeClipTime(m_PreviousTime / divisor, c.m_StartTime, c.m_StopTime, offset,
                                                c.m_LoopTime, m_TimeFactor, m_PreviousTime < 0.0f, n, record.m_PreviousCycle);
        const bool forwards = !std::signbit(m_StateInfo.m_SpeedMultiplier * m_TimeFactor);
        const float cycles = record.m_Cycle - record.m_PreviousCycle;
        // A step across the loop point continues past the stop time, so events behind it fire.
        if ((cycles > 0.0f && forwards) || (cycles < 0.0f && !forwards))
            record.m_Time += cycles * length;
        if ((m_EventFlags & kAnimationEventFlagFirstFrame) != 0)
            record.m_PreviousTime += forwards ? -1e-6f : 1e-6f; // an event at the very start fires
        events.push_back(record);
    }
    AnimationPlayable::CollectAnimationEvents(weight, events);
}

void AnimationClipPlayable::Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                                     EvaluationOutput& output)
{
    output.m_Flags |= m_ApplyFootIK;
    const ValueArray* stateDefaults = EffectiveDefaults(input, state);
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
    const float n = length != 0.0f ? m_Time / length : 0.0f;
    const float p = length != 0.0f ? m_PreviousTime / length : 0.0f;
    const float offset = c.m_CycleOffset + m_CycleOffset;
    const bool negative = n < 0.0f;
    float normalized = 0.0f, cycle = 0.0f;
    LabelAllocator& temp = AnimationTempAllocator();
    // The sample lives only through this evaluation: on the stack when it is small.
    constexpr uint32_t kStackCurves = 256;
    float stackSample[kStackCurves];
    ClipOutput* heapSample = clip.GetCurveCount() > kStackCurves ? CreateClipOutput(clip, temp) : nullptr;
    float* sample = heapSample != nullptr ? heapSample->m_Values : stackSample;
    if (input.m_RootMotion || input.m_HumanPose)
    {
        // The previous sample first: the streamed cache reads forward.
        const float previousTime =
            ComputeClipTime(p, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime, m_TimeFactor, negative, normalized, cycle);
        EvaluateClip(clip, *m_ClipMemory, previousTime, sample);
        if (output.m_MotionOutput != nullptr)
            MotionOutputReset(*output.m_MotionOutput);
    }
    const float clipTime =
        ComputeClipTime(n, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime, m_TimeFactor, negative, normalized, cycle);
    EvaluateClip(clip, *m_ClipMemory, clipTime, sample);

    const ValueArray* defaults = m_UndrivenValuesAbsent != 0 ? input.m_DefaultValues : stateDefaults;
    if (defaults != nullptr)
        ClipValuesToValueArray(*defaults, sample, *m_BoundEntry, *output.m_Values, *output.m_Mask,
                               m_UndrivenValuesAbsent == 0);
    else
        ValueArrayMaskClear(*output.m_Mask);
    if (input.m_HumanPose && output.m_HumanPose != nullptr)
        HumanPoseReset(*output.m_HumanPose);

    if (state.m_Additive && input.m_Constant != nullptr && input.m_Constant->m_ValueArrayConstant != nullptr)
    {
        ValueArray* reference = CreateValueArray(*input.m_Constant->m_ValueArrayConstant, temp);
        ClipReferenceToValueArray(c, *m_BoundEntry, *output.m_Mask, *reference);
        ValueArraySubtractReference(*reference, *output.m_Values, *output.m_Mask);
        DestroyValueRecord(reference, temp);
    }
    DestroyClipOutput(heapSample, temp);
}
