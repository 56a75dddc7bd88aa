/*
 * Lets managed Shader objects look up shaders by name, query support and set level-of-detail
 * limits. Instance calls resolve their wrapper through one helper that raises when no native
 * shader is behind it; the lookup and the global limit need no instance.
 */
#include "Runtime/ScriptingAPI/ShaderBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

#include <iterator>

namespace
{
// The raise must not return, since the pointer is dereferenced right after it.
Shader& SelfShader(ScriptingObjectPtr self)
{
    Shader* shader = ScriptingObjectToNative<Shader>(self);
    if (shader == nullptr)
        RaiseNullReferenceException();
    return *shader;
}
} // namespace

namespace ShaderBindings
{
ScriptingObjectPtr Find(ICallString name)
{
    // The temporary UTF-8 string lives until the end of this full expression, so its pointer stays
    // valid during the lookup. An unknown name gives a managed null, not an exception.
    Shader* shader = FindShaderByName(name.ToUTF8().c_str());
    return shader != nullptr ? ScriptingWrapperFor(shader) : nullptr;
}

uint8_t get_isSupported(ScriptingObjectPtr self)
{
    return SelfShader(self).IsSupported() ? 1 : 0;
}

void set_maximumLOD(ScriptingObjectPtr self, int32_t lod)
{
    SelfShader(self).SetMaximumLOD(lod);
}

int32_t get_globalMaximumLOD()
{
    return Shader::GetGlobalMaximumLOD();
}

void set_globalMaximumLOD(int32_t lod)
{
    // Changes the limit held by the Shader class itself, not that of one shader as set_maximumLOD
    // does.
    Shader::SetGlobalMaximumLOD(lod);
}
} // namespace ShaderBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Shader,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, Find),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, get_isSupported),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, set_maximumLOD),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, get_globalMaximumLOD),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, set_globalMaximumLOD))
