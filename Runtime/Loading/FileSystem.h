#pragma once
// The one virtual file system through which all engine file I/O goes. A path is bound to the
// handler that serves it (FileEntry) and every operation on it, or on a file opened from it
// (File), is forwarded to that handler. The FileSystem owns the local, player-data archive and
// memory handlers and chooses one handler per path: the most recently mounted handler that
// claims the path, else the default handler.
//
// Paths use '/' and hold at most 1039 characters. Binding a longer path cuts it; the cut is
// accepted for reading, but operations that could destroy or create data at the shorter path
// (delete, move, create, open for writing, reopen for writing) are refused with
// kFileErrorFailed and an error message.
//
// Threads: any thread may bind entries and use files (a File by one thread at a time). Lookups
// take the mount lock for reading, Mount and Unmount for writing. The default handler and the
// current directory change only during single-threaded start-up and shutdown.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/ReadWriteLock.h"
#include "Runtime/Loading/FileSystemHandler.h"

#include <cstdint>

class ArchiveFileSystemHandler;
class ChainFileSystemHandler;
class File;
class LocalFileSystemHandlerInterface;
class MemoryFileSystemHandler;

class FileEntry
{
public:
    FileEntry();
    explicit FileEntry(const char* path);
    explicit FileEntry(const core::string& path) : FileEntry(path.c_str()) {}
    FileEntry(const FileEntry& other);
    FileEntry& operator=(const FileEntry& other);
    ~FileEntry();

    // Binds the entry to the path: cut to 1039 characters, '\' turned into '/'.
    void Set(const char* path);
    // Binds without turning '\' into '/'.
    void SetWithoutSeparatorConversion(const char* path);
    // Binds the entry, keeping its path, to the given handler rather than the one serving the path.
    void BindToHandler(FileSystemHandler* handler);

    const char* GetPath() const { return m_Path; }
    // Whether the path given to the last binding was longer than the entry holds.
    bool IsPathCut() const { return m_PathCut; }
    FileSystemHandler* GetHandler() const { return m_Handler; }
    FileSystemHandler* GetAccessor() const { return m_Accessor; }
    // Handlers bind entries to themselves (Resolve) or to another handler (a redirect).
    void SetHandlerAndAccessor(FileSystemHandler* handler, FileSystemHandler* accessor)
    {
        m_Handler = handler;
        m_Accessor = accessor;
    }
    // One word owned by the accessor while the file is open; 0 when it is not.
    uintptr_t GetOpenState() const { return m_OpenState; }
    void SetOpenState(uintptr_t state) { m_OpenState = state; }
    FileError GetError() const { return m_Error; }
    void SetError(FileError error) { m_Error = error; }

    bool Exists();
    bool IsDirectory();
    bool DirectoryExists() { return IsDirectory() && Exists(); }
    bool IsLocked();
    bool SetFileFlags(uint32_t mask, uint32_t flags);
    bool CreateAsFile();
    bool CreateAsDirectory();
    bool Delete(bool recursive);
    uint64_t Size();
    // Within one handler only; across handlers the error becomes kFileErrorCrossDevice.
    bool Move(FileEntry& destination);
    // On success, when out is given, the entry and its open state are copied into out's entry.
    bool ReopenFile(int mode, File* out);

    // Copies a file, or a directory with everything in it, across any two handlers. Flag bit
    // kFileCopyReplace deletes the destination (recursively) first.
    static bool Copy(FileEntry& source, FileEntry& destination, uint32_t flags);

private:
    void Bind(const char* path, bool convertSeparators);
    void ReleaseBinding();
    // Logs and fails the operation when the bound path was cut.
    bool RefuseCutPath(const char* operation);

    char m_Path[kPathBufferSize];
    FileSystemHandler* m_Handler;
    FileSystemHandler* m_Accessor;
    uintptr_t m_OpenState;
    FileError m_Error;
    bool m_PathCut;
};

class File
{
public:
    File() : m_Open(false) {}
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The open flag stays set when the accessor's Open fails, so the close is still issued.
    bool Open(const FileEntry& entry, FileOpenMode mode, int flags = 0);
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten);
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten);
    bool Seek(int64_t offset, int origin);
    uint64_t Position();
    bool SetLength(uint64_t length);
    uint64_t Size();
    // True at once when the file was never opened. Does not clear the open flag.
    bool Close();

    FileEntry& GetEntry() { return m_Entry; }
    const FileEntry& GetEntry() const { return m_Entry; }
    bool IsOpenFlagSet() const { return m_Open; }

private:
    FileEntry m_Entry;
    bool m_Open;
};

class FileSystem
{
public:
    // Takes ownership of the local handler (allocated with label "File").
    explicit FileSystem(LocalFileSystemHandlerInterface* localHandler);
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Never null.
    FileSystemHandler* FindHandler(const char* path);
    // False for a null handler or one already mounted.
    bool Mount(FileSystemHandler* handler);
    bool Unmount(FileSystemHandler* handler);
    bool IsMounted(FileSystemHandler* handler);

    bool IsAbsolutePath(const char* path);
    core::string ToAbsolutePath(const char* path);

    MemoryFileSystemHandler* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();

    core::string GetCurrentDirectory() const;
    // Stores the new value, cut to 1039 characters; returns the previous one.
    core::string SetCurrentDirectory(const core::string& path);

    bool Delete(const char* path, bool recursive);
    bool Enumerate(const char* path, FileEnumerationList& list, bool recursive, int flags);

    // Puts the archive of the data folder in front of the local disk for every path that no
    // mounted handler claims. Silent when the archive does not exist.
    void MountPlayerDataArchive(const core::string& dataFolder, const core::string& archivePath);

    core::string GetExecutablePath();
    core::string GetApplicationFolder();
    core::string GetLastErrorText();
    bool GetFreeDiskSpace(const char* path, uint64_t* bytes);

    FileSystemHandler* GetDefaultHandler() const { return m_DefaultHandler; }
    LocalFileSystemHandlerInterface* GetLocalHandler() const { return m_LocalHandler; }
    ArchiveFileSystemHandler* GetPlayerDataArchiveHandler() const { return m_PlayerDataArchiveHandler; }
    MemoryFileSystemHandler* GetMemoryHandler() const { return m_MemoryHandler; }

private:
    FileSystemHandler* m_DefaultHandler;
    LocalFileSystemHandlerInterface* m_LocalHandler;
    ArchiveFileSystemHandler* m_PlayerDataArchiveHandler;
    MemoryFileSystemHandler* m_MemoryHandler;
    // The chain that puts the player-data archive in front of the local disk; owned.
    ChainFileSystemHandler* m_PlayerDataChain;
    dynamic_array<FileSystemHandler*> m_MountedHandlers;
    ReadWriteLock m_MountLock;
    int m_MemoryUsers;
    Mutex m_MemoryLock;
};

enum FileCopyFlags : uint32_t
{
    kFileCopyReplace = 0x1,
};

// Moves a file or a directory, across handlers by copy and delete when the handler cannot move
// it itself. On failure the source is left complete, or an error says where the copy lies.
bool FileMoveWithRollback(FileEntry& source, FileEntry& destination);

// The process-wide instance: null before creation and after destruction.
FileSystem* GetFileSystem();
// Installs the instance that GetFileSystem answers (creation and destruction of the file system,
// and tests). Not thread-safe: start-up and shutdown only.
void SetFileSystem(FileSystem* fileSystem);
