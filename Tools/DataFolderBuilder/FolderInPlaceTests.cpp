/*
 * Checks WriteFolderInPlace against real folders on disk: a missing target, an existing one, and a
 * target or parent that is a file. Each test gets a fresh temporary root from the fixture, passes
 * in small writer callbacks, and then compares file contents and directory listings. Some checks
 * run inside the callback, because the state of the target during the write can be seen only
 * there.
 */
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/FolderInPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class FolderInPlaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in the string itself, so pattern holds the real folder name
        // only after the call, and m_Root must be set from it then.
        std::string pattern = TemporaryPath("nimbo-folder-in-place-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
    }
    void TearDown() override
    {
        // This overload reports a failed removal in the error code instead of throwing, so
        // cleaning up does not fail a finished test.
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }
    // Everything in the folder a write left: no temporary folder may stay beside the target.
    std::vector<std::string> NamesIn(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // directory_iterator lists in no fixed order; sorting lets the tests compare with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool WriteOneFile(const std::string& folder, const char* name, const char* text)
    {
        // The stream is a temporary, closed at the end of this statement, so the text is in the
        // file before the writer returns.
        std::ofstream(fs::path(folder) / name) << text;
        return true;
    }

    fs::path m_Root;
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(FolderInPlaceTest, MissingParentsAreMadeAndTheWholeFolderTakesTheName)
{
    const fs::path target = m_Root / "home/game/Game_Data";
    std::string error;
    ASSERT_TRUE(WriteFolderInPlace(
        target.string(),
        [&](const std::string& folder, std::string&)
        {
            // Written under another name: the target does not exist yet.
            EXPECT_FALSE(fs::exists(target));
            // The same parent means that the final rename stays inside one directory.
            EXPECT_EQ(fs::path(folder).parent_path(), target.parent_path());
            return WriteOneFile(folder, "level0", "new");
        },
        error))
        << error;
    EXPECT_EQ(ReadText(target / "level0"), "new");
    EXPECT_EQ(NamesIn(target.parent_path()), std::vector<std::string>{"Game_Data"});
    // As mkdir would have made it, not mkdtemp's private folder.
    EXPECT_NE(fs::status(target).permissions() & fs::perms::others_read, fs::perms::none);
}

TEST_F(FolderInPlaceTest, AnExistingFolderIsReplacedWholeOnlyOnceTheNewOneIsComplete)
{
    const fs::path target = m_Root / "Game_Data";
    fs::create_directories(target);
    WriteOneFile(target.string(), "level0", "old");
    // The later write does not produce this name, so finding level0 alone afterwards shows a
    // replaced folder, not a merged one.
    WriteOneFile(target.string(), "stale", "old");
    std::string error;

    // A failing write leaves the old folder as it was, and nothing beside it.
    EXPECT_FALSE(WriteFolderInPlace(
        target.string(),
        [&](const std::string& folder, std::string& reason)
        {
            WriteOneFile(folder, "level0", "half");
            // The reason names the temporary folder while the expected error below names the
            // target, which covers the path substitution.
            reason = "Could not write 'sharedassets0.assets' in '" + folder + "'.";
            return false;
        },
        error));
    EXPECT_EQ(error, "Could not write 'sharedassets0.assets' in '" + target.string() + "'.");
    EXPECT_EQ(ReadText(target / "level0"), "old");
    EXPECT_EQ(NamesIn(m_Root), std::vector<std::string>{"Game_Data"});

    ASSERT_TRUE(WriteFolderInPlace(
        target.string(),
        [&](const std::string& folder, std::string&)
        {
            EXPECT_EQ(ReadText(target / "level0"), "old");
            return WriteOneFile(folder, "level0", "new");
        },
        error))
        << error;
    EXPECT_EQ(NamesIn(target), std::vector<std::string>{"level0"});
    EXPECT_EQ(ReadText(target / "level0"), "new");
    EXPECT_EQ(NamesIn(m_Root), std::vector<std::string>{"Game_Data"});
}

TEST_F(FolderInPlaceTest, ATargetOrParentThatIsAFileIsNamedAndNothingIsWritten)
{
    WriteOneFile(m_Root.string(), "file", "");
    struct Case
    {
        fs::path target;
        std::string error;
    } cases[] = {
        {m_Root / "file", "Could not write into '" + (m_Root / "file").string() + "': Not a directory."},
        {m_Root / "file/Game_Data",
         "Could not create the folder '" + (m_Root / "file").string() + "': Not a directory."},
    };
    for (const Case& c : cases)
    {
        // The writer sets this when it runs, so false shows that both cases are refused before
        // anything is written.
        bool called = false;
        std::string error;
        EXPECT_FALSE(WriteFolderInPlace(
            c.target.string(), [&](const std::string&, std::string&) { return called = true; }, error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(called) << c.target;
    }
    EXPECT_EQ(NamesIn(m_Root), std::vector<std::string>{"file"});
}
} // namespace
