// The script calls of ConstantForce, the collider base, PhysicMaterial and CharacterController
// expanded from the property rows of PhysicsComponentCalls.inc, and the collider's bounds, nearest
// point and ray. A call on a managed object without its native object raises the null-reference
// exception; the components' setters check the values.
#include "Runtime/Physics/Bindings/PhysicsComponentBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Bindings/PhysicsScriptHits.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"

#include <cstdint>

// A bool crosses to scripts as one byte, 1 or 0. Setter is unused here; the parameter stays
// because the property macro below passes the same four arguments to whichever kind a row names.
#define PHYSICS_COMPONENT_FUNCTIONS_BoolGet(Class, property, Getter, Setter)                                 \
    uint8_t get_##property(ScriptingObjectPtr self)                                                          \
    {                                                                                                        \
        return ScriptingSelf<Class>(self).Getter() ? 1 : 0;                                                  \
    }
// Any byte but 0 counts as true, so 2 sets the property just as 1 does.
#define PHYSICS_COMPONENT_FUNCTIONS_Bool(Class, property, Getter, Setter)                                    \
    PHYSICS_COMPONENT_FUNCTIONS_BoolGet(Class, property, Getter, Setter)                                     \
    void set_##property(ScriptingObjectPtr self, uint8_t value)                                              \
    {                                                                                                        \
        ScriptingSelf<Class>(self).Setter(value != 0);                                                       \
    }
// The getter's result is cast, so a native getter of another arithmetic or enum type can still
// answer as Value. The setter gets the value without a cast, so its parameter must accept Value
// implicitly.
#define PHYSICS_COMPONENT_FUNCTIONS_VALUE(Class, property, Value, Getter, Setter)                            \
    Value get_##property(ScriptingObjectPtr self)                                                            \
    {                                                                                                        \
        return static_cast<Value>(ScriptingSelf<Class>(self).Getter());                                      \
    }                                                                                                        \
    void set_##property(ScriptingObjectPtr self, Value value)                                                \
    {                                                                                                        \
        ScriptingSelf<Class>(self).Setter(value);                                                            \
    }
#define PHYSICS_COMPONENT_FUNCTIONS_Int(Class, property, Getter, Setter)                                     \
    PHYSICS_COMPONENT_FUNCTIONS_VALUE(Class, property, int32_t, Getter, Setter)
#define PHYSICS_COMPONENT_FUNCTIONS_Float(Class, property, Getter, Setter)                                   \
    PHYSICS_COMPONENT_FUNCTIONS_VALUE(Class, property, float, Getter, Setter)
#define PHYSICS_COMPONENT_FUNCTIONS_IntGet(Class, property, Getter, Setter)                                  \
    int32_t get_##property(ScriptingObjectPtr self)                                                          \
    {                                                                                                        \
        return static_cast<int32_t>(ScriptingSelf<Class>(self).Getter());                                    \
    }
// A vector crosses through a pointer rather than as the return value, and the function's name
// takes the INTERNAL_ prefix. Self is resolved before the assignment, so a null self raises with
// *value unwritten. The caller supplies valid storage.
#define PHYSICS_COMPONENT_FUNCTIONS_Vector3Get(Class, property, Getter, Setter)                              \
    void INTERNAL_get_##property(ScriptingObjectPtr self, Vector3f* value)                                   \
    {                                                                                                        \
        *value = ScriptingSelf<Class>(self).Getter();                                                        \
    }
#define PHYSICS_COMPONENT_FUNCTIONS_Vector3(Class, property, Getter, Setter)                                 \
    PHYSICS_COMPONENT_FUNCTIONS_Vector3Get(Class, property, Getter, Setter)                                  \
    void INTERNAL_set_##property(ScriptingObjectPtr self, const Vector3f* value)                             \
    {                                                                                                        \
        ScriptingSelf<Class>(self).Setter(*value);                                                           \
    }

// Turns one property row into functions. Kind is pasted onto the macro name, so a row of kind
// Float expands PHYSICS_COMPONENT_FUNCTIONS_Float, and a kind without such a macro does not
// compile. The class's namespace is reopened for each row, which lets rows of one class stand
// anywhere in the list. The macro is undefined after the include because the table below defines
// it again with another body.
#define PHYSICS_COMPONENT_PROPERTY(Class, property, Kind, Getter, Setter)                                    \
    namespace Class##Bindings                                                                                \
    {                                                                                                        \
    PHYSICS_COMPONENT_FUNCTIONS_##Kind(Class, property, Getter, Setter)                                      \
    }
#include "Runtime/Physics/PhysicsComponentCalls.inc"
#undef PHYSICS_COMPONENT_PROPERTY

namespace ColliderComponentBindings
{
// Bounds crosses as the centre and the extents.
static_assert(sizeof(AABB) == 24, "Bounds crosses to scripts byte for byte");
// Self is resolved before the layout is asked about, so a null self raises even where the managed
// record does not fit. In that case *value keeps what it held.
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
    // Decided once, before the record is touched: a null hit or a RaycastHit of another layout is
    // never written. Clearing the collider first means that a ray that finds nothing leaves no
    // earlier collider in the script's record.
    const bool writable = hit != nullptr && PhysicsScriptHits::Writable();
    if (writable)
        hit->collider = nullptr;
    // Stands before the early return so that a null self raises even when the hit is null or the
    // arguments are unusable.
    const Collider& collider = ScriptingSelf<Collider>(self);
    Vector3f unit;
    // The order matters: *hit is reached only when writable, and unit holds a value only once
    // UnitDirection has answered true. The collider is asked last, with a direction of length 1,
    // so maxDistance is measured in world units and not in multiples of the script's vector.
    if (!writable || !PhysicsScriptHits::Finite(&ray->origin) || !PhysicsScriptHits::UnitDirection(&ray->direction, unit) ||
        !PhysicsScriptHits::Reach(maxDistance) || !collider.Raycast(ray->origin, unit, maxDistance, *hit))
        return 0;
    // The native query left a native pointer in the collider field. It is exchanged for the
    // managed reference only after a hit, and the field must not be read as a native collider
    // afterwards.
    PhysicsScriptHits::ConvertCollider(*hit);
    return 1;
}
} // namespace ColliderComponentBindings

// One table entry: the class name is joined to the prefix, so Collider gives
// "NimboEngine.Collider". The comma belongs to the macro, because the rows come from an include
// with nothing between them.
#define PHYSICS_COMPONENT_ROW(Class, function) SCRIPTING_INTERNAL_CALL("NimboEngine." #Class, Class##Bindings, function),
// The table needs names only, not value types, so the Int and Float kinds below reuse this pair of
// get and set.
#define PHYSICS_COMPONENT_ROWS_Bool(Class, property)                                                         \
    PHYSICS_COMPONENT_ROW(Class, get_##property) PHYSICS_COMPONENT_ROW(Class, set_##property)
#define PHYSICS_COMPONENT_ROWS_Int(Class, property) PHYSICS_COMPONENT_ROWS_Bool(Class, property)
#define PHYSICS_COMPONENT_ROWS_Float(Class, property) PHYSICS_COMPONENT_ROWS_Bool(Class, property)
#define PHYSICS_COMPONENT_ROWS_BoolGet(Class, property) PHYSICS_COMPONENT_ROW(Class, get_##property)
#define PHYSICS_COMPONENT_ROWS_IntGet(Class, property) PHYSICS_COMPONENT_ROW(Class, get_##property)
// Must name the INTERNAL_ function that the function macro of the same kind defines; the two sets
// of macros are kept in step by hand.
#define PHYSICS_COMPONENT_ROWS_Vector3Get(Class, property) PHYSICS_COMPONENT_ROW(Class, INTERNAL_get_##property)
#define PHYSICS_COMPONENT_ROWS_Vector3(Class, property)                                                      \
    PHYSICS_COMPONENT_ROW(Class, INTERNAL_get_##property) PHYSICS_COMPONENT_ROW(Class, INTERNAL_set_##property)

namespace
{
// The same rows that defined the functions now fill the table, so a property added to the list
// gets its function and its entry together. The collider's three handwritten calls follow, then
// the end row. The test builds its calls in this order and pairs them by index.
const ScriptingInternalCall kPhysicsComponentsInternalCalls[] = {
#define PHYSICS_COMPONENT_PROPERTY(Class, property, Kind, Getter, Setter) PHYSICS_COMPONENT_ROWS_##Kind(Class, property)
#include "Runtime/Physics/PhysicsComponentCalls.inc"
#undef PHYSICS_COMPONENT_PROPERTY
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Collider", ColliderComponentBindings, INTERNAL_get_bounds,
                                 INTERNAL_CALL_ClosestPointOnBounds, INTERNAL_CALL_Internal_Raycast),
    SCRIPTING_INTERNAL_CALLS_END};
} // namespace

const ScriptingInternalCall* GetPhysicsComponentsInternalCalls(size_t& count)
{
    // The end row is not counted: a table of 40 calls has 41 elements and answers 40.
    count = std::size(kPhysicsComponentsInternalCalls) - 1;
    return kPhysicsComponentsInternalCalls;
}

void RegisterPhysicsComponentsInternalCalls()
{
    // The table is handed over with its end row in place.
    ScriptingRegisterInternalCalls(kPhysicsComponentsInternalCalls);
}
