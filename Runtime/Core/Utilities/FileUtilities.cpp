#include "Runtime/Core/Utilities/FileUtilities.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystem.h"

core::string ResolvePath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem ? fileSystem->ToAbsolutePath(path.c_str()) : path;
}

bool FileExists(const core::string& path)
{
    if (GetFileSystem() == nullptr)
        return false;
    FileEntry entry(ResolvePath(path));
    return entry.Exists() && !entry.IsDirectory();
}

bool DirectoryExists(const core::string& path)
{
    if (GetFileSystem() == nullptr)
        return false;
    FileEntry entry(ResolvePath(path));
    return entry.Exists() && entry.IsDirectory();
}

bool CreateDirectoryAtPath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    const core::string absolute = ResolvePath(path);
    FileEntry entry(absolute);
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDirectory())
        return true;
    PrintToConsole("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(),
                   fileSystem->GetLastErrorText().c_str(), fileSystem->GetCurrentDirectory().c_str());
    return false;
}

bool CreateDirectoryWithParents(const core::string& path)
{
    if (path.empty())
        return CreateDirectoryAtPath(path);
    if (DirectoryExists(path))
        return true;
    const core::string parent = GetParentPath(path);
    if (DirectoryExists(parent))
        return !FileExists(path) && CreateDirectoryAtPath(path);
    // Without a parent there is nothing to climb to: the path itself is made (or the call fails),
    // never reported as made when it was not.
    if (parent.empty())
        return CreateDirectoryAtPath(path);
    // A parent that cannot be made as a directory stops the climb; otherwise the path itself
    // is tried again below its new parent.
    if (!CreateDirectoryWithParents(parent))
        return false;
    return CreateDirectoryWithParents(path);
}
