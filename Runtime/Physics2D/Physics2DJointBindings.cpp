// The script calls of the joint bases and the joint kinds. Every call on a managed object without its
// native component raises the null-reference exception. Angles cross in degrees.
#include "Runtime/Physics2D/Physics2DJointBindings.h"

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

namespace
{
// Looks up the native component behind a managed object and hands it back as a reference. T has to
// fit the class the call is registered under, as the object's type is not checked here.
template <typename T>
T& SelfPhysics2DJointBindings(ScriptingObjectPtr self)
{
    T* native = ScriptingObjectToNative<T>(self);
    // The raise must not return to this point, because the next line dereferences the pointer.
    if (native == nullptr)
        RaiseNullReferenceException();
    return *native;
}
} // namespace

namespace Joint2DBindings
{
// A joint without a connected body gives a null managed reference; otherwise the script gets the
// wrapper that belongs to the native body.
ScriptingObjectPtr get_connectedBody(ScriptingObjectPtr self)
{
    Rigidbody2D* body = SelfPhysics2DJointBindings<Joint2D>(self).GetConnectedBody();
    return body != nullptr ? ScriptingWrapperFor(body) : nullptr;
}
void set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // The joint is resolved before the value is looked at, so a call on a dead joint raises
    // whatever body was passed.
    Joint2D& joint = SelfPhysics2DJointBindings<Joint2D>(self);
    // The body is handed over as an instance ID rather than a pointer. Unlike self, a value
    // without a native body does not raise here: its null pointer goes to GetInstanceIDSafe.
    joint.SetConnectedBody(GetInstanceIDSafe(ScriptingObjectToNative<Rigidbody2D>(value)));
}
// Booleans cross the script boundary as one byte, written out as exactly 1 or 0 so that the
// managed side does not depend on how C++ stores a bool.
uint8_t get_enableCollision(ScriptingObjectPtr self)
{
    return SelfPhysics2DJointBindings<Joint2D>(self).GetEnableCollision() ? 1 : 0;
}
// Any byte other than zero counts as true, so 2 switches the collision on just as 1 does.
void set_enableCollision(ScriptingObjectPtr self, uint8_t value)
{
    SelfPhysics2DJointBindings<Joint2D>(self).SetEnableCollision(value != 0);
}
// Defined for the joint base, so one pair of break force calls serves the joint kinds derived from
// it.
float get_breakForce(ScriptingObjectPtr self)
{
    return SelfPhysics2DJointBindings<Joint2D>(self).GetBreakForce();
}
void set_breakForce(ScriptingObjectPtr self, float value)
{
    // The number goes to the joint as the script gave it. A range check, if one is wanted, belongs
    // in SetBreakForce, where native callers pass through it too.
    SelfPhysics2DJointBindings<Joint2D>(self).SetBreakForce(value);
}
float get_breakTorque(ScriptingObjectPtr self)
{
    return SelfPhysics2DJointBindings<Joint2D>(self).GetBreakTorque();
}
// Separate from the break force: setting one through these calls does not touch the other.
void set_breakTorque(ScriptingObjectPtr self, float value)
{
    SelfPhysics2DJointBindings<Joint2D>(self).SetBreakTorque(value);
}
// The vector comes back through a pointer to storage the caller provides. It is written after the
// joint has been found, so a raise leaves that storage as it was.
void Joint2D_CUSTOM_INTERNAL_GetReactionForce(ScriptingObjectPtr self, float timeStep, Vector2f* value)
{
    *value = SelfPhysics2DJointBindings<Joint2D>(self).GetReactionForce(timeStep);
}
// A single float fits the return value, so no output pointer is needed here, unlike for the force.
// The time step is passed on unchecked, zero included.
float INTERNAL_CALL_GetReactionTorque(ScriptingObjectPtr self, float timeStep)
{
    return SelfPhysics2DJointBindings<Joint2D>(self).GetReactionTorque(timeStep);
}
} // namespace Joint2DBindings

namespace AnchoredJoint2DBindings
{
// These calls take the anchored joint base as their type, so self must be a joint of that family.
// A target joint has anchor calls of its own further down.
void INTERNAL_get_anchor(ScriptingObjectPtr self, Vector2f* value)
{
    *value = SelfPhysics2DJointBindings<AnchoredJoint2D>(self).GetAnchor();
}
void INTERNAL_set_anchor(ScriptingObjectPtr self, const Vector2f* value)
{
    // The vector is read through the pointer without a null test, so the managed side must pass
    // the address of a real value.
    SelfPhysics2DJointBindings<AnchoredJoint2D>(self).SetAnchor(*value);
}
void INTERNAL_get_connectedAnchor(ScriptingObjectPtr self, Vector2f* value)
{
    *value = SelfPhysics2DJointBindings<AnchoredJoint2D>(self).GetConnectedAnchor();
}
// Sets the connected anchor and nothing else. The switch for configuring it automatically is a
// separate call, and any link between the two lies in the joint.
void INTERNAL_set_connectedAnchor(ScriptingObjectPtr self, const Vector2f* value)
{
    SelfPhysics2DJointBindings<AnchoredJoint2D>(self).SetConnectedAnchor(*value);
}
uint8_t get_autoConfigureConnectedAnchor(ScriptingObjectPtr self)
{
    return SelfPhysics2DJointBindings<AnchoredJoint2D>(self).GetAutoConfigureConnectedAnchor() ? 1 : 0;
}
// Passes just the switch. A script that wants a particular connected anchor as well sets it with
// its own call.
void set_autoConfigureConnectedAnchor(ScriptingObjectPtr self, uint8_t value)
{
    SelfPhysics2DJointBindings<AnchoredJoint2D>(self).SetAutoConfigureConnectedAnchor(value != 0);
}
} // namespace AnchoredJoint2DBindings

namespace HingeJoint2DBindings
{
// Whether the motor runs is kept apart from the motor's settings, so a script can prepare the
// settings first and switch the motor on afterwards.
uint8_t get_useMotor(ScriptingObjectPtr self)
{
    return SelfPhysics2DJointBindings<HingeJoint2D>(self).GetUseMotor() ? 1 : 0;
}
void set_useMotor(ScriptingObjectPtr self, uint8_t value)
{
    SelfPhysics2DJointBindings<HingeJoint2D>(self).SetUseMotor(value != 0);
}
uint8_t get_useLimits(ScriptingObjectPtr self)
{
    return SelfPhysics2DJointBindings<HingeJoint2D>(self).GetUseLimits() ? 1 : 0;
}
// Works like the motor switch: the limits themselves cross in their own struct and are not part of
// this call.
void set_useLimits(ScriptingObjectPtr self, uint8_t value)
{
    SelfPhysics2DJointBindings<HingeJoint2D>(self).SetUseLimits(value != 0);
}
// The motor settings cross as one struct. To change a single field, a script reads the struct,
// edits its copy and sends the whole back; editing the copy alone does not reach the joint.
void INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor2D* value)
{
    *value = SelfPhysics2DJointBindings<HingeJoint2D>(self).GetMotor();
}
// JointMotor2D is also used by the slider and wheel calls, so its layout has to agree with the
// managed struct for all three.
void INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor2D* value)
{
    SelfPhysics2DJointBindings<HingeJoint2D>(self).SetMotor(*value);
}
// A hinge turns, so its limits are a pair of angles in JointAngleLimits2D. The slider uses a
// different struct for distances, and the two must not be mixed.
void INTERNAL_get_limits(ScriptingObjectPtr self, JointAngleLimits2D* value)
{
    *value = SelfPhysics2DJointBindings<HingeJoint2D>(self).GetLimits();
}
void INTERNAL_set_limits(ScriptingObjectPtr self, const JointAngleLimits2D* value)
{
    // Replaces both limits in one call, so the joint is not left between an old lower and a new
    // upper value.
    SelfPhysics2DJointBindings<HingeJoint2D>(self).SetLimits(*value);
}
// The state crosses as a 32-bit integer, so the native values and the managed enum have to keep
// the same numbering.
int32_t get_limitState(ScriptingObjectPtr self)
{
    return SelfPhysics2DJointBindings<HingeJoint2D>(self).GetLimitState();
}
// Has no setter: scripts can read the reference angle but not change it. The same holds for the
// joint angle and speed that follow.
float get_referenceAngle(ScriptingObjectPtr self)
{
    return SelfPhysics2DJointBindings<HingeJoint2D>(self).GetReferenceAngle();
}
float get_jointAngle(ScriptingObjectPtr self)
{
    return SelfPhysics2DJointBindings<HingeJoint2D>(self).GetJointAngle();
}
float get_jointSpeed(ScriptingObjectPtr self)
{
    return SelfPhysics2DJointBindings<HingeJoint2D>(self).GetJointSpeed();
}
// Takes the time step as an argument, which is why it is a call and not a property like the values
// above.
float INTERNAL_CALL_GetMotorTorque(ScriptingObjectPtr self, float timeStep)
{
    return SelfPhysics2DJointBindings<HingeJoint2D>(self).GetMotorTorque(timeStep);
}
} // namespace HingeJoint2DBindings

namespace FrictionJoint2DBindings
{
// The relative joint has calls with these same four names. The enclosing namespace keeps the
// functions apart, and the class name in the registration does so for scripts.
float get_maxForce(ScriptingObjectPtr self)
{
    return Self<FrictionJoint2D>(self).GetMaxForce();
}
void set_maxForce(ScriptingObjectPtr self, float value)
{
    Self<FrictionJoint2D>(self).SetMaxForce(value);
}
// Force and torque have separate ceilings, one for sliding and one for turning, so each is read
// and set on its own.
float get_maxTorque(ScriptingObjectPtr self)
{
    return Self<FrictionJoint2D>(self).GetMaxTorque();
}
void set_maxTorque(ScriptingObjectPtr self, float value)
{
    Self<FrictionJoint2D>(self).SetMaxTorque(value);
}
} // namespace FrictionJoint2DBindings

namespace RelativeJoint2DBindings
{
// Reads from a RelativeJoint2D. It shares its name with the friction call but not its
// implementation, so a change to one has to be repeated in the other if both should follow.
float get_maxForce(ScriptingObjectPtr self)
{
    return Self<RelativeJoint2D>(self).GetMaxForce();
}
void set_maxForce(ScriptingObjectPtr self, float value)
{
    Self<RelativeJoint2D>(self).SetMaxForce(value);
}
float get_maxTorque(ScriptingObjectPtr self)
{
    return Self<RelativeJoint2D>(self).GetMaxTorque();
}
void set_maxTorque(ScriptingObjectPtr self, float value)
{
    Self<RelativeJoint2D>(self).SetMaxTorque(value);
}
float get_correctionScale(ScriptingObjectPtr self)
{
    return Self<RelativeJoint2D>(self).GetCorrectionScale();
}
// The scale is handed over unclamped by this layer; what values are accepted is up to
// SetCorrectionScale.
void set_correctionScale(ScriptingObjectPtr self, float value)
{
    Self<RelativeJoint2D>(self).SetCorrectionScale(value);
}
uint8_t get_autoConfigureOffset(ScriptingObjectPtr self)
{
    return Self<RelativeJoint2D>(self).GetAutoConfigureOffset() ? 1 : 0;
}
// Covers the linear and the angular offset with one switch, while the two offsets have their own
// calls below.
void set_autoConfigureOffset(ScriptingObjectPtr self, uint8_t value)
{
    Self<RelativeJoint2D>(self).SetAutoConfigureOffset(value != 0);
}
void INTERNAL_get_linearOffset(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self<RelativeJoint2D>(self).GetLinearOffset();
}
// The linear part is a vector and comes by pointer, the angular part is a float and comes by
// value, so the offset takes two calls to set.
void INTERNAL_set_linearOffset(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<RelativeJoint2D>(self).SetLinearOffset(*value);
}
float get_angularOffset(ScriptingObjectPtr self)
{
    return Self<RelativeJoint2D>(self).GetAngularOffset();
}
void set_angularOffset(ScriptingObjectPtr self, float value)
{
    Self<RelativeJoint2D>(self).SetAngularOffset(value);
}
// Can be read but not set, unlike the property of the same name on the target joint. Scripts move
// it through the offsets.
void INTERNAL_get_target(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self<RelativeJoint2D>(self).GetTarget();
}
} // namespace RelativeJoint2DBindings

namespace FixedJoint2DBindings
{
// Damping ratio and frequency appear again on the target and spring joints, each with its own
// functions, as no shared base for them is bound here.
float get_dampingRatio(ScriptingObjectPtr self)
{
    return Self<FixedJoint2D>(self).GetDampingRatio();
}
void set_dampingRatio(ScriptingObjectPtr self, float value)
{
    Self<FixedJoint2D>(self).SetDampingRatio(value);
}
float get_frequency(ScriptingObjectPtr self)
{
    return Self<FixedJoint2D>(self).GetFrequency();
}
// Leaves the damping ratio as it is; the two are set one at a time.
void set_frequency(ScriptingObjectPtr self, float value)
{
    Self<FixedJoint2D>(self).SetFrequency(value);
}
// Read-only for scripts, like the reference angles of the hinge and the slider.
float get_referenceAngle(ScriptingObjectPtr self)
{
    return Self<FixedJoint2D>(self).GetReferenceAngle();
}
} // namespace FixedJoint2DBindings

namespace TargetJoint2DBindings
{
// The target joint brings its own anchor calls instead of those of the anchored base, and it has
// no connected anchor among them.
void INTERNAL_get_anchor(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self<TargetJoint2D>(self).GetAnchor();
}
void INTERNAL_set_anchor(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<TargetJoint2D>(self).SetAnchor(*value);
}
void INTERNAL_get_target(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self<TargetJoint2D>(self).GetTarget();
}
// The point is passed through as given, with no conversion between spaces in this layer.
void INTERNAL_set_target(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<TargetJoint2D>(self).SetTarget(*value);
}
uint8_t get_autoConfigureTarget(ScriptingObjectPtr self)
{
    return Self<TargetJoint2D>(self).GetAutoConfigureTarget() ? 1 : 0;
}
// Turning this on or off does not pass a target along; a script that wants a fixed point sets the
// target separately.
void set_autoConfigureTarget(ScriptingObjectPtr self, uint8_t value)
{
    Self<TargetJoint2D>(self).SetAutoConfigureTarget(value != 0);
}
float get_maxForce(ScriptingObjectPtr self)
{
    return Self<TargetJoint2D>(self).GetMaxForce();
}
// Like the other float setters here, it forwards the value without testing for negative numbers or
// NaN.
void set_maxForce(ScriptingObjectPtr self, float value)
{
    Self<TargetJoint2D>(self).SetMaxForce(value);
}
float get_dampingRatio(ScriptingObjectPtr self)
{
    return Self<TargetJoint2D>(self).GetDampingRatio();
}
void set_dampingRatio(ScriptingObjectPtr self, float value)
{
    Self<TargetJoint2D>(self).SetDampingRatio(value);
}
float get_frequency(ScriptingObjectPtr self)
{
    return Self<TargetJoint2D>(self).GetFrequency();
}
void set_frequency(ScriptingObjectPtr self, float value)
{
    Self<TargetJoint2D>(self).SetFrequency(value);
}
} // namespace TargetJoint2DBindings

namespace DistanceJoint2DBindings
{
// The spring joint has calls of the same name. Both are separate joint kinds with separate
// registrations, so each keeps its own switch.
uint8_t get_autoConfigureDistance(ScriptingObjectPtr self)
{
    return Self<DistanceJoint2D>(self).GetAutoConfigureDistance() ? 1 : 0;
}
void set_autoConfigureDistance(ScriptingObjectPtr self, uint8_t value)
{
    Self<DistanceJoint2D>(self).SetAutoConfigureDistance(value != 0);
}
float get_distance(ScriptingObjectPtr self)
{
    return Self<DistanceJoint2D>(self).GetDistance();
}
// The distance is forwarded as given, and any lower bound is applied by the joint, not by this
// call.
void set_distance(ScriptingObjectPtr self, float value)
{
    Self<DistanceJoint2D>(self).SetDistance(value);
}
uint8_t get_maxDistanceOnly(ScriptingObjectPtr self)
{
    return Self<DistanceJoint2D>(self).GetMaxDistanceOnly() ? 1 : 0;
}
// Found on the distance joint but not on the spring joint, although both have a distance.
void set_maxDistanceOnly(ScriptingObjectPtr self, uint8_t value)
{
    Self<DistanceJoint2D>(self).SetMaxDistanceOnly(value != 0);
}
} // namespace DistanceJoint2DBindings

namespace SpringJoint2DBindings
{
// Mirrors the distance joint's switch but acts on a SpringJoint2D; the registration ties it to
// that class.
uint8_t get_autoConfigureDistance(ScriptingObjectPtr self)
{
    return Self<SpringJoint2D>(self).GetAutoConfigureDistance() ? 1 : 0;
}
void set_autoConfigureDistance(ScriptingObjectPtr self, uint8_t value)
{
    Self<SpringJoint2D>(self).SetAutoConfigureDistance(value != 0);
}
float get_distance(ScriptingObjectPtr self)
{
    return Self<SpringJoint2D>(self).GetDistance();
}
void set_distance(ScriptingObjectPtr self, float value)
{
    Self<SpringJoint2D>(self).SetDistance(value);
}
float get_dampingRatio(ScriptingObjectPtr self)
{
    return Self<SpringJoint2D>(self).GetDampingRatio();
}
// Together with the frequency this describes the spring. The distance joint has neither value
// among its calls.
void set_dampingRatio(ScriptingObjectPtr self, float value)
{
    Self<SpringJoint2D>(self).SetDampingRatio(value);
}
float get_frequency(ScriptingObjectPtr self)
{
    return Self<SpringJoint2D>(self).GetFrequency();
}
void set_frequency(ScriptingObjectPtr self, float value)
{
    Self<SpringJoint2D>(self).SetFrequency(value);
}
} // namespace SpringJoint2DBindings

namespace SliderJoint2DBindings
{
// The slider's axis is given as an angle, and this switch concerns that angle, not the distance or
// anchor that similar switches on other joints cover.
uint8_t get_autoConfigureAngle(ScriptingObjectPtr self)
{
    return Self<SliderJoint2D>(self).GetAutoConfigureAngle() ? 1 : 0;
}
void set_autoConfigureAngle(ScriptingObjectPtr self, uint8_t value)
{
    Self<SliderJoint2D>(self).SetAutoConfigureAngle(value != 0);
}
float get_angle(ScriptingObjectPtr self)
{
    return Self<SliderJoint2D>(self).GetAngle();
}
// Crosses in degrees like the other angles, so any change to radians has to happen on the native
// side.
void set_angle(ScriptingObjectPtr self, float value)
{
    Self<SliderJoint2D>(self).SetAngle(value);
}
uint8_t get_useMotor(ScriptingObjectPtr self)
{
    return Self<SliderJoint2D>(self).GetUseMotor() ? 1 : 0;
}
void set_useMotor(ScriptingObjectPtr self, uint8_t value)
{
    Self<SliderJoint2D>(self).SetUseMotor(value != 0);
}
uint8_t get_useLimits(ScriptingObjectPtr self)
{
    return Self<SliderJoint2D>(self).GetUseLimits() ? 1 : 0;
}
void set_useLimits(ScriptingObjectPtr self, uint8_t value)
{
    Self<SliderJoint2D>(self).SetUseLimits(value != 0);
}
// Same struct as for the hinge, but it drives movement along the slider's axis, and its effect is
// read back as a force further down rather than as a torque.
void INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor2D* value)
{
    *value = Self<SliderJoint2D>(self).GetMotor();
}
void INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor2D* value)
{
    Self<SliderJoint2D>(self).SetMotor(*value);
}
// The limits are positions along the axis, which is why they have their own struct instead of the
// hinge's angles.
void INTERNAL_get_limits(ScriptingObjectPtr self, JointTranslationLimits2D* value)
{
    *value = Self<SliderJoint2D>(self).GetLimits();
}
void INTERNAL_set_limits(ScriptingObjectPtr self, const JointTranslationLimits2D* value)
{
    Self<SliderJoint2D>(self).SetLimits(*value);
}
// Returned as an integer for the same reason as on the hinge, so both depend on one numbering
// shared with the managed enum.
int32_t get_limitState(ScriptingObjectPtr self)
{
    return Self<SliderJoint2D>(self).GetLimitState();
}
float get_referenceAngle(ScriptingObjectPtr self)
{
    return Self<SliderJoint2D>(self).GetReferenceAngle();
}
// The slider's counterpart to the hinge's joint angle: how far it has moved, not how far it has
// turned.
float get_jointTranslation(ScriptingObjectPtr self)
{
    return Self<SliderJoint2D>(self).GetJointTranslation();
}
float get_jointSpeed(ScriptingObjectPtr self)
{
    return Self<SliderJoint2D>(self).GetJointSpeed();
}
// A slider motor pushes, so this gives a force, where the hinge and the wheel give a torque. The
// difference is in the name and must match the managed declaration.
float INTERNAL_CALL_GetMotorForce(ScriptingObjectPtr self, float timeStep)
{
    return Self<SliderJoint2D>(self).GetMotorForce(timeStep);
}
} // namespace SliderJoint2DBindings

namespace WheelJoint2DBindings
{
// The suspension settings travel together in one struct, so a script that changes one of them has
// to send the others back with it.
void INTERNAL_get_suspension(ScriptingObjectPtr self, JointSuspension2D* value)
{
    *value = Self<WheelJoint2D>(self).GetSuspension();
}
void INTERNAL_set_suspension(ScriptingObjectPtr self, const JointSuspension2D* value)
{
    Self<WheelJoint2D>(self).SetSuspension(*value);
}
// The wheel has a motor switch but no limit calls, unlike the hinge and the slider.
uint8_t get_useMotor(ScriptingObjectPtr self)
{
    return Self<WheelJoint2D>(self).GetUseMotor() ? 1 : 0;
}
void set_useMotor(ScriptingObjectPtr self, uint8_t value)
{
    Self<WheelJoint2D>(self).SetUseMotor(value != 0);
}
void INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor2D* value)
{
    *value = Self<WheelJoint2D>(self).GetMotor();
}
void INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor2D* value)
{
    Self<WheelJoint2D>(self).SetMotor(*value);
}
// The wheel reports a translation as well as a motor torque, since it both moves along its
// suspension and turns.
float get_jointTranslation(ScriptingObjectPtr self)
{
    return Self<WheelJoint2D>(self).GetJointTranslation();
}
float get_jointSpeed(ScriptingObjectPtr self)
{
    return Self<WheelJoint2D>(self).GetJointSpeed();
}
// Registered for WheelJoint2D; the hinge's function of the same name is a different one in its own
// namespace.
float INTERNAL_CALL_GetMotorTorque(ScriptingObjectPtr self, float timeStep)
{
    return Self<WheelJoint2D>(self).GetMotorTorque(timeStep);
}
} // namespace WheelJoint2DBindings

// Each of these macros ties one managed class name to the namespace that holds its functions. The
// function's own name is the third part, so renaming a function also means changing its entry in
// the list and the managed declaration.
#define JOINT2D_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.Joint2D", Joint2DBindings, name)
// The base classes have entries of their own, so the calls they share are listed once and not
// repeated for each joint kind.
#define ANCHORED_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.AnchoredJoint2D", AnchoredJoint2DBindings, name)
#define HINGE_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.HingeJoint2D", HingeJoint2DBindings, name)
#define FRICTION_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.FrictionJoint2D", FrictionJoint2DBindings, name)
#define RELATIVE_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.RelativeJoint2D", RelativeJoint2DBindings, name)
#define FIXED_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.FixedJoint2D", FixedJoint2DBindings, name)
#define TARGET_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.TargetJoint2D", TargetJoint2DBindings, name)
#define DISTANCE_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.DistanceJoint2D", DistanceJoint2DBindings, name)
#define SPRING_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.SpringJoint2D", SpringJoint2DBindings, name)
#define SLIDER_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.SliderJoint2D", SliderJoint2DBindings, name)
#define WHEEL_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.WheelJoint2D", WheelJoint2DBindings, name)
// A function that is missing from this list still compiles but is not registered by it, so a new
// call needs an entry here too. Names such as get_maxForce or get_useMotor exist in several
// namespaces, so an entry with the wrong macro can compile and bind the wrong class. The last
// entry has no comma after it, and the helper macros are undefined afterwards so that they do not
// spread.
DEFINE_SCRIPTING_INTERNAL_CALLS(Physics2DJoints,
    JOINT2D_CALL(get_connectedBody), JOINT2D_CALL(set_connectedBody),
    JOINT2D_CALL(get_enableCollision), JOINT2D_CALL(set_enableCollision),
    JOINT2D_CALL(get_breakForce), JOINT2D_CALL(set_breakForce),
    JOINT2D_CALL(get_breakTorque), JOINT2D_CALL(set_breakTorque),
    JOINT2D_CALL(Joint2D_CUSTOM_INTERNAL_GetReactionForce), JOINT2D_CALL(INTERNAL_CALL_GetReactionTorque),
    ANCHORED_CALL(INTERNAL_get_anchor), ANCHORED_CALL(INTERNAL_set_anchor),
    ANCHORED_CALL(INTERNAL_get_connectedAnchor), ANCHORED_CALL(INTERNAL_set_connectedAnchor),
    ANCHORED_CALL(get_autoConfigureConnectedAnchor), ANCHORED_CALL(set_autoConfigureConnectedAnchor),
    HINGE_CALL(get_useMotor), HINGE_CALL(set_useMotor),
    HINGE_CALL(get_useLimits), HINGE_CALL(set_useLimits),
    HINGE_CALL(INTERNAL_get_motor), HINGE_CALL(INTERNAL_set_motor),
    HINGE_CALL(INTERNAL_get_limits), HINGE_CALL(INTERNAL_set_limits),
    HINGE_CALL(get_limitState), HINGE_CALL(get_referenceAngle),
    HINGE_CALL(get_jointAngle), HINGE_CALL(get_jointSpeed),
    HINGE_CALL(INTERNAL_CALL_GetMotorTorque),
    FRICTION_CALL(get_maxForce), FRICTION_CALL(set_maxForce),
    FRICTION_CALL(get_maxTorque), FRICTION_CALL(set_maxTorque),
    RELATIVE_CALL(get_maxForce), RELATIVE_CALL(set_maxForce),
    RELATIVE_CALL(get_maxTorque), RELATIVE_CALL(set_maxTorque),
    RELATIVE_CALL(get_correctionScale), RELATIVE_CALL(set_correctionScale),
    RELATIVE_CALL(get_autoConfigureOffset), RELATIVE_CALL(set_autoConfigureOffset),
    RELATIVE_CALL(INTERNAL_get_linearOffset), RELATIVE_CALL(INTERNAL_set_linearOffset),
    RELATIVE_CALL(get_angularOffset), RELATIVE_CALL(set_angularOffset),
    RELATIVE_CALL(INTERNAL_get_target),
    FIXED_CALL(get_dampingRatio), FIXED_CALL(set_dampingRatio),
    FIXED_CALL(get_frequency), FIXED_CALL(set_frequency),
    FIXED_CALL(get_referenceAngle),
    TARGET_CALL(INTERNAL_get_anchor), TARGET_CALL(INTERNAL_set_anchor),
    TARGET_CALL(INTERNAL_get_target), TARGET_CALL(INTERNAL_set_target),
    TARGET_CALL(get_autoConfigureTarget), TARGET_CALL(set_autoConfigureTarget),
    TARGET_CALL(get_maxForce), TARGET_CALL(set_maxForce),
    TARGET_CALL(get_dampingRatio), TARGET_CALL(set_dampingRatio),
    TARGET_CALL(get_frequency), TARGET_CALL(set_frequency),
    DISTANCE_CALL(get_autoConfigureDistance), DISTANCE_CALL(set_autoConfigureDistance),
    DISTANCE_CALL(get_distance), DISTANCE_CALL(set_distance),
    DISTANCE_CALL(get_maxDistanceOnly), DISTANCE_CALL(set_maxDistanceOnly),
    SPRING_CALL(get_autoConfigureDistance), SPRING_CALL(set_autoConfigureDistance),
    SPRING_CALL(get_distance), SPRING_CALL(set_distance),
    SPRING_CALL(get_dampingRatio), SPRING_CALL(set_dampingRatio),
    SPRING_CALL(get_frequency), SPRING_CALL(set_frequency),
    SLIDER_CALL(get_autoConfigureAngle), SLIDER_CALL(set_autoConfigureAngle),
    SLIDER_CALL(get_angle), SLIDER_CALL(set_angle),
    SLIDER_CALL(get_useMotor), SLIDER_CALL(set_useMotor),
    SLIDER_CALL(get_useLimits), SLIDER_CALL(set_useLimits),
    SLIDER_CALL(INTERNAL_get_motor), SLIDER_CALL(INTERNAL_set_motor),
    SLIDER_CALL(INTERNAL_get_limits), SLIDER_CALL(INTERNAL_set_limits),
    SLIDER_CALL(get_limitState), SLIDER_CALL(get_referenceAngle),
    SLIDER_CALL(get_jointTranslation), SLIDER_CALL(get_jointSpeed),
    SLIDER_CALL(INTERNAL_CALL_GetMotorForce),
    WHEEL_CALL(INTERNAL_get_suspension), WHEEL_CALL(INTERNAL_set_suspension),
    WHEEL_CALL(get_useMotor), WHEEL_CALL(set_useMotor),
    WHEEL_CALL(INTERNAL_get_motor), WHEEL_CALL(INTERNAL_set_motor),
    WHEEL_CALL(get_jointTranslation), WHEEL_CALL(get_jointSpeed),
    WHEEL_CALL(INTERNAL_CALL_GetMotorTorque))
#undef JOINT2D_CALL
#undef ANCHORED_CALL
#undef HINGE_CALL
#undef FRICTION_CALL
#undef RELATIVE_CALL
#undef FIXED_CALL
#undef TARGET_CALL
#undef DISTANCE_CALL
#undef SPRING_CALL
#undef SLIDER_CALL
#undef WHEEL_CALL
