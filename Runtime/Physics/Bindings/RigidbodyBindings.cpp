// The script calls of Rigidbody: the property rows of RigidbodyCalls.inc, the body's operations and
// its two sweeps.
// A call on a managed object without its native body raises the null-reference exception; the
// values a script passes (NaN forces, masses not above zero, unknown modes) are refused or clamped
// by the body's own setters before they reach the kit.
#include "Runtime/Physics/Bindings/RigidbodyBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Bindings/PhysicsScriptHits.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cstdint>

// Booleans cross the script boundary as one byte. The getter answers exactly 1 or 0, and the
// setter takes any nonzero byte as true, so a 2 reaches the body as true. Both functions resolve
// self afresh on each call, so nothing here keeps a body between two calls.
#define RIGIDBODY_FUNCTIONS_Bool(property, Getter, Setter)                                                  \
    uint8_t get_##property(ScriptingObjectPtr self)                                                          \
    {                                                                                                        \
        return ScriptingSelf<Rigidbody>(self).Getter() ? 1 : 0;                                              \
    }                                                                                                        \
    void set_##property(ScriptingObjectPtr self, uint8_t value)                                              \
    {                                                                                                        \
        ScriptingSelf<Rigidbody>(self).Setter(value != 0);                                                   \
    }
// The cast in the getter lets a row name a getter that returns an enum or another integer type.
// The setter passes the script's number on uncast, so the body's setter has to accept a plain
// int32_t and judge its range itself.
#define RIGIDBODY_FUNCTIONS_Int(property, Getter, Setter)                                                   \
    int32_t get_##property(ScriptingObjectPtr self)                                                          \
    {                                                                                                        \
        return static_cast<int32_t>(ScriptingSelf<Rigidbody>(self).Getter());                                \
    }                                                                                                        \
    void set_##property(ScriptingObjectPtr self, int32_t value)                                              \
    {                                                                                                        \
        ScriptingSelf<Rigidbody>(self).Setter(value);                                                        \
    }
// Floats pass through unchanged both ways. A NaN or an infinity from a script arrives at the
// body's setter as it is, so a new Float row needs a setter that copes with such values.
#define RIGIDBODY_FUNCTIONS_Float(property, Getter, Setter)                                                 \
    float get_##property(ScriptingObjectPtr self)                                                            \
    {                                                                                                        \
        return ScriptingSelf<Rigidbody>(self).Getter();                                                      \
    }                                                                                                        \
    void set_##property(ScriptingObjectPtr self, float value)                                                \
    {                                                                                                        \
        ScriptingSelf<Rigidbody>(self).Setter(value);                                                        \
    }
// Structs cross by pointer under an INTERNAL_ name. When self raises, the assignment does not
// happen and the caller's value keeps what it held. Setter is accepted but not used: the dispatch
// below hands the same three arguments to each kind, so a read-only row still has to fill that
// place.
#define RIGIDBODY_FUNCTIONS_Vector3Get(property, Getter, Setter)                                            \
    void INTERNAL_get_##property(ScriptingObjectPtr self, Vector3f* value)                                   \
    {                                                                                                        \
        *value = ScriptingSelf<Rigidbody>(self).Getter();                                                    \
    }
// The readable and writable form reuses the read-only getter, so the two kinds cannot drift apart.
// value has to point to a vector: it is read without a null test, unlike self, which is tested on
// the way to the body.
#define RIGIDBODY_FUNCTIONS_Vector3(property, Getter, Setter)                                               \
    RIGIDBODY_FUNCTIONS_Vector3Get(property, Getter, Setter)                                                 \
    void INTERNAL_set_##property(ScriptingObjectPtr self, const Vector3f* value)                             \
    {                                                                                                        \
        ScriptingSelf<Rigidbody>(self).Setter(*value);                                                       \
    }
// The same shape as the Vector3 kind, written out because the pointer type differs.
#define RIGIDBODY_FUNCTIONS_Quaternion(property, Getter, Setter)                                            \
    void INTERNAL_get_##property(ScriptingObjectPtr self, Quaternionf* value)                                \
    {                                                                                                        \
        *value = ScriptingSelf<Rigidbody>(self).Getter();                                                    \
    }                                                                                                        \
    void INTERNAL_set_##property(ScriptingObjectPtr self, const Quaternionf* value)                          \
    {                                                                                                        \
        ScriptingSelf<Rigidbody>(self).Setter(*value);                                                       \
    }

namespace RigidbodyBindings
{
// Kind is pasted onto the macro name, so a row named p of Kind Float becomes get_p and set_p,
// while one of Kind Vector3Get becomes INTERNAL_get_p alone. A Kind without a matching macro does
// not compile. Adding a new one takes four macros: the functions above, the table rows below, and
// the declarations and calls in the tests.
#define RIGIDBODY_PROPERTY(property, Kind, Getter, Setter) RIGIDBODY_FUNCTIONS_##Kind(property, Getter, Setter)
#include "Runtime/Physics/RigidbodyCalls.inc"
#undef RIGIDBODY_PROPERTY

// From here on the operations are written by hand, one forward each. A new one has to be added to
// the table at the end as well: left out, it still compiles, but the table does not offer it to
// scripts.
void INTERNAL_CALL_SetDensity(ScriptingObjectPtr self, float density)
{
    ScriptingSelf<Rigidbody>(self).SetDensity(density);
}
// The force comes by pointer and is copied out here, and mode travels as the raw number from the
// script, with no conversion to an enum on the way. The other force and torque calls follow the
// same pattern.
void INTERNAL_CALL_AddForce(ScriptingObjectPtr self, const Vector3f* force, int32_t mode)
{
    ScriptingSelf<Rigidbody>(self).AddForce(*force, mode);
}
void INTERNAL_CALL_AddRelativeForce(ScriptingObjectPtr self, const Vector3f* force, int32_t mode)
{
    ScriptingSelf<Rigidbody>(self).AddRelativeForce(*force, mode);
}
void INTERNAL_CALL_AddTorque(ScriptingObjectPtr self, const Vector3f* torque, int32_t mode)
{
    ScriptingSelf<Rigidbody>(self).AddTorque(*torque, mode);
}
void INTERNAL_CALL_AddRelativeTorque(ScriptingObjectPtr self, const Vector3f* torque, int32_t mode)
{
    ScriptingSelf<Rigidbody>(self).AddRelativeTorque(*torque, mode);
}
void INTERNAL_CALL_AddForceAtPosition(ScriptingObjectPtr self, const Vector3f* force, const Vector3f* position, int32_t mode)
{
    ScriptingSelf<Rigidbody>(self).AddForceAtPosition(*force, *position, mode);
}
// Only the position is a struct and comes by pointer; the three floats come by value. force,
// radius and upwardsModifier share one type, so swapping two of them would compile unnoticed.
void INTERNAL_CALL_AddExplosionForce(ScriptingObjectPtr self, float force, const Vector3f* position, float radius,
                                     float upwardsModifier, int32_t mode)
{
    ScriptingSelf<Rigidbody>(self).AddExplosionForce(force, *position, radius, upwardsModifier, mode);
}
// The squared distance the body's answer carries is not the script's.
void INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    float squaredDistance = 0.0f;
    *value = ScriptingSelf<Rigidbody>(self).ClosestPointOnBounds(*position, squaredDistance);
}
// The answer goes out through value, as with the Vector3 getters, and is written only once self
// has been resolved.
void INTERNAL_CALL_GetRelativePointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* value)
{
    *value = ScriptingSelf<Rigidbody>(self).GetRelativePointVelocity(*point);
}
void INTERNAL_CALL_GetPointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* value)
{
    *value = ScriptingSelf<Rigidbody>(self).GetPointVelocity(*point);
}
void INTERNAL_CALL_MovePosition(ScriptingObjectPtr self, const Vector3f* position)
{
    ScriptingSelf<Rigidbody>(self).MovePosition(*position);
}
void INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, const Quaternionf* rotation)
{
    ScriptingSelf<Rigidbody>(self).MoveRotation(*rotation);
}
void INTERNAL_CALL_Sleep(ScriptingObjectPtr self)
{
    ScriptingSelf<Rigidbody>(self).Sleep();
}
// Answers as one byte, 1 or 0, like the Bool properties.
uint8_t INTERNAL_CALL_IsSleeping(ScriptingObjectPtr self)
{
    return ScriptingSelf<Rigidbody>(self).IsSleeping() ? 1 : 0;
}
void INTERNAL_CALL_WakeUp(ScriptingObjectPtr self)
{
    ScriptingSelf<Rigidbody>(self).WakeUp();
}
void INTERNAL_CALL_ResetCenterOfMass(ScriptingObjectPtr self)
{
    ScriptingSelf<Rigidbody>(self).ResetCenterOfMass();
}
void INTERNAL_CALL_ResetInertiaTensor(ScriptingObjectPtr self)
{
    ScriptingSelf<Rigidbody>(self).ResetInertiaTensor();
}
// Settings the kit no longer has: read as off and zero, written to nowhere, after the self test.
uint8_t get_useConeFriction(ScriptingObjectPtr self)
{
    // The result is dropped on purpose: the call is made for the exception it raises. Without it a
    // read on a destroyed body would quietly answer 0, and the test that expects each call of the
    // table to raise would fail.
    ScriptingSelf<Rigidbody>(self);
    return 0;
}
// The parameter has no name because the value goes nowhere: after a script writes 1, the getter
// still answers 0.
void set_useConeFriction(ScriptingObjectPtr self, uint8_t)
{
    ScriptingSelf<Rigidbody>(self);
}
float get_sleepVelocity(ScriptingObjectPtr self)
{
    ScriptingSelf<Rigidbody>(self);
    return 0.0f;
}
void set_sleepVelocity(ScriptingObjectPtr self, float)
{
    ScriptingSelf<Rigidbody>(self);
}
float get_sleepAngularVelocity(ScriptingObjectPtr self)
{
    ScriptingSelf<Rigidbody>(self);
    return 0.0f;
}
// The function has to stay although it stores nothing, since the table below lists it by name.
void set_sleepAngularVelocity(ScriptingObjectPtr self, float)
{
    ScriptingSelf<Rigidbody>(self);
}
// A direction too short to have one finds nothing before self is tested (a destroyed body
// included); so does a NaN or negative reach. The hit's collider is cleared first and made
// managed on a hit; a hit is written only into a RaycastHit laid out as the engine's record.
uint8_t INTERNAL_CALL_SweepTest(ScriptingObjectPtr self, const Vector3f* direction, RaycastHit* hit, float maxDistance,
                                int32_t triggerInteraction)
{
    // Without a record to write to, or with one whose layout does not match, the sweep answers 0
    // even if something lies in the way. The null test comes first, and both later uses of the
    // record depend on this flag.
    const bool writable = hit != nullptr && PhysicsScriptHits::Writable();
    if (writable)
        hit->collider = nullptr;
    Vector3f unit;
    // This test has to stay ahead of the self test: a null self together with a zero direction
    // answers 0 and does not raise.
    if (!PhysicsScriptHits::UnitDirection(direction, unit))
        return 0;
    // Reached only with a usable direction. From here a missing body raises, even when the record
    // cannot be written or the reach is refused.
    const Rigidbody& body = ScriptingSelf<Rigidbody>(self);
    // The order of the three conditions matters: *hit is formed only after writable has ruled out
    // a null pointer, and the body sweeps only with an accepted reach. A null self with a reach of
    // -1 has already raised above, so the reach does not shield it.
    if (!writable || !PhysicsScriptHits::Reach(maxDistance) || !body.SweepTest(unit, maxDistance, *hit, triggerInteraction))
        return 0;
    // Done only after a successful sweep, when the body has filled the record. It has to come
    // before the return, so that the script does not receive the collider in its native form.
    PhysicsScriptHits::ConvertCollider(*hit);
    return 1;
}
ScriptingArrayPtr INTERNAL_CALL_SweepTestAll(ScriptingObjectPtr self, const Vector3f* direction, float maxDistance,
                                             int32_t triggerInteraction)
{
    Vector3f unit;
    // No direction gives a result built from None() through the same conversion as a real one, so
    // a script handles both alike. As in the single sweep, this comes before self is tested.
    if (!PhysicsScriptHits::UnitDirection(direction, unit))
        return PhysicsScriptHits::ToScripting(PhysicsScriptHits::None());
    const Rigidbody& body = ScriptingSelf<Rigidbody>(self);
    // The condition is evaluated first, so a refused reach means the body is not asked at all.
    return PhysicsScriptHits::ToScripting(PhysicsScriptHits::Reach(maxDistance)
                                              ? body.SweepTestAll(unit, maxDistance, triggerInteraction)
                                              : PhysicsScriptHits::None());
}
} // namespace RigidbodyBindings

// Ties a function of the RigidbodyBindings namespace to the managed class name. The name scripts
// use and the C++ name are the same token, so renaming a function here renames the script call
// too.
#define RIGIDBODY_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.Rigidbody", RigidbodyBindings, function)
// Each row ends with its own comma because the rows expand back to back inside the array below.
// The getter comes before the setter, and the test's list is generated in that same order.
#define RIGIDBODY_ROWS_Bool(property) RIGIDBODY_CALL(get_##property), RIGIDBODY_CALL(set_##property),
// A row holds names and not types, so the Int and Float kinds, which use the same get_ and set_
// names, can share this one.
#define RIGIDBODY_ROWS_Int(property) RIGIDBODY_ROWS_Bool(property)
#define RIGIDBODY_ROWS_Float(property) RIGIDBODY_ROWS_Bool(property)
// One entry only: the matching function macro defines no setter, and naming one here would not
// compile.
#define RIGIDBODY_ROWS_Vector3Get(property) RIGIDBODY_CALL(INTERNAL_get_##property),
#define RIGIDBODY_ROWS_Vector3(property) RIGIDBODY_CALL(INTERNAL_get_##property), RIGIDBODY_CALL(INTERNAL_set_##property),
#define RIGIDBODY_ROWS_Quaternion(property) RIGIDBODY_ROWS_Vector3(property)

namespace
{
// Property rows come first, in the order of the .inc file, then the operations. The tests walk a
// parallel list by index, so a reordering here has to be repeated there, or a failure is reported
// under the wrong name.
const ScriptingInternalCall kRigidbodyInternalCalls[] = {
#define RIGIDBODY_PROPERTY(property, Kind, Getter, Setter) RIGIDBODY_ROWS_##Kind(property)
#include "Runtime/Physics/RigidbodyCalls.inc"
#undef RIGIDBODY_PROPERTY
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Rigidbody", RigidbodyBindings, INTERNAL_CALL_SetDensity, INTERNAL_CALL_AddForce, INTERNAL_CALL_AddRelativeForce,
                                 INTERNAL_CALL_AddTorque, INTERNAL_CALL_AddRelativeTorque, INTERNAL_CALL_AddForceAtPosition,
                                 INTERNAL_CALL_AddExplosionForce, INTERNAL_CALL_ClosestPointOnBounds,
                                 INTERNAL_CALL_GetRelativePointVelocity, INTERNAL_CALL_GetPointVelocity,
                                 INTERNAL_CALL_MovePosition, INTERNAL_CALL_MoveRotation, INTERNAL_CALL_Sleep,
                                 INTERNAL_CALL_IsSleeping, INTERNAL_CALL_WakeUp, INTERNAL_CALL_ResetCenterOfMass,
                                 INTERNAL_CALL_ResetInertiaTensor, get_useConeFriction, set_useConeFriction,
                                 get_sleepVelocity, set_sleepVelocity, get_sleepAngularVelocity, set_sleepAngularVelocity,
                                 INTERNAL_CALL_SweepTest, INTERNAL_CALL_SweepTestAll),
    SCRIPTING_INTERNAL_CALLS_END};
} // namespace

const ScriptingInternalCall* GetRigidbodyInternalCalls(size_t& count)
{
    // The end marker is an entry of the array but not a call, so it is left out of the count. The
    // pointer returned refers to a static table and stays valid for the life of the program.
    count = std::size(kRigidbodyInternalCalls) - 1;
    return kRigidbodyInternalCalls;
}

void RegisterRigidbodyInternalCalls()
{
    // The whole array is handed over, end marker included, unlike the count given out above.
    ScriptingRegisterInternalCalls(kRigidbodyInternalCalls);
}
