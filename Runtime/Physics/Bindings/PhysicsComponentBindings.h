/*
 * Declares the script calls of the physics components by expanding the property list once with
 * declaration macros, so that the bindings and their test see the same functions. A row's kind
 * picks its declaration, and the row's class picks the namespace. The matching definitions come
 * from a second expansion in the source file, and the table from a third; the three must agree on
 * names and types for each kind. The collider's handwritten calls and the access to the table
 * follow the generated part.
 */
#pragma once
// The script calls of ConstantForce, the collider base, PhysicMaterial and CharacterController
// generated from the property rows of PhysicsComponentCalls.inc, with the collider's bounds and
// ray, and the declarations of their functions.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Bindings/PhysicsScriptHits.h"

#include <cstddef>
#include <cstdint>

// Value must be the type that the function macro of the same kind uses; otherwise the declaration
// and the definition become different overloads.
#define PHYSICS_COMPONENT_DECLARE_VALUE(property, Value)                                                      \
    Value get_##property(ScriptingObjectPtr self);                                                            \
    void set_##property(ScriptingObjectPtr self, Value value);
#define PHYSICS_COMPONENT_DECLARE_Bool(property) PHYSICS_COMPONENT_DECLARE_VALUE(property, uint8_t)
#define PHYSICS_COMPONENT_DECLARE_Int(property) PHYSICS_COMPONENT_DECLARE_VALUE(property, int32_t)
#define PHYSICS_COMPONENT_DECLARE_Float(property) PHYSICS_COMPONENT_DECLARE_VALUE(property, float)
#define PHYSICS_COMPONENT_DECLARE_BoolGet(property) uint8_t get_##property(ScriptingObjectPtr self);
#define PHYSICS_COMPONENT_DECLARE_IntGet(property) int32_t get_##property(ScriptingObjectPtr self);
#define PHYSICS_COMPONENT_DECLARE_Vector3Get(property) void INTERNAL_get_##property(ScriptingObjectPtr self, Vector3f* value);
#define PHYSICS_COMPONENT_DECLARE_Vector3(property)                                                           \
    PHYSICS_COMPONENT_DECLARE_Vector3Get(property) void INTERNAL_set_##property(ScriptingObjectPtr self, const Vector3f* value);
// Undefined again after the include, so that a file including this header can expand the list with
// a body of its own.
#define PHYSICS_COMPONENT_PROPERTY(Class, property, Kind, Getter, Setter)                                     \
    namespace Class##Bindings                                                                                 \
    {                                                                                                         \
    PHYSICS_COMPONENT_DECLARE_##Kind(property)                                                                \
    }
#include "Runtime/Physics/PhysicsComponentCalls.inc"
#undef PHYSICS_COMPONENT_PROPERTY

namespace ColliderComponentBindings
{
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value);
void INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value);
uint8_t INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const PhysicsScriptRay* ray, RaycastHit* hit, float maxDistance);
} // namespace ColliderComponentBindings

// Sets count to the number of calls without the end row; the returned table is static and is not
// freed by the caller.
const ScriptingInternalCall* GetPhysicsComponentsInternalCalls(size_t& count);
void RegisterPhysicsComponentsInternalCalls();
