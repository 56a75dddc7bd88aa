/*
 * Bridges the managed skybox's material to the native component: the getter wraps the native
 * material for scripts, the setter unwraps the managed one.
 */
#include "Runtime/Rendering/Bindings/SkyboxBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Shaders/Material.h"

namespace SkyboxBindings
{
ScriptingObjectPtr get_material(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<Skybox>(self).GetMaterial());
}
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    ScriptingSelf<Skybox>(self).SetMaterial(ScriptingObjectToNative<Material>(material));
}
} // namespace SkyboxBindings

// Each entry pairs the managed class name with a function above; a new function needs its own
// entry here.
DEFINE_SCRIPTING_INTERNAL_CALLS(Skybox,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Skybox", SkyboxBindings, get_material),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Skybox", SkyboxBindings, set_material))
