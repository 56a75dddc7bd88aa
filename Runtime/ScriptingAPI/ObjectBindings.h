#pragma once
// The internal calls of the managed "Object" common to every engine object: the name, the hide
// flags, the text form, keeping an object across scene loads, the existence of an instance id,
// the main-thread guard and where the instance id sits in the native object (managed code reads
// the id straight from there). A call on an object whose native half is gone raises the managed
// NullReferenceException. Main thread, except the existence test.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace ObjectBindings
{
// The byte offset of the instance id in every native object.
int32_t GetOffsetOfInstanceIDInCPlusPlusObject();
// Raises NimboException "EnsureRunningOnMainThread can only be called from the main thread" on
// any other thread.
void EnsureRunningOnMainThread();
ScriptingStringPtr get_name(ScriptingObjectPtr self);
void set_name(ScriptingObjectPtr self, ICallString value);
// A null or destroyed target is ignored; one that is no root game object (or component of one)
// is refused with the scene manager's warning. Application.DontDestroyOnLoad is this routine too.
void DontDestroyOnLoad(ScriptingObjectPtr target);
// The 7 hide-flag bits; a wider value keeps its low 7 bits.
int32_t get_hideFlags(ScriptingObjectPtr self);
void set_hideFlags(ScriptingObjectPtr self, int32_t value);
// "name (class)", "null" for a null or destroyed object.
ScriptingStringPtr ToString(ScriptingObjectPtr object);
// False for 0; true for a live object or one an open serialized file can still load. Takes the
// object registry lock for the look-up only, so any thread may ask.
bool DoesObjectWithInstanceIDExist(int32_t instanceID);
} // namespace ObjectBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Object);
