/*
 * Carries script calls on a property block over to the ShaderPropertySheet whose address the
 * script object holds. InitBlock creates that sheet and DestroyBlock releases it; the accessors in
 * between reach it through GetRefMaterialPropertyBlockBindings, which raises when there is none.
 * Scalar, vector, matrix and texture-id values go straight to the sheet, while arrays and lists
 * pass through the helpers of ShaderPropertyArrays. The table at the end binds the functions to
 * their managed names.
 */
#include "Runtime/Shaders/Bindings/MaterialPropertyBlockBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Bindings/ComputeBufferBindings.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"
#include "Runtime/Shaders/Bindings/ShaderPropertyArrays.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

#include <cstring>
#include <iterator>

namespace
{
// The common gate of the accessors. The dereference at the end relies on the raise leaving the
// function, so callers never need a null test of their own. The reference must not be kept past
// the call, since DestroyBlock or a second InitBlock releases the sheet.
ShaderPropertySheet& GetRefMaterialPropertyBlockBindings(ScriptingObjectPtr self)
{
    ShaderPropertySheet* sheet = MaterialPropertyBlockBindings::GetNativeSheet(self);
    if (sheet == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *sheet;
}

// The id arrives from script already resolved, so it is wrapped as it stands: no string lookup and
// no range test happen here.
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
    if (self == nullptr)
        return nullptr;
    // Every block call reads the field: its place is looked up once per class (a reloaded
    // assembly brings a new class, looked up again), not by name on each call.
    static ScriptingClassHandle s_Class = nullptr;
    // Belongs to s_Class: the two are only valid as a pair. They are unguarded statics, which
    // holds only as long as the calls stay on the main thread.
    static size_t s_Offset = 0;
    ScriptingClassHandle klass = ScriptingObjectGetClass(self);
    if (klass != s_Class)
    {
        // Looked up into a local first, so an object without the field returns null and leaves the
        // cached class and offset of the last good lookup untouched.
        ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, "m_Ptr");
        if (field == nullptr)
            return nullptr;
        s_Class = klass;
        s_Offset = ScriptingFieldGetOffset(field);
    }
    ShaderPropertySheet* sheet = nullptr;
    // The offset counts bytes from the start of the object, hence the char pointer. Copying the
    // bytes reads the stored address without treating the object's memory as a native type.
    std::memcpy(&sheet, reinterpret_cast<const char*>(self) + s_Offset, sizeof(sheet));
    return sheet;
}

// An object without a pointer slot is left alone, because a sheet made for it would have nowhere
// to be stored and could never be released.
void InitBlock(ScriptingObjectPtr self)
{
    if (ScriptNativePointerSlot(self) == nullptr)
        return;
    // A block initialised twice keeps one sheet.
    if (ShaderPropertySheet* old = GetNativeSheet(self))
        old->Release();
    // Overwrites the address of any earlier sheet, which is why that one has to be released first:
    // the field is where the block keeps its hold on it.
    SetScriptNativePointer(self, NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader));
}

// May be called repeatedly: the first call empties the field, so the next finds no sheet and
// returns without raising.
void DestroyBlock(ScriptingObjectPtr self)
{
    ShaderPropertySheet* sheet = GetNativeSheet(self);
    if (sheet == nullptr)
        return;
    // The field is emptied before the release, so it never holds the address of a sheet the block
    // has given up. The local keeps the address for the last step.
    SetScriptNativePointer<ShaderPropertySheet>(self, nullptr);
    sheet->Release();
}

uint8_t get_isEmpty(ScriptingObjectPtr self)
{
    return GetRefMaterialPropertyBlockBindings(self).IsEmpty() ? 1 : 0;
}

// Empties the sheet in place; the block keeps the same sheet and can be filled again without
// InitBlock.
void Clear(ScriptingObjectPtr self)
{
    GetRefMaterialPropertyBlockBindings(self).Clear(true);
}

void SetFloat(ScriptingObjectPtr self, int32_t nameID, float value)
{
    GetRefMaterialPropertyBlockBindings(self).SetFloat(BlockNameOf(nameID), value);
}

// The value comes by address and is read without a test, so it must not be null. The same holds
// for the colour and matrix setters below.
void INTERNAL_CALL_SetVector(ScriptingObjectPtr self, int32_t nameID, const Vector4f* value)
{
    GetRefMaterialPropertyBlockBindings(self).SetVector(BlockNameOf(nameID), *value);
}

// A colour is kept as a vector property, r, g, b, a becoming x, y, z, w, so it shares the vector
// lookup: INTERNAL_CALL_GetVector finds it under the same id. Only the gamma flag tells (1, 0.5,
// 0, 1) set here from the same four numbers set as a plain vector.
void INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* value)
{
    ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    sheet.SetVector(BlockNameOf(nameID), Vector4f(value->r, value->g, value->b, value->a), kShaderPropertyFlagGamma);
}

void INTERNAL_CALL_SetMatrix(ScriptingObjectPtr self, int32_t nameID, const Matrix4x4f* value)
{
    GetRefMaterialPropertyBlockBindings(self).SetMatrix(BlockNameOf(nameID), *value);
}

// Testing the texture first decides which exception wins when both texture and block are missing.
// Unlike SetBuffer, there is no way to unset a property by passing null.
void SetTexture(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture)
{
    Texture* native = ScriptingObjectToNative<Texture>(texture);
    if (native == nullptr)
        RaiseArgumentException("texture is null");
    ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    // The sheet receives the texture's id, dimension and extra format, not its pointer, so
    // GetTexture has to look the texture up again by id.
    sheet.SetTextureId(BlockNameOf(nameID), native->GetTextureID().m_ID, native->GetDimension(),
                       static_cast<uint32_t>(native->GetRenderTextureExtraFormat()));
}

// A buffer without a native side is accepted and stored as handle 0, where SetTexture would raise.
// The block is tested before the buffer is looked at.
void SetBuffer(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr buffer)
{
    ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    ComputeBuffer* native = ComputeBufferBindings::GetNativeBuffer(buffer);
    sheet.SetComputeBuffer(BlockNameOf(nameID), native != nullptr ? native->GetBufferHandle().m_ID : 0);
}

// The find step answers a negative index for an absent property. A stored 0 and an unset property
// look alike to the caller.
float GetFloat(ScriptingObjectPtr self, int32_t nameID)
{
    const ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    const int index = sheet.FindFloat(BlockNameOf(nameID));
    return index >= 0 ? sheet.GetFloat(index) : 0.0f;
}

void INTERNAL_CALL_GetVector(ScriptingObjectPtr self, int32_t nameID, Vector4f* value)
{
    const ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    const int index = sheet.FindVector(BlockNameOf(nameID));
    *value = index >= 0 ? sheet.GetVector(index) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void INTERNAL_CALL_GetMatrix(ScriptingObjectPtr self, int32_t nameID, Matrix4x4f* value)
{
    const ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    const int index = sheet.FindMatrix(BlockNameOf(nameID));
    // The fallback is the identity rather than zeros, so an unset matrix used as a transform
    // changes nothing.
    if (index >= 0)
        *value = sheet.GetMatrix(index);
    else
        value->SetIdentity();
}

// Null has two causes: id 0, meaning no texture is set, or an id for which no texture is found any
// more.
ScriptingObjectPtr GetTexture(ScriptingObjectPtr self, int32_t nameID)
{
    const uint32_t id = GetRefMaterialPropertyBlockBindings(self).GetTextureId(BlockNameOf(nameID));
    if (id == 0)
        return nullptr;
    TextureID key;
    key.m_ID = id;
    Texture* texture = Texture::FindTextureByID(key);
    return texture != nullptr ? ScriptingWrapperFor(texture) : nullptr;
}

// The block is tested before the array is read. The elements are a view into the managed array,
// not a copy, and are handed to the sheet within the same call.
void SetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    const ScriptArrayElements elements = GetScriptArrayElements(values, sizeof(float));
    SetFloatArray(sheet, BlockNameOf(nameID), static_cast<const float*>(elements.data), elements.count);
}

void SetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    const ScriptArrayElements elements = GetScriptArrayElements(values, sizeof(Vector4f));
    SetVectorArray(sheet, BlockNameOf(nameID), static_cast<const Vector4f*>(elements.data), elements.count);
}

void SetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    ShaderPropertySheet& sheet = GetRefMaterialPropertyBlockBindings(self);
    const ScriptArrayElements elements = GetScriptArrayElements(values, sizeof(Matrix4x4f));
    SetMatrixArray(sheet, BlockNameOf(nameID), static_cast<const Matrix4x4f*>(elements.data), elements.count);
}

// The list forms differ from the array forms only in how the elements are found: the list's size
// counts, not its capacity. Three items in a backing array of four give three elements.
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
    // The leading :: picks the helper of ShaderPropertyArrays rather than this function of the
    // same name.
    return ::GetFloatArray(GetRefMaterialPropertyBlockBindings(self), BlockNameOf(nameID));
}

ScriptingArrayPtr GetVectorArray(ScriptingObjectPtr self, int32_t nameID)
{
    // The false asks for Vector4 elements instead of Color; the stored bytes are the same for
    // both.
    return ::GetVectorArray(GetRefMaterialPropertyBlockBindings(self), BlockNameOf(nameID), false);
}

ScriptingArrayPtr GetMatrixArray(ScriptingObjectPtr self, int32_t nameID)
{
    return ::GetMatrixArray(GetRefMaterialPropertyBlockBindings(self), BlockNameOf(nameID));
}

// Fills the list the caller passes instead of allocating an array; an absent property gives a
// count of zero, where GetFloatArray answers null.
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

// The listed names must match the functions above, as they serve both as native symbols and as
// managed names. GetNativeSheet is left out because it is a helper for native callers.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    MaterialPropertyBlock,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.MaterialPropertyBlock", MaterialPropertyBlockBindings,
                                 InitBlock, DestroyBlock, get_isEmpty, Clear, SetFloat,
                                 INTERNAL_CALL_SetVector, INTERNAL_CALL_SetColor, INTERNAL_CALL_SetMatrix,
                                 SetTexture, SetBuffer, GetFloat, INTERNAL_CALL_GetVector,
                                 INTERNAL_CALL_GetMatrix, GetTexture, SetFloatArrayImpl, SetVectorArrayImpl,
                                 SetMatrixArrayImpl, SetFloatArrayImplList, SetVectorArrayImplList,
                                 SetMatrixArrayImplList, GetFloatArray, GetVectorArray, GetMatrixArray,
                                 GetFloatArrayImplList, GetVectorArrayImplList, GetMatrixArrayImplList))
