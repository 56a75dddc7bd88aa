/*
 * Both calls fetch the quality settings anew and touch the current level only when the object
 * exists and its list of levels is not empty. With no level to work on, the read gives 0 and the
 * write is dropped; the table at the end registers the pair on NimboEngine.Light.
 */
#include "Runtime/ScriptingAPI/Managers/LightQualityBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Player/QualitySettings.h"

namespace LightQualityBindings
{
int32_t get_pixelLightCount()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr && !quality->m_QualitySettings.empty() ? quality->GetCurrent().pixelLightCount
                                                                     : 0;
}

void set_pixelLightCount(int32_t value)
{
    QualitySettings* quality = GetQualitySettings();
    if (quality != nullptr && !quality->m_QualitySettings.empty())
        quality->SetPixelLightCount(value);
}
} // namespace LightQualityBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(LightQuality,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Light", LightQualityBindings, get_pixelLightCount),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Light", LightQualityBindings, set_pixelLightCount))
