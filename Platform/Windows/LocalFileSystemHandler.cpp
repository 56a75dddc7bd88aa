/*
 * Serves file entries from a POSIX file system. An opened entry carries its descriptor in its open
 * state, and the transfer, seek and size calls take it from there, while path queries go to the
 * system by name. Many calls end in Record, which keeps the system error for the calling thread
 * and its translated form in the entry. Opens take advisory locks to imitate Windows sharing
 * rules, and removing or renaming is retried while access is denied. The folder queries at the end
 * build on the executable's path and the user's data home.
 */
#include "Platform/Windows/LocalFileSystemHandler.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Player/PlayerFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{
// Large transfers go in pieces the system calls accept, so no count is ever cut.
constexpr uint64_t kMaxTransfer = 1u << 30;
// Deleting pauses 10 ms after each refused attempt but the last, so it gives up after about 40 ms.
// Move pauses twice per attempt, about 80 ms.
constexpr int kRemoveAttempts = 5;
constexpr useconds_t kRetryPause = 10000;

// The open state is the descriptor plus one, so 0 can mean "not open" while descriptor 0 stays
// usable. State 4 stands for descriptor 3, and a closed entry gives -1.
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
    // flock locks belong to one open of the file, so a second open in the same process conflicts
    // just as one from another process does. Only an interrupting signal leads to another try.
    while (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
    {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// off_t is signed: a larger value would turn negative in the casts of the callers.
bool FitsOffset(uint64_t value)
{
    return value <= static_cast<uint64_t>(LLONG_MAX);
}

// Reads until size bytes or the end of the file; returns 0 or the system error.
int ReadFully(int fd, bool positioned, uint64_t position, uint64_t size, void* buffer, uint64_t* done)
{
    *done = 0;
    char* out = static_cast<char*>(buffer);
    // A system call may transfer less than asked, so the loop goes on from what is done. A request
    // of 2.5 GiB takes at least three calls: 1, 1 and 0.5 GiB.
    while (*done < size)
    {
        const size_t chunk = static_cast<size_t>(size - *done < kMaxTransfer ? size - *done : kMaxTransfer);
        // pread leaves the file position alone, while read advances it; position is ignored when
        // positioned is false.
        const ssize_t n = positioned ? pread(fd, out + *done, chunk, static_cast<off_t>(position + *done))
                                     : read(fd, out + *done, chunk);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // The end of the file is no error. The caller recognises it by done being smaller than
        // size.
        if (n == 0)
            break;
        *done += static_cast<uint64_t>(n);
    }
    return 0;
}

// The counterpart of ReadFully. On an error, done still tells how many bytes were written before
// it.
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
        // A write that makes no progress counts as an error, since the loop would otherwise never
        // end.
        if (n == 0)
            return EIO;
        *done += static_cast<uint64_t>(n);
    }
    return 0;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

const char* LastComponent(const char* path)
{
    return FindLastPathComponent(path, std::strlen(path));
}

// readdir lists the directory itself and its parent; following them would never end. A name such
// as "..a" is not matched, because its third character is not the terminator.
bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The directory path as a record prefix: with exactly one '/' at its end.
core::string DirectoryPrefix(const char* path)
{
    core::string prefix(path);
    // Examples: "a//" becomes "a/", "a" becomes "a/", and "/" stays as it is.
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    return prefix;
}

// What the system calls a read-only file: one without the owner's write permission.
void AddOwnerWritePermission(const char* path)
{
    struct stat st;
    // Links are left out because chmod would change their target. The mask 07777 keeps the other
    // permission bits and the special ones as they were.
    if (lstat(path, &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
        chmod(path, (st.st_mode & 07777) | S_IWUSR);
}

// Whether a file cannot be opened without sharing now.
bool IsFileLocked(const char* path)
{
    // The test asks for an exclusive lock, which fails as soon as anyone holds a shared or an
    // exclusive one. A missing file is not locked, but one that cannot be opened for another
    // reason counts as locked.
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    const bool locked = !LockWithoutWaiting(fd, true);
    // Closing also gives back the lock that the test itself may have taken.
    close(fd);
    return locked;
}

// Lists one directory into the list; false when it (or a directory below it) cannot be opened.
bool EnumerateDirectory(const char* path, FileEnumerationList& list, bool recursive, uint32_t flags)
{
    DIR* dir = opendir(path);
    if (dir == nullptr)
        return false;
    const core::string prefix = DirectoryPrefix(path);
    bool ok = true;
    while (dirent* child = readdir(dir))
    {
        if (IsDotOrDotDot(child->d_name))
            continue;
        const core::string childPath = prefix + child->d_name;
        struct stat linkStat;
        // lstat describes the link itself, and stat below describes its target. A link to a
        // directory is thus listed as a directory, with the target's time and the link mark.
        if (lstat(childPath.c_str(), &linkStat) != 0)
            continue; // gone since the listing was read
        const bool isLink = S_ISLNK(linkStat.st_mode);
        struct stat targetStat = linkStat;
        if (isLink && stat(childPath.c_str(), &targetStat) != 0)
            targetStat = linkStat; // a dangling link is listed as itself
        const bool isDirectory = S_ISDIR(targetStat.st_mode);

        // Records are large: fill each in place and take it back when the filter drops it.
        if (list.size() == list.capacity())
            list.reserve(list.capacity() < 16 ? 16 : list.capacity() * 2);
        // The new slot holds no valid data until SetFileEnumerationEntry fills it. The reference
        // to it lasts only until the list grows, so it is not used after the recursive call.
        list.resize_uninitialized(list.size() + 1);
        FileEnumerationEntry& record = list.back();
        SetFileEnumerationEntry(record, childPath.c_str(), static_cast<int64_t>(targetStat.st_mtime), isDirectory,
                                isLink, child->d_name[0] == '.');
        // A directory dropped here is not entered either, because the loop goes on to the next
        // name.
        if (IsRejectedByEnumerateFlags(record, flags))
        {
            list.pop_back();
            continue;
        }
        // Linked directories are listed but not entered: a link may point back up the tree.
        if (recursive && isDirectory && !isLink && !EnumerateDirectory(childPath.c_str(), list, recursive, flags))
        {
            // The walk stops at the first directory that cannot be opened. Entries found so far
            // stay in the list, and the break still reaches closedir.
            ok = false;
            break;
        }
    }
    closedir(dir);
    return ok;
}

// Percent-encodes a path for a trash record, keeping '/' and the unreserved characters.
core::string EncodeTrashPath(const core::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    core::string out;
    // The bytes must be unsigned, or c >> 4 would be negative for values from 0x80 and index
    // before the table. A space becomes "%20", and a line break "%0A", so it cannot split the
    // record.
    for (unsigned char c : path)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Creates every missing directory of the path; true when the whole path is a directory.
bool CreateDirectories(const core::string& path)
{
    // Starts at 1 so that the leading '/' is not taken for an empty name. For "/a/b" it creates
    // "/a" and then "/a/b".
    for (size_t at = 1; at <= path.size(); ++at)
    {
        if (at == path.size() || path[at] == '/')
        {
            const core::string part = path.substr(0, at);
            // EEXIST is accepted even when a file has the name; the stat at the end decides
            // whether the whole path is a directory.
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A relative XDG_DATA_HOME is ignored, as the XDG rules ask, and the default below HOME is used.
// An empty result means that the folder is unknown.
core::string UserDataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] != 0)
        return core::string(home) + "/.local/share";
    return core::string();
}

// Moves the path into the user's trash with its record; false when the trash is elsewhere or
// anything fails (the caller then deletes for good).
bool MoveIntoTrash(const core::string& absolutePath, const struct stat& source)
{
    const core::string dataHome = UserDataHome();
    if (dataHome.empty())
        return false;
    const core::string files = dataHome + "/Trash/files";
    const core::string info = dataHome + "/Trash/info";
    if (!CreateDirectories(files) || !CreateDirectories(info))
        return false;
    struct stat trash;
    // rename cannot cross file systems, so the trash must be on the same device as the source.
    if (stat(files.c_str(), &trash) != 0 || trash.st_dev != source.st_dev)
        return false;

    const core::string name = LastComponent(absolutePath.c_str());
    // Tries "name", then "name 2", "name 3" and so on up to 999, until no record with that name
    // exists.
    for (int attempt = 1; attempt < 1000; ++attempt)
    {
        const core::string trashName = attempt == 1 ? name : name + " " + std::to_string(attempt).c_str();
        const core::string infoPath = info + "/" + trashName + ".trashinfo";
        // O_EXCL makes creating the record the reservation of the name: of two processes that
        // delete files with equal names, only one gets it.
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }
        char date[32];
        const time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
        const core::string record =
            "[Trash Info]\nPath=" + EncodeTrashPath(absolutePath) + "\nDeletionDate=" + date + "\n";
        uint64_t written = 0;
        const bool recorded = WriteFully(fd, false, 0, record.size(), record.data(), &written) == 0;
        close(fd);
        const core::string target = files + "/" + trashName;
        struct stat existing;
        // rename would silently replace a file that is already there, so the target must not
        // exist. The file moves only after its record is completely written.
        if (recorded && lstat(target.c_str(), &existing) != 0 && rename(absolutePath.c_str(), target.c_str()) == 0)
            return true;
        // Without the file the record would describe nothing, so it is removed and no further name
        // is tried.
        unlink(infoPath.c_str());
        return false;
    }
    return false;
}
} // namespace

// Folds errno into the few errors that callers distinguish. The access-denied group matters twice,
// since DeleteOne and Move try again on exactly this answer. Values not listed become
// kFileErrorFailed.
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
    case EWOULDBLOCK: // another opener holds the lock: a sharing violation
    case EISDIR:
        return kFileErrorAccessDenied;
    case EXDEV:
        return kFileErrorCrossDevice;
    // Where both names have the same value, as on Linux, a second case label would not compile.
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

// Works on the text alone: nothing is looked up on disk and links are not resolved. "a/./b/../c"
// becomes "a/c", "/../x" becomes "/x", and "../x" stays.
core::string CanonicalizePathText(const char* path)
{
    if (path == nullptr)
        return core::string();
    struct Component
    {
        char separator; // the separator before it, 0 for the first of a relative path
        core::string name;
    };
    std::vector<Component> kept;
    size_t at = 0;
    const size_t length = std::strlen(path);
    core::string lead;
    // Leading separators are kept exactly as written, so a path that starts with two backslashes
    // still does.
    while (at < length && IsSeparator(path[at]))
        lead += path[at++];
    const bool absolute = !lead.empty();
    bool trailing = false;
    char separator = 0;
    while (at < length)
    {
        size_t end = at;
        while (end < length && !IsSeparator(path[end]))
            ++end;
        const core::string name(path + at, end - at);
        if (name == "..")
        {
            // ".." removes the name before it, but not another "..". With nothing to remove, it is
            // dropped in an absolute path, where the root has no parent, and kept in a relative
            // one.
            if (!kept.empty() && kept.back().name != "..")
                kept.pop_back();
            else if (!absolute)
                kept.push_back({separator, name});
        }
        else if (name != "." && !name.empty())
            kept.push_back({separator, name});
        trailing = end < length;
        // Of several separators in a row the first is remembered, so "a//b" becomes "a/b" and
        // "a\b" keeps its backslash.
        separator = end < length ? path[end] : '/';
        at = end;
        while (at < length && IsSeparator(path[at]))
            ++at;
        if (at >= length)
            break;
    }
    core::string out = lead;
    for (size_t i = 0; i < kept.size(); ++i)
    {
        // The first kept name gets no separator: the lead stands there already, or the names
        // before it were removed, as in "a/../b", which gives "b".
        if (i > 0)
            out += kept[i].separator ? kept[i].separator : '/';
        out += kept[i].name;
    }
    // A separator at the end survives, so "a/b/" stays "a/b/", unless no name is left for it to
    // follow.
    if (trailing && !kept.empty())
        out += separator;
    return out;
}

LocalFileSystemHandler::LocalFileSystemHandler()
{
    // One slot per thread, so an error on one thread does not hide that of another. No destructor
    // function is needed, because the slot holds a plain number and no allocation.
    pthread_key_create(&m_LastErrorKey, nullptr);
}

LocalFileSystemHandler::~LocalFileSystemHandler()
{
    pthread_key_delete(m_LastErrorKey);
}

void LocalFileSystemHandler::StoreLastError(int error)
{
    pthread_setspecific(m_LastErrorKey, reinterpret_cast<void*>(static_cast<intptr_t>(error)));
}

int LocalFileSystemHandler::GetLastError()
{
    // A thread that has stored nothing reads null, which gives 0, no error.
    return static_cast<int>(reinterpret_cast<intptr_t>(pthread_getspecific(m_LastErrorKey)));
}

int LocalFileSystemHandler::SetLastErrorFromOS(bool success)
{
    // Reads errno, so it has to be called directly after the system call it reports on.
    const int error = success ? 0 : errno;
    StoreLastError(error);
    return error;
}

// The common end of an operation: success clears both the thread's error and the entry's, failure
// sets both. The result can be returned as it is.
bool LocalFileSystemHandler::Record(FileEntry& entry, int error)
{
    StoreLastError(error);
    entry.SetError(FileErrorFromSystemError(error));
    return error == 0;
}

bool LocalFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode, int)
{
    if (DescriptorOf(entry) >= 0)
    {
        // The entry holds an open file already: nothing more is opened.
        entry.SetHandlerAndAccessor(this, this);
        return true;
    }
    // O_TRUNC is deliberately absent: the file is emptied further down, once the lock is held.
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
        return Record(entry, errno);
    // The system lets a directory be opened for reading, so it has to be refused by hand.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    {
        close(fd);
        return Record(entry, EISDIR);
    }
    // Lock before truncating, so a refused writer never destroys a reader's file.
    if (!LockWithoutWaiting(fd, mode != kFileRead))
    {
        // close may change errno, so the reason is saved first.
        const int error = errno;
        close(fd);
        return Record(entry, error);
    }
    // Append moves to the end once and does not set O_APPEND, so a later Seek still decides where
    // a write goes.
    if ((mode == kFileWrite && ftruncate(fd, 0) != 0) || (mode == kFileAppend && lseek(fd, 0, SEEK_END) < 0))
    {
        const int error = errno;
        close(fd);
        return Record(entry, error);
    }
    // Stored only when every step has succeeded, so an open that failed leaves the entry closed.
    StoreDescriptor(entry, fd);
    entry.SetHandlerAndAccessor(this, this);
    return Record(entry, 0);
}

bool LocalFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return false;
    uint64_t done = 0;
    const int error = ReadFully(fd, false, 0, size, buffer, &done);
    // Set even after an error, so the caller learns how much of the buffer was filled.
    if (bytesRead)
        *bytesRead = done;
    // At the end of the file nothing is read: that answers false, though the call succeeded.
    return Record(entry, error) && (done > 0 || size == 0);
}

bool LocalFileSystemHandler::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                    uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return false;
    if (!FitsOffset(position) || !FitsOffset(position + size))
        return Record(entry, EINVAL);
    uint64_t done = 0;
    const int error = ReadFully(fd, true, position, size, buffer, &done);
    // pread does not move the file position, so it is set by hand and a following Read goes on
    // from there. Reading 50 bytes at 100 from a file of 120 gives 20 bytes, position 120 and
    // true.
    if (error == 0)
        lseek(fd, static_cast<off_t>(position + done), SEEK_SET);
    if (bytesRead)
        *bytesRead = done;
    return Record(entry, error) && (done > 0 || size == 0);
}

bool LocalFileSystemHandler::Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return false;
    uint64_t done = 0;
    const int error = WriteFully(fd, false, 0, size, buffer, &done);
    if (bytesWritten)
        *bytesWritten = done;
    // Unlike a read, a write succeeds only when all the bytes went out.
    return Record(entry, error) && done == size;
}

bool LocalFileSystemHandler::WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                                     uint64_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return false;
    if (!FitsOffset(position) || !FitsOffset(position + size))
        return Record(entry, EINVAL);
    uint64_t done = 0;
    const int error = WriteFully(fd, true, position, size, buffer, &done);
    // Moves the position behind the written bytes, as ReadAt does, so positioned and plain writes
    // can follow each other.
    if (error == 0)
        lseek(fd, static_cast<off_t>(position + done), SEEK_SET);
    if (bytesWritten)
        *bytesWritten = done;
    return Record(entry, error) && done == size;
}

bool LocalFileSystemHandler::Close(FileEntry& entry)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return true;
    // Cleared before the result is known: the descriptor must not be used again even when close
    // reports an error. Closing also gives back the lock taken by Open, and closing a closed entry
    // succeeds.
    entry.SetOpenState(0);
    return Record(entry, close(fd) == 0 ? 0 : errno);
}

bool LocalFileSystemHandler::Seek(FileEntry& entry, int64_t offset, int origin)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return false;
    // An origin other than current or end counts from the start of the file.
    const int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
    return Record(entry, lseek(fd, static_cast<off_t>(offset), whence) >= 0 ? 0 : errno);
}

uint64_t LocalFileSystemHandler::Position(FileEntry& entry)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return 0;
    // Moving by 0 from the current place just reports it. The answer 0 can also mean a closed
    // entry or a failure.
    const off_t position = lseek(fd, 0, SEEK_CUR);
    if (!Record(entry, position >= 0 ? 0 : errno))
        return 0;
    return static_cast<uint64_t>(position);
}

bool LocalFileSystemHandler::SetLength(FileEntry& entry, uint64_t length)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return false;
    // Growing the file fills the new part with zeros; a length beyond off_t is refused before the
    // file is touched.
    if (!FitsOffset(length))
        return Record(entry, EINVAL);
    // The length is set, not added to the end; the position does not move.
    return Record(entry, ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno);
}

uint64_t LocalFileSystemHandler::Size(FileEntry& entry)
{
    struct stat st;
    const int fd = DescriptorOf(entry);
    // An open entry is measured through its descriptor, which still finds the file after a rename;
    // a closed one is looked up by path. The entry's error tells a failure from an empty file.
    const int result = fd >= 0 ? fstat(fd, &st) : stat(entry.GetPath(), &st);
    if (!Record(entry, result == 0 ? 0 : errno))
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

core::string LocalFileSystemHandler::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return path;
    FileSystem* fileSystem = GetFileSystem();
    // A null path counts as not absolute and is joined as an empty one.
    return JoinPath(fileSystem ? fileSystem->GetCurrentDirectory() : core::string(), path ? path : "");
}

bool LocalFileSystemHandler::IsAbsolutePath(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return false;
    // A path of one character is handled first: only "/" is absolute, a lone backslash is not.
    // Longer paths are absolute with a leading separator or with ':' second, as in "C:x".
    if (path[1] == 0)
        return path[0] == '/'; // the root
    return path[1] == ':' || IsSeparator(path[0]);
}

// The parent is written whenever the text has one, even if the result is false because that folder
// does not exist. "a\b\" gives "a". "/a" gives an empty parent, which is looked up as "/".
bool LocalFileSystemHandler::GetParentDirectory(const char* path, core::string* parent)
{
    if (path == nullptr)
        return false;
    core::string text(path);
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    const size_t slash = text.rfind('/');
    if (slash == core::string::npos)
        return false;
    text.resize(slash);
    if (parent)
        *parent = text;
    struct stat st;
    return stat(text.empty() ? "/" : text.c_str(), &st) == 0;
}

const char* LocalFileSystemHandler::GetFileName(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // A forward slash takes precedence over a backslash: for "a/b\c" the name is "b\c". The result
    // points into the path, so it lives no longer than the path does.
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool LocalFileSystemHandler::IsDirectory(FileEntry& entry)
{
    struct stat st;
    return stat(entry.GetPath(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LocalFileSystemHandler::IsHidden(FileEntry& entry)
{
    struct stat st;
    if (!Record(entry, lstat(entry.GetPath(), &st) == 0 ? 0 : errno))
        return false;
    // Hidden means that the name starts with a dot. The lstat before it makes a missing file an
    // error instead of an answer taken from the name alone.
    return LastComponent(entry.GetPath())[0] == '.';
}

bool LocalFileSystemHandler::IsSymLink(FileEntry& entry)
{
    struct stat st;
    // lstat is needed here, since stat would describe the target and never report a link.
    if (!Record(entry, lstat(entry.GetPath(), &st) == 0 ? 0 : errno))
        return false;
    return S_ISLNK(st.st_mode);
}

int64_t LocalFileSystemHandler::GetLastModified(FileEntry& entry)
{
    struct stat st;
    if (!Record(entry, stat(entry.GetPath(), &st) == 0 ? 0 : errno))
        return 0;
    return static_cast<int64_t>(st.st_mtime);
}

// A folder counts as locked when something in it is, or when it cannot be listed. A missing path,
// a link or a special file such as a pipe is not locked.
bool LocalFileSystemHandler::IsLocked(FileEntry& entry)
{
    struct stat st;
    if (lstat(entry.GetPath(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return S_ISREG(st.st_mode) && IsFileLocked(entry.GetPath());
    FileEnumerationList children;
    // Lists one level only: a subfolder is examined by asking its own entry, which lists the next
    // level.
    if (!EnumerateDirectory(entry.GetPath(), children, false, 0))
        return true;
    for (const FileEnumerationEntry& child : children)
    {
        // Each child is asked through the handler that serves its path.
        FileEntry childEntry(child.path);
        if (childEntry.GetHandler() ? childEntry.IsLocked() : IsLocked(childEntry))
            return true;
    }
    return false;
}

bool LocalFileSystemHandler::SetFileFlags(FileEntry& entry, uint32_t, uint32_t)
{
    // The temporary, not-indexed and hidden attributes have no meaning here.
    struct stat st;
    return stat(entry.GetPath(), &st) == 0;
}

bool LocalFileSystemHandler::CreateAsFile(FileEntry& entry)
{
    // Never truncates: an existing file keeps its contents and the call fails.
    const int fd = open(entry.GetPath(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool LocalFileSystemHandler::CreateAsDirectory(FileEntry& entry)
{
    struct stat st;
    // A directory that already exists is a success. Only the last part of the path is created, so
    // a missing parent gives not found.
    if (stat(entry.GetPath(), &st) == 0 && S_ISDIR(st.st_mode))
        return Record(entry, 0);
    return Record(entry, mkdir(entry.GetPath(), 0777) == 0 ? 0 : errno);
}

bool LocalFileSystemHandler::DeleteOne(FileEntry& entry, bool isDirectory)
{
    int error = 0;
    for (int attempt = 1; attempt <= kRemoveAttempts; ++attempt)
    {
        error = (isDirectory ? rmdir(entry.GetPath()) : unlink(entry.GetPath())) == 0 ? 0 : errno;
        // Only a denied access is tried again, since other errors would not go away with the
        // permission change or a pause. Leaving on the last attempt saves a pointless wait.
        if (FileErrorFromSystemError(error) != kFileErrorAccessDenied || attempt == kRemoveAttempts)
            break;
        AddOwnerWritePermission(entry.GetPath());
        usleep(kRetryPause);
    }
    return Record(entry, error);
}

bool LocalFileSystemHandler::Delete(FileEntry& entry, bool recursive)
{
    struct stat st;
    // lstat makes a link count as itself, so the link is removed and the directory it points to is
    // never entered.
    if (lstat(entry.GetPath(), &st) != 0)
        return Record(entry, errno);
    const bool isDirectory = S_ISDIR(st.st_mode);
    if (isDirectory && recursive)
    {
        // Removing an entry needs write permission on its directory.
        if ((st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
            chmod(entry.GetPath(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR);
        DIR* dir = opendir(entry.GetPath());
        if (dir == nullptr)
            return Record(entry, errno);
        const core::string prefix = DirectoryPrefix(entry.GetPath());
        // The names are gathered before anything is deleted, so the directory does not change
        // while it is read and its handle is closed before the recursion goes deeper.
        std::vector<core::string> names;
        while (dirent* child = readdir(dir))
        {
            if (!IsDotOrDotDot(child->d_name))
                names.push_back(prefix + child->d_name);
        }
        closedir(dir);
        for (const core::string& name : names)
        {
            FileEntry child;
            // A backslash is an ordinary character in a name here, and converting it would make
            // the entry point to another path.
            child.SetWithoutSeparatorConversion(name.c_str());
            if (!Delete(child, true))
            {
                // The caller sees why the child failed. Deletion stops there, and what was removed
                // before is not restored.
                entry.SetError(child.GetError());
                return false;
            }
        }
    }
    return DeleteOne(entry, isDirectory);
}

bool LocalFileSystemHandler::MoveToTrash(FileEntry& entry)
{
    struct stat st;
    if (lstat(entry.GetPath(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        return Record(entry, ENOENT);
    const core::string absolute = ToAbsolutePath(entry.GetPath());
    // Every failure is recorded as EXDEV, whatever its cause; the Delete below then replaces it
    // with its own result.
    Record(entry, MoveIntoTrash(absolute, st) ? 0 : EXDEV);
    // The path still exists only if the move failed, and then it is deleted for good. The answer
    // depends on the path being gone, not on the way it went.
    if (lstat(entry.GetPath(), &st) == 0)
        Delete(entry, true);
    return lstat(entry.GetPath(), &st) != 0;
}

bool LocalFileSystemHandler::GetCanonicalPath(FileEntry& entry, FileEntry* out)
{
    if (out == nullptr)
        return false;
    out->SetWithoutSeparatorConversion(CanonicalizePathText(entry.GetPath()).c_str());
    return true;
}

bool LocalFileSystemHandler::ReopenFile(FileEntry& entry, int mode)
{
    const bool closed = Close(entry);
    if (mode == kReopenCloseOnly)
        return closed;
    // Opening with kFileWrite empties the file, so its earlier contents are gone after a reopen.
    return Open(entry, kFileWrite, 1);
}

bool LocalFileSystemHandler::Copy(FileEntry& entry, FileEntry* destination)
{
    if (destination == nullptr)
        return false;
    const int in = open(entry.GetPath(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st = {};
    // The shared lock is refused while a writer has the file open, so a half-written file is not
    // copied.
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode) || !LockWithoutWaiting(in, false))
    {
        close(in);
        return false;
    }
    // O_EXCL refuses an existing destination, so the unlink after a failure can only remove a file
    // that this call created. The new file gets the source's permission bits, reduced by the
    // process mask.
    const int out = open(destination->GetPath(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0)
    {
        close(in);
        return false;
    }
    bool ok = LockWithoutWaiting(out, true);
    constexpr size_t kBufferSize = 64 * 1024;
    char* buffer = static_cast<char*>(NIMBO_MALLOC(kMemFile, kBufferSize));
    while (ok)
    {
        uint64_t got = 0, put = 0;
        ok = ReadFully(in, false, 0, kBufferSize, buffer, &got) == 0;
        // Reading nothing without an error is the end of the source, so ok stays true and the copy
        // is complete.
        if (!ok || got == 0)
            break;
        ok = WriteFully(out, false, 0, got, buffer, &put) == 0;
    }
    NIMBO_FREE(kMemFile, buffer);
    close(out);
    close(in);
    if (!ok)
        unlink(destination->GetPath());
    return ok;
}

bool LocalFileSystemHandler::Move(FileEntry& entry, FileEntry* destination)
{
    if (destination == nullptr)
        return false;
    // Across volumes this fails with kFileErrorCrossDevice, and the caller copies instead.
    int error = 0;
    for (int attempt = 1; attempt <= kRemoveAttempts; ++attempt)
    {
        // rename replaces an existing destination file in one step. That is why write permission
        // is added on both paths before another attempt.
        error = rename(entry.GetPath(), destination->GetPath()) == 0 ? 0 : errno;
        if (FileErrorFromSystemError(error) != kFileErrorAccessDenied || attempt == kRemoveAttempts)
            break;
        AddOwnerWritePermission(entry.GetPath());
        usleep(kRetryPause);
        AddOwnerWritePermission(destination->GetPath());
        usleep(kRetryPause);
    }
    // Both entries receive the result, so the caller may look at either.
    Record(*destination, error);
    return Record(entry, error);
}

bool LocalFileSystemHandler::Enumerate(FileEntry& entry, FileEnumerationList& list, bool recursive, uintptr_t,
                                       uint32_t flags)
{
    return EnumerateDirectory(entry.GetPath(), list, recursive, flags);
}

bool LocalFileSystemHandler::Touch(FileEntry& entry)
{
    // Null times set both the access and the modification time to now. A missing file is not
    // created but gives not found.
    return Record(entry, utimensat(AT_FDCWD, entry.GetPath(), nullptr, 0) == 0 ? 0 : errno);
}

bool LocalFileSystemHandler::Exists(FileEntry& entry)
{
    struct stat st;
    // stat follows links, so a link whose target is gone does not exist here, although IsSymLink
    // still recognises it.
    return stat(entry.GetPath(), &st) == 0;
}

core::string LocalFileSystemHandler::GetExecutablePath()
{
    static std::mutex s_Lock;
    // Guards the cached path against two threads filling it at once. If the lookup fails the path
    // stays empty, and the next call tries again.
    std::lock_guard<std::mutex> lock(s_Lock);
    if (m_ExecutablePath.empty())
    {
        // With a null buffer realpath allocates the result itself, which is why it is released
        // with free.
        char* canonical = realpath("/proc/self/exe", nullptr);
        if (canonical)
        {
            m_ExecutablePath = canonical;
            std::free(canonical);
        }
    }
    return m_ExecutablePath;
}

core::string LocalFileSystemHandler::GetApplicationFolder()
{
    const core::string executable = GetExecutablePath();
    const size_t slash = executable.rfind('/');
    return slash == core::string::npos ? core::string() : executable.substr(0, slash);
}

core::string LocalFileSystemHandler::GetDataFolder()
{
    const core::string executable = GetExecutablePath();
    if (executable.empty())
        return executable;
    core::string name = LastComponent(executable.c_str());
    const size_t dot = name.rfind('.');
    // Cuts the last extension only: "my.game.x64" gives "my.game_Data". A dot at the very start is
    // part of the name and stays.
    if (dot != core::string::npos && dot > 0)
        name.resize(dot);
    return JoinPath(GetApplicationFolder(), name + "_Data");
}

core::string LocalFileSystemHandler::GetManagedFolder()
{
    return JoinPath(GetDataFolder(), "Managed");
}

core::string LocalFileSystemHandler::GetUserAppDataFolder()
{
    static std::mutex s_Lock;
    std::lock_guard<std::mutex> lock(s_Lock);
    if (m_UserAppDataFolder.empty())
    {
        // Not cached when unknown: asked again next time.
        const core::string dataHome = UserDataHome();
        if (!dataHome.empty())
        {
            const core::string folder = dataHome + "/Nimbo";
            CreateDirectories(folder);
            m_UserAppDataFolder = folder;
        }
    }
    return m_UserAppDataFolder;
}

core::string LocalFileSystemHandler::GetCachesFolder()
{
    const core::string appData = GetUserAppDataFolder();
    if (appData.empty())
        return appData;
    const core::string caches = JoinPath(appData, "Caches");
    // Not cached: each call makes sure of the folder again, so one deleted while the program runs
    // is recreated.
    CreateDirectories(caches);
    return caches;
}

core::string LocalFileSystemHandler::GetLastErrorString()
{
    char buffer[256];
    // This form of strerror_r returns the text, which need not be in the buffer, so the returned
    // pointer is used.
    return strerror_r(GetLastError(), buffer, sizeof(buffer));
}

bool LocalFileSystemHandler::GetDiskFreeSpace(const char* path, uint64_t* bytes)
{
    struct statvfs info;
    if (path == nullptr || statvfs(path, &info) != 0)
    {
        char buffer[256];
        PrintToConsole("GetDiskFreeSpaceEx failed with err '%s'; path was %s\n",
                       strerror_r(path ? errno : EINVAL, buffer, sizeof(buffer)), path ? path : "");
        return false;
    }
    // f_bavail counts the blocks that ordinary users may fill, in units of f_frsize: 1000 blocks
    // of 4096 bytes give 4096000.
    if (bytes)
        *bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}

void InstallLocalFileSystemHandler()
{
    // Hands over a way to create the handler, not the handler itself. The lambda captures nothing,
    // so it can serve as a plain function pointer.
    SetLocalFileSystemHandlerFactory([]() -> LocalFileSystemHandlerInterface*
                                     { return NIMBO_NEW(LocalFileSystemHandler, kMemFile); });
}
