/*
 * Wraps an accessor and its file entry, both allocated on open, and tracks a position from the
 * byte counts that each transfer reports. Open creates the pair, transfers without it move nothing
 * and return false or zero, and Close frees it. Failed opens and reopens go through Discard, which
 * frees the pair without closing the accessor a second time.
 */
#include "Runtime/Loading/PositionedFile.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
PositionedFile::SleepFunction g_Sleep = nullptr;

void SleepBetweenAttempts(double seconds)
{
    if (g_Sleep)
        g_Sleep(seconds);
    else
        Thread::SleepSeconds(seconds);
}
} // namespace

PositionedFile::SleepFunction PositionedFile::SetSleepFunction(SleepFunction function)
{
    const SleepFunction previous = g_Sleep;
    g_Sleep = function;
    return previous;
}

bool PositionedFile::Open(const char* path, FileOpenMode mode, int flags)
{
    // The earlier file is closed even when the new path turns out to be null.
    Close();
    m_Position = 0;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || path == nullptr)
        return false;
    m_Path = fileSystem->ToAbsolutePath(path);
    m_Entry = NIMBO_NEW(FileEntry, kMemResource, m_Path);
    m_File = NIMBO_NEW(File, kMemResource);
    m_OpenMode = mode;

    const int attempts = (flags & kPositionedFileRetryOpen) ? kPositionedFileOpenAttempts : 1;
    // The wait comes before every attempt but the first, so five attempts wait four times, 0.8 s
    // in all, and a last failure returns without a further wait.
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            SleepBetweenAttempts(kPositionedFileRetryDelaySeconds);
        if (m_File->Open(*m_Entry, mode, flags))
            return true;
        // The file object keeps its open flag after a failed open; close it so the next
        // attempt, or the clean-up, starts clean.
        m_File->Close();
    }
    // The accessor was closed above: a second close would report the failed open as a failed
    // close.
    Discard();
    return false;
}

bool PositionedFile::Close()
{
    bool ok = true;
    if (m_File != nullptr)
    {
        ok = m_File->Close();
        if (!ok)
            ErrorString(core::string("Closing file ") + m_Path);
        // The accessor goes before the entry, because it was opened on that entry and hands it out
        // through GetEntry.
        NIMBO_DELETE(m_File, kMemResource);
        m_File = nullptr;
    }
    if (m_Entry != nullptr)
    {
        NIMBO_DELETE(m_Entry, kMemResource); // the destructor releases the handler binding
        m_Entry = nullptr;
    }
    m_OpenMode = 0;
    return ok;
}

void PositionedFile::Discard()
{
    NIMBO_DELETE(m_File, kMemResource);
    // With m_File null, Close skips its closing branch and only frees the entry and resets the
    // mode.
    m_File = nullptr;
    Close();
}

bool PositionedFile::Read(uint64_t position, void* buffer, uint64_t size, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (!IsOpen())
        return false;
    const bool ok = m_File->ReadAt(position, size, buffer, bytesRead);
    // The position follows the bytes that arrived: asking for 50 at 100 and getting 20 leaves it
    // at 120, even when the read fails.
    m_Position = position + *bytesRead;
    return ok;
}

uint64_t PositionedFile::Read(uint64_t position, void* buffer, uint64_t size)
{
    uint64_t bytesRead = 0;
    Read(position, buffer, size, &bytesRead);
    return bytesRead;
}

uint64_t PositionedFile::ReadNext(void* buffer, uint64_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t bytesRead = 0;
    m_File->Read(size, buffer, &bytesRead);
    m_Position += bytesRead;
    return bytesRead;
}

bool PositionedFile::Write(const void* buffer, uint64_t size)
{
    if (!IsOpen())
        return false;
    uint64_t written = 0;
    const bool ok = m_File->Write(size, buffer, &written);
    m_Position += written;
    // A short write counts as a failure although the position has moved: 60 of 100 bytes advance
    // it by 60 and return false.
    return ok && written == size;
}

int64_t PositionedFile::Size()
{
    return IsOpen() ? static_cast<int64_t>(m_File->Size()) : 0;
}

bool PositionedFile::Reopen(int mode)
{
    if (!IsOpen())
        return false;
    if (mode == kReopenCloseOnly)
        return Close();
    const bool ok = m_File->GetEntry().ReopenFile(mode, m_File);
    // A failed reopen leaves the file closed by the handler.
    if (!ok)
        Discard();
    else
        m_OpenMode = mode;
    return ok;
}
