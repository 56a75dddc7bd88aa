/*
 * Blends, stacks, replays and offsets animation outputs while a playable graph is evaluated. A
 * node has its inputs write into an EvaluationOutput whose mask tells which values were written;
 * apart from the single-input shortcuts, both mixers evaluate each input into a layer output and
 * merge that into the caller's. Binding has to come before evaluation for the outputs that are
 * kept between frames, since it allocates m_LayerOutputs and m_StoredValues. OnDestroy frees them
 * while m_Bound is still set and only then calls the base class, which clears it.
 */
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Evaluation/EvaluationOutput.h"
#include "Runtime/Animation/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Evaluation/ScratchAllocator.h"
#include "Runtime/Animation/Human/HumanMath.h"

#include <cmath>

namespace
{

// A human pose needs the motion output as well, even when root motion is off. ResetAnimationOutput
// and FinishAnimationOutput test the same condition, so the three have to change together.
bool WantsMotion(const AnimationEvaluationInput& input)
{
    return input.m_RootMotion || input.m_HumanPose;
}

// Builds an output with the same optional parts as like, so that merging the two finds a partner
// for each part. The last flag takes the place of m_LayersAffectMassCenter in BindToAnimationSet
// and has the opposite sense of the pointer: it is true when like has no base human pose.
EvaluationOutput* CreateTemporaryOutput(const AnimationEvaluationInput& input, const EvaluationOutput& like,
                                        RuntimeAllocator& allocator)
{
    // Stands in when no animation set is bound; the output then has no values but can still carry
    // motion and pose.
    static const ValueArrayConstant kEmpty;
    const ValueArrayConstant* constant = input.m_Constant != nullptr ? input.m_Constant->m_ValueArrayConstant : nullptr;
    return CreateEvaluationOutput(constant != nullptr ? *constant : kEmpty, like.m_MotionOutput != nullptr,
                                  like.m_HumanPose != nullptr, like.m_BaseHumanPose == nullptr, allocator);
}
} // namespace

// ---- Mixer

void AnimationMixerPlayable::Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                                      EvaluationOutput& output)
{
    // Blends in three steps: clear the accumulators, add each input times its weight, then finish
    // with the summed weight. Inputs at zero weight are not evaluated at all.
    const std::vector<PlayableInput>& ports = GetPorts().inputs;
    int active = 0;
    int single = -1;
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].playable != nullptr && ports[i].weight > 0.0f)
        {
            ++active;
            single = static_cast<int>(i);
        }
    // With nothing to blend the output still has to be reset, or the caller would read what an
    // earlier evaluation left in it.
    if (active == 0)
    {
        ResetAnimationOutput(input, output);
        return;
    }
    // One input at exactly 1 writes straight into the caller's output, which saves the layer and
    // the blend. A lone input at 0.5 takes the long way, because its weight sum of 0.5 has to
    // reach the finishing calls.
    if (active == 1 && ports[single].weight == 1.0f)
    {
        if (AnimationPlayable* p = GetAnimationInput(single))
            p->Evaluate(input, state, output);
        else
            ResetAnimationOutput(input, output);
        return;
    }

    // The layer and the weights of a few hundred values stay on the stack.
    ScratchAllocator<4096> temp(AnimationTempAllocator());
    const ValueArrayConstant* constant = input.m_Constant != nullptr ? input.m_Constant->m_ValueArrayConstant : nullptr;
    const ValueArrayCounts counts = constant != nullptr ? CountValues(*constant) : ValueArrayCounts();
    // One layer output serves all inputs in turn; each result is merged before the next input
    // overwrites it.
    EvaluationOutput* layer = CreateEvaluationOutput(counts, output.m_MotionOutput != nullptr,
                                                     output.m_HumanPose != nullptr, output.m_BaseHumanPose == nullptr, temp);
    ValueArrayWeight* weights = constant != nullptr ? CreateValueArrayWeight(counts, temp) : nullptr;
    const HumanPoseMask& humanMask = EffectiveHumanMask(state);
    const bool motion = WantsMotion(input) && output.m_MotionOutput != nullptr && layer->m_MotionOutput != nullptr;
    const bool human = input.m_HumanPose && output.m_HumanPose != nullptr && layer->m_HumanPose != nullptr;
    const bool baseHuman = human && output.m_BaseHumanPose != nullptr && layer->m_BaseHumanPose != nullptr;

    // The weighted adds below build on what the output holds, so the parts in use start out
    // cleared. The flags are not cleared here: they are only added to, and the caller resets them,
    // as the loop does for its layer.
    ValueArrayMaskClear(*output.m_Mask);
    if (motion)
        MotionOutputClear(*output.m_MotionOutput);
    if (human)
        HumanPoseClear(*output.m_HumanPose);
    if (baseHuman)
        HumanPoseClear(*output.m_BaseHumanPose);

    float weightSum = 0.0f;
    for (size_t i = 0; i < ports.size(); ++i)
    {
        const float w = ports[i].weight;
        // Written as a negated comparison so that a NaN weight is skipped together with zero and
        // negative ones, matching the count above.
        if (ports[i].playable == nullptr || !(w > 0.0f))
            continue;
        weightSum += w;
        // The inputs lie apart in memory: the next one is fetched while this one evaluates.
        if (i + 1 < ports.size() && ports[i + 1].playable != nullptr)
        {
            // Four steps of 64 bytes cover the first 256 bytes of the next playable. This is only
            // a hint to the cache and has no effect on the result.
            const char* next = reinterpret_cast<const char*>(ports[i + 1].playable);
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
            __builtin_prefetch(next + 128);
            __builtin_prefetch(next + 192);
        }
        AnimationPlayable* p = GetAnimationInput(static_cast<int>(i));
        if (p == nullptr)
            continue;
        layer->m_Flags = 0;
        p->Evaluate(input, state, *layer);
        output.m_Flags |= layer->m_Flags;
        if (weights != nullptr)
            ValueArrayAddWeighted(*output.m_Values, *weights, *output.m_Mask, *layer->m_Values, *layer->m_Mask, w);
        if (motion)
            MotionOutputAddWeighted(*output.m_MotionOutput, *layer->m_MotionOutput, w, input.m_RootMotion,
                                    input.m_HumanPose, humanMask);
        if (human)
            HumanPoseAddWeighted(*output.m_HumanPose, *layer->m_HumanPose, w);
        if (baseHuman)
            HumanPoseAddWeighted(*output.m_BaseHumanPose, *layer->m_BaseHumanPose, w);
    }

    // An additive blend gets no defaults, since its result is an offset to be added to other
    // layers and not a pose of its own.
    if (weights != nullptr)
        ValueArrayFinishBlend(*output.m_Values, *output.m_Mask, *weights,
                              state.m_Additive ? nullptr : EffectiveDefaults(input, state));
    // The raw sum goes in here because weights need not add up to 1: inputs at 0.5 and 0.25 arrive
    // with a sum of 0.75.
    if (motion)
        MotionOutputFinishBlend(*output.m_MotionOutput, input.m_RootMotion, input.m_HumanPose, humanMask, weightSum);
    if (human)
        HumanPoseFinishBlend(*output.m_HumanPose, weightSum);
    if (baseHuman)
        HumanPoseFinishBlend(*output.m_BaseHumanPose, weightSum);

    // Both records come from temp and have to go back before it leaves scope at the end of the
    // function.
    DestroyValueRecord(weights, temp);
    DestroyEvaluationOutput(layer, temp);
}

// ---- Layer mixer

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable() = default;

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    FreeLayerOutputs();
}

void AnimationLayerMixerPlayable::FreeLayerOutputs()
{
    for (EvaluationOutput* output : m_LayerOutputs)
        DestroyEvaluationOutput(output, m_Allocator);
    m_LayerOutputs.clear();
}

// The base class connects first, as that may change the input count the layers are sized to. New
// layers start as plain override layers without masks. The kept outputs are not resized here;
// GetLayerOutput returns null for a port beyond them, and Evaluate then uses a scratch output.
bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int port)
{
    const bool connected = AnimationPlayable::SetInputConnection(source, port);
    m_Layers.resize_initialized(static_cast<size_t>(GetInputCount()), AnimationLayerMixerLayer());
    return connected;
}

void AnimationLayerMixerPlayable::OnDestroy()
{
    // This must precede the base call, which sets m_Bound to 0.
    if (m_Bound != 0)
        FreeLayerOutputs();
    AnimationPlayable::OnDestroy();
}

void AnimationLayerMixerPlayable::ReleaseBindings()
{
    // Going through OnDestroy also clears m_Bound, so the next BindToAnimationSet builds the layer
    // outputs anew instead of returning early.
    OnDestroy();
}

void AnimationLayerMixerPlayable::BindToAnimationSet(const PlayableEvaluationConstant& constant)
{
    if (m_Bound != 0)
        return;
    const size_t inputs = static_cast<size_t>(GetInputCount());
    // Kept outputs are made only when reuse is on and a value layout exists, and an existing set
    // of the right size is left alone.
    if (m_ReuseLayerOutputs != 0 && constant.m_ValueArrayConstant != nullptr && m_LayerOutputs.size() != inputs)
    {
        FreeLayerOutputs();
        for (size_t i = 0; i < inputs; ++i)
        {
            EvaluationOutput* output =
                CreateEvaluationOutput(*constant.m_ValueArrayConstant, constant.m_GenericRootMotion, constant.m_Humanoid,
                                       constant.m_LayersAffectMassCenter, m_Allocator);
            // LayerState offers layer 0's values as defaults from the first evaluation on, so they
            // must hold something meaningful before any layer has written them.
            if (constant.m_DefaultValues != nullptr)
                ValueArrayCopy(*constant.m_DefaultValues, *output->m_Values);
            m_LayerOutputs.push_back(output);
        }
    }
    AnimationPlayable::BindToAnimationSet(constant);
}

// Differs from the base version in dropping inputs whose product is not above zero, so a muted
// layer reports no events. With weight 0.5 and an input weight of 0.5, the input is asked with
// 0.25.
void AnimationLayerMixerPlayable::CollectAnimationEvents(float weight, std::vector<AnimationClipEventRecord>& events)
{
    for (int i = 0; i < GetInputCount(); ++i)
    {
        const float product = static_cast<float>(double(weight) * double(GetInputWeight(i)));
        if (!(product > 0.0f))
            continue;
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->CollectAnimationEvents(product, events);
    }
}

// Derives what one layer is evaluated with: its own additive flag and human mask, the latter
// falling back to the caller's. With kept outputs, the defaults are layer 0's values. Layer 0
// comes first in the loop, so when it is active the layers above see its result of this frame.
AnimationEvaluationState AnimationLayerMixerPlayable::LayerState(const AnimationEvaluationState& state, int index) const
{
    const AnimationLayerMixerLayer& layer = GetLayer(index);
    AnimationEvaluationState layerState = state;
    layerState.m_Additive = layer.m_Additive != 0;
    layerState.m_HumanMask = layer.m_HumanMask != nullptr ? layer.m_HumanMask : state.m_HumanMask;
    if (m_ReuseLayerOutputs != 0 && !m_LayerOutputs.empty())
        layerState.m_DefaultValues = m_LayerOutputs[0]->m_Values;
    return layerState;
}

void AnimationLayerMixerPlayable::Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                                           EvaluationOutput& output)
{
    const bool motion = WantsMotion(input) && output.m_MotionOutput != nullptr;
    const bool human = input.m_HumanPose && output.m_HumanPose != nullptr;
    // A single layer is written straight into the caller's output, and its weight is not read.
    // Only its masks are applied afterwards.
    if (GetInputCount() == 1)
    {
        const AnimationEvaluationState layerState = LayerState(state, 0);
        if (AnimationPlayable* p = GetAnimationInput(0))
            p->Evaluate(input, layerState, output);
        const AnimationLayerMixerLayer& layer = GetLayer(0);
        if (layer.m_ValueMask != nullptr)
            ValueArrayMaskAnd(*output.m_Mask, *layer.m_ValueMask);
        if (human)
            HumanPoseApplyMask(*output.m_HumanPose, EffectiveHumanMask(layerState));
        // The source comes first in this call. The result is kept in layer 0's output because
        // LayerState hands those values out as defaults at the next evaluation.
        if (m_ReuseLayerOutputs != 0 && !m_LayerOutputs.empty())
            CopyEvaluationOutput(output, *m_LayerOutputs[0], input.m_RootMotion, input.m_HumanPose, FullHumanPoseMask());
        return;
    }

    ValueArrayMaskFill(*output.m_Mask, true); // untouched until some layer writes a value
    if (motion)
        MotionOutputReset(*output.m_MotionOutput);
    if (human)
    {
        HumanPoseReset(*output.m_HumanPose);
        if (output.m_BaseHumanPose != nullptr)
            HumanPoseReset(*output.m_BaseHumanPose);
    }
    // These are the caller's defaults, not the ones LayerState substitutes for the layers; the
    // blend below measures against them.
    const ValueArray* defaults = EffectiveDefaults(input, state);
    LabelAllocator& temp = AnimationTempAllocator();
    EvaluationOutput* scratch = nullptr;
    for (int i = 0; i < GetInputCount(); ++i)
    {
        const float w = GetInputWeight(i);
        AnimationPlayable* p = w > 0.0f ? GetAnimationInput(i) : nullptr;
        if (p == nullptr)
            continue;
        EvaluationOutput* layerOutput = GetLayerOutput(i);
        if (m_ReuseLayerOutputs == 0 || layerOutput == nullptr)
        {
            // The scratch output is created when the first layer needs it and then shared by later
            // layers, each merged before the next one runs.
            if (scratch == nullptr)
                scratch = CreateTemporaryOutput(input, output, temp);
            layerOutput = scratch;
        }
        const AnimationLayerMixerLayer& layer = GetLayer(i);
        const AnimationEvaluationState layerState = LayerState(state, i);
        layerOutput->m_Flags = 0;
        p->Evaluate(input, layerState, *layerOutput);
        output.m_Flags |= layerOutput->m_Flags;
        // Entries outside the layer's mask then count as not written by it, so the layers below
        // show through.
        if (layer.m_ValueMask != nullptr)
            ValueArrayMaskAnd(*layerOutput->m_Mask, *layer.m_ValueMask);
        ValueArrayBlendLayer(defaults != nullptr ? *defaults : *output.m_Values, *layerOutput->m_Values,
                             *layerOutput->m_Mask, w, layer.m_Additive != 0, *output.m_Values, *output.m_Mask);
        const HumanPoseMask& humanMask = EffectiveHumanMask(layerState);
        // Additive layers contribute no root motion. Among the others, one marked m_First replaces
        // the motion whatever its weight, when root motion is wanted: at 0.5 it is still taken
        // whole, while a layer not so marked is mixed in by its weight.
        if (motion && layer.m_Additive == 0 && layerOutput->m_MotionOutput != nullptr)
        {
            if (layer.m_First != 0 && input.m_RootMotion)
                MotionOutputCopy(*output.m_MotionOutput, *layerOutput->m_MotionOutput, input.m_RootMotion,
                                 input.m_HumanPose, humanMask);
            else
                MotionOutputLerp(*output.m_MotionOutput, *layerOutput->m_MotionOutput, w, input.m_RootMotion,
                                 input.m_HumanPose, humanMask);
        }
        if (human && layerOutput->m_HumanPose != nullptr)
        {
            if (layer.m_Additive != 0)
                HumanPoseAddLayer(*output.m_HumanPose, *layerOutput->m_HumanPose, w, humanMask);
            else
                HumanPoseBlendLayer(*output.m_HumanPose, *layerOutput->m_HumanPose, w, humanMask);
        }
    }
    // Turns the marks around, from untouched to written, which is the sense FinishAnimationOutput
    // and the mixers expect. If no layer ran, the filled mask becomes an empty one, just as after
    // ResetAnimationOutput.
    ValueArrayMaskNot(*output.m_Mask);
    DestroyEvaluationOutput(scratch, temp);
}

// ---- Default values

DefaultValuesPlayable::~DefaultValuesPlayable()
{
    DestroyEvaluationOutput(m_StoredValues, m_Allocator);
}

void DefaultValuesPlayable::BindToAnimationSet(const PlayableEvaluationConstant& constant)
{
    // Allocated once and kept over later binds, so the stored values last until OnDestroy. Binding
    // does not fill them; RefreshEvaluation does.
    if (m_StoredValues == nullptr && constant.m_ValueArrayConstant != nullptr)
    {
        m_StoredRootMotion = constant.m_GenericRootMotion;
        m_StoredHuman = constant.m_Humanoid;
        m_StoredValues = CreateEvaluationOutput(*constant.m_ValueArrayConstant, m_StoredRootMotion, m_StoredHuman,
                                                constant.m_LayersAffectMassCenter, m_Allocator);
    }
    AnimationPlayable::BindToAnimationSet(constant);
}

void DefaultValuesPlayable::RefreshEvaluation(const AnimationEvaluationInput& input, EvaluationOutput* valueSet)
{
    // The refill is a one-time request. It stays pending while no value set is passed or nothing
    // is bound, and is dropped once the copy is made, so later refreshes leave the stored values
    // alone.
    if (m_Refill != 0 && valueSet != nullptr && m_StoredValues != nullptr)
    {
        CopyEvaluationOutput(*valueSet, *m_StoredValues, input.m_RootMotion, input.m_HumanPose, FullHumanPoseMask());
        m_Refill = 0;
    }
    AnimationPlayable::RefreshEvaluation(input, valueSet);
}

// Ignores the evaluation state and any inputs, and copies the stored values out under a full human
// mask.
void DefaultValuesPlayable::Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState&,
                                     EvaluationOutput& output)
{
    if (m_StoredValues != nullptr)
        CopyEvaluationOutput(*m_StoredValues, output, input.m_RootMotion, input.m_HumanPose, FullHumanPoseMask());
    else
        ResetAnimationOutput(input, output);
}

void DefaultValuesPlayable::OnDestroy()
{
    if (m_Bound != 0)
    {
        DestroyEvaluationOutput(m_StoredValues, m_Allocator);
        // Without this the destructor would destroy the same output a second time.
        m_StoredValues = nullptr;
    }
    AnimationPlayable::OnDestroy();
}

// These overrides give AnimationPlayable::GetScriptClass the class to report for a playable that
// has no managed instance.
ScriptingClassPtr AnimationMixerPlayable::GetKindScriptClass(const AnimationScriptingClasses& classes) const
{
    return classes.animationMixerPlayable;
}

ScriptingClassPtr AnimationLayerMixerPlayable::GetKindScriptClass(const AnimationScriptingClasses& classes) const
{
    return classes.animationLayerMixerPlayable;
}

ScriptingClassPtr AnimationOffsetPlayable::GetKindScriptClass(const AnimationScriptingClasses& classes) const
{
    return classes.animationOffsetPlayable;
}

void AnimationOffsetPlayable::Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                                       EvaluationOutput& output)
{
    AnimationPlayable::Evaluate(input, state, output);
    // The inputs have already written their values by now; without a motion output there is no
    // frame to move.
    if (output.m_MotionOutput == nullptr)
        return;
    xform& frame = output.m_MotionOutput->m_MotionX;
    // Example: a quarter turn about y, (0, 0.7071, 0, 0.7071), with position (1, 0, 0) and t = (0,
    // 0, 2). Cross(v, t) * w is (1, 0, 0) and the double cross product is (0, 0, -1); doubled and
    // added to t they give (2, 0, 0), and the position makes it (3, 0, 0).
    const float3 v(m_Rotation.x, m_Rotation.y, m_Rotation.z);
    const float w = m_Rotation.w;
    const float3 t = frame.t;
    // The stored rotation as the rotation formula of a unit quaternion takes it, unnormalized.
    frame.t = t + (Cross(v, t) * w + Cross(v, Cross(v, t))) * 2.0f + float3(m_Position.x, m_Position.y, m_Position.z);
    frame.q = QuatMul(float4(m_Rotation.x, m_Rotation.y, m_Rotation.z, m_Rotation.w), frame.q);
}

Quaternionf AnimationOffsetPlayable::GetRotation() const
{
    const Quaternionf& q = m_Rotation;
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Guards the division below, and the negated form sends NaN to the identity too. For (0, 0, 0,
    // 2) the squared length is 4 and the scale 0.5, giving (0, 0, 0, 1).
    if (!(squared > 1e-30f))
        return Quaternionf::identity();
    const float scale = 1.0f / std::sqrt(squared);
    return Quaternionf(q.x * scale, q.y * scale, q.z * scale, q.w * scale);
}
