/*
 * Carries out the managed Graphics and RenderBufferHelper calls: it turns script objects, arrays
 * and structs into native ones, checks them and passes them to the rendering code. Render buffers
 * are read and written at offsets measured from the scripting runtime, so that signatures naming
 * RenderBuffer pointers in fact receive managed bytes. Render targets are checked before they are
 * bound. Immediate draws depend on the pass last set by a script, whereas DrawMesh calls queue
 * intermediate renderers for later. The table at the end registers these functions and appends the
 * GL ones.
 */
#include "Runtime/Rendering/Bindings/GraphicsBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/Bindings/GLBindings.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/Bindings/MaterialPropertyBlockBindings.h"
#include "Runtime/Shaders/ImageFilters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/Bindings/CommandBufferBindings.h"
#include "Runtime/Shaders/Bindings/ComputeBufferBindings.h"
#include "Runtime/Shaders/Bindings/LastSetPassRecord.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

// A 4-byte id, 4 bytes of padding and an 8-byte pointer make 16. With 4-byte pointers the size
// would be 8 and the build would stop here.
static_assert(sizeof(RenderBuffer) == 16, "the managed RenderBuffer is an int and a pointer");

// Measures the managed struct once and keeps the result for later calls. If the class or a field
// is not found, the layout is returned with its initial values and nothing is marked as measured,
// so the next call tries again.
const ManagedRenderBufferLayout& GetManagedRenderBufferLayout()
{
    static ManagedRenderBufferLayout s_Layout;
    static bool s_Measured = false;
    if (s_Measured)
        return s_Layout;
    ScriptingClassHandle klass = FindScriptingClass(kEngineAssemblyName, "NimboEngine", "RenderBuffer");
    if (klass == nullptr)
        return s_Layout;
    ScriptingFieldPtr id = ScriptingClassGetFieldFromName(klass, "m_RenderTextureInstanceID");
    ScriptingFieldPtr surface = ScriptingClassGetFieldFromName(klass, "m_BufferPtr");
    if (id == nullptr || surface == nullptr)
        return s_Layout;
    // Field offsets and the instance size count the header of the boxed form.
    const size_t header = GetScriptingObjectLayout().headerSize;
    // With a 16-byte header, a field reported at offset 24 lies at 8 in the plain struct, and an
    // instance size of 32 means 16 bytes of data.
    s_Layout.size = size_t(ScriptingClassGetInstanceSize(klass)) - header;
    s_Layout.instanceIDOffset = ScriptingFieldGetOffset(id) - header;
    s_Layout.surfaceOffset = ScriptingFieldGetOffset(surface) - header;
    // Set after the three values are stored, so a lookup that gave up early is not taken for a
    // finished one.
    s_Measured = true;
    return s_Layout;
}

// The parameter is untyped because the bytes follow the runtime's layout, which need not match the
// native struct. Copying field by field also puts no alignment demand on the address.
RenderBuffer ReadManagedRenderBuffer(const void* managed)
{
    const ManagedRenderBufferLayout& layout = GetManagedRenderBufferLayout();
    const auto* bytes = static_cast<const uint8_t*>(managed);
    RenderBuffer buffer;
    std::memcpy(&buffer.m_RenderTextureInstanceID, bytes + layout.instanceIDOffset, sizeof(InstanceID));
    std::memcpy(&buffer.m_BufferPtr, bytes + layout.surfaceOffset, sizeof(RenderSurfaceBase*));
    return buffer;
}

// The counterpart of ReadManagedRenderBuffer; it writes the two fields and leaves padding in the
// managed struct untouched.
void WriteManagedRenderBuffer(void* managed, const RenderBuffer& buffer)
{
    const ManagedRenderBufferLayout& layout = GetManagedRenderBufferLayout();
    auto* bytes = static_cast<uint8_t*>(managed);
    std::memcpy(bytes + layout.instanceIDOffset, &buffer.m_RenderTextureInstanceID, sizeof(InstanceID));
    std::memcpy(bytes + layout.surfaceOffset, &buffer.m_BufferPtr, sizeof(RenderSurfaceBase*));
}

// Meant to run before binding, so a bad combination raises while the old targets are still in
// place. A null answer from the check means there is no problem. The text goes through "%s" so
// that percent signs in it are not read as formats.
void SetRenderTargetChecked(int colorCount, const RenderBuffer* colors, const RenderBuffer& depth)
{
    if (const char* problem = CheckRenderTargetBuffers(colorCount, colors, depth))
        RaiseArgumentException("%s", problem);
}

namespace
{
// The first 8 buffers of a managed array, read at the runtime's offsets.
int ArrayBuffers(ScriptingArrayPtr colors, RenderBuffer (&out)[kMaxSupportedRenderTargets])
{
    // A null array counts as empty, which gives zero color targets.
    const size_t length = colors != nullptr ? GetScriptingArrayLength(colors) : 0;
    // Steps by the managed element size, not by sizeof(RenderBuffer), since the elements lie in
    // the runtime's layout.
    const size_t stride = GetManagedRenderBufferLayout().size;
    // With 10 elements the first 8 are used and the last 2 are ignored without an error.
    const size_t count = std::min<size_t>(length, kMaxSupportedRenderTargets);
    for (size_t i = 0; i < count; ++i)
        out[i] = ReadManagedRenderBuffer(ScriptingArrayElementAddress(colors, i, stride));
    return static_cast<int>(count);
}

RenderBuffer DepthOrNone(const RenderBuffer* depth)
{
    // A null pointer becomes a default-built buffer, so callers need no separate case for missing
    // depth.
    return depth != nullptr ? ReadManagedRenderBuffer(depth) : RenderBuffer();
}

// The low byte of each 32-bit action of a managed array, up to 8.
void LowBytes(ScriptingArrayPtr actions, uint8_t (&out)[kMaxSupportedRenderTargets])
{
    // A null or short array leaves the remaining entries of out as they were, so callers must fill
    // them first; Internal_SetMRTFullSetup zeroes both arrays.
    const size_t count = actions != nullptr ? std::min<size_t>(GetScriptingArrayLength(actions), 8) : 0;
    // The managed elements are 4 bytes wide while the device side takes one: a value of 2 stays 2,
    // and 0x102 would also become 2.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(*static_cast<const int32_t*>(ScriptingArrayElementAddress(actions, i, 4)));
}

InstanceID ActiveTextureID()
{
    RenderTexture* active = RenderTexture::GetActive(0);
    // Id 0 stands for no active render texture.
    return active != nullptr ? active->GetInstanceID() : 0;
}
} // namespace

namespace GraphicsBindings
{
void Internal_SetNullRT()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
}

void Internal_SetRTSimple(const RenderBuffer* color, const RenderBuffer* depth, int32_t mip, int32_t face,
                          int32_t slice)
{
    // Both buffers are copied out of managed memory before the check, so the values checked are
    // the very ones bound.
    const RenderBuffer depthBuffer = DepthOrNone(depth);
    const RenderBuffer colorBuffer = color != nullptr ? ReadManagedRenderBuffer(color) : RenderBuffer();
    // A null color is checked as zero color targets, yet the next call still passes one entry,
    // which is then the default-built buffer.
    SetRenderTargetChecked(color != nullptr ? 1 : 0, &colorBuffer, depthBuffer);
    SetRenderTargetFromBuffers(1, &colorBuffer, depthBuffer, mip, face, slice);
}

void Internal_SetMRTSimple(ScriptingArrayPtr colors, const RenderBuffer* depth, int32_t mip, int32_t face,
                           int32_t slice)
{
    RenderBuffer buffers[kMaxSupportedRenderTargets];
    // The count comes from the array, capped at 8; entries past it stay default-built and are not
    // counted.
    const int count = ArrayBuffers(colors, buffers);
    const RenderBuffer depthBuffer = DepthOrNone(depth);
    SetRenderTargetChecked(count, buffers, depthBuffer);
    SetRenderTargetFromBuffers(count, buffers, depthBuffer, mip, face, slice);
}

void Internal_SetMRTFullSetup(ScriptingArrayPtr colors, const RenderBuffer* depth, int32_t mip, int32_t face,
                              int32_t slice, ScriptingArrayPtr colorLoadActions, ScriptingArrayPtr colorStoreActions,
                              int32_t depthLoadAction, int32_t depthStoreAction)
{
    RenderBuffer buffers[kMaxSupportedRenderTargets];
    const int count = ArrayBuffers(colors, buffers);
    const RenderBuffer depthBuffer = DepthOrNone(depth);
    SetRenderTargetChecked(count, buffers, depthBuffer);
    // Zeroed because the action arrays may be null or shorter than the color array. With 3 colors
    // and 1 load action, targets 1 and 2 get action 0.
    uint8_t loads[kMaxSupportedRenderTargets] = {};
    uint8_t stores[kMaxSupportedRenderTargets] = {};
    LowBytes(colorLoadActions, loads);
    LowBytes(colorStoreActions, stores);
    SetRenderTargetWithActions(count, buffers, depthBuffer, mip, face, slice, loads, stores,
                               static_cast<uint8_t>(depthLoadAction), static_cast<uint8_t>(depthStoreAction));
}

void GetActiveColorBuffer(RenderBuffer* result)
{
    GfxDevice* device = GetCurrentGfxDevice();
    // The id comes from the active render texture and the surface from the device, so the two are
    // separate lookups. The result goes through the layout writer because it points at a managed
    // struct.
    WriteManagedRenderBuffer(result,
                             {ActiveTextureID(), device != nullptr ? device->GetActiveRenderColorSurface(0).object : nullptr});
}

void GetActiveDepthBuffer(RenderBuffer* result)
{
    GfxDevice* device = GetCurrentGfxDevice();
    // The id is the same one the color buffer reports; what tells the two apart is the surface.
    WriteManagedRenderBuffer(result,
                             {ActiveTextureID(), device != nullptr ? device->GetActiveRenderDepthSurface().object : nullptr});
}

void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    // The topology is cast directly, so the managed values must equal those of GfxPrimitiveType.
    // GL modes differ in that PrimitiveForMode translates them.
    GraphicsHelper::DrawProcedural(static_cast<GfxPrimitiveType>(topology), vertexCount, instanceCount);
}

void DrawProceduralIndirect(int32_t topology, ScriptingObjectPtr buffer, int32_t argsOffset)
{
    // A missing native buffer is logged and the draw skipped; no exception reaches the script.
    ComputeBuffer* native = ComputeBufferBindings::GetNativeBuffer(buffer);
    if (native == nullptr)
    {
        ErrorString("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    GraphicsHelper::DrawProceduralIndirect(static_cast<GfxPrimitiveType>(topology), native->GetBufferHandle(),
                                           static_cast<uint32_t>(argsOffset));
}

// Stencil goes along with depth: depth alone gives depth and stencil, color alone gives just
// color, and neither gives 0.
uint32_t InternalClearFlags(bool clearDepth, bool clearColor)
{
    return (clearColor ? kGfxClearColor : 0u) | (clearDepth ? kGfxClearDepth | kGfxClearStencil : 0u);
}

// Registered for the managed GL class although it lives here. A null color clears to transparent
// black, and without a shader state context the clear runs with no property sheet.
void INTERNAL_CALL_Internal_Clear(uint8_t clearDepth, uint8_t clearColor, const ColorRGBAf* color, float depth)
{
    const ShaderStateContext* state = GetGlobalShaderState();
    GraphicsHelper::Clear(InternalClearFlags(clearDepth != 0, clearColor != 0),
                          color != nullptr ? *color : ColorRGBAf(0, 0, 0, 0), depth, 0,
                          state != nullptr ? &state->properties : nullptr);
}

void ExecuteCommandBuffer(ScriptingObjectPtr buffer)
{
    RenderingCommandBuffer* native = buffer != nullptr ? CommandBufferBindings::GetNativeBuffer(buffer) : nullptr;
    // A null script object and a wrapper whose native buffer is gone are handled alike. The code
    // below dereferences native, so it relies on the raise not returning.
    if (native == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    ShaderStateContext* state = GetGlobalShaderState();
    if (state == nullptr)
        return;
    // The one queue links the two phases: Prepare gets it first, then Execute runs with the same
    // queue. Execution resources are released last, since Execute may still use them.
    RenderNodeQueue queue;
    native->Prepare(*state, queue);
    native->Execute(*state, queue);
    native->ReleaseExecutionResources();
}
} // namespace GraphicsBindings

namespace GraphicsBindings
{
// The pass last set must still have its shader; the view is the current camera's during the draw.
template <typename Draw>
void DrawMeshNowWithLastPass(ScriptingObjectPtr mesh, Draw draw)
{
    const uint32_t* channels = GetLastSetPassChannels();
    // Null channels alone are no error. If the recorded shader still exists, SetPass was called
    // but left no usable pass, and the function goes on and ends without drawing or logging.
    if (channels == nullptr && (GetLastSetPassRecord().shader == 0 ||
                                Object::IDToPointer(GetLastSetPassRecord().shader) == nullptr))
    {
        ErrorString("DrawMesh requires material.SetPass before!");
        return;
    }
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f savedView = device->GetViewMatrix();
    // Without a current camera the device's present view is kept for the draw.
    if (Camera* camera = GetRenderManager().GetCurrentCamera())
        device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    // The destructor puts the old view back when the scope ends, also when an exception unwinds
    // through it. It refers to savedView, which is declared earlier and so outlives it.
    struct RestoreView
    {
        GfxDevice& device;
        const Matrix4x4f& view;
        ~RestoreView() { device.SetViewMatrix(view); }
    } restore{*device, savedView};
    // Resolved ahead of the channel test, so a bad mesh object is met whether or not anything gets
    // drawn.
    Mesh& native = ScriptingSelf<Mesh>(mesh);
    // A failed last SetPass leaves no device pass whose channels the mesh could bind.
    if (channels != nullptr)
        draw(channels, native);
}

void INTERNAL_CALL_Internal_DrawMeshNow1(ScriptingObjectPtr mesh, const Vector3f* position, const Quaternionf* rotation,
                                         int32_t materialIndex)
{
    // Capturing by reference is fine because the lambda runs before this call returns.
    DrawMeshNowWithLastPass(mesh, [&](const uint32_t* channels, Mesh& native) {
        DrawMeshNow(channels, native, *position, *rotation, materialIndex);
    });
}

void INTERNAL_CALL_Internal_DrawMeshNow2(ScriptingObjectPtr mesh, const Matrix4x4f* matrix, int32_t materialIndex)
{
    DrawMeshNowWithLastPass(mesh, [&](const uint32_t* channels, Mesh& native) {
        DrawMeshNowMatrix(channels, native, *matrix, materialIndex);
    });
}

void Internal_DrawMeshMatrix(const InternalDrawMeshMatrixArguments* arguments, ScriptingObjectPtr properties,
                             ScriptingObjectPtr material, ScriptingObjectPtr mesh, ScriptingObjectPtr camera)
{
    if (arguments == nullptr)
        return;
    // Resolved objects are handed over without a null test here; a null renderer in return ends
    // the call before any option is applied.
    MeshIntermediateRenderer* renderer = CreateMeshIntermediateRenderer(
        arguments->matrix, ScriptingObjectToNative<Mesh>(mesh), ScriptingObjectToNative<Material>(material),
        arguments->layer, arguments->castShadows, arguments->receiveShadows != 0, arguments->submeshIndex,
        ScriptingObjectToNative<Camera>(camera));
    if (renderer == nullptr)
        return;
    // The anchor's transform is where probes are looked up; the flag asks for light probes.
    if (arguments->reflectionProbeAnchorInstanceID != 0)
    {
        renderer->SetReflectionProbeUsage(3);
        renderer->m_ProbeAnchor = PPtr<Transform>::FromInstanceID(arguments->reflectionProbeAnchorInstanceID);
    }
    if (arguments->useLightProbes != 0)
        renderer->SetLightProbeUsage(1);
    // Everything but the property block is set by now, so a script that passes none is finished
    // here.
    if (properties == nullptr)
        return;
    if (ShaderPropertySheet* block = MaterialPropertyBlockBindings::GetNativeSheet(properties))
    {
        // The hash is brought up to date before the block is attached, because the script may have
        // changed the values since it was last computed.
        block->ComputeHash();
        renderer->SetPropertyBlock(*block);
    }
}

// Up to 8 of the lights for immediate vertex-lit drawing; a null array sets none. The render
// settings' ambient comes later: black until then.
void SetupVertexLights(ScriptingArrayPtr lights)
{
    ShaderStateContext* state = GetGlobalShaderState();
    if (state == nullptr)
        return;
    std::vector<const SharedLightData*> data;
    const size_t count = lights != nullptr ? GetScriptingArrayLength(lights) : 0;
    // A null element or a destroyed light keeps its place as a null entry: light, null, light
    // gives three entries. The callee therefore has to accept null pointers in the list.
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = nullptr;
        // The array holds object references, so what is copied is a pointer-sized reference, not
        // the light itself.
        std::memcpy(&element, ScriptingArrayElementAddress(lights, i, sizeof(ScriptingObjectPtr)), sizeof(element));
        const Light* light = ScriptingObjectToNative<Light>(element);
        data.push_back(light != nullptr ? light->GetSharedLightData() : nullptr);
    }
    // Falls back to the main device when the thread has no current one, because the callee takes a
    // reference.
    SetupVertexLightsFromLights(data.data(), int(data.size()), Vector4f(0, 0, 0, 0), *state,
                                GetCurrentGfxDevice() != nullptr ? *GetCurrentGfxDevice() : GetMainGfxDevice());
}

void Blit(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    // Null textures are passed on as null, so what they mean is decided by ImageFilters. Without a
    // shader state context nothing is drawn.
    if (ShaderStateContext* state = GetGlobalShaderState())
        ImageFilters::BlitCopy(*state, ScriptingObjectToNative<Texture>(source),
                               ScriptingObjectToNative<RenderTexture>(destination));
}

void Internal_BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr material,
                           int32_t pass, uint8_t setRenderTarget)
{
    // The material is passed by reference further down, so null must be turned away first. Source
    // and destination may go on as null.
    Material* native = ScriptingObjectToNative<Material>(material);
    if (native == nullptr)
    {
        RaiseArgumentException("material is null");
        return;
    }
    if (ShaderStateContext* state = GetGlobalShaderState())
        ImageFilters::BlitWithMaterial(*state, ScriptingObjectToNative<Texture>(source),
                                       ScriptingObjectToNative<RenderTexture>(destination), *native, pass,
                                       setRenderTarget != 0);
}

void Internal_BlitMultiTap(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr material,
                           ScriptingArrayPtr offsets)
{
    Material* native = ScriptingObjectToNative<Material>(material);
    if (native == nullptr)
    {
        RaiseArgumentException("material is null");
        return;
    }
    if (offsets == nullptr)
    {
        RaiseArgumentException("offsets is null");
        return;
    }
    const size_t count = GetScriptingArrayLength(offsets);
    // The offsets are copied into native memory in one contiguous run, one Vector2f per tap, so
    // the filter does not read the managed array. An empty array gives a count of 0.
    std::vector<Vector2f> taps(count);
    for (size_t i = 0; i < count; ++i)
        std::memcpy(&taps[i], ScriptingArrayElementAddress(offsets, i, sizeof(Vector2f)), sizeof(Vector2f));
    if (ShaderStateContext* state = GetGlobalShaderState())
        ImageFilters::BlitMultiTap(*state, ScriptingObjectToNative<Texture>(source),
                                   ScriptingObjectToNative<RenderTexture>(destination), *native, int(count),
                                   taps.data());
}
} // namespace GraphicsBindings

namespace GraphicsBindings
{
int32_t Internal_GetMaxDrawMeshInstanceCount()
{
    return kMaxDrawMeshInstanceCount;
}

void Internal_DrawMeshInstanced(ScriptingObjectPtr mesh, int32_t submeshIndex, ScriptingObjectPtr material,
                                ScriptingArrayPtr matrices, int32_t count, ScriptingObjectPtr properties,
                                int32_t castShadows, uint8_t receiveShadows, int32_t layer, ScriptingObjectPtr camera)
{
    Mesh* nativeMesh = ScriptingObjectToNative<Mesh>(mesh);
    Material* nativeMaterial = ScriptingObjectToNative<Material>(material);
    // Checked before the loop, so a missing mesh or material raises with no instance queued.
    if (nativeMesh == nullptr || nativeMaterial == nullptr)
        RaiseNullReferenceException();
    if (matrices == nullptr)
        RaiseArgumentNullException("matrices");
    // The matrices are read in place: a count past the array would read beyond it.
    const size_t length = GetScriptingArrayLength(matrices);
    // The negative test comes first, since -1 converted to size_t would be a huge number. For an
    // array of 4, counts 0 to 4 pass and 5 raises; 0 queues nothing.
    if (count < 0 || size_t(count) > length)
        RaiseArgumentException("Count %d is outside the matrix array of length %d.", count, int(length));
    ShaderPropertySheet* block = properties != nullptr ? MaterialPropertyBlockBindings::GetNativeSheet(properties)
                                                       : nullptr;
    // One hash serves the whole batch, as the loop attaches the same block to each instance.
    if (block != nullptr)
        block->ComputeHash();
    Camera* nativeCamera = ScriptingObjectToNative<Camera>(camera);
    for (int32_t i = 0; i < count; ++i)
    {
        Matrix4x4f matrix;
        std::memcpy(&matrix, ScriptingArrayElementAddress(matrices, size_t(i), sizeof(Matrix4x4f)), sizeof(matrix));
        // Each instance is queued as a renderer of its own until the device draws instances.
        MeshIntermediateRenderer* renderer = CreateMeshIntermediateRenderer(
            matrix, nativeMesh, nativeMaterial, layer, castShadows, receiveShadows != 0, submeshIndex, nativeCamera);
        // If no renderer was created for one instance, the loop goes on with the next.
        if (renderer != nullptr && block != nullptr)
            renderer->SetPropertyBlock(*block);
    }
}

// Checks the request and hands it to the GUI module, which does the drawing; without that module
// nothing is drawn. Problems are logged, not raised.
void DrawGUITexture(const GUITextureDraw& draw)
{
    if (draw.texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    // Only the upper bound is tested, and only with a material: for 2 passes, pass 2 is refused,
    // while 1 or a negative number goes on to the module.
    if (draw.material != nullptr && draw.pass >= draw.material->GetPassCount())
    {
        ErrorString(Format("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", draw.pass,
                           draw.material->GetName(), draw.material->GetPassCount()));
        return;
    }
    if (IMGUIModuleInterface* gui = GetIMGUIModule())
        gui->DrawGUITexture(draw);
}

void DrawTexture(const InternalDrawTextureArguments* arguments)
{
    // Rebuilds the managed argument struct as a native request, replacing the two object
    // references by native pointers. A null or destroyed texture becomes null and is reported by
    // DrawGUITexture. The arguments pointer itself must not be null.
    GUITextureDraw draw;
    draw.screenRect = arguments->screenRect;
    draw.texture = ScriptingObjectToNative<Texture>(arguments->texture);
    draw.sourceRect = arguments->sourceRect;
    draw.leftBorder = arguments->leftBorder;
    draw.rightBorder = arguments->rightBorder;
    draw.topBorder = arguments->topBorder;
    draw.bottomBorder = arguments->bottomBorder;
    draw.color = arguments->color;
    draw.material = ScriptingObjectToNative<Material>(arguments->material);
    draw.pass = arguments->pass;
    DrawGUITexture(draw);
}

namespace
{
void CheckRandomWriteIndex(int32_t index)
{
    // Zero is accepted despite the wording. With 8 targets, 0 to 7 pass, and 8 raises the second
    // message.
    if (index < 0)
        RaiseIndexOutOfRangeException("index must be positive");
    const int targets = GetGraphicsCaps().maxRandomWriteTargets;
    if (index >= targets)
        RaiseIndexOutOfRangeException("index (%d) must be less than the number of random write targets (%d)", index,
                                      targets);
}
} // namespace

void Internal_SetRandomWriteTargetRT(int32_t index, ScriptingObjectPtr uav)
{
    CheckRandomWriteIndex(index);
    RenderTexture* texture = ScriptingObjectToNative<RenderTexture>(uav);
    // A null texture is sent as a default-built TextureID for that slot, so the call still reaches
    // the device.
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->SetRandomWriteTargetTexture(index, texture != nullptr ? texture->GetTextureID() : TextureID());
}

void ClearRandomWriteTargets()
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->ClearRandomWriteTargets();
}

int32_t get_activeTier()
{
    // Read from the capabilities, while the setter goes through the device; without a device the
    // setter changes nothing.
    return GetGraphicsCaps().activeTier;
}

void set_activeTier(int32_t tier)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->SetActiveTier(tier);
}
} // namespace GraphicsBindings

namespace RenderBufferHelperBindings
{
namespace
{
// The surface of a script's buffer, refused unless it is one the device or a render texture still
// holds: the address comes from the script and may be stale or made up.
RenderSurfaceBase& LiveSurfaceOf(const RenderBuffer* managed)
{
    // A null pointer becomes a default-built buffer and goes through the same test, so there is
    // one place of refusal.
    const RenderBuffer buffer = managed != nullptr ? ReadManagedRenderBuffer(managed) : RenderBuffer();
    if (!RenderBufferHoldsLiveSurface(buffer))
        RaiseArgumentException("The RenderBuffer does not hold a live render surface.");
    // Dereferenced only after the live test, which relies on the raise not returning. It hands out
    // the surface itself, not a copy, and that is what lets the setters below change it.
    return *buffer.m_BufferPtr;
}
} // namespace

int32_t GetLoadAction(const RenderBuffer* buffer)
{
    return LiveSurfaceOf(buffer).loadAction;
}

int32_t GetStoreAction(const RenderBuffer* buffer)
{
    return LiveSurfaceOf(buffer).storeAction;
}

void SetLoadAction(const RenderBuffer* buffer, int32_t action)
{
    // Stored in one byte, so the low 8 bits of the action are kept. The write lands in the live
    // surface and is seen through other buffers that hold it.
    LiveSurfaceOf(buffer).loadAction = static_cast<uint8_t>(action);
}

void SetStoreAction(const RenderBuffer* buffer, int32_t action)
{
    LiveSurfaceOf(buffer).storeAction = static_cast<uint8_t>(action);
}

void* INTERNAL_CALL_GetNativeRenderBufferPtr(void* surface)
{
    // Receives the surface address itself, not a managed RenderBuffer, so no layout offsets apply.
    // It faces the same live test, because the address again comes from a script.
    auto* native = static_cast<RenderSurfaceBase*>(surface);
    if (native == nullptr || !IsLiveRenderSurface(native))
        RaiseArgumentException("The RenderBuffer does not hold a live render surface.");
    GfxDevice* device = GetCurrentGfxDevice();
    // Null here means there is no current device; a surface that is not live has already raised.
    return device != nullptr ? device->GetNativeRenderBufferPointer(native) : nullptr;
}
} // namespace RenderBufferHelperBindings

// Pairs each managed class with the native functions that serve it, under the same names, so
// renaming a function here also means renaming it on the managed side. The GL list goes in as the
// last entry because its macro ends without a comma. A new binding needs its own line, or scripts
// cannot reach it.
DEFINE_SCRIPTING_INTERNAL_CALLS(Graphics,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, Blit),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, Internal_BlitMaterial),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, Internal_BlitMultiTap),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, Internal_DrawMeshMatrix),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, Internal_SetNullRT),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, Internal_SetRTSimple),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, Internal_SetMRTSimple),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, Internal_SetMRTFullSetup),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, GetActiveColorBuffer),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, GetActiveDepthBuffer),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, DrawProcedural),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, DrawProceduralIndirect),
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GraphicsBindings, INTERNAL_CALL_Internal_Clear),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, ExecuteCommandBuffer),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, INTERNAL_CALL_Internal_DrawMeshNow1),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, INTERNAL_CALL_Internal_DrawMeshNow2),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, SetupVertexLights),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, Internal_GetMaxDrawMeshInstanceCount),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, Internal_DrawMeshInstanced),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, DrawTexture),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, Internal_SetRandomWriteTargetRT),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, ClearRandomWriteTargets),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, get_activeTier),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings, set_activeTier),
    SCRIPTING_INTERNAL_CALL("NimboEngine.RenderBufferHelper", RenderBufferHelperBindings, GetLoadAction),
    SCRIPTING_INTERNAL_CALL("NimboEngine.RenderBufferHelper", RenderBufferHelperBindings, GetStoreAction),
    SCRIPTING_INTERNAL_CALL("NimboEngine.RenderBufferHelper", RenderBufferHelperBindings, SetLoadAction),
    SCRIPTING_INTERNAL_CALL("NimboEngine.RenderBufferHelper", RenderBufferHelperBindings, SetStoreAction),
    SCRIPTING_INTERNAL_CALL("NimboEngine.RenderBufferHelper", RenderBufferHelperBindings,
                            INTERNAL_CALL_GetNativeRenderBufferPtr),
    GL_BINDINGS_INTERNAL_CALLS)
