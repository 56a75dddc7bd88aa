// The 2D physics settings written by our builder into "globalgamemanagers", loaded through the
// persistent manager as the player loads its global managers, then driving the 2D world through
// real frames of the player loop.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Physics2D/Engine/Common/b2Settings.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace
{
double s_Now = 50.0;

class Physics2DRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override
    {
        SetUpLocalDisk("/tmp/nimbo-physics2droad-XXXXXX");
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

    bool m_MadeManager = false;
};

TEST_F(Physics2DRoadTest, BuilderWrittenSettingsLoadIntoTheWorldAndStepItEachFixedStep)
{
    DataFolderDescription description;
    description.physics2DGravityY = -20.0f;
    description.physics2DVelocityIterations = 4;
    description.physics2DLayerCollisionRows = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u};
    description.fixedDeltaTime = 0.02f;
    core::string error;
    ASSERT_TRUE(WriteDataFolder(m_Folder, description, &error)) << error.c_str();

    const core::string managers = m_Folder + "/globalgamemanagers";
    ASSERT_TRUE(LoadGameManagersAndPreloadData(error, managers.c_str(), (managers + ".assets").c_str(),
                                               (1 << kManagerPhysics2DSettings) | (1 << kManagerTimeManager)))
        << error.c_str();
    Physics2DSettings* settings = GetPhysics2DSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(GetPersistentManager()->GetInstanceIDFromPathAndFileID(managers.c_str(), kPhysics2DSettingsLocalIdentifier),
              settings->GetInstanceID());
    EXPECT_FLOAT_EQ(settings->GetGravity().y, -20.0f);
    EXPECT_EQ(settings->GetVelocityIterations(), 4);
    EXPECT_EQ(settings->GetLayerCollisionMask(3), 0u);
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(3, 5));
    EXPECT_EQ(settings->GetLayerCollisionMask(4), 0xFFFFFFFFu);
    b2World* world = GetPhysics2DWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_FLOAT_EQ(world->GetGravity().x, 0.0f);
    EXPECT_FLOAT_EQ(world->GetGravity().y, -20.0f);
    EXPECT_FLOAT_EQ(b2_timeToSleep, settings->GetTimeToSleep());
    EXPECT_FLOAT_EQ(b2_maxRotation, 360.0f * 0.017453292f);

    // Real frames of 0.05 s with the loaded fixed delta of 0.02: the falling body's speed counts
    // the fixed steps the 2D hook made, two or three per frame.
    TimeManager* time = GetTimeManager();
    ASSERT_NE(time, nullptr);
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.02f);
    const TimeManagerRealtime savedRealtime = SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
    const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
    // The player's frame-clock hook with the module's two; the others need a screen and a device.
    PlayerLoopHookTable hooks;
    hooks[1] = &FrameStartTimeUpdate;
    hooks[40] = &Physics2DFixedUpdateHook;
    hooks[44] = &Physics2DInterpolateHook;
    GetPlayerLoopHooks() = hooks;
    time->ResetTime(true);
    for (int frame = 0; frame < 2; ++frame)
    {
        s_Now += 0.05;
        PlayerLoop();
    }
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.allowSleep = false;
    b2Body* body = world->CreateBody(def);
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        const float before = body->GetLinearVelocity().y;
        s_Now += 0.05;
        PlayerLoop();
            const float steps = (before - body->GetLinearVelocity().y) / (20.0f * 0.02f);
        EXPECT_NEAR(steps, std::round(steps), 1e-3f);
        EXPECT_GE(std::lround(steps), 2);
        EXPECT_LE(std::lround(steps), 3);
    }
    EXPECT_NEAR(-body->GetLinearVelocity().y / (20.0f * 0.02f), 10.0f, 1.0f);
    world->DestroyBody(body);
    GetPlayerLoopHooks() = savedHooks;
    SetTimeManagerRealtime(savedRealtime);
}
} // namespace

namespace
{
constexpr int32_t kPhysics2DSettingsClassID = 19;

// Older data: version 1 stored the query switches under their former names, and a later
// version named the callbacks switch "m_DeleteStopsCallbacks".
TEST_F(Physics2DRoadTest, OlderFieldNamesReadIntoTheCurrentFields)
{
    Physics2DSettings* written = static_cast<Physics2DSettings*>(
        Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    written->Reset();
    written->SetQueriesHitTriggers(false);
    written->SetQueriesStartInColliders(false);
    written->SetChangeStopsCallbacks(true);
    written->SetVelocityIterations(6);
    SerializedFileBuilder builder;
    builder.AddObject(2, *written);
    builder.SetTypeTreeEdit([](int32_t classID, TypeTree& tree) {
        if (classID != kPhysics2DSettingsClassID)
            return;
        tree.GetNode(tree.Root().GetIndex()).m_Version = 1;
        const std::pair<const char*, const char*> renames[] = {
            {"m_QueriesHitTriggers", "m_RaycastsHitTriggers"},
            {"m_QueriesStartInColliders", "m_RaycastsStartInColliders"},
            {"m_ChangeStopsCallbacks", "m_DeleteStopsCallbacks"}};
        for (const auto& [current, former] : renames)
        {
            const TypeTreeIterator field = tree.Root().FindChildByPath(current);
            ASSERT_FALSE(field.IsNull()) << current;
            tree.GetNode(field.GetIndex()).m_NameOffset = tree.FindOrAddString(former);
        }
    });
    const core::string path = m_Folder + "/old.assets";
    ASSERT_TRUE(builder.WriteToFile(path));
    DeleteObjectImmediate(written);

    PathTablePersistentManager& manager = *GetPersistentManager();
    Physics2DSettings* loaded =
        dynamic_cast<Physics2DSettings*>(manager.LoadObject(manager.GetInstanceIDFromPathAndFileID(path.c_str(), 2)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->GetQueriesHitTriggers());
    EXPECT_FALSE(loaded->GetQueriesStartInColliders());
    EXPECT_TRUE(loaded->GetChangeStopsCallbacks());
    EXPECT_EQ(loaded->GetVelocityIterations(), 6);
    EXPECT_EQ(loaded->GetLayerCollisionMatrix().size(), 32u);
    DestroyObjectChecked(loaded, true);
}
} // namespace
