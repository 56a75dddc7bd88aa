#include "Runtime/ScriptingAPI/ColorUtilityBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

namespace ColorUtilityBindings
{
bool DoTryParseHtmlColor(ICallString text, ColorRGBA32* color)
{
    // A text with a NUL inside ends there, as the parser reads C text; no accepted form holds one.
    return ParseHtmlColor(text.ToUTF8().c_str(), *color);
}
} // namespace ColorUtilityBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(ColorUtility,
    SCRIPTING_INTERNAL_CALL("NimboEngine.ColorUtility", ColorUtilityBindings, DoTryParseHtmlColor))
