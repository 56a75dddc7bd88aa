// The player's own start-up and frames on OpenGL core (Mesa's llvmpipe through EGL) over a data
// folder our builder writes: "level0" holds a camera whose script's OnRenderImage blits the
// camera's picture through an invert material; the back buffer shows the inverted background.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
// One minus the source colour, alpha kept, testing and writing no depth.
ShaderBuilder::BuiltShader BuildPlayerInvertShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\n"
        "out vec2 uv;\nvoid main(){gl_Position=glstate_matrix_mvp*in_POSITION0;uv=in_TEXCOORD0.xy;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nin vec2 uv;\nout vec4 o;\n"
        "void main(){vec4 c=texture(_MainTex,uv);o=vec4(1.0-c.rgb,c.a);}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(
        "Test/Invert", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4}, (1u << 0) | (1u << 3));
    built.parsedForm.m_PropInfo.m_Props = {ShaderBuilder::MakeTextureProperty("_MainTex", "Texture", "white", 2)};
    SerializedPass& pass = built.parsedForm.m_SubShaders[0].m_Passes[0];
    pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    return built;
}

void DescribeInvertingCamera(DataFolderDescription& description)
{
    description =
        ScriptedFolderDescription(IMAGE_FILTER_PLAYER_PROBE_ASSEMBLY_PATH, "ImageFilterPlayerProbe");
    description.rootCount = 1;
    description.graphicsAPIs = {17, 4};
    // A single-sampled back buffer: the camera draws into the filters' first target.
    description.antiAliasing = 0;
    description.describedComponents.push_back(
        {0, R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0.2, 0.4, 0.6, 1]})"});
    description.shaders.push_back(BuildPlayerInvertShader());
}

} // namespace

TEST(ImageFilterPlayer, TheCamerasScriptFilterInvertsTheBackgroundOnTheBackBuffer)
{
    alarm(60);
    std::string pattern = TemporaryPath("nimbo-imagefilter-gl-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string data = folder + "/Game_Data";
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeInvertingCamera));

    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartPlayer(data));
    GfxDevice& device = GetMainGfxDevice();
    StepPlayerFrames(2);
    for (const auto& [x, y] : {std::pair{1, 1}, {kPlayerFrameSize / 2, kPlayerFrameSize / 2}, {30, 3}})
    {
        const std::vector<int> pixel = ReadPixel(device, x, y);
        EXPECT_NEAR(pixel[0], 255 - 51, 1) << x << "," << y;
        EXPECT_NEAR(pixel[1], 255 - 102, 1) << x << "," << y;
        EXPECT_NEAR(pixel[2], 255 - 153, 1) << x << "," << y;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());

    StopPlayer(folder);
}
