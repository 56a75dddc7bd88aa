#pragma once
// Pieces the animation playable tests share: a value layout of three floats (defaults 10, 20, 30)
// and a rotation, a muscle clip whose one dense curve is 100 × time over one second, a test
// animation set that maps the curve onto the second float, and a leaf playable that writes given
// values (the stand-in for an input whose evaluation is not under test).
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Evaluation/ValueArrayTestSupport.h"
#include "Runtime/Animation/MuscleClipTestSupport.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"

#include <gtest/gtest.h>

#include <optional>

// Clip with a dense float curve of 11 frames at 10 per second, values 0, 10, ..., 100.
inline ClipMuscleConstant* BuildLinearMuscleClip(ClipBlockAllocator& a, bool loop, float startTime)
{
    ClipMuscleConstant* c = new (a.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* curves = new (a.Allocate(sizeof(Clip), 4)) Clip();
    a.SetOffset(c->m_Clip, curves);
    curves->m_DenseClip.m_FrameCount = 11;
    curves->m_DenseClip.m_CurveCount = 1;
    curves->m_DenseClip.m_SampleRate = 10.0f;
    curves->m_DenseClip.m_BeginTime = 0.0f;
    FillBlob<float>(a, curves->m_DenseClip.m_SampleArray,
                    {0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f, 100.0f});
    FillBlob<ValueDelta>(a, c->m_ValueArrayDelta, {{0.0f, 100.0f}});
    c->m_StartTime = startTime;
    c->m_StopTime = 1.0f;
    c->m_LoopTime = loop;
    return c;
}

// Gives the clip the linear muscle clip in place of its own; the stored size leaves a read room for
// the alignment its allocations may add.
inline void SetLinearMuscleClip(AnimationClip& clip, bool loop = false, float startTime = 0.0f)
{
    clip.ReleaseMuscleClip();
    clip.GetClipAllocator().Reserve(4096);
    ClipMuscleConstant* constant = BuildLinearMuscleClip(clip.GetClipAllocator(), loop, startTime);
    clip.SetMuscleClip(constant, uint32_t(clip.GetClipAllocator().GetUsedSize()) + 256);
}

inline AnimationClip* NewLinearClip(const char* name, bool loop = false, float startTime = 0.0f)
{
    AnimationClip* clip = NewTestObject<AnimationClip>(name);
    clip->SetLegacy(false);
    SetLinearMuscleClip(*clip, loop, startTime);
    return clip;
}

struct PlayableValueFixture
{
    LabelAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant =
        MakeValueConstant(allocator, {kValueTypeFloat, kValueTypeFloat, kValueTypeFloat, kValueTypeQuaternion});
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    uint16_t floatIndex[3] = {kAnimationSetNoCurve, 0, kAnimationSetNoCurve};
    AnimationSet::Clip entries[2];
    AnimationSet set;
    PlayableEvaluationConstant evaluation;
    AnimationEvaluationInput input;

    explicit PlayableValueFixture(bool rootMotion = false)
    {
        defaults->m_FloatValues[0] = 10.0f;
        defaults->m_FloatValues[1] = 20.0f;
        defaults->m_FloatValues[2] = 30.0f;
        for (AnimationSet::Clip& entry : entries)
        {
            entry.m_CurveCountToEvaluate = 1;
            entry.m_FloatIndex = floatIndex;
        }
        set.m_ClipConstant = entries;
        set.m_ClipCount = 2;
        evaluation = {constant, defaults, &set, rootMotion, false, false};
        input = {&evaluation, defaults, rootMotion, false, false};
    }
    ~PlayableValueFixture()
    {
        DestroyValueRecord(defaults, allocator);
        DestroyValueRecord(constant, allocator);
    }
    EvaluationOutput* NewOutput() { return CreateEvaluationOutput(*constant, input.m_RootMotion, false, true, allocator); }
};

// Writes the given floats (absent ones left out of the mask), an optional rotation and, with
// root motion, a motion frame at motionPosition ((1, 0, 0) unless set) with gravity weight 1.
class FixedValuesPlayable : public AnimationPlayable
{
public:
    std::optional<float> floats[3];
    std::optional<float4> rotation;
    // The motion frame's translation it leaves.
    float3 motionPosition = float3(1.0f, 0.0f, 0.0f);
    int evaluations = 0;
    int eventCalls = 0;
    float lastEventWeight = -1.0f;
    bool lastAdditive = false;
    uint8_t flags = 0;

    void Evaluate(const AnimationEvaluationInput&, const AnimationEvaluationState& state, EvaluationOutput& output) override
    {
        ++evaluations;
        lastAdditive = state.m_Additive;
        output.m_Flags |= flags;
        ValueArrayMaskClear(*output.m_Mask);
        for (int i = 0; i < 3; ++i)
            if (floats[i])
            {
                output.m_Values->m_FloatValues[i] = *floats[i];
                output.m_Mask->m_FloatMask[i] = true;
            }
        if (rotation)
        {
            output.m_Values->m_QuaternionValues[0] = *rotation;
            output.m_Mask->m_QuaternionMask[0] = true;
        }
        if (output.m_MotionOutput != nullptr)
        {
            MotionOutputReset(*output.m_MotionOutput);
            output.m_MotionOutput->m_MotionX.t = motionPosition;
            output.m_MotionOutput->m_GravityWeight = 1.0f;
        }
    }
    void CollectAnimationEvents(float weight, std::vector<AnimationClipEventRecord>& events) override
    {
        ++eventCalls;
        lastEventWeight = weight;
        AnimationPlayable::CollectAnimationEvents(weight, events);
    }
};
