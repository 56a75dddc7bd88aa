// The script calls of Rigidbody2D, Collider2D, BoxCollider2D, CircleCollider2D and ConstantForce2D,
// registered with the module's internal calls. Every call on a managed object without its native
// component raises the null-reference exception. Angles cross in degrees.
#include "Runtime/Physics2D/Physics2DComponentBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Resolves the script object to its native component on each call and keeps nothing between calls.
// The reference is good for the current call only, as the component can be destroyed later.
template <typename T>
T& Self(ScriptingObjectPtr self)
{
    T* native = ScriptingObjectToNative<T>(self);
    // Nothing guards the dereference below except this raise, so the code relies on it not
    // returning.
    if (native == nullptr)
        RaiseNullReferenceException();
    return *native;
}

// For results that may be absent: a null object becomes a null script reference and never reaches
// ScriptingWrapperFor. Unlike in Self, null is an ordinary answer here and raises nothing.
ScriptingObjectPtr WrapperOrNull(Object* object)
{
    return object != nullptr ? ScriptingWrapperFor(object) : nullptr;
}

// A script material without a native object is not refused: the null goes into the PPtr and on to
// the setter. Only the component the call is made on has to exist.
PPtr<PhysicsMaterial2D> MaterialOf(ScriptingObjectPtr material)
{
    return PPtr<PhysicsMaterial2D>(ScriptingObjectToNative<PhysicsMaterial2D>(material));
}
} // namespace

namespace Rigidbody2DBindings
{
using Body = Rigidbody2D;

// Vectors cross through a pointer to the caller's storage, which has to match Vector2f in layout
// and must not be null. If Self raises, nothing has been written to it.
void INTERNAL_get_position(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self<Body>(self).GetPosition();
}
// The vector is read during the call and the pointer is not kept.
void INTERNAL_set_position(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<Body>(self).SetPosition(*value);
}
// Scalars cross by value, so this needs no INTERNAL_ form with a pointer.
float get_rotation(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetRotationDegrees();
}
void set_rotation(ScriptingObjectPtr self, float value)
{
    Self<Body>(self).SetRotationDegrees(value);
}
// The velocity getter and setter of the motion calls, without a pending move.
void INTERNAL_get_velocity(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self<Body>(self).GetVelocity();
}
void INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<Body>(self).SetVelocity(*value);
}
// Booleans cross as one byte. The conditional sends out exactly 0 or 1, whatever the width of bool
// on the script side.
uint8_t get_useAutoMass(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetUseAutoMassSetting() ? 1 : 0;
}
// Any nonzero byte counts as true, so 2 switches the setting on just as 1 does.
void set_useAutoMass(ScriptingObjectPtr self, uint8_t value)
{
    Self<Body>(self).SetUseAutoMass(value != 0);
}
float get_mass(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetMassSetting();
}
// The value is handed over as it came, so a negative or zero mass is for SetMass to deal with.
void set_mass(ScriptingObjectPtr self, float value)
{
    Self<Body>(self).SetMass(value);
}
// The cast turns the component's material reference into a plain pointer first, so a body without
// a material gives the script null and not an exception.
ScriptingObjectPtr get_sharedMaterial(ScriptingObjectPtr self)
{
    return WrapperOrNull(static_cast<PhysicsMaterial2D*>(Self<Body>(self).GetSharedMaterial()));
}
// Self raises for a missing body, but a missing material is passed on as null.
void set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    Self<Body>(self).SetSharedMaterial(MaterialOf(value));
}
void INTERNAL_get_centerOfMass(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self<Body>(self).GetCenterOfMass();
}
void INTERNAL_set_centerOfMass(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<Body>(self).SetCenterOfMass(*value);
}
// Has no setter beside it: scripts can move the centre of mass only through the centerOfMass pair.
void INTERNAL_get_worldCenterOfMass(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self<Body>(self).GetWorldCenterOfMass();
}
float get_inertia(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetInertia();
}
void set_inertia(ScriptingObjectPtr self, float value)
{
    Self<Body>(self).SetInertia(value);
}
float get_drag(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetDrag();
}
void set_drag(ScriptingObjectPtr self, float value)
{
    Self<Body>(self).SetDrag(value);
}
float get_angularDrag(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetAngularDrag();
}
void set_angularDrag(ScriptingObjectPtr self, float value)
{
    Self<Body>(self).SetAngularDrag(value);
}
float get_gravityScale(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetGravityScale();
}
void set_gravityScale(ScriptingObjectPtr self, float value)
{
    Self<Body>(self).SetGravityScale(value);
}
// Enumerations cross as plain int32_t, so the script's numbers have to agree with the component's.
int32_t get_bodyType(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetBodyType();
}
// No range check happens here; an unknown number reaches SetBodyType as it is.
void set_bodyType(ScriptingObjectPtr self, int32_t value)
{
    Self<Body>(self).SetBodyType(value);
}
// Takes a flag and is a separate call from set_drag, which passes a float to SetDrag.
void SetDragBehaviour(ScriptingObjectPtr self, uint8_t dragged)
{
    Self<Body>(self).SetDragBehaviour(dragged != 0);
}
uint8_t get_useFullKinematicContacts(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetUseFullKinematicContacts() ? 1 : 0;
}
void set_useFullKinematicContacts(ScriptingObjectPtr self, uint8_t value)
{
    Self<Body>(self).SetUseFullKinematicContacts(value != 0);
}
// Has no state of its own: it is a view of the rotation flag inside the constraint mask, so
// set_constraints changes what it returns. If the flag were 4, a mask of 5 would read as 1 and a
// mask of 3 as 0.
uint8_t get_freezeRotation(ScriptingObjectPtr self)
{
    return (Self<Body>(self).GetConstraints() & Rigidbody2D::kFreezeRotation) != 0 ? 1 : 0;
}
// Changes the rotation flag and keeps the other constraints. If the flag were 4, a mask of 3 would
// become 7 when freezing and go back to 3 when releasing.
void set_freezeRotation(ScriptingObjectPtr self, uint8_t value)
{
    // Resolved once, so the read and the write below work on the same component.
    Body& body = Self<Body>(self);
    const int32_t constraints = body.GetConstraints();
    // Writes through SetConstraints, as set_constraints does, so both routes get the same handling
    // in the component.
    body.SetConstraints(value != 0 ? constraints | Rigidbody2D::kFreezeRotation
                                   : constraints & ~Rigidbody2D::kFreezeRotation);
}
int32_t get_constraints(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetConstraints();
}
// Replaces the whole mask, rotation flag included: writing 0 also makes freezeRotation read as
// false.
void set_constraints(ScriptingObjectPtr self, int32_t value)
{
    Self<Body>(self).SetConstraints(value);
}
uint8_t IsSleeping(ScriptingObjectPtr self)
{
    return Self<Body>(self).IsSleeping() ? 1 : 0;
}
// Asks the component separately and does not negate IsSleeping, so nothing here promises that the
// two are opposites.
uint8_t IsAwake(ScriptingObjectPtr self)
{
    return Self<Body>(self).IsAwake() ? 1 : 0;
}
void Sleep(ScriptingObjectPtr self)
{
    Self<Body>(self).Sleep();
}
void WakeUp(ScriptingObjectPtr self)
{
    Self<Body>(self).WakeUp();
}
uint8_t get_simulated(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetSimulated() ? 1 : 0;
}
// Any nonzero byte means simulated, as with the other flags.
void set_simulated(ScriptingObjectPtr self, uint8_t value)
{
    Self<Body>(self).SetSimulated(value != 0);
}
int32_t get_interpolation(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetInterpolation();
}
// The number is not checked against the known interpolation modes before it reaches the component.
void set_interpolation(ScriptingObjectPtr self, int32_t value)
{
    Self<Body>(self).SetInterpolation(value);
}
int32_t get_sleepMode(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetSleepMode();
}
void set_sleepMode(ScriptingObjectPtr self, int32_t value)
{
    Self<Body>(self).SetSleepMode(value);
}
// The script name ends in Mode while the native accessor does not; both mean the same integer.
int32_t get_collisionDetectionMode(ScriptingObjectPtr self)
{
    return Self<Body>(self).GetCollisionDetection();
}
void set_collisionDetectionMode(ScriptingObjectPtr self, int32_t value)
{
    Self<Body>(self).SetCollisionDetection(value);
}
} // namespace Rigidbody2DBindings

namespace Collider2DBindings
{
// The calls of this namespace resolve to the base class Collider2D, so one set serves the collider
// kinds derived from it.
float get_density(ScriptingObjectPtr self)
{
    return Self<Collider2D>(self).GetDensity();
}
void set_density(ScriptingObjectPtr self, float value)
{
    Self<Collider2D>(self).SetDensity(value);
}
uint8_t get_isTrigger(ScriptingObjectPtr self)
{
    return Self<Collider2D>(self).GetIsTrigger() ? 1 : 0;
}
void set_isTrigger(ScriptingObjectPtr self, uint8_t value)
{
    Self<Collider2D>(self).SetIsTrigger(value != 0);
}
uint8_t get_usedByEffector(ScriptingObjectPtr self)
{
    return Self<Collider2D>(self).GetUsedByEffector() ? 1 : 0;
}
void set_usedByEffector(ScriptingObjectPtr self, uint8_t value)
{
    Self<Collider2D>(self).SetUsedByEffector(value != 0);
}
void INTERNAL_get_offset(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self<Collider2D>(self).GetOffset();
}
void INTERNAL_set_offset(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<Collider2D>(self).SetOffset(*value);
}
// A collider with no body to report gives null, which scripts can test for, and raises nothing.
ScriptingObjectPtr get_attachedRigidbody(ScriptingObjectPtr self)
{
    return WrapperOrNull(Self<Collider2D>(self).GetAttachedRigidbody(true));
}
// Read-only for scripts, like errorState below: no setter is registered for either.
int32_t get_shapeCount(ScriptingObjectPtr self)
{
    return Self<Collider2D>(self).GetShapeCount();
}
int32_t get_errorState(ScriptingObjectPtr self)
{
    return Self<Collider2D>(self).GetErrorState();
}
// Copies the whole box into the caller's storage, so the script structure has to match AABB in
// layout.
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = Self<Collider2D>(self).GetBounds();
}
ScriptingObjectPtr get_sharedMaterial(ScriptingObjectPtr self)
{
    return WrapperOrNull(static_cast<PhysicsMaterial2D*>(Self<Collider2D>(self).GetSharedMaterial()));
}
// Null is passed on here too, as for the body's material.
void set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    Self<Collider2D>(self).SetSharedMaterial(MaterialOf(value));
}
// Friction and bounciness are asked of the collider and not of its material here, so this code
// needs no case for a collider without one.
float get_friction(ScriptingObjectPtr self)
{
    return Self<Collider2D>(self).GetFriction();
}
float get_bounciness(ScriptingObjectPtr self)
{
    return Self<Collider2D>(self).GetBounciness();
}
// Only self goes through Self. The other collider is converted without a check, so a null one
// raises nothing and IsTouching has to accept a null pointer.
uint8_t IsTouching(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    return Self<Collider2D>(self).IsTouching(ScriptingObjectToNative<Collider2D>(other)) ? 1 : 0;
}
// The script's mask is signed, and the cast keeps its bits: -1 becomes 0xFFFFFFFF, which selects
// all 32 layers.
uint8_t IsTouchingLayers(ScriptingObjectPtr self, int32_t layerMask)
{
    return Self<Collider2D>(self).IsTouchingLayers(static_cast<uint32_t>(layerMask)) ? 1 : 0;
}
// The point is dereferenced without a check, so the caller must always pass one.
uint8_t INTERNAL_CALL_OverlapPoint(ScriptingObjectPtr self, const Vector2f* point)
{
    return Self<Collider2D>(self).OverlapPoint(*point) ? 1 : 0;
}
} // namespace Collider2DBindings

namespace BoxCollider2DBindings
{
// Resolves to the box type itself, as the size is not part of the calls made on Collider2D.
void INTERNAL_get_size(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self<BoxCollider2D>(self).GetSize();
}
void INTERNAL_set_size(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<BoxCollider2D>(self).SetSize(*value);
}
} // namespace BoxCollider2DBindings

namespace CircleCollider2DBindings
{
float get_radius(ScriptingObjectPtr self)
{
    return Self<CircleCollider2D>(self).GetRadius();
}
// No sign or minimum is enforced at this level; the radius goes to SetRadius as given.
void set_radius(ScriptingObjectPtr self, float value)
{
    Self<CircleCollider2D>(self).SetRadius(value);
}
} // namespace CircleCollider2DBindings

namespace ConstantForce2DBindings
{
// Stored unchecked, as the component's setters store them.
void INTERNAL_get_force(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self<ConstantForce2D>(self).GetForce();
}
void INTERNAL_set_force(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<ConstantForce2D>(self).SetForce(*value);
}
void INTERNAL_get_relativeForce(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self<ConstantForce2D>(self).GetRelativeForce();
}
void INTERNAL_set_relativeForce(ScriptingObjectPtr self, const Vector2f* value)
{
    Self<ConstantForce2D>(self).SetRelativeForce(*value);
}
float get_torque(ScriptingObjectPtr self)
{
    return Self<ConstantForce2D>(self).GetTorque();
}
// Crosses by value as a single float, while the two forces beside it cross by pointer.
void set_torque(ScriptingObjectPtr self, float value)
{
    Self<ConstantForce2D>(self).SetTorque(value);
}
} // namespace ConstantForce2DBindings

// One name selects both the function in the namespace and the script method it is bound to, so
// renaming a function here also changes the name scripts have to declare.
#define RIGIDBODY2D_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.Rigidbody2D", Rigidbody2DBindings, name)
// The namespace argument keeps equal names apart: get_sharedMaterial exists for bodies and for
// colliders.
#define COLLIDER2D_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.Collider2D", Collider2DBindings, name)
#define CONSTANTFORCE2D_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.ConstantForce2D", ConstantForce2DBindings, name)
// A function above becomes callable from scripts only through its entry here, so a new one needs
// both. The two fixedAngle entries spell out their full names because they bind a second script
// name to the freezeRotation functions, which makes both properties read and write the same flag.
// Box and circle have just two calls each and use the general macro directly.
DEFINE_SCRIPTING_INTERNAL_CALLS(Physics2DComponents,
    RIGIDBODY2D_CALL(INTERNAL_get_position), RIGIDBODY2D_CALL(INTERNAL_set_position),
    RIGIDBODY2D_CALL(get_rotation), RIGIDBODY2D_CALL(set_rotation),
    RIGIDBODY2D_CALL(INTERNAL_get_velocity), RIGIDBODY2D_CALL(INTERNAL_set_velocity),
    RIGIDBODY2D_CALL(get_useAutoMass), RIGIDBODY2D_CALL(set_useAutoMass),
    RIGIDBODY2D_CALL(get_mass), RIGIDBODY2D_CALL(set_mass),
    RIGIDBODY2D_CALL(get_sharedMaterial), RIGIDBODY2D_CALL(set_sharedMaterial),
    RIGIDBODY2D_CALL(INTERNAL_get_centerOfMass), RIGIDBODY2D_CALL(INTERNAL_set_centerOfMass),
    RIGIDBODY2D_CALL(INTERNAL_get_worldCenterOfMass),
    RIGIDBODY2D_CALL(get_inertia), RIGIDBODY2D_CALL(set_inertia),
    RIGIDBODY2D_CALL(get_drag), RIGIDBODY2D_CALL(set_drag),
    RIGIDBODY2D_CALL(get_angularDrag), RIGIDBODY2D_CALL(set_angularDrag),
    RIGIDBODY2D_CALL(get_gravityScale), RIGIDBODY2D_CALL(set_gravityScale),
    RIGIDBODY2D_CALL(get_bodyType), RIGIDBODY2D_CALL(set_bodyType),
    RIGIDBODY2D_CALL(SetDragBehaviour),
    RIGIDBODY2D_CALL(get_useFullKinematicContacts), RIGIDBODY2D_CALL(set_useFullKinematicContacts),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Rigidbody2D::get_fixedAngle", Rigidbody2DBindings::get_freezeRotation),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Rigidbody2D::set_fixedAngle", Rigidbody2DBindings::set_freezeRotation),
    RIGIDBODY2D_CALL(get_freezeRotation), RIGIDBODY2D_CALL(set_freezeRotation),
    RIGIDBODY2D_CALL(get_constraints), RIGIDBODY2D_CALL(set_constraints),
    RIGIDBODY2D_CALL(IsSleeping), RIGIDBODY2D_CALL(IsAwake), RIGIDBODY2D_CALL(Sleep), RIGIDBODY2D_CALL(WakeUp),
    RIGIDBODY2D_CALL(get_simulated), RIGIDBODY2D_CALL(set_simulated),
    RIGIDBODY2D_CALL(get_interpolation), RIGIDBODY2D_CALL(set_interpolation),
    RIGIDBODY2D_CALL(get_sleepMode), RIGIDBODY2D_CALL(set_sleepMode),
    RIGIDBODY2D_CALL(get_collisionDetectionMode), RIGIDBODY2D_CALL(set_collisionDetectionMode),
    COLLIDER2D_CALL(get_density), COLLIDER2D_CALL(set_density),
    COLLIDER2D_CALL(get_isTrigger), COLLIDER2D_CALL(set_isTrigger),
    COLLIDER2D_CALL(get_usedByEffector), COLLIDER2D_CALL(set_usedByEffector),
    COLLIDER2D_CALL(INTERNAL_get_offset), COLLIDER2D_CALL(INTERNAL_set_offset),
    COLLIDER2D_CALL(get_attachedRigidbody), COLLIDER2D_CALL(get_shapeCount), COLLIDER2D_CALL(get_errorState),
    COLLIDER2D_CALL(INTERNAL_get_bounds),
    COLLIDER2D_CALL(get_sharedMaterial), COLLIDER2D_CALL(set_sharedMaterial),
    COLLIDER2D_CALL(get_friction), COLLIDER2D_CALL(get_bounciness),
    COLLIDER2D_CALL(IsTouching), COLLIDER2D_CALL(IsTouchingLayers), COLLIDER2D_CALL(INTERNAL_CALL_OverlapPoint),
    SCRIPTING_INTERNAL_CALL("NimboEngine.BoxCollider2D", BoxCollider2DBindings, INTERNAL_get_size),
    SCRIPTING_INTERNAL_CALL("NimboEngine.BoxCollider2D", BoxCollider2DBindings, INTERNAL_set_size),
    SCRIPTING_INTERNAL_CALL("NimboEngine.CircleCollider2D", CircleCollider2DBindings, get_radius),
    SCRIPTING_INTERNAL_CALL("NimboEngine.CircleCollider2D", CircleCollider2DBindings, set_radius),
    CONSTANTFORCE2D_CALL(INTERNAL_get_force), CONSTANTFORCE2D_CALL(INTERNAL_set_force),
    CONSTANTFORCE2D_CALL(INTERNAL_get_relativeForce), CONSTANTFORCE2D_CALL(INTERNAL_set_relativeForce),
    CONSTANTFORCE2D_CALL(get_torque), CONSTANTFORCE2D_CALL(set_torque))
#undef CONSTANTFORCE2D_CALL
#undef RIGIDBODY2D_CALL
#undef COLLIDER2D_CALL
