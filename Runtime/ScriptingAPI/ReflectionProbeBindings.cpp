/*
 * Exposes the native ReflectionProbe to scripts: its settings, its textures, and the calls that
 * render it and ask whether a render is done. Instance calls resolve self through
 * SelfReflectionProbe and then forward to one native method, so this code keeps no state of its
 * own. Numbers and flags come from a macro, structs travel through pointers, and textures are
 * converted between managed wrappers and native objects. BlendCubemap and the two resolution
 * limits take no probe. The table at the end registers the functions by name.
 */
#include "Runtime/ScriptingAPI/ReflectionProbeBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/CubemapFilters.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Gives the other functions a reference they need not check. The raise must not return, since the
// pointer is dereferenced right after it.
ReflectionProbe& SelfReflectionProbe(ScriptingObjectPtr self)
{
    ReflectionProbe* probe = ScriptingObjectToNative<ReflectionProbe>(self);
    if (probe == nullptr)
        RaiseNullReferenceException();
    return *probe;
}
} // namespace

namespace ReflectionProbeBindings
{
// Type is what the script sees and NativeType what the setter receives. The cast happens before
// the native call, so a cullingMask of -1 arrives as 0xFFFFFFFF, and an importance of 40000
// arrives as -25536 after narrowing to 16 bits. The getter casts back to Type.
#define PROBE_PROPERTY(Type, NativeType, name, getter, setter)                                               \
    Type get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                        \
        return static_cast<Type>(SelfReflectionProbe(self).getter());                                        \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, Type value)                                                     \
    {                                                                                                        \
        SelfReflectionProbe(self).setter(static_cast<NativeType>(value));                                    \
    }
PROBE_PROPERTY(int32_t, int, type, GetType, SetType)
PROBE_PROPERTY(bool, bool, hdr, GetHDR, SetHDR)
PROBE_PROPERTY(float, float, nearClipPlane, GetNearClip, SetNearClip)
PROBE_PROPERTY(float, float, farClipPlane, GetFarClip, SetFarClip)
PROBE_PROPERTY(float, float, shadowDistance, GetShadowDistance, SetShadowDistance)
PROBE_PROPERTY(int32_t, int, resolution, GetResolution, SetResolution)
PROBE_PROPERTY(int32_t, uint32_t, cullingMask, GetCullingMask, SetCullingMask)
PROBE_PROPERTY(int32_t, uint32_t, clearFlags, GetClearFlags, SetClearFlags)
PROBE_PROPERTY(float, float, intensity, GetIntensityMultiplier, SetIntensityMultiplier)
PROBE_PROPERTY(float, float, blendDistance, GetBlendDistance, SetBlendDistance)
PROBE_PROPERTY(bool, bool, boxProjection, GetBoxProjection, SetBoxProjection)
PROBE_PROPERTY(int32_t, int, mode, GetMode, SetMode)
// The importance is 16-bit: the value is narrowed before the sign check, as the stored field is.
PROBE_PROPERTY(int32_t, int16_t, importance, GetImportance, SetImportance)
PROBE_PROPERTY(int32_t, int, refreshMode, GetRefreshMode, SetRefreshMode)
PROBE_PROPERTY(int32_t, int, timeSlicingMode, GetTimeSlicingMode, SetTimeSlicingMode)
#undef PROBE_PROPERTY

void INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value)
{
    *value = SelfReflectionProbe(self).GetBoxSize();
}
// The vector comes by address and is read without a check, so the caller must pass a valid one.
// The same holds for the other struct accessors.
void INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    SelfReflectionProbe(self).SetBoxSize(*value);
}
void INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = SelfReflectionProbe(self).GetBoxOffset();
}
void INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    SelfReflectionProbe(self).SetBoxOffset(*value);
}
void INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = SelfReflectionProbe(self).GetBackgroundColor();
}
void INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    SelfReflectionProbe(self).SetBackgroundColor(*value);
}
// Has no setter beside it, so the table lists it singly instead of as a pair.
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = SelfReflectionProbe(self).GetBounds();
}

ScriptingObjectPtr get_bakedTexture(ScriptingObjectPtr self)
{
    // The cast hands ScriptingWrapperFor a Texture pointer, whatever the getter's own return type.
    return ScriptingWrapperFor(static_cast<Texture*>(SelfReflectionProbe(self).GetBakedTexture()));
}
void set_bakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // Resolving the probe in its own statement makes a null self raise before the texture is
    // looked up.
    ReflectionProbe& probe = SelfReflectionProbe(self);
    // Any Texture is accepted at this point; the value is not narrowed to a cubemap here. A null
    // lookup result is passed on as it is.
    probe.SetBakedTexture(ScriptingObjectToNative<Texture>(texture));
}
ScriptingObjectPtr get_customBakedTexture(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(static_cast<Texture*>(SelfReflectionProbe(self).GetCustomBakedTexture()));
}
void set_customBakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    ReflectionProbe& probe = SelfReflectionProbe(self);
    probe.SetCustomBakedTexture(ScriptingObjectToNative<Texture>(texture));
}
ScriptingObjectPtr get_texture(ScriptingObjectPtr self)
{
    // Needs no cast to Texture, unlike the two baked getters, and has no setter.
    return ScriptingWrapperFor(SelfReflectionProbe(self).GetTextureObject());
}

int32_t RenderProbe(ScriptingObjectPtr self, ScriptingObjectPtr targetTexture)
{
    ReflectionProbe& probe = SelfReflectionProbe(self);
    // The slicing mode is read from the probe at the moment of the call, so a script has to set
    // timeSlicingMode before RenderProbe for it to count. The target is not checked for null here,
    // and ScheduleRender's number goes back to the script unchanged.
    return probe.ScheduleRender(probe.GetTimeSlicingMode(), ScriptingObjectToNative<RenderTexture>(targetTexture));
}
bool IsFinishedRendering(ScriptingObjectPtr self, int32_t renderID)
{
    // The renderID is not examined here; the probe alone decides what an unknown number answers.
    return SelfReflectionProbe(self).IsFinishedRendering(renderID);
}
bool BlendCubemap(ScriptingObjectPtr src, ScriptingObjectPtr dst, float blend, ScriptingObjectPtr target)
{
    // The leading :: names the global function rather than this binding of the same name. There is
    // no self, so nothing raises here: the lookup results and the blend factor are forwarded
    // unchecked, and the native bool is the script's answer.
    return ::BlendCubemap(ScriptingObjectToNative<Texture>(src), ScriptingObjectToNative<Texture>(dst), blend,
                          ScriptingObjectToNative<RenderTexture>(target));
}
int32_t get_minBakedCubemapResolution()
{
    // A class constant, so it can be asked without a probe and never varies between probes.
    return ReflectionProbe::kMinBakedCubemapResolution;
}
int32_t get_maxBakedCubemapResolution()
{
    return ReflectionProbe::kMaxBakedCubemapResolution;
}
} // namespace ReflectionProbeBindings

#define PROBE_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.ReflectionProbe", ReflectionProbeBindings, function)
// Yields two comma-separated entries and so fits only names that have both accessors. Hand-written
// pairs such as bakedTexture qualify because they follow the same get_ and set_ naming.
#define PROBE_PROPERTY_CALLS(name) PROBE_CALL(get_##name), PROBE_CALL(set_##name)

// A function defined above is listed here under its exact name, so renaming one means changing its
// entry too.
DEFINE_SCRIPTING_INTERNAL_CALLS(ReflectionProbe,
    PROBE_PROPERTY_CALLS(type), PROBE_PROPERTY_CALLS(hdr), PROBE_CALL(INTERNAL_get_size),
    PROBE_CALL(INTERNAL_set_size), PROBE_CALL(INTERNAL_get_center), PROBE_CALL(INTERNAL_set_center),
    PROBE_PROPERTY_CALLS(nearClipPlane), PROBE_PROPERTY_CALLS(farClipPlane), PROBE_PROPERTY_CALLS(shadowDistance),
    PROBE_PROPERTY_CALLS(resolution), PROBE_PROPERTY_CALLS(cullingMask), PROBE_PROPERTY_CALLS(clearFlags),
    PROBE_CALL(INTERNAL_get_backgroundColor), PROBE_CALL(INTERNAL_set_backgroundColor),
    PROBE_PROPERTY_CALLS(intensity), PROBE_PROPERTY_CALLS(blendDistance), PROBE_PROPERTY_CALLS(boxProjection),
    PROBE_CALL(INTERNAL_get_bounds), PROBE_PROPERTY_CALLS(mode), PROBE_PROPERTY_CALLS(importance),
    PROBE_PROPERTY_CALLS(refreshMode), PROBE_PROPERTY_CALLS(timeSlicingMode), PROBE_PROPERTY_CALLS(bakedTexture),
    PROBE_PROPERTY_CALLS(customBakedTexture), PROBE_CALL(get_texture), PROBE_CALL(RenderProbe),
    PROBE_CALL(IsFinishedRendering), PROBE_CALL(BlendCubemap), PROBE_CALL(get_minBakedCubemapResolution),
    PROBE_CALL(get_maxBakedCubemapResolution))

#undef PROBE_CALL
#undef PROBE_PROPERTY_CALLS
