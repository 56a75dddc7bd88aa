/*
 * Lets managed property blocks own a native ShaderPropertySheet and move float, vector and matrix
 * arrays in and out of it. InitBlock stores a new sheet's address in the script object, the array
 * calls fetch it from there and pass it to the shared property array helpers, and DestroyBlock
 * clears the address and releases the sheet. The array calls therefore need a block that has been
 * initialised and not yet destroyed; otherwise they raise a null reference exception.
 */
#include "Runtime/ScriptingAPI/MaterialPropertyBlockBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"
#include "Runtime/ScriptingAPI/ShaderPropertyArrays.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <cstring>
#include <iterator>

namespace
{
// Gives the array calls a reference they can use without further checks, since the missing sheet
// case leaves through the exception.
ShaderPropertySheet& GetRefMaterialPropertyBlockBindings(ScriptingObjectPtr self)
{
    ShaderPropertySheet* sheet = MaterialPropertyBlockBindings::GetNativeSheet(self);
    if (sheet == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *sheet;
}

// Wraps an ID that script already holds, so no text is looked up on these paths.
FastPropertyName BlockNameOf(int32_t nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}
} // namespace

namespace MaterialPropertyBlockBindings
{
ShaderPropertySheet* GetNativeSheet(ScriptingObjectPtr self)
{
    return GetScriptNativePointer<ShaderPropertySheet>(self);
}

void InitBlock(ScriptingObjectPtr self)
{
    // Without a slot there is nowhere to keep the address, so leaving before the allocation avoids
    // a sheet that nobody could release.
    if (ScriptNativePointerSlot(self) == nullptr)
        return;
    // A block initialised twice keeps one sheet.
    if (ShaderPropertySheet* old = GetNativeSheet(self))
        old->Release();
    // The field now holds the block's reference to the sheet. It is given up by DestroyBlock or by
    // the next InitBlock on the same object.
    SetScriptNativePointer(self, NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader));
}

// Can be called repeatedly: the second call finds a null field and returns, so the sheet is
// released once.
void DestroyBlock(ScriptingObjectPtr self)
{
    ShaderPropertySheet* sheet = GetNativeSheet(self);
    if (sheet == nullptr)
        return;
    // The field is cleared before the release, so the script object never points at a sheet whose
    // reference has been given up.
    SetScriptNativePointer<ShaderPropertySheet>(self, nullptr);
    sheet->Release();
}

void SetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    // The sheet is resolved before the values are looked at, so a destroyed block raises "GetRef"
    // whatever array was passed.
    ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    const ScriptArrayElements elements = GetScriptArrayElements(values, sizeof(float));
    SetFloatArray(sheet, BlockNameOf(nameID), static_cast<const float*>(elements.data), elements.count);
}

void SetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    // The size given here and the type in the cast below must name the same element, because the
    // data arrives as an untyped pointer.
    const ScriptArrayElements elements = GetScriptArrayElements(values, sizeof(Vector4f));
    SetVectorArray(sheet, BlockNameOf(nameID), static_cast<const Vector4f*>(elements.data), elements.count);
}

void SetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    const ScriptArrayElements elements = GetScriptArrayElements(values, sizeof(Matrix4x4f));
    SetMatrixArray(sheet, BlockNameOf(nameID), static_cast<const Matrix4x4f*>(elements.data), elements.count);
}

// The List variants differ from the array ones only in how they reach the elements; from there
// both use the same setter.
void SetFloatArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    const ScriptArrayElements elements = GetScriptListElements(values, sizeof(float));
    SetFloatArray(sheet, BlockNameOf(nameID), static_cast<const float*>(elements.data), elements.count);
}

void SetVectorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    const ScriptArrayElements elements = GetScriptListElements(values, sizeof(Vector4f));
    SetVectorArray(sheet, BlockNameOf(nameID), static_cast<const Vector4f*>(elements.data), elements.count);
}

void SetMatrixArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    const ScriptArrayElements elements = GetScriptListElements(values, sizeof(Matrix4x4f));
    SetMatrixArray(sheet, BlockNameOf(nameID), static_cast<const Matrix4x4f*>(elements.data), elements.count);
}

ScriptingArrayPtr GetFloatArray(ScriptingObjectPtr self, int32_t nameID)
{
    // The leading :: is needed because the function in this namespace has the same name and hides
    // the global helper from an unqualified call.
    return ::GetFloatArray(GetRefMaterialPropertyBlockBindings(self), BlockNameOf(nameID));
}

ScriptingArrayPtr GetVectorArray(ScriptingObjectPtr self, int32_t nameID)
{
    return ::GetVectorArray(GetRefMaterialPropertyBlockBindings(self), BlockNameOf(nameID), false);
}

ScriptingArrayPtr GetMatrixArray(ScriptingObjectPtr self, int32_t nameID)
{
    return ::GetMatrixArray(GetRefMaterialPropertyBlockBindings(self), BlockNameOf(nameID));
}

// Results go into the list supplied by the caller, where GetFloatArray returns an array.
void GetFloatArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    GetFloatArrayIntoList(values, GetRefMaterialPropertyBlockBindings(self), BlockNameOf(nameID));
}

void GetVectorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    GetVectorArrayIntoList(values, GetRefMaterialPropertyBlockBindings(self), BlockNameOf(nameID), false);
}

void GetMatrixArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    GetMatrixArrayIntoList(values, GetRefMaterialPropertyBlockBindings(self), BlockNameOf(nameID));
}
} // namespace MaterialPropertyBlockBindings

#define BLOCK_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.MaterialPropertyBlock", MaterialPropertyBlockBindings, function)
// Ties the managed class's calls to the functions above. A new call needs a line here as well as
// its definition. GetNativeSheet is left out because it serves native callers.
DEFINE_SCRIPTING_INTERNAL_CALLS(MaterialPropertyBlock,
    BLOCK_CALL(InitBlock),
    BLOCK_CALL(DestroyBlock),
    BLOCK_CALL(SetFloatArrayImpl),
    BLOCK_CALL(SetVectorArrayImpl),
    BLOCK_CALL(SetMatrixArrayImpl),
    BLOCK_CALL(SetFloatArrayImplList),
    BLOCK_CALL(SetVectorArrayImplList),
    BLOCK_CALL(SetMatrixArrayImplList),
    BLOCK_CALL(GetFloatArray),
    BLOCK_CALL(GetVectorArray),
    BLOCK_CALL(GetMatrixArray),
    BLOCK_CALL(GetFloatArrayImplList),
    BLOCK_CALL(GetVectorArrayImplList),
    BLOCK_CALL(GetMatrixArrayImplList))
#undef BLOCK_CALL
