#pragma once
// Path answers only the operating system can give. Any thread.
#include "Runtime/Core/Containers/String.h"

// The absolute path with every link and "." / ".." resolved; "" when the path does not exist
// or cannot be resolved.
core::string GetCanonicalPath(const core::string& path);
