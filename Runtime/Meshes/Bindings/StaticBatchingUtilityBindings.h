#pragma once
// The internal calls of the managed "StaticBatchingUtility": the combined vertices of a static
// batch and its sub-meshes, one per renderer, from the managed records the batching code fills.
// Meshes are named by instance id and loaded on demand. Main thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace StaticBatchingUtilityBindings
{
// A new mesh named meshName; null when the records hold more vertices than one mesh can.
ScriptingObjectPtr InternalCombineVertices(ScriptingArrayPtr meshes, ICallString meshName);
// A null combined mesh raises System.NullReferenceException.
void InternalCombineIndices(ScriptingArrayPtr submeshes, ScriptingObjectPtr combinedMesh);
} // namespace StaticBatchingUtilityBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(StaticBatchingUtility);
