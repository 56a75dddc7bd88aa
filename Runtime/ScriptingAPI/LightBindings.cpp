/*
 * Forwards the managed Light calls to the native light. Simple properties are generated by two
 * macros; the rest are written out because they validate, convert or ignore their value. Helpers
 * resolve the light and the command buffer and raise on failure, so the code after them works with
 * references. Command buffer changes go through UnshareLightData and reads through GetLightData.
 * The table at the end lists the calls and relies on the get_ and set_ naming.
 */
#include "Runtime/ScriptingAPI/LightBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/ScriptingAPI/CommandBufferBindings.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Textures/Texture.h"

#include <vector>

namespace
{
// The raise does not return, so the reference is valid in every caller. Some callers use it for
// this check alone.
Light& SelfLight(ScriptingObjectPtr self)
{
    Light* light = ScriptingObjectToNative<Light>(self);
    if (light == nullptr)
        RaiseNullReferenceException();
    return *light;
}

// Checked before the light, as the table of these calls has it.
RenderingCommandBuffer& LightBufferArgument(ScriptingObjectPtr buffer)
{
    // A null buffer and one whose native side is gone both end up here as null.
    RenderingCommandBuffer* native = CommandBufferBindings::GetNativeBuffer(buffer);
    if (native == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *native;
}

// The event picks one of the light's per-event lists: a value outside them is the script's
// mistake, not an index to read past.
void CheckLightEvent(int32_t event)
{
    // The upper end is exclusive: kLightEventCount itself is refused. Callers must run this before
    // touching the per-event lists.
    if (event < 0 || event >= kLightEventCount)
        RaiseArgumentException("Invalid light event %d, should be [0,%d)", event, kLightEventCount);
}
} // namespace

namespace LightBindings
{
// Generates a getter and setter pair. The cast lets a getter with an enum result be returned as a
// plain integer; the setter passes the value on with no check at this level.
#define LIGHT_PROPERTY(Type, name, getter, setter)                                                           \
    Type get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                        \
        return static_cast<Type>(SelfLight(self).getter());                                                  \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, Type value)                                                     \
    {                                                                                                        \
        SelfLight(self).setter(value);                                                                       \
    }
// Reading takes the field straight from the shadow settings, while writing goes through the
// light's own setter.
#define SHADOW_SETTING(Type, name, field, setter)                                                            \
    Type get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                        \
        return SelfLight(self).GetShadowSettings().field;                                                    \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, Type value)                                                     \
    {                                                                                                        \
        SelfLight(self).setter(value);                                                                       \
    }

// Each line defines two functions, get_ and set_ plus the name, so searching for a full name such
// as get_intensity finds no definition. The names must match those in the table below.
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
    return SelfLight(self).GetSpotAngle();
}
void set_spotAngle(ScriptingObjectPtr self, float value)
{
    SelfLight(self).SetSpotAngle(value);
}
float get_range(ScriptingObjectPtr self)
{
    return SelfLight(self).GetRange();
}
void set_range(ScriptingObjectPtr self, float value)
{
    SelfLight(self).SetRange(value);
}

void INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = SelfLight(self).GetColor();
}
// The colour is read through the pointer during the call; the pointer itself is not kept here.
void INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    SelfLight(self).SetColor(*value);
}

int32_t get_shadows(ScriptingObjectPtr self)
{
    return SelfLight(self).GetShadows();
}
void set_shadows(ScriptingObjectPtr self, int32_t value)
{
    // Taken as unsigned and checked before the light.
    if (uint32_t(value) > uint32_t(kShadowSoft))
        RaiseArgumentException("Invalid value for shadows");
    // Only 0 to kShadowSoft gets this far: the cast turned -1 into 4294967295, which fails the
    // test above.
    SelfLight(self).SetShadows(value);
}

float get_shadowStrength(ScriptingObjectPtr self)
{
    return SelfLight(self).GetShadowSettings().m_Strength;
}
void set_shadowStrength(ScriptingObjectPtr self, float value)
{
    SelfLight(self).SetShadowStrength(value);
}

int32_t get_shadowResolution(ScriptingObjectPtr self)
{
    return SelfLight(self).GetShadowSettings().m_Resolution;
}
void set_shadowResolution(ScriptingObjectPtr self, int32_t value)
{
    // The light is resolved before the value is checked, the reverse of set_shadows, so a null
    // light with a bad value raises the null reference.
    Light& light = SelfLight(self);
    // Compared as signed, because -1 is a valid value here; the accepted range is -1 to 3.
    if (value < -1 || value > 3)
        RaiseArgumentException("Invalid value for shadowResolution");
    light.SetShadowResolution(value);
}

float get_shadowSoftness(ScriptingObjectPtr self)
{
    // Called only for its null check; the result is a constant.
    SelfLight(self);
    return 4.0f;
}
// Checks the light and ignores the value: after setting 7, the getter still gives 4.
void set_shadowSoftness(ScriptingObjectPtr self, float)
{
    SelfLight(self);
}
float get_shadowSoftnessFade(ScriptingObjectPtr self)
{
    // As with the softness, the light is checked but holds no such value.
    SelfLight(self);
    return 1.0f;
}
// The value is ignored here too, so the fade always reads 1.
void set_shadowSoftnessFade(ScriptingObjectPtr self, float)
{
    SelfLight(self);
}

int32_t get_renderMode(ScriptingObjectPtr self)
{
    return SelfLight(self).GetRenderMode();
}
void set_renderMode(ScriptingObjectPtr self, int32_t value)
{
    Light& light = SelfLight(self);
    // The unsigned comparison refuses negative values and those above kLightRenderModeNotImportant
    // in one test.
    if (uint32_t(value) > uint32_t(kLightRenderModeNotImportant))
        RaiseArgumentException("Invalid value for renderMode");
    light.SetRenderMode(value);
}

ScriptingObjectPtr get_cookie(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(SelfLight(self).GetCookie());
}
void set_cookie(ScriptingObjectPtr self, ScriptingObjectPtr cookie)
{
    // Resolved first, so a missing light raises before the cookie is looked at.
    Light& light = SelfLight(self);
    light.SetCookie(ScriptingObjectToNative<Texture>(cookie));
}

ScriptingObjectPtr get_flare(ScriptingObjectPtr self)
{
    // The flare is handled as a plain Object, so the wrapper lookup needs the cast.
    return ScriptingWrapperFor(static_cast<Object*>(SelfLight(self).GetFlare()));
}
void set_flare(ScriptingObjectPtr self, ScriptingObjectPtr flare)
{
    Light& light = SelfLight(self);
    // Converts to Object only, so the kind of object is not checked at this point.
    light.SetFlare(PPtr<Object>(ScriptingObjectToNative<Object>(flare)));
}

bool get_isBaked(ScriptingObjectPtr self)
{
    // Negative indices mean not baked: 0 gives true, -1 and -2 give false.
    return SelfLight(self).GetBakedIndex() >= 0;
}
bool get_alreadyLightmapped(ScriptingObjectPtr self)
{
    return SelfLight(self).GetBakedIndex() >= 0;
}
// Stored files carry the index, so true stores -1 and then reads back false.
void set_alreadyLightmapped(ScriptingObjectPtr self, bool value)
{
    // Both values are negative, so get_isBaked is false after either call; only get_bakedIndex
    // tells them apart.
    SelfLight(self).SetBakedIndex(value ? -1 : -2);
}

ScriptingArrayPtr GetLights(int32_t type, int32_t layer)
{
    const LightManager* manager = GetLightManager();
    // The list is held by value, and without a manager it is empty, which gives a zero-length
    // array rather than null.
    const std::vector<Light*> lights = manager != nullptr ? manager->GetLights(type, layer) : std::vector<Light*>();
    ScriptingClassHandle klass = FindEngineClassByName("Light");
    // Null comes back only when the Light class is not found or the array cannot be allocated.
    ScriptingArrayPtr array = klass != nullptr ? ScriptingArrayNew(klass, sizeof(void*), lights.size()) : nullptr;
    if (array != nullptr)
        for (size_t i = 0; i < lights.size(); ++i)
            ScriptingArraySetRef(array, i, ScriptingWrapperFor(lights[i]));
    return array;
}
// The checks run in the order buffer, light, event, and all of them come before UnshareLightData,
// so a call that raises leaves the light's data as it was.
void AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    RenderingCommandBuffer& native = LightBufferArgument(buffer);
    Light& light = SelfLight(self);
    CheckLightEvent(event);
    // Unsharing first keeps the change to this light when its data is shared with another holder.
    // The list receives the address of the native buffer, not a copy.
    light.UnshareLightData().commandBuffers.Add(event, &native);
}
void RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    // Same order of checks as AddCommandBuffer, so both raise the same error for the same bad
    // arguments.
    RenderingCommandBuffer& native = LightBufferArgument(buffer);
    Light& light = SelfLight(self);
    CheckLightEvent(event);
    light.UnshareLightData().commandBuffers.Remove(event, &native);
}
void RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    Light& light = SelfLight(self);
    CheckLightEvent(event);
    // Clears the list of this one event; the other events keep their buffers.
    light.UnshareLightData().commandBuffers.RemoveAll(event);
}
void RemoveAllCommandBuffers(ScriptingObjectPtr self)
{
    // No event is involved, so the light is the only thing to check.
    SelfLight(self).UnshareLightData().commandBuffers.ClearAll();
}
ScriptingArrayPtr GetCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    Light& light = SelfLight(self);
    CheckLightEvent(event);
    // Only reads, so the data is not unshared.
    return CommandBufferBindings::BuffersToScriptArray(light.GetLightData().commandBuffers.Get(event));
}
int32_t get_commandBufferCount(ScriptingObjectPtr self)
{
    // The total over the events, not the count of a single one.
    return int32_t(SelfLight(self).GetLightData().commandBuffers.GetTotalCount());
}
} // namespace LightBindings

#define LIGHT_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.Light", LightBindings, function)
// Expands to two entries, so it fits only names with both a getter and a setter. A read-only one
// such as isBaked takes LIGHT_CALL.
#define LIGHT_PROPERTY_CALLS(name) LIGHT_CALL(get_##name), LIGHT_CALL(set_##name)

// A function missing from this list is not registered, even though it compiles.
DEFINE_SCRIPTING_INTERNAL_CALLS(Light,
    LIGHT_PROPERTY_CALLS(type), LIGHT_CALL(INTERNAL_get_color), LIGHT_CALL(INTERNAL_set_color),
    LIGHT_PROPERTY_CALLS(intensity), LIGHT_PROPERTY_CALLS(bounceIntensity), LIGHT_PROPERTY_CALLS(shadows),
    LIGHT_PROPERTY_CALLS(shadowStrength), LIGHT_PROPERTY_CALLS(shadowResolution),
    LIGHT_PROPERTY_CALLS(shadowCustomResolution), LIGHT_PROPERTY_CALLS(shadowBias),
    LIGHT_PROPERTY_CALLS(shadowNormalBias), LIGHT_PROPERTY_CALLS(shadowNearPlane),
    LIGHT_PROPERTY_CALLS(shadowSoftness), LIGHT_PROPERTY_CALLS(shadowSoftnessFade), LIGHT_PROPERTY_CALLS(range),
    LIGHT_PROPERTY_CALLS(spotAngle), LIGHT_PROPERTY_CALLS(cookieSize), LIGHT_PROPERTY_CALLS(cookie),
    LIGHT_PROPERTY_CALLS(flare), LIGHT_PROPERTY_CALLS(renderMode), LIGHT_PROPERTY_CALLS(bakedIndex),
    LIGHT_CALL(get_isBaked), LIGHT_PROPERTY_CALLS(alreadyLightmapped), LIGHT_PROPERTY_CALLS(cullingMask),
    LIGHT_CALL(GetLights), LIGHT_CALL(AddCommandBuffer), LIGHT_CALL(RemoveCommandBuffer),
    LIGHT_CALL(RemoveCommandBuffers), LIGHT_CALL(RemoveAllCommandBuffers), LIGHT_CALL(GetCommandBuffers),
    LIGHT_CALL(get_commandBufferCount))

#undef LIGHT_CALL
#undef LIGHT_PROPERTY_CALLS
