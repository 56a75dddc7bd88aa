/*
 * Finds the managed classes that physics fills for scripts, measures where their fields lie, and
 * converts collisions and controller hits into managed objects. The handles, offsets and validity
 * flags live in one shared block, built on first request and then rebuilt or cleared by the
 * scripting domain's callbacks. Building looks up the classes first, then measures them; a layout
 * that does not match is logged and marked invalid. The converters test those flags before they
 * write, because they copy raw bytes to the measured offsets with no further check.
 */
#include "Runtime/Physics/PhysicsScriptingClasses.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Vehicles/WheelFrictionCurve.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

namespace
{
// Null until the first build and again after a clear. This pointer owns the block, which is
// allocated in the build function and freed in the clear function.
PhysicsScriptingClasses* s_Classes = nullptr;

// The runtime's element kinds of the fields native code writes.
constexpr int kTypeInt32 = 0x08;
constexpr int kTypeFloat = 0x0c;
constexpr int kTypeValueType = 0x11;
constexpr int kTypeClass = 0x12;
constexpr int kTypeArray = 0x1d;

// The field's offset when it exists with the kind native code writes (a value type also by name).
bool FieldOffset(ScriptingClassHandle klass, const char* name, int kind, const char* valueType,
                 uint32_t& offset)
{
    // A null class and a missing field end alike: the result is false and offset is left as it
    // was.
    ScriptingFieldPtr field = klass != nullptr ? ScriptingClassGetFieldFromName(klass, name) : nullptr;
    if (field == nullptr)
        return false;
    ScriptingRuntimeTypePtr type = ScriptingFieldGetType(field);
    // The kind is compared because the later write copies raw bytes: a float written into a field
    // that became an integer would store a meaningless number.
    if (type == nullptr || ScriptingTypeGetType(type) != kind)
        return false;
    // The value type kind covers all structs, so it cannot tell a Vector2 from a Vector3, and
    // writing 12 bytes into an 8-byte field would overrun the next one. The struct's name settles
    // it; its namespace is not compared.
    if (valueType != nullptr)
    {
        ScriptingClassHandle fieldClass = ScriptingFieldGetClass(field);
        const char* fieldName = fieldClass != nullptr ? ScriptingClassGetName(fieldClass) : nullptr;
        if (fieldName == nullptr || std::strcmp(fieldName, valueType) != 0)
            return false;
    }
    offset = ScriptingFieldGetOffset(field);
    return true;
}

// Each class is measured on its own, so one that is missing or does not match leaves the others
// usable.
void MeasureLayouts(PhysicsScriptingClasses& classes)
{
    if (classes.collision != nullptr)
    {
        PhysicsScriptingClasses::CollisionLayout& c = classes.collisionLayout;
        // The chain stops at the first field that fails, so the offsets after it are not measured.
        // They may be read only when valid is true. These offsets keep the object header, because
        // a Collision is written through its object pointer.
        c.valid = FieldOffset(classes.collision, "m_Impulse", kTypeValueType, "Vector3", c.impulse) &&
                  FieldOffset(classes.collision, "m_RelativeVelocity", kTypeValueType, "Vector3",
                              c.relativeVelocity) &&
                  FieldOffset(classes.collision, "m_Rigidbody", kTypeClass, nullptr, c.rigidbody) &&
                  FieldOffset(classes.collision, "m_Collider", kTypeClass, nullptr, c.collider) &&
                  FieldOffset(classes.collision, "m_Contacts", kTypeArray, nullptr, c.contacts);
        if (!c.valid)
            ErrorString(
                "The managed Collision lacks a field the engine fills; collision messages pass null.");
    }
    if (classes.controllerColliderHit != nullptr)
    {
        PhysicsScriptingClasses::ControllerHitLayout& h = classes.controllerHitLayout;
        ScriptingClassHandle k = classes.controllerColliderHit;
        h.valid = FieldOffset(k, "m_Controller", kTypeClass, nullptr, h.controller) &&
                  FieldOffset(k, "m_Collider", kTypeClass, nullptr, h.collider) &&
                  FieldOffset(k, "m_Point", kTypeValueType, "Vector3", h.point) &&
                  FieldOffset(k, "m_Normal", kTypeValueType, "Vector3", h.normal) &&
                  FieldOffset(k, "m_MoveDirection", kTypeValueType, "Vector3", h.moveDirection) &&
                  FieldOffset(k, "m_MoveLength", kTypeFloat, nullptr, h.moveLength) &&
                  FieldOffset(k, "m_Push", kTypeInt32, nullptr, h.push);
        if (!h.valid)
            ErrorString("The managed ControllerColliderHit lacks a field the engine fills; controller hits pass null.");
    }
    // A value type's field offsets count the boxed object's header; array elements have none.
    const uint32_t header = static_cast<uint32_t>(GetScriptingObjectLayout().headerSize);
    if (classes.raycastHit != nullptr)
    {
        PhysicsScriptingClasses::RaycastHitLayout& r = classes.raycastHitLayout;
        ScriptingClassHandle k = classes.raycastHit;
        r.valid = FieldOffset(k, "m_Point", kTypeValueType, "Vector3", r.point) &&
                  FieldOffset(k, "m_Normal", kTypeValueType, "Vector3", r.normal) &&
                  FieldOffset(k, "m_FaceID", kTypeInt32, nullptr, r.faceID) &&
                  FieldOffset(k, "m_Distance", kTypeFloat, nullptr, r.distance) &&
                  FieldOffset(k, "m_UV", kTypeValueType, "Vector2", r.uv) &&
                  FieldOffset(k, "m_Collider", kTypeClass, nullptr, r.collider);
        // The header is taken off only after all the fields were found; subtracting it from an
        // offset that was not measured would give a wrong position or wrap around.
        if (r.valid)
        {
            // If the header is 16 bytes, a first field measured at 16 becomes 0, its place inside
            // an array element.
            for (uint32_t* offset : {&r.point, &r.normal, &r.faceID, &r.distance, &r.uv, &r.collider})
                *offset -= header;
            r.elementSize = ScriptingArrayGetElementSize(ScriptingArrayClassGet(k, 1));
            // Size and all six offsets have to equal those of the native RaycastHit, so that a
            // managed element and a native hit have the same bytes in the same places. With equal
            // offsets but another size, elements after the first would be out of step.
            r.valid = r.elementSize == static_cast<int32_t>(sizeof(RaycastHit)) && r.point == offsetof(RaycastHit, point) &&
                      r.normal == offsetof(RaycastHit, normal) && r.faceID == offsetof(RaycastHit, faceID) &&
                      r.distance == offsetof(RaycastHit, distance) && r.uv == offsetof(RaycastHit, uv) &&
                      r.collider == offsetof(RaycastHit, collider);
        }
        if (!r.valid)
            ErrorString("The managed RaycastHit does not lay out as the engine's hit; queries into it find nothing.");
    }
    if (classes.wheelHit != nullptr)
    {
        PhysicsScriptingClasses::WheelHitLayout& w = classes.wheelHitLayout;
        ScriptingClassHandle k = classes.wheelHit;
        // Unlike RaycastHit, this struct is not compared with a native one. It is enough that the
        // fields exist with the right kinds, since each is reached by its own offset.
        w.valid = FieldOffset(k, "m_Point", kTypeValueType, "Vector3", w.point) &&
                  FieldOffset(k, "m_Normal", kTypeValueType, "Vector3", w.normal) &&
                  FieldOffset(k, "m_ForwardDir", kTypeValueType, "Vector3", w.forwardDir) &&
                  FieldOffset(k, "m_SidewaysDir", kTypeValueType, "Vector3", w.sidewaysDir) &&
                  FieldOffset(k, "m_Force", kTypeFloat, nullptr, w.force) &&
                  FieldOffset(k, "m_ForwardSlip", kTypeFloat, nullptr, w.forwardSlip) &&
                  FieldOffset(k, "m_SidewaysSlip", kTypeFloat, nullptr, w.sidewaysSlip) &&
                  FieldOffset(k, "m_Collider", kTypeClass, nullptr, w.collider);
        if (w.valid)
            for (uint32_t* offset : {&w.point, &w.normal, &w.forwardDir, &w.sidewaysDir, &w.force, &w.forwardSlip,
                                     &w.sidewaysSlip, &w.collider})
                *offset -= header;
        if (!w.valid)
            ErrorString("The managed WheelHit lacks a field the engine fills; wheel ground hits report none.");
    }
    // This is the last class to measure, so returning early skips nothing else.
    if (classes.contactPoint == nullptr)
        return;
    PhysicsScriptingClasses::ContactPointLayout& p = classes.contactPointLayout;
    p.valid =
        FieldOffset(classes.contactPoint, "m_Point", kTypeValueType, "Vector3", p.point) &&
        FieldOffset(classes.contactPoint, "m_Normal", kTypeValueType, "Vector3", p.normal) &&
        FieldOffset(classes.contactPoint, "m_ThisColliderInstanceID", kTypeInt32, nullptr, p.thisCollider) &&
        FieldOffset(classes.contactPoint, "m_OtherColliderInstanceID", kTypeInt32, nullptr,
                    p.otherCollider) &&
        FieldOffset(classes.contactPoint, "m_Separation", kTypeFloat, nullptr, p.separation);
    if (p.valid)
    {
        p.point -= header;
        p.normal -= header;
        p.thisCollider -= header;
        p.otherCollider -= header;
        p.separation -= header;
        // The size of an element in a one-dimensional array of the struct: 12 + 12 + 4 + 4 + 4 =
        // 36. The converter uses it both to create the array and to step through it.
        p.elementSize = ScriptingArrayGetElementSize(ScriptingArrayClassGet(classes.contactPoint, 1));
        // The points keep their 36-byte layout: point, normal, the two ids, separation.
        p.valid = p.elementSize == 36 && p.point == 0 && p.normal == 12 && p.thisCollider == 24 &&
                  p.otherCollider == 28 && p.separation == 32;
    }
    if (!p.valid)
        ErrorString("The managed ContactPoint does not lay out as the engine's contact point; collision "
                    "messages pass "
                    "no contacts.");
}

// Each record's managed struct, measured as an array element (a value type's own size).
void MeasureRecords(PhysicsScriptingClasses& classes)
{
    struct Row
    {
        const char* managed;
        size_t nativeSize;
    };
    // The included list expands to one row per record, pairing the managed name with the native
    // size. A row's position matters: it is the index into recordFits, which
    // PhysicsScriptRecordFitsKind reads with the record's own value.
    static constexpr Row kRows[] = {
#define PHYSICS_SCRIPT_RECORD(Native, managed) {managed, sizeof(Native)},
#include "Runtime/Physics/PhysicsScriptRecords.inc"
#undef PHYSICS_SCRIPT_RECORD
    };
    // Stops the build when the list and the record count differ in length, which would leave flags
    // unset or write past them.
    static_assert(std::size(kRows) == kPhysicsScriptRecordCount);
    for (size_t i = 0; i < std::size(kRows); ++i)
    {
        // A managed struct that does not exist is passed over without a message, and its flag
        // stays as it was constructed.
        ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, kRows[i].managed);
        if (klass == nullptr)
            continue;
        const int32_t size = ScriptingArrayGetElementSize(ScriptingArrayClassGet(klass, 1));
        // Only the total size is compared, so two fields swapped within a struct of the same size
        // would still pass.
        classes.recordFits[i] = size == static_cast<int32_t>(kRows[i].nativeSize);
        if (!classes.recordFits[i])
            ErrorString(Format("The managed %s is %d bytes, not the engine record's %zu; its calls copy nothing.",
                               kRows[i].managed, size, kRows[i].nativeSize));
    }
}

// Copies exactly sizeof(T) bytes, so the value has to have the field's own type; that is why
// callers cast instance ids to int32_t. Going through memcpy needs no alignment at the target. The
// base must not be null, which the converters check after creating each object.
template <typename T>
void Write(void* base, uint32_t offset, const T& value)
{
    std::memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof(T));
}
} // namespace

// Does nothing when there is no block, so it can run before the first build or twice in a row.
// Pointers returned earlier by GetPhysicsScriptingClasses end here, so callers should ask again
// for each use, as the converters do.
void ClearPhysicsScriptingClasses()
{
    if (s_Classes == nullptr)
        return;
    // The block was made by placement new in raw memory, so its destructor is called by hand
    // before the memory is freed.
    s_Classes->~PhysicsScriptingClasses();
    NIMBO_FREE(kMemScriptManager, s_Classes);
    s_Classes = nullptr;
}

void BuildPhysicsScriptingClasses()
{
    void* memory = NIMBO_MALLOC_ALIGNED(kMemScriptManager, sizeof(PhysicsScriptingClasses), 16);
    // Without memory the earlier block, if there is one, stays in use; on a first build the getter
    // then returns null.
    if (memory == nullptr)
        return;
    PhysicsScriptingClasses* classes = new (memory) PhysicsScriptingClasses();
    // Any of these class handles may be null. The measuring step tests each one before using it.
    classes->collision = RequireScriptingClass(kEngineAssemblyName, kEngineNamespace, "Collision");
    classes->contactPoint = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "ContactPoint");
    classes->controllerColliderHit =
        RequireScriptingClass(kEngineAssemblyName, kEngineNamespace, "ControllerColliderHit");
    classes->raycast = RequireScriptingMethod(kEngineAssemblyName, kEngineNamespace, "Physics", "Raycast");
    classes->raycastAll = RequireScriptingMethod(kEngineAssemblyName, kEngineNamespace, "Physics", "RaycastAll");
    classes->raycastHit = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "RaycastHit");
    classes->wheelHit = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "WheelHit");
    MeasureLayouts(*classes);
    MeasureRecords(*classes);
    // The old block goes only when the new one is complete. The clear has to come before the
    // assignment, because it frees whatever s_Classes points to and sets it to null.
    ClearPhysicsScriptingClasses();
    s_Classes = classes;
}

const PhysicsScriptingClasses* GetPhysicsScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        // Before scripting exists there is nothing to look up. Nothing is remembered about the
        // attempt, so a later call tries again.
        if (!ScriptingManagerExists())
            return nullptr;
        BuildPhysicsScriptingClasses();
        // After a clear the pointer is null and the next request builds again through this path.
        // The test keeps the callbacks from being registered a second time.
        if (!GetScriptingDomainStartCallbacks().IsRegistered(&BuildPhysicsScriptingClasses))
            RegisterScriptingDomainCallbacks(&BuildPhysicsScriptingClasses, &ClearPhysicsScriptingClasses);
    }
    return s_Classes;
}

bool PhysicsScriptRecordFitsKind(PhysicsScriptRecord record)
{
    const PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    // The range is checked before the array is indexed, so an unknown record value gives false, as
    // does a missing class block.
    return classes != nullptr && record >= 0 && record < kPhysicsScriptRecordCount && classes->recordFits[record];
}

ScriptingObjectPtr ConvertCollisionToManaged(const PhysicsCollisionRecord& record)
{
    const PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    // Returns null when the class is missing or its layout did not match, so no field is written
    // at an offset that was not measured.
    if (classes == nullptr || classes->collision == nullptr || !classes->collisionLayout.valid)
        return nullptr;
    // The managed collision describes the other side.
    const bool side1 = record.side == 1;
    // On side 1 the receiver is body1, so the other body and collider come from index 0; on side 0
    // it is the reverse.
    Object* otherBody = side1 ? record.body0 : record.body1;
    Object* otherCollider = side1 ? record.collider0 : record.collider1;
    // Used for the relative velocity, which is kept for side 1 and negated for side 0. The contact
    // normals go the other way: (0, 1, 0) reaches side 0 unchanged and side 1 as (0, -1, 0).
    const float sign = side1 ? 1.0f : -1.0f;

    ScriptingArrayPtr points = nullptr;
    // When the contact layout is unusable the array stays null, but the collision itself is still
    // delivered with its other fields.
    if (classes->contactPoint != nullptr && classes->contactPointLayout.valid)
    {
        const PhysicsScriptingClasses::ContactPointLayout& layout = classes->contactPointLayout;
        points = ScriptingArrayNew(classes->contactPoint, layout.elementSize, record.contacts.size());
        // The null test is part of the loop condition because creating the array can fail; the
        // collision then carries no contacts.
        for (size_t i = 0; i < record.contacts.size() && points != nullptr; ++i)
        {
            const PhysicsContactPoint& contact = record.contacts[i];
            void* element = ScriptingArrayElementAddress(points, i, static_cast<size_t>(layout.elementSize));
            // The colliders are taken from each contact, not from the record. A missing one is
            // written as id 0.
            const Collider* self = side1 ? contact.collider1 : contact.collider0;
            const Collider* other = side1 ? contact.collider0 : contact.collider1;
            Write(element, layout.point, contact.point);
            Write(element, layout.normal, side1 ? -contact.normal : contact.normal);
            Write(element, layout.thisCollider,
                  static_cast<int32_t>(self != nullptr ? self->GetInstanceID() : 0));
            Write(element, layout.otherCollider,
                  static_cast<int32_t>(other != nullptr ? other->GetInstanceID() : 0));
            Write(element, layout.separation, contact.separation);
        }
    }
    // The other side may have no body, in which case the managed field is set to null.
    ScriptingObjectPtr rigidbody = otherBody != nullptr ? ScriptingWrapperFor(otherBody) : nullptr;
    ScriptingObjectPtr collider = otherCollider != nullptr ? ScriptingWrapperFor(otherCollider) : nullptr;
    ScriptingObjectPtr collision = ScriptingObjectNew(classes->collision);
    if (collision == nullptr)
        return nullptr;
    const PhysicsScriptingClasses::CollisionLayout& fields = classes->collisionLayout;
    // The impulse is written the same for both sides, unlike the velocity below it.
    Write(collision, fields.impulse, record.impulse);
    Write(collision, fields.relativeVelocity, record.relativeVelocity * sign);
    Write(collision, fields.rigidbody, rigidbody);
    Write(collision, fields.collider, collider);
    Write(collision, fields.contacts, points);
    return collision;
}

ScriptingObjectPtr ConvertControllerHitToManaged(Object& controller, Object* otherCollider, const Vector3f& point,
                                                 const Vector3f& normal, const Vector3f& moveDirection, float moveLength)
{
    const PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    if (classes == nullptr || classes->controllerColliderHit == nullptr || !classes->controllerHitLayout.valid)
        return nullptr;
    ScriptingObjectPtr self = ScriptingWrapperFor(&controller);
    // The controller is passed by reference and so is expected to exist, while the collider it
    // touched may be null and then leaves a null field.
    ScriptingObjectPtr other = otherCollider != nullptr ? ScriptingWrapperFor(otherCollider) : nullptr;
    ScriptingObjectPtr hit = ScriptingObjectNew(classes->controllerColliderHit);
    if (hit == nullptr)
        return nullptr;
    const PhysicsScriptingClasses::ControllerHitLayout& fields = classes->controllerHitLayout;
    Write(hit, fields.controller, self);
    Write(hit, fields.collider, other);
    Write(hit, fields.point, point);
    Write(hit, fields.normal, normal);
    Write(hit, fields.moveDirection, moveDirection);
    Write(hit, fields.moveLength, moveLength);
    // The explicit int32_t makes Write copy four bytes, matching the integer kind that was checked
    // when the field was measured.
    Write(hit, fields.push, int32_t(0));
    return hit;
}
