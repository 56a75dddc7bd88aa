/*
 * Replays on one thread the device commands that a GfxDeviceClient recorded into a stream on
 * another, calling the real GfxDevice for them. RunNext is the centre: it reads a command id,
 * finds the replay in a table indexed by id, runs it, and then performs the command's after-read
 * steps. A replay must consume exactly the arguments and payload its writer put in, in the same
 * order, because the next id is read from wherever the reader stops. The commands carry addresses
 * of client proxies, which are turned into real objects only at replay, after the earlier create
 * commands have filled them in. Display lists and render-job streams work by pointing the same
 * reader at another stream and later back again.
 */
#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/RenderJobClientPool.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Loading/AsyncUploadManager.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace
{
// Fallback for arguments that need no translation. The two overloads below win only for exactly
// GfxBuffer* and RenderSurfaceHandle; a const GfxBuffer* would still come through here and reach
// the device as an unresolved proxy. Overloads have to be declared above ReplayArguments, because
// its unqualified call looks them up from there.
template <typename T>
T Resolve(T value)
{
    return value;
}
GfxBuffer* Resolve(GfxBuffer* buffer)
{
    return GfxDeviceClient::RealBuffer(buffer);
}
RenderSurfaceHandle Resolve(RenderSurfaceHandle surface)
{
    return GfxDeviceClient::RealSurface(surface);
}

// The generated commands: their arguments in order, proxies resolved on the way.
template <typename R, typename... P>
void ReplayArguments(GfxCommandReader& reader, GfxDevice& device, R (GfxDevice::*operation)(P...))
{
    // Decaying the parameter types turns reference parameters into held values, so the arguments
    // live in this tuple until the device call returns.
    std::tuple<std::decay_t<P>...> values = reader.template ReadValues<std::decay_t<P>...>();
    // Resolve returns a temporary, which binds to value and const reference parameters only. An
    // operation that takes a non-const reference therefore needs a hand-written replay.
    std::apply([&](auto&... value) { (device.*operation)(Resolve(value)...); }, values);
}
// The device operation each generated command calls.
template <GfxDeviceOperation operation>
struct GeneratedOperation;
// Maps an operation to its member pointer, from which ReplayGenerated takes the argument types.
// The pointer is deduced with auto, so an operation in the generated form can't be an overloaded
// name.
#define GFX_WORKER_MEMBER_gen(name)                                                                          \
    template <>                                                                                              \
    struct GeneratedOperation<kGfxDeviceOp##name>                                                            \
    {                                                                                                        \
        static constexpr auto kMember = &GfxDevice::name;                                                    \
    };
// Expands to nothing: a hand-written operation gets no GeneratedOperation, so asking for its
// generated replay by mistake fails to compile.
#define GFX_WORKER_MEMBER_hand(name)
#define GFX_DEVICE_DESTRUCTOR(...)
// The form column of the operation table, gen or hand, is pasted onto the macro name and so picks
// one of the two macros above for each row.
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, command, serve, form, ...) GFX_WORKER_MEMBER_##form(name)
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
#undef GFX_WORKER_MEMBER_gen
#undef GFX_WORKER_MEMBER_hand

// The description is kept as raw bytes in the state object. Copying it out avoids reading those
// bytes through a type and alignment they may not have; Desc has to be the type the client stored
// for this kind of state.
template <typename Desc>
Desc DescriptionOf(const ClientStateObject& state)
{
    Desc desc;
    std::memcpy(&desc, state.description.data(), sizeof(Desc));
    return desc;
}

// The stream carries untyped addresses. A cast back from void* adjusts nothing, so the writer must
// have put in the address as this very type.
ClientStateObject* StateAt(const void* address)
{
    return static_cast<ClientStateObject*>(const_cast<void*>(address));
}

GfxBuffer* BufferAt(const void* address)
{
    return static_cast<GfxBuffer*>(const_cast<void*>(address));
}

// Yields the base class pointer. Replays that need the client's proxy cast down from it, which is
// right only if the written address was that of the GPUSkinningInfo part.
GPUSkinningInfo* SkinningAt(const void* address)
{
    return static_cast<GPUSkinningInfo*>(const_cast<void*>(address));
}

// A debug name as the client writes it: its length with the terminating zero, then the text. Null
// when the text does not end in its zero.
const char* ReadName(GfxCommandReader& reader)
{
    // For the name "Rock" the stream holds 5 and then five bytes. The bytes are consumed before
    // they are checked, so a rejected name leaves the reader at the next command. Length 0 is
    // tested before the last byte is looked at, since 0 - 1 would wrap around.
    const auto length = reader.Read<uint32_t>();
    const auto* name = static_cast<const char*>(reader.ReadInline(length));
    return name != nullptr && length != 0 && name[length - 1] == '\0' ? name : nullptr;
}
} // namespace

// The reader starts on the client's live stream. m_TopStream is the stream to return to when no
// list is playing; it differs from m_MainStream only while a render job's stream is being
// replayed. The second argument of SetStream is false for such live streams and true for display
// lists.
GfxDeviceWorker::GfxDeviceWorker(GfxDeviceClient& client)
    : m_Client(client), m_MainStream(client.GetLiveStream()), m_TopStream(m_MainStream)
{
    m_Reader.SetStream(m_MainStream, false);
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    while (m_PlaybackDepth > 0)
        PopDisplayList();
    if (m_ThreadStarted)
    {
        // The thread leaves its loop only after replaying WorkerQuit, so that command has to be in
        // the stream by now or this join does not return.
        m_Thread.Join();
        m_ThreadStarted = false;
    }
    EndSharedSheetRun();
    if (m_OwnsDevice && m_Device != nullptr)
    {
        // The worker thread has ended and given up the device, so the destroying thread takes the
        // executing role before it tears the device down.
        SetExecutingGfxThreadToCurrent();
        // A device that is still registered as the executing one is destroyed through the
        // registration, any other directly. One branch runs, so the device is destroyed once.
        if (GetExecutingGfxDevice() == m_Device)
            DestroyExecutingGfxDevice();
        else
            NIMBO_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }
}

// Creates the real device and registers it, on the calling thread. On failure it returns null and
// owns nothing, so the destructor has no device to destroy. Without startThread nothing is
// replayed by itself; the commands then have to be run through RunCommand or Run.
GfxDevice* GfxDeviceWorker::Startup(int type, bool startThread, bool referenceRasterizer)
{
    m_Device = CreateRealGfxDevice(type, referenceRasterizer);
    if (m_Device == nullptr)
        return nullptr;
    m_OwnsDevice = true;
    SetExecutingGfxDevice(m_Device);
    if (startThread)
        StartThread();
    return m_Device;
}

// Hands the device from the calling thread to a new worker thread. Does nothing without a device
// or when the thread is already running.
void GfxDeviceWorker::StartThread()
{
    if (m_Device == nullptr || m_ThreadStarted)
        return;
    m_Thread.SetName("NimboGfxDeviceWorker");
    m_Thread.SetTempAllocatorSize(262144);
    // Ownership has to be given up before the thread starts, because the first thing ThreadEntry
    // does is to acquire it.
    m_Device->ReleaseThreadOwnership();
    // The core's threads take no processor hint: every thread may run on any processor, which is
    // what GetThreadProcessor asks for.
    m_Thread.Start(&GfxDeviceWorker::ThreadEntry, this);
    // Until the worker holds the device and is its executing thread, this thread still passes
    // for the executing one and would call the device directly, beside the worker.
    if (m_Thread.GetThreadID() != 0)
        m_TakenOver.WaitForSignal();
    m_Thread.SetPriority(GetThreadPriority());
    m_ThreadStarted = true;
}

// Entry point of the worker thread. It holds the device from its first step to its last, and in
// between replays commands until WorkerQuit.
void* GfxDeviceWorker::ThreadEntry(void* data)
{
    auto* worker = static_cast<GfxDeviceWorker*>(data);
    worker->m_Device->AcquireThreadOwnership();
    SetExecutingGfxThreadToCurrent();
    // Comes after both the ownership and the executing role are taken, since StartThread goes on
    // as soon as it is signalled.
    worker->m_TakenOver.Signal();
    worker->m_Device->OnThreadReady(true);
    worker->Run();
    // The device is destroyed on the thread that joins this one; a GL context still current here
    // could not be made current there.
    worker->m_Device->ReleaseThreadOwnership();
    return nullptr;
}

// Does not return. The length of an unknown command's arguments is unknown too, so there is no way
// to find where the next command begins.
void GfxDeviceWorker::ReportUnknownCommand(uint32_t lastId, uint32_t id)
{
    const core::string message = Format("Gfx command not handled: %d (Last command: %d)", int(id), int(lastId));
    ErrorString(message);
    // The log may be a file nobody reads before the process is gone.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
}

// Blocks until the worker has passed the given fence. The signed difference keeps the comparison
// right when the counter wraps: for fence 2 and a count of 0xFFFFFFFE the difference is 4, so it
// waits; once the count is 2 it is 0 and the wait ends. That holds while the two are less than
// 2^31 apart. The acquire load pairs with the release store in InsertCPUFence. Signals left over
// from fences nobody waited for just cost an extra turn of the loop.
void GfxDeviceWorker::WaitForCPUFence(uint32_t fence)
{
    // Every passed fence releases the semaphore once, so each wake-up re-reads the count.
    while (int32_t(fence - m_PassedFences.load(std::memory_order_acquire)) > 0)
        m_FenceSemaphore.WaitForSignal();
}

// Returns the snapshot taken by the last SynchronizeFrameStats command, not the device's running
// numbers, which belong to the replaying thread. Both sides copy under the same lock, so a
// half-written snapshot is not seen.
void GfxDeviceWorker::CopyFrameStats(GfxFrameStats& destination)
{
    Mutex::AutoLock lock(m_StatsMutex);
    destination = m_PublishedStats;
}

// Reads the bulk data of a command. The result may lie in m_Scratch, which is handed to the next
// payload read as well, so it must be used before another payload is read. pointerForm has to
// match the form the client wrote; most replays take it from bit 0 of their flags.
const void* GfxDeviceWorker::ReadBufferData(size_t size, bool pointerForm)
{
    const void* data = m_Reader.ReadPayload(size, pointerForm, m_Scratch);
    OnPayloadRead(data, size);
    return data;
}

// On success the playback takes over one reference of the caller's, which PopDisplayList releases.
// On failure the reference stays with the caller, who has to release it.
bool GfxDeviceWorker::PushDisplayList(GfxDisplayList& list)
{
    if (m_PlaybackDepth >= kGfxDisplayListMaxDepth)
    {
        ErrorString("Display list nesting deeper than 4 levels is not supported");
        return false;
    }
    // Each nesting level has its own stream: the outermost list uses entry 0, a list called from
    // it entry 1. An outer list's stream is thus left alone while the inner one plays.
    CrossThreadStream& stream = m_NestedStreams[m_PlaybackDepth];
    stream.InitReadOnly(list.GetData(), static_cast<uint32_t>(list.GetSize()));
    m_PlaybackStack[m_PlaybackDepth] = &list;
    ++m_PlaybackDepth;
    m_Reader.SetStream(&stream, true);
    return true;
}

// Ends the innermost list and sends the reader back to where it was called from. Does nothing when
// no list is playing.
void GfxDeviceWorker::PopDisplayList()
{
    if (m_PlaybackDepth == 0)
        return;
    --m_PlaybackDepth;
    GfxDisplayList* list = m_PlaybackStack[m_PlaybackDepth];
    m_PlaybackStack[m_PlaybackDepth] = nullptr;
    // Going from depth 2 to 1 returns to nested stream 0. Going from 1 to 0 returns to
    // m_TopStream, which can be a render job's stream, not only the main one.
    if (m_PlaybackDepth > 0)
        m_Reader.SetStream(&m_NestedStreams[m_PlaybackDepth - 1], true);
    else
        m_Reader.SetStream(m_TopStream, false);
    // Released after the reader has left the list's stream, since this may be the last reference
    // and the stream reads the list's data.
    if (list != nullptr)
        list->Release();
}

// Plays a whole list, lists it calls included, before it returns. It takes a reference of its own
// for the playback, so the caller keeps its own.
void GfxDeviceWorker::RunDisplayList(GfxDisplayList& list)
{
    list.AddRef();
    // Playback is over when the depth falls back to this value. Called at depth 1, the list runs
    // at 2, a list nested in it at 3, and the loop ends when EndDisplayList brings the depth back
    // to 1.
    const int outer = m_PlaybackDepth;
    if (!PushDisplayList(list))
    {
        list.Release();
        return;
    }
    while (m_PlaybackDepth > outer)
        RunCommand();
}

// Gives back the one reference that the writer added for a run of SetShaderPrograms commands with
// the same sheet. Clearing the pointer makes a second call harmless and lets the next command
// start a new run.
void GfxDeviceWorker::EndSharedSheetRun()
{
    if (m_RunSheet != nullptr)
        m_RunSheet->Release();
    m_RunSheet = nullptr;
}

// Replays one command and returns false only for WorkerQuit. The order is fixed: the replay
// itself, then the end of a sheet run, the release of stream space and the signal to the client.
bool GfxDeviceWorker::RunNext()
{
    // Commands played from a list were captured without waiting, and job clients never wait:
    // only the main client's own commands are signalled.
    const bool inList = m_PlaybackDepth > 0;
    // Like inList, taken before the replay, which can change both. EndDisplayList starts at depth
    // 1 and leaves 0, yet it is a list's command; EndRenderJobStream leaves m_TopStream on the
    // main stream, yet it came from the job's.
    const CrossThreadStream* const top = m_TopStream;
    const uint32_t id = m_Reader.ReadCommand();
    const ReplayFunction replay = ReplayOf(id);
    if (replay == nullptr)
        ReportUnknownCommand(m_LastCommandId, id);
    replay(*this);
    // Kept for the report of an unknown command: the command before it is often the one whose
    // replay read too much or too little.
    m_LastCommandId = id;
    if (const uint8_t after = GfxCommands::AfterReadOf(id); after != 0)
    {
        // A list's commands are no run's: each of its sheets is held by the list.
        if ((after & GfxCommands::kAfterReadEndsSheetRun) != 0 && !inList)
            EndSharedSheetRun();
        // Space is given back before the signal, so a client woken by it finds the space already
        // free.
        if ((after & GfxCommands::kAfterReadRelease) != 0)
            m_Reader.Release();
        if ((after & GfxCommands::kAfterReadSignal) != 0 && !inList && top == m_MainStream)
        {
            // After WorkerQuit's signal the client may destroy its stream at once.
            m_Client.GetCompletionSemaphore().Signal();
        }
        // Only WorkerQuit quits, and it has after-read steps.
        if (m_Quit)
            return false;
    }
    // Commands without a release step would otherwise keep the stream space they occupied.
    // Releasing once per 128 commands bounds that without paying for a release on each one.
    if (++m_SinceRelease == 128)
    {
        m_Reader.Release();
        m_SinceRelease = 0;
    }
    return true;
}

bool GfxDeviceWorker::RunCommand()
{
    return RunNext();
}

// Body of the worker thread; returns once WorkerQuit has been replayed.
void GfxDeviceWorker::Run()
{
    while (RunNext())
    {
    }
}

// Like ReadBufferData, but for payloads the client writes in blocks. The two are not
// interchangeable: a replay has to use the one that matches its writer. The result may lie in
// m_Scratch here too.
const void* GfxDeviceWorker::ReadBlockData(size_t size)
{
    const void* data = m_Reader.ReadBlockPayload(size, m_Scratch);
    OnPayloadRead(data, size);
    return data;
}

// ---- Replays: one per command id

#define GFX_WORKER_REPLAY(name) template <> void GfxDeviceWorker::Replay<GfxCommands::Of(kGfxDeviceOp##name)>()
// For commands that stand for no device operation and so have an id of their own in GfxCommands.
// All specialisations made with these two macros must stand above ReplayTable, which names
// Replay<id> and would otherwise use it before it is specialised.
#define GFX_WORKER_REPLAY_EXTRA(name) template <> void GfxDeviceWorker::Replay<GfxCommands::k##name>()

// The generated commands: their arguments in order, proxies resolved on the way.
template <GfxDeviceOperation operation>
void GfxDeviceWorker::ReplayGenerated()
{
    // The types to read come from the operation's signature, so changing a parameter there changes
    // what is read here, and the client has to write the same types.
    ReplayArguments(m_Reader, Device(), GeneratedOperation<operation>::kMember);
}

// Only sets the flag. RunNext still performs this command's after-read steps, the signal among
// them, before it returns false.
GFX_WORKER_REPLAY_EXTRA(WorkerQuit)
{
    m_Quit = true;
}

// Starts playing a list: patches the list with the values that follow the call in the stream, then
// moves the reader to it. The list's commands are run by the following RunNext calls, not in here.
GFX_WORKER_REPLAY_EXTRA(CallDisplayList)
{
    const bool fromList = m_PlaybackDepth > 0;
    auto* list = static_cast<GfxDisplayList*>(const_cast<void*>(Read<const void*>()));
    // How many value bytes follow is known only from the list, so without one there is nothing
    // that could be read.
    if (list == nullptr)
        return;
    // The values follow in the client's order; they are read even when the list is refused,
    // so the stream stays in step.
    for (int kind = 0; kind < kPatchKindCount; ++kind)
    {
        const size_t bytes = list->PatchValueBytes(kind);
        if (bytes == 0)
            continue;
        // What came before is copied out (the list, the previous kind's values): release it, or a
        // client waiting for ring space to write these values waits on a worker waiting for them.
        m_Reader.Release();
        const void* values = m_Reader.ReadInline(bytes);
        // A list that is about to be refused for its depth is left unpatched.
        if (values != nullptr && m_PlaybackDepth < kGfxDisplayListMaxDepth)
            list->ApplyPatchValues(kind, static_cast<const uint8_t*>(values));
    }
    // A call in the ring brings the client's reference; one inside a list is played again
    // each time its list is, so each playback takes its own.
    if (fromList)
        list->AddRef();
    // A refused playback has no PopDisplayList to release the reference, so it is given back here.
    if (!PushDisplayList(*list))
        list->Release();
}

// Moves the reader back to the caller and drops the playback's reference. At depth 0 it has no
// effect.
GFX_WORKER_REPLAY_EXTRA(EndDisplayList)
{
    PopDisplayList();
}

GFX_WORKER_REPLAY_EXTRA(BeginRenderJobStream)
{
    auto* stream = static_cast<CrossThreadStream*>(const_cast<void*>(Read<const void*>()));
    // Job streams do not nest, and they start only from the main stream itself: inside a display
    // list or another job stream the command is ignored.
    if (stream == nullptr || m_PlaybackDepth > 0 || m_TopStream != m_MainStream)
        return;
    // The main client may reuse what was read; the job stream is waited on until its job
    // has written.
    m_Reader.Release();
    // With m_TopStream moved, a display list played by the job returns to the job's stream, and
    // RunNext stops signalling the main client for the commands it replays.
    m_TopStream = stream;
    m_Reader.SetStream(stream, false);
}

GFX_WORKER_REPLAY_EXTRA(EndRenderJobStream)
{
    // Written by the job into its own stream, so it has to be read before the reader moves away
    // from it.
    auto* jobClient = static_cast<GfxDeviceClient*>(const_cast<void*>(Read<const void*>()));
    if (m_TopStream == m_MainStream)
        return;
    // Released before the client goes back: its next job writes from here on.
    m_Reader.Release();
    // The worker is off the job's stream before the client is given back, because another job may
    // take that client at once and write to it.
    m_TopStream = m_MainStream;
    m_Reader.SetStream(m_MainStream, false);
    if (jobClient != nullptr)
        RenderJobClientPool::Get().GiveBack(*jobClient);
}

// Kept by the client, then the same operation here.
GFX_WORKER_REPLAY(InvalidateState)
{
    Device().InvalidateState();
}

GFX_WORKER_REPLAY(SetMaxBufferedFrames)
{
    // Hand-written in the table because of what the client does with the call, while the replay is
    // the usual one. The types still come from the operation's signature, so the client's own
    // writer must follow it in type and order.
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetMaxBufferedFrames);
}

GFX_WORKER_REPLAY(Clear)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::Clear);
}

GFX_WORKER_REPLAY(SetInvertProjectionMatrix)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetInvertProjectionMatrix);
}

GFX_WORKER_REPLAY(SetSRGBWrite)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetSRGBWrite);
}

GFX_WORKER_REPLAY(SetInvertCulling)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetInvertCulling);
}

GFX_WORKER_REPLAY(SetForceCullMode)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetForceCullMode);
}

GFX_WORKER_REPLAY(SetWireframe)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetWireframe);
}

GFX_WORKER_REPLAY(SetWorldMatrix)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetWorldMatrix);
}

GFX_WORKER_REPLAY(SetViewMatrix)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetViewMatrix);
}

GFX_WORKER_REPLAY(SetProjectionMatrix)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetProjectionMatrix);
}

GFX_WORKER_REPLAY(SetStereoMatrix)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetStereoMatrix);
}

GFX_WORKER_REPLAY(SetViewport)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetViewport);
}

GFX_WORKER_REPLAY(SetScissorRect)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetScissorRect);
}

GFX_WORKER_REPLAY(DisableScissor)
{
    Device().DisableScissor();
}

GFX_WORKER_REPLAY(SetGlobalDepthBias)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetGlobalDepthBias);
}

GFX_WORKER_REPLAY(SetRandomWriteTargetTexture)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetRandomWriteTargetTexture);
}

GFX_WORKER_REPLAY(SetRandomWriteTargetBuffer)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::SetRandomWriteTargetBuffer);
}

GFX_WORKER_REPLAY(ClearRandomWriteTargets)
{
    Device().ClearRandomWriteTargets();
}

GFX_WORKER_REPLAY(DynamicBatchMesh)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::DynamicBatchMesh);
}

GFX_WORKER_REPLAY(ForwardToVRDevice)
{
    ReplayArguments(m_Reader, Device(), &GfxDevice::ForwardToVRDevice);
}

// State objects
GFX_WORKER_REPLAY(CreateBlendState)
{
    // Only the address is in the stream; the description is read from the object itself, which
    // therefore must exist and stay unchanged until this replay. Later commands that set the state
    // find realState filled because the stream keeps their order.
    ClientStateObject* state = StateAt(Read<const void*>());
    state->realState = Device().CreateBlendState(DescriptionOf<BlendStateDesc>(*state));
}

GFX_WORKER_REPLAY(CreateDepthState)
{
    ClientStateObject* state = StateAt(Read<const void*>());
    state->realState = Device().CreateDepthState(DescriptionOf<DepthStateDesc>(*state));
}

GFX_WORKER_REPLAY(CreateStencilState)
{
    ClientStateObject* state = StateAt(Read<const void*>());
    state->realState = Device().CreateStencilState(DescriptionOf<StencilStateDesc>(*state));
}

GFX_WORKER_REPLAY(CreateRasterState)
{
    ClientStateObject* state = StateAt(Read<const void*>());
    state->realState = Device().CreateRasterState(DescriptionOf<RasterStateDesc>(*state));
}

GFX_WORKER_REPLAY(SetBlendState)
{
    // The client recorded the address of its own state object. The real state can be looked up
    // only now, since it is this thread that created it.
    Device().SetBlendState(
        static_cast<const DeviceBlendState*>(GfxDeviceClient::RealState(Read<const void*>())));
}

GFX_WORKER_REPLAY(SetDepthState)
{
    Device().SetDepthState(
        static_cast<const DeviceDepthState*>(GfxDeviceClient::RealState(Read<const void*>())));
}

GFX_WORKER_REPLAY(SetRasterState)
{
    Device().SetRasterState(
        static_cast<const DeviceRasterState*>(GfxDeviceClient::RealState(Read<const void*>())));
}

GFX_WORKER_REPLAY(SetStencilState)
{
    const auto [state, stencilRef] = m_Reader.ReadValues<const void*, int32_t>();
    Device().SetStencilState(static_cast<const DeviceStencilState*>(GfxDeviceClient::RealState(state)), stencilRef);
}

// Per-draw data, textures and programs
GFX_WORKER_REPLAY(SetExtraPerDrawData)
{
    // A fixed 32 bytes without a length in front, so writer and reader have to agree on the size.
    // The pointer leads into the stream and is good only during this call.
    Device().SetExtraPerDrawData(m_Reader.ReadInline(32));
}

GFX_WORKER_REPLAY(SetTextures)
{
    const auto [stage, count] = m_Reader.ReadValues<int32_t, int32_t>();
    // The size comes from the count read just before, so the client must have written exactly that
    // many GfxTextureParam records.
    const void* bindings = m_Reader.ReadInline(size_t(count) * sizeof(GfxTextureParam));
    Device().SetTextures(static_cast<ShaderType>(stage), count,
                       static_cast<const GfxTextureParam*>(bindings));
}

// Here the whole sheet travels in the stream as bytes and is unpacked into a member that later
// calls use again, unlike SetShaderPrograms, which passes a shared sheet by address. If unpacking
// fails, the programs set before stay in force, and the bytes are already consumed.
GFX_WORKER_REPLAY(ApplyShaderPrograms)
{
    const auto size = Read<uint32_t>();
    const void* bytes = m_Reader.ReadInline(size);
    if (bytes != nullptr &&
        m_AppliedSheet.InitFromSerialized(static_cast<const uint8_t*>(bytes), size, &m_AppliedLayout))
        Device().ApplyShaderPrograms(m_AppliedSheet);
}

GFX_WORKER_REPLAY(SetShaderPrograms)
{
    auto* sheet = static_cast<ShaderPropertySheet*>(const_cast<void*>(Read<const void*>()));
    // Set before the old run is ended, so the earlier sheet is not released while it is still the
    // device's current one. For the sheets A, A, B the single reference on A covers both of its
    // commands and is released when B arrives.
    Device().SetShaderPrograms(sheet);
    // A different sheet starts a run: the writer added a reference for it and the run before
    // it is over. The same sheet again came without one.
    if (m_PlaybackDepth == 0 && sheet != m_RunSheet)
    {
        EndSharedSheetRun();
        m_RunSheet = sheet;
    }
}

GFX_WORKER_REPLAY(SetShadersMainThread)
{
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParams* params[kShaderTypeCount];
    // Stages without a program have no bytes in the stream and keep a null here. The other two
    // arrays are filled completely by the loops below.
    const uint8_t* buffers[kShaderTypeCount] = {};
    // The order in the stream is six program addresses, six parameter addresses, then length and
    // bytes for each stage that has a program. Reading them stage by stage would mix them up.
    for (GpuProgram*& program : programs)
        program = static_cast<GpuProgram*>(const_cast<void*>(Read<const void*>()));
    for (const GpuProgramParams*& stageParams : params)
        stageParams = static_cast<const GpuProgramParams*>(Read<const void*>());
    // Each stage with a program has its parameter bytes in the stream, used in place.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (programs[stage] != nullptr)
            buffers[stage] = static_cast<const uint8_t*>(m_Reader.ReadInline(Read<uint32_t>()));
    Device().SetShadersThreadable(programs, params, buffers);
}

GFX_WORKER_REPLAY(DestroyGpuProgramData)
{
    Device().DestroyGpuProgramData(static_cast<GpuProgramData*>(const_cast<void*>(Read<const void*>())));
}

GFX_WORKER_REPLAY(DestroyGpuProgram)
{
    Device().DestroyGpuProgram(static_cast<GpuProgram*>(const_cast<void*>(Read<const void*>())));
}

GFX_WORKER_REPLAY(CreateGpuProgram)
{
    // The command has no arguments: the requests wait in a queue of the client. One command
    // empties the queue, so a later one may find it empty and do nothing.
    while (GpuProgramRequest* request = m_Client.PopProgramRequest())
    {
        request->result =
            Device().CreateGpuProgram(request->programType, request->sourceRecord, *request->output);
        // The result and the output have to be complete by now, and the request must not be
        // touched afterwards: the thread that made it may go on and discard it.
        request->done.Signal();
    }
}

// Buffers
GFX_WORKER_REPLAY(CreateVertexBuffer)
{
    // The client already holds the proxy and may have recorded further commands with it. They come
    // later in the stream, so they find the real buffer in place.
    static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()))->realBuffer =
        Device().CreateVertexBuffer();
}

GFX_WORKER_REPLAY(CreateIndexBuffer)
{
    static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()))->realBuffer =
        Device().CreateIndexBuffer();
}

GFX_WORKER_REPLAY(UpdateBuffer)
{
    auto* proxy = static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()));
    // Each value is read in a statement of its own. C++ leaves the order in which call arguments
    // are evaluated open, so reads placed inside the device call could be swapped.
    const auto usage = Read<int32_t>();
    const auto word = Read<int32_t>();
    const auto size = Read<uint64_t>();
    const auto flags = Read<uint32_t>();
    const bool hasData = Read<uint32_t>() != 0;
    // Without data the device gets null together with the size. With data, bit 0 of the flags
    // tells in which form the client wrote it.
    const void* data = hasData ? ReadBufferData(size, (flags & 1u) != 0) : nullptr;
    Device().UpdateBuffer(proxy->realBuffer, usage, word, size, data, flags);
}

// Begin and end of a buffer write reach the worker as this one command, with the written bytes
// attached. The mapping, the copy and the unmapping are all done here.
GFX_WORKER_REPLAY(EndBufferWrite)
{
    auto* proxy = static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()));
    const auto offset = Read<uint64_t>();
    const auto size = Read<uint64_t>();
    // Read before anything is checked, so a refused write still leaves the reader at the next
    // command.
    const void* data = ReadBufferData(size, false);
    GfxBuffer* real = proxy->realBuffer;
    const uint64_t bufferSize = real != nullptr ? real->m_Size : 0;
    // A missing real buffer counts as size 0. Offset and size are compared singly before their
    // sum, so a huge value is refused before the addition could hide it. With a buffer of 256
    // bytes, offset 200 and size 100 each pass, but the sum of 300 does not.
    if (data == nullptr || offset > bufferSize || size > bufferSize || offset + size > bufferSize)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        return;
    }
    // If the device maps nothing, the data is dropped and EndBufferWrite is not called, as there
    // is no mapping to end.
    if (void* mapped = Device().BeginBufferWrite(real, offset, size))
    {
        std::memcpy(mapped, data, size);
        Device().EndBufferWrite(real, size);
    }
}

// The proxy is destroyed here and not by the client, because commands recorded earlier still carry
// its address. Once this command is recorded the client must not use the proxy again.
GFX_WORKER_REPLAY(DeleteBuffer)
{
    auto* proxy = static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()));
    if (proxy->realBuffer != nullptr)
        Device().DeleteBuffer(proxy->realBuffer);
    NIMBO_DELETE(proxy, kMemGfxDevice);
}

GFX_WORKER_REPLAY(DrawBuffers)
{
    const auto [indexProxy, streamCount, rangeCount, declaration, channelMask] =
        m_Reader.ReadValues<const void*, int32_t, int32_t, const void*, uint32_t>();
    GfxBuffer* indices = GfxDeviceClient::RealBuffer(static_cast<GfxBuffer*>(const_cast<void*>(indexProxy)));
    // A draw binds a few streams: those stay on the stack, so a draw allocates nothing; more go
    // into an array the worker keeps.
    VertexStreamSource fewStreams[kGfxFewDrawStreams];
    VertexStreamSource* streams = fewStreams;
    // The array must have room for streamCount entries before the loop below fills it. The member
    // keeps its memory between draws, so repeated large draws need not allocate each time.
    if (streamCount > kGfxFewDrawStreams)
    {
        m_DrawStreams.resize_initialized(size_t(streamCount));
        streams = m_DrawStreams.data();
    }
    for (int i = 0; i < streamCount; ++i)
    {
        const auto [buffer, stride] = m_Reader.ReadValues<const void*, uint32_t>();
        streams[i].buffer = GfxDeviceClient::RealBuffer(static_cast<GfxBuffer*>(const_cast<void*>(buffer)));
        streams[i].stride = stride;
    }
    // Used in place: a range consists of 4-byte words, which the stream's alignment suits. At
    // eight words a range, three ranges are 96 bytes.
    const auto* ranges = static_cast<const DrawBuffersRange*>(
        m_Reader.ReadInline(size_t(rangeCount) * sizeof(DrawBuffersRange)));
    // The client's declaration only carries a vertex layout; the device's declaration for it comes
    // from the device's cache. A draw without a declaration passes null on.
    VertexDeclaration* real = nullptr;
    if (declaration != nullptr)
        real =
            Device().GetVertexDeclaration(static_cast<const ClientVertexDeclaration*>(declaration)->layout);
    Device().DrawBuffers(indices, streams, streamCount, ranges, rangeCount, real, channelMask);
}

// Geometry jobs, batches and skinning
GFX_WORKER_REPLAY(ScheduleGeometryJobs)
{
    const auto job = Read<GeometryJobFunc>();
    const auto count = Read<int32_t>();
    const void* inlined = m_Reader.ReadInline(size_t(count) * sizeof(GeometryJobRecord));
    // The stream keeps 4-byte alignment; the records hold pointers, so they are read from an
    // aligned copy when they do not lie on their own alignment.
    const auto* records = static_cast<const GeometryJobRecord*>(inlined);
    dynamic_array<GeometryJobRecord> aligned(kMemTempAlloc);
    if (inlined != nullptr && reinterpret_cast<uintptr_t>(inlined) % alignof(GeometryJobRecord) != 0)
    {
        aligned.resize_uninitialized(size_t(count));
        std::memcpy(aligned.data(), inlined, size_t(count) * sizeof(GeometryJobRecord));
        records = aligned.data();
    }
    // The records lie either in the stream or in the temporary copy, and neither outlasts this
    // replay.
    Device().GetGeometryJobSlots().ScheduleGeometryJobs(Device(), job, records, count, true);
}

GFX_WORKER_REPLAY(ScheduleDynamicGeometryJobs)
{
    const auto job = Read<DynamicGeometryJobFunc>();
    const auto completion = Read<DynamicGeometryJobCompletion>();
    auto* header = static_cast<DynamicGeometryJobHeader*>(const_cast<void*>(Read<const void*>()));
    const auto entries = Read<int32_t>();
    const auto topology = Read<GfxPrimitiveType>();
    auto chunk = Read<DynamicGeometryChunk>();
    Device().ScheduleDynamicGeometryJobs(job, completion, header, entries, topology, chunk);
}

GFX_WORKER_REPLAY(WaitOnGeometryJobFence)
{
    Device().WaitOnGeometryJobFence(Read<uint32_t>());
}

GFX_WORKER_REPLAY(WaitOnAllGeometryJobs)
{
    Device().WaitOnAllGeometryJobs();
}

GFX_WORKER_REPLAY(BeginDynamicBatch)
{
    // Not const, because the device takes the mask by address. Whatever it might write there ends
    // with this replay and does not reach the client.
    auto mask = Read<uint32_t>();
    const auto flags = Read<uint32_t>();
    const auto stride = Read<uint32_t>();
    const void* declaration = Read<const void*>();
    const auto vertices = Read<int32_t>();
    const auto indices = Read<int32_t>();
    const auto topology = Read<GfxPrimitiveType>();
    VertexDeclaration* real = nullptr;
    if (declaration != nullptr)
        real =
            Device().GetVertexDeclaration(static_cast<const ClientVertexDeclaration*>(declaration)->layout);
    Device().BeginDynamicBatch(&mask, flags, stride, real, vertices, indices, topology);
}

GFX_WORKER_REPLAY(UpdateGpuSkinningPoses)
{
    GPUSkinningInfo* info = GfxDeviceClient::RealSkinningInfo(SkinningAt(Read<const void*>()));
    const auto count = Read<int32_t>();
    // The size of the payload follows from the bone count, one matrix each; the stream has no
    // separate size for it.
    const void* bones = ReadBufferData(size_t(count) * sizeof(Matrix4x4f), false);
    Device().UpdateGpuSkinningPoses(info, static_cast<const Matrix4x4f*>(bones), count);
}

GFX_WORKER_REPLAY(CreateGpuSkinningInfo)
{
    // SkinningAt gives the base pointer and the cast goes down to the client's proxy, so that the
    // same address serves here and in the commands that resolve it.
    static_cast<ClientGpuSkinningInfo*>(SkinningAt(Read<const void*>()))->realInfo =
        Device().CreateGpuSkinningInfo();
}

GFX_WORKER_REPLAY(DeleteGpuSkinningInfo)
{
    auto* proxy = static_cast<ClientGpuSkinningInfo*>(SkinningAt(Read<const void*>()));
    // The real object may be missing if the device made none. The proxy is deleted either way, and
    // here rather than in the client, as with buffers.
    if (proxy->realInfo != nullptr)
        Device().DeleteGpuSkinningInfo(proxy->realInfo);
    NIMBO_DELETE(proxy, kMemGfxDevice);
}

GFX_WORKER_REPLAY(SkinOnGpu)
{
    GpuSkinningParams params;
    // The fields are read in the order of the stream, with the proxies resolved as they come.
    // Reordering these lines would change which value lands in which field.
    params.source.buffer = GfxDeviceClient::RealBuffer(BufferAt(Read<const void*>()));
    params.source.stride = Read<uint32_t>();
    params.boneInfluences = GfxDeviceClient::RealBuffer(BufferAt(Read<const void*>()));
    params.info = GfxDeviceClient::RealSkinningInfo(SkinningAt(Read<const void*>()));
    params.output = GfxDeviceClient::RealBuffer(BufferAt(Read<const void*>()));
    params.vertexCount = Read<int32_t>();
    params.bonesPerVertex = Read<int32_t>();
    params.flags = Read<uint32_t>();
    params.runNow = Read<bool>();
    Device().SkinOnGpu(params);
}

// Render surfaces
GFX_WORKER_REPLAY(AllocRenderSurface)
{
    auto* proxy = static_cast<ClientRenderSurface*>(const_cast<void*>(Read<const void*>()));
    const bool color = Read<bool>();
    proxy->realSurface = Device().AllocRenderSurface(color);
}

GFX_WORKER_REPLAY(DeallocRenderSurface)
{
    auto* proxy = static_cast<ClientRenderSurface*>(const_cast<void*>(Read<const void*>()));
    // The real surface goes first, then the proxy. The proxy is a plain memory block, hence freed
    // and not deleted.
    if (proxy->realSurface != nullptr)
        Device().DeallocRenderSurface(proxy->realSurface);
    NIMBO_FREE(kMemGfxDevice, proxy);
}

GFX_WORKER_REPLAY(CreateColorSurfacePlatform)
{
    auto* proxy = static_cast<ClientRenderSurface*>(const_cast<void*>(Read<const void*>()));
    const auto format = Read<int32_t>();
    // Past this check the common head of the record, with size, samples and flags, is copied from
    // the proxy so that the device creates what the client described. Only the base part is
    // assigned; the device's own longer tail stays as it is. What the device then changes in its
    // record is not copied back here.
    if (proxy->realSurface == nullptr)
        return;
    *proxy->realSurface = static_cast<const RenderSurfaceBase&>(*proxy);
    Device().CreateColorSurfacePlatform(proxy->realSurface, static_cast<RenderTextureFormat>(format));
}

GFX_WORKER_REPLAY(CreateDepthSurfacePlatform)
{
    auto* proxy = static_cast<ClientRenderSurface*>(const_cast<void*>(Read<const void*>()));
    const auto format = Read<int32_t>();
    // As for color surfaces: the proxy's common head is copied into the real record before the
    // device reads it.
    if (proxy->realSurface == nullptr)
        return;
    *proxy->realSurface = static_cast<const RenderSurfaceBase&>(*proxy);
    Device().CreateDepthSurfacePlatform(proxy->realSurface, static_cast<DepthBufferFormat>(format));
}

GFX_WORKER_REPLAY(DestroyRenderSurfacePlatform)
{
    RenderSurfaceBase* real = GfxDeviceClient::RealSurface(
        static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>())));
    // Only the API objects go. The proxy and the real record remain until DeallocRenderSurface.
    if (real != nullptr)
        Device().DestroyRenderSurfacePlatform(real);
}

GFX_WORKER_REPLAY(DiscardContents)
{
    RenderSurfaceHandle real(GfxDeviceClient::RealSurface(
        static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>()))));
    Device().DiscardContents(real);
}

GFX_WORKER_REPLAY(CopyRenderSurfaceDesc)
{
    auto* destination = static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>()));
    auto* source = static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>()));
    if (GfxDeviceClient::RealSurface(destination) != nullptr)
        Device().CopyRenderSurfaceDesc(GfxDeviceClient::RealSurface(destination),
                                     GfxDeviceClient::RealSurface(source));
}

GFX_WORKER_REPLAY(ResolveRenderSurfaceTexture)
{
    auto* proxy = static_cast<ClientRenderSurface*>(const_cast<void*>(Read<const void*>()));
    const auto texture = Read<TextureID>();
    // Both values have been read by now, so skipping the call costs nothing. As on creation, the
    // proxy's head is copied to the real record first, so the device resolves with the client's
    // current values.
    if (proxy != nullptr && proxy->realSurface != nullptr)
    {
        *proxy->realSurface = static_cast<const RenderSurfaceBase&>(*proxy);
        Device().ResolveRenderSurfaceTexture(proxy->realSurface, texture);
    }
}

GFX_WORKER_REPLAY(SetBackBufferColorDepthSurface)
{
    auto* color = static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>()));
    auto* depth = static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>()));
    Device().SetBackBufferColorDepthSurface(GfxDeviceClient::RealSurface(color),
                                          GfxDeviceClient::RealSurface(depth));
}

GFX_WORKER_REPLAY(SetRenderTargets)
{
    // A copy out of the stream, so the proxies in it can be replaced by real surfaces in place.
    RenderTargetSetup setup = Read<RenderTargetSetup>();
    RenderSurfaceBase* backColor = Device().GetBackBufferColorSurface().object;
    RenderSurfaceBase* backDepth = Device().GetBackBufferDepthSurface().object;
    // Keeps the loop within the eight entries of the color array: a count of 12 is treated as 8, a
    // negative one as 0.
    const int count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* real = GfxDeviceClient::RealSurface(setup.color[i]);
        // A target without a real surface stands for the back buffer. With two colors, the first a
        // render texture and the second null, the second becomes the device's back-buffer color
        // surface. Depth is treated the same way below.
        setup.color[i] = real != nullptr ? real : backColor;
    }
    RenderSurfaceBase* depth = GfxDeviceClient::RealSurface(setup.depth);
    setup.depth = depth != nullptr ? depth : backDepth;
    Device().SetActiveRenderTargets(setup);
}

// Textures
GFX_WORKER_REPLAY(UploadTexture2D)
{
    const auto texture = Read<TextureID>();
    const auto dimension = Read<TextureDimension>();
    const auto size = Read<uint64_t>();
    const auto width = Read<int32_t>();
    const auto height = Read<int32_t>();
    const auto format = Read<TextureFormat>();
    const auto mips = Read<int32_t>();
    const auto flags = Read<uint32_t>();
    const auto word9 = Read<uint32_t>();
    const auto word10 = Read<uint32_t>();
    // Bit 0 of the flags tells whether the client wrote the data in pointer form, as in
    // UpdateBuffer. The full-texture uploads below follow the same rule.
    const void* data = ReadBufferData(size, (flags & 1u) != 0);
    Device().UploadTexture2D(texture, dimension, static_cast<const uint8_t*>(data), size, width, height,
                           format, mips, flags, word9, word10);
    // Texture data can be large. Freeing the scratch memory after the upload keeps the worker from
    // holding on to the size of the biggest texture it has seen.
    m_Scratch.clear_dealloc();
}

GFX_WORKER_REPLAY(UploadTextureSubData2D)
{
    const auto texture = Read<TextureID>();
    const auto size = Read<uint64_t>();
    const auto mip = Read<int32_t>();
    const auto x = Read<int32_t>();
    const auto y = Read<int32_t>();
    const auto width = Read<int32_t>();
    const auto height = Read<int32_t>();
    const auto format = Read<TextureFormat>();
    const auto word9 = Read<uint32_t>();
    // Partial updates have no pointer form, whatever their other words say.
    const void* data = ReadBufferData(size, false);
    Device().UploadTextureSubData2D(texture, static_cast<const uint8_t*>(data), size, mip, x, y, width,
                                  height, format, word9);
    m_Scratch.clear_dealloc();
}

GFX_WORKER_REPLAY(UploadTextureCube)
{
    const auto texture = Read<TextureID>();
    const auto size = Read<uint64_t>();
    const auto faceSize = Read<uint64_t>();
    const auto side = Read<int32_t>();
    const auto format = Read<TextureFormat>();
    const auto mips = Read<int32_t>();
    const auto flags = Read<uint32_t>();
    const auto word8 = Read<uint32_t>();
    const void* data = ReadBufferData(size, (flags & 1u) != 0);
    Device().UploadTextureCube(texture, static_cast<const uint8_t*>(data), size, faceSize, side, format, mips,
                             flags, word8);
    m_Scratch.clear_dealloc();
}

GFX_WORKER_REPLAY(UploadTexture3D)
{
    const auto texture = Read<TextureID>();
    const auto size = Read<uint64_t>();
    const auto width = Read<int32_t>();
    const auto height = Read<int32_t>();
    const auto depth = Read<int32_t>();
    const auto format = Read<TextureFormat>();
    const auto mips = Read<int32_t>();
    const auto flags = Read<uint32_t>();
    const void* data = ReadBufferData(size, (flags & 1u) != 0);
    Device().UploadTexture3D(texture, static_cast<const uint8_t*>(data), size, width, height, depth, format,
                           mips, flags);
    m_Scratch.clear_dealloc();
}

GFX_WORKER_REPLAY(UploadTexture2DArray)
{
    const auto texture = Read<TextureID>();
    const auto size = Read<uint64_t>();
    const auto elementSize = Read<uint64_t>();
    const auto width = Read<int32_t>();
    const auto height = Read<int32_t>();
    const auto count = Read<int32_t>();
    const auto format = Read<TextureFormat>();
    const auto mips = Read<int32_t>();
    const auto flags = Read<uint32_t>();
    const auto colorSpace = Read<uint32_t>();
    const void* data = ReadBufferData(size, (flags & 1u) != 0);
    Device().UploadTexture2DArray(texture, static_cast<const uint8_t*>(data), size, elementSize, width, height,
                                count, format, mips, flags, colorSpace);
    m_Scratch.clear_dealloc();
}

GFX_WORKER_REPLAY(UploadTextureCubeArray)
{
    const auto texture = Read<TextureID>();
    const auto size = Read<uint64_t>();
    const auto elementSize = Read<uint64_t>();
    // One width is enough for both sides, because cube faces are square.
    const auto width = Read<int32_t>();
    const auto count = Read<int32_t>();
    const auto format = Read<TextureFormat>();
    const auto mips = Read<int32_t>();
    const auto flags = Read<uint32_t>();
    const auto colorSpace = Read<uint32_t>();
    const void* data = ReadBufferData(size, (flags & 1u) != 0);
    Device().UploadTextureCubeArray(texture, static_cast<const uint8_t*>(data), size, elementSize, width, count,
                                  format, mips, flags, colorSpace);
    m_Scratch.clear_dealloc();
}

GFX_WORKER_REPLAY(CreateSparseTexture)
{
    const auto texture = Read<TextureID>();
    const auto width = Read<int32_t>();
    const auto height = Read<int32_t>();
    const auto format = Read<TextureFormat>();
    const auto mips = Read<int32_t>();
    const auto word = Read<uint32_t>();
    // Points to memory of the caller, into which the result is written directly. The caller has to
    // keep it alive, and may read it only after this replay is done.
    auto* cell = static_cast<SparseTextureInfo*>(const_cast<void*>(Read<const void*>()));
    *cell = Device().CreateSparseTexture(texture, width, height, format, mips, word);
}

GFX_WORKER_REPLAY(CaptureScreenshot)
{
    const auto left = Read<int32_t>();
    const auto bottom = Read<int32_t>();
    const auto width = Read<int32_t>();
    const auto height = Read<int32_t>();
    // The pixels go straight into the caller's memory, and the cell after it receives 1 or 0 for
    // success. Both must stay valid until this command has been replayed.
    auto* pixels = static_cast<uint8_t*>(const_cast<void*>(Read<const void*>()));
    auto* cell = static_cast<uint32_t*>(const_cast<void*>(Read<const void*>()));
    *cell = Device().CaptureScreenshot(left, bottom, width, height, pixels) ? 1u : 0u;
}

GFX_WORKER_REPLAY(SetTextureName)
{
    const auto texture = Read<TextureID>();
    if (const char* name = ReadName(m_Reader))
        Device().SetTextureName(texture, name);
}

// The other three names: every one read whole, so the stream stays in step.
GFX_WORKER_REPLAY(SetRenderSurfaceName)
{
    RenderSurfaceBase* surface =
        GfxDeviceClient::RealSurface(static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>())));
    const char* name = ReadName(m_Reader);
    if (surface != nullptr && name != nullptr)
        Device().SetRenderSurfaceName(surface, name);
}

GFX_WORKER_REPLAY(SetBufferName)
{
    GfxBuffer* buffer = GfxDeviceClient::RealBuffer(BufferAt(Read<const void*>()));
    const char* name = ReadName(m_Reader);
    if (buffer != nullptr && name != nullptr)
        Device().SetBufferName(buffer, name);
}

GFX_WORKER_REPLAY(SetGpuObjectName)
{
    // Unlike surfaces and buffers, this object is passed on as it came, so it has to be one the
    // device itself knows and not a client proxy.
    void* object = const_cast<void*>(Read<const void*>());
    if (const char* name = ReadName(m_Reader))
        Device().SetGpuObjectName(object, name);
}

// Frame
GFX_WORKER_REPLAY(BeginFrame)
{
    Device().BeginFrame();
}

GFX_WORKER_REPLAY(EndFrame)
{
    Device().EndFrame();
}

GFX_WORKER_REPLAY(PresentFrame)
{
    // Four bytes, of which two are used: byte 0 asks for a signal after the present, byte 1 says
    // that a display number follows.
    const auto* head = static_cast<const uint8_t*>(m_Reader.ReadInline(4));
    const bool signal = head != nullptr && head[0] != 0;
    const bool withDisplay = head != nullptr && head[1] != 0;
    // The value is not needed here, but has to be read to move past it.
    Read<uint32_t>(); // presents recorded so far
    // The display number is in the stream only in this case, so reading it in the other branch
    // would eat into the next command.
    if (withDisplay)
        Device().PresentFrame(Read<int32_t>());
    else
        Device().PresentSwapChain();
    // Signalled after the device's present call has returned, so a client waiting on it does not
    // run ahead of the present.
    if (signal)
        m_PresentSemaphore.Signal();
}

GFX_WORKER_REPLAY(FinishRendering)
{
    Device().FinishRendering();
}

GFX_WORKER_REPLAY(InsertCPUFence)
{
    // The new count is stored before the signal. The other way round, a waiter could wake, read
    // the old count and go back to sleep with no signal left to wake it. The release store also
    // makes the work replayed before the fence visible to the thread that sees the new count.
    m_PassedFences.store(NextGfxCPUFence(m_PassedFences.load(std::memory_order_relaxed)),
                         std::memory_order_release);
    m_FenceSemaphore.Signal();
}

// Frame statistics
GFX_WORKER_REPLAY(ResetFrameStats)
{
    Device().ResetFrameStats();
}

GFX_WORKER_REPLAY(BeginFrameStats)
{
    Device().BeginFrameStats();
    // Starts the waiting time at zero along with the frame, so that EndFrameStats subtracts only
    // what was spent waiting since then.
    m_Reader.GetStream()->ResetReaderWaitSeconds();
}

GFX_WORKER_REPLAY(EndFrameStats)
{
    // The device closes its measurement first and the waiting time is taken off afterwards. A
    // frame measured at 16 ms, 5 ms of them spent waiting for commands, is recorded as 11 ms.
    Device().EndFrameStats();
    // Time spent waiting for the client's commands is not the Device()'s frame time.
    Device().GetFrameStats().timing.recordedTime -= m_Reader.GetStream()->GetReaderWaitSeconds();
}

GFX_WORKER_REPLAY(SaveFrameStats)
{
    Device().SaveFrameStats();
}

GFX_WORKER_REPLAY(RestoreFrameStats)
{
    Device().RestoreFrameStats();
}

GFX_WORKER_REPLAY(SynchronizeFrameStats)
{
    // Held only for the copy. Until this command is replayed, CopyFrameStats keeps returning the
    // previous snapshot.
    Mutex::AutoLock lock(m_StatsMutex);
    m_PublishedStats = Device().GetFrameStats();
}

GFX_WORKER_REPLAY(AcquireThreadOwnership)
{
    // The command is named from the client's side: for its thread to acquire the device, the
    // worker has to let go. The worker must not use the device again until ReleaseThreadOwnership
    // gives it back.
    Device().ReleaseThreadOwnership();
}

GFX_WORKER_REPLAY(ReleaseThreadOwnership)
{
    // The reverse of the replay above: the client lets go and the worker takes the device, and
    // with it the executing role, before it replays anything further.
    Device().AcquireThreadOwnership();
    SetExecutingGfxThreadToCurrent();
}

GFX_WORKER_REPLAY(ImmediateBegin)
{
    const auto type = Read<GfxPrimitiveType>();
    const bool hasMask = Read<bool>();
    // Read even when hasMask is false, because the client writes the word either way.
    const auto mask = Read<uint32_t>();
    // A null mask asks for the device's default mask, which only the device knows.
    Device().ImmediateBegin(type, hasMask ? &mask : nullptr);
}

GFX_WORKER_REPLAY(ImmediateEnd)
{
    Device().ImmediateEnd();
}

// Compute
GFX_WORKER_REPLAY(SetComputeBufferData)
{
    const auto buffer = Read<ComputeBufferID>();
    const auto size = Read<uint64_t>();
    // The data must be read after the size and in block form, as for the other compute payloads.
    const void* data = ReadBlockData(size);
    Device().SetComputeBufferData(buffer, data, size);
}

GFX_WORKER_REPLAY(GetComputeBufferData)
{
    const auto buffer = Read<ComputeBufferID>();
    // The device writes into the caller's own memory, which has to stay valid until this command
    // is done.
    void* destination = const_cast<void*>(Read<const void*>());
    const auto size = Read<uint64_t>();
    Device().GetComputeBufferData(buffer, destination, size);
}

GFX_WORKER_REPLAY(CreateComputeProgram)
{
    // The client's program handle is the address of this cell, and the cell holds the device's
    // program. Commands recorded in the meantime reach the program through it once it is filled.
    // The program is null unless the device sets one.
    auto* cell = static_cast<void**>(const_cast<void*>(Read<const void*>()));
    const auto size = Read<uint64_t>();
    const void* code = ReadBlockData(size);
    ComputeProgramHandle program;
    Device().CreateComputeProgram(program, static_cast<const uint8_t*>(code), size);
    *cell = program.object;
}

GFX_WORKER_REPLAY(ResolveComputeProgramResources)
{
    // Synchronous: the caller's records are filled before it goes on.
    auto* cell = static_cast<void* const*>(Read<const void*>());
    auto* kernel = static_cast<ComputeShaderKernel*>(const_cast<void*>(Read<const void*>()));
    void* constantBuffers = const_cast<void*>(Read<const void*>());
    void* uniforms = const_cast<void*>(Read<const void*>());
    const bool preserveLayout = Read<bool>();
    // As the direct call: the cell holds whatever program the device made, none included.
    if (cell != nullptr && kernel != nullptr)
        Device().ResolveComputeProgramResources(ComputeProgramHandle{*cell}, *kernel, constantBuffers, uniforms,
                                                preserveLayout);
}

GFX_WORKER_REPLAY(DestroyComputeProgram)
{
    auto* cell = static_cast<void**>(const_cast<void*>(Read<const void*>()));
    // The real program is taken out of the cell before the cell is freed. Freeing it here, in
    // stream order, keeps it alive for the commands recorded before.
    ComputeProgramHandle program{*cell};
    Device().DestroyComputeProgram(program);
    NIMBO_FREE(kMemGfxDevice, cell);
}

GFX_WORKER_REPLAY(CreateComputeConstantBuffers)
{
    // A negative count is taken as 0, since it sizes the arrays below.
    const auto count = std::max(Read<int32_t>(), 0);
    dynamic_array<uint32_t> sizes(size_t(count), kMemTempAlloc);
    dynamic_array<void**> cells(size_t(count), kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        sizes[i] = Read<uint32_t>();
        cells[i] = static_cast<void**>(const_cast<void*>(Read<const void*>()));
    }
    // Sizes and cells are read completely first, so that the device can create the buffers in one
    // call. Its results are then spread over the cells by index.
    dynamic_array<ConstantBufferHandle> real(size_t(count), kMemTempAlloc);
    if (count != 0)
        Device().CreateComputeConstantBuffers(count, sizes.data(), real.data());
    for (int i = 0; i < count; ++i)
        if (cells[i] != nullptr)
            *cells[i] = real[i].object;
}

GFX_WORKER_REPLAY(DestroyComputeConstantBuffers)
{
    const auto count = std::max(Read<int32_t>(), 0);
    dynamic_array<void*> cells(size_t(count), kMemTempAlloc);
    dynamic_array<ConstantBufferHandle> real(size_t(count), kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        cells[i] = const_cast<void*>(Read<const void*>());
        // Looked up while the cells still exist: they are freed only after the device has
        // destroyed the buffers.
        real[i] = GfxDeviceClient::RealConstantBuffer(ConstantBufferHandle{cells[i]});
    }
    if (count != 0)
        Device().DestroyComputeConstantBuffers(count, real.data());
    for (void* cell : cells)
        if (cell != nullptr)
            NIMBO_FREE(kMemGfxDevice, cell);
}

GFX_WORKER_REPLAY(UpdateComputeConstantBuffers)
{
    const auto count = std::max(Read<int32_t>(), 0);
    dynamic_array<ConstantBufferHandle> real(size_t(count), kMemTempAlloc);
    dynamic_array<int> bindings(size_t(count), kMemTempAlloc);
    dynamic_array<uint32_t> sizes(size_t(count), kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        real[i] = GfxDeviceClient::RealConstantBuffer(
            ConstantBufferHandle{const_cast<void*>(Read<const void*>())});
        bindings[i] = Read<int32_t>();
        sizes[i] = Read<uint32_t>();
    }
    const auto word5 = Read<uint32_t>();
    const auto word6 = Read<uint32_t>();
    const auto word7 = Read<uint32_t>();
    const auto total = Read<uint64_t>();
    // One payload holds the data of the whole set of buffers. It is read after the three words
    // because that is the order in the stream, and with a total of 0 the device gets null instead
    // of the returned pointer.
    const void* data = ReadBlockData(total);
    Device().UpdateComputeConstantBuffers(count, real.data(), bindings.data(), sizes.data(),
                                        static_cast<const uint8_t*>(total != 0 ? data : nullptr), word5,
                                        word6, word7);
}

GFX_WORKER_REPLAY(UpdateComputeResources)
{
    ComputeResources resources;
    // The stream holds one record per entry, while ComputeResources wants a separate table per
    // field, so each group is split up as it is read. A negative count gives empty tables.
    const auto textures = std::max(Read<int32_t>(), 0);
    dynamic_array<TextureID> textureIds(size_t(textures), kMemTempAlloc);
    dynamic_array<TextureDimension> textureDimensions(size_t(textures), kMemTempAlloc);
    dynamic_array<uint32_t> textureBindPoints(size_t(textures), kMemTempAlloc);
    for (int i = 0; i < textures; ++i)
    {
        textureIds[i] = Read<TextureID>();
        textureDimensions[i] = Read<TextureDimension>();
        textureBindPoints[i] = Read<uint32_t>();
    }
    const auto samplers = std::max(Read<int32_t>(), 0);
    dynamic_array<uint32_t> samplerCodes(size_t(samplers), kMemTempAlloc);
    for (int i = 0; i < samplers; ++i)
        samplerCodes[i] = Read<uint32_t>();
    const auto inputs = std::max(Read<int32_t>(), 0);
    dynamic_array<ComputeBufferID> inputBuffers(size_t(inputs), kMemTempAlloc);
    dynamic_array<uint32_t> inputBindPoints(size_t(inputs), kMemTempAlloc);
    // Two words per entry: input 3 has its counter's binding at index 6 and the byte offset at 7.
    // The output counters are laid out the same way.
    dynamic_array<uint32_t> inputCounters(size_t(inputs) * 2, kMemTempAlloc);
    for (int i = 0; i < inputs; ++i)
    {
        inputBuffers[i] = Read<ComputeBufferID>();
        inputBindPoints[i] = Read<uint32_t>();
        inputCounters[2 * i] = Read<uint32_t>();
        inputCounters[2 * i + 1] = Read<uint32_t>();
    }
    const auto outputs = std::max(Read<int32_t>(), 0);
    dynamic_array<ComputeBufferID> outputBuffers(size_t(outputs), kMemTempAlloc);
    dynamic_array<TextureID> outputTextures(size_t(outputs), kMemTempAlloc);
    dynamic_array<TextureDimension> outputDimensions(size_t(outputs), kMemTempAlloc);
    dynamic_array<uint32_t> outputBindPoints(size_t(outputs), kMemTempAlloc);
    dynamic_array<uint32_t> outputCounters(size_t(outputs) * 2, kMemTempAlloc);
    for (int i = 0; i < outputs; ++i)
    {
        outputBuffers[i] = Read<ComputeBufferID>();
        outputTextures[i] = Read<TextureID>();
        outputDimensions[i] = Read<TextureDimension>();
        outputBindPoints[i] = Read<uint32_t>();
        outputCounters[2 * i] = Read<uint32_t>();
        outputCounters[2 * i + 1] = Read<uint32_t>();
    }
    resources.textureCount = textures;
    // The tables are only pointed to and live in temporary arrays of this function, so the device
    // has to take what it needs before the call returns.
    resources.textures = textureIds.data();
    resources.textureDimensions = textureDimensions.data();
    resources.textureBindPoints = textureBindPoints.data();
    resources.samplerCount = samplers;
    resources.samplers = samplerCodes.data();
    resources.inputCount = inputs;
    resources.inputBuffers = inputBuffers.data();
    resources.inputBindPoints = inputBindPoints.data();
    resources.inputCounters = inputCounters.data();
    resources.outputCount = outputs;
    resources.outputBuffers = outputBuffers.data();
    resources.outputTextures = outputTextures.data();
    resources.outputDimensions = outputDimensions.data();
    resources.outputBindPoints = outputBindPoints.data();
    resources.outputCounters = outputCounters.data();
    Device().UpdateComputeResources(resources);
}

// Uploads of the upload manager
GFX_WORKER_REPLAY(SyncAsyncTextureUpload)
{
    const auto texture = Read<TextureID>();
    const auto handle = Read<AsyncUploadHandle>();
    const auto bufferSizeMB = Read<int32_t>();
    Device().SyncAsyncTextureUpload(texture, handle, bufferSizeMB);
}

// Dynamic chunks
GFX_WORKER_REPLAY_EXTRA(ReleaseDynamicChunk)
{
    const auto stride = Read<uint32_t>();
    const auto vertices = Read<uint32_t>();
    const auto topology = Read<GfxPrimitiveType>();
    const auto indices = Read<uint32_t>();
    const auto clientChunk = Read<DynamicGeometryChunk>();
    // No buffer is taken while the device is in an invalid state. The replay then only consumes
    // the data.
    DynamicGeometryBuffer* buffer = Device().IsValidState() ? Device().GetDynamicGeometryBuffer() : nullptr;
    DynamicGeometryChunk chunk;
    const bool got = buffer != nullptr && buffer->GetChunk(stride, vertices, indices, topology, chunk);
    // Read whether or not a chunk was obtained, so the stream stays in step. The vertices are
    // copied out before the indices are read, because both payloads may use the same scratch
    // memory.
    const void* vertexBytes = ReadBlockData(size_t(stride) * vertices);
    if (got && vertexBytes != nullptr && chunk.vertexData != nullptr)
        std::memcpy(chunk.vertexData, vertexBytes, size_t(stride) * vertices);
    if (indices != 0)
    {
        // Indices are two bytes each, so 150 of them make 300 bytes. With no indices the stream
        // has no second payload.
        const void* indexBytes = ReadBlockData(size_t(indices) * 2);
        if (got && indexBytes != nullptr && chunk.indexData != nullptr)
            std::memcpy(chunk.indexData, indexBytes, size_t(indices) * 2);
    }
    if (got)
    {
        // The chunk is remembered after this call, so the copies hold whatever state the release
        // leaves in it.
        buffer->ReleaseChunk(chunk, vertices, indices);
        m_LastChunk = chunk;
        // An id of -1 with a nonzero frame marks a chunk the client numbered, the number being in
        // the frame field. Such chunks go into a ring as well, where a new one replaces the
        // oldest.
        if (clientChunk.id == -1 && clientChunk.frame != 0)
        {
            m_Released[m_NextReleased] = {clientChunk.frame, chunk};
            m_NextReleased = (m_NextReleased + 1) % kReleasedChunkCount;
        }
    }
}

GFX_WORKER_REPLAY_EXTRA(DrawDynamicChunk)
{
    const auto channels = Read<uint32_t>();
    const auto present = Read<uint32_t>();
    const void* declaration = Read<const void*>();
    const auto clientChunk = Read<DynamicGeometryChunk>();
    const auto rangeCount = Read<int32_t>();
    const auto* ranges = static_cast<const DrawBuffersRange*>(
        m_Reader.ReadInline(size_t(rangeCount) * sizeof(DrawBuffersRange)));
    // Called even if the device has no dynamic buffer and nothing gets drawn.
    OnChunkDrawn(ranges, rangeCount);
    DynamicGeometryBuffer* buffer = Device().IsValidState() ? Device().GetDynamicGeometryBuffer() : nullptr;
    if (buffer != nullptr)
    {
        VertexDeclaration* real = nullptr;
        if (declaration != nullptr)
            real = Device().GetVertexDeclaration(
                static_cast<const ClientVertexDeclaration*>(declaration)->layout);
        // The chunk the client numbered, newest release first; one without a number is the last one.
        const DynamicGeometryChunk* drawn = &m_LastChunk;
        for (int k = 1; clientChunk.id == -1 && clientChunk.frame != 0 && k <= kReleasedChunkCount; ++k)
        {
            // Counts back from the slot filled last; adding the ring size keeps the index from
            // going negative. In a ring of 4 with the next slot at 1, the order is 0, 3, 2, 1. If
            // the number is not found, the last released chunk remains the one to draw.
            const ReleasedChunk& released = m_Released[(m_NextReleased - k + kReleasedChunkCount) % kReleasedChunkCount];
            if (released.clientNumber == clientChunk.frame)
            {
                drawn = &released.chunk;
                break;
            }
        }
        buffer->DrawChunk(*drawn, channels, present, real, ranges, rangeCount);
    }
}

// Readback, contexts and sparse tiles
GFX_WORKER_REPLAY(ReadbackImage)
{
    auto* image = static_cast<ImageReference*>(const_cast<void*>(Read<const void*>()));
    const auto left = Read<int32_t>();
    const auto bottom = Read<int32_t>();
    const auto width = Read<int32_t>();
    const auto height = Read<int32_t>();
    const auto destinationX = Read<int32_t>();
    const auto destinationY = Read<int32_t>();
    auto* cell = static_cast<uint32_t*>(const_cast<void*>(Read<const void*>()));
    // The read is skipped without an image and then reported as 0, if the caller gave a cell for
    // the answer.
    const bool read = image != nullptr &&
                      Device().ReadbackImage(*image, left, bottom, width, height, destinationX, destinationY);
    if (cell != nullptr)
        *cell = read ? 1u : 0u;
}

GFX_WORKER_REPLAY(SetActiveContext)
{
    void* context = const_cast<void*>(Read<const void*>());
    auto* color = static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>()));
    auto* depth = static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>()));
    // Must come first, since the back-buffer surfaces asked for below are those of the context
    // that is active then.
    Device().SetActiveContext(context);
    // The client waits meanwhile: its back-buffer proxies follow the context's back buffers.
    GfxDeviceClient::RefreshBackBufferProxy(color, Device().GetBackBufferColorSurface().object);
    GfxDeviceClient::RefreshBackBufferProxy(depth, Device().GetBackBufferDepthSurface().object);
}

GFX_WORKER_REPLAY(UploadSparseTextureTile)
{
    const auto texture = Read<TextureID>();
    const auto tileX = Read<int32_t>();
    const auto tileY = Read<int32_t>();
    const auto mip = Read<int32_t>();
    const auto size = Read<uint64_t>();
    const auto rowPitch = Read<int32_t>();
    const void* data = ReadBufferData(size, false);
    // With a size of 0 the device gets null, whatever pointer the payload read returned.
    Device().UploadSparseTextureTile(texture, tileX, tileY, mip, size != 0 ? static_cast<const uint8_t*>(data) : nullptr,
                                     size, rowPitch);
    m_Scratch.clear_dealloc();
}

#undef GFX_WORKER_REPLAY
#undef GFX_WORKER_REPLAY_EXTRA

// ---- The replay table

// Built from the operation table and the extra commands: every id a command is written for gets
// its generated replay or its hand-written Replay<id>. A hand-written command whose replay is
// missing leaves that specialisation undefined, and the worker does not link.
struct GfxDeviceWorker::ReplayTable
{
    // Picks the table entry for one operation at compile time. An id of 0 means the operation has
    // no command. The branches not taken are discarded, so a generated operation never asks for a
    // hand-written Replay<id> that does not exist.
    template <GfxDeviceOperation operation>
    static constexpr ReplayFunction Of()
    {
        constexpr uint32_t id = GfxCommands::Of(operation);
        if constexpr (id == 0)
            return nullptr;
        else if constexpr (GfxCommands::kHandWrittenOfOperation[operation])
            return &CallReplay<&GfxDeviceWorker::Replay<id>>;
        else
            return &CallReplay<&GfxDeviceWorker::ReplayGenerated<operation>>;
    }

    // Slots are indexed by id minus the first id, and ids without a command keep the null from the
    // initialisation.
    static constexpr std::array<ReplayFunction, kGfxCommandIdCount> Build()
    {
        std::array<ReplayFunction, kGfxCommandIdCount> table{};
#define GFX_DEVICE_DESTRUCTOR(...)
// Rows with command 0 are left out, as the subtraction would give an index outside the table for
// them.
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, command, serve, form, ...)                 \
    if constexpr (command != 0)                                                                              \
        table[command - GfxCommands::kFirstId] = Of<kGfxDeviceOp##name>();
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
// The extra commands are in no row of the operation table, so they are entered from their own
// list, and always with a hand-written replay.
#define GFX_WORKER_EXTRA_ENTRY(id, name, ...)                                                                \
    table[id - GfxCommands::kFirstId] = &CallReplay<&GfxDeviceWorker::Replay<id>>;
        GFX_DEVICE_EXTRA_COMMANDS(GFX_WORKER_EXTRA_ENTRY)
#undef GFX_WORKER_EXTRA_ENTRY
        return table;
    }

    static const std::array<ReplayFunction, kGfxCommandIdCount> kTable;

    // Checks in both directions: a command without a replay fails, and so does a replay at an id
    // that is no command. It runs at compile time, so a mistake in either table stops the build.
    static constexpr bool CoversExactlyTheCommands()
    {
        for (uint32_t id = GfxCommands::kFirstId; id <= GfxCommands::kLastId; ++id)
            if ((kTable[id - GfxCommands::kFirstId] != nullptr) != GfxCommands::IsCommandId(id))
                return false;
        return true;
    }
};

// Defined outside the struct because Build can be evaluated in a constant expression only once the
// struct is complete.
constexpr std::array<GfxDeviceWorker::ReplayFunction, kGfxCommandIdCount> GfxDeviceWorker::ReplayTable::kTable =
    GfxDeviceWorker::ReplayTable::Build();

static_assert(GfxCommands::AfterReadOf(GfxCommands::kWorkerQuit) != 0,
              "the worker looks for its quit only after commands with after-read steps");

GfxDeviceWorker::ReplayFunction GfxDeviceWorker::ReplayOf(uint32_t id)
{
    static_assert(ReplayTable::CoversExactlyTheCommands(),
                  "every command id has a replay, and no id without a command has one");
    // Keeps the index inside the table. An id outside the range and a gap within it both give
    // null, which RunNext reports as an unknown command.
    if (id < GfxCommands::kFirstId || id > GfxCommands::kLastId)
        return nullptr;
    return ReplayTable::kTable[id - GfxCommands::kFirstId];
}

// Lets a caller ask about an id without replaying it; RunNext makes the same test and aborts when
// it fails.
bool GfxDeviceWorker::HasReplay(uint32_t id)
{
    return ReplayOf(id) != nullptr;
}
