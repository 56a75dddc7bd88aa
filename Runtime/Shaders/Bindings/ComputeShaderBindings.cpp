/*
 * Carries script calls on a compute shader over to the native shader: the script object is
 * resolved, names are bound, and the call goes on with plain ids, handles or raw bytes. Work that
 * reports a failure is split in two. A Native function returns null or a message and needs no
 * script object, and the script-facing function of the same name raises that message as an
 * exception. Scalars, vectors and arrays all end in SetValueParam with a byte count. The table at
 * the end ties the script-facing functions to the managed class.
 */
#include "Runtime/Shaders/Bindings/ComputeShaderBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Bindings/ComputeBufferBindings.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Texture.h"

#include <iterator>

namespace
{
FastPropertyName Bind(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// The UTF-8 temporary lives until the end of the return statement, so its characters are still
// valid while the inner Bind reads them.
FastPropertyName Bind(ICallString text)
{
    return Bind(text.ToUTF8().c_str());
}

// Serves floats and ints alike: both have 4-byte elements, and the bytes are handed over without
// conversion, so the element type does not matter here.
void SetArray(ScriptingObjectPtr self, ICallString name, ScriptingArrayPtr values)
{
    ComputeShader& shader = ScriptingSelf<ComputeShader>(self);
    const FastPropertyName property = Bind(name);
    const size_t count = values != nullptr ? GetScriptingArrayLength(values) : 0;
    // A null array and an empty one end the same way: the shader is not touched and keeps the
    // value it had. Self has been resolved by then, so a bad self still raises.
    if (count == 0)
        return;
    // The size is in bytes, not elements: an array of 3 passes 12. The address is that of element
    // 0, with 4 as the element size.
    shader.SetValueParam(property, static_cast<uint32_t>(count * 4), ScriptingArrayElementAddress(values, 0, 4));
}
} // namespace

namespace ComputeShaderBindings
{
// The output is written before the test, so on failure the caller's variable holds the negative
// result rather than its old value.
const char* FindKernelNative(ComputeShader& shader, FastPropertyName name, int32_t& kernel)
{
    kernel = shader.FindKernel(name);
    return kernel < 0 ? "FindKernel failed" : nullptr;
}

const char* GetKernelThreadGroupSizesNative(ComputeShader& shader, int32_t kernel, uint32_t* x, uint32_t* y, uint32_t* z)
{
    // Zeros give the outputs defined values when the kernel is not found.
    uint32_t sizes[3] = {0, 0, 0};
    // The cast turns a negative index into a very large one, -1 into 4294967295, so one upper
    // bound is enough to reject it.
    const bool found = shader.GetKernelThreadGroupSizes(static_cast<uint32_t>(kernel), sizes[0], sizes[1], sizes[2]);
    // All three outputs are written or none: a single null pointer drops the other two as well.
    // The writes do not depend on the lookup, so a bad index reports 0, 0, 0 along with the
    // message.
    if (x != nullptr && y != nullptr && z != nullptr)
    {
        *x = sizes[0];
        *y = sizes[1];
        *z = sizes[2];
    }
    return found ? nullptr : "Invalid kernel index passed.";
}

const char* SetTextureNative(ComputeShader& shader, int32_t kernel, FastPropertyName name, uint32_t textureId,
                       int32_t dimension)
{
    return shader.SetTexture(static_cast<uint32_t>(kernel), name, TextureID(textureId),
                             static_cast<TextureDimension>(dimension))
               ? nullptr
               : "SetTexture failed";
}

// Looks the texture up at the moment of the call and binds the id found then. A later change of
// the global does not reach the kernel through this call.
const char* SetTextureFromGlobalNative(ComputeShader& shader, int32_t kernel, FastPropertyName name,
                                 FastPropertyName globalName)
{
    const ShaderStateContext* state = GetGlobalShaderState();
    // An offset of -1 stands for both no global state and an unknown name. The state is
    // dereferenced below only for an offset of 0 or more, which implies it is not null.
    const int offset = state != nullptr ? state->properties.FindTextureOffset(globalName) : -1;
    const TexturePropertyEntry* entry = offset >= 0 ? state->properties.GetTextureEntry(offset) : nullptr;
    if (entry == nullptr)
        return "SetTexture failed";
    // The dimension handed on is 2D whatever the global was stored with: id 12 set as a cube is
    // bound as id 12, 2D.
    return SetTextureNative(shader, kernel, name, entry->textureId, kTexDim2D);
}

int32_t FindKernel(ScriptingObjectPtr self, ICallString name)
{
    int32_t kernel = -1;
    // The message goes through "%s", so its text is never read as a format string.
    if (const char* failure = FindKernelNative(ScriptingSelf<ComputeShader>(self), Bind(name), kernel))
        RaiseEngineException("%s", failure);
    return kernel;
}

// An unknown name is an answer here, not an error: it gives 0, where FindKernel raises.
uint8_t HasKernel(ScriptingObjectPtr self, ICallString name)
{
    ComputeShader& shader = ScriptingSelf<ComputeShader>(self);
    return shader.HasKernel(Bind(name)) ? 1 : 0;
}

// The outputs are filled before the exception is raised, so after a bad index they read zero.
void GetKernelThreadGroupSizes(ScriptingObjectPtr self, int32_t kernel, uint32_t* x, uint32_t* y, uint32_t* z)
{
    if (const char* failure =
            GetKernelThreadGroupSizesNative(ScriptingSelf<ComputeShader>(self), kernel, x, y, z))
        RaiseEngineException("%s", failure);
}

void SetFloat(ScriptingObjectPtr self, ICallString name, float value)
{
    ComputeShader& shader = ScriptingSelf<ComputeShader>(self);
    shader.SetValueParam(Bind(name), 4, &value);
}

// The integer's own 4 bytes are passed, with no conversion to float: 1 arrives as the integer 1,
// not as 1.0f.
void SetInt(ScriptingObjectPtr self, ICallString name, int32_t value)
{
    ComputeShader& shader = ScriptingSelf<ComputeShader>(self);
    shader.SetValueParam(Bind(name), 4, &value);
}

void INTERNAL_CALL_SetVector(ScriptingObjectPtr self, ICallString name, const Vector4f* value)
{
    ComputeShader& shader = ScriptingSelf<ComputeShader>(self);
    // Tested after self and before the 16 bytes, four floats, are read through the pointer.
    RaiseNullReferenceIfNull(value);
    shader.SetValueParam(Bind(name), 16, value);
}

void Internal_SetFloats(ScriptingObjectPtr self, ICallString name, ScriptingArrayPtr values)
{
    SetArray(self, name, values);
}

void Internal_SetInts(ScriptingObjectPtr self, ICallString name, ScriptingArrayPtr values)
{
    SetArray(self, name, values);
}

void SetTexture(ScriptingObjectPtr self, int32_t kernel, ICallString name, ScriptingObjectPtr texture)
{
    ComputeShader& shader = ScriptingSelf<ComputeShader>(self);
    // A texture without a native object raises, so passing null is no way to clear a binding
    // through this call.
    Texture* native = ScriptingObjectToNative<Texture>(texture);
    if (native == nullptr)
        RaiseNullReferenceException();
    if (const char* failure = SetTextureNative(shader, kernel, Bind(name), native->GetTextureID().m_ID, native->GetDimension()))
        RaiseEngineException("%s", failure);
}

void SetTextureFromGlobal(ScriptingObjectPtr self, int32_t kernel, ICallString name, ICallString globalName)
{
    ComputeShader& shader = ScriptingSelf<ComputeShader>(self);
    if (const char* failure = SetTextureFromGlobalNative(shader, kernel, Bind(name), Bind(globalName)))
        RaiseEngineException("%s", failure);
}

void SetBuffer(ScriptingObjectPtr self, int32_t kernel, ICallString name, ScriptingObjectPtr buffer)
{
    // The buffer argument is tested before self.
    ComputeBuffer& native = ComputeBufferBindings::GetRef(buffer);
    ComputeShader& shader = ScriptingSelf<ComputeShader>(self);
    // Unlike SetTexture, this looks at no result and raises nothing of its own for the kernel or
    // the name.
    shader.SetBuffer(static_cast<uint32_t>(kernel), Bind(name), native.GetBufferHandle());
}

void Dispatch(ScriptingObjectPtr self, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    // Only the kernel index changes type; the three group counts stay signed on their way to the
    // shader.
    ScriptingSelf<ComputeShader>(self).Dispatch(static_cast<uint32_t>(kernel), x, y, z);
}

void Internal_DispatchIndirect(ScriptingObjectPtr self, int32_t kernel, ScriptingObjectPtr buffer, uint32_t offset)
{
    // The buffer argument is tested before self.
    ComputeBuffer& native = ComputeBufferBindings::GetRef(buffer);
    ComputeShader& shader = ScriptingSelf<ComputeShader>(self);
    shader.DispatchIndirect(static_cast<uint32_t>(kernel), native.GetBufferHandle(), offset);
}
} // namespace ComputeShaderBindings

// A new call needs an entry here besides its declaration in the header. The Native functions are
// left out on purpose of the table's role: they take native references, which a script cannot
// pass.
DEFINE_SCRIPTING_INTERNAL_CALLS(ComputeShader,
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, FindKernel),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, HasKernel),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, GetKernelThreadGroupSizes),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, SetFloat),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, SetInt),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, INTERNAL_CALL_SetVector),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, Internal_SetFloats),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, Internal_SetInts),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, SetTexture),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, SetTextureFromGlobal),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, SetBuffer),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, Dispatch),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeShader", ComputeShaderBindings, Internal_DispatchIndirect))
