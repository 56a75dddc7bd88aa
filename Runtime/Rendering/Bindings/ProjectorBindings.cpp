/*
 * Forwards script calls on a projector to the native component, resolving self anew on every call
 * and keeping no state of its own. Simple values share one macro that generates a getter and
 * setter pair, while the layer mask and the material have handwritten functions because they need
 * a conversion. Range rules are left to the native setters, so a value read back can differ from
 * the one written.
 */
#include "Runtime/Rendering/Bindings/ProjectorBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Shaders/Material.h"

namespace ProjectorBindings
{
// Generates one pair per use: the name fieldOfView gives get_fieldOfView and set_fieldOfView. The
// setter hands the value on unchanged, so 0 for the near plane reaches SetNearClipPlane as 0 and
// is raised there, not here.
#define PROJECTOR_PROPERTY(Type, name, getter, setter)                                                       \
    Type get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                        \
        return static_cast<Type>(ScriptingSelf<Projector>(self).getter());                                   \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, Type value)                                                     \
    {                                                                                                        \
        ScriptingSelf<Projector>(self).setter(value);                                                        \
    }
// These lines define functions the header declares by their full names; the type and name here
// must match those declarations.
PROJECTOR_PROPERTY(float, nearClipPlane, GetNearClipPlane, SetNearClipPlane)
PROJECTOR_PROPERTY(float, farClipPlane, GetFarClipPlane, SetFarClipPlane)
PROJECTOR_PROPERTY(float, fieldOfView, GetFieldOfView, SetFieldOfView)
PROJECTOR_PROPERTY(float, aspectRatio, GetAspectRatio, SetAspectRatio)
PROJECTOR_PROPERTY(bool, orthographic, GetOrthographic, SetOrthographic)
PROJECTOR_PROPERTY(float, orthographicSize, GetOrthographicSize, SetOrthographicSize)
#undef PROJECTOR_PROPERTY

int32_t get_ignoreLayers(ScriptingObjectPtr self)
{
    // The mask is unsigned natively and signed in script. The cast keeps the bits, so a mask of
    // 0xFFFFFFFF is answered as -1.
    return static_cast<int32_t>(ScriptingSelf<Projector>(self).GetIgnoreLayers());
}
void set_ignoreLayers(ScriptingObjectPtr self, int32_t value)
{
    // No range check, since each bit is a flag of its own: -1 becomes 0xFFFFFFFF and selects all
    // 32 bits.
    ScriptingSelf<Projector>(self).SetIgnoreLayers(static_cast<uint32_t>(value));
}
ScriptingObjectPtr get_material(ScriptingObjectPtr self)
{
    // A projector without a material answers null instead of raising.
    return ScriptingWrapperFor(ScriptingSelf<Projector>(self).GetMaterial());
}
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // Null is treated differently for the two arguments: a null self raises, while a null material
    // converts to a null pointer and clears the projector's material.
    ScriptingSelf<Projector>(self).SetMaterial(ScriptingObjectToNative<Material>(material));
}
} // namespace ProjectorBindings

// Functions generated by the macro are listed here by their expanded names, so a new property
// needs both of its functions added.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Projector,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Projector", ProjectorBindings, get_nearClipPlane,
                                 set_nearClipPlane, get_farClipPlane, set_farClipPlane, get_fieldOfView,
                                 set_fieldOfView, get_aspectRatio, set_aspectRatio, get_orthographic,
                                 set_orthographic, get_orthographicSize, set_orthographicSize,
                                 get_ignoreLayers, set_ignoreLayers, get_material, set_material))
