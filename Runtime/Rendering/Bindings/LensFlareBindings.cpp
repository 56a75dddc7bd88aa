/*
 * Exposes a lens flare component's properties to scripts by resolving the managed self to the
 * native LensFlare and calling its accessor. ScriptingSelf runs first in the getters, so a null
 * self raises before a result is written. Values are passed on as given; no range is checked at
 * this level.
 */
#include "Runtime/Rendering/Bindings/LensFlareBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/LensFlare.h"

namespace LensFlareBindings
{
ScriptingObjectPtr get_flare(ScriptingObjectPtr self)
{
    // The cast turns the stored flare reference into an object pointer, which is what the wrapper
    // lookup takes.
    return ScriptingWrapperFor(static_cast<Flare*>(ScriptingSelf<LensFlare>(self).GetFlare()));
}
void set_flare(ScriptingObjectPtr self, ScriptingObjectPtr flare)
{
    // The reverse trip: managed wrapper to native Flare, then into the PPtr form that the
    // component stores.
    ScriptingSelf<LensFlare>(self).SetFlare(PPtr<Flare>(ScriptingObjectToNative<Flare>(flare)));
}
float get_brightness(ScriptingObjectPtr self)
{
    return ScriptingSelf<LensFlare>(self).GetBrightness();
}
void set_brightness(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<LensFlare>(self).SetBrightness(value);
}
float get_fadeSpeed(ScriptingObjectPtr self)
{
    return ScriptingSelf<LensFlare>(self).GetFadeSpeed();
}
void set_fadeSpeed(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<LensFlare>(self).SetFadeSpeed(value);
}
// The colour travels through a pointer supplied by the caller, which must be valid; it is left
// untouched if self raises.
void INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = ScriptingSelf<LensFlare>(self).GetColor();
}
void INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    ScriptingSelf<LensFlare>(self).SetColor(*value);
}
} // namespace LensFlareBindings

// Each entry pairs the managed class name with a function above, so a new call needs a function, a
// header declaration and an entry here.
DEFINE_SCRIPTING_INTERNAL_CALLS(LensFlare,
    SCRIPTING_INTERNAL_CALL("NimboEngine.LensFlare", LensFlareBindings, get_flare),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LensFlare", LensFlareBindings, set_flare),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LensFlare", LensFlareBindings, get_brightness),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LensFlare", LensFlareBindings, set_brightness),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LensFlare", LensFlareBindings, get_fadeSpeed),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LensFlare", LensFlareBindings, set_fadeSpeed),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LensFlare", LensFlareBindings, INTERNAL_get_color),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LensFlare", LensFlareBindings, INTERNAL_set_color))
