// A renderer written by the builder onto the first scene's root, with two materials beside it,
// loaded as the player's first scene and stepped one frame through the player loop: loading
// queues it, and the render manager's pre-render step adds it to the renderer scene.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The first concrete renderer comes later: this one draws a box of half size 0.5 around its
// transform.
class RoadRenderer : public Renderer
{
public:
    RoadRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Adds no fields of its own, so the described m_Materials and m_SortingOrder are read by
        // the base class.
        Renderer::Transfer(transfer);
    }
    void UpdateLocalAABB() override { m_RendererData.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)); }
    static TypeRecord s_TypeRecord;
};
TypeRecord RoadRenderer::s_TypeRecord;
IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(RoadRenderer, "RoadRenderer")

void RegisterRoadRenderer()
{
    RegisterClassOfType<RoadRenderer>(&Renderer::s_TypeRecord, "", 5026, false, 0, "RoadRenderer");
}
// The comma expression runs the registrar during static initialization and yields true, so the
// class is on the list before SetUp brings the player classes up.
const bool s_Registered = (AddClassListRegistrar(&RegisterRoadRenderer), true);

class RendererRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_Registered);
        EnsurePlayerClassesInitialized();
        m_PreviousFs = GetFileSystem();
        m_Fs = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(m_Fs);
        std::string pattern = TemporaryPath("nimbo-rendererroad-XXXXXX");
        // mkdtemp replaces the trailing XXXXXX in the buffer itself, so the pattern has to be
        // writable and holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        // The read manager goes while its file system is still installed. The folder is then
        // deleted through m_Fs, which has to happen before the previous file system returns and
        // m_Fs is freed.
        DestroyAsyncReadManager();
        m_Fs->Delete(m_Folder.c_str(), true);
        SetFileSystem(m_PreviousFs);
        NIMBO_DELETE(m_Fs, kMemFile);
    }
    core::string PathIn(const char* name) const { return m_Folder + "/" + name; }

    core::string m_Folder;
    FileSystem* m_Fs = nullptr;
    FileSystem* m_PreviousFs = nullptr;
};

// The caller owns the material and destroys it itself. Its name is what a component's description
// refers to.
Material* NewMaterial(const char* name)
{
    Material* material =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    material->SetName(name);
    return material;
}
} // namespace

TEST_F(RendererRoadTest, ALoadedRendererJoinsTheSceneAtThePreRenderStepOfTheFirstFrame)
{
    Material* stone = NewMaterial("Stone");
    Material* moss = NewMaterial("Moss");
    DataFolderDescription description;
    description.scenes = {"Assets/Main.nimbo"};
    description.levelObjects = {stone, moss};
    description.describedComponents = {
        {0, R"({"class": "RoadRenderer", "m_Materials": ["Stone", "Moss"], "m_SortingOrder": 3})"}};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    // The originals go before the load, so the materials found through the renderer below can only
    // be the ones read back from the file.
    DestroyObjectChecked(stone, true);
    DestroyObjectChecked(moss, true);

    CreatePersistentManager(m_Folder);
    CreateSceneManager();
    SceneManager& scenes = *GetSceneManager();
    // What the load prints is captured and dropped, to keep it out of the test's output.
    testing::internal::CaptureStdout();
    Scene* scene = scenes.LoadSceneByFilesBlocking("Assets/Main.nimbo", PathIn("level0"),
                                                   PathIn("sharedassets0.assets"), 0, kLoadSceneFirstScene);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(scene, nullptr);

    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(RoadRenderer::s_TypeRecord, renderers);
    // Exactly one also shows that no renderer made for the writing is left over.
    ASSERT_EQ(renderers.size(), 1u);
    RoadRenderer& renderer = *static_cast<RoadRenderer*>(renderers[0]);
    GameObject& root = renderer.GetGameObject();
    ASSERT_EQ(renderer.GetMaterialCount(), 2);
    Material* first = renderer.GetMaterial(0);
    Material* second = renderer.GetMaterial(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->GetName(), "Stone");
    EXPECT_STREQ(second->GetName(), "Moss");
    // The key is refreshed by the awake of the load, which also queues the renderer.
    EXPECT_EQ(renderer.GetSortingKey(), 0x80008003u);
    // Loading leaves the renderer queued but outside the scene; both checks turn around after the
    // PlayerLoop call below.
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_TRUE(renderer.IsQueued());

    // Hooks and services are shared by the whole process. Copies are taken by value here and put
    // back after the frame, and the hook table is emptied before registering so that hooks left by
    // other tests do not run in it.
    const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
    const PlayerLoopServices savedServices = GetPlayerLoopServices();
    GetPlayerLoopHooks() = PlayerLoopHookTable();
    RegisterPlayerLoopHooks();
    InstallRenderManagerPreRender();
    PlayerLoop();
    EXPECT_TRUE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsQueued());
    AABB bounds;
    ASSERT_TRUE(GetRendererWorldAABB(root, bounds));
    // The local box is centred on the origin, so its world centre is the transform's position.
    // Extents are half sizes: 0.5 stands for a box one unit wide.
    const Vector3f position = static_cast<Transform*>(root.FindTransform())->GetPosition();
    EXPECT_EQ(bounds.m_Center.x, position.x);
    EXPECT_EQ(bounds.m_Extent.y, 0.5f);
    // The scene keeps bounds of its own, read by the handle the renderer has once it has joined.
    EXPECT_EQ(GetRendererScene().GetRendererAABB(renderer.GetSceneHandle()).m_Extent.z, 0.5f);
    GetPlayerLoopServices() = savedServices;
    GetPlayerLoopHooks() = savedHooks;

    StopPreloadManager();
    DestroyPreloadManager();
    DestroyObjectChecked(first, true);
    DestroyObjectChecked(second, true);
    // Destroying the root takes the renderer along, which must also leave the renderer scene: its
    // count falls back from 1 to 0.
    DestroyGameObjectHierarchy(root);
    EXPECT_EQ(GetRendererScene().GetRendererCount(), 0);
    dynamic_array<Object*> preloads(kMemTempAlloc);
    // The preload objects belong to no game object, so destroying the root does not reach them;
    // they are found by type instead.
    Object::FindObjectsOfType(*TypeOf<PreloadData>(), preloads);
    for (Object* preload : preloads)
        DeleteObjectLocked(preload);
    DestroySceneManager();
    // Later tests find a fresh scene manager. The persistent manager goes last, after the objects
    // loaded through it.
    CreateSceneManager();
    DestroyPersistentManager();
}
