/*
 * Builds the player's folder paths and its identifier string from one process-wide table of
 * function pointers, guarded by a mutex. Each question copies its pointer out of the table and
 * calls it anew, so a changed answer shows in the next path. Company and product names then pass
 * through a rewriting rule picked by variant number, and the profile paths probe the disk with
 * variants 0 to 3 before creating a folder.
 */
#include "Runtime/Loading/PlayerFolders.h"

#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

#include <mutex>

namespace
{
std::mutex g_ServicesLock;
PlayerFolderServices g_Services;

// Copies the pointer under the lock but calls it after the lock is released, so a service may
// itself call into this table without deadlocking on the non-recursive mutex. A null entry gives
// an empty string.
core::string Ask(core::string (*PlayerFolderServices::*member)())
{
    core::string (*function)() = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_ServicesLock);
        function = g_Services.*member;
    }
    return function ? function() : core::string();
}

// A byte from 1 to 127 that is an ASCII letter, digit or white space.
bool IsPlain(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 1 || u > 127)
        return false;
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' ||
           (u >= '\t' && u <= '\r');
}

// Older players replaced the character after a non-plain one, not the character itself.
core::string LegacyRule(const core::string& name)
{
    core::string out = name;
    // Tests the original name, not the partly rewritten one, so an underscore just written does
    // not trigger another. "A.b." becomes "A._.": the first dot replaces the 'b', and the last dot
    // has nothing after it.
    for (size_t p = 1; p < name.size(); ++p)
        if (!IsPlain(name[p - 1]))
            out[p] = '_';
    return out;
}

core::string AlphanumericRule(const core::string& name)
{
    core::string out = name;
    for (char& c : out)
        if (!IsPlain(c))
            c = '_';
    return out;
}

// Bytes above 127 pass through, so accented names keep their spelling here, unlike under the
// alphanumeric rule.
core::string ReservedCharacterRule(const core::string& name)
{
    core::string out = name;
    for (char& c : out)
    {
        switch (c)
        {
        case '\0':
        case '/':
        case '\\':
        case '?':
        case '*':
        case '%':
        case ':':
        case '|':
        case '"':
        case '<':
        case '>':
        case '.':
            c = '_';
            break;
        default:
            break;
        }
    }
    return out;
}

core::string ProfileFolder(const core::string& base)
{
    if (base.empty())
        return core::string();
    core::string path;
    // The creation below relies on the lookup trying variant 3 last: after a miss, path still
    // holds that candidate.
    if (FindExistingAppFolder(base, path))
        return path;
    return CreateDirectoryWithParents(path) ? path : core::string();
}
} // namespace

PlayerFolderServices SetPlayerFolderServices(const PlayerFolderServices& services)
{
    std::lock_guard<std::mutex> lock(g_ServicesLock);
    const PlayerFolderServices previous = g_Services;
    g_Services = services;
    return previous;
}

PlayerFolderServices GetPlayerFolderServices()
{
    std::lock_guard<std::mutex> lock(g_ServicesLock);
    return g_Services;
}

core::string GetCompanyName()
{
    return Ask(&PlayerFolderServices::getCompanyName);
}

core::string GetProductName()
{
    return Ask(&PlayerFolderServices::getProductName);
}

core::string GetPersistentBaseFolder()
{
    return Ask(&PlayerFolderServices::getPersistentBaseFolder);
}

core::string GetTemporaryBaseFolder()
{
    return Ask(&PlayerFolderServices::getTemporaryBaseFolder);
}

core::string RewriteCompanyName(const core::string& name, int variant)
{
    switch (variant)
    {
    case 0:
        return LegacyRule(name);
    case 1:
        return AlphanumericRule(name);
    default:
        return ReservedCharacterRule(name);
    }
}

core::string RewriteProductName(const core::string& name, int variant)
{
    switch (variant)
    {
    case 0:
        return LegacyRule(name);
    case 1:
        return AlphanumericRule(name);
    // Variants 2 and 3 differ only here: the company name follows the reserved-character rule in
    // both, while variant 2 keeps the product name as it is.
    case 2:
        return name;
    default:
        return ReservedCharacterRule(name);
    }
}

core::string GetDataPath()
{
    return Ask(&PlayerFolderServices::getDataFolder);
}

core::string GetStreamingAssetsPath()
{
    return JoinPath(GetDataPath(), "StreamingAssets");
}

core::string GetPersistentDataPath()
{
    return ProfileFolder(GetPersistentBaseFolder());
}

core::string GetTemporaryCachePath()
{
    return ProfileFolder(GetTemporaryBaseFolder());
}

core::string MakeAppSubfolder(int variant)
{
    return JoinPath(RewriteCompanyName(GetCompanyName(), variant), RewriteProductName(GetProductName(), variant));
}

bool FindExistingAppFolder(const core::string& base, core::string& path)
{
    for (int variant = 0; variant < 4; ++variant)
    {
        path = JoinPath(base, MakeAppSubfolder(variant));
        if (DirectoryExists(path))
            return true;
    }
    return false;
}

core::string MakeAppIdentifier(int variant)
{
    return RewriteCompanyName(GetCompanyName(), variant) + "_" + RewriteProductName(GetProductName(), variant);
}

core::string GetAppIdentifier()
{
    const core::string legacy = MakeAppIdentifier(0);
    if (DirectoryExists(legacy))
        return legacy;
    const core::string alphanumeric = MakeAppIdentifier(1);
    if (DirectoryExists(alphanumeric))
        return alphanumeric;
    // Variant 3 is the answer whether or not such a directory exists, and variant 2 is not tried.
    return MakeAppIdentifier(3);
}
