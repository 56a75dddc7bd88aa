/*
 * Gives handlers a base in which an operation they do not override fails quietly, with false, 0,
 * null or an empty string, and leaves the entry's error alone. Resolve is the exception that makes
 * a handler usable: it names the handler as both handler and accessor, which is how FileEntry and
 * File reach it. Two free functions help with listings, one filling an entry and one deciding
 * whether the caller's flags drop it.
 */
#include "Runtime/Loading/FileSystemHandler.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/FileSystem.h"

#include <cstring>

bool IsRejectedByEnumerateFlags(const FileEnumerationEntry& entry, uint32_t flags)
{
    if (flags == 0)
        return false;
    if (entry.isDirectory)
    {
        // Only the flag that matches the entry's visibility counts: a hidden directory passes when
        // just kEnumerateNoVisibleDirectories is set.
        if ((flags & (entry.isHidden ? kEnumerateNoHiddenDirectories : kEnumerateNoVisibleDirectories)) != 0)
            return true;
    }
    else if ((flags & (entry.isHidden ? kEnumerateNoHiddenFiles : kEnumerateNoVisibleFiles)) != 0)
        return true;

    // The name tests below see the last component only, so "a/.b/c.txt" is judged as "c.txt".
    const char* name = FindLastPathComponent(entry.path, std::strlen(entry.path));
    const size_t length = std::strlen(name);
    if ((flags & kEnumerateNoSpecialNames) != 0)
    {
        // Drops ".x", "CVS" and "notes~", directories included. The length test keeps an empty
        // name from being read at index -1.
        if (name[0] == '.' || StrICmp(name, "cvs") == 0 || (length > 0 && name[length - 1] == '~'))
            return true;
    }
    if ((flags & kEnumerateNoTemporaryFiles) != 0 && !entry.isDirectory &&
        EndsWithNoCase(name, length, ".tmp", 4))
        return true;
    return false;
}

// A path longer than kMaxPathLength is cut without notice, so out.path needs room for that many
// characters and the terminator. The path must not be null.
void SetFileEnumerationEntry(FileEnumerationEntry& out, const char* path, int64_t lastModified,
                             bool isDirectory, bool isSymLink, bool isHidden)
{
    const size_t length = strnlen(path, kMaxPathLength);
    std::memcpy(out.path, path, length);
    out.path[length] = 0;
    out.lastModified = lastModified;
    out.isDirectory = isDirectory;
    out.isSymLink = isSymLink;
    out.isHidden = isHidden;
}

FileSystemHandler::~FileSystemHandler() = default;

// Lets an override give a reason for its failure in one statement, by returning this call's
// result.
bool FileSystemHandler::Unsupported(FileEntry& entry)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::Open(FileEntry&, FileOpenMode, int)
{
    return false;
}

bool FileSystemHandler::Read(FileEntry&, uint64_t, void*, uint64_t*)
{
    return false;
}

bool FileSystemHandler::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t*)
{
    return false;
}

bool FileSystemHandler::Write(FileEntry&, uint64_t, const void*, uint64_t*)
{
    return false;
}

bool FileSystemHandler::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*)
{
    return false;
}

// File issues the close even after a failed Open, so a handler without an override makes
// File::Close answer false.
bool FileSystemHandler::Close(FileEntry&)
{
    return false;
}

bool FileSystemHandler::Seek(FileEntry&, int64_t, int)
{
    return false;
}

uint64_t FileSystemHandler::Position(FileEntry&)
{
    return 0;
}

bool FileSystemHandler::SetLength(FileEntry&, uint64_t)
{
    return false;
}

uint64_t FileSystemHandler::Size(FileEntry&)
{
    return 0;
}

// Without an override a mounted handler is passed over by FindHandler; it can still serve as the
// default or through BindToHandler.
bool FileSystemHandler::CanHandlePath(const char*)
{
    return false;
}

core::string FileSystemHandler::ToAbsolutePath(const char*)
{
    return core::string();
}

bool FileSystemHandler::IsAbsolutePath(const char*)
{
    return false;
}

void FileSystemHandler::Resolve(FileEntry& entry)
{
    entry.SetHandlerAndAccessor(this, this);
}

// The base Resolve stores only pointers, so there is nothing to undo. A handler that acquires
// something in Resolve has to give it back here.
void FileSystemHandler::Release(FileEntry&) {}

bool FileSystemHandler::GetParentDirectory(const char*, core::string*)
{
    return false;
}

const char* FileSystemHandler::GetFileName(const char*)
{
    return nullptr;
}

bool FileSystemHandler::IsDirectory(FileEntry&)
{
    return false;
}

bool FileSystemHandler::IsHidden(FileEntry&)
{
    return false;
}

bool FileSystemHandler::IsSymLink(FileEntry&)
{
    return false;
}

int64_t FileSystemHandler::GetLastModified(FileEntry&)
{
    return 0;
}

bool FileSystemHandler::IsLocked(FileEntry&)
{
    return false;
}

bool FileSystemHandler::SetFileFlags(FileEntry&, uint32_t, uint32_t)
{
    return false;
}

bool FileSystemHandler::CreateAsFile(FileEntry&)
{
    return false;
}

bool FileSystemHandler::CreateAsDirectory(FileEntry&)
{
    return false;
}

bool FileSystemHandler::Delete(FileEntry&, bool)
{
    return false;
}

// The base keeps no trash and asks for a recursive delete, so a handler that can keep removed
// items has to override this.
bool FileSystemHandler::MoveToTrash(FileEntry& entry)
{
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::GetCanonicalPath(FileEntry&, FileEntry*)
{
    return false;
}

bool FileSystemHandler::ReopenFile(FileEntry&, int)
{
    return false;
}

bool FileSystemHandler::Copy(FileEntry&, FileEntry*)
{
    return false;
}

bool FileSystemHandler::Move(FileEntry&, FileEntry*)
{
    return false;
}

// With the flag set the answer is false without asking Exists.
bool FileSystemHandler::ExistsForRead(FileEntry& entry, bool flag)
{
    return flag ? false : Exists(entry);
}

bool FileSystemHandler::Enumerate(FileEntry&, FileEnumerationList&, bool, uintptr_t, uint32_t)
{
    return false;
}

bool FileSystemHandler::Touch(FileEntry&)
{
    return false;
}

bool FileSystemHandler::Exists(FileEntry&)
{
    return false;
}
