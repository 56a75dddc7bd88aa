/*
 * Gives every device its default behavior: stored state, fixed answers for unsupported features,
 * and generated empty bodies for the operations marked ignored. Work that has no special device
 * support runs inline on the calling thread, as render jobs and upload steps do here. Plug-in
 * callbacks are bracketed by state invalidation, and the enumerator that finds them must be
 * installed before IssuePluginEvent reaches any. Construction and reset share ResetBaseState,
 * which allocates helper objects only where they are still null. A static object at the end
 * connects render-texture format lookup to the calling thread's device.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Textures/Formats/RenderTextureFormatResolution.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Loading/AsyncUploadManager.h"
#include "Runtime/VR/VRDevice.h"

#include <atomic>
#include <type_traits>

namespace
{
// Ids start at 1 so that 0 always names nothing; they are never reused within a run.
std::atomic<uint32_t> s_TextureIdCounter{0};
// Separate from the texture counter, so a texture and a compute buffer may carry the same number.
std::atomic<uint32_t> s_ComputeBufferIdCounter{0};

// Null until an enumerator is installed; IssuePluginEvent then does nothing.
std::atomic<ForEachPluginRenderEventFunc> s_ForEachPluginRenderEvent{nullptr};

// Value-initialization gives 0, false or null. For void the return statement is discarded at
// compile time, so one generated body fits every return type.
template <typename T>
T NeutralValue()
{
    if constexpr (!std::is_void_v<T>)
        return T{};
}

// Takes references to the parameters of a generated body, so they count as used without being
// copied.
template <typename... Args>
void IgnoreArguments(const Args&...)
{
}

// Carries what the capture-less visitor needs through its void pointer. It lives on the stack of
// IssuePluginEvent, so it is valid only during the enumeration.
struct PluginEventCall
{
    GfxDevice* device;
    int eventId;
};
} // namespace

void SetPluginRenderEventEnumerator(ForEachPluginRenderEventFunc enumerator)
{
    // The release store pairs with the acquire load in IssuePluginEvent, so a thread that sees the
    // pointer also sees what was written before it was installed.
    s_ForEachPluginRenderEvent.store(enumerator, std::memory_order_release);
}

GfxDevice::GfxDevice()
{
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    // The matrices the base keeps in the built-in block start as identities too.
    for (BuiltinShaderMatrixParam param :
         {kShaderMatProjection, kShaderMatView, kShaderMatInvView, kShaderMatViewProj})
        m_BuiltinParamValues.GetWritableMatrixParam(param).SetIdentity();
    for (Matrix4x4f(&eye)[kStereoMatrixCount] : m_StereoMatrices)
        for (Matrix4x4f& matrix : eye)
            matrix.SetIdentity();
    m_BuiltinVectors[0] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    m_BuiltinVectors[1] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // Relies on the null member initializers of the immediate-mode state and the list heads: this
    // first call allocates them.
    ResetBaseState();
}

GfxDevice::~GfxDevice()
{
    // Jobs must finish before the state and fences below are freed.
    WaitOnAllGeometryJobs();
    // Devices destroy it themselves while their buffer operations still dispatch to them.
    DestroyDynamicGeometryBuffer();
    NIMBO_DELETE(m_ImmediateMode, kMemGfxDevice);
    m_ImmediateMode = nullptr;
    m_RenderJobFences.clear_dealloc();
    // Buffers still linked belong to the device that made them: they are only unlinked here.
    for (IntrusiveListNode*& head : m_BufferLists)
    {
        if (head == nullptr)
            continue;
        // The list is circular and an empty head points to itself. With head, A, B the loop
        // unlinks A, then B, and stops when the head is its own neighbor.
        while (head->GetNext() != head)
            head->GetNext()->Unlink();
        head->Unlink();
        NIMBO_DELETE(head, kMemGfxDevice);
        head = nullptr;
    }
}

void GfxDevice::ResetBaseState()
{
    m_Stats = GfxFrameStats();
    m_SavedStats = GfxFrameStats();
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_StencilRefBits = 0;
    m_SharedStateWord = 0;
    m_TrackSurfaceContents = false;
    m_CurrentTargetFace = -1;
    m_CurrentTargetMip = 0;
    m_CurrentTargetSlice = 0;
    m_StereoEyeIndex = 0;
    m_SinglePassStereo = 0;
    m_InvertProjectionMatrix = false;
    m_InvertCulling = false;
    m_DeviceResetWord = 0;
    m_ForceCullMode = -1;
    for (GfxBuffer*& stream : m_DefaultStreams)
        stream = nullptr;
    // A repeated reset keeps the existing object, so pointers to it stay valid.
    if (m_ImmediateMode == nullptr)
        m_ImmediateMode = NIMBO_NEW(ImmediateModeState, kMemGfxDevice, *this);
    m_DynamicBatch = DynamicBatchState();
    for (IntrusiveListNode*& head : m_BufferLists)
    {
        // An existing head stays as it is, because replacing it would cut off the buffers linked
        // to it.
        if (head != nullptr)
            continue;
        head = NIMBO_NEW(IntrusiveListNode, kMemGfxDevice);
        head->InitializeAsListHead();
    }
}

// Operations the base ignores: nothing happens and the neutral value comes back.
#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...)
// Writes a full definition for entries of kind ignored and nothing for the others, which are pure
// or defined by hand. The args entry is a parenthesized list, so the line with IgnoreArguments
// becomes a call.
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...)                                       \
    GFX_DEVICE_IF_IGNORED(                                                                                   \
        kind, ret GfxDevice::name params {                                                                   \
            IgnoreArguments args;                                                                            \
            return NeutralValue<ret>();                                                                      \
        })
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION

void GfxDevice::BeforePluginEvent()
{
    // The plug-in may use the graphics API directly, so device state is invalidated both before
    // and after it runs.
    InvalidateState();
}

void GfxDevice::AfterPluginEvent()
{
    InvalidateState();
}

int GfxDevice::GetDeviceLevel()
{
    return 0;
}

void GfxDevice::SetActiveTier(int tier)
{
    // Stored in the shared capabilities, not in this device, so it affects all readers of them.
    GetGraphicsCaps().activeTier = tier;
}

void GfxDevice::SetMaxBufferedFrames(int count)
{
    m_MaxBufferedFrames = count;
}

void GfxDevice::SetStencilRefBits(int bits)
{
    m_StencilRefBits = bits;
}

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    // Both calls are virtual, so a derived device sees them. The flip is set every time, which
    // also clears it after a mirrored object: type 4 or 5 flips, type 3 does not.
    SetWorldMatrix(matrix);
    // Bit 2 marks a transform that mirrors geometry.
    SetFrontFaceFlipped(((transformType >> 2) & 1) != 0);
}

void GfxDevice::SetBuiltinVector(int index, const Vector4f& value)
{
    // Other indices are dropped here, while GetBuiltinVector wraps them: reading index 2 gives
    // entry 0.
    if (index == 0 || index == 1)
        m_BuiltinVectors[index] = value;
}

void GfxDevice::SetShaderPrograms(ShaderPropertySheet* sharedProperties)
{
    // Null leaves the current programs in place.
    if (sharedProperties != nullptr)
        ApplyShaderPrograms(*sharedProperties);
}

void GfxDevice::SetShadersMainThread(const void*, const void*, const void*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

// The drops happen here so that they run in command order on the thread that executes commands.
void GfxDevice::ReleaseSharedDataA(SharedObject* object)
{
    // The three variants differ only in the memory label passed to Release, so the choice of
    // operation is the choice of label.
    if (object != nullptr)
        object->Release(kMemVertexData);
}

void GfxDevice::ReleaseSharedDataB(SharedObject* object)
{
    if (object != nullptr)
        object->Release(kMemTexture);
}

void GfxDevice::ReleaseSharedDataC(SharedObject* object)
{
    if (object != nullptr)
        object->Release(kMemTempJobAlloc);
}

bool GfxDevice::IsRenderTargetSizeSupported(int width, int height, uint32_t, uint32_t)
{
    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    // Each side is tested alone and the limit is inclusive: with a maximum of 4096, 4096 x 4096
    // passes and 4097 x 1 fails.
    return width <= maxSize && height <= maxSize;
}

TextureID GfxDevice::CreateTextureId()
{
    // fetch_add returns the old value, so the first id is 0 + 1 = 1. Relaxed order is enough
    // because only uniqueness matters, not the order of other memory.
    return TextureID(s_TextureIdCounter.fetch_add(1, std::memory_order_relaxed) + 1);
}

SparseTextureInfo GfxDevice::CreateSparseTexture(TextureID, int, int, TextureFormat, int, uint32_t)
{
    return SparseTextureInfo{1, 1};
}

bool GfxDevice::IsThreaded()
{
    return false;
}

void GfxDevice::PresentFrame(int)
{
    PresentSwapChain();
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}

uint32_t GfxDevice::InsertCPUFence()
{
    return 0;
}

uint32_t GfxDevice::GetNextCPUFence()
{
    return 0;
}

bool GfxDevice::BeginRecording()
{
    return false;
}

bool GfxDevice::EndRecording(GfxDisplayList** outDisplayList, const ShaderPropertySheet*)
{
    // Cleared so that a caller who ignores the false result does not pick up a stale list.
    if (outDisplayList != nullptr)
        *outDisplayList = nullptr;
    return false;
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

RenderTextureFormat GfxDevice::GetDefaultRTFormat()
{
    return kRTFormatRGBA8;
}

RenderTextureFormat GfxDevice::GetDefaultHDRRTFormat()
{
    return kRTFormatRGBAHalf;
}

void* GfxDevice::GetNativeRenderBufferPointer(RenderSurfaceBase* surface)
{
    // The surface record itself stands in for a native pointer, so null comes back as null.
    return surface;
}

void GfxDevice::IssuePluginEvent(int eventId)
{
    if (!HasMainGfxDevice())
        return;
    const ForEachPluginRenderEventFunc forEach = s_ForEachPluginRenderEvent.load(std::memory_order_acquire);
    if (forEach == nullptr)
        return;
    PluginEventCall call{this, eventId};
    // The visitor runs once per entry point, and each non-null one gets its own invalidation
    // before and after, so one plug-in's changes do not carry into the next.
    forEach(
        [](NativeRenderingEventFunc renderEvent, void* context)
        {
            PluginEventCall& call = *static_cast<PluginEventCall*>(context);
            if (renderEvent == nullptr)
                return;
            call.device->BeforePluginEvent();
            renderEvent(call.eventId);
            call.device->AfterPluginEvent();
        },
        &call);
}

void GfxDevice::IssuePluginEventWithCallback(NativeRenderingEventFunc callback, int eventId)
{
    // Both invalidations run even for a null callback, unlike the enumerated path, which skips a
    // null entry entirely.
    BeforePluginEvent();
    if (callback != nullptr)
        callback(eventId);
    AfterPluginEvent();
}

ComputeBufferID GfxDevice::CreateComputeBufferId()
{
    return ComputeBufferID(s_ComputeBufferIdCounter.fetch_add(1, std::memory_order_relaxed) + 1);
}

void GfxDevice::CreateComputeProgram(ComputeProgramHandle& outProgram, const uint8_t*, size_t)
{
    outProgram = ComputeProgramHandle{};
}

void* GfxDevice::ForwardToVRDevice(int eventType, void* data)
{
    VRDevice* vrDevice = GetVRDevice();
    // Null means either that there is no VR device or that the device itself answered null.
    return vrDevice != nullptr ? vrDevice->OnGfxThreadEvent(eventType, data) : nullptr;
}

int GfxDevice::GetBackBufferCount()
{
    return 1;
}

int GfxDevice::GetCurrentBackBufferIndex()
{
    return 0;
}

void GfxDevice::QueueAsyncTextureUploadCommand(int timeSliceMs, int bufferSizeMB, TextureID stopTexture)
{
    // The base runs the upload step at once on the calling thread.
    GetAsyncUploadManager().Update(*this, timeSliceMs, bufferSizeMB, stopTexture.m_ID);
}

void GfxDevice::SyncAsyncTextureUpload(TextureID texture, const AsyncUploadHandle& handle, int bufferSizeMB)
{
    // A 2 ms step that stops at this texture, through the command path so that a threaded device
    // runs it on its worker.
    constexpr int kSyncUploadTimeSliceMs = 2;
    AsyncUploadManager& manager = GetAsyncUploadManager();
    // One time slice may not complete the upload, and a threaded device may return before the step
    // has run, so the handle is checked again after every round. A handle that is already done
    // queues nothing.
    while (!manager.IsDone(handle))
    {
        QueueAsyncTextureUploadCommand(kSyncUploadTimeSliceMs, bufferSizeMB, texture);
        manager.WaitForCurrentRead();
    }
}

void GfxDevice::ExecuteRenderJobs(int count, RenderJobFunction jobFunction, RenderJobData** jobs,
                                  void* userData, const JobGroupFence& dependency)
{
    // Waiting uses a local copy because the caller's fence is const. The wait comes before the
    // null checks, so a call without jobs still honors the dependency.
    JobGroupFence fence = dependency;
    if (!fence.IsEmpty())
        WaitForFence(fence);
    if (jobFunction == nullptr || jobs == nullptr)
        return;
    // Jobs run one after another in array order, and a count of zero or less runs none.
    for (int i = 0; i < count; ++i)
    {
        RenderJobData* job = jobs[i];
        if (job == nullptr)
            continue;
        // Set before the call so that the job function can find its device in the job data;
        // AfterRenderJob follows once the function has returned.
        job->device = this;
        jobFunction(job, userData);
        job->AfterRenderJob();
    }
}

namespace
{
// The core resolves render-texture format placeholders through the calling thread's device.
bool AnswerCurrentDeviceRTFormat(int placeholder, RenderTextureFormat& answer)
{
    GfxDevice* device = GetCurrentGfxDevice();
    // With no device on this thread the answer stays untouched and false tells the caller so.
    if (device == nullptr)
        return false;
    // Any placeholder other than the HDR one gets the ordinary default format.
    answer = placeholder == kRTFormatDefaultHDR ? device->GetDefaultHDRRTFormat() : device->GetDefaultRTFormat();
    return true;
}

// The constructor of the static instance installs the query during static initialization, so no
// start-up code has to call it.
struct InstallCurrentDeviceRTFormatQuery
{
    InstallCurrentDeviceRTFormatQuery() { SetCurrentDeviceRTFormatQuery(&AnswerCurrentDeviceRTFormat); }
} s_InstallCurrentDeviceRTFormatQuery;
} // namespace
