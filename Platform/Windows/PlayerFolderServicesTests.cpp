#include "Platform/Windows/PlayerFolderServices.h"
#include "Platform/Windows/SystemInfo.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Loading/PlayerFolders.h"
#include "Runtime/Player/DataFolder.h"

#include <gtest/gtest.h>

namespace
{
// What the entry point installs is what the folders and the cache then answer from.
TEST(PlayerFolderServices, TheInstalledAnswersComeFromThePlayerAndThePlatform)
{
    const PlayerFolderServices previous = GetPlayerFolderServices();
    InstallPlayerFolderServices();
    SetDataFolderForTests("/games/Demo_Data");

    EXPECT_EQ(GetDataPath(), "/games/Demo_Data");
    EXPECT_EQ(GetStreamingAssetsPath(), "/games/Demo_Data/StreamingAssets");
    EXPECT_EQ(GetPersistentBaseFolder(), GetLocalAppDataLowFolder());
    EXPECT_EQ(GetTemporaryBaseFolder(), GetTempFolder());
    if (!GetLocalAppDataLowFolder().empty())
    {
        EXPECT_EQ(GetCacheRoot(), JoinPath(GetLocalAppDataLowFolder(), "Nimbo/Tumbrix/Cache"));
    }
    EXPECT_EQ(Cache::GenerateCacheName("http://h/x/bundle.data?v=2", Hash128()),
              "0dec395be372a2af7298924233cdcb17429c1f05");

    SetDataFolderForTests("");
    SetPlayerFolderServices(previous);
}
} // namespace
