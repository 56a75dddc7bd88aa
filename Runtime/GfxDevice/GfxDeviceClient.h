#pragma once
// GfxDeviceClient: the device the engine records into when the device goes through the client.
// It owns a real device and serves each operation as its entry in GfxDeviceOperations.inc says:
// it records a command into its stream for the worker, calls the real device on the calling
// thread, answers from state it keeps, or runs the base device's code first.
//
// Two flags decide whether it records: threaded (a worker thread replays the stream; fixed at
// creation) and serializing (record instead of calling; equal to threaded at creation, set while
// a display list is captured, cleared while the calling thread holds the real device's
// ownership). Objects the real device creates come back at once as client-side proxies (buffers,
// render surfaces, state objects); the worker, or the direct call, fills in the real object.
//
// A client is driven by one thread at a time.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/CrossThreadStream.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCommandStream.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class GfxDeviceWorker;
class GfxDeviceClient;

// Stream counts up to this pass a draw to the real device from the stack (a mesh binds at most
// four streams and an additional one).
inline constexpr int kGfxFewDrawStreams = 8;

// A program creation handed to the thread that owns the real device: the source bytes are
// copied, the result is stored and the semaphore signalled by that thread.
struct GpuProgramRequest
{
    int programType = 0;
    dynamic_array<uint8_t> source{kMemGfxDevice};
    GpuProgramSource sourceRecord;
    CreateGpuProgramOutput* output = nullptr;
    GpuProgram* result = nullptr;
    Semaphore done;
};

// The client face of the dynamic geometry buffer. While the client does not serialize every call
// goes to the executing device's own buffer; serializing, the chunk is written into two client
// arrays and travels as blocks with ReleaseDynamicChunk, and draws record DrawDynamicChunk.
class ClientDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    explicit ClientDynamicGeometryBuffer(GfxDeviceClient& client) : m_Client(client) {}
    ~ClientDynamicGeometryBuffer() override;

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
                  DynamicGeometryChunk& chunk) override;
    void ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten,
                      uint32_t indicesWritten) override;
    void DrawChunk(const DynamicGeometryChunk& chunk, uint32_t channels, uint32_t presentChannels,
                   VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount) override;
    void NewFrame(int frame) override;

    void* AllocVertexMemory(DynamicGeometryChunkRecord&, size_t) override { return nullptr; }
    void* AllocIndexMemory(DynamicGeometryChunkRecord&, size_t) override { return nullptr; }
    void DrawChunkInternal(const DynamicGeometryChunkRecord&, uint32_t, uint32_t, VertexDeclaration*,
                           DrawBuffersRange*, int) override
    {
    }
    void ReleaseChunkInternal(DynamicGeometryChunkRecord&, uint32_t, uint32_t) override {}

private:
    DynamicGeometryBuffer* ExecutingBuffer() const;
    void FreeArrays();

    GfxDeviceClient& m_Client;
    uint32_t m_Stride = 0;
    GfxPrimitiveType m_Topology = kPrimitiveTriangles;
    uint8_t* m_Vertices = nullptr;
    size_t m_VertexCapacity = 0;
    uint16_t* m_Indices = nullptr;
    size_t m_IndexCapacity = 0;
    uint32_t m_LastVertices = 0;
    uint32_t m_LastIndices = 0;
    uint32_t m_ChunkSerial = 0; // the number of the last chunk handed out (1 to 2^31 - 1)
};

// A vertex or index buffer as the client hands it out.
class ClientBufferProxy : public GfxBuffer
{
public:
    void UnloadFromGfxDevice() override {}

    // The description of the last UpdateBuffer.
    int usageMode = 0;
    int descWord = 0;
    size_t descSize = 0;
    // The staging block of a pending BeginBufferWrite.
    uint8_t* stagingData = nullptr;
    size_t stagingOffset = 0;
    size_t stagingSize = 0;
    bool dataLost = false;
    GfxBuffer* realBuffer = nullptr; // written by the worker, or by the direct call
};

// The skinning object the client hands out; the worker, or the direct call, fills in the real one.
struct ClientGpuSkinningInfo : GPUSkinningInfo
{
    GPUSkinningInfo* realInfo = nullptr;
};

enum ClientSurfaceContent : int32_t
{
    kSurfaceContentNothing = 0,
    kSurfaceContentCleared = 1,
    kSurfaceContentRendered = 2,
};

struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* realSurface;
    uint32_t spare;
    int32_t contentState;
};

// A render-state object: the description as passed and the real device's object. Handed out
// as the device's state pointer types.
struct ClientStateObject
{
    std::array<uint8_t, 64> description{};
    const void* realState = nullptr;
};

// The process-wide declaration cache of every client: plain records that hold their layout; a
// real device's own declaration is fetched when a draw reaches it.
struct ClientVertexDeclaration
{
    VertexChannelsLayout layout;
};

class ClientVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~ClientVertexDeclarationCache() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void ReleaseVertexDeclaration(VertexDeclaration* declaration) override;
};

// The six stages' programs, parameter descriptions and the sheet their values come from, as
// SetShadersMainThread takes them (its three arguments point at these).
struct ClientShaderStagePrograms
{
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParams* params[kShaderTypeCount] = {};
};

// One recording context: the live one writes the threaded ring, the capture one a growable
// stream.
struct ClientRecordingContext
{
    CrossThreadStream* stream = nullptr;
    bool failed = false;
    bool stagesChanged = false;
    bool stageActive[kShaderTypeCount] = {};
    int stencilRefBits = 0;
    // The values the parameter writers left to each playback, with offsets into the stream.
    GpuProgramPatchList patches;
    // The lists called while capturing: the captured list holds one reference on each.
    std::vector<GfxDisplayList*> calledLists;
    // The sheets of the captured SetShaderPrograms: the list holds one reference on each.
    std::vector<ShaderPropertySheet*> heldSheets;
};

class GfxDeviceClient : public GfxDevice
{
public:
    GfxDeviceClient(bool threaded, uint32_t flags, uint32_t ringSize = kGfxCommandRingSize);
    ~GfxDeviceClient() override;

    // Takes the real device's type, buffered frames, back-buffer index and back buffers. The
    // client does not own a device set here until it is told to (TakeRealDeviceOwnership).
    void SetRealDevice(GfxDevice* realDevice);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    void TakeRealDeviceOwnership() { m_OwnsRealDevice = true; }
    // The worker that replays the stream; the client destroys it (which joins its thread and
    // destroys the real device it created).
    void SetWorker(GfxDeviceWorker* worker) { m_Worker = worker; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }

    bool IsSerializing() const { return m_Serializing; }
    bool IsThreadedClient() const { return m_Threaded; }
    // A render-job client: it records for main's worker and real device, owns neither, and
    // never waits for the worker's completion signal (the worker signals only main's waits).
    void ShareWorkerOf(GfxDeviceClient& main);
    bool SharesWorker() const { return m_SharesWorker; }
    // Records the invert-projection, invert-culling, forced cull, depth-bias and sRGB-write
    // state again: job streams change the real device's state between this client's commands.
    void ReapplyCachedState();
    // Releases the base device's shared resources with commands written into stream (the main
    // client's, when a job client goes away after its own stream was read to its end).
    void ReleaseSharedResourcesThrough(CrossThreadStream& stream);
    // A job client's last command of a job: the worker gives it back to the pool and reads on
    // from the main stream.
    void EndRenderJobStream();
    uint32_t GetCreationFlags() const { return m_Flags; }
    // The live ring (null on an unthreaded client) and the stream being recorded into.
    CrossThreadStream* GetLiveStream() { return m_LiveStream; }
    CrossThreadStream* GetCurrentStream() { return m_CurrentContext->stream; }
    ClientRecordingContext& GetCurrentContext() { return *m_CurrentContext; }
    // The reader's completion signal of synchronous commands.
    Semaphore& GetCompletionSemaphore() { return m_Completion; }
    int GetScissorState() const { return m_ScissorState; }

    // The real object behind a client proxy (identity for null). The worker asks for every
    // state set and draw, so the common ones are inline.
    static GfxBuffer* RealBuffer(GfxBuffer* buffer)
    {
        return buffer != nullptr ? static_cast<ClientBufferProxy*>(buffer)->realBuffer : nullptr;
    }
    static RenderSurfaceBase* RealSurface(RenderSurfaceBase* surface)
    {
        return surface != nullptr ? static_cast<ClientRenderSurface*>(surface)->realSurface : nullptr;
    }
    static RenderSurfaceHandle RealSurface(RenderSurfaceHandle surface);
    static const void* RealState(const void* state)
    {
        return state != nullptr ? static_cast<const ClientStateObject*>(state)->realState : nullptr;
    }
    // Points a back-buffer proxy at the real device's back-buffer surface and takes its size.
    static void RefreshBackBufferProxy(RenderSurfaceBase* proxy, RenderSurfaceBase* real);

    // The thread that owns the real device takes program requests here (null when none wait).
    GpuProgramRequest* PopProgramRequest();
    GfxDevice* GetExecutingRealDevice() const { return m_RealDevice; }
    GfxCommandWriter& GetWriter() { return m_Writer; }
    bool IsCapturing() const { return m_IsRecording; }
    // The capture switch under display-list recording: the capture context and its growable
    // stream become current and the client serializes even when unthreaded; ending it empties
    // the capture context and makes the live one current again. False while a capture is open
    // (captures do not nest).
    bool BeginCaptureContext();
    void EndCaptureContext();
    // Plays list with sheet's values: recorded for the worker while serializing, else patched in
    // place and played on the calling thread. Then the list's stage flags (when it changed them)
    // and stencil-reference bits become the client's.
    void PlayDisplayList(GfxDisplayList& list, const ShaderPropertySheet* sheet);
    // What the open capture has written so far.
    const CrossThreadStream& GetCaptureStream() const { return m_CaptureStream; }

    // The real objects behind the client's skinning objects and compute cells (identity for null).
    static GPUSkinningInfo* RealSkinningInfo(GPUSkinningInfo* info);
    static ConstantBufferHandle RealConstantBuffer(ConstantBufferHandle handle);

#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...)
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...) ret name params override;
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION

private:
    friend class ClientDynamicGeometryBuffer;
    template <typename... Args>
    [[gnu::always_inline]] void Record(uint32_t id, const Args&... args);
    // The writer on the current context's stream and the shared sheet's run ended where the
    // command ends one; BeginCommand then writes the id. Forced inline: every command passes
    // here, and left to itself the compiler calls them from the larger commands.
    [[gnu::always_inline]] void PrepareCommand(uint32_t id);
    [[gnu::always_inline]] void BeginCommand(uint32_t id);
    [[gnu::always_inline]] void EndCommand(uint32_t id);
    void WaitForCompletion();
    // Records when serializing, else nothing; answers whether it recorded.
    bool RecordsNow(GfxCommandServe serve) const;
    bool RecordsSynchronously() const;
    // A synchronous command: written into the live stream (also during a capture), published,
    // and answered before this returns.
    template <typename... Args>
    void RecordSynchronous(uint32_t id, const Args&... args);
    void MarkCaptureFailed()
    {
        m_CurrentContext->failed = true;
    }
    void WriteBufferData(const void* data, size_t size, bool pointerAllowed);
    template <typename Map, typename Desc>
    const ClientStateObject* CreateState(Map& map, const Desc& desc, uint32_t id,
                                         const void* (*createReal)(GfxDevice&, const Desc&));
    void MarkActiveColorSurfaces(int32_t content);
    void MarkDepthSurface(int32_t content);
    void ResetBackBufferContent();
    // Waits until the worker has performed the last present that asked for its signal.
    void WaitForPresent();
    void Present(bool withDisplay, int display);
    void MarkBuffersDataLost(bool everyBuffer);
    ClientRenderSurface* NewSurface(bool color);

    uint32_t m_Flags = 0;
    GfxDeviceWorker* m_Worker = nullptr;
    GfxDevice* m_RealDevice = nullptr;
    bool m_OwnsRealDevice = false;
    bool m_Threaded = false;
    bool m_Serializing = false;
    int m_RecordingDepth = 0;
    CrossThreadStream* m_LiveStream = nullptr;
    CrossThreadStream m_CaptureStream;
    ClientRecordingContext m_LiveContext;
    ClientRecordingContext m_CaptureContext;
    ClientRecordingContext* m_CurrentContext = &m_LiveContext;
    GfxCommandWriter m_Writer;
    Semaphore m_Completion;

    using StateKey = std::array<uint8_t, 64>;
    std::map<StateKey, ClientStateObject*> m_BlendStates;
    std::map<StateKey, ClientStateObject*> m_DepthStates;
    std::map<StateKey, ClientStateObject*> m_StencilStates;
    std::map<StateKey, ClientStateObject*> m_RasterStates;

    RectInt m_ScissorRect;
    RectInt m_Viewport;
    int m_ScissorState = -1;
    int m_ActiveRenderTargetCount = 0;
    RenderSurfaceBase* m_ActiveColorSurfaces[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepthSurface = nullptr;
    bool m_RandomWriteTargets = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;

    int m_ThreadOwnershipCount = 0;
    uint32_t m_LastCPUFence = 0;
    int m_CurrentBackBufferIndex = 0;
    uint32_t m_PresentsRecorded = 0;
    // The sheet of the live stream's current SetShaderPrograms run (GfxCommands::
    // EndsSharedSheetRun): recorded again, it travels without a further reference.
    const ShaderPropertySheet* m_RunSheet = nullptr;
    bool m_PresentPending = false;
    bool m_IsRecording = false;
    bool m_SharesWorker = false;

    LockFreeQueue* m_ProgramRequests = nullptr;

    ClientRenderSurface* m_BackBufferColorProxy = nullptr;
    ClientRenderSurface* m_BackBufferDepthProxy = nullptr;
};

// The player's "graphicsJobs" setting as the global shader state copied it. The shader layer sits
// above this one and installs its reader; until then render jobs run on the calling thread.
using GfxGraphicsJobsReader = bool (*)();
void SetGfxGraphicsJobsReader(GfxGraphicsJobsReader reader);
bool GetGfxGraphicsJobsEnabled();

// Installed as the device client factory of CreateGfxDeviceClient.
GfxDevice* CreateGfxDeviceClientInstance(int type, uint32_t flags);

// The shared declaration cache of the clients (null while no client exists).
ClientVertexDeclarationCache* GetClientVertexDeclarationCache();
