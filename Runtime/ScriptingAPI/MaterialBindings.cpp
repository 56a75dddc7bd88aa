/*
 * Carries the managed Material class over to the native one. A typical call turns the managed
 * object into its native material, raising the null reference exception if there is none, turns
 * names or ids into property names, and lets the material do the work. Constructors go the other
 * way: they create a native material and attach it to the managed object. SetPass also writes the
 * shared last-pass record, which tells later code which pass is in effect. The table at the end
 * lists the functions by their managed names.
 */
#include "Runtime/ScriptingAPI/MaterialBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/ScriptingAPI/LastSetPassRecord.h"

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ScriptingAPI/ComputeBufferBindings.h"
#include "Runtime/ScriptingAPI/ShaderPropertyArrays.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertyBindings.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace
{
// Nearly every call on an existing material starts here. A managed object without a native
// material raises the exception, and the dereference at the end relies on that raise not coming
// back.
Material& SelfMaterial(ScriptingObjectPtr self)
{
    Material* material = ScriptingObjectToNative<Material>(self);
    if (material == nullptr)
        RaiseNullReferenceException();
    return *material;
}

// The calls that take a property by name convert it as Shader.PropertyToID does.
FastPropertyName BindMaterialName(ICallString text)
{
    FastPropertyName name;
    name.index = ShaderPropertyBindings::PropertyToID(text);
    return name;
}

// Wraps an id the script already has, without checking that it belongs to a known property;
// BindMaterialName is the way in for text.
FastPropertyName NameOf(int32_t nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

// Keeps null apart because "no object" is a valid answer for a shader or texture, and scripts then
// receive null.
ScriptingObjectPtr WrapperOrNull(Object* object)
{
    return object != nullptr ? ScriptingWrapperFor(object) : nullptr;
}

// The built runtime sheet for the array getters; an empty one when the shader has no runtime form.
const ShaderPropertySheet& RuntimeSheet(Material& material)
{
    // Shared by all materials without built data. It is static because the function returns a
    // reference, which must outlive the call.
    static const ShaderPropertySheet kEmpty{kMemMaterial};
    // Has to come before the shared data is fetched: the build may be what creates that data, and
    // reading first could give the empty sheet.
    material.EnsurePropertiesBuilt();
    const SharedMaterialData* data = material.PeekSharedData();
    return data != nullptr ? data->properties : kEmpty;
}

// The last step of all three constructors. Until it has run, the managed object has no native
// material to call on.
void BindNew(ScriptingObjectPtr mono, Material* material)
{
    AttachScriptingWrapper(mono, material);
}
} // namespace

namespace MaterialBindings
{
void Internal_CreateWithShader(ScriptingObjectPtr mono, ScriptingObjectPtr shader)
{
    // Tested before anything is created, so a missing managed object leaves no native material
    // behind without an owner.
    RaiseNullReferenceIfNull(mono);
    Shader* native = ScriptingObjectToNative<Shader>(shader);
    // A constructor needs a real shader and raises without one, whereas set_shader hands a null on
    // to the material.
    if (native == nullptr)
        RaiseNullReferenceException();
    BindNew(mono, Material::CreateMaterial(native, 0));
}

void Internal_CreateWithMaterial(ScriptingObjectPtr mono, ScriptingObjectPtr source)
{
    RaiseNullReferenceIfNull(mono);
    Material* from = ScriptingObjectToNative<Material>(source);
    if (from == nullptr)
        RaiseNullReferenceException();
    // Copies from the source as it is now; the new material is then attached to its own managed
    // object.
    BindNew(mono, Material::CreateMaterialCopy(*from, 0));
}

void Internal_CreateWithString(ScriptingObjectPtr mono, ICallString)
{
    // Shader source is not compiled at run time: the material draws with the error shader.
    RaiseNullReferenceIfNull(mono);
    // Logged and not raised, so the constructor still completes and the script holds a usable
    // material. The text argument has no name because it is never read.
    ErrorString("Trying to create a material from string - this is no longer supported.");
    BindNew(mono, Material::CreateMaterial(Shader::GetErrorShader(), 0));
}

ScriptingObjectPtr get_shader(ScriptingObjectPtr self)
{
    return WrapperOrNull(SelfMaterial(self).GetShader());
}

void set_shader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    // A missing shader arrives as null and is the material's to handle; only a missing material
    // raises here.
    SelfMaterial(self).SetShader(ScriptingObjectToNative<Shader>(shader));
}

int32_t get_renderQueue(ScriptingObjectPtr self)
{
    // Reads the queue actually in use, while set_renderQueue writes the custom one; the material
    // decides how the first follows from the second.
    return SelfMaterial(self).GetActualRenderQueue();
}

void set_renderQueue(ScriptingObjectPtr self, int32_t queue)
{
    SelfMaterial(self).SetCustomRenderQueue(queue);
}

int32_t get_globalIlluminationFlags(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(SelfMaterial(self).GetLightmapFlags());
}

void set_globalIlluminationFlags(ScriptingObjectPtr self, int32_t flags)
{
    // Only the type changes and the bits stay the same, so a managed -1 arrives with all 32 bits
    // set. The getter casts back the same way.
    SelfMaterial(self).SetLightmapFlags(static_cast<uint32_t>(flags));
}

ScriptingArrayPtr get_shaderKeywords(ScriptingObjectPtr self)
{
    // A list held by this function, so the names stay valid while the managed strings are made
    // from them.
    const std::vector<core::string> names = SelfMaterial(self).GetShaderKeywords();
    ScriptingClassHandle stringClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "String");
    // Elements are object references, hence the size of a pointer. With no keywords the script
    // gets an empty array, not null.
    ScriptingArrayPtr array = ScriptingArrayNew(stringClass, sizeof(void*), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        ScriptingArraySetRef(array, i, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewUTF8(names[i].c_str())));
    return array;
}

void set_shaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr names)
{
    // Resolved before the array is read, so a missing material raises whatever the names are.
    Material& material = SelfMaterial(self);
    std::vector<core::string> list;
    // A null array counts as length 0, so it reaches the material as an empty list, just as an
    // empty array does.
    const size_t count = names != nullptr ? GetScriptingArrayLength(names) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr name = ScriptingArrayGetRef(names, i);
        // Null elements are skipped, not turned into empty keywords: "A", null, "B" gives the list
        // "A", "B".
        if (name != nullptr)
            list.push_back(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(name)));
    }
    material.SetShaderKeywords(list);
}

int32_t get_passCount(ScriptingObjectPtr self)
{
    return SelfMaterial(self).GetPassCount();
}

void SetFloat(ScriptingObjectPtr self, int32_t nameID, float value)
{
    // The id goes to the material as it came; what happens for a property the shader lacks is
    // decided there.
    SelfMaterial(self).SetFloat(NameOf(nameID), value);
}

float GetFloat(ScriptingObjectPtr self, int32_t nameID)
{
    return SelfMaterial(self).GetFloat(NameOf(nameID));
}

void INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* color)
{
    // Structures cross by address, so color must point at a valid value for the length of the
    // call. The getters of this kind write their result through the pointer instead.
    SelfMaterial(self).SetColor(NameOf(nameID), *color);
}

void INTERNAL_CALL_GetColor(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* color)
{
    *color = SelfMaterial(self).GetColor(NameOf(nameID));
}

void INTERNAL_CALL_SetMatrix(ScriptingObjectPtr self, int32_t nameID, const Matrix4x4f* matrix)
{
    SelfMaterial(self).SetMatrix(NameOf(nameID), *matrix);
}

void INTERNAL_CALL_GetMatrix(ScriptingObjectPtr self, int32_t nameID, Matrix4x4f* matrix)
{
    *matrix = SelfMaterial(self).GetMatrix(NameOf(nameID));
}

void SetTexture(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture)
{
    // A null texture is passed on as null, so scripts can use it to clear the property.
    SelfMaterial(self).SetTexture(NameOf(nameID), ScriptingObjectToNative<Texture>(texture));
}

ScriptingObjectPtr GetTexture(ScriptingObjectPtr self, int32_t nameID)
{
    return WrapperOrNull(SelfMaterial(self).GetTexture(NameOf(nameID)));
}

void INTERNAL_CALL_SetTextureOffset(ScriptingObjectPtr self, ICallString name, const Vector2f* offset)
{
    Material& material = SelfMaterial(self);
    const FastPropertyName id = BindMaterialName(name);
    // Scale and offset are one four-part value, with the scale in x and y and the offset in z and
    // w. Setting only one half means reading the other first and writing it back.
    const Vector4f current = material.GetTextureScaleAndOffset(id);
    // With a current value of (2, 2, 0.5, 0) and a new offset of (0.25, 0.25), the material gets
    // scale (2, 2) and offset (0.25, 0.25).
    material.SetTextureScaleAndOffset(id, Vector2f(current.x, current.y), *offset);
}

void INTERNAL_CALL_SetTextureScale(ScriptingObjectPtr self, ICallString name, const Vector2f* scale)
{
    Material& material = SelfMaterial(self);
    const FastPropertyName id = BindMaterialName(name);
    const Vector4f current = material.GetTextureScaleAndOffset(id);
    // The mirror case: from (2, 2, 0.5, 0), a new scale of (3, 1) keeps the offset (0.5, 0).
    material.SetTextureScaleAndOffset(id, *scale, Vector2f(current.z, current.w));
}

void Internal_GetTextureScaleAndOffset(ScriptingObjectPtr self, ICallString name, Vector4f* output)
{
    *output = SelfMaterial(self).GetTextureScaleAndOffset(BindMaterialName(name));
}

void SetBuffer(ScriptingObjectPtr self, ICallString name, ScriptingObjectPtr buffer)
{
    Material& material = SelfMaterial(self);
    // Two things can be missing, the managed buffer or the native one behind it. Both end as a
    // null pointer here, so the next line needs one test.
    ComputeBuffer* native = buffer != nullptr ? ComputeBufferBindings::GetNativeBuffer(buffer) : nullptr;
    // Handle 0 stands for no buffer, so passing null is the way to unbind the name.
    material.SetBuffer(BindMaterialName(name), native != nullptr ? native->GetBufferHandle().m_ID : 0);
}

uint8_t HasProperty(ScriptingObjectPtr self, int32_t nameID)
{
    // Yes and no answers of this file return as a one-byte 1 or 0.
    return SelfMaterial(self).HasProperty(NameOf(nameID)) ? 1 : 0;
}

void CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    Material* source = ScriptingObjectToNative<Material>(other);
    // A missing source is only logged and leaves this material unchanged. The test comes before
    // self is resolved, so with both missing the script sees the log line and no exception.
    if (source == nullptr)
    {
        ErrorString("Trying to copy properties from null material.");
        return;
    }
    SelfMaterial(self).CopyPropertiesFromMaterial(*source);
}

void Lerp(ScriptingObjectPtr self, ScriptingObjectPtr start, ScriptingObjectPtr end, float t)
{
    // Both ends and then the material itself are resolved before any property is written, so a
    // missing one raises with the material untouched.
    Material* from = ScriptingObjectToNative<Material>(start);
    if (from == nullptr)
        RaiseNullReferenceException();
    Material* to = ScriptingObjectToNative<Material>(end);
    if (to == nullptr)
        RaiseNullReferenceException();
    Material& material = SelfMaterial(self);
    // The weight is held between 0 and 1, so the result never goes beyond either end: 1.5 gives
    // the end material's values and -0.2 the start's.
    material.LerpProperties(*from, *to, std::clamp(t, 0.0f, 1.0f));
}

void EnableKeyword(ScriptingObjectPtr self, ICallString keyword)
{
    SelfMaterial(self).EnableKeyword(keyword.ToUTF8());
}

void DisableKeyword(ScriptingObjectPtr self, ICallString keyword)
{
    SelfMaterial(self).DisableKeyword(keyword.ToUTF8());
}

uint8_t IsKeywordEnabled(ScriptingObjectPtr self, ICallString keyword)
{
    return SelfMaterial(self).IsKeywordEnabled(keyword.ToUTF8()) ? 1 : 0;
}

ScriptingStringPtr GetTag(ScriptingObjectPtr self, ICallString tag, bool searchFallbacks, ICallString defaultValue)
{
    Material& material = SelfMaterial(self);
    // The default is handed to the material, which returns it when the tag is not found, so there
    // is no separate "missing" result to handle here.
    return ScriptingStringNewUTF8(material.GetTag(tag.ToUTF8(), searchFallbacks, defaultValue.ToUTF8()).c_str());
}

void SetOverrideTag(ScriptingObjectPtr self, ICallString tag, ICallString value)
{
    SelfMaterial(self).SetOverrideTag(tag.ToUTF8(), value.ToUTF8());
}

// Makes a pass current for drawing that follows and notes it in the last-pass record. Returns 1
// only when the pass was really applied. Failures after the range test are silent and leave the
// record marked as not applied.
uint8_t SetPass(ScriptingObjectPtr self, int32_t pass)
{
    Material& material = SelfMaterial(self);
    const int count = material.GetPassCount();
    // Judged by the material's own pass count. A refused number returns before the record is
    // touched, so the record still describes the previous call.
    if (pass < 0 || pass >= count)
    {
        ErrorString(Format("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass,
                           material.GetName(), count));
        return 0;
    }
    Shader* shader = material.GetShader();
    LastSetPassRecord& record = GetLastSetPassRecord();
    // Cleared before the steps that can fail, so an early return below cannot leave an older pass
    // looking current. The shader id is written already here and stays after such a failure.
    record.shader = GetInstanceIDSafe(shader);
    record.pass = nullptr;
    record.channels = 0;
    record.applied = false;
    // Both the state and the shader's runtime form may be absent, and the test below refuses
    // either. It also catches pass 2 when the active subshader counts 3 passes but subshader 0
    // holds only 1.
    ShaderStateContext* state = GetGlobalShaderState();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // Applied from subshader 0, which may hold fewer passes than the active one counts.
    if (state == nullptr || runtime == nullptr || runtime->GetSubShaderCount() == 0 ||
        pass >= runtime->GetSubShader(0).GetPassCount())
        return 0;
    // The 0 must name the same subshader as the test above and the lookup below, or the record
    // would describe a different pass from the one applied. Null means the pass was not applied.
    const uint32_t* channels = material.SetPass(pass, *state, 0, true);
    if (channels == nullptr)
        return 0;
    // Filled in only after success, so whenever applied is true the pass and its channels belong
    // together.
    record.pass = runtime->GetSubShader(0).GetPass(pass);
    record.channels = *channels;
    record.applied = true;
    return 1;
}

ScriptingStringPtr GetPassName(ScriptingObjectPtr self, int32_t pass)
{
    // The number goes to the material without a range test here.
    return ScriptingStringNewUTF8(SelfMaterial(self).GetPassName(pass).c_str());
}

int32_t FindPass(ScriptingObjectPtr self, ICallString passName)
{
    return SelfMaterial(self).FindPass(passName.ToUTF8());
}

void SetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    Material& material = SelfMaterial(self);
    // The size given must be that of the type in the cast on the next line, since the helper
    // returns an untyped pointer with a count. The vector and matrix versions follow the same
    // pattern.
    const ScriptArrayElements elements = GetScriptArrayElements(values, sizeof(float));
    // The count is in elements, not bytes: an array of 8 floats passes 8.
    material.SetFloatArray(NameOf(nameID), static_cast<const float*>(elements.data), elements.count);
}

void SetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    Material& material = SelfMaterial(self);
    const ScriptArrayElements elements = GetScriptArrayElements(values, sizeof(Vector4f));
    material.SetVectorArray(NameOf(nameID), static_cast<const Vector4f*>(elements.data), elements.count);
}

void SetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    Material& material = SelfMaterial(self);
    const ScriptArrayElements elements = GetScriptArrayElements(values, sizeof(Matrix4x4f));
    material.SetMatrixArray(NameOf(nameID), static_cast<const Matrix4x4f*>(elements.data), elements.count);
}

void SetColorArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    // A colour has the same four-float layout as a vector, so the array goes through the vector
    // path unchanged.
    SetVectorArrayImpl(self, nameID, values);
}

void SetFloatArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    Material& material = SelfMaterial(self);
    // The list versions differ from the array ones only in this helper, which takes a managed list
    // object; the material receives the same pointer and count.
    const ScriptArrayElements elements = GetScriptListElements(values, sizeof(float));
    material.SetFloatArray(NameOf(nameID), static_cast<const float*>(elements.data), elements.count);
}

void SetVectorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    Material& material = SelfMaterial(self);
    const ScriptArrayElements elements = GetScriptListElements(values, sizeof(Vector4f));
    material.SetVectorArray(NameOf(nameID), static_cast<const Vector4f*>(elements.data), elements.count);
}

void SetMatrixArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    Material& material = SelfMaterial(self);
    const ScriptArrayElements elements = GetScriptListElements(values, sizeof(Matrix4x4f));
    material.SetMatrixArray(NameOf(nameID), static_cast<const Matrix4x4f*>(elements.data), elements.count);
}

void SetColorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    // Colour lists share the vector path for the same reason as colour arrays.
    SetVectorArrayImplList(self, nameID, values);
}

ScriptingArrayPtr GetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    // The array getters read the built sheet directly and do not ask the material, so they depend
    // on RuntimeSheet having brought it up to date. The leading colons choose the global helper.
    return ::GetFloatArray(RuntimeSheet(SelfMaterial(self)), NameOf(nameID));
}

ScriptingArrayPtr GetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return ::GetVectorArray(RuntimeSheet(SelfMaterial(self)), NameOf(nameID), false);
}

ScriptingArrayPtr GetColorArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    // Differs from the vector getter only in the last argument, which asks for colour elements.
    // Setting needs no such flag, as both kinds are stored as vectors.
    return ::GetVectorArray(RuntimeSheet(SelfMaterial(self)), NameOf(nameID), true);
}

ScriptingArrayPtr GetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return ::GetMatrixArray(RuntimeSheet(SelfMaterial(self)), NameOf(nameID));
}

void GetFloatArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    // Fills the caller's list and returns nothing, unlike the versions above that make a new
    // array.
    GetFloatArrayIntoList(values, RuntimeSheet(SelfMaterial(self)), NameOf(nameID));
}

void GetVectorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    GetVectorArrayIntoList(values, RuntimeSheet(SelfMaterial(self)), NameOf(nameID), false);
}

void GetColorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    GetVectorArrayIntoList(values, RuntimeSheet(SelfMaterial(self)), NameOf(nameID), true);
}

void GetMatrixArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    GetMatrixArrayIntoList(values, RuntimeSheet(SelfMaterial(self)), NameOf(nameID));
}
} // namespace MaterialBindings

// Keeps the class and namespace names in one place and is undefined right after the table, so it
// does not leak into other code.
#define MATERIAL_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.Material", MaterialBindings, function)
// Each function needs its own entry to be bound. The forwarding colour setters are listed too,
// since managed code calls them by their own names.
DEFINE_SCRIPTING_INTERNAL_CALLS(Material,
    MATERIAL_CALL(Internal_CreateWithShader),
    MATERIAL_CALL(Internal_CreateWithMaterial),
    MATERIAL_CALL(Internal_CreateWithString),
    MATERIAL_CALL(get_shader),
    MATERIAL_CALL(set_shader),
    MATERIAL_CALL(get_renderQueue),
    MATERIAL_CALL(set_renderQueue),
    MATERIAL_CALL(get_globalIlluminationFlags),
    MATERIAL_CALL(set_globalIlluminationFlags),
    MATERIAL_CALL(get_shaderKeywords),
    MATERIAL_CALL(set_shaderKeywords),
    MATERIAL_CALL(get_passCount),
    MATERIAL_CALL(SetFloat),
    MATERIAL_CALL(GetFloat),
    MATERIAL_CALL(INTERNAL_CALL_SetColor),
    MATERIAL_CALL(INTERNAL_CALL_GetColor),
    MATERIAL_CALL(INTERNAL_CALL_SetMatrix),
    MATERIAL_CALL(INTERNAL_CALL_GetMatrix),
    MATERIAL_CALL(SetTexture),
    MATERIAL_CALL(GetTexture),
    MATERIAL_CALL(INTERNAL_CALL_SetTextureOffset),
    MATERIAL_CALL(INTERNAL_CALL_SetTextureScale),
    MATERIAL_CALL(Internal_GetTextureScaleAndOffset),
    MATERIAL_CALL(SetBuffer),
    MATERIAL_CALL(HasProperty),
    MATERIAL_CALL(CopyPropertiesFromMaterial),
    MATERIAL_CALL(Lerp),
    MATERIAL_CALL(EnableKeyword),
    MATERIAL_CALL(DisableKeyword),
    MATERIAL_CALL(IsKeywordEnabled),
    MATERIAL_CALL(GetTag),
    MATERIAL_CALL(SetOverrideTag),
    MATERIAL_CALL(SetPass),
    MATERIAL_CALL(GetPassName),
    MATERIAL_CALL(FindPass),
    MATERIAL_CALL(SetFloatArrayImpl),
    MATERIAL_CALL(SetVectorArrayImpl),
    MATERIAL_CALL(SetMatrixArrayImpl),
    MATERIAL_CALL(SetFloatArrayImplList),
    MATERIAL_CALL(SetVectorArrayImplList),
    MATERIAL_CALL(SetMatrixArrayImplList),
    MATERIAL_CALL(SetColorArrayImpl),
    MATERIAL_CALL(SetColorArrayImplList),
    MATERIAL_CALL(GetFloatArrayImpl),
    MATERIAL_CALL(GetVectorArrayImpl),
    MATERIAL_CALL(GetColorArrayImpl),
    MATERIAL_CALL(GetMatrixArrayImpl),
    MATERIAL_CALL(GetFloatArrayImplList),
    MATERIAL_CALL(GetVectorArrayImplList),
    MATERIAL_CALL(GetColorArrayImplList),
    MATERIAL_CALL(GetMatrixArrayImplList))
#undef MATERIAL_CALL
