/*
 * Forwards the script calls of a light probe proxy volume to its native component. Apart from the
 * feature query, a call resolves self through ScriptingSelf and then uses one native getter or
 * setter; bounds and vectors cross through pointers, plain numbers by value. One macro writes the
 * number and mode pairs, and the table at the end ties the functions to the managed class. Nothing
 * is cached here, so the component holds all the state.
 */
#include "Runtime/Rendering/Bindings/LightProbeProxyVolumeBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"

namespace LightProbeProxyVolumeBindings
{
// Takes no self, so a script can ask before it has any volume.
bool get_isFeatureSupported()
{
    return LightProbeProxyVolume::IsFeatureSupported();
}
// The result goes into memory the caller provides, which must be valid because it is not checked
// for null. If resolving self raises, nothing has been written to it.
void INTERNAL_get_boundsGlobal(ScriptingObjectPtr self, AABB* value)
{
    *value = ScriptingSelf<LightProbeProxyVolume>(self).GetWorldBounds();
}
void INTERNAL_get_sizeCustom(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<LightProbeProxyVolume>(self).GetBoundingBoxSize();
}
// Reads the vector through the caller's pointer, which must not be null; only self is checked.
void INTERNAL_set_sizeCustom(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<LightProbeProxyVolume>(self).SetBoundingBoxSize(*value);
}
void INTERNAL_get_originCustom(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<LightProbeProxyVolume>(self).GetBoundingBoxOrigin();
}
void INTERNAL_set_originCustom(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<LightProbeProxyVolume>(self).SetBoundingBoxOrigin(*value);
}

// Type is what the script sees and Stored is what the native setter is given. The casts in both
// directions let one body serve properties whose native type differs from the managed one.
#define PROXY_VOLUME_PROPERTY(Type, Stored, name, getter, setter)                                            \
    Type get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                        \
        return static_cast<Type>(ScriptingSelf<LightProbeProxyVolume>(self).getter());                       \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, Type value)                                                     \
    {                                                                                                        \
        ScriptingSelf<LightProbeProxyVolume>(self).setter(static_cast<Stored>(value));                       \
    }
// The modes pass as int32_t on both sides. The grid resolutions are unsigned natively, which is
// why their second argument differs: a script's 32 is cast to uint32_t for the setter and back to
// int32_t by the getter.
PROXY_VOLUME_PROPERTY(int32_t, int32_t, boundingBoxMode, GetBoundingBoxMode, SetBoundingBoxMode)
PROXY_VOLUME_PROPERTY(int32_t, int32_t, resolutionMode, GetResolutionMode, SetResolutionMode)
PROXY_VOLUME_PROPERTY(int32_t, int32_t, probePositionMode, GetProbePositionMode, SetProbePositionMode)
PROXY_VOLUME_PROPERTY(int32_t, int32_t, refreshMode, GetRefreshMode, SetRefreshMode)
PROXY_VOLUME_PROPERTY(float, float, probeDensity, GetProbeDensity, SetProbeDensity)
PROXY_VOLUME_PROPERTY(int32_t, uint32_t, gridResolutionX, GetResolutionX, SetResolutionX)
PROXY_VOLUME_PROPERTY(int32_t, uint32_t, gridResolutionY, GetResolutionY, SetResolutionY)
PROXY_VOLUME_PROPERTY(int32_t, uint32_t, gridResolutionZ, GetResolutionZ, SetResolutionZ)
#undef PROXY_VOLUME_PROPERTY

void Update(ScriptingObjectPtr self)
{
    // Only hands the request on. With no return value, the script learns nothing here about
    // whether or when a refresh took place.
    ScriptingSelf<LightProbeProxyVolume>(self).RequestUpdate();
}
} // namespace LightProbeProxyVolumeBindings

// The get_ and set_ names listed here include those the macro pastes together, so renaming a
// property means changing the macro line, this list and the header together.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    LightProbeProxyVolume,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.LightProbeProxyVolume", LightProbeProxyVolumeBindings, get_isFeatureSupported,
        INTERNAL_get_boundsGlobal, INTERNAL_get_sizeCustom, INTERNAL_set_sizeCustom,
        INTERNAL_get_originCustom, INTERNAL_set_originCustom, get_boundingBoxMode, set_boundingBoxMode,
        get_resolutionMode, set_resolutionMode, get_probePositionMode, set_probePositionMode, get_refreshMode,
        set_refreshMode, get_probeDensity, set_probeDensity, get_gridResolutionX, set_gridResolutionX,
        get_gridResolutionY, set_gridResolutionY, get_gridResolutionZ, set_gridResolutionZ, Update))
