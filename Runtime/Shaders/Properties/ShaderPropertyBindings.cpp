#include "Runtime/Shaders/Properties/ShaderPropertyBindings.h"

#include "Runtime/Shaders/FastPropertyName.h"

#include <iterator>

namespace ShaderPropertyBindings
{
int32_t PropertyToID(ICallString name)
{
    const core::string text = name.ToUTF8();
    return ::PropertyToID(text.c_str());
}
} // namespace ShaderPropertyBindings

namespace
{
const ScriptingInternalCall kShaderPropertyInternalCalls[] = {
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderPropertyBindings, PropertyToID),
};
} // namespace

const ScriptingInternalCall* GetShaderPropertyInternalCalls(size_t& count)
{
    count = std::size(kShaderPropertyInternalCalls);
    return kShaderPropertyInternalCalls;
}
