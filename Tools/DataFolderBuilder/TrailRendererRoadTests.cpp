// A trail on the player's path: the builder writes a TrailRenderer (lifetime 0.5 s, minimum
// distance 0.1, autodestruct) into "level0"; with the folder's time and delayed-call managers
// loaded as the player loads them and the scene loaded as its first scene, frames of the player
// loop on a test clock record the moving transform's positions with the game time, drop those
// older than the lifetime, and once the trail had two points and fell below two, the delayed
// calls of the frame destroy its game object.
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"

#include <gtest/gtest.h>

namespace
{
double s_TrailNow = 100.0;

class TrailRendererRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        SetUpLocalDisk(TemporaryPath("nimbo-trailrendererroad-XXXXXX"));
        GetManagerContext().InitializeTypes();
    }
    void TearDown() override
    {
        UnloadEveryScene();
        dynamic_array<Object*> preloads(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<PreloadData>(), preloads);
        for (Object* preload : preloads)
            DeleteObjectLocked(preload);
        for (int32_t slot : {kManagerTimeManager, kManagerDelayedCallManager})
            if (Object* manager = GetManagerFromContext(slot))
            {
                GetManagerContext().SetManager(slot, nullptr);
                DeleteObjectImmediate(manager);
            }
        TearDownLocalDisk();
    }

    // One frame of the player loop, frameSeconds after the last on the test clock.
    static void Frame(double frameSeconds = 0.1)
    {
        const TimeManagerRealtime savedRealtime =
            SetTimeManagerRealtime({[] { return s_TrailNow; }, [](double) {}});
        const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
        const PlayerLoopServices savedServices = GetPlayerLoopServices();
        const RenderManagerHooks savedRenderHooks = GetRenderManagerHooks();
        GetPlayerLoopHooks() = PlayerLoopHookTable();
        GetPlayerLoopServices() = PlayerLoopServices();
        GetRenderManagerHooks() = RenderManagerHooks();
        RegisterPlayerLoopHooks();
        InstallRenderManagerPlayerLoopServices();
        InstallRenderManagerPreRender();
        struct ValidDevice final : DeviceOnlyTestDevice
        {
            bool IsValidState() override { return true; }
        } device;
        SetCurrentGfxDeviceForThread(&device);
        s_TrailNow += frameSeconds;
        PlayerLoop();
        SetCurrentGfxDeviceForThread(nullptr);
        GetRenderManagerHooks() = savedRenderHooks;
        GetPlayerLoopServices() = savedServices;
        GetPlayerLoopHooks() = savedHooks;
        SetTimeManagerRealtime(savedRealtime);
    }
};
} // namespace

TEST_F(TrailRendererRoadTest, FramesRecordTheMovingTransformExpireOldPointsAndAutodestructTheTrail)
{
    DataFolderDescription description;
    description.describedComponents = {
        {0, R"({"class": "TrailRenderer", "m_Time": 0.5, "m_MinVertexDistance": 0.1, "m_Autodestruct": true})"}};
    core::string error;
    ASSERT_TRUE(WriteDataFolder(m_Folder, description, &error)) << error.c_str();
    const core::string managers = m_Folder + "/globalgamemanagers";
    ASSERT_TRUE(
        LoadGameManagersAndPreloadData(error, managers.c_str(), (managers + ".assets").c_str(),
                                       (1 << kManagerTimeManager) | (1 << kManagerDelayedCallManager)))
        << error.c_str();
    ASSERT_NE(GetDelayedCallManager(), nullptr);
    CreateSceneManager();
    testing::internal::CaptureStdout();
    Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking(description.scenes[0], m_Folder + "/level0",
                                                               m_Folder + "/sharedassets0.assets", 0,
                                                               kLoadSceneFirstScene);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(scene, nullptr);
    dynamic_array<Object*> trails(kMemTempAlloc);
    Object::FindObjectsOfType(TrailRenderer::s_TypeRecord, trails);
    ASSERT_EQ(trails.size(), 1u);
    TrailRenderer& trail = *static_cast<TrailRenderer*>(trails[0]);
    EXPECT_FLOAT_EQ(trail.GetTime(), 0.5f);
    EXPECT_TRUE(trail.GetAutodestruct());
    const InstanceID owner = trail.GetGameObject().GetInstanceID();
    Transform& transform = *static_cast<Transform*>(trail.GetGameObject().FindTransform());
    TimeManager& time = *GetTimeManager();
    {
        const TimeManagerRealtime saved = SetTimeManagerRealtime({[] { return s_TrailNow; }, [](double) {}});
        time.ResetTime(true);
        SetTimeManagerRealtime(saved);
    }
    Frame();

    transform.SetPosition(Vector3f(1, 0, 0));
    Frame();
    ASSERT_EQ(trail.GetPointCount(), 1) << "the first move records the position";
    const float firstStamp = trail.GetPointsHolder().points[trail.GetHeadIndex()].time;
    EXPECT_FLOAT_EQ(firstStamp, float(time.GetCurTime()));

    transform.SetPosition(Vector3f(1, 0.1f, 0));
    Frame();
    EXPECT_EQ(trail.GetPointCount(), 1) << "0.1 is not beyond the minimum distance";
    transform.SetPosition(Vector3f(1, 0.11f, 0));
    Frame();
    ASSERT_EQ(trail.GetPointCount(), 2) << "0.11 is";
    EXPECT_TRUE(trail.HadTwoPoints());

    // Standing still, the points age out; the frame that drops the first below two destroys the
    // game object through its delayed calls.
    int frames = 0;
    while (Object::IDToPointer(owner) != nullptr && frames < 20)
    {
        Frame();
        ++frames;
        if (Object::IDToPointer(owner) != nullptr)
        {
            EXPECT_GE(trail.GetPointCount(), 1);
        }
    }
    EXPECT_GT(time.GetCurTime(), double(firstStamp) + 0.5) << "not before the first point expired";
    EXPECT_EQ(Object::IDToPointer(owner), nullptr) << "destroyed after " << frames << " frames";
}
