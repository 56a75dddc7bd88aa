#pragma once
// The internal calls of the managed MaterialPropertyBlock that create and release its native
// sheet and carry its arrays. The sheet's address lives in the script object's "m_Ptr"; a block
// without one raises System.NullReferenceException "GetRef" (InitBlock and DestroyBlock aside).
// Main thread only.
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
