/*
 * Connects the scripts' quality calls to the QualitySettings manager and the current graphics
 * device. Field getters read the current level through FromCurrentLevel, while setters go through
 * ToQualitySettings to the manager, never straight into the level, so its clamps and follow-ups
 * apply. A macro generates most of the getter and setter pairs, and the table at the end registers
 * them under their managed names. No state is kept here: manager and device are looked up on each
 * call, and a missing one gives a default answer or a set without effect.
 */
#include "Runtime/ScriptingAPI/Managers/QualitySettingsBindings.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/ScriptingAPI/Managers/LightQualityBindings.h"
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"

#include <algorithm>

namespace
{
// The manager while it holds a level to act on.
QualitySettings* QualityWithLevels()
{
    QualitySettings* quality = GetQualitySettings();
    // An empty list is treated like a missing manager, because GetCurrent needs a level to return.
    return quality != nullptr && !quality->m_QualitySettings.empty() ? quality : nullptr;
}

// Hands the current level to the reader and converts the field to the type the managed call
// returns. Without a level the reader is not run and the answer is Result{}, which is 0 or false
// for the scalar calls.
template <typename Result, typename Read>
Result FromCurrentLevel(Read read)
{
    const QualitySettings* quality = QualityWithLevels();
    return quality != nullptr ? static_cast<Result>(read(quality->GetCurrent())) : Result{};
}

// The writer receives the manager, not the level, so that it can only go through the manager's
// setters or index change. Without levels it is dropped silently.
template <typename Write>
void ToQualitySettings(Write write)
{
    if (QualitySettings* quality = QualityWithLevels())
        write(*quality);
}
} // namespace

namespace QualitySettingsBindings
{
// Needs no check for levels, since an empty list of names is a valid answer; a missing manager is
// answered the same way.
ScriptingArrayPtr get_names()
{
    const QualitySettings* quality = GetQualitySettings();
    return StringVectorToScriptingArray(quality != nullptr ? quality->GetQualitySettingsNames()
                                                           : std::vector<core::string>());
}

// Also registered as get_currentLevel, so both managed reads share this body. Without a manager it
// answers 0, the same as for the first level.
int32_t GetQualityLevel()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrentIndex() : 0;
}

// The index is passed on as given and the manager clamps it: with six levels, -3 selects 0 and 99
// selects 5.
void SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    ToQualitySettings([=](QualitySettings& q) { q.SetCurrentIndex(index, applyExpensiveChanges); });
}

// A plain assignment has no flag to pass, so it always applies the expensive changes, such as
// anti-aliasing with its screen mode request.
void set_currentLevel(int32_t index)
{
    SetQualityLevel(index, true);
}

// May ask for an index one past the end and relies on the manager's clamp: from 5 of six levels it
// asks for 6 and stays on 5.
void IncreaseLevel(bool applyExpensiveChanges)
{
    ToQualitySettings(
        [=](QualitySettings& q) { q.SetCurrentIndex(q.GetCurrentIndex() + 1, applyExpensiveChanges); });
}

// From level 0 this asks for -1, which the manager clamps back to 0.
void DecreaseLevel(bool applyExpensiveChanges)
{
    ToQualitySettings(
        [=](QualitySettings& q) { q.SetCurrentIndex(q.GetCurrentIndex() - 1, applyExpensiveChanges); });
}

// Type is what crosses to the managed side, name forms get_name and set_name, field is the level's
// member that is read, and Setter is the manager's method that writes it. Since the setter may
// adjust the value, a read need not return what was set: shadowCascades set to 3 reads 2.
#define QUALITY_PROPERTY(Type, name, field, Setter)                                                          \
    Type get_##name()                                                                                        \
    {                                                                                                        \
        return FromCurrentLevel<Type>([](const QualitySetting& level) { return level.field; });              \
    }                                                                                                        \
    void set_##name(Type value)                                                                              \
    {                                                                                                        \
        ToQualitySettings([value](QualitySettings& q) { q.Setter(value); });                                 \
    }
// Managed name and level field may differ: masterTextureLimit reads and writes textureQuality, and
// anisotropicFiltering uses anisotropicTextures. A new line here also needs its two declarations
// in the header and its two entries in the table below.
QUALITY_PROPERTY(int32_t, shadows, shadows, SetShadows)
QUALITY_PROPERTY(int32_t, shadowResolution, shadowResolution, SetShadowResolution)
QUALITY_PROPERTY(int32_t, shadowProjection, shadowProjection, SetShadowProjection)
QUALITY_PROPERTY(int32_t, shadowCascades, shadowCascades, SetShadowCascades)
QUALITY_PROPERTY(float, shadowDistance, shadowDistance, SetShadowDistance)
QUALITY_PROPERTY(float, shadowNearPlaneOffset, shadowNearPlaneOffset, SetShadowNearPlaneOffset)
QUALITY_PROPERTY(float, shadowCascade2Split, shadowCascade2Split, SetShadowCascade2Split)
QUALITY_PROPERTY(int32_t, masterTextureLimit, textureQuality, SetTextureQuality)
QUALITY_PROPERTY(int32_t, anisotropicFiltering, anisotropicTextures, SetAnisotropicTextures)
QUALITY_PROPERTY(float, lodBias, lodBias, SetLODBias)
QUALITY_PROPERTY(int32_t, maximumLODLevel, maximumLODLevel, SetMaximumLODLevel)
QUALITY_PROPERTY(int32_t, particleRaycastBudget, particleRaycastBudget, SetParticleRaycastBudget)
QUALITY_PROPERTY(int32_t, blendWeights, blendWeights, SetBlendWeights)
QUALITY_PROPERTY(int32_t, antiAliasing, antiAliasing, SetAntiAliasing)
QUALITY_PROPERTY(int32_t, vSyncCount, vSyncCount, SetVSyncCount)
QUALITY_PROPERTY(bool, softParticles, softParticles, SetSoftParticles)
QUALITY_PROPERTY(bool, softVegetation, softVegetation, SetSoftVegetation)
QUALITY_PROPERTY(bool, realtimeReflectionProbes, realtimeReflectionProbes, SetRealtimeReflectionProbes)
QUALITY_PROPERTY(bool, billboardsFaceCameraPosition, billboardsFaceCameraPosition,
                 SetBillboardsFaceCameraPosition)
QUALITY_PROPERTY(int32_t, asyncUploadTimeSlice, asyncUploadTimeSlice, SetAsyncUploadTimeSlice)
QUALITY_PROPERTY(int32_t, asyncUploadBufferSize, asyncUploadBufferSize, SetAsyncUploadBufferSize)
#undef QUALITY_PROPERTY

void INTERNAL_get_shadowCascade4Split(Vector3f* value)
{
    // The vector is returned through the caller's pointer, which is left alone when null. Without
    // levels a default Vector3f is written.
    if (value != nullptr)
        *value = FromCurrentLevel<Vector3f>([](const QualitySetting& level) { return level.shadowCascade4Split; });
}

// The lambda captures the pointer, not the vector; that holds because ToQualitySettings runs it
// before this call returns.
void INTERNAL_set_shadowCascade4Split(const Vector3f* value)
{
    if (value != nullptr)
        ToQualitySettings([value](QualitySettings& q) { q.SetShadowCascade4Split(*value); });
}

// Read from the device, not from the level, so switching levels does not by itself choose another
// value here. Without a device it answers -1, which is also the lowest value the setter passes on.
int32_t get_maxQueuedFrames()
{
    const GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? device->GetMaxBufferedFrames() : -1;
}

// Clamped here, before the device sees it: -5 is handed over as -1, 42 as 10, and 3 unchanged.
// Without a device the value is dropped, not kept for a later one.
void set_maxQueuedFrames(int32_t value)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->SetMaxBufferedFrames(std::clamp(value, -1, 10));
}

// Answers the active space, so a script sees the same value from both colour-space queries.
int32_t get_desiredColorSpace()
{
    return GetActiveColorSpace();
}

int32_t get_activeColorSpace()
{
    return GetActiveColorSpace();
}
} // namespace QualitySettingsBindings


// The pixel light count shares its two bodies with the light's calls.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    QualitySettings,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.QualitySettings", QualitySettingsBindings, get_names,
                                 GetQualityLevel, SetQualityLevel),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.QualitySettings::get_currentLevel",
                                  QualitySettingsBindings::GetQualityLevel),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.QualitySettings", QualitySettingsBindings, set_currentLevel,
                                 IncreaseLevel, DecreaseLevel),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.QualitySettings", LightQualityBindings, get_pixelLightCount,
                                 set_pixelLightCount),
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.QualitySettings", QualitySettingsBindings, get_shadows, set_shadows,
        get_shadowResolution, set_shadowResolution, get_shadowProjection, set_shadowProjection,
        get_shadowCascades, set_shadowCascades, get_shadowDistance, set_shadowDistance,
        get_shadowNearPlaneOffset, set_shadowNearPlaneOffset, get_shadowCascade2Split,
        set_shadowCascade2Split, INTERNAL_get_shadowCascade4Split, INTERNAL_set_shadowCascade4Split,
        get_masterTextureLimit, set_masterTextureLimit, get_anisotropicFiltering, set_anisotropicFiltering,
        get_lodBias, set_lodBias, get_maximumLODLevel, set_maximumLODLevel, get_particleRaycastBudget,
        set_particleRaycastBudget, get_blendWeights, set_blendWeights, get_antiAliasing, set_antiAliasing,
        get_vSyncCount, set_vSyncCount, get_softParticles, set_softParticles, get_softVegetation,
        set_softVegetation, get_realtimeReflectionProbes, set_realtimeReflectionProbes,
        get_billboardsFaceCameraPosition, set_billboardsFaceCameraPosition, get_asyncUploadTimeSlice,
        set_asyncUploadTimeSlice, get_asyncUploadBufferSize, set_asyncUploadBufferSize, get_maxQueuedFrames,
        set_maxQueuedFrames, get_desiredColorSpace, get_activeColorSpace))
