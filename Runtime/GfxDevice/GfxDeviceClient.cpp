/*
 * Turns one thread's graphics calls into commands that a worker plays on the real device, or
 * passes them straight to that device when nothing is being recorded. An operation tests
 * m_Serializing or RecordsNow(), then writes its id and arguments through m_Writer, and
 * EndCommand() decides from the id whether to publish and wait. A capture uses the same path, with
 * m_CurrentContext switched to a growable stream whose bytes become a display list. Objects are
 * handed out at once as proxies that the worker fills in later, so their memory has to be released
 * in command order. AcquireThreadOwnership() and ReleaseThreadOwnership() move the real device
 * between the two threads and must be paired.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceResetEvent.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/JobBatchDispatcher.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderJobClientPool.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Loading/AsyncUploadManager.h"
#include "Runtime/VR/VRDevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace
{
// Holds the function asked each time whether graphics jobs are on. Null means no reader was
// installed, which GetGfxGraphicsJobsEnabled() answers with false.
std::atomic<GfxGraphicsJobsReader> s_GraphicsJobsReader{nullptr};
// The number of living clients, job clients included. The change from 0 to 1 creates s_SharedCache
// and the change from 1 to 0 deletes it.
std::atomic<int> s_SharedCacheCount{0};
// Exists exactly as long as at least one client does. GetVertexDeclaration() and EndFrame() use it
// without a null test, which holds because they run on a living client.
ClientVertexDeclarationCache* s_SharedCache = nullptr;
// Held while the count and the pointer change together. Without it a client being built could
// count itself in while the last one is still deleting the cache, and go on with a pointer to
// freed memory.
Mutex s_SharedCacheMutex;

// The answer of an operation that was only recorded, or that has no real device to ask: false,
// zero, null or a default-built object. For void the constexpr test drops the return, since there
// is no value to build.
template <typename T>
T Neutral()
{
    if constexpr (!std::is_void_v<T>)
        return T{};
}

// Proxies become the real objects on the way to the real device; everything else passes.
template <typename T>
T&& Unwrap(T&& value)
{
    return std::forward<T>(value);
}
// These non-template overloads win over the template above when both match equally well, so a
// GfxBuffer*, RenderSurfaceBase* or RenderSurfaceHandle is translated. A pointer of another type,
// such as a plain void*, falls to the template and goes through untranslated.
inline GfxBuffer* Unwrap(GfxBuffer* buffer)
{
    return GfxDeviceClient::RealBuffer(buffer);
}
inline RenderSurfaceBase* Unwrap(RenderSurfaceBase* surface)
{
    return GfxDeviceClient::RealSurface(surface);
}
// Returns a new handle by value: the caller's handle goes on naming the proxy.
inline RenderSurfaceHandle Unwrap(RenderSurfaceHandle surface)
{
    return GfxDeviceClient::RealSurface(surface);
}
} // namespace

// ---- Shared declaration cache

VertexDeclaration* ClientVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    // The record holds just the layout and is no declaration of the real device. Its pointer is
    // cast to VertexDeclaration* to serve as an opaque name; DrawBuffers() casts it back, reads
    // the layout and asks the real device for its own declaration.
    auto* declaration = NIMBO_NEW(ClientVertexDeclaration, kMemGfxDevice);
    declaration->layout = layout;
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

// The cast back has to come before the delete, so that the memory is released as the type it was
// allocated as.
void ClientVertexDeclarationCache::ReleaseVertexDeclaration(VertexDeclaration* declaration)
{
    auto* record = reinterpret_cast<ClientVertexDeclaration*>(declaration);
    NIMBO_DELETE(record, kMemGfxDevice);
}

// Reads the pointer without the mutex, so the caller must know that some client is alive for as
// long as it uses the result.
ClientVertexDeclarationCache* GetClientVertexDeclarationCache()
{
    return s_SharedCache;
}

// ---- Proxies

RenderSurfaceHandle GfxDeviceClient::RealSurface(RenderSurfaceHandle surface)
{
    return RenderSurfaceHandle(RealSurface(surface.object));
}

// ---- Life

GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t flags, uint32_t ringSize)
    : m_Flags(flags), m_Threaded(threaded), m_Serializing(threaded)
{
    // A placeholder until SetRealDevice() or ShareWorkerOf() copies the renderer of the real
    // device.
    m_Renderer = kGfxRendererNull;
    m_Threadable = false;
    // A client without a worker gets no ring: m_LiveStream stays null, which is why later uses
    // test it. Such a client still records, but only into the capture stream.
    if (threaded)
    {
        m_LiveStream = NIMBO_NEW(CrossThreadStream, kMemGfxDevice);
        if (!m_LiveStream->Create(CrossThreadStream::kModeThreaded, ringSize))
            ErrorString("GfxDevice: could not allocate the command stream");
    }
    // Made for threaded and unthreaded clients alike, because a display list can be captured
    // without a worker. It grows because nothing reads it while it is being filled, so a fixed
    // ring could run full with nobody to empty it.
    m_CaptureStream.Create(CrossThreadStream::kModeGrowable, 0);
    // Carries the program requests of CreateGpuProgram() beside the command stream; the command
    // only tells the worker that a request is waiting.
    if (threaded)
        m_ProgramRequests = CreateLockFreeQueue();
    // The live context of an unthreaded client has a null stream. Nothing is written to it,
    // because such a client has m_Serializing set only while the capture context is the current
    // one.
    m_LiveContext.stream = m_LiveStream;
    m_CaptureContext.stream = &m_CaptureStream;
    m_Writer.SetStream(m_LiveStream, false);
    // Each client installs the same static function, so it makes no difference how many clients
    // are built or in which order.
    SetClientBufferResolver(&GfxDeviceClient::RealBuffer);
    // Chunks of the client's own arrays carry no handle.
    GetGeometryJobSlots().SetReleasesChunksWithoutHandle(true);
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    // The three dirty bits go with the identity matrices, so nothing derived from them counts as
    // up to date yet.
    m_TransformDirtyFlags = kWorldDirty | kViewDirty | kProjectionDirty;

    // The back-buffer proxies exist before any real device is known, so their addresses can be
    // given out early and stay the same for the client's life. SetRealDevice() or ShareWorkerOf()
    // later fills in the real surface and the size.
    m_BackBufferColorProxy = NewSurface(true);
    m_BackBufferDepthProxy = NewSurface(false);
    m_BackBufferColorProxy->backBuffer = true;
    m_BackBufferDepthProxy->backBuffer = true;
    m_BackBufferColor = m_BackBufferColorProxy;
    m_BackBufferDepth = m_BackBufferDepthProxy;

    // fetch_add returns the count from before: the first client sees 0 and creates the cache, a
    // second sees 1 and shares it. The lock lasts to the end of the constructor, so no client
    // leaves its constructor before the pointer is set.
    Mutex::AutoLock lock(s_SharedCacheMutex);
    if (s_SharedCacheCount.fetch_add(1) == 0)
        s_SharedCache = NIMBO_NEW(ClientVertexDeclarationCache, kMemGfxDevice);
}

// The order matters throughout: job clients, the shared cache, the worker, then whatever queued
// commands may still name (state objects, surfaces, geometry arrays), then the streams, and the
// real device last. A job client skips the steps that would stop or delete the worker, which
// belongs to the main client.
GfxDeviceClient::~GfxDeviceClient()
{
    // Job clients record for this client's worker: they go first, while it still runs.
    if (m_Worker != nullptr && !m_SharesWorker)
    {
        ReleasePendingGeometryFences();
        RenderJobClientPool::Get().DestroyAll(*this);
    }
    {
        Mutex::AutoLock lock(s_SharedCacheMutex);
        // Pending entries are merged under the same lock and before the count drops, so the cache
        // is complete when the last client deletes it. With two clients, the first destructor gets
        // 2 from fetch_sub and leaves the cache alone; the second gets 1 and removes it.
        s_SharedCache->MergePending();
        if (s_SharedCacheCount.fetch_sub(1) == 1)
        {
            NIMBO_DELETE(s_SharedCache, kMemGfxDevice);
            s_SharedCache = nullptr;
        }
    }
    // Sent by the client that owns the worker and not by a job client, which would end a thread
    // that others still feed.
    if (m_Threaded && m_RealDevice != nullptr && !m_SharesWorker && m_LiveStream != nullptr)
    {
        // The writer is set to the live stream by hand, since an open capture would otherwise
        // swallow the quit command and the wait below would have nothing to answer it.
        m_Writer.SetStream(m_LiveStream, false);
        m_Writer.WriteCommand(GfxCommands::kWorkerQuit);
        // The worker sees published commands only, so without this the wait would not end.
        m_Writer.Publish();
        WaitForCompletion();
    }
    // Joins the worker's thread and destroys the real device it made, before the stream goes.
    if (m_Worker != nullptr && !m_SharesWorker)
    {
        NIMBO_DELETE(m_Worker, kMemGfxDevice);
        // The worker has destroyed the real device of a threaded client, so the pointer is cleared
        // and the delete at the end is skipped. An unthreaded client keeps the pointer, because it
        // owns that device itself.
        if (m_Threaded)
            m_RealDevice = nullptr;
    }
    m_Worker = nullptr;
    // The maps own the client's state objects, and no call removes a single one before this. For
    // the client that owns the worker, no queued command can still name them here, because the
    // thread has ended.
    for (auto* map : {&m_BlendStates, &m_DepthStates, &m_StencilStates, &m_RasterStates})
    {
        for (auto& entry : *map)
            NIMBO_DELETE(entry.second, kMemGfxDevice);
        map->clear();
    }
    // NewSurface() takes raw memory and runs no constructor, so the proxies go back with
    // NIMBO_FREE and not with NIMBO_DELETE.
    NIMBO_FREE(kMemGfxDevice, m_BackBufferColorProxy);
    NIMBO_FREE(kMemGfxDevice, m_BackBufferDepthProxy);
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
    // Dynamic geometry jobs still write into the chunk arrays that go with the buffer.
    GetGeometryJobSlots().WaitOnAll(*this, nullptr, m_GeometryJobFencePool);
    DestroyDynamicGeometryBuffer();
    if (m_LiveStream != nullptr)
        NIMBO_DELETE(m_LiveStream, kMemGfxDevice);
    if (m_ProgramRequests != nullptr)
        DestroyLockFreeQueue(m_ProgramRequests);
    // Reached with a device by an unthreaded client that called TakeRealDeviceOwnership().
    // ShareWorkerOf() clears the flag, so a job client does not delete the device it merely knows
    // about.
    if (m_OwnsRealDevice && m_RealDevice != nullptr)
        NIMBO_DELETE(m_RealDevice, kMemGfxDevice);
}

// Builds a proxy in zeroed raw memory: no real surface, no size, one sample. A width or height of
// 0 has a meaning of its own, as GetActiveRenderTargetWidth() and GetActiveRenderTargetHeight()
// then look at the real surface. Whoever releases the proxy must use NIMBO_FREE.
ClientRenderSurface* GfxDeviceClient::NewSurface(bool color)
{
    void* memory = NIMBO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(ClientRenderSurface), 16);
    std::memset(memory, 0, sizeof(ClientRenderSurface));
    auto* surface = static_cast<ClientRenderSurface*>(memory);
    surface->colorSurface = color;
    surface->samples = 1;
    return surface;
}

// Copies the facts the client answers by itself, so that later questions need not touch a device
// another thread is using. It reads the device directly, so it must run while the calling thread
// may do so, as at creation before the worker's thread starts. Null clears the pointer and leaves
// the copied facts as they were.
void GfxDeviceClient::SetRealDevice(GfxDevice* realDevice)
{
    m_RealDevice = realDevice;
    if (realDevice == nullptr)
        return;
    m_Renderer = realDevice->GetRenderer();
    m_MaxBufferedFrames = realDevice->GetMaxBufferedFrames();
    m_CurrentBackBufferIndex = realDevice->GetCurrentBackBufferIndex();
    RefreshBackBufferProxy(m_BackBufferColorProxy, realDevice->GetBackBufferColorSurface().object);
    RefreshBackBufferProxy(m_BackBufferDepthProxy, realDevice->GetBackBufferDepthSurface().object);
}

// Points a back-buffer proxy at the current real surface and copies its size and sample count.
// With a null real surface the link is cut but the last known size stays, so size questions still
// get an answer.
void GfxDeviceClient::RefreshBackBufferProxy(RenderSurfaceBase* proxy, RenderSurfaceBase* real)
{
    if (proxy == nullptr)
        return;
    auto* surface = static_cast<ClientRenderSurface*>(proxy);
    surface->realSurface = real;
    if (real == nullptr)
        return;
    surface->width = real->width;
    surface->height = real->height;
    surface->samples = real->samples;
}

// ---- Recording

bool GfxDeviceClient::RecordsNow(GfxCommandServe serve) const
{
    // An unthreaded client inside a capture records the first two kinds, but runs kServeThreaded
    // operations on the device at once. A threaded client that has taken the device, with no
    // capture open, gets false for all three and calls the device directly.
    switch (serve)
    {
    case kServeRecorded:
        return m_Serializing;
    case kServeCopied:
        // Not while this thread owns the real device: the worker would read them meanwhile.
        return m_Serializing || (m_Threaded && m_ThreadOwnershipCount == 0);
    case kServeThreaded:
        return m_Threaded && m_ThreadOwnershipCount == 0;
    // An unknown kind is not recorded, so it goes to the real device.
    default:
        return false;
    }
}

// Inline: every command passes here, and with its id known at the call the publish and wait
// tests fold away.
inline void GfxDeviceClient::PrepareCommand(uint32_t id)
{
    // The stream is chosen anew for each command, because CreateGpuProgram() leaves the writer on
    // the live stream. Without this, the next command of an open capture would run on the worker
    // and be absent from the list.
    m_Writer.SetStream(m_CurrentContext->stream, m_IsRecording);
    // SetShaderPrograms() takes one reference per run of the same sheet, and certain commands end
    // that run on the reading side. Forgetting the sheet here makes the next SetShaderPrograms()
    // take a new reference, even for the same sheet. A capture has no runs, since it holds a
    // reference per command.
    if (!m_IsRecording && GfxCommands::EndsSharedSheetRun(id))
        m_RunSheet = nullptr;
}

// Opens a command whose arguments are then written one at a time. The reader takes them back in
// the same order and with the same widths, so a change to a sequence of writes needs the same
// change on the reading side. Each call needs a matching EndCommand() with the same id.
inline void GfxDeviceClient::BeginCommand(uint32_t id)
{
    PrepareCommand(id);
    m_Writer.WriteCommand(id);
}

// Publishing happens at submit points rather than after each command, so commands gather and reach
// the worker in groups.
inline void GfxDeviceClient::EndCommand(uint32_t id)
{
    if (IsGfxCommandSubmitPoint(id))
        m_Writer.Publish();
    // A synchronous command waits only on the live path. Inside a capture nothing plays the
    // commands yet, so no signal would come; a client that shares its worker does not wait here
    // either.
    if (IsGfxCommandSynchronous(id) && !m_IsRecording && !m_SharesWorker)
        WaitForCompletion();
}

void GfxDeviceClient::WaitForCompletion()
{
    // The worker completes nothing before the job streams ahead of it; waiting on their jobs
    // first lets this thread run them when no job thread is free.
    for (const JobGroupFence& fence : m_RenderJobFences)
        if (!fence.IsEmpty())
            WaitForFenceKeep(fence);
    m_Completion.WaitForSignal();
}

// The bytes written follow from the argument types at the call, not from a declared signature.
// That is why callers cast pointers to const void* and counts to int32_t: passing a size_t where
// an int was passed before would shift the arguments behind it for the reader.
template <typename... Args>
inline void GfxDeviceClient::Record(uint32_t id, const Args&... args)
{
    // The id and the arguments in one reservation: the same bytes as written one by one.
    PrepareCommand(id);
    m_Writer.WriteValues(id, args...);
    EndCommand(id);
}

// Switches the client to the capture stream and sets m_Serializing, so that even an unthreaded
// client records. Returns false, with nothing changed, if a capture is already open.
bool GfxDeviceClient::BeginCaptureContext()
{
    if (m_RecordingDepth != 0)
        return false;
    ++m_RecordingDepth;
    // IsShaderStageActive() answers from the current context, so the capture starts with the
    // stages that are active outside it. Otherwise the answer would change merely because a
    // capture began.
    std::copy(std::begin(m_CurrentContext->stageActive), std::end(m_CurrentContext->stageActive),
              std::begin(m_CaptureContext.stageActive));
    // Playback copies the stages back only if this flag is set, so a capture that sets no shaders
    // leaves the player's stages alone.
    m_CaptureContext.stagesChanged = false;
    m_CaptureContext.stencilRefBits = 0;
    m_CaptureContext.failed = false;
    m_CurrentContext = &m_CaptureContext;
    m_IsRecording = true;
    m_Serializing = true;
    m_Writer.SetStream(&m_CaptureStream, true);
    return true;
}

// Closes a capture whether it became a list or not, and returns to the live stream.
void GfxDeviceClient::EndCaptureContext()
{
    if (m_RecordingDepth == 0)
        return;
    m_CaptureStream.ResetWriter();
    // Finds references only when the capture is dropped without becoming a list. EndRecording()
    // hands both arrays to the list and empties them before it gets here.
    for (GfxDisplayList* called : m_CaptureContext.calledLists)
        called->Release();
    for (ShaderPropertySheet* sheet : m_CaptureContext.heldSheets)
        sheet->Release();
    // Assigning a fresh context clears patches, flags and stages in one step, but also the stream
    // pointer, which therefore has to be set again.
    m_CaptureContext = ClientRecordingContext{};
    m_CaptureContext.stream = &m_CaptureStream;
    --m_RecordingDepth;
    // Capturing ends here even on a threaded client: its synchronous commands wait again and its
    // large payloads go back to blocks.
    m_IsRecording = m_RecordingDepth != 0;
    // After the capture a threaded client goes back to recording, unless this thread holds the
    // real device, in which case its calls are direct again. An unthreaded client goes back to
    // direct calls.
    m_Serializing = (m_Threaded && m_ThreadOwnershipCount == 0) || m_IsRecording;
    m_CurrentContext = &m_LiveContext;
    m_Writer.SetStream(m_LiveStream, false);
}

bool GfxDeviceClient::BeginRecording()
{
    // Captures do not nest: a second one is refused and the open one goes on unchanged.
    return BeginCaptureContext();
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outDisplayList, const ShaderPropertySheet* properties)
{
    // Cleared before anything can fail, so on a false return the caller finds null and not an old
    // pointer.
    if (outDisplayList != nullptr)
        *outDisplayList = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    // The list takes the bytes up to the writer's position, so its end marker must be written
    // before the list is built.
    BeginCommand(GfxCommands::kEndDisplayList);
    EndCommand(GfxCommands::kEndDisplayList);
    ClientRecordingContext& capture = m_CaptureContext;
    // Read now because EndCaptureContext() resets the context and the flag with it.
    const bool failed = capture.failed;
    // Must happen before EndCaptureContext(), which resets the writer position, the patches and
    // the stage flags passed here.
    auto* list = NIMBO_NEW(GfxDisplayList, kMemGfxDevice, m_CaptureStream.GetBuffer(),
                           m_CaptureStream.GetWriterPosition(), capture.patches, capture.stagesChanged,
                           capture.stageActive, capture.stencilRefBits);
    // The references move to the list. Clearing the arrays straight afterwards keeps
    // EndCaptureContext() from releasing what the list now owns.
    list->AdoptCalledLists(capture.calledLists);
    capture.calledLists.clear();
    list->AdoptHeldSheets(capture.heldSheets);
    capture.heldSheets.clear();
    EndCaptureContext();
    // The captured setup takes effect now, kept or not.
    PlayDisplayList(*list, properties);
    // A failed capture holds a command that must not run again, such as a texture upload. It has
    // been played once, so its effect is there, but the caller gets false and no list.
    if (failed)
    {
        list->Release();
        return false;
    }
    // The reference the list was born with goes to the caller, or is dropped if nobody asked for
    // the list. A playback still waiting in the ring has a reference of its own, so the release
    // cannot pull the list away from the worker.
    if (outDisplayList != nullptr)
        *outDisplayList = list;
    else
        list->Release();
    return true;
}

// Plays a list with the values of one sheet. While serializing it writes a call command followed
// by the patch values; otherwise it patches the list itself and runs it on this thread. Either way
// the client then takes over the state the list leaves behind.
void GfxDeviceClient::PlayDisplayList(GfxDisplayList& list, const ShaderPropertySheet* sheet)
{
    if (m_Serializing)
    {
        // The ring holds one reference until the worker has run the list's EndDisplayList; a
        // capture's reference goes to the list it makes (each playback of that list takes its own).
        list.AddRef();
        if (m_IsRecording)
            m_CurrentContext->calledLists.push_back(&list);
        BeginCommand(GfxCommands::kCallDisplayList);
        m_Writer.Write<const void*>(&list);
        // The value blocks follow in order of kind, and a kind without bytes is left out with no
        // marker. The reader therefore has to ask the same list for the same sizes to know what
        // comes next.
        for (int kind = 0; kind < kPatchKindCount; ++kind)
        {
            const size_t bytes = list.PatchValueBytes(kind);
            if (bytes == 0)
                continue;
            // The values are produced straight into the stream from the sheet as it is now, so two
            // calls of one list can carry different values without changing the list. If no room
            // was given, the fill is skipped.
            auto* values = static_cast<uint8_t*>(m_CurrentContext->stream->WriteBytes(static_cast<uint32_t>(bytes)));
            if (values != nullptr)
                list.FillPatchValues(kind, sheet, *this, values);
        }
        EndCommand(GfxCommands::kCallDisplayList);
    }
    else
    {
        // One scratch buffer serves each kind in turn. The values are written into the list's own
        // bytes before it runs, and the next direct playback writes its own over them.
        dynamic_array<uint8_t> values(kMemTempAlloc);
        for (int kind = 0; kind < kPatchKindCount; ++kind)
        {
            const size_t bytes = list.PatchValueBytes(kind);
            if (bytes == 0)
                continue;
            values.resize_uninitialized(bytes);
            list.FillPatchValues(kind, sheet, *this, values.data());
            list.ApplyPatchValues(kind, values.data());
        }
        // An unthreaded client created with a device also has a worker object, without a thread,
        // which plays lists on the calling thread.
        if (m_Worker != nullptr)
            m_Worker->RunDisplayList(list);
    }
    // The worker's device has the list's shaders by now or will have them, so the client's own
    // record must follow. In a capture this updates the capture context, so a list that calls
    // another list passes the inner list's stages on.
    if (list.GetStagesChanged())
        std::copy(list.GetStageActive(), list.GetStageActive() + kShaderTypeCount, m_CurrentContext->stageActive);
    // Taken over whether or not the stages changed. A capture starts from 0, so a list that never
    // set the bits hands on 0.
    SetStencilRefBits(list.GetStencilRefBits());
}

void GfxDeviceClient::WriteBufferData(const void* data, size_t size, bool pointerAllowed)
{
    // Passing the caller's address instead of a copy needs both the caller's consent and a live
    // stream. A captured list may be played long after the caller's memory is gone, so in a
    // capture the bytes are copied whatever the caller allowed.
    m_Writer.WritePayload(data, size, pointerAllowed && !m_IsRecording);
}

// ---- Generated operations

namespace
{
// A command's id and then its arguments, in one reservation where they fit before the ring's end.
template <typename Tuple, typename Writer>
void WriteCommandTuple(Writer& writer, uint32_t id, const Tuple& values)
{
    // The tuple holds references to the caller's arguments and is used up within the same
    // expression. Decaying each one writes it as a plain value: a const Matrix4x4f& becomes the
    // bytes of the matrix, a pointer just its address.
    std::apply([&](const auto&... value) { writer.WriteValues(id, std::decay_t<decltype(value)>(value)...); },
               values);
}
} // namespace

// A recorded operation returns its neutral value at once, so only operations whose result can be
// ignored, or is void, fit this form. Recorded arguments keep naming proxies, since the real
// objects may not exist yet; they are unwrapped only on the direct call.
#define GFX_CLIENT_RECORD_OR_CALL(ret, name, params, args, command, serve)                                   \
    ret GfxDeviceClient::name params                                                                         \
    {                                                                                                        \
        if (RecordsNow(serve))                                                                               \
        {                                                                                                    \
            PrepareCommand(command);                                                                         \
            WriteCommandTuple(m_Writer, command, std::forward_as_tuple args);                                \
            EndCommand(command);                                                                             \
            return Neutral<ret>();                                                                           \
        }                                                                                                    \
        if (m_RealDevice == nullptr)                                                                         \
            return Neutral<ret>();                                                                           \
        return std::apply([this](auto&&... value) -> ret { return m_RealDevice->name(Unwrap(value)...); },   \
                          std::forward_as_tuple args);                                                       \
    }

#define GFX_CLIENT_gen_recorded(ret, name, params, args, command)                                            \
    GFX_CLIENT_RECORD_OR_CALL(ret, name, params, args, command, kServeRecorded)
#define GFX_CLIENT_gen_copied(ret, name, params, args, command)                                              \
    GFX_CLIENT_RECORD_OR_CALL(ret, name, params, args, command, kServeCopied)
#define GFX_CLIENT_gen_threaded(ret, name, params, args, command)                                            \
    GFX_CLIENT_RECORD_OR_CALL(ret, name, params, args, command, kServeThreaded)
// Runs the base class on the client itself. Nothing is recorded and the real device hears nothing
// of it.
#define GFX_CLIENT_gen_basecode(ret, name, params, args, command)                                            \
    ret GfxDeviceClient::name params                                                                         \
    {                                                                                                        \
        return GfxDevice::name args;                                                                         \
    }
// Calls the real device from the calling thread, with no recording, no taking of ownership and no
// unwrapping. An operation listed this way must therefore take no client proxy and must bear being
// called while the worker uses the device.
#define GFX_CLIENT_gen_direct(ret, name, params, args, command)                                              \
    ret GfxDeviceClient::name params                                                                         \
    {                                                                                                        \
        return m_RealDevice != nullptr ? m_RealDevice->name args : GfxDevice::name args;                     \
    }
// For operations whose real answer is needed: the worker lets go of the device, the call runs here
// and the device goes back. On a threaded client each call costs two synchronous commands. The
// result is held in a variable across the release, so a void operation cannot use this form.
#define GFX_CLIENT_gen_owned(ret, name, params, args, command)                                               \
    ret GfxDeviceClient::name params                                                                         \
    {                                                                                                        \
        if (m_RealDevice == nullptr)                                                                         \
            return Neutral<ret>();                                                                           \
        AcquireThreadOwnership();                                                                            \
        ret result =                                                                                         \
            std::apply([this](auto&&... value) -> ret { return m_RealDevice->name(Unwrap(value)...); },      \
                       std::forward_as_tuple args);                                                          \
        ReleaseThreadOwnership();                                                                            \
        return result;                                                                                       \
    }
// The hand forms expand to nothing, because those operations have a body written elsewhere. An
// operation marked as hand in the table but given no body is found at link time.
#define GFX_CLIENT_hand_recorded(...)
#define GFX_CLIENT_hand_copied(...)
#define GFX_CLIENT_hand_threaded(...)
#define GFX_CLIENT_hand_answered(...)
#define GFX_CLIENT_hand_basecode(...)
#define GFX_CLIENT_hand_direct(...)
#define GFX_CLIENT_hand_owned(...)

// The destructor's row produces nothing here, as the client's destructor is written out above.
#define GFX_DEVICE_DESTRUCTOR(...)
// Pastes form and kind into the name of one of the macros above: a row with form gen and kind
// recorded uses GFX_CLIENT_gen_recorded. Including the table then writes one body per generated
// operation.
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, command, serve, form, ...)                 \
    GFX_CLIENT_##form##_##serve(ret, name, params, args, command)
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION

// ---- Kept state, then recorded

#define GFX_CLIENT_KEEP_THEN_RECORD(name, params, args, keep)                                                \
    void GfxDeviceClient::name params                                                                        \
    {                                                                                                        \
        keep;                                                                                                \
        if (m_Serializing)                                                                                   \
        {                                                                                                    \
            PrepareCommand(GfxCommands::Of(kGfxDeviceOp##name));                                             \
            WriteCommandTuple(m_Writer, GfxCommands::Of(kGfxDeviceOp##name), std::forward_as_tuple args);    \
            EndCommand(GfxCommands::Of(kGfxDeviceOp##name));                                                 \
        }                                                                                                    \
        else if (m_RealDevice != nullptr)                                                                    \
            m_RealDevice->name args;                                                                         \
    }

// The kept copy is set first and on each path, so a getter answers at once on this thread: after
// SetViewport(), GetViewport() returns the new rectangle although the worker may not have seen it.
// Two assignments are wrapped in parentheses as one comma expression, because the preprocessor
// would otherwise split them into separate arguments.
GFX_CLIENT_KEEP_THEN_RECORD(SetMaxBufferedFrames, (int count), (count), m_MaxBufferedFrames = count)
GFX_CLIENT_KEEP_THEN_RECORD(SetInvertCulling, (bool enable), (enable), m_InvertCulling = enable)
GFX_CLIENT_KEEP_THEN_RECORD(SetForceCullMode, (int mode), (mode), m_ForceCullMode = mode)
GFX_CLIENT_KEEP_THEN_RECORD(SetWireframe, (bool enable), (enable), m_Wireframe = enable)
GFX_CLIENT_KEEP_THEN_RECORD(SetSRGBWrite, (bool enable), (enable), m_SRGBWrite = enable)
GFX_CLIENT_KEEP_THEN_RECORD(SetGlobalDepthBias, (float bias, float slopeBias), (bias, slopeBias),
                            (m_GlobalDepthBias = bias, m_GlobalSlopeDepthBias = slopeBias))
GFX_CLIENT_KEEP_THEN_RECORD(SetViewport, (const RectInt& rect), (rect), m_Viewport = rect)
GFX_CLIENT_KEEP_THEN_RECORD(SetScissorRect, (const RectInt& rect), (rect),
                            (m_ScissorRect = rect, m_ScissorState = 1))
GFX_CLIENT_KEEP_THEN_RECORD(DisableScissor, (), (), m_ScissorState = 0)
GFX_CLIENT_KEEP_THEN_RECORD(SetRandomWriteTargetTexture, (int index, TextureID texture), (index, texture),
                            m_RandomWriteTargets = true)
GFX_CLIENT_KEEP_THEN_RECORD(SetRandomWriteTargetBuffer, (int index, ComputeBufferID buffer), (index, buffer),
                            m_RandomWriteTargets = true)
GFX_CLIENT_KEEP_THEN_RECORD(ClearRandomWriteTargets, (), (), m_RandomWriteTargets = false)
// The base keeps the matrices on the recording thread; the worker's device gets them too.
GFX_CLIENT_KEEP_THEN_RECORD(SetWorldMatrix, (const Matrix4x4f& matrix), (matrix),
                            GfxDevice::SetWorldMatrix(matrix))
GFX_CLIENT_KEEP_THEN_RECORD(SetViewMatrix, (const Matrix4x4f& matrix), (matrix),
                            GfxDevice::SetViewMatrix(matrix))
GFX_CLIENT_KEEP_THEN_RECORD(SetProjectionMatrix, (const Matrix4x4f& matrix), (matrix),
                            GfxDevice::SetProjectionMatrix(matrix))
GFX_CLIENT_KEEP_THEN_RECORD(SetStereoMatrix, (int eye, int kind, const Matrix4x4f& matrix),
                            (eye, kind, matrix), GfxDevice::SetStereoMatrix(eye, kind, matrix))
#undef GFX_CLIENT_KEEP_THEN_RECORD

void GfxDeviceClient::InvalidateState()
{
    // The client's own matrices are reset along with the device's, so both sides start again from
    // the same state.
    GfxDevice::InvalidateState();
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    // Puts the first three matrices of each eye back to identity; the second test keeps the loop
    // inside the array if fewer exist.
    for (auto& eye : m_StereoMatrices)
        for (int i = 0; i < 3 && i < kStereoMatrixCount; ++i)
            eye[i].SetIdentity();
    m_TransformDirtyFlags = kWorldDirty | kViewDirty | kProjectionDirty;
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpInvalidateState));
    else if (m_RealDevice != nullptr)
        m_RealDevice->InvalidateState();
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    // An unchanged value sends no command. This relies on the worker's device agreeing with the
    // kept flag, which is why ReapplyCachedState() writes the command itself instead of calling
    // this method.
    if (enable == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    if (m_Serializing)
    {
        BeginCommand(GfxCommands::Of(kGfxDeviceOpSetInvertProjectionMatrix));
        m_Writer.Write<uint32_t>(enable ? 1u : 0u); // the flag in the low byte
        EndCommand(GfxCommands::Of(kGfxDeviceOpSetInvertProjectionMatrix));
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetInvertProjectionMatrix(enable);
}

// ---- Answered by the client

bool GfxDeviceClient::GetWireframe()
{
    // Answered from the copy the setter kept. Asking the real device would mean a wait for the
    // worker, and would miss changes still queued.
    return m_Wireframe;
}

bool GfxDeviceClient::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void GfxDeviceClient::GetViewport(RectInt& outRect)
{
    outRect = m_Viewport;
}

bool GfxDeviceClient::IsScissorEnabled()
{
    // SetScissorRect() sets the state to 1 and DisableScissor() to 0. The rectangle outlives a
    // disable, so GetScissorRect() still returns the last one set.
    return m_ScissorState == 1;
}

void GfxDeviceClient::GetScissorRect(RectInt& outRect)
{
    outRect = m_ScissorRect;
}

bool GfxDeviceClient::IsShaderStageActive(ShaderType stage)
{
    // Reads the current context, so during a capture the answer reflects the shaders set inside
    // it. A stage out of range is simply not active.
    return stage >= 0 && stage < kShaderTypeCount && m_CurrentContext->stageActive[stage];
}

void GfxDeviceClient::SetStencilRefBits(int bits)
{
    // Kept twice: one copy for the device state, and one in the context, from where a capture
    // passes it to its display list.
    m_StencilRefBits = bits;
    m_CurrentContext->stencilRefBits = bits;
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index)
{
    if (index < 0 || index >= kMaxSupportedRenderTargets)
        return RenderSurfaceHandle();
    // Returns the client's proxy, not the surface of the real device. A wrong index gives an empty
    // handle.
    return RenderSurfaceHandle(m_ActiveColorSurfaces[index]);
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderDepthSurface()
{
    return RenderSurfaceHandle(m_ActiveDepthSurface);
}

int GfxDeviceClient::GetActiveRenderTargetCount()
{
    return m_ActiveRenderTargetCount;
}

int GfxDeviceClient::GetActiveRenderTargetWidth()
{
    // The width of the first colour target, or 0 when there is none, even if a depth surface is
    // set. A proxy that still has width 0 defers to its real surface: with proxy width 0 and real
    // width 1280 the answer is 1280.
    RenderSurfaceBase* color = m_ActiveColorSurfaces[0];
    if (color == nullptr)
        return 0;
    if (color->width == 0 && RealSurface(color) != nullptr)
        return RealSurface(color)->width;
    return color->width;
}

int GfxDeviceClient::GetActiveRenderTargetHeight()
{
    RenderSurfaceBase* color = m_ActiveColorSurfaces[0];
    if (color == nullptr)
        return 0;
    if (color->height == 0 && RealSurface(color) != nullptr)
        return RealSurface(color)->height;
    return color->height;
}

size_t GfxDeviceClient::RenderSurfaceStructMemorySize(bool)
{
    // The size of the proxy, which is larger than the base part, so that code sizing memory for
    // surfaces has room for the client's extra fields.
    return sizeof(ClientRenderSurface);
}

bool GfxDeviceClient::IsThreaded()
{
    return m_Threaded;
}

bool GfxDeviceClient::IsValidState()
{
    // A client without a device counts as valid. HandleInvalidState() therefore knows that a
    // device exists once it gets past this test.
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

uint32_t GfxDeviceClient::GetNextCPUFence()
{
    // Tells which value the next InsertCPUFence() will return, without using it up. An unthreaded
    // client answers 0, as its InsertCPUFence() does.
    return m_Threaded ? NextGfxCPUFence(m_LastCPUFence) : 0;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    // Without a worker every fence has passed.
    if (!m_Threaded || m_Worker == nullptr)
        return;
    // The difference is taken as a signed number so that it survives wrap-around. With last fence
    // 5, fence 7 gives 2 and is refused. With last fence 2 after a wrap, the older fence
    // 0xFFFFFFFE gives -4 and is waited for.
    if (int32_t(fence - m_LastCPUFence) > 0)
    {
        // Waiting would never end: the fence was not handed out (or wrapped around long ago).
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitForCPUFence(fence);
}

bool GfxDeviceClient::HasRandomWriteTargets()
{
    // Binding any random-write target raises the flag and only ClearRandomWriteTargets() lowers
    // it; binding an empty target afterwards does not.
    return GetGraphicsCaps().supportsComputeShaders && m_RandomWriteTargets;
}

int GfxDeviceClient::GetCurrentBackBufferIndex()
{
    return m_CurrentBackBufferIndex;
}

void* GfxDeviceClient::GetNativeRenderBufferPointer(RenderSurfaceBase* surface)
{
    // The proxy means nothing outside the client, so the real surface is what gets asked. Without
    // a device, the real surface's own address is the answer, or null if there is none.
    RenderSurfaceBase* real = RealSurface(surface);
    return real != nullptr && m_RealDevice != nullptr ? m_RealDevice->GetNativeRenderBufferPointer(real)
                                                      : real;
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    // Gives a client record, not a declaration of the real device. The cache is shared, so a
    // record obtained through one client can be used in the draws of another.
    return s_SharedCache->GetVertexDeclaration(layout);
}

void GfxDeviceClient::ClearAllSurfaceLoadFlags()
{
    // Content states are kept only when tracking is on. They belong to the proxies and change when
    // a call is made, not when the worker carries it out.
    if (!m_TrackSurfaceContents)
        return;
    for (RenderSurfaceBase* surface : m_ActiveColorSurfaces)
        if (surface != nullptr)
            static_cast<ClientRenderSurface*>(surface)->contentState = kSurfaceContentNothing;
    if (m_ActiveDepthSurface != nullptr)
        static_cast<ClientRenderSurface*>(m_ActiveDepthSurface)->contentState = kSurfaceContentNothing;
}

void GfxDeviceClient::ClearSurfaceLoadFlag(RenderSurfaceHandle surface)
{
    if (m_TrackSurfaceContents && surface.object != nullptr)
        static_cast<ClientRenderSurface*>(surface.object)->contentState = kSurfaceContentNothing;
}

// The casts hold because the active surfaces are the client's own proxies. A surface of the real
// device must not get into m_ActiveColorSurfaces, since the write would land beyond its end.
void GfxDeviceClient::MarkActiveColorSurfaces(int32_t content)
{
    for (RenderSurfaceBase* surface : m_ActiveColorSurfaces)
        if (surface != nullptr)
            static_cast<ClientRenderSurface*>(surface)->contentState = content;
}

void GfxDeviceClient::MarkDepthSurface(int32_t content)
{
    if (m_ActiveDepthSurface != nullptr)
        static_cast<ClientRenderSurface*>(m_ActiveDepthSurface)->contentState = content;
}

void GfxDeviceClient::ResetBackBufferContent()
{
    // After a present, nothing may be assumed about what the back buffers hold.
    m_BackBufferColorProxy->contentState = kSurfaceContentNothing;
    m_BackBufferDepthProxy->contentState = kSurfaceContentNothing;
}

// Marks the active targets as drawn to. Each drawing path has to call this itself, as
// DrawBuffers(), DrawChunk() and ImmediateEnd() do, or a later step would take a drawn surface for
// a cleared or empty one.
void GfxDeviceClient::BeforeDrawCall()
{
    if (!m_TrackSurfaceContents)
        return;
    MarkActiveColorSurfaces(kSurfaceContentRendered);
    MarkDepthSurface(kSurfaceContentRendered);
}

DynamicGeometryBuffer* GfxDeviceClient::CreateDynamicGeometryBuffer()
{
    // The client's own buffer, which gathers geometry in arrays on this thread and sends it on
    // release.
    return NIMBO_NEW(ClientDynamicGeometryBuffer, kMemGfxDevice, *this);
}

// ---- Dynamic geometry

ClientDynamicGeometryBuffer::~ClientDynamicGeometryBuffer()
{
    FreeArrays();
}

// Sets the capacities to zero along with the pointers, so the next GetChunk() allocates anew. It
// runs after each recorded release, so calling it with nothing allocated must do no harm.
void ClientDynamicGeometryBuffer::FreeArrays()
{
    if (m_Vertices != nullptr)
        NIMBO_FREE(kMemGfxDevice, m_Vertices);
    if (m_Indices != nullptr)
        NIMBO_FREE(kMemGfxDevice, m_Indices);
    m_Vertices = nullptr;
    m_Indices = nullptr;
    m_VertexCapacity = m_IndexCapacity = 0;
}

DynamicGeometryBuffer* ClientDynamicGeometryBuffer::ExecutingBuffer() const
{
    // The buffer of the real device, for the cases where the client is not serializing and this
    // thread may use it. Null without a device.
    GfxDevice* real = m_Client.GetRealDevice();
    return real != nullptr ? real->GetDynamicGeometryBuffer() : nullptr;
}

bool ClientDynamicGeometryBuffer::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices,
                                           GfxPrimitiveType topology, DynamicGeometryChunk& chunk)
{
    // Two ways to work, and a chunk should be released and drawn in the mode it was taken in: the
    // real device's chunk or the client's arrays.
    if (!m_Client.IsSerializing())
    {
        DynamicGeometryBuffer* real = ExecutingBuffer();
        return real != nullptr && real->GetChunk(stride, maxVertices, maxIndices, topology, chunk);
    }
    // Stride and topology are remembered because ReleaseChunk() and DrawChunk() are not told them.
    // A second GetChunk() before the release would replace them and may replace the arrays, so one
    // chunk is open at a time.
    m_Stride = stride;
    m_Topology = topology;
    // Widened before multiplying, so that large counts do not overflow 32 bits. With a stride of
    // 24, 100 vertices and 150 indices need 2400 and 300 bytes.
    const size_t vertexBytes = size_t(maxVertices) * stride;
    const size_t indexBytes = size_t(maxIndices) * sizeof(uint16_t);
    // Replaces an array that is too small without copying it, since a new chunk starts with no
    // content. If the allocation fails the capacity is 0, so no later step trusts room that is not
    // there.
    auto grow = [](auto*& array, size_t& capacity, size_t bytes)
    {
        if (bytes <= capacity)
            return;
        using Element = std::remove_pointer_t<std::remove_reference_t<decltype(array)>>;
        if (array != nullptr)
            NIMBO_FREE(kMemGfxDevice, array);
        array = static_cast<Element*>(NIMBO_MALLOC_ALIGNED(kMemGfxDevice, bytes, 32));
        capacity = array != nullptr ? bytes : 0;
    };
    grow(m_Vertices, m_VertexCapacity, vertexBytes);
    grow(m_Indices, m_IndexCapacity, indexBytes);
    // A part of zero size is reported as null even if an array is left from before. ReleaseChunk()
    // takes a null indexData as a chunk without indices.
    chunk.vertexData = vertexBytes != 0 ? m_Vertices : nullptr;
    chunk.indexData = indexBytes != 0 ? m_Indices : nullptr;
    // No handle (the chunk is never reused), but a number of its own, which the release and the
    // draws carry to the worker: several chunks released in one frame are each drawn from their
    // own data.
    chunk.id = -1;
    // Counts 1, 2, 3 up to 0x7FFFFFFF and then starts at 1 again, since 0x7FFFFFFF modulo itself
    // is 0. The number is thus never 0, nor negative when read as a signed value.
    m_ChunkSerial = (m_ChunkSerial % 0x7FFFFFFFu) + 1;
    chunk.frame = m_ChunkSerial;
    // Fails only if a part that was asked for has no memory; asking for no indices, or for no
    // vertices, is no failure.
    return (vertexBytes == 0 || chunk.vertexData != nullptr) &&
           (indexBytes == 0 || chunk.indexData != nullptr);
}

void ClientDynamicGeometryBuffer::ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten,
                                               uint32_t indicesWritten)
{
    if (!m_Client.IsSerializing())
    {
        if (DynamicGeometryBuffer* real = ExecutingBuffer())
            real->ReleaseChunk(chunk, verticesWritten, indicesWritten);
        return;
    }
    // Whether the chunk has indices follows from the chunk and not from the count, so an indexed
    // chunk with 0 indices written is told apart from one that never had any.
    const bool hasIndices = chunk.indexData != nullptr;
    // Never more than the arrays hold.
    verticesWritten =
        uint32_t(std::min<size_t>(verticesWritten, m_Stride != 0 ? m_VertexCapacity / m_Stride : 0));
    // An index takes two bytes, so a capacity of 300 bytes allows at most 150 of them. Vertices
    // are limited likewise by capacity and stride: 2400 bytes at 24 each allow 100.
    indicesWritten = uint32_t(std::min<size_t>(indicesWritten, m_IndexCapacity / sizeof(uint16_t)));
    // A chunk with nothing to draw is not sent at all: no vertices, or an indexed chunk without
    // indices.
    if (verticesWritten != 0 && (!hasIndices || indicesWritten != 0))
    {
        GfxCommandWriter& writer = m_Client.GetWriter();
        m_Client.BeginCommand(GfxCommands::kReleaseDynamicChunk);
        // An index count of 0 tells the reader that no second payload follows. The arrays are
        // freed at the end, so the addresses inside the written chunk mean nothing to the worker;
        // it goes by the chunk's number and the payloads.
        writer.Write<uint32_t>(m_Stride);
        writer.Write<uint32_t>(verticesWritten);
        writer.Write<int32_t>(m_Topology);
        writer.Write<uint32_t>(hasIndices ? indicesWritten : 0u);
        writer.Write(chunk);
        writer.WriteBlockPayload(m_Vertices, size_t(verticesWritten) * m_Stride);
        if (hasIndices)
            writer.WriteBlockPayload(m_Indices, size_t(indicesWritten) * sizeof(uint16_t));
        m_Client.EndCommand(GfxCommands::kReleaseDynamicChunk);
    }
    // Kept after the limits are applied, for a DrawChunk() that names no ranges. An empty release
    // leaves 0 here and thereby stops that draw.
    m_LastVertices = verticesWritten;
    m_LastIndices = hasIndices ? indicesWritten : 0;
    FreeArrays();
}

void ClientDynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunk& chunk, uint32_t channels,
                                            uint32_t presentChannels, VertexDeclaration* declaration,
                                            const DrawBuffersRange* ranges, int rangeCount)
{
    if (!m_Client.IsSerializing())
    {
        if (DynamicGeometryBuffer* real = ExecutingBuffer())
            real->DrawChunk(chunk, channels, presentChannels, declaration, ranges, rangeCount);
        return;
    }
    m_Client.BeforeDrawCall();
    // Stands in when the caller gives no ranges: one range over what the last release wrote, with
    // the topology given to GetChunk().
    DrawBuffersRange whole;
    if (ranges == nullptr || rangeCount <= 0)
    {
        whole.topology = m_Topology;
        whole.indexCount = m_LastIndices;
        whole.vertexCount = m_LastVertices;
        ranges = &whole;
        rangeCount = 1;
    }
    if (ranges[0].vertexCount == 0)
        return;
    GfxCommandWriter& writer = m_Client.GetWriter();
    m_Client.BeginCommand(GfxCommands::kDrawDynamicChunk);
    writer.Write<uint32_t>(channels);
    writer.Write<uint32_t>(presentChannels);
    writer.Write<const void*>(declaration);
    writer.Write(chunk);
    // The count goes first, so the reader knows how many ranges lie behind it.
    writer.Write<int32_t>(rangeCount);
    writer.WriteInline(ranges, size_t(rangeCount) * sizeof(DrawBuffersRange));
    m_Client.EndCommand(GfxCommands::kDrawDynamicChunk);
}

void ClientDynamicGeometryBuffer::NewFrame(int frame)
{
    // Nothing to do while serializing, because the client's arrays do not outlast a release.
    if (!m_Client.IsSerializing())
        if (DynamicGeometryBuffer* real = ExecutingBuffer())
            real->NewFrame(frame);
}

void GfxDeviceClient::WakeWorker()
{
    if (m_LiveStream != nullptr)
        m_LiveStream->WakeReader();
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // Marked when the call is made, whatever happens later to the command. Clearing either depth
    // or stencil marks the whole depth surface, since the two share one content state.
    if (m_TrackSurfaceContents)
    {
        if ((clearFlags & kGfxClearColor) != 0)
            MarkActiveColorSurfaces(kSurfaceContentCleared);
        if ((clearFlags & (kGfxClearDepth | kGfxClearStencil)) != 0)
            MarkDepthSurface(kSurfaceContentCleared);
    }
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpClear), clearFlags, color, depth, stencil);
    else if (m_RealDevice != nullptr)
        m_RealDevice->Clear(clearFlags, color, depth, stencil);
}

// ---- State objects

namespace
{
// Uses the raw bytes of a description as the map key, with the unused tail filled with zeros.
// Padding inside the description counts too, so two descriptions share an object only if their
// padding is the same as well.
template <typename Desc>
std::array<uint8_t, 64> StateKeyOf(const Desc& desc)
{
    static_assert(sizeof(Desc) <= 64, "state descriptions fit the key");
    std::array<uint8_t, 64> key{};
    std::memcpy(key.data(), &desc, sizeof(Desc));
    return key;
}
} // namespace

// Finds or makes the client's object for a description, so asking twice for the same one returns
// the same pointer and sends no second command. The returned object belongs to the map, and
// callers must not delete it.
template <typename Map, typename Desc>
const ClientStateObject* GfxDeviceClient::CreateState(Map& map, const Desc& desc, uint32_t id,
                                                      const void* (*createReal)(GfxDevice&, const Desc&))
{
    const std::array<uint8_t, 64> key = StateKeyOf(desc);
    auto found = map.find(key);
    if (found != map.end())
        return found->second;
    auto* state = NIMBO_NEW(ClientStateObject, kMemGfxDevice);
    // The command below carries the object's address and nothing else, so the description has to
    // be inside the object before the command is written.
    state->description = key;
    // Entries stay until the client is destroyed, which keeps the address good for commands and
    // display lists that name it later.
    map.emplace(key, state);
    if (m_Serializing)
    {
        BeginCommand(id);
        m_Writer.Write<const void*>(state);
        EndCommand(id);
    }
    else if (m_RealDevice != nullptr)
        state->realState = createReal(*m_RealDevice, desc);
    return state;
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const BlendStateDesc& desc)
{
    // The result is a client object under the type name of a device state, and becomes a real one
    // only through RealState(). The plus sign turns the lambda into a plain function pointer;
    // without it the compiler could not match it to the template's parameter.
    return reinterpret_cast<DeviceBlendState*>(const_cast<ClientStateObject*>(CreateState(
        m_BlendStates, desc, GfxCommands::Of(kGfxDeviceOpCreateBlendState),
        +[](GfxDevice& d, const BlendStateDesc& s) -> const void* { return d.CreateBlendState(s); })));
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const DepthStateDesc& desc)
{
    return reinterpret_cast<DeviceDepthState*>(const_cast<ClientStateObject*>(CreateState(
        m_DepthStates, desc, GfxCommands::Of(kGfxDeviceOpCreateDepthState),
        +[](GfxDevice& d, const DepthStateDesc& s) -> const void* { return d.CreateDepthState(s); })));
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const StencilStateDesc& desc)
{
    return reinterpret_cast<DeviceStencilState*>(const_cast<ClientStateObject*>(CreateState(
        m_StencilStates, desc, GfxCommands::Of(kGfxDeviceOpCreateStencilState),
        +[](GfxDevice& d, const StencilStateDesc& s) -> const void* { return d.CreateStencilState(s); })));
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const RasterStateDesc& desc)
{
    return reinterpret_cast<DeviceRasterState*>(const_cast<ClientStateObject*>(CreateState(
        m_RasterStates, desc, GfxCommands::Of(kGfxDeviceOpCreateRasterState),
        +[](GfxDevice& d, const RasterStateDesc& s) -> const void* { return d.CreateRasterState(s); })));
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    // The command names the client object and not its realState, which the worker may not have
    // filled in yet. The creating command lies earlier in the same stream, so it is ready when the
    // worker gets here. The three setters below follow the same rule.
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpSetBlendState), static_cast<const void*>(state));
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetBlendState(static_cast<const DeviceBlendState*>(RealState(state)));
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpSetRasterState), static_cast<const void*>(state));
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetRasterState(static_cast<const DeviceRasterState*>(RealState(state)));
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpSetDepthState), static_cast<const void*>(state));
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetDepthState(static_cast<const DeviceDepthState*>(RealState(state)));
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpSetStencilState), static_cast<const void*>(state), stencilRef);
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetStencilState(static_cast<const DeviceStencilState*>(RealState(state)), stencilRef);
}

// ---- Per-draw data, textures and programs

void GfxDeviceClient::SetExtraPerDrawData(const void* record)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetExtraPerDrawData(record);
        return;
    }
    // A fixed 32 bytes travel whatever is passed, so the reader needs no length. Null sends zeros,
    // and any other pointer must have 32 readable bytes behind it.
    uint8_t bytes[32] = {};
    if (record != nullptr)
        std::memcpy(bytes, record, sizeof(bytes));
    BeginCommand(GfxCommands::Of(kGfxDeviceOpSetExtraPerDrawData));
    m_Writer.WriteInline(bytes, sizeof(bytes));
    EndCommand(GfxCommands::Of(kGfxDeviceOpSetExtraPerDrawData));
}

void GfxDeviceClient::SetTextures(ShaderType stage, int count, const GfxTextureParam* bindings)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetTextures(stage, count, bindings);
        return;
    }
    // A null array or a negative count is recorded as 0 bindings, so the count written always
    // matches the bytes that follow it.
    const int n = bindings != nullptr ? std::max(count, 0) : 0;
    PrepareCommand(GfxCommands::Of(kGfxDeviceOpSetTextures));
    m_Writer.WriteValues(GfxCommands::Of(kGfxDeviceOpSetTextures), int32_t(stage), int32_t(n));
    m_Writer.WriteInline(bindings, size_t(n) * sizeof(GfxTextureParam));
    EndCommand(GfxCommands::Of(kGfxDeviceOpSetTextures));
}

void GfxDeviceClient::ApplyShaderPrograms(const ShaderPropertySheet& properties)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ApplyShaderPrograms(properties);
        return;
    }
    // The sheet's flat form goes straight into the stream; the reader rebuilds a view of it.
    const size_t size = properties.GetSerializedSize();
    PrepareCommand(GfxCommands::Of(kGfxDeviceOpApplyShaderPrograms));
    // The exact size is written, while the room taken is rounded up to whole slots. The reader has
    // to apply the same rounding to find the next command.
    m_Writer.WriteValues(GfxCommands::Of(kGfxDeviceOpApplyShaderPrograms), static_cast<uint32_t>(size));
    auto* destination = static_cast<uint8_t*>(
        m_CurrentContext->stream->WriteBytes(static_cast<uint32_t>(GfxCommandSlotSize(size))));
    if (destination != nullptr)
    {
        properties.SerializeTo(destination);
        // Clears the rounding gap, so the stream holds no leftover bytes from earlier commands.
        std::memset(destination + size, 0, GfxCommandSlotSize(size) - size);
    }
    EndCommand(GfxCommands::Of(kGfxDeviceOpApplyShaderPrograms));
}

void GfxDeviceClient::SetShaderPrograms(ShaderPropertySheet* sharedProperties)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetShaderPrograms(sharedProperties);
        return;
    }
    // The stream holds one reference per run of the same sheet until the reader has ended the
    // run; a captured list one per command, for as long as the list lives.
    if (m_IsRecording)
    {
        // A null sheet is recorded as null and needs no reference.
        if (sharedProperties != nullptr)
        {
            sharedProperties->AddRef();
            m_CurrentContext->heldSheets.push_back(sharedProperties);
        }
    }
    else if (sharedProperties != m_RunSheet)
    {
        // For the calls A, A, A, B the live stream takes two references, one for the run of A and
        // one for B. A capture of the same calls takes four, because a list can be played again
        // and has no reader that ends runs for good.
        if (sharedProperties != nullptr)
            sharedProperties->AddRef();
        m_RunSheet = sharedProperties;
    }
    Record(GfxCommands::Of(kGfxDeviceOpSetShaderPrograms), static_cast<const void*>(sharedProperties));
}

void GfxDeviceClient::SetShadersMainThread(const void* word0, const void* word1, const void* word2)
{
    // word0: the stages' programs and parameters (ClientShaderStagePrograms); word1: the property
    // sheet the values come from; word2: the sheets' further fixed sources (may be null).
    const auto* stages = static_cast<const ClientShaderStagePrograms*>(word0);
    const auto* sheet = static_cast<const ShaderPropertySheet*>(word1);
    ClientRecordingContext& context = *m_CurrentContext;
    // Each call states the full set of stages, so the old ones are cleared first. With null
    // stages, none is active afterwards.
    for (bool& active : context.stageActive)
        active = false;
    if (stages != nullptr)
    {
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            const GpuProgram* program = stages->programs[stage];
            if (program == nullptr)
                continue;
            if (program->GetStage() == stage)
                context.stageActive[stage] = true;
            // A program that reports stage 6 makes stages 1 and 2 active, whichever slot it was
            // passed in. This comes on top of the test above, which needs the program's own stage
            // to equal its slot.
            if (program->GetStage() == 6)
                context.stageActive[1] = context.stageActive[2] = true;
        }
    }
    // Set even when no stage became active, so that playing a captured list also switches off the
    // stages it left out.
    context.stagesChanged = true;
    if (!m_Serializing)
    {
        if (m_RealDevice == nullptr)
            return;
        // A device that is not threadable accepts the three words as they are and works out the
        // values itself.
        if (!m_RealDevice->IsThreadable())
        {
            m_RealDevice->SetShadersMainThread(word0, word1, word2);
            return;
        }
        // A real device refuses the main-thread form: it takes the values written here, as the
        // worker hands them over in threaded mode.
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParams* params[kShaderTypeCount] = {};
        const uint8_t* values[kShaderTypeCount] = {};
        size_t offsets[kShaderTypeCount] = {};
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        const auto* extra = static_cast<const ShaderPropertySheet*>(word2);
        for (int stage = 0; stage < kShaderTypeCount && stages != nullptr; ++stage)
        {
            programs[stage] = stages->programs[stage];
            if (programs[stage] == nullptr)
                continue;
            params[stage] = stages->params[stage];
            // The start is noted as an offset because appending may move the buffer. If stage 0
            // adds 64 bytes, stage 1 starts at offset 64, wherever the buffer ends up.
            offsets[stage] = buffer.size();
            if (params[stage] != nullptr && sheet != nullptr)
                params[stage]->AppendParameterBuffer(*sheet, extra, buffer);
        }
        // Pointers only once the buffer stopped growing.
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            if (params[stage] != nullptr && sheet != nullptr)
                values[stage] = buffer.data() + offsets[stage];
        // The values point into a temporary buffer that ends with this method, so the device has
        // to take what it needs during the call. A stage without parameters or without a sheet
        // gets null.
        m_RealDevice->SetShadersThreadable(programs, params, values);
        return;
    }
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpSetShadersMainThread);
    // The layout is: the programs of the stages, then their parameters, then a size and the bytes
    // for each stage that has a program. The reader learns from the program pointers which stages
    // have a block, so a null program must not get one.
    BeginCommand(id);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        m_Writer.Write<const void*>(stages != nullptr ? stages->programs[stage] : nullptr);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        m_Writer.Write<const void*>(stages != nullptr ? stages->params[stage] : nullptr);
    if (stages != nullptr)
    {
        dynamic_array<uint8_t> values(kMemTempAlloc);
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            if (stages->programs[stage] == nullptr)
                continue;
            // Empties the scratch buffer, so that each block holds the values of its own stage and
            // nothing of the one before.
            values.resize_uninitialized(0);
            if (m_IsRecording && stages->params[stage] != nullptr)
            {
                // A capture leaves the per-draw values to each playback: the patches name where
                // they lie in the captured bytes. A material's own values are fixed for the
                // recording (changing one drops it) and are written now; the global sheet beside
                // it is the per-draw source, given again to each playback. Without a material the
                // one sheet given is the global sheet.
                GpuProgramPatchList stagePatches;
                bool missingRandomWrite = false;
                const auto* global = static_cast<const ShaderPropertySheet*>(word2);
                const ShaderPropertySheet* sheets[] = {sheet, global};
                // The last argument of the call below names the sheet whose values change per
                // draw. With a global sheet there are two and it is index 1; without one, the
                // single sheet at index 0 takes that role.
                const int sheetCount = global != nullptr ? 2 : 1;
                if (!stages->params[stage]->WriteParameterBufferWithPatches(sheets, sheetCount, values, stagePatches,
                                                                             missingRandomWrite, sheetCount - 1))
                    MarkCaptureFailed();
                m_Writer.Write<uint32_t>(static_cast<uint32_t>(values.size()));
                // Taken after the size word and before the values, so it is the place in the
                // captured bytes where this stage's values begin.
                const uint32_t valuesAt = m_CurrentContext->stream->GetWriterPosition();
                m_Writer.WriteInline(values.data(), values.size());
                GpuProgramPatchList& patches = m_CurrentContext->patches;
                for (int kind = 0; kind < kPatchKindCount; ++kind)
                    for (GpuProgramParamPatch patch : stagePatches.patches[kind])
                    {
                        // Turns a position within the stage's values into one within the whole
                        // capture. If the values start at 200, a patch at 16 becomes 216. Without
                        // this, the patches of different stages would fall on the same bytes near
                        // the start of the list.
                        patch.offset += valuesAt;
                        patches.patches[kind].push_back(patch);
                    }
                // Totals add up over the stages, as the list serves them all with one set of
                // values for each kind.
                for (int kind = 0; kind < 3; ++kind)
                    patches.elementTotals[kind] += stagePatches.elementTotals[kind];
                continue;
            }
            // A value the material lacks comes from the global sheet beside it, as on the real
            // device: without it a global texture would never be bound on the worker.
            const auto* global = static_cast<const ShaderPropertySheet*>(word2);
            if (stages->params[stage] != nullptr && sheet != nullptr)
                stages->params[stage]->AppendParameterBuffer(*sheet, global, values);
            // Also written when there were no values, with a size of 0, because the reader expects
            // a block for each stage that has a program.
            m_Writer.Write<uint32_t>(static_cast<uint32_t>(values.size()));
            m_Writer.WriteInline(values.data(), values.size());
        }
    }
    EndCommand(id);
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const GpuProgramSource& source,
                                              CreateGpuProgramOutput& output)
{
    // On the thread that runs the real device the request is skipped and the program is made
    // directly. Waiting there for the executing thread would mean waiting for itself.
    if (m_Threaded && m_ProgramRequests != nullptr && !IsOnExecutingGfxThread())
    {
        // Programs are built by the thread that owns the real device; the request carries a copy
        // of the source, so the caller's bytes may go at once.
        auto* request = NIMBO_NEW(GpuProgramRequest, kMemGfxDevice);
        request->programType = programType;
        if (source.data != nullptr && source.size != 0)
        {
            request->source.resize_uninitialized(source.size);
            std::memcpy(request->source.data(), source.data, source.size);
        }
        request->sourceRecord = source;
        // Must follow the assignment of the whole record, which copied the caller's pointer; now
        // it points at the request's own bytes.
        request->sourceRecord.data = request->source.data();
        // The output stays the caller's object and is filled in place. That works because the call
        // does not return before the request is done.
        request->output = &output;
        auto* node =
            static_cast<LockFreeQueueNode*>(NIMBO_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16));
        node->next = nullptr;
        node->data[0] = request;
        node->data[1] = nullptr;
        node->data[2] = nullptr;
        // Queued before the command is published, so the request is already there when the worker
        // reads the command and looks for it.
        m_ProgramRequests->Enqueue(node);
        // Into the live stream even during a capture: the program is needed now.
        m_Writer.SetStream(m_LiveStream, false);
        m_Writer.WriteCommand(GfxCommands::Of(kGfxDeviceOpCreateGpuProgram));
        m_Writer.Publish();
        // Waits on the request's own signal and not on the stream's completion signal, so it
        // cannot take an answer meant for another command. The request is read and deleted only
        // afterwards.
        request->done.WaitForSignal();
        GpuProgram* program = request->result;
        NIMBO_DELETE(request, kMemGfxDevice);
        return program;
    }
    if (m_RealDevice == nullptr)
        return GfxDevice::CreateGpuProgram(programType, source, output);
    return m_RealDevice->CreateGpuProgram(programType, source, output);
}

GpuProgramRequest* GfxDeviceClient::PopProgramRequest()
{
    // Called by whoever builds the programs. The queue's node is freed here, but the request is
    // not: CreateGpuProgram() still waits on it, reads the result and deletes it. Null means that
    // no request is waiting.
    if (m_ProgramRequests == nullptr)
        return nullptr;
    LockFreeQueueNode* node = m_ProgramRequests->Dequeue();
    if (node == nullptr)
        return nullptr;
    auto* request = static_cast<GpuProgramRequest*>(node->data[0]);
    NIMBO_FREE(kMemThread, node);
    return request;
}

void GfxDeviceClient::DestroyGpuProgramData(GpuProgramData* holder)
{
    // Queued behind every command that may still read the holder's programs and parameters; the
    // worker destroys it when it gets there.
    MarkCaptureFailed();
    // A capture that destroys an object cannot become a list, because each further playback would
    // destroy it again.
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpDestroyGpuProgramData), static_cast<const void*>(holder));
    else if (m_RealDevice != nullptr)
        m_RealDevice->DestroyGpuProgramData(holder);
    else
        GfxDevice::DestroyGpuProgramData(holder);
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    MarkCaptureFailed();
    // Asks which thread this is and not whether the client is serializing. The executing thread
    // destroys the program at once; other threads queue it behind the commands that may still use
    // it.
    if (m_Threaded && !IsOnExecutingGfxThread())
    {
        BeginCommand(GfxCommands::Of(kGfxDeviceOpDestroyGpuProgram));
        m_Writer.Write<const void*>(program);
        EndCommand(GfxCommands::Of(kGfxDeviceOpDestroyGpuProgram));
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->DestroyGpuProgram(program);
    else
        GfxDevice::DestroyGpuProgram(program);
}

// ---- Buffers

GfxBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    auto* proxy = NIMBO_NEW(ClientBufferProxy, kMemGfxDevice);
    proxy->m_Kind = kGfxBufferKindIndex;
    // Puts the proxy into the client's lists of buffers, where MarkBuffersDataLost() finds it
    // after the device was lost.
    LinkBuffer(proxy);
    // The caller gets the proxy at once in either case. While serializing, its realBuffer is
    // filled in by the worker, so nothing on this thread may count on it.
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpCreateIndexBuffer), static_cast<const void*>(proxy));
    else if (m_RealDevice != nullptr)
        proxy->realBuffer = m_RealDevice->CreateIndexBuffer();
    return proxy;
}

GfxBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    auto* proxy = NIMBO_NEW(ClientBufferProxy, kMemGfxDevice);
    proxy->m_Kind = kGfxBufferKindVertex;
    LinkBuffer(proxy);
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpCreateVertexBuffer), static_cast<const void*>(proxy));
    else if (m_RealDevice != nullptr)
        proxy->realBuffer = m_RealDevice->CreateVertexBuffer();
    return proxy;
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, int usageMode, int word2, size_t size, const void* data,
                                   uint32_t flags)
{
    if (buffer == nullptr)
        return;
    auto* proxy = static_cast<ClientBufferProxy*>(buffer);
    // These fields are the client's record of the buffer for later calls: MarkBuffersDataLost()
    // chooses by usageMode, and BeginBufferWrite() takes descSize when asked for the whole buffer.
    // They are set on this thread, ahead of the real buffer.
    proxy->usageMode = usageMode;
    proxy->descWord = word2;
    proxy->descSize = size;
    proxy->m_Usage = usageMode;
    proxy->m_Size = size;
    // New contents make up for data lost with the device, so the mark goes.
    proxy->dataLost = false;
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UpdateBuffer(proxy->realBuffer, usageMode, word2, size, data, flags);
        return;
    }
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpUpdateBuffer);
    BeginCommand(id);
    m_Writer.Write<const void*>(proxy);
    m_Writer.Write<int32_t>(usageMode);
    m_Writer.Write<int32_t>(word2);
    m_Writer.Write<uint64_t>(size);
    m_Writer.Write<uint32_t>(flags);
    // Says whether a payload follows. Without data the command carries the size and usage alone.
    m_Writer.Write<uint32_t>(data != nullptr ? 1u : 0u);
    // Bit 0 of the flags allows the address to travel in place of a copy. The caller then has to
    // leave the bytes untouched until the worker has read them.
    if (data != nullptr)
        WriteBufferData(data, size, (flags & 1u) != 0);
    EndCommand(id);
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    auto* proxy = static_cast<ClientBufferProxy*>(buffer);
    if (!m_Serializing)
        return m_RealDevice != nullptr ? m_RealDevice->BeginBufferWrite(proxy->realBuffer, offset, size)
                                       : nullptr;
    // Offset 0 and size 0 together mean the whole buffer, with the size from the last
    // UpdateBuffer().
    if (offset == 0 && size == 0)
        size = proxy->descSize;
    // A write that was begun and never ended is dropped here, since a proxy holds one staged write
    // at a time.
    if (proxy->stagingData != nullptr)
        NIMBO_FREE(kMemGfxDevice, proxy->stagingData);
    // At least one byte is asked for, so that an empty write still gets a pointer and null keeps
    // meaning failure.
    proxy->stagingData =
        static_cast<uint8_t*>(NIMBO_MALLOC_ALIGNED(kMemGfxDevice, std::max<size_t>(size, 1), 32));
    // Remembered for EndBufferWrite(), which is told only how many bytes were written.
    proxy->stagingOffset = offset;
    proxy->stagingSize = size;
    return proxy->stagingData;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    auto* proxy = static_cast<ClientBufferProxy*>(buffer);
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->EndBufferWrite(proxy->realBuffer, bytesWritten);
        return;
    }
    if (proxy->stagingData == nullptr)
        return;
    // With nothing written, no command is sent, but the staging memory is still released below.
    if (bytesWritten != 0)
    {
        // Never more than was staged: the rest of the block is not the caller's data.
        const size_t written = std::min(bytesWritten, proxy->stagingSize);
        const uint32_t id = GfxCommands::Of(kGfxDeviceOpEndBufferWrite);
        BeginCommand(id);
        m_Writer.Write<const void*>(proxy);
        m_Writer.Write<uint64_t>(proxy->stagingOffset);
        m_Writer.Write<uint64_t>(written);
        // Passed as a copy and not by address, because the staging memory is freed a few lines
        // further on, possibly before the worker gets to the command.
        WriteBufferData(proxy->stagingData, written, false);
        EndCommand(id);
    }
    NIMBO_FREE(kMemGfxDevice, proxy->stagingData);
    proxy->stagingData = nullptr;
    proxy->stagingOffset = 0;
    proxy->stagingSize = 0;
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    auto* proxy = static_cast<ClientBufferProxy*>(buffer);
    // Done here and not by the worker: the lists belong to this thread, and MarkBuffersDataLost()
    // must not walk over a proxy the worker is deleting.
    proxy->Unlink();
    if (proxy->stagingData != nullptr)
    {
        NIMBO_FREE(kMemGfxDevice, proxy->stagingData);
        proxy->stagingData = nullptr;
    }
    if (m_Serializing)
    {
        // The reader deletes the real buffer and then the proxy.
        Record(GfxCommands::Of(kGfxDeviceOpDeleteBuffer), static_cast<const void*>(proxy));
        return;
    }
    if (m_RealDevice != nullptr && proxy->realBuffer != nullptr)
        m_RealDevice->DeleteBuffer(proxy->realBuffer);
    NIMBO_DELETE(proxy, kMemGfxDevice);
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount,
                                  VertexDeclaration* declaration, uint32_t channelMask)
{
    // Comes before either path, so the targets are marked as drawn to for recorded and direct
    // draws alike.
    BeforeDrawCall();
    const int n = streams != nullptr ? std::max(streamCount, 0) : 0;
    const int m = ranges != nullptr ? std::max(rangeCount, 0) : 0;
    // Unlike most recorded operations this one ignores a capture on an unthreaded client: there
    // the draw runs at once and does not enter the list.
    if (RecordsNow(kServeThreaded))
    {
        const uint32_t id = GfxCommands::Of(kGfxDeviceOpDrawBuffers);
        PrepareCommand(id);
        m_Writer.WriteValues(id, static_cast<const void*>(indexBuffer), int32_t(n), int32_t(m),
                             static_cast<const void*>(declaration), uint32_t(channelMask));
        // Just the buffer and the stride of each stream travel, in the order given. The number of
        // streams and of ranges was written before them.
        for (int i = 0; i < n; ++i)
            m_Writer.WriteValues(static_cast<const void*>(streams[i].buffer), uint32_t(streams[i].stride));
        m_Writer.WriteInline(ranges, size_t(m) * sizeof(DrawBuffersRange));
        EndCommand(id);
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // Draws run often and mostly have few streams, so up to kGfxFewDrawStreams of them are
    // translated on the stack. Larger draws use a temporary array, which must live until the
    // device has drawn.
    VertexStreamSource fewStreams[kGfxFewDrawStreams];
    dynamic_array<VertexStreamSource> manyStreams(kMemTempAlloc);
    VertexStreamSource* real = fewStreams;
    if (n > kGfxFewDrawStreams)
    {
        manyStreams.resize_initialized(size_t(n));
        real = manyStreams.data();
    }
    for (int i = 0; i < n; ++i)
    {
        real[i].buffer = RealBuffer(streams[i].buffer);
        real[i].stride = streams[i].stride;
    }
    VertexDeclaration* realDeclaration = nullptr;
    // The client's declaration is only a layout, so the real one is looked up from it. Passing the
    // client's pointer on would have the device read a foreign type.
    if (declaration != nullptr)
        realDeclaration = m_RealDevice->GetVertexDeclaration(
            reinterpret_cast<ClientVertexDeclaration*>(declaration)->layout);
    m_RealDevice->DrawBuffers(RealBuffer(indexBuffer), real, n, ranges, m, realDeclaration, channelMask);
}

// ---- Geometry jobs, dynamic batches and skinning (recorded only while threaded)

void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunc jobFunction, const GeometryJobRecord* records,
                                           int count)
{
    if (RecordsNow(kServeThreaded))
    {
        const int n = records != nullptr ? std::max(count, 0) : 0;
        const uint32_t id = GfxCommands::Of(kGfxDeviceOpScheduleGeometryJobs);
        BeginCommand(id);
        m_Writer.Write(jobFunction);
        m_Writer.Write<int32_t>(n);
        // The records are copied into the stream, so the caller may reuse its array. Addresses
        // inside them are copied as they are, and what they point to has to last until the jobs
        // have run.
        m_Writer.WriteInline(records, size_t(n) * sizeof(GeometryJobRecord));
        EndCommand(id);
        return;
    }
    // The records name client proxies: the real device's table maps the buffers inside them.
    if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobSlots().ScheduleGeometryJobs(*m_RealDevice, jobFunction, records, count,
                                                                 true);
}

void GfxDeviceClient::ScheduleDynamicGeometryJobs(DynamicGeometryJobFunc jobFunction,
                                                  DynamicGeometryJobCompletion completion,
                                                  DynamicGeometryJobHeader* header, int entryCount,
                                                  GfxPrimitiveType topology, DynamicGeometryChunk& chunk)
{
    if (RecordsNow(kServeThreaded))
    {
        // The jobs write into this client's chunk arrays, so the caller gets a chunk it can draw;
        // the wait on the header's fence sends what they wrote to the worker as the chunk that
        // the next draw of a dynamic chunk draws.
        GetGeometryJobSlots().ScheduleDynamicGeometryJobs(GetDynamicGeometryBuffer(), jobFunction, completion,
                                                          header, entryCount, topology, chunk);
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->ScheduleDynamicGeometryJobs(jobFunction, completion, header, entryCount, topology,
                                                  chunk);
}

void GfxDeviceClient::WaitOnGeometryJobFence(uint32_t fence)
{
    if (!m_GeometryJobFencePool.IsValid(fence))
        return; // not pending: nothing to wait for, nothing recorded
    // The client's own table is asked first, since the fence may belong to a job that writes into
    // this client's chunk arrays. The worker knows nothing of such a job, so a recorded wait would
    // not cover it.
    if (GetGeometryJobSlots().HoldsJob(fence))
    {
        // A dynamic geometry job of this client: its chunk is sent only while recording.
        GetGeometryJobSlots().WaitOnFence(*this, IsSerializing() ? GetDynamicGeometryBuffer() : nullptr,
                                          m_GeometryJobFencePool, fence);
        return;
    }
    if (RecordsNow(kServeThreaded))
    {
        // The fence is free on this side at once, although the worker has not waited yet. Command
        // order keeps this straight: a later job that gets the same number is recorded behind this
        // wait.
        m_GeometryJobFencePool.Free(fence);
        // Only the low 24 bits travel, so fence 0x05000012 is recorded as 0x000012.
        Record(GfxCommands::Of(kGfxDeviceOpWaitOnGeometryJobFence), fence & 0x00FFFFFFu);
        return;
    }
    // The fences are this client's; the jobs run in the real device's table.
    if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobSlots().WaitOnFence(
            *m_RealDevice, m_RealDevice->GetDynamicGeometryBuffer(), m_GeometryJobFencePool, fence);
    else
        m_GeometryJobFencePool.Free(fence);
}

void GfxDeviceClient::WaitOnAllGeometryJobs()
{
    // Jobs of the client's own table finish before the command below is written, because what they
    // wrote has to reach the stream ahead of anything that draws it.
    if (GetGeometryJobSlots().GetSlotCount() != 0)
        GetGeometryJobSlots().WaitOnAll(*this, IsSerializing() ? GetDynamicGeometryBuffer() : nullptr,
                                        m_GeometryJobFencePool);
    if (RecordsNow(kServeThreaded))
    {
        // The fences are released when the wait is recorded, not when it is done, just as for a
        // single fence.
        m_GeometryJobFencePool.FreeAll();
        Record(GfxCommands::Of(kGfxDeviceOpWaitOnAllGeometryJobs));
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobSlots().WaitOnAll(*m_RealDevice, m_RealDevice->GetDynamicGeometryBuffer(),
                                                      m_GeometryJobFencePool);
    else
        m_GeometryJobFencePool.FreeAll();
}

bool GfxDeviceClient::BeginDynamicBatch(uint32_t* channelMask, uint32_t channelFlags, uint32_t stride,
                                        VertexDeclaration* declaration, int vertexCount, int indexCount,
                                        GfxPrimitiveType topology)
{
    if (RecordsNow(kServeThreaded))
    {
        // The mask goes by value, with null sent as 0, so this form writes nothing back into the
        // caller's mask. It also reports success before the worker has tried, while the direct
        // call returns the device's own answer.
        Record(GfxCommands::Of(kGfxDeviceOpBeginDynamicBatch), channelMask != nullptr ? *channelMask : 0u,
               channelFlags, stride, static_cast<const void*>(declaration), vertexCount, indexCount,
               topology);
        return true;
    }
    return m_RealDevice != nullptr &&
           m_RealDevice->BeginDynamicBatch(channelMask, channelFlags, stride, declaration, vertexCount,
                                           indexCount, topology);
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertexData, int firstVertex,
                                       int vertexCount, const uint16_t* indices, int indexCount,
                                       uint32_t transformFlags)
{
    if (RecordsNow(kServeThreaded))
    {
        // The mesh data stays alive until the shared-data release commands that follow the batch.
        Record(GfxCommands::Of(kGfxDeviceOpDynamicBatchMesh), matrix, vertexData, firstVertex, vertexCount,
               static_cast<const void*>(indices), indexCount, transformFlags);
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->DynamicBatchMesh(matrix, vertexData, firstVertex, vertexCount, indices, indexCount,
                                       transformFlags);
}

GPUSkinningInfo* GfxDeviceClient::RealSkinningInfo(GPUSkinningInfo* info)
{
    // Null passes through as null. A proxy whose real object has not been made yet also gives
    // null.
    return info != nullptr ? static_cast<ClientGpuSkinningInfo*>(info)->realInfo : nullptr;
}

GPUSkinningInfo* GfxDeviceClient::CreateGpuSkinningInfo()
{
    if (RecordsNow(kServeThreaded))
    {
        // Handed out at once; the worker creates the real object into it.
        GPUSkinningInfo* proxy = NIMBO_NEW(ClientGpuSkinningInfo, kMemGfxDevice);
        Record(GfxCommands::Of(kGfxDeviceOpCreateGpuSkinningInfo), static_cast<const void*>(proxy));
        return proxy;
    }
    // The direct form makes the real object first, so a device that cannot skin is reported as
    // null. The recorded form cannot know this yet and always returns a proxy.
    GPUSkinningInfo* real = m_RealDevice != nullptr ? m_RealDevice->CreateGpuSkinningInfo() : nullptr;
    if (real == nullptr)
        return nullptr; // the device cannot skin
    auto* proxy = NIMBO_NEW(ClientGpuSkinningInfo, kMemGfxDevice);
    proxy->realInfo = real;
    return proxy;
}

void GfxDeviceClient::DeleteGpuSkinningInfo(GPUSkinningInfo* info)
{
    if (info == nullptr)
        return;
    if (RecordsNow(kServeThreaded))
    {
        // The worker deletes the real object and then the proxy.
        Record(GfxCommands::Of(kGfxDeviceOpDeleteGpuSkinningInfo), static_cast<const void*>(info));
        return;
    }
    auto* proxy = static_cast<ClientGpuSkinningInfo*>(info);
    if (m_RealDevice != nullptr && proxy->realInfo != nullptr)
        m_RealDevice->DeleteGpuSkinningInfo(proxy->realInfo);
    // The proxy goes after the real object, whose address it holds.
    NIMBO_DELETE(proxy, kMemGfxDevice);
}

void GfxDeviceClient::UpdateGpuSkinningPoses(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int count)
{
    if (RecordsNow(kServeThreaded))
    {
        const uint32_t id = GfxCommands::Of(kGfxDeviceOpUpdateGpuSkinningPoses);
        const int n = boneMatrices != nullptr ? std::max(count, 0) : 0;
        BeginCommand(id);
        m_Writer.Write<const void*>(info);
        m_Writer.Write<int32_t>(n);
        // The matrices are copied, so the caller may change its array for the next pose straight
        // away.
        WriteBufferData(boneMatrices, size_t(n) * sizeof(Matrix4x4f), false);
        EndCommand(id);
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->UpdateGpuSkinningPoses(RealSkinningInfo(info), boneMatrices, count);
}

void GfxDeviceClient::SkinOnGpu(const GpuSkinningParams& params)
{
    if (RecordsNow(kServeThreaded))
    {
        // The fields are written one by one in this order, with the buffers and the skinning
        // object as proxies; the reader puts the structure together again.
        Record(GfxCommands::Of(kGfxDeviceOpSkinOnGpu), static_cast<const void*>(params.source.buffer),
               params.source.stride, static_cast<const void*>(params.boneInfluences),
               static_cast<const void*>(params.info), static_cast<const void*>(params.output),
               params.vertexCount, params.bonesPerVertex, params.flags, params.runNow);
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // A copy is changed so that the caller's structure keeps its proxies. Four of its fields name
    // client objects and need translating.
    GpuSkinningParams real = params;
    real.source.buffer = RealBuffer(params.source.buffer);
    real.boneInfluences = RealBuffer(params.boneInfluences);
    real.info = RealSkinningInfo(params.info);
    real.output = RealBuffer(params.output);
    m_RealDevice->SkinOnGpu(real);
}

// ---- Render surfaces

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool color)
{
    ClientRenderSurface* surface = NewSurface(color);
    // The colour flag travels with the proxy, so the worker can allocate a real surface of the
    // same kind into it.
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpAllocRenderSurface), static_cast<const void*>(surface), color);
    else if (m_RealDevice != nullptr)
        surface->realSurface = m_RealDevice->AllocRenderSurface(color);
    return surface;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (m_Serializing)
    {
        // The proxy is not freed here, because commands recorded earlier may still name it. This
        // one comes behind them in the stream.
        Record(GfxCommands::Of(kGfxDeviceOpDeallocRenderSurface), static_cast<const void*>(surface));
        return;
    }
    if (m_RealDevice != nullptr && RealSurface(surface) != nullptr)
        m_RealDevice->DeallocRenderSurface(RealSurface(surface));
    NIMBO_FREE(kMemGfxDevice, surface);
}

namespace
{
// The client's description reaches the real surface before the real device creates it.
void CopyDescription(RenderSurfaceBase* real, const RenderSurfaceBase* client)
{
    *real = static_cast<const RenderSurfaceBase&>(*client);
}
} // namespace

bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format)
{
    if (m_Serializing)
    {
        // Returns true before anything has been created, so a failure on the worker is not seen by
        // this caller. The direct path returns the device's own result.
        Record(GfxCommands::Of(kGfxDeviceOpCreateColorSurfacePlatform), static_cast<const void*>(surface),
               format);
        return true;
    }
    RenderSurfaceBase* real = RealSurface(surface);
    if (m_RealDevice == nullptr || real == nullptr)
        return false;
    // Size and format facts are set on the proxy, so the real surface needs them before the device
    // reads it. The copy covers the base part alone and leaves out the client's extra fields, for
    // which the real surface has no room.
    CopyDescription(real, surface);
    return m_RealDevice->CreateColorSurfacePlatform(real, format);
}

bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format)
{
    if (m_Serializing)
    {
        Record(GfxCommands::Of(kGfxDeviceOpCreateDepthSurfacePlatform), static_cast<const void*>(surface),
               format);
        return true;
    }
    RenderSurfaceBase* real = RealSurface(surface);
    if (m_RealDevice == nullptr || real == nullptr)
        return false;
    CopyDescription(real, surface);
    return m_RealDevice->CreateDepthSurfacePlatform(real, format);
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpDestroyRenderSurfacePlatform), static_cast<const void*>(surface));
    else if (m_RealDevice != nullptr && RealSurface(surface) != nullptr)
        m_RealDevice->DestroyRenderSurfacePlatform(RealSurface(surface));
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& surface)
{
    if (m_Serializing)
    {
        Record(GfxCommands::Of(kGfxDeviceOpDiscardContents), static_cast<const void*>(surface.object));
        return;
    }
    RenderSurfaceHandle real = RealSurface(surface);
    if (m_RealDevice != nullptr)
        m_RealDevice->DiscardContents(real);
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    // The proxy's description changes at once, so questions about its size are right before the
    // worker has done the same for the real surfaces. Null, or copying a surface onto itself, does
    // nothing.
    static_cast<RenderSurfaceBase&>(*destination) = static_cast<const RenderSurfaceBase&>(*source);
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpCopyRenderSurfaceDesc), static_cast<const void*>(destination),
               static_cast<const void*>(source));
    else if (m_RealDevice != nullptr && RealSurface(destination) != nullptr)
        m_RealDevice->CopyRenderSurfaceDesc(RealSurface(destination),
                                            RealSurface(const_cast<RenderSurfaceBase*>(source)));
}

void GfxDeviceClient::ResolveRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID sourceTexture)
{
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpResolveRenderSurfaceTexture), static_cast<const void*>(surface),
               sourceTexture);
    else if (m_RealDevice != nullptr)
        m_RealDevice->ResolveRenderSurfaceTexture(RealSurface(surface), sourceTexture);
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpSetBackBufferColorDepthSurface), static_cast<const void*>(color),
               static_cast<const void*>(depth));
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetBackBufferColorDepthSurface(RealSurface(color), RealSurface(depth));
    // Copies the description into the fixed proxy instead of exchanging pointers, so addresses
    // given out earlier go on naming the back buffer. A null surface leaves that proxy unchanged.
    auto take = [](ClientRenderSurface* proxy, RenderSurfaceBase* from)
    {
        if (from == nullptr)
            return;
        auto* source = static_cast<ClientRenderSurface*>(from);
        static_cast<RenderSurfaceBase&>(*proxy) = static_cast<const RenderSurfaceBase&>(*source);
        proxy->spare = source->spare;
        proxy->contentState = source->contentState;
        // Set after the copy, which brought along the flag of the source surface.
        proxy->backBuffer = true;
    };
    take(m_BackBufferColorProxy, color);
    take(m_BackBufferDepthProxy, depth);
}

void GfxDeviceClient::SetRenderTargets(const RenderTargetSetup& setup)
{
    // The count is forced into the range of slots, and the slots beyond it are cleared, so no
    // surface of an earlier setup stays active. With a colorCount of 1, slot 0 is set and the
    // others become null.
    const int count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColorSurfaces[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepthSurface = setup.depth;
    m_ActiveRenderTargetCount = count;
    const RenderSurfaceBase* color0 = setup.color[0];
    if (color0 != nullptr && !color0->backBuffer && setup.depth != nullptr &&
        (color0->width != setup.depth->width || color0->height != setup.depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (m_Serializing)
    {
        static_assert(sizeof(RenderTargetSetup) >= 19 * 4, "the setup holds the recorded words");
        // The colour and depth surfaces and the count take 19 slots here (8-byte addresses), and
        // the fields after them travel too so the reader rebuilds the whole setup.
        const uint32_t id = GfxCommands::Of(kGfxDeviceOpSetRenderTargets);
        BeginCommand(id);
        m_Writer.Write(setup);
        EndCommand(id);
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    RenderTargetSetup real = setup;
    // For direct use: a target that is null, or whose real surface does not exist, becomes the
    // matching back buffer. This applies to the slots below the count and to depth.
    RenderSurfaceBase* backColor = RealSurface(m_BackBufferColorProxy);
    RenderSurfaceBase* backDepth = RealSurface(m_BackBufferDepthProxy);
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = RealSurface(setup.color[i]);
        real.color[i] = surface != nullptr ? surface : backColor;
    }
    RenderSurfaceBase* depth = RealSurface(setup.depth);
    real.depth = depth != nullptr ? depth : backDepth;
    m_RealDevice->SetActiveRenderTargets(real);
}

// ---- Textures

namespace
{
// Bit 0 of the upload flags says the pixel data may be passed by address. WriteBufferData() still
// copies it during a capture.
bool PointerForm(uint32_t uploadFlags)
{
    return (uploadFlags & 1u) != 0;
}
} // namespace

void GfxDeviceClient::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                      size_t dataSize, int width, int height, TextureFormat format,
                                      int mipCount, uint32_t uploadFlags, uint32_t word9, uint32_t word10)
{
    if (!RecordsNow(kServeCopied))
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                                          uploadFlags, word9, word10);
        return;
    }
    // The upload is part of the capture and runs once when EndRecording() plays it, but no list is
    // kept. The uploads below do the same, so none of them is repeated by a list.
    MarkCaptureFailed();
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpUploadTexture2D);
    BeginCommand(id);
    m_Writer.Write(texture);
    m_Writer.Write(dimension);
    // Null data is written with size 0, whatever size the caller gave, so the reader does not look
    // for bytes that are not there.
    m_Writer.Write<uint64_t>(data != nullptr ? dataSize : 0);
    m_Writer.Write<int32_t>(width);
    m_Writer.Write<int32_t>(height);
    m_Writer.Write(format);
    m_Writer.Write<int32_t>(mipCount);
    m_Writer.Write<uint32_t>(uploadFlags);
    m_Writer.Write<uint32_t>(word9);
    m_Writer.Write<uint32_t>(word10);
    WriteBufferData(data, data != nullptr ? dataSize : 0, PointerForm(uploadFlags));
    EndCommand(id);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize,
                                             int mipLevel, int x, int y, int width, int height,
                                             TextureFormat format, uint32_t word9)
{
    if (!RecordsNow(kServeCopied))
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height,
                                                 format, word9);
        return;
    }
    MarkCaptureFailed();
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpUploadTextureSubData2D);
    const size_t size = data != nullptr ? dataSize : 0;
    BeginCommand(id);
    m_Writer.Write(texture);
    m_Writer.Write<uint64_t>(size);
    m_Writer.Write<int32_t>(mipLevel);
    m_Writer.Write<int32_t>(x);
    m_Writer.Write<int32_t>(y);
    m_Writer.Write<int32_t>(width);
    m_Writer.Write<int32_t>(height);
    m_Writer.Write(format);
    m_Writer.Write<uint32_t>(word9);
    WriteBufferData(data, size, false); // always copied
    EndCommand(id);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize,
                                        size_t faceDataSize, int size, TextureFormat format, int mipCount,
                                        uint32_t uploadFlags, uint32_t word8)
{
    if (!RecordsNow(kServeCopied))
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount,
                                            uploadFlags, word8);
        return;
    }
    MarkCaptureFailed();
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpUploadTextureCube);
    const size_t bytes = data != nullptr ? dataSize : 0;
    BeginCommand(id);
    m_Writer.Write(texture);
    m_Writer.Write<uint64_t>(bytes);
    // The size of one face travels beside the total, so the reader can pass both on as they were
    // given.
    m_Writer.Write<uint64_t>(faceDataSize);
    m_Writer.Write<int32_t>(size);
    m_Writer.Write(format);
    m_Writer.Write<int32_t>(mipCount);
    m_Writer.Write<uint32_t>(uploadFlags);
    m_Writer.Write<uint32_t>(word8);
    WriteBufferData(data, bytes, PointerForm(uploadFlags));
    EndCommand(id);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width,
                                      int height, int depth, TextureFormat format, int mipCount,
                                      uint32_t uploadFlags)
{
    if (!RecordsNow(kServeCopied))
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount,
                                          uploadFlags);
        return;
    }
    MarkCaptureFailed();
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpUploadTexture3D);
    const size_t bytes = data != nullptr ? dataSize : 0;
    BeginCommand(id);
    m_Writer.Write(texture);
    m_Writer.Write<uint64_t>(bytes);
    m_Writer.Write<int32_t>(width);
    m_Writer.Write<int32_t>(height);
    m_Writer.Write<int32_t>(depth);
    m_Writer.Write(format);
    m_Writer.Write<int32_t>(mipCount);
    m_Writer.Write<uint32_t>(uploadFlags);
    WriteBufferData(data, bytes, PointerForm(uploadFlags));
    EndCommand(id);
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t dataSize,
                                           size_t elementSize, int width, int height, int elementCount,
                                           TextureFormat format, int mipCount, uint32_t uploadFlags,
                                           uint32_t colorSpace)
{
    if (!RecordsNow(kServeCopied))
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTexture2DArray(texture, data, dataSize, elementSize, width, height,
                                               elementCount, format, mipCount, uploadFlags, colorSpace);
        return;
    }
    MarkCaptureFailed();
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpUploadTexture2DArray);
    // The payload is every element; never more than the caller said it passed.
    const size_t bytes =
        data != nullptr ? std::min(dataSize, elementSize * size_t(std::max(elementCount, 0))) : 0;
    BeginCommand(id);
    m_Writer.Write(texture);
    // The smaller of two sizes. Elements of 1000 bytes and a count of 4 make 4000: of 5000 bytes
    // passed 4000 are sent, and of 3000 all 3000.
    m_Writer.Write<uint64_t>(bytes);
    m_Writer.Write<uint64_t>(elementSize);
    m_Writer.Write<int32_t>(width);
    m_Writer.Write<int32_t>(height);
    m_Writer.Write<int32_t>(elementCount);
    m_Writer.Write(format);
    m_Writer.Write<int32_t>(mipCount);
    m_Writer.Write<uint32_t>(uploadFlags);
    m_Writer.Write<uint32_t>(colorSpace);
    WriteBufferData(data, bytes, PointerForm(uploadFlags));
    EndCommand(id);
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t dataSize,
                                             size_t elementSize, int width, int cubeCount,
                                             TextureFormat format, int mipCount, uint32_t uploadFlags,
                                           uint32_t colorSpace)
{
    if (!RecordsNow(kServeCopied))
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTextureCubeArray(texture, data, dataSize, elementSize, width, cubeCount,
                                                 format, mipCount, uploadFlags, colorSpace);
        return;
    }
    MarkCaptureFailed();
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpUploadTextureCubeArray);
    // A cube has six faces and elementSize counts one of them. Two cubes with faces of 1000 bytes
    // send at most 12000 bytes.
    const size_t bytes =
        data != nullptr ? std::min(dataSize, elementSize * size_t(std::max(cubeCount, 0)) * 6) : 0;
    BeginCommand(id);
    m_Writer.Write(texture);
    m_Writer.Write<uint64_t>(bytes);
    m_Writer.Write<uint64_t>(elementSize);
    m_Writer.Write<int32_t>(width);
    m_Writer.Write<int32_t>(cubeCount);
    m_Writer.Write(format);
    m_Writer.Write<int32_t>(mipCount);
    m_Writer.Write<uint32_t>(uploadFlags);
    m_Writer.Write<uint32_t>(colorSpace);
    WriteBufferData(data, bytes, PointerForm(uploadFlags));
    EndCommand(id);
}

SparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height,
                                                       TextureFormat format, int mipCount, uint32_t word5)
{
    // Marked before the choice of path: the texture is made now, once, so a capture around it
    // cannot be replayed on either path.
    MarkCaptureFailed();
    if (RecordsSynchronously())
    {
        // The reader fills the cell before it signals completion.
        SparseTextureInfo result;
        RecordSynchronous(GfxCommands::Of(kGfxDeviceOpCreateSparseTexture), texture, width, height, format,
                          mipCount, word5, static_cast<const void*>(&result));
        return result;
    }
    if (m_RealDevice == nullptr)
        return SparseTextureInfo();
    return m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount, word5);
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip,
                                              const uint8_t* data, size_t dataSize, int rowPitch)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
        return;
    }
    MarkCaptureFailed();
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpUploadSparseTextureTile);
    const size_t bytes = data != nullptr ? dataSize : 0;
    BeginCommand(id);
    m_Writer.Write(texture);
    m_Writer.Write<int32_t>(tileX);
    m_Writer.Write<int32_t>(tileY);
    m_Writer.Write<int32_t>(mip);
    m_Writer.Write<uint64_t>(bytes);
    m_Writer.Write<int32_t>(rowPitch);
    // Always a copy, because this operation has no flag by which the caller could promise to keep
    // the tile's memory.
    WriteBufferData(data, bytes, false);
    EndCommand(id);
}

// ---- Names

namespace
{
// Writes the length and then the text, with the closing zero counted in: "Sky" is sent as 4
// followed by four bytes. The text is copied, so the caller's string may go at once. A null name
// is sent as an empty one with length 1.
template <typename Writer>
void WriteName(Writer& writer, const char* name)
{
    const char* text = name != nullptr ? name : "";
    const uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
    writer.template Write<uint32_t>(length);
    writer.WriteInline(text, length);
}
} // namespace

#define GFX_CLIENT_NAME_SETTER(name, objectType)                                                             \
    void GfxDeviceClient::name(objectType object, const char* text)                                          \
    {                                                                                                        \
        if (!m_Serializing)                                                                                  \
        {                                                                                                    \
            if (m_RealDevice != nullptr)                                                                     \
                m_RealDevice->name(Unwrap(object), text);                                                    \
            return;                                                                                          \
        }                                                                                                    \
        MarkCaptureFailed();                                                                                 \
        BeginCommand(GfxCommands::Of(kGfxDeviceOp##name));                                                   \
        m_Writer.Write(object);                                                                              \
        WriteName(m_Writer, text);                                                                           \
        EndCommand(GfxCommands::Of(kGfxDeviceOp##name));                                                     \
    }
// The four setters differ in the type of the object. On the direct path surfaces and buffers are
// unwrapped, while a TextureID and a plain pointer pass as they are. While serializing, the name
// makes an open capture fail.
GFX_CLIENT_NAME_SETTER(SetTextureName, TextureID)
GFX_CLIENT_NAME_SETTER(SetRenderSurfaceName, RenderSurfaceBase*)
GFX_CLIENT_NAME_SETTER(SetBufferName, GfxBuffer*)
GFX_CLIENT_NAME_SETTER(SetGpuObjectName, void*)
#undef GFX_CLIENT_NAME_SETTER

// ---- Immediate mode

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type, const uint32_t* channelMask)
{
    // Whether a mask was given is sent apart from its value, so a missing mask is not taken for a
    // mask of 0.
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpImmediateBegin), type, channelMask != nullptr,
               channelMask != nullptr ? *channelMask : 0u);
    else if (m_RealDevice != nullptr)
        m_RealDevice->ImmediateBegin(type, channelMask);
}

void GfxDeviceClient::ImmediateEnd()
{
    // Called at the end and not at the beginning, as the primitives gathered since
    // ImmediateBegin() are drawn when the sequence is closed.
    BeforeDrawCall();
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpImmediateEnd));
    else if (m_RealDevice != nullptr)
        m_RealDevice->ImmediateEnd();
}

// ---- Frame

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Serializing)
    {
        // Waiting for the last present here keeps this thread from running further and further
        // ahead of the worker. A VR device may ask to skip the wait.
        const VRDevice* vr = GetVRDevice();
        if (vr == nullptr || !vr->GetSkipPresentWait())
            WaitForPresent();
        Record(GfxCommands::Of(kGfxDeviceOpBeginFrame));
    }
    else if (m_RealDevice != nullptr)
    {
        m_RealDevice->BeginFrame();
        // While the worker owns the device, reading it here would race it: the index kept
        // from creation stands.
        m_CurrentBackBufferIndex = m_RealDevice->GetCurrentBackBufferIndex();
    }
}

void GfxDeviceClient::WaitForPresent()
{
    // Without a present since the last wait there is no signal to come, so waiting would hang.
    if (!m_PresentPending)
        return;
    // Windows-only message pumping during the wait does not apply here: a plain wait.
    if (m_Worker != nullptr)
        m_Worker->WaitEvent();
    m_PresentPending = false;
}

void GfxDeviceClient::EndFrame()
{
    // An EndFrame() without an open frame is ignored. HandleInvalidState() may have closed the
    // frame already.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpEndFrame));
    else if (m_RealDevice != nullptr)
        m_RealDevice->EndFrame();
    // Merges newly made declarations into the shared cache once a frame, on direct clients as
    // well.
    s_SharedCache->MergePending();
}

void GfxDeviceClient::PresentFrame(int display)
{
    Present(true, display);
}

void GfxDeviceClient::PresentSwapChain()
{
    Present(false, 0);
}

// The one path for both kinds of present. They share a command id, and the second byte of its head
// tells them apart.
void GfxDeviceClient::Present(bool withDisplay, int display)
{
    if (m_TrackSurfaceContents)
        ResetBackBufferContent();
    if (!m_Serializing)
    {
        if (m_RealDevice == nullptr)
            return;
        if (withDisplay)
            m_RealDevice->PresentFrame(display);
        else
            m_RealDevice->PresentSwapChain();
        return;
    }
    ++m_PresentsRecorded;
    // One signal per frame: the next BeginFrame waits for the first present since the last one.
    const bool signal = m_Threaded && !m_PresentPending;
    // Set after the signal was decided. With two presents in one frame the first asks for the
    // signal and the second does not, which matches the single wait in BeginFrame().
    if (m_Threaded)
        m_PresentPending = true;
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpPresentFrame);
    const uint8_t head[4] = {uint8_t(signal ? 1 : 0), uint8_t(withDisplay ? 1 : 0), 0, 0};
    BeginCommand(id);
    m_Writer.WriteInline(head, sizeof(head));
    m_Writer.Write<uint32_t>(m_PresentsRecorded);
    // The display number is there only if the second head byte is 1, so the reader must test that
    // byte before reading on.
    if (withDisplay)
        m_Writer.Write<int32_t>(display);
    EndCommand(id);
}

// Marks the buffers whose contents went with the device; the mark stays until the next
// UpdateBuffer(). It needs no command, as the proxies and their lists belong to this thread.
void GfxDeviceClient::MarkBuffersDataLost(bool everyBuffer)
{
    for (IntrusiveListNode* head : m_BufferLists)
    {
        if (head == nullptr)
            continue;
        // Each list is a ring whose head is no buffer: the walk starts behind it and ends on
        // coming back to it, so an empty list is left at once. The cast holds because only buffer
        // proxies are linked in.
        for (IntrusiveListNode* node = head->GetNext(); node != head; node = node->GetNext())
        {
            auto* proxy = static_cast<ClientBufferProxy*>(node);
            // Usage modes 1 and 2 are the ones lost in any case; other buffers are marked only
            // when all are to be.
            if (everyBuffer || proxy->usageMode == 1 || proxy->usageMode == 2)
                proxy->dataLost = true;
        }
    }
}

// Brings a lost device back. Returns true at once if nothing is wrong; otherwise jobs are
// finished, lost buffers marked and the open frame closed before the device resets itself.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    WaitOnAllGeometryJobs();
    // The GL devices lose every buffer with their context, the others only the dynamic ones.
    const bool glDevice = m_Renderer == kGfxRendererOpenGLES20 || m_Renderer == kGfxRendererOpenGLES3x ||
                          m_Renderer == kGfxRendererOpenGLCore;
    MarkBuffersDataLost(glDevice);
    ReloadDeviceResources(kReloadRenderTextures);
    // The reset has to happen outside a frame. EndFrame() clears the flag, so it is remembered
    // here to open the frame again, and only if the reset succeeded.
    const bool wasInFrame = m_InsideFrame;
    if (wasInFrame)
        EndFrame();
    // The reset runs on this thread, so the worker must have let go of the device. No null test is
    // needed, because IsValidState() returns true without a device.
    AcquireThreadOwnership();
    const bool ok = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    if (ok && wasInFrame)
        BeginFrame();
    return ok;
}

void GfxDeviceClient::ResetDynamicResources()
{
    // Just the buffers of usage modes 1 and 2 are marked, before the callbacks run, so a callback
    // already finds the marks.
    MarkBuffersDataLost(false);
    GetResetDynamicResourcesCallbacks().Invoke();
    if (m_RealDevice != nullptr)
        m_RealDevice->ResetDynamicResources();
}

void GfxDeviceClient::FinishRendering()
{
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpFinishRendering));
    else if (m_RealDevice != nullptr)
        m_RealDevice->FinishRendering();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    // The command carries no number. This side and the reading side each step once per command, so
    // the counter must move here exactly as often as the command is recorded.
    m_LastCPUFence = NextGfxCPUFence(m_LastCPUFence);
    Record(GfxCommands::Of(kGfxDeviceOpInsertCPUFence));
    return m_LastCPUFence;
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    // Calls may nest, and the outermost one alone takes the device. The count is already raised
    // when the command is recorded, so RecordsSynchronously() is false from here on.
    if (m_ThreadOwnershipCount++ != 0)
        return;
    // Returns once the worker has let go of the device.
    RecordSynchronous(GfxCommands::Of(kGfxDeviceOpAcquireThreadOwnership));
    // Only now may this thread touch the device, since the command above has come back from the
    // worker.
    if (m_RealDevice != nullptr)
        m_RealDevice->AcquireThreadOwnership();
    // Makes IsOnExecutingGfxThread() true for this thread, so program creation and destruction go
    // straight to the device.
    SetExecutingGfxThreadToCurrent();
    // From here on calls are direct, unless a capture is open, which goes on recording.
    m_Serializing = m_IsRecording;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    // A release without a matching acquire is ignored, so the count cannot fall below zero.
    if (!m_Threaded || m_ThreadOwnershipCount == 0)
        return;
    if (--m_ThreadOwnershipCount != 0)
        return;
    // This thread lets go before the worker is told to take over, so the two never hold the device
    // together.
    if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseThreadOwnership();
    // The worker runs commands again from here on, so calls must go back to the stream and not to
    // the device.
    m_Serializing = true;
    // Returns once the worker owns the device again and is its executing thread.
    RecordSynchronous(GfxCommands::Of(kGfxDeviceOpReleaseThreadOwnership));
}

// ---- Frame statistics: the client keeps its own and the device's follow in command order.

#define GFX_CLIENT_FRAME_STATS(name, extra)                                                                  \
    void GfxDeviceClient::name()                                                                             \
    {                                                                                                        \
        GfxDevice::name();                                                                                   \
        extra;                                                                                               \
        if (m_Serializing)                                                                                   \
            Record(GfxCommands::Of(kGfxDeviceOp##name));                                                     \
        else if (m_RealDevice != nullptr)                                                                    \
            m_RealDevice->name();                                                                            \
    }

// The base class call handles the client's own numbers, and the extra step runs on this thread as
// well. BeginFrameStats uses that step to restart the count of seconds the writer spent waiting
// for room in the ring, which an unthreaded client does not have.
GFX_CLIENT_FRAME_STATS(ResetFrameStats, )
GFX_CLIENT_FRAME_STATS(BeginFrameStats, if (m_LiveStream != nullptr) m_LiveStream->ResetWriterWaitSeconds())
GFX_CLIENT_FRAME_STATS(EndFrameStats, )
GFX_CLIENT_FRAME_STATS(SaveFrameStats, )
GFX_CLIENT_FRAME_STATS(RestoreFrameStats, )
#undef GFX_CLIENT_FRAME_STATS

void GfxDeviceClient::SynchronizeFrameStats()
{
    if (m_RealDevice == nullptr)
        return;
    // On the threaded path the numbers are one exchange behind, which is the price for not
    // waiting. Without a running worker they are copied straight from the device.
    if (!RecordsNow(kServeThreaded) || m_Worker == nullptr)
    {
        m_Stats = m_RealDevice->GetFrameStats();
        return;
    }
    // The copy the worker published at the previous exchange; this command has it publish the next.
    m_Worker->CopyFrameStats(m_Stats);
    Record(GfxCommands::Of(kGfxDeviceOpSynchronizeFrameStats));
}

// ---- Readback and contexts (synchronous: answered by the worker while it owns the device)

bool GfxDeviceClient::RecordsSynchronously() const
{
    // Whoever owns the real device answers: the worker, unless this thread holds it.
    return m_Threaded && m_ThreadOwnershipCount == 0;
}

// Sends a command that must be answered before the caller goes on. It writes each argument
// separately, so the argument types decide the layout here too.
template <typename... Args>
void GfxDeviceClient::RecordSynchronous(uint32_t id, const Args&... args)
{
    // Into the live stream even during a capture: the caller needs the answer now, and a list
    // played later would write it into memory the caller may no longer own.
    m_Writer.SetStream(m_LiveStream, false);
    m_Writer.WriteCommand(id);
    // Cleared without asking EndsSharedSheetRun(): each synchronous command counts as the end of a
    // run of the same sheet.
    m_RunSheet = nullptr;
    (m_Writer.Write(args), ...);
    // Published without looking at the id, since a wait for a command the worker cannot see would
    // never end.
    m_Writer.Publish();
    if (!m_SharesWorker)
        WaitForCompletion();
    // Puts the writer back on the capture stream if a capture is open, so the capture goes on
    // where it stopped.
    m_Writer.SetStream(m_CurrentContext->stream, m_IsRecording);
}

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (RecordsSynchronously())
    {
        // The worker writes its answer to this address. It starts at 0, so an unanswered call
        // reads as a failure, and only the low byte is tested.
        uint32_t success = 0;
        RecordSynchronous(GfxCommands::Of(kGfxDeviceOpCaptureScreenshot), left, bottom, width, height,
                          static_cast<const void*>(rgba32), static_cast<const void*>(&success));
        return (success & 0xFFu) != 0;
    }
    return m_RealDevice != nullptr && m_RealDevice->CaptureScreenshot(left, bottom, width, height, rgba32);
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height,
                                    int destinationX, int destinationY)
{
    if (RecordsSynchronously())
    {
        uint32_t success = 0;
        RecordSynchronous(GfxCommands::Of(kGfxDeviceOpReadbackImage), static_cast<const void*>(&image), left,
                          bottom, width, height, destinationX, destinationY, static_cast<const void*>(&success));
        return (success & 0xFFu) != 0;
    }
    return m_RealDevice != nullptr &&
           m_RealDevice->ReadbackImage(image, left, bottom, width, height, destinationX, destinationY);
}

void GfxDeviceClient::SetActiveContext(void* context)
{
    if (RecordsSynchronously())
    {
        // The reader refreshes both back-buffer proxies from the real device before it signals.
        RecordSynchronous(GfxCommands::Of(kGfxDeviceOpSetActiveContext), static_cast<const void*>(context),
                          static_cast<const void*>(m_BackBufferColorProxy),
                          static_cast<const void*>(m_BackBufferDepthProxy));
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // Another context brings other back buffers, so SetRealDevice() runs again to refresh the two
    // proxies and the copied facts.
    m_RealDevice->SetActiveContext(context);
    SetRealDevice(m_RealDevice);
}

// ---- Compute

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetComputeBufferData(buffer, data, size);
        return;
    }
    MarkCaptureFailed();
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpSetComputeBufferData);
    const size_t bytes = data != nullptr ? size : 0;
    BeginCommand(id);
    m_Writer.Write(buffer);
    m_Writer.Write<uint64_t>(bytes);
    // Always a payload of its own and never the caller's address, so the caller may reuse its data
    // after the call.
    m_Writer.WriteBlockPayload(data, bytes);
    EndCommand(id);
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    if (!RecordsSynchronously())
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->GetComputeBufferData(buffer, destination, size);
        return;
    }
    // The reader copies into the destination before it signals.
    RecordSynchronous(GfxCommands::Of(kGfxDeviceOpGetComputeBufferData), buffer,
                      static_cast<const void*>(destination), static_cast<uint64_t>(size));
}

void GfxDeviceClient::CreateComputeProgram(ComputeProgramHandle& outProgram, const uint8_t* code,
                                           size_t codeSize)
{
    MarkCaptureFailed();
    // The handle given out points to a small cell, and the cell will hold the real program. That
    // lets the caller have a handle before the worker has made anything, and copies of the handle
    // see the program as soon as the cell is filled.
    auto* cell = static_cast<void**>(NIMBO_MALLOC(kMemGfxDevice, sizeof(void*)));
    *cell = nullptr;
    outProgram.object = cell;
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
        {
            ComputeProgramHandle real;
            m_RealDevice->CreateComputeProgram(real, code, codeSize);
            *cell = real.object;
        }
        return;
    }
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpCreateComputeProgram);
    const size_t bytes = code != nullptr ? codeSize : 0;
    BeginCommand(id);
    m_Writer.Write<const void*>(cell);
    m_Writer.Write<uint64_t>(bytes);
    m_Writer.WriteBlockPayload(code, bytes);
    EndCommand(id);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program.object == nullptr)
        return;
    auto* cell = static_cast<void**>(program.object);
    // While serializing, the cell goes with the command and is not freed here, since earlier
    // commands may still read the program from it. The direct path destroys the program and then
    // the cell.
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpDestroyComputeProgram), static_cast<const void*>(cell));
    else
    {
        if (m_RealDevice != nullptr)
        {
            ComputeProgramHandle real{*cell};
            m_RealDevice->DestroyComputeProgram(real);
        }
        NIMBO_FREE(kMemGfxDevice, cell);
    }
    // Clears just the handle that was passed in, which makes a second destroy through it harmless.
    // Other copies still hold the old cell's address and must not be used.
    program.object = nullptr;
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle program,
                                                     ComputeShaderKernel& kernel, void* constantBuffers,
                                                     void* constantBufferBindPoints, bool preserveLayout)
{
    if (program.object == nullptr)
        return;
    if (RecordsSynchronously())
    {
        RecordSynchronous(GfxCommands::Of(kGfxDeviceOpResolveComputeProgramResources),
                          static_cast<const void*>(program.object), static_cast<const void*>(&kernel),
                          static_cast<const void*>(constantBuffers),
                          static_cast<const void*>(constantBufferBindPoints), preserveLayout);
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // The cell is read directly, which is right on this path only, because no worker can be
    // filling it at the same time.
    ComputeProgramHandle real{*static_cast<void**>(program.object)};
    m_RealDevice->ResolveComputeProgramResources(real, kernel, constantBuffers, constantBufferBindPoints,
                                                 preserveLayout);
}

ConstantBufferHandle GfxDeviceClient::RealConstantBuffer(ConstantBufferHandle handle)
{
    // Reads the real buffer out of the cell. A null handle gives null, and so does a cell that has
    // not been filled yet.
    return ConstantBufferHandle{handle.object != nullptr ? *static_cast<void**>(handle.object) : nullptr};
}

namespace
{
// Lets optional arrays be null: each of their entries then reads as zero or as a default-built
// value, so the recorded layout stays the same whether the array was given or not.
template <typename T>
T EntryOf(const T* array, int index)
{
    return array != nullptr ? array[index] : T{};
}

// A buffer's counter is a (binding, offset) pair; none is -1.
uint32_t CounterWordOf(const uint32_t* counters, int index, int word)
{
    // The pair for index 3 is at words 6 and 7. Without an array both words are 0xFFFFFFFF, which
    // is -1 as a signed number.
    return counters != nullptr ? counters[2 * index + word] : 0xFFFFFFFFu;
}
} // namespace

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                                   ConstantBufferHandle* outBuffers)
{
    // Every handle is a cell of the client's, direct or not, so that a buffer made now can be
    // used while serializing later.
    const int n = outBuffers != nullptr ? std::max(count, 0) : 0;
    for (int i = 0; i < n; ++i)
    {
        auto* cell = static_cast<void**>(NIMBO_MALLOC(kMemGfxDevice, sizeof(void*)));
        *cell = nullptr;
        outBuffers[i].object = cell;
    }
    if (m_Serializing)
    {
        const uint32_t id = GfxCommands::Of(kGfxDeviceOpCreateComputeConstantBuffers);
        BeginCommand(id);
        m_Writer.Write<int32_t>(n);
        for (int i = 0; i < n; ++i)
        {
            // Each buffer is sent as a size and a cell; the worker puts the real buffer into the
            // cell.
            m_Writer.Write<uint32_t>(EntryOf(sizes, i));
            m_Writer.Write<const void*>(outBuffers[i].object);
        }
        EndCommand(id);
        return;
    }
    if (m_RealDevice == nullptr || n == 0)
        return;
    // The sizes are copied so that a null array becomes a row of zeros the device can read.
    dynamic_array<uint32_t> realSizes(size_t(n), kMemTempAlloc);
    for (int i = 0; i < n; ++i)
        realSizes[i] = EntryOf(sizes, i);
    dynamic_array<ConstantBufferHandle> real(size_t(n), kMemTempAlloc);
    m_RealDevice->CreateComputeConstantBuffers(n, realSizes.data(), real.data());
    // The device writes into a local array and its handles are moved into the cells afterwards, so
    // the caller's handles keep naming cells and never real buffers.
    for (int i = 0; i < n; ++i)
        *static_cast<void**>(outBuffers[i].object) = real[i].object;
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers)
{
    const int n = buffers != nullptr ? std::max(count, 0) : 0;
    if (m_Serializing)
    {
        // The worker destroys the real buffers and then frees the cells.
        const uint32_t id = GfxCommands::Of(kGfxDeviceOpDestroyComputeConstantBuffers);
        BeginCommand(id);
        m_Writer.Write<int32_t>(n);
        for (int i = 0; i < n; ++i)
            m_Writer.Write<const void*>(buffers[i].object);
        EndCommand(id);
    }
    else
    {
        dynamic_array<ConstantBufferHandle> real(size_t(n), kMemTempAlloc);
        for (int i = 0; i < n; ++i)
            real[i] = RealConstantBuffer(buffers[i]);
        if (m_RealDevice != nullptr && n != 0)
            m_RealDevice->DestroyComputeConstantBuffers(n, real.data());
        // The cells are freed after the device call, because the real handles were read from them.
        // Null handles have no cell and are skipped.
        for (int i = 0; i < n; ++i)
            if (buffers[i].object != nullptr)
                NIMBO_FREE(kMemGfxDevice, buffers[i].object);
    }
    // Both paths end by clearing the caller's handles. While serializing, the cells' addresses are
    // already in the stream, so the worker still finds them.
    for (int i = 0; i < n; ++i)
        buffers[i].object = nullptr;
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers,
                                                   const int* bindings, const uint32_t* sizes,
                                                   const uint8_t* data, uint32_t word5, uint32_t word6,
                                                   uint32_t word7)
{
    const int n = buffers != nullptr ? std::max(count, 0) : 0;
    if (!m_Serializing)
    {
        if (m_RealDevice == nullptr)
            return;
        dynamic_array<ConstantBufferHandle> real(size_t(n), kMemTempAlloc);
        for (int i = 0; i < n; ++i)
            real[i] = RealConstantBuffer(buffers[i]);
        m_RealDevice->UpdateComputeConstantBuffers(n, real.data(), bindings, sizes, data, word5, word6,
                                                   word7);
        return;
    }
    // The buffers' bytes lie one after another in data.
    size_t total = 0;
    // For sizes 16, 64 and 32 the total is 112, and the bytes of the second buffer start at 16.
    // The reader needs the sizes written below to split the payload again.
    for (int i = 0; i < n; ++i)
        total += EntryOf(sizes, i);
    // Without data the sizes are still sent, but the total of 0 tells the reader that there are no
    // bytes behind them.
    if (data == nullptr)
        total = 0;
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpUpdateComputeConstantBuffers);
    BeginCommand(id);
    m_Writer.Write<int32_t>(n);
    for (int i = 0; i < n; ++i)
    {
        m_Writer.Write<const void*>(buffers[i].object);
        m_Writer.Write<int32_t>(EntryOf(bindings, i));
        m_Writer.Write<uint32_t>(EntryOf(sizes, i));
    }
    m_Writer.Write<uint32_t>(word5);
    m_Writer.Write<uint32_t>(word6);
    m_Writer.Write<uint32_t>(word7);
    m_Writer.Write<uint64_t>(total);
    m_Writer.WriteBlockPayload(data, total);
    EndCommand(id);
}

void GfxDeviceClient::UpdateComputeResources(const ComputeResources& resources)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UpdateComputeResources(resources);
        return;
    }
    const ComputeResources& r = resources;
    const uint32_t id = GfxCommands::Of(kGfxDeviceOpUpdateComputeResources);
    BeginCommand(id);
    // Each of the four groups is a count followed by that many entries, and the count is written
    // even when it is 0. A negative count is taken as 0, so the reader never gets a count without
    // its entries.
    const int textures = std::max(r.textureCount, 0);
    m_Writer.Write<int32_t>(textures);
    for (int i = 0; i < textures; ++i)
    {
        m_Writer.Write(EntryOf(r.textures, i));
        m_Writer.Write(EntryOf(r.textureDimensions, i));
        m_Writer.Write(EntryOf(r.textureBindPoints, i));
    }
    const int samplers = std::max(r.samplerCount, 0);
    m_Writer.Write<int32_t>(samplers);
    for (int i = 0; i < samplers; ++i)
        m_Writer.Write(EntryOf(r.samplers, i));
    const int inputs = std::max(r.inputCount, 0);
    m_Writer.Write<int32_t>(inputs);
    for (int i = 0; i < inputs; ++i)
    {
        m_Writer.Write(EntryOf(r.inputBuffers, i));
        m_Writer.Write(EntryOf(r.inputBindPoints, i));
        // The two counter words are always written, as -1 each when there are no counters, so each
        // input entry has the same length.
        m_Writer.Write(CounterWordOf(r.inputCounters, i, 0));
        m_Writer.Write(CounterWordOf(r.inputCounters, i, 1));
    }
    const int outputs = std::max(r.outputCount, 0);
    m_Writer.Write<int32_t>(outputs);
    for (int i = 0; i < outputs; ++i)
    {
        m_Writer.Write(EntryOf(r.outputBuffers, i));
        m_Writer.Write(EntryOf(r.outputTextures, i));
        m_Writer.Write(EntryOf(r.outputDimensions, i));
        m_Writer.Write(EntryOf(r.outputBindPoints, i));
        m_Writer.Write(CounterWordOf(r.outputCounters, i, 0));
        m_Writer.Write(CounterWordOf(r.outputCounters, i, 1));
    }
    EndCommand(id);
}

// ---- Displays, uploads and jobs

void* GfxDeviceClient::ForwardToVRDevice(int eventType, void* data)
{
    if (m_Serializing)
    {
        // A recorded event has no answer, so null is returned. Only the address of the data is
        // sent, and the data must last until the worker has read it.
        Record(GfxCommands::Of(kGfxDeviceOpForwardToVRDevice), eventType, static_cast<const void*>(data));
        return nullptr;
    }
    return m_RealDevice != nullptr ? m_RealDevice->ForwardToVRDevice(eventType, data) : nullptr;
}

void GfxDeviceClient::SyncAsyncTextureUpload(TextureID texture, const AsyncUploadHandle& handle,
                                             int bufferSizeMB)
{
    // The handle travels as the plain value it is here; the upload code gives it its meaning.
    if (m_Serializing)
        Record(GfxCommands::Of(kGfxDeviceOpSyncAsyncTextureUpload), texture, handle, bufferSizeMB);
    else if (m_RealDevice != nullptr)
        m_RealDevice->SyncAsyncTextureUpload(texture, handle, bufferSizeMB);
}

void SetGfxGraphicsJobsReader(GfxGraphicsJobsReader reader)
{
    // Stored with release and loaded with acquire, so a thread that sees the function also sees
    // what was set up before it was installed.
    s_GraphicsJobsReader.store(reader, std::memory_order_release);
}

bool GetGfxGraphicsJobsEnabled()
{
    // Loaded once into a local, so the pointer that is tested is also the one that is called, even
    // if another thread changes it in between.
    GfxGraphicsJobsReader reader = s_GraphicsJobsReader.load(std::memory_order_acquire);
    return reader != nullptr && reader();
}

// Spreads recording over job threads: each job gets a client with its own stream, and this
// client's stream names those streams in the order of the jobs array. The worker plays them in
// that order, whichever job finishes first. If this cannot be done, the base class runs the jobs.
void GfxDeviceClient::ExecuteRenderJobs(int count, RenderJobFunction jobFunction, RenderJobData** jobs,
                                        void* userData, const JobGroupFence& dependency)
{
    // A capture cannot hold other clients' streams, and a job client's stream cannot name
    // further job streams: both run the jobs here.
    const bool parallel = m_Serializing && m_Threaded && m_Worker != nullptr && !m_SharesWorker &&
                          !m_IsRecording && m_LiveStream != nullptr && GetGfxGraphicsJobsEnabled();
    if (!parallel || jobFunction == nullptr || jobs == nullptr || count <= 0)
    {
        GfxDevice::ExecuteRenderJobs(count, jobFunction, jobs, userData, dependency);
        return;
    }
    // The job clients start from the state of this thread's current device, or from this client if
    // there is none.
    GfxDevice* current = GetCurrentGfxDevice();
    const GfxDevice& context = current != nullptr ? *current : *this;
    // The jobs start only after this client's stream names all their streams.
    BatchedJobSubmitter submitter(0, BatchedJobSubmitter::kBatchSizeManual);
    for (int i = 0; i < count; ++i)
    {
        RenderJobData* job = jobs[i];
        if (job == nullptr)
            continue;
        GfxDeviceClient* jobClient = RenderJobClientPool::Get().Acquire(*this);
        if (jobClient == nullptr)
        {
            // No ring for another client: this job records here, still in list order.
            JobGroupFence wait = dependency;
            // The fence is waited for here because this job runs at once, while scheduled jobs
            // pass the same dependency to the job system.
            if (!wait.IsEmpty())
                WaitForFenceKeep(wait);
            job->device = this;
            jobFunction(job, userData);
            job->AfterRenderJob();
            continue;
        }
        auto* record = NIMBO_NEW(RenderJobRecord, kMemTempJobAlloc);
        record->function = jobFunction;
        record->job = job;
        record->shared = userData;
        // Copied before the job is scheduled. Afterwards the job may record on another thread
        // while this client's state goes on changing.
        jobClient->CopyContextDataFrom(context);
        // Holds the job for its scheduled run, which may outlast this call.
        job->AddRef();
        job->device = jobClient;
        // The place in the main stream where this job's commands belong. It is written while
        // walking the array, which fixes the order.
        BeginCommand(GfxCommands::kBeginRenderJobStream);
        m_Writer.Write<const void*>(jobClient->GetLiveStream());
        EndCommand(GfxCommands::kBeginRenderJobStream);
        // Handed to the submitter, which holds the jobs back until the flush at the end.
        ScheduleRenderJob(&ExecuteRenderJob, record, dependency, submitter);
    }
    // The job streams may change device state behind this client's back, so its own values are
    // sent again after them. Later commands then find the state this client believes is set.
    ReapplyCachedState();
    // Published before the flush, so the worker already knows of the streams when the jobs begin
    // to fill them.
    m_Writer.Publish();
    submitter.Flush();
}

// Makes this client a job client: it records for the worker of another client and owns neither
// that worker nor the device. The destructor, EndCommand() and RecordSynchronous() look at
// m_SharesWorker for this reason.
void GfxDeviceClient::ShareWorkerOf(GfxDeviceClient& main)
{
    m_Worker = main.m_Worker;
    m_SharesWorker = true;
    m_OwnsRealDevice = false;
    // Main's own records of the real device: the worker's thread owns the device itself.
    m_RealDevice = main.m_RealDevice;
    m_Renderer = main.m_Renderer;
    m_MaxBufferedFrames = main.m_MaxBufferedFrames;
    m_CurrentBackBufferIndex = main.m_CurrentBackBufferIndex;
    // The job client keeps its own back-buffer proxies but points them at the same real surfaces,
    // and takes over size and sample count. Their content state is not shared.
    for (auto [own, from] : {std::pair{m_BackBufferColorProxy, main.m_BackBufferColorProxy},
                             std::pair{m_BackBufferDepthProxy, main.m_BackBufferDepthProxy}})
    {
        own->realSurface = from->realSurface;
        own->width = from->width;
        own->height = from->height;
        own->samples = from->samples;
    }
}

void GfxDeviceClient::ReapplyCachedState()
{
    if (!m_Serializing)
        return;
    // Written directly and not through SetInvertProjectionMatrix(), which sends nothing when the
    // kept value is unchanged, and here it always is.
    BeginCommand(GfxCommands::Of(kGfxDeviceOpSetInvertProjectionMatrix));
    m_Writer.Write<uint32_t>(m_InvertProjectionMatrix ? 1u : 0u);
    EndCommand(GfxCommands::Of(kGfxDeviceOpSetInvertProjectionMatrix));
    Record(GfxCommands::Of(kGfxDeviceOpSetInvertCulling), m_InvertCulling);
    Record(GfxCommands::Of(kGfxDeviceOpSetForceCullMode), m_ForceCullMode);
    Record(GfxCommands::Of(kGfxDeviceOpSetGlobalDepthBias), m_GlobalDepthBias, m_GlobalSlopeDepthBias);
    Record(GfxCommands::Of(kGfxDeviceOpSetSRGBWrite), m_SRGBWrite);
}

// Sends the release of shared resources through a stream that is not this client's own. The
// commands go wherever the live context points, so that context is turned to the given stream for
// a moment and put back afterwards.
void GfxDeviceClient::ReleaseSharedResourcesThrough(CrossThreadStream& stream)
{
    ClientRecordingContext* saved = m_CurrentContext;
    CrossThreadStream* own = m_LiveContext.stream;
    m_LiveContext.stream = &stream;
    // An open capture is set aside as well, or the release commands would end up in its list.
    m_CurrentContext = &m_LiveContext;
    ReleaseSharedResources();
    m_Writer.SetStream(&stream, false);
    // The commands must be visible to the reader before this client turns away from that stream.
    m_Writer.Publish();
    m_LiveContext.stream = own;
    m_CurrentContext = saved;
    m_Writer.SetStream(own, false);
}

void GfxDeviceClient::EndRenderJobStream()
{
    BeginCommand(GfxCommands::kEndRenderJobStream);
    // Names the client whose stream ends here, so the reader can tell which of the job clients is
    // done.
    m_Writer.Write<const void*>(this);
    EndCommand(GfxCommands::kEndRenderJobStream);
}

// Takes over the state of another device, so that a job starts with what the main client had set.
// Copying from itself does nothing.
void GfxDeviceClient::CopyContextDataFrom(const GfxDevice& other)
{
    if (&other == this)
        return;
    GfxDevice::CopyContextDataFrom(other);
    // Render targets are not carried over: the copy starts with none, and a job that draws sets
    // its own.
    for (RenderSurfaceBase*& surface : m_ActiveColorSurfaces)
        surface = nullptr;
    m_ActiveDepthSurface = nullptr;
    m_ActiveRenderTargetCount = 0;
    // This flag is kept by the client class, so it has to be taken from there, and only if the
    // other device is a client too.
    if (const auto* client = dynamic_cast<const GfxDeviceClient*>(&other))
        m_SRGBWrite = client->m_SRGBWrite;
}

// ---- Creation

GfxDevice* CreateGfxDeviceClientInstance(int type, uint32_t flags)
{
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    PrintToConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    auto* client = NIMBO_NEW(GfxDeviceClient, kMemGfxDevice, threaded, flags);
    // Returns early: a job client makes no device of its own. Without a main client it stays
    // without a worker until it is pointed at one.
    if ((flags & kGfxCreateSecondaryDevice) != 0)
    {
        // A job client: the pool that asked for it points it at the client it serves.
        if (HasMainGfxDevice())
            if (auto* main = dynamic_cast<GfxDeviceClient*>(&GetMainGfxDevice()))
                client->ShareWorkerOf(*main);
        return client;
    }
    if ((flags & kGfxCreateClientWithoutDevice) != 0)
    {
        // With a null device and no worker, generated operations return their neutral values when
        // they are not recorded.
        client->SetRealDevice(nullptr);
        client->SetMaxBufferedFrames(1);
        return client;
    }
    const bool reference = (flags & kGfxCreateReferenceRasterizer) != 0;
    GfxDevice* real = nullptr;
    if (threaded)
    {
        // The worker makes the real device and, unless told not to, takes it over on its thread.
        auto* worker = NIMBO_NEW(GfxDeviceWorker, kMemGfxDevice, *client);
        // The device is made here, before the worker's thread runs, so its facts can still be read
        // from this thread.
        real = worker->Startup(type, false, reference);
        if (real == nullptr)
        {
            // The client has not been given this worker yet, so its destructor would not delete
            // it. Both have to be deleted here.
            NIMBO_DELETE(worker, kMemGfxDevice);
            NIMBO_DELETE(client, kMemGfxDevice);
            return nullptr;
        }
        client->SetWorker(worker);
        // Read from the real device before its thread owns it.
        client->SetRealDevice(real);
        // Comes after SetRealDevice(), which reads the device. Once the thread runs, the device is
        // the worker's.
        if ((flags & kGfxCreateDontStartWorker) == 0)
            worker->StartThread();
    }
    else
    {
        real = CreateRealGfxDevice(type, reference);
        if (real == nullptr)
        {
            NIMBO_DELETE(client, kMemGfxDevice);
            return nullptr;
        }
        client->SetRealDevice(real);
        // From here on the client's destructor deletes the device, as there is no worker thread to
        // do it.
        client->TakeRealDeviceOwnership();
        // Without a thread the worker only plays display lists, on the calling thread.
        auto* worker = NIMBO_NEW(GfxDeviceWorker, kMemGfxDevice, *client);
        worker->UseRealDevice(real);
        client->SetWorker(worker);
    }
    // The device is told it is ready while this thread holds it, so the worker cannot be using it.
    // On an unthreaded client the acquire and the release do nothing and the call is simply made.
    client->AcquireThreadOwnership();
    real->OnThreadReady(false);
    client->ReleaseThreadOwnership();
    return client;
}
