// Cameras written by our builder into serialized files, with the current layout and with the
// older one, loaded through the persistent manager and the scene manager as the player loads
// them.
#include "Platform/Host/StandIns.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/FrameRendering.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Lets a type tree edit pick out the camera's tree by the class ID it is handed.
constexpr int32_t kCameraClassID = 20;

// Keeps two lists for clean-up: objects the tests produced themselves, held by pointer, and
// objects loaded from files, held by instance ID. A test that destroys a loaded camera early
// therefore leaves no dangling pointer here.
class CameraRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-cameraroad-XXXXXX")); }
    void TearDown() override
    {
        // Scenes go first, with the objects they own, then the loose loaded objects, then the
        // produced ones. The disk set-up is taken down last, after everything read from it is
        // gone.
        UnloadEveryScene();
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        host::GetStandInCalls().Reset();
        TearDownLocalDisk();
    }

    core::string PathIn(const char* name) const { return m_Folder + "/" + name; }

    // A camera on no game object, after Reset, as a new component starts.
    Camera* NewCamera()
    {
        // Produced directly rather than through a game object, so nothing else owns the camera;
        // m_Made takes it and TearDown destroys it.
        Camera* camera = static_cast<Camera*>(
            Object::Produce(TypeOf<Camera>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        camera->Reset();
        m_Made.push_back(camera);
        return camera;
    }

    // Writes the camera alone (local id 2) with the tree edit into a file of its own, then loads
    // it back.
    Camera* WriteAndLoad(Camera& camera, std::function<void(int32_t, TypeTree&)> edit = nullptr)
    {
        // The edit, when given, is passed the class ID and the type tree, so a test can make the
        // file describe an older layout. The result is null when loading fails or yields something
        // other than a Camera, which callers assert on before use.
        SerializedFileBuilder builder;
        builder.AddObject(2, camera);
        if (edit)
            builder.SetTypeTreeEdit(std::move(edit));
        // The counter gives each call its own path: camera0.assets, then camera1.assets. Instance
        // IDs are looked up by path and local ID, and the local ID is 2 every time, so the path is
        // what tells the files apart.
        const core::string path = PathIn(("camera" + std::to_string(m_Files++) + ".assets").c_str());
        EXPECT_TRUE(builder.WriteToFile(path));
        PathTablePersistentManager& manager = *GetPersistentManager();
        const InstanceID id = manager.GetInstanceIDFromPathAndFileID(path.c_str(), 2);
        // Recorded before the load, so TearDown looks for the object whatever the test does with
        // the result.
        m_Loaded.push_back(id);
        return dynamic_cast<Camera*>(manager.LoadObject(id));
    }

    // Flattened to vectors so that one EXPECT_EQ compares all the components exactly and prints
    // them when they differ.
    static std::vector<float> Values(const Rectf& r) { return {r.x, r.y, r.width, r.height}; }
    static std::vector<float> Values(const ColorRGBAf& c) { return {c.r, c.g, c.b, c.a}; }

    // Instance IDs in the order the tests asked for them; one test relies on index 1 being its
    // render texture.
    std::vector<InstanceID> m_Loaded;
    std::vector<Object*> m_Made;
    int m_Files = 0;
};

// The serialized fields after the behaviour's, in order, with the two aligned bools.
TEST_F(CameraRoadTest, GeneratedTypeTreeListsTheFieldsInOrder)
{
    Camera* camera = NewCamera();
    TypeTree tree;
    GenerateTypeTree(*camera, tree, 0);
    std::vector<std::string> names;
    // Walks only the direct children of the root, so nested nodes such as m_CullingMask.m_Bits are
    // not in this list; the path lookups further down reach them.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {
        "m_GameObject", "m_Enabled", "m_ClearFlags", "m_BackGroundColor", "m_NormalizedViewPortRect",
        "near clip plane", "far clip plane", "field of view", "orthographic", "orthographic size", "m_Depth",
        "m_CullingMask", "m_RenderingPath", "m_TargetTexture", "m_TargetDisplay", "m_TargetEye", "m_HDR",
        "m_OcclusionCulling", "m_StereoConvergence", "m_StereoSeparation", "m_StereoMirrorMode"};
    EXPECT_EQ(names, expected);
    // The current layout is version 2, both for the camera and for its culling mask node checked
    // at the end. The version one test lowers exactly these two numbers.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_STREQ(tree.Root().Type(), "Camera");
    // Spot checks of type and alignment. m_HDR and m_OcclusionCulling are neighbouring bools and
    // only the second carries the flag, so padding follows the pair and not each bool. Moving the
    // flag would shift every field read after it.
    const struct
    {
        const char* path;
        const char* type;
        bool aligned;
    } fields[] = {
        {"m_ClearFlags", "unsigned int", false},     {"m_BackGroundColor", "ColorRGBA", false},
        {"m_NormalizedViewPortRect", "Rectf", false}, {"orthographic", "bool", true},
        {"m_CullingMask", "BitField", false},         {"m_CullingMask.m_Bits", "unsigned int", false},
        {"m_RenderingPath", "int", false},            {"m_TargetTexture", "PPtr<RenderTexture>", false},
        {"m_HDR", "bool", false},                     {"m_OcclusionCulling", "bool", true},
        {"m_StereoMirrorMode", "bool", false},
    };
    for (const auto& field : fields)
    {
        const TypeTreeIterator found = tree.Root().FindChildByPath(field.path);
        // An assert rather than an expectation, since the lines below read the node that was
        // found.
        ASSERT_FALSE(found.IsNull()) << field.path;
        EXPECT_STREQ(found.Type(), field.type) << field.path;
        // Only the alignment bit is compared; other meta flags on the node do not matter here.
        EXPECT_EQ((found.GetNode().m_MetaFlags & kMetaFlagAlignBytes) != 0, field.aligned) << field.path;
    }
    EXPECT_EQ(tree.Root().FindChildByPath("m_CullingMask").GetNode().m_Version, 2);
}

// Every field comes back as written, the target texture among them.
TEST_F(CameraRoadTest, WrittenFieldsReadBackThroughThePersistentManager)
{
    Camera* camera = NewCamera();
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Owned by the fixture like the camera, and alive while the camera that refers to it is
    // written.
    m_Made.push_back(target);
    camera->SetClearFlags(3);
    camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    camera->SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    // Both clip planes lie within the limits applied on loading, and the rendering path 3 set
    // below is the top of its range, so clamping cannot alter what this test compares.
    camera->SetNear(0.5f);
    camera->SetFar(250.0f);
    camera->SetFieldOfView(45.0f);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(7.5f);
    camera->SetDepth(-2.0f);
    // Bits 0, 8 and 31. The top bit would be lost if the mask were narrowed to 16 bits on the way.
    camera->SetCullingMask(0x80000101u);
    camera->SetRenderingPath(3);
    camera->SetTargetTexture(target);
    camera->SetTargetDisplay(2);
    camera->SetTargetEye(1);
    camera->SetHDR(true);
    camera->SetUseOcclusionCulling(false);
    camera->SetStereoConvergence(4.0f);
    camera->SetStereoSeparation(0.05f);
    camera->SetStereoMirrorMode(true);

    SerializedFileBuilder builder;
    // Camera and texture go into the same file as local IDs 2 and 3, so the camera's reference can
    // be resolved within that file.
    builder.AddObject(2, *camera);
    builder.AddObject(3, *target);
    ASSERT_TRUE(builder.WriteToFile(PathIn("cameras.assets")));
    PathTablePersistentManager& manager = *GetPersistentManager();
    const InstanceID id = manager.GetInstanceIDFromPathAndFileID(PathIn("cameras.assets").c_str(), 2);
    m_Loaded.push_back(id);
    // Only the ID is taken here; no explicit load of the texture follows. It has to be reachable
    // through the loaded camera's own reference.
    m_Loaded.push_back(manager.GetInstanceIDFromPathAndFileID(PathIn("cameras.assets").c_str(), 3));
    Camera* loaded = dynamic_cast<Camera*>(manager.LoadObject(id));
    ASSERT_NE(loaded, nullptr);
    // Must be a second object: were it the original, every comparison below would pass without
    // reading the file.
    ASSERT_NE(loaded, camera);
    EXPECT_EQ(loaded->GetClearFlags(), 3u);
    // Exact equality is fair because the floats are stored and read back without arithmetic.
    EXPECT_EQ(Values(loaded->GetBackgroundColor()), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(Values(loaded->GetNormalizedViewportRect()), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(loaded->GetNear(), 0.5f);
    EXPECT_EQ(loaded->GetFar(), 250.0f);
    EXPECT_EQ(loaded->GetFieldOfView(), 45.0f);
    EXPECT_TRUE(loaded->GetOrthographic());
    EXPECT_EQ(loaded->GetOrthographicSize(), 7.5f);
    EXPECT_EQ(loaded->GetDepth(), -2.0f);
    EXPECT_EQ(loaded->GetCullingMask(), 0x80000101u);
    EXPECT_EQ(loaded->GetStoredRenderingPath(), 3);
    ASSERT_NE(loaded->GetTargetTexture(), nullptr);
    // Index 1 is the ID of local object 3 in the file, so the reference points to the file's
    // texture and not to the one produced at the start of the test.
    EXPECT_EQ(loaded->GetTargetTextureInstanceID(), m_Loaded[1]);
    EXPECT_EQ(loaded->GetTargetDisplay(), 2);
    EXPECT_EQ(loaded->GetTargetEye(), 1);
    EXPECT_TRUE(loaded->GetHDR());
    EXPECT_FALSE(loaded->GetUseOcclusionCulling());
    EXPECT_EQ(loaded->GetStereoConvergence(), 4.0f);
    EXPECT_EQ(loaded->GetStereoSeparation(), 0.05f);
    EXPECT_TRUE(loaded->GetStereoMirrorMode());
}

// Loaded data is clamped: a perspective camera's near plane to 0.01 and its far plane beyond it,
// the rendering path into [-1, 3]; an orthographic camera keeps its near plane.
TEST_F(CameraRoadTest, LoadedClipPlanesAndRenderingPathAreClamped)
{
    // In the first row near 0 is raised to 0.01 and far 0 to 0.01 + 0.01 = 0.02. In the second
    // near 1 stands and far 0.5, lying before it, becomes 1.01. Paths 7 and -5 are cut to 3 and
    // -1. The orthographic row passes through unchanged, its negative near plane included.
    const struct
    {
        bool orthographic;
        float nearPlane, farPlane;
        int path;
        float expectedNear, expectedFar;
        int expectedPath;
    } cases[] = {
        {false, 0.0f, 0.0f, 7, 0.01f, 0.02f, 3},
        {false, 1.0f, 0.5f, -5, 1.0f, 1.01f, -1},
        {true, -2.0f, 100.0f, 2, -2.0f, 100.0f, 2},
    };
    for (const auto& c : cases)
    {
        // The near plane differs in each row, so it is enough to name the failing case.
        SCOPED_TRACE(c.nearPlane);
        Camera* camera = NewCamera();
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearPlane);
        camera->SetFar(c.farPlane);
        camera->SetRenderingPath(c.path);
        Camera* loaded = WriteAndLoad(*camera);
        ASSERT_NE(loaded, nullptr);
        EXPECT_FLOAT_EQ(loaded->GetNear(), c.expectedNear);
        EXPECT_FLOAT_EQ(loaded->GetFar(), c.expectedFar);
        EXPECT_EQ(loaded->GetStoredRenderingPath(), c.expectedPath);
        // The loaded camera is destroyed within the loop, so its ID is dropped too; the written
        // one stays in m_Made until TearDown.
        DestroyObjectChecked(loaded, true);
        m_Loaded.clear();
    }
}

// Version 1 data: "orthographic" under its former name, and a 16-bit culling mask whose layer 5
// stands for the layers 16 to 31 that did not exist yet.
TEST_F(CameraRoadTest, VersionOneDataReadsTheFormerFieldNameAndWidensTheCullingMask)
{
    // 0x20 is layer 5 alone and must gain the upper half: 0x20 | 0xFFFF0000 = 0xFFFF0020. 0x11 is
    // layers 0 and 4, without layer 5, and must come back as it was.
    for (const uint32_t mask : {0x20u, 0x11u})
    {
        Camera* camera = NewCamera();
        camera->SetOrthographic(true);
        camera->SetCullingMask(mask);
        // Only the description of the data changes, through version numbers and one name. The
        // mask's bits keep their unsigned int node, so the reader takes the old road by version
        // and name, not by a different width in the file.
        Camera* loaded = WriteAndLoad(*camera, [](int32_t classID, TypeTree& tree) {
            if (classID != kCameraClassID)
                return;
            tree.GetNode(tree.Root().GetIndex()).m_Version = 1;
            const TypeTreeIterator ortho = tree.Root().FindChildByPath("orthographic");
            // Node names are offsets into the tree's string table, so renaming means adding the
            // string and pointing the node at it.
            tree.GetNode(ortho.GetIndex()).m_NameOffset = tree.FindOrAddString("is ortho graphic");
            const TypeTreeIterator bits = tree.Root().FindChildByPath("m_CullingMask");
            // The mask node carries a version of its own, apart from the root's, and is lowered
            // separately.
            tree.GetNode(bits.GetIndex()).m_Version = 1;
        });
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(loaded->GetOrthographic());
        EXPECT_EQ(loaded->GetCullingMask(), mask == 0x20u ? 0xFFFF0020u : 0x11u);
        DestroyObjectChecked(loaded, true);
        m_Loaded.clear();
    }
}

// The player's road: a data folder with one camera, its first scene loaded as start-up loads it.
// The camera reads as described, is enabled and was listed by the render manager once.
TEST_F(CameraRoadTest, ABuilderWrittenCameraIsLoadedEnabledAndHandedToTheRenderManager)
{
    // Stays in force for the whole test, as the aspect checked near the end depends on this screen
    // size.
    ScopedCameraTestScreen screen(1000, 500);
    DataFolderDescription description;
    // Only these four fields are described, each with a value checked after loading; the rectangle
    // is x, y, width, height.
    description.describedComponents = {
        {0, R"({"class": "Camera", "m_NormalizedViewPortRect": [0.25, 0, 0.5, 1], "m_ClearFlags": 2,
               "m_BackGroundColor": [1, 0, 0, 1], "m_Depth": 3})"}};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));

    host::GetStandInCalls().Reset();
    host::GetStandInCalls().recording = true;
    Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking("Assets/Main.nimbo", PathIn("level0"),
                                                               PathIn("sharedassets0.assets"), 0, kLoadSceneFirstScene);
    host::GetStandInCalls().recording = false;
    ASSERT_NE(scene, nullptr);
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Camera>(), found);
    // Guards found[0] and shows that the load made no second camera.
    ASSERT_EQ(found.size(), 1u);
    Camera& camera = static_cast<Camera&>(*found[0]);
    EXPECT_EQ(Values(camera.GetNormalizedViewportRect()), (std::vector<float>{0.25f, 0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(camera.GetClearFlags(), 2u);
    EXPECT_EQ(Values(camera.GetBackgroundColor()), (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(camera.GetDepth(), 3.0f);
    EXPECT_TRUE(camera.GetEnabled());
    EXPECT_TRUE(camera.IsAddedToManager());
    ASSERT_NE(camera.GetGameObjectPtr(), nullptr);
    EXPECT_STREQ(camera.GetGameObject().GetName(), "Root");
    const std::vector<Camera*>& listed = GetRenderManager().GetOnscreenCameras();
    // A count rather than a find, so being listed twice fails as well as being absent.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), &camera), 1);
    // Its aspect follows its pixel rectangle of the 1000 x 500 screen: 500 x 500.
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.0f);

    // Unloaded here instead of being left to TearDown, so the test can see the camera leave the
    // render manager's list.
    SceneManager& scenes = *GetSceneManager();
    scenes.UnloadSceneInternal(scene);
    scenes.RemoveScene(scene);
    EXPECT_TRUE(GetRenderManager().GetOnscreenCameras().empty());
}

// What the camera seam and the wrapped player-loop steps saw, frame by frame.
struct LoopRecord
{
    // Static because the lambdas installed below capture nothing and can reach their state only
    // this way. Tests clear the events before each stretch of frames they compare.
    static inline std::vector<std::string> events;
    // The steps that start-up installed, kept so the recording wrappers can still run them.
    static inline void (*batchModeUpdate)() = nullptr;
    static inline void (*clearIntermediate)() = nullptr;
    // The renderer the replaced cull reports as visible; null makes it report none.
    static inline BaseRenderer* seenByEveryCamera = nullptr;
};

// A renderer that draws nothing and only logs its visibility messages into the same list as the
// camera events, so their order relative to culls and renders can be checked.
class VisibilityProbe : public BaseRenderer
{
public:
    VisibilityProbe() : BaseRenderer(kRendererIntermediate) {}
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
    void RendererBecameVisible() override { LoopRecord::events.push_back("became visible"); }
    void RendererBecameInvisible() override { LoopRecord::events.push_back("became invisible"); }
};

// The player's road through real frames: a data folder with cameras of depths 1 and 0 loaded as
// start-up loads it, then frames of the player loop with the render manager's steps start-up
// installs. In batch mode there is no frame render (slot 81 runs only with a window), so the
// camera seam sees no camera; BatchModeUpdate runs once a frame at slot 82, the per-frame
// clearing once at slot 86. With a window each frame walks the depth-0 camera first, and a
// renderer both cameras see is told once that it became visible and, once nobody sees it, once
// that it became invisible at the start of the following frame.
TEST_F(CameraRoadTest, FramesOfThePlayerLoopWalkTheBuilderWrittenCamerasByDepth)
{
    ScopedCameraTestScreen screen(640, 480);
    DataFolderDescription description;
    description.rootCount = 2;
    // The first root has the greater depth, so a list in creation order would fail the depth check
    // below.
    description.describedComponents = {
        {0, R"({"class": "Camera", "m_Depth": 1})"},
        {1, R"({"class": "Camera", "m_Depth": 0})"}};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking("Assets/Main.nimbo", PathIn("level0"),
                                                               PathIn("sharedassets0.assets"), 0, kLoadSceneFirstScene);
    ASSERT_NE(scene, nullptr);
    const std::vector<Camera*> listed = GetRenderManager().GetOnscreenCameras();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]->GetDepth(), 0.0f);

    // Hooks and services are global, so they are copied here and put back at the end. They are
    // blanked before the install calls, which leaves the frames with just what those calls and the
    // wrappers provide.
    const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
    const PlayerLoopServices savedServices = GetPlayerLoopServices();
    const RenderManagerHooks savedRenderHooks = GetRenderManagerHooks();
    GetPlayerLoopHooks() = PlayerLoopHookTable();
    GetPlayerLoopServices() = PlayerLoopServices();
    RegisterPlayerLoopHooks();
    InstallRenderManagerPreRender();
    InstallFrameRendering();
    PlayerLoopServices& services = GetPlayerLoopServices();
    // The wrappers forward to the first two of these pointers, so they must be filled before being
    // saved.
    ASSERT_NE(services.batchModeCameraUpdate, nullptr);
    ASSERT_NE(services.clearPerFrameRendererEntries, nullptr);
    ASSERT_NE(services.updateRendererVisibility, nullptr);
    LoopRecord::events.clear();
    // Saved before the replacement; taken afterwards, the wrapper would call itself without end.
    LoopRecord::batchModeUpdate = services.batchModeCameraUpdate;
    LoopRecord::clearIntermediate = services.clearPerFrameRendererEntries;
    services.batchModeCameraUpdate = []
    {
        LoopRecord::events.push_back("BatchModeUpdate");
        LoopRecord::batchModeUpdate();
    };
    services.clearPerFrameRendererEntries = []
    {
        LoopRecord::events.push_back("ClearIntermediateRenderers");
        LoopRecord::clearIntermediate();
    };
    // The camera seam: culling reports the probe visible to every camera.
    GetRenderManagerOverridesForTests().cull = [](Camera& camera)
    {
        // Logged before the probe is reported, which is why "became visible" follows the first
        // cull in the expected order.
        LoopRecord::events.push_back("cull depth " + std::to_string(static_cast<int>(camera.GetDepth())));
        if (LoopRecord::seenByEveryCamera == nullptr)
            return;
        RendererScene& scene = GetRendererScene();
        const int node = static_cast<VisibilityProbe*>(LoopRecord::seenByEveryCamera)->GetSceneHandle();
        // Scene handles count static nodes first, while the dynamic list counts from its own
        // start. With 3 static nodes, handle 5 would be dynamic index 2.
        const int dynamic[] = {node - scene.GetStaticNodeCount()};
        // No static nodes are reported, hence the null list with count 0; the dynamic list holds
        // the probe alone.
        scene.NotifyVisible(nullptr, 0, dynamic, 1);
    };
    // Replaces the render entirely, so cameras are only logged and the probe is never asked for a
    // node.
    GetRenderManagerOverridesForTests().render = [](Camera& camera, int)
    { LoopRecord::events.push_back("render depth " + std::to_string(static_cast<int>(camera.GetDepth()))); };

    SetBatchMode(true);
    for (int frame = 0; frame < 3; ++frame)
        PlayerLoop();
    SetBatchMode(false);
    // Each batch frame must give exactly these two events, six over three frames. The whole list
    // is compared, so any cull or render event would fail it.
    const std::vector<std::string> batchFrame = {"BatchModeUpdate", "ClearIntermediateRenderers"};
    std::vector<std::string> threeBatchFrames;
    for (int frame = 0; frame < 3; ++frame)
        threeBatchFrames.insert(threeBatchFrames.end(), batchFrame.begin(), batchFrame.end());
    EXPECT_EQ(LoopRecord::events, threeBatchFrames);

    // Reports a valid state, and is made current for this thread below, before the windowed frames
    // are run.
    struct ValidDevice final : DeviceOnlyTestDevice
    {
        bool IsValidState() override { return true; }
    } device;
    SetCurrentGfxDeviceForThread(&device);
    VisibilityProbe probe;
    // The probe joins the scene only after the batch frames; the cull replacement uses this handle
    // to report it.
    probe.SetSceneHandle(GetRendererScene().AddRenderer(probe));
    ASSERT_GE(probe.GetSceneHandle(), 0);
    LoopRecord::seenByEveryCamera = &probe;
    LoopRecord::events.clear();
    PlayerLoop();
    PlayerLoop();
    const std::vector<std::string> walk = {"cull depth 0", "render depth 0", "cull depth 1", "render depth 1"};
    // The first frame has six events, the second five, because the probe was already visible. The
    // second camera's report of it in the first frame adds no message either.
    std::vector<std::string> expected = {"cull depth 0", "became visible", "render depth 0", "cull depth 1",
                                         "render depth 1", "ClearIntermediateRenderers"};
    expected.insert(expected.end(), walk.begin(), walk.end());
    expected.push_back("ClearIntermediateRenderers");
    EXPECT_EQ(LoopRecord::events, expected);
    // Nobody sees it in the third frame; the fourth frame's start tells it.
    LoopRecord::seenByEveryCamera = nullptr;
    // Cleared so that the counts and positions below start at the third frame.
    LoopRecord::events.clear();
    PlayerLoop();
    EXPECT_EQ(std::count(LoopRecord::events.begin(), LoopRecord::events.end(), "became invisible"), 0);
    PlayerLoop();
    // Two frames of five events each, four from the walk and one clearing, plus the single
    // invisible message: 11.
    EXPECT_EQ(LoopRecord::events.size(), 2 * (walk.size() + 1) + 1);
    EXPECT_EQ(std::count(LoopRecord::events.begin(), LoopRecord::events.end(), "became invisible"), 1);
    // Index 5, directly after the third frame's five events and so ahead of the fourth frame's
    // first cull.
    EXPECT_EQ(std::find(LoopRecord::events.begin(), LoopRecord::events.end(), "became invisible") -
                  LoopRecord::events.begin(),
              static_cast<std::ptrdiff_t>(walk.size() + 1));

    // Called while the test device is still current for this thread.
    EndFrameAndPresent();
    // The scene refers to the probe, a local of this test, so it must be removed before the probe
    // goes out of scope. The device is local too and is detached next for the same reason.
    GetRendererScene().RemoveRenderer(probe.GetSceneHandle());
    SetCurrentGfxDeviceForThread(nullptr);
    // Puts back the globals saved above; the overrides were not saved and return to their default
    // state, which drops the cull and render replacements.
    GetRenderManagerHooks() = savedRenderHooks;
    GetRenderManagerOverridesForTests() = RenderManagerTestOverrides();
    GetPlayerLoopServices() = savedServices;
    GetPlayerLoopHooks() = savedHooks;
    SceneManager& scenes = *GetSceneManager();
    scenes.UnloadSceneInternal(scene);
    scenes.RemoveScene(scene);
    EXPECT_TRUE(GetRenderManager().GetOnscreenCameras().empty());
}
} // namespace
