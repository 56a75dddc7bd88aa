/*
 * Answers script calls about a shader asset: finding one by name, and reading or setting its
 * state. The lookups turn a native result into its script wrapper, and the instance calls turn the
 * wrapper back into a Shader through ScriptingSelf. Queue and batching mode come from the runtime
 * form, whereas support and LOD limits are asked of the Shader itself.
 */
#include "Runtime/Shaders/Bindings/ShaderBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

#include <iterator>

namespace
{
// The runtime form a shader answers with; the error shader's until its own is built.
const RuntimeShader* RuntimeFormOf(const Shader& shader)
{
    // Both forms can be null, so callers still have to test the result.
    const RuntimeShader* runtime = shader.GetRuntimeShader();
    return runtime != nullptr ? runtime : Shader::GetErrorRuntimeShader();
}
} // namespace

namespace ShaderBindings
{
ScriptingObjectPtr Find(ICallString name)
{
    // The converted UTF-8 string is a temporary that lives until the call returns, long enough for
    // the lookup to read it.
    Shader* shader = FindShaderByName(name.ToUTF8().c_str());
    return shader != nullptr ? ScriptingWrapperFor(shader) : nullptr;
}

// Answers null as well while no built-in resource manager exists. The lookup is limited to the
// Shader type.
ScriptingObjectPtr FindBuiltin(ICallString name)
{
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    if (builtins == nullptr)
        return nullptr;
    Object* shader = builtins->GetResource(Shader::s_TypeRecord, name.ToUTF8().c_str());
    return shader != nullptr ? ScriptingWrapperFor(shader) : nullptr;
}

uint8_t get_isSupported(ScriptingObjectPtr self)
{
    return ScriptingSelf<Shader>(self).IsSupported() ? 1 : 0;
}

int32_t get_maximumLOD(ScriptingObjectPtr self)
{
    return ScriptingSelf<Shader>(self).GetMaximumLOD();
}

void set_maximumLOD(ScriptingObjectPtr self, int32_t lod)
{
    ScriptingSelf<Shader>(self).SetMaximumLOD(lod);
}

// Until the shader's own runtime form is built this is the error shader's queue, so the answer may
// change later; 0 means neither form exists.
int32_t get_renderQueue(ScriptingObjectPtr self)
{
    const RuntimeShader* runtime = RuntimeFormOf(ScriptingSelf<Shader>(self));
    return runtime != nullptr ? runtime->GetRenderQueue() : 0;
}

int32_t get_disableBatching(ScriptingObjectPtr self)
{
    const RuntimeShader* runtime = RuntimeFormOf(ScriptingSelf<Shader>(self));
    return runtime != nullptr ? runtime->GetDisableBatching() : 0;
}

// The global limit belongs to no instance, so these two calls take no self and cannot raise for a
// missing one.
int32_t get_globalMaximumLOD()
{
    return Shader::GetGlobalMaximumLOD();
}

void set_globalMaximumLOD(int32_t lod)
{
    Shader::SetGlobalMaximumLOD(lod);
}
} // namespace ShaderBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Shader,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, Find),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, FindBuiltin),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, get_isSupported),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, get_maximumLOD),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, set_maximumLOD),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, get_renderQueue),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, get_disableBatching),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, get_globalMaximumLOD),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderBindings, set_globalMaximumLOD))
