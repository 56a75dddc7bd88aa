/*
 * Exposes the material of a Skybox component to scripts as a read and write property, converting
 * between managed wrappers and native pointers on the way.
 */
#include "Runtime/ScriptingAPI/SkyboxBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Raises for a wrapper without a native Skybox; the raise must not return, as the pointer is
// dereferenced next.
Skybox& SelfSkybox(ScriptingObjectPtr self)
{
    Skybox* skybox = ScriptingObjectToNative<Skybox>(self);
    if (skybox == nullptr)
        RaiseNullReferenceException();
    return *skybox;
}
} // namespace

namespace SkyboxBindings
{
ScriptingObjectPtr get_material(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(SelfSkybox(self).GetMaterial());
}
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // A material that does not resolve is passed on as a null pointer instead of raising.
    SelfSkybox(self).SetMaterial(ScriptingObjectToNative<Material>(material));
}
} // namespace SkyboxBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Skybox,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Skybox", SkyboxBindings, get_material),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Skybox", SkyboxBindings, set_material))
