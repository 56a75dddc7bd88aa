// The script calls of WheelCollider. A call on a managed object without its native component
// raises the null-reference exception; the component's setters clamp or refuse what a script
// passes. Curves and springs cross only when the loaded struct is the native record's size. The
// ground hit is written into the script's WheelHit by the loaded struct's own field
// offsets (its collider is an 8-byte reference), and only when the struct lays out as expected.
#include "Runtime/Physics/Bindings/WheelColliderBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"

#include <cstring>

namespace WheelColliderBindings
{
using Wheel = WheelCollider;

// Copies exactly sizeof(T) bytes to base + offset, where T is deduced from the native value. That
// value therefore needs the same size as the script's field: a float at offset 12 fills bytes 12
// to 15, while a wider type would spill into the next field. memcpy makes no demand on the
// alignment of the target.
template <typename T>
void WriteAt(void* base, uint32_t offset, const T& value)
{
    std::memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof(T));
}

void INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Wheel>(self).GetCenter();
}
// The plain properties all have this form: resolve self, then forward. The vector is read through
// the pointer, so value must not be null.
void INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<Wheel>(self).SetCenter(*value);
}
float get_radius(ScriptingObjectPtr self)
{
    return ScriptingSelf<Wheel>(self).GetRadius();
}
void set_radius(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Wheel>(self).SetRadius(value);
}
float get_suspensionDistance(ScriptingObjectPtr self)
{
    return ScriptingSelf<Wheel>(self).GetSuspensionDistance();
}
void set_suspensionDistance(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Wheel>(self).SetSuspensionDistance(value);
}
void INTERNAL_get_suspensionSpring(ScriptingObjectPtr self, JointSpring* value)
{
    // Self is resolved before the size test, so a missing component raises even when the struct
    // does not fit. When it does not fit, value is left as the caller passed it.
    const Wheel& wheel = ScriptingSelf<Wheel>(self);
    if (PhysicsScriptRecordFits<JointSpring>())
        *value = wheel.GetSuspensionSpring();
}
void INTERNAL_set_suspensionSpring(ScriptingObjectPtr self, const JointSpring* value)
{
    // With a struct of another size the write is dropped without a word to the script, and the
    // wheel keeps its former spring.
    Wheel& wheel = ScriptingSelf<Wheel>(self);
    if (PhysicsScriptRecordFits<JointSpring>())
        wheel.SetSuspensionSpring(*value);
}
float get_forceAppPointDistance(ScriptingObjectPtr self)
{
    return ScriptingSelf<Wheel>(self).GetForceAppPointDistance();
}
void set_forceAppPointDistance(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Wheel>(self).SetForceAppPointDistance(value);
}
float get_mass(ScriptingObjectPtr self)
{
    return ScriptingSelf<Wheel>(self).GetMass();
}
void set_mass(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Wheel>(self).SetMass(value);
}
float get_wheelDampingRate(ScriptingObjectPtr self)
{
    return ScriptingSelf<Wheel>(self).GetWheelDampingRate();
}
void set_wheelDampingRate(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Wheel>(self).SetWheelDampingRate(value);
}
// Both friction curves use the same record type, so the size test lets them through or holds them
// back together.
void INTERNAL_get_forwardFriction(ScriptingObjectPtr self, WheelFrictionCurve* value)
{
    const Wheel& wheel = ScriptingSelf<Wheel>(self);
    if (PhysicsScriptRecordFits<WheelFrictionCurve>())
        *value = wheel.GetForwardFriction();
}
// The size test guards the read through value: copying a WheelFrictionCurve out of a smaller
// script struct would read past its end.
void INTERNAL_set_forwardFriction(ScriptingObjectPtr self, const WheelFrictionCurve* value)
{
    Wheel& wheel = ScriptingSelf<Wheel>(self);
    if (PhysicsScriptRecordFits<WheelFrictionCurve>())
        wheel.SetForwardFriction(*value);
}
void INTERNAL_get_sidewaysFriction(ScriptingObjectPtr self, WheelFrictionCurve* value)
{
    const Wheel& wheel = ScriptingSelf<Wheel>(self);
    if (PhysicsScriptRecordFits<WheelFrictionCurve>())
        *value = wheel.GetSidewaysFriction();
}
// Differs from the forward pair only in the curve it names, so a change to one pair belongs in the
// other too.
void INTERNAL_set_sidewaysFriction(ScriptingObjectPtr self, const WheelFrictionCurve* value)
{
    Wheel& wheel = ScriptingSelf<Wheel>(self);
    if (PhysicsScriptRecordFits<WheelFrictionCurve>())
        wheel.SetSidewaysFriction(*value);
}
float get_motorTorque(ScriptingObjectPtr self)
{
    return ScriptingSelf<Wheel>(self).GetMotorTorque();
}
void set_motorTorque(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Wheel>(self).SetMotorTorque(value);
}
float get_brakeTorque(ScriptingObjectPtr self)
{
    return ScriptingSelf<Wheel>(self).GetBrakeTorque();
}
void set_brakeTorque(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Wheel>(self).SetBrakeTorque(value);
}
float get_steerAngle(ScriptingObjectPtr self)
{
    return ScriptingSelf<Wheel>(self).GetSteerAngle();
}
void set_steerAngle(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Wheel>(self).SetSteerAngle(value);
}
// The boolean leaves as one byte, 1 or 0.
uint8_t get_isGrounded(ScriptingObjectPtr self)
{
    return ScriptingSelf<Wheel>(self).IsGrounded() ? 1 : 0;
}
// The two step counts are both int32_t and stand side by side: the count below the threshold comes
// first.
void ConfigureVehicleSubsteps(ScriptingObjectPtr self, float speedThreshold, int32_t stepsBelow, int32_t stepsAbove)
{
    ScriptingSelf<Wheel>(self).ConfigureVehicleSubsteps(speedThreshold, stepsBelow, stepsAbove);
}
float get_sprungMass(ScriptingObjectPtr self)
{
    return ScriptingSelf<Wheel>(self).GetSprungMass();
}
// Answers 1 only when a contact has been written. A null record, a struct that does not lay out as
// expected and a wheel without a contact each answer 0 and leave the record untouched.
uint8_t GetGroundHit(ScriptingObjectPtr self, void* record)
{
    // Resolved first, so a missing component raises and is not mistaken for a wheel in the air.
    Wheel& wheel = ScriptingSelf<Wheel>(self);
    const PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    // The order protects each step: classes is tested for null before its layout is read.
    if (record == nullptr || classes == nullptr || !classes->wheelHitLayout.valid)
        return 0;
    // The contact is gathered in a native struct first, so the script's record is not touched
    // until the wheel has confirmed one.
    WheelGroundHit hit;
    if (!wheel.GetGroundHit(hit))
        return 0;
    const PhysicsScriptingClasses::WheelHitLayout& layout = classes->wheelHitLayout;
    // Each field goes to the offset found in the loaded struct, so the order of the fields in the
    // managed type does not matter here.
    WriteAt(record, layout.point, hit.point);
    WriteAt(record, layout.normal, hit.normal);
    WriteAt(record, layout.forwardDir, hit.forwardDir);
    WriteAt(record, layout.sidewaysDir, hit.sidewaysDir);
    WriteAt(record, layout.force, hit.force);
    WriteAt(record, layout.forwardSlip, hit.forwardSlip);
    WriteAt(record, layout.sidewaysSlip, hit.sidewaysSlip);
    // The record needs a managed reference and not the native pointer. A contact without a
    // collider stores null, which also overwrites whatever reference the record held before.
    const ScriptingObjectPtr collider = hit.collider != nullptr ? ScriptingWrapperFor(hit.collider) : nullptr;
    WriteAt(record, layout.collider, collider);
    return 1;
}
// Either pointer may be null, and that half of the pose is then not written.
void GetWorldPose(ScriptingObjectPtr self, Vector3f* position, Quaternionf* rotation)
{
    Wheel& wheel = ScriptingSelf<Wheel>(self);
    // The locals start from the caller's values, so a part the wheel leaves alone goes back
    // unchanged. With a null pointer they start from the origin and the identity rotation, which
    // gives the wheel something valid to write over.
    Vector3f p = position != nullptr ? *position : Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf q = rotation != nullptr ? *rotation : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    wheel.GetWorldPose(p, q);
    if (position != nullptr)
        *position = p;
    if (rotation != nullptr)
        *rotation = q;
}
float get_rpm(ScriptingObjectPtr self)
{
    return ScriptingSelf<Wheel>(self).GetRpm();
}
} // namespace WheelColliderBindings

// Scripts reach only what is listed here. A function defined above but missing from the list still
// compiles, so a new property needs its getter and its setter added to it.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    WheelCollider,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.WheelCollider", WheelColliderBindings, INTERNAL_get_center, INTERNAL_set_center,
                                 get_radius, set_radius, get_suspensionDistance, set_suspensionDistance,
                                 INTERNAL_get_suspensionSpring, INTERNAL_set_suspensionSpring, get_forceAppPointDistance,
                                 set_forceAppPointDistance, get_mass, set_mass, get_wheelDampingRate, set_wheelDampingRate,
                                 INTERNAL_get_forwardFriction, INTERNAL_set_forwardFriction, INTERNAL_get_sidewaysFriction,
                                 INTERNAL_set_sidewaysFriction, get_motorTorque, set_motorTorque, get_brakeTorque,
                                 set_brakeTorque, get_steerAngle, set_steerAngle, get_isGrounded, ConfigureVehicleSubsteps,
                                 get_sprungMass, GetGroundHit, GetWorldPose, get_rpm))

void RegisterICalls_Vehicles()
{
    RegisterWheelColliderInternalCalls();
}
