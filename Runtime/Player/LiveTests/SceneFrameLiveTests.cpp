// A loaded scene is visible: a folder our builder writes with a camera at (0, 0, -5) looking
// down +Z (solid black clear) and a unit cube MeshRenderer at the origin, drawn with an unlit
// colour shader of the shader builder in a red material. The engine starts on it as the player
// does (OpenGL core on Mesa's llvmpipe through EGL), loads the first scene and runs real frames
// through the player loop: culling, the render-loop entry and the forward loop's render jobs.
// After the second frame the back buffer is red inside the cube's projected square and black
// outside it. The process ends itself after 60 seconds.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
constexpr float kCubeFieldOfView = 30.0f;

// The model-view-projection alone places the cube; the material's colour fills it.
ShaderBuilder::BuiltShader BuildUnlitColorShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader("Test/UnlitColor", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    return built;
}

// Runs in a child process: the builder registers the classes the engine's start-up registers.
int WriteCubeFolder(const std::string& data)
{
    PrepareFolderWriter();
    BuilderMeshOptions cubeOptions;
    cubeOptions.shape = BuilderMeshShape::kCube;
    Mesh* cube = MakeBuilderMesh("Cube", cubeOptions);
    DataFolderDescription description;
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -5.0f)};
    description.describedComponents = {
        {1, Format(R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1],
                      "field of view": %.9g})",
                   double(kCubeFieldOfView))}};
    description.assets = {cube};
    description.shaders.push_back(BuildUnlitColorShader());
    description.materials.push_back(R"({"name": "Red", "shader": "Test/UnlitColor", "properties": {"_Color": [1, 0, 0, 1]}})");
    description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
    description.describedComponents.push_back({0, R"({"class": "MeshRenderer", "m_Materials": ["Red"]})"});
    const int written = WriteFolderForPlayer(data, description);
    DestroyObjectChecked(cube, true);
    return written;
}

struct CubeSquare
{
    float x0, y0, x1, y1;
};

// The screen rectangle of the cube's eight corners through the camera's matrices.
CubeSquare ProjectUnitCube(Camera& camera)
{
    CubeSquare square{1e9f, 1e9f, -1e9f, -1e9f};
    for (int corner = 0; corner < 8; ++corner)
    {
        const float x = corner & 1 ? 0.5f : -0.5f, y = corner & 2 ? 0.5f : -0.5f, z = corner & 4 ? 0.5f : -0.5f;
        const Vector2f pixel = ScreenPosition(camera, Vector3f(x, y, z));
        square.x0 = std::min(square.x0, pixel.x);
        square.x1 = std::max(square.x1, pixel.x);
        square.y0 = std::min(square.y0, pixel.y);
        square.y1 = std::max(square.y1, pixel.y);
    }
    return square;
}
} // namespace

TEST(SceneFrameLive, TwoPlayerFramesDrawTheBuilderWrittenCubeRedInsideItsProjectedSquare)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-sceneframe-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    ASSERT_TRUE(RunInChildProcess([&] { return WriteCubeFolder(data); }));

    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartPlayer(data));
    Camera& camera = *GetRenderManager().GetOnscreenCameras()[0];

    StepPlayerFrames(2);
    const std::vector<uint8_t> rgba = ReadBackBuffer(GetMainGfxDevice());
    const std::string log = testing::internal::GetCapturedStdout();

    // The cube is centred on the view axis, so its square is centred on the screen whichever way
    // rows are numbered.
    const CubeSquare square = ProjectUnitCube(camera);
    EXPECT_GT(square.x1 - square.x0, 8.0f);
    const auto at = [&](float x, float y) { return PixelAt(rgba, int(std::floor(x)), int(std::floor(y))); };
    const std::vector<int> red = {255, 0, 0}, black = {0, 0, 0};
    for (const auto& [x, y] : {std::pair{square.x0 + 2, square.y0 + 2}, std::pair{square.x1 - 2, square.y0 + 2},
                               std::pair{square.x0 + 2, square.y1 - 2}, std::pair{square.x1 - 2, square.y1 - 2}})
        EXPECT_EQ(at(x, y), red) << "inside at " << x << ", " << y;
    const float cx = (square.x0 + square.x1) / 2, cy = (square.y0 + square.y1) / 2;
    for (const auto& [x, y] : {std::pair{square.x0 - 2, cy}, std::pair{square.x1 + 2, cy}, std::pair{cx, square.y0 - 2},
                               std::pair{cx, square.y1 + 2}, std::pair{square.x0 - 2, square.y0 - 2},
                               std::pair{square.x1 + 2, square.y1 + 2}})
        EXPECT_EQ(at(x, y), black) << "outside at " << x << ", " << y;
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());

    StopPlayer(root);
}
