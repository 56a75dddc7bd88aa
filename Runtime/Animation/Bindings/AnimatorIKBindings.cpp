/*
 * Lets scripts drive the native Animator: each function resolves the managed self through
 * ScriptingSelf, then reads from or writes to the Animator it names, and no state is kept here.
 * Vectors and quaternions cross by pointer, with results written into storage the caller supplies,
 * while bools, floats and indices cross by value. Some calls do more than forward: look-at weights
 * are multiplied together, target matching and target setting are limited to humanoids, and bone
 * transforms are converted to or from managed objects. The table at the end ties the functions to
 * the managed class.
 */
#include "Runtime/Animation/Bindings/AnimatorIKBindings.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace AnimatorIKBindings
{
// ---- Root motion and body

void INTERNAL_get_deltaPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Animator>(self).GetDeltaPosition();
}
void INTERNAL_get_deltaRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = ScriptingSelf<Animator>(self).GetDeltaRotation();
}
void INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Animator>(self).GetVelocity();
}
void INTERNAL_get_angularVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Animator>(self).GetAngularVelocity();
}
void INTERNAL_get_rootPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Animator>(self).GetRootPosition();
}
// The vector is read through the pointer with no null test, so the managed side has to pass the
// address of an actual value.
void INTERNAL_set_rootPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<Animator>(self).SetRootPosition(*value);
}
void INTERNAL_get_rootRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = ScriptingSelf<Animator>(self).GetRootRotation();
}
void INTERNAL_set_rootRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    ScriptingSelf<Animator>(self).SetRootRotation(*value);
}
bool get_applyRootMotion(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetApplyRootMotion();
}
void set_applyRootMotion(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Animator>(self).SetApplyRootMotion(value);
}
bool get_linearVelocityBlending(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetLinearVelocityBlending();
}
void set_linearVelocityBlending(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Animator>(self).SetLinearVelocityBlending(value);
}
// Scripts can read this but not set it; the table has no matching setter.
bool get_isRootPositionOrRotationControlledByCurves(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).IsRootPositionOrRotationControlledByCurves();
}
void ApplyBuiltinRootMotion(ScriptingObjectPtr self)
{
    ScriptingSelf<Animator>(self).ApplyBuiltinRootMotion();
}
float get_gravityWeight(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetGravityWeight();
}
// The result leaves through the last parameter, after any inputs, and not as a return value. The
// managed declaration needs the same parameter order.
void INTERNAL_CALL_GetBodyPositionInternal(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Animator>(self).GetBodyPosition();
}
void INTERNAL_CALL_SetBodyPositionInternal(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<Animator>(self).SetBodyPosition(*value);
}
void INTERNAL_CALL_GetBodyRotationInternal(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = ScriptingSelf<Animator>(self).GetBodyRotation();
}
void INTERNAL_CALL_SetBodyRotationInternal(ScriptingObjectPtr self, const Quaternionf* value)
{
    ScriptingSelf<Animator>(self).SetBodyRotation(*value);
}

// ---- Inverse kinematics and look-at

void INTERNAL_CALL_GetIKPositionInternal(ScriptingObjectPtr self, int32_t goal, Vector3f* value)
{
    *value = ScriptingSelf<Animator>(self).GetGoalPosition(goal);
}
// The goal index goes on exactly as the script gave it, so which values are accepted is settled by
// Animator and not at this level. The same holds for the hint and bone indices below.
void INTERNAL_CALL_SetIKPositionInternal(ScriptingObjectPtr self, int32_t goal, const Vector3f* value)
{
    ScriptingSelf<Animator>(self).SetGoalPosition(goal, *value);
}
void INTERNAL_CALL_GetIKRotationInternal(ScriptingObjectPtr self, int32_t goal, Quaternionf* value)
{
    *value = ScriptingSelf<Animator>(self).GetGoalRotation(goal);
}
void INTERNAL_CALL_SetIKRotationInternal(ScriptingObjectPtr self, int32_t goal, const Quaternionf* value)
{
    ScriptingSelf<Animator>(self).SetGoalRotation(goal, *value);
}
// Position and rotation weights are held apart for each goal, so a script that wants both to take
// effect sets both, through this pair and the rotation pair below.
float GetIKPositionWeightInternal(ScriptingObjectPtr self, int32_t goal)
{
    return ScriptingSelf<Animator>(self).GetGoalWeightPosition(goal);
}
void SetIKPositionWeightInternal(ScriptingObjectPtr self, int32_t goal, float weight)
{
    ScriptingSelf<Animator>(self).SetGoalWeightPosition(goal, weight);
}
float GetIKRotationWeightInternal(ScriptingObjectPtr self, int32_t goal)
{
    return ScriptingSelf<Animator>(self).GetGoalWeightRotation(goal);
}
void SetIKRotationWeightInternal(ScriptingObjectPtr self, int32_t goal, float weight)
{
    ScriptingSelf<Animator>(self).SetGoalWeightRotation(goal, weight);
}
void INTERNAL_CALL_GetIKHintPositionInternal(ScriptingObjectPtr self, int32_t hint, Vector3f* value)
{
    *value = ScriptingSelf<Animator>(self).GetHintPosition(hint);
}
void INTERNAL_CALL_SetIKHintPositionInternal(ScriptingObjectPtr self, int32_t hint, const Vector3f* value)
{
    ScriptingSelf<Animator>(self).SetHintPosition(hint, *value);
}
// The word order differs from the setter's, SetIKHintPositionWeightInternal, though both reach the
// same hint weight. The table lists these identifiers, so a rename here has to be made there and
// in the managed declaration too.
float GetHintWeightPositionInternal(ScriptingObjectPtr self, int32_t hint)
{
    return ScriptingSelf<Animator>(self).GetHintWeightPosition(hint);
}
void SetIKHintPositionWeightInternal(ScriptingObjectPtr self, int32_t hint, float weight)
{
    ScriptingSelf<Animator>(self).SetHintWeightPosition(hint, weight);
}
void INTERNAL_CALL_SetLookAtPositionInternal(ScriptingObjectPtr self, const Vector3f* position)
{
    ScriptingSelf<Animator>(self).SetLookAtPosition(*position);
}
void SetLookAtWeightInternal(ScriptingObjectPtr self, float weight, float bodyWeight, float headWeight,
                             float eyesWeight, float clampWeight)
{
    // The overall weight is not passed on by itself; it survives only as a factor in the body,
    // head and eyes weights. With weight 0.5, body 0.4, head 0.8 and eyes 1, the Animator receives
    // 0.2, 0.4 and 0.5.
    Animator& animator = ScriptingSelf<Animator>(self);
    // The products in double precision, stored as floats.
    animator.SetLookAtBodyWeight(float(double(weight) * double(bodyWeight)));
    animator.SetLookAtHeadWeight(float(double(weight) * double(headWeight)));
    animator.SetLookAtEyesWeight(float(double(weight) * double(eyesWeight)));
    // The clamp weight is not scaled: an overall weight of 0 zeroes the three values above but
    // still stores the clamp as given.
    animator.SetLookAtClampWeight(clampWeight);
}
void INTERNAL_CALL_SetBoneLocalRotationInternal(ScriptingObjectPtr self, int32_t humanBoneId,
                                                const Quaternionf* rotation)
{
    ScriptingSelf<Animator>(self).SetBoneLocalRotation(humanBoneId, *rotation);
}
// The IK setters in this file do not consult this state. A script that cares whether it is inside
// the IK pass has to ask separately.
bool CheckIfInIKPassInternal(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).IsInIKPass();
}

// ---- Target matching and targets

void INTERNAL_CALL_MatchTarget(ScriptingObjectPtr self, const Vector3f* matchPosition, const Quaternionf* matchRotation,
                               int32_t targetBodyPart, const MatchTargetWeightMask* weightMask,
                               float startNormalizedTime, float targetNormalizedTime)
{
    // Scripts match humanoids only, and a mask without any position weight matches the rotation
    // alone, fully.
    Animator& animator = ScriptingSelf<Animator>(self);
    // On an Animator that is not human the call ends silently: no exception is raised here, and a
    // match already under way is not touched.
    if (!animator.IsHuman())
        return;
    // A reference into the caller's mask, not a copy; it is used only until the end of this call.
    const Vector3f& position = weightMask->positionXYZWeight;
    // An exact comparison on all three axes, so one small weight such as (0, 0.1, 0) is enough to
    // count as a position match. Negative zero also compares equal to zero.
    const bool noPosition = position.x == 0.0f && position.y == 0.0f && position.z == 0.0f;
    // Mask (0, 0, 0) with rotation weight 0.3 is sent as (0, 0, 0) and 1.0, whereas (1, 0, 0) with
    // 0.3 goes through unchanged. A mask of all zeros therefore asks for a full rotation match,
    // not for none; matching position alone takes a non-zero position weight and a rotation weight
    // of 0.
    animator.MatchTarget(*matchPosition, *matchRotation, targetBodyPart, noPosition ? Vector3f(0, 0, 0) : position,
                         noPosition ? 1.0f : weightMask->rotationWeight, startNormalizedTime, targetNormalizedTime);
}
void InterruptMatchTarget(ScriptingObjectPtr self, bool completeMatch)
{
    ScriptingSelf<Animator>(self).InterruptMatchTarget(completeMatch);
}
bool get_isMatchingTarget(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).IsMatchingTarget();
}
void SetTarget(ScriptingObjectPtr self, int32_t targetIndex, float targetNormalizedTime)
{
    // Scripts set targets on humanoids only.
    Animator& animator = ScriptingSelf<Animator>(self);
    // For any other Animator the request is dropped without an error, and the target set earlier
    // stays as it was.
    if (animator.IsHuman())
        animator.SetTarget(targetIndex, targetNormalizedTime);
}
// Unlike SetTarget, reading has no IsHuman test here. The zero value promised for a generic
// Animator has to come from GetTargetPosition itself, and likewise for the rotation below.
void INTERNAL_get_targetPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Animator>(self).GetTargetPosition();
}
void INTERNAL_get_targetRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = ScriptingSelf<Animator>(self).GetTargetRotation();
}

// ---- Bones, feet and pivot

ScriptingObjectPtr get_avatarRoot(ScriptingObjectPtr self)
{
    // The native transform is turned into its managed object on the way out. There is no null test
    // before the conversion, here or in GetBoneTransform, so an absent transform reaches
    // ScriptingWrapperFor as null.
    return ScriptingWrapperFor(ScriptingSelf<Animator>(self).GetAvatarRoot());
}
ScriptingObjectPtr GetBoneTransform(ScriptingObjectPtr self, int32_t humanBoneId)
{
    return ScriptingWrapperFor(ScriptingSelf<Animator>(self).GetBoneTransform(humanBoneId));
}
bool IsBoneTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    // The Animator is resolved before the argument is looked at, so a bad self is handled by
    // ScriptingSelf even when the transform is null as well.
    Animator& animator = ScriptingSelf<Animator>(self);
    const Transform* native = ScriptingObjectToNative<Transform>(transform);
    // A null transform, or one with no native object behind it, answers false and raises nothing.
    // The null test must stay on the left, because the right side dereferences the pointer.
    return native != nullptr && animator.IsBoneTransform(*native);
}
bool get_stabilizeFeet(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetStabilizeFeet();
}
void set_stabilizeFeet(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Animator>(self).SetStabilizeFeet(value);
}
float get_feetPivotActive(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetFeetPivotActive();
}
void set_feetPivotActive(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Animator>(self).SetFeetPivotActive(value);
}
bool get_layersAffectMassCenter(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetLayersAffectMassCenter();
}
void set_layersAffectMassCenter(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Animator>(self).SetLayersAffectMassCenter(value);
}
// Read-only for scripts, as are the pivot position and the two feet heights below.
float get_pivotWeight(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetPivotWeight();
}
void INTERNAL_get_pivotPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Animator>(self).GetPivotPosition();
}
float get_leftFeetBottomHeight(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetLeftFeetBottomHeight();
}
float get_rightFeetBottomHeight(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetRightFeetBottomHeight();
}
} // namespace AnimatorIKBindings

// The array is exported without a length, so the end marker has to stay last for a reader to know
// where to stop. A const array at namespace scope is private to its source file by default; the
// extern declaration in the included header is what makes it visible to the registration code. A
// new function becomes callable through this table only once its name is added to the list.
const ScriptingInternalCall kAnimatorIKInternalCalls[] = {
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Animator", AnimatorIKBindings, INTERNAL_get_deltaPosition, INTERNAL_get_deltaRotation,
        INTERNAL_get_velocity, INTERNAL_get_angularVelocity, INTERNAL_get_rootPosition,
        INTERNAL_set_rootPosition, INTERNAL_get_rootRotation, INTERNAL_set_rootRotation, get_applyRootMotion,
        set_applyRootMotion, get_linearVelocityBlending, set_linearVelocityBlending,
        get_isRootPositionOrRotationControlledByCurves, ApplyBuiltinRootMotion, get_gravityWeight,
        INTERNAL_CALL_GetBodyPositionInternal, INTERNAL_CALL_SetBodyPositionInternal,
        INTERNAL_CALL_GetBodyRotationInternal, INTERNAL_CALL_SetBodyRotationInternal,
        INTERNAL_CALL_GetIKPositionInternal, INTERNAL_CALL_SetIKPositionInternal,
        INTERNAL_CALL_GetIKRotationInternal, INTERNAL_CALL_SetIKRotationInternal, GetIKPositionWeightInternal,
        SetIKPositionWeightInternal, GetIKRotationWeightInternal, SetIKRotationWeightInternal,
        INTERNAL_CALL_GetIKHintPositionInternal, INTERNAL_CALL_SetIKHintPositionInternal,
        GetHintWeightPositionInternal, SetIKHintPositionWeightInternal,
        INTERNAL_CALL_SetLookAtPositionInternal, SetLookAtWeightInternal,
        INTERNAL_CALL_SetBoneLocalRotationInternal, CheckIfInIKPassInternal, INTERNAL_CALL_MatchTarget,
        InterruptMatchTarget, get_isMatchingTarget, SetTarget, INTERNAL_get_targetPosition,
        INTERNAL_get_targetRotation, get_avatarRoot, GetBoneTransform, IsBoneTransform, get_stabilizeFeet,
        set_stabilizeFeet, get_feetPivotActive, set_feetPivotActive, get_layersAffectMassCenter,
        set_layersAffectMassCenter, get_pivotWeight, INTERNAL_get_pivotPosition, get_leftFeetBottomHeight,
        get_rightFeetBottomHeight),
    SCRIPTING_INTERNAL_CALLS_END,
};
