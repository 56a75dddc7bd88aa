// The base state every device shares: transforms and stereo matrices, render-surface records,
// buffer lists, default vertex streams, frame statistics, and the copy of state between devices.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
constexpr int kSurfaceAlignment = 16;
constexpr uint32_t kDefaultStreamStride = 8;

// Stereo matrix kinds in the order of each eye's stored matrices; -1 for kinds not stored.
int StereoMatrixSlot(int kind)
{
    // The kind numbers have gaps. Kind 16 gives slot 5, while kind 2, like every unlisted value,
    // gives -1, so a caller must test the result or pass a listed kind before it indexes with it.
    switch (kind)
    {
    case 0:
        return 0; // projection
    case 1:
        return 1; // view
    case 3:
        return 2; // view-projection
    case 4:
        return 3;
    case 5:
        return 4;
    case 16:
        return 5;
    case 17:
        return 6;
    default:
        return -1;
    }
}

// Eye 2 stands for both eyes and is kept as the left one.
int StereoEye(int eye)
{
    return eye == 1 ? 1 : 0;
}

double NowSeconds()
{
    return static_cast<double>(TicksToNanoseconds(GetTimeSinceStartupTicks())) * 1e-9;
}

// The device that adjusts projections: the one executing commands, else the main device, else
// the device asked.
GfxDevice& ProjectionDevice(GfxDevice& self)
{
    GfxDevice* device = GetExecutingGfxDevice();
    return device != nullptr ? *device : self;
}

// Without going through the operation, so that a recording device sees only the caller's call.
void ComputeViewProjection(BuiltinShaderParamValues& values)
{
    // The product is projection times view. It uses the device-adjusted projection from the
    // builtin values, not the matrix kept in m_ProjectionMatrix.
    MultiplyMatrices4x4(values.GetMatrixParam(kShaderMatProjection), values.GetMatrixParam(kShaderMatView),
                        values.GetWritableMatrixParam(kShaderMatViewProj));
}

size_t NextPowerOfTwo(size_t n)
{
    // Rounds up and leaves a power of two as it is: 5 gives 8, 8 gives 8 and 9 gives 16. Zero
    // gives 1, because the loop does not run.
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

// Transforms

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_TransformDirtyFlags |= kWorldDirty;
}

// Resets the world matrix to identity, so a caller has to set the world after the view. The
// inverse view and the view-projection are refreshed at once, while the world-view product waits
// for the next GetWorldViewMatrix.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_TransformDirtyFlags |= kWorldDirty | kViewDirty;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    InvertMatrix4x4Full(matrix, m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatInvView));
    m_WorldMatrix.SetIdentity();
    ComputeViewProjection(m_BuiltinParamValues);
    // Passing eyes 0 and 1, not 2, keeps SetStereoMatrix out of its own mirror branch.
    if (m_StereoMirrorMode)
    {
        SetStereoMatrix(0, 1, matrix);
        SetStereoMatrix(1, 1, matrix);
    }
}

// Keeps two versions: m_ProjectionMatrix holds the matrix as passed, the builtin parameter holds
// it after the clip-space adjustment. The view-projection keeps its old product until
// UpdateViewProjectionMatrix, SetViewMatrix or a change of the invert flag computes it again.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f& deviceProjection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProjection);
    deviceProjection = matrix;
    m_ProjectionMatrix = matrix;
    ProjectionDevice(*this).CalculateDeviceProjectionMatrix(
        deviceProjection, GetGraphicsCaps().usesOpenGLTextureCoords, m_InvertProjectionMatrix);
    m_TransformDirtyFlags |= kProjectionDirty;
    if (m_StereoMirrorMode)
    {
        // The matrix goes in as passed, since SetStereoMatrix adjusts projections itself; handing
        // over deviceProjection would adjust it twice.
        SetStereoMatrix(0, 0, matrix);
        SetStereoMatrix(1, 0, matrix);
    }
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    ComputeViewProjection(m_BuiltinParamValues);
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    // The product is rebuilt on demand, when the world or the view has changed since the last
    // call. The projection bit is not part of this mask and stays set after the clearing below.
    // The returned reference points at the cache, so a later call can change what it shows.
    if ((m_TransformDirtyFlags & (kWorldDirty | kViewDirty)) != 0)
    {
        MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatView), m_WorldMatrix,
                            m_WorldViewMatrix);
        m_TransformDirtyFlags &= ~static_cast<uint32_t>(kWorldDirty | kViewDirty);
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix()
{
    return m_WorldMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix()
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDevice::GetProjectionMatrix()
{
    return m_ProjectionMatrix;
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix()
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProjection);
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The negations below are relative to the current matrix, so a repeated call with the same
    // value must stop here. Without this return, a second true would turn -6 back into 6 while the
    // flag still said inverted.
    if (enable == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = enable;
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecProjectionParams).x = enable ? -1.0f : 1.0f;
    // The second row's scale and translation.
    Matrix4x4f& deviceProjection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProjection);
    deviceProjection[5] = -deviceProjection[5];
    deviceProjection[13] = -deviceProjection[13];
    ComputeViewProjection(m_BuiltinParamValues);
}

// Works in place on a matrix stored by columns, where element column * 4 + row is one entry;
// indices 1, 5, 9 and 13 are therefore the second row. With OpenGL clip space the matrix is left
// untouched, and invert has no effect on it either.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool usesOpenGLClipSpace, bool invert)
{
    if (usesOpenGLClipSpace)
        return;
    if (invert)
    {
        matrix[1] = -matrix[1];
        matrix[5] = -matrix[5];
        matrix[9] = -matrix[9];
        matrix[13] = -matrix[13];
    }
    // Depth from [-1, 1] to [0, 1], or to [1, 0] for a reversed depth buffer.
    const float scale = GetGraphicsCaps().usesReversedZBuffer ? -0.5f : 0.5f;
    for (int column = 0; column < 4; ++column)
    {
        float& z = matrix[column * 4 + 2];
        // Each new z is z * scale + w * 0.5, and w itself is not changed. For a point with w = 1,
        // z = -1 gives 0 and z = 1 gives 1; with the reversed scale of -0.5 they give 1 and 0.
        z = z * scale + matrix[column * 4 + 3] * 0.5f;
    }
}

// Stereo

void GfxDevice::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    Matrix4x4f(&matrices)[kStereoMatrixCount] = m_StereoMatrices[StereoEye(eye)];
    switch (kind)
    {
    case 0:
        matrices[0] = matrix;
        // The eye's projection is stored already adjusted, so GetStereoMatrix hands back the
        // device form and not the matrix passed in.
        ProjectionDevice(*this).CalculateDeviceProjectionMatrix(
            matrices[0], GetGraphicsCaps().usesOpenGLTextureCoords, m_InvertProjectionMatrix);
        break;
    case 1:
        matrices[1] = matrix;
        // The eye's view-projection in slot 2 is computed here and nowhere else in this function.
        // The projection of an eye must therefore be set before its view, or the product is made
        // with the previous projection. Kind 3 cannot be written directly and falls to the error
        // below.
        MultiplyMatrices4x4(matrices[0], matrix, matrices[2]);
        break;
    case 4:
    case 5:
    case 16:
    case 17:
        matrices[StereoMatrixSlot(kind)] = matrix;
        break;
    default:
        ErrorString("Trying to set an unsupported stereo matrix.");
        break;
    }
    if (m_StereoMirrorMode && eye == 2)
    {
        SetStereoMatrix(0, 1, matrix);
        SetStereoMatrix(1, 1, matrix);
    }
}

void GfxDevice::GetStereoMatrix(int eye, int kind, Matrix4x4f& outMatrix)
{
    const int slot = StereoMatrixSlot(kind);
    // On an unsupported kind outMatrix keeps whatever the caller had in it, so a caller cannot
    // tell the failure from the matrix alone.
    if (slot < 0)
    {
        ErrorString("Trying to get an unsupported stereo matrix.");
        return;
    }
    outMatrix = m_StereoMatrices[StereoEye(eye)][slot];
}

void GfxDevice::SetStereoEyeIndex(int eye)
{
    // The member keeps the index as given, while the shader value is reduced to 0 or 1, so an
    // index of 2 is stored as 2 and reaches shaders as 1.
    m_StereoEyeIndex = eye;
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecStereoEyeIndex).x = eye != 0 ? 1.0f : 0.0f;
}

// Render surfaces

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool color)
{
    // Never smaller than the head, whatever the device answers.
    const size_t size = std::max(RenderSurfaceStructMemorySize(color), sizeof(RenderSurfaceBase));
    void* memory = NIMBO_MALLOC_ALIGNED(kMemGfxDevice, size, kSurfaceAlignment);
    // No constructor runs on this memory. Zeroing the full size also gives the device's own fields
    // behind the shared head a defined start, and the fields set below are those that need another
    // value or depend on the kind.
    memset(memory, 0, size);
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(memory);
    surface->colorSurface = color;
    surface->samples = 1;
    return surface;
}

// Frees just the record and accepts null. The platform's objects must have been released before,
// as DestroyRenderSurface does, because the record describing them is gone afterwards.
void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        NIMBO_FREE(kMemGfxDevice, surface);
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                        int depth, TextureDimension dimension,
                                                        RenderTextureFormat format, uint32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->depth = depth;
    surface->flags = createFlags;
    surface->dim = dimension;
    surface->backBuffer = false;
    // A platform failure still returns a valid handle, marked with kSurfaceCreateFailed on top of
    // the caller's flags. Callers must look at the flag, not at the handle, and must destroy the
    // surface either way.
    if (!CreateColorSurfacePlatform(surface, format))
        surface->flags |= kSurfaceCreateFailed;
    return RenderSurfaceHandle(surface);
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                        TextureDimension dimension,
                                                        DepthBufferFormat depthFormat, uint32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    // Any array dimension is recorded with a depth of 2 and every other dimension with 1, since
    // this function takes no depth argument.
    surface->depth = dimension == kTexDim2DArray ? 2 : 1;
    surface->flags = createFlags;
    surface->dim = dimension;
    surface->backBuffer = false;
    if (!CreateDepthSurfacePlatform(surface, depthFormat))
        surface->flags |= kSurfaceCreateFailed;
    return RenderSurfaceHandle(surface);
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    // Null handles and back-buffer records are ignored. The device keeps using its back-buffer
    // records, so they must not be freed through a handle.
    RenderSurfaceBase* record = surface.object;
    if (record == nullptr || record->backBuffer)
        return;
    // No render job may still draw into the surface.
    if (GfxDevice* current = GetCurrentGfxDevice())
        current->ReleasePendingGeometryFences();
    // The platform needs the record to find its objects, so it runs before the memory is freed.
    // Clearing the handle makes a second call with it harmless, but other copies of the handle
    // still point at the freed record.
    DestroyRenderSurfacePlatform(record);
    DeallocRenderSurface(record);
    surface.object = nullptr;
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    // The size follows the kind of the source, so both records must be at least that large; a
    // source holding just the shared head would be read past its end. The whole record is copied,
    // including the texture id, the kind and the backBuffer flag.
    const size_t size =
        std::max(RenderSurfaceStructMemorySize(source->colorSurface), sizeof(RenderSurfaceBase));
    memcpy(destination, source, size);
}

RenderSurfaceBase* GfxDevice::DuplicateRenderSurface(const RenderSurfaceBase* source)
{
    if (source == nullptr)
        return nullptr;
    // Allocating with the source's kind gives the copy the size that CopyRenderSurfaceDesc is
    // about to write. The caller owns the result.
    RenderSurfaceBase* copy = AllocRenderSurface(source->colorSurface);
    CopyRenderSurfaceDesc(copy, source);
    return copy;
}

RenderSurfaceBase* GfxDevice::DuplicateRenderSurfaceForTexture(TextureID texture,
                                                               const RenderSurfaceBase* source)
{
    RenderSurfaceBase* copy = DuplicateRenderSurface(source);
    if (copy == nullptr)
        return nullptr;
    copy->textureID = texture;
    // The device is given the source's texture id, because the copy already carries the new one.
    ResolveRenderSurfaceTexture(copy, source->textureID);
    return copy;
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr && m_BackBufferColor != nullptr)
    {
        // Copying into the existing record, instead of replacing the pointer, keeps handles from
        // GetBackBufferColorSurface usable. The copy overwrites backBuffer, so the flag has to be
        // set again afterwards for DestroyRenderSurface to leave the record alone.
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        m_BackBufferColor->backBuffer = true;
    }
    if (depth != nullptr && m_BackBufferDepth != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = true;
    }
}

RenderSurfaceHandle GfxDevice::GetBackBufferColorSurface()
{
    return RenderSurfaceHandle(m_BackBufferColor);
}

RenderSurfaceHandle GfxDevice::GetBackBufferDepthSurface()
{
    return RenderSurfaceHandle(m_BackBufferDepth);
}

int GfxDevice::GetActiveRenderTargetWidth()
{
    const RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color.IsValid() ? color.object->width : 0;
}

int GfxDevice::GetActiveRenderTargetHeight()
{
    const RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color.IsValid() ? color.object->height : 0;
}

void GfxDevice::SetActiveRenderTargets(const RenderTargetSetup& setup)
{
    // Face, mip and slice are stored first, so they already describe the new targets while
    // SetRenderTargets runs.
    m_CurrentTargetFace = setup.cubemapFace;
    m_CurrentTargetMip = setup.mipLevel;
    m_CurrentTargetSlice = setup.depthSlice;
    SetRenderTargets(setup);
}

// Buffers and default streams

void GfxDevice::LinkBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    IntrusiveListNode& head = *m_BufferLists[buffer->m_Kind == kGfxBufferKindIndex ? 1 : 0];
    // In front of the first element is the head of the list.
    buffer->InsertBefore(*head.GetNext());
}

namespace
{
template <typename Predicate>
void UnloadBuffers(IntrusiveListNode* const (&lists)[2], Predicate predicate)
{
    for (IntrusiveListNode* head : lists)
    {
        for (IntrusiveListNode* node = head->GetNext(); node != head;)
        {
            GfxBuffer* buffer = static_cast<GfxBuffer*>(node);
            // The next node is read before the buffer is unloaded, so the walk goes on even if the
            // buffer leaves its list during that call.
            node = node->GetNext();
            if (predicate(*buffer))
                buffer->UnloadFromGfxDevice();
        }
    }
}
} // namespace

void GfxDevice::ReleaseDynamicBufferResources()
{
    UnloadBuffers(m_BufferLists,
                  [](const GfxBuffer& buffer) { return buffer.m_Usage == 1 || buffer.m_Usage == 2; });
}

void GfxDevice::ReleaseBufferResources()
{
    UnloadBuffers(m_BufferLists, [](const GfxBuffer&) { return true; });
}

// Returns a stream of constant elements for channels that a mesh lacks. One buffer per kind is
// created on first use, grows when more elements are asked for and never shrinks here. If the
// buffer cannot be created, the result has a null buffer but still the stride of 8.
VertexStreamSource GfxDevice::GetDefaultVertexStream(int kind, int count)
{
    const int index = kind == 1 ? 1 : 0;
    GfxBuffer*& buffer = m_DefaultStreams[index];
    if (buffer == nullptr)
        buffer = CreateVertexBuffer();
    if (buffer == nullptr)
        return VertexStreamSource{nullptr, kDefaultStreamStride};

    const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    // The test relies on UpdateBuffer raising m_Size. A request for 5 elements needs 40 bytes; an
    // empty buffer is then filled with 8 elements, or 64 bytes, and later requests for up to 8
    // reuse it. A count of zero or less fills nothing.
    if (buffer->m_Size < wanted * kDefaultStreamStride)
    {
        const size_t elements = NextPowerOfTwo(wanted);
        uint32_t first = 0xFFFFFFFFu, second = 0u; // opaque white, zero
        if (index == 1)
        {
            // +Z and +X as four unsigned bytes, in the device's byte order.
            first = 0x00FF0000u;
            second = 0x000000FFu;
            // Exchanging the two words has the same effect here as exchanging the first and third
            // byte of each, since one word has its set byte in the first place and the other in
            // the third.
            if (GetGraphicsCaps().vertexColorsBGRA)
                std::swap(first, second);
        }
        dynamic_array<uint32_t> words(kMemTempAlloc);
        words.resize_uninitialized(elements * 2);
        for (size_t i = 0; i < elements; ++i)
        {
            words[2 * i] = first;
            words[2 * i + 1] = second;
        }
        UpdateBuffer(buffer, 0, 0, elements * kDefaultStreamStride, words.data(), 0);
    }
    return VertexStreamSource{buffer, kDefaultStreamStride};
}

void GfxDevice::ReleaseSharedResources()
{
    // The pointers are cleared as well, so a later GetDefaultVertexStream makes a new buffer
    // instead of using a deleted one.
    NIMBO_DELETE(m_ImmediateMode, kMemGfxDevice);
    m_ImmediateMode = nullptr;
    for (GfxBuffer*& stream : m_DefaultStreams)
    {
        if (stream != nullptr)
            DeleteBuffer(stream);
        stream = nullptr;
    }
}

int BindDefaultVertexStreams(GfxDevice& device, VertexStreamSource* streams, int streamCount, int capacity,
                             int vertexCount, uint32_t shaderChannels, uint32_t meshChannels)
{
    // A channel counts as missing when the shader reads it, the mesh does not supply it and the
    // device allows it. With shader 0x86, mesh 0x02 and mask 0xFF this is 0x84: channels 2 and 7.
    const uint32_t missing = shaderChannels & ~meshChannels & GetGraphicsCaps().vertexChannelMask;
    bool added[2] = {false, false};
    for (int channel = 0; channel < 8; ++channel)
    {
        if ((missing & (1u << channel)) == 0)
            continue;
        const int kind = channel == 1 || channel == 7 ? 1 : 0;
        // Channels of the same kind share one stream, so each kind is appended at most once. A
        // full table drops the remaining channels silently, and the returned count tells the
        // caller how many streams are in use.
        if (added[kind] || streamCount >= capacity)
            continue;
        streams[streamCount++] = device.GetDefaultVertexStream(kind, vertexCount);
        added[kind] = true;
    }
    return streamCount;
}

// Frame statistics

void GfxDevice::ResetFrameStats()
{
    m_Stats.ResetCounters();
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.timing.recording = true;
    m_Stats.timing.recordStartTime = NowSeconds();
}

void GfxDevice::EndFrameStats()
{
    m_Stats.timing.recording = false;
    // The interval is added to earlier ones, so several begin and end pairs sum up. Each end needs
    // its own begin, which sets the start time.
    m_Stats.timing.recordedTime += NowSeconds() - m_Stats.timing.recordStartTime;
}

void GfxDevice::SaveFrameStats()
{
    // There is one saved copy, so a second save replaces the first. Restoring brings back the
    // whole record, with its timing and recording flag, not just the counters.
    m_SavedStats = m_Stats;
}

void GfxDevice::RestoreFrameStats()
{
    m_Stats = m_SavedStats;
}

void GfxDevice::CountSetPassCall()
{
    if (m_Stats.timing.recording)
        ++m_Stats.counters.setPassCalls;
}

// State between devices

void GfxDevice::CopyContextDataFrom(const GfxDevice& other)
{
    // These values depend on each other and have to travel together. The world-view cache is valid
    // only with its dirty flags, and the device projection inside the builtin values matches only
    // its own invert flag. The mip level and the per-eye stereo matrices are not copied.
    m_BuiltinParamValues = other.m_BuiltinParamValues;
    m_WorldMatrix = other.m_WorldMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldViewMatrix = other.m_WorldViewMatrix;
    m_TransformDirtyFlags = other.m_TransformDirtyFlags;
    m_SharedStateWord = other.m_SharedStateWord;
    m_TrackSurfaceContents = other.m_TrackSurfaceContents;
    m_CurrentTargetFace = other.m_CurrentTargetFace;
    m_CurrentTargetSlice = other.m_CurrentTargetSlice;
    m_StereoEyeIndex = other.m_StereoEyeIndex;
    m_SinglePassStereo = other.m_SinglePassStereo;
    m_InvertProjectionMatrix = other.m_InvertProjectionMatrix;
    m_InvertCulling = other.m_InvertCulling;
    m_ForceCullMode = other.m_ForceCullMode;
    m_GlobalDepthBias = other.m_GlobalDepthBias;
    m_GlobalSlopeDepthBias = other.m_GlobalSlopeDepthBias;
}

void GfxDevice::InvalidateState()
{
    m_InvertCulling = false;
    // -1 means that no cull mode is forced. The transforms and the invert-projection flag are left
    // as they are.
    m_ForceCullMode = -1;
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->current = ImmediateModeState::ResetVertex();
}

// Lost device memory

namespace
{
// Until the texture code installs its own, only the back buffer can be made active.
bool SetBackBufferActive(RenderTexture* texture, int mip, int face, int slice, uint32_t flags)
{
    GfxDevice* device = GetCurrentGfxDevice();
    // A null texture stands for the back buffer; a real texture, or a thread without a current
    // device, is refused with false.
    if (texture != nullptr || device == nullptr)
        return false;
    RenderTargetSetup setup;
    setup.color[0] = device->GetBackBufferColorSurface().object;
    setup.depth = device->GetBackBufferDepthSurface().object;
    setup.colorCount = 1;
    setup.mipLevel = mip;
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    setup.flags = flags;
    device->SetActiveRenderTargets(setup);
    return true;
}
} // namespace

DeviceResourceHooks& GetDeviceResourceHooks()
{
    // Built on the first call and shared from then on. The reference is writable, so installing a
    // hook changes it for every later caller.
    static DeviceResourceHooks hooks = []
    {
        DeviceResourceHooks defaults;
        // The texture code installs the texture-id map, the reload and render textures with its
        // classes.
        defaults.setActiveRenderTexture = &SetBackBufferActive;
        return defaults;
    }();
    return hooks;
}

void ReloadDeviceResources(uint32_t flags)
{
    const DeviceResourceHooks& hooks = GetDeviceResourceHooks();
    if ((flags & kReloadTextures) != 0 && hooks.reloadAllTextures != nullptr)
        hooks.reloadAllTextures();
    if ((flags & kReloadShaders) != 0)
        ErrorString("Cannot reload shaders on this platform");
    if ((flags & kReloadRenderTextures) != 0)
    {
        // The back buffer is made active before the render textures lose their resources, so that
        // none of them is still the active target when it is released.
        if (hooks.setActiveRenderTexture != nullptr)
            hooks.setActiveRenderTexture(nullptr, 0, -1, 0, 0);
        if (hooks.releaseAllRenderTextureResources != nullptr)
            hooks.releaseAllRenderTextureResources();
    }
}
