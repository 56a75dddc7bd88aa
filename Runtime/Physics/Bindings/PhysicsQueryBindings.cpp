// The script calls of the managed Physics class: the manager's settings, the layer matrix and
// collider pairs, and every scene query in its single, caller-array and new-array forms, hits
// with their colliders made managed; RaycastHit's texture coordinate and the collider's body
// behind RaycastHit.rigidbody. Directions are normalised here; one too short to have a
// direction finds nothing. Hits are written only into a loaded RaycastHit that lays out as the
// engine's record (PhysicsScriptingClasses checks it once). Script values are outside
// data: a NaN or negative distance or radius, a non-finite point or a zero orientation finds
// nothing without asking the kit, and non-finite settings are refused. Main thread only.
#include "Runtime/Physics/Bindings/PhysicsQueryBindings.h"
#include "Runtime/Physics/Bindings/PhysicsScriptHits.h"

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// In double: a script's (1e30, 1e30, 1e30) still has a direction.
bool QueryUnitDirection(const Vector3f* direction, Vector3f& unit)
{
    // A null pointer is treated as no direction. On each refusal unit stays as it was, so callers
    // read it only after true.
    if (direction == nullptr)
        return false;
    // The square of 1e30 is 1e60, beyond a float but well within a double. For (1e30, 1e30, 1e30)
    // the length is about 1.73e30 and each component comes out near 0.577.
    const double x = direction->x, y = direction->y, z = direction->z;
    const double length = std::sqrt(x * x + y * y + z * z);
    // Written as a negated comparison so that a NaN length, for which every comparison is false,
    // is refused too. An infinite component gives an infinite length and fails the second test.
    // (0, 0, 0.000001) is too short; (0, 0, 0.001) passes and becomes (0, 0, 1).
    if (!(length > 1e-5) || !std::isfinite(length))
        return false;
    // Divided in double and narrowed afterwards: the quotients lie between -1 and 1, so they fit a
    // float whatever the input's size was.
    unit = Vector3f(static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length));
    return true;
}

// Null counts as not finite, so the script calls can hand over their pointers untested and
// dereference them once this has answered true.
bool QueryFinite(const Vector3f* v)
{
    return v != nullptr && std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
}

// A distance or radius the kit can take: +infinity passes, NaN and negatives do not.
bool QueryReach(float value)
{
    // One comparison is enough: it is false for NaN as for negatives. Zero passes. Callers that
    // cannot take infinity test for it themselves.
    return value >= 0.0f;
}

// The orientation made unit length; a zero or non-finite one is refused.
bool QueryOrientation(const Quaternionf* q, Quaternionf& unit)
{
    // Refusals leave unit untouched, as in the direction test above.
    if (q == nullptr)
        return false;
    const double x = q->x, y = q->y, z = q->z, w = q->w;
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    // A quaternion of four zeros, which a default-constructed managed struct holds, has length 0
    // and is refused here. One that is merely not normalised is accepted: (0, 0, 0, 2) becomes (0,
    // 0, 0, 1). The negated comparison also catches NaN.
    if (!(length > 1e-9) || !std::isfinite(length))
        return false;
    unit = Quaternionf(static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length),
                       static_cast<float>(w / length));
    return true;
}

// The record's collider pointer becomes the managed reference in its place.
void ConvertQueryHitColliderToScripting(RaycastHit& hit)
{
    // The native pointer is read out before its bytes are overwritten. Run this once per record: a
    // second run would take the managed reference for a native object. A null collider becomes a
    // null reference.
    Object* collider = hit.collider;
    const ScriptingObjectPtr managed = collider != nullptr ? ScriptingWrapperFor(collider) : nullptr;
    // The reference takes over the pointer's bytes, so both must have the same size or the fields
    // behind it would be overwritten.
    static_assert(sizeof(managed) == sizeof(hit.collider));
    std::memcpy(&hit.collider, &managed, sizeof(managed));
}

// A static empty list, so that a reference to it stays valid after the return and the refused
// calls can go through the same conversion as real results.
const dynamic_array<RaycastHit>& NoHits()
{
    static const dynamic_array<RaycastHit> none;
    return none;
}

const dynamic_array<Collider*>& NoColliders()
{
    static const dynamic_array<Collider*> none;
    return none;
}

// Whether the loaded RaycastHit lays out as the engine's record: only then is a script's hit or
// hit array written (the cache logged the refusal once).
bool ScriptHitsWritable()
{
    // Three things must hold: the physics classes are there, RaycastHit is among them, and its
    // layout was accepted.
    const PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    return classes != nullptr && classes->raycastHit != nullptr && classes->raycastHitLayout.valid;
}

// Builds a new managed array from the native hits. The result is null when RaycastHit is not
// loaded or the array could not be made; no hits give an empty array.
ScriptingArrayPtr HitsToScripting(const dynamic_array<RaycastHit>& hits)
{
    const PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    if (classes == nullptr || classes->raycastHit == nullptr)
        return nullptr;
    // A refused layout gets an empty array: no record is copied into elements of another shape.
    const size_t count = classes->raycastHitLayout.valid ? hits.size() : 0;
    ScriptingArrayPtr array = ScriptingArrayNew(classes->raycastHit, sizeof(RaycastHit), count);
    // The null test in the loop condition covers a failed allocation, which then falls through to
    // the return as null.
    for (size_t i = 0; array != nullptr && i < count; ++i)
    {
        RaycastHit* element = static_cast<RaycastHit*>(ScriptingArrayElementAddress(array, i, sizeof(RaycastHit)));
        *element = hits[i];
        // The record is copied first and converted in the array element, so the query's own list
        // keeps its native pointers.
        ConvertQueryHitColliderToScripting(*element);
    }
    return array;
}

// The elements here are references and not records, so each is stored through ScriptingArraySetRef
// and the RaycastHit layout plays no part. A null entry stays in its place as a null element,
// keeping the indices aligned.
ScriptingArrayPtr CollidersToScripting(const dynamic_array<Collider*>& colliders)
{
    ScriptingArrayPtr array =
        ScriptingArrayNew(GetScriptingClassForNativeType(&Collider::s_TypeRecord), sizeof(ScriptingObjectPtr), colliders.size());
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        ScriptingArraySetRef(array, i, colliders[i] != nullptr ? ScriptingWrapperFor(colliders[i]) : nullptr);
    return array;
}

// The caller's array as the query's capacity: its length, at most what an int counts.
int32_t QueryCapacity(ScriptingArrayPtr array)
{
    // The native queries count in int32_t. An array of 3,000,000,000 elements would turn negative
    // in the cast, so it is offered as 2,147,483,647 instead.
    const size_t length = GetScriptingArrayLength(array);
    return static_cast<int32_t>(std::min<size_t>(length, static_cast<size_t>(std::numeric_limits<int32_t>::max())));
}

// The address of element 0, into which the query writes its records directly and without a copy.
// Null means there is nowhere to write, because the array is empty or the layout was refused, and
// the callers then return 0 without running the query.
RaycastHit* HitStorage(ScriptingArrayPtr array)
{
    return QueryCapacity(array) > 0 && ScriptHitsWritable() ? static_cast<RaycastHit*>(ScriptingArrayElementAddress(array, 0, sizeof(RaycastHit))) : nullptr;
}

// The first count records the query wrote get managed colliders; the rest keep what they held.
int32_t FinishHitStorage(RaycastHit* storage, int32_t count)
{
    // Count must not exceed the capacity the query was given, since the loop does not test it.
    // With 3 hits in an array of 8, elements 0 to 2 are converted, 3 to 7 stay as they were, and
    // the script gets 3.
    for (int32_t i = 0; i < count; ++i)
        ConvertQueryHitColliderToScripting(storage[i]);
    return count;
}

// The query writes native collider pointers into the element storage; each of the first count is
// then stored again as its managed wrapper.
template <typename Query>
int32_t OverlapIntoArray(ScriptingArrayPtr array, Query&& query)
{
    const int32_t capacity = QueryCapacity(array);
    // An empty array has no element 0 to take the address of, so the query is called with null and
    // a capacity of 0.
    Collider** storage = capacity > 0 ? static_cast<Collider**>(ScriptingArrayElementAddress(array, 0, sizeof(Collider*))) : nullptr;
    // The query sees the slots as native pointers and the script sees them as references; slot i
    // is the same memory in both views only while the sizes match.
    static_assert(sizeof(Collider*) == sizeof(ScriptingObjectPtr));
    const int32_t count = query(storage, capacity);
    for (int32_t i = 0; i < count; ++i)
    {
        // The native pointer is taken out of the slot before the wrapper is stored over it.
        // Wrappers are made after the query has finished, one for each slot it filled; later slots
        // are not touched.
        Collider* collider = storage[i];
        ScriptingArraySetRef(array, static_cast<size_t>(i), collider != nullptr ? ScriptingWrapperFor(collider) : nullptr);
    }
    return count;
}

// A managed collider that is null or whose native object is gone raises.
Collider& ColliderArgument(ScriptingObjectPtr collider)
{
    // The lookup gives null both for a null reference and for a wrapper whose native object was
    // destroyed, so one test covers the two cases.
    Collider* native = ScriptingObjectToNative<Collider>(collider);
    if (native == nullptr)
        RaiseNullReferenceException();
    return *native;
}
} // namespace

namespace PhysicsScriptHits
{
// The helpers above are local to this file. These forwards let the other physics bindings, such as
// the collider's own ray call, apply the same rules to script values, so a change to a helper
// reaches those calls too.
bool UnitDirection(const Vector3f* direction, Vector3f& unit)
{
    return QueryUnitDirection(direction, unit);
}
bool Finite(const Vector3f* v)
{
    return QueryFinite(v);
}
bool Reach(float value)
{
    return QueryReach(value);
}
bool Writable()
{
    return ScriptHitsWritable();
}
// Replaces the native pointer in place, so it is called once, after a hit, and last.
void ConvertCollider(RaycastHit& hit)
{
    ConvertQueryHitColliderToScripting(hit);
}
ScriptingArrayPtr ToScripting(const dynamic_array<RaycastHit>& hits)
{
    return HitsToScripting(hits);
}
const dynamic_array<RaycastHit>& None()
{
    return NoHits();
}
} // namespace PhysicsScriptHits

namespace PhysicsQueryBindings
{
// ---- Settings

void INTERNAL_get_gravity(Vector3f* value)
{
    // Without a physics manager the script reads a zero vector rather than an untouched value. The
    // getters below follow the same pattern and answer 0 when there is no manager.
    if (value != nullptr)
        *value = GetPhysicsManager() != nullptr ? GetPhysicsManager()->GetGravity() : Vector3f(0.0f, 0.0f, 0.0f);
}
void INTERNAL_set_gravity(const Vector3f* value)
{
    // A NaN gravity would poison every body of the scene.
    if (PhysicsManager* manager = GetPhysicsManager(); manager != nullptr && QueryFinite(value))
        manager->SetGravity(*value);
}

float get_defaultContactOffset()
{
    return GetPhysicsManager() != nullptr ? GetPhysicsManager()->GetDefaultContactOffset() : 0.0f;
}
void set_defaultContactOffset(float value)
{
    // Without a manager a setter does nothing and the value is not kept for later.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetDefaultContactOffset(value);
}
float get_bounceThreshold()
{
    return GetPhysicsManager() != nullptr ? GetPhysicsManager()->GetBounceThreshold() : 0.0f;
}
void set_bounceThreshold(float value)
{
    // NaN and both infinities are dropped silently: the manager keeps its earlier value and the
    // script gets no exception.
    if (PhysicsManager* manager = GetPhysicsManager(); manager != nullptr && std::isfinite(value))
        manager->SetBounceThreshold(value);
}
float get_sleepThreshold()
{
    return GetPhysicsManager() != nullptr ? GetPhysicsManager()->GetSleepThreshold() : 0.0f;
}
void set_sleepThreshold(float value)
{
    if (PhysicsManager* manager = GetPhysicsManager(); manager != nullptr && std::isfinite(value))
        manager->SetSleepThreshold(value);
}
int32_t get_defaultSolverIterations()
{
    return GetPhysicsManager() != nullptr ? GetPhysicsManager()->GetSolverIterationCount() : 0;
}
void set_defaultSolverIterations(int32_t value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetSolverIterationCount(value);
}
int32_t get_defaultSolverVelocityIterations()
{
    return GetPhysicsManager() != nullptr ? GetPhysicsManager()->GetSolverVelocityIterationCount() : 0;
}
void set_defaultSolverVelocityIterations(int32_t value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetSolverVelocityIterationCount(value);
}
uint8_t get_queriesHitTriggers()
{
    // A missing manager and a false setting both read as 0.
    return GetPhysicsManager() != nullptr && GetPhysicsManager()->GetQueriesHitTriggers() ? 1 : 0;
}
void set_queriesHitTriggers(uint8_t value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetQueriesHitTriggers(value != 0);
}
uint8_t get_queriesHitBackfaces()
{
    return GetPhysicsManager() != nullptr && GetPhysicsManager()->GetQueriesHitBackfaces() ? 1 : 0;
}
void set_queriesHitBackfaces(uint8_t value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetQueriesHitBackfaces(value != 0);
}

// The settings the kit no longer has: read as 0, written to nothing.
float get_sleepVelocity() { return 0.0f; }
float get_sleepAngularVelocity() { return 0.0f; }
float get_minPenetrationForPenalty() { return 0.0f; }
float get_maxAngularVelocity() { return 0.0f; }
float get_penetrationPenaltyForce() { return 0.0f; }
void set_sleepVelocity(float) {}
void set_sleepAngularVelocity(float) {}
void set_minPenetrationForPenalty(float) {}
void set_maxAngularVelocity(float) {}
void set_penetrationPenaltyForce(float) {}

// ---- Layers and pairs

void IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->IgnoreLayerCollision(layer1, layer2, ignore != 0);
}
uint8_t GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    const PhysicsManager* manager = GetPhysicsManager();
    // Without a manager no pair of layers counts as ignored.
    return manager != nullptr && manager->GetIgnoreLayerCollision(layer1, layer2) ? 1 : 0;
}
// Sets or clears the ignoring of one pair of colliders. Both arguments are resolved before the
// manager is looked for, so a null or destroyed collider raises whether or not there is a manager.
void IgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, uint8_t ignore)
{
    Collider& second = ColliderArgument(collider2);
    Collider& first = ColliderArgument(collider1);
    const bool on = ignore != 0;
    // The pair is already in the state asked for, so the manager is not called. Repeating the same
    // call each frame therefore costs only this look at the first collider.
    if (first.IsIgnoring(&second) == on)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->IgnoreCollision(&first, &second, on);
}

// ---- Rays

uint8_t INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, RaycastHit* hit, float maxDistance,
                                       int32_t layerMask, int32_t triggerInteraction)
{
    // Nothing is written through hit before both tests pass; with an unfitting layout even the
    // collider field might lie elsewhere.
    if (hit == nullptr || !ScriptHitsWritable())
        return 0;
    // Cleared before the other arguments are tested, so an unusable ray and a ray that hits
    // nothing both leave the script a null collider and not the one from an earlier call.
    hit->collider = nullptr;
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManager();
    // The direction comes last because it fills unit, which is read only when the whole test has
    // passed. The same condition guards *origin and manager in the lines below.
    if (!QueryFinite(origin) || manager == nullptr || !QueryReach(maxDistance) || !QueryUnitDirection(direction, unit))
        return 0;
    // The mask keeps its bits in the cast: a script's -1 becomes 0xFFFFFFFF, which selects all 32
    // layers.
    if (!manager->Raycast(*origin, unit, maxDistance, *hit, static_cast<uint32_t>(layerMask), triggerInteraction))
        return 0;
    // Only a reported hit reaches this point, so a null collider from the lines above is never
    // mistaken for a result.
    ConvertQueryHitColliderToScripting(*hit);
    return 1;
}

uint8_t INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance, int32_t layerMask,
                                           int32_t triggerInteraction)
{
    // No hit record is filled here, so the RaycastHit layout is not asked about; this call still
    // answers where the recording ones are refused.
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManager();
    if (!QueryFinite(origin) || manager == nullptr || !QueryReach(maxDistance) || !QueryUnitDirection(direction, unit))
        return 0;
    return manager->RaycastTest(*origin, unit, maxDistance, static_cast<uint32_t>(layerMask), triggerInteraction) ? 1 : 0;
}

ScriptingArrayPtr INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance, int32_t layerMask,
                                           int32_t triggerInteraction)
{
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManager();
    // The conditional below evaluates only the arm it takes, so the manager and *origin are not
    // touched when this is false.
    const bool usable = QueryFinite(origin) && manager != nullptr && QueryReach(maxDistance) && QueryUnitDirection(direction, unit);
    // An unusable ray gives the script an empty array and not null, so a loop over the result
    // needs no special case. Null remains for a RaycastHit class that is not loaded.
    return HitsToScripting(usable ? manager->RaycastAll(*origin, unit, maxDistance, static_cast<uint32_t>(layerMask), triggerInteraction)
                                  : NoHits());
}

int32_t INTERNAL_CALL_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, ScriptingArrayPtr results, float maxDistance,
                                      int32_t layerMask, int32_t triggerInteraction)
{
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManager();
    // Points into the script's array. It is null for an empty array or a refused layout, and the
    // query is then skipped.
    RaycastHit* storage = HitStorage(results);
    if (storage == nullptr || !QueryFinite(origin) || manager == nullptr || !QueryReach(maxDistance) ||
        !QueryUnitDirection(direction, unit))
        return 0;
    // The query writes at most QueryCapacity(results) records into the array itself;
    // FinishHitStorage then makes their colliders managed and passes the count on.
    return FinishHitStorage(storage, manager->RaycastNonAlloc(*origin, unit, storage, QueryCapacity(results), maxDistance,
                                                              static_cast<uint32_t>(layerMask), triggerInteraction));
}

// ---- Capsule casts

namespace
{
// The common test of the three capsule casts. It includes the manager, so the callers use
// GetPhysicsManager() without testing it again, and unit is valid only after true. The radius must
// be finite as well as not negative, while maxDistance may be infinite: a radius of 0 with an
// endless reach passes.
bool CapsuleUsable(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction, float maxDistance,
                   Vector3f& unit)
{
    return GetPhysicsManager() != nullptr && QueryFinite(point1) && QueryFinite(point2) && std::isfinite(radius) && QueryReach(radius) &&
           QueryReach(maxDistance) && QueryUnitDirection(direction, unit);
}
} // namespace

uint8_t INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                                           RaycastHit* hit, float maxDistance, int32_t layerMask, int32_t triggerInteraction)
{
    // The same order as in the single ray: test the record, clear its collider, test the
    // arguments, query, convert. Changing it would either write to a record that does not fit or
    // leave an old collider after a miss.
    if (hit == nullptr || !ScriptHitsWritable())
        return 0;
    hit->collider = nullptr;
    Vector3f unit;
    if (!CapsuleUsable(point1, point2, radius, direction, maxDistance, unit))
        return 0;
    if (!GetPhysicsManager()->CapsuleCast(*point1, *point2, radius, unit, maxDistance, *hit, static_cast<uint32_t>(layerMask),
                                          triggerInteraction))
        return 0;
    ConvertQueryHitColliderToScripting(*hit);
    return 1;
}

ScriptingArrayPtr INTERNAL_CALL_CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                                               float maxDistance, int32_t layerMask, int32_t triggerInteraction)
{
    Vector3f unit;
    // Unusable arguments take the same way out as a cast without hits and give an empty array.
    if (!CapsuleUsable(point1, point2, radius, direction, maxDistance, unit))
        return HitsToScripting(NoHits());
    return HitsToScripting(GetPhysicsManager()->CapsuleCastAll(*point1, *point2, radius, unit, maxDistance,
                                                               static_cast<uint32_t>(layerMask), triggerInteraction));
}

int32_t INTERNAL_CALL_CapsuleCastNonAlloc(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                                          ScriptingArrayPtr results, float maxDistance, int32_t layerMask, int32_t triggerInteraction)
{
    Vector3f unit;
    RaycastHit* storage = HitStorage(results);
    // Storage is tested first, so an array that cannot receive hits costs no further checks.
    if (storage == nullptr || !CapsuleUsable(point1, point2, radius, direction, maxDistance, unit))
        return 0;
    return FinishHitStorage(storage, GetPhysicsManager()->CapsuleCastNonAlloc(*point1, *point2, radius, unit, storage,
                                                                              QueryCapacity(results), maxDistance,
                                                                              static_cast<uint32_t>(layerMask), triggerInteraction));
}

// ---- Box casts

namespace
{
// The common test of the three box casts; on true both rotation and unit are filled. On false
// rotation may already be written, because the orientation is tested before the direction, so the
// callers use neither. Of the half extents only finiteness is tested; zero and negative ones go on
// to the manager.
bool BoxUsable(const Vector3f* centre, const Vector3f* halfExtents, const Quaternionf* orientation, const Vector3f* direction,
               float maxDistance, Quaternionf& rotation, Vector3f& unit)
{
    return GetPhysicsManager() != nullptr && QueryFinite(centre) && QueryFinite(halfExtents) && QueryReach(maxDistance) &&
           QueryOrientation(orientation, rotation) && QueryUnitDirection(direction, unit);
}
} // namespace

uint8_t INTERNAL_CALL_Internal_BoxCast(const Vector3f* centre, const Vector3f* halfExtents, const Quaternionf* orientation,
                                       const Vector3f* direction, RaycastHit* hit, float maxDistance, int32_t layerMask,
                                       int32_t triggerInteraction)
{
    if (hit == nullptr || !ScriptHitsWritable())
        return 0;
    hit->collider = nullptr;
    Quaternionf rotation;
    Vector3f unit;
    if (!BoxUsable(centre, halfExtents, orientation, direction, maxDistance, rotation, unit))
        return 0;
    // The manager takes the direction before the rotation, the reverse of this function's own
    // parameters, and it gets the normalised copies and not the script's values.
    if (!GetPhysicsManager()->BoxCast(*centre, *halfExtents, unit, rotation, maxDistance, *hit, static_cast<uint32_t>(layerMask),
                                      triggerInteraction))
        return 0;
    ConvertQueryHitColliderToScripting(*hit);
    return 1;
}

// Here the direction comes before the orientation, unlike in the single cast above. The parameter
// order belongs to each managed declaration, so the three box casts cannot be made uniform on this
// side alone.
ScriptingArrayPtr INTERNAL_CALL_BoxCastAll(const Vector3f* centre, const Vector3f* halfExtents, const Vector3f* direction,
                                           const Quaternionf* orientation, float maxDistance, int32_t layerMask, int32_t triggerInteraction)
{
    Quaternionf rotation;
    Vector3f unit;
    if (!BoxUsable(centre, halfExtents, orientation, direction, maxDistance, rotation, unit))
        return HitsToScripting(NoHits());
    return HitsToScripting(GetPhysicsManager()->BoxCastAll(*centre, *halfExtents, unit, rotation, maxDistance,
                                                           static_cast<uint32_t>(layerMask), triggerInteraction));
}

// The results array stands between direction and orientation in this form.
int32_t INTERNAL_CALL_BoxCastNonAlloc(const Vector3f* centre, const Vector3f* halfExtents, const Vector3f* direction,
                                      ScriptingArrayPtr results, const Quaternionf* orientation, float maxDistance, int32_t layerMask,
                                      int32_t triggerInteraction)
{
    Quaternionf rotation;
    Vector3f unit;
    RaycastHit* storage = HitStorage(results);
    if (storage == nullptr || !BoxUsable(centre, halfExtents, orientation, direction, maxDistance, rotation, unit))
        return 0;
    // Results holds both the storage and the capacity, so the two always describe the same array.
    return FinishHitStorage(storage, GetPhysicsManager()->BoxCastNonAlloc(*centre, *halfExtents, unit, storage, QueryCapacity(results),
                                                                          rotation, maxDistance, static_cast<uint32_t>(layerMask),
                                                                          triggerInteraction));
}

// ---- Overlaps and checks

namespace
{
// Like the cast tests, these three include the manager, so a true answer lets the callers use it
// and dereference the points. Overlaps have no direction or reach to test.
bool SphereUsable(const Vector3f* position, float radius)
{
    return GetPhysicsManager() != nullptr && QueryFinite(position) && QueryReach(radius);
}
bool CapsuleOverlapUsable(const Vector3f* point1, const Vector3f* point2, float radius)
{
    return GetPhysicsManager() != nullptr && QueryFinite(point1) && QueryFinite(point2) && std::isfinite(radius) && QueryReach(radius);
}
// Fills rotation with the unit orientation on true. It is tested last, so an earlier refusal
// leaves rotation unset.
bool BoxOverlapUsable(const Vector3f* centre, const Vector3f* halfExtents, const Quaternionf* orientation, Quaternionf& rotation)
{
    return GetPhysicsManager() != nullptr && QueryFinite(centre) && QueryFinite(halfExtents) && QueryOrientation(orientation, rotation);
}
} // namespace

uint8_t INTERNAL_CALL_CheckSphere(const Vector3f* position, float radius, int32_t layerMask, int32_t triggerInteraction)
{
    // The && binds tighter than the conditional: the manager is asked only for a usable sphere,
    // and an unusable one answers 0 just as an empty place does.
    return SphereUsable(position, radius) &&
                   GetPhysicsManager()->CheckSphere(*position, radius, static_cast<uint32_t>(layerMask), triggerInteraction)
               ? 1
               : 0;
}

uint8_t INTERNAL_CALL_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int32_t layerMask, int32_t triggerInteraction)
{
    return CapsuleOverlapUsable(start, end, radius) &&
                   GetPhysicsManager()->CheckCapsule(*start, *end, radius, static_cast<uint32_t>(layerMask), triggerInteraction)
               ? 1
               : 0;
}

uint8_t INTERNAL_CALL_CheckBox(const Vector3f* centre, const Vector3f* halfExtents, const Quaternionf* orientation, int32_t layerMask,
                               int32_t triggerInteraction)
{
    Quaternionf rotation;
    // Rotation is filled by the left side of the && before the right side reads it.
    return BoxOverlapUsable(centre, halfExtents, orientation, rotation) &&
                   GetPhysicsManager()->CheckBox(*centre, *halfExtents, rotation, static_cast<uint32_t>(layerMask), triggerInteraction)
               ? 1
               : 0;
}

ScriptingArrayPtr INTERNAL_CALL_OverlapSphere(const Vector3f* position, float radius, int32_t layerMask, int32_t triggerInteraction)
{
    // Unusable arguments give an empty array and not null, through the same conversion as a real
    // result.
    return CollidersToScripting(SphereUsable(position, radius) ? GetPhysicsManager()->OverlapSphere(*position, radius,
                                                                                                   static_cast<uint32_t>(layerMask),
                                                                                                   triggerInteraction)
                                                               : NoColliders());
}

int32_t INTERNAL_CALL_OverlapSphereNonAlloc(const Vector3f* position, float radius, ScriptingArrayPtr results, int32_t layerMask,
                                            int32_t triggerInteraction)
{
    // The array is tested for null here because OverlapIntoArray starts by reading its length. The
    // RaycastHit layout is not asked about, since the elements are collider references.
    if (results == nullptr || !SphereUsable(position, radius))
        return 0;
    // Capturing by reference is sound because OverlapIntoArray runs the lambda before it returns
    // and does not keep it. The storage and capacity come from there, so the query cannot be given
    // a capacity of another array.
    return OverlapIntoArray(results, [&](Collider** out, int32_t capacity) {
        return GetPhysicsManager()->OverlapSphereNonAlloc(*position, radius, out, capacity, static_cast<uint32_t>(layerMask),
                                                          triggerInteraction);
    });
}

ScriptingArrayPtr INTERNAL_CALL_OverlapCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int32_t layerMask,
                                               int32_t triggerInteraction)
{
    return CollidersToScripting(CapsuleOverlapUsable(point0, point1, radius)
                                    ? GetPhysicsManager()->OverlapCapsule(*point0, *point1, radius, static_cast<uint32_t>(layerMask),
                                                                          triggerInteraction)
                                    : NoColliders());
}

int32_t INTERNAL_CALL_OverlapCapsuleNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, ScriptingArrayPtr results,
                                             int32_t layerMask, int32_t triggerInteraction)
{
    if (results == nullptr || !CapsuleOverlapUsable(point0, point1, radius))
        return 0;
    return OverlapIntoArray(results, [&](Collider** out, int32_t capacity) {
        return GetPhysicsManager()->OverlapCapsuleNonAlloc(*point0, *point1, radius, out, capacity, static_cast<uint32_t>(layerMask),
                                                           triggerInteraction);
    });
}

ScriptingArrayPtr INTERNAL_CALL_OverlapBox(const Vector3f* centre, const Vector3f* halfExtents, const Quaternionf* orientation,
                                           int32_t layerMask, int32_t triggerInteraction)
{
    Quaternionf rotation;
    return CollidersToScripting(BoxOverlapUsable(centre, halfExtents, orientation, rotation)
                                    ? GetPhysicsManager()->OverlapBox(*centre, *halfExtents, rotation, static_cast<uint32_t>(layerMask),
                                                                      triggerInteraction)
                                    : NoColliders());
}

int32_t INTERNAL_CALL_OverlapBoxNonAlloc(const Vector3f* centre, const Vector3f* halfExtents, ScriptingArrayPtr results,
                                         const Quaternionf* orientation, int32_t layerMask, int32_t triggerInteraction)
{
    Quaternionf rotation;
    // BoxOverlapUsable must have answered true before the lambda below reads rotation.
    if (results == nullptr || !BoxOverlapUsable(centre, halfExtents, orientation, rotation))
        return 0;
    return OverlapIntoArray(results, [&](Collider** out, int32_t capacity) {
        return GetPhysicsManager()->OverlapBoxNonAlloc(*centre, *halfExtents, rotation, out, capacity, static_cast<uint32_t>(layerMask),
                                                       triggerInteraction);
    });
}
} // namespace PhysicsQueryBindings

namespace RaycastHitBindings
{
// A null or destroyed collider answers (0, 0), as one without texture coordinates does.
Vector2f INTERNAL_CALL_CalculateRaycastTexCoord(ScriptingObjectPtr collider, const Vector2f* uv, const Vector3f* point, int32_t face,
                                                int32_t set)
{
    // The result is computed from both values, so without either one the answer is (0, 0) and the
    // collider is not looked up.
    if (uv == nullptr || point == nullptr)
        return Vector2f(0.0f, 0.0f);
    // The lookup's null for a missing collider is passed on and not raised, unlike in the calls
    // that use ColliderArgument.
    return CalculateRaycastTexCoord(ScriptingObjectToNative<Collider>(collider), *uv, *point, face, set);
}
} // namespace RaycastHitBindings

namespace ColliderBindings
{
ScriptingObjectPtr get_attachedRigidbody(ScriptingObjectPtr self)
{
    // A null or destroyed collider raises, whereas a collider without a body is an ordinary case
    // and answers null.
    Rigidbody* body = ColliderArgument(self).GetAttachedRigidbody();
    return body != nullptr ? ScriptingWrapperFor(body) : nullptr;
}
} // namespace ColliderBindings

// Binds the functions to the managed classes by name, so renaming a function here also changes the
// name under which scripts look for it. Its parameters must follow the managed declaration, which
// the C++ compiler cannot check. The calls of NimboEngine.Collider are spread over several tables:
// its material and its bounds, nearest point and ray are listed with their own bindings, and only
// the attached body is listed here.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    PhysicsQueries,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Physics", PhysicsQueryBindings, INTERNAL_get_gravity, INTERNAL_set_gravity,
                                 get_defaultContactOffset, set_defaultContactOffset, get_bounceThreshold, set_bounceThreshold,
                                 get_sleepThreshold, set_sleepThreshold, get_defaultSolverIterations, set_defaultSolverIterations,
                                 get_defaultSolverVelocityIterations, set_defaultSolverVelocityIterations, get_queriesHitTriggers,
                                 set_queriesHitTriggers, get_queriesHitBackfaces, set_queriesHitBackfaces, get_sleepVelocity,
                                 set_sleepVelocity, get_sleepAngularVelocity, set_sleepAngularVelocity, get_minPenetrationForPenalty,
                                 set_minPenetrationForPenalty, get_maxAngularVelocity, set_maxAngularVelocity,
                                 get_penetrationPenaltyForce, set_penetrationPenaltyForce, IgnoreLayerCollision, GetIgnoreLayerCollision,
                                 IgnoreCollision, INTERNAL_CALL_Internal_Raycast, INTERNAL_CALL_Internal_RaycastTest,
                                 INTERNAL_CALL_RaycastAll, INTERNAL_CALL_RaycastNonAlloc, INTERNAL_CALL_Internal_CapsuleCast,
                                 INTERNAL_CALL_CapsuleCastAll, INTERNAL_CALL_CapsuleCastNonAlloc, INTERNAL_CALL_Internal_BoxCast,
                                 INTERNAL_CALL_BoxCastAll, INTERNAL_CALL_BoxCastNonAlloc, INTERNAL_CALL_CheckSphere,
                                 INTERNAL_CALL_CheckCapsule, INTERNAL_CALL_CheckBox, INTERNAL_CALL_OverlapSphere,
                                 INTERNAL_CALL_OverlapSphereNonAlloc, INTERNAL_CALL_OverlapCapsule, INTERNAL_CALL_OverlapCapsuleNonAlloc,
                                 INTERNAL_CALL_OverlapBox, INTERNAL_CALL_OverlapBoxNonAlloc),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.RaycastHit", RaycastHitBindings, INTERNAL_CALL_CalculateRaycastTexCoord),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Collider", ColliderBindings, get_attachedRigidbody))
