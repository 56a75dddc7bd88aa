#include "Tools/DataFolderBuilder/FolderInPlace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace
{
std::string PlaceFailure(const std::string& what, const std::string& path, int code)
{
    return "Could not " + what + " '" + path + "': " + std::strerror(code) + ".";
}

void RemoveQuietly(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
} // namespace

bool WriteFolderInPlace(const std::string& target,
                        const std::function<bool(const std::string& folder, std::string& error)>& write,
                        std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    fs::path path = fs::path(target).lexically_normal();
    if (path.filename().empty())
        path = path.parent_path();
    if (path.empty() || path.filename() == "." || path.filename() == "..")
    {
        error = "The folder to write has no name: '" + target + "'.";
        return false;
    }
    // The writer may change the working folder (to load a folder's assemblies from it).
    path = fs::absolute(path, code);
    if (code)
    {
        error = PlaceFailure("find", target, code.value());
        return false;
    }
    const fs::path parent = path.parent_path();
    fs::create_directories(parent, code);
    if (code)
    {
        error = PlaceFailure("create the folder", parent.string(), code.value());
        return false;
    }
    struct stat existing;
    const bool replacing = stat(path.c_str(), &existing) == 0;
    if (replacing && !S_ISDIR(existing.st_mode))
    {
        error = PlaceFailure("write into", path.string(), ENOTDIR);
        return false;
    }

    std::string pattern = (parent / ("." + path.filename().string() + ".partial-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
    {
        error = PlaceFailure("create a folder in", parent.string(), errno);
        return false;
    }
    const std::string temporary = buffer.data();
    // mkdtemp makes the folder private; the result gets what mkdir would have given it.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary.c_str(), 0777 & ~mask);

    if (!write(temporary, error))
    {
        // The writer names what it wrote into; the user named the target.
        for (size_t at; (at = error.find(temporary)) != std::string::npos;)
            error.replace(at, temporary.size(), path.string());
        RemoveQuietly(temporary);
        return false;
    }
    if (!replacing)
    {
        if (rename(temporary.c_str(), path.c_str()) != 0)
        {
            error = PlaceFailure("put the written folder in place as", path.string(), errno);
            RemoveQuietly(temporary);
            return false;
        }
        return true;
    }
    // One step: the complete new folder and the old one change names, then the old one goes.
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0)
    {
        RemoveQuietly(temporary);
        return true;
    }
    // A file system without the exchange: the old folder steps aside, the new one takes its name.
    const int exchangeError = errno;
    const std::string aside = temporary + ".old";
    if ((exchangeError != EINVAL && exchangeError != ENOSYS) || rename(path.c_str(), aside.c_str()) != 0)
    {
        error = PlaceFailure("put the written folder in place as", path.string(), exchangeError);
        RemoveQuietly(temporary);
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = PlaceFailure("put the written folder in place as", path.string(), errno);
        rename(aside.c_str(), path.c_str());
        RemoveQuietly(temporary);
        return false;
    }
    RemoveQuietly(aside);
    return true;
}
