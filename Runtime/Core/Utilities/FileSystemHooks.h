#pragma once
// What the file helpers ask of the virtual file system. The file system belongs to the loader,
// above the core, so the loader installs its answers together with its file system and takes
// them away with it; while none are installed the helpers answer as when no file system exists
// (false, empty, 0). Paths reach the hooks as the helpers give them: the helpers resolve a path
// first wherever they should. Installed and removed during single-threaded start-up and shutdown.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

class FileSystemHooks
{
public:
    virtual ~FileSystemHooks() = default;

    virtual core::string ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;

    virtual bool Exists(const char* path) = 0;
    virtual bool IsDirectory(const char* path) = 0;
    virtual bool IsLocked(const char* path) = 0;
    virtual uint64_t Size(const char* path) = 0;
    virtual bool SetFileFlags(const char* path, uint32_t mask, uint32_t value) = 0;
    virtual bool CreateAsFile(const char* path) = 0;
    virtual bool CreateAsDirectory(const char* path) = 0;
    // The entry's own delete.
    virtual bool Delete(const char* path, bool recursive) = 0;
    // The file system's delete of a whole tree.
    virtual bool DeleteTree(const char* path) = 0;

    // Opens the file for reading, reads up to size bytes at offset, closes it. False when the
    // open or the read fails; a read of 0 bytes only opens and closes.
    virtual bool ReadAt(const char* path, uint64_t offset, uint64_t size, void* buffer,
                        uint64_t* bytesRead) = 0;
    // Creates or replaces the file; true only when every byte was written and the close succeeded.
    virtual bool WriteAll(const char* path, const void* data, uint64_t size) = 0;
    // The paths of the directory's entries, not recursive.
    virtual void Enumerate(const char* path, std::vector<core::string>& paths) = 0;

    virtual core::string GetLastErrorText() = 0;
    virtual core::string GetCurrentDirectory() = 0;
    virtual void SetCurrentDirectory(const core::string& path) = 0;
    virtual core::string GetExecutablePath() = 0;
    virtual core::string GetApplicationFolder() = 0;
};

// Null until the loader's file system exists.
FileSystemHooks* GetFileSystemHooks();
void SetFileSystemHooks(FileSystemHooks* hooks);
