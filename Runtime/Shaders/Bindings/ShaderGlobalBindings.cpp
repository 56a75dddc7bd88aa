/*
 * Gives scripts access to the shader properties and keywords shared by all shaders. Single values,
 * textures and keywords go to the engine's global functions; buffers and arrays work directly on
 * the property sheet inside the global shader state. That state may be absent: sheet writes are
 * then dropped, and array reads are served from an empty sheet. Unlike the property block calls,
 * nothing here needs a script object as self.
 */
#include "Runtime/Shaders/Bindings/ShaderGlobalBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Shaders/Bindings/ComputeBufferBindings.h"
#include "Runtime/Shaders/Bindings/ShaderPropertyArrays.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Texture.h"

#include <iterator>

namespace
{
// Wraps an id that script has already resolved; the id is not checked.
FastPropertyName NameOfShaderGlobalBindings(int32_t nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

// The sheet is a member of the state, so the pointer is good only while that state exists. It is
// fetched anew for each call and should not be cached.
ShaderPropertySheet* GlobalSheet()
{
    ShaderStateContext* state = GetGlobalShaderState();
    return state != nullptr ? &state->properties : nullptr;
}

// Absent while no state exists: an empty sheet answers for it.
const ShaderPropertySheet& GlobalSheetOrEmpty()
{
    // Built on first use and kept for the rest of the run, so returning a reference to it is
    // sound. Being const, it stays empty for every reader.
    static const ShaderPropertySheet s_Empty(kMemShader);
    const ShaderPropertySheet* sheet = GlobalSheet();
    return sheet != nullptr ? *sheet : s_Empty;
}

// Shared by the six array setters: T fixes both the element type the raw data is cast to and the
// setter that fits it, so a mismatched pair does not compile. The element size passed when the
// view was made must also be that of T. Without a global state the values are dropped silently.
template <typename T>
void SetGlobalArray(int32_t nameID, ScriptArrayElements elements,
                    void (*set)(ShaderPropertySheet&, FastPropertyName, const T*, size_t))
{
    if (ShaderPropertySheet* sheet = GlobalSheet())
        set(*sheet, NameOfShaderGlobalBindings(nameID), static_cast<const T*>(elements.data), elements.count);
}
} // namespace

namespace ShaderGlobalBindings
{
float GetGlobalFloat(int32_t nameID)
{
    // The :: is essential: without it the name would find this very function, which has the same
    // signature, and call itself without end.
    return ::GetGlobalFloat(nameID);
}

// Integers have no store of their own: the float is read and cut towards zero, so 2.9 gives 2 and
// -2.9 gives -2. Whole numbers above 16777216 may already have been rounded by the float.
int32_t GetGlobalInt(int32_t nameID)
{
    return static_cast<int32_t>(::GetGlobalFloat(nameID));
}

// A null target is skipped, so the call then does nothing; the setters below treat a null source
// the same way.
void INTERNAL_CALL_GetGlobalVector(int32_t nameID, Vector4f* value)
{
    if (value != nullptr)
        *value = ::GetGlobalVector(nameID);
}

// Reads the same vector property as INTERNAL_CALL_GetGlobalVector and converts nothing here: the
// four components come back as that lookup gives them.
void INTERNAL_CALL_GetGlobalColor(int32_t nameID, Vector4f* value)
{
    if (value != nullptr)
        *value = ::GetGlobalVector(nameID);
}

void INTERNAL_CALL_GetGlobalMatrix(int32_t nameID, Matrix4x4f* value)
{
    if (value != nullptr)
        *value = ::GetGlobalMatrix(nameID);
}

// No texture under the id gives null rather than an exception.
ScriptingObjectPtr GetGlobalTexture(int32_t nameID)
{
    Texture* texture = ::GetGlobalTexture(nameID);
    return texture != nullptr ? ScriptingWrapperFor(texture) : nullptr;
}

void SetGlobalFloat(int32_t nameID, float value)
{
    ::SetGlobalFloat(nameID, value);
}

void INTERNAL_CALL_SetGlobalVector(int32_t nameID, const Vector4f* value)
{
    if (value != nullptr)
        ::SetGlobalVector(nameID, *value);
}

void INTERNAL_CALL_SetGlobalMatrix(int32_t nameID, const Matrix4x4f* value)
{
    if (value != nullptr)
        ::SetGlobalMatrix(nameID, *value);
}

// A null texture is not refused here, unlike in the property block's SetTexture: whatever the
// conversion to native gives is passed on.
void SetGlobalTexture(int32_t nameID, ScriptingObjectPtr texture)
{
    ::SetGlobalTexture(nameID, ScriptingObjectToNative<Texture>(texture));
}

// Without a global state the call ends before the buffer is looked at. Otherwise a missing buffer
// is written as handle 0, which replaces an earlier handle instead of leaving it in place.
void SetGlobalBuffer(int32_t nameID, ScriptingObjectPtr buffer)
{
    ShaderPropertySheet* sheet = GlobalSheet();
    if (sheet == nullptr)
        return;
    ComputeBuffer* native = buffer != nullptr ? ComputeBufferBindings::GetNativeBuffer(buffer) : nullptr;
    sheet->SetComputeBuffer(NameOfShaderGlobalBindings(nameID), native != nullptr ? native->GetBufferHandle().m_ID : 0);
}

// The elements are fetched before SetGlobalArray tests for a state, so the array is read even when
// its values are then dropped.
void SetGlobalFloatArrayImpl(int32_t nameID, ScriptingArrayPtr values)
{
    SetGlobalArray<float>(nameID, GetScriptArrayElements(values, sizeof(float)), &SetFloatArray);
}

void SetGlobalVectorArrayImpl(int32_t nameID, ScriptingArrayPtr values)
{
    SetGlobalArray<Vector4f>(nameID, GetScriptArrayElements(values, sizeof(Vector4f)), &SetVectorArray);
}

void SetGlobalMatrixArrayImpl(int32_t nameID, ScriptingArrayPtr values)
{
    SetGlobalArray<Matrix4x4f>(nameID, GetScriptArrayElements(values, sizeof(Matrix4x4f)), &SetMatrixArray);
}

// Takes the elements from a managed list, limited to the items in use; from there on the path is
// that of the array form.
void SetGlobalFloatArrayImplList(int32_t nameID, ScriptingObjectPtr values)
{
    SetGlobalArray<float>(nameID, GetScriptListElements(values, sizeof(float)), &SetFloatArray);
}

void SetGlobalVectorArrayImplList(int32_t nameID, ScriptingObjectPtr values)
{
    SetGlobalArray<Vector4f>(nameID, GetScriptListElements(values, sizeof(Vector4f)), &SetVectorArray);
}

void SetGlobalMatrixArrayImplList(int32_t nameID, ScriptingObjectPtr values)
{
    SetGlobalArray<Matrix4x4f>(nameID, GetScriptListElements(values, sizeof(Matrix4x4f)), &SetMatrixArray);
}

// A new managed array on each call, so changes made to it do not reach the global sheet. An absent
// property and an absent state both give null.
ScriptingArrayPtr GetGlobalFloatArrayImpl(int32_t nameID)
{
    return GetFloatArray(GlobalSheetOrEmpty(), NameOfShaderGlobalBindings(nameID));
}

ScriptingArrayPtr GetGlobalVectorArrayImpl(int32_t nameID)
{
    // False selects Vector4 as the element class, not Color.
    return GetVectorArray(GlobalSheetOrEmpty(), NameOfShaderGlobalBindings(nameID), false);
}

ScriptingArrayPtr GetGlobalMatrixArrayImpl(int32_t nameID)
{
    return GetMatrixArray(GlobalSheetOrEmpty(), NameOfShaderGlobalBindings(nameID));
}

// The list comes first and the id second, the reverse of the property block's list getters; the
// managed declaration has to keep this order.
void GetGlobalFloatArrayImplList(ScriptingObjectPtr values, int32_t nameID)
{
    GetFloatArrayIntoList(values, GlobalSheetOrEmpty(), NameOfShaderGlobalBindings(nameID));
}

void GetGlobalVectorArrayImplList(ScriptingObjectPtr values, int32_t nameID)
{
    GetVectorArrayIntoList(values, GlobalSheetOrEmpty(), NameOfShaderGlobalBindings(nameID), false);
}

void GetGlobalMatrixArrayImplList(ScriptingObjectPtr values, int32_t nameID)
{
    GetMatrixArrayIntoList(values, GlobalSheetOrEmpty(), NameOfShaderGlobalBindings(nameID));
}

void EnableKeyword(ICallString keyword)
{
    // Held in a local so that the characters behind c_str() outlive the call that reads them.
    const core::string name = keyword.ToUTF8();
    EnableGlobalKeyword(name.c_str());
}

void DisableKeyword(ICallString keyword)
{
    const core::string name = keyword.ToUTF8();
    DisableGlobalKeyword(name.c_str());
}

// Returns exactly 0 or 1 in the single byte that a managed bool takes.
uint8_t IsKeywordEnabled(ICallString keyword)
{
    const core::string name = keyword.ToUTF8();
    return IsGlobalKeywordEnabled(name.c_str()) ? 1 : 0;
}
} // namespace ShaderGlobalBindings

// These calls are registered under the same managed class as those of ShaderBindings, so a name
// must not be used in both tables.
DEFINE_SCRIPTING_INTERNAL_CALLS(ShaderGlobal,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, GetGlobalFloat),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, GetGlobalInt),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, INTERNAL_CALL_GetGlobalVector),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, INTERNAL_CALL_GetGlobalColor),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, INTERNAL_CALL_GetGlobalMatrix),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, GetGlobalTexture),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, SetGlobalFloat),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, INTERNAL_CALL_SetGlobalVector),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, INTERNAL_CALL_SetGlobalMatrix),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, SetGlobalTexture),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, SetGlobalFloatArrayImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, SetGlobalVectorArrayImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, SetGlobalMatrixArrayImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, SetGlobalFloatArrayImplList),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, SetGlobalVectorArrayImplList),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, SetGlobalMatrixArrayImplList),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, GetGlobalFloatArrayImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, GetGlobalVectorArrayImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, GetGlobalMatrixArrayImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, GetGlobalFloatArrayImplList),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, GetGlobalVectorArrayImplList),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, GetGlobalMatrixArrayImplList),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, EnableKeyword),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, DisableKeyword),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, IsKeywordEnabled),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderGlobalBindings, SetGlobalBuffer))
