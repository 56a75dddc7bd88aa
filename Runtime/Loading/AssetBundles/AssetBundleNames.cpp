/*
 * Looks up a bundle's index by its normalized name.
 */
#include "Runtime/Loading/AssetBundles/AssetBundleNames.h"

#include "Runtime/Core/Utilities/Word.h"

#include <cstring>

int GetAssetBundleIndex(const AssetBundleNames& names, const core::string& name)
{
    core::string key = ToLower(name);
    for (char& c : key)
        if (c == '\\')
            c = '/';
    // Scans linearly, because the table is ordered by index and not by name.
    for (const auto& entry : names)
        if (std::strcmp(entry.second.c_str(), key.c_str()) == 0)
            return entry.first;
    return -1;
}
