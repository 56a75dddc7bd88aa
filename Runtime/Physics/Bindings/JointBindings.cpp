// The script calls of the joint base and HingeJoint. A call on a managed object without its native
// joint raises the null-reference exception; the joint's setters check the values (its own body
// refused as the connected one, negative break forces, NaN records). The hinge records cross byte
// for byte, so their native sizes are the managed structs' (JointMotor 12, JointLimits 20,
// JointSpring 12).
#include "Runtime/Physics/Bindings/JointBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cstdint>

static_assert(sizeof(JointMotor) == 12 && sizeof(JointLimits) == 20 && sizeof(JointSpring) == 12,
              "the hinge records cross to scripts byte for byte");

namespace JointBindings
{
ScriptingObjectPtr get_connectedBody(ScriptingObjectPtr self)
{
    Rigidbody* body = ScriptingSelf<Joint>(self).GetConnectedBody();
    return body != nullptr ? ScriptingWrapperFor(body) : nullptr;
}
void set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body)
{
    Joint& joint = ScriptingSelf<Joint>(self);
    joint.SetConnectedBody(body != nullptr ? ScriptingObjectToInstanceID(body) : 0);
}
void INTERNAL_get_axis(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Joint>(self).GetAxis();
}
void INTERNAL_set_axis(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<Joint>(self).SetAxis(*value);
}
void INTERNAL_get_anchor(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Joint>(self).GetAnchor();
}
void INTERNAL_set_anchor(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<Joint>(self).SetAnchor(*value);
}
void INTERNAL_get_connectedAnchor(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Joint>(self).GetConnectedAnchor();
}
void INTERNAL_set_connectedAnchor(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<Joint>(self).SetConnectedAnchor(*value);
}
uint8_t get_autoConfigureConnectedAnchor(ScriptingObjectPtr self)
{
    return ScriptingSelf<Joint>(self).GetAutoConfigureConnectedAnchor() ? 1 : 0;
}
void set_autoConfigureConnectedAnchor(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Joint>(self).SetAutoConfigureConnectedAnchor(value != 0);
}
float get_breakForce(ScriptingObjectPtr self)
{
    return ScriptingSelf<Joint>(self).GetBreakForce();
}
void set_breakForce(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Joint>(self).SetBreakForce(value);
}
float get_breakTorque(ScriptingObjectPtr self)
{
    return ScriptingSelf<Joint>(self).GetBreakTorque();
}
void set_breakTorque(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Joint>(self).SetBreakTorque(value);
}
uint8_t get_enableCollision(ScriptingObjectPtr self)
{
    return ScriptingSelf<Joint>(self).GetEnableCollision() ? 1 : 0;
}
void set_enableCollision(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Joint>(self).SetEnableCollision(value != 0);
}
uint8_t get_enablePreprocessing(ScriptingObjectPtr self)
{
    return ScriptingSelf<Joint>(self).GetEnablePreprocessing() ? 1 : 0;
}
void set_enablePreprocessing(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Joint>(self).SetEnablePreprocessing(value != 0);
}
void INTERNAL_get_currentForce(ScriptingObjectPtr self, Vector3f* value)
{
    Vector3f torque;
    ScriptingSelf<Joint>(self).GetCurrentForces(*value, torque);
}
void INTERNAL_get_currentTorque(ScriptingObjectPtr self, Vector3f* value)
{
    Vector3f force;
    ScriptingSelf<Joint>(self).GetCurrentForces(force, *value);
}
} // namespace JointBindings

namespace HingeJointBindings
{
void INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor* value)
{
    *value = ScriptingSelf<HingeJoint>(self).GetMotor();
}
void INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor* value)
{
    ScriptingSelf<HingeJoint>(self).SetMotor(*value);
}
void INTERNAL_get_limits(ScriptingObjectPtr self, JointLimits* value)
{
    *value = ScriptingSelf<HingeJoint>(self).GetLimits();
}
void INTERNAL_set_limits(ScriptingObjectPtr self, const JointLimits* value)
{
    ScriptingSelf<HingeJoint>(self).SetLimits(*value);
}
void INTERNAL_get_spring(ScriptingObjectPtr self, JointSpring* value)
{
    *value = ScriptingSelf<HingeJoint>(self).GetSpring();
}
void INTERNAL_set_spring(ScriptingObjectPtr self, const JointSpring* value)
{
    ScriptingSelf<HingeJoint>(self).SetSpring(*value);
}
uint8_t get_useMotor(ScriptingObjectPtr self)
{
    return ScriptingSelf<HingeJoint>(self).GetUseMotor() ? 1 : 0;
}
void set_useMotor(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<HingeJoint>(self).SetUseMotor(value != 0);
}
uint8_t get_useLimits(ScriptingObjectPtr self)
{
    return ScriptingSelf<HingeJoint>(self).GetUseLimits() ? 1 : 0;
}
void set_useLimits(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<HingeJoint>(self).SetUseLimits(value != 0);
}
uint8_t get_useSpring(ScriptingObjectPtr self)
{
    return ScriptingSelf<HingeJoint>(self).GetUseSpring() ? 1 : 0;
}
void set_useSpring(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<HingeJoint>(self).SetUseSpring(value != 0);
}
float get_velocity(ScriptingObjectPtr self)
{
    return ScriptingSelf<HingeJoint>(self).GetVelocity();
}
float get_angle(ScriptingObjectPtr self)
{
    return ScriptingSelf<HingeJoint>(self).GetAngle();
}
} // namespace HingeJointBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    Joints,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Joint", JointBindings, get_connectedBody, set_connectedBody, INTERNAL_get_axis, INTERNAL_set_axis, INTERNAL_get_anchor, INTERNAL_set_anchor, INTERNAL_get_connectedAnchor, INTERNAL_set_connectedAnchor, get_autoConfigureConnectedAnchor, set_autoConfigureConnectedAnchor, get_breakForce, set_breakForce, get_breakTorque, set_breakTorque, get_enableCollision, set_enableCollision, get_enablePreprocessing, set_enablePreprocessing, INTERNAL_get_currentForce, INTERNAL_get_currentTorque),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.HingeJoint", HingeJointBindings, INTERNAL_get_motor, INTERNAL_set_motor, INTERNAL_get_limits, INTERNAL_set_limits, INTERNAL_get_spring, INTERNAL_set_spring, get_useMotor, set_useMotor, get_useLimits, set_useLimits, get_useSpring, set_useSpring, get_velocity, get_angle))
