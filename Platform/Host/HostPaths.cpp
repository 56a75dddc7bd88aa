/*
 * Asks the operating system to resolve paths and to create or vet private directories; failure
 * comes back as an empty string or false.
 */
#include "Platform/Host/HostPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool MakePrivateDirectory(const core::string& path)
{
    if (path.empty())
        return false;
    core::string trimmed = path;
    // "/a/b//" becomes "/a/b", while "/" stays; with a trailing slash lstat would follow a link
    // instead of reporting it.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    // EEXIST goes on, because the checks below judge whatever already stands there.
    if (mkdir(trimmed.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info = {};
    if (lstat(trimmed.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
