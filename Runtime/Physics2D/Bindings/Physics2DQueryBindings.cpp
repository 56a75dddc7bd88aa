// The script calls of the managed Physics2D class (the settings, the layer matrix, the pair and
// touching tests and every world query in its single, buffer and list forms), and the motion,
// force and query calls of Rigidbody2D and the cast calls of Collider2D. Hits reach scripts as
// RaycastHit2D records with their colliders made managed; colliders as Collider2D arrays. The
// calls keep no state of their own. Main thread only.
#include "Runtime/Physics2D/Bindings/Physics2DQueryBindings.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DScriptingClasses.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <algorithm>

namespace
{
// A managed collider whose native object is gone counts as null.
Collider2D* BoundColliderOf(ScriptingObjectPtr collider)
{
    // Only collider arguments take this route, where null is a possible answer. The object a call
    // is made on goes through ScriptingSelf instead, which yields a reference.
    return ScriptingObjectToNative<Collider2D>(collider);
}

// The 3D ray of the managed Ray struct.
struct Ray2DQuery
{
    // Script calls pass a pointer to their own ray and the code reads it through this type, so the
    // field order and types must match the managed struct: origin first, then direction, with
    // nothing between or before them.
    Vector3f origin;
    Vector3f direction;
};

// The pointer is const, so the queries can't change the manager through it. Calls that change the
// layer matrix or the ignored pairs fetch GetPhysics2DManager() themselves to get a mutable one.
// The result can be null, and each use in the calls below is guarded by a test for that.
const Physics2DManager* Manager()
{
    return GetPhysics2DManager();
}

// ---- Results

// The single cast forms: the out record is written only for a hit.
void WriteSingleHit(const dynamic_array<RaycastHit2D>& hits, RaycastHit2D* out)
{
    // With no hit the record stays as the caller left it, so a script that wants to see "no hit"
    // has to pass in a cleared record. A missing manager ends here too, because the hit list is
    // then still empty.
    if (hits.empty() || out == nullptr)
        return;
    *out = hits[0];
    // The conversion rewrites the collider field in place. It therefore runs on the copy, after
    // the assignment: hits is const, and converting before the copy would be overwritten by it.
    ConvertHitColliderToScripting(*out);
}

// The list forms hand over native hits as they are. Don't convert the colliders beforehand as the
// single and buffer forms do with their copies, since RaycastHitsToScripting takes the unconverted
// list.
ScriptingArrayPtr HitsArray(const dynamic_array<RaycastHit2D>& hits)
{
    // An empty list, whether from a search that found nothing or from a missing manager, takes the
    // same path with a count of 0.
    return RaycastHitsToScripting(hits.begin(), static_cast<int>(hits.size()));
}

// The buffer forms: the found hits straight into the array's storage, then their colliders made
// managed; later elements keep what they held.
int WriteBufferHits(const dynamic_array<RaycastHit2D>& hits, RaycastHit2D* storage, int limit)
{
    // The smaller of the two sizes wins. With 5 hits and a limit of 3, the first 3 are copied and
    // the other 2 are dropped; with 2 hits and a limit of 3, the third element isn't touched. A
    // limit of 0 copies nothing, so storage isn't read or written then.
    const int count = std::min(static_cast<int>(hits.size()), limit);
    for (int i = 0; i < count; ++i)
    {
        // The whole record is copied first and its collider converted second, because the
        // conversion works on the record in the array. For a moment the element holds the native
        // form, so nothing that runs script code belongs between these two lines.
        storage[i] = hits[i];
        ConvertHitColliderToScripting(storage[i]);
    }
    // This is the number written, not the number found. A result equal to the array's length can
    // mean an exact fit or that further hits were dropped, and the script can't tell which.
    return count;
}

// The arrays are typed by the base collider class, so a single result can mix colliders of
// different kinds.
ScriptingClassHandle Collider2DClass()
{
    return GetScriptingClassForNativeType(&Collider2D::s_TypeRecord);
}

// The list is complete before the array is made, so the array has exactly one element per collider
// and no unused tail. When nothing was found the requested length is 0.
ScriptingArrayPtr CollidersArray(const dynamic_array<Collider2D*>& colliders)
{
    // The elements are object references, which is why the element size is that of
    // ScriptingObjectPtr and not of a collider.
    ScriptingArrayPtr array = ScriptingArrayNew(Collider2DClass(), sizeof(ScriptingObjectPtr), colliders.size());
    ScriptingArrayFillObjects(array, colliders, 0);
    return array;
}

// This is the collider counterpart of WriteBufferHits. It takes the array itself, not its storage
// and a limit, so the length is read here, after the search has run.
int WriteBufferColliders(const dynamic_array<Collider2D*>& colliders, ScriptingArrayPtr array)
{
    // The count is capped by the array. Seven colliders and an array of 4 give 4 written and 4
    // returned; the remaining three are left out without notice.
    const int count = std::min(static_cast<int>(colliders.size()), static_cast<int>(GetScriptingArrayLength(array)));
    // The elements are managed references, so each goes in through the array's setter and as a
    // wrapper, never as the native pointer. Elements from count on keep their old references, and
    // scripts must go by the returned count.
    for (int i = 0; i < count; ++i)
        ScriptingArraySetRef(array, static_cast<size_t>(i), ScriptingWrapperFor(colliders[i]));
    return count;
}

// The single overlap forms run the full search and keep one result, so they save no search work
// over the list forms. Which collider comes first is decided by the order in which the manager
// fills the list.
ScriptingObjectPtr FirstCollider(const dynamic_array<Collider2D*>& colliders)
{
    return colliders.empty() ? nullptr : ScriptingWrapperFor(colliders[0]);
}

// All cast and overlap calls of the managed Physics2D class build their filter here, so a change
// to how the mask or the depth range is read has to be made only once. The ray intersection calls
// have no depth range and pass their mask directly.
Physics2DQueryFilter Filter(int32_t layerMask, float minDepth, float maxDepth)
{
    // Scripts hold the mask as a signed number, and the cast keeps its bits: -1 becomes
    // 0xFFFFFFFF, which has every layer's bit set, and 1 << 31 stays the bit of layer 31 though it
    // is negative as a signed value.
    return Physics2DQueryFilter(static_cast<uint32_t>(layerMask), minDepth, maxDepth, nullptr);
}
} // namespace

namespace Physics2DBindings
{
// ---- Settings

Physics2DSettings* Settings()
{
    // The settings object can be null. The accessors below all allow for it: a getter then returns
    // a fixed fallback and a setter drops its value without telling the script.
    return GetPhysics2DSettings();
}

int32_t get_velocityIterations()
{
    // The fallback 0 means that there are no settings to ask; it isn't a default for the iteration
    // count.
    return Settings() != nullptr ? Settings()->GetVelocityIterations() : 0;
}
void set_velocityIterations(int32_t value)
{
    // The value is handed on as it came. No range is applied at this level, so any limit on it is
    // up to the settings object.
    if (Physics2DSettings* settings = Settings())
        settings->SetVelocityIterations(value);
}
int32_t get_positionIterations()
{
    return Settings() != nullptr ? Settings()->GetPositionIterations() : 0;
}
void set_positionIterations(int32_t value)
{
    if (Physics2DSettings* settings = Settings())
        settings->SetPositionIterations(value);
}
// Vectors and colours cross the script boundary by pointer, in both directions. The getter writes
// its result even without settings, so the caller never reads an unset vector.
void INTERNAL_get_gravity(Vector2f* value)
{
    *value = Settings() != nullptr ? Settings()->GetGravity() : Vector2f(0.0f, 0.0f);
}
void INTERNAL_set_gravity(const Vector2f* value)
{
    // The vector is read only when there are settings to store it in.
    if (Physics2DSettings* settings = Settings())
        settings->SetGravity(*value);
}

// The settings of one type as (managed name, settings accessor name) rows.
#define PHYSICS2D_BOOL_SETTINGS(X)                                                                                     \
    X(queriesHitTriggers, QueriesHitTriggers)                                                                        \
    X(queriesStartInColliders, QueriesStartInColliders)                                                              \
    X(changeStopsCallbacks, ChangeStopsCallbacks)                                                                    \
    X(alwaysShowColliders, AlwaysShowColliders)                                                                      \
    X(showColliderSleep, ShowColliderSleep)                                                                          \
    X(showColliderContacts, ShowColliderContacts)                                                                    \
    X(showColliderAABB, ShowColliderAABB)
// The two columns are separate because the names don't always differ by the first letter alone:
// baumgarteTOIScale maps to BaumgarteTimeOfImpactScale. The first column builds the bound
// function's name, so renaming it changes what scripts have to ask for, while the second must
// match the settings class.
#define PHYSICS2D_FLOAT_SETTINGS(X)                                                                                    \
    X(velocityThreshold, VelocityThreshold)                                                                          \
    X(maxLinearCorrection, MaxLinearCorrection)                                                                      \
    X(maxAngularCorrection, MaxAngularCorrection)                                                                    \
    X(maxTranslationSpeed, MaxTranslationSpeed)                                                                      \
    X(maxRotationSpeed, MaxRotationSpeed)                                                                            \
    X(minPenetrationForPenalty, MinPenetrationForPenalty)                                                            \
    X(baumgarteScale, BaumgarteScale)                                                                                \
    X(baumgarteTOIScale, BaumgarteTimeOfImpactScale)                                                                 \
    X(timeToSleep, TimeToSleep)                                                                                      \
    X(linearSleepTolerance, LinearSleepTolerance)                                                                    \
    X(angularSleepTolerance, AngularSleepTolerance)                                                                  \
    X(contactArrowScale, ContactArrowScale)
// Colours have a table of their own because they travel by pointer and their functions carry the
// INTERNAL_ prefix. A colour placed in one of the other tables would get the wrong signature and
// the wrong bound name.
#define PHYSICS2D_COLOR_SETTINGS(X)                                                                                    \
    X(colliderAwakeColor, ColliderAwakeColor)                                                                        \
    X(colliderAsleepColor, ColliderAsleepColor)                                                                      \
    X(colliderContactColor, ColliderContactColor)                                                                    \
    X(colliderAABBColor, ColliderAABBColor)

// Booleans travel as one byte, with 0 as false and any other value as true; getters answer only 0
// or 1. The row for queriesHitTriggers becomes get_queriesHitTriggers, which calls
// GetQueriesHitTriggers, and set_queriesHitTriggers, which calls SetQueriesHitTriggers. Without
// settings the getter reads as false.
#define PHYSICS2D_BOOL_SETTING(name, Accessor)                                                                         \
    uint8_t get_##name() { return Settings() != nullptr && Settings()->Get##Accessor() ? 1 : 0; }                    \
    void set_##name(uint8_t value)                                                                                   \
    {                                                                                                                \
        if (Physics2DSettings* settings = Settings())                                                                \
            settings->Set##Accessor(value != 0);                                                                     \
    }
// Floats are passed by value in both directions, with no conversion and no range check here.
// Without settings the getter returns 0.
#define PHYSICS2D_FLOAT_SETTING(name, Accessor)                                                                        \
    float get_##name() { return Settings() != nullptr ? Settings()->Get##Accessor() : 0.0f; }                        \
    void set_##name(float value)                                                                                     \
    {                                                                                                                \
        if (Physics2DSettings* settings = Settings())                                                                \
            settings->Set##Accessor(value);                                                                          \
    }
// Without settings the getter writes a colour with all four channels at 0, alpha included, so the
// out value is set in either case.
#define PHYSICS2D_COLOR_SETTING(name, Accessor)                                                                        \
    void INTERNAL_get_##name(ColorRGBAf* value)                                                                      \
    {                                                                                                                \
        *value = Settings() != nullptr ? Settings()->Get##Accessor() : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);            \
    }                                                                                                                \
    void INTERNAL_set_##name(const ColorRGBAf* value)                                                                \
    {                                                                                                                \
        if (Physics2DSettings* settings = Settings())                                                                \
            settings->Set##Accessor(*value);                                                                         \
    }
// These lines define the functions, and the same tables are expanded again at the end to register
// them. A new row in a table therefore brings its getter, its setter and both registrations at
// once. Only the generator macros are dropped below; the tables have to stay defined until the
// registration has used them.
PHYSICS2D_BOOL_SETTINGS(PHYSICS2D_BOOL_SETTING)
PHYSICS2D_FLOAT_SETTINGS(PHYSICS2D_FLOAT_SETTING)
PHYSICS2D_COLOR_SETTINGS(PHYSICS2D_COLOR_SETTING)
#undef PHYSICS2D_BOOL_SETTING
#undef PHYSICS2D_FLOAT_SETTING
#undef PHYSICS2D_COLOR_SETTING

// ---- The layer matrix and the pairs

void IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore)
{
    // This needs the mutable manager, so it doesn't use Manager(). Without one the request is
    // lost, not kept for later.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->IgnoreLayerCollision(layer1, layer2, ignore != 0);
}
uint8_t GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    // With no manager the answer is 0, which reads as "not ignored". This agrees with
    // GetLayerCollisionMask, which then reports a mask with all bits set.
    return Manager() != nullptr && Manager()->GetIgnoreLayerCollision(layer1, layer2) ? 1 : 0;
}
void SetLayerCollisionMask(int32_t layer, int32_t mask)
{
    // The mask replaces the layer's whole row in one call, while IgnoreLayerCollision names a
    // single pair. The cast changes the type only, so a script's -1 arrives with all 32 bits set.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->SetLayerCollisionMask(layer, static_cast<uint32_t>(mask));
}
int32_t GetLayerCollisionMask(int32_t layer)
{
    // The fallback is -1, not 0: as a mask it has every bit set and so means that the layer
    // collides with all others, whereas 0 would say that it collides with none.
    return Manager() != nullptr ? static_cast<int32_t>(Manager()->GetLayerCollisionMask(layer)) : -1;
}
void IgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, uint8_t ignore)
{
    // A managed collider without a native object reaches the manager as null. IsTouching differs
    // here, as it stops such a pair before asking the manager.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->IgnoreCollision(BoundColliderOf(collider1), BoundColliderOf(collider2), ignore != 0);
}
uint8_t GetIgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2)
{
    // The stored state of the pair is only read, so the const manager is enough. A missing manager
    // counts as "not ignored".
    return Manager() != nullptr &&
                   Manager()->GetIgnoreCollision(BoundColliderOf(collider1), BoundColliderOf(collider2))
               ? 1
               : 0;
}
uint8_t IsTouching(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2)
{
    const Collider2D* a = BoundColliderOf(collider1);
    const Collider2D* b = BoundColliderOf(collider2);
    // The order of the tests matters: both pointers are checked before they are dereferenced for
    // the manager. The same collider given twice answers 0 without asking the manager, as does a
    // pair in which either native object is gone.
    return a != nullptr && b != nullptr && a != b && Manager() != nullptr && Manager()->IsTouching(*a, *b) ? 1 : 0;
}
uint8_t IsTouchingLayers(ScriptingObjectPtr collider, int32_t layerMask)
{
    const Collider2D* native = BoundColliderOf(collider);
    // The collider answers this itself, so no manager is needed. A missing collider touches
    // nothing and gives 0.
    return native != nullptr && native->IsTouchingLayers(static_cast<uint32_t>(layerMask)) ? 1 : 0;
}

// ---- Ray and shape casts: each query once as a list, then its three forms.

#define PHYSICS2D_CAST_FORMS(Name, Params, Run)                                                                        \
    void INTERNAL_CALL_Internal_##Name(PHYSICS2D_UNPACK Params, int32_t layerMask, float minDepth, float maxDepth,     \
                                       RaycastHit2D* raycastHit)                                                      \
    {                                                                                                                \
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);                                                             \
        const Physics2DQueryFilter filter = Filter(layerMask, minDepth, maxDepth);                                   \
        if (Manager() != nullptr)                                                                                    \
            Run;                                                                                                     \
        WriteSingleHit(hits, raycastHit);                                                                            \
    }                                                                                                                \
    ScriptingArrayPtr INTERNAL_CALL_##Name##All(PHYSICS2D_UNPACK Params, int32_t layerMask, float minDepth,          \
                                                float maxDepth)                                                       \
    {                                                                                                                \
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);                                                             \
        const Physics2DQueryFilter filter = Filter(layerMask, minDepth, maxDepth);                                   \
        if (Manager() != nullptr)                                                                                    \
            Run;                                                                                                     \
        return HitsArray(hits);                                                                                      \
    }
// Each query's parameter list contains commas, so it is passed in parentheses to count as one
// macro argument, and this macro takes the parentheses off again. For Linecast, (start, end) with
// their types becomes two ordinary parameters in front of layerMask. It can stand below the macro
// that names it because the name is looked up at the point of use, and it must outlive the cast
// forms, as the overlap forms need it too.
#define PHYSICS2D_UNPACK(...) __VA_ARGS__

// Each use defines two functions, here INTERNAL_CALL_Internal_Linecast and
// INTERNAL_CALL_LinecastAll. The last argument is pasted into both bodies and refers to their
// locals, so it must use the names filter and hits. It also follows an if without braces, so it
// has to stay a single expression: a second statement would run even with no manager. Both forms
// do the full search, and the single one keeps only the first hit.
PHYSICS2D_CAST_FORMS(Linecast, (const Vector2f* start, const Vector2f* end), Manager()->Linecast(*start, *end, filter, hits))
PHYSICS2D_CAST_FORMS(Raycast, (const Vector2f* origin, const Vector2f* direction, float distance),
                     Manager()->Raycast(*origin, *direction, distance, filter, false, hits))
PHYSICS2D_CAST_FORMS(CircleCast, (const Vector2f* origin, float radius, const Vector2f* direction, float distance),
                     Manager()->CircleCast(*origin, radius, *direction, distance, filter, hits))
PHYSICS2D_CAST_FORMS(BoxCast,
                     (const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction,
                      float distance),
                     Manager()->BoxCast(*origin, *size, angle, *direction, distance, filter, hits))
PHYSICS2D_CAST_FORMS(CapsuleCast,
                     (const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle,
                      const Vector2f* direction, float distance),
                     Manager()->CapsuleCast(*origin, *size, capsuleDirection, angle, *direction, distance, filter,
                                            hits))
#undef PHYSICS2D_CAST_FORMS

// The buffer forms take their array before the distance; with an empty or null array no search runs.
#define PHYSICS2D_CAST_BUFFER_PROLOGUE                                                                                 \
    int limit = 0;                                                                                                   \
    RaycastHit2D* storage = RaycastHitStorage(results, limit);                                                       \
    if (limit == 0 || Manager() == nullptr)                                                                          \
        return 0;                                                                                                    \
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);                                                                 \
    const Physics2DQueryFilter filter = Filter(layerMask, minDepth, maxDepth);

int32_t INTERNAL_CALL_LinecastNonAlloc(const Vector2f* start, const Vector2f* end, ScriptingArrayPtr results,
                                       int32_t layerMask, float minDepth, float maxDepth)
{
    // The prologue declares limit, storage, hits and filter in this function and can return 0 from
    // it. It reads the parameters by name, so results, layerMask, minDepth and maxDepth must keep
    // these spellings.
    PHYSICS2D_CAST_BUFFER_PROLOGUE
    Manager()->Linecast(*start, *end, filter, hits);
    // The storage and its limit come from the same array and have to be passed together. The limit
    // is above 0 here, because the prologue has already returned for an array with no room.
    return WriteBufferHits(hits, storage, limit);
}
// The array sits between the shape and the distance. The cast macro puts a query's own parameters
// in one unbroken run, so it can't produce this order, and the buffer forms are written out one by
// one.
int32_t INTERNAL_CALL_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, ScriptingArrayPtr results,
                                      float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    // The manager test is inside the prologue, which makes the call after it valid without another
    // check. Moving the query above this line would lose both the test and the locals that it
    // uses.
    PHYSICS2D_CAST_BUFFER_PROLOGUE
    Manager()->Raycast(*origin, *direction, distance, filter, false, hits);
    return WriteBufferHits(hits, storage, limit);
}
int32_t INTERNAL_CALL_CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction,
                                         ScriptingArrayPtr results, float distance, int32_t layerMask, float minDepth,
                                         float maxDepth)
{
    // The search fills a temporary list that isn't bound by the script array, so a small array
    // doesn't shorten the search itself. Only the copy at the end is cut to fit.
    PHYSICS2D_CAST_BUFFER_PROLOGUE
    Manager()->CircleCast(*origin, radius, *direction, distance, filter, hits);
    return WriteBufferHits(hits, storage, limit);
}
int32_t INTERNAL_CALL_BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle,
                                      const Vector2f* direction, ScriptingArrayPtr results, float distance,
                                      int32_t layerMask, float minDepth, float maxDepth)
{
    PHYSICS2D_CAST_BUFFER_PROLOGUE
    Manager()->BoxCast(*origin, *size, angle, *direction, distance, filter, hits);
    return WriteBufferHits(hits, storage, limit);
}
int32_t INTERNAL_CALL_CapsuleCastNonAlloc(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection,
                                          float angle, const Vector2f* direction, ScriptingArrayPtr results,
                                          float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    // The capsule direction stays a plain integer all the way to the manager; no value is rejected
    // or mapped here.
    PHYSICS2D_CAST_BUFFER_PROLOGUE
    Manager()->CapsuleCast(*origin, *size, capsuleDirection, angle, *direction, distance, filter, hits);
    return WriteBufferHits(hits, storage, limit);
}
#undef PHYSICS2D_CAST_BUFFER_PROLOGUE

// This query takes a 3D ray, so it has no minimum or maximum depth and builds no
// Physics2DQueryFilter. That is also why it is written out and not made by the cast macro.
void INTERNAL_CALL_Internal_GetRayIntersection(const Ray2DQuery* ray, float distance, int32_t layerMask,
                                               RaycastHit2D* raycastHit)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // The ray is dereferenced only when there is a manager. The single form uses the same search
    // as the list form and then keeps the first hit, so the two agree on which hit comes first.
    if (Manager() != nullptr)
        Manager()->GetRayIntersectionAll(ray->origin, ray->direction, distance, static_cast<uint32_t>(layerMask), hits);
    WriteSingleHit(hits, raycastHit);
}
ScriptingArrayPtr INTERNAL_CALL_GetRayIntersectionAll(const Ray2DQuery* ray, float distance, int32_t layerMask)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (Manager() != nullptr)
        Manager()->GetRayIntersectionAll(ray->origin, ray->direction, distance, static_cast<uint32_t>(layerMask), hits);
    // With no manager the list is still empty, and the script gets the result for zero hits.
    return HitsArray(hits);
}
int32_t INTERNAL_CALL_GetRayIntersectionNonAlloc(const Ray2DQuery* ray, ScriptingArrayPtr results, float distance,
                                                 int32_t layerMask)
{
    // These are the steps of the buffer prologue written out, because that macro also builds a
    // filter from minDepth and maxDepth, which this call doesn't have. RaycastHitStorage sets the
    // limit through its second argument.
    int limit = 0;
    RaycastHit2D* storage = RaycastHitStorage(results, limit);
    // Leaving here skips the search when no hit could be stored. The return value 0 is the same as
    // for a search that found nothing.
    if (limit == 0 || Manager() == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager()->GetRayIntersectionAll(ray->origin, ray->direction, distance, static_cast<uint32_t>(layerMask), hits);
    return WriteBufferHits(hits, storage, limit);
}

// ---- Overlaps: the single, list and buffer forms of each; the buffer forms always search.

#define PHYSICS2D_OVERLAP_FORMS(Name, Params, Run)                                                                     \
    ScriptingObjectPtr INTERNAL_CALL_##Name(PHYSICS2D_UNPACK Params, int32_t layerMask, float minDepth,              \
                                            float maxDepth)                                                           \
    {                                                                                                                \
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);                                                         \
        const Physics2DQueryFilter filter = Filter(layerMask, minDepth, maxDepth);                                   \
        if (Manager() != nullptr)                                                                                    \
            Run;                                                                                                     \
        return FirstCollider(colliders);                                                                             \
    }                                                                                                                \
    ScriptingArrayPtr INTERNAL_CALL_##Name##All(PHYSICS2D_UNPACK Params, int32_t layerMask, float minDepth,          \
                                                float maxDepth)                                                       \
    {                                                                                                                \
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);                                                         \
        const Physics2DQueryFilter filter = Filter(layerMask, minDepth, maxDepth);                                   \
        if (Manager() != nullptr)                                                                                    \
            Run;                                                                                                     \
        return CollidersArray(colliders);                                                                            \
    }                                                                                                                \
    int32_t INTERNAL_CALL_##Name##NonAlloc(PHYSICS2D_UNPACK Params, ScriptingArrayPtr results, int32_t layerMask,    \
                                           float minDepth, float maxDepth)                                            \
    {                                                                                                                \
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);                                                         \
        const Physics2DQueryFilter filter = Filter(layerMask, minDepth, maxDepth);                                   \
        if (Manager() != nullptr)                                                                                    \
            Run;                                                                                                     \
        return WriteBufferColliders(colliders, results);                                                             \
    }

// Each use defines three functions, here INTERNAL_CALL_OverlapPoint, INTERNAL_CALL_OverlapPointAll
// and INTERNAL_CALL_OverlapPointNonAlloc. One macro covers the buffer form as well because its
// array follows all of the shape's parameters. The pasted call must fill the local named colliders
// and, as with the casts, must be a single expression under the manager test. Without a manager
// the three forms answer null, the result for an empty list, and 0.
PHYSICS2D_OVERLAP_FORMS(OverlapPoint, (const Vector2f* point), Manager()->OverlapPointAll(*point, filter, colliders))
PHYSICS2D_OVERLAP_FORMS(OverlapCircle, (const Vector2f* point, float radius),
                        Manager()->OverlapCircleAll(*point, radius, filter, colliders))
PHYSICS2D_OVERLAP_FORMS(OverlapBox, (const Vector2f* point, const Vector2f* size, float angle),
                        Manager()->OverlapBoxAll(*point, *size, angle, filter, colliders))
PHYSICS2D_OVERLAP_FORMS(OverlapArea, (const Vector2f* pointA, const Vector2f* pointB),
                        Manager()->OverlapAreaAll(*pointA, *pointB, filter, colliders))
PHYSICS2D_OVERLAP_FORMS(OverlapCapsule,
                        (const Vector2f* point, const Vector2f* size, int32_t capsuleDirection, float angle),
                        Manager()->OverlapCapsuleAll(*point, *size, capsuleDirection, angle, filter, colliders))
#undef PHYSICS2D_OVERLAP_FORMS
#undef PHYSICS2D_UNPACK
} // namespace Physics2DBindings

namespace Rigidbody2DMotionBindings
{
using Body = Rigidbody2D;

// The calls on a body live in their own namespace because some of their names, such as IsTouching
// and INTERNAL_CALL_OverlapPoint, also exist among the Physics2D calls with other parameters. The
// registration names the namespace along with the managed class, so the two sets don't mix.
void INTERNAL_CALL_MovePosition(ScriptingObjectPtr self, const Vector2f* position)
{
    // ScriptingSelf yields a reference, so this and the other body calls have no branch for a
    // missing body and no fallback value. That is the difference from the Physics2D calls above,
    // which test for null.
    ScriptingSelf<Body>(self).MovePosition(*position);
}
void INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, float angle)
{
    ScriptingSelf<Body>(self).MoveRotation(angle);
}
float get_angularVelocity(ScriptingObjectPtr self)
{
    return ScriptingSelf<Body>(self).GetAngularVelocity();
}
void set_angularVelocity(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Body>(self).SetAngularVelocity(value);
}
uint8_t IsTouching(ScriptingObjectPtr self, ScriptingObjectPtr collider)
{
    // The body is tested against one collider. A collider argument without a native object is
    // passed on as a null pointer, and the body's own method decides the answer.
    return ScriptingSelf<Body>(self).IsTouching(BoundColliderOf(collider)) ? 1 : 0;
}
uint8_t IsTouchingLayers(ScriptingObjectPtr self, int32_t layerMask)
{
    // The mask keeps its bits when it becomes unsigned, as in the Physics2D calls, so -1 still
    // selects all layers.
    return ScriptingSelf<Body>(self).IsTouchingLayers(static_cast<uint32_t>(layerMask)) ? 1 : 0;
}
uint8_t INTERNAL_CALL_OverlapPoint(ScriptingObjectPtr self, const Vector2f* point)
{
    // This asks one body about one point and gives yes or no. It takes no mask, depth range or
    // filter, unlike the world query of the same name.
    return ScriptingSelf<Body>(self).OverlapPoint(*point) ? 1 : 0;
}
int32_t INTERNAL_CALL_Cast(ScriptingObjectPtr self, const Vector2f* direction, ScriptingArrayPtr results,
                           float distance)
{
    // The body is resolved before the result array is looked at, so a problem with the object
    // itself comes up ahead of anything to do with the array.
    Body& body = ScriptingSelf<Body>(self);
    int limit = 0;
    RaycastHit2D* storage = RaycastHitStorage(results, limit);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // There is no early exit for an array without room, unlike in the Physics2D buffer casts. With
    // a limit of 0 the cast still runs, and WriteBufferHits then copies min(hits, 0) = 0 records
    // and returns 0.
    body.Cast(*direction, distance, hits);
    return WriteBufferHits(hits, storage, limit);
}
void INTERNAL_CALL_AddForce(ScriptingObjectPtr self, const Vector2f* force, int32_t mode)
{
    // The mode is passed as the script's plain integer. This layer neither checks it nor maps it,
    // so its meaning is fixed by the body's method; the same goes for the other force calls and
    // the torque call.
    ScriptingSelf<Body>(self).AddForce(*force, mode);
}
void INTERNAL_CALL_AddRelativeForce(ScriptingObjectPtr self, const Vector2f* relativeForce, int32_t mode)
{
    ScriptingSelf<Body>(self).AddRelativeForce(*relativeForce, mode);
}
void INTERNAL_CALL_AddForceAtPosition(ScriptingObjectPtr self, const Vector2f* force, const Vector2f* position,
                                      int32_t mode)
{
    // Force and position are both plain vectors, so the compiler won't notice if they are swapped.
    // Their order here has to match the managed declaration as well as the body's method.
    ScriptingSelf<Body>(self).AddForceAtPosition(*force, *position, mode);
}
void AddTorque(ScriptingObjectPtr self, float torque, int32_t mode)
{
    ScriptingSelf<Body>(self).AddTorque(torque, mode);
}

// The one name serves twice: as the end of the bound function's name and as the body method to
// call. GetPoint gives INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint, which calls GetPoint on
// the body and writes the result through value. This fits only methods that take one vector and
// return one.
#define RIGIDBODY2D_CONVERSION(Name)                                                                         \
    void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_##Name(ScriptingObjectPtr self, const Vector2f* input,    \
                                                          Vector2f* value)                                   \
    {                                                                                                        \
        *value = ScriptingSelf<Body>(self).Name(*input);                                                     \
    }
// These rows only define the functions. Each must also be listed under the managed Rigidbody2D
// class in the registration at the end, as no shared table links the two places here.
RIGIDBODY2D_CONVERSION(GetPoint)
RIGIDBODY2D_CONVERSION(GetRelativePoint)
RIGIDBODY2D_CONVERSION(GetVector)
RIGIDBODY2D_CONVERSION(GetRelativeVector)
RIGIDBODY2D_CONVERSION(GetPointVelocity)
RIGIDBODY2D_CONVERSION(GetRelativePointVelocity)
#undef RIGIDBODY2D_CONVERSION
} // namespace Rigidbody2DMotionBindings

namespace Collider2DCastBindings
{
int32_t INTERNAL_CALL_Raycast(ScriptingObjectPtr self, const Vector2f* direction, ScriptingArrayPtr results,
                              float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    // The reference is taken before the storage is fetched, as in the body's cast. This call
    // depends on the collider alone and doesn't ask for the manager.
    Collider2D& collider = ScriptingSelf<Collider2D>(self);
    int limit = 0;
    RaycastHit2D* storage = RaycastHitStorage(results, limit);
    // The collider writes straight into the script's array and returns how many records it wrote,
    // so there is no temporary list and no WriteBufferHits step. The returned count must not
    // exceed limit, because the loop below indexes the array with it. Mask and depths are passed
    // separately, as no filter is built here.
    const int count = collider.Raycast(*direction, distance, static_cast<uint32_t>(layerMask), minDepth, maxDepth,
                                       storage, limit);
    // Only the records written by this call hold native colliders. Those from count on may be left
    // over from an earlier call and already be managed, so converting the whole array would treat
    // a managed reference as a native one.
    for (int i = 0; i < count; ++i)
        ConvertHitColliderToScripting(storage[i]);
    return count;
}
int32_t INTERNAL_CALL_Cast(ScriptingObjectPtr self, const Vector2f* direction, ScriptingArrayPtr results,
                           float distance, uint8_t ignoreSiblingColliders)
{
    Collider2D& collider = ScriptingSelf<Collider2D>(self);
    int limit = 0;
    RaycastHit2D* storage = RaycastHitStorage(results, limit);
    // Any non-zero byte turns sibling colliders off for the cast. The results go directly into the
    // array here too, so the colliders still need the conversion loop below. If the array holds 10
    // records and 4 are written, the loop converts elements 0 to 3 and the call returns 4.
    const int count = collider.Cast(*direction, distance, ignoreSiblingColliders != 0, storage, limit);
    for (int i = 0; i < count; ++i)
        ConvertHitColliderToScripting(storage[i]);
    return count;
}
} // namespace Collider2DCastBindings

// The settings tables' rows: a getter and a setter each.
#define PHYSICS2D_PROPERTY(name, Accessor)                                                                             \
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Physics2D", Physics2DBindings, get_##name, set_##name),
// This variant is for the colour rows, whose functions carry the INTERNAL_ prefix. Like the one
// above it ends in a comma, because the rows are pasted one after another into the argument list
// below and each has to separate itself from what follows.
#define PHYSICS2D_VALUE_PROPERTY(name, Accessor)                                                                       \
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Physics2D", Physics2DBindings, INTERNAL_get_##name, INTERNAL_set_##name),
// A function defined above can be reached through this table only if it is listed here. The groups
// tie a managed class to a C++ namespace, and every name in a group must exist in that namespace.
// The three settings tables stand without commas after them, as their rows bring their own; the
// written groups need one each, apart from the last. Functions made by the cast, overlap and
// conversion macros are listed by hand, so a new query needs its three names added here.
DEFINE_SCRIPTING_INTERNAL_CALLS(Physics2DQueries,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Physics2D", Physics2DBindings, get_velocityIterations,
                                 set_velocityIterations, get_positionIterations, set_positionIterations,
                                 INTERNAL_get_gravity, INTERNAL_set_gravity),
    PHYSICS2D_BOOL_SETTINGS(PHYSICS2D_PROPERTY)
    PHYSICS2D_FLOAT_SETTINGS(PHYSICS2D_PROPERTY)
    PHYSICS2D_COLOR_SETTINGS(PHYSICS2D_VALUE_PROPERTY)
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Physics2D", Physics2DBindings, IgnoreLayerCollision, GetIgnoreLayerCollision, SetLayerCollisionMask,
        GetLayerCollisionMask, IgnoreCollision, GetIgnoreCollision, IsTouching, IsTouchingLayers,
        INTERNAL_CALL_Internal_Linecast, INTERNAL_CALL_LinecastNonAlloc, INTERNAL_CALL_LinecastAll,
        INTERNAL_CALL_Internal_Raycast, INTERNAL_CALL_RaycastNonAlloc, INTERNAL_CALL_RaycastAll,
        INTERNAL_CALL_Internal_CircleCast, INTERNAL_CALL_CircleCastNonAlloc, INTERNAL_CALL_CircleCastAll,
        INTERNAL_CALL_Internal_BoxCast, INTERNAL_CALL_BoxCastNonAlloc, INTERNAL_CALL_BoxCastAll,
        INTERNAL_CALL_Internal_CapsuleCast, INTERNAL_CALL_CapsuleCastNonAlloc, INTERNAL_CALL_CapsuleCastAll,
        INTERNAL_CALL_Internal_GetRayIntersection, INTERNAL_CALL_GetRayIntersectionNonAlloc,
        INTERNAL_CALL_GetRayIntersectionAll, INTERNAL_CALL_OverlapPoint, INTERNAL_CALL_OverlapPointNonAlloc,
        INTERNAL_CALL_OverlapPointAll, INTERNAL_CALL_OverlapCircle, INTERNAL_CALL_OverlapCircleNonAlloc,
        INTERNAL_CALL_OverlapCircleAll, INTERNAL_CALL_OverlapBox, INTERNAL_CALL_OverlapBoxNonAlloc,
        INTERNAL_CALL_OverlapBoxAll, INTERNAL_CALL_OverlapArea, INTERNAL_CALL_OverlapAreaNonAlloc,
        INTERNAL_CALL_OverlapAreaAll, INTERNAL_CALL_OverlapCapsule, INTERNAL_CALL_OverlapCapsuleNonAlloc,
        INTERNAL_CALL_OverlapCapsuleAll),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Rigidbody2D", Rigidbody2DMotionBindings,
                                 INTERNAL_CALL_MovePosition, INTERNAL_CALL_MoveRotation, get_angularVelocity,
                                 set_angularVelocity, IsTouching, IsTouchingLayers,
                                 INTERNAL_CALL_OverlapPoint, INTERNAL_CALL_Cast, INTERNAL_CALL_AddForce,
                                 INTERNAL_CALL_AddRelativeForce, INTERNAL_CALL_AddForceAtPosition, AddTorque,
                                 INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint,
                                 INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint,
                                 INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector,
                                 INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector,
                                 INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity,
                                 INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Collider2D", Collider2DCastBindings, INTERNAL_CALL_Raycast,
                                 INTERNAL_CALL_Cast))
#undef PHYSICS2D_PROPERTY
#undef PHYSICS2D_VALUE_PROPERTY
