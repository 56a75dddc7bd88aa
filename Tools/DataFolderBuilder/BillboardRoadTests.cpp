// The billboard road: the builder writes a readable 16 x 16 texture of four coloured quadrants
// and a BillboardAsset of one image over it (a unit quad standing on its origin) into
// "sharedassets0.assets", with a material over a shader of our shader writer, and in "level0"
// BillboardRenderers showing it. Loaded through the persistent manager and stepped one frame
// through the player loop, a camera facing the billboard sets the billboard vectors up, and the
// renderer's node is drawn on the OpenGL core device (llvmpipe through EGL) into a render
// texture. The camera faces the billboards along +z, so the shader spans the corners along the
// device's "nimbo_BillboardTangent" (the camera's right, world x) scaled by the instance values, and
// samples the image rectangle from "nimbo_BillboardImageTexCoords". 2,000 billboards drawn
// batched through the geometry jobs give the same pixels as their single draws.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/BillboardBuilder.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using BillboardPixel = std::vector<uint8_t>;
const BillboardPixel kBillboardRed = {255, 0, 0, 255}, kBillboardGreen = {0, 255, 0, 255}, kBillboardBlue = {0, 0, 255, 255},
            kBillboardWhite = {255, 255, 255, 255}, kClear = {0, 0, 0, 0};

// World x and y map to clip space as (x / halfWidth - 1, y / halfHeight - 1): a target of
// 2 * halfWidth by 2 * halfHeight pixels shows one world unit per pixel from the origin on.
ShaderBuilder::BuiltShader BuildBillboardShader(int halfWidth, int halfHeight)
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 nimbo_ObjectToWorld;\n"
        "uniform vec4 nimbo_BillboardSize;\nuniform vec4 nimbo_BillboardImageTexCoords[1];\n"
        "uniform vec4 nimbo_BillboardTangent;\n"
        "in vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nin vec4 in_TEXCOORD1;\nout vec2 uv;\n"
        "void main(){vec2 c=(in_TEXCOORD0.xy-vec2(0.5,0.0))*nimbo_BillboardSize.xy+vec2(0.0,nimbo_BillboardSize.z);"
        "vec3 offset=nimbo_BillboardTangent.xyz*(c.x*in_TEXCOORD1.x)+vec3(0.0,c.y*in_TEXCOORD1.y,0.0);"
        "vec4 p=nimbo_ObjectToWorld*vec4(in_POSITION0.xyz+offset,1.0);"
        "gl_Position=vec4(p.x/" +
        core::string(std::to_string(halfWidth).c_str()) + ".0-1.0,p.y/" +
        core::string(std::to_string(halfHeight).c_str()) +
        ".0-1.0,0.0,1.0);"
        "vec4 r=nimbo_BillboardImageTexCoords[0];uv=r.xy+in_TEXCOORD0.xy*r.zw;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nin vec2 uv;\nout vec4 o;\n"
        "void main(){o=texture(_MainTex,uv);}\n#endif\n";
    // One name per mapping: programs are cached by their shader's name.
    const std::string name = "Test/Billboard" + std::to_string(halfWidth) + "x" + std::to_string(halfHeight);
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(
        name.c_str(), glsl, {ShaderBuilder::kOpenGLCorePlatform, 4}, kBillboardChannelMask);
    built.parsedForm.m_PropInfo.m_Props = {ShaderBuilder::MakeTextureProperty("_MainTex", "Image", "white", 2)};
    return built;
}

// Lower left red, lower right green, upper left blue, upper right white; point-filtered, clamped.
Texture2D* MakeBillboardQuadrantTexture()
{
    Texture2D* texture = MakeBuilderTexture2D("Quadrant Image", 16, 16, kTexFormatRGBA32, false, true, 0);
    std::vector<ColorRGBA32> pixels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const BillboardPixel& p = y < 8 ? (x < 8 ? kBillboardRed : kBillboardGreen) : (x < 8 ? kBillboardBlue : kBillboardWhite);
            pixels[size_t(y * 16 + x)] = ColorRGBA32(p[0], p[1], p[2], p[3]);
        }
    texture->SetAllPixels32(0, pixels.data(), int(pixels.size()));
    texture->GetSettings().m_FilterMode = 0;
    texture->GetSettings().m_WrapMode = 1;
    return texture;
}

class BillboardRoadTest : public ShaderGLESFixture, protected LocalDiskFolder
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ShaderGLESFixture::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-billboardroad-XXXXXX"));
    }
    void TearDown() override
    {
        if (m_Camera != nullptr)
            DestroyObjectChecked(m_Camera, false);
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectoryPath(m_PreviousDirectory);
        if (m_SceneLoaded)
            UnloadScene();
        TearDownLocalDisk();
        ShaderGLESFixture::TearDown();
    }

    // Writes `count` billboards of size `size` on as many roots, loads the scene as the first
    // scene and steps one frame; the loaded renderers in root order.
    std::vector<BillboardRenderer*> LoadBillboardScene(int count, float size, int halfWidth, int halfHeight)
    {
        Texture2D* texture = MakeBillboardQuadrantTexture();
        BillboardAsset* asset = MakeBuilderBillboardAsset("Quadrants", size, size, 0.0f, {Vector4f(0, 0, 1, 1)},
                                                          {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {0, 1, 2, 2, 1, 3});
        DataFolderDescription description;
        description.scenes = {"Assets/Billboard.nimbo"};
        description.rootCount = count;
        description.assets = {texture, asset};
        description.shaders.push_back(BuildBillboardShader(halfWidth, halfHeight));
        description.materials.push_back(Format(R"({"name": "Billboard", "shader": "%s", "properties": {"_MainTex": "Quadrant Image"}})",
                                               description.shaders[0].parsedForm.m_Name.c_str()));
        description.assetFields.push_back({"Quadrants", R"({"material": "Billboard"})"});
        for (int i = 0; i < count; ++i)
            description.describedComponents.push_back({i, R"({"class": "BillboardRenderer", "m_Billboard": "Quadrants"})"});
        core::string error;
        const bool written = WriteDataFolder(m_Folder, description, &error);
        DestroyObjectChecked(asset, true);
        DestroyObjectChecked(texture, true);
        EXPECT_TRUE(written) << error;

        CreateSceneManager();
        m_SceneLoaded = true;
        m_PreviousDirectory = GetCurrentDirectoryPath();
        SetCurrentDirectoryPath(m_Folder);
        testing::internal::CaptureStdout();
        Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking("Assets/Billboard.nimbo", "level0",
                                                                   "sharedassets0.assets", 0, kLoadSceneFirstScene);
        testing::internal::GetCapturedStdout();
        EXPECT_NE(scene, nullptr);

        const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
        const PlayerLoopServices savedServices = GetPlayerLoopServices();
        GetPlayerLoopHooks() = PlayerLoopHookTable();
        RegisterPlayerLoopHooks();
        InstallRenderManagerPreRender();
        PlayerLoop();
        GetPlayerLoopServices() = savedServices;
        GetPlayerLoopHooks() = savedHooks;

        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(BillboardRenderer::s_TypeRecord, found);
        EXPECT_EQ(found.size(), size_t(count));
        std::vector<BillboardRenderer*> renderers;
        for (Object* object : found)
            renderers.push_back(static_cast<BillboardRenderer*>(object));
        return renderers;
    }

    void UnloadScene()
    {
        StopPreloadManager();
        DestroyPreloadManager();
        dynamic_array<Object*> renderers(kMemTempAlloc);
        Object::FindObjectsOfType(BillboardRenderer::s_TypeRecord, renderers);
        for (Object* renderer : renderers)
            DestroyGameObjectHierarchy(static_cast<BillboardRenderer*>(renderer)->GetGameObject());
        for (const TypeRecord* type : {TypeOf<Material>(), TypeOf<Shader>(), TypeOf<BillboardAsset>(),
                                       TypeOf<Texture2D>(), TypeOf<PreloadData>()})
        {
            dynamic_array<Object*> objects(kMemTempAlloc);
            Object::FindObjectsOfType(*type, objects);
            for (Object* object : objects)
                if (object->IsPersistent())
                    DeleteObjectLocked(object);
        }
        DestroySceneManager();
        CreateSceneManager();
    }

    // A camera at (x, y, -10) looking along +z at the billboards: its render set-up writes the
    // billboard vectors.
    void SetUpFacingCamera(float x, float y)
    {
        m_Camera = CreateGameObject("Facing camera", true, 0, "Transform", "Camera", nullptr);
        ASSERT_NE(m_Camera, nullptr);
        static_cast<Transform*>(m_Camera->FindTransform())->SetPosition(Vector3f(x, y, -10.0f));
        auto* camera = static_cast<Camera*>(m_Camera->QueryComponentByType(*TypeOf<Camera>()));
        ASSERT_NE(camera, nullptr);
        camera->SetupCurrent();
    }

    // Draws the nodes as the render loop does into a fresh target: one by one, or as one batch.
    std::vector<uint8_t> DrawNodes(const std::vector<BillboardRenderer*>& renderers, int width, int height,
                                   bool batched)
    {
        RenderNodeQueue queue;
        std::vector<RenderNodeBatchEntry> entries;
        for (BillboardRenderer* renderer : renderers)
        {
            const int index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
            EXPECT_GE(index, 0);
            if (index >= 0)
                entries.push_back({index, 0});
        }
        if (entries.empty())
            return {};
        // A fresh frame of the dynamic geometry buffer, as the player's frame starts one.
        AdvanceDynamicGeometryFrame();
        RenderTexture* target = MakeRenderTexture(width, height);
        EXPECT_TRUE(target->Create());
        EXPECT_TRUE(RenderTexture::SetActive(target));
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        Material* material = renderers[0]->GetMaterial(0);
        const uint32_t* channels = material->SetPass(0, *GetGlobalShaderState(), 0, false);
        EXPECT_NE(channels, nullptr);
        if (batched)
        {
            const RenderNode& first = queue.GetNode(entries[0].nodeIndex);
            EXPECT_EQ(first.batchedDrawCallback, &DrawBillboardBatchNodes);
            first.batchedDrawCallback(queue, entries.data(), int(entries.size()), channels);
        }
        else
            for (const RenderNodeBatchEntry& entry : entries)
            {
                const RenderNode& node = queue.GetNode(entry.nodeIndex);
                EXPECT_EQ(node.drawCallback, &DrawBillboardNode);
                SetDeviceWorldMatrix(*m_Device, node);
                node.drawCallback(queue, entry.nodeIndex, channels, 0);
            }
        EXPECT_TRUE(CheckGLError("billboard node draw", "", 0));
        return ReadCurrent(width, height);
    }
    static BillboardPixel At(const std::vector<uint8_t>& pixels, int width, int x, int y)
    {
        const size_t at = size_t(y * width + x) * 4;
        return BillboardPixel(pixels.begin() + long(at), pixels.begin() + long(at) + 4);
    }

    GameObject* m_Camera = nullptr;
    core::string m_PreviousDirectory;
    bool m_SceneLoaded = false;
};
} // namespace

TEST_F(BillboardRoadTest, ABuilderWrittenBillboardFacingTheCameraShowsItsImageInPlace)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    // A 16-unit billboard standing at (16, 8) of a 200 x 160 target: pixels 8 to 24 across, 8 to 24 up.
    std::vector<BillboardRenderer*> renderers = LoadBillboardScene(1, 16.0f, 100, 80);
    ASSERT_EQ(renderers.size(), 1u);
    BillboardRenderer& renderer = *renderers[0];
    static_cast<Transform*>(renderer.GetGameObject().FindTransform())->SetPosition(Vector3f(16, 8, 0));
    BillboardAsset* asset = renderer.GetCachedBillboard();
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->GetName(), "Quadrants");
    EXPECT_EQ(asset->GetWidth(), 16.0f);
    EXPECT_EQ(asset->GetImageCount(), 1);
    EXPECT_EQ(asset->GetIndexCount(), 6);
    ASSERT_EQ(renderer.GetMaterialCount(), 1);
    Material* material = renderer.GetMaterial(0);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Billboard");
    EXPECT_TRUE(renderer.IsInScene());
    const AABB& bounds = GetRendererScene().GetRendererAABB(renderer.GetSceneHandle());
    EXPECT_FLOAT_EQ(bounds.m_Extent.y, 8.0f);

    SetUpFacingCamera(16, 8);
    const BuiltinShaderParamValues& params = m_Device->GetBuiltinParamValues();
    const Vector4f cameraParams = params.GetVectorParam(kShaderVecBillboardCameraParams);
    EXPECT_EQ(Vector3f(cameraParams.x, cameraParams.y, cameraParams.z), Vector3f(16, 8, -10));
    EXPECT_NEAR(cameraParams.w, 3.0f * 3.14159265f / 2.0f, 1e-5f) << "facing angle of the tangent";
    EXPECT_EQ(params.GetVectorParam(kShaderVecBillboardTangent), Vector4f(1, 0, 0, 0)) << "the camera's right";
    const int keyword = GetBillboardFaceCameraKeyword();
    ASSERT_GE(keyword, 0);
    EXPECT_FALSE(GetGlobalShaderState()->keywords.IsEnabled(keyword)) << "the quality level's flag is off";

    const std::vector<uint8_t> pixels = DrawNodes(renderers, 200, 160, false);
    ASSERT_EQ(pixels.size(), size_t(200 * 160 * 4));
    EXPECT_EQ(At(pixels, 200, 10, 10), kBillboardRed) << "lower left";
    EXPECT_EQ(At(pixels, 200, 22, 10), kBillboardGreen) << "lower right";
    EXPECT_EQ(At(pixels, 200, 10, 22), kBillboardBlue) << "upper left";
    EXPECT_EQ(At(pixels, 200, 22, 22), kBillboardWhite) << "upper right";
    EXPECT_EQ(At(pixels, 200, 5, 16), kClear) << "left of the billboard";
    EXPECT_EQ(At(pixels, 200, 16, 27), kClear) << "above the billboard";
}

TEST_F(BillboardRoadTest, TwoThousandBillboardsBatchedThroughTheGeometryJobsMatchTheirSingleDraws)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    const bool ownJobs = GetJobQueue() == nullptr;
    if (ownJobs)
        InitializeJobSystem(2);
    // 50 by 40 cells of 4 x 4 pixels, each with a billboard of 4 units standing on its bottom edge.
    constexpr int kColumns = 50, kRows = 40, kWidth = kColumns * 4, kHeight = kRows * 4;
    std::vector<BillboardRenderer*> renderers = LoadBillboardScene(kColumns * kRows, 4.0f, kWidth / 2, kHeight / 2);
    ASSERT_EQ(renderers.size(), size_t(kColumns * kRows));
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        const float x = float(i % kColumns) * 4.0f + 2.0f, y = float(i / kColumns) * 4.0f;
        static_cast<Transform*>(renderers[i]->GetGameObject().FindTransform())->SetPosition(Vector3f(x, y, 0));
    }
    SetUpFacingCamera(100, 80);
    const std::vector<uint8_t> single = DrawNodes(renderers, kWidth, kHeight, false);
    const std::vector<uint8_t> batched = DrawNodes(renderers, kWidth, kHeight, true);
    if (ownJobs)
        ShutdownJobSystem();
    ASSERT_EQ(single.size(), size_t(kWidth * kHeight * 4));
    ASSERT_EQ(batched.size(), single.size());
    int differing = 0;
    for (size_t p = 0; p < single.size(); p += 4)
        differing += memcmp(&single[p], &batched[p], 4) != 0 ? 1 : 0;
    EXPECT_EQ(differing, 0);
    int drawn = 0;
    for (size_t p = 0; p < single.size(); p += 4)
        drawn += single[p + 3] != 0 ? 1 : 0;
    EXPECT_EQ(drawn, kWidth * kHeight) << "every cell covered";
    // Every cell shows its billboard's quadrants: cell (49, 39) too, the last one drawn.
    for (const auto& [cx, cy] : {std::pair{0, 0}, std::pair{17, 23}, std::pair{49, 39}})
    {
        EXPECT_EQ(At(batched, kWidth, cx * 4 + 0, cy * 4 + 0), kBillboardRed) << cx << "," << cy;
        EXPECT_EQ(At(batched, kWidth, cx * 4 + 3, cy * 4 + 0), kBillboardGreen) << cx << "," << cy;
        EXPECT_EQ(At(batched, kWidth, cx * 4 + 0, cy * 4 + 3), kBillboardBlue) << cx << "," << cy;
        EXPECT_EQ(At(batched, kWidth, cx * 4 + 3, cy * 4 + 3), kBillboardWhite) << cx << "," << cy;
    }
}
