// The lit cube on the player's path: a folder our builder writes with a camera at (0, 0, -5)
// looking down +Z (solid black clear), a white directional light of intensity 1 turned 60 degrees
// about Y (so its direction makes 60 degrees with the cube's front face normal) and a unit cube
// MeshRenderer drawn with a lit test shader of the shader builder: its "FORWARDBASE" pass writes
// albedo x "_LightColor0" x max(0, dot(n, "_WorldSpaceLightPos0".xyz)). The engine starts on it as
// the player does (OpenGL core on Mesa's llvmpipe through EGL) and runs real frames through the
// player loop. After frame 2 the face centre holds 255 x albedo x cos 60 and the background is
// black; turning the light to face the cube doubles the value, and a light behind the face leaves
// it black. The process ends itself after 60 seconds.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/Light.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr float kLitFieldOfView = 30.0f;
constexpr float kLitAlbedo[3] = {0.8f, 0.4f, 0.2f};

// The object's normal is the world normal: the cube sits unrotated at the origin.
ShaderBuilder::BuiltShader BuildLitShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
        "out vec3 n;\nvoid main(){gl_Position=glstate_matrix_mvp*in_POSITION0;n=in_NORMAL0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
        "in vec3 n;\nout vec4 o;\n"
        "void main(){o=vec4(_Color.rgb*_LightColor0.rgb*max(0.0,dot(normalize(n),_WorldSpaceLightPos0.xyz)),1.0);}\n"
        "#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(
        "Test/LitForwardBase", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4}, (1u << 0) | (1u << 1));
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    SerializedPass& pass = built.parsedForm.m_SubShaders[0].m_Passes[0];
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    pass.m_State.culling = SerializedShaderFloatValue(2.0f);
    ShaderBuilder::AddTag(pass.m_State.m_Tags, "LightMode", "ForwardBase");
    return built;
}

// The base pass as above, and a "FORWARDADD" pass adding one light's colour x N.L x the
// attenuation it samples from "_LightTexture0" (the engine's attenuation texture for a point light
// without a cookie) at the squared length t of the light-space position.
ShaderBuilder::BuiltShader BuildLitShaderWithAddPass()
{
    ShaderBuilder::BuiltShader built = BuildLitShader();
    const core::string add =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
        "out vec3 n;\nout vec3 p;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;n=in_NORMAL0;p=in_POSITION0.xyz;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
        "uniform mat4 nimbo_WorldToLight;\nuniform sampler2D _LightTexture0;\nin vec3 n;\nin vec3 p;\nout vec4 o;\n"
        "void main(){vec3 l=(nimbo_WorldToLight*vec4(p,1.0)).xyz;float t=dot(l,l);"
        "float a=texture(_LightTexture0,vec2(t,t)).a;"
        "vec3 d=normalize(_WorldSpaceLightPos0.xyz-p);"
        "o=vec4(_Color.rgb*_LightColor0.rgb*max(0.0,dot(normalize(n),d))*a,1.0);}\n#endif\n";
    const core::string base =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
        "out vec3 n;\nvoid main(){gl_Position=glstate_matrix_mvp*in_POSITION0;n=in_NORMAL0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
        "in vec3 n;\nout vec4 o;\n"
        "void main(){o=vec4(_Color.rgb*_LightColor0.rgb*max(0.0,dot(normalize(n),_WorldSpaceLightPos0.xyz)),1.0);}\n"
        "#endif\n";
    std::vector<std::vector<uint8_t>> entries = ShaderBuilder::MakeGLPassEntries(base, {}, (1u << 0) | (1u << 1));
    for (std::vector<uint8_t>& entry : ShaderBuilder::MakeGLPassEntries(add, {}, (1u << 0) | (1u << 1)))
        entries.push_back(std::move(entry));
    const std::vector<uint8_t> blob = ShaderBuilder::BuildProgramBlob(entries);
    built.container = ShaderBuilder::CompressProgramBlobs({{ShaderBuilder::kOpenGLCorePlatform, blob}, {4, blob}});
    SerializedPass pass = ShaderBuilder::MakeGLPass("", 2, 3);
    pass.m_State = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
    pass.m_State.m_Tags = SerializedTagMap();
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(1.0f);
    pass.m_State.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(1.0f);
    ShaderBuilder::AddTag(pass.m_State.m_Tags, "LightMode", "ForwardAdd");
    built.parsedForm.m_SubShaders[0].m_Passes.push_back(std::move(pass));
    return built;
}

// Runs in a child process: the builder registers the classes the engine's start-up registers.
// The point scene has a white Auto point light (range 10) one unit in front of the cube's face.
int WriteLitFolder(const std::string& data, bool pointScene)
{
    PrepareFolderWriter();
    BuilderMeshOptions cubeOptions;
    cubeOptions.shape = BuilderMeshShape::kCube;
    Mesh* cube = MakeBuilderMesh("Cube", cubeOptions);
    DataFolderDescription description;
    description.rootCount = 3;
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -5.0f), Vector3f(0.0f, 3.0f, -3.0f)};
    description.rootRotations = {Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 1), RotationAboutY(60.0f)};
    if (pointScene)
    {
        description.rootPositions[2] = Vector3f(0.0f, 0.0f, -1.5f);
        description.rootRotations[2] = Quaternionf(0, 0, 0, 1);
    }
    description.describedComponents = {
        {1, Format(R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1],
                      "field of view": %.9g})",
                   double(kLitFieldOfView))},
        {2,
         Format(
             R"({"class": "Light", "m_Type": %d, "m_Range": 10, "m_Color": [1, 1, 1, 1], "m_Intensity": 1})",
             pointScene ? 2 : 1)}};
    description.assets = {cube};
    description.shaders.push_back(pointScene ? BuildLitShaderWithAddPass() : BuildLitShader());
    description.materials.push_back(Format(
        R"({"name": "Albedo", "shader": "Test/LitForwardBase", "properties": {"_Color": [%.9g, %.9g, %.9g, %.9g]}})",
        double(kLitAlbedo[0]), double(kLitAlbedo[1]), double(kLitAlbedo[2]), double(1.0f)));
    description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
    description.describedComponents.push_back({0, R"({"class": "MeshRenderer", "m_Materials": ["Albedo"]})"});
    const int written = WriteFolderForPlayer(data, description);
    DestroyObjectChecked(cube, true);
    return written;
}

void ExpectNear(const std::vector<int>& pixel, float scale, const char* what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel[size_t(c)], 255.0f * kLitAlbedo[c] * scale, 3.0f) << what << ", channel " << c;
}

// Writes the folder in a child process and starts the engine on it as the player does; the
// scene's one light comes back.
Light* StartLitPlayerOn(const std::string& data, bool pointScene)
{
    if (!RunInChildProcess([&] { return WriteLitFolder(data, pointScene); }) || !StartPlayer(data))
        return nullptr;
    return FindTheSceneLight();
}
} // namespace

TEST(ForwardLightsLive, ADirectionalLightLightsTheBuilderWrittenCubeWithTheCosineOfItsAngle)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-forwardlights-XXXXXX"));
    ASSERT_FALSE(root.empty());
    testing::internal::CaptureStdout();
    Light* light = StartLitPlayerOn(root + "/Game_Data", false);
    ASSERT_NE(light, nullptr);
    GfxDevice& device = GetMainGfxDevice();
    Transform& lightTransform = *static_cast<Transform*>(light->GetGameObject().FindTransform());

    StepPlayerFrames(2);
    const int centre = kPlayerFrameSize / 2;
    ExpectNear(ReadPixel(device, centre, centre), 0.5f, "60 degrees");
    EXPECT_EQ(ReadPixel(device, 1, 1), (std::vector<int>{0, 0, 0})) << "background";

    lightTransform.SetRotation(Quaternionf(0, 0, 0, 1));
    PlayerLoop();
    ExpectNear(ReadPixel(device, centre, centre), 1.0f, "0 degrees");

    lightTransform.SetRotation(RotationAboutY(180.0f));
    PlayerLoop();
    EXPECT_EQ(ReadPixel(device, centre, centre), (std::vector<int>{0, 0, 0})) << "a light behind the face";
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    StopPlayer(root);
}

TEST(ForwardLightsLive, APointLightIsAnAdditivePassUntilThePixelLightBudgetMakesItAVertexLight)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-forwardlights-XXXXXX"));
    ASSERT_FALSE(root.empty());
    testing::internal::CaptureStdout();
    Light* light = StartLitPlayerOn(root + "/Game_Data", true);
    ASSERT_NE(light, nullptr);
    GfxDevice& device = GetMainGfxDevice();
    Transform& lightTransform = *static_cast<Transform*>(light->GetGameObject().FindTransform());
    const int centre = kPlayerFrameSize / 2;
    ASSERT_NE(GetQualitySettings(), nullptr);
    GetQualitySettings()->SetPixelLightCount(4);

    StepPlayerFrames(2);
    const std::vector<int> near = ReadPixel(device, centre, centre);
    // One unit away at range 10: N.L = 1 and the attenuation at 0.01 is 0.8.
    ExpectNear(near, 0.8f, "under the light");

    lightTransform.SetPosition(Vector3f(8.0f, 0.0f, -1.5f));
    PlayerLoop();
    const std::vector<int> far = ReadPixel(device, centre, centre);
    EXPECT_LT(far[0] + far[1] + far[2], near[0] + near[1] + near[2]) << "8 units away";

    lightTransform.SetPosition(Vector3f(0.0f, 0.0f, -1.5f));
    ASSERT_NE(GetQualitySettings(), nullptr);
    GetQualitySettings()->SetPixelLightCount(0);
    PlayerLoop();
    EXPECT_NE(ReadPixel(device, centre, centre), near) << "a vertex light, which the base pass does not use";

    light->SetRenderMode(kLightRenderModeImportant);
    PlayerLoop();
    const std::vector<int> important = ReadPixel(device, centre, centre);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(important[size_t(c)], near[size_t(c)], 2) << "an Important light ignores the budget, channel " << c;
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    StopPlayer(root);
}

// The engine quit and started again in one process (the run-time stays up between the two, as
// it does for the player's whole life) comes up as the first start did: the quit leaves the
// built-in table unregistered as the first start found it, and the lit frame is the same.
TEST(ForwardLightsLive, ASecondStartInTheProcessRendersTheLitCubeAsTheFirstDid)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-forwardlights-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    ASSERT_TRUE(RunInChildProcess([&] { return WriteLitFolder(data, false); }));
    std::vector<std::vector<uint8_t>> frames;
    for (int start = 0; start < 2; ++start)
    {
        const BuiltinResourceManager* builtins = GetBuiltinResourceManager();
        EXPECT_TRUE(builtins == nullptr || !builtins->IsRegistered()) << "before start " << start;
        testing::internal::CaptureStdout();
        const bool started = StartPlayer(data);
        if (started)
        {
            StepPlayerFrames(2);
            frames.push_back(ReadBackBuffer(GetMainGfxDevice()));
        }
        StopPlayer();
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(started) << "start " << start << "\n" << log;
    }
    const int centre = kPlayerFrameSize / 2;
    ExpectNear(PixelAt(frames[0], centre, centre), 0.5f, "the first start");
    EXPECT_TRUE(frames[1] == frames[0]) << "the second start's frame differs from the first's";
    std::filesystem::remove_all(root);
}
