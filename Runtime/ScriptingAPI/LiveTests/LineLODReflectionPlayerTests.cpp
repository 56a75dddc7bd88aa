// One data folder our builder writes, on the player's two paths. "level0" holds the script on its
// first root, a camera at the origin looking down +z, a green line of 3 positions across the view
// 5 units ahead, a LOD group of two quads' mesh renderers (behind the camera, so that they draw
// nothing in view) and a reflection probe. In its first frame the script doubles the line's width
// multiplier, reads its positions and the group's levels, sets the probe's importance to 2, logs
// what it read back and quits. The batch-mode player executable on the null device logs the
// answers; the same folder started in this process as the player starts (OpenGL core on Mesa's
// llvmpipe through EGL) draws the line in its colour.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// World-space line vertices through the view and projection, in their own colours.
ShaderBuilder::BuiltShader BuildLinePlayerVertexColourShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\n"
        "out vec4 c;\nvoid main(){gl_Position=glstate_matrix_mvp*in_POSITION0;c=in_COLOR0;}\n#endif\n"
        "#ifdef FRAGMENT\nin vec4 c;\nout vec4 o;\nvoid main(){o=c;}\n#endif\n";
    return ShaderBuilder::BuildGLShader("Test/LinePlayerVertexColour", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4},
                                        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
}

// Runs in the writer's child process, which keeps the quad mesh until it exits.
void DescribeLineLODReflectionScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(LINE_LOD_REFLECTION_PLAYER_PROBE_ASSEMBLY_PATH,
                                            "LineLODReflectionPlayerProbe");
    // Root 0 the script, 1 the camera, 2 the line, 3 the group, 4 and 5 its renderers, 6 the probe.
    description.rootCount = 7;
    description.rootPositions = {Vector3f(0, 0, 0),   Vector3f(0, 0, 0),   Vector3f(0, 0, 0), Vector3f(0, 0, -20),
                                 Vector3f(0, 0, -20), Vector3f(0, 0, -20), Vector3f(0, 0, 0)};

    description.assets = {MakeBuilderMesh("Quad")};
    description.shaders.push_back(BuildLinePlayerVertexColourShader());
    description.materials.push_back(R"({"name": "Line", "shader": "Test/LinePlayerVertexColour"})");

    description.describedComponents.insert(
        description.describedComponents.end(),
        {{1, R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]})"},
         // Its width doubled by the script to 1 unit: about 5 pixels of the 32 at 60 degrees and 5
         // units; the colour keys are opaque green (bytes 0, 255, 0, 255 as one word).
         {2, R"({"class": "LineRenderer", "m_Positions": [[-1, 0, 5], [0, 0, 5], [1, 0, 5]],
                "m_Parameters": {"widthCurve": {"m_Curve": [{"time": 0, "value": 0.5}]},
                                 "colorGradient": {"key0": {"rgba": 4278255360}, "key1": {"rgba": 4278255360}}},
                "m_Materials": ["Line"]})"},
         {6, R"({"class": "ReflectionProbe"})"},
         {4, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"},
         {4, R"({"class": "MeshRenderer", "m_Materials": ["Line"]})"},
         {5, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"},
         {5, R"({"class": "MeshRenderer", "m_Materials": ["Line"]})"},
         {3,
          R"({"class": "LODGroup", "m_LODs": [{"screenRelativeHeight": 0.5, "renderers": [{"renderer": "Root 4"}]},
                                             {"screenRelativeHeight": 0.1, "renderers": [{"renderer": "Root 5"}]}]})",
          -1, true}});
}

TEST(LineLODReflectionPlayer, TheScriptWidensTheLineReadsItsPositionsAndTheLODsAndRaisesTheProbesImportance)
{
    std::string pattern = TemporaryPath("nimbo-line-lod-player-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string player = folder + "/Probe";
    const std::string data = folder + "/Probe_Data";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeLineLODReflectionScene));

    const std::string log = folder + "/player.log";
    const int exitCode = RunPlayerExecutable(folder, player, {"-batchmode", "-logfile", log}, 60);
    const std::string text = "\n" + ReadWholeFile(log);
    EXPECT_EQ(exitCode, 0) << ReadWholeFile(folder + "/stdout.txt") << text;
    size_t at = 0;
    for (const char* line : {"line: widthMultiplier 200 startWidth 100", "line: positions 3 -100,0,500 0,0,500 100,0,500",
                             "lods: 2 50 Root 4 10 Root 5", "probe: importance 2"})
    {
        const size_t found = text.find("\n" + std::string(line) + "\n", at);
        EXPECT_NE(found, std::string::npos) << line << text;
        if (found != std::string::npos)
            at = found + 1;
    }
    std::error_code error;
    fs::remove_all(folder, error);
}
TEST(LineLODReflectionPlayer, OnOpenGLTheFirstFrameDrawsTheLineInItsColourAtTheScriptsWidth)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-line-lod-player-gl-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeLineLODReflectionScene));

    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartPlayer(data));
    StepPlayerFrames(1);
    const std::vector<uint8_t> rgba = ReadBackBuffer(GetMainGfxDevice());
    const std::string log = testing::internal::GetCapturedStdout();

    // The line spans columns 10.5 to 21.5 on the middle rows; 1 unit wide it covers rows 13 to
    // 18, where the stored 0.5 would cover 15 and 16 alone.
    const std::vector<int> green = {0, 255, 0}, black = {0, 0, 0};
    const int middle = kPlayerFrameSize / 2;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{middle, middle}, {12, middle}, {20, middle}, {middle, 14},
                                                               {middle, 17}})
        EXPECT_EQ(PixelAt(rgba, x, y), green) << "pixel " << x << "," << y;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, middle}, {29, middle}, {middle, 4}, {middle, 27}})
        EXPECT_EQ(PixelAt(rgba, x, y), black) << "pixel " << x << "," << y;
    EXPECT_NE(log.find("probe: importance 2"), std::string::npos) << log;
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());

    StopPlayer(root);
}
} // namespace
