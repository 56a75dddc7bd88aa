// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds a camera, a directional light and an empty mesh filter and renderer; the first
// root's script builds a quad from arrays into the filter, turns the light green and logs what it
// reads back. The same scene, with a lit material on the renderer, then starts in this process as
// the player starts (the managed runtime from the folder, OpenGL core on Mesa's llvmpipe through
// EGL) and its frames through the player loop light the quad's centre green.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Rendering/Light.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

void DescribeLitQuad(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(LIT_QUAD_PLAYER_PROBE_ASSEMBLY_PATH, "LitQuadPlayerProbe");
    description.rootCount = 3;
    // The null device only: this run draws nothing.
    description.graphicsAPIs = {4};
    description.describedComponents.insert(
        description.describedComponents.end(),
        {{1, R"({"class": "Camera"})"},
         {2, R"({"class": "Light", "m_Type": 1})"},
         // Empty: the script fills the filter.
         {0, R"({"class": "MeshFilter"})"},
         {0, R"({"class": "MeshRenderer"})"}});
}

// Albedo x "_LightColor0" x max(0, N.L) in a "FORWARDBASE" pass drawn from both sides.
ShaderBuilder::BuiltShader BuildLitQuadShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
        "out vec3 n;\nvoid main(){gl_Position=glstate_matrix_mvp*in_POSITION0;n=in_NORMAL0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
        "in vec3 n;\nout vec4 o;\n"
        "void main(){o=vec4(_Color.rgb*_LightColor0.rgb*max(0.0,dot(normalize(n),_WorldSpaceLightPos0.xyz)),1.0);}\n"
        "#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(
        "Test/LitQuad", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4}, (1u << 0) | (1u << 1));
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    SerializedPass& pass = built.parsedForm.m_SubShaders[0].m_Passes[0];
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    ShaderBuilder::AddTag(pass.m_State.m_Tags, "LightMode", "ForwardBase");
    return built;
}

// The scene above on OpenGL core: the quad at the origin facing a camera 5 units back down +Z
// (solid black clear), a white albedo, and the light shining down +Z onto the quad's face.
void DescribeLitQuadOnOpenGL(DataFolderDescription& description)
{
    DescribeLitQuad(description);
    description.graphicsAPIs = {17, 4};
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -5.0f), Vector3f(0.0f, 3.0f, -3.0f)};
    description.rootRotations = {Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 1)};
    description.describedComponents[1].text =
        R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], "field of view": 30})";
    description.describedComponents[2].text =
        R"({"class": "Light", "m_Type": 1, "m_Color": [1, 1, 1, 1], "m_Intensity": 1})";
    description.shaders.push_back(BuildLitQuadShader());
    description.materials.push_back(R"({"name": "White", "shader": "Test/LitQuad", "properties": {"_Color": [1, 1, 1, 1]}})");
    description.describedComponents[4].text = R"({"class": "MeshRenderer", "m_Materials": ["White"]})";
}

TEST(LitQuadPlayer, TheFirstScenesScriptBuildsAQuadAndTurnsTheLightGreen)
{
    std::string pattern = TemporaryPath("nimbo-litquad-player-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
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

TEST(LitQuadPlayer, OnOpenGLTheScriptsQuadIsLitGreenAtTheCentreOfTheFrame)
{
    alarm(60);
    std::string pattern = TemporaryPath("nimbo-litquad-gl-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string data = folder + "/Game_Data";
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeLitQuadOnOpenGL));

    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartPlayer(data));
    GfxDevice& device = GetMainGfxDevice();
    StepPlayerFrames(2);
    const int centre = kPlayerFrameSize / 2;
    const std::vector<int> lit = ReadPixel(device, centre, centre);
    EXPECT_NEAR(lit[0], 0, 3) << "red";
    EXPECT_NEAR(lit[1], 255, 3) << "green: the script's light colour x N.L = 1";
    EXPECT_NEAR(lit[2], 0, 3) << "blue";
    EXPECT_EQ(ReadPixel(device, 1, 1), (std::vector<int>{0, 0, 0})) << "background";
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("vertexCount: 4"), std::string::npos) << log;
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());

    StopPlayer(folder);
}
} // namespace
