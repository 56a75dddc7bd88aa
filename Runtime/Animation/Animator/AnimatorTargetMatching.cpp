// Target matching: a script asks that a body part (root, body, a foot or a hand) reach a world
// position and rotation at a normalized time of layer 0's current state; from then on each state
// step bends that step's root motion delta by the share of the remaining error that falls into the
// step, until the end time, a state change on layer 0 or an interruption.
//
// MatchTarget and InterruptMatchTarget run on the main thread; UpdateTargetMatching runs inside
// the state step on a worker and touches only this Animator's match fields and motion output.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/HumanPose.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include <cmath>

namespace
{
float3 MatchToFloat3(const Vector3f& v)
{
    return float3(v.x, v.y, v.z);
}

float4 MatchToFloat4(const Quaternionf& q)
{
    return float4(q.x, q.y, q.z, q.w);
}

// The transform of the matched body part in the current pose, for a match completed at once: the
// root is the avatar root itself, the body the human pose's root, a goal its own transform.
xform MatchCurrentPartX(const HumanPose* pose, int part)
{
    if (pose == nullptr || part <= 0)
        return xform();
    if (part == 1)
        return pose->m_RootX;
    return pose->m_GoalArray[size_t(part - 2)].m_X;
}
} // namespace

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int target,
                           const Vector3f& positionWeight, float rotationWeight, float startNormalizedTime,
                           float targetNormalizedTime)
{
    if (target < 0 || target > 5 || IsMatchingTarget() || !IsInitialized() || m_ControllerPlayable == nullptr ||
        m_ControllerPlayable->IsInTransition(0))
        return;
    // Layer 0's current state at its last evaluation; a controller without layers has none.
    AnimatorStateInfo state;
    if (!m_ControllerPlayable->GetAnimatorStateInfo(0, 0, state))
        return;
    const float loops = std::floor(state.m_NormalizedTime);
    const float fraction = state.m_NormalizedTime - loops;
    float end = loops + targetNormalizedTime;
    float start = loops + startNormalizedTime;
    if (startNormalizedTime < fraction)
    {
        if (fraction < targetNormalizedTime)
            start = loops + fraction; // inside the window: it starts now
        else
        {
            // The window has passed in this loop: it moves to the next one.
            start = loops + startNormalizedTime + 1.0f;
            end += 1.0f;
        }
    }
    if (state.m_Loop == 0 && start > end)
        return;
    m_MatchPositionWeight = positionWeight;
    m_MatchRotationWeight = rotationWeight;
    m_MatchStartTime = start;
    m_MatchStateHash = state.m_Name;
    m_MatchPosition = position;
    const bool zeroRotation = rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f && rotation.w == 0.0f;
    m_MatchRotation = zeroRotation ? Quaternionf::identity() : rotation;
    AvatarInput& input = *m_AvatarSet.input;
    input.m_TargetIndex = target;
    if (end < start)
        end += 1.0f;
    input.m_TargetTime = end;
}

void Animator::InterruptMatchTarget(bool completeMatch)
{
    if (completeMatch)
    {
        m_MatchCompleteNow = true;
        return;
    }
    // Idle again: a completion asked for earlier does not carry over to the next match.
    m_MatchStartTime = -1.0f;
    m_MatchStateHash = -1;
    m_MatchCompleteNow = false;
}

void Animator::UpdateTargetMatching()
{
    AnimatorControllerPlayable* own = m_ControllerPlayable;
    // A controller without layers has no state to match in (nor state machine memory to read).
    if (own != nullptr && own->GetLayerCount() <= 0)
        return;
    AnimatorStateInfo state;
    const bool hasState = own != nullptr && own->GetAnimatorStateInfo(0, 0, state);
    if (IsMatchingTarget())
    {
        // Leaving the state (or a transition on layer 0) completes the match at once.
        const bool sameState = hasState && (m_MatchStateHash == state.m_Name || m_MatchStateHash == state.m_Path ||
                                            m_MatchStateHash == state.m_FullPath);
        if (!sameState || own->IsInTransition(0))
            m_MatchCompleteNow = true;
    }
    if (!IsInitialized() || !IsMatchingTarget())
        return;
    AnimatorAvatarSet& set = m_AvatarSet;
    MotionOutput* output = set.workspace->m_MotionOutput;
    if (output == nullptr)
        return;

    // The root after this step: the avatar root followed by the step's delta (its translation in
    // human scale units for a humanoid).
    const xform& x = set.memory->m_AvatarX;
    xform d = MotionOutputDeltaX(*output);
    const bool humanoid = m_EvaluationConstant.m_Humanoid && set.constant != nullptr && !set.constant->m_Human.IsNull();
    const float h = humanoid ? set.constant->m_Human->m_Scale : 1.0f;
    const float3 k(h, h, h);
    const float3 t1 = x.t + QuatMulVec(x.q, x.s * (k * d.t));
    const float4 q1 = QuatMul(x.q, d.q);
    const float3 s1 = x.s * d.s;

    float n = 0.0f;
    float length = 1.0f;
    if (hasState)
    {
        n = state.m_NormalizedTime;
        length = state.m_Length;
    }
    if (n < m_MatchStartTime)
        return;

    // The share of the remaining error that belongs to this step.
    const float dn = set.input->m_DeltaTime / length;
    const float remaining = set.input->m_TargetTime - (n - dn);
    float w = remaining > 0.0f ? dn / remaining : 1.0f;
    if (!(w > 0.0f)) // also a state of no length (not a number)
        w = 0.0f;
    if (w > 1.0f)
        w = 1.0f;

    const int part = set.input->m_TargetIndex;
    xform p = output->m_TargetX;
    if (m_MatchCompleteNow)
    {
        w = 1.0f;
        p = MatchCurrentPartX(set.workspace->m_HumanPose, part);
    }
    if (part >= 2 && part <= 5)
        p.q = NormalizeBlend(QuatMul(p.q, HumanGoalRotationOffset(part - 2)));

    // Position error in the frame of the root after the step.
    float3 e = DivideByScale(QuatMulVec(QuatConj(q1), MatchToFloat3(m_MatchPosition) - t1), s1) - p.t;
    e = DivideByScale(e, k);
    e = e * float3(w * m_MatchPositionWeight.x, w * m_MatchPositionWeight.y, w * m_MatchPositionWeight.z);

    // Rotation error, blended in from the identity by the step's share of the rotation weight.
    float4 r = QuatMul(QuatMul(QuatConj(q1), MatchToFloat4(m_MatchRotation)), QuatConj(p.q));
    if (r.w < 0.0f)
        r = float4(-r.x, -r.y, -r.z, -r.w);
    const float f = w * m_MatchRotationWeight;
    const float4 identity = QuatIdentity();
    const float4 correction =
        NormalizeBlend(float4(identity.x + (r.x - identity.x) * f, identity.y + (r.y - identity.y) * f,
                              identity.z + (r.z - identity.z) * f, identity.w + (r.w - identity.w) * f));

    d.t = d.t + QuatMulVec(d.q, d.s * e);
    d.q = QuatMul(d.q, correction);
    MotionOutputSetDeltaX(*output, d);

    if (w >= 1.0f)
        InterruptMatchTarget(false);
}
