// The player executable in batch mode on a data folder our builder writes: "level0" holds a
// script root, a camera tagged "MainCamera" whose camera is disabled, an enabled one with the
// same tag and an untagged camera; the script finds the enabled tagged camera as the main one,
// sets its field of view and counts the cameras in its first frame.
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

void DescribeThreeCameras(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(PLAYER_PROBE_ASSEMBLY_PATH, "CameraPlayerProbe");
    description.rootCount = 4;
    description.rootTags = {"", "MainCamera", "MainCamera", ""};
    DataFolderCamera disabled;
    disabled.root = 1;
    disabled.enabled = false;
    DataFolderCamera main;
    main.root = 2;
    DataFolderCamera other;
    other.root = 3;
    other.depth = 1.0f;
    description.cameras = {disabled, main, other};
}

TEST(CameraPlayer, TheScriptFindsTheEnabledMainCameraSetsItsFieldOfViewAndCountsTheCameras)
{
    char pattern[] = "/tmp/nimbo-camera-player-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string player = folder + "/Probe";
    const std::string data = folder + "/Probe_Data";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeThreeCameras));

    const std::string log = folder + "/player.log";
    const int exitCode = RunPlayerExecutable(folder, player, {"-batchmode", "-logfile", log}, 60);
    const std::string text = "\n" + ReadWholeFile(log);
    EXPECT_EQ(exitCode, 0) << ReadWholeFile(folder + "/stdout.txt") << text;
    size_t at = 0;
    for (const char* line : {"camera: main Root 2, fieldOfView 45", "camera: count 2"})
    {
        const size_t found = text.find("\n" + std::string(line) + "\n", at);
        EXPECT_NE(found, std::string::npos) << line << text;
        if (found != std::string::npos)
            at = found + 1;
    }
    std::error_code error;
    fs::remove_all(folder, error);
}
} // namespace
