#pragma once
// The internal calls of the managed Shader class for the asset itself: the lookups by name, whether
// a shader runs here, its queue and batching mode, and the per-shader and global LOD limits. A
// null or destroyed self raises NullReferenceException. Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

namespace ShaderBindings
{
// "NimboEngine.Shader::Find": the wrapper of the ScriptMapper's answer; null when not found.
ScriptingObjectPtr Find(ICallString name);
// "NimboEngine.Shader::FindBuiltin": the built-in resource of that name; null when unknown.
ScriptingObjectPtr FindBuiltin(ICallString name);
// A managed bool is one byte.
uint8_t get_isSupported(ScriptingObjectPtr self);
int32_t get_maximumLOD(ScriptingObjectPtr self);
void set_maximumLOD(ScriptingObjectPtr self, int32_t lod);
int32_t get_renderQueue(ScriptingObjectPtr self);
int32_t get_disableBatching(ScriptingObjectPtr self);
int32_t get_globalMaximumLOD();
void set_globalMaximumLOD(int32_t lod);
} // namespace ShaderBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Shader);
