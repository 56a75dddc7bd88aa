#pragma once
// The handler of the local disk ("Local"), over POSIX. Every path is served as given
// (case-sensitive); relative paths are joined to the file system's current directory.
//
// Open modes: kFileRead opens an existing file and shares it with every other opener;
// kFileWrite creates or truncates, kFileReadWrite opens or creates, kFileAppend opens or creates
// and positions at the end, and these three share the file with nobody. The sharing is an
// advisory lock (flock) honoured between the engine's own openers in this and other processes:
// a conflicting open fails with kFileErrorAccessDenied. Other modes answer true without opening.
//
// Failing calls map the system error into the entry's FileError and keep it per thread for
// GetLastErrorText. Hidden means a name that starts with '.'. Any thread may call; an open file
// is used by one thread at a time.
#include "Runtime/Loading/LocalFileSystemHandlerInterface.h"

class LocalFileSystemHandler : public LocalFileSystemHandlerInterface
{
public:
    bool Open(FileEntry& entry, FileOpenMode mode, int flags) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer,
                uint64_t* bytesRead) override;
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* bytesWritten) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, int origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    uint64_t Size(FileEntry& entry) override;
    bool CanHandlePath(const char*) override { return true; }
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Local"; }
    bool GetParentDirectory(const char* path, core::string* parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsHidden(FileEntry& entry) override;
    bool IsSymLink(FileEntry& entry) override;
    int64_t GetLastModified(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t flags) override;
    bool CreateAsFile(FileEntry& entry) override;
    bool CreateAsDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool GetCanonicalPath(FileEntry& entry, FileEntry* out) override;
    bool ReopenFile(FileEntry& entry, int mode) override;
    bool Copy(FileEntry& entry, FileEntry* destination) override;
    bool Move(FileEntry& entry, FileEntry* destination) override;
    bool Enumerate(FileEntry& entry, FileEnumerationList& list, bool recursive, uintptr_t context,
                   uint32_t flags) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

    core::string GetExecutablePath() override;
    core::string GetApplicationFolder() override;
    core::string GetLastErrorText() override;
    bool GetFreeDiskSpace(const char* path, uint64_t* bytes) override;
};

// The FileError of a system error number (errno).
FileError FileErrorFromSystemError(int error);

// Start-up of the platform layer: the player's CreateFileSystem makes this handler for the local disk.
void InstallLocalFileSystemHandler();
