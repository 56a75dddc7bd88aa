// The player executable in batch mode on a data folder our builder writes (its InputManager with
// the default axes, two of them named "Horizontal"): the scene's script reads the axis, the any-key
// flag and the screen's size in its first Update and quits.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

void DescribeInputProbe(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(INPUT_PLAYER_PROBE_ASSEMBLY_PATH, "InputPlayerProbe");
}

TEST(InputPlayer, TheScenesScriptReadsTheAxisTheKeysAndTheBatchModeScreen)
{
    std::string pattern = TemporaryPath("nimbo-input-player-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string player = folder + "/Probe";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(folder + "/Probe_Data", &DescribeInputProbe));

    const std::string log = folder + "/player.log";
    const int exitCode = RunPlayerExecutable(folder, player, {"-batchmode", "-logfile", log}, 60);
    const std::string text = "\n" + ReadWholeFile(log);
    EXPECT_EQ(exitCode, 0) << ReadWholeFile(folder + "/stdout.txt") << text;
    // The batch-mode screen has the folder's default resolution (the builder's 1024 by 768).
    EXPECT_NE(text.find("\ninput: axis 0, any False, screen 1024x768\n"), std::string::npos) << text;
    std::error_code error;
    fs::remove_all(folder, error);
}
} // namespace
