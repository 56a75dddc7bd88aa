#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/RenderJobClientPool.h"
#include "Runtime/Meshes/SharedObject.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Textures/AsyncUploadManager.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace
{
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
    // Braced initialisation reads the values in argument order.
    std::tuple<std::decay_t<P>...> values{reader.Read<std::decay_t<P>>()...};
    std::apply([&](auto&... value) { (device.*operation)(Resolve(value)...); }, values);
}

#define GFX_WORKER_REPLAY_gen_recorded(name, command)                                                        \
    case command:                                                                                            \
        ReplayArguments(reader, device, &GfxDevice::name);                                                   \
        return true;
#define GFX_WORKER_REPLAY_gen_copied(name, command) GFX_WORKER_REPLAY_gen_recorded(name, command)
#define GFX_WORKER_REPLAY_gen_threaded(name, command) GFX_WORKER_REPLAY_gen_recorded(name, command)
#define GFX_WORKER_REPLAY_gen_answered(name, command)
#define GFX_WORKER_REPLAY_gen_direct(name, command)
#define GFX_WORKER_REPLAY_gen_owned(name, command)
#define GFX_WORKER_REPLAY_gen_basecode(name, command)
#define GFX_WORKER_REPLAY_hand_recorded(name, command)
#define GFX_WORKER_REPLAY_hand_copied(name, command)
#define GFX_WORKER_REPLAY_hand_threaded(name, command)
#define GFX_WORKER_REPLAY_hand_answered(name, command)
#define GFX_WORKER_REPLAY_hand_direct(name, command)
#define GFX_WORKER_REPLAY_hand_owned(name, command)
#define GFX_WORKER_REPLAY_hand_basecode(name, command)

template <typename Desc>
Desc DescriptionOf(const ClientStateObject& state)
{
    Desc desc;
    std::memcpy(&desc, state.description.data(), sizeof(Desc));
    return desc;
}

ClientStateObject* StateAt(const void* address)
{
    return static_cast<ClientStateObject*>(const_cast<void*>(address));
}

GfxBuffer* BufferAt(const void* address)
{
    return static_cast<GfxBuffer*>(const_cast<void*>(address));
}

GPUSkinningInfo* SkinningAt(const void* address)
{
    return static_cast<GPUSkinningInfo*>(const_cast<void*>(address));
}

// A debug name as the client writes it: its length with the terminating zero, then the text. Null
// when the text does not end in its zero.
const char* ReadName(GfxCommandReader& reader)
{
    const auto length = reader.Read<uint32_t>();
    const auto* name = static_cast<const char*>(reader.ReadInline(length));
    return name != nullptr && length != 0 && name[length - 1] == '\0' ? name : nullptr;
}
} // namespace

bool ReplayGeneratedGfxCommand(GfxCommandReader& reader, GfxDevice& device, uint32_t id)
{
    switch (id)
    {
#define GFX_DEVICE_DESTRUCTOR(...)
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, command, serve, form)                      \
    GFX_WORKER_REPLAY_##form##_##serve(name, command)
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
    default:
        return false;
    }
}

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
        m_Thread.Join();
        m_ThreadStarted = false;
    }
    if (m_OwnsDevice && m_Device != nullptr)
    {
        SetExecutingGfxThreadToCurrent();
        if (GetExecutingGfxDevice() == m_Device)
            DestroyExecutingGfxDevice();
        else
            NIMBO_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }
}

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

void GfxDeviceWorker::StartThread()
{
    if (m_Device == nullptr || m_ThreadStarted)
        return;
    m_Thread.SetName("NimboGfxDeviceWorker");
    m_Thread.SetTempAllocatorSize(262144);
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

void* GfxDeviceWorker::ThreadEntry(void* data)
{
    auto* worker = static_cast<GfxDeviceWorker*>(data);
    worker->m_Device->AcquireThreadOwnership();
    SetExecutingGfxThreadToCurrent();
    worker->m_TakenOver.Signal();
    worker->m_Device->OnThreadReady(true);
    worker->Run();
    // The device is destroyed on the thread that joins this one; a GL context still current here
    // could not be made current there.
    worker->m_Device->ReleaseThreadOwnership();
    return nullptr;
}

void GfxDeviceWorker::Run()
{
    int sinceRelease = 0;
    while (!m_Quit)
    {
        // After WorkerQuit the stream may already be gone.
        if (!RunCommand())
            break;
        if (++sinceRelease == 128)
        {
            m_Reader.Release();
            sinceRelease = 0;
        }
    }
}

void GfxDeviceWorker::ReportUnknownCommand(uint32_t lastId, uint32_t id)
{
    ErrorString(Format("Gfx command not handled: %d (Last command: %d)", int(id), int(lastId)));
    assert(!"Gfx command not handled");
}

void GfxDeviceWorker::WaitForCPUFence(uint32_t fence)
{
    // Every passed fence releases the semaphore once, so each wake-up re-reads the count.
    while (int32_t(fence - m_PassedFences.load(std::memory_order_acquire)) > 0)
        m_FenceSemaphore.WaitForSignal();
}

void GfxDeviceWorker::CopyFrameStats(GfxFrameStats& destination)
{
    Mutex::AutoLock lock(m_StatsMutex);
    destination = m_PublishedStats;
}

const void* GfxDeviceWorker::ReadBufferData(size_t size, bool pointerForm)
{
    return m_Reader.ReadPayload(size, pointerForm, m_Scratch);
}

bool GfxDeviceWorker::PushDisplayList(GfxDisplayList& list)
{
    if (m_PlaybackDepth >= kGfxDisplayListMaxDepth)
    {
        ErrorString("Display list nesting deeper than 4 levels is not supported");
        return false;
    }
    CrossThreadStream& stream = m_NestedStreams[m_PlaybackDepth];
    stream.InitReadOnly(list.GetData(), static_cast<uint32_t>(list.GetSize()));
    m_PlaybackStack[m_PlaybackDepth] = &list;
    ++m_PlaybackDepth;
    m_Reader.SetStream(&stream, true);
    return true;
}

void GfxDeviceWorker::PopDisplayList()
{
    if (m_PlaybackDepth == 0)
        return;
    --m_PlaybackDepth;
    GfxDisplayList* list = m_PlaybackStack[m_PlaybackDepth];
    m_PlaybackStack[m_PlaybackDepth] = nullptr;
    if (m_PlaybackDepth > 0)
        m_Reader.SetStream(&m_NestedStreams[m_PlaybackDepth - 1], true);
    else
        m_Reader.SetStream(m_TopStream, false);
    if (list != nullptr)
        list->Release();
}

void GfxDeviceWorker::RunDisplayList(GfxDisplayList& list)
{
    list.AddRef();
    const int outer = m_PlaybackDepth;
    if (!PushDisplayList(list))
    {
        list.Release();
        return;
    }
    while (m_PlaybackDepth > outer)
        RunCommand();
}

bool GfxDeviceWorker::RunCommand()
{
    // Commands played from a list were captured without waiting, and job clients never wait:
    // only the main client's own commands are signalled.
    const bool fromList = m_PlaybackDepth > 0 || m_TopStream != m_MainStream;
    const uint32_t id = m_Reader.ReadCommand();
    bool known = m_Device != nullptr && ReplayGeneratedGfxCommand(m_Reader, *m_Device, id);
    if (!known)
        known = RunHandWritten(id);
    if (!known)
        ReportUnknownCommand(m_LastCommandId, id);
    m_LastCommandId = id;
    if (IsGfxCommandSubmitPoint(id))
        m_Reader.Release();
    if (known && IsGfxCommandSynchronous(id) && !fromList)
    {
        m_Reader.Release();
        // After WorkerQuit's signal the client may destroy its stream at once.
        m_Client.GetCompletionSemaphore().Signal();
    }
    return !m_Quit;
}

bool GfxDeviceWorker::RunHandWritten(uint32_t id)
{
    if (m_Device == nullptr)
        return id == GfxCommands::kWorkerQuit && (m_Quit = true);
    GfxDevice& device = *m_Device;
    switch (id)
    {
    case GfxCommands::kWorkerQuit:
        m_Quit = true;
        return true;

    case GfxCommands::kCallDisplayList:
    {
        const bool fromList = m_PlaybackDepth > 0;
        auto* list = static_cast<GfxDisplayList*>(const_cast<void*>(Read<const void*>()));
        if (list == nullptr)
            return true;
        // The values follow in the client's order; they are read even when the list is refused,
        // so the stream stays in step.
        for (int kind = 0; kind < kPatchKindCount; ++kind)
        {
            const size_t bytes = list->PatchValueBytes(kind);
            if (bytes == 0)
                continue;
            const void* values = m_Reader.ReadInline(bytes);
            if (values != nullptr && m_PlaybackDepth < kGfxDisplayListMaxDepth)
                list->ApplyPatchValues(kind, static_cast<const uint8_t*>(values));
        }
        // A call in the ring brings the client's reference; one inside a list is played again
        // each time its list is, so each playback takes its own.
        if (fromList)
            list->AddRef();
        if (!PushDisplayList(*list))
            list->Release();
        return true;
    }
    case GfxCommands::kEndDisplayList:
        PopDisplayList();
        return true;

    case GfxCommands::kBeginRenderJobStream:
    {
        auto* stream = static_cast<CrossThreadStream*>(const_cast<void*>(Read<const void*>()));
        if (stream == nullptr || m_PlaybackDepth > 0 || m_TopStream != m_MainStream)
            return true;
        // The main client may reuse what was read; the job stream is waited on until its job
        // has written.
        m_Reader.Release();
        m_TopStream = stream;
        m_Reader.SetStream(stream, false);
        return true;
    }
    case GfxCommands::kEndRenderJobStream:
    {
        auto* jobClient = static_cast<GfxDeviceClient*>(const_cast<void*>(Read<const void*>()));
        if (m_TopStream == m_MainStream)
            return true;
        // Released before the client goes back: its next job writes from here on.
        m_Reader.Release();
        m_TopStream = m_MainStream;
        m_Reader.SetStream(m_MainStream, false);
        if (jobClient != nullptr)
            RenderJobClientPool::Get().GiveBack(*jobClient);
        return true;
    }

    // Kept by the client, then the same operation here.
    case GfxCommands::Of(kGfxDeviceOpInvalidateState):
        device.InvalidateState();
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetMaxBufferedFrames):
        ReplayArguments(m_Reader, device, &GfxDevice::SetMaxBufferedFrames);
        return true;
    case GfxCommands::Of(kGfxDeviceOpClear):
        ReplayArguments(m_Reader, device, &GfxDevice::Clear);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetInvertProjectionMatrix):
        ReplayArguments(m_Reader, device, &GfxDevice::SetInvertProjectionMatrix);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetSRGBWrite):
        ReplayArguments(m_Reader, device, &GfxDevice::SetSRGBWrite);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetInvertCulling):
        ReplayArguments(m_Reader, device, &GfxDevice::SetInvertCulling);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetForceCullMode):
        ReplayArguments(m_Reader, device, &GfxDevice::SetForceCullMode);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetWireframe):
        ReplayArguments(m_Reader, device, &GfxDevice::SetWireframe);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetWorldMatrix):
        ReplayArguments(m_Reader, device, &GfxDevice::SetWorldMatrix);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetViewMatrix):
        ReplayArguments(m_Reader, device, &GfxDevice::SetViewMatrix);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetProjectionMatrix):
        ReplayArguments(m_Reader, device, &GfxDevice::SetProjectionMatrix);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetStereoMatrix):
        ReplayArguments(m_Reader, device, &GfxDevice::SetStereoMatrix);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetViewport):
        ReplayArguments(m_Reader, device, &GfxDevice::SetViewport);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetScissorRect):
        ReplayArguments(m_Reader, device, &GfxDevice::SetScissorRect);
        return true;
    case GfxCommands::Of(kGfxDeviceOpDisableScissor):
        device.DisableScissor();
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetGlobalDepthBias):
        ReplayArguments(m_Reader, device, &GfxDevice::SetGlobalDepthBias);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetRandomWriteTargetTexture):
        ReplayArguments(m_Reader, device, &GfxDevice::SetRandomWriteTargetTexture);
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetRandomWriteTargetBuffer):
        ReplayArguments(m_Reader, device, &GfxDevice::SetRandomWriteTargetBuffer);
        return true;
    case GfxCommands::Of(kGfxDeviceOpClearRandomWriteTargets):
        device.ClearRandomWriteTargets();
        return true;
    case GfxCommands::Of(kGfxDeviceOpDynamicBatchMesh):
        ReplayArguments(m_Reader, device, &GfxDevice::DynamicBatchMesh);
        return true;
    case GfxCommands::Of(kGfxDeviceOpForwardToVRDevice):
        ReplayArguments(m_Reader, device, &GfxDevice::ForwardToVRDevice);
        return true;

    // State objects
    case GfxCommands::Of(kGfxDeviceOpCreateBlendState):
    {
        ClientStateObject* state = StateAt(Read<const void*>());
        state->realState = device.CreateBlendState(DescriptionOf<BlendStateDesc>(*state));
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpCreateDepthState):
    {
        ClientStateObject* state = StateAt(Read<const void*>());
        state->realState = device.CreateDepthState(DescriptionOf<DepthStateDesc>(*state));
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpCreateStencilState):
    {
        ClientStateObject* state = StateAt(Read<const void*>());
        state->realState = device.CreateStencilState(DescriptionOf<StencilStateDesc>(*state));
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpCreateRasterState):
    {
        ClientStateObject* state = StateAt(Read<const void*>());
        state->realState = device.CreateRasterState(DescriptionOf<RasterStateDesc>(*state));
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpSetBlendState):
        device.SetBlendState(
            static_cast<const DeviceBlendState*>(GfxDeviceClient::RealState(Read<const void*>())));
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetDepthState):
        device.SetDepthState(
            static_cast<const DeviceDepthState*>(GfxDeviceClient::RealState(Read<const void*>())));
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetRasterState):
        device.SetRasterState(
            static_cast<const DeviceRasterState*>(GfxDeviceClient::RealState(Read<const void*>())));
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetStencilState):
    {
        const void* state = GfxDeviceClient::RealState(Read<const void*>());
        const auto stencilRef = Read<int32_t>();
        device.SetStencilState(static_cast<const DeviceStencilState*>(state), stencilRef);
        return true;
    }

    // Per-draw data, textures and programs
    case GfxCommands::Of(kGfxDeviceOpSetExtraPerDrawData):
        device.SetExtraPerDrawData(m_Reader.ReadInline(32));
        return true;
    case GfxCommands::Of(kGfxDeviceOpSetTextures):
    {
        const auto stage = Read<int32_t>();
        const auto count = Read<int32_t>();
        const void* bindings = m_Reader.ReadInline(size_t(count) * sizeof(GfxTextureParam));
        device.SetTextures(static_cast<ShaderType>(stage), count,
                           static_cast<const GfxTextureParam*>(bindings));
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpApplyShaderPrograms):
    {
        const auto size = Read<uint32_t>();
        const void* bytes = m_Reader.ReadInline(size);
        ShaderPropertySheet sheet(kMemTempAlloc);
        if (bytes != nullptr && sheet.InitFromSerialized(static_cast<const uint8_t*>(bytes), size))
            device.ApplyShaderPrograms(sheet);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpSetShaderPrograms):
    {
        auto* sheet = static_cast<ShaderPropertySheet*>(const_cast<void*>(Read<const void*>()));
        device.SetShaderPrograms(sheet);
        if (sheet != nullptr)
            sheet->Release(); // the client's reference for the stream
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpSetShadersMainThread):
    {
        GpuProgram* programs[kShaderTypeCount];
        const GpuProgramParams* params[kShaderTypeCount];
        const uint8_t* buffers[kShaderTypeCount] = {};
        for (GpuProgram*& program : programs)
            program = static_cast<GpuProgram*>(const_cast<void*>(Read<const void*>()));
        for (const GpuProgramParams*& stageParams : params)
            stageParams = static_cast<const GpuProgramParams*>(Read<const void*>());
        // Each stage with a program has its parameter bytes in the stream, used in place.
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            if (programs[stage] != nullptr)
                buffers[stage] = static_cast<const uint8_t*>(m_Reader.ReadInline(Read<uint32_t>()));
        device.SetShadersThreadable(programs, params, buffers);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpDestroyGpuProgram):
        device.DestroyGpuProgram(static_cast<GpuProgram*>(const_cast<void*>(Read<const void*>())));
        return true;
    case GfxCommands::Of(kGfxDeviceOpCreateGpuProgram):
        while (GpuProgramRequest* request = m_Client.PopProgramRequest())
        {
            request->result =
                device.CreateGpuProgram(request->programType, request->sourceRecord, *request->output);
            request->done.Signal();
        }
        return true;

    // Buffers
    case GfxCommands::Of(kGfxDeviceOpCreateVertexBuffer):
        static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()))->realBuffer =
            device.CreateVertexBuffer();
        return true;
    case GfxCommands::Of(kGfxDeviceOpCreateIndexBuffer):
        static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()))->realBuffer =
            device.CreateIndexBuffer();
        return true;
    case GfxCommands::Of(kGfxDeviceOpUpdateBuffer):
    {
        auto* proxy = static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()));
        const auto usage = Read<int32_t>();
        const auto word = Read<int32_t>();
        const auto size = Read<uint64_t>();
        const auto flags = Read<uint32_t>();
        const bool hasData = Read<uint32_t>() != 0;
        const void* data = hasData ? ReadBufferData(size, (flags & 1u) != 0) : nullptr;
        device.UpdateBuffer(proxy->realBuffer, usage, word, size, data, flags);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpEndBufferWrite):
    {
        auto* proxy = static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()));
        const auto offset = Read<uint64_t>();
        const auto size = Read<uint64_t>();
        const void* data = ReadBufferData(size, false);
        GfxBuffer* real = proxy->realBuffer;
        const uint64_t bufferSize = real != nullptr ? real->m_Size : 0;
        if (data == nullptr || offset > bufferSize || size > bufferSize || offset + size > bufferSize)
        {
            ErrorString("Illegal offset/size in BeginBufferWrite()");
            return true;
        }
        if (void* mapped = device.BeginBufferWrite(real, offset, size))
        {
            std::memcpy(mapped, data, size);
            device.EndBufferWrite(real, size);
        }
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpDeleteBuffer):
    {
        auto* proxy = static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()));
        if (proxy->realBuffer != nullptr)
            device.DeleteBuffer(proxy->realBuffer);
        NIMBO_DELETE(proxy, kMemGfxDevice);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpDrawBuffers):
    {
        GfxBuffer* indices =
            GfxDeviceClient::RealBuffer(static_cast<GfxBuffer*>(const_cast<void*>(Read<const void*>())));
        const auto streamCount = Read<int32_t>();
        const auto rangeCount = Read<int32_t>();
        const void* declaration = Read<const void*>();
        const auto channelMask = Read<uint32_t>();
        dynamic_array<VertexStreamSource> streams(size_t(streamCount), kMemTempAlloc);
        for (int i = 0; i < streamCount; ++i)
        {
            streams[i].buffer =
                GfxDeviceClient::RealBuffer(static_cast<GfxBuffer*>(const_cast<void*>(Read<const void*>())));
            streams[i].stride = Read<uint32_t>();
        }
        const auto* ranges = static_cast<const DrawBuffersRange*>(
            m_Reader.ReadInline(size_t(rangeCount) * sizeof(DrawBuffersRange)));
        VertexDeclaration* real = nullptr;
        if (declaration != nullptr)
            real =
                device.GetVertexDeclaration(static_cast<const ClientVertexDeclaration*>(declaration)->layout);
        device.DrawBuffers(indices, streams.data(), streamCount, ranges, rangeCount, real, channelMask);
        return true;
    }

    // Geometry jobs, batches and skinning
    case GfxCommands::Of(kGfxDeviceOpScheduleGeometryJobs):
    {
        const auto job = Read<GeometryJobFunc>();
        const auto count = Read<int32_t>();
        const auto* records = static_cast<const GeometryJobRecord*>(
            m_Reader.ReadInline(size_t(count) * sizeof(GeometryJobRecord)));
        device.GetGeometryJobSlots().ScheduleGeometryJobs(device, job, records, count, true);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpScheduleDynamicGeometryJobs):
    {
        const auto job = Read<DynamicGeometryJobFunc>();
        const auto completion = Read<DynamicGeometryJobCompletion>();
        auto* header = static_cast<DynamicGeometryJobHeader*>(const_cast<void*>(Read<const void*>()));
        const auto entries = Read<int32_t>();
        const auto topology = Read<GfxPrimitiveType>();
        auto chunk = Read<DynamicGeometryChunk>();
        device.ScheduleDynamicGeometryJobs(job, completion, header, entries, topology, chunk);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpWaitOnGeometryJobFence):
        device.WaitOnGeometryJobFence(Read<uint32_t>());
        return true;
    case GfxCommands::Of(kGfxDeviceOpWaitOnAllGeometryJobs):
        device.WaitOnAllGeometryJobs();
        return true;
    case GfxCommands::Of(kGfxDeviceOpBeginDynamicBatch):
    {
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
                device.GetVertexDeclaration(static_cast<const ClientVertexDeclaration*>(declaration)->layout);
        device.BeginDynamicBatch(&mask, flags, stride, real, vertices, indices, topology);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpUpdateGpuSkinningPoses):
    {
        GPUSkinningInfo* info = GfxDeviceClient::RealSkinningInfo(SkinningAt(Read<const void*>()));
        const auto count = Read<int32_t>();
        const void* bones = ReadBufferData(size_t(count) * sizeof(Matrix4x4f), false);
        device.UpdateGpuSkinningPoses(info, static_cast<const Matrix4x4f*>(bones), count);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpCreateGpuSkinningInfo):
        static_cast<ClientGpuSkinningInfo*>(SkinningAt(Read<const void*>()))->realInfo =
            device.CreateGpuSkinningInfo();
        return true;
    case GfxCommands::Of(kGfxDeviceOpDeleteGpuSkinningInfo):
    {
        auto* proxy = static_cast<ClientGpuSkinningInfo*>(SkinningAt(Read<const void*>()));
        if (proxy->realInfo != nullptr)
            device.DeleteGpuSkinningInfo(proxy->realInfo);
        NIMBO_DELETE(proxy, kMemGfxDevice);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpSkinOnGpu):
    {
        GpuSkinningParams params;
        params.source.buffer = GfxDeviceClient::RealBuffer(BufferAt(Read<const void*>()));
        params.source.stride = Read<uint32_t>();
        params.boneInfluences = GfxDeviceClient::RealBuffer(BufferAt(Read<const void*>()));
        params.info = GfxDeviceClient::RealSkinningInfo(SkinningAt(Read<const void*>()));
        params.output = GfxDeviceClient::RealBuffer(BufferAt(Read<const void*>()));
        params.vertexCount = Read<int32_t>();
        params.bonesPerVertex = Read<int32_t>();
        params.flags = Read<uint32_t>();
        params.runNow = Read<bool>();
        device.SkinOnGpu(params);
        return true;
    }

    // Render surfaces
    case GfxCommands::Of(kGfxDeviceOpAllocRenderSurface):
    {
        auto* proxy = static_cast<ClientRenderSurface*>(const_cast<void*>(Read<const void*>()));
        const bool color = Read<bool>();
        proxy->realSurface = device.AllocRenderSurface(color);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpDeallocRenderSurface):
    {
        auto* proxy = static_cast<ClientRenderSurface*>(const_cast<void*>(Read<const void*>()));
        if (proxy->realSurface != nullptr)
            device.DeallocRenderSurface(proxy->realSurface);
        NIMBO_FREE(kMemGfxDevice, proxy);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpCreateColorSurfacePlatform):
    case GfxCommands::Of(kGfxDeviceOpCreateDepthSurfacePlatform):
    {
        auto* proxy = static_cast<ClientRenderSurface*>(const_cast<void*>(Read<const void*>()));
        const auto format = Read<int32_t>();
        if (proxy->realSurface == nullptr)
            return true;
        *proxy->realSurface = static_cast<const RenderSurfaceBase&>(*proxy);
        if (id == GfxCommands::Of(kGfxDeviceOpCreateColorSurfacePlatform))
            device.CreateColorSurfacePlatform(proxy->realSurface, static_cast<RenderTextureFormat>(format));
        else
            device.CreateDepthSurfacePlatform(proxy->realSurface, static_cast<DepthBufferFormat>(format));
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpDestroyRenderSurfacePlatform):
    {
        RenderSurfaceBase* real = GfxDeviceClient::RealSurface(
            static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>())));
        if (real != nullptr)
            device.DestroyRenderSurfacePlatform(real);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpDiscardContents):
    {
        RenderSurfaceHandle real(GfxDeviceClient::RealSurface(
            static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>()))));
        device.DiscardContents(real);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpCopyRenderSurfaceDesc):
    {
        auto* destination = static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>()));
        auto* source = static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>()));
        if (GfxDeviceClient::RealSurface(destination) != nullptr)
            device.CopyRenderSurfaceDesc(GfxDeviceClient::RealSurface(destination),
                                         GfxDeviceClient::RealSurface(source));
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpResolveRenderSurfaceTexture):
    {
        auto* proxy = static_cast<ClientRenderSurface*>(const_cast<void*>(Read<const void*>()));
        const auto texture = Read<TextureID>();
        if (proxy != nullptr && proxy->realSurface != nullptr)
        {
            *proxy->realSurface = static_cast<const RenderSurfaceBase&>(*proxy);
            device.ResolveRenderSurfaceTexture(proxy->realSurface, texture);
        }
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpSetBackBufferColorDepthSurface):
    {
        auto* color = static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>()));
        auto* depth = static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>()));
        device.SetBackBufferColorDepthSurface(GfxDeviceClient::RealSurface(color),
                                              GfxDeviceClient::RealSurface(depth));
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpSetRenderTargets):
    {
        RenderTargetSetup setup = Read<RenderTargetSetup>();
        RenderSurfaceBase* backColor = device.GetBackBufferColorSurface().object;
        RenderSurfaceBase* backDepth = device.GetBackBufferDepthSurface().object;
        const int count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
        for (int i = 0; i < count; ++i)
        {
            RenderSurfaceBase* real = GfxDeviceClient::RealSurface(setup.color[i]);
            setup.color[i] = real != nullptr ? real : backColor;
        }
        RenderSurfaceBase* depth = GfxDeviceClient::RealSurface(setup.depth);
        setup.depth = depth != nullptr ? depth : backDepth;
        device.SetActiveRenderTargets(setup);
        return true;
    }

    // Textures
    case GfxCommands::Of(kGfxDeviceOpUploadTexture2D):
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
        const void* data = ReadBufferData(size, (flags & 1u) != 0);
        device.UploadTexture2D(texture, dimension, static_cast<const uint8_t*>(data), size, width, height,
                               format, mips, flags, word9, word10);
        m_Scratch.clear_dealloc();
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpUploadTextureSubData2D):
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
        const void* data = ReadBufferData(size, false);
        device.UploadTextureSubData2D(texture, static_cast<const uint8_t*>(data), size, mip, x, y, width,
                                      height, format, word9);
        m_Scratch.clear_dealloc();
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpUploadTextureCube):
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
        device.UploadTextureCube(texture, static_cast<const uint8_t*>(data), size, faceSize, side, format, mips,
                                 flags, word8);
        m_Scratch.clear_dealloc();
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpUploadTexture3D):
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
        device.UploadTexture3D(texture, static_cast<const uint8_t*>(data), size, width, height, depth, format,
                               mips, flags);
        m_Scratch.clear_dealloc();
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpUploadTexture2DArray):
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
        device.UploadTexture2DArray(texture, static_cast<const uint8_t*>(data), size, elementSize, width, height,
                                    count, format, mips, flags, colorSpace);
        m_Scratch.clear_dealloc();
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpUploadTextureCubeArray):
    {
        const auto texture = Read<TextureID>();
        const auto size = Read<uint64_t>();
        const auto elementSize = Read<uint64_t>();
        const auto width = Read<int32_t>();
        const auto count = Read<int32_t>();
        const auto format = Read<TextureFormat>();
        const auto mips = Read<int32_t>();
        const auto flags = Read<uint32_t>();
        const auto colorSpace = Read<uint32_t>();
        const void* data = ReadBufferData(size, (flags & 1u) != 0);
        device.UploadTextureCubeArray(texture, static_cast<const uint8_t*>(data), size, elementSize, width, count,
                                      format, mips, flags, colorSpace);
        m_Scratch.clear_dealloc();
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpCreateSparseTexture):
    {
        const auto texture = Read<TextureID>();
        const auto width = Read<int32_t>();
        const auto height = Read<int32_t>();
        const auto format = Read<TextureFormat>();
        const auto mips = Read<int32_t>();
        const auto word = Read<uint32_t>();
        auto* cell = static_cast<SparseTextureInfo*>(const_cast<void*>(Read<const void*>()));
        *cell = device.CreateSparseTexture(texture, width, height, format, mips, word);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpCaptureScreenshot):
    {
        const auto left = Read<int32_t>();
        const auto bottom = Read<int32_t>();
        const auto width = Read<int32_t>();
        const auto height = Read<int32_t>();
        auto* pixels = static_cast<uint8_t*>(const_cast<void*>(Read<const void*>()));
        auto* cell = static_cast<uint32_t*>(const_cast<void*>(Read<const void*>()));
        *cell = device.CaptureScreenshot(left, bottom, width, height, pixels) ? 1u : 0u;
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpSetTextureName):
    {
        const auto texture = Read<TextureID>();
        if (const char* name = ReadName(m_Reader))
            device.SetTextureName(texture, name);
        return true;
    }
    // The other three names: every one read whole, so the stream stays in step.
    case GfxCommands::Of(kGfxDeviceOpSetRenderSurfaceName):
    {
        RenderSurfaceBase* surface =
            GfxDeviceClient::RealSurface(static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>())));
        const char* name = ReadName(m_Reader);
        if (surface != nullptr && name != nullptr)
            device.SetRenderSurfaceName(surface, name);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpSetBufferName):
    {
        GfxBuffer* buffer = GfxDeviceClient::RealBuffer(BufferAt(Read<const void*>()));
        const char* name = ReadName(m_Reader);
        if (buffer != nullptr && name != nullptr)
            device.SetBufferName(buffer, name);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpSetGpuObjectName):
    {
        void* object = const_cast<void*>(Read<const void*>());
        if (const char* name = ReadName(m_Reader))
            device.SetGpuObjectName(object, name);
        return true;
    }

    // Frame
    case GfxCommands::Of(kGfxDeviceOpBeginFrame):
        device.BeginFrame();
        return true;
    case GfxCommands::Of(kGfxDeviceOpEndFrame):
        device.EndFrame();
        return true;
    case GfxCommands::Of(kGfxDeviceOpPresentFrame):
    {
        const auto* head = static_cast<const uint8_t*>(m_Reader.ReadInline(4));
        const bool signal = head != nullptr && head[0] != 0;
        const bool withDisplay = head != nullptr && head[1] != 0;
        Read<uint32_t>(); // presents recorded so far
        if (withDisplay)
            device.PresentFrame(Read<int32_t>());
        else
            device.PresentSwapChain();
        if (signal)
            m_PresentSemaphore.Signal();
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpFinishRendering):
        device.FinishRendering();
        return true;
    case GfxCommands::Of(kGfxDeviceOpInsertCPUFence):
    {
        m_PassedFences.store(NextGfxCPUFence(m_PassedFences.load(std::memory_order_relaxed)),
                             std::memory_order_release);
        m_FenceSemaphore.Signal();
        return true;
    }

    // Frame statistics
    case GfxCommands::Of(kGfxDeviceOpResetFrameStats):
        device.ResetFrameStats();
        return true;
    case GfxCommands::Of(kGfxDeviceOpBeginFrameStats):
        device.BeginFrameStats();
        m_Reader.GetStream()->ResetReaderWaitSeconds();
        return true;
    case GfxCommands::Of(kGfxDeviceOpEndFrameStats):
        device.EndFrameStats();
        // Time spent waiting for the client's commands is not the device's frame time.
        device.GetFrameStats().timing.recordedTime -= m_Reader.GetStream()->GetReaderWaitSeconds();
        return true;
    case GfxCommands::Of(kGfxDeviceOpSaveFrameStats):
        device.SaveFrameStats();
        return true;
    case GfxCommands::Of(kGfxDeviceOpRestoreFrameStats):
        device.RestoreFrameStats();
        return true;
    case GfxCommands::Of(kGfxDeviceOpSynchronizeFrameStats):
    {
        Mutex::AutoLock lock(m_StatsMutex);
        m_PublishedStats = device.GetFrameStats();
        return true;
    }

    case GfxCommands::Of(kGfxDeviceOpAcquireThreadOwnership):
        device.ReleaseThreadOwnership();
        return true;
    case GfxCommands::Of(kGfxDeviceOpReleaseThreadOwnership):
        device.AcquireThreadOwnership();
        SetExecutingGfxThreadToCurrent();
        return true;
    case GfxCommands::Of(kGfxDeviceOpImmediateBegin):
    {
        const auto type = Read<GfxPrimitiveType>();
        const auto mask = Read<uint32_t>();
        device.ImmediateBegin(type, &mask);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpImmediateEnd):
        device.ImmediateEnd();
        return true;

    // Compute
    case GfxCommands::Of(kGfxDeviceOpSetComputeBufferData):
    {
        const auto buffer = Read<ComputeBufferID>();
        const auto size = Read<uint64_t>();
        const void* data = m_Reader.ReadBlockPayload(size, m_Scratch);
        device.SetComputeBufferData(buffer, data, size);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpGetComputeBufferData):
    {
        const auto buffer = Read<ComputeBufferID>();
        void* destination = const_cast<void*>(Read<const void*>());
        const auto size = Read<uint64_t>();
        device.GetComputeBufferData(buffer, destination, size);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpCreateComputeProgram):
    {
        auto* cell = static_cast<void**>(const_cast<void*>(Read<const void*>()));
        const auto size = Read<uint64_t>();
        const void* code = m_Reader.ReadBlockPayload(size, m_Scratch);
        ComputeProgramHandle program;
        device.CreateComputeProgram(program, static_cast<const uint8_t*>(code), size);
        *cell = program.object;
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpResolveComputeProgramResources):
    {
        // Synchronous: the caller's records are filled before it goes on.
        auto* cell = static_cast<void* const*>(Read<const void*>());
        auto* kernel = static_cast<ComputeShaderKernel*>(const_cast<void*>(Read<const void*>()));
        void* constantBuffers = const_cast<void*>(Read<const void*>());
        void* uniforms = const_cast<void*>(Read<const void*>());
        const bool preserveLayout = Read<bool>();
        if (cell != nullptr && *cell != nullptr && kernel != nullptr)
            device.ResolveComputeProgramResources(ComputeProgramHandle{*cell}, *kernel, constantBuffers, uniforms,
                                                  preserveLayout);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpDestroyComputeProgram):
    {
        auto* cell = static_cast<void**>(const_cast<void*>(Read<const void*>()));
        ComputeProgramHandle program{*cell};
        device.DestroyComputeProgram(program);
        NIMBO_FREE(kMemGfxDevice, cell);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpCreateComputeConstantBuffers):
    {
        const auto count = std::max(Read<int32_t>(), 0);
        dynamic_array<uint32_t> sizes(size_t(count), kMemTempAlloc);
        dynamic_array<void**> cells(size_t(count), kMemTempAlloc);
        for (int i = 0; i < count; ++i)
        {
            sizes[i] = Read<uint32_t>();
            cells[i] = static_cast<void**>(const_cast<void*>(Read<const void*>()));
        }
        dynamic_array<ConstantBufferHandle> real(size_t(count), kMemTempAlloc);
        if (count != 0)
            device.CreateComputeConstantBuffers(count, sizes.data(), real.data());
        for (int i = 0; i < count; ++i)
            if (cells[i] != nullptr)
                *cells[i] = real[i].object;
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpDestroyComputeConstantBuffers):
    {
        const auto count = std::max(Read<int32_t>(), 0);
        dynamic_array<void*> cells(size_t(count), kMemTempAlloc);
        dynamic_array<ConstantBufferHandle> real(size_t(count), kMemTempAlloc);
        for (int i = 0; i < count; ++i)
        {
            cells[i] = const_cast<void*>(Read<const void*>());
            real[i] = GfxDeviceClient::RealConstantBuffer(ConstantBufferHandle{cells[i]});
        }
        if (count != 0)
            device.DestroyComputeConstantBuffers(count, real.data());
        for (void* cell : cells)
            if (cell != nullptr)
                NIMBO_FREE(kMemGfxDevice, cell);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpUpdateComputeConstantBuffers):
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
        const void* data = m_Reader.ReadBlockPayload(total, m_Scratch);
        device.UpdateComputeConstantBuffers(count, real.data(), bindings.data(), sizes.data(),
                                            static_cast<const uint8_t*>(total != 0 ? data : nullptr), word5,
                                            word6, word7);
        return true;
    }
    case GfxCommands::Of(kGfxDeviceOpUpdateComputeResources):
    {
        ComputeResources resources;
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
        device.UpdateComputeResources(resources);
        return true;
    }

    // Uploads of the upload manager
    case GfxCommands::Of(kGfxDeviceOpSyncAsyncTextureUpload):
    {
        const auto texture = Read<TextureID>();
        const auto handle = Read<AsyncUploadHandle>();
        const auto bufferSizeMB = Read<int32_t>();
        device.SyncAsyncTextureUpload(texture, handle, bufferSizeMB);
        return true;
    }

    // Dynamic chunks
    case GfxCommands::kReleaseDynamicChunk:
    {
        const auto stride = Read<uint32_t>();
        const auto vertices = Read<uint32_t>();
        const auto topology = Read<GfxPrimitiveType>();
        const auto indices = Read<uint32_t>();
        Read<DynamicGeometryChunk>();
        DynamicGeometryBuffer* buffer = device.IsValidState() ? device.GetDynamicGeometryBuffer() : nullptr;
        DynamicGeometryChunk chunk;
        const bool got = buffer != nullptr && buffer->GetChunk(stride, vertices, indices, topology, chunk);
        const void* vertexBytes = m_Reader.ReadBlockPayload(size_t(stride) * vertices, m_Scratch);
        if (got && vertexBytes != nullptr && chunk.vertexData != nullptr)
            std::memcpy(chunk.vertexData, vertexBytes, size_t(stride) * vertices);
        if (indices != 0)
        {
            const void* indexBytes = m_Reader.ReadBlockPayload(size_t(indices) * 2, m_Scratch);
            if (got && indexBytes != nullptr && chunk.indexData != nullptr)
                std::memcpy(chunk.indexData, indexBytes, size_t(indices) * 2);
        }
        if (got)
        {
            buffer->ReleaseChunk(chunk, vertices, indices);
            m_LastChunk = chunk;
        }
        return true;
    }
    case GfxCommands::kDrawDynamicChunk:
    {
        const auto channels = Read<uint32_t>();
        const auto present = Read<uint32_t>();
        const void* declaration = Read<const void*>();
        Read<DynamicGeometryChunk>();
        const auto rangeCount = Read<int32_t>();
        const auto* ranges = static_cast<const DrawBuffersRange*>(
            m_Reader.ReadInline(size_t(rangeCount) * sizeof(DrawBuffersRange)));
        DynamicGeometryBuffer* buffer = device.IsValidState() ? device.GetDynamicGeometryBuffer() : nullptr;
        if (buffer != nullptr)
        {
            VertexDeclaration* real = nullptr;
            if (declaration != nullptr)
                real = device.GetVertexDeclaration(
                    static_cast<const ClientVertexDeclaration*>(declaration)->layout);
            buffer->DrawChunk(m_LastChunk, channels, present, real, ranges, rangeCount);
        }
        return true;
    }
    default:
        return false;
    }
}
