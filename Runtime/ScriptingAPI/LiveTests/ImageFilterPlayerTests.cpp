// The player's own start-up and frames on OpenGL core (Mesa's llvmpipe through EGL) over a data
// folder our builder writes: "level0" holds a camera whose script's OnRenderImage blits the
// camera's picture through an invert material; the back buffer shows the inverted background.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/ApplicationPause.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Textures/Formats/Image.h"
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
constexpr int kFilterScreenSize = 32;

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
    description = ScriptedFolderDescription(PLAYER_PROBE_ASSEMBLY_PATH, "ImageFilterPlayerProbe");
    description.rootCount = 1;
    description.graphicsAPIs = {17, 4};
    // A single-sampled back buffer: the camera draws into the filters' first target.
    description.antiAliasing = 0;
    DataFolderCamera camera;
    camera.root = 0;
    camera.clearFlags = 2;
    camera.backgroundColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
    description.cameras = {camera};
    description.shaders.push_back(BuildPlayerInvertShader());
}

LocalFileSystemHandlerInterface* MakeImageFilterLocalHandler()
{
    return NIMBO_NEW(LocalFileSystemHandler, kMemFile);
}

class ImageFilterScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kFilterScreenSize; }
    int GetHeight() const override { return kFilterScreenSize; }
};

core::string s_ImageFilterData;

std::vector<int> ReadImageFilterPixel(GfxDevice& device, int x, int y)
{
    uint8_t rgba[kFilterScreenSize * kFilterScreenSize * 4] = {};
    ImageReference image(kFilterScreenSize, kFilterScreenSize, kFilterScreenSize * 4, kTexFormatRGBA32, rgba);
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, kFilterScreenSize, kFilterScreenSize, 0, 0));
    const uint8_t* p = rgba + (size_t(y) * kFilterScreenSize + size_t(x)) * 4;
    return {p[0], p[1], p[2]};
}

TEST(ImageFilterPlayer, TheCamerasScriptFilterInvertsTheBackgroundOnTheBackBuffer)
{
    alarm(60);
    char pattern[] = "/tmp/nimbo-imagefilter-gl-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string data = folder + "/Game_Data";
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeInvertingCamera));

    testing::internal::CaptureStdout();
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    static const char* arguments[] = {"player"};
    SetupCommandLine(1, arguments);
    ParseGfxDeviceOptions();
    InstallGfxDeviceGLES();
    SetLocalFileSystemHandlerFactory(&MakeImageFilterLocalHandler);
    GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new ImageFilterScreen); };
    InitializeRuntime();
    s_ImageFilterData = data.c_str();
    SetScriptingDataFolderFunction([] { return s_ImageFilterData; });
    const core::string base = data.c_str();
    ASSERT_TRUE(LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc", base + "/Mono/mono.dll"));
    ASSERT_TRUE(PlayerInitEngineNoGraphics(base, base));
    ASSERT_TRUE(PlayerInitEngineGraphics(0));
    GfxDevice& device = GetMainGfxDevice();
    EXPECT_EQ(device.GetRenderer(), kGfxRendererOpenGLCore);
    EXPECT_EQ(StartFirstScene(false), nullptr);

    for (int frame = 0; frame < 2; ++frame)
        PlayerLoop();
    for (const auto& [x, y] : {std::pair{1, 1}, {kFilterScreenSize / 2, kFilterScreenSize / 2}, {30, 3}})
    {
        const std::vector<int> pixel = ReadImageFilterPixel(device, x, y);
        EXPECT_NEAR(pixel[0], 255 - 51, 1) << x << "," << y;
        EXPECT_NEAR(pixel[1], 255 - 102, 1) << x << "," << y;
        EXPECT_NEAR(pixel[2], 255 - 153, 1) << x << "," << y;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());

    EXPECT_TRUE(QuitApplication(true));
    DestroyMainGfxDevice();
    UnloadScriptingRuntime();
    ShutdownRuntime();
    std::error_code error;
    fs::remove_all(folder, error);
}
} // namespace
