/*
 * Gives scripts access to the global shader values and keywords, which belong to no single shader.
 * Values are read by name ID through the engine's global getters, and keywords are switched and
 * tested by their text. The table at the end is handed out by an accessor instead of being defined
 * through the registration macro, and it binds into the same managed class, NimboEngine.Shader, as
 * ShaderBindings.cpp.
 */
#include "Runtime/ScriptingAPI/ShaderGlobalBindings.h"

#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Texture.h"

#include <iterator>

namespace ShaderGlobalBindings
{
float GetGlobalFloat(int32_t nameID)
{
    // The leading :: is needed: without it the name finds this binding and the call recurses
    // without end.
    return ::GetGlobalFloat(nameID);
}

int32_t GetGlobalInt(int32_t nameID)
{
    // Integers are read from the float value and cut toward zero: 2.9 gives 2 and -2.9 gives -2. A
    // float holds whole numbers exactly only up to 16777216.
    return static_cast<int32_t>(::GetGlobalFloat(nameID));
}

void INTERNAL_CALL_GetGlobalVector(int32_t nameID, Vector4f* value)
{
    if (value != nullptr)
        *value = ::GetGlobalVector(nameID);
}

void INTERNAL_CALL_GetGlobalColor(int32_t nameID, Vector4f* value)
{
    // Reads the same vector value as INTERNAL_CALL_GetGlobalVector; no colour conversion takes
    // place here.
    if (value != nullptr)
        *value = ::GetGlobalVector(nameID);
}

void INTERNAL_CALL_GetGlobalMatrix(int32_t nameID, Matrix4x4f* value)
{
    if (value != nullptr)
        *value = ::GetGlobalMatrix(nameID);
}

ScriptingObjectPtr GetGlobalTexture(int32_t nameID)
{
    Texture* texture = ::GetGlobalTexture(nameID);
    return texture != nullptr ? ScriptingWrapperFor(texture) : nullptr;
}

void EnableKeyword(ICallString keyword)
{
    // The named string keeps the converted text alive while its c_str pointer is in use.
    const core::string name = keyword.ToUTF8();
    EnableGlobalKeyword(name.c_str());
}

void DisableKeyword(ICallString keyword)
{
    const core::string name = keyword.ToUTF8();
    DisableGlobalKeyword(name.c_str());
}

uint8_t IsKeywordEnabled(ICallString keyword)
{
    const core::string name = keyword.ToUTF8();
    return IsGlobalKeywordEnabled(name.c_str()) ? 1 : 0;
}
} // namespace ShaderGlobalBindings

namespace
{
const ScriptingInternalCall kShaderGlobalInternalCalls[] = {
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, GetGlobalFloat),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, GetGlobalInt),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, INTERNAL_CALL_GetGlobalVector),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, INTERNAL_CALL_GetGlobalColor),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, INTERNAL_CALL_GetGlobalMatrix),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, GetGlobalTexture),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, EnableKeyword),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, DisableKeyword),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, IsKeywordEnabled),
};
} // namespace

// The table has static storage, so the returned pointer stays valid after the call; count receives
// the number of entries, not bytes.
const ScriptingInternalCall* GetShaderGlobalInternalCalls(size_t& count)
{
    count = std::size(kShaderGlobalInternalCalls);
    return kShaderGlobalInternalCalls;
}
