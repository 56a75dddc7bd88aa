/*
 * Exposes the native Projector to scripts as pairs of get and set functions. A call first turns
 * the managed self into a Projector reference through SelfProjector, then runs one native getter
 * or setter on it. Plain values are generated by a macro, while the layer mask and the material
 * are written out because they need their own conversions. The table at the end registers the
 * pairs under the managed class.
 */
#include "Runtime/ScriptingAPI/ProjectorBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The one place where self is checked. The dereference at the end relies on the raise not
// returning.
Projector& SelfProjector(ScriptingObjectPtr self)
{
    Projector* projector = ScriptingObjectToNative<Projector>(self);
    if (projector == nullptr)
        RaiseNullReferenceException();
    return *projector;
}
} // namespace

namespace ProjectorBindings
{
// One row makes both accessors: nearClipPlane gives get_nearClipPlane and set_nearClipPlane.
// Values are passed on without a range check here, so any limit is up to the native setter.
#define PROJECTOR_PROPERTY(Type, name, getter, setter)                                                       \
    Type get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                        \
        return static_cast<Type>(SelfProjector(self).getter());                                              \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, Type value)                                                     \
    {                                                                                                        \
        SelfProjector(self).setter(value);                                                                   \
    }
PROJECTOR_PROPERTY(float, nearClipPlane, GetNearClipPlane, SetNearClipPlane)
PROJECTOR_PROPERTY(float, farClipPlane, GetFarClipPlane, SetFarClipPlane)
PROJECTOR_PROPERTY(float, fieldOfView, GetFieldOfView, SetFieldOfView)
PROJECTOR_PROPERTY(float, aspectRatio, GetAspectRatio, SetAspectRatio)
PROJECTOR_PROPERTY(bool, orthographic, GetOrthographic, SetOrthographic)
PROJECTOR_PROPERTY(float, orthographicSize, GetOrthographicSize, SetOrthographicSize)
#undef PROJECTOR_PROPERTY

int32_t get_ignoreLayers(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(SelfProjector(self).GetIgnoreLayers());
}
void set_ignoreLayers(ScriptingObjectPtr self, int32_t value)
{
    // The mask keeps its 32 bits through the cast: -1 from a script arrives as 0xFFFFFFFF.
    SelfProjector(self).SetIgnoreLayers(static_cast<uint32_t>(value));
}
ScriptingObjectPtr get_material(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(SelfProjector(self).GetMaterial());
}
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // Unlike self, the material is not checked: a null lookup result goes on to SetMaterial.
    SelfProjector(self).SetMaterial(ScriptingObjectToNative<Material>(material));
}
} // namespace ProjectorBindings

#define PROJECTOR_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.Projector", ProjectorBindings, function)
// Expands to two table entries with a comma between them, so a name listed here needs both its
// get_ and its set_ function.
#define PROJECTOR_PROPERTY_CALLS(name) PROJECTOR_CALL(get_##name), PROJECTOR_CALL(set_##name)

DEFINE_SCRIPTING_INTERNAL_CALLS(Projector,
    PROJECTOR_PROPERTY_CALLS(nearClipPlane), PROJECTOR_PROPERTY_CALLS(farClipPlane),
    PROJECTOR_PROPERTY_CALLS(fieldOfView), PROJECTOR_PROPERTY_CALLS(aspectRatio),
    PROJECTOR_PROPERTY_CALLS(orthographic), PROJECTOR_PROPERTY_CALLS(orthographicSize),
    PROJECTOR_PROPERTY_CALLS(ignoreLayers), PROJECTOR_PROPERTY_CALLS(material))

#undef PROJECTOR_CALL
#undef PROJECTOR_PROPERTY_CALLS
