#pragma once
// The internal calls of the managed ShaderVariantCollection class, its ShaderVariant struct's
// check, and Shader.WarmupAllShaders. Keyword arrays arrive as managed string arrays; a null
// array or element is no keyword. A null or destroyed self raises NullReferenceException. Main
// thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

namespace ShaderVariantCollectionBindings
{
void Internal_Create(ScriptingObjectPtr mono);
// Managed bools are one byte.
uint8_t AddInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t passType,
                    ScriptingArrayPtr keywords);
uint8_t RemoveInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t passType,
                       ScriptingArrayPtr keywords);
uint8_t ContainsInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t passType,
                         ScriptingArrayPtr keywords);
void Clear(ScriptingObjectPtr self);
int32_t get_shaderCount(ScriptingObjectPtr self);
int32_t get_variantCount(ScriptingObjectPtr self);
uint8_t get_isWarmedUp(ScriptingObjectPtr self);
void WarmUp(ScriptingObjectPtr self);
// The player checks nothing here.
void Internal_CheckVariant(ScriptingObjectPtr shader, int32_t passType, ScriptingArrayPtr keywords);
void WarmupAllShaders();
} // namespace ShaderVariantCollectionBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(ShaderVariantCollection);
