/*
 * Implements the managed Material class on top of the native material: the script object is
 * resolved to its Material, arguments are converted, and the call is forwarded. Properties are
 * addressed either by an integer id, used as it is, or by a string, which is converted to the same
 * kind of id first. Constructors attach a new native material to the script object, and the other
 * calls depend on that link. Array setters write through the material, while array getters read
 * its built runtime sheet. SetPass also updates the shared last-pass record, which later drawing
 * relies on.
 */
#include "Runtime/Shaders/Bindings/MaterialBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Shaders/Bindings/LastSetPassRecord.h"

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Bindings/ComputeBufferBindings.h"
#include "Runtime/Shaders/Bindings/ShaderPropertyArrays.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/Bindings/ShaderPropertyBindings.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace
{
// The calls that take a property by name convert it as Shader.PropertyToID does.
FastPropertyName BindMaterialName(ICallString text)
{
    FastPropertyName name;
    name.index = ShaderPropertyBindings::PropertyToID(text);
    return name;
}

// The id already is the name's index, so it is only wrapped: no lookup happens and an unknown id
// is not noticed here.
FastPropertyName NameOf(int32_t nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

// A missing native object becomes a null reference in the script, and no wrapper is requested for
// it.
ScriptingObjectPtr WrapperOrNull(Object* object)
{
    return object != nullptr ? ScriptingWrapperFor(object) : nullptr;
}

// The built runtime sheet for the array getters; an empty one when the shader has no runtime form.
const ShaderPropertySheet& RuntimeSheet(Material& material)
{
    // Static because the function returns a reference, which must outlive the call. All materials
    // without a runtime form share this one sheet, and const keeps callers from writing to it.
    static const ShaderPropertySheet kEmpty{kMemMaterial};
    // Has to come before the peek, so that the data looked at reflects the material's current
    // properties.
    material.EnsurePropertiesBuilt();
    const SharedMaterialData* data = material.PeekSharedData();
    return data != nullptr ? data->properties : kEmpty;
}

// Links the script object to its new material; from then on ScriptingSelf finds the material
// through it.
void BindNew(ScriptingObjectPtr mono, Material* material)
{
    AttachScriptingWrapper(mono, material);
}
} // namespace

namespace MaterialBindings
{
// Both arguments are tested before the material is created, so an exception leaves no native
// material behind without an owner.
void Internal_CreateWithShader(ScriptingObjectPtr mono, ScriptingObjectPtr shader)
{
    RaiseNullReferenceIfNull(mono);
    Shader* native = ScriptingObjectToNative<Shader>(shader);
    if (native == nullptr)
        RaiseNullReferenceException();
    BindNew(mono, Material::CreateMaterial(native, 0));
}

// As with the shader constructor, the checks come before the copy is made, so a failed call
// creates nothing.
void Internal_CreateWithMaterial(ScriptingObjectPtr mono, ScriptingObjectPtr source)
{
    RaiseNullReferenceIfNull(mono);
    Material* from = ScriptingObjectToNative<Material>(source);
    if (from == nullptr)
        RaiseNullReferenceException();
    BindNew(mono, Material::CreateMaterialCopy(*from, 0));
}

void Internal_CreateWithString(ScriptingObjectPtr mono, ICallString)
{
    // Shader source is not compiled at run time: the material draws with the error shader.
    RaiseNullReferenceIfNull(mono);
    // Logged rather than raised: the script still receives a working material object, only with
    // the error shader.
    ErrorString("Trying to create a material from string - this is no longer supported.");
    BindNew(mono, Material::CreateMaterial(Shader::GetErrorShader(), 0));
}

ScriptingObjectPtr get_shader(ScriptingObjectPtr self)
{
    return WrapperOrNull(ScriptingSelf<Material>(self).GetShader());
}

// A null shader is not refused here; it reaches SetShader as a null pointer, unlike in the
// constructor, which raises.
void set_shader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    ScriptingSelf<Material>(self).SetShader(ScriptingObjectToNative<Shader>(shader));
}

// Reads the queue actually in effect, while the setter stores a custom one. The two are not a
// plain get and set of one field.
int32_t get_renderQueue(ScriptingObjectPtr self)
{
    return ScriptingSelf<Material>(self).GetActualRenderQueue();
}

void set_renderQueue(ScriptingObjectPtr self, int32_t queue)
{
    ScriptingSelf<Material>(self).SetCustomRenderQueue(queue);
}

int32_t get_globalIlluminationFlags(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ScriptingSelf<Material>(self).GetLightmapFlags());
}

// The cast keeps the bits, and the getter casts back, so a flag in the top bit survives the round
// trip: -1 is stored as 4294967295 and can be read as -1 again.
void set_globalIlluminationFlags(ScriptingObjectPtr self, int32_t flags)
{
    ScriptingSelf<Material>(self).SetLightmapFlags(static_cast<uint32_t>(flags));
}

// Builds a new managed array on every call, so a script that changes its elements does not change
// the material's keywords.
ScriptingArrayPtr get_shaderKeywords(ScriptingObjectPtr self)
{
    const std::vector<core::string> names = ScriptingSelf<Material>(self).GetShaderKeywords();
    ScriptingClassHandle stringClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "String");
    // The elements are references to strings, hence the pointer size as element size.
    ScriptingArrayPtr array = ScriptingArrayNew(stringClass, sizeof(void*), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        ScriptingArraySetRef(array, i, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewUTF8(names[i].c_str())));
    return array;
}

// Hands over a complete list instead of adding to the present one. A null array counts as an empty
// list.
void set_shaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr names)
{
    Material& material = ScriptingSelf<Material>(self);
    std::vector<core::string> list;
    const size_t count = names != nullptr ? GetScriptingArrayLength(names) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Null elements are skipped, so the list can be shorter than the array: "A", null, "B"
        // gives two keywords.
        ScriptingObjectPtr name = ScriptingArrayGetRef(names, i);
        if (name != nullptr)
            list.push_back(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(name)));
    }
    material.SetShaderKeywords(list);
}

int32_t get_passCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<Material>(self).GetPassCount();
}

void SetFloat(ScriptingObjectPtr self, int32_t nameID, float value)
{
    ScriptingSelf<Material>(self).SetFloat(NameOf(nameID), value);
}

float GetFloat(ScriptingObjectPtr self, int32_t nameID)
{
    return ScriptingSelf<Material>(self).GetFloat(NameOf(nameID));
}

void INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* color)
{
    ScriptingSelf<Material>(self).SetColor(NameOf(nameID), *color);
}

void INTERNAL_CALL_GetColor(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* color)
{
    *color = ScriptingSelf<Material>(self).GetColor(NameOf(nameID));
}

void INTERNAL_CALL_SetMatrix(ScriptingObjectPtr self, int32_t nameID, const Matrix4x4f* matrix)
{
    ScriptingSelf<Material>(self).SetMatrix(NameOf(nameID), *matrix);
}

void INTERNAL_CALL_GetMatrix(ScriptingObjectPtr self, int32_t nameID, Matrix4x4f* matrix)
{
    *matrix = ScriptingSelf<Material>(self).GetMatrix(NameOf(nameID));
}

// Null is allowed and passed on as a null texture, where ComputeShader.SetTexture raises.
void SetTexture(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture)
{
    ScriptingSelf<Material>(self).SetTexture(NameOf(nameID), ScriptingObjectToNative<Texture>(texture));
}

ScriptingObjectPtr GetTexture(ScriptingObjectPtr self, int32_t nameID)
{
    return WrapperOrNull(ScriptingSelf<Material>(self).GetTexture(NameOf(nameID)));
}

// Scale and offset are stored together and can only be written together, so the present scale is
// read first and written back. With scale (2, 2) and offset (0, 0), setting the offset (0.5, 0)
// leaves (2, 2, 0.5, 0).
void INTERNAL_CALL_SetTextureOffset(ScriptingObjectPtr self, ICallString name, const Vector2f* offset)
{
    Material& material = ScriptingSelf<Material>(self);
    const FastPropertyName id = BindMaterialName(name);
    const Vector4f current = material.GetTextureScaleAndOffset(id);
    material.SetTextureScaleAndOffset(id, Vector2f(current.x, current.y), *offset);
}

// The mirror of the offset call: here z and w, the present offset, are read and written back.
// Dropping the read would reset the offset whenever a script changes the scale.
void INTERNAL_CALL_SetTextureScale(ScriptingObjectPtr self, ICallString name, const Vector2f* scale)
{
    Material& material = ScriptingSelf<Material>(self);
    const FastPropertyName id = BindMaterialName(name);
    const Vector4f current = material.GetTextureScaleAndOffset(id);
    material.SetTextureScaleAndOffset(id, *scale, Vector2f(current.z, current.w));
}

// Returns both halves in one vector: x and y are the scale, z and w the offset.
void Internal_GetTextureScaleAndOffset(ScriptingObjectPtr self, ICallString name, Vector4f* output)
{
    *output = ScriptingSelf<Material>(self).GetTextureScaleAndOffset(BindMaterialName(name));
}

void SetBuffer(ScriptingObjectPtr self, ICallString name, ScriptingObjectPtr buffer)
{
    Material& material = ScriptingSelf<Material>(self);
    ComputeBuffer* native = buffer != nullptr ? ComputeBufferBindings::GetNativeBuffer(buffer) : nullptr;
    // A null or already released buffer gives handle id 0 instead of an exception, unlike
    // ComputeShader.SetBuffer, which needs a live buffer.
    material.SetBuffer(BindMaterialName(name), native != nullptr ? native->GetBufferHandle().m_ID : 0);
}

uint8_t HasProperty(ScriptingObjectPtr self, int32_t nameID)
{
    return ScriptingSelf<Material>(self).HasProperty(NameOf(nameID)) ? 1 : 0;
}

// The source is tested before self. Without one the call logs an error and returns, leaving the
// material as it was and raising nothing.
void CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    Material* source = ScriptingObjectToNative<Material>(other);
    if (source == nullptr)
    {
        ErrorString("Trying to copy properties from null material.");
        return;
    }
    ScriptingSelf<Material>(self).CopyPropertiesFromMaterial(*source);
}

// The arguments are tested in the order start, end, self, which decides what is reported first
// when several are missing.
void Lerp(ScriptingObjectPtr self, ScriptingObjectPtr start, ScriptingObjectPtr end, float t)
{
    Material* from = ScriptingObjectToNative<Material>(start);
    if (from == nullptr)
        RaiseNullReferenceException();
    Material* to = ScriptingObjectToNative<Material>(end);
    if (to == nullptr)
        RaiseNullReferenceException();
    Material& material = ScriptingSelf<Material>(self);
    // The factor is limited here, so a script cannot extrapolate: 1.5 acts as 1 and -0.2 as 0.
    material.LerpProperties(*from, *to, std::clamp(t, 0.0f, 1.0f));
}

void EnableKeyword(ScriptingObjectPtr self, ICallString keyword)
{
    ScriptingSelf<Material>(self).EnableKeyword(keyword.ToUTF8());
}

void DisableKeyword(ScriptingObjectPtr self, ICallString keyword)
{
    ScriptingSelf<Material>(self).DisableKeyword(keyword.ToUTF8());
}

uint8_t IsKeywordEnabled(ScriptingObjectPtr self, ICallString keyword)
{
    return ScriptingSelf<Material>(self).IsKeywordEnabled(keyword.ToUTF8()) ? 1 : 0;
}

// The string returned by GetTag is a temporary that lives until the statement ends, long enough
// for the managed string to be made from its characters.
ScriptingStringPtr GetTag(ScriptingObjectPtr self, ICallString tag, bool searchFallbacks, ICallString defaultValue)
{
    Material& material = ScriptingSelf<Material>(self);
    return ScriptingStringNewUTF8(material.GetTag(tag.ToUTF8(), searchFallbacks, defaultValue.ToUTF8()).c_str());
}

void SetOverrideTag(ScriptingObjectPtr self, ICallString tag, ICallString value)
{
    ScriptingSelf<Material>(self).SetOverrideTag(tag.ToUTF8(), value.ToUTF8());
}

// Makes a pass current on the device and returns 1 only if that worked. An index out of range logs
// an error and returns before the record is touched, so the previous pass stays recorded; later
// failures do overwrite it.
uint8_t SetPass(ScriptingObjectPtr self, int32_t pass)
{
    Material& material = ScriptingSelf<Material>(self);
    const int count = material.GetPassCount();
    // Valid indices run from 0 to count - 1: with 2 passes, 1 is accepted and 2 is refused.
    if (pass < 0 || pass >= count)
    {
        ErrorString(Format("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass,
                           material.GetName(), count));
        return 0;
    }
    Shader* shader = material.GetShader();
    LastSetPassRecord& record = GetLastSetPassRecord();
    // The record is first put in its failed state, with the shader but no pass. Each early return
    // below can then leave as it is, and no reader sees the channels of an older pass beside the
    // new shader.
    record.shader = GetInstanceIDSafe(shader);
    record.pass = nullptr;
    record.channels = 0;
    record.applied = false;
    ShaderStateContext* state = GetGlobalShaderState();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // Applied from subshader 0, which may hold fewer passes than the active one counts.
    if (state == nullptr || runtime == nullptr || runtime->GetSubShaderCount() == 0 ||
        pass >= runtime->GetSubShader(0).GetPassCount())
        return 0;
    // Null means the pass was not applied, which leaves the failed state in the record.
    const uint32_t* channels = material.SetPass(pass, *state, 0, true);
    if (channels == nullptr)
        return 0;
    // Taken from subshader 0, the one the pass was applied from and the index was checked against.
    // The record does not own the pass: it belongs to the runtime shader, so the pointer has to be
    // cleared when that goes.
    record.pass = runtime->GetSubShader(0).GetPass(pass);
    // The mask is copied by value, so the record does not depend on how long the returned pointer
    // stays valid.
    record.channels = *channels;
    record.applied = true;
    return 1;
}

ScriptingStringPtr GetPassName(ScriptingObjectPtr self, int32_t pass)
{
    return ScriptingStringNewUTF8(ScriptingSelf<Material>(self).GetPassName(pass).c_str());
}

int32_t FindPass(ScriptingObjectPtr self, ICallString passName)
{
    return ScriptingSelf<Material>(self).FindPass(passName.ToUTF8());
}

// The element size given to the helper must match the type in the cast, or data and count would
// describe different elements. The vector and matrix versions follow the same rule with their own
// types.
void SetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    Material& material = ScriptingSelf<Material>(self);
    const ScriptArrayElements elements = GetScriptArrayElements(values, sizeof(float));
    material.SetFloatArray(NameOf(nameID), static_cast<const float*>(elements.data), elements.count);
}

void SetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    Material& material = ScriptingSelf<Material>(self);
    const ScriptArrayElements elements = GetScriptArrayElements(values, sizeof(Vector4f));
    material.SetVectorArray(NameOf(nameID), static_cast<const Vector4f*>(elements.data), elements.count);
}

void SetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    Material& material = ScriptingSelf<Material>(self);
    const ScriptArrayElements elements = GetScriptArrayElements(values, sizeof(Matrix4x4f));
    material.SetMatrixArray(NameOf(nameID), static_cast<const Matrix4x4f*>(elements.data), elements.count);
}

// Colors take the vector path unchanged: four floats per element, with no color conversion at this
// level. Only the getters tell the two apart.
void SetColorArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    SetVectorArrayImpl(self, nameID, values);
}

// Differs from the array version only in where the elements come from, a managed list object
// instead of an array; the material receives the same pointer and count.
void SetFloatArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    Material& material = ScriptingSelf<Material>(self);
    const ScriptArrayElements elements = GetScriptListElements(values, sizeof(float));
    material.SetFloatArray(NameOf(nameID), static_cast<const float*>(elements.data), elements.count);
}

void SetVectorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    Material& material = ScriptingSelf<Material>(self);
    const ScriptArrayElements elements = GetScriptListElements(values, sizeof(Vector4f));
    material.SetVectorArray(NameOf(nameID), static_cast<const Vector4f*>(elements.data), elements.count);
}

void SetMatrixArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    Material& material = ScriptingSelf<Material>(self);
    const ScriptArrayElements elements = GetScriptListElements(values, sizeof(Matrix4x4f));
    material.SetMatrixArray(NameOf(nameID), static_cast<const Matrix4x4f*>(elements.data), elements.count);
}

// Forwards to the vector list call for the same reason as the array version: a color has the
// four-float layout of a vector.
void SetColorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    SetVectorArrayImplList(self, nameID, values);
}

// Reads the runtime sheet, not the material's saved values, so the properties may be built as a
// side effect. If the shader has no runtime form, the lookup runs on the empty sheet.
ScriptingArrayPtr GetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return ::GetFloatArray(RuntimeSheet(ScriptingSelf<Material>(self)), NameOf(nameID));
}

ScriptingArrayPtr GetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return ::GetVectorArray(RuntimeSheet(ScriptingSelf<Material>(self)), NameOf(nameID), false);
}

// The same lookup as for vectors; the last argument, true, marks the result as colors.
ScriptingArrayPtr GetColorArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return ::GetVectorArray(RuntimeSheet(ScriptingSelf<Material>(self)), NameOf(nameID), true);
}

ScriptingArrayPtr GetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return ::GetMatrixArray(RuntimeSheet(ScriptingSelf<Material>(self)), NameOf(nameID));
}

// Fills the list the script passes in, where the array version returns its result. The source is
// the same runtime sheet.
void GetFloatArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    GetFloatArrayIntoList(values, RuntimeSheet(ScriptingSelf<Material>(self)), NameOf(nameID));
}

void GetVectorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    GetVectorArrayIntoList(values, RuntimeSheet(ScriptingSelf<Material>(self)), NameOf(nameID), false);
}

void GetColorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    GetVectorArrayIntoList(values, RuntimeSheet(ScriptingSelf<Material>(self)), NameOf(nameID), true);
}

void GetMatrixArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    GetMatrixArrayIntoList(values, RuntimeSheet(ScriptingSelf<Material>(self)), NameOf(nameID));
}
} // namespace MaterialBindings

// The names listed here become reachable from the managed class, so a new function has to be added
// to the list as well. The helpers in the unnamed namespace stay private to this source.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Material,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Material", MaterialBindings, Internal_CreateWithShader, Internal_CreateWithMaterial,
        Internal_CreateWithString, get_shader, set_shader, get_renderQueue, set_renderQueue,
        get_globalIlluminationFlags, set_globalIlluminationFlags, get_shaderKeywords, set_shaderKeywords,
        get_passCount, SetFloat, GetFloat, INTERNAL_CALL_SetColor, INTERNAL_CALL_GetColor,
        INTERNAL_CALL_SetMatrix, INTERNAL_CALL_GetMatrix, SetTexture, GetTexture,
        INTERNAL_CALL_SetTextureOffset, INTERNAL_CALL_SetTextureScale, Internal_GetTextureScaleAndOffset,
        SetBuffer, HasProperty, CopyPropertiesFromMaterial, Lerp, EnableKeyword, DisableKeyword,
        IsKeywordEnabled, GetTag, SetOverrideTag, SetPass, GetPassName, FindPass, SetFloatArrayImpl,
        SetVectorArrayImpl, SetMatrixArrayImpl, SetFloatArrayImplList, SetVectorArrayImplList,
        SetMatrixArrayImplList, SetColorArrayImpl, SetColorArrayImplList, GetFloatArrayImpl,
        GetVectorArrayImpl, GetColorArrayImpl, GetMatrixArrayImpl, GetFloatArrayImplList,
        GetVectorArrayImplList, GetColorArrayImplList, GetMatrixArrayImplList))
