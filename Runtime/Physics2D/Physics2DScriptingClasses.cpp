/*
 * Turns native 2D contacts and query hits into the objects and arrays that scripts receive. A
 * shared table of class handles and measured field offsets is built on first request and rebuilt
 * for each new scripting domain; the code that creates managed objects reads it first. Collisions
 * are written field by field at those offsets, while query hits are copied as whole structs, which
 * is allowed only if the managed and native layouts agree. If a needed class or layout is missing,
 * the result is null instead of a write at an unmeasured place.
 */
#include "Runtime/Physics2D/Physics2DScriptingClasses.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Physics2DQueries.h"

#include <cstring>
#include <new>

namespace
{
// Owned by this file: BuildClasses allocates it and CleanupClasses destroys it. While it is null,
// the next GetPhysics2DScriptingClasses call tries to build it.
Physics2DScriptingClasses* s_Classes = nullptr;

// A null class counts as a missing field, so callers can chain lookups with && without checking
// the class first. On failure the offset is left as it was.
bool FieldOffset(ScriptingClassHandle klass, const char* name, uint32_t& offset)
{
    ScriptingFieldPtr field = klass != nullptr ? ScriptingClassGetFieldFromName(klass, name) : nullptr;
    if (field == nullptr)
        return false;
    offset = ScriptingFieldGetOffset(field);
    return true;
}

// The hit records go to scripts byte for byte: the assembly's struct must lay out as ours.
void MeasureRaycastHit(Physics2DScriptingClasses& classes, uint32_t header)
{
    if (classes.raycastHit2D == nullptr)
        return;
    const struct
    {
        const char* name;
        size_t offset;
    } fields[] = {{"m_Centroid", offsetof(RaycastHit2D, centroid)}, {"m_Point", offsetof(RaycastHit2D, point)},
                  {"m_Normal", offsetof(RaycastHit2D, normal)},     {"m_Distance", offsetof(RaycastHit2D, distance)},
                  {"m_Fraction", offsetof(RaycastHit2D, fraction)}, {"m_Collider", offsetof(RaycastHit2D, collider)}};
    // The element size is compared as well as the offsets, because an extra field at the end would
    // leave all six offsets right and still shift every later array element.
    bool matches = ScriptingArrayGetElementSize(ScriptingArrayClassGet(classes.raycastHit2D, 1)) ==
                   static_cast<int32_t>(sizeof(RaycastHit2D));
    for (const auto& field : fields)
    {
        uint32_t offset = 0;
        // The runtime's offset includes the header, the native one does not: with a 16-byte
        // header, a field reported at 24 must sit at native offset 8.
        matches = matches && FieldOffset(classes.raycastHit2D, field.name, offset) && offset - header == field.offset;
    }
    classes.raycastHitMatchesNative = matches;
    if (!matches)
        ErrorString("The managed RaycastHit2D does not lay out as the native hit record; 2D query hits are not "
                    "handed to scripts.");
}

void MeasureLayouts(Physics2DScriptingClasses& classes)
{
    Physics2DScriptingClasses::CollisionLayout& collision = classes.collision;
    // The chain stops at the first missing field and the later offsets stay 0, so they may be used
    // only when valid is true. The header stays included here, because Collision2D is written
    // through its object pointer.
    collision.valid = FieldOffset(classes.collision2D, "m_Rigidbody", collision.rigidbody) &&
                      FieldOffset(classes.collision2D, "m_Collider", collision.collider) &&
                      FieldOffset(classes.collision2D, "m_Contacts", collision.contacts) &&
                      FieldOffset(classes.collision2D, "m_RelativeVelocity", collision.relativeVelocity) &&
                      FieldOffset(classes.collision2D, "m_Enabled", collision.enabled);
    Physics2DScriptingClasses::ContactPointLayout& point = classes.contactPoint;
    point.valid = FieldOffset(classes.contactPoint2D, "m_Point", point.point) &&
                  FieldOffset(classes.contactPoint2D, "m_Normal", point.normal) &&
                  FieldOffset(classes.contactPoint2D, "m_Collider", point.collider) &&
                  FieldOffset(classes.contactPoint2D, "m_OtherCollider", point.otherCollider);
    // A value type's field offsets count the boxed object's header; array elements have none.
    const uint32_t header = static_cast<uint32_t>(GetScriptingObjectLayout().headerSize);
    // Measured before the contact point check can return, so a missing ContactPoint2D field does
    // not turn off query hits too.
    MeasureRaycastHit(classes, header);
    if (!point.valid)
        return;
    // Done only once all four lookups succeeded: subtracting the header from an offset still at 0
    // would wrap around to a huge unsigned value.
    point.point -= header;
    point.normal -= header;
    point.collider -= header;
    point.otherCollider -= header;
    point.elementSize = ScriptingArrayGetElementSize(ScriptingArrayClassGet(classes.contactPoint2D, 1));
    point.valid = point.elementSize > 0;
}

void CleanupClasses()
{
    if (s_Classes == nullptr)
        return;
    // The table was made with placement new in labelled memory, so it is destroyed by hand and its
    // memory handed back to the same label.
    s_Classes->~Physics2DScriptingClasses();
    NIMBO_FREE(kMemScriptManager, s_Classes);
    s_Classes = nullptr;
}

// Runs both from the getter and as the domain start callback. The new table is filled completely
// before the old one is freed, so s_Classes never points to a half-built table. A rebuild
// invalidates pointers returned earlier, so fetch the table again instead of keeping it.
void BuildClasses()
{
    void* memory = NIMBO_MALLOC_ALIGNED(kMemScriptManager, sizeof(Physics2DScriptingClasses), 16);
    if (memory == nullptr)
        return;
    Physics2DScriptingClasses* classes = new (memory) Physics2DScriptingClasses();
    classes->collision2D = RequireScriptingClass(kEngineAssemblyName, kEngineNamespace, "Collision2D");
    classes->contactPoint2D = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "ContactPoint2D");
    classes->raycastHit2D = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "RaycastHit2D");
    MeasureLayouts(*classes);
    CleanupClasses();
    s_Classes = classes;
}

// Copies exactly sizeof(T) bytes, so the type of the argument must have the width of the managed
// field. memcpy also avoids assuming a C++ type at an address known only by its offset.
template <typename T>
void Write(void* base, uint32_t offset, const T& value)
{
    std::memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof(T));
}
} // namespace

const Physics2DScriptingClasses* GetPhysics2DScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        // Nothing to look up before the scripting manager has loaded the assemblies.
        if (!ScriptingManagerExists())
            return nullptr;
        BuildClasses();
        // The check keeps a later lazy build, after a teardown or a failed allocation, from
        // registering the callbacks twice.
        if (!GetScriptingDomainStartCallbacks().IsRegistered(&BuildClasses))
            RegisterScriptingDomainCallbacks(&BuildClasses, &CleanupClasses);
    }
    return s_Classes;
}

ScriptingObjectPtr CreateScriptingCollision2D(const Contact2D& contact)
{
    const Physics2DScriptingClasses* classes = GetPhysics2DScriptingClasses();
    if (classes == nullptr || classes->collision2D == nullptr || !classes->collision.valid ||
        classes->contactPoint2D == nullptr || !classes->contactPoint.valid)
        return nullptr;
    // The receiver is A when flipped is set, and the vectors then change sign: a normal of (0, 1)
    // reaches A as (0, -1), and a relative velocity of (3, 0) as (-3, 0).
    const bool toA = contact.flipped != 0;
    Object* rigidbody = reinterpret_cast<Object*>(toA ? contact.rigidbodyB : contact.rigidbodyA);
    Object* collider = reinterpret_cast<Object*>(toA ? contact.colliderB : contact.colliderA);
    Object* receiver = reinterpret_cast<Object*>(toA ? contact.colliderA : contact.colliderB);
    const float sign = toA ? -1.0f : 1.0f;
    const Vector2f normal(contact.normal.x * sign, contact.normal.y * sign);
    const Vector2f relativeVelocity(contact.relativeVelocity.x * sign, contact.relativeVelocity.y * sign);

    // A side may have no rigidbody, which the script then sees as null.
    ScriptingObjectPtr rigidbodyObject = rigidbody != nullptr ? ScriptingWrapperFor(rigidbody) : nullptr;
    ScriptingObjectPtr colliderObject = ScriptingWrapperFor(collider);
    ScriptingObjectPtr receiverObject = ScriptingWrapperFor(receiver);
    const Physics2DScriptingClasses::ContactPointLayout& layout = classes->contactPoint;
    // At most two points are read from the record: a count of 3 gives 2, and zero or less gives an
    // empty array. If the array itself cannot be created, the loop is skipped and the collision
    // carries null contacts.
    const size_t count = contact.contactCount > 0 ? (contact.contactCount > 2 ? 2 : contact.contactCount) : 0;
    ScriptingArrayPtr points = ScriptingArrayNew(classes->contactPoint2D, layout.elementSize, count);
    for (size_t i = 0; i < count && points != nullptr; ++i)
    {
        void* element = ScriptingArrayElementAddress(points, i, static_cast<size_t>(layout.elementSize));
        Write(element, layout.point, contact.points[i]);
        // The points differ only in position; normal and colliders are shared by the whole
        // contact.
        Write(element, layout.normal, normal);
        Write(element, layout.collider, colliderObject);
        Write(element, layout.otherCollider, receiverObject);
    }

    ScriptingObjectPtr collision = ScriptingObjectNew(classes->collision2D);
    if (collision == nullptr)
        return nullptr;
    const Physics2DScriptingClasses::CollisionLayout& fields = classes->collision;
    Write(collision, fields.rigidbody, rigidbodyObject);
    Write(collision, fields.collider, colliderObject);
    Write(collision, fields.contacts, points);
    Write(collision, fields.relativeVelocity, relativeVelocity);
    // Passed as one byte holding 0 or 1, so that Write does not spill into the bytes after the
    // field.
    Write(collision, fields.enabled, static_cast<uint8_t>(contact.enabled != 0 ? 1 : 0));
    return collision;
}

// Afterwards the collider field holds the bits of a managed reference, so it must not be used as a
// native pointer or converted a second time.
void ConvertHitColliderToScripting(RaycastHit2D& hit)
{
    Object* collider = hit.collider;
    const ScriptingObjectPtr managed = collider != nullptr ? ScriptingWrapperFor(collider) : nullptr;
    // The replacement in place works only while a managed reference is as wide as a native
    // pointer.
    static_assert(sizeof(managed) == sizeof(hit.collider));
    std::memcpy(&hit.collider, &managed, sizeof(managed));
}

// The count must not be negative, since it is cast to size_t for the allocation.
ScriptingArrayPtr RaycastHitsToScripting(const RaycastHit2D* hits, int count)
{
    const Physics2DScriptingClasses* classes = GetPhysics2DScriptingClasses();
    if (classes == nullptr || !classes->raycastHitMatchesNative)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(classes->raycastHit2D, sizeof(RaycastHit2D), static_cast<size_t>(count));
    for (int i = 0; array != nullptr && i < count; ++i)
    {
        RaycastHit2D* element = static_cast<RaycastHit2D*>(
            ScriptingArrayElementAddress(array, static_cast<size_t>(i), sizeof(RaycastHit2D)));
        *element = hits[i];
        // Converts the copy inside the array, so the caller's hits keep their native pointers.
        ConvertHitColliderToScripting(*element);
    }
    return array;
}

RaycastHit2D* RaycastHitStorage(ScriptingArrayPtr array, int& limit)
{
    // Cleared first so that the early return leaves a limit of 0 beside the null pointer. An empty
    // array ends the same way.
    limit = 0;
    const Physics2DScriptingClasses* classes = GetPhysics2DScriptingClasses();
    if (array == nullptr || classes == nullptr || !classes->raycastHitMatchesNative)
        return nullptr;
    limit = static_cast<int>(GetScriptingArrayLength(array));
    // Points straight into the managed array, so what is written there needs no later copy, but
    // native collider pointers still have to go through ConvertHitColliderToScripting.
    return limit > 0 ? static_cast<RaycastHit2D*>(ScriptingArrayElementAddress(array, 0, sizeof(RaycastHit2D)))
                     : nullptr;
}
