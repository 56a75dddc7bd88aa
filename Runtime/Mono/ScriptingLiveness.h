#pragma once
// Which managed objects are still reachable, for the unloading of unused assets: the runtime's
// liveness calls, and the host's side of the managed-object walk (ManagedObjectWalk.h) built on
// them. The runtime reaches objects from the static fields of the loaded classes or from one
// given object; objects that only managed stack frames hold are not seen. Main thread only.
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

// One batch of reached objects of the filter class: (objects, count, user state).
using ScriptingLivenessCallback = void (*)(ScriptingObjectPtr* objects, int count, void* userData);

// The state of one calculation; null without a runtime. End reports what is still batched and
// frees the state; the others ignore a null state.
void* ScriptingLivenessBegin(ScriptingClassPtr filter, int maxCount, ScriptingLivenessCallback callback,
                             void* userData);
void ScriptingLivenessEnd(void* state);
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, void* state);
void ScriptingLivenessFromStatics(void* state);

void InstallScriptingLiveness();
void UninstallScriptingLiveness();
