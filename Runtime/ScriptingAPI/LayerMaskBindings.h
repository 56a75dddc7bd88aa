#pragma once
// The internal calls of the managed "LayerMask": the tag manager's layer names. Main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace LayerMaskBindings
{
// Empty for an unnamed layer; an index outside 0-31 logs "Layer index out of bounds" and gives
// the empty string.
ScriptingStringPtr LayerToName(int32_t layer);
// -1 for a name no layer has.
int32_t NameToLayer(ScriptingStringPtr name);
} // namespace LayerMaskBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(LayerMask);
