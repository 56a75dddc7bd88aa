#pragma once
// The asynchronous read thread: one worker, "AsyncReadManager", performs the file reads other
// threads queue, keeping up to five files open between requests so that consecutive blocks of a
// file cost no open. Commands are records owned by the requester; it must keep a command alive
// and unchanged while its status is pending (1). Completion is reported through the status word
// and, for a requester that waits, through the command's event.
//
// Threads: any thread may request and wait. Only the worker opens, reads and closes the cached
// files. The queue and every write of status and waiting happen under the queue mutex, and the
// worker signals an event only when waiting was set under that mutex, so a waiter never misses
// its wake-up. A poller may read the status without the lock: it changes from 1 once.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Loading/PositionedFile.h"
#include "Runtime/Serialization/AsyncReadCommand.h"

#include <atomic>
#include <cstdint>

class AsyncReadManager
{
public:
    static constexpr int kCachedFileCount = 5;

    AsyncReadManager();
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    void Request(AsyncReadCommand& command);
    void WaitDone(AsyncReadCommand& command);
    // Synchronous close of the cached file of a path, so that the file is released.
    void CloseFile(const core::string& path);

    // For tests: the lock that guards the queue and every status write.
    Mutex& GetQueueMutex() { return m_QueueMutex; }

private:
    struct CachedFile
    {
        PositionedFile file;
        core::string path;
        uint32_t stamp = 0;
    };

    static void* ThreadEntry(void* manager);
    void ThreadLoop();
    void Perform(AsyncReadCommand& command);
    PositionedFile* OpenCachedFile(const core::string& path);
    void CloseCachedFile(CachedFile& slot);
    void CloseAllCachedFiles();

    dynamic_array<AsyncReadCommand*> m_Queue;
    Mutex m_QueueMutex;
    Thread m_Thread;
    Semaphore m_WakeSemaphore;
    CachedFile m_Files[kCachedFileCount];
    uint32_t m_UseCounter = 0;
};

// The single manager: created by engine initialization before any serialized file is read,
// destroyed by engine cleanup after the persistent manager.
void CreateAsyncReadManager();
void DestroyAsyncReadManager();
// Null before creation and after destruction.
AsyncReadManager* GetAsyncReadManagerPtr();

// On the single manager. Without one a request fails at once (status 2) instead of hanging its waiter.
void AsyncReadRequest(AsyncReadCommand& command);
void AsyncReadWaitDone(AsyncReadCommand& command);
void AsyncReadCloseFile(const core::string& path);
