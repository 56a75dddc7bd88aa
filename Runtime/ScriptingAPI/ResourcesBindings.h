#pragma once
// The internal calls of the managed Resources class that load by path and hand out the built-in
// resources. Each checks its arguments the way the managed API promises (raising into managed
// code), then calls the loader and wraps what it found. Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>

namespace ResourcesBindings
{
// "NimboEngine.Resources::Load"
ScriptingObjectPtr Load(ICallString path, ScriptingTypePtr systemTypeInstance);
// "NimboEngine.Resources::LoadAll"
ScriptingArrayPtr LoadAll(ICallString path, ScriptingTypePtr systemTypeInstance);
// "NimboEngine.Resources::GetBuiltinResource"
ScriptingObjectPtr GetBuiltinResource(ScriptingTypePtr type, ICallString path);
// "NimboEngine.Resources::FindObjectsOfTypeAll": hidden objects (hide flags holding 4) included.
ScriptingArrayPtr FindObjectsOfTypeAll(ScriptingTypePtr type);
// "NimboEngine.Resources::LoadAsync": a ResourceRequest over a preload of the path's entries.
ScriptingObjectPtr LoadAsync(ICallString path, ScriptingTypePtr type);
// "NimboEngine.Resources::UnloadUnusedAssets": an AsyncOperation over the queued unload.
ScriptingObjectPtr UnloadUnusedAssets();
} // namespace ResourcesBindings

namespace TextAssetBindings
{
// The content up to its first zero byte.
ScriptingStringPtr get_text(ScriptingObjectPtr self);
// Every byte of the content.
ScriptingArrayPtr get_bytes(ScriptingObjectPtr self);
} // namespace TextAssetBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Resources);
