// Baked lightmaps on the player's path: a folder our builder writes whose "level0" holds lightmap
// settings with one 2 x 2 point-filtered lightmap of four different texels, and a quad in front of
// a camera that fills the frame, its renderer on lightmap 0 with scale and offset (1, 1, 0, 0).
// The quad's test shader of the shader builder multiplies its albedo by the lightmap decoded with
// "nimbo_Lightmap_HDR" in its "LIGHTMAP_ON" variant. The engine starts on it as the player does
// (OpenGL core on Mesa's llvmpipe through EGL) and runs real frames through the player loop: each
// quadrant of the frame shows the albedo times its texel, and the plain albedo once the renderer
// has no lightmap index. A second builder-written scene of 3 lightmaps loaded additively merges
// its lightmaps behind the first scene's one with its renderers' indices shifted; a second copy
// of it loaded behind moves down, disabled renderers too, when the first copy is unloaded, and
// unloading the copy cuts the lightmaps out again. The process ends itself after 60 seconds.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr float kLightmapAlbedo[3] = {1.0f, 0.5f, 1.0f};
// Lower left, lower right, upper left, upper right.
constexpr uint8_t kLightmapTexels[4][3] = {{255, 64, 32}, {32, 200, 64}, {64, 128, 255}, {128, 128, 128}};

Texture2D* MakeLightmapTexture()
{
    Texture2D* texture = MakeBuilderTexture2D("Lightmap-0", 2, 2, kTexFormatRGBA32, false, true, 0);
    std::vector<ColorRGBA32> pixels;
    for (const auto& texel : kLightmapTexels)
        pixels.push_back(ColorRGBA32(texel[0], texel[1], texel[2], 255));
    texture->SetAllPixels32(0, pixels.data(), int(pixels.size()));
    texture->GetSettings().m_FilterMode = 0;
    texture->GetSettings().m_WrapMode = 1;
    return texture;
}

// Runs in a child process: the builder registers the classes the engine's start-up registers.
int WriteLightmapFolder(const std::string& data)
{
    PrepareFolderWriter();
    Mesh* quad = MakeFrameQuad();
    Texture2D* lightmap = MakeLightmapTexture();
    DataFolderDescription description = QuadFrameDescription(quad);
    description.assets.push_back(lightmap);
    description.shaders.push_back(ShaderBuilder::BuildLightmapTestShader());
    description.materials.push_back(Format(R"({"name": "Lightmapped", "shader": "Test/Lightmapped", "properties": {"_Color": [%.9g, %.9g, %.9g, %.9g]}})",
           double(kLightmapAlbedo[0]), double(kLightmapAlbedo[1]), double(kLightmapAlbedo[2]), double(1.0f)));
    AddFrameQuadRenderer(description, "Lightmapped", R"("m_LightmapIndex": 0)");
    description.lightmapSettings =
        Format(R"({"m_Lightmaps": [{"m_Lightmap": "Lightmap-0"}], "m_LightmapsMode": %d})", int(kLightmapsModeNonDirectional));
    // A second scene with 3 lightmaps and renderers on lightmaps 0, 2 and none, for the additive load.
    description.scenes.push_back("Assets/Scenes/Added.nimbo");
    description.furtherLevelRoots = {{"AddedLit0", "AddedLit2", "AddedUnlit", "AddedPlain"}};
    DataFolderDescription::FurtherLevelLightmaps added;
    added.settings = Format(R"({"m_Lightmaps": [{}, {}, {}], "m_LightmapsMode": %d})", int(kLightmapsModeNonDirectional));
    added.rendererLightmapIndices = {0, 2, 0xFFFF};
    description.furtherLevelLightmaps = {added};
    const int written = WriteFolderForPlayer(data, description);
    DestroyObjectChecked(quad, true);
    DestroyObjectChecked(lightmap, true);
    return written;
}
} // namespace

TEST(LightmapFrameLive, EachQuadrantOfALightmappedQuadShowsTheAlbedoTimesItsTexel)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-lightmap-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(RunInChildProcess([&] { return WriteLightmapFolder(data); }));
    ASSERT_TRUE(StartPlayer(data));

    // The manager of slot 26 is the settings "level0" stored, with its texture resolved.
    LightmapSettings* settings = GetLightmapSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->GetLightmaps().size(), 1u);
    const Texture2D* texture = settings->GetLightmaps()[0].m_Lightmap;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(settings->GetRenderData().lightmaps[0].lightmap, texture->GetTextureID());
    EXPECT_EQ(settings->GetLightmapsMode(), kLightmapsModeNonDirectional);

    GfxDevice& device = GetMainGfxDevice();
    StepPlayerFrames(2);
    const int quarter = kPlayerFrameSize / 4;
    const int pixels[4][2] = {{quarter, quarter},
                              {3 * quarter, quarter},
                              {quarter, 3 * quarter},
                              {3 * quarter, 3 * quarter}};
    for (int q = 0; q < 4; ++q)
    {
        const std::vector<int> pixel = ReadPixel(device, pixels[q][0], pixels[q][1]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[size_t(c)], kLightmapTexels[q][c] * kLightmapAlbedo[c], 2.0f)
                << "quadrant " << q << ", channel " << c;
    }

    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Renderer>(), renderers);
    ASSERT_EQ(renderers.size(), 1u);
    auto* quadRenderer = static_cast<Renderer*>(renderers[0]);

    // The second scene loaded additively: its lightmaps follow the active scene's one, and its
    // renderers' indices moved up by one, the marker left alone.
    SceneManager& scenes = *GetSceneManager();
    SceneFileNames names;
    ASSERT_TRUE(scenes.GetSceneFileNames(core::string(), 1, names));
    Scene* added = scenes.LoadSceneByFilesBlocking(names.scenePath, names.levelPath, names.sharedAssetsPath, 1,
                                                   kLoadSceneAdditive);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(GetLightmapSettings(), settings) << "the added scene does not become active";
    EXPECT_EQ(settings->GetLightmaps().size(), 4u);
    ASSERT_EQ(settings->GetSceneRanges().size(), 2u);
    EXPECT_EQ(settings->GetSceneRanges()[1], (LightmapSceneRange{added->GetHandle(), 1, 3}));
    renderers.clear();
    Object::FindObjectsOfType(*TypeOf<Renderer>(), renderers);
    std::vector<int> addedIndices;
    std::vector<Object*> addedRenderers;
    for (Object* object : renderers)
        if (object != quadRenderer)
        {
            addedIndices.push_back(static_cast<Renderer*>(object)->GetLightmapIndex(0));
            addedRenderers.push_back(object);
        }
    std::sort(addedIndices.begin(), addedIndices.end());
    EXPECT_EQ(addedIndices, (std::vector<int>{1, 3, 0xFFFF}));
    EXPECT_EQ(quadRenderer->GetLightmapIndex(0), 0);

    // A second copy behind it, one of its renderers disabled: unloading the first copy moves the
    // copy's indices down by the first copy's 3 lightmaps, the disabled renderer's too.
    Scene* copy = scenes.LoadSceneByFilesBlocking(names.scenePath, names.levelPath, names.sharedAssetsPath, 1,
                                                  kLoadSceneAdditive);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(settings->GetLightmaps().size(), 7u);
    renderers.clear();
    Object::FindObjectsOfType(*TypeOf<Renderer>(), renderers);
    std::vector<Renderer*> copyRenderers;
    for (Object* object : renderers)
        if (object != quadRenderer && std::find(addedRenderers.begin(), addedRenderers.end(), object) == addedRenderers.end())
            copyRenderers.push_back(static_cast<Renderer*>(object));
    ASSERT_EQ(copyRenderers.size(), 3u);
    Renderer* disabled = nullptr;
    for (Renderer* renderer : copyRenderers)
        if (renderer->GetLightmapIndex(0) == 4)
            disabled = renderer;
    ASSERT_NE(disabled, nullptr);
    disabled->SetEnabled(false);
    ASSERT_TRUE(scenes.UnloadScene(added));
    EXPECT_EQ(settings->GetLightmaps().size(), 4u);
    ASSERT_EQ(settings->GetSceneRanges().size(), 2u);
    EXPECT_EQ(settings->GetSceneRanges()[1], (LightmapSceneRange{copy->GetHandle(), 1, 3}));
    std::vector<int> copyIndices;
    for (Renderer* renderer : copyRenderers)
        copyIndices.push_back(renderer->GetLightmapIndex(0));
    std::sort(copyIndices.begin(), copyIndices.end());
    EXPECT_EQ(copyIndices, (std::vector<int>{1, 3, 0xFFFF}));
    EXPECT_EQ(disabled->GetLightmapIndex(0), 1);
    EXPECT_EQ(quadRenderer->GetLightmapIndex(0), 0);
    added = copy;
    // Unloading it cuts its lightmaps out again.
    ASSERT_TRUE(scenes.UnloadScene(added));
    EXPECT_EQ(settings->GetLightmaps().size(), 1u);
    EXPECT_EQ(settings->GetSceneRanges().size(), 1u);
    EXPECT_EQ(quadRenderer->GetLightmapIndex(0), 0);

    // Without its lightmap index the renderer draws the variant without "LIGHTMAP_ON": the albedo.
    quadRenderer->SetLightmapIndex(-1, 0);
    StepPlayerFrames(1);
    const std::vector<int> unlit = ReadPixel(device, quarter, quarter);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(unlit[size_t(c)], 255.0f * kLightmapAlbedo[c], 2.0f) << "no lightmap, channel " << c;
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    StopPlayer(root);
}
