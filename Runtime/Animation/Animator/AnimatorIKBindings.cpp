/*
 * Lets scripts reach the native Animator for root motion, body pose, IK goals and hints, look-at,
 * target matching, bones and feet. Each call takes the script object, turns it into an Animator
 * through one shared helper that raises on null, and hands the work to that Animator; nothing is
 * kept here between calls. Vectors, quaternions and the match mask travel through pointers, and
 * the functions that do this carry the INTERNAL_ prefix, while numbers, flags and object wrappers
 * go by value. A few calls add rules of their own: look-at weights are multiplied, matching and
 * target setting are limited to humanoids, and a null Transform is answered with false. The table
 * at the end hands the functions to the scripting runtime.
 */
#include "Runtime/Animation/Animator/AnimatorIKBindings.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Gives back a reference, so callers need no null test of their own. A getter writes its output
// only after this has succeeded, which leaves the caller's value untouched when self has no
// Animator behind it.
Animator& AnimatorIKSelf(ScriptingObjectPtr self)
{
    Animator* animator = ScriptingObjectToNative<Animator>(self);
    if (animator == nullptr)
        RaiseNullReferenceException();
    // Reached with a null pointer if the raise above ever returned, so this depends on the raise
    // leaving the function.
    return *animator;
}
} // namespace

namespace AnimatorIKBindings
{
// ---- Root motion and body

void INTERNAL_get_deltaPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorIKSelf(self).GetDeltaPosition();
}
void INTERNAL_get_deltaRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = AnimatorIKSelf(self).GetDeltaRotation();
}
void INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorIKSelf(self).GetVelocity();
}
void INTERNAL_get_angularVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorIKSelf(self).GetAngularVelocity();
}
void INTERNAL_get_rootPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorIKSelf(self).GetRootPosition();
}
// Position and rotation are set by separate calls; this one passes nothing about the rotation. The
// value is read through the pointer during the call, so it must point to a valid vector.
void INTERNAL_set_rootPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    AnimatorIKSelf(self).SetRootPosition(*value);
}
void INTERNAL_get_rootRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = AnimatorIKSelf(self).GetRootRotation();
}
void INTERNAL_set_rootRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    AnimatorIKSelf(self).SetRootRotation(*value);
}
bool get_applyRootMotion(ScriptingObjectPtr self)
{
    return AnimatorIKSelf(self).GetApplyRootMotion();
}
void set_applyRootMotion(ScriptingObjectPtr self, bool value)
{
    AnimatorIKSelf(self).SetApplyRootMotion(value);
}
bool get_linearVelocityBlending(ScriptingObjectPtr self)
{
    return AnimatorIKSelf(self).GetLinearVelocityBlending();
}
void set_linearVelocityBlending(ScriptingObjectPtr self, bool value)
{
    AnimatorIKSelf(self).SetLinearVelocityBlending(value);
}
// Read-only for scripts: the table has no setter to go with it.
bool get_isRootPositionOrRotationControlledByCurves(ScriptingObjectPtr self)
{
    return AnimatorIKSelf(self).IsRootPositionOrRotationControlledByCurves();
}
// Forwards without consulting applyRootMotion here, so a script can ask for the built-in motion
// explicitly whatever that flag holds.
void ApplyBuiltinRootMotion(ScriptingObjectPtr self)
{
    AnimatorIKSelf(self).ApplyBuiltinRootMotion();
}
float get_gravityWeight(ScriptingObjectPtr self)
{
    return AnimatorIKSelf(self).GetGravityWeight();
}
void INTERNAL_CALL_GetBodyPositionInternal(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorIKSelf(self).GetBodyPosition();
}
void INTERNAL_CALL_SetBodyPositionInternal(ScriptingObjectPtr self, const Vector3f* value)
{
    AnimatorIKSelf(self).SetBodyPosition(*value);
}
void INTERNAL_CALL_GetBodyRotationInternal(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = AnimatorIKSelf(self).GetBodyRotation();
}
void INTERNAL_CALL_SetBodyRotationInternal(ScriptingObjectPtr self, const Quaternionf* value)
{
    AnimatorIKSelf(self).SetBodyRotation(*value);
}

// ---- Inverse kinematics and look-at

void INTERNAL_CALL_GetIKPositionInternal(ScriptingObjectPtr self, int32_t goal, Vector3f* value)
{
    *value = AnimatorIKSelf(self).GetGoalPosition(goal);
}
// The goal index is forwarded as the plain integer the script sent. Position, rotation and their
// two weights are four separate settings per goal, so placing a goal here does not touch its
// weight.
void INTERNAL_CALL_SetIKPositionInternal(ScriptingObjectPtr self, int32_t goal, const Vector3f* value)
{
    AnimatorIKSelf(self).SetGoalPosition(goal, *value);
}
void INTERNAL_CALL_GetIKRotationInternal(ScriptingObjectPtr self, int32_t goal, Quaternionf* value)
{
    *value = AnimatorIKSelf(self).GetGoalRotation(goal);
}
void INTERNAL_CALL_SetIKRotationInternal(ScriptingObjectPtr self, int32_t goal, const Quaternionf* value)
{
    AnimatorIKSelf(self).SetGoalRotation(goal, *value);
}
float GetIKPositionWeightInternal(ScriptingObjectPtr self, int32_t goal)
{
    return AnimatorIKSelf(self).GetGoalWeightPosition(goal);
}
void SetIKPositionWeightInternal(ScriptingObjectPtr self, int32_t goal, float weight)
{
    AnimatorIKSelf(self).SetGoalWeightPosition(goal, weight);
}
float GetIKRotationWeightInternal(ScriptingObjectPtr self, int32_t goal)
{
    return AnimatorIKSelf(self).GetGoalWeightRotation(goal);
}
void SetIKRotationWeightInternal(ScriptingObjectPtr self, int32_t goal, float weight)
{
    AnimatorIKSelf(self).SetGoalWeightRotation(goal, weight);
}
// Hints mirror the goals but have only a position and a position weight; there is no rotation pair
// for them.
void INTERNAL_CALL_GetIKHintPositionInternal(ScriptingObjectPtr self, int32_t hint, Vector3f* value)
{
    *value = AnimatorIKSelf(self).GetHintPosition(hint);
}
void INTERNAL_CALL_SetIKHintPositionInternal(ScriptingObjectPtr self, int32_t hint, const Vector3f* value)
{
    AnimatorIKSelf(self).SetHintPosition(hint, *value);
}
// Pairs with SetIKHintPositionWeightInternal below although the two names are built differently:
// both deal with the Animator's hint position weight. Keep the spelling in step with the table
// entry when editing either.
float GetHintWeightPositionInternal(ScriptingObjectPtr self, int32_t hint)
{
    return AnimatorIKSelf(self).GetHintWeightPosition(hint);
}
void SetIKHintPositionWeightInternal(ScriptingObjectPtr self, int32_t hint, float weight)
{
    AnimatorIKSelf(self).SetHintWeightPosition(hint, weight);
}
// Sets the point alone. The weights come from SetLookAtWeightInternal, so a script makes both
// calls to set up a look-at.
void INTERNAL_CALL_SetLookAtPositionInternal(ScriptingObjectPtr self, const Vector3f* position)
{
    AnimatorIKSelf(self).SetLookAtPosition(*position);
}
// The overall weight is not passed on by itself; it only scales the body, head and eyes weights.
// With weight 0.5, body 0.4, head 0.8 and eyes 1.0 the Animator receives about 0.2, 0.4 and 0.5. A
// weight of 0 turns all three to 0 for finite inputs, and no range is enforced here.
void SetLookAtWeightInternal(ScriptingObjectPtr self, float weight, float bodyWeight, float headWeight,
                             float eyesWeight, float clampWeight)
{
    Animator& animator = AnimatorIKSelf(self);
    // The products in double precision, stored as floats.
    animator.SetLookAtBodyWeight(float(double(weight) * double(bodyWeight)));
    animator.SetLookAtHeadWeight(float(double(weight) * double(headWeight)));
    animator.SetLookAtEyesWeight(float(double(weight) * double(eyesWeight)));
    // The clamp is passed as given, not scaled by the overall weight: a clamp of 0.5 stays 0.5
    // even when weight is 0.
    animator.SetLookAtClampWeight(clampWeight);
}
void INTERNAL_CALL_SetBoneLocalRotationInternal(ScriptingObjectPtr self, int32_t humanBoneId,
                                                const Quaternionf* rotation)
{
    AnimatorIKSelf(self).SetBoneLocalRotation(humanBoneId, *rotation);
}
// A query for the script side to act on. The IK getters and setters in this file do not call it,
// so they forward in or out of an IK pass.
bool CheckIfInIKPassInternal(ScriptingObjectPtr self)
{
    return AnimatorIKSelf(self).IsInIKPass();
}

// ---- Target matching and targets

void INTERNAL_CALL_MatchTarget(ScriptingObjectPtr self, const Vector3f* matchPosition, const Quaternionf* matchRotation,
                               int32_t targetBodyPart, const MatchTargetWeightMask* weightMask,
                               float startNormalizedTime, float targetNormalizedTime)
{
    // Scripts match humanoids only, and a mask without any position weight matches the rotation
    // alone, fully.
    Animator& animator = AnimatorIKSelf(self);
    // Self is resolved before this test, so a null Animator still raises, while a non-humanoid one
    // returns silently without starting a match.
    if (!animator.IsHuman())
        return;
    const Vector3f& position = weightMask->positionXYZWeight;
    // An exact comparison on all three axes, so a weight as small as 0.001 on one axis counts as a
    // position weight. A mask of (0, 0, 0) with rotation weight 0.3 is passed on with rotation
    // weight 1, and so is one whose rotation weight is 0. A mask of (0, 1, 0) with 0.3 keeps both
    // values.
    const bool noPosition = position.x == 0.0f && position.y == 0.0f && position.z == 0.0f;
    animator.MatchTarget(*matchPosition, *matchRotation, targetBodyPart, noPosition ? Vector3f(0, 0, 0) : position,
                         noPosition ? 1.0f : weightMask->rotationWeight, startNormalizedTime, targetNormalizedTime);
}
void InterruptMatchTarget(ScriptingObjectPtr self, bool completeMatch)
{
    AnimatorIKSelf(self).InterruptMatchTarget(completeMatch);
}
bool get_isMatchingTarget(ScriptingObjectPtr self)
{
    return AnimatorIKSelf(self).IsMatchingTarget();
}
void SetTarget(ScriptingObjectPtr self, int32_t targetIndex, float targetNormalizedTime)
{
    // Scripts set targets on humanoids only.
    Animator& animator = AnimatorIKSelf(self);
    // On a non-humanoid the request is dropped without an error. The target getters below have no
    // such test and read whatever the Animator reports.
    if (animator.IsHuman())
        animator.SetTarget(targetIndex, targetNormalizedTime);
}
void INTERNAL_get_targetPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorIKSelf(self).GetTargetPosition();
}
void INTERNAL_get_targetRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = AnimatorIKSelf(self).GetTargetRotation();
}

// ---- Bones, feet and pivot

ScriptingObjectPtr get_avatarRoot(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(AnimatorIKSelf(self).GetAvatarRoot());
}
// The Animator returns a native Transform, and the script receives its wrapper object instead.
ScriptingObjectPtr GetBoneTransform(ScriptingObjectPtr self, int32_t humanBoneId)
{
    return ScriptingWrapperFor(AnimatorIKSelf(self).GetBoneTransform(humanBoneId));
}
bool IsBoneTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    Animator& animator = AnimatorIKSelf(self);
    // The Animator is resolved first, so a null self raises even when the transform is null too.
    // The null test that follows is needed because IsBoneTransform takes a reference; a null
    // transform simply gives false.
    const Transform* native = ScriptingObjectToNative<Transform>(transform);
    return native != nullptr && animator.IsBoneTransform(*native);
}
bool get_stabilizeFeet(ScriptingObjectPtr self)
{
    return AnimatorIKSelf(self).GetStabilizeFeet();
}
void set_stabilizeFeet(ScriptingObjectPtr self, bool value)
{
    AnimatorIKSelf(self).SetStabilizeFeet(value);
}
// A float rather than a flag, despite the name, so fractional values pass in both directions.
float get_feetPivotActive(ScriptingObjectPtr self)
{
    return AnimatorIKSelf(self).GetFeetPivotActive();
}
void set_feetPivotActive(ScriptingObjectPtr self, float value)
{
    AnimatorIKSelf(self).SetFeetPivotActive(value);
}
bool get_layersAffectMassCenter(ScriptingObjectPtr self)
{
    return AnimatorIKSelf(self).GetLayersAffectMassCenter();
}
void set_layersAffectMassCenter(ScriptingObjectPtr self, bool value)
{
    AnimatorIKSelf(self).SetLayersAffectMassCenter(value);
}
// The pivot weight, the pivot position and the two feet heights are only read by scripts; none has
// a setter in the table.
float get_pivotWeight(ScriptingObjectPtr self)
{
    return AnimatorIKSelf(self).GetPivotWeight();
}
void INTERNAL_get_pivotPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorIKSelf(self).GetPivotPosition();
}
float get_leftFeetBottomHeight(ScriptingObjectPtr self)
{
    return AnimatorIKSelf(self).GetLeftFeetBottomHeight();
}
float get_rightFeetBottomHeight(ScriptingObjectPtr self)
{
    return AnimatorIKSelf(self).GetRightFeetBottomHeight();
}
} // namespace AnimatorIKBindings

// Fills in the script class and the C++ namespace, so a table entry names just its function. It is
// undefined after the table to keep the short name local.
#define ANIMATOR_IK_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.Animator", AnimatorIKBindings, function)

// Holds one entry for each function in the namespace above, so a new binding needs both its
// function and a line here, placed before the end marker. The array carries no count, which makes
// that marker the way to find its end. A const array at namespace scope is private to its file
// unless an earlier declaration makes it extern, so code elsewhere depends on such a declaration.
const ScriptingInternalCall kAnimatorIKInternalCalls[] = {
    ANIMATOR_IK_CALL(INTERNAL_get_deltaPosition),
    ANIMATOR_IK_CALL(INTERNAL_get_deltaRotation),
    ANIMATOR_IK_CALL(INTERNAL_get_velocity),
    ANIMATOR_IK_CALL(INTERNAL_get_angularVelocity),
    ANIMATOR_IK_CALL(INTERNAL_get_rootPosition),
    ANIMATOR_IK_CALL(INTERNAL_set_rootPosition),
    ANIMATOR_IK_CALL(INTERNAL_get_rootRotation),
    ANIMATOR_IK_CALL(INTERNAL_set_rootRotation),
    ANIMATOR_IK_CALL(get_applyRootMotion),
    ANIMATOR_IK_CALL(set_applyRootMotion),
    ANIMATOR_IK_CALL(get_linearVelocityBlending),
    ANIMATOR_IK_CALL(set_linearVelocityBlending),
    ANIMATOR_IK_CALL(get_isRootPositionOrRotationControlledByCurves),
    ANIMATOR_IK_CALL(ApplyBuiltinRootMotion),
    ANIMATOR_IK_CALL(get_gravityWeight),
    ANIMATOR_IK_CALL(INTERNAL_CALL_GetBodyPositionInternal),
    ANIMATOR_IK_CALL(INTERNAL_CALL_SetBodyPositionInternal),
    ANIMATOR_IK_CALL(INTERNAL_CALL_GetBodyRotationInternal),
    ANIMATOR_IK_CALL(INTERNAL_CALL_SetBodyRotationInternal),
    ANIMATOR_IK_CALL(INTERNAL_CALL_GetIKPositionInternal),
    ANIMATOR_IK_CALL(INTERNAL_CALL_SetIKPositionInternal),
    ANIMATOR_IK_CALL(INTERNAL_CALL_GetIKRotationInternal),
    ANIMATOR_IK_CALL(INTERNAL_CALL_SetIKRotationInternal),
    ANIMATOR_IK_CALL(GetIKPositionWeightInternal),
    ANIMATOR_IK_CALL(SetIKPositionWeightInternal),
    ANIMATOR_IK_CALL(GetIKRotationWeightInternal),
    ANIMATOR_IK_CALL(SetIKRotationWeightInternal),
    ANIMATOR_IK_CALL(INTERNAL_CALL_GetIKHintPositionInternal),
    ANIMATOR_IK_CALL(INTERNAL_CALL_SetIKHintPositionInternal),
    ANIMATOR_IK_CALL(GetHintWeightPositionInternal),
    ANIMATOR_IK_CALL(SetIKHintPositionWeightInternal),
    ANIMATOR_IK_CALL(INTERNAL_CALL_SetLookAtPositionInternal),
    ANIMATOR_IK_CALL(SetLookAtWeightInternal),
    ANIMATOR_IK_CALL(INTERNAL_CALL_SetBoneLocalRotationInternal),
    ANIMATOR_IK_CALL(CheckIfInIKPassInternal),
    ANIMATOR_IK_CALL(INTERNAL_CALL_MatchTarget),
    ANIMATOR_IK_CALL(InterruptMatchTarget),
    ANIMATOR_IK_CALL(get_isMatchingTarget),
    ANIMATOR_IK_CALL(SetTarget),
    ANIMATOR_IK_CALL(INTERNAL_get_targetPosition),
    ANIMATOR_IK_CALL(INTERNAL_get_targetRotation),
    ANIMATOR_IK_CALL(get_avatarRoot),
    ANIMATOR_IK_CALL(GetBoneTransform),
    ANIMATOR_IK_CALL(IsBoneTransform),
    ANIMATOR_IK_CALL(get_stabilizeFeet),
    ANIMATOR_IK_CALL(set_stabilizeFeet),
    ANIMATOR_IK_CALL(get_feetPivotActive),
    ANIMATOR_IK_CALL(set_feetPivotActive),
    ANIMATOR_IK_CALL(get_layersAffectMassCenter),
    ANIMATOR_IK_CALL(set_layersAffectMassCenter),
    ANIMATOR_IK_CALL(get_pivotWeight),
    ANIMATOR_IK_CALL(INTERNAL_get_pivotPosition),
    ANIMATOR_IK_CALL(get_leftFeetBottomHeight),
    ANIMATOR_IK_CALL(get_rightFeetBottomHeight),
    SCRIPTING_INTERNAL_CALLS_END,
};
#undef ANIMATOR_IK_CALL
