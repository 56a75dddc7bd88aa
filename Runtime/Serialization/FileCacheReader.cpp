#include "Runtime/Serialization/FileCacheReader.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/FileSystemHooks.h"
#include "Runtime/Core/Utilities/Word.h"

#include <algorithm>
#include <cstring>

namespace
{
const AsyncReadHooks* s_AsyncReadHooks = nullptr;

void RequestRead(AsyncReadCommand& command)
{
    if (s_AsyncReadHooks == nullptr)
    {
        command.status.store(kAsyncReadFailed, std::memory_order_release);
        return;
    }
    s_AsyncReadHooks->request(command);
}

void WaitReadDone(AsyncReadCommand& command)
{
    if (s_AsyncReadHooks != nullptr)
        s_AsyncReadHooks->waitDone(command);
}

void CloseReadFile(const core::string& path)
{
    if (s_AsyncReadHooks != nullptr)
        s_AsyncReadHooks->closeFile(path);
}

uint64_t FileSize(const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    return fs ? fs->Size(path.c_str()) : 0;
}
} // namespace

void SetAsyncReadHooks(const AsyncReadHooks* hooks)
{
    s_AsyncReadHooks = hooks;
}

FileCacheReader::FileCacheReader(const core::string& path, size_t cacheSize)
    : m_Path(path), m_CacheSize(cacheSize)
{
    m_FileLength = static_cast<size_t>(FileSize(path));
    for (Slot& slot : m_Slots)
    {
        slot.buffer = static_cast<unsigned char*>(NIMBO_MALLOC(kMemFile, m_CacheSize));
        slot.command.path = m_Path;
        slot.command.buffer = slot.buffer;
    }
    m_DirectCommand.path = m_Path;
}

FileCacheReader::~FileCacheReader()
{
    for (Slot& slot : m_Slots)
    {
        WaitReadDone(slot.command);
        NIMBO_FREE(kMemFile, slot.buffer);
    }
    // Let the read thread release the file.
    CloseReadFile(m_Path);
}

int FileCacheReader::ChooseSlot(size_t block)
{
    for (int i = 0; i < kSlotCount; ++i)
        if (m_Slots[i].block == static_cast<int64_t>(block))
            return i;
    if (!IsPending(m_Slots[1].command))
    {
        FillSlot(m_Slots[1], block);
        return 1;
    }
    WaitReadDone(m_Slots[0].command);
    FillSlot(m_Slots[0], block);
    return 0;
}

void FileCacheReader::FillSlot(Slot& slot, size_t block)
{
    slot.block = static_cast<int64_t>(block);
    slot.lockCount = 0;
    const size_t start = block * m_CacheSize;
    AsyncReadCommand& command = slot.command;
    if (start >= m_FileLength)
    {
        command.size = 0;
        command.status.store(kAsyncReadDone, std::memory_order_release);
        return;
    }
    command.offset = static_cast<uint32_t>(start);
    command.size = static_cast<uint32_t>(std::min(m_CacheSize, m_FileLength - start));
    command.kind = kAsyncReadFile;
    RequestRead(command);
}

void FileCacheReader::LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end)
{
    const int chosen = ChooseSlot(block);
    Slot& slot = m_Slots[chosen];
    Slot& other = m_Slots[1 - chosen];
    if (!IsPending(other.command) && other.block != static_cast<int64_t>(block + 1))
        FillSlot(other, block + 1);

    WaitReadDone(slot.command);
    // A failed read leaves unknown bytes: hand out zeros instead, the reader's answer to bad data.
    if (slot.command.status.load(std::memory_order_acquire) == kAsyncReadFailed)
        std::memset(slot.buffer, 0, slot.command.size);
    slot.lockCount = 1;
    *begin = slot.buffer;
    *end = slot.buffer + slot.command.size;
}

void FileCacheReader::UnlockCacheBlock(size_t block)
{
    for (Slot& slot : m_Slots)
        if (slot.block == static_cast<int64_t>(block) && slot.lockCount == 1)
        {
            slot.lockCount = 0;
            return;
        }
}

void FileCacheReader::ReportCorruption() const
{
    ErrorString(
        Format("The file '%s' is corrupted! Remove it and launch nimbo again!\n[Position out of bounds!]",
               m_Path.c_str()));
}

void FileCacheReader::DirectRead(void* buffer, size_t position, size_t size)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    const size_t available = position < m_FileLength ? std::min(size, m_FileLength - position) : 0;
    bool complete = available == size;
    if (available != 0)
    {
        m_DirectCommand.buffer = out;
        m_DirectCommand.offset = static_cast<uint32_t>(position);
        m_DirectCommand.size = static_cast<uint32_t>(available);
        m_DirectCommand.kind = kAsyncReadFile;
        RequestRead(m_DirectCommand);
        WaitReadDone(m_DirectCommand);
        if (m_DirectCommand.status.load(std::memory_order_acquire) != kAsyncReadDone)
        {
            std::memset(out, 0, available);
            complete = false;
        }
    }
    if (available < size)
        std::memset(out + available, 0, size - available);
    if (!complete)
        ReportCorruption();
}

void* ReadResourceImage(const core::string& path, size_t* size)
{
    *size = static_cast<size_t>(FileSize(path));
    void* image = NIMBO_MALLOC(kMemResource, *size != 0 ? *size : 1);
    uint64_t bytesRead = 0;
    if (FileSystemHooks* fs = GetFileSystemHooks())
        fs->ReadAt(path.c_str(), 0, *size, image, &bytesRead);
    if (bytesRead != *size)
    {
        ErrorString("Resource image couldn't be loaded completely");
        std::memset(static_cast<unsigned char*>(image) + bytesRead, 0, *size - bytesRead);
    }
    return image;
}
