// One Animator's state step (its graph evaluated into the avatar runtime set and the root movement
// of that evaluation turned into root motion results), and the main-thread half that hands the
// root motion to scripts and physics bodies or applies it to the Transform.
//
// The state step runs inside the state job: it reads and writes only this Animator's records, its
// playables and its result fields. ApplyRootMotion and ApplyBuiltinRootMotion run on the main
// thread after the state job group was waited for, and may call scripts.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Controller/AnimationSet.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Evaluation/RootMotion.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cfloat>
#include <cmath>

namespace
{
Vector3f StepToVector(const float3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf StepToQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Normalised, or the identity for a (nearly) zero quaternion.
float4 StepUnitOrIdentity(const float4& q)
{
    return Dot(q, q) > 1e-30f ? Normalize(q) : QuatIdentity();
}

// The target rotation's normalisation: a reciprocal square root estimate, clamped to the largest
// finite float, refined by one Newton step.
float4 StepNormalizeTarget(const float4& q)
{
    const float l = Dot(q, q);
    float e = (1.0f / std::sqrt(l)) * 0.9999998f;
    if (!(e <= FLT_MAX))
        e = FLT_MAX;
    return q * ((3.0000002f - e * l * e) * 0.5f * e);
}

AnimationPlayable* StepAnimationPlayable(Playable* playable)
{
    return playable != nullptr && playable->GetKind() == kPlayableKindAnimation ? static_cast<AnimationPlayable*>(playable)
                                                                                : nullptr;
}
} // namespace

void Animator::StateStep(float deltaTime)
{
    m_RootCurvesStored = false;
    if (!IsInitialized() || m_GenericBindings->controllerBindings == nullptr)
        return;
    AnimatorAvatarSet& set = m_AvatarSet;
    AvatarInput& input = *set.input;
    AvatarWorkspace& workspace = *set.workspace;
    AvatarMemory& memory = *set.memory;
    input.m_DeltaTime = deltaTime;

    m_DeltaPosition = Vector3f(0, 0, 0);
    m_DeltaRotation = Quaternionf::identity();
    m_Velocity = Vector3f(0, 0, 0);
    m_AngularVelocity = Vector3f(0, 0, 0);

    const PlayableEvaluationConstant& constant = m_EvaluationConstant;
    const bool humanoid = constant.m_Humanoid;
    const bool motion = constant.m_GenericRootMotion || humanoid;
    EvaluationOutput view = AvatarWorkspaceEvaluationView(workspace, input);
    if (view.m_Values == nullptr || view.m_Mask == nullptr)
        return;
    AnimationPlayable* root =
        m_ControllerPlayable != nullptr ? m_ControllerPlayable : StepAnimationPlayable(m_GraphHandle.GetPlayable());
    const AnimationEvaluationInput evaluation{&constant, constant.m_DefaultValues, constant.m_GenericRootMotion,
                                              humanoid, input.m_LayersAffectMassCenter};
    if (root != nullptr)
    {
        if (root->GetRefreshNeeded())
            root->RefreshEvaluation(evaluation, nullptr);
        if (root->GetRebindNeeded())
        {
            AnimationPlayable::BindGraph(*root, constant);
            root->SetRebindNeeded(false);
        }
    }

    ResetAnimationOutput(evaluation, view);
    if (root != nullptr)
    {
        AnimationEvaluationState state;
        state.m_TargetIndex = input.m_TargetIndex;
        state.m_TargetTime = input.m_TargetTime;
        root->Evaluate(evaluation, state, view);
    }
    // Only the defaults for what nothing wrote: the velocity conversion follows.
    AnimationEvaluationState finish;
    finish.m_KeepUnweighted = true;
    FinishAnimationOutput(evaluation, finish, view);
    MotionOutput* output = view.m_MotionOutput;
    if (motion && output != nullptr)
    {
        output->m_DeltaTime = input.m_DeltaTime;
        // The clip nodes already give velocities over their own time, so the blend holds
        // velocities: a step of no time moves nothing.
        if (!input.m_BlendLinearVelocity && input.m_DeltaTime == 0.0f)
        {
            output->m_Velocity = float3();
            output->m_AngularVelocity = float3();
        }
    }
    input.m_FootIKActive = (view.m_Flags & 1) != 0;

    const AvatarConstant& avatar = *set.constant;
    EvaluateRootMotionPivot(avatar, input, memory, *set.output, workspace);
    const float h = humanoid && !avatar.m_Human.IsNull() ? avatar.m_Human->m_Scale : 1.0f;
    if (humanoid && output != nullptr)
    {
        output->m_TargetX.t.x *= h;
        output->m_TargetX.t.y *= h;
        output->m_TargetX.t.z *= h;
    }

    UpdateTargetMatching();
    m_MatchCompleteNow = false;

    const xform& x = memory.m_AvatarX;
    if (output != nullptr && (motion || m_HasOffsetPlayable))
    {
        const float4 r = StepUnitOrIdentity(x.q);
        const float3& s = x.s;
        m_DeltaPosition = StepToVector(QuatMulVec(r, output->m_Velocity * output->m_DeltaTime * s * h));
        m_DeltaRotation = StepToQuaternion(StepUnitOrIdentity(MotionOutputDeltaRotation(*output)));
        m_Velocity = StepToVector(QuatMulVec(r, s * output->m_Velocity * h));
        m_AngularVelocity = StepToVector(QuatMulVec(r, output->m_AngularVelocity));
    }
    if (output != nullptr && motion)
    {
        // The stored rotation as it is, not renormalised.
        m_TargetPosition = StepToVector(x.t + QuatMulVec(x.q, x.s * output->m_TargetX.t));
        m_TargetRotation = StepToQuaternion(StepNormalizeTarget(QuatMul(x.q, output->m_TargetX.q)));
        m_PivotPosition = StepToVector(x.t + QuatMulVec(x.q, memory.m_Pivot * h * x.s));
    }
    // The built-in application places the Transform on the avatar root, which only the
    // integration moves.
    if (m_ApplyRootMotion)
        IntegrateRootMotion(avatar, input, workspace, memory);
}

bool Animator::SendBehaviourMoveMessages()
{
    return SendStateMachineBehaviourMessages(0x08);
}

namespace
{
bool StepPlayingBackRecording(int32_t mode, float speed)
{
    return mode == Animator::kRecorderPlayback || (mode == Animator::kRecorderRecording && speed < 0.0f);
}

// The curves the bindings bind to the Animator's own transform; position and rotation only
// while root motion is not applied.
void StepWriteRootCurves(const AnimatorGenericBindings& bindings, const ValueArray* values, Transform& own,
                         bool applyRootMotion, bool offset)
{
    if (values == nullptr || !HasRootTransformBindings(bindings, applyRootMotion || offset))
        return;
    WriteRootTransformBindings(bindings, *values, own, applyRootMotion);
}
} // namespace

void Animator::ApplyRootMotion()
{
    m_ApplyingRootMotion = true;
    const bool rootCurvesStored = m_RootCurvesStored;
    m_RootCurvesStored = false;
    Transform* own = OwnTransform();
    if (StepPlayingBackRecording(m_RecorderMode, m_Speed))
    {
        if (IsInitialized() && own != nullptr)
        {
            if (m_ApplyRootMotion)
                own->SetPositionAndRotation(GetRootPosition(), GetRootRotation());
            StepWriteRootCurves(*m_GenericBindings, m_AvatarSet.workspace->m_EvaluatedValues, *own, m_ApplyRootMotion,
                                false);
        }
        m_ApplyingRootMotion = false;
        return;
    }

    bool handled = false;
    // Scripts and message handlers may destroy or rebind the Animator or its game object: once any
    // may have run, the Transform is looked up again before each use.
    bool othersRan = false;
    if (GameObject* go = GetGameObjectPtr(); go != nullptr && go->WillHandleMessage(kOnAnimatorMove))
    {
        MessageData none;
        go->SendMessageAny(kOnAnimatorMove, none);
        handled = true;
        othersRan = true;
    }
    if (m_HasStateMachineBehaviours && HasBehaviourObjects())
    {
        const uint32_t previous = SetRestrictedOperations(kRestrictComponentDestroyImmediate);
        handled = SendBehaviourMoveMessages() || handled;
        SetRestrictedOperations(previous);
        othersRan = true;
    }

    if (othersRan)
        own = OwnTransform();
    if (IsInitialized() && own != nullptr)
    {
        // Only a graph with an offset playable places the Transform on the motion frame: the
        // records that decide it are read for such a graph alone.
        bool placeOnMotionFrame = false;
        const MotionOutput* motion = nullptr;
        if (m_HasOffsetPlayable)
        {
            motion = m_AvatarSet.workspace->m_MotionOutput;
            const AnimationSet* clips = m_GenericBindings->controllerBindings != nullptr
                                            ? m_GenericBindings->controllerBindings->animationSet
                                            : nullptr;
            const bool humanoid = m_AvatarSet.constant != nullptr && IsHumanoid(*m_AvatarSet.constant);
            placeOnMotionFrame = (motion != nullptr && clips != nullptr && clips->m_HasRootMotion) || humanoid;
        }
        if (placeOnMotionFrame)
        {
            if (motion != nullptr)
            {
                own->SetLocalPosition(StepToVector(motion->m_MotionX.t));
                own->SetLocalRotation(StepToQuaternion(StepUnitOrIdentity(motion->m_MotionX.q)));
                othersRan = true;
            }
        }
        else if (!handled && m_ApplyRootMotion)
        {
            ApplyBuiltinRootMotion();
            othersRan = true;
        }
    }
    if (othersRan)
        own = OwnTransform();
    // The value array is reached only when there are root curves to write.
    if (IsInitialized() && own != nullptr &&
        HasRootTransformBindings(*m_GenericBindings, m_ApplyRootMotion || m_HasOffsetPlayable))
    {
        if (rootCurvesStored)
            own->SendPendingChanges();
        else
            StepWriteRootCurves(*m_GenericBindings, m_AvatarSet.workspace->m_EvaluatedValues, *own,
                                m_ApplyRootMotion, m_HasOffsetPlayable);
    }
    if (IsInitialized() && own != nullptr)
    {
        const Vector3f p = own->GetPosition();
        const Quaternionf q = own->GetRotation();
        m_AvatarSet.memory->m_AvatarX.t = float3(p.x, p.y, p.z);
        m_AvatarSet.memory->m_AvatarX.q = float4(q.x, q.y, q.z, q.w);
    }
    m_ApplyingRootMotion = false;
}

void Animator::ApplyBuiltinRootMotion()
{
    if (StepPlayingBackRecording(m_RecorderMode, m_Speed) || !m_ApplyingRootMotion)
        return;
    RootMotionData data;
    data.deltaPosition = m_DeltaPosition;
    data.targetRotation = GetRootRotation();
    data.gravityWeight = GetGravityWeight();
    data.didApply = false;
    if (GameObject* go = GetGameObjectPtr())
    {
        MessageData message(nullptr, reinterpret_cast<intptr_t>(&data));
        go->SendMessageAny(kOnAnimatorMoveBuiltin, message);
    }
    if (!IsInitialized() || data.didApply)
        return;
    const bool moved = m_Velocity.x != 0.0f || m_Velocity.y != 0.0f || m_Velocity.z != 0.0f ||
                       m_AngularVelocity.x != 0.0f || m_AngularVelocity.y != 0.0f || m_AngularVelocity.z != 0.0f;
    if (Transform* own = OwnTransform(); own != nullptr && moved)
        own->SetPositionAndRotation(GetRootPosition(), GetRootRotation());
}
