/*
 * Checks the data folder search and its cache against real files in a temporary folder. The
 * fixture installs a FileSystem whose handler answers a made-up executable path inside that
 * folder, so the candidates are looked for there. A test then writes marker files or folders and
 * compares the answer with the path it expects. The cache and the installed file system belong to
 * the whole process, so the fixture drops the one and puts the other back after each test.
 */
#include "Runtime/Player/DataFolder.h"

#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The local disk, with the executable's path answered as a program named executableName in a
// fresh temporary folder.
class GameLocalHandler final : public LocalFileSystemHandler
{
public:
    explicit GameLocalHandler(std::string executable) : m_Executable(std::move(executable)) {}
    core::string GetExecutablePath() override { return m_Executable.c_str(); }

private:
    std::string m_Executable;
};

class DataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { UseExecutable("Game"); }
    void TearDown() override
    {
        ReleaseDataFolderCache();
        RemoveFileSystem();
        if (!m_Folder.empty())
            fs::remove_all(m_Folder);
    }

    // The folder is made on the first call only, so a second call changes the executable's name
    // and keeps the files already written.
    void UseExecutable(const std::string& name)
    {
        RemoveFileSystem();
        if (m_Folder.empty())
        {
            // mkdtemp writes the chosen name over the X's, so it needs this writable string.
            std::string pattern = TemporaryPath("nimbo-datafolder-XXXXXX");
            ASSERT_NE(mkdtemp(pattern.data()), nullptr);
            m_Folder = pattern;
        }
        m_FileSystem = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(GameLocalHandler, kMemFile, m_Folder + "/" + name));
        m_Previous = GetFileSystem();
        SetFileSystem(m_FileSystem);
        // An answer computed for the previous executable must not outlive it.
        ReleaseDataFolderCache();
    }
    void RemoveFileSystem()
    {
        if (m_FileSystem == nullptr)
            return;
        // The previous file system is put back before this one is deleted, so the global pointer
        // does not name a freed object.
        SetFileSystem(m_Previous);
        NIMBO_DELETE(m_FileSystem, kMemFile);
        m_FileSystem = nullptr;
    }

    std::string PathIn(const std::string& relative) const { return m_Folder + "/" + relative; }
    core::string EnginePath(const std::string& relative) const { return PathIn(relative).c_str(); }
    void MakeFile(const std::string& relative)
    {
        fs::create_directories(fs::path(PathIn(relative)).parent_path());
        std::ofstream(PathIn(relative)) << "x";
    }
    void MakeFolder(const std::string& relative) { fs::create_directories(PathIn(relative)); }

    std::string m_Folder;
    FileSystem* m_FileSystem = nullptr;
    FileSystem* m_Previous = nullptr;
};

TEST_F(DataFolderTest, ExecutableNameDataFolderQualifiesByEitherMarkerFile)
{
    MakeFile("Game_Data/data.nimbo3d");
    EXPECT_EQ(FindDataFolder(), EnginePath("Game_Data"));
    // With the first marker gone, the second has to qualify the folder alone.
    fs::remove(PathIn("Game_Data/data.nimbo3d"));
    MakeFile("Game_Data/globalgamemanagers");
    EXPECT_EQ(FindDataFolder(), EnginePath("Game_Data"));
}

TEST_F(DataFolderTest, ExtensionOfTheExecutableIsDropped)
{
    UseExecutable("Game.x86_64");
    MakeFile("Game_Data/globalgamemanagers");
    EXPECT_EQ(FindDataFolder(), EnginePath("Game_Data"));
}

TEST_F(DataFolderTest, CandidatesWithoutMarkersAreSkippedInOrder)
{
    MakeFolder("Game_Data");
    MakeFile("Game_Data/level0");
    MakeFile("Data/globalgamemanagers");
    EXPECT_EQ(FindDataFolder(), EnginePath("Data"));
    // Both folders qualify now, and DataSource wins because it is asked before Data.
    MakeFile("DataSource/data.nimbo3d");
    EXPECT_EQ(FindDataFolder(), EnginePath("DataSource"));
}

TEST_F(DataFolderTest, MarkerThatIsADirectoryDoesNotQualify)
{
    MakeFolder("Game_Data/globalgamemanagers");
    EXPECT_FALSE(IsDataFolder(EnginePath("Game_Data")));
    EXPECT_EQ(FindDataFolder(), "");
    MakeFolder("Data/data.nimbo3d");
    EXPECT_EQ(FindDataFolder(), "");
}

TEST_F(DataFolderTest, FirstAnswerIsKeptWhateverChangesOnDisk)
{
    // Even the empty answer is kept: the marker made next is not seen until the cache is released.
    EXPECT_EQ(GetDataFolder(), "");
    MakeFile("Game_Data/globalgamemanagers");
    EXPECT_EQ(GetDataFolder(), "");

    ReleaseDataFolderCache();
    EXPECT_EQ(GetDataFolder(), EnginePath("Game_Data"));
    fs::remove_all(PathIn("Game_Data"));
    MakeFile("Data/globalgamemanagers");
    EXPECT_EQ(GetDataFolder(), EnginePath("Game_Data"));
}

TEST_F(DataFolderTest, MonoFolderIsItsX86SubfolderWhenThatExists)
{
    // The marker must exist before the first GetMonoFolder call, which fixes the data folder; the
    // x86 check is made anew each time.
    MakeFile("Game_Data/globalgamemanagers");
    EXPECT_EQ(GetMonoFolder(), EnginePath("Game_Data/Mono")); // no "Mono" at all
    MakeFolder("Game_Data/Mono");
    EXPECT_EQ(GetMonoFolder(), EnginePath("Game_Data/Mono"));
    MakeFile("Game_Data/Mono/x86"); // a file is not the folder
    EXPECT_EQ(GetMonoFolder(), EnginePath("Game_Data/Mono"));
    fs::remove(PathIn("Game_Data/Mono/x86"));
    MakeFolder("Game_Data/Mono/x86");
    EXPECT_EQ(GetMonoFolder(), EnginePath("Game_Data/Mono/x86"));
}
} // namespace
