/*
 * Connects script calls on a light probe proxy volume to the native component. A call arrives with
 * the managed object, SelfProxyVolume turns it into a native reference or raises a null reference
 * exception, and one native getter, setter or request then does the work. Bounds and vectors
 * travel through pointers, while plain numbers pass by value through accessor pairs stamped out by
 * a macro. The table at the end lists the functions for registration, so a new binding needs both
 * a body and an entry there.
 */
#include "Runtime/ScriptingAPI/LightProbeProxyVolumeBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"

namespace
{
// Gives the instance functions a reference they can use without a null test of their own. The
// raise must not return, because the last line dereferences the pointer.
LightProbeProxyVolume& SelfProxyVolume(ScriptingObjectPtr self)
{
    LightProbeProxyVolume* volume = ScriptingObjectToNative<LightProbeProxyVolume>(self);
    if (volume == nullptr)
        RaiseNullReferenceException();
    return *volume;
}
} // namespace

namespace LightProbeProxyVolumeBindings
{
// Takes no managed object, so a script can ask before it has a volume and no null reference can be
// raised for it.
bool get_isFeatureSupported()
{
    return LightProbeProxyVolume::IsFeatureSupported();
}
void INTERNAL_get_boundsGlobal(ScriptingObjectPtr self, AABB* value)
{
    *value = SelfProxyVolume(self).GetWorldBounds();
}
void INTERNAL_get_sizeCustom(ScriptingObjectPtr self, Vector3f* value)
{
    *value = SelfProxyVolume(self).GetBoundingBoxSize();
}
void INTERNAL_set_sizeCustom(ScriptingObjectPtr self, const Vector3f* value)
{
    SelfProxyVolume(self).SetBoundingBoxSize(*value);
}
void INTERNAL_get_originCustom(ScriptingObjectPtr self, Vector3f* value)
{
    *value = SelfProxyVolume(self).GetBoundingBoxOrigin();
}
void INTERNAL_set_originCustom(ScriptingObjectPtr self, const Vector3f* value)
{
    SelfProxyVolume(self).SetBoundingBoxOrigin(*value);
}

// Makes one getter and setter pair. Type is what the script side passes and Stored is what the
// native setter is given, with a static_cast at each crossing: a grid resolution of 32 enters as
// int32_t, is handed on as uint32_t 32, and is cast back when read.
#define PROXY_VOLUME_PROPERTY(Type, Stored, name, getter, setter)                                             \
    Type get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                        \
        return static_cast<Type>(SelfProxyVolume(self).getter());                                            \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, Type value)                                                     \
    {                                                                                                        \
        SelfProxyVolume(self).setter(static_cast<Stored>(value));                                            \
    }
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
    SelfProxyVolume(self).RequestUpdate();
}
} // namespace LightProbeProxyVolumeBindings

#define PROXY_VOLUME_CALL(function)                                                                         \
    SCRIPTING_INTERNAL_CALL("NimboEngine.LightProbeProxyVolume", LightProbeProxyVolumeBindings, function)
// Pastes the same name the property macro took, so boundingBoxMode lists get_boundingBoxMode and
// set_boundingBoxMode. The two uses of a name must stay in step, or the table refers to functions
// that do not exist.
#define PROXY_VOLUME_PROPERTY_CALLS(name) PROXY_VOLUME_CALL(get_##name), PROXY_VOLUME_CALL(set_##name)

DEFINE_SCRIPTING_INTERNAL_CALLS(LightProbeProxyVolume,
    PROXY_VOLUME_CALL(get_isFeatureSupported), PROXY_VOLUME_CALL(INTERNAL_get_boundsGlobal),
    PROXY_VOLUME_CALL(INTERNAL_get_sizeCustom), PROXY_VOLUME_CALL(INTERNAL_set_sizeCustom),
    PROXY_VOLUME_CALL(INTERNAL_get_originCustom), PROXY_VOLUME_CALL(INTERNAL_set_originCustom),
    PROXY_VOLUME_PROPERTY_CALLS(boundingBoxMode), PROXY_VOLUME_PROPERTY_CALLS(resolutionMode),
    PROXY_VOLUME_PROPERTY_CALLS(probePositionMode), PROXY_VOLUME_PROPERTY_CALLS(refreshMode),
    PROXY_VOLUME_PROPERTY_CALLS(probeDensity), PROXY_VOLUME_PROPERTY_CALLS(gridResolutionX),
    PROXY_VOLUME_PROPERTY_CALLS(gridResolutionY), PROXY_VOLUME_PROPERTY_CALLS(gridResolutionZ),
    PROXY_VOLUME_CALL(Update))

#undef PROXY_VOLUME_CALL
#undef PROXY_VOLUME_PROPERTY_CALLS
