// The player executable in batch mode on a data folder our builder writes with a bundle in
// "StreamingAssets" (a text asset and a texture) and the build's manifest bundle: the first
// scene's script loads the bundle and an asset out of it in the background, reads the manifest and
// quits.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/Scripting/TextAsset.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

void DescribeStreamingBundle(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(ASSET_BUNDLE_PLAYER_PROBE_ASSEMBLY_PATH, "AssetBundlePlayerProbe");
    // Kept by the writing process until it exits.
    TextAsset* readme = static_cast<TextAsset*>(
        Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    readme->SetName("readme");
    readme->SetScriptText("Props for the yard.");
    Texture2D* wood = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    wood->Reset();
    wood->SetName("wood");
    wood->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0);
    DataFolderAssetBundle props;
    props.name = "props.bundle";
    props.assets = {{"assets/props/readme.txt", readme}, {"assets/props/wood.png", wood}};
    DataFolderAssetBundle decor;
    decor.name = "decor.bundle";
    decor.dependencies = {"props.bundle"};
    description.streamingAssetBundles = {props, decor};
}

TEST(AssetBundlePlayer, TheFirstScenesScriptLoadsAStreamingBundleAndAnAssetInTheBackgroundAndReadsTheManifest)
{
    std::string pattern = TemporaryPath("nimbo-bundle-player-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string player = folder + "/Probe";
    const std::string data = folder + "/Probe_Data";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeStreamingBundle));
    for (const char* name : {"StreamingAssets/props.bundle", "StreamingAssets/decor.bundle", "StreamingAssets/StreamingAssets"})
        EXPECT_TRUE(fs::exists(data + "/" + name)) << name;

    const std::string log = folder + "/player.log";
    const int exitCode = RunPlayerExecutable(folder, player, {"-batchmode", "-logfile", log}, 60);
    const std::string text = "\n" + ReadWholeFile(log);
    EXPECT_EQ(exitCode, 0) << ReadWholeFile(folder + "/stdout.txt") << text;
    // In this order, each line whole.
    size_t at = 0;
    for (const char* line : {"bundle: props.bundle done True", "readme: 'Props for the yard.'",
                             "manifest: decor.bundle, props.bundle", "progress: 100% 100%"})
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
