#pragma once
// The internal calls of the managed MaterialPropertyBlock: its native sheet's creation and
// release, single values (floats, vectors, colours, matrices, textures, buffers) and arrays. The
// sheet's address lives in the script object's "m_Ptr"; a block without one raises
// System.NullReferenceException "GetRef" (InitBlock and DestroyBlock aside). Unset reads answer
// 0, the zero vector, the identity or null. Main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

class ShaderPropertySheet;

namespace MaterialPropertyBlockBindings
{
// Null for a null object, a disposed block or an object without the field.
ShaderPropertySheet* GetNativeSheet(ScriptingObjectPtr self);

void InitBlock(ScriptingObjectPtr self);
void DestroyBlock(ScriptingObjectPtr self);
uint8_t get_isEmpty(ScriptingObjectPtr self);
void Clear(ScriptingObjectPtr self);
void SetFloat(ScriptingObjectPtr self, int32_t nameID, float value);
void INTERNAL_CALL_SetVector(ScriptingObjectPtr self, int32_t nameID, const Vector4f* value);
// Converted to linear values when the project renders in linear space.
void INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* value);
void INTERNAL_CALL_SetMatrix(ScriptingObjectPtr self, int32_t nameID, const Matrix4x4f* value);
// A null texture raises System.ArgumentException "texture is null" before the block is tested.
void SetTexture(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture);
void SetBuffer(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr buffer);
float GetFloat(ScriptingObjectPtr self, int32_t nameID);
void INTERNAL_CALL_GetVector(ScriptingObjectPtr self, int32_t nameID, Vector4f* value);
void INTERNAL_CALL_GetMatrix(ScriptingObjectPtr self, int32_t nameID, Matrix4x4f* value);
ScriptingObjectPtr GetTexture(ScriptingObjectPtr self, int32_t nameID);
void SetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values);
void SetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values);
void SetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values);
void SetFloatArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void SetVectorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void SetMatrixArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
ScriptingArrayPtr GetFloatArray(ScriptingObjectPtr self, int32_t nameID);
ScriptingArrayPtr GetVectorArray(ScriptingObjectPtr self, int32_t nameID);
ScriptingArrayPtr GetMatrixArray(ScriptingObjectPtr self, int32_t nameID);
void GetFloatArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void GetVectorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void GetMatrixArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
} // namespace MaterialPropertyBlockBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(MaterialPropertyBlock);
