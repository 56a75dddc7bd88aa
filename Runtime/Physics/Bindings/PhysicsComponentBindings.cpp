// The script calls of ConstantForce and of the collider base (its settings, bounds and ray). A call on a managed object without
// its native component raises the null-reference exception; ConstantForce stores its vectors as
// given (the body skips non-finite ones at each step), the collider's setters check their values.
#include "Runtime/Physics/Bindings/PhysicsComponentBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Bindings/PhysicsScriptHits.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"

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
// Bounds crosses as the centre and the extents.
static_assert(sizeof(AABB) == 24, "Bounds crosses to scripts byte for byte");
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    const Collider& collider = ScriptingSelf<Collider>(self);
    if (PhysicsScriptRecordFits<AABB>())
        *value = collider.GetWorldBounds();
}
// The squared distance the collider's answer carries is not the script's.
void INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    float squaredDistance = 0.0f;
    *value = ScriptingSelf<Collider>(self).ClosestPointOnBounds(*position, squaredDistance);
}
// The collider's shape alone. A non-finite origin, a direction too short to have one or a NaN or
// negative reach finds nothing.
uint8_t INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const PhysicsScriptRay* ray, RaycastHit* hit, float maxDistance)
{
    const bool writable = hit != nullptr && PhysicsScriptHits::Writable();
    if (writable)
        hit->collider = nullptr;
    const Collider& collider = ScriptingSelf<Collider>(self);
    Vector3f unit;
    if (!writable || !PhysicsScriptHits::Finite(&ray->origin) || !PhysicsScriptHits::UnitDirection(&ray->direction, unit) ||
        !PhysicsScriptHits::Reach(maxDistance) || !collider.Raycast(ray->origin, unit, maxDistance, *hit))
        return 0;
    PhysicsScriptHits::ConvertCollider(*hit);
    return 1;
}
} // namespace ColliderComponentBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    PhysicsComponents,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.ConstantForce", ConstantForceBindings, INTERNAL_get_force, INTERNAL_set_force,
                                 INTERNAL_get_relativeForce, INTERNAL_set_relativeForce, INTERNAL_get_torque,
                                 INTERNAL_set_torque, INTERNAL_get_relativeTorque, INTERNAL_set_relativeTorque),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Collider", ColliderComponentBindings, get_enabled, set_enabled, get_isTrigger,
                                 set_isTrigger, get_contactOffset, set_contactOffset, INTERNAL_get_bounds,
                                 INTERNAL_CALL_ClosestPointOnBounds, INTERNAL_CALL_Internal_Raycast))
