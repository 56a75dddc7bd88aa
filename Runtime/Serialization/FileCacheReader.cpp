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

const AsyncReadHooks* GetAsyncReadHooks()
{
    return s_AsyncReadHooks;
}

FileCacheReader::FileCacheReader(const core::string& path, size_t cacheSize)
    : m_Path(path), m_CacheSize(cacheSize)
{
    m_FileLength = static_cast<size_t>(FileSize(path));
    for (Slot& slot : m_Slots)
        slot.buffer = static_cast<unsigned char*>(NIMBO_MALLOC(kMemFile, m_CacheSize));
    for (Window& window : m_Windows)
    {
        window.buffer = static_cast<unsigned char*>(NIMBO_MALLOC(kMemFile, m_CacheSize * kWindowBlocks));
        window.command.path = m_Path;
        window.command.buffer = window.buffer;
    }
    m_DirectCommand.path = m_Path;
}

FileCacheReader::~FileCacheReader()
{
    for (Window& window : m_Windows)
    {
        WaitReadDone(window.command);
        NIMBO_FREE(kMemFile, window.buffer);
    }
    for (Slot& slot : m_Slots)
        NIMBO_FREE(kMemFile, slot.buffer);
    // Let the read thread release the file.
    CloseReadFile(m_Path);
}

int FileCacheReader::FindWindow(size_t block) const
{
    for (int i = 0; i < 2; ++i)
    {
        const int64_t first = m_Windows[i].firstBlock;
        if (first >= 0 && static_cast<int64_t>(block) >= first &&
            static_cast<int64_t>(block) < first + static_cast<int64_t>(kWindowBlocks))
            return i;
    }
    return -1;
}

// Starts reading the window of block into a window other than keep; -1 past the end of file.
int FileCacheReader::RequestWindow(size_t block, int keep)
{
    const size_t first = block - block % kWindowBlocks;
    const size_t start = first * m_CacheSize;
    if (start >= m_FileLength)
        return -1;
    int index = keep == 0 ? 1 : 0;
    if (keep < 0)
    {
        // Rather not the window a slot still waits on; else the one further back in the file.
        auto awaited = [this](int i)
        {
            for (const Slot& slot : m_Slots)
                if (!slot.filled && slot.block >= 0 && FindWindow(static_cast<size_t>(slot.block)) == i)
                    return true;
            return false;
        };
        index = m_Windows[0].firstBlock <= m_Windows[1].firstBlock ? 0 : 1;
        if (awaited(index) && !awaited(1 - index))
            index = 1 - index;
    }
    Window& window = m_Windows[index];
    // Its buffer may not change under a read still in flight.
    WaitReadDone(window.command);
    window.firstBlock = static_cast<int64_t>(first);
    AsyncReadCommand& command = window.command;
    command.offset = static_cast<uint32_t>(start);
    command.size = static_cast<uint32_t>(std::min(m_CacheSize * kWindowBlocks, m_FileLength - start));
    command.kind = kAsyncReadFile;
    RequestRead(command);
    return index;
}

bool FileCacheReader::IsSlotPending(const Slot& slot) const
{
    if (slot.filled || slot.block < 0)
        return false;
    const int window = FindWindow(static_cast<size_t>(slot.block));
    return window >= 0 && IsPending(m_Windows[window].command);
}

int FileCacheReader::ChooseSlot(size_t block)
{
    for (int i = 0; i < kSlotCount; ++i)
        if (m_Slots[i].block == static_cast<int64_t>(block))
            return i;
    if (!IsSlotPending(m_Slots[1]))
    {
        FillSlot(m_Slots[1], block);
        return 1;
    }
    CompleteSlot(m_Slots[0]);
    FillSlot(m_Slots[0], block);
    return 0;
}

// Names the slot's block and makes sure its window is on its way; the bytes are copied as soon
// as the window is there (at once when it already is).
void FileCacheReader::FillSlot(Slot& slot, size_t block)
{
    slot.block = static_cast<int64_t>(block);
    slot.lockCount = 0;
    slot.filled = false;
    slot.bytes = 0;
    const size_t start = block * m_CacheSize;
    if (start >= m_FileLength)
    {
        slot.filled = true;
        return;
    }
    int window = FindWindow(block);
    if (window < 0)
        window = RequestWindow(block, -1);
    // Half-way through a window, the next one is asked for: it arrives while this one is used.
    if (block % kWindowBlocks >= kWindowBlocks / 2 && FindWindow(block + kWindowBlocks) < 0 &&
        !IsPending(m_Windows[1 - window].command))
        RequestWindow(block + kWindowBlocks, window);
    if (!IsPending(m_Windows[window].command))
        CompleteSlot(slot);
}

void FileCacheReader::CompleteSlot(Slot& slot)
{
    if (slot.filled || slot.block < 0)
        return;
    const size_t block = static_cast<size_t>(slot.block);
    int index = FindWindow(block);
    if (index < 0)
        index = RequestWindow(block, -1);
    Window& window = m_Windows[index];
    WaitReadDone(window.command);
    const size_t offset = (block - static_cast<size_t>(window.firstBlock)) * m_CacheSize;
    const size_t size = std::min(m_CacheSize, m_FileLength - block * m_CacheSize);
    // A failed read leaves unknown bytes: hand out zeros instead, the reader's answer to bad data.
    if (window.command.status.load(std::memory_order_acquire) == kAsyncReadFailed)
        std::memset(slot.buffer, 0, size);
    else
        std::memcpy(slot.buffer, window.buffer + offset, size);
    slot.bytes = size;
    slot.filled = true;
}

void FileCacheReader::LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end)
{
    const int chosen = ChooseSlot(block);
    Slot& slot = m_Slots[chosen];
    Slot& other = m_Slots[1 - chosen];
    if (!IsSlotPending(other) && other.block != static_cast<int64_t>(block + 1))
        FillSlot(other, block + 1);

    CompleteSlot(slot);
    slot.lockCount = 1;
    *begin = slot.buffer;
    *end = slot.buffer + slot.bytes;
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
