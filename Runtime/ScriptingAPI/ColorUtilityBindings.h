#pragma once
// The internal call of the managed "ColorUtility": an HTML colour text ("#RGB", "#RGBA",
// "#RRGGBB", "#RRGGBBAA" or a colour name) parsed into four bytes. The output is always written,
// opaque white when the text is refused. Any thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstddef>

namespace ColorUtilityBindings
{
bool DoTryParseHtmlColor(ICallString text, ColorRGBA32* color);
} // namespace ColorUtilityBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(ColorUtility);
