#pragma once
// The key and mode calls of the managed Gradient, a native-record wrapper whose record Init and
// Cleanup (NativeRecordBindings) allocate and free. Key arrays are checked before the record: a
// null array or more than 8 keys is logged and changes nothing; a gradient without its record
// raises System.NullReferenceException "GetRef". Keys read back quantized: colours as bytes,
// times as multiples of 1/65535. Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

namespace GradientBindings
{
ScriptingArrayPtr get_colorKeys(ScriptingObjectPtr self);
void set_colorKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys);
ScriptingArrayPtr get_alphaKeys(ScriptingObjectPtr self);
void set_alphaKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys);
int32_t get_mode(ScriptingObjectPtr self);
// Stored unchecked.
void set_mode(ScriptingObjectPtr self, int32_t mode);
void SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr colorKeys, ScriptingArrayPtr alphaKeys);
} // namespace GradientBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Gradient);
