#pragma once
// The managed internal calls of "NimboEngine.PlayerPrefs" over the preference store of the
// platform layer: nothing is cached, every set writes through and answers whether the value
// reached the store (the managed setters raise PlayerPrefsException on false), every get reads
// the store and falls back to the caller's default. Main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstddef>
#include <cstdint>

namespace PlayerPrefsBindings
{
bool TrySetInt(ICallString key, int32_t value);
bool TrySetFloat(ICallString key, float value);
bool TrySetSetString(ICallString key, ICallString value);
int32_t GetInt(ICallString key, int32_t defaultValue);
float GetFloat(ICallString key, float defaultValue);
ScriptingStringPtr GetString(ICallString key, ICallString defaultValue);
bool HasKey(ICallString key);
void DeleteKey(ICallString key);
void DeleteAll();
void Save();
} // namespace PlayerPrefsBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(PlayerPrefs);
