/*
 * Forwards the managed graphics settings calls to the native settings object, which is looked up
 * afresh on each call. Getters and setters reach a slot through the same GetBuiltinShaderSettings
 * lookup, so a kind addresses the same slot for reading and writing. Shaders are converted between
 * managed wrapper and native object on the way through.
 */
#include "Runtime/Rendering/Bindings/GraphicsSettingsBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Shaders/Shader.h"

namespace GraphicsSettingsBindings
{
void SetShaderMode(int32_t kind, int32_t mode)
{
    // The leading :: matters: inside this namespace the plain name finds the binding below, which
    // returns a managed wrapper instead of the native settings.
    if (GraphicsSettings* settings = ::GetGraphicsSettings())
        settings->GetBuiltinShaderSettings(kind).m_Mode = mode;
}
int32_t GetShaderMode(int32_t kind)
{
    const GraphicsSettings* settings = ::GetGraphicsSettings();
    // Mode 0 is also a value a slot can hold, so a caller cannot tell it from missing settings.
    return settings != nullptr ? settings->GetBuiltinShaderSettings(kind).m_Mode : 0;
}
void SetCustomShader(int32_t kind, ScriptingObjectPtr shader)
{
    if (GraphicsSettings* settings = ::GetGraphicsSettings())
        settings->GetBuiltinShaderSettings(kind).m_Shader = ScriptingObjectToNative<Shader>(shader);
}
ScriptingObjectPtr GetCustomShader(int32_t kind)
{
    const GraphicsSettings* settings = ::GetGraphicsSettings();
    if (settings == nullptr)
        return nullptr;
    return ScriptingWrapperFor(static_cast<Shader*>(settings->GetBuiltinShaderSettings(kind).m_Shader));
}
ScriptingObjectPtr GetGraphicsSettings()
{
    // Without the :: this would call itself.
    return ScriptingWrapperFor(::GetGraphicsSettings());
}
} // namespace GraphicsSettingsBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(GraphicsSettings,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Rendering.GraphicsSettings",
                                                             GraphicsSettingsBindings, SetShaderMode,
                                                             GetShaderMode, SetCustomShader, GetCustomShader,
                                                             GetGraphicsSettings))
