// The manager slots, the manager bases' names and transfers, and slot clearing on deletion.
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Saves the whole manager context by value before a test and puts it back afterwards, so slots and
// slot types changed by one test do not reach the next.
class ManagerContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        m_Saved = GetManagerContext();
    }
    void TearDown() override { GetManagerContext() = m_Saved; }

    // Makes a live TagManager; the tests put it in a slot themselves and delete it before they
    // end.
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
    // Slot 27 is the last with a name. The numbers on either side of the range must give null and
    // not read outside the table.
    EXPECT_EQ(ManagerContext::GetSlotClassName(28), nullptr);
    EXPECT_EQ(ManagerContext::GetSlotClassName(-1), nullptr);

    GetManagerContext().InitializeTypes();
    EXPECT_EQ(GetManagerContext().slotTypes[kManagerTagManager], TypeOf<TagManager>());
    EXPECT_EQ(GetManagerContext().slotTypes[kManagerDelayedCallManager], TypeOf<DelayedCallManager>());
    // Classes of subsystems that are not registered leave their slot type unknown.
    EXPECT_EQ(GetManagerContext().slotTypes[kManagerNetworkManager], nullptr);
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

    // Writes to slots 28 and -1 must be dropped, so the reads below find null and not the manager.
    context.SetManager(28, manager);
    context.SetManager(-1, manager);
    EXPECT_EQ(GetManagerFromContext(28), nullptr);
    EXPECT_EQ(GetManagerFromContext(-1), nullptr);
    EXPECT_FALSE(context.HasManager(28));
    // Deleting the manager runs its clean-up, which empties its slot before the fixture restores
    // the saved context.
    DeleteObjectImmediate(manager);
    EXPECT_TRUE(IsApplicationPlaying());
}

// One manager sits in two slots and a second one of the same class in a third. This tells clearing
// by object apart from clearing by class or by a single slot number.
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

    // SceneSettings has no type record of its own, so its class name comes from the record it
    // inherits from LevelGameManager.
    SceneSettings scene;
    // The object is built directly and not through Object::Produce, so the test caches its runtime
    // type index itself.
    scene.CacheRuntimeTypeIndex();
    EXPECT_STREQ(scene.GetName(), "LevelGameManager");
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &scene, sizeof(scene));
    scene.VirtualTransfer(transfer);
    const TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "LevelGameManager");
    // A single node means that the base adds no fields below the root.
    EXPECT_EQ(tree.GetNodeCount(), 1u);
    DeleteObjectImmediate(manager);
}

// The start-up loaders against a persistent manager double. The classes of the global slots
// belong to other subsystems, so the slot types are stood in by the object model's managers:
// a TagManager is what every slot expects unless a test says otherwise.
class ManagerLoaderTest : public ManagerContextTest
{
protected:
    void SetUp() override
    {
        // The base set-up must run first: it saves the context that the loop below overwrites.
        ManagerContextTest::SetUp();
        for (int32_t slot = 0; slot < kManagerCount; ++slot)
        {
            // Starting with empty slots lets a test read from HasManager which ones the loader
            // filled.
            GetManagerContext().managers[slot] = nullptr;
            GetManagerContext().slotTypes[slot] = TypeOf<TagManager>();
        }
        m_SavedPreload = GetPreloadDataAccess();
        // DelayedCallManager stands in for the preload class because it differs from TagManager,
        // so an object of the wrong class can be told from the right one.
        GetPreloadDataAccess() = {TypeOf<DelayedCallManager>(), &PreloadAssets};
    }
    void TearDown() override
    {
        // The objects are deleted while the test's own context is still in place, so their
        // clean-up clears its slots. The saved state comes back afterwards.
        for (Object* object : m_Made)
            DeleteObjectImmediate(object);
        GetPreloadDataAccess() = m_SavedPreload;
        ManagerContextTest::TearDown();
    }

    // Puts a live object of the class at a local file id of a file.
    Object* Place(const TypeRecord* type, const char* path, int64_t localFileID)
    {
        Object* object = Object::Produce(type, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
        // The fixture deletes what is listed here, so a test must not delete a placed object
        // itself.
        m_Made.push_back(object);
        // Placing a second object at the same path and id replaces the entry; the first object
        // stays alive but is no longer found there.
        persistent.pathIDs[{path, localFileID}] = object->GetInstanceID();
        return object;
    }
    void PlaceAllGlobalManagers()
    {
        // Uses the same slot + 1 rule as the loaders, so slot 0 lands at id 1.
        for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
            Place(TypeOf<TagManager>(), "globalgamemanagers", slot + 1);
    }
    // Gives the ids in the order they were asked for, which shows both the read order and where a
    // loader stopped. The lookups add up over the whole test.
    std::vector<int64_t> LookedUpFileIDs(const char* path) const
    {
        std::vector<int64_t> ids;
        for (const auto& [file, id] : persistent.pathLookups)
            if (file == path)
                ids.push_back(id);
        return ids;
    }

    // Fixed ids that a test can recognise when they arrive at LoadObjects.
    static void PreloadAssets(Object&, std::vector<InstanceID>& out) { out = {11, 12, 13}; }

    // The double that GetPersistentManagerPtr returns during these tests; it records lookups and
    // loads and answers from tables the tests fill.
    CountingPersistentManager persistent;

private:
    std::vector<Object*> m_Made;
    PreloadDataAccess m_SavedPreload;
};

TEST_F(ManagerLoaderTest, EarlyLoaderFillsItsSlotsInOrder)
{
    PlaceAllGlobalManagers();
    // Old text in error shows that the loader clears it even when it succeeds.
    core::string error("stale");
    EXPECT_TRUE(LoadEarlyGlobalManagers(error, "globalgamemanagers"));
    EXPECT_EQ(error, "");
    // These are slots 0, 1, 10, 6, 11 and 19 plus one, in the loader's order and not in slot
    // order.
    EXPECT_EQ(LookedUpFileIDs("globalgamemanagers"), (std::vector<int64_t>{1, 2, 11, 7, 12, 20}));
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
    {
        const bool early = slot == 0 || slot == 1 || slot == 6 || slot == 10 || slot == 11 || slot == 19;
        EXPECT_EQ(GetManagerContext().HasManager(slot), early) << slot;
    }
}

TEST_F(ManagerLoaderTest, EarlyLoaderStopsAtAWrongOrMissingManager)
{
    const char* kFailure =
        "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or "
        "built with mismatching\r\neditor and platform support versions.";
    PlaceAllGlobalManagers();
    // Local id 11 holds a manager of another class than the BuildSettings slot expects.
    GetManagerContext().slotTypes[kManagerBuildSettings] = TypeOf<DelayedCallManager>();
    core::string error;
    EXPECT_FALSE(LoadEarlyGlobalManagers(error, "globalgamemanagers"));
    EXPECT_EQ(error, Format(kFailure, "BuildSettings", 10));
    EXPECT_NE(GetManagerFromContext(kManagerBuildSettings), nullptr); // the wrong object stays
    EXPECT_EQ(GetManagerFromContext(kManagerGraphicsSettings), nullptr);
    // Ids 1, 2 and 11 were asked for and the loader gave up at the third, so GraphicsSettings,
    // which comes next, was not reached.
    EXPECT_EQ(LookedUpFileIDs("globalgamemanagers").size(), 3u);

    // A slot whose file has no object, and a slot whose class is not registered.
    GetManagerContext().slotTypes[kManagerBuildSettings] = TypeOf<TagManager>();
    // Id 12 belongs to slot 11. The four slots read before it resolve, so the message names
    // QualitySettings.
    persistent.pathIDs.erase({"globalgamemanagers", 12});
    EXPECT_FALSE(LoadEarlyGlobalManagers(error, "globalgamemanagers"));
    EXPECT_EQ(error, Format(kFailure, "QualitySettings", 11));
    // InputManager is second in the read order, so this failure is reported ahead of the
    // QualitySettings object that is still missing.
    GetManagerContext().slotTypes[kManagerInputManager] = nullptr;
    EXPECT_FALSE(LoadEarlyGlobalManagers(error, "globalgamemanagers"));
    EXPECT_EQ(error, Format(kFailure, "InputManager", 1));
}

TEST_F(ManagerLoaderTest, EarlyLoaderLoadsWhatIsNotLive)
{
    PlaceAllGlobalManagers();
    // The unrelated path keeps this object out of the loader's lookups while the fixture still
    // owns and deletes it.
    Object* stored = Place(TypeOf<TagManager>(), "unused", 1);
    // No live object has this id, so resolving it has to go through the double's loadable table.
    persistent.pathIDs[{"globalgamemanagers", 1}] = 777001;
    persistent.loadable[777001] = stored;
    core::string error;
    EXPECT_TRUE(LoadEarlyGlobalManagers(error, "globalgamemanagers"));
    EXPECT_EQ(GetManagerFromContext(kManagerPlayerSettings), stored);
    // The other five early managers are live, so just the first slot needs a load.
    EXPECT_EQ(persistent.loadObjectCalls, 1);
}

TEST_F(ManagerLoaderTest, FullLoaderFillsMaskedSlotsAndLoadsTheAssets)
{
    PlaceAllGlobalManagers();
    persistent.pathIDs.erase({"globalgamemanagers", 4}); // slot 3 has no manager
    // With an unknown slot type the full loader skips the slot without a failure, which is why
    // slot 7 is expected to be empty below.
    GetManagerContext().slotTypes[kManagerTimeManager] = nullptr;
    Place(TypeOf<DelayedCallManager>(), "globalgamemanagers.assets", 1);
    core::string error;
    EXPECT_TRUE(LoadGameManagersAndPreloadData(error, "globalgamemanagers", "globalgamemanagers.assets", -1));
    EXPECT_EQ(error, "");
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(GetManagerContext().HasManager(slot), slot < kGlobalManagerCount && slot != 3 && slot != 7)
            << slot;
    // All listed assets go to LoadObjects in one call, in the order the preload object gave them.
    ASSERT_EQ(persistent.loadObjectsCalls.size(), 1u);
    EXPECT_EQ(persistent.loadObjectsCalls[0], (std::vector<InstanceID>{11, 12, 13}));
    EXPECT_EQ(persistent.loadFileCalls, (std::vector<std::string>{"globalgamemanagers.assets"}));

    // Only the slots of the mask are touched.
    for (Object*& slot : GetManagerContext().managers)
        slot = nullptr;
    // The slots were emptied just before, so a filled one must come from this call, and the mask
    // has just bits 2 and 10 set.
    EXPECT_TRUE(LoadGameManagersAndPreloadData(error, "globalgamemanagers", "globalgamemanagers.assets",
                                               (1 << 2) | (1 << 10)));
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(GetManagerContext().HasManager(slot), slot == 2 || slot == 10) << slot;
}

TEST_F(ManagerLoaderTest, FullLoaderFailures)
{
    PlaceAllGlobalManagers();
    core::string error;
    // Nothing is placed in the asset file yet, so id 1 of that path does not resolve.
    EXPECT_FALSE(
        LoadGameManagersAndPreloadData(error, "globalgamemanagers", "globalgamemanagers.assets", -1));
    EXPECT_EQ(error, "PreloadData is missing. It should always be there.");
    EXPECT_TRUE(GetManagerContext().HasManager(kManagerTagManager)); // managers are in before the check

    // An object of another class at local id 1 is no PreloadData either.
    Object* other = Place(TypeOf<TagManager>(), "globalgamemanagers.assets", 1);
    EXPECT_FALSE(
        LoadGameManagersAndPreloadData(error, "globalgamemanagers", "globalgamemanagers.assets", -1));
    EXPECT_EQ(error, "PreloadData is missing. It should always be there.");
    // The class check comes before the asset work, so neither failed call got as far as loading
    // the file.
    EXPECT_TRUE(persistent.loadFileCalls.empty());
    (void)other;

    // Replaces the entry at id 1 with an object of the expected class, so the next call reaches
    // the file load.
    Place(TypeOf<DelayedCallManager>(), "globalgamemanagers.assets", 1);
    // The loader takes a non-zero result as failure.
    persistent.loadFileResult = 1;
    EXPECT_FALSE(
        LoadGameManagersAndPreloadData(error, "globalgamemanagers", "globalgamemanagers.assets", -1));
    EXPECT_EQ(error, "PlayerInitEngineGraphics: Loading game manager assets failed");
}

TEST_F(ManagerLoaderTest, NothingLoadsWithoutAPersistentManager)
{
    // Fetched before the manager is taken away, so the last check can prove that the fixture's
    // double was the one installed.
    CountingPersistentManager* installed = static_cast<CountingPersistentManager*>(GetPersistentManagerPtr());
    PersistentManager* previous = SetPersistentManager(nullptr);
    core::string error;
    EXPECT_FALSE(LoadEarlyGlobalManagers(error, "globalgamemanagers"));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(
        LoadGameManagersAndPreloadData(error, "globalgamemanagers", "globalgamemanagers.assets", -1));
    EXPECT_EQ(error, "PreloadData is missing. It should always be there.");
    // EXPECT checks do not end a test, so this line is reached and the double is back in place
    // even after one of them fails.
    SetPersistentManager(previous);
    EXPECT_EQ(installed, &persistent);
}

// The two start-up phases in the player's order: slot types, early managers, then after the
// graphics device the full load.
TEST_F(ManagerLoaderTest, StartUpPhasesInOrder)
{
    GetManagerContext().InitializeTypes();
    // Only the object model's managers are registered here; stand in the early ones.
    for (int32_t slot : {0, 1, 6, 10, 11, 19})
        GetManagerContext().slotTypes[slot] = TypeOf<TagManager>();
    PlaceAllGlobalManagers();
    Place(TypeOf<DelayedCallManager>(), "globalgamemanagers.assets", 1);

    core::string error;
    ASSERT_TRUE(LoadEarlyGlobalManagers(error, "globalgamemanagers"));
    // Slot 2 is not among the early slots, so it stays empty until the full load.
    EXPECT_FALSE(GetManagerContext().HasManager(kManagerTagManager));
    ASSERT_TRUE(LoadGameManagersAndPreloadData(error, "globalgamemanagers", "globalgamemanagers.assets", -1));
    // Slots whose class is registered are filled; the others stay as the early loader left them.
    EXPECT_TRUE(GetManagerContext().HasManager(kManagerTagManager));
    // A TagManager was placed for this slot too. The full loader asks just whether the slot type
    // is known, so the slot counts as filled.
    EXPECT_TRUE(GetManagerContext().HasManager(kManagerDelayedCallManager));
    EXPECT_TRUE(GetManagerContext().HasManager(kManagerBuildSettings));
    EXPECT_FALSE(GetManagerContext().HasManager(kManagerAudioManager));
    EXPECT_NE(GetTagManager(), nullptr);
    // Nothing in the test adds this tag, so a newly produced TagManager must already know it.
    EXPECT_EQ(GetTagManager()->TagFromName("Player"), 6);
}
} // namespace
