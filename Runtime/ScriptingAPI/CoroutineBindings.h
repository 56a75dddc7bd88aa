#pragma once
// The internal calls of the managed coroutine API on "MonoBehaviour" and of the managed
// "Coroutine" object's release. A target that is not a live behaviour raises the managed
// exception that names the rule. Main thread, except the release, which the finalizer makes.
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstddef>

namespace CoroutineBindings
{
ScriptingObjectPtr StartCoroutine_Auto_Internal(ScriptingObjectPtr self, ScriptingObjectPtr routine);
ScriptingObjectPtr StartCoroutine(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value);
void StopCoroutine(ScriptingObjectPtr self, ICallString methodName);
void StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
void StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
void StopAllCoroutines(ScriptingObjectPtr self);
void ReleaseCoroutine(ScriptingObjectPtr self);
} // namespace CoroutineBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Coroutine);
