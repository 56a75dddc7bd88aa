// A projector on the player's path: a folder our builder writes with an orthographic camera at
// (0, 0, -5) looking down +Z (solid black clear), a red unlit quad MeshRenderer at the origin that
// fills the picture, and an orthographic Projector at (0.1, 0, -2) whose material adds green. The
// engine starts on it as the player does (OpenGL core on Mesa's llvmpipe through EGL), loads the
// first scene and runs real frames through the player loop: the projector's node redraws the quad
// with its pass. After the second frame the back buffer is yellow inside the projector's frustum
// footprint on the quad (its corners computed on the CPU) and red outside it. The process ends
// itself after 60 seconds.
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
#include "Runtime/Core/Utilities/Word.h"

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
// The model-view-projection places the geometry; the material's colour fills it, or, projected,
// is added where the projector's matrix maps the vertex inside its frustum.
ShaderBuilder::BuiltShader BuildProjectorColorShader(const char* name, bool projected)
{
    const core::string glsl =
        core::string("#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 nimbo_Projector;\n"
                     "in vec4 in_POSITION0;\nout vec4 uv;\n"
                     "void main(){uv=nimbo_Projector*in_POSITION0;gl_Position=glstate_matrix_mvp*in_POSITION0;}\n"
                     "#endif\n#ifdef FRAGMENT\nuniform vec4 _Color;\nin vec4 uv;\nout vec4 o;\nvoid main(){") +
        (projected ? "vec2 t=uv.xy/uv.w;if(uv.w<=0.0||t.x<0.0||t.x>1.0||t.y<0.0||t.y>1.0)discard;" : "") +
        "o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader(name, glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    SerializedShaderState& state = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
    state.culling = SerializedShaderFloatValue(0.0f);
    if (projected)
    {
        state.zWrite = SerializedShaderFloatValue(0.0f);
        state.rtBlend[0].srcBlend = state.rtBlend[0].srcBlendAlpha = SerializedShaderFloatValue(1.0f);
        state.rtBlend[0].destBlend = state.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(1.0f);
    }
    return built;
}

constexpr float kCameraSize = 0.4f;
const Vector3f kProjectorPosition(0.1f, 0.0f, -2.0f);
constexpr float kProjectorSize = 0.15f;

// Runs in a child process: the builder registers the classes the engine's start-up registers.
int WriteProjectorFolder(const std::string& data)
{
    PrepareFolderWriter();
    Mesh* quad = MakeBuilderMesh("Plane", BuilderMeshOptions());
    DataFolderDescription description;
    description.rootCount = 3;
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -5.0f), kProjectorPosition};
    description.assets = {quad};
    description.shaders.push_back(BuildProjectorColorShader("Test/UnlitColor", false));
    description.shaders.push_back(BuildProjectorColorShader("Test/ProjectedTint", true));
    description.materials.push_back(R"({"name": "Red", "shader": "Test/UnlitColor", "properties": {"_Color": [1, 0, 0, 1]}})");
    description.materials.push_back(R"({"name": "Tint", "shader": "Test/ProjectedTint", "properties": {"_Color": [0, 1, 0, 0]}})");
    description.describedComponents = {
        {1, Format(R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1],
                      "orthographic": true, "orthographic size": %.9g})", double(kCameraSize))},
        {2, Format(R"({"class": "Projector", "m_Orthographic": true, "m_OrthographicSize": %.9g, "m_Material": "Tint"})",
                   kProjectorSize)}};
    description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Plane"})"});
    description.describedComponents.push_back({0, R"({"class": "MeshRenderer", "m_Materials": ["Red"]})"});
    const int written = WriteFolderForPlayer(data, description);
    DestroyObjectChecked(quad, true);
    return written;
}

struct FootprintSquare
{
    float x0, y0, x1, y1;
};

// The screen rectangle of the projector's footprint on the quad (world z = 0) through the
// camera's matrices.
FootprintSquare ProjectFootprint(Camera& camera)
{
    FootprintSquare square{1e9f, 1e9f, -1e9f, -1e9f};
    for (int corner = 0; corner < 4; ++corner)
    {
        const float x = kProjectorPosition.x + (corner & 1 ? kProjectorSize : -kProjectorSize);
        const float y = kProjectorPosition.y + (corner & 2 ? kProjectorSize : -kProjectorSize);
        const Vector2f pixel = ScreenPosition(camera, Vector3f(x, y, 0.0f));
        square.x0 = std::min(square.x0, pixel.x);
        square.x1 = std::max(square.x1, pixel.x);
        square.y0 = std::min(square.y0, pixel.y);
        square.y1 = std::max(square.y1, pixel.y);
    }
    return square;
}
} // namespace

TEST(ProjectorFrameLive, TwoPlayerFramesTintTheBuilderWrittenPlaneInsideTheProjectorsFootprintOnly)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-projectorframe-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    ASSERT_TRUE(RunInChildProcess([&] { return WriteProjectorFolder(data); }));

    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartPlayer(data));
    Camera& camera = *GetRenderManager().GetOnscreenCameras()[0];

    StepPlayerFrames(2);
    const std::vector<uint8_t> rgba = ReadBackBuffer(GetMainGfxDevice());
    const std::string log = testing::internal::GetCapturedStdout();

    // The footprint is off the view axis: rows are numbered from the bottom as the readback gives
    // them, so only x tells left from right.
    const FootprintSquare square = ProjectFootprint(camera);
    EXPECT_GT(square.x1 - square.x0, 8.0f);
    EXPECT_GT(square.x0, kPlayerFrameSize / 2 - 4.0f);
    const auto at = [&](float x, float y) { return PixelAt(rgba, int(std::floor(x)), int(std::floor(y))); };
    const std::vector<int> tinted = {255, 255, 0}, plain = {255, 0, 0};
    for (const auto& [x, y] : {std::pair{square.x0 + 2, square.y0 + 2}, std::pair{square.x1 - 2, square.y0 + 2},
                               std::pair{square.x0 + 2, square.y1 - 2}, std::pair{square.x1 - 2, square.y1 - 2}})
        EXPECT_EQ(at(x, y), tinted) << "inside at " << x << ", " << y;
    const float cx = (square.x0 + square.x1) / 2, cy = (square.y0 + square.y1) / 2;
    for (const auto& [x, y] : {std::pair{square.x0 - 2, cy}, std::pair{square.x1 + 2, cy}, std::pair{cx, square.y0 - 2},
                               std::pair{cx, square.y1 + 2}, std::pair{square.x0 - 2, square.y0 - 2},
                               std::pair{square.x1 + 2, square.y1 + 2}, std::pair{2.0f, 2.0f}})
        EXPECT_EQ(at(x, y), plain) << "outside at " << x << ", " << y;
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());

    StopPlayer(root);
}
