#include "Runtime/Shaders/Properties/Bindings/ShaderPropertyBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Shaders/Properties/FastPropertyName.h"

#include <iterator>

namespace ShaderPropertyBindings
{
int32_t PropertyToID(ICallString name)
{
    if (name.string == nullptr)
        return -1;
    // Scripts look names up every frame: short ASCII names are narrowed on the stack, sparing the
    // runtime's UTF-8 copy and its release.
    const int32_t length = name.GetLength();
    const uint16_t* units = name.GetChars();
    if (units != nullptr && length < 256)
    {
        char narrow[256];
        int32_t i = 0;
        for (; i < length && units[i] <= 127; ++i)
            narrow[i] = static_cast<char>(units[i]);
        if (i == length)
        {
            narrow[length] = '\0';
            return ::PropertyToID(narrow);
        }
    }
    const core::string text = name.ToUTF8();
    return ::PropertyToID(text.c_str());
}
} // namespace ShaderPropertyBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(ShaderProperty,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderPropertyBindings, PropertyToID))
