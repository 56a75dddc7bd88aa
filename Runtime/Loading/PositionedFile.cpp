#include "Runtime/Loading/PositionedFile.h"

bool PositionedFile::Open(const char* path, FileOpenMode mode, int flags)
{
    Close();
    m_Position = 0;
    if (!m_File.Open(FileEntry(path), mode, flags))
    {
        // The file object keeps its open flag after a failed open; close it so a later open starts clean.
        m_File.Close();
        return false;
    }
    m_IsOpen = true;
    return true;
}

bool PositionedFile::Close()
{
    if (!m_IsOpen)
        return true;
    m_IsOpen = false;
    return m_File.Close();
}

bool PositionedFile::Read(uint64_t position, void* buffer, uint64_t size, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (!m_IsOpen)
        return false;
    const bool ok = m_File.ReadAt(position, size, buffer, bytesRead);
    m_Position = position + *bytesRead;
    return ok;
}

bool PositionedFile::Reopen(int mode)
{
    if (!m_IsOpen)
        return false;
    if (mode == kReopenCloseOnly)
        return Close();
    const bool ok = m_File.GetEntry().ReopenFile(mode, &m_File);
    if (!ok)
        m_IsOpen = false;
    return ok;
}
