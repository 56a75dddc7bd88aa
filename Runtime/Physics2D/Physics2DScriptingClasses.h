#pragma once
// The managed classes the 2D module fills from native code, looked up by name in the engine
// assembly once per scripting domain, with the field offsets of what native code writes asked
// from the runtime (references are 8 bytes here, so no offset is assumed). The table is built on
// first use and again whenever a domain starts; a domain teardown frees it. An entry that the
// assembly lacks is null. Main thread only.
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

struct Contact2D;
struct RaycastHit2D;

struct Physics2DScriptingClasses
{
    ScriptingClassHandle collision2D = nullptr;
    ScriptingClassHandle contactPoint2D = nullptr;
    ScriptingClassHandle raycastHit2D = nullptr;

    // Collision2D: offsets from the object's start.
    struct CollisionLayout
    {
        uint32_t rigidbody = 0, collider = 0, contacts = 0, relativeVelocity = 0, enabled = 0;
        bool valid = false;
    } collision;
    // ContactPoint2D: offsets within one array element, and the element size.
    struct ContactPointLayout
    {
        uint32_t point = 0, normal = 0, collider = 0, otherCollider = 0;
        int32_t elementSize = 0;
        bool valid = false;
    } contactPoint;
    // RaycastHit2D: true when the assembly's struct has the native record's fields at the native
    // record's places and size, so hits are copied into managed storage as they are.
    bool raycastHitMatchesNative = false;
};

// Null until the engine assembly is loaded (or when the table cannot be allocated).
const Physics2DScriptingClasses* GetPhysics2DScriptingClasses();

// The other side's view of a contact record as the receiving side's script gets it: for the A side
// (flipped set) the rigidbody and collider of B with the normal and relative velocity negated,
// for the B side those of A as recorded. Null without the classes.
ScriptingObjectPtr CreateScriptingCollision2D(const Contact2D& contact);

// In a hit record about to go to a script: the native collider pointer replaced in place by the
// collider's managed object (null stays null).
void ConvertHitColliderToScripting(RaycastHit2D& hit);
// A new RaycastHit2D[] with the hits (colliders converted), empty for none; null without the class.
ScriptingArrayPtr RaycastHitsToScripting(const RaycastHit2D* hits, int count);
// The storage of a RaycastHit2D[] the queries write into, and its length as their limit; null and
// 0 for a null array or without a matching class.
RaycastHit2D* RaycastHitStorage(ScriptingArrayPtr array, int& limit);
