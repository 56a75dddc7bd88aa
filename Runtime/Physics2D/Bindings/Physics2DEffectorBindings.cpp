// The effectors' script calls, expanded from their property table: each row gives a getter and,
// unless read-only, a setter that goes through the component's own setter (ranges, refreshes).
#include "Runtime/Physics2D/Bindings/Physics2DEffectorBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/Effector2DKinds.h"

#include <cstdint>

// Defines the getter and setter of a boolean property. The property part gives the script name and
// the Accessor part the native one: with drag and Drag as the two parts, a row would pair get_drag
// with GetDrag. Any nonzero byte from a script counts as true.
#define EFFECTOR2D_FUNCTIONS_Bool(Class, property, Accessor)                                                 \
    uint8_t get_##property(ScriptingObjectPtr self)                                                          \
    {                                                                                                        \
        return ScriptingSelf<Class>(self).Get##Accessor() ? 1 : 0;                                           \
    }                                                                                                        \
    void set_##property(ScriptingObjectPtr self, uint8_t value)                                              \
    {                                                                                                        \
        ScriptingSelf<Class>(self).Set##Accessor(value != 0);                                                \
    }
// For read-only booleans. The accessor is pasted whole, without the Get prefix the other kinds
// add, so a row has to give the full method name, such as an Is or Has query.
#define EFFECTOR2D_FUNCTIONS_BoolGet(Class, property, Accessor)                                              \
    uint8_t get_##property(ScriptingObjectPtr self)                                                          \
    {                                                                                                        \
        return ScriptingSelf<Class>(self).Accessor() ? 1 : 0;                                                \
    }
// The getter's cast lets the component return an enumeration or an unsigned type. The setter
// passes the script's int32 on unchanged, so a negative number reaches the component as it was
// given or converted by its parameter type.
#define EFFECTOR2D_FUNCTIONS_Int(Class, property, Accessor)                                                  \
    int32_t get_##property(ScriptingObjectPtr self)                                                          \
    {                                                                                                        \
        return static_cast<int32_t>(ScriptingSelf<Class>(self).Get##Accessor());                             \
    }                                                                                                        \
    void set_##property(ScriptingObjectPtr self, int32_t value)                                              \
    {                                                                                                        \
        ScriptingSelf<Class>(self).Set##Accessor(value);                                                     \
    }
// Passes floats both ways unchanged, so any limit shows up only when the script reads the property
// back.
#define EFFECTOR2D_FUNCTIONS_Float(Class, property, Accessor)                                                \
    float get_##property(ScriptingObjectPtr self)                                                            \
    {                                                                                                        \
        return ScriptingSelf<Class>(self).Get##Accessor();                                                   \
    }                                                                                                        \
    void set_##property(ScriptingObjectPtr self, float value)                                                \
    {                                                                                                        \
        ScriptingSelf<Class>(self).Set##Accessor(value);                                                     \
    }

// The first pass over the property table creates the functions. The Kind column picks one of the
// macros above by name, so an unknown kind fails to compile. Every row reopens the namespace of
// its class, which lets two effectors have a property of the same name without a clash.
#define EFFECTOR2D_PROPERTY(Class, property, Kind, Accessor)                                                 \
    namespace Class##Bindings                                                                                \
    {                                                                                                        \
    EFFECTOR2D_FUNCTIONS_##Kind(Class, property, Accessor)                                                   \
    }
#include "Runtime/Physics2D/Physics2DEffectorCalls.inc"
#undef EFFECTOR2D_PROPERTY

// The class name is turned into a string and joined to the prefix, so AreaEffector2D becomes
// NimboEngine.AreaEffector2D. The class column must therefore match the managed class name too.
#define EFFECTOR2D_GETTER(Class, property) SCRIPTING_INTERNAL_CALL("NimboEngine." #Class, Class##Bindings, get_##property)
#define EFFECTOR2D_SETTER(Class, property) SCRIPTING_INTERNAL_CALL("NimboEngine." #Class, Class##Bindings, set_##property)
// The commas are part of the row macros because rows expand side by side inside an array
// initialiser. Int and Float reuse this pair, as their rows differ only in the functions behind
// them.
#define EFFECTOR2D_ROWS_Bool(Class, property) EFFECTOR2D_GETTER(Class, property), EFFECTOR2D_SETTER(Class, property),
#define EFFECTOR2D_ROWS_Int(Class, property) EFFECTOR2D_ROWS_Bool(Class, property)
#define EFFECTOR2D_ROWS_Float(Class, property) EFFECTOR2D_ROWS_Bool(Class, property)
// Lists no setter, because the BoolGet kind defines none and naming it would not compile.
#define EFFECTOR2D_ROWS_BoolGet(Class, property) EFFECTOR2D_GETTER(Class, property),

namespace
{
// The second pass over the same table lists the functions that the first pass defined, so a new
// row in the table is enough to add a property. The table file is included twice with different
// meanings of EFFECTOR2D_PROPERTY, so it must not have an include guard, and the macro has to be
// undefined between the passes.
const ScriptingInternalCall kPhysics2DEffectorsInternalCalls[] = {
#define EFFECTOR2D_PROPERTY(Class, property, Kind, Accessor) EFFECTOR2D_ROWS_##Kind(Class, property)
#include "Runtime/Physics2D/Physics2DEffectorCalls.inc"
#undef EFFECTOR2D_PROPERTY
    SCRIPTING_INTERNAL_CALLS_END};
} // namespace

// The closing entry is not a call and is left out of the count: three calls plus the end marker
// make an array of 4 and a count of 3.
const ScriptingInternalCall* GetPhysics2DEffectorsInternalCalls(size_t& count)
{
    count = std::size(kPhysics2DEffectorsInternalCalls) - 1;
    return kPhysics2DEffectorsInternalCalls;
}

// Passes no count, so the registration depends on the end marker that closes the array.
void RegisterPhysics2DEffectorsInternalCalls()
{
    ScriptingRegisterInternalCalls(kPhysics2DEffectorsInternalCalls);
}
