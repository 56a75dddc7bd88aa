/*
 * Runs start-up and clean-up twice on a temporary data folder, first without and then with
 * "globalgamemanagers". The file system is created first, because start-up works through it, and
 * destroyed last.
 */
#include "Runtime/Player/PlayerInitialization.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace
{
TEST(PlayerInitialization, CreatesThePersistentManagerWithTheBuiltinRemapsAndNeedsGlobalGameManagers)
{
    // mkdtemp replaces the six X characters in place, so this must be a writable array; afterwards
    // it holds the folder's real path.
    char pattern[] = "/tmp/nimbo-init-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const core::string data = pattern;
    CreateFileSystem();
    SetDataFolderForTests(data);

    // A false result still leaves the manager in place, so the clean-up below is needed after a
    // failed start too.
    EXPECT_FALSE(PlayerInitEngineNoGraphics());
    PathTablePersistentManager* manager = GetPersistentManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetPersistentManagerPtr(), manager);
    EXPECT_EQ(manager->RemapPath("Library/nimbo default resources"),
              JoinPath(data, "Resources/nimbo default resources"));
    EXPECT_EQ(manager->RemapPath("resources/nimbo_builtin_extra"),
              JoinPath(data, "Resources/nimbo_builtin_extra"));
    EXPECT_EQ(manager->RemapPath("level0"), JoinPath(data, "level0"));
    PlayerCleanupEngineNoGraphics();
    EXPECT_EQ(GetPersistentManager(), nullptr);
    EXPECT_EQ(GetPersistentManagerPtr(), nullptr);

    std::FILE* file = std::fopen(JoinPath(data, "globalgamemanagers").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The file stays empty: only its existence is checked.
    std::fclose(file);
    EXPECT_TRUE(PlayerInitEngineNoGraphics());
    PlayerCleanupEngineNoGraphics();

    std::remove(JoinPath(data, "globalgamemanagers").c_str());
    // rmdir removes only an empty folder, so the file goes first.
    rmdir(pattern);
    SetDataFolderForTests("");
    DestroyFileSystem();
}
} // namespace
