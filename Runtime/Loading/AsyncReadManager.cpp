#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Serialization/FileCacheReader.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"

namespace
{
AsyncReadManager* s_AsyncReadManager = nullptr;
}

AsyncReadManager::AsyncReadManager() : m_Queue(kMemDynamicArray), m_WakeSemaphore(0)
{
    m_Queue.reserve(16);
    m_Thread.SetName("AsyncReadManager");
    m_Thread.Start(&AsyncReadManager::ThreadEntry, this, 0);
}

AsyncReadManager::~AsyncReadManager()
{
    m_Thread.RequestQuit();
    m_WakeSemaphore.Signal();
    // The batch in hand is finished first; commands still queued are never performed.
    m_Thread.StopAndJoin(false);
    CloseAllCachedFiles();
}

void* AsyncReadManager::ThreadEntry(void* manager)
{
    static_cast<AsyncReadManager*>(manager)->ThreadLoop();
    return nullptr;
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    {
        Mutex::AutoLock lock(m_QueueMutex);
        command.status.store(kAsyncReadPending, std::memory_order_relaxed);
        m_Queue.push_back(&command);
    }
    m_WakeSemaphore.Signal();
}

void AsyncReadManager::WaitDone(AsyncReadCommand& command)
{
    if (command.status.load(std::memory_order_acquire) != kAsyncReadPending)
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (command.status.load(std::memory_order_acquire) != kAsyncReadPending)
            return;
        command.waiting = true;
    }
    WaitForSignal(command.event);
    Mutex::AutoLock lock(m_QueueMutex);
    command.waiting = false;
}

void AsyncReadManager::CloseFile(const core::string& path)
{
    AsyncReadCommand command;
    command.path = path;
    command.kind = kAsyncReadCloseFile;
    Request(command);
    WaitDone(command);
}

void AsyncReadManager::ThreadLoop()
{
    dynamic_array<AsyncReadCommand*> batch(kMemFile);
    batch.reserve(16);
    while (!m_Thread.IsQuitRequested())
    {
        WaitForSignal(m_WakeSemaphore);
        {
            Mutex::AutoLock lock(m_QueueMutex);
            batch.assign(m_Queue.begin(), m_Queue.end());
            m_Queue.clear();
        }
        for (AsyncReadCommand* command : batch)
            Perform(*command);
        batch.clear();
    }
}

void AsyncReadManager::Perform(AsyncReadCommand& command)
{
    uint32_t result = kAsyncReadFailed;
    switch (command.kind)
    {
    case kAsyncReadFile:
        if (PositionedFile* file = OpenCachedFile(command.path))
        {
            uint64_t bytesRead = 0;
            file->Read(command.offset, command.buffer, command.size, &bytesRead);
            result = bytesRead == command.size ? kAsyncReadDone : kAsyncReadFailed;
        }
        break;
    case kAsyncReadCloseFile:
        for (CachedFile& slot : m_Files)
            if (slot.path == command.path)
            {
                CloseCachedFile(slot);
                break;
            }
        result = kAsyncReadDone;
        break;
    case kAsyncReadCloseAllFiles:
        CloseAllCachedFiles();
        result = kAsyncReadDone;
        break;
    default:
        break;
    }

    Mutex::AutoLock lock(m_QueueMutex);
    // Read waiting before the status: once the status is final the requester may free the command.
    const bool waiting = command.waiting;
    command.status.store(result, std::memory_order_release);
    if (waiting)
        command.event.Signal();
}

PositionedFile* AsyncReadManager::OpenCachedFile(const core::string& path)
{
    ++m_UseCounter;
    for (CachedFile& slot : m_Files)
        if (slot.path == path)
        {
            slot.stamp = m_UseCounter;
            return &slot.file;
        }

    CachedFile* victim = &m_Files[0];
    for (CachedFile& slot : m_Files)
        if (slot.stamp < victim->stamp)
            victim = &slot;
    if (victim->file.IsOpen())
        victim->file.Close();

    if (victim->file.Open(path.c_str(), kFileRead, 0))
    {
        victim->stamp = m_UseCounter;
        victim->path = path;
        return &victim->file;
    }
    ErrorString(Format("Could not open file %s for read", path.c_str()));
    victim->stamp = 0;
    victim->path.clear();
    return nullptr;
}

void AsyncReadManager::CloseCachedFile(CachedFile& slot)
{
    slot.file.Close();
    slot.path.clear();
    slot.stamp = 0;
}

void AsyncReadManager::CloseAllCachedFiles()
{
    for (CachedFile& slot : m_Files)
        if (slot.file.IsOpen())
            CloseCachedFile(slot);
}

namespace
{
// Serialization's file cache reader reads its blocks through these.
const AsyncReadHooks kAsyncReadHooks = {&AsyncReadRequest, &AsyncReadWaitDone, &AsyncReadCloseFile};
} // namespace

void CreateAsyncReadManager()
{
    if (s_AsyncReadManager == nullptr)
        s_AsyncReadManager = NIMBO_NEW(AsyncReadManager, kMemFile);
    SetAsyncReadHooks(&kAsyncReadHooks);
}

void DestroyAsyncReadManager()
{
    SetAsyncReadHooks(nullptr);
    NIMBO_DELETE(s_AsyncReadManager, kMemFile);
    s_AsyncReadManager = nullptr;
}

AsyncReadManager* GetAsyncReadManagerPtr()
{
    return s_AsyncReadManager;
}

void AsyncReadRequest(AsyncReadCommand& command)
{
    if (s_AsyncReadManager == nullptr)
    {
        command.status.store(kAsyncReadFailed, std::memory_order_release);
        return;
    }
    s_AsyncReadManager->Request(command);
}

void AsyncReadWaitDone(AsyncReadCommand& command)
{
    if (s_AsyncReadManager != nullptr)
        s_AsyncReadManager->WaitDone(command);
}

void AsyncReadCloseFile(const core::string& path)
{
    if (s_AsyncReadManager != nullptr)
        s_AsyncReadManager->CloseFile(path);
}
