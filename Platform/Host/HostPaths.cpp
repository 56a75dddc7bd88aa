#include "Platform/Host/HostPaths.h"

#include <climits>
#include <cstdlib>

core::string GetCanonicalPath(const core::string& path)
{
    if (path.empty())
        return core::string();
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return core::string();
    return core::string(resolved);
}
