/*
 * Declares the functions behind the collider script calls by expanding the same property rows that
 * the source file defines them from, so a new row gains its declarations and definitions together.
 * Each class's functions sit in a namespace named after it. The two functions at the end hand out
 * the finished call table and register it.
 */
#pragma once
// The script calls of the box, sphere, capsule and mesh colliders, and the declarations of their
// functions, expanded from their property rows (and the mesh collider's mesh).
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <cstddef>
#include <cstdint>

// A bool crosses as one byte: getters give 1 or 0, and setters take any nonzero byte, such as 2,
// as true.
#define COLLIDER_DECLARE_Bool(property)                                                                       \
    uint8_t get_##property(ScriptingObjectPtr self);                                                          \
    void set_##property(ScriptingObjectPtr self, uint8_t value);
#define COLLIDER_DECLARE_Int(property)                                                                        \
    int32_t get_##property(ScriptingObjectPtr self);                                                          \
    void set_##property(ScriptingObjectPtr self, int32_t value);
#define COLLIDER_DECLARE_Float(property)                                                                      \
    float get_##property(ScriptingObjectPtr self);                                                            \
    void set_##property(ScriptingObjectPtr self, float value);
// The getter writes its result through value instead of returning it.
#define COLLIDER_DECLARE_Vector3(property)                                                                    \
    void INTERNAL_get_##property(ScriptingObjectPtr self, Vector3f* value);                                   \
    void INTERNAL_set_##property(ScriptingObjectPtr self, const Vector3f* value);
// Accessor goes unused here, as it matters only to the bodies. COLLIDER_PROPERTY is undefined
// after the include so that later expansions can give it another meaning.
#define COLLIDER_PROPERTY(Class, property, Kind, Accessor)                                                    \
    namespace Class##Bindings                                                                                 \
    {                                                                                                         \
    COLLIDER_DECLARE_##Kind(property)                                                                         \
    }
#include "Runtime/Physics/PrimitiveColliderCalls.inc"
#undef COLLIDER_PROPERTY

namespace MeshColliderBindings
{
// Returns null when the collider has no mesh.
ScriptingObjectPtr get_sharedMesh(ScriptingObjectPtr self);
void set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
} // namespace MeshColliderBindings

// count receives the number of calls without the table's end marker.
const ScriptingInternalCall* GetPrimitiveCollidersInternalCalls(size_t& count);
void RegisterPrimitiveCollidersInternalCalls();
