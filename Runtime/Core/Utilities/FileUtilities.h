#pragma once
// Path helpers over the virtual file system: each resolves the path to an absolute one, binds an
// entry to the handler that owns it and asks that handler. All answer false when no file system
// exists. Any thread may call them.
#include "Runtime/Core/Containers/String.h"

// FileSystem::ToAbsolutePath of the path.
core::string ResolvePath(const core::string& path);
// The entry exists and is not a directory.
bool FileExists(const core::string& path);
// The entry exists and is a directory.
bool DirectoryExists(const core::string& path);
// Whether an existing path is a directory, else whether it could be created as one. A failed
// creation prints "CreateDirectory '%s' failed: %s (current dir: %s)\n".
bool CreateDirectoryAtPath(const core::string& path);
// True when the directory exists or was created with its missing parents; false when a
// component is a file or a creation fails.
bool CreateDirectoryWithParents(const core::string& path);
