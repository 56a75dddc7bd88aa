#pragma once
// Path answers only the operating system can give. Any thread.
#include "Runtime/Core/Containers/String.h"

// The absolute path with every link and "." / ".." resolved; "" when the path does not exist
// or cannot be resolved.
core::string GetCanonicalPath(const core::string& path);

// Makes the directory (its parent must exist) readable by its owner only when it is missing;
// true when the path is then a directory, not a link, owned by this process's user and
// writable by nobody else. Caches whose contents are trusted without checks live in these.
bool MakePrivateDirectory(const core::string& path);
