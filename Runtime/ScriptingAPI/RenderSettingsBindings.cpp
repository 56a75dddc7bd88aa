/*
 * Lets scripts read and change the render settings that are active at the time of the call. There
 * is no self: reads go through FromActiveRenderSettings and writes through ToActiveRenderSettings,
 * which look the settings up afresh. With no active settings a read gives a zero, false or null
 * value and a write is dropped silently, so no call here raises for that reason. Macros generate
 * the plain and the colour accessors; the probe, the object references and Reset are written by
 * hand. The table at the end registers them.
 */
#include "Runtime/ScriptingAPI/RenderSettingsBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Cubemap.h"

namespace
{
// T is named by the caller because it cannot be deduced from the getter. The default fallback T()
// is 0, false or a null pointer for the types used here.
template <typename T, typename Getter>
T FromActiveRenderSettings(Getter&& getter, T fallback = T())
{
    // Fetched on each call and not kept, so a change of the active settings is seen by the very
    // next call.
    RenderSettings* settings = GetRenderSettings();
    // The cast lets a native getter return another type than the script sees, as long as it
    // converts explicitly to T.
    return settings != nullptr ? static_cast<T>(getter(*settings)) : fallback;
}

// The setter runs at once or not at all. It is never stored, so lambdas may capture the caller's
// pointers.
template <typename Setter>
void ToActiveRenderSettings(Setter&& setter)
{
    if (RenderSettings* settings = GetRenderSettings())
        setter(*settings);
}

// Takes the getter as a member pointer, so one body serves the colours. A null out is ignored.
void ReadActiveColor(ColorRGBAf* out, ColorRGBAf (RenderSettings::*getter)() const)
{
    // Without active settings the colour is written as all zeros, alpha included, so the caller
    // does not keep its old contents.
    if (out != nullptr)
        *out = FromActiveRenderSettings<ColorRGBAf>([getter](RenderSettings& s) { return (s.*getter)(); },
                                                    ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
}

// Either a null value or missing settings makes this a no-op.
void WriteActiveColor(const ColorRGBAf* value, void (RenderSettings::*setter)(const ColorRGBAf&))
{
    if (value != nullptr)
        ToActiveRenderSettings([value, setter](RenderSettings& s) { (s.*setter)(*value); });
}
} // namespace

namespace RenderSettingsBindings
{
// One row makes a getter and a setter. With no active settings, set_fogDensity(0.5) is lost and
// get_fogDensity answers 0. Values are forwarded as they come, so any clamping is up to the native
// setter.
#define RENDER_SETTINGS_PROPERTY(Type, name, getter, setter)                                                 \
    Type get_##name()                                                                                        \
    {                                                                                                        \
        return FromActiveRenderSettings<Type>([](RenderSettings& s) { return s.getter(); });                 \
    }                                                                                                        \
    void set_##name(Type value)                                                                              \
    {                                                                                                        \
        ToActiveRenderSettings([value](RenderSettings& s) { s.setter(value); });                             \
    }
RENDER_SETTINGS_PROPERTY(bool, fog, GetUseFog, SetUseFog)
RENDER_SETTINGS_PROPERTY(int32_t, fogMode, GetFogMode, SetFogMode)
RENDER_SETTINGS_PROPERTY(float, fogDensity, GetFogDensity, SetFogDensityAsGiven)
RENDER_SETTINGS_PROPERTY(float, fogStartDistance, GetLinearFogStart, SetLinearFogStartAsGiven)
RENDER_SETTINGS_PROPERTY(float, fogEndDistance, GetLinearFogEnd, SetLinearFogEndAsGiven)
RENDER_SETTINGS_PROPERTY(int32_t, ambientMode, GetAmbientMode, SetAmbientMode)
RENDER_SETTINGS_PROPERTY(float, ambientIntensity, GetAmbientIntensity, SetAmbientIntensity)
RENDER_SETTINGS_PROPERTY(float, reflectionIntensity, GetReflectionIntensity, SetReflectionIntensity)
RENDER_SETTINGS_PROPERTY(int32_t, reflectionBounces, GetReflectionBounces, SetReflectionBounces)
RENDER_SETTINGS_PROPERTY(float, haloStrength, GetHaloStrength, SetHaloStrengthAsGiven)
RENDER_SETTINGS_PROPERTY(float, flareStrength, GetFlareStrength, SetFlareStrength)
RENDER_SETTINGS_PROPERTY(float, flareFadeSpeed, GetFlareFadeSpeed, SetFlareFadeSpeed)
RENDER_SETTINGS_PROPERTY(int32_t, defaultReflectionMode, GetDefaultReflectionMode, SetDefaultReflectionMode)
RENDER_SETTINGS_PROPERTY(int32_t, defaultReflectionResolution, GetDefaultReflectionResolution,
                         SetDefaultReflectionResolution)
#undef RENDER_SETTINGS_PROPERTY

#define RENDER_SETTINGS_COLOR(name, getter, setter)                                                          \
    void INTERNAL_get_##name(ColorRGBAf* value)                                                              \
    {                                                                                                        \
        ReadActiveColor(value, &RenderSettings::getter);                                                     \
    }                                                                                                        \
    void INTERNAL_set_##name(const ColorRGBAf* value)                                                        \
    {                                                                                                        \
        WriteActiveColor(value, &RenderSettings::setter);                                                    \
    }
RENDER_SETTINGS_COLOR(fogColor, GetFogColor, SetFogColor)
RENDER_SETTINGS_COLOR(ambientSkyColor, GetAmbientSkyColor, SetAmbientSkyColor)
RENDER_SETTINGS_COLOR(ambientEquatorColor, GetAmbientEquatorColor, SetAmbientEquatorColor)
RENDER_SETTINGS_COLOR(ambientGroundColor, GetAmbientGroundColor, SetAmbientGroundColor)
// The former name of the sky colour.
RENDER_SETTINGS_COLOR(ambientLight, GetAmbientSkyColor, SetAmbientSkyColor)
#undef RENDER_SETTINGS_COLOR

void INTERNAL_get_ambientProbe(SphericalHarmonicsL2* value)
{
    if (value == nullptr)
        return;
    // Cleared first because the copy below may not run: without active settings the caller gets
    // zeros and not what the memory held before.
    value->SetZero();
    // A read that uses the write helper: the lambda copies out through value, and is skipped when
    // there are no settings.
    ToActiveRenderSettings([value](RenderSettings& s) { *value = s.GetAmbientProbe(); });
}
void INTERNAL_set_ambientProbe(const SphericalHarmonicsL2* value)
{
    if (value != nullptr)
        ToActiveRenderSettings([value](RenderSettings& s) { s.SetAmbientProbe(*value); });
}

ScriptingObjectPtr get_skybox()
{
    // Without active settings this wraps a null Material pointer, the same value as for settings
    // that hold no skybox.
    return ScriptingWrapperFor(FromActiveRenderSettings<Material*>([](RenderSettings& s) { return s.GetSkyboxMaterial(); }));
}
void set_skybox(ScriptingObjectPtr material)
{
    // The wrapper is turned into a native pointer before the settings are looked up, so the lambda
    // captures only that pointer. A null result is passed on to SetSkybox. The sun and the custom
    // reflection are set in the same way.
    Material* native = ScriptingObjectToNative<Material>(material);
    ToActiveRenderSettings([native](RenderSettings& s) { s.SetSkybox(native); });
}
ScriptingObjectPtr get_sun()
{
    return ScriptingWrapperFor(FromActiveRenderSettings<Light*>([](RenderSettings& s) { return s.GetSun(); }));
}
void set_sun(ScriptingObjectPtr light)
{
    Light* native = ScriptingObjectToNative<Light>(light);
    ToActiveRenderSettings([native](RenderSettings& s) { s.SetSun(native); });
}
ScriptingObjectPtr get_customReflection()
{
    // The template argument is spelled out so that the fallback is a null Cubemap pointer.
    return ScriptingWrapperFor(
        FromActiveRenderSettings<Cubemap*>([](RenderSettings& s) { return s.GetCustomReflection(); }));
}
void set_customReflection(ScriptingObjectPtr cubemap)
{
    Cubemap* native = ScriptingObjectToNative<Cubemap>(cubemap);
    ToActiveRenderSettings([native](RenderSettings& s) { s.SetCustomReflection(native); });
}
void Reset()
{
    // Both steps share one lambda, so they act on the same object and are skipped together when
    // there is none.
    ToActiveRenderSettings([](RenderSettings& s) {
        s.Reset();
        // Has to follow Reset, so that the awake step works on the reset values and not on the old
        // ones.
        s.AwakeFromLoad(kDefaultAwakeFromLoad);
    });
}
ScriptingObjectPtr GetRenderSettings()
{
    // The :: is needed: inside this namespace the bare name would mean this function. The helpers
    // at the top can use the bare name because they stand outside the namespace.
    return ScriptingWrapperFor(::GetRenderSettings());
}
} // namespace RenderSettingsBindings

#define RENDER_SETTINGS_CALL(function)                                                                       \
    SCRIPTING_INTERNAL_CALL("NimboEngine.RenderSettings", RenderSettingsBindings, function)
// For names with plain get_ and set_ functions; gives two entries with a comma between them.
#define RENDER_SETTINGS_CALLS(name) RENDER_SETTINGS_CALL(get_##name), RENDER_SETTINGS_CALL(set_##name)
// For the pairs whose names start with INTERNAL_, which pass their value through a pointer.
#define RENDER_SETTINGS_COLOR_CALLS(name)                                                                    \
    RENDER_SETTINGS_CALL(INTERNAL_get_##name), RENDER_SETTINGS_CALL(INTERNAL_set_##name)

// ambientProbe is listed with the colour macro although it is no colour, because its two functions
// carry the same INTERNAL_ prefix. Reset and GetRenderSettings have no partner and are listed
// singly.
DEFINE_SCRIPTING_INTERNAL_CALLS(RenderSettings,
    RENDER_SETTINGS_CALLS(fog), RENDER_SETTINGS_CALLS(fogMode), RENDER_SETTINGS_COLOR_CALLS(fogColor),
    RENDER_SETTINGS_CALLS(fogDensity), RENDER_SETTINGS_CALLS(fogStartDistance),
    RENDER_SETTINGS_CALLS(fogEndDistance), RENDER_SETTINGS_CALLS(ambientMode),
    RENDER_SETTINGS_COLOR_CALLS(ambientSkyColor), RENDER_SETTINGS_COLOR_CALLS(ambientEquatorColor),
    RENDER_SETTINGS_COLOR_CALLS(ambientGroundColor), RENDER_SETTINGS_COLOR_CALLS(ambientLight),
    RENDER_SETTINGS_CALLS(ambientIntensity), RENDER_SETTINGS_COLOR_CALLS(ambientProbe),
    RENDER_SETTINGS_CALLS(reflectionIntensity), RENDER_SETTINGS_CALLS(reflectionBounces),
    RENDER_SETTINGS_CALLS(haloStrength), RENDER_SETTINGS_CALLS(flareStrength),
    RENDER_SETTINGS_CALLS(flareFadeSpeed), RENDER_SETTINGS_CALLS(skybox), RENDER_SETTINGS_CALLS(sun),
    RENDER_SETTINGS_CALLS(defaultReflectionMode), RENDER_SETTINGS_CALLS(defaultReflectionResolution),
    RENDER_SETTINGS_CALLS(customReflection), RENDER_SETTINGS_CALL(Reset), RENDER_SETTINGS_CALL(GetRenderSettings))

#undef RENDER_SETTINGS_CALL
#undef RENDER_SETTINGS_CALLS
#undef RENDER_SETTINGS_COLOR_CALLS
