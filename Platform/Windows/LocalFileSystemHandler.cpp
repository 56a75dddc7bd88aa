#include "Platform/Windows/LocalFileSystemHandler.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Player/PlayerFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
thread_local int t_LastError = 0;

// Large transfers go in pieces the system calls accept.
constexpr uint64_t kMaxTransfer = 1u << 30;

bool Fail(FileEntry& entry, int error)
{
    t_LastError = error;
    entry.SetError(FileErrorFromSystemError(error));
    return false;
}

// What the system reports as a sharing violation: another opener holds a conflicting lock, or
// the path is a directory.
bool FailAccessDenied(FileEntry& entry, int error)
{
    t_LastError = error;
    entry.SetError(kFileErrorAccessDenied);
    return false;
}

int DescriptorOf(const FileEntry& entry)
{
    return entry.GetOpenState() == 0 ? -1 : static_cast<int>(entry.GetOpenState() - 1);
}

void StoreDescriptor(FileEntry& entry, int fd)
{
    entry.SetOpenState(static_cast<uintptr_t>(fd) + 1);
}

// Takes the advisory lock of an open without waiting; errno tells why it failed.
bool LockWithoutWaiting(int fd, bool exclusive)
{
    while (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
    {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool FitsOffset(uint64_t value)
{
    return value <= static_cast<uint64_t>(LLONG_MAX);
}

// Reads until size bytes or the end of the file; returns 0 or the system error.
int ReadFully(int fd, bool positioned, uint64_t position, uint64_t size, void* buffer, uint64_t* done)
{
    *done = 0;
    char* out = static_cast<char*>(buffer);
    while (*done < size)
    {
        const size_t chunk = static_cast<size_t>(size - *done < kMaxTransfer ? size - *done : kMaxTransfer);
        const ssize_t n = positioned ? pread(fd, out + *done, chunk, static_cast<off_t>(position + *done))
                                     : read(fd, out + *done, chunk);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        *done += static_cast<uint64_t>(n);
    }
    return 0;
}

int WriteFully(int fd, bool positioned, uint64_t position, uint64_t size, const void* buffer, uint64_t* done)
{
    *done = 0;
    const char* in = static_cast<const char*>(buffer);
    while (*done < size)
    {
        const size_t chunk = static_cast<size_t>(size - *done < kMaxTransfer ? size - *done : kMaxTransfer);
        const ssize_t n = positioned ? pwrite(fd, in + *done, chunk, static_cast<off_t>(position + *done))
                                     : write(fd, in + *done, chunk);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        *done += static_cast<uint64_t>(n);
    }
    return 0;
}

const char* LastComponent(const char* path)
{
    return FindLastPathComponent(path, std::strlen(path));
}

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Removes a file, or a directory with everything below it; symbolic links are removed, never
// followed. Returns 0 or the system error.
int RemoveTree(const core::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return unlink(path.c_str()) == 0 ? 0 : errno;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return errno;
    int error = 0;
    while (dirent* child = readdir(dir))
    {
        if (IsDotOrDotDot(child->d_name))
            continue;
        error = RemoveTree(JoinPath(path, child->d_name));
        if (error != 0)
            break;
    }
    closedir(dir);
    if (error != 0)
        return error;
    return rmdir(path.c_str()) == 0 ? 0 : errno;
}

// Whether a file cannot be opened without sharing now; a directory is locked when anything
// inside it is.
bool IsLockedAt(const core::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
    {
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr)
            return true;
        bool locked = false;
        while (dirent* child = readdir(dir))
        {
            if (!IsDotOrDotDot(child->d_name) && IsLockedAt(JoinPath(path, child->d_name)))
            {
                locked = true;
                break;
            }
        }
        closedir(dir);
        return locked;
    }
    if (!S_ISREG(st.st_mode))
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    const bool locked = !LockWithoutWaiting(fd, true);
    close(fd);
    return locked;
}

// Lists one directory into the list; returns 0 or the system error.
int EnumerateDirectory(const core::string& path, FileEnumerationList& list, bool recursive, uint32_t flags)
{
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return errno;
    int error = 0;
    while (dirent* child = readdir(dir))
    {
        if (IsDotOrDotDot(child->d_name))
            continue;
        const core::string childPath = JoinPath(path, child->d_name);
        struct stat linkStat;
        if (lstat(childPath.c_str(), &linkStat) != 0)
            continue; // gone since the listing was read
        const bool isLink = S_ISLNK(linkStat.st_mode);
        struct stat targetStat = linkStat;
        if (isLink && stat(childPath.c_str(), &targetStat) != 0)
            targetStat = linkStat; // a dangling link is listed as itself
        const bool isDirectory = S_ISDIR(targetStat.st_mode);

        FileEnumerationEntry record;
        SetFileEnumerationEntry(record, childPath.c_str(), static_cast<int64_t>(targetStat.st_mtime),
                                isDirectory, isLink, child->d_name[0] == '.');
        if (IsRejectedByEnumerateFlags(record, flags))
            continue;
        list.push_back(record);
        // Linked directories are listed but not entered: a link may point back up the tree.
        if (recursive && isDirectory && !isLink)
        {
            error = EnumerateDirectory(childPath, list, recursive, flags);
            if (error != 0)
                break;
        }
    }
    closedir(dir);
    return error;
}
} // namespace

FileError FileErrorFromSystemError(int error)
{
    switch (error)
    {
    case 0:
        return kFileErrorNone;
    case ENOENT:
    case ENOTDIR:
        return kFileErrorNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
        return kFileErrorAccessDenied;
    case EXDEV:
        return kFileErrorCrossDevice;
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case ENOSYS:
        return kFileErrorNotSupported;
    default:
        return kFileErrorFailed;
    }
}

bool LocalFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode, int)
{
    int openFlags;
    switch (mode)
    {
    case kFileRead:
        openFlags = O_RDONLY;
        break;
    case kFileWrite:
    case kFileAppend:
        openFlags = O_WRONLY | O_CREAT;
        break;
    case kFileReadWrite:
        openFlags = O_RDWR | O_CREAT;
        break;
    default:
        return true;
    }
    const int fd = open(entry.GetPath(), openFlags | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EISDIR ? FailAccessDenied(entry, errno) : Fail(entry, errno);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    {
        close(fd);
        return FailAccessDenied(entry, EISDIR);
    }
    // Lock before truncating, so a refused writer never destroys a reader's file.
    if (!LockWithoutWaiting(fd, mode != kFileRead))
    {
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? FailAccessDenied(entry, error) : Fail(entry, error);
    }
    if ((mode == kFileWrite && ftruncate(fd, 0) != 0) || (mode == kFileAppend && lseek(fd, 0, SEEK_END) < 0))
    {
        const int error = errno;
        close(fd);
        return Fail(entry, error);
    }
    StoreDescriptor(entry, fd);
    entry.SetHandlerAndAccessor(this, this);
    return true;
}

bool LocalFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    uint64_t done = 0;
    const int fd = DescriptorOf(entry);
    const int error = fd < 0 ? EBADF : ReadFully(fd, false, 0, size, buffer, &done);
    if (bytesRead)
        *bytesRead = done;
    return error == 0 || Fail(entry, error);
}

bool LocalFileSystemHandler::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                    uint64_t* bytesRead)
{
    uint64_t done = 0;
    const int fd = DescriptorOf(entry);
    int error = fd < 0 ? EBADF : 0;
    if (error == 0)
        error = FitsOffset(position) && FitsOffset(position + size)
                    ? ReadFully(fd, true, position, size, buffer, &done)
                    : EINVAL;
    if (bytesRead)
        *bytesRead = done;
    return error == 0 || Fail(entry, error);
}

bool LocalFileSystemHandler::Write(FileEntry& entry, uint64_t size, const void* buffer,
                                   uint64_t* bytesWritten)
{
    uint64_t done = 0;
    const int fd = DescriptorOf(entry);
    const int error = fd < 0 ? EBADF : WriteFully(fd, false, 0, size, buffer, &done);
    if (bytesWritten)
        *bytesWritten = done;
    return error == 0 || Fail(entry, error);
}

bool LocalFileSystemHandler::WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                                     uint64_t* bytesWritten)
{
    uint64_t done = 0;
    const int fd = DescriptorOf(entry);
    int error = fd < 0 ? EBADF : 0;
    if (error == 0)
        error = FitsOffset(position) && FitsOffset(position + size)
                    ? WriteFully(fd, true, position, size, buffer, &done)
                    : EINVAL;
    if (bytesWritten)
        *bytesWritten = done;
    return error == 0 || Fail(entry, error);
}

bool LocalFileSystemHandler::Close(FileEntry& entry)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return true;
    entry.SetOpenState(0);
    if (close(fd) != 0)
        return Fail(entry, errno);
    entry.SetError(kFileErrorNone);
    return true;
}

bool LocalFileSystemHandler::Seek(FileEntry& entry, int64_t offset, int origin)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return Fail(entry, EBADF);
    const int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
    return lseek(fd, static_cast<off_t>(offset), whence) >= 0 || Fail(entry, errno);
}

uint64_t LocalFileSystemHandler::Position(FileEntry& entry)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return Fail(entry, EBADF);
    const off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0)
        return Fail(entry, errno);
    return static_cast<uint64_t>(position);
}

bool LocalFileSystemHandler::SetLength(FileEntry& entry, uint64_t length)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return Fail(entry, EBADF);
    if (!FitsOffset(length))
        return Fail(entry, EINVAL);
    return ftruncate(fd, static_cast<off_t>(length)) == 0 || Fail(entry, errno);
}

uint64_t LocalFileSystemHandler::Size(FileEntry& entry)
{
    struct stat st;
    const int fd = DescriptorOf(entry);
    const int result = fd >= 0 ? fstat(fd, &st) : stat(entry.GetPath(), &st);
    if (result != 0)
        return Fail(entry, errno);
    return static_cast<uint64_t>(st.st_size);
}

core::string LocalFileSystemHandler::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return path;
    FileSystem* fileSystem = GetFileSystem();
    return JoinPath(fileSystem ? fileSystem->GetCurrentDirectory() : core::string(), path);
}

bool LocalFileSystemHandler::IsAbsolutePath(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return false;
    if (path[1] == ':')
        return true;
    if (((path[0] == '/' && path[1] == '/') || (path[0] == '\\' && path[1] == '\\')) && path[2] != 0)
        return true;
    return path[0] == '\\' || path[0] == '/';
}

bool LocalFileSystemHandler::GetParentDirectory(const char* path, core::string* parent)
{
    if (path == nullptr || parent == nullptr)
        return false;
    *parent = GetParentPath(path);
    struct stat st;
    return stat(parent->c_str(), &st) == 0;
}

const char* LocalFileSystemHandler::GetFileName(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool LocalFileSystemHandler::IsDirectory(FileEntry& entry)
{
    struct stat st;
    if (stat(entry.GetPath(), &st) != 0)
        return Fail(entry, errno);
    return S_ISDIR(st.st_mode);
}

bool LocalFileSystemHandler::IsHidden(FileEntry& entry)
{
    return LastComponent(entry.GetPath())[0] == '.';
}

bool LocalFileSystemHandler::IsSymLink(FileEntry& entry)
{
    struct stat st;
    if (lstat(entry.GetPath(), &st) != 0)
        return Fail(entry, errno);
    return S_ISLNK(st.st_mode);
}

int64_t LocalFileSystemHandler::GetLastModified(FileEntry& entry)
{
    struct stat st;
    if (stat(entry.GetPath(), &st) != 0)
        return Fail(entry, errno);
    return static_cast<int64_t>(st.st_mtime);
}

bool LocalFileSystemHandler::IsLocked(FileEntry& entry)
{
    return IsLockedAt(entry.GetPath());
}

bool LocalFileSystemHandler::SetFileFlags(FileEntry& entry, uint32_t, uint32_t)
{
    // No such attributes here: the temporary, not-indexed and hidden flags have no effect.
    struct stat st;
    return stat(entry.GetPath(), &st) == 0 || Fail(entry, errno);
}

bool LocalFileSystemHandler::CreateAsFile(FileEntry& entry)
{
    // Never truncates: an existing file keeps its contents and the call fails.
    const int fd = open(entry.GetPath(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return Fail(entry, errno);
    close(fd);
    return true;
}

bool LocalFileSystemHandler::CreateAsDirectory(FileEntry& entry)
{
    if (mkdir(entry.GetPath(), 0777) == 0)
        return true;
    const int error = errno;
    struct stat st;
    if (error == EEXIST && stat(entry.GetPath(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    return Fail(entry, error);
}

bool LocalFileSystemHandler::Delete(FileEntry& entry, bool recursive)
{
    struct stat st;
    if (lstat(entry.GetPath(), &st) != 0)
        return Fail(entry, errno);
    int error = 0;
    if (!S_ISDIR(st.st_mode))
        error = unlink(entry.GetPath()) == 0 ? 0 : errno;
    else if (recursive)
        error = RemoveTree(entry.GetPath());
    else
        error = rmdir(entry.GetPath()) == 0 ? 0 : errno;
    return error == 0 || Fail(entry, error);
}

bool LocalFileSystemHandler::GetCanonicalPath(FileEntry& entry, FileEntry* out)
{
    if (out == nullptr)
        return false;
    char* canonical = realpath(entry.GetPath(), nullptr);
    if (canonical == nullptr)
        return Fail(entry, errno);
    out->Set(canonical);
    std::free(canonical);
    return true;
}

bool LocalFileSystemHandler::ReopenFile(FileEntry& entry, int mode)
{
    if (const int fd = DescriptorOf(entry); fd >= 0)
    {
        entry.SetOpenState(0);
        if (close(fd) != 0)
            return Fail(entry, errno);
    }
    if (mode == kReopenCloseOnly)
        return true;
    const int fd = open(entry.GetPath(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(entry, errno);
    if (!LockWithoutWaiting(fd, true))
    {
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? FailAccessDenied(entry, error) : Fail(entry, error);
    }
    StoreDescriptor(entry, fd);
    return true;
}

bool LocalFileSystemHandler::Copy(FileEntry& entry, FileEntry* destination)
{
    if (destination == nullptr)
        return false;
    const int in = open(entry.GetPath(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail(entry, errno);
    struct stat st = {};
    int error = fstat(in, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error == 0 && !LockWithoutWaiting(in, false))
        error = errno;
    if (error != 0)
    {
        close(in);
        return error == EISDIR || error == EWOULDBLOCK ? FailAccessDenied(entry, error) : Fail(entry, error);
    }
    const int out = open(destination->GetPath(), O_WRONLY | O_CREAT | O_CLOEXEC, st.st_mode & 0777);
    error = out < 0 ? errno : 0;
    if (error == 0 && !LockWithoutWaiting(out, true))
        error = errno;
    if (error == 0 && ftruncate(out, 0) != 0)
        error = errno;
    if (error == 0)
    {
        constexpr size_t kBufferSize = 64 * 1024;
        char* buffer = static_cast<char*>(NIMBO_MALLOC(kMemFile, kBufferSize));
        for (;;)
        {
            uint64_t got = 0, put = 0;
            error = ReadFully(in, false, 0, kBufferSize, buffer, &got);
            if (error != 0 || got == 0)
                break;
            error = WriteFully(out, false, 0, got, buffer, &put);
            if (error != 0)
                break;
        }
        NIMBO_FREE(kMemFile, buffer);
    }
    if (out >= 0)
        close(out);
    close(in);
    if (error == EWOULDBLOCK)
        return FailAccessDenied(entry, error);
    return error == 0 || Fail(entry, error);
}

bool LocalFileSystemHandler::Move(FileEntry& entry, FileEntry* destination)
{
    if (destination == nullptr)
        return false;
    // Across volumes this fails with kFileErrorCrossDevice, and the caller copies instead.
    return rename(entry.GetPath(), destination->GetPath()) == 0 || Fail(entry, errno);
}

bool LocalFileSystemHandler::Enumerate(FileEntry& entry, FileEnumerationList& list, bool recursive, uintptr_t,
                                       uint32_t flags)
{
    const int error = EnumerateDirectory(entry.GetPath(), list, recursive, flags);
    return error == 0 || Fail(entry, error);
}

bool LocalFileSystemHandler::Touch(FileEntry& entry)
{
    return utimensat(AT_FDCWD, entry.GetPath(), nullptr, 0) == 0 || Fail(entry, errno);
}

bool LocalFileSystemHandler::Exists(FileEntry& entry)
{
    struct stat st;
    return stat(entry.GetPath(), &st) == 0 || Fail(entry, errno);
}

core::string LocalFileSystemHandler::GetExecutablePath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length < 0)
    {
        t_LastError = errno;
        return core::string();
    }
    return core::string(path, static_cast<size_t>(length));
}

core::string LocalFileSystemHandler::GetApplicationFolder()
{
    const core::string executable = GetExecutablePath();
    return executable.empty() ? executable : GetParentPath(executable);
}

core::string LocalFileSystemHandler::GetLastErrorText()
{
    char buffer[256];
    return strerror_r(t_LastError, buffer, sizeof(buffer));
}

bool LocalFileSystemHandler::GetFreeDiskSpace(const char* path, uint64_t* bytes)
{
    struct statvfs info;
    if (path == nullptr || statvfs(path, &info) != 0)
    {
        t_LastError = path ? errno : EINVAL;
        return false;
    }
    if (bytes)
        *bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}

void InstallLocalFileSystemHandler()
{
    SetLocalFileSystemHandlerFactory([]() -> LocalFileSystemHandlerInterface*
                                     { return NIMBO_NEW(LocalFileSystemHandler, kMemFile); });
}
