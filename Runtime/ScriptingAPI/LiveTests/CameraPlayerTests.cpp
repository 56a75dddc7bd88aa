// One data folder our builder writes, on the player's two paths. "level0" holds a unit cube with a
// MeshRenderer in a white material and the script, a camera tagged "MainCamera" whose camera is
// disabled, an enabled one with the same tag 3 units in front of the cube and an untagged camera
// that draws nothing. In its first frame the script finds the enabled tagged camera as the main
// one, sets its field of view to 45, turns the renderer's own material red and counts the cameras.
// The batch-mode player executable on the null device logs what the script read back; the same
// folder started in this process as the player starts (the managed runtime from the folder,
// OpenGL core on Mesa's llvmpipe through EGL) draws the cube red in its first frame, as wide as
// 45 degrees make it.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The model-view-projection alone places the cube; the material's "_Color" fills it.
ShaderBuilder::BuiltShader BuildCameraPlayerColorShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader("Test/CameraPlayerColor", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    return built;
}

// Runs in the writer's child process, which keeps the cube mesh until it exits.
void DescribeCameraPlayerScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(CAMERA_PLAYER_PROBE_ASSEMBLY_PATH, "CameraPlayerProbe");
    description.rootCount = 4;
    description.rootTags = {"", "MainCamera", "MainCamera", ""};
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -10.0f),
                                 Vector3f(0.0f, 0.0f, -3.0f), Vector3f(0.0f, 0.0f, -10.0f)};
    // Drawn after the main camera, without clearing and with no layer: the frame is the main one's.
    description.describedComponents.insert(
        description.describedComponents.end(),
        {{1, R"({"class": "Camera", "m_Enabled": false})"},
         {2, R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]})"},
         {3, R"({"class": "Camera", "m_Depth": 1, "m_ClearFlags": 4, "m_CullingMask": {"m_Bits": 0}})"}});

    BuilderMeshOptions cube;
    cube.shape = BuilderMeshShape::kCube;
    description.assets = {MakeBuilderMesh("Cube", cube)};
    description.shaders.push_back(BuildCameraPlayerColorShader());
    description.materials.push_back(R"({"name": "White", "shader": "Test/CameraPlayerColor", "properties": {"_Color": [1, 1, 1, 1]}})");
    description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
    description.describedComponents.push_back({0, R"({"class": "MeshRenderer", "m_Materials": ["White"]})"});
}

TEST(CameraPlayer, TheScriptFindsTheEnabledMainCameraSetsItsFieldOfViewColoursTheCubeAndCountsTheCameras)
{
    std::string pattern = TemporaryPath("nimbo-camera-player-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string player = folder + "/Probe";
    const std::string data = folder + "/Probe_Data";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeCameraPlayerScene));

    const std::string log = folder + "/player.log";
    const int exitCode = RunPlayerExecutable(folder, player, {"-batchmode", "-logfile", log}, 60);
    const std::string text = "\n" + ReadWholeFile(log);
    EXPECT_EQ(exitCode, 0) << ReadWholeFile(folder + "/stdout.txt") << text;
    size_t at = 0;
    for (const char* line :
         {"camera: main Root 2, fieldOfView 45", "material: color 1.000 0.000 0.000 1.000", "camera: count 2"})
    {
        const size_t found = text.find("\n" + std::string(line) + "\n", at);
        EXPECT_NE(found, std::string::npos) << line << text;
        if (found != std::string::npos)
            at = found + 1;
    }
    std::error_code error;
    fs::remove_all(folder, error);
}

TEST(CameraPlayer, OnOpenGLTheFirstFrameDrawsTheCubeInTheScriptsRedAtTheScriptsFieldOfView)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-camera-player-gl-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeCameraPlayerScene));

    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartPlayer(data, {}, 2));
    Camera& main = *GetRenderManager().GetOnscreenCameras()[0];
    StepPlayerFrames(1);
    const std::vector<uint8_t> rgba = ReadBackBuffer(GetMainGfxDevice());
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(main.GetFieldOfView(), 45.0f);
    // The cube's front face, 2.5 units from the camera, spans x 8.3 to 23.7 at 45 degrees and
    // 10.5 to 21.5 at the stored 60: columns 9 and 22 are red only at the script's angle.
    const std::vector<int> red = {255, 0, 0}, black = {0, 0, 0};
    for (const int x : {kPlayerFrameSize / 2, 9, 22})
        EXPECT_EQ(PixelAt(rgba, x, kPlayerFrameSize / 2), red) << "column " << x;
    for (const int x : {1, 30})
        EXPECT_EQ(PixelAt(rgba, x, kPlayerFrameSize / 2), black) << "column " << x;
    EXPECT_NE(log.find("material: color 1.000 0.000 0.000 1.000"), std::string::npos) << log;
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());

    StopPlayer(root);
}
} // namespace
