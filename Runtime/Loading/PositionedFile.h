#pragma once
// A File of the virtual file system that remembers its position: each transfer leaves the
// position after the bytes it moved. Opening may retry a file that is briefly locked (flag
// kPositionedFileRetryOpen: 5 attempts, 0.2 s apart). The entry and the accessor are allocated
// on open with label "Resource" and freed by Close. One thread uses a file at a time.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Loading/FileSystem.h"

#include <cstdint>

constexpr int kPositionedFileRetryOpen = 2;
constexpr int kPositionedFileOpenAttempts = 5;
constexpr double kPositionedFileRetryDelaySeconds = 0.2;

class PositionedFile
{
public:
    PositionedFile() = default;
    ~PositionedFile() { Close(); }
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;

    // Closes what is open first; the path is resolved against the current directory.
    bool Open(const char* path, FileOpenMode mode, int flags);
    // The handler's reopen with a new mode; kReopenCloseOnly (8) only closes.
    bool Reopen(int mode);
    // Reads up to size bytes at position; bytesRead holds what arrived, also on failure.
    bool Read(uint64_t position, void* buffer, uint64_t size, uint64_t* bytesRead);
    // The bytes read at position.
    uint64_t Read(uint64_t position, void* buffer, uint64_t size);
    // At the accessor's own position.
    uint64_t ReadNext(void* buffer, uint64_t size);
    // True when every byte was written.
    bool Write(const void* buffer, uint64_t size);
    int64_t Size();
    // Logs "Closing file <path>" when the close fails. True when nothing was open.
    bool Close();

    bool IsOpen() const { return m_Entry != nullptr && m_File != nullptr; }
    uint64_t GetPosition() const { return m_Position; }
    const core::string& GetPath() const { return m_Path; }
    int GetOpenMode() const { return m_OpenMode; }

    // The wait between open attempts; tests swap it so they never really sleep. Returns the
    // previous one; null restores the thread sleep.
    using SleepFunction = void (*)(double seconds);
    static SleepFunction SetSleepFunction(SleepFunction function);

private:
    // Frees the accessor without closing it (it is closed already), then the rest.
    void Discard();

    FileEntry* m_Entry = nullptr;
    File* m_File = nullptr;
    uint64_t m_Position = 0;
    core::string m_Path;
    int m_OpenMode = 0;
};
