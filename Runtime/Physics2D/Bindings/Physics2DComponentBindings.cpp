// The script calls of Rigidbody2D, Collider2D, BoxCollider2D, CircleCollider2D and ConstantForce2D,
// registered with the module's internal calls. Every call on a managed object without its native
// component raises the null-reference exception. Angles cross in degrees.
#include "Runtime/Physics2D/Bindings/Physics2DComponentBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Turns a missing native object into a managed null, so ScriptingWrapperFor is asked only for
// objects that exist. The material getters and get_attachedRigidbody go through it.
ScriptingObjectPtr WrapperOrNull(Object* object)
{
    return object != nullptr ? ScriptingWrapperFor(object) : nullptr;
}

// Converts a managed material into the PPtr reference that the setters take. The rigidbody and the
// collider share it, so both treat the script's argument alike.
PPtr<PhysicsMaterial2D> MaterialOf(ScriptingObjectPtr material)
{
    return PPtr<PhysicsMaterial2D>(ScriptingObjectToNative<PhysicsMaterial2D>(material));
}
} // namespace

namespace Rigidbody2DBindings
{
using Body = Rigidbody2D;

// Vector values are written to storage the caller provides, while single floats such as the
// rotation are returned directly. The INTERNAL_ names belong to the calls that use such a pointer.
void INTERNAL_get_position(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<Body>(self).GetPosition();
}
// The vector arrives by pointer and is read during the call, so the caller's storage need not
// outlive it.
void INTERNAL_set_position(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<Body>(self).SetPosition(*value);
}
float get_rotation(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetRotationDegrees();
}
void set_rotation(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Body>(self).SetRotationDegrees(value);
}
// The velocity getter and setter of the motion calls, without a pending move.
void INTERNAL_get_velocity(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<Body>(self).GetVelocity();
}
// Hands the vector to Rigidbody2D::SetVelocity unchanged; limits or waking the body would be that
// method's business.
void INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<Body>(self).SetVelocity(*value);
}
// Booleans cross as one byte with the value 0 or 1, which fixes their size on both sides whatever
// size the C++ bool has.
uint8_t get_useAutoMass(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetUseAutoMassSetting() ? 1 : 0;
}
// Any byte other than 0 counts as true, so 1 and 255 have the same effect.
void set_useAutoMass(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Body>(self).SetUseAutoMass(value != 0);
}
// Reads the mass setting, the counterpart of the auto-mass setting above, and not a value worked
// out in this binding.
float get_mass(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetMassSetting();
}
void set_mass(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Body>(self).SetMass(value);
}
// The cast turns the stored material reference into a plain pointer. When that pointer is null,
// the script sees null instead of a wrapper.
ScriptingObjectPtr get_sharedMaterial(ScriptingObjectPtr self)
{
    return WrapperOrNull(static_cast<PhysicsMaterial2D*>(ScriptingSelf<Body>(self).GetSharedMaterial()));
}
// The material passes through MaterialOf, so the body is given a reference to the shared material
// and not a copy made here.
void set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    ScriptingSelf<Body>(self).SetSharedMaterial(MaterialOf(value));
}
void INTERNAL_get_centerOfMass(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<Body>(self).GetCenterOfMass();
}
// Takes the centre that get_centerOfMass reports. The world-space centre below has a getter only,
// so scripts move the centre of mass through this call.
void INTERNAL_set_centerOfMass(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<Body>(self).SetCenterOfMass(*value);
}
void INTERNAL_get_worldCenterOfMass(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<Body>(self).GetWorldCenterOfMass();
}
float get_inertia(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetInertia();
}
// The value goes to the component unchecked, so any rule on its range or on its interplay with
// automatic mass lies in Rigidbody2D::SetInertia.
void set_inertia(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Body>(self).SetInertia(value);
}
float get_drag(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetDrag();
}
void set_drag(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Body>(self).SetDrag(value);
}
float get_angularDrag(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetAngularDrag();
}
void set_angularDrag(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Body>(self).SetAngularDrag(value);
}
float get_gravityScale(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetGravityScale();
}
void set_gravityScale(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Body>(self).SetGravityScale(value);
}
// Enumerations cross as int32, so the numbers have to agree with those of the managed enumeration.
// Reordering one side alone would silently change what a script reads.
int32_t get_bodyType(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetBodyType();
}
// The number is not checked here; a value outside the enumeration reaches Rigidbody2D::SetBodyType
// as it is.
void set_bodyType(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<Body>(self).SetBodyType(value);
}
// A method rather than a property on the script side: it has no getter, and a nonzero byte means
// dragged.
void SetDragBehaviour(ScriptingObjectPtr self, uint8_t dragged)
{
    ScriptingSelf<Body>(self).SetDragBehaviour(dragged != 0);
}
uint8_t get_useFullKinematicContacts(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetUseFullKinematicContacts() ? 1 : 0;
}
void set_useFullKinematicContacts(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Body>(self).SetUseFullKinematicContacts(value != 0);
}
// Freeze rotation has no storage of its own. It is read from one flag of the constraints, so it
// gives 1 whenever that flag is set, whatever the other flags are.
uint8_t get_freezeRotation(ScriptingObjectPtr self)
{
    return (ScriptingSelf<Body>(self).GetConstraints() & Rigidbody2D::kFreezeRotation) != 0 ? 1 : 0;
}
// Reads the constraints, changes the rotation flag and writes the whole set back. A body with its
// position frozen keeps that when rotation is freed, because the other flags pass through
// unchanged.
void set_freezeRotation(ScriptingObjectPtr self, uint8_t value)
{
    Body& body = ScriptingSelf<Body>(self);
    const int32_t constraints = body.GetConstraints();
    // Going through SetConstraints gives this property the same effects as set_constraints.
    // Setting a flag that is already set passes on an unchanged value.
    body.SetConstraints(value != 0 ? constraints | Rigidbody2D::kFreezeRotation
                                   : constraints & ~Rigidbody2D::kFreezeRotation);
}
int32_t get_constraints(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetConstraints();
}
// Replaces the whole set of flags, so it also decides what get_freezeRotation returns next. A
// script that wants to add one flag has to combine it with the current value first.
void set_constraints(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<Body>(self).SetConstraints(value);
}
uint8_t IsSleeping(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).IsSleeping() ? 1 : 0;
}
// Asks the component on its own instead of negating IsSleeping, so the two answers follow
// Rigidbody2D's own definitions and need not be opposites.
uint8_t IsAwake(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).IsAwake() ? 1 : 0;
}
void Sleep(ScriptingObjectPtr self)
{
    ScriptingSelf<Body>(self).Sleep();
}
void WakeUp(ScriptingObjectPtr self)
{
    ScriptingSelf<Body>(self).WakeUp();
}
uint8_t get_simulated(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetSimulated() ? 1 : 0;
}
// Passes the switch on to the component, which has to do whatever work the change calls for;
// nothing about the body is kept in this layer.
void set_simulated(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Body>(self).SetSimulated(value != 0);
}
int32_t get_interpolation(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetInterpolation();
}
// Like the other mode setters, it passes the script's number through, so the accepted range is a
// matter for Rigidbody2D.
void set_interpolation(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<Body>(self).SetInterpolation(value);
}
int32_t get_sleepMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetSleepMode();
}
void set_sleepMode(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<Body>(self).SetSleepMode(value);
}
// The script property and the native accessor have different names here, collisionDetectionMode
// and GetCollisionDetection. The function keeps the script's name because registration builds the
// managed name from it.
int32_t get_collisionDetectionMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetCollisionDetection();
}
void set_collisionDetectionMode(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<Body>(self).SetCollisionDetection(value);
}
} // namespace Rigidbody2DBindings

namespace Collider2DBindings
{
float get_density(ScriptingObjectPtr self)
{
    return ScriptingSelf<Collider2D>(self).GetDensity();
}
// The collider gets the value unchanged. The same holds for the other setters in this group, so
// limits belong in Collider2D, where native callers meet them as well.
void set_density(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Collider2D>(self).SetDensity(value);
}
uint8_t get_isTrigger(ScriptingObjectPtr self)
{
    return ScriptingSelf<Collider2D>(self).GetIsTrigger() ? 1 : 0;
}
void set_isTrigger(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Collider2D>(self).SetIsTrigger(value != 0);
}
uint8_t get_usedByEffector(ScriptingObjectPtr self)
{
    return ScriptingSelf<Collider2D>(self).GetUsedByEffector() ? 1 : 0;
}
// Sets a flag on the collider only; no effector is looked up or told from here.
void set_usedByEffector(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Collider2D>(self).SetUsedByEffector(value != 0);
}
void INTERNAL_get_offset(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<Collider2D>(self).GetOffset();
}
void INTERNAL_set_offset(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<Collider2D>(self).SetOffset(*value);
}
// A collider without a rigidbody gives null, so scripts have to test the result before using it.
ScriptingObjectPtr get_attachedRigidbody(ScriptingObjectPtr self)
{
    return WrapperOrNull(ScriptingSelf<Collider2D>(self).GetAttachedRigidbody(true));
}
int32_t get_shapeCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<Collider2D>(self).GetShapeCount();
}
int32_t get_errorState(ScriptingObjectPtr self)
{
    return ScriptingSelf<Collider2D>(self).GetErrorState();
}
// Writes a whole AABB into the caller's storage, so the managed struct behind the pointer has to
// match its size and field order. A smaller struct would be written past its end.
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = ScriptingSelf<Collider2D>(self).GetBounds();
}
// Gives the material set on this collider, or null when there is none. It does not fall back to
// the rigidbody's material here.
ScriptingObjectPtr get_sharedMaterial(ScriptingObjectPtr self)
{
    return WrapperOrNull(
        static_cast<PhysicsMaterial2D*>(ScriptingSelf<Collider2D>(self).GetSharedMaterial()));
}
void set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    ScriptingSelf<Collider2D>(self).SetSharedMaterial(MaterialOf(value));
}
// Friction and bounciness have getters only in this group. Scripts assign a material through
// set_sharedMaterial instead of setting the two numbers on the collider.
float get_friction(ScriptingObjectPtr self)
{
    return ScriptingSelf<Collider2D>(self).GetFriction();
}
float get_bounciness(ScriptingObjectPtr self)
{
    return ScriptingSelf<Collider2D>(self).GetBounciness();
}
// Only self is covered by the null-reference check. The other collider is converted and passed on
// as it comes, so Collider2D::IsTouching has to deal with a missing one.
uint8_t IsTouching(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    return ScriptingSelf<Collider2D>(self).IsTouching(ScriptingObjectToNative<Collider2D>(other)) ? 1 : 0;
}
// Scripts have a signed mask, and the cast keeps its bits. A mask of -1 becomes 0xFFFFFFFF and
// selects all 32 layers.
uint8_t IsTouchingLayers(ScriptingObjectPtr self, int32_t layerMask)
{
    return ScriptingSelf<Collider2D>(self).IsTouchingLayers(static_cast<uint32_t>(layerMask)) ? 1 : 0;
}
// Returns 1 or 0 for a single point, which is passed by pointer like the other vectors.
uint8_t INTERNAL_CALL_OverlapPoint(ScriptingObjectPtr self, const Vector2f* point)
{
    return ScriptingSelf<Collider2D>(self).OverlapPoint(*point) ? 1 : 0;
}
} // namespace Collider2DBindings

namespace BoxCollider2DBindings
{
void INTERNAL_get_size(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<BoxCollider2D>(self).GetSize();
}
// The size is passed on as given, negative or zero parts included, so BoxCollider2D::SetSize is
// the place for a minimum.
void INTERNAL_set_size(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<BoxCollider2D>(self).SetSize(*value);
}
} // namespace BoxCollider2DBindings

namespace CircleCollider2DBindings
{
float get_radius(ScriptingObjectPtr self)
{
    return ScriptingSelf<CircleCollider2D>(self).GetRadius();
}
// No lower limit is applied here; CircleCollider2D::SetRadius receives whatever the script
// assigned.
void set_radius(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<CircleCollider2D>(self).SetRadius(value);
}
} // namespace CircleCollider2DBindings

namespace ConstantForce2DBindings
{
// Stored unchecked, as the component's setters store them.
void INTERNAL_get_force(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<ConstantForce2D>(self).GetForce();
}
void INTERNAL_set_force(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<ConstantForce2D>(self).SetForce(*value);
}
void INTERNAL_get_relativeForce(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<ConstantForce2D>(self).GetRelativeForce();
}
// Kept apart from the plain force: setting one leaves the other as it was, since each goes to its
// own setter.
void INTERNAL_set_relativeForce(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<ConstantForce2D>(self).SetRelativeForce(*value);
}
float get_torque(ScriptingObjectPtr self)
{
    return ScriptingSelf<ConstantForce2D>(self).GetTorque();
}
// A single float, so it is passed by value, whereas the two forces come by pointer.
void set_torque(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<ConstantForce2D>(self).SetTorque(value);
}
} // namespace ConstantForce2DBindings

// Builds the call table and its registration. SCRIPTING_INTERNAL_CALLS_FOR forms the managed names
// from the function names, so each listed function needs a managed method of the same name.
// Rigidbody2D appears twice because the two fixedAngle names stand between its groups. They use
// the NAMED form, since their names differ from those of the functions they call: fixedAngle and
// freezeRotation therefore read and write the same constraint flag.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Physics2DComponents,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Rigidbody2D", Rigidbody2DBindings, INTERNAL_get_position,
                                 INTERNAL_set_position, get_rotation, set_rotation, INTERNAL_get_velocity,
                                 INTERNAL_set_velocity, get_useAutoMass, set_useAutoMass, get_mass, set_mass,
                                 get_sharedMaterial, set_sharedMaterial, INTERNAL_get_centerOfMass,
                                 INTERNAL_set_centerOfMass, INTERNAL_get_worldCenterOfMass, get_inertia,
                                 set_inertia, get_drag, set_drag, get_angularDrag, set_angularDrag,
                                 get_gravityScale, set_gravityScale, get_bodyType, set_bodyType,
                                 SetDragBehaviour, get_useFullKinematicContacts,
                                 set_useFullKinematicContacts),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Rigidbody2D::get_fixedAngle",
                                  Rigidbody2DBindings::get_freezeRotation),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Rigidbody2D::set_fixedAngle",
                                  Rigidbody2DBindings::set_freezeRotation),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Rigidbody2D", Rigidbody2DBindings, get_freezeRotation,
                                 set_freezeRotation, get_constraints, set_constraints, IsSleeping, IsAwake,
                                 Sleep, WakeUp, get_simulated, set_simulated, get_interpolation,
                                 set_interpolation, get_sleepMode, set_sleepMode, get_collisionDetectionMode,
                                 set_collisionDetectionMode),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Collider2D", Collider2DBindings, get_density, set_density,
                                 get_isTrigger, set_isTrigger, get_usedByEffector, set_usedByEffector,
                                 INTERNAL_get_offset, INTERNAL_set_offset, get_attachedRigidbody,
                                 get_shapeCount, get_errorState, INTERNAL_get_bounds, get_sharedMaterial,
                                 set_sharedMaterial, get_friction, get_bounciness, IsTouching,
                                 IsTouchingLayers, INTERNAL_CALL_OverlapPoint),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.BoxCollider2D", BoxCollider2DBindings, INTERNAL_get_size,
                                 INTERNAL_set_size),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.CircleCollider2D", CircleCollider2DBindings, get_radius,
                                 set_radius),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.ConstantForce2D", ConstantForce2DBindings, INTERNAL_get_force,
                                 INTERNAL_set_force, INTERNAL_get_relativeForce, INTERNAL_set_relativeForce,
                                 get_torque, set_torque))
