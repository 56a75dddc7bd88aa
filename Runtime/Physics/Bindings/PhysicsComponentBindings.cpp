// The script calls of ConstantForce and of the collider base. A call on a managed object without
// its native component raises the null-reference exception; ConstantForce stores its vectors as
// given (the body skips non-finite ones at each step), the collider's setters check their values.
#include "Runtime/Physics/Bindings/PhysicsComponentBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConstantForce.h"

#include <cstdint>

namespace ConstantForceBindings
{
void INTERNAL_get_force(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<ConstantForce>(self).GetForce();
}
void INTERNAL_set_force(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<ConstantForce>(self).SetForce(*value);
}
void INTERNAL_get_relativeForce(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<ConstantForce>(self).GetRelativeForce();
}
void INTERNAL_set_relativeForce(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<ConstantForce>(self).SetRelativeForce(*value);
}
void INTERNAL_get_torque(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<ConstantForce>(self).GetTorque();
}
void INTERNAL_set_torque(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<ConstantForce>(self).SetTorque(*value);
}
void INTERNAL_get_relativeTorque(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<ConstantForce>(self).GetRelativeTorque();
}
void INTERNAL_set_relativeTorque(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<ConstantForce>(self).SetRelativeTorque(*value);
}
} // namespace ConstantForceBindings

namespace ColliderComponentBindings
{
uint8_t get_enabled(ScriptingObjectPtr self)
{
    return ScriptingSelf<Collider>(self).GetEnabled() ? 1 : 0;
}
void set_enabled(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Collider>(self).SetEnabled(value != 0);
}
uint8_t get_isTrigger(ScriptingObjectPtr self)
{
    return ScriptingSelf<Collider>(self).GetIsTrigger() ? 1 : 0;
}
void set_isTrigger(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Collider>(self).SetIsTrigger(value != 0);
}
float get_contactOffset(ScriptingObjectPtr self)
{
    return ScriptingSelf<Collider>(self).GetContactOffset();
}
void set_contactOffset(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Collider>(self).SetContactOffset(value);
}
} // namespace ColliderComponentBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    PhysicsComponents,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.ConstantForce", ConstantForceBindings, INTERNAL_get_force, INTERNAL_set_force,
                                 INTERNAL_get_relativeForce, INTERNAL_set_relativeForce, INTERNAL_get_torque,
                                 INTERNAL_set_torque, INTERNAL_get_relativeTorque, INTERNAL_set_relativeTorque),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Collider", ColliderComponentBindings, get_enabled, set_enabled, get_isTrigger,
                                 set_isTrigger, get_contactOffset, set_contactOffset))
