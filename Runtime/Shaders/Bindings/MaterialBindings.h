#pragma once
// The internal calls of the managed Material: its constructors, property access by id (structs
// travel by reference as INTERNAL_CALL_ forms), keywords, tags, queue, passes, and the array calls
// shared with the property block, here writing the material's runtime sheet. A null or destroyed
// self raises NullReferenceException. Main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

namespace MaterialBindings
{
void Internal_CreateWithShader(ScriptingObjectPtr mono, ScriptingObjectPtr shader);
void Internal_CreateWithMaterial(ScriptingObjectPtr mono, ScriptingObjectPtr source);
void Internal_CreateWithString(ScriptingObjectPtr mono, ICallString contents);

ScriptingObjectPtr get_shader(ScriptingObjectPtr self);
void set_shader(ScriptingObjectPtr self, ScriptingObjectPtr shader);
int32_t get_renderQueue(ScriptingObjectPtr self);
void set_renderQueue(ScriptingObjectPtr self, int32_t queue);
int32_t get_globalIlluminationFlags(ScriptingObjectPtr self);
void set_globalIlluminationFlags(ScriptingObjectPtr self, int32_t flags);
ScriptingArrayPtr get_shaderKeywords(ScriptingObjectPtr self);
void set_shaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr names);
int32_t get_passCount(ScriptingObjectPtr self);

void SetFloat(ScriptingObjectPtr self, int32_t nameID, float value);
float GetFloat(ScriptingObjectPtr self, int32_t nameID);
void INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* color);
void INTERNAL_CALL_GetColor(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* color);
void INTERNAL_CALL_SetMatrix(ScriptingObjectPtr self, int32_t nameID, const Matrix4x4f* matrix);
void INTERNAL_CALL_GetMatrix(ScriptingObjectPtr self, int32_t nameID, Matrix4x4f* matrix);
void SetTexture(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture);
ScriptingObjectPtr GetTexture(ScriptingObjectPtr self, int32_t nameID);
void INTERNAL_CALL_SetTextureOffset(ScriptingObjectPtr self, ICallString name, const Vector2f* offset);
void INTERNAL_CALL_SetTextureScale(ScriptingObjectPtr self, ICallString name, const Vector2f* scale);
// (scale x, scale y, offset x, offset y).
void Internal_GetTextureScaleAndOffset(ScriptingObjectPtr self, ICallString name, Vector4f* output);
void SetBuffer(ScriptingObjectPtr self, ICallString name, ScriptingObjectPtr buffer);
uint8_t HasProperty(ScriptingObjectPtr self, int32_t nameID);
// A null other logs and changes nothing.
void CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr other);
// t is clamped to [0, 1]; null start or end raise NullReferenceException.
void Lerp(ScriptingObjectPtr self, ScriptingObjectPtr start, ScriptingObjectPtr end, float t);

void EnableKeyword(ScriptingObjectPtr self, ICallString keyword);
void DisableKeyword(ScriptingObjectPtr self, ICallString keyword);
uint8_t IsKeywordEnabled(ScriptingObjectPtr self, ICallString keyword);
ScriptingStringPtr GetTag(ScriptingObjectPtr self, ICallString tag, bool searchFallbacks, ICallString defaultValue);
void SetOverrideTag(ScriptingObjectPtr self, ICallString tag, ICallString value);

// true when the pass was set (subshader 0, the global state, through the pass cache); the last
// SetPass record keeps the shader and the applied pass (none when it failed).
uint8_t SetPass(ScriptingObjectPtr self, int32_t pass);
ScriptingStringPtr GetPassName(ScriptingObjectPtr self, int32_t pass);
int32_t FindPass(ScriptingObjectPtr self, ICallString passName);

void SetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values);
void SetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values);
void SetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values);
void SetColorArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values);
void SetFloatArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void SetVectorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void SetMatrixArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void SetColorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
ScriptingArrayPtr GetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID);
ScriptingArrayPtr GetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID);
ScriptingArrayPtr GetColorArrayImpl(ScriptingObjectPtr self, int32_t nameID);
ScriptingArrayPtr GetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID);
void GetFloatArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void GetVectorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void GetColorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void GetMatrixArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
} // namespace MaterialBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Material);
