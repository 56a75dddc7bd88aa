/*
 * Exposes the reflection probe to scripts by resolving the managed self and forwarding to the
 * native component, with no state held here. Plain settings come from a macro that converts
 * between the script's type and the native one, vectors and colours pass by pointer, and textures
 * pass through wrapper conversion. A render request returns an id that the script later hands to
 * IsFinishedRendering. The cubemap blend and the resolution limits need no probe at all.
 */
#include "Runtime/Rendering/Bindings/ReflectionProbeBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/CubemapFilters.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace ReflectionProbeBindings
{
// Type is what the script sees and NativeType what the native setter receives, so the setter casts
// before calling and the getter casts back. For cullingMask, -1 goes in as 0xFFFFFFFF and is read
// back as -1. A narrower NativeType drops the upper bits silently, before the probe can check the
// value.
#define PROBE_PROPERTY(Type, NativeType, name, getter, setter)                                               \
    Type get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                        \
        return static_cast<Type>(ScriptingSelf<ReflectionProbe>(self).getter());                             \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, Type value)                                                     \
    {                                                                                                        \
        ScriptingSelf<ReflectionProbe>(self).setter(static_cast<NativeType>(value));                         \
    }
// Enumerated settings are plain integers here and are not checked: a mode of 7 is passed on and
// can be read back as 7.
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
    *value = ScriptingSelf<ReflectionProbe>(self).GetBoxSize();
}
void INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    // The components keep their signs: a width of -4 is read back as -4, although the bounds
    // computed from it have a positive extent.
    ScriptingSelf<ReflectionProbe>(self).SetBoxSize(*value);
}
void INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<ReflectionProbe>(self).GetBoxOffset();
}
void INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    // The centre is an offset from the probe's position, not a world position; get_bounds answers
    // the two combined.
    ScriptingSelf<ReflectionProbe>(self).SetBoxOffset(*value);
}
void INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = ScriptingSelf<ReflectionProbe>(self).GetBackgroundColor();
}
void INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    ScriptingSelf<ReflectionProbe>(self).SetBackgroundColor(*value);
}
// Has no setter because the box is derived. A probe at (1, 0, 0) with offset (0, 1, 0) and width
// -4 gives a centre of (1, 1, 0) and an x extent of 2.
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = ScriptingSelf<ReflectionProbe>(self).GetBounds();
}

ScriptingObjectPtr get_bakedTexture(ScriptingObjectPtr self)
{
    // Answers the baked slot itself, whereas get_texture answers what the current mode shows.
    return ScriptingWrapperFor(static_cast<Texture*>(ScriptingSelf<ReflectionProbe>(self).GetBakedTexture()));
}
void set_bakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // Self is resolved in a statement of its own, so a null self raises before the texture
    // argument is converted.
    ReflectionProbe& probe = ScriptingSelf<ReflectionProbe>(self);
    probe.SetBakedTexture(ScriptingObjectToNative<Texture>(texture));
}
ScriptingObjectPtr get_customBakedTexture(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(
        static_cast<Texture*>(ScriptingSelf<ReflectionProbe>(self).GetCustomBakedTexture()));
}
void set_customBakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // Same order as for the baked texture. The custom texture is a separate slot, so setting one
    // does not replace the other.
    ReflectionProbe& probe = ScriptingSelf<ReflectionProbe>(self);
    probe.SetCustomBakedTexture(ScriptingObjectToNative<Texture>(texture));
}
ScriptingObjectPtr get_texture(ScriptingObjectPtr self)
{
    // The answer depends on the mode: a custom probe with no custom texture answers null even when
    // a baked texture is set, and so does an unknown mode.
    return ScriptingWrapperFor(ScriptingSelf<ReflectionProbe>(self).GetTextureObject());
}

int32_t RenderProbe(ScriptingObjectPtr self, ScriptingObjectPtr targetTexture)
{
    ReflectionProbe& probe = ScriptingSelf<ReflectionProbe>(self);
    // The time-slicing mode is read at the moment of the request. A null target is allowed and
    // passed on as null. If a render is already pending, the id returned is the last one, not a
    // new one.
    return probe.ScheduleRender(probe.GetTimeSlicingMode(), ScriptingObjectToNative<RenderTexture>(targetTexture));
}
bool IsFinishedRendering(ScriptingObjectPtr self, int32_t renderID)
{
    // Expects an id that RenderProbe returned for the same probe; it answers false while that
    // render is still pending.
    return ScriptingSelf<ReflectionProbe>(self).IsFinishedRendering(renderID);
}
// A static call: src is an ordinary argument and not a self, so a null texture raises nothing and
// the blend reports false.
bool BlendCubemap(ScriptingObjectPtr src, ScriptingObjectPtr dst, float blend, ScriptingObjectPtr target)
{
    // The leading :: names the global filter function rather than this binding of the same name.
    return ::BlendCubemap(ScriptingObjectToNative<Texture>(src), ScriptingObjectToNative<Texture>(dst), blend,
                          ScriptingObjectToNative<RenderTexture>(target));
}
// Takes no self, since the limit is a constant of the class and is the same for every probe.
int32_t get_minBakedCubemapResolution()
{
    return ReflectionProbe::kMinBakedCubemapResolution;
}
int32_t get_maxBakedCubemapResolution()
{
    return ReflectionProbe::kMaxBakedCubemapResolution;
}
} // namespace ReflectionProbeBindings

// Lists both the handwritten functions and those the macro generated, the latter by their expanded
// names. Adding a property above does not add it here.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    ReflectionProbe,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.ReflectionProbe", ReflectionProbeBindings, get_type, set_type, get_hdr, set_hdr,
        INTERNAL_get_size, INTERNAL_set_size, INTERNAL_get_center, INTERNAL_set_center, get_nearClipPlane,
        set_nearClipPlane, get_farClipPlane, set_farClipPlane, get_shadowDistance, set_shadowDistance,
        get_resolution, set_resolution, get_cullingMask, set_cullingMask, get_clearFlags, set_clearFlags,
        INTERNAL_get_backgroundColor, INTERNAL_set_backgroundColor, get_intensity, set_intensity,
        get_blendDistance, set_blendDistance, get_boxProjection, set_boxProjection, INTERNAL_get_bounds,
        get_mode, set_mode, get_importance, set_importance, get_refreshMode, set_refreshMode,
        get_timeSlicingMode, set_timeSlicingMode, get_bakedTexture, set_bakedTexture, get_customBakedTexture,
        set_customBakedTexture, get_texture, RenderProbe, IsFinishedRendering, BlendCubemap,
        get_minBakedCubemapResolution, get_maxBakedCubemapResolution))
