// The sprite road: the builder writes a readable 16 x 16 texture of four coloured quadrants and a
// Sprite over it into "sharedassets0.assets", and in "level0" a SpriteRenderer naming the sprite
// with a material over a shader of our shader writer (GLSL sampling "_MainTex" times the vertex
// colour). Loaded through the persistent manager and stepped one frame through the player loop,
// the renderer's node is drawn through DrawSpriteNode on the OpenGL core device (llvmpipe through
// EGL) into a render texture: the quadrants read back in place, mirrored with flipX.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/StoredSpriteTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/SpriteBuilder.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int kTargetSize = 32;
using SpritePixel = std::vector<uint8_t>;
// These serve both as the texels written and as the values expected back, compared exactly, so
// nothing on the way may blend or tint them.
const SpritePixel kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
            kWhite = {255, 255, 255, 255};

// Positions through the object-to-world matrix straight into clip space; the texture times the
// vertex colour.
ShaderBuilder::BuiltShader BuildSpriteShader()
{
    // One source holds both stages, told apart by VERTEX and FRAGMENT. Depth is fixed at 0 and w
    // at 1, so no camera or projection is needed for the quad to land on the target.
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 nimbo_ObjectToWorld;\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\n"
        "in vec4 in_TEXCOORD0;\nout vec4 color;\nout vec2 uv;\n"
        "void main(){gl_Position=vec4((nimbo_ObjectToWorld*in_POSITION0).xy,0.0,1.0);color=in_COLOR0;"
        "uv=in_TEXCOORD0.xy;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nin vec4 color;\nin vec2 uv;\nout vec4 o;\n"
        "void main(){o=texture(_MainTex,uv)*color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader("Test/Sprite", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4},
                                     kSpriteVertexFormatMasks[0]);
    // The material written in LoadSpriteScene gives _MainTex no texture, so the quadrant colours
    // have to arrive from the sprite when its node is drawn.
    built.parsedForm.m_PropInfo.m_Props = {ShaderBuilder::MakeTextureProperty("_MainTex", "Sprite", "white", 2)};
    return built;
}

// Lower left red, lower right green, upper left blue, upper right white; point-filtered, clamped.
Texture2D* MakeQuadrantTexture()
{
    Texture2D* texture = MakeBuilderTexture2D("Quadrants", 16, 16, kTexFormatRGBA32, false, true, 0);
    std::vector<ColorRGBA32> pixels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // Row 0 is the bottom row: texel (12, 3) has y < 8 and x >= 8, so it is green, which
            // the first test checks on the loaded texture.
            const SpritePixel& p = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
            pixels[size_t(y * 16 + x)] = ColorRGBA32(p[0], p[1], p[2], p[3]);
        }
    texture->SetAllPixels32(0, pixels.data(), int(pixels.size()));
    // Point filtering keeps the seams between quadrants sharp, so pixels read back hold one pure
    // colour.
    texture->GetSettings().m_FilterMode = 0;
    texture->GetSettings().m_WrapMode = 1;
    return texture;
}

// Shares the road between the tests: LoadSpriteScene writes and loads the scene, DrawNode draws
// the loaded renderer, and TearDown undoes whatever was reached. The helpers that return values
// use EXPECT, since gtest's ASSERT macros need a void function; they return null or an empty
// vector on failure and the tests assert on that.
class SpriteRendererRoadTest : public ShaderGLESFixture, protected LocalDiskFolder
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ShaderGLESFixture::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-spriteroad-XXXXXX"));
    }
    void TearDown() override
    {
        // Runs after skipped and failed tests too, so each step checks how far the test came. The
        // working directory is put back before the folder it points to is torn down, and the scene
        // is unloaded while the graphics fixture is still up.
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectoryPath(m_PreviousDirectory);
        if (m_SceneLoaded)
            UnloadScene();
        TearDownLocalDisk();
        ShaderGLESFixture::TearDown();
    }

    // Writes the scene, loads it as the first scene and steps one frame; the loaded renderer.
    SpriteRenderer* LoadSpriteScene(bool flipX)
    {
        Texture2D* texture = MakeQuadrantTexture();
        // 16 pixels at 8 per unit: the quad spans clip space from -1 to 1.
        Sprite* sprite = MakeBuilderSprite("Quadrants", texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 8.0f);
        DataFolderDescription description;
        description.scenes = {"Assets/Sprite.nimbo"};
        // The texture and the sprite share the name "Quadrants"; the component below names the
        // sprite by it, as the material names the shader by "Test/Sprite".
        description.assets = {texture, sprite};
        description.shaders.push_back(BuildSpriteShader());
        description.materials.push_back(R"({"name": "Sprite", "shader": "Test/Sprite"})");
        description.describedComponents.push_back(
            {0, Format(R"({"class": "SpriteRenderer", "m_Sprite": "Quadrants", "m_Materials": ["Sprite"], "m_FlipX": %s})",
                       flipX ? "true" : "false")});
        core::string error;
        const bool written = WriteDataFolder(m_Folder, description, &error);
        // The sprite goes before the texture it refers to. Both are gone before the load, so the
        // objects the tests find come from the written files and not from the builder.
        DestroyObjectChecked(sprite, true);
        DestroyObjectChecked(texture, true);
        EXPECT_TRUE(written) << error;

        CreateSceneManager();
        // Set before the load, so that TearDown also cleans up after a load that fails.
        m_SceneLoaded = true;
        m_PreviousDirectory = GetCurrentDirectoryPath();
        // The load below names "level0" and "sharedassets0.assets" without a folder, so the
        // written folder has to be the working directory.
        SetCurrentDirectoryPath(m_Folder);
        // Keeps the load's console output out of the test log. The capture must be ended below, as
        // gtest allows one at a time.
        testing::internal::CaptureStdout();
        Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking("Assets/Sprite.nimbo", "level0",
                                                                   "sharedassets0.assets", 0, kLoadSceneFirstScene);
        testing::internal::GetCapturedStdout();
        EXPECT_NE(scene, nullptr);

        // The hooks and services are global. They are saved, the hook table is emptied so that the
        // frame starts from the hooks registered here, and both are put back after the one frame
        // so that later tests see them unchanged.
        const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
        const PlayerLoopServices savedServices = GetPlayerLoopServices();
        GetPlayerLoopHooks() = PlayerLoopHookTable();
        RegisterPlayerLoopHooks();
        InstallRenderManagerPreRender();
        PlayerLoop();
        GetPlayerLoopServices() = savedServices;
        GetPlayerLoopHooks() = savedHooks;

        dynamic_array<Object*> renderers(kMemTempAlloc);
        Object::FindObjectsOfType(SpriteRenderer::s_TypeRecord, renderers);
        EXPECT_EQ(renderers.size(), 1u);
        return renderers.empty() ? nullptr : static_cast<SpriteRenderer*>(renderers[0]);
    }

    void UnloadScene()
    {
        // The preload manager is stopped and destroyed first, before the objects of the scene it
        // loaded are deleted.
        StopPreloadManager();
        DestroyPreloadManager();
        dynamic_array<Object*> renderers(kMemTempAlloc);
        Object::FindObjectsOfType(SpriteRenderer::s_TypeRecord, renderers);
        // The pointers are gathered before anything is destroyed, so this relies on no two sprite
        // renderers sharing a hierarchy; the scene here has a single one.
        for (Object* renderer : renderers)
            DestroyGameObjectHierarchy(static_cast<SpriteRenderer*>(renderer)->GetGameObject());
        // Users come before what they use: materials before shaders, sprites before textures.
        // Objects that are not persistent were not loaded from a file and are left alone.
        for (const TypeRecord* type :
             {TypeOf<Material>(), TypeOf<Shader>(), TypeOf<Sprite>(), TypeOf<Texture2D>(), TypeOf<PreloadData>()})
        {
            dynamic_array<Object*> objects(kMemTempAlloc);
            Object::FindObjectsOfType(*type, objects);
            for (Object* object : objects)
                if (object->IsPersistent())
                    DeleteObjectLocked(object);
        }
        // Leaves a fresh, empty scene manager behind in place of the one that held the scene.
        DestroySceneManager();
        CreateSceneManager();
    }

    // Draws the renderer's node as the render loop does into a fresh 32 x 32 target; its pixels.
    std::vector<uint8_t> DrawNode(SpriteRenderer& renderer)
    {
        RenderNodeQueue queue;
        // The queue is new, so the node must get index 0. A negative index means that no node was
        // added; the empty result then fails the caller's size check.
        const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
        EXPECT_EQ(index, 0);
        if (index < 0)
            return {};
        RenderTexture* target = MakeRenderTexture(kTargetSize, kTargetSize);
        EXPECT_TRUE(target->Create());
        EXPECT_TRUE(RenderTexture::SetActive(target));
        // Cleared to transparent black, which matches none of the four colours, so a pixel the
        // quad misses can't pass for a quadrant.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        Material* material = renderer.GetMaterial(0);
        // The pass is set before the draw, because the draw callback needs the channels it
        // returns.
        const uint32_t* channels = material->SetPass(0, *GetGlobalShaderState(), 0, false);
        EXPECT_NE(channels, nullptr);
        const RenderNode& node = queue.GetNode(index);
        EXPECT_EQ(node.drawCallback, &DrawSpriteNode);
        // The shader places the quad by the object-to-world matrix alone, so the node's matrix has
        // to reach the device before the callback draws.
        SetDeviceWorldMatrix(*m_Device, node);
        node.drawCallback(queue, index, channels, 0);
        EXPECT_TRUE(CheckGLError("sprite node draw", "", 0));
        return ReadCurrent(kTargetSize, kTargetSize);
    }
    static SpritePixel At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        // Four bytes a pixel, rows from the bottom: (24, 8) starts at (8 * 32 + 24) * 4 = 1120.
        const size_t at = size_t(y * kTargetSize + x) * 4;
        return SpritePixel(pixels.begin() + long(at), pixels.begin() + long(at) + 4);
    }

    // Empty until LoadSpriteScene changes the working directory; TearDown takes empty as nothing
    // to restore.
    core::string m_PreviousDirectory;
    bool m_SceneLoaded = false;
};
} // namespace

// Checks the loaded objects first and the drawn pixels last, so a failure shows whether the data
// or the drawing went wrong.
TEST_F(SpriteRendererRoadTest, ABuilderWrittenSpriteDrawsItsQuadrantsInPlace)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    SpriteRenderer* renderer = LoadSpriteScene(false);
    ASSERT_NE(renderer, nullptr);
    Sprite* sprite = renderer->GetCachedSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_STREQ(sprite->GetName(), "Quadrants");
    EXPECT_EQ(sprite->GetRect().width, 16.0f);
    EXPECT_EQ(sprite->GetPixelsToUnits(), 8.0f);
    EXPECT_FALSE(sprite->GetRenderData().uvDirty) << "the UVs were computed at the wake";
    Texture2D* texture = sprite->GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_EQ(texture->GetPixel(0, 12, 3).g, 1.0f);
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    ASSERT_NE(static_cast<Material*>(renderer->GetMaterial(0)), nullptr);
    EXPECT_TRUE(renderer->IsInScene());
    const AABB& bounds = GetRendererScene().GetRendererAABB(renderer->GetSceneHandle());
    // 16 pixels at 8 per unit are 2 units wide, so half the width is 1.
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 1.0f);

    const std::vector<uint8_t> pixels = DrawNode(*renderer);
    ASSERT_EQ(pixels.size(), size_t(kTargetSize * kTargetSize * 4));
    // The quad fills the 32 x 32 target, two pixels to a texel, so each quadrant covers 16 x 16
    // pixels. The samples at 8 and 24 sit in the middle of the quadrants, well away from the
    // seams.
    EXPECT_EQ(At(pixels, 8, 8), kRed) << "lower left";
    EXPECT_EQ(At(pixels, 24, 8), kGreen) << "lower right";
    EXPECT_EQ(At(pixels, 8, 24), kBlue) << "upper left";
    EXPECT_EQ(At(pixels, 24, 24), kWhite) << "upper right";
}

TEST_F(SpriteRendererRoadTest, WithFlipXTheQuadrantsAreMirrored)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    SpriteRenderer* renderer = LoadSpriteScene(true);
    ASSERT_NE(renderer, nullptr);
    // Shows that the flag survived writing and loading, apart from its effect on the pixels.
    EXPECT_TRUE(renderer->GetFlipX());
    const std::vector<uint8_t> pixels = DrawNode(*renderer);
    ASSERT_EQ(pixels.size(), size_t(kTargetSize * kTargetSize * 4));
    // Left and right change places within each row while the rows stay put: red and green swap
    // below, blue and white above.
    EXPECT_EQ(At(pixels, 8, 8), kGreen) << "lower left";
    EXPECT_EQ(At(pixels, 24, 8), kRed) << "lower right";
    EXPECT_EQ(At(pixels, 8, 24), kWhite) << "upper left";
    EXPECT_EQ(At(pixels, 24, 24), kBlue) << "upper right";
}

// Needs neither the scene nor a draw: it writes a single file by hand, loads the sprite through
// the persistent manager and looks at its mesh on the CPU.
TEST_F(SpriteRendererRoadTest, ASpriteStoredWithVersionOneVerticesLoadsAndGetsItsUVsComputed)
{
    // The texture at 1, the sprite at 2 in the older layout: vertices with a stored "uv".
    Texture2D* texture = MakeQuadrantTexture();
    // This sprite only stands for the object's type in the file; its own data is replaced by the
    // older stored bytes, which is why the loaded name is "old sprite" and not "written".
    Sprite* sprite = MakeBuilderSprite("written", texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f);
    StoredSpriteV1 old;
    // Points at the texture, which is added to the file below under the same identifier 1.
    old.rd.texture.pathID = 1;
    StoredForm stored;
    MakeStoredForm(old, stored);
    SerializedFileBuilder file;
    file.AddObject(1, *texture);
    file.AddObjectBytes(2, *sprite, std::vector<uint8_t>(stored.bytes.begin(), stored.bytes.end()));
    // The type tree has to describe the older bytes, so the one for sprites is swapped to match;
    // the texture keeps its current tree.
    file.SetTypeTreeEdit([&](int32_t classID, TypeTree& tree) {
        if (classID == Sprite::kPersistentTypeID)
            tree.CopyFrom(stored.tree);
    });
    const core::string path = m_Folder + "/old.assets";
    ASSERT_TRUE(file.WriteToFile(path));
    // Destroyed before the load, so that the sprite and texture found below are read from the
    // file.
    DestroyObjectChecked(sprite, true);
    DestroyObjectChecked(texture, true);

    PathTablePersistentManager& manager = *GetPersistentManager();
    const InstanceID spriteID = manager.GetInstanceIDFromPathAndFileID(path.c_str(), 2);
    // The cast gives null both for a failed load and for an object of another type, so one
    // assertion covers both.
    auto* loaded = dynamic_cast<Sprite*>(manager.LoadObject(spriteID));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetName(), "old sprite");
    ASSERT_NE(loaded->GetTexture(), nullptr);
    loaded->RefreshUVs(false);
    const SpriteMeshData* mesh = loaded->GetMeshDataIfAny();
    ASSERT_NE(mesh, nullptr);
    // A quad: four corners, and two triangles of three indices each.
    ASSERT_EQ(mesh->vertices.size(), 4u);
    EXPECT_EQ(mesh->indices.size(), 6u);
    EXPECT_FLOAT_EQ(mesh->vertices[1].uv.x, 1.0f) << "the stored UV 9 is replaced";
    EXPECT_FLOAT_EQ(mesh->vertices[2].uv.y, 0.0f);
    // Fetched before the sprite is destroyed, since the texture is reached through it.
    Texture2D* loadedTexture = loaded->GetTexture();
    DestroyObjectChecked(loaded, true);
    DestroyObjectChecked(loadedTexture, true);
}
