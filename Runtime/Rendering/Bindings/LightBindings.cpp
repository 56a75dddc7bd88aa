/*
 * Connects the managed Light to its native component: plain properties, shadow settings, cookie
 * and flare references, light queries and per-event command buffers. A call resolves its wrappers,
 * checks arguments where a bad value must not reach the light, then uses the component's own
 * accessors. Most simple property pairs come from two macros. The order of resolving and checking
 * differs between calls and decides which exception a script sees when several arguments are bad.
 * Command buffer changes go through UnshareLightData, while the reads use GetLightData.
 */
#include "Runtime/Rendering/Bindings/LightBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Shaders/Bindings/CommandBufferBindings.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Textures/Texture.h"

#include <vector>

namespace
{
// Checked before the light, as the table of these calls has it.
RenderingCommandBuffer& LightBufferArgument(ScriptingObjectPtr buffer)
{
    // A null result covers whatever GetNativeBuffer cannot resolve; the dereference below relies
    // on the raise not returning.
    RenderingCommandBuffer* native = CommandBufferBindings::GetNativeBuffer(buffer);
    if (native == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *native;
}

// The event picks one of the light's per-event lists: a value outside them is the script's
// mistake, not an index to read past.
void CheckLightEvent(int32_t event)
{
    // The count is an exclusive bound: 0 passes, while -1 and kLightEventCount itself both raise,
    // with the offending value in the message.
    if (event < 0 || event >= kLightEventCount)
        RaiseArgumentException("Invalid light event %d, should be [0,%d)", event, kLightEventCount);
}
} // namespace

namespace LightBindings
{
// Generates a getter and setter pair by pasting the property name after get_ and set_. The cast
// brings the native return type to the one scripts expect. The setter hands the value over
// unchecked, so a property that needs a range check has to be written out by hand.
#define LIGHT_PROPERTY(Type, name, getter, setter)                                                           \
    Type get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                        \
        return static_cast<Type>(ScriptingSelf<Light>(self).getter());                                       \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, Type value)                                                     \
    {                                                                                                        \
        ScriptingSelf<Light>(self).setter(value);                                                            \
    }
// Reads take the field straight from the shadow settings, but writes go through the light's setter
// so that the component handles the change itself.
#define SHADOW_SETTING(Type, name, field, setter)                                                            \
    Type get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                        \
        return ScriptingSelf<Light>(self).GetShadowSettings().field;                                         \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, Type value)                                                     \
    {                                                                                                        \
        ScriptingSelf<Light>(self).setter(value);                                                            \
    }

// The second argument becomes part of the function name, so it must match the get_ and set_ names
// in the registration table at the end.
LIGHT_PROPERTY(int32_t, type, GetType, SetType)
LIGHT_PROPERTY(float, intensity, GetIntensity, SetIntensity)
LIGHT_PROPERTY(float, bounceIntensity, GetBounceIntensity, SetBounceIntensity)
LIGHT_PROPERTY(float, cookieSize, GetCookieSize, SetCookieSize)
LIGHT_PROPERTY(int32_t, bakedIndex, GetBakedIndex, SetBakedIndex)
LIGHT_PROPERTY(int32_t, cullingMask, GetCullingMask, SetCullingMask)
SHADOW_SETTING(int32_t, shadowCustomResolution, m_CustomResolution, SetShadowCustomResolution)
SHADOW_SETTING(float, shadowBias, m_Bias, SetShadowBias)
SHADOW_SETTING(float, shadowNormalBias, m_NormalBias, SetShadowNormalBias)
SHADOW_SETTING(float, shadowNearPlane, m_NearPlane, SetShadowNearPlane)
#undef LIGHT_PROPERTY
#undef SHADOW_SETTING

float get_spotAngle(ScriptingObjectPtr self)
{
    return ScriptingSelf<Light>(self).GetSpotAngle();
}
void set_spotAngle(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Light>(self).SetSpotAngle(value);
}
float get_range(ScriptingObjectPtr self)
{
    return ScriptingSelf<Light>(self).GetRange();
}
void set_range(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Light>(self).SetRange(value);
}

void INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = ScriptingSelf<Light>(self).GetColor();
}
void INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    ScriptingSelf<Light>(self).SetColor(*value);
}

int32_t get_shadows(ScriptingObjectPtr self)
{
    return ScriptingSelf<Light>(self).GetShadows();
}
// One unsigned comparison covers both ends of the range: -1 becomes 4294967295, which is above
// kShadowSoft and raises. Since this precedes resolving self, a bad value on a null light raises
// the argument exception, not the null-reference one.
void set_shadows(ScriptingObjectPtr self, int32_t value)
{
    // Taken as unsigned and checked before the light.
    if (uint32_t(value) > uint32_t(kShadowSoft))
        RaiseArgumentException("Invalid value for shadows");
    ScriptingSelf<Light>(self).SetShadows(value);
}

float get_shadowStrength(ScriptingObjectPtr self)
{
    return ScriptingSelf<Light>(self).GetShadowSettings().m_Strength;
}
void set_shadowStrength(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Light>(self).SetShadowStrength(value);
}

int32_t get_shadowResolution(ScriptingObjectPtr self)
{
    return ScriptingSelf<Light>(self).GetShadowSettings().m_Resolution;
}
void set_shadowResolution(ScriptingObjectPtr self, int32_t value)
{
    // Resolved before the range check, so here a null light wins over a bad value, the reverse of
    // set_shadows.
    Light& light = ScriptingSelf<Light>(self);
    // Accepts -1 to 3 inclusive; this check is signed because -1 is a legal value, unlike in
    // set_shadows and set_renderMode.
    if (value < -1 || value > 3)
        RaiseArgumentException("Invalid value for shadowResolution");
    light.SetShadowResolution(value);
}

// Answers a constant, since no softness is read from the light.
float get_shadowSoftness(ScriptingObjectPtr self)
{
    // The result is dropped; the call remains so that a null self still raises.
    ScriptingSelf<Light>(self);
    return 4.0f;
}
// Ignores the value, so a script that writes 2 still reads 4 afterwards.
void set_shadowSoftness(ScriptingObjectPtr self, float)
{
    ScriptingSelf<Light>(self);
}
float get_shadowSoftnessFade(ScriptingObjectPtr self)
{
    ScriptingSelf<Light>(self);
    return 1.0f;
}
// Ignores the value like set_shadowSoftness; the getter keeps answering 1.
void set_shadowSoftnessFade(ScriptingObjectPtr self, float)
{
    ScriptingSelf<Light>(self);
}

int32_t get_renderMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<Light>(self).GetRenderMode();
}
void set_renderMode(ScriptingObjectPtr self, int32_t value)
{
    Light& light = ScriptingSelf<Light>(self);
    // The same unsigned trick as in set_shadows, but applied after the light has been resolved.
    if (uint32_t(value) > uint32_t(kLightRenderModeNotImportant))
        RaiseArgumentException("Invalid value for renderMode");
    light.SetRenderMode(value);
}

ScriptingObjectPtr get_cookie(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<Light>(self).GetCookie());
}
void set_cookie(ScriptingObjectPtr self, ScriptingObjectPtr cookie)
{
    // The light is resolved first, so a null self raises before the cookie is converted.
    Light& light = ScriptingSelf<Light>(self);
    light.SetCookie(ScriptingObjectToNative<Texture>(cookie));
}

ScriptingObjectPtr get_flare(ScriptingObjectPtr self)
{
    // The flare is handled as a plain Object here, so this code needs no knowledge of the Flare
    // type.
    return ScriptingWrapperFor(static_cast<Object*>(ScriptingSelf<Light>(self).GetFlare()));
}
void set_flare(ScriptingObjectPtr self, ScriptingObjectPtr flare)
{
    Light& light = ScriptingSelf<Light>(self);
    light.SetFlare(PPtr<Object>(ScriptingObjectToNative<Object>(flare)));
}

// Index 0 already counts as baked; the negative values do not.
bool get_isBaked(ScriptingObjectPtr self)
{
    return ScriptingSelf<Light>(self).GetBakedIndex() >= 0;
}
// Derived from the same index test as get_isBaked, so the two getters agree.
bool get_alreadyLightmapped(ScriptingObjectPtr self)
{
    return ScriptingSelf<Light>(self).GetBakedIndex() >= 0;
}
// Stored files carry the index, so true stores -1 and then reads back false.
void set_alreadyLightmapped(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Light>(self).SetBakedIndex(value ? -1 : -2);
}

// Builds a managed array of wrappers for the lights the manager returns for this type and layer,
// in the manager's order.
ScriptingArrayPtr GetLights(int32_t type, int32_t layer)
{
    const LightManager* manager = GetLightManager();
    // Without a manager the list is empty, so scripts get a zero-length array, not null, as long
    // as the class is found.
    const std::vector<Light*> lights = manager != nullptr ? manager->GetLights(type, layer) : std::vector<Light*>();
    ScriptingClassHandle klass = FindEngineClassByName("Light");
    // Elements are references, hence the pointer size. A failed class lookup makes the result
    // null, and the fill below is skipped for a null array.
    ScriptingArrayPtr array = klass != nullptr ? ScriptingArrayNew(klass, sizeof(void*), lights.size()) : nullptr;
    if (array != nullptr)
        for (size_t i = 0; i < lights.size(); ++i)
            ScriptingArraySetRef(array, i, ScriptingWrapperFor(lights[i]));
    return array;
}
void AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    // Buffer, light, event: with all three bad, the script sees the buffer's "GetRef" exception.
    // Keep this order when changing these calls.
    RenderingCommandBuffer& native = LightBufferArgument(buffer);
    Light& light = ScriptingSelf<Light>(self);
    CheckLightEvent(event);
    // The event has been checked by now, as it selects the list. The list receives the buffer's
    // address, so the script's buffer itself is attached, not a copy.
    light.UnshareLightData().commandBuffers.Add(event, &native);
}
void RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    RenderingCommandBuffer& native = LightBufferArgument(buffer);
    Light& light = ScriptingSelf<Light>(self);
    CheckLightEvent(event);
    // Passes the native address that AddCommandBuffer used, so the buffer is identified by its
    // native object and not by its wrapper.
    light.UnshareLightData().commandBuffers.Remove(event, &native);
}
void RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    Light& light = ScriptingSelf<Light>(self);
    CheckLightEvent(event);
    // Empties only the list of this event; the other events keep their buffers.
    light.UnshareLightData().commandBuffers.RemoveAll(event);
}
void RemoveAllCommandBuffers(ScriptingObjectPtr self)
{
    // Takes no event, so there is nothing to check beyond self.
    ScriptingSelf<Light>(self).UnshareLightData().commandBuffers.ClearAll();
}
ScriptingArrayPtr GetCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    Light& light = ScriptingSelf<Light>(self);
    CheckLightEvent(event);
    // Reading goes through GetLightData, as nothing is changed.
    return CommandBufferBindings::BuffersToScriptArray(light.GetLightData().commandBuffers.Get(event));
}
int32_t get_commandBufferCount(ScriptingObjectPtr self)
{
    // A total for the whole light, not for one event, narrowed to the managed int.
    return int32_t(ScriptingSelf<Light>(self).GetLightData().commandBuffers.GetTotalCount());
}
} // namespace LightBindings

// The names listed here are the functions scripts can reach, including those generated by the
// macros. get_isBaked stands alone because the property has no setter.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Light, SCRIPTING_INTERNAL_CALLS_FOR(
               "NimboEngine.Light", LightBindings, get_type, set_type, INTERNAL_get_color, INTERNAL_set_color,
               get_intensity, set_intensity, get_bounceIntensity, set_bounceIntensity, get_shadows,
               set_shadows, get_shadowStrength, set_shadowStrength, get_shadowResolution,
               set_shadowResolution, get_shadowCustomResolution, set_shadowCustomResolution, get_shadowBias,
               set_shadowBias, get_shadowNormalBias, set_shadowNormalBias, get_shadowNearPlane,
               set_shadowNearPlane, get_shadowSoftness, set_shadowSoftness, get_shadowSoftnessFade,
               set_shadowSoftnessFade, get_range, set_range, get_spotAngle, set_spotAngle, get_cookieSize,
               set_cookieSize, get_cookie, set_cookie, get_flare, set_flare, get_renderMode, set_renderMode,
               get_bakedIndex, set_bakedIndex, get_isBaked, get_alreadyLightmapped, set_alreadyLightmapped,
               get_cullingMask, set_cullingMask, GetLights, AddCommandBuffer, RemoveCommandBuffer,
               RemoveCommandBuffers, RemoveAllCommandBuffers, GetCommandBuffers, get_commandBufferCount))
