// One clip sampled onto the Animator's hierarchy at one time (the clip sampling of scripts and
// tools asks the Animator first): the clip plays through a one-state controller built for it,
// over a second avatar runtime set that lives only for the sample, so the Animator's own bound
// state is left as it is.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AvatarTransformBindings.h"
#include "Runtime/Animation/Blobs/AvatarRootSearch.h"
#include "Runtime/Animation/Controller/AnimationSet.h"
#include "Runtime/Animation/Controller/ClipSampling.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Evaluation/ClipMotion.h"
#include "Runtime/Animation/Evaluation/ClipValues.h"
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Evaluation/MuscleCurves.h"
#include "Runtime/Animation/LegacyAnimationBinding.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>

namespace
{
// The avatar runtime set of one sample, always as for a transform hierarchy.
struct SamplingAvatarSet
{
    // Every destroy call in the destructor uses this allocator, so it has to outlive the set.
    RuntimeAllocator& allocator;
    const AvatarConstant* constant = nullptr;
    // True only when Build made the constant itself. A constant taken from an Avatar is borrowed
    // and stays alive after the sample.
    bool ownsConstant = false;
    AvatarInput* input = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarOutput* output = nullptr;
    AvatarTransformBindings* transformBindings = nullptr;
    // The Transform the skeleton matched under, which may be a descendant of the Animator's own.
    // Generic bindings start here.
    Transform* root = nullptr;
    ControllerConstant* controller = nullptr;
    ControllerMemory* controllerMemory = nullptr;
    AnimationSetBindings* setBindings = nullptr;
    AnimatorGenericBindings* bindings = nullptr;

    explicit SamplingAvatarSet(RuntimeAllocator& a) : allocator(a) {}
    ~SamplingAvatarSet()
    {
        // Users go before what they were built from: generic bindings, set bindings, controller
        // memory, then the controller. The null checks let Sample return at any stage, since
        // members it has not reached are still null.
        if (bindings != nullptr)
            DestroyAnimatorGenericBindings(bindings, allocator);
        if (setBindings != nullptr)
            DestroyAnimationSetBindings(setBindings, allocator);
        if (controllerMemory != nullptr)
            DestroyControllerMemory(controllerMemory, allocator);
        if (controller != nullptr)
            DestroySingleClipController(controller, allocator);
        if (transformBindings != nullptr)
            DestroyAvatarTransformBindings(transformBindings, allocator);
        if (workspace != nullptr)
        {
            // Unbinding comes first because it needs the live workspace. It also runs for a
            // workspace that Sample left before binding.
            UnbindAvatarWorkspace(*workspace, allocator);
            DestroyAvatarWorkspace(workspace, allocator);
        }
        DestroyAvatarOutput(output, allocator);
        if (memory != nullptr)
            DestroyAvatarMemory(memory, allocator);
        if (input != nullptr)
            DestroyAvatarInput(input, allocator);
        if (ownsConstant)
            DestroyAvatarConstant(const_cast<AvatarConstant*>(constant), allocator);
    }
    // A copy would destroy the same records a second time.
    SamplingAvatarSet(const SamplingAvatarSet&) = delete;
    SamplingAvatarSet& operator=(const SamplingAvatarSet&) = delete;

    // Call it once per set, before any other method: a second call would overwrite pointers that
    // the destructor has to free. On false the destructor still releases whatever was made.
    bool Build(const AvatarConstant* avatar, Transform& own)
    {
        // Without an avatar an empty constant takes its place, so the code after this point can
        // dereference it without asking.
        if (avatar == nullptr)
        {
            avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
            ownsConstant = true;
        }
        constant = avatar;
        memory = CreateAvatarMemory(*avatar, allocator);
        input = CreateAvatarInput(allocator);
        output = CreateAvatarOutput(*avatar, allocator);
        workspace = CreateAvatarWorkspace(*avatar, true, allocator);
        root = &own;
        // The search begins at the Animator's own Transform. With an empty skeleton, or when
        // nothing matches, root remains that Transform.
        const Skeleton* skeleton = avatar->m_AvatarSkeleton.Get();
        if (skeleton != nullptr && skeleton->m_Count != 0)
            if (Transform* found = SearchSkeletonRoot(*skeleton, avatar->m_SkeletonNameIDArray, own, true))
                root = found;
        transformBindings = CreateAvatarTransformBindings(*root, *avatar, allocator);
        // The avatar root starts from the world pose of the Animator's own Transform, not of the
        // skeleton root found above, so a human pose is solved where the character stands.
        const Vector3f p = own.GetPosition();
        const Quaternionf q = own.GetRotation();
        const Vector3f s = own.GetLossyScale();
        memory->m_AvatarX.t = float3(p.x, p.y, p.z);
        memory->m_AvatarX.q = float4(q.x, q.y, q.z, q.w);
        memory->m_AvatarX.s = float3(s.x, s.y, s.z);
        return memory != nullptr && input != nullptr && output != nullptr && workspace != nullptr;
    }

    // Reads the constant, so it is valid only after Build has set it.
    bool Humanoid() const { return IsHumanoid(*constant); }

    // The human pose in the workspace onto the human skeleton, then into the avatar pose, and
    // from there onto the bound transforms, root node included.
    void WriteHumanPose()
    {
        if (!Humanoid() || workspace->m_HumanPose == nullptr || workspace->m_AvatarPose == nullptr)
            return;
        // The sampled pose serves as the base pose too, and is copied before the solving steps,
        // which receive the whole workspace.
        if (workspace->m_BaseHumanPose != nullptr)
            *workspace->m_BaseHumanPose = *workspace->m_HumanPose;
        // The three steps pass their results on through the workspace and memory, so their order
        // is fixed. The avatar pose may be written to Transforms only after the last one.
        RetargetHumanPose(*constant, *input, *workspace, *memory, *output, true);
        SolveHumanGoals(*constant, *input, *workspace, *memory, *output, false);
        FinishHumanSkeleton(*constant, *input, *workspace, *memory, *output);
        if (transformBindings != nullptr)
            WriteSkeletonPoseToTransforms(*transformBindings, *workspace->m_AvatarPose, false);
    }
};

bool SampleClipOnAnimator(GameObject& gameObject, AnimationClip& clip, float time)
{
    // The lookup uses the Animator's own type record, which is what makes the static cast valid.
    // False, also for an object without an Animator, tells the clip sampling to continue with the
    // clip's own curves.
    Animator* animator = static_cast<Animator*>(gameObject.QueryComponentByType(Animator::s_TypeRecord));
    return animator != nullptr && animator->Sample(clip, time);
}
} // namespace

void Animator::InstallClipSamplingHook()
{
    // The hook is one global function pointer, so a single call covers all Animators.
    SetAnimatorSampleSingleClipHook(&SampleClipOnAnimator);
}

void Animator::RemoveClipSamplingHook()
{
    SetAnimatorSampleSingleClipHook(nullptr);
}

// True means the clip was written here, false that the caller should sample it. False does not
// mean an untouched hierarchy: a humanoid may have been put in its default pose first.
bool Animator::Sample(AnimationClip& clip, float time)
{
    if (clip.legacy())
        return false;
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    // The one-state controller is built from the constant of the assigned controller, so an
    // Animator without one cannot sample.
    const ControllerConstant* source = controller != nullptr ? controller->GetControllerConstant(true) : nullptr;
    Transform* own = OwnTransform();
    if (source == nullptr || own == nullptr)
        return false;

    // Declared ahead of the steps that can fail, so each return below frees what exists by then.
    SamplingAvatarSet set(m_Allocator);
    const Avatar* avatar = m_Avatar;
    if (!set.Build(avatar != nullptr ? avatar->GetConstant() : nullptr, *own))
        return false;
    set.controller = BuildSingleClipController(clip, *source, m_Allocator);
    if (set.controller == nullptr)
        return false;
    set.controllerMemory = CreateControllerMemory(*set.controller, m_Allocator);
    // The single entry matches the one-state controller, which is why clip index 0 is used further
    // down.
    AnimationClip* clips[1] = {&clip};
    set.setBindings = CreateAnimationSetBindingsForController(set.controller, clips, 1, m_Allocator);
    if (set.setBindings != nullptr && set.setBindings->animationSet != nullptr)
        set.bindings = CreateAnimatorGenericBindings(*set.setBindings, *set.root, set.constant, set.controller, false,
                                                     m_Allocator);

    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    // The order of these tests matters: bindings are created only when the set bindings and their
    // animation set exist, so a non-null bindings makes the last dereference valid.
    if (muscle == nullptr || muscle->m_Clip.IsNull() || set.bindings == nullptr ||
        set.bindings->controllerBindings == nullptr || set.setBindings->animationSet->m_ClipCount == 0)
    {
        // The clip's own curves are sampled by the caller; a humanoid first stands in its default pose.
        if (set.Humanoid() && set.workspace->m_HumanPose != nullptr)
        {
            HumanPoseReset(*set.workspace->m_HumanPose);
            // Replaces the world pose stored by Build, so the default pose does not depend on
            // where the Animator stands.
            set.memory->m_AvatarX = xform();
            set.WriteHumanPose();
            DispatchAnimatedTransformChanges(*own);
        }
        return false;
    }

    const ControllerBindingMemory& binding = *set.bindings->controllerBindings;
    const bool humanoid = set.Humanoid();
    // Sizes the workspace's values for this controller, and so must precede each use of
    // m_EvaluatedValues and m_ValuesMask.
    BindAvatarWorkspace(*set.workspace, true, *binding.valueConstant, m_Allocator);
    // The temporary records are freed by hand at the end. A return added in between would have to
    // free them too.
    LabelAllocator temp(kMemTempAlloc);
    ValueArray* values = CreateValueArray(*binding.valueConstant, temp);
    ValueArrayMask* mask = CreateValueArrayMask(*binding.valueConstant, temp);

    const Clip& curves = *muscle->m_Clip;
    const uint32_t curveCount = GetClipCurveCount(curves);
    ClipMemory* clipMemory = CreateClipMemory(curves, temp);
    ClipOutput* sample = CreateClipOutput(curves, temp);
    const float length = clip.GetLength();
    ClipTimeInput input;
    // Previous and current time are equal, so the sample spans no time. A time of 0.5 in a clip of
    // length 2 gives 0.25, and a clip of zero length is sampled at 0 instead of dividing by zero.
    input.m_NormalizedTime = input.m_PreviousNormalizedTime = length != 0.0f ? time / length : 0.0f;
    float normalized = 0.0f, cycle = 0.0f;
    const float clipTime = ComputeClipTime(input.m_NormalizedTime, muscle->m_StartTime, muscle->m_StopTime,
                                           muscle->m_CycleOffset, muscle->m_LoopTime, 1.0f,
                                           input.m_NormalizedTime < 0.0f, normalized, cycle);
    EvaluateClip(curves, *clipMemory, clipTime, sample->m_Values);
    // A copy, so that lowering the count leaves the animation set alone. The limit keeps the
    // conversion from reading past the sampled curve values.
    AnimationSet::Clip entry = set.setBindings->animationSet->m_ClipConstant[0];
    entry.m_CurveCountToEvaluate = std::min(entry.m_CurveCountToEvaluate, curveCount);
    // Without default values the mask is cleared, so the masked copy below takes over nothing from
    // this clip.
    if (binding.defaultValues != nullptr)
        ClipValuesToValueArray(*binding.defaultValues, sample->m_Values, entry, sizeof(int32_t), *values, *mask, true);
    else
        ValueArrayMaskClear(*mask);

    ValueArrayMaskClear(*set.workspace->m_ValuesMask);
    if (set.workspace->m_MotionOutput != nullptr)
    {
        // The human pose evaluation takes the motion output filled here, so it has to come second.
        EvaluateClipMotion(*muscle, input, sample->m_Values, sample->m_Values, curveCount, *set.workspace->m_MotionOutput,
                           humanoid);
        if (humanoid && set.workspace->m_HumanPose != nullptr)
            EvaluateClipHumanPose(*muscle, input, sample->m_Values, curveCount, *set.workspace->m_MotionOutput,
                                  *set.workspace->m_HumanPose);
    }
    ValueArrayCopyMasked(*values, *set.workspace->m_EvaluatedValues, *mask);
    ValueArrayMaskCopy(*set.workspace->m_ValuesMask, *mask);

    // The flag stays raised through all writes and the change dispatch, and must be lowered again
    // before returning.
    m_Writing = true;
    WritePPtrBindings(*set.bindings, *set.workspace->m_EvaluatedValues);
    WriteFloatBindings(*set.bindings, *set.workspace->m_EvaluatedValues);
    // The human pose goes before the transform curves, so where both write the same Transform the
    // clip's curve wins.
    if (humanoid)
        set.WriteHumanPose();
    WriteTransformBindings(*set.bindings, *set.workspace->m_EvaluatedValues, nullptr);
    // Sent once, after the last write, from the Animator's own Transform, which is also an
    // ancestor of any skeleton root found below it.
    DispatchAnimatedTransformChanges(*own);
    m_Writing = false;

    DestroyClipOutput(sample, temp);
    DestroyClipMemory(clipMemory, temp);
    DestroyValueRecord(mask, temp);
    DestroyValueRecord(values, temp);
    return true;
}
