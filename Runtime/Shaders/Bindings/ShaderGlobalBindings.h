#pragma once
// The internal calls of the managed Shader class that read global shader properties and set
// global keywords. Reads answer defaults while no global shader state exists. Main thread only.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <cstddef>
#include <cstdint>

namespace ShaderGlobalBindings
{
float GetGlobalFloat(int32_t nameID);
int32_t GetGlobalInt(int32_t nameID);
void INTERNAL_CALL_GetGlobalVector(int32_t nameID, Vector4f* value);
void INTERNAL_CALL_GetGlobalColor(int32_t nameID, Vector4f* value);
void INTERNAL_CALL_GetGlobalMatrix(int32_t nameID, Matrix4x4f* value);
ScriptingObjectPtr GetGlobalTexture(int32_t nameID);
void SetGlobalFloat(int32_t nameID, float value);
void INTERNAL_CALL_SetGlobalVector(int32_t nameID, const Vector4f* value);
void INTERNAL_CALL_SetGlobalMatrix(int32_t nameID, const Matrix4x4f* value);
void SetGlobalTexture(int32_t nameID, ScriptingObjectPtr texture);
// The buffer's device handle; 0 for a null buffer or one without a native buffer.
void SetGlobalBuffer(int32_t nameID, ScriptingObjectPtr buffer);
// Arrays of the global sheet; getters answer null (lists: emptied) while no state exists.
void SetGlobalFloatArrayImpl(int32_t nameID, ScriptingArrayPtr values);
void SetGlobalVectorArrayImpl(int32_t nameID, ScriptingArrayPtr values);
void SetGlobalMatrixArrayImpl(int32_t nameID, ScriptingArrayPtr values);
void SetGlobalFloatArrayImplList(int32_t nameID, ScriptingObjectPtr values);
void SetGlobalVectorArrayImplList(int32_t nameID, ScriptingObjectPtr values);
void SetGlobalMatrixArrayImplList(int32_t nameID, ScriptingObjectPtr values);
ScriptingArrayPtr GetGlobalFloatArrayImpl(int32_t nameID);
ScriptingArrayPtr GetGlobalVectorArrayImpl(int32_t nameID);
ScriptingArrayPtr GetGlobalMatrixArrayImpl(int32_t nameID);
void GetGlobalFloatArrayImplList(ScriptingObjectPtr values, int32_t nameID);
void GetGlobalVectorArrayImplList(ScriptingObjectPtr values, int32_t nameID);
void GetGlobalMatrixArrayImplList(ScriptingObjectPtr values, int32_t nameID);
void EnableKeyword(ICallString keyword);
void DisableKeyword(ICallString keyword);
// A managed bool is one byte.
uint8_t IsKeywordEnabled(ICallString keyword);
} // namespace ShaderGlobalBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(ShaderGlobal);
