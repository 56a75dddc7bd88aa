// The box, sphere, capsule and mesh colliders' script calls, expanded from their property rows:
// each row gives a getter of the stored value and a setter through the collider's own setter; the
// mesh collider's mesh crosses as its wrapper and is taken back as the native mesh.
#include "Runtime/Physics/Bindings/PrimitiveColliderBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PrimitiveColliders.h"

// Turns the property rows of PrimitiveColliderCalls.inc into script-callable functions and into
// the table that registers them. The rows are expanded twice here, under two meanings of
// COLLIDER_PROPERTY: first as function definitions, then as table entries naming those functions.
// A script call lands in one of these functions, which finds the native collider from self with
// ScriptingSelf and forwards to its Get or Set accessor. The shared mesh pair is written by hand
// in both places, because its value is an object that has to be converted.
#define COLLIDER_FUNCTIONS_Bool(Class, property, Accessor)                                                    \
    uint8_t get_##property(ScriptingObjectPtr self)                                                           \
    {                                                                                                         \
        return ScriptingSelf<Class>(self).Get##Accessor() ? 1 : 0;                                            \
    }                                                                                                         \
    void set_##property(ScriptingObjectPtr self, uint8_t value)                                               \
    {                                                                                                         \
        ScriptingSelf<Class>(self).Set##Accessor(value != 0);                                                 \
    }
// The cast lets the native getter return an enum or another integer type. The setter hands its
// int32_t on as it came, so the native setter must accept one and any range check is its own.
#define COLLIDER_FUNCTIONS_Int(Class, property, Accessor)                                                     \
    int32_t get_##property(ScriptingObjectPtr self)                                                           \
    {                                                                                                         \
        return static_cast<int32_t>(ScriptingSelf<Class>(self).Get##Accessor());                              \
    }                                                                                                         \
    void set_##property(ScriptingObjectPtr self, int32_t value)                                               \
    {                                                                                                         \
        ScriptingSelf<Class>(self).Set##Accessor(value);                                                      \
    }
#define COLLIDER_FUNCTIONS_Float(Class, property, Accessor)                                                   \
    float get_##property(ScriptingObjectPtr self)                                                             \
    {                                                                                                         \
        return ScriptingSelf<Class>(self).Get##Accessor();                                                    \
    }                                                                                                         \
    void set_##property(ScriptingObjectPtr self, float value)                                                 \
    {                                                                                                         \
        ScriptingSelf<Class>(self).Set##Accessor(value);                                                      \
    }
// Vectors cross by address and are dereferenced untested, so value must point to a live Vector3f.
// If ScriptingSelf raises, the getter leaves before the assignment and *value keeps its old
// contents.
#define COLLIDER_FUNCTIONS_Vector3(Class, property, Accessor)                                                 \
    void INTERNAL_get_##property(ScriptingObjectPtr self, Vector3f* value)                                    \
    {                                                                                                         \
        *value = ScriptingSelf<Class>(self).Get##Accessor();                                                  \
    }                                                                                                         \
    void INTERNAL_set_##property(ScriptingObjectPtr self, const Vector3f* value)                              \
    {                                                                                                         \
        ScriptingSelf<Class>(self).Set##Accessor(*value);                                                     \
    }

// Each row reopens its class's namespace, so two colliders can share a property name without
// clashing. Kind is pasted into a macro name and must be Bool, Int, Float or Vector3; another word
// fails to compile.
#define COLLIDER_PROPERTY(Class, property, Kind, Accessor)                                                    \
    namespace Class##Bindings                                                                                 \
    {                                                                                                         \
    COLLIDER_FUNCTIONS_##Kind(Class, property, Accessor)                                                      \
    }
#include "Runtime/Physics/PrimitiveColliderCalls.inc"
#undef COLLIDER_PROPERTY

// #Class becomes text and joins the literal before it, so the managed type name follows the native
// class name. The trailing comma lets rows follow one another inside the array initializer.
#define COLLIDER_ROWS_Int(Class, property)                                                                    \
    SCRIPTING_INTERNAL_CALL("NimboEngine." #Class, Class##Bindings, get_##property),                         \
        SCRIPTING_INTERNAL_CALL("NimboEngine." #Class, Class##Bindings, set_##property),
#define COLLIDER_ROWS_Float(Class, property) COLLIDER_ROWS_Int(Class, property)
#define COLLIDER_ROWS_Bool(Class, property) COLLIDER_ROWS_Int(Class, property)
// Vector accessors need rows of their own because their function names carry the INTERNAL_ prefix.
#define COLLIDER_ROWS_Vector3(Class, property)                                                                \
    SCRIPTING_INTERNAL_CALL("NimboEngine." #Class, Class##Bindings, INTERNAL_get_##property),                \
        SCRIPTING_INTERNAL_CALL("NimboEngine." #Class, Class##Bindings, INTERNAL_set_##property),

namespace MeshColliderBindings
{
ScriptingObjectPtr get_sharedMesh(ScriptingObjectPtr self)
{
    Mesh* mesh = ScriptingSelf<MeshCollider>(self).GetMesh();
    // A collider without a mesh gives the script null, so no wrapper is requested for a null
    // pointer.
    return mesh != nullptr ? ScriptingWrapperFor(mesh) : nullptr;
}
void set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    // Resolving self first makes a null collider raise before the mesh argument is converted.
    MeshCollider& collider = ScriptingSelf<MeshCollider>(self);
    collider.SetMesh(ScriptingObjectToNative<Mesh>(mesh));
}
} // namespace MeshColliderBindings

namespace
{
// The end marker must stay the last element and the only one of its kind, since the count reported
// below leaves out exactly one.
const ScriptingInternalCall kPrimitiveCollidersInternalCalls[] = {
#define COLLIDER_PROPERTY(Class, property, Kind, Accessor) COLLIDER_ROWS_##Kind(Class, property)
#include "Runtime/Physics/PrimitiveColliderCalls.inc"
#undef COLLIDER_PROPERTY
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.MeshCollider", MeshColliderBindings, get_sharedMesh, set_sharedMesh),
    SCRIPTING_INTERNAL_CALLS_END};
} // namespace

const ScriptingInternalCall* GetPrimitiveCollidersInternalCalls(size_t& count)
{
    // Leaves out the end marker: an array of 9 elements reports 8 calls.
    count = std::size(kPrimitiveCollidersInternalCalls) - 1;
    return kPrimitiveCollidersInternalCalls;
}

void RegisterPrimitiveCollidersInternalCalls()
{
    // The array goes over whole, end marker included, with no separate count.
    ScriptingRegisterInternalCalls(kPrimitiveCollidersInternalCalls);
}
