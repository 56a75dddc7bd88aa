#pragma once
// The internal calls of the managed ComputeShader class. Names arrive as strings and are bound to
// property names here; textures pass their id and dimension, buffers their handle, so the shader
// code never sees the texture or buffer classes. A null or destroyed self, texture or buffer
// raises System.NullReferenceException; failures the managed API reports raise NimboException.
// Main thread only.
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"

#include <cstddef>
#include <cstdint>

class ComputeShader;

namespace ComputeShaderBindings
{
// The work of the calls below on the native shader: null, or the message the call raises as
// NimboException once it released what it holds.
const char* FindKernelNative(ComputeShader& shader, FastPropertyName name, int32_t& kernel);
const char* GetKernelThreadGroupSizesNative(ComputeShader& shader, int32_t kernel, uint32_t* x, uint32_t* y, uint32_t* z);
const char* SetTextureNative(ComputeShader& shader, int32_t kernel, FastPropertyName name, uint32_t textureId,
                       int32_t dimension);
const char* SetTextureFromGlobalNative(ComputeShader& shader, int32_t kernel, FastPropertyName name,
                                 FastPropertyName globalName);

int32_t FindKernel(ScriptingObjectPtr self, ICallString name);
uint8_t HasKernel(ScriptingObjectPtr self, ICallString name);
void GetKernelThreadGroupSizes(ScriptingObjectPtr self, int32_t kernel, uint32_t* x, uint32_t* y, uint32_t* z);
void SetFloat(ScriptingObjectPtr self, ICallString name, float value);
void SetInt(ScriptingObjectPtr self, ICallString name, int32_t value);
void INTERNAL_CALL_SetVector(ScriptingObjectPtr self, ICallString name, const Vector4f* value);
void Internal_SetFloats(ScriptingObjectPtr self, ICallString name, ScriptingArrayPtr values);
void Internal_SetInts(ScriptingObjectPtr self, ICallString name, ScriptingArrayPtr values);
void SetTexture(ScriptingObjectPtr self, int32_t kernel, ICallString name, ScriptingObjectPtr texture);
void SetTextureFromGlobal(ScriptingObjectPtr self, int32_t kernel, ICallString name, ICallString globalName);
void SetBuffer(ScriptingObjectPtr self, int32_t kernel, ICallString name, ScriptingObjectPtr buffer);
void Dispatch(ScriptingObjectPtr self, int32_t kernel, int32_t x, int32_t y, int32_t z);
void Internal_DispatchIndirect(ScriptingObjectPtr self, int32_t kernel, ScriptingObjectPtr buffer, uint32_t offset);
} // namespace ComputeShaderBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(ComputeShader);
