// A builder-written "level0": a camera, and the script's object with a SpriteRenderer drawing a
// red sprite over a builder texture. The script downloads a text and a green PNG from the loopback
// servers the test starts, logs the text and its content type, makes a sprite of the downloaded
// image for the renderer and logs its rectangle and the default sorting layer's name. The
// batch-mode player executable on the null device logs those lines; the same folder started in
// this process as the player starts (OpenGL core on Mesa's llvmpipe through EGL) draws the
// downloaded green at the screen's centre once the download is in.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Networking/LoopbackHttpServerTestSupport.h"
#include "Runtime/Textures/Formats/ImageConversion.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"
#include "Tools/DataFolderBuilder/SpriteBuilder.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The texture times the vertex colour, through the object-to-world matrix into clip space.
ShaderBuilder::BuiltShader BuildSpriteWWWShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 nimbo_ObjectToWorld;\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\n"
        "in vec4 in_TEXCOORD0;\nout vec4 color;\nout vec2 uv;\n"
        "void main(){gl_Position=vec4((nimbo_ObjectToWorld*in_POSITION0).xy,0.0,1.0);color=in_COLOR0;"
        "uv=in_TEXCOORD0.xy;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nin vec4 color;\nin vec2 uv;\nout vec4 o;\n"
        "void main(){o=texture(_MainTex,uv)*color;}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(
        "Test/SpriteWWW", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4}, kSpriteVertexFormatMasks[0]);
    built.parsedForm.m_PropInfo.m_Props = {ShaderBuilder::MakeTextureProperty("_MainTex", "Sprite", "white", 2)};
    return built;
}

// Runs in the writer's child process, which keeps the texture and sprite until it exits.
void DescribeSpriteWWWPlayerScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SPRITE_WWW_PLAYER_PROBE_ASSEMBLY_PATH, "SpriteWWWPlayerProbe");
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -10.0f)};
    description.describedComponents.push_back(
        {1, R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]})"});
    Texture2D* texture = MakeBuilderTexture2D("Builder", 8, 8, kTexFormatRGBA32, false, true, 3);
    const std::vector<ColorRGBA32> red(8 * 8, ColorRGBA32(255, 0, 0, 255));
    texture->SetAllPixels32(0, red.data(), int(red.size()));
    Sprite* sprite = MakeBuilderSprite("Builder", texture, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 4.0f);
    description.assets = {texture, sprite};
    description.shaders.push_back(BuildSpriteWWWShader());
    description.materials.push_back(R"({"name": "Sprite", "shader": "Test/SpriteWWW"})");
    description.describedComponents.push_back(
        {0, R"({"class": "SpriteRenderer", "m_Sprite": "Builder", "m_Materials": ["Sprite"]})"});
}

std::string SpriteWWWPNG(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width * height) * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        pixels[i + 1] = 255;
        pixels[i + 3] = 255;
    }
    dynamic_array<uint8_t> png;
    if (!EncodeImageToPNG(pixels.data(), width, height, width * 4, 4, png))
        return "";
    return std::string(reinterpret_cast<const char*>(png.data()), png.size());
}

TEST(SpriteWWWPlayer, TheScriptDownloadsTextAndAnImageAndPutsASpriteOfTheImageOnItsRenderer)
{
    const std::string png = SpriteWWWPNG(6, 4);
    ASSERT_FALSE(png.empty());
    LoopbackHttpServer textServer(
        LoopbackHttpServer::Response("200 OK", "Content-Type: text/plain; charset=utf-8\r\n", "hello sprite"));
    LoopbackHttpServer imageServer(LoopbackHttpServer::Response("200 OK", "Content-Type: image/png\r\n", png));
    // The player inherits these; the script reads where to download from them.
    setenv("SPRITE_WWW_TEXT_URL", textServer.URL("/greeting.txt").c_str(), 1);
    setenv("SPRITE_WWW_IMAGE_URL", imageServer.URL("/sprite.png").c_str(), 1);

    std::string pattern = TemporaryPath("nimbo-sprite-www-player-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string player = folder + "/Probe";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(folder + "/Probe_Data", &DescribeSpriteWWWPlayerScene));

    const std::string log = folder + "/player.log";
    const int exitCode = RunPlayerExecutable(folder, player, {"-batchmode", "-logfile", log}, 60);
    unsetenv("SPRITE_WWW_TEXT_URL");
    unsetenv("SPRITE_WWW_IMAGE_URL");
    const std::string text = "\n" + ReadWholeFile(log);
    EXPECT_EQ(exitCode, 0) << ReadWholeFile(folder + "/stdout.txt") << text;
    size_t at = 0;
    for (const char* line : {"www: text 'hello sprite'", "www: content type text/plain; charset=utf-8",
                             "sprite: rect 0 0 6 4", "sorting layer: Default"})
    {
        const size_t found = text.find("\n" + std::string(line) + "\n", at);
        EXPECT_NE(found, std::string::npos) << line << text;
        if (found != std::string::npos)
            at = found + 1;
    }
    ASSERT_EQ(textServer.Requests().size(), 1u);
    EXPECT_EQ(textServer.LastHead().rfind("GET /greeting.txt ", 0), 0u) << textServer.LastHead();
    ASSERT_EQ(imageServer.Requests().size(), 1u);
    EXPECT_EQ(imageServer.LastHead().rfind("GET /sprite.png ", 0), 0u) << imageServer.LastHead();
    std::error_code error;
    fs::remove_all(folder, error);
}

TEST(SpriteWWWPlayer, OnOpenGLTheDownloadedSpriteReplacesTheBuilderOneAtTheScreensCentre)
{
    alarm(60);
    const std::string png = SpriteWWWPNG(6, 4);
    ASSERT_FALSE(png.empty());
    LoopbackHttpServer textServer(LoopbackHttpServer::Response("200 OK", "Content-Type: text/plain\r\n", "hello"));
    LoopbackHttpServer imageServer(LoopbackHttpServer::Response("200 OK", "Content-Type: image/png\r\n", png));
    setenv("SPRITE_WWW_TEXT_URL", textServer.URL().c_str(), 1);
    setenv("SPRITE_WWW_IMAGE_URL", imageServer.URL().c_str(), 1);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-sprite-www-player-gl-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeSpriteWWWPlayerScene));

    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartPlayer(data, {}, 1));
    StepPlayerFrames(1);
    const std::vector<int> red = {255, 0, 0}, green = {0, 255, 0};
    const std::vector<int> before = ReadPixel(GetMainGfxDevice(), kPlayerFrameSize / 2, kPlayerFrameSize / 2);

    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(SpriteRenderer::s_TypeRecord, renderers);
    ASSERT_EQ(renderers.size(), 1u);
    const SpriteRenderer& renderer = *static_cast<SpriteRenderer*>(renderers[0]);
    // The downloads run on their own threads; frames go on until the script has set the new sprite.
    for (int frame = 0; frame < 2000; ++frame)
    {
        const Sprite* sprite = renderer.GetSprite();
        if (sprite != nullptr && sprite->GetRect().width == 6.0f)
            break;
        usleep(1000);
        StepPlayerFrames(1);
    }
    StepPlayerFrames(1);
    const std::vector<int> after = ReadPixel(GetMainGfxDevice(), kPlayerFrameSize / 2, kPlayerFrameSize / 2);
    // 6 pixels at 3 per unit span clip space from -1 to 1 across, 4 pixels from -2/3 to 2/3 up.
    const std::vector<int> outside = ReadPixel(GetMainGfxDevice(), kPlayerFrameSize / 2, 1);
    const std::string log = testing::internal::GetCapturedStdout();
    unsetenv("SPRITE_WWW_TEXT_URL");
    unsetenv("SPRITE_WWW_IMAGE_URL");

    EXPECT_EQ(before, red);
    EXPECT_EQ(after, green);
    EXPECT_EQ(outside, std::vector<int>({0, 0, 0}));
    EXPECT_NE(log.find("sprite: rect 0 0 6 4"), std::string::npos) << log;
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    StopPlayer(root);
}
} // namespace
