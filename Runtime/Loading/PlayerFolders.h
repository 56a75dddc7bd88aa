#pragma once
// The folders the player offers the game: the data folder, its streaming assets, and the
// persistent data and temporary cache folders in the user's profile, named after the company
// and product names. Older players turned those names into folder names by other rules, so the
// profile folders first look for a folder made by any earlier rule (variants 0, 1, 2) before
// creating one with the current rule (variant 3): saved data survives engine updates.
//
// What these folders are built from lives above the loader (the data folder and player
// settings belong to the player, the profile folders and hashing to the platform layer), so the
// player installs those answers at start-up; until then each answers empty. Any thread may ask
// once they are installed.
#include "Runtime/Core/Containers/String.h"

#include <cstddef>

struct PlayerFolderServices
{
    // The player's data folder.
    core::string (*getDataFolder)() = nullptr;
    // The player settings' company and product names.
    core::string (*getCompanyName)() = nullptr;
    core::string (*getProductName)() = nullptr;
    // The user's low-integrity application-data folder and the temporary folder; each is
    // computed once by the platform and kept, and is empty when the query failed.
    core::string (*getPersistentBaseFolder)() = nullptr;
    core::string (*getTemporaryBaseFolder)() = nullptr;
    // The 40 lowercase hexadecimal digits of the bytes' SHA-1 digest; empty on failure.
    core::string (*generateHash)(const void* data, size_t size) = nullptr;
};

// Start-up, and tests: installs the answers and returns the previous ones.
PlayerFolderServices SetPlayerFolderServices(const PlayerFolderServices& services);
PlayerFolderServices GetPlayerFolderServices();

// What the services answer; empty while none is installed.
core::string GetCompanyName();
core::string GetProductName();
core::string GetPersistentBaseFolder();
core::string GetTemporaryBaseFolder();

// The name rewriting of one variant (0 to 3) for each of the two names.
core::string RewriteCompanyName(const core::string& name, int variant);
core::string RewriteProductName(const core::string& name, int variant);

core::string GetDataPath();
// The data folder joined with "StreamingAssets".
core::string GetStreamingAssetsPath();
// Empty when the profile folder is unknown or the folder cannot be created.
core::string GetPersistentDataPath();
core::string GetTemporaryCachePath();

// The rewritten company name joined with the rewritten product name.
core::string MakeAppSubfolder(int variant);
// Tries variants 0 to 3 under the base; on false the path holds the variant-3 path.
bool FindExistingAppFolder(const core::string& base, core::string& path);
// The rewritten company name, "_", and the rewritten product name.
core::string MakeAppIdentifier(int variant);
// Variant 0 or 1 when a directory of that bare name exists (relative to the current
// directory), else variant 3.
core::string GetAppIdentifier();
