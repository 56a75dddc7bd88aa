#pragma once
// GfxDeviceWorker: owns the real device behind a threaded GfxDeviceClient and performs the
// client's commands on it, in stream order, on its own thread ("NimboGfxDeviceWorker"). Only
// this thread calls the real device while the client serializes; results go back only through
// the cells and proxies the commands name, ordered by the completion, present and fence
// semaphores. Every command id has exactly one replay, derived from GfxDeviceOperations.inc and
// the extra commands (a written command without one does not link). An unknown id ends the
// process: the stream cannot be resynchronised, and whatever followed would be misread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCommandStream.h"
#include "Runtime/GfxDevice/GfxFrameStats.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <atomic>
#include <cstdint>

class GfxDevice;
class GfxDeviceClient;
class GfxDisplayList;
class SharedObject;

// Display lists play inside each other up to this depth (one nested stream per level).
inline constexpr int kGfxDisplayListMaxDepth = 4;

inline constexpr uint32_t kGfxCommandIdCount = 180; // ids 10001 to 10180

// The CPU fence after fence: 0 means "no fence", so the count skips it when it wraps.
constexpr uint32_t NextGfxCPUFence(uint32_t fence)
{
    return fence == 0xFFFFFFFFu ? 1u : fence + 1u;
}

class GfxDeviceWorker
{
public:
    explicit GfxDeviceWorker(GfxDeviceClient& client);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Creates the real device and registers it as the executing device; with startThread the
    // worker thread takes the device over. Null when the device cannot be created.
    GfxDevice* Startup(int type, bool startThread, bool referenceRasterizer);
    // Hands the real device to the worker's thread and returns once that thread has taken it;
    // from then on only that thread calls it.
    void StartThread();
    // Performs on a real device the caller keeps; no thread.
    void UseRealDevice(GfxDevice* device) { m_Device = device; }

    // Runs one command from the current stream; false once WorkerQuit ran. Every 128 commands
    // the consumed space goes back to the writer.
    bool RunCommand();
    // Runs commands until WorkerQuit.
    void Run();
    // True when the id has a replay (exactly the ids some command is written for).
    static bool HasReplay(uint32_t id);
    // Plays list to its end on the calling thread (an unthreaded client's playback).
    void RunDisplayList(GfxDisplayList& list);
    int GetPlaybackDepth() const { return m_PlaybackDepth; }

    // Logs the id and the one before it and ends the process: only a client fault writes an
    // unknown id, and everything after it would be misread.
    [[noreturn]] static void ReportUnknownCommand(uint32_t lastId, uint32_t id);
    // Where and how the thread runs: any processor, normal priority.
    virtual int GetThreadProcessor() const { return -1; }
    virtual ThreadPriority GetThreadPriority() const { return kNormalPriority; }

    // The client's side of the worker's signals.
    void SignalEvent() { m_PresentSemaphore.Signal(); }
    void WaitEvent() { m_PresentSemaphore.WaitForSignal(); }
    // Returns once the worker has passed fence (fences compare across the wrap).
    void WaitForCPUFence(uint32_t fence);
    // The statistics the worker published at the last SynchronizeFrameStats.
    void CopyFrameStats(GfxFrameStats& destination);

    GfxDevice* GetRealDevice() const { return m_Device; }
    uint32_t GetLastCommandId() const { return m_LastCommandId; }
    uint32_t GetPassedFenceCount() const { return m_PassedFences.load(std::memory_order_acquire); }
    Semaphore& GetPresentSemaphore() { return m_PresentSemaphore; }
    Semaphore& GetFenceSemaphore() { return m_FenceSemaphore; }
    bool HasThread() const { return m_ThreadStarted; }
    const Thread& GetThread() const { return m_Thread; }
    const CrossThreadStream* GetReadStream() const { return m_Reader.GetStream(); }

protected:
    // A reader that watches the stream (a test's) sees each payload as it is read, and the ranges
    // of each dynamic-chunk draw; the worker itself does nothing more.
    virtual void OnPayloadRead(const void*, size_t) {}
    virtual void OnChunkDrawn(const DrawBuffersRange*, int) {}

private:
    // RunCommand's body, inline in Run's loop: a command there costs no call of its own.
    [[gnu::always_inline]] inline bool RunNext();
    // Plain functions, each the replay inlined into it: the call per command needs no test for a
    // virtual member or an adjusted this.
    using ReplayFunction = void (*)(GfxDeviceWorker&);
    template <void (GfxDeviceWorker::*replay)()>
    static void CallReplay(GfxDeviceWorker& worker)
    {
        (worker.*replay)();
    }
    struct ReplayTable;
    static ReplayFunction ReplayOf(uint32_t id);
    // The hand-written replay of one command id; the generated ones read the arguments in order.
    template <uint32_t id>
    void Replay();
    template <GfxDeviceOperation operation>
    void ReplayGenerated();
    GfxDevice& Device() { return *m_Device; }

    static void* ThreadEntry(void* worker);
    template <typename T>
    T Read()
    {
        return m_Reader.Read<T>();
    }
    const void* ReadBufferData(size_t size, bool pointerForm);
    const void* ReadBlockData(size_t size);
    // Takes over one reference on list and reads on from its bytes; false (the reference
    // untouched) when the nesting is already full.
    bool PushDisplayList(GfxDisplayList& list);
    void PopDisplayList();
    // Drops the reference the stream's current SetShaderPrograms run brought (see
    // GfxCommands::EndsSharedSheetRun).
    void EndSharedSheetRun();

    GfxDeviceClient& m_Client;
    GfxDevice* m_Device = nullptr;
    GfxCommandReader m_Reader;
    CrossThreadStream* m_MainStream = nullptr;
    // The main stream, or the render-job stream being read: where list playback returns to.
    CrossThreadStream* m_TopStream = nullptr;
    CrossThreadStream m_NestedStreams[kGfxDisplayListMaxDepth];
    GfxDisplayList* m_PlaybackStack[kGfxDisplayListMaxDepth] = {};
    int m_PlaybackDepth = 0;
    // The sheet of the current SetShaderPrograms run of the stream being read, with the one
    // reference the writer added for the run.
    SharedObject* m_RunSheet = nullptr;
    // The view ApplyShaderPrograms rebuilds over each command's bytes: one sheet kept for every
    // draw rather than one made and dropped per draw. It owns no memory.
    ShaderPropertySheet m_AppliedSheet{kMemGfxDevice};
    ShaderPropertyLayoutMemo m_AppliedLayout; // a material's draws repeat one layout
    dynamic_array<uint8_t> m_Scratch{kMemGfxDevice};
    dynamic_array<VertexStreamSource> m_DrawStreams{kMemGfxDevice}; // a draw's streams beyond the few
    Semaphore m_PresentSemaphore;
    Semaphore m_FenceSemaphore;
    Semaphore m_TakenOver; // signalled once the thread owns the device and executes it
    uint32_t m_LastCommandId = 0;
    int m_SinceRelease = 0;
    Thread m_Thread;
    bool m_ThreadStarted = false;
    bool m_OwnsDevice = false;
    std::atomic<uint32_t> m_PassedFences{0};
    bool m_Quit = false;
    DynamicGeometryChunk m_LastChunk; // the real chunk of the last ReleaseDynamicChunk
    // The real chunks of the latest releases by the client's chunk number, so that a frame's draws
    // find their own chunk among several released before them (newest at m_NextReleased - 1).
    struct ReleasedChunk
    {
        uint32_t clientNumber = 0;
        DynamicGeometryChunk chunk;
    };
    static constexpr int kReleasedChunkCount = 32;
    ReleasedChunk m_Released[kReleasedChunkCount];
    int m_NextReleased = 0;
    Mutex m_StatsMutex;
    GfxFrameStats m_PublishedStats; // guarded by m_StatsMutex
};
