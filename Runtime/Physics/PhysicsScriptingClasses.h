#pragma once
// The managed classes the physics code fills itself, looked up in the engine assembly once per
// scripting domain: the collision and its contact points, the controller hit, the raycast hit
// and the wheel hit; and the sizes of the value records script calls copy. Field offsets are
// asked from the loaded classes (references are 8 bytes here); a class
// whose fields do not match what native code writes is refused with one logged error and never
// written through. Main thread only.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

class Object;

// The records of PhysicsScriptRecords.inc, by native type.
#define PHYSICS_SCRIPT_RECORD(Native, managed) struct Native;
#include "Runtime/Physics/PhysicsScriptRecords.inc"
#undef PHYSICS_SCRIPT_RECORD
enum PhysicsScriptRecord : int
{
#define PHYSICS_SCRIPT_RECORD(Native, managed) kPhysicsScriptRecord##Native,
#include "Runtime/Physics/PhysicsScriptRecords.inc"
#undef PHYSICS_SCRIPT_RECORD
    kPhysicsScriptRecordCount
};

struct PhysicsScriptingClasses
{
    ScriptingClassHandle collision = nullptr;
    ScriptingClassHandle contactPoint = nullptr;
    ScriptingClassHandle controllerColliderHit = nullptr;
    // Physics.Raycast and Physics.RaycastAll: looked up and kept; nothing calls them.
    ScriptingMethodHandle raycast;
    ScriptingMethodHandle raycastAll;
    ScriptingClassHandle raycastHit = nullptr;
    ScriptingClassHandle wheelHit = nullptr;

    // Collision: offsets from the object's start.
    struct CollisionLayout
    {
        uint32_t impulse = 0, relativeVelocity = 0, rigidbody = 0, collider = 0, contacts = 0;
        bool valid = false;
    } collisionLayout;
    // ContactPoint: offsets within one array element, and the element size (36 bytes).
    struct ContactPointLayout
    {
        uint32_t point = 0, normal = 0, thisCollider = 0, otherCollider = 0, separation = 0;
        int32_t elementSize = 0;
        bool valid = false;
    } contactPointLayout;
    // RaycastHit: offsets within one array element or unboxed value, and the element size. Valid
    // only when they are the engine record's own (RaycastHit, RaycastInterface.h), so the queries
    // write whole records straight into a script's hit or array.
    struct RaycastHitLayout
    {
        uint32_t point = 0, normal = 0, faceID = 0, distance = 0, uv = 0, collider = 0;
        int32_t elementSize = 0;
        bool valid = false;
    } raycastHitLayout;
    // WheelHit: offsets within the unboxed value (point, normal, forward and sideways directions,
    // force, the two slips, then the collider reference); a wheel's ground hit is written by them.
    struct WheelHitLayout
    {
        uint32_t point = 0, normal = 0, forwardDir = 0, sidewaysDir = 0, force = 0, forwardSlip = 0, sidewaysSlip = 0,
                 collider = 0;
        bool valid = false;
    } wheelHitLayout;
    // ControllerColliderHit: offsets from the object's start.
    struct ControllerHitLayout
    {
        uint32_t controller = 0, collider = 0, point = 0, normal = 0, moveDirection = 0, moveLength = 0, push = 0;
        bool valid = false;
    } controllerHitLayout;
    // Whether each record's managed struct is the native record's size: only then is it copied.
    bool recordFits[kPhysicsScriptRecordCount] = {};
};

// Built on first use once the assemblies are loaded, rebuilt at every domain start and freed at
// its teardown; null before the scripting manager exists.
const PhysicsScriptingClasses* GetPhysicsScriptingClasses();
void BuildPhysicsScriptingClasses();
void ClearPhysicsScriptingClasses();

// Whether a record may be copied into or out of its managed struct: false before the cache
// exists and when the loaded struct's size differs from the native one (logged once per domain).
bool PhysicsScriptRecordFitsKind(PhysicsScriptRecord record);
template <typename Native>
struct PhysicsScriptRecordOf;
#define PHYSICS_SCRIPT_RECORD(Native, managed)                                                                    \
    template <>                                                                                                   \
    struct PhysicsScriptRecordOf<Native>                                                                          \
    {                                                                                                             \
        static constexpr PhysicsScriptRecord kRecord = kPhysicsScriptRecord##Native;                              \
    };
#include "Runtime/Physics/PhysicsScriptRecords.inc"
#undef PHYSICS_SCRIPT_RECORD
template <typename Native>
bool PhysicsScriptRecordFits()
{
    return PhysicsScriptRecordFitsKind(PhysicsScriptRecordOf<Native>::kRecord);
}

// A managed ControllerColliderHit for one hit of a controller's move (the last field 0); null
// when the class is missing or does not lay out as written.
ScriptingObjectPtr ConvertControllerHitToManaged(Object& controller, Object* otherCollider, const Vector3f& point,
                                                 const Vector3f& normal, const Vector3f& moveDirection, float moveLength);
