// The player executable in batch mode on a data folder our builder writes with two scenes ("level1"
// with two named roots) and a resources file holding a text asset: the first scene's script reads
// the text by a path written in other case, loads the second scene beside the first, reads the
// scenes one frame later and quits through a delayed call.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/TextAsset.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

TextAsset* s_Notes = nullptr;

void DescribeTwoScenesAndAResource(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCENES_RESOURCES_PLAYER_PROBE_ASSEMBLY_PATH, "ScenesResourcesPlayerProbe");
    description.scenes = {"Assets/Scenes/Start.nimbo", "Assets/Scenes/Yard.nimbo"};
    description.furtherLevelRoots = {{"Gate", "Tower"}};
    s_Notes = static_cast<TextAsset*>(
        Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    s_Notes->SetName("readme");
    s_Notes->SetScriptText("Read me first.");
    description.resources = {{"notes/readme", s_Notes}};
}

TEST(ScenesResourcesPlayer, TheFirstScenesScriptReadsAResourceLoadsTheSecondSceneBesideItAndQuits)
{
    std::string pattern = TemporaryPath("nimbo-scenes-player-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string player = folder + "/Probe";
    const std::string data = folder + "/Probe_Data";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeTwoScenesAndAResource));
    for (const char* name : {"level0", "level1", "sharedassets1.assets", "resources.assets"})
        EXPECT_TRUE(fs::exists(data + "/" + name)) << name;

    const std::string log = folder + "/player.log";
    const int exitCode = RunPlayerExecutable(folder, player, {"-batchmode", "-logfile", log}, 60);
    const std::string text = "\n" + ReadWholeFile(log);
    EXPECT_EQ(exitCode, 0) << ReadWholeFile(folder + "/stdout.txt") << text;
    // In this order, each line whole.
    size_t at = 0;
    for (const char* line : {"resources: 'Read me first.'", "scenes: loading level1", "scenes: count 2",
                             "scenes: level1 loaded True, roots Gate, Tower", "quitting"})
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
