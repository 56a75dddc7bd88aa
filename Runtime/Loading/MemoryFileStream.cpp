/*
 * Implements a file cursor over reference-counted bytes in memory. The stream takes one reference
 * when it is built and gives it up in Close, which the destructor also runs. A null data pointer
 * is what closed means, and reads, writes, seeks and resizes then fail. Read and Write are ReadAt
 * and WriteAt at the current position, and the positioned calls move that position too.
 */
#include "Runtime/Loading/MemoryFileStream.h"

#include "Runtime/Loading/MemoryFileData.h"
#include "Runtime/Loading/StreamFileSystemHandler.h"

MemoryFileStream::MemoryFileStream(MemoryLabel label, MemoryFileData* data, FileOpenMode mode)
    : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
    // New data starts with one reference, which the stream keeps as its own, so only data passed
    // in needs AddRef.
    if (m_Data)
        m_Data->AddRef();
    else
        m_Data = NIMBO_NEW(ChunkedMemoryFileData, label, label, ChunkedMemoryFileData::kMemoryFileBlockSize);
}

MemoryFileStream::~MemoryFileStream()
{
    Close();
}

bool MemoryFileStream::Close()
{
    if (m_Data)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

bool MemoryFileStream::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (m_Data == nullptr || (m_Mode != kFileRead && m_Mode != kFileReadWrite))
        return false;
    // Reading at or past the end succeeds with zero bytes and leaves the position alone.
    if (position >= m_Data->Size())
        return true;
    const uint64_t count = m_Data->Read(position, size, buffer);
    m_Position = position + count;
    if (bytesRead)
        *bytesRead = count;
    return true;
}

bool MemoryFileStream::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

bool MemoryFileStream::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (m_Data == nullptr || m_Mode == kFileRead)
        return false;
    const uint64_t count = m_Data->Write(position, size, buffer);
    m_Position = position + count;
    if (bytesWritten)
        *bytesWritten = count;
    // A short write returns false, yet its bytes stay and the position moves: 4 bytes at offset 2
    // of a fixed 4-byte buffer store 2 and leave it at 4.
    return count == size;
}

bool MemoryFileStream::Write(uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    return WriteAt(m_Position, size, buffer, bytesWritten);
}

bool MemoryFileStream::Seek(int64_t offset, int origin)
{
    if (m_Data == nullptr)
        return false;
    const uint64_t size = m_Data->Size();
    uint64_t target;
    // An offset from the end counts backwards: 3 on 10 bytes lands on 7.
    if (origin == kSeekCurrent)
        target = m_Position + static_cast<uint64_t>(offset);
    else if (origin == kSeekEnd)
        target = size - static_cast<uint64_t>(offset);
    else
        target = static_cast<uint64_t>(offset);
    // Negative results wrap to huge values and fail here too.
    if (target > size)
        return false;
    m_Position = target;
    return true;
}

bool MemoryFileStream::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFileRead)
        return false;
    m_Data->SetLength(length);
    return m_Data->Size() == length;
}

uint64_t MemoryFileStream::Size()
{
    return m_Data ? m_Data->Size() : 0;
}

void MakeMemoryFileEntry(FileEntry& entry, MemoryLabel label, FileOpenMode mode, void* buffer, uint64_t size,
                         bool takeOwnership)
{
    ContiguousMemoryFileData* data = NIMBO_NEW(ContiguousMemoryFileData, label, label, buffer, size, takeOwnership);
    MemoryFileStream* stream = NIMBO_NEW(MemoryFileStream, label, label, data, mode);
    data->Release(); // the stream holds it now
    MakeFileEntryForStream(entry, label, stream, true);
}
