/*
 * Copies and moves files and directory trees between handlers that may not share storage. A copy
 * within one handler and accessor is left to that handler, otherwise the bytes go through a
 * temporary buffer, and directories are copied child by child. A move tries a rename first, then
 * falls back to copying and deleting the source. It keeps one complete copy at each step by
 * undoing the destination if the source cannot be removed, or by copying back from it. The error
 * stored on the source entry decides which path is taken.
 */
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint64_t kCopyChunkSize = 65536;

// The last path component: after the last '/', else after the last '\', else the whole path.
const char* LastComponent(const char* path)
{
    // A backslash counts only when the path has no '/' at all: "a/b\c" gives "b\c". The result
    // points into path and lives no longer than it does.
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

// Both must match before a handler's own copy or rename is used; one handler with two different
// accessors is treated like two devices.
bool SameHandlerAndAccessor(const FileEntry& a, const FileEntry& b)
{
    return a.GetHandler() == b.GetHandler() && a.GetAccessor() == b.GetAccessor();
}

void LogCleanupFailure(const FileEntry& source, const FileEntry& destination)
{
    ErrorString(Format("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.",
                       source.GetPath(), destination.GetPath()));
}

// Succeeds only if the byte count equals the size read at the start and the destination closes
// without error. A partial destination is left behind for the caller to remove.
bool CopyBytes(FileEntry& sourceEntry, FileEntry& destinationEntry)
{
    File source;
    File destination;
    const bool sourceOpen = source.Open(sourceEntry, kFileRead, 0);
    // The destination is opened only after the source, so a missing source leaves it untouched.
    const bool destinationOpen = sourceOpen && destination.Open(destinationEntry, kFileWrite, 0);
    if (!sourceOpen || !destinationOpen)
    {
        source.Close();
        destination.Close();
        return false;
    }
    const uint64_t size = source.Size();
    const uint64_t chunk = std::min(size, kCopyChunkSize);
    // Opening for write has already produced the empty file, so only the close can still fail, and
    // no zero-byte buffer is requested.
    if (size == 0)
    {
        source.Close();
        return destination.Close();
    }
    void* buffer = NIMBO_MALLOC(kMemTempAlloc, chunk);
    uint64_t total = 0;
    for (;;)
    {
        uint64_t bytesRead = 0;
        // A source that shrinks ends here with bytes missing, rather than reading forever.
        if (!source.Read(chunk, buffer, &bytesRead) || bytesRead == 0)
            break;
        uint64_t bytesWritten = 0;
        if (!destination.Write(bytesRead, buffer, &bytesWritten) || bytesWritten != bytesRead)
        {
            NIMBO_FREE(kMemTempAlloc, buffer);
            destination.Close();
            source.Close();
            return false;
        }
        total += bytesWritten;
        if (total >= size)
            break;
    }
    NIMBO_FREE(kMemTempAlloc, buffer);
    // The close result counts for the destination, since written data may fail to land as late as
    // this; the source was only read.
    if (!destination.Close())
    {
        source.Close();
        return false;
    }
    source.Close();
    // The total can also overshoot: with 70000 bytes reported, the second read still asks for
    // 65536, so a source that grew meanwhile fails here too.
    return total == size;
}
} // namespace

bool FileEntry::Copy(FileEntry& source, FileEntry& destination, uint32_t flags)
{
    if (source.GetHandler() == nullptr || destination.GetHandler() == nullptr)
        return false;
    // The result is ignored because the destination need not exist.
    if ((flags & kFileCopyReplace) != 0)
        destination.Delete(true);
    if (source.IsDirectory())
    {
        FileEnumerationList children(kMemDynamicArray);
        source.GetHandler()->Enumerate(source, children, false, 0, 0);
        // Also unchecked, so a directory that is already there is merged into. Children are copied
        // with kFileCopyReplace: same names are replaced, other files stay.
        destination.CreateAsDirectory();
        for (const FileEnumerationEntry& child : children)
        {
            FileEntry sourceChild(child.path);
            FileEntry destinationChild(
                (core::string(destination.GetPath()) + "/" + LastComponent(child.path)).c_str());
            if (!Copy(sourceChild, destinationChild, kFileCopyReplace))
                return false;
        }
        return true;
    }
    if (SameHandlerAndAccessor(source, destination))
        return source.GetHandler()->Copy(source, &destination);
    return CopyBytes(source, destination);
}

bool FileMoveWithRollback(FileEntry& source, FileEntry& destination)
{
    if (SameHandlerAndAccessor(source, destination))
    {
        if (source.Move(destination))
            return true;
    }
    else
        source.SetError(kFileErrorCrossDevice);
    // Only these two errors mean that a rename is impossible but a copy may work. Any other, such
    // as denied access, ends the move before anything is copied.
    if (source.GetError() != kFileErrorNotSupported && source.GetError() != kFileErrorCrossDevice)
        return false;

    if (!FileEntry::Copy(source, destination, 0))
    {
        if (!destination.Delete(true))
            LogCleanupFailure(source, destination);
        return false;
    }

    if (!source.IsDirectory())
    {
        if (source.Delete(false))
            return true;
        if (!destination.Delete(false))
            LogCleanupFailure(source, destination);
        return false;
    }

    // Move the source aside first, so a delete that stops halfway can still be undone.
    FileEntry temporary(AddFileExtension(source.GetPath(), "tmp").c_str());
    bool movedAside = false;
    if (!SameHandlerAndAccessor(source, temporary))
        source.SetError(kFileErrorCrossDevice);
    else
        movedAside = source.Move(temporary);
    // When moving aside is merely unsupported, the source is deleted in place. On any other error
    // the source is still whole, so the new copy is dropped instead.
    if (!movedAside && source.GetError() != kFileErrorNotSupported && source.GetError() != kFileErrorCrossDevice)
    {
        if (!destination.Delete(true))
            LogCleanupFailure(source, destination);
        return false;
    }
    FileEntry* toDelete = movedAside ? &temporary : &source;
    if (toDelete->Delete(true))
        return true;

    // Callers look at the source entry for the error, while the failed delete may have left it on
    // the temporary one.
    source.SetError(toDelete->GetError());
    // Flags of 0 keep what remains of the source and fill in the rest from the destination. The
    // move reports false even when this succeeds.
    if (!FileEntry::Copy(destination, source, 0))
    {
        ErrorString(Format("Error while rolling data back after failed file move operation from '%s' to '%s'. "
                           "Backup is located at '%s'",
                           source.GetPath(), destination.GetPath(), destination.GetPath()));
    }
    return false;
}
