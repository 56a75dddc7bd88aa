#pragma once
// The handler of the local disk ("Local"), over POSIX. Every path is served as given
// (case-sensitive, '/' separators); relative paths are joined to the file system's current
// directory. It is the file system's default handler: every path no mounted handler claims
// comes here.
//
// Open modes: kFileRead opens an existing file and shares it with every other opener;
// kFileWrite creates or truncates, kFileReadWrite opens or creates, kFileAppend opens or creates
// and positions at the end, and these three share the file with nobody. The sharing is an
// advisory lock (flock) honoured between the engine's own openers in this and other processes:
// a conflicting open fails with kFileErrorAccessDenied. Other modes answer true without opening.
//
// The file operations (open, transfers, close, seek, position, length, size, the hidden, link
// and time queries, directory creation, delete, trash, move, touch) record their outcome: the
// entry's FileError and the calling thread's last system error (0 on success), kept per handler
// and per thread. The other operations record nothing. Hidden means a name that starts with '.'.
// Nothing is logged except by GetDiskFreeSpace. Any thread may call; an open file is used by one
// thread at a time. The cached executable path and application-data folder are filled once.
#include "Runtime/Loading/LocalFileSystemHandlerInterface.h"

#include <pthread.h>

class LocalFileSystemHandler : public LocalFileSystemHandlerInterface
{
public:
    LocalFileSystemHandler();
    ~LocalFileSystemHandler() override;

    bool Open(FileEntry& entry, FileOpenMode mode, int flags) override;
    // False at the end of the file (nothing read).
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
    // The text before the last '/' once backslashes count as slashes and trailing ones are cut;
    // true when that parent exists.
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
    // A refused removal is retried (with the owner's write permission added) up to 5 times.
    bool Delete(FileEntry& entry, bool recursive) override;
    // Into the user's trash when it lies on the same volume, else deleted for good.
    bool MoveToTrash(FileEntry& entry) override;
    // Textual: "." and ".." are folded away; the path need not exist.
    bool GetCanonicalPath(FileEntry& entry, FileEntry* out) override;
    bool ReopenFile(FileEntry& entry, int mode) override;
    // Fails when the destination exists.
    bool Copy(FileEntry& entry, FileEntry* destination) override;
    // Replaces an existing destination; the outcome is recorded in both entries.
    bool Move(FileEntry& entry, FileEntry* destination) override;
    bool Enumerate(FileEntry& entry, FileEnumerationList& list, bool recursive, uintptr_t context,
                   uint32_t flags) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

    core::string GetExecutablePath() override;
    core::string GetApplicationFolder() override;
    core::string GetManagedFolder() override;
    core::string GetDataFolder() override;
    core::string GetCachesFolder() override;
    core::string GetUserAppDataFolder() override;
    core::string GetEmptyFolder() override { return core::string(); }
    core::string GetLastErrorString() override;
    int GetLastError() override;
    bool GetDiskFreeSpace(const char* path, uint64_t* bytes) override;
    int SetLastErrorFromOS(bool success) override;

private:
    // Stores the error (0 for success) as the thread's last error and the entry's FileError.
    bool Record(FileEntry& entry, int error);
    void StoreLastError(int error);
    bool DeleteOne(FileEntry& entry, bool isDirectory);

    core::string m_ExecutablePath;
    core::string m_UserAppDataFolder;
    pthread_key_t m_LastErrorKey;
};

// The FileError of a system error number (errno).
FileError FileErrorFromSystemError(int error);

// "a/./b/../c" becomes "a/c"; a leading ".." that cannot be folded stays. Separators are '/'
// and '\' (kept as they stand).
core::string CanonicalizePathText(const char* path);

// Start-up of the platform layer: the player's CreateFileSystem makes this handler for the local disk.
void InstallLocalFileSystemHandler();
