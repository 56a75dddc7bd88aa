/*
 * Gives scripts the id of a shader property name: the script string is converted to UTF-8 and
 * handed to the global PropertyToID, whose result is returned unchanged.
 */
#include "Runtime/Shaders/Properties/ShaderPropertyBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Shaders/Properties/FastPropertyName.h"

#include <iterator>

namespace ShaderPropertyBindings
{
int32_t PropertyToID(ICallString name)
{
    const core::string text = name.ToUTF8();
    return ::PropertyToID(text.c_str());
}
} // namespace ShaderPropertyBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(ShaderProperty,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderPropertyBindings, PropertyToID))
