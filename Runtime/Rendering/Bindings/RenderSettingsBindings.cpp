/*
 * Scripts read and change the active scene's render settings through these static calls. Reads go
 * through FromActiveRenderSettings, which substitutes a fallback value, and writes go through
 * ToActiveRenderSettings, which skips the setter when there are no settings. Two macros, each
 * undefined after its last use, generate the scalar and colour pairs; the probe, the object
 * references and the reset are written out by hand. The settings are looked up anew on each call,
 * so no pointer to them outlives a call. The table at the end ties the functions to the managed
 * class.
 */
#include "Runtime/Rendering/Bindings/RenderSettingsBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Cubemap.h"

namespace
{
template <typename T, typename Getter>
T FromActiveRenderSettings(Getter&& getter, T fallback = T())
{
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? static_cast<T>(getter(*settings)) : fallback;
}

// The setter runs at most once and before this function returns, which is why the lambdas below
// may capture raw pointers to the caller's arguments.
template <typename Setter>
void ToActiveRenderSettings(Setter&& setter)
{
    if (RenderSettings* settings = GetRenderSettings())
        setter(*settings);
}

// The member pointer lets one body serve each colour getter. Without settings the caller receives
// (0, 0, 0, 0), so alpha is zero too and not opaque black; a null out is left alone.
void ReadActiveColor(ColorRGBAf* out, ColorRGBAf (RenderSettings::*getter)() const)
{
    if (out != nullptr)
        *out = FromActiveRenderSettings<ColorRGBAf>([getter](RenderSettings& s) { return (s.*getter)(); },
                                                    ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
}

// A null value leaves the stored colour as it is. The pointer is read inside the lambda, so only
// when settings exist.
void WriteActiveColor(const ColorRGBAf* value, void (RenderSettings::*setter)(const ColorRGBAf&))
{
    if (value != nullptr)
        ToActiveRenderSettings([value, setter](RenderSettings& s) { (s.*setter)(*value); });
}
} // namespace

namespace RenderSettingsBindings
{
// Expands to a get_ and set_ pair: the fog line gives bool get_fog(), calling GetUseFog, and void
// set_fog(bool), calling SetUseFog. Type has to match the header, since another parameter type
// would create an overload instead of defining the declared function.
#define RENDER_SETTINGS_PROPERTY(Type, name, getter, setter)                                                 \
    Type get_##name()                                                                                        \
    {                                                                                                        \
        return FromActiveRenderSettings<Type>([](RenderSettings& s) { return s.getter(); });                 \
    }                                                                                                        \
    void set_##name(Type value)                                                                              \
    {                                                                                                        \
        ToActiveRenderSettings([value](RenderSettings& s) { s.setter(value); });                             \
    }
// Values are not range-checked in this layer: a fogMode of 7 reaches SetFogMode as 7. Enum-like
// settings cross as int32_t.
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
    // Zeroed first because the lambda below does not run without active settings, and the caller's
    // memory would then keep its old contents.
    value->SetZero();
    // The write helper serves a read here: the lambda copies the probe out through the captured
    // pointer.
    ToActiveRenderSettings([value](RenderSettings& s) { *value = s.GetAmbientProbe(); });
}
void INTERNAL_set_ambientProbe(const SphericalHarmonicsL2* value)
{
    if (value != nullptr)
        ToActiveRenderSettings([value](RenderSettings& s) { s.SetAmbientProbe(*value); });
}

ScriptingObjectPtr get_skybox()
{
    // Material* as the template argument makes the helper produce a raw pointer, null when there
    // are no settings, before it is wrapped.
    return ScriptingWrapperFor(FromActiveRenderSettings<Material*>([](RenderSettings& s) { return s.GetSkyboxMaterial(); }));
}
void set_skybox(ScriptingObjectPtr material)
{
    // The managed reference is resolved before the settings are looked up, and the lambda captures
    // the resulting native pointer by value.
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
    ToActiveRenderSettings([](RenderSettings& s) {
        // Reset has to come before AwakeFromLoad, so that the awake step works on the reset state
        // and not on values about to be replaced.
        s.Reset();
        s.AwakeFromLoad(kDefaultAwakeFromLoad);
    });
}
ScriptingObjectPtr GetRenderSettings()
{
    // The leading :: selects the global native lookup. Without it the name would mean this very
    // function, which would call itself.
    return ScriptingWrapperFor(::GetRenderSettings());
}
} // namespace RenderSettingsBindings

// A new accessor needs an entry here as well as its declaration and definition. Calls that pass a
// colour or the probe by pointer are listed with their INTERNAL_ prefix.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    RenderSettings,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.RenderSettings", RenderSettingsBindings, get_fog, set_fog, get_fogMode, set_fogMode,
        INTERNAL_get_fogColor, INTERNAL_set_fogColor, get_fogDensity, set_fogDensity, get_fogStartDistance,
        set_fogStartDistance, get_fogEndDistance, set_fogEndDistance, get_ambientMode, set_ambientMode,
        INTERNAL_get_ambientSkyColor, INTERNAL_set_ambientSkyColor, INTERNAL_get_ambientEquatorColor,
        INTERNAL_set_ambientEquatorColor, INTERNAL_get_ambientGroundColor, INTERNAL_set_ambientGroundColor,
        INTERNAL_get_ambientLight, INTERNAL_set_ambientLight, get_ambientIntensity, set_ambientIntensity,
        INTERNAL_get_ambientProbe, INTERNAL_set_ambientProbe, get_reflectionIntensity,
        set_reflectionIntensity, get_reflectionBounces, set_reflectionBounces, get_haloStrength,
        set_haloStrength, get_flareStrength, set_flareStrength, get_flareFadeSpeed, set_flareFadeSpeed,
        get_skybox, set_skybox, get_sun, set_sun, get_defaultReflectionMode, set_defaultReflectionMode,
        get_defaultReflectionResolution, set_defaultReflectionResolution, get_customReflection,
        set_customReflection, Reset, GetRenderSettings))
