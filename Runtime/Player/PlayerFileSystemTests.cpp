/*
 * Checks the life of the global file system: refused without a factory, created once, destroyed to
 * null, and its current directory following the data folder. The tests share that global, so each
 * one leaves it null, with the platform's factory installed, for the next.
 */
#include "Runtime/Player/PlayerFileSystem.h"

#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/LocalFileSystemHandlerInterface.h"

#include <gtest/gtest.h>


namespace
{
// The platform layer's start-up, as the entry point runs it, for every test of this executable.
const bool kLocalHandlerInstalled = (InstallLocalFileSystemHandler(), true);

TEST(PlayerFileSystem, WithoutThePlatformsLocalHandlerNoFileSystemIsMade)
{
    ASSERT_TRUE(kLocalHandlerInstalled);
    SetLocalFileSystemHandlerFactory(nullptr);
    LogCapture log;
    CreateFileSystem();
    EXPECT_EQ(GetFileSystem(), nullptr);
    ASSERT_EQ(log.Count(), 1u);
    // The missing factory is reported once and creation gives up, rather than making a file system
    // without a local handler.
    EXPECT_EQ(log.Entries()[0].text, "No local file system handler is installed");
    // Puts back the factory cleared above; the tests after this one could not create a file system
    // without it.
    InstallLocalFileSystemHandler();
}

TEST(PlayerFileSystem, CreatedOnceDestroyedToNull)
{
    ASSERT_EQ(GetFileSystem(), nullptr);
    CreateFileSystem();
    FileSystem* fileSystem = GetFileSystem();
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_STREQ(fileSystem->GetLocalHandler()->GetName(), "Local");
    EXPECT_EQ(fileSystem->GetDefaultHandler(), fileSystem->GetLocalHandler());
    CreateFileSystem();
    // The same pointer shows that the second call kept the existing object.
    EXPECT_EQ(GetFileSystem(), fileSystem);
    DestroyFileSystem();
    EXPECT_EQ(GetFileSystem(), nullptr);
}

TEST(PlayerFileSystem, TheDataFolderBecomesTheCurrentDirectoryWhileTheEngineRuns)
{
    CreateFileSystem();
    SetDataFolderForTests("/games/Demo_Data");
    EXPECT_EQ(GetDataFolder(), "/games/Demo_Data");
    SetupPlayerDataFolder(); // no archive there: nothing is mounted
    EXPECT_EQ(GetFileSystem()->GetCurrentDirectory(), "/games/Demo_Data");
    // A relative path is resolved against the current directory just set.
    EXPECT_EQ(GetFileSystem()->ToAbsolutePath("globalgamemanagers"), "/games/Demo_Data/globalgamemanagers");
    EXPECT_EQ(GetFileSystem()->GetDefaultHandler(), GetFileSystem()->GetLocalHandler());
    ResetPlayerCurrentDirectory();
    EXPECT_EQ(GetFileSystem()->GetCurrentDirectory(), "");
    SetDataFolderForTests("");
    DestroyFileSystem();
}
} // namespace
