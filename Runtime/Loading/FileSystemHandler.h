#pragma once
// The interface every file system of the engine implements: the local disk, archive nodes,
// in-memory files and streams bound to entries. The virtual file system binds each FileEntry to
// one handler and forwards every operation to it. Operations report failure by their result and
// leave a FileError in the entry; they never throw and never log.
//
// The base class answers every operation with a plain refusal (false, 0, null, an empty string),
// except Resolve (binds the entry to this handler), Release (nothing), MoveToTrash (the handler's
// own recursive Delete, then true) and ExistsForRead (false with the flag, else Exists). A handler
// that does not support an operation says so through Unsupported (error kFileErrorNotSupported).
//
// Handlers are called from any thread; each guards its own state.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class FileEntry;

// Engine paths hold at most this many characters, plus the terminating NUL.
constexpr int kMaxPathLength = 1039;
constexpr int kPathBufferSize = kMaxPathLength + 1;

enum FileError
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 2,
    kFileErrorAccessDenied = 9,
    kFileErrorCrossDevice = 10,
    kFileErrorFailed = 14,
    kFileErrorNotSupported = 15,
};

// Fixed underlying type: a mode outside the four is a defined value handlers can refuse.
enum FileOpenMode : int
{
    kFileRead = 0,
    kFileWrite = 1,
    kFileReadWrite = 2,
    kFileAppend = 3,
};

// Seek origins; any other value counts as kSeekBegin.
enum FileSeekOrigin
{
    kSeekBegin = 1,
    kSeekCurrent = 2,
    kSeekEnd = 3,
};

// ReopenFile with this mode only closes the file.
constexpr int kReopenCloseOnly = 8;

// SetFileFlags bits.
enum FileFlags : uint32_t
{
    kFileFlagTemporary = 1,
    kFileFlagDontIndex = 2,
    kFileFlagHidden = 4,
};

// Enumeration filter flags; 0 keeps every entry.
enum EnumerateFlags : uint32_t
{
    kEnumerateNoHiddenFiles = 0x2,
    kEnumerateNoHiddenDirectories = 0x4,
    kEnumerateNoVisibleFiles = 0x8,
    kEnumerateNoVisibleDirectories = 0x10,
    kEnumerateNoSpecialNames = 0x20,
    kEnumerateNoTemporaryFiles = 0x40,
};

struct FileEnumerationEntry
{
    char path[kPathBufferSize];
    int64_t lastModified; // seconds since 1970-01-01 UTC, 0 when unknown
    bool isDirectory;
    bool isSymLink;
    bool isHidden;
};

using FileEnumerationList = dynamic_array<FileEnumerationEntry>;

// Whether the filter flags drop the entry. The names tested by kEnumerateNoSpecialNames and
// kEnumerateNoTemporaryFiles are the entry's last path component.
bool IsRejectedByEnumerateFlags(const FileEnumerationEntry& entry, uint32_t flags);
// Fills an enumeration record; the path is cut to kMaxPathLength characters.
void SetFileEnumerationEntry(FileEnumerationEntry& out, const char* path, int64_t lastModified,
                             bool isDirectory, bool isSymLink, bool isHidden);

class FileSystemHandler
{
public:
    FileSystemHandler() = default;
    FileSystemHandler(const FileSystemHandler&) = delete;
    FileSystemHandler& operator=(const FileSystemHandler&) = delete;
    virtual ~FileSystemHandler();

    // On success stores the open state in the entry and binds its handler and accessor to itself.
    virtual bool Open(FileEntry& entry, FileOpenMode mode, int flags);
    virtual bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead);
    virtual bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer,
                        uint64_t* bytesRead);
    virtual bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten);
    virtual bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                         uint64_t* bytesWritten);
    // Resets the entry's error to kFileErrorNone on success.
    virtual bool Close(FileEntry& entry);
    virtual bool Seek(FileEntry& entry, int64_t offset, int origin);
    virtual uint64_t Position(FileEntry& entry);
    virtual bool SetLength(FileEntry& entry, uint64_t length);
    // Size of the open file, or of the file at the path.
    virtual uint64_t Size(FileEntry& entry);
    // Whether this handler claims the path while it is mounted.
    virtual bool CanHandlePath(const char* path);
    virtual core::string ToAbsolutePath(const char* path);
    virtual bool IsAbsolutePath(const char* path);
    virtual void Resolve(FileEntry& entry);
    virtual void Release(FileEntry& entry);
    virtual const char* GetName() const = 0;
    // Stores the path without its last component; true when that parent exists.
    virtual bool GetParentDirectory(const char* path, core::string* parent);
    virtual const char* GetFileName(const char* path);
    virtual bool IsDirectory(FileEntry& entry);
    virtual bool IsHidden(FileEntry& entry);
    virtual bool IsSymLink(FileEntry& entry);
    virtual int64_t GetLastModified(FileEntry& entry);
    // Whether the file cannot be opened for writing now.
    virtual bool IsLocked(FileEntry& entry);
    virtual bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t flags);
    virtual bool CreateAsFile(FileEntry& entry);
    // True also when the directory exists already.
    virtual bool CreateAsDirectory(FileEntry& entry);
    virtual bool Delete(FileEntry& entry, bool recursive);
    virtual bool MoveToTrash(FileEntry& entry);
    virtual bool GetCanonicalPath(FileEntry& entry, FileEntry* out);
    // Closes the open file; with kReopenCloseOnly it stops there, otherwise it opens the file
    // again for writing.
    virtual bool ReopenFile(FileEntry& entry, int mode);
    virtual bool Copy(FileEntry& entry, FileEntry* destination);
    virtual bool Move(FileEntry& entry, FileEntry* destination);
    virtual bool ExistsForRead(FileEntry& entry, bool flag);
    // Appends one record per directory entry that the flags keep. The context is handed on
    // unchanged to recursive calls and has no other use.
    virtual bool Enumerate(FileEntry& entry, FileEnumerationList& list, bool recursive, uintptr_t context,
                           uint32_t flags);
    virtual bool Touch(FileEntry& entry);
    virtual bool Exists(FileEntry& entry);

protected:
    // The answer of an operation this handler does not support.
    static bool Unsupported(FileEntry& entry);
};
