/*
 * Turns calls made on a managed command buffer object into commands recorded on its native
 * RenderingCommandBuffer. GetNativeBuffer finds the native pointer stored in the script object,
 * GetRef turns a missing one into an exception, and small helpers convert managed arguments:
 * objects to instance ids, property blocks to sheets, null identifiers to default ones, arrays to
 * a pointer and a count. InitBuffer has to run before any recording call, and ReleaseBuffer drops
 * the script object's reference and empties its pointer field. The table at the end lists the
 * functions that are exposed to scripts.
 */
#include "Runtime/Shaders/Bindings/CommandBufferBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/Bindings/ComputeBufferBindings.h"
#include "Runtime/Shaders/Bindings/MaterialPropertyBlockBindings.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"
#include "Runtime/Shaders/Bindings/ShaderPropertyArrays.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// Gives the recording calls a reference they can use without a null test of their own. Functions
// that check arguments by raising mostly call this afterwards, in a statement of its own, which
// fixes which exception a script sees when both the argument and the buffer are bad.
RenderingCommandBuffer& GetRef(ScriptingObjectPtr self)
{
    RenderingCommandBuffer* buffer = CommandBufferBindings::GetNativeBuffer(self);
    // The dereference below relies on the raise not returning to this function.
    if (buffer == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *buffer;
}

// Objects are recorded by instance id; a null or destroyed one is 0. The wrapper's native field is
// read directly rather than through the wrapper runtime's hook, a call per object.
int32_t InstanceIDOf(ScriptingObjectPtr object)
{
    return ScriptingObjectToInstanceID(object);
}

// Property blocks are optional: no script object gives a null sheet, which is passed on to the
// recording method as it is.
const ShaderPropertySheet* BlockOf(ScriptingObjectPtr properties)
{
    return properties != nullptr ? MaterialPropertyBlockBindings::GetNativeSheet(properties) : nullptr;
}

// Lets a null identifier pointer through as a default-constructed identifier, so callers can pass
// their pointer without testing it. The result is a value, independent of the pointer handed in.
RenderTargetIdentifier Identifier(const RenderTargetIdentifier* id)
{
    return id != nullptr ? *id : RenderTargetIdentifier{};
}

// The checked arrays refuse null and empty arrays before anything is recorded.
ScriptArrayElements CheckedArray(ScriptingArrayPtr values, size_t elementBytes)
{
    // Null is tested before the elements are fetched, so it is reported as a null argument and not
    // as a zero-sized array.
    if (values == nullptr)
        RaiseArgumentNullException("values");
    // elementBytes has to be the size of the type the recording method takes, because RecordArray
    // later casts the untyped data pointer to that type.
    const ScriptArrayElements elements = GetScriptArrayElements(values, elementBytes);
    if (elements.count == 0)
        RaiseArgumentException("Zero-sized array is not allowed.");
    return elements;
}

// The recording methods take an int count, so a longer array is cut rather than wrapped to a
// negative number: 3,000,000,000 elements become 2,147,483,647, while 10 stay 10.
int CountOf(const ScriptArrayElements& elements)
{
    return static_cast<int>(std::min<size_t>(elements.count, size_t(INT32_MAX)));
}

// T is deduced from the member function pointer, so passing SetGlobalFloatArray makes the data be
// read as floats. Nothing here compares T with the element size used to fetch the elements; each
// caller must keep the two in step.
template <typename T>
void RecordArray(RenderingCommandBuffer& buffer,
                 void (RenderingCommandBuffer::*record)(int32_t, const T*, int), int32_t nameID,
                 const ScriptArrayElements& elements)
{
    (buffer.*record)(nameID, static_cast<const T*>(elements.data), CountOf(elements));
}
} // namespace

namespace CommandBufferBindings
{
// The first object seen on a thread pays for a lookup by name; later objects with the same type
// word cost one comparison and two small copies. Objects of alternating types still get the right
// answer, but repeat the lookup at every change.
RenderingCommandBuffer* GetNativeBuffer(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return nullptr;
    // Every recording call reads the field. Asking the runtime for the object's class costs more
    // than most recordings, so the field's place is found by name once and then known by the
    // object's first word, its runtime type; the class is sealed and a reloaded assembly keeps
    // its layout, so the place holds for any type word. Per thread, as a finalizer releases its
    // buffer on the collector's thread.
    thread_local const void* t_Type = nullptr;
    // Only meaningful together with t_Type: the two are set as a pair, after a lookup has
    // succeeded.
    thread_local size_t t_Offset = 0;
    const void* type = nullptr;
    // Reads the object's first pointer-sized word. Copying the bytes avoids reading the object
    // through an unrelated pointer type, which C++ aliasing rules forbid.
    std::memcpy(&type, self, sizeof(type));
    if (type != t_Type)
    {
        void* slot = ScriptNativePointerSlot(self);
        // A failed lookup leaves the cached pair untouched, so an object without the field cannot
        // spoil the offset kept for the right type.
        if (slot == nullptr)
            return nullptr;
        t_Type = type;
        // The distance from the object's start to the field, not the field's address, so it fits
        // every object of the type. With an object at 0x1000 and its slot at 0x1010 the offset is
        // 16, and an object at 0x2000 is then read at 0x2010.
        t_Offset = static_cast<size_t>(static_cast<char*>(slot) - reinterpret_cast<char*>(self));
    }
    RenderingCommandBuffer* buffer = nullptr;
    // The pointer itself is never cached, only its place, so a release or a new init is seen by
    // the next call.
    std::memcpy(&buffer, reinterpret_cast<const char*>(self) + t_Offset, sizeof(buffer));
    return buffer;
}

// Wraps each native buffer in a new script object that shares it, without copying any commands.
// The result has as many entries as the list, in the same order, and an entry whose wrapper could
// not be made is skipped without shifting the others. The list must hold no null, since AddRef is
// called through its entries.
ScriptingArrayPtr BuffersToScriptArray(const dynamic_array<RenderingCommandBuffer*>& buffers)
{
    ScriptingClassHandle klass =
        GetScriptingClass(kEngineAssemblyName, "NimboEngine.Rendering", "CommandBuffer");
    if (klass == nullptr)
        return nullptr;
    // The elements are object references, hence the pointer size.
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), buffers.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        // No constructor: it would make a buffer of its own.
        ScriptingObjectPtr object = ScriptingObjectNew(klass);
        // Skipping here comes before AddRef, so a wrapper that never received the pointer leaves
        // no reference behind that nobody would release.
        if (object == nullptr || !SetScriptNativePointer(object, buffers[i]))
            continue;
        // This reference belongs to the wrapper and is given back by ReleaseBuffer. Without it,
        // disposing of one wrapper would take away a reference that the list's owner still counts
        // on.
        buffers[i]->AddRef();
        ScriptingArraySetRef(array, i, object);
    }
    return array;
}

// Creates the native buffer and stores it in the script object, which then holds the reference
// that ReleaseBuffer drops.
void InitBuffer(ScriptingObjectPtr self)
{
    // Checked before allocating: without a field to store it in, the new buffer would be
    // unreachable and never released.
    if (ScriptNativePointerSlot(self) == nullptr)
        return;
    // A managed object initialised twice keeps one buffer.
    if (RenderingCommandBuffer* old = GetNativeBuffer(self))
        old->Release();
    // Overwrites the field, which after a repeated init still holds the address of the buffer
    // released just above.
    SetScriptNativePointer(self, NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer));
}

// Drops only this script object's reference; other wrappers or native holders of the same buffer
// keep theirs. Unlike the recording calls it goes through GetNativeBuffer and not GetRef, so an
// empty object raises nothing.
void ReleaseBuffer(ScriptingObjectPtr self)
{
    // A second release (or one after a failed init) finds no buffer and does nothing.
    RenderingCommandBuffer* buffer = GetNativeBuffer(self);
    if (buffer == nullptr)
        return;
    // The field is emptied before the release, so the script object does not keep an address whose
    // buffer may be destroyed by the next line.
    SetScriptNativePointer<RenderingCommandBuffer>(self, nullptr);
    buffer->Release();
}

ScriptingStringPtr get_name(ScriptingObjectPtr self)
{
    return ScriptingStringNew(GetRef(self).GetName().c_str());
}

void set_name(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    RenderingCommandBuffer& buffer = GetRef(self);
    // A null string sets an empty name instead of being converted.
    buffer.SetName(value != nullptr ? ScriptingStringToUTF8(value) : core::string());
}

int32_t get_sizeInBytes(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(GetRef(self).GetSizeInBytes());
}

void Clear(ScriptingObjectPtr self)
{
    GetRef(self).Clear();
}

void INTERNAL_CALL_Internal_DrawMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh,
                                     const Matrix4x4f* matrix, ScriptingObjectPtr material,
                                     int32_t subMeshIndex, int32_t shaderPass, ScriptingObjectPtr properties)
{
    const int32_t meshID = InstanceIDOf(mesh);
    // An id of 0 covers both a null and a destroyed mesh, and it is refused before GetRef, so a
    // released buffer with a null mesh reports the mesh. The material gets no such check: a null
    // one is recorded as id 0.
    if (meshID == 0)
        RaiseNullReferenceExceptionFormat("mesh is null");
    RenderingCommandBuffer& buffer = GetRef(self);
    buffer.DrawMesh(meshID, *matrix, InstanceIDOf(material), subMeshIndex, shaderPass, BlockOf(properties));
}

void Internal_DrawRenderer(ScriptingObjectPtr self, ScriptingObjectPtr renderer, ScriptingObjectPtr material,
                           int32_t subMeshIndex, int32_t shaderPass)
{
    const int32_t rendererID = InstanceIDOf(renderer);
    // The same rule as for meshes: null and destroyed renderers both end here, before the buffer
    // is looked up.
    if (rendererID == 0)
        RaiseNullReferenceExceptionFormat("renderer is null");
    RenderingCommandBuffer& buffer = GetRef(self);
    buffer.DrawRenderer(rendererID, InstanceIDOf(material), subMeshIndex, shaderPass);
}

void INTERNAL_CALL_Internal_DrawProcedural(ScriptingObjectPtr self, const Matrix4x4f* matrix,
                                           ScriptingObjectPtr material, int32_t shaderPass, int32_t topology,
                                           int32_t vertexCount, int32_t instanceCount,
                                           ScriptingObjectPtr properties)
{
    // There is no argument to refuse, so a missing native buffer is the only error raised directly
    // here. A null material becomes id 0 and null properties a null sheet.
    GetRef(self).DrawProcedural(*matrix, InstanceIDOf(material), shaderPass, topology, vertexCount,
                                instanceCount, BlockOf(properties));
}

void INTERNAL_CALL_Internal_DrawProceduralIndirect(ScriptingObjectPtr self, const Matrix4x4f* matrix,
                                                   ScriptingObjectPtr material, int32_t shaderPass,
                                                   int32_t topology, ScriptingObjectPtr bufferWithArgs,
                                                   int32_t argsOffset, ScriptingObjectPtr properties)
{
    // Without an arguments buffer there is no draw to record.
    ComputeBuffer* arguments = ComputeBufferBindings::GetNativeBuffer(bufferWithArgs);
    if (arguments == nullptr)
        RaiseArgumentNullException("bufferWithArgs");
    RenderingCommandBuffer& buffer = GetRef(self);
    // The arguments buffer is recorded by its handle's id, not by pointer, and argsOffset is
    // passed on unchecked.
    buffer.DrawProceduralIndirect(*matrix, InstanceIDOf(material), shaderPass, topology,
                                  arguments->GetBufferHandle().m_ID, argsOffset, BlockOf(properties));
}

void Internal_DrawMeshInstanced(ScriptingObjectPtr self, ScriptingObjectPtr mesh, int32_t subMeshIndex,
                                ScriptingObjectPtr material, int32_t shaderPass, ScriptingArrayPtr matrices,
                                int32_t count, ScriptingObjectPtr properties)
{
    const int32_t meshID = InstanceIDOf(mesh);
    if (meshID == 0)
        RaiseNullReferenceExceptionFormat("mesh is null");
    const ScriptArrayElements elements = GetScriptArrayElements(matrices, sizeof(Matrix4x4f));
    // count may be smaller than the array, and 0 is accepted. With 10 matrices, 0 to 10 pass,
    // while -1 and 11 raise. The negative test comes first so that the cast to size_t only sees
    // values it can represent.
    if (count < 0 || size_t(count) > elements.count)
        RaiseArgumentException(
            "DrawMeshInstanced: count (%d) must be between 0 and the matrix array's length (%d).", count,
            CountOf(elements));
    RenderingCommandBuffer& buffer = GetRef(self);
    buffer.DrawMeshInstanced(meshID, subMeshIndex, InstanceIDOf(material), shaderPass,
                             static_cast<const Matrix4x4f*>(elements.data), count, BlockOf(properties));
}

void SetRenderTarget_Single(ScriptingObjectPtr self, const RenderTargetIdentifier* target, int32_t mipLevel,
                            int32_t cubeFace, int32_t depthSlice)
{
    GetRef(self).SetRenderTarget(Identifier(target), mipLevel, cubeFace, depthSlice);
}

void SetRenderTarget_ColDepth(ScriptingObjectPtr self, const RenderTargetIdentifier* color,
                              const RenderTargetIdentifier* depth, int32_t mipLevel, int32_t cubeFace,
                              int32_t depthSlice)
{
    // A single colour target is sent as an array of one, which uses the same recording method as
    // SetRenderTarget_Multiple.
    const RenderTargetIdentifier colors[1] = {Identifier(color)};
    GetRef(self).SetRenderTarget(colors, 1, Identifier(depth), mipLevel, cubeFace, depthSlice);
}

void SetRenderTarget_Multiple(ScriptingObjectPtr self, ScriptingArrayPtr colors,
                              const RenderTargetIdentifier* depth)
{
    // A bad colour count is only logged, and before the buffer is looked at.
    const ScriptArrayElements elements = GetScriptArrayElements(colors, sizeof(RenderTargetIdentifier));
    // Zero targets and more than kMaxCommandBufferColorTargets are both refused; exactly the
    // maximum is accepted. On refusal nothing is recorded, and a released buffer raises no
    // exception either, because GetRef has not run yet.
    if (elements.count < 1 || elements.count > size_t(kMaxCommandBufferColorTargets))
    {
        ErrorString("Invalid color buffer count for SetRenderTarget");
        return;
    }
    RenderingCommandBuffer& buffer = GetRef(self);
    // This form takes no mip level, cube face or slice from the script; it records the fixed
    // values 0, -1 and 0 in that order.
    buffer.SetRenderTarget(static_cast<const RenderTargetIdentifier*>(elements.data), CountOf(elements),
                           Identifier(depth), 0, -1, 0);
}

void Blit_Texture(ScriptingObjectPtr self, ScriptingObjectPtr source,
                  const RenderTargetIdentifier* destination, ScriptingObjectPtr material, int32_t pass)
{
    // The texture object is turned into an identifier through its instance id, so from here on
    // this is the same command as Blit_Identifier. A null source gives the identifier of id 0.
    GetRef(self).Blit(RenderTargetIdentifier::FromTexture(InstanceIDOf(source)), Identifier(destination),
                      InstanceIDOf(material), pass);
}

void Blit_Identifier(ScriptingObjectPtr self, const RenderTargetIdentifier* source,
                     const RenderTargetIdentifier* destination, ScriptingObjectPtr material, int32_t pass)
{
    GetRef(self).Blit(Identifier(source), Identifier(destination), InstanceIDOf(material), pass);
}

void GetTemporaryRT(ScriptingObjectPtr self, int32_t nameID, int32_t width, int32_t height,
                    int32_t depthBuffer, int32_t filter, int32_t format, int32_t readWrite,
                    int32_t antiAliasing)
{
    GetRef(self).GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, readWrite, antiAliasing);
}

void ReleaseTemporaryRT(ScriptingObjectPtr self, int32_t nameID)
{
    GetRef(self).ReleaseTemporaryRT(nameID);
}

void INTERNAL_CALL_ClearRenderTarget(ScriptingObjectPtr self, uint8_t clearDepth, uint8_t clearColor,
                                     const ColorRGBAf* backgroundColor, float depth)
{
    // The two flags arrive as bytes, and any non-zero value counts as true.
    GetRef(self).ClearRenderTarget(clearDepth != 0, clearColor != 0, *backgroundColor, depth);
}

void SetGlobalFloat(ScriptingObjectPtr self, int32_t nameID, float value)
{
    GetRef(self).SetGlobalFloat(nameID, value);
}

void INTERNAL_CALL_SetGlobalVector(ScriptingObjectPtr self, int32_t nameID, const Vector4f* value)
{
    GetRef(self).SetGlobalVector(nameID, *value);
}

void INTERNAL_CALL_SetGlobalColor(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* value)
{
    // A colour is recorded as a plain vector, with r, g, b and a in that order and no colour space
    // conversion at this point: (1, 0.5, 0, 1) is stored as those same four numbers.
    GetRef(self).SetGlobalVector(nameID, Vector4f(value->r, value->g, value->b, value->a));
}

void INTERNAL_CALL_SetGlobalMatrix(ScriptingObjectPtr self, int32_t nameID, const Matrix4x4f* value)
{
    GetRef(self).SetGlobalMatrix(nameID, *value);
}

void SetGlobalFloatArray(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    // The array is checked in its own statement before GetRef, so a null or empty array is
    // reported even when the buffer has been released. The vector and matrix forms below follow
    // the same order.
    const ScriptArrayElements elements = CheckedArray(values, sizeof(float));
    RecordArray(GetRef(self), &RenderingCommandBuffer::SetGlobalFloatArray, nameID, elements);
}

void SetGlobalVectorArray(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    const ScriptArrayElements elements = CheckedArray(values, sizeof(Vector4f));
    RecordArray(GetRef(self), &RenderingCommandBuffer::SetGlobalVectorArray, nameID, elements);
}

void SetGlobalMatrixArray(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    const ScriptArrayElements elements = CheckedArray(values, sizeof(Matrix4x4f));
    RecordArray(GetRef(self), &RenderingCommandBuffer::SetGlobalMatrixArray, nameID, elements);
}

// The list form differs from the array form in two ways: the buffer is resolved first, so a
// released one raises before the list is read, and the elements do not pass through CheckedArray.
// The vector and matrix list forms work alike.
void SetGlobalFloatArrayListImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    RenderingCommandBuffer& buffer = GetRef(self);
    RecordArray(buffer, &RenderingCommandBuffer::SetGlobalFloatArray, nameID,
                GetScriptListElements(values, sizeof(float)));
}

void SetGlobalVectorArrayListImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    RenderingCommandBuffer& buffer = GetRef(self);
    RecordArray(buffer, &RenderingCommandBuffer::SetGlobalVectorArray, nameID,
                GetScriptListElements(values, sizeof(Vector4f)));
}

void SetGlobalMatrixArrayListImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    RenderingCommandBuffer& buffer = GetRef(self);
    RecordArray(buffer, &RenderingCommandBuffer::SetGlobalMatrixArray, nameID,
                GetScriptListElements(values, sizeof(Matrix4x4f)));
}

void SetGlobalTexture_Impl(ScriptingObjectPtr self, int32_t nameID, const RenderTargetIdentifier* texture)
{
    GetRef(self).SetGlobalTexture(nameID, Identifier(texture));
}

void SetGlobalBuffer(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr buffer)
{
    RenderingCommandBuffer& commands = GetRef(self);
    ComputeBuffer* native = ComputeBufferBindings::GetNativeBuffer(buffer);
    // A missing compute buffer is not an error here, unlike in the indirect draw: it is recorded
    // as id 0.
    commands.SetGlobalBuffer(nameID, native != nullptr ? native->GetBufferHandle().m_ID : 0);
}

void SetShadowSamplingMode_Impl(ScriptingObjectPtr self, const RenderTargetIdentifier* shadowMap,
                                int32_t mode)
{
    GetRef(self).SetShadowSamplingMode(Identifier(shadowMap), mode);
}

void IssuePluginEventInternal(ScriptingObjectPtr self, void* callback, int32_t eventID)
{
    // Only records the function's address and the event id; the callback is not called here. The
    // cast checks nothing, so the address must belong to a function with the
    // RenderingPluginEventCallback signature.
    GetRef(self).IssuePluginEvent(reinterpret_cast<RenderingPluginEventCallback>(callback), eventID);
}
} // namespace CommandBufferBindings

// A new call has to be added to this list as well as declared in the header, under the same name
// as its function. GetNativeBuffer and BuffersToScriptArray are absent because they are helpers
// for native code, not calls made by scripts.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    CommandBuffer,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Rendering.CommandBuffer", CommandBufferBindings, InitBuffer, ReleaseBuffer, get_name,
        set_name, get_sizeInBytes, Clear, INTERNAL_CALL_Internal_DrawMesh, Internal_DrawRenderer,
        INTERNAL_CALL_Internal_DrawProcedural, INTERNAL_CALL_Internal_DrawProceduralIndirect,
        Internal_DrawMeshInstanced, SetRenderTarget_Single, SetRenderTarget_ColDepth,
        SetRenderTarget_Multiple, Blit_Texture, Blit_Identifier, GetTemporaryRT, ReleaseTemporaryRT,
        INTERNAL_CALL_ClearRenderTarget, SetGlobalFloat, INTERNAL_CALL_SetGlobalVector,
        INTERNAL_CALL_SetGlobalColor, INTERNAL_CALL_SetGlobalMatrix, SetGlobalFloatArray,
        SetGlobalVectorArray, SetGlobalMatrixArray, SetGlobalFloatArrayListImpl, SetGlobalVectorArrayListImpl,
        SetGlobalMatrixArrayListImpl, SetGlobalTexture_Impl, SetGlobalBuffer, SetShadowSamplingMode_Impl,
        IssuePluginEventInternal))
