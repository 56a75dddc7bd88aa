// Linear fog on the player's path: a folder our builder writes whose "level0" holds render
// settings with linear fog from 0 to 10 in white, a camera at (0, 0, -5.5) looking down +Z (solid
// black clear) and a unit cube at the origin, so its front face is 5 units away. The cube's test
// shader of the shader builder mixes its colour with "nimbo_FogColor" by the linear factor
// clamp(depth x "nimbo_FogParams".z + "nimbo_FogParams".w, 0, 1) (1 while the parameters are
// zero: fog off). The engine starts on it as the
// player does (OpenGL core on Mesa's llvmpipe through EGL) and runs real frames through the player
// loop: the face centre holds the half-way mix, and turning the fog off from the loaded settings
// leaves the plain colour. The process ends itself after 60 seconds.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr float kFogAlbedo[3] = {0.8f, 0.4f, 0.2f};

// The clip-space w of a perspective camera is the view depth.
ShaderBuilder::BuiltShader BuildFoggedShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nout float depth;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;depth=gl_Position.w;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 nimbo_FogColor;\nuniform vec4 nimbo_FogParams;\n"
        "in float depth;\nout vec4 o;\n"
        "void main(){float f=nimbo_FogParams.z==0.0?1.0:clamp(depth*nimbo_FogParams.z+nimbo_FogParams.w,0.0,1.0);"
        "o=vec4(mix(nimbo_FogColor.rgb,_Color.rgb,f),1.0);}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(
        "Test/Fogged", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4}, 1u << 0);
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    SerializedPass& pass = built.parsedForm.m_SubShaders[0].m_Passes[0];
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    pass.m_State.culling = SerializedShaderFloatValue(2.0f);
    return built;
}

// Runs in a child process: the builder registers the classes the engine's start-up registers.
int WriteFogFolder(const std::string& data)
{
    PrepareFolderWriter();
    BuilderMeshOptions cubeOptions;
    cubeOptions.shape = BuilderMeshShape::kCube;
    Mesh* cube = MakeBuilderMesh("Cube", cubeOptions);
    DataFolderDescription description;
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -5.5f)};
    description.describedComponents = {
        {1, R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1],
               "field of view": 30})"}};
    description.assets = {cube};
    description.shaders.push_back(BuildFoggedShader());
    description.materials.push_back(Format(R"({"name": "Fogged", "shader": "Test/Fogged", "properties": {"_Color": [%.9g, %.9g, %.9g, %.9g]}})",
           double(kFogAlbedo[0]), double(kFogAlbedo[1]), double(kFogAlbedo[2]), double(1.0f)));
    description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
    description.describedComponents.push_back({0, R"({"class": "MeshRenderer", "m_Materials": ["Fogged"]})"});
    description.renderSettings =
        Format(R"({"m_Fog": true, "m_FogMode": %d, "m_LinearFogStart": 0, "m_LinearFogEnd": 10,
                   "m_FogColor": [1, 1, 1, 1], "m_AmbientMode": %d})",
               int(kFogLinear), int(kAmbientFlat));
    const int written = WriteFolderForPlayer(data, description);
    DestroyObjectChecked(cube, true);
    return written;
}

} // namespace

TEST(RenderSettingsFogLive, TheBuilderWrittenLinearFogMixesTheCubeHalfWayAtFiveUnits)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-fog-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(RunInChildProcess([&] { return WriteFogFolder(data); }));
    ASSERT_TRUE(StartPlayer(data));

    // The manager of slot 25 is the settings "level0" stored, not a default one.
    RenderSettings* settings = GetRenderSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(GetManagerFromContext(kManagerRenderSettings), settings);
    EXPECT_TRUE(settings->GetUseFog());
    EXPECT_EQ(settings->GetFogMode(), kFogLinear);
    EXPECT_EQ(settings->GetLinearFogEnd(), 10.0f);

    GfxDevice& device = GetMainGfxDevice();
    StepPlayerFrames(2);
    const int centre = kPlayerFrameSize / 2;
    const std::vector<int> fogged = ReadPixel(device, centre, centre);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(fogged[size_t(c)], 255.0f * (0.5f * kFogAlbedo[c] + 0.5f), 3.0f) << "channel " << c;

    settings->SetUseFog(false);
    PlayerLoop();
    const std::vector<int> clear = ReadPixel(device, centre, centre);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(clear[size_t(c)], 255.0f * kFogAlbedo[c], 3.0f) << "fog off, channel " << c;
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("Soft.psd"), std::string::npos) << "a folder without the soft cookie logs nothing";
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    StopPlayer(root);
}
