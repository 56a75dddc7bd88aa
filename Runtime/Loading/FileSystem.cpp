/*
 * Ties a path to the handler that serves it and sends later operations there. Binding a FileEntry
 * asks the installed FileSystem for a handler, whose Resolve fills in the entry's handler and
 * accessor: the first answers for the path, the second for sizes and open files. A File works on
 * its own copy of the entry, where the accessor keeps its state between calls. SetFileSystem has
 * to run before paths are bound, since an entry bound earlier gets no handler from them.
 */
#include "Runtime/Loading/FileSystem.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/FileSystemHooks.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/ArchiveFileSystemHandler.h"
#include "Runtime/Loading/ChainFileSystemHandler.h"
#include "Runtime/Loading/LocalFileSystemHandlerInterface.h"
#include "Runtime/Loading/MemoryFileSystemHandler.h"

#include <cstring>

namespace
{
FileSystem* s_FileSystem = nullptr;
// Beside the file system, not in it: set at start-up and shutdown only, never locked.
char s_CurrentDirectory[kPathBufferSize] = {};

// Copies at most kMaxPathLength characters; returns whether the source was longer.
bool CopyPath(char (&destination)[kPathBufferSize], const char* source)
{
    // Looking one character past the limit is enough to tell a cut path from one that just fits:
    // 1039 characters give no cut, while 5000 give length 1040, kept 1039 and true. A null source
    // counts as empty.
    const size_t length = source ? strnlen(source, kMaxPathLength + 1) : 0;
    const size_t kept = length > static_cast<size_t>(kMaxPathLength) ? kMaxPathLength : length;
    if (kept > 0)
        std::memcpy(destination, source, kept);
    destination[kept] = 0;
    return length > kept;
}
} // namespace

FileSystem* GetFileSystem()
{
    return s_FileSystem;
}

namespace
{
// The core's file helpers reach the file system through these.
class FileSystemHooksForCore final : public FileSystemHooks
{
public:
    // These methods use s_FileSystem without a null check because SetFileSystem installs the
    // object only along with a non-null instance.
    core::string ToAbsolutePath(const char* path) override { return s_FileSystem->ToAbsolutePath(path); }
    bool IsAbsolutePath(const char* path) override { return s_FileSystem->IsAbsolutePath(path); }
    bool Exists(const char* path) override { return FileEntry(path).Exists(); }
    bool IsDirectory(const char* path) override { return FileEntry(path).IsDirectory(); }
    bool IsLocked(const char* path) override { return FileEntry(path).IsLocked(); }
    uint64_t Size(const char* path) override { return FileEntry(path).Size(); }
    bool SetFileFlags(const char* path, uint32_t mask, uint32_t value) override
    {
        return FileEntry(path).SetFileFlags(mask, value);
    }
    bool CreateAsFile(const char* path) override { return FileEntry(path).CreateAsFile(); }
    bool CreateAsDirectory(const char* path) override { return FileEntry(path).CreateAsDirectory(); }
    bool Delete(const char* path, bool recursive) override { return FileEntry(path).Delete(recursive); }
    bool DeleteTree(const char* path) override { return s_FileSystem->Delete(path, true); }

    bool ReadAt(const char* path, uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        *bytesRead = 0;
        File file;
        if (!file.Open(FileEntry(path), kFileRead))
        {
            file.Close(); // the open flag outlives a failed open
            return false;
        }
        // Asking a handler for 0 bytes proves nothing: the open was the test.
        const bool ok = size == 0 || file.ReadAt(offset, size, buffer, bytesRead);
        file.Close();
        return ok;
    }
    bool WriteAll(const char* path, const void* data, uint64_t size) override
    {
        File file;
        if (!file.Open(FileEntry(path), kFileWrite))
        {
            file.Close();
            return false;
        }
        uint64_t written = 0;
        // A short write counts as a failure: 60 bytes taken of 100 make ok false even if Write
        // answers true.
        const bool ok = size == 0 || (file.Write(size, data, &written) && written == size);
        // A write the system has not taken in full at close is not a written file either.
        const bool closed = file.Close();
        return ok && closed;
    }
    // Appends to whatever paths already holds, without descending into subdirectories. The result
    // of the listing is not passed on.
    void Enumerate(const char* path, std::vector<core::string>& paths) override
    {
        FileEnumerationList entries(kMemDynamicArray);
        s_FileSystem->Enumerate(path, entries, false, 0);
        for (const FileEnumerationEntry& entry : entries)
            paths.emplace_back(entry.path);
    }

    core::string GetLastErrorText() override { return s_FileSystem->GetLastErrorText(); }
    core::string GetCurrentDirectory() override { return s_FileSystem->GetCurrentDirectory(); }
    void SetCurrentDirectory(const core::string& path) override { s_FileSystem->SetCurrentDirectory(path); }
    core::string GetExecutablePath() override { return s_FileSystem->GetExecutablePath(); }
    core::string GetApplicationFolder() override { return s_FileSystem->GetApplicationFolder(); }
};
FileSystemHooksForCore s_HooksForCore;
} // namespace

void SetFileSystem(FileSystem* fileSystem)
{
    s_FileSystem = fileSystem;
    SetFileSystemHooks(fileSystem != nullptr ? &s_HooksForCore : nullptr);
}

// ---------------------------------------------------------------------------------------------
// FileEntry

FileEntry::FileEntry()
    : m_Path{}, m_Handler(nullptr), m_Accessor(nullptr), m_OpenState(0), m_Error(kFileErrorNone),
      m_PathCut(false)
{
}

// The default constructor runs first because Set begins with ReleaseBinding, which would otherwise
// call Release through an uninitialised m_Handler.
FileEntry::FileEntry(const char* path) : FileEntry()
{
    Set(path);
}

FileEntry::FileEntry(const FileEntry& other) : FileEntry()
{
    *this = other;
}

// Copies the binding, not the open file: open state and error start afresh, and Resolve runs again
// so that the copy's own Release has a match. The handler comes from the other entry, not from a
// new lookup, so one chosen with BindToHandler carries over.
FileEntry& FileEntry::operator=(const FileEntry& other)
{
    if (this == &other)
        return *this;
    // Has to come before the path is overwritten, because the old handler's Release is given this
    // entry.
    ReleaseBinding();
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_PathCut = other.m_PathCut;
    m_Handler = other.m_Handler;
    m_Accessor = other.m_Accessor;
    m_OpenState = 0;
    m_Error = kFileErrorNone;
    if (m_Handler)
        m_Handler->Resolve(*this);
    return *this;
}

FileEntry::~FileEntry()
{
    ReleaseBinding();
}

// The handler is told first, while its pointers and the open state are still there to read. The
// path and its cut flag stay, so after BindToHandler an overlong path is still refused for
// deletion.
void FileEntry::ReleaseBinding()
{
    if (m_Handler)
        m_Handler->Release(*this);
    m_Handler = nullptr;
    m_Accessor = nullptr;
    m_OpenState = 0;
    m_Error = kFileErrorNone;
}

void FileEntry::Bind(const char* path, bool convertSeparators)
{
    ReleaseBinding();
    m_PathCut = CopyPath(m_Path, path);
    if (convertSeparators)
        ConvertBackslashesToSlashesInPlace(m_Path);
    // With no file system installed, the entry keeps its path but no handler, and its operations
    // answer false or 0.
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->FindHandler(m_Path)->Resolve(*this);
}

void FileEntry::Set(const char* path)
{
    Bind(path, true);
}

void FileEntry::SetWithoutSeparatorConversion(const char* path)
{
    Bind(path, false);
}

void FileEntry::BindToHandler(FileSystemHandler* handler)
{
    ReleaseBinding();
    if (handler)
        handler->Resolve(*this);
}

// Answers true when the operation must stop, so callers test it before handing the entry to the
// handler.
bool FileEntry::RefuseCutPath(const char* operation)
{
    if (!m_PathCut)
        return false;
    m_Error = kFileErrorFailed;
    ErrorString(Format("Refusing to %s '%.64s...': the path is longer than %d characters", operation, m_Path,
                       kMaxPathLength));
    return true;
}

bool FileEntry::Exists()
{
    return m_Handler && m_Handler->Exists(*this);
}

bool FileEntry::IsDirectory()
{
    return m_Handler && m_Handler->IsDirectory(*this);
}

bool FileEntry::IsLocked()
{
    return m_Handler && m_Handler->IsLocked(*this);
}

bool FileEntry::SetFileFlags(uint32_t mask, uint32_t flags)
{
    return m_Handler && m_Handler->SetFileFlags(*this, mask, flags);
}

bool FileEntry::CreateAsFile()
{
    if (!m_Handler || RefuseCutPath("create"))
        return false;
    return m_Handler->CreateAsFile(*this);
}

bool FileEntry::CreateAsDirectory()
{
    if (!m_Handler || RefuseCutPath("create"))
        return false;
    return m_Handler->CreateAsDirectory(*this);
}

bool FileEntry::Delete(bool recursive)
{
    if (!m_Handler || RefuseCutPath("delete"))
        return false;
    return m_Handler->Delete(*this, recursive);
}

// Asks the accessor, not the handler, which matters when the two differ after a redirect. An
// unbound entry gives 0, just like an empty file.
uint64_t FileEntry::Size()
{
    return m_Accessor ? m_Accessor->Size(*this) : 0;
}

bool FileEntry::Move(FileEntry& destination)
{
    // A single handler's Move has to understand both ends, so two entries with the same handler
    // but different accessors count as cross-device too.
    if (m_Handler == nullptr || m_Handler != destination.m_Handler || m_Accessor != destination.m_Accessor)
    {
        m_Error = kFileErrorCrossDevice;
        return false;
    }
    if (RefuseCutPath("move") || destination.RefuseCutPath("move to"))
    {
        // A cut destination has recorded the error only on itself, so it is repeated for callers
        // that look at the source.
        m_Error = kFileErrorFailed;
        return false;
    }
    return m_Handler->Move(*this, &destination);
}

bool FileEntry::ReopenFile(int mode, File* out)
{
    if (!m_Handler)
        return false;
    if (mode != kReopenCloseOnly && RefuseCutPath("reopen for writing"))
        return false;
    if (!m_Handler->ReopenFile(*this, mode))
        return false;
    if (out)
    {
        // The assignment resets the open state to 0, so the word is copied after it.
        out->GetEntry() = *this;
        out->GetEntry().SetOpenState(m_OpenState);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// File

File::~File()
{
    // Close leaves m_Open set, so a File closed by hand reaches the accessor again here. An
    // accessor's Close therefore has to accept an entry it has already closed.
    if (m_Open && m_Entry.GetAccessor())
        m_Entry.GetAccessor()->Close(m_Entry);
}

bool File::Open(const FileEntry& entry, FileOpenMode mode, int flags)
{
    m_Entry = entry;
    m_Entry.SetOpenState(0);
    // Tested before m_Open is set, so a refusal on a fresh File leads to no Close.
    if (mode != kFileRead && entry.IsPathCut())
    {
        m_Entry.SetError(kFileErrorFailed);
        ErrorString(Format("Refusing to open '%.64s...' for writing: the path is longer than %d characters",
                           m_Entry.GetPath(), kMaxPathLength));
        return false;
    }
    // Set even when the entry has no accessor; Close then answers false, not the true of a file
    // that was never opened.
    m_Open = true;
    FileSystemHandler* accessor = m_Entry.GetAccessor();
    return accessor && accessor->Open(m_Entry, mode, flags);
}

// This and the calls below pass m_Entry to the accessor, which finds its open file through the
// open state. Without an accessor they fail and leave the byte count untouched, so callers set it
// beforehand.
bool File::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FileSystemHandler* accessor = m_Entry.GetAccessor();
    return accessor && accessor->Read(m_Entry, size, buffer, bytesRead);
}

bool File::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FileSystemHandler* accessor = m_Entry.GetAccessor();
    return accessor && accessor->ReadAt(m_Entry, position, size, buffer, bytesRead);
}

bool File::Write(uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    FileSystemHandler* accessor = m_Entry.GetAccessor();
    return accessor && accessor->Write(m_Entry, size, buffer, bytesWritten);
}

bool File::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    FileSystemHandler* accessor = m_Entry.GetAccessor();
    return accessor && accessor->WriteAt(m_Entry, position, size, buffer, bytesWritten);
}

bool File::Seek(int64_t offset, int origin)
{
    FileSystemHandler* accessor = m_Entry.GetAccessor();
    return accessor && accessor->Seek(m_Entry, offset, origin);
}

uint64_t File::Position()
{
    FileSystemHandler* accessor = m_Entry.GetAccessor();
    return accessor ? accessor->Position(m_Entry) : 0;
}

bool File::SetLength(uint64_t length)
{
    FileSystemHandler* accessor = m_Entry.GetAccessor();
    return accessor && accessor->SetLength(m_Entry, length);
}

uint64_t File::Size()
{
    FileSystemHandler* accessor = m_Entry.GetAccessor();
    return accessor ? accessor->Size(m_Entry) : 0;
}

bool File::Close()
{
    if (!m_Open)
        return true;
    FileSystemHandler* accessor = m_Entry.GetAccessor();
    return accessor && accessor->Close(m_Entry);
}

// ---------------------------------------------------------------------------------------------
// FileSystem

FileSystem::FileSystem(LocalFileSystemHandlerInterface* localHandler)
    : m_DefaultHandler(localHandler), m_LocalHandler(localHandler), m_PlayerDataArchiveHandler(nullptr),
      m_MemoryHandler(NIMBO_NEW(MemoryFileSystemHandler, kMemFile, "mem:/")), m_PlayerDataChain(nullptr),
      m_MountedHandlers(kMemFile), m_MemoryUsers(0)
{
}

// Handlers mounted from outside are not deleted and stay with their owners. The chain's two
// members are deleted here individually, besides the chain itself.
FileSystem::~FileSystem()
{
    NIMBO_DELETE(m_MemoryHandler, kMemFile);
    NIMBO_DELETE(m_PlayerDataArchiveHandler, kMemFile);
    NIMBO_DELETE(m_PlayerDataChain, kMemFile);
    NIMBO_DELETE(m_LocalHandler, kMemFile);
}

// With A mounted before B, a path both claim goes to B. The lock covers the search, not the use of
// the result: a handler has to outlive the entries bound to it, which call its Release even after
// Unmount. CanHandlePath runs under the read lock and must not mount or unmount, since the writer
// would wait for this reader.
FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_MountLock);
    for (size_t i = m_MountedHandlers.size(); i > 0; --i)
    {
        if (m_MountedHandlers[i - 1]->CanHandlePath(path))
            return m_MountedHandlers[i - 1];
    }
    return m_DefaultHandler;
}

bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    // The search and the insertion share one write lock, so two threads mounting the same handler
    // cannot both add it.
    ReadWriteLock::AutoWriteLock lock(m_MountLock);
    for (FileSystemHandler* mounted : m_MountedHandlers)
    {
        if (mounted == handler)
            return false;
    }
    m_MountedHandlers.push_back(handler);
    return true;
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    ReadWriteLock::AutoWriteLock lock(m_MountLock);
    for (FileSystemHandler** it = m_MountedHandlers.begin(); it != m_MountedHandlers.end(); ++it)
    {
        if (*it == handler)
        {
            // Erasing invalidates the iterator, so the loop ends here; Mount keeps duplicates out,
            // so no second one remains.
            m_MountedHandlers.erase(it);
            return true;
        }
    }
    return false;
}

bool FileSystem::IsMounted(FileSystemHandler* handler)
{
    ReadWriteLock::AutoReadLock lock(m_MountLock);
    for (FileSystemHandler* mounted : m_MountedHandlers)
    {
        if (mounted == handler)
            return true;
    }
    return false;
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    {
        ReadWriteLock::AutoReadLock lock(m_MountLock);
        for (size_t i = m_MountedHandlers.size(); i > 0; --i)
        {
            if (m_MountedHandlers[i - 1]->IsAbsolutePath(path))
                return true;
        }
    }
    // The local handler is asked directly, not the default one, so the player-data chain is not
    // consulted.
    return m_LocalHandler->IsAbsolutePath(path);
}

core::string FileSystem::ToAbsolutePath(const char* path)
{
    {
        ReadWriteLock::AutoReadLock lock(m_MountLock);
        for (size_t i = m_MountedHandlers.size(); i > 0; --i)
        {
            // Already absolute to a mounted handler, so it must not reach the local handler, which
            // would resolve it as a local path.
            if (m_MountedHandlers[i - 1]->IsAbsolutePath(path))
                return path;
        }
    }
    return m_LocalHandler->ToAbsolutePath(path);
}

// The first call takes the count from 0 to 1 and mounts, a second makes it 2 and does not; the
// release from 1 to 0 unmounts. Each call needs one matching release. Counting and mounting share
// a lock, so no caller gets the handler before it is mounted.
MemoryFileSystemHandler* FileSystem::AcquireMemoryFileSystem()
{
    Mutex::AutoLock lock(m_MemoryLock);
    if (m_MemoryUsers++ <= 0)
        Mount(m_MemoryHandler);
    return m_MemoryHandler;
}

void FileSystem::ReleaseMemoryFileSystem()
{
    // Here and in the acquire, m_MemoryLock is taken before the mount lock. Code that needs both
    // has to keep this order, or two threads could block each other.
    Mutex::AutoLock lock(m_MemoryLock);
    if (m_MemoryUsers-- == 1)
        Unmount(m_MemoryHandler);
}

core::string FileSystem::GetCurrentDirectory() const
{
    return s_CurrentDirectory;
}

core::string FileSystem::SetCurrentDirectory(const core::string& path)
{
    core::string previous = s_CurrentDirectory;
    CopyPath(s_CurrentDirectory, path.c_str());
    return previous;
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    FileEntry entry(path);
    return entry.GetHandler() && entry.Delete(recursive);
}

// The handler receives the path with its backslashes intact, unlike in Delete.
bool FileSystem::Enumerate(const char* path, FileEnumerationList& list, bool recursive, int flags)
{
    FileEntry entry;
    entry.SetWithoutSeparatorConversion(path);
    FileSystemHandler* handler = entry.GetHandler();
    return handler && handler->Enumerate(entry, list, recursive, 0, static_cast<uint32_t>(flags));
}

// The default handler is swapped last, so a failed mount leaves lookups as they were. The archive
// entry binds through GetFileSystem, so a file system has to be installed by then, or the call
// returns silently. Entries bound before the swap keep their handler.
void FileSystem::MountPlayerDataArchive(const core::string& dataFolder, const core::string& archivePath)
{
    FileEntry archive(archivePath.c_str());
    if (archive.GetHandler() == nullptr || !archive.Exists())
        return;
    if (m_PlayerDataArchiveHandler)
    {
        ErrorString("Player data archive is already mounted!");
        return;
    }
    ArchiveFileSystemHandler* handler = NIMBO_NEW(ArchiveFileSystemHandler, kMemFile, dataFolder.c_str());
    // This is the archive handler's own Mount: it does not enter m_MountedHandlers, so FindHandler
    // reaches the archive only through the default.
    if (!handler->Mount(archivePath.c_str(), ""))
    {
        ErrorString(Format("Failed to install Player data archive: %s!", archivePath.c_str()));
        NIMBO_DELETE(handler, kMemFile);
        return;
    }
    ChainFileSystemHandler* chain = NIMBO_NEW(ChainFileSystemHandler, kMemFile);
    chain->AddHandler(m_LocalHandler);
    chain->AddHandler(handler);
    m_PlayerDataArchiveHandler = handler;
    m_PlayerDataChain = chain;
    m_DefaultHandler = chain;
}

core::string FileSystem::GetExecutablePath()
{
    return m_LocalHandler->GetExecutablePath();
}

core::string FileSystem::GetApplicationFolder()
{
    return m_LocalHandler->GetApplicationFolder();
}

// The text is the local handler's, whichever handler failed.
core::string FileSystem::GetLastErrorText()
{
    return m_LocalHandler->GetLastErrorString();
}

bool FileSystem::GetFreeDiskSpace(const char* path, uint64_t* bytes)
{
    return m_LocalHandler->GetDiskFreeSpace(path, bytes);
}
