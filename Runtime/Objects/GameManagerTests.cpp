// The manager slots, the manager bases' names and transfers, and slot clearing on deletion.
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

namespace
{
class ManagerContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        m_Saved = GetManagerContext();
    }
    void TearDown() override { GetManagerContext() = m_Saved; }

    static Object* ProduceTagManager()
    {
        return Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    }

private:
    ManagerContext m_Saved;
};

TEST_F(ManagerContextTest, SlotOrderAndTypes)
{
    struct Case
    {
        int32_t slot;
        const char* name;
    };
    for (const Case& c : {Case{0, "PlayerSettings"}, Case{2, "TagManager"}, Case{8, "DelayedCallManager"},
                          Case{10, "BuildSettings"}, Case{19, "RuntimeInitializeOnLoadManager"},
                          Case{23, "CrashReportManager"}, Case{24, "OcclusionCullingSettings"},
                          Case{25, "RenderSettings"}, Case{27, "NavMeshSettings"}})
        EXPECT_STREQ(ManagerContext::GetSlotClassName(c.slot), c.name) << c.slot;
    EXPECT_EQ(ManagerContext::GetSlotClassName(28), nullptr);
    EXPECT_EQ(ManagerContext::GetSlotClassName(-1), nullptr);

    GetManagerContext().InitializeTypes();
    EXPECT_EQ(GetManagerContext().slotTypes[kManagerTagManager], TypeOf<TagManager>());
    EXPECT_EQ(GetManagerContext().slotTypes[kManagerDelayedCallManager], TypeOf<DelayedCallManager>());
    // Classes of subsystems that are not registered leave their slot type unknown.
    EXPECT_EQ(GetManagerContext().slotTypes[kManagerRenderSettings], nullptr);
}

TEST_F(ManagerContextTest, SetHasGetAndOutOfRange)
{
    ManagerContext& context = GetManagerContext();
    context.SetManager(kManagerRenderSettings, nullptr);
    EXPECT_EQ(GetManagerFromContext(25), nullptr); // no scene loaded
    EXPECT_FALSE(context.HasManager(25));

    Object* manager = ProduceTagManager();
    context.SetManager(kManagerTagManager, manager);
    EXPECT_TRUE(context.HasManager(kManagerTagManager));
    EXPECT_EQ(GetManagerPtrFromContext(kManagerTagManager), manager);

    context.SetManager(28, manager);
    context.SetManager(-1, manager);
    EXPECT_EQ(GetManagerFromContext(28), nullptr);
    EXPECT_EQ(GetManagerFromContext(-1), nullptr);
    EXPECT_FALSE(context.HasManager(28));
    DeleteObjectImmediate(manager);
    EXPECT_TRUE(IsApplicationPlaying());
}

TEST_F(ManagerContextTest, DeletingAManagerClearsEverySlotHoldingIt)
{
    ManagerContext& context = GetManagerContext();
    Object* manager = ProduceTagManager();
    Object* other = ProduceTagManager();
    context.SetManager(kManagerTagManager, manager);
    context.SetManager(kManagerRenderSettings, manager);
    context.SetManager(kManagerTimeManager, other);

    DeleteObjectImmediate(manager);
    EXPECT_EQ(GetManagerFromContext(kManagerTagManager), nullptr);
    EXPECT_EQ(GetManagerFromContext(kManagerRenderSettings), nullptr);
    EXPECT_EQ(GetManagerFromContext(kManagerTimeManager), other);
    DeleteObjectImmediate(other);
    EXPECT_EQ(GetManagerFromContext(kManagerTimeManager), nullptr);
}

// A level manager as a scene subsystem would declare it.
class SceneSettings : public LevelGameManager
{
public:
    SceneSettings() : LevelGameManager(kMemBaseObject, ObjectCreationMode::RegisterLocked) {}
};

TEST_F(ManagerContextTest, NamesDefaultsAndEmptyBaseNode)
{
    Object* manager = ProduceTagManager();
    EXPECT_STREQ(manager->GetName(), "TagManager");
    GameManager* asManager = static_cast<GameManager*>(manager);
    EXPECT_TRUE(asManager->ManagerQuery());

    SceneSettings scene;
    scene.CacheRuntimeTypeIndex();
    EXPECT_STREQ(scene.GetName(), "LevelGameManager");
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &scene, sizeof(scene));
    scene.VirtualTransfer(transfer);
    const TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "LevelGameManager");
    EXPECT_EQ(tree.GetNodeCount(), 1u);
    DeleteObjectImmediate(manager);
}
} // namespace
