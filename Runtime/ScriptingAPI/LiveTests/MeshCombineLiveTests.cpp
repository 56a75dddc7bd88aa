// Mesh.CombineMeshes and the static-batching calls over the real runtime. The builder writes two
// quads into "sharedassets0.assets" and in "level0" a game object with a MeshFilter and a
// MeshRenderer; loaded through the persistent manager, a script combines the quads side by side
// into a new mesh and gives it to the filter, and the renderer's node drawn on the OpenGL core
// device (llvmpipe through EGL) paints both quads. The batching code's pair builds a combined
// mesh with one sub-mesh per record from its vertex offset.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{
// Takes two quads from a written data folder through a script's combine call to pixels on a render
// target. The fixture writes the folder, maps its files into the persistent manager and loads the
// level; the test passes the loaded filter and meshes to the probe, then draws what the filter
// holds afterwards. Meshes made by scripts belong to no file, so the test records their instance
// IDs for TearDown to destroy. The target is 32 pixels square, which puts 16 pixels to a unit of
// clip space.
constexpr int kCombineSize = 32;

// One source holds both stages, chosen by the VERTEX and FRAGMENT defines. The vertex stage uses
// the world position's x and y directly as clip coordinates, with no camera, so mesh positions
// translate straight into pixels. It is built twice, once for the data folder and once for the
// test to load on its device.
ShaderBuilder::BuiltShader BuildCombineShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 nimbo_ObjectToWorld;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=vec4((nimbo_ObjectToWorld*in_POSITION0).xy,0.0,1.0);}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader("Test/Combined", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    // The default is white while the material sets green, so a green pixel shows that the
    // material's own value reached the shader.
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    return built;
}

// The data folder's files by the names its files give each other, remapped to the folder for the
// environment's persistent manager and unloaded again afterwards. The shaders' file is left out:
// the environment's own folder has one by that name, loaded already; the test gives the material
// its shader itself.
const char* const kFolderFiles[] = {"level0", "sharedassets0.assets"};

class MeshCombineLive : public ShaderGLESFixture
{
protected:
    // mkdtemp replaces the X characters inside the string's own buffer, so the pattern holds the
    // real folder name only after the call.
    void SetUp() override
    {
        ShaderGLESFixture::SetUp();
        std::string pattern = TemporaryPath("nimbo-meshcombinelive-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern.c_str();
    }
    // Objects go before the files they came from: first the scripts' meshes, then the loaded game
    // objects with their components, then whatever else the files still have loaded. After that
    // the streams are unloaded and the remaps cleared, so the shared manager keeps no path into
    // the folder, and only then is the folder deleted. The base class comes last.
    void TearDown() override
    {
        // IDs are kept instead of pointers, so a mesh that is already gone is looked up as null
        // and skipped.
        for (InstanceID id : m_Made)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        dynamic_array<Object*> filters(kMemTempAlloc);
        Object::FindObjectsOfType(MeshFilter::s_TypeRecord, filters);
        for (Object* filter : filters)
            if (filter->IsPersistent())
                DestroyGameObjectHierarchy(static_cast<MeshFilter*>(filter)->GetGameObject());
        if (PathTablePersistentManager* manager = GetPersistentManager())
            for (const char* name : kFolderFiles)
            {
                std::set<Object*> loaded;
                manager->GetLoadedObjectsOfFile(name, loaded);
                for (Object* object : loaded)
                    DestroyObjectChecked(object, true);
                manager->UnloadStream(name, true);
                manager->SetPathRemap(name, "");
            }
        // With an error code remove_all reports failure without throwing, and a folder that cannot
        // be removed does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder.c_str(), ignored);
        ShaderGLESFixture::TearDown();
    }

    // The folder written and "level0" loaded through the persistent manager; its filter.
    MeshFilter* LoadLevel()
    {
        DataFolderDescription description;
        Mesh* left = MakeBuilderMesh("Left Quad");
        Mesh* right = MakeBuilderMesh("Right Quad");
        // The order matters: the test fetches the left quad by the first local identifier and the
        // right one by the next.
        description.assets = {left, right};
        description.shaders.push_back(BuildCombineShader());
        description.materials.push_back(R"({"name": "Green", "shader": "Test/Combined", "properties": {"_Color": [0, 1, 0, 1]}})");
        description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Left Quad"})"});
        description.describedComponents.push_back({0, R"({"class": "MeshRenderer", "m_Materials": ["Green"]})"});
        const bool written = WriteDataFolder(m_Folder, description);
        // The source meshes are destroyed once written, even if writing failed, so the quads used
        // later are those read back from the file.
        DestroyObjectChecked(left, true);
        DestroyObjectChecked(right, true);
        EXPECT_TRUE(written);
        PathTablePersistentManager* manager = GetPersistentManager();
        // ASSERT macros need a function returning void, so the check is an EXPECT followed by an
        // explicit return.
        EXPECT_NE(manager, nullptr);
        if (manager == nullptr)
            return nullptr;
        // Both names are remapped before loading, because level0 refers to the meshes in the other
        // file by its bare name.
        for (const char* name : kFolderFiles)
            manager->SetPathRemap(name, m_Folder + "/" + name);
        EXPECT_GE(manager->LoadFileCompletely("level0"), 0);
        dynamic_array<Object*> filters(kMemTempAlloc);
        Object::FindObjectsOfType(MeshFilter::s_TypeRecord, filters);
        EXPECT_EQ(filters.size(), 1u);
        return filters.empty() ? nullptr : static_cast<MeshFilter*>(filters[0]);
    }
    // Works only after LoadLevel has remapped the file. The result is null if the object is not a
    // Mesh, which the caller checks.
    Mesh* LoadedAsset(int64_t localIdentifier)
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        const InstanceID id = manager.GetInstanceIDFromPathAndFileID("sharedassets0.assets", localIdentifier);
        return dynamic_cast<Mesh*>(manager.LoadObject(id));
    }

    core::string m_Folder;
    std::vector<InstanceID> m_Made;
};

// A null result becomes an empty string, so a call that returned nothing shows up as a text
// mismatch and not as a crash.
std::string TextOf(ScriptingObjectPtr result)
{
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

// The buffer has four bytes per pixel in rows of kCombineSize: (8, 16) starts at (16 * 32 + 8) * 4
// = 2080.
std::vector<uint8_t> CombinedPixel(const std::vector<uint8_t>& pixels, int x, int y)
{
    const size_t at = size_t(y * kCombineSize + x) * 4;
    return std::vector<uint8_t>(pixels.begin() + long(at), pixels.begin() + long(at) + 4);
}
} // namespace

TEST_F(MeshCombineLive, AScriptCombinesTwoLoadedQuadsSideBySideAndTheRendererDrawsBoth)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    MeshFilter* filter = LoadLevel();
    ASSERT_NE(filter, nullptr);
    Mesh* left = LoadedAsset(kFirstAssetLocalIdentifier);
    Mesh* right = LoadedAsset(kFirstAssetLocalIdentifier + 1);
    ASSERT_TRUE(left != nullptr && right != nullptr);

    ScriptingInvocation call("Assembly - Probe.dll", "", "MeshCombineProbe", "Run");
    call.AddObject(ScriptingWrapperFor(filter));
    call.AddObject(ScriptingWrapperFor(left));
    call.AddObject(ScriptingWrapperFor(right));
    const std::string text = TextOf(call.Invoke());
    EXPECT_EQ(text, "8 1 12 True 25\n"
                    "2 4 -50\n"
                    "System.NullReferenceException");
    Mesh* combined = filter->GetSharedMesh();
    ASSERT_NE(combined, nullptr);
    // Recorded right after the null check, so TearDown destroys the mesh even if a later assertion
    // ends the test.
    m_Made.push_back(combined->GetInstanceID());
    EXPECT_STREQ(combined->GetName(), "Side By Side");
    auto* renderer = static_cast<MeshRenderer*>(filter->GetGameObject().QueryComponentByType(MeshRenderer::s_TypeRecord));
    ASSERT_NE(renderer, nullptr);
    // The script assigned the mesh to the filter only; the renderer's cached pointer has to have
    // followed, or the old quad would be drawn.
    EXPECT_EQ(renderer->GetCachedMesh(), combined);

    RenderNodeQueue queue;
    const int index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
    ASSERT_EQ(index, 0);
    RenderTexture* target = MakeRenderTexture(kCombineSize, kCombineSize);
    ASSERT_TRUE(target->Create());
    ASSERT_TRUE(RenderTexture::SetActive(target));
    // Red marks what the draw did not touch, as the material paints green.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    Material* material = renderer->GetMaterial(0);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Green");
    material->SetShader(Load(BuildCombineShader(), "Test/Combined"));
    // The shader has to be set before the pass is applied, and the channels returned here are what
    // the draw callback needs to bind the mesh's vertex data.
    const uint32_t* channels = material->SetPass(0, *GetGlobalShaderState(), 0, false);
    ASSERT_NE(channels, nullptr);
    // The vertex stage reads the object-to-world matrix, so it is set before the callback draws.
    SetDeviceWorldMatrix(*m_Device, queue.GetNode(index));
    queue.GetNode(index).drawCallback(queue, index, channels, 0);

    // The half-size quads span x from -0.75 to -0.25 and from 0.25 to 0.75, y from -0.25 to 0.25.
    const std::vector<uint8_t> pixels = ReadCurrent(kCombineSize, kCombineSize);
    const std::vector<uint8_t> green = {0, 255, 0, 255}, red = {255, 0, 0, 255};
    // Pixel 8 has its centre at 8.5 / 16 - 1 = -0.47, inside the left quad, and pixel 24 at 0.53,
    // inside the right one. Pixel 16 is at 0.03, in the gap, and row 24 at 0.53, above the quads'
    // upper edge of 0.25.
    EXPECT_EQ(CombinedPixel(pixels, 8, 16), green) << "the left quad";
    EXPECT_EQ(CombinedPixel(pixels, 24, 16), green) << "the right quad";
    EXPECT_EQ(CombinedPixel(pixels, 16, 16), red) << "between them";
    EXPECT_EQ(CombinedPixel(pixels, 8, 24), red) << "above the left quad";
    EXPECT_TRUE(CheckGLError("combined mesh draw", "", 0));

    // The static-batching pair on the same quads.
    ScriptingInvocation batch("Assembly - Probe.dll", "", "MeshCombineProbe", "StaticBatch");
    batch.AddObject(ScriptingWrapperFor(left));
    batch.AddObject(ScriptingWrapperFor(right));
    Mesh* batched = ScriptingObjectToNative<Mesh>(batch.Invoke());
    ASSERT_NE(batched, nullptr);
    m_Made.push_back(batched->GetInstanceID());
    EXPECT_STREQ(batched->GetName(), "Combined Mesh");
    // The mesh is marked unreadable, yet the native GetIndices below still has to return its
    // indices.
    EXPECT_FALSE(batched->GetIsReadable());
    EXPECT_EQ(batched->GetVertexCount(), 8u);
    ASSERT_EQ(batched->GetSubMeshCount(), 2);
    std::vector<uint32_t> indices;
    batched->GetIndices(indices, 0);
    ASSERT_FALSE(indices.empty());
    // The left quad's four vertices take 0 to 3, so indices from 4 up belong to the right quad.
    // The sub-meshes follow the order of the records and not that of the vertices, and the box
    // centres, 2 and then 0, confirm it.
    EXPECT_GE(indices[0], 4u) << "the second mesh's sub-mesh first, from its vertex offset";
    EXPECT_NEAR(batched->GetSubMesh(0).localAABB.m_Center.x, 2.0f, 1e-5f);
    EXPECT_NEAR(batched->GetSubMesh(1).localAABB.m_Center.x, 0.0f, 1e-5f);

    // With a null destination the call has to end in a managed exception, which the probe returns
    // as text.
    ScriptingInvocation intoNull("Assembly - Probe.dll", "", "MeshCombineProbe", "StaticBatchIntoNull");
    EXPECT_EQ(TextOf(intoNull.Invoke()), "System.NullReferenceException");
}
