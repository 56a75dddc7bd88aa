#pragma once
// A File of the virtual file system that remembers its position: each Read names the position
// it starts at and leaves the position after the bytes it read. One thread uses a file at a time.
#include "Runtime/Loading/FileSystem.h"

#include <cstdint>

class PositionedFile
{
public:
    PositionedFile() = default;
    ~PositionedFile() { Close(); }
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;

    bool Open(const char* path, FileOpenMode mode, int flags);
    // True when nothing is open.
    bool Close();
    // Reads up to size bytes at position; bytesRead holds what arrived, also on failure.
    bool Read(uint64_t position, void* buffer, uint64_t size, uint64_t* bytesRead);
    // kReopenCloseOnly (8) only closes.
    bool Reopen(int mode);

    bool IsOpen() const { return m_IsOpen; }
    uint64_t GetPosition() const { return m_Position; }

private:
    File m_File;
    uint64_t m_Position = 0;
    bool m_IsOpen = false;
};
