#pragma once
// Common ground of the 2D road tests: the 2D module as engine start-up makes it, a builder-written
// folder loaded as the player's first scene, real frames of the player loop with its time and 2D
// hooks on a test clock, and the scene's unload, leaving the world and the loading state as they
// were.
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Objects/TimeManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

class Physics2DSceneTest : public LocalDiskTest
{
protected:
    // folderPattern is the folder's mkdtemp pattern, TemporaryPath("<name>-XXXXXX").
    explicit Physics2DSceneTest(const std::string& folderPattern) : m_FolderPattern(folderPattern) {}

    void SetUp() override
    {
        SetUpLocalDisk(m_FolderPattern);
        // The slots' classes, as engine start-up finds them.
        GetManagerContext().InitializeTypes();
        // The module's initialize, as engine start-up runs it, unless it ran already.
        if (GetPhysics2DModule() == nullptr)
        {
            CreatePhysics2DManager();
            m_MadeManager = true;
        }
        if (Physics2DGlobalState* state = GetPhysics2DGlobalState())
            state->manager = static_cast<Physics2DManager*>(GetPhysics2DModule());
    }
    void TearDown() override
    {
        for (int32_t slot : {kManagerPhysics2DSettings, kManagerTimeManager})
            if (Object* manager = GetManagerFromContext(slot))
            {
                GetManagerContext().SetManager(slot, nullptr);
                DeleteObjectImmediate(manager);
            }
        if (m_MadeManager)
            DestroyPhysics2DManager();
        TearDownLocalDisk();
    }

    // Writes the folder and loads its global managers (the 2D settings and the time manager).
    void LoadGlobalManagers(const DataFolderDescription& description)
    {
        core::string error;
        ASSERT_TRUE(WriteDataFolder(m_Folder, description, &error)) << error.c_str();
        const core::string managers = m_Folder + "/globalgamemanagers";
        ASSERT_TRUE(LoadGameManagersAndPreloadData(error, managers.c_str(), (managers + ".assets").c_str(),
                                                   (1 << kManagerPhysics2DSettings) | (1 << kManagerTimeManager)))
            << error.c_str();
    }
    // Writes the folder and loads its first scene as the player does.
    void LoadFirstScene(const DataFolderDescription& description)
    {
        // The player resolves the message tables in its graphics start; colliders hear their
        // transform's changes through them.
        GetMessageHandler().ResolveCallbacks();
        ASSERT_NO_FATAL_FAILURE(LoadGlobalManagers(description));
        CreateSceneManager();
        testing::internal::CaptureStdout();
        Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking(
            description.scenes[0], m_Folder + "/level0", m_Folder + "/sharedassets0.assets", 0, kLoadSceneFirstScene);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(scene, nullptr);
    }
    // The loaded time manager back at its start, as the player's first frame finds it, on the
    // test clock.
    static void ResetTime()
    {
        TimeManager* time = GetTimeManager();
        ASSERT_NE(time, nullptr);
        const TimeManagerRealtime savedRealtime = SetTimeManagerRealtime({[] { return Now(); }, [](double) {}});
        time->ResetTime(true);
        SetTimeManagerRealtime(savedRealtime);
    }
    // Real frames of frameSeconds of the player loop, with the player's frame-clock hook and the
    // module's two (the others need a screen and a device); afterFrame, when given, runs after
    // each.
    static void RunFrames(int count, double frameSeconds = 0.02, const std::function<void()>& afterFrame = {})
    {
        const TimeManagerRealtime savedRealtime = SetTimeManagerRealtime({[] { return Now(); }, [](double) {}});
        const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
        PlayerLoopHookTable hooks;
        hooks[1] = &FrameStartTimeUpdate;
        hooks[40] = &Physics2DFixedUpdateHook;
        hooks[44] = &Physics2DInterpolateHook;
        GetPlayerLoopHooks() = hooks;
        for (int frame = 0; frame < count; ++frame)
        {
            Now() += frameSeconds;
            PlayerLoop();
            if (afterFrame)
                afterFrame();
        }
        GetPlayerLoopHooks() = savedHooks;
        SetTimeManagerRealtime(savedRealtime);
    }
    // Destroys the scene's roots and the loading state: the world keeps only its ground body.
    static void UnloadScene(std::initializer_list<GameObject*> roots)
    {
        for (GameObject* root : roots)
            DestroyGameObjectHierarchy(*root);
        EXPECT_EQ(GetPhysics2DWorld()->GetJointCount(), 0);
        EXPECT_EQ(GetPhysics2DWorld()->GetBodyCount(), 1);
        StopPreloadManager();
        DestroyPreloadManager();
        dynamic_array<Object*> preloads(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<PreloadData>(), preloads);
        for (Object* preload : preloads)
            DeleteObjectLocked(preload);
        DestroySceneManager();
        CreateSceneManager();
    }

    // The test clock the frames read; it only moves forward, across the tests.
    static double& Now()
    {
        static double s_Now = 50.0;
        return s_Now;
    }

    std::string m_FolderPattern;
    bool m_MadeManager = false;
};

// The one object of the type there is.
template <typename T>
T& FindOnlyObjectOfType()
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<T>(), found);
    EXPECT_EQ(found.size(), 1u);
    return *static_cast<T*>(found[0]);
}
