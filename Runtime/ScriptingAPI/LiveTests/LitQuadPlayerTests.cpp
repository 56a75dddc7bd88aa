// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds a camera, a directional light and an empty mesh filter and renderer; the first
// root's script builds a quad from arrays into the filter, turns the light green and logs what it
// reads back.
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

void DescribeLitQuad(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(PLAYER_PROBE_ASSEMBLY_PATH, "LitQuadPlayerProbe");
    description.rootCount = 3;
    // The null device only: this run draws nothing.
    description.graphicsAPIs = {4};
    DataFolderCamera camera;
    camera.root = 1;
    description.cameras = {camera};
    DataFolderLight sun;
    sun.root = 2;
    sun.type = 1;
    description.lights = {sun};
    DataFolderDescription::MeshRenderer empty;
    empty.root = 0;
    empty.mesh = DataFolderDescription::kNoMesh;
    description.meshRenderers = {empty};
}

TEST(LitQuadPlayer, TheFirstScenesScriptBuildsAQuadAndTurnsTheLightGreen)
{
    char pattern[] = "/tmp/nimbo-litquad-player-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string player = folder + "/Probe";
    const std::string data = folder + "/Probe_Data";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeLitQuad));

    const std::string log = folder + "/player.log";
    const int exitCode = RunPlayerExecutable(folder, player, {"-batchmode", "-logfile", log}, 60);
    const std::string text = "\n" + ReadWholeFile(log);
    EXPECT_EQ(exitCode, 0) << ReadWholeFile(folder + "/stdout.txt") << text;
    size_t at = 0;
    for (const char* line :
         {"vertexCount: 4", "bounds: center (0.000, 0.000, 0.000) extents (1.000, 1.000, 0.000)",
          "light: 0.000 1.000 0.000 1.000 of 1 directional", "normal: (0.000, 0.000, -1.000) filter: 4"})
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
