#pragma once
// A read request of the asynchronous read thread, as the serialized file readers queue it
// through their read hooks: the record is owned by the requester, which keeps it alive and
// unchanged while its status is pending (1). Completion is reported through the status word and,
// for a requester that waits, through the event. Loading's read manager performs the requests.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Threads/AutoResetEvent.h"

#include <atomic>
#include <cstdint>

enum AsyncReadStatus : uint32_t
{
    kAsyncReadDone = 0,
    kAsyncReadPending = 1,
    kAsyncReadFailed = 2,
    kAsyncReadIdle = 3, // never queued
};

enum AsyncReadKind : uint32_t
{
    kAsyncReadFile = 0,
    kAsyncReadCloseFile = 1,
    kAsyncReadCloseAllFiles = 2,
};

struct AsyncReadCommand
{
    AsyncReadCommand() = default;
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    core::string path;
    void* buffer = nullptr;
    uint32_t size = 0;
    uint32_t offset = 0;
    std::atomic<uint32_t> status{kAsyncReadIdle};
    uint32_t kind = kAsyncReadFile;
    bool waiting = false;
    AutoResetEvent event;
};
