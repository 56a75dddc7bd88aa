// The player executable in batch mode on a data folder our builder writes with three quality
// levels and fog in the scene's render settings: the scene's script switches to level 2 and logs
// it with the fog density; a second run of the same folder starts on level 2, read from the
// preference the first run stored under the test's folder.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

void DescribeTheQualityProbe(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(QUALITY_PLAYER_PROBE_ASSEMBLY_PATH, "QualityPlayerProbe");
    description.qualityLevelCount = 3;
    description.renderSettings = R"({"m_Fog": true, "m_FogDensity": 0.25})";
}

TEST(QualityPlayer, TheScriptsLevelIsStoredAndTheNextRunStartsOnIt)
{
    std::string pattern = TemporaryPath("nimbo-quality-player-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string player = folder + "/Probe";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(folder + "/Probe_Data", &DescribeTheQualityProbe));
    // The preference store of both runs lives under the test's folder.
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("HOME", folder.c_str(), 1);

    const std::string log = folder + "/player.log";
    for (const char* expected : {"\nquality: started 0 of 3, now 2, fog 250\n", "\nquality: started 2 of 3, now 2, fog 250\n"})
    {
        const int exitCode = RunPlayerExecutable(folder, player, {"-batchmode", "-logfile", log}, 60);
        const std::string text = "\n" + ReadWholeFile(log);
        EXPECT_EQ(exitCode, 0) << ReadWholeFile(folder + "/stdout.txt") << text;
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
    std::error_code error;
    fs::remove_all(folder, error);
}
} // namespace
