#include "Platform/Windows/PlayerFolderServices.h"

#include "Platform/Windows/SystemInfo.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Loading/PlayerFolders.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/PlayerSettings.h"

namespace
{
core::string CompanyName()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings ? settings->companyName : core::string();
}

core::string ProductName()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings ? settings->productName : core::string();
}
} // namespace

void InstallPlayerFolderServices()
{
    PlayerFolderServices services;
    services.getDataFolder = &GetDataFolder;
    services.getCompanyName = &CompanyName;
    services.getProductName = &ProductName;
    services.getPersistentBaseFolder = &GetLocalAppDataLowFolder;
    services.getTemporaryBaseFolder = &GetTempFolder;
    services.generateHash = &GenerateHash;
    SetPlayerFolderServices(services);
}
