#pragma once
// The internal calls of the managed "MonoBehaviour": the delayed invokes and "useGUILayout".
// Each raises the managed NullReferenceException when its behaviour is gone. Main thread.
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstddef>

namespace MonoBehaviourBindings
{
// The constructor's body is empty: the engine binds behaviours to their objects itself.
void Constructor(ScriptingObjectPtr self);
void Invoke(ScriptingObjectPtr self, ICallString methodName, float time);
void InvokeRepeating(ScriptingObjectPtr self, ICallString methodName, float time, float repeatRate);
void CancelInvoke(ScriptingObjectPtr self, ICallString methodName);
bool IsInvoking(ScriptingObjectPtr self, ICallString methodName);
void Internal_CancelInvokeAll(ScriptingObjectPtr self);
bool Internal_IsInvokingAll(ScriptingObjectPtr self);
bool get_useGUILayout(ScriptingObjectPtr self);
void set_useGUILayout(ScriptingObjectPtr self, bool value);
} // namespace MonoBehaviourBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(MonoBehaviour);
