// The script calls of the joint bases and the joint kinds. Every call on a managed object without its
// native component raises the null-reference exception. Angles cross in degrees.
#include "Runtime/Physics2D/Bindings/Physics2DJointBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/DistanceJoint2D.h"
#include "Runtime/Physics2D/FixedJoint2D.h"
#include "Runtime/Physics2D/FrictionJoint2D.h"
#include "Runtime/Physics2D/HingeJoint2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/RelativeJoint2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"

namespace Joint2DBindings
{
// A joint without a connected body gives null, so no wrapper is requested for a missing rigidbody.
ScriptingObjectPtr get_connectedBody(ScriptingObjectPtr self)
{
    Rigidbody2D* body = ScriptingSelf<Joint2D>(self).GetConnectedBody();
    return body != nullptr ? ScriptingWrapperFor(body) : nullptr;
}
// The joint receives the instance ID of the body and not a pointer to it, while get_connectedBody
// gets a pointer back from the joint. The joint is resolved first, so a missing joint raises its
// exception before the new body is looked at.
void set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    Joint2D& joint = ScriptingSelf<Joint2D>(self);
    joint.SetConnectedBody(GetInstanceIDSafe(ScriptingObjectToNative<Rigidbody2D>(value)));
}
// Flags leave as exactly 0 or 1 in one byte, the form the other boolean calls of the joints use
// too.
uint8_t get_enableCollision(ScriptingObjectPtr self)
{
    return ScriptingSelf<Joint2D>(self).GetEnableCollision() ? 1 : 0;
}
void set_enableCollision(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Joint2D>(self).SetEnableCollision(value != 0);
}
float get_breakForce(ScriptingObjectPtr self)
{
    return ScriptingSelf<Joint2D>(self).GetBreakForce();
}
// The limit goes to the joint unchecked. Infinity, the usual way to say that something never
// breaks, is an ordinary float and passes through unchanged.
void set_breakForce(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Joint2D>(self).SetBreakForce(value);
}
float get_breakTorque(ScriptingObjectPtr self)
{
    return ScriptingSelf<Joint2D>(self).GetBreakTorque();
}
// Independent of the break force: each limit has its own setter, and changing one does not touch
// the other here.
void set_breakTorque(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Joint2D>(self).SetBreakTorque(value);
}
// Box2D solves joints with impulses, and a force is an impulse divided by time, so the caller has
// to supply the step. An impulse of 0.2 over a step of 0.02 is a force of 10. The long name is the
// one registered for scripts and cannot be shortened on this side alone.
void Joint2D_CUSTOM_INTERNAL_GetReactionForce(ScriptingObjectPtr self, float timeStep, Vector2f* value)
{
    *value = ScriptingSelf<Joint2D>(self).GetReactionForce(timeStep);
}
// Takes the step for the same reason as the reaction force, but returns its single float directly
// instead of writing through a pointer.
float INTERNAL_CALL_GetReactionTorque(ScriptingObjectPtr self, float timeStep)
{
    return ScriptingSelf<Joint2D>(self).GetReactionTorque(timeStep);
}
} // namespace Joint2DBindings

namespace AnchoredJoint2DBindings
{
// Bound to the shared base AnchoredJoint2D, so the joint kinds that derive from it need no anchor
// calls of their own.
void INTERNAL_get_anchor(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<AnchoredJoint2D>(self).GetAnchor();
}
void INTERNAL_set_anchor(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<AnchoredJoint2D>(self).SetAnchor(*value);
}
void INTERNAL_get_connectedAnchor(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<AnchoredJoint2D>(self).GetConnectedAnchor();
}
// Passes the point on without looking at the auto-configure flag below. How the two settle a
// conflict is decided in AnchoredJoint2D.
void INTERNAL_set_connectedAnchor(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<AnchoredJoint2D>(self).SetConnectedAnchor(*value);
}
uint8_t get_autoConfigureConnectedAnchor(ScriptingObjectPtr self)
{
    return ScriptingSelf<AnchoredJoint2D>(self).GetAutoConfigureConnectedAnchor() ? 1 : 0;
}
// Only hands over the flag. A script that reads the connected anchor afterwards gets whatever the
// joint then holds, which need not be the value it set earlier.
void set_autoConfigureConnectedAnchor(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<AnchoredJoint2D>(self).SetAutoConfigureConnectedAnchor(value != 0);
}
} // namespace AnchoredJoint2DBindings

namespace HingeJoint2DBindings
{
uint8_t get_useMotor(ScriptingObjectPtr self)
{
    return ScriptingSelf<HingeJoint2D>(self).GetUseMotor() ? 1 : 0;
}
// The switch and the motor settings are separate calls, so a script can prepare the motor with
// INTERNAL_set_motor before or after turning it on.
void set_useMotor(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<HingeJoint2D>(self).SetUseMotor(value != 0);
}
uint8_t get_useLimits(ScriptingObjectPtr self)
{
    return ScriptingSelf<HingeJoint2D>(self).GetUseLimits() ? 1 : 0;
}
void set_useLimits(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<HingeJoint2D>(self).SetUseLimits(value != 0);
}
// Fills the caller's struct with a copy. A script that changes a field of it has to assign the
// struct back through INTERNAL_set_motor, or the joint keeps its old motor.
void INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor2D* value)
{
    *value = ScriptingSelf<HingeJoint2D>(self).GetMotor();
}
// Replaces all motor fields at once. To change one of them, a script reads the struct, edits it
// and sets it again.
void INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor2D* value)
{
    ScriptingSelf<HingeJoint2D>(self).SetMotor(*value);
}
// Uses JointAngleLimits2D, whereas the slider uses JointTranslationLimits2D. The managed struct
// has to have the same fields in the same order, because it is written as a whole.
void INTERNAL_get_limits(ScriptingObjectPtr self, JointAngleLimits2D* value)
{
    *value = ScriptingSelf<HingeJoint2D>(self).GetLimits();
}
// Lower and upper limit arrive together in one struct, so the joint never sees a half-updated pair
// from this call.
void INTERNAL_set_limits(ScriptingObjectPtr self, const JointAngleLimits2D* value)
{
    ScriptingSelf<HingeJoint2D>(self).SetLimits(*value);
}
// The state crosses as a number, so the managed enumeration has to use the same values as the
// native one. Scripts can read it but not set it.
int32_t get_limitState(ScriptingObjectPtr self)
{
    return ScriptingSelf<HingeJoint2D>(self).GetLimitState();
}
// Read-only, as are the joint angle and speed below: they report on the joint and are not
// settings.
float get_referenceAngle(ScriptingObjectPtr self)
{
    return ScriptingSelf<HingeJoint2D>(self).GetReferenceAngle();
}
float get_jointAngle(ScriptingObjectPtr self)
{
    return ScriptingSelf<HingeJoint2D>(self).GetJointAngle();
}
float get_jointSpeed(ScriptingObjectPtr self)
{
    return ScriptingSelf<HingeJoint2D>(self).GetJointSpeed();
}
// The step has the same role as in the reaction calls of Joint2D: it relates the solver's impulse
// to a torque, so a different step can give a different number for the same state.
float INTERNAL_CALL_GetMotorTorque(ScriptingObjectPtr self, float timeStep)
{
    return ScriptingSelf<HingeJoint2D>(self).GetMotorTorque(timeStep);
}
} // namespace HingeJoint2DBindings

namespace FrictionJoint2DBindings
{
// Friction, relative and target joints each have their own maxForce calls. The equal names do not
// clash because each set lives in its own namespace and resolves self to its own class.
float get_maxForce(ScriptingObjectPtr self)
{
    return ScriptingSelf<FrictionJoint2D>(self).GetMaxForce();
}
void set_maxForce(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<FrictionJoint2D>(self).SetMaxForce(value);
}
float get_maxTorque(ScriptingObjectPtr self)
{
    return ScriptingSelf<FrictionJoint2D>(self).GetMaxTorque();
}
// Goes to the joint as given; a negative torque is not stopped in this layer.
void set_maxTorque(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<FrictionJoint2D>(self).SetMaxTorque(value);
}
} // namespace FrictionJoint2DBindings

namespace RelativeJoint2DBindings
{
float get_maxForce(ScriptingObjectPtr self)
{
    return ScriptingSelf<RelativeJoint2D>(self).GetMaxForce();
}
// Same shape as the friction joint's setter but bound to RelativeJoint2D, so a change to one
// class's limits does not affect the other's.
void set_maxForce(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<RelativeJoint2D>(self).SetMaxForce(value);
}
float get_maxTorque(ScriptingObjectPtr self)
{
    return ScriptingSelf<RelativeJoint2D>(self).GetMaxTorque();
}
void set_maxTorque(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<RelativeJoint2D>(self).SetMaxTorque(value);
}
float get_correctionScale(ScriptingObjectPtr self)
{
    return ScriptingSelf<RelativeJoint2D>(self).GetCorrectionScale();
}
// Passes the factor on without a range check, leaving its limits to RelativeJoint2D.
void set_correctionScale(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<RelativeJoint2D>(self).SetCorrectionScale(value);
}
uint8_t get_autoConfigureOffset(ScriptingObjectPtr self)
{
    return ScriptingSelf<RelativeJoint2D>(self).GetAutoConfigureOffset() ? 1 : 0;
}
// Governs both offsets below, the linear one and the angular one, through a single flag. The
// offset setters do not clear it here.
void set_autoConfigureOffset(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<RelativeJoint2D>(self).SetAutoConfigureOffset(value != 0);
}
void INTERNAL_get_linearOffset(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<RelativeJoint2D>(self).GetLinearOffset();
}
// The linear offset is a vector and comes by pointer, while the angular offset is a float passed
// by value. Setting one does not send the other.
void INTERNAL_set_linearOffset(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<RelativeJoint2D>(self).SetLinearOffset(*value);
}
float get_angularOffset(ScriptingObjectPtr self)
{
    return ScriptingSelf<RelativeJoint2D>(self).GetAngularOffset();
}
void set_angularOffset(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<RelativeJoint2D>(self).SetAngularOffset(value);
}
// Has no setter, unlike the target of TargetJoint2D. For a relative joint, scripts influence the
// target through the offsets.
void INTERNAL_get_target(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<RelativeJoint2D>(self).GetTarget();
}
} // namespace RelativeJoint2DBindings

namespace FixedJoint2DBindings
{
// Damping ratio and frequency are also found on the target and spring joints, each with its own
// copy of the calls because self has to resolve to the right class.
float get_dampingRatio(ScriptingObjectPtr self)
{
    return ScriptingSelf<FixedJoint2D>(self).GetDampingRatio();
}
void set_dampingRatio(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<FixedJoint2D>(self).SetDampingRatio(value);
}
float get_frequency(ScriptingObjectPtr self)
{
    return ScriptingSelf<FixedJoint2D>(self).GetFrequency();
}
// A frequency of 0 is passed on like any other value, so whatever special meaning it has comes
// from FixedJoint2D.
void set_frequency(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<FixedJoint2D>(self).SetFrequency(value);
}
// Scripts can read the reference angle but not set it, as with the hinge and slider joints.
float get_referenceAngle(ScriptingObjectPtr self)
{
    return ScriptingSelf<FixedJoint2D>(self).GetReferenceAngle();
}
} // namespace FixedJoint2DBindings

namespace TargetJoint2DBindings
{
// TargetJoint2D registers its own anchor calls and has no connected anchor among its calls.
// Scripts place its other end with the target instead.
void INTERNAL_get_anchor(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<TargetJoint2D>(self).GetAnchor();
}
void INTERNAL_set_anchor(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<TargetJoint2D>(self).SetAnchor(*value);
}
void INTERNAL_get_target(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<TargetJoint2D>(self).GetTarget();
}
// The usual call for dragging a body towards a moving point, so it may run every frame. It only
// passes the point on and reads nothing back.
void INTERNAL_set_target(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<TargetJoint2D>(self).SetTarget(*value);
}
uint8_t get_autoConfigureTarget(ScriptingObjectPtr self)
{
    return ScriptingSelf<TargetJoint2D>(self).GetAutoConfigureTarget() ? 1 : 0;
}
// The flag and the target are separate here: turning it on does not write a target from this
// binding, and setting a target does not turn it off.
void set_autoConfigureTarget(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<TargetJoint2D>(self).SetAutoConfigureTarget(value != 0);
}
float get_maxForce(ScriptingObjectPtr self)
{
    return ScriptingSelf<TargetJoint2D>(self).GetMaxForce();
}
// Caps the joint through TargetJoint2D's own setter, independently of damping ratio and frequency,
// which have their own calls.
void set_maxForce(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<TargetJoint2D>(self).SetMaxForce(value);
}
float get_dampingRatio(ScriptingObjectPtr self)
{
    return ScriptingSelf<TargetJoint2D>(self).GetDampingRatio();
}
void set_dampingRatio(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<TargetJoint2D>(self).SetDampingRatio(value);
}
float get_frequency(ScriptingObjectPtr self)
{
    return ScriptingSelf<TargetJoint2D>(self).GetFrequency();
}
void set_frequency(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<TargetJoint2D>(self).SetFrequency(value);
}
} // namespace TargetJoint2DBindings

namespace DistanceJoint2DBindings
{
// Reports the flag, not the distance. The value the joint currently uses comes from get_distance.
uint8_t get_autoConfigureDistance(ScriptingObjectPtr self)
{
    return ScriptingSelf<DistanceJoint2D>(self).GetAutoConfigureDistance() ? 1 : 0;
}
void set_autoConfigureDistance(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<DistanceJoint2D>(self).SetAutoConfigureDistance(value != 0);
}
float get_distance(ScriptingObjectPtr self)
{
    return ScriptingSelf<DistanceJoint2D>(self).GetDistance();
}
// Sends the number without testing it against the auto-configure flag or a minimum, both of which
// are the joint's concern.
void set_distance(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<DistanceJoint2D>(self).SetDistance(value);
}
uint8_t get_maxDistanceOnly(ScriptingObjectPtr self)
{
    return ScriptingSelf<DistanceJoint2D>(self).GetMaxDistanceOnly() ? 1 : 0;
}
// Goes with the distance set above: the flag changes how the distance is used, and the stored
// number is not altered here.
void set_maxDistanceOnly(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<DistanceJoint2D>(self).SetMaxDistanceOnly(value != 0);
}
} // namespace DistanceJoint2DBindings

namespace SpringJoint2DBindings
{
uint8_t get_autoConfigureDistance(ScriptingObjectPtr self)
{
    return ScriptingSelf<SpringJoint2D>(self).GetAutoConfigureDistance() ? 1 : 0;
}
// Repeats the distance joint's call for SpringJoint2D, as the two classes are bound separately and
// a shared function would resolve self to the wrong one.
void set_autoConfigureDistance(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<SpringJoint2D>(self).SetAutoConfigureDistance(value != 0);
}
float get_distance(ScriptingObjectPtr self)
{
    return ScriptingSelf<SpringJoint2D>(self).GetDistance();
}
void set_distance(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<SpringJoint2D>(self).SetDistance(value);
}
float get_dampingRatio(ScriptingObjectPtr self)
{
    return ScriptingSelf<SpringJoint2D>(self).GetDampingRatio();
}
// Damping ratio and frequency are set one at a time. A script that changes both makes two calls,
// and the joint holds the new ratio with the old frequency in between.
void set_dampingRatio(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<SpringJoint2D>(self).SetDampingRatio(value);
}
float get_frequency(ScriptingObjectPtr self)
{
    return ScriptingSelf<SpringJoint2D>(self).GetFrequency();
}
void set_frequency(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<SpringJoint2D>(self).SetFrequency(value);
}
} // namespace SpringJoint2DBindings

namespace SliderJoint2DBindings
{
uint8_t get_autoConfigureAngle(ScriptingObjectPtr self)
{
    return ScriptingSelf<SliderJoint2D>(self).GetAutoConfigureAngle() ? 1 : 0;
}
// Applies to the angle below, as the distance and spring joints have a flag for their distance.
void set_autoConfigureAngle(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<SliderJoint2D>(self).SetAutoConfigureAngle(value != 0);
}
float get_angle(ScriptingObjectPtr self)
{
    return ScriptingSelf<SliderJoint2D>(self).GetAngle();
}
// The angle stays in degrees here; any conversion to radians for the solver has to happen below
// this call, or it would be applied twice.
void set_angle(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<SliderJoint2D>(self).SetAngle(value);
}
uint8_t get_useMotor(ScriptingObjectPtr self)
{
    return ScriptingSelf<SliderJoint2D>(self).GetUseMotor() ? 1 : 0;
}
void set_useMotor(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<SliderJoint2D>(self).SetUseMotor(value != 0);
}
uint8_t get_useLimits(ScriptingObjectPtr self)
{
    return ScriptingSelf<SliderJoint2D>(self).GetUseLimits() ? 1 : 0;
}
void set_useLimits(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<SliderJoint2D>(self).SetUseLimits(value != 0);
}
// Shares the JointMotor2D struct with the hinge and the wheel, so changing its layout affects the
// motor calls of all three and their managed counterpart.
void INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor2D* value)
{
    *value = ScriptingSelf<SliderJoint2D>(self).GetMotor();
}
void INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor2D* value)
{
    ScriptingSelf<SliderJoint2D>(self).SetMotor(*value);
}
// The limits of a slider are distances along its axis, which is why this struct is not the hinge's
// JointAngleLimits2D. Using the wrong one would mix degrees with lengths.
void INTERNAL_get_limits(ScriptingObjectPtr self, JointTranslationLimits2D* value)
{
    *value = ScriptingSelf<SliderJoint2D>(self).GetLimits();
}
void INTERNAL_set_limits(ScriptingObjectPtr self, const JointTranslationLimits2D* value)
{
    ScriptingSelf<SliderJoint2D>(self).SetLimits(*value);
}
// Comes from SliderJoint2D as an int32, like the hinge's limit state, and has no setter.
int32_t get_limitState(ScriptingObjectPtr self)
{
    return ScriptingSelf<SliderJoint2D>(self).GetLimitState();
}
float get_referenceAngle(ScriptingObjectPtr self)
{
    return ScriptingSelf<SliderJoint2D>(self).GetReferenceAngle();
}
// Corresponds to the hinge's joint angle: a slider moves along a line, so its position is a
// length.
float get_jointTranslation(ScriptingObjectPtr self)
{
    return ScriptingSelf<SliderJoint2D>(self).GetJointTranslation();
}
float get_jointSpeed(ScriptingObjectPtr self)
{
    return ScriptingSelf<SliderJoint2D>(self).GetJointSpeed();
}
// A slider's motor pushes along the axis, so this returns a force where the hinge and the wheel
// return a torque.
float INTERNAL_CALL_GetMotorForce(ScriptingObjectPtr self, float timeStep)
{
    return ScriptingSelf<SliderJoint2D>(self).GetMotorForce(timeStep);
}
} // namespace SliderJoint2DBindings

namespace WheelJoint2DBindings
{
// The suspension settings cross as one struct. Scripts edit a copy and write it back, just as with
// the motor.
void INTERNAL_get_suspension(ScriptingObjectPtr self, JointSuspension2D* value)
{
    *value = ScriptingSelf<WheelJoint2D>(self).GetSuspension();
}
// Replaces the whole suspension, so fields a script left at zero in a fresh struct are sent as
// zero too.
void INTERNAL_set_suspension(ScriptingObjectPtr self, const JointSuspension2D* value)
{
    ScriptingSelf<WheelJoint2D>(self).SetSuspension(*value);
}
uint8_t get_useMotor(ScriptingObjectPtr self)
{
    return ScriptingSelf<WheelJoint2D>(self).GetUseMotor() ? 1 : 0;
}
// Only the switch is sent. The motor struct is neither read nor reset, so turning the motor off
// and on again changes none of its settings from here.
void set_useMotor(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<WheelJoint2D>(self).SetUseMotor(value != 0);
}
void INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor2D* value)
{
    *value = ScriptingSelf<WheelJoint2D>(self).GetMotor();
}
void INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor2D* value)
{
    ScriptingSelf<WheelJoint2D>(self).SetMotor(*value);
}
// Wheel joints report a translation like a slider, yet their motor call below returns a torque,
// since the motor turns the wheel while the suspension moves along a line.
float get_jointTranslation(ScriptingObjectPtr self)
{
    return ScriptingSelf<WheelJoint2D>(self).GetJointTranslation();
}
float get_jointSpeed(ScriptingObjectPtr self)
{
    return ScriptingSelf<WheelJoint2D>(self).GetJointSpeed();
}
float INTERNAL_CALL_GetMotorTorque(ScriptingObjectPtr self, float timeStep)
{
    return ScriptingSelf<WheelJoint2D>(self).GetMotorTorque(timeStep);
}
} // namespace WheelJoint2DBindings

// Lists the calls by managed class, the base classes first. A function has to appear under the
// class that declares it in managed code: the anchor calls stand under AnchoredJoint2D and the
// break limits under Joint2D, not under each joint kind. The function names serve as method names,
// which is why irregular ones such as Joint2D_CUSTOM_INTERNAL_GetReactionForce have to stay
// exactly as they are.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Physics2DJoints,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Joint2D", Joint2DBindings, get_connectedBody, set_connectedBody,
                                 get_enableCollision, set_enableCollision, get_breakForce, set_breakForce,
                                 get_breakTorque, set_breakTorque, Joint2D_CUSTOM_INTERNAL_GetReactionForce,
                                 INTERNAL_CALL_GetReactionTorque),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.AnchoredJoint2D", AnchoredJoint2DBindings, INTERNAL_get_anchor,
                                 INTERNAL_set_anchor, INTERNAL_get_connectedAnchor,
                                 INTERNAL_set_connectedAnchor, get_autoConfigureConnectedAnchor,
                                 set_autoConfigureConnectedAnchor),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.HingeJoint2D", HingeJoint2DBindings, get_useMotor, set_useMotor,
                                 get_useLimits, set_useLimits, INTERNAL_get_motor, INTERNAL_set_motor,
                                 INTERNAL_get_limits, INTERNAL_set_limits, get_limitState, get_referenceAngle,
                                 get_jointAngle, get_jointSpeed, INTERNAL_CALL_GetMotorTorque),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.FrictionJoint2D", FrictionJoint2DBindings, get_maxForce,
                                 set_maxForce, get_maxTorque, set_maxTorque),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.RelativeJoint2D", RelativeJoint2DBindings, get_maxForce,
                                 set_maxForce, get_maxTorque, set_maxTorque, get_correctionScale,
                                 set_correctionScale, get_autoConfigureOffset, set_autoConfigureOffset,
                                 INTERNAL_get_linearOffset, INTERNAL_set_linearOffset, get_angularOffset,
                                 set_angularOffset, INTERNAL_get_target),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.FixedJoint2D", FixedJoint2DBindings, get_dampingRatio,
                                 set_dampingRatio, get_frequency, set_frequency, get_referenceAngle),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.TargetJoint2D", TargetJoint2DBindings, INTERNAL_get_anchor,
                                 INTERNAL_set_anchor, INTERNAL_get_target, INTERNAL_set_target,
                                 get_autoConfigureTarget, set_autoConfigureTarget, get_maxForce, set_maxForce,
                                 get_dampingRatio, set_dampingRatio, get_frequency, set_frequency),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.DistanceJoint2D", DistanceJoint2DBindings,
                                 get_autoConfigureDistance, set_autoConfigureDistance, get_distance,
                                 set_distance, get_maxDistanceOnly, set_maxDistanceOnly),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.SpringJoint2D", SpringJoint2DBindings,
                                 get_autoConfigureDistance, set_autoConfigureDistance, get_distance,
                                 set_distance, get_dampingRatio, set_dampingRatio, get_frequency,
                                 set_frequency),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.SliderJoint2D", SliderJoint2DBindings, get_autoConfigureAngle,
                                 set_autoConfigureAngle, get_angle, set_angle, get_useMotor, set_useMotor,
                                 get_useLimits, set_useLimits, INTERNAL_get_motor, INTERNAL_set_motor,
                                 INTERNAL_get_limits, INTERNAL_set_limits, get_limitState, get_referenceAngle,
                                 get_jointTranslation, get_jointSpeed, INTERNAL_CALL_GetMotorForce),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.WheelJoint2D", WheelJoint2DBindings, INTERNAL_get_suspension,
                                 INTERNAL_set_suspension, get_useMotor, set_useMotor, INTERNAL_get_motor,
                                 INTERNAL_set_motor, get_jointTranslation, get_jointSpeed,
                                 INTERNAL_CALL_GetMotorTorque))
