// LODGroup on live game objects: its defaults, how it claims and releases renderers and tags their
// scene nodes, the disabled state, its warnings, bounds, transform changes, and its stored form
// (the stream round trip, the level cap and the version-1 upgrade).
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/LODGroupTestSupport.h"
#include "Runtime/Meshes/StoredLODGroupTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <set>

namespace
{
// Checks LODGroup from two sides: groups on game objects, whose effects are read from the
// manager's entries and the renderers' scene nodes, and groups without a game object, used for the
// stored form. Setters such as SetLODs register a live group again, which claims its renderers and
// tags the nodes of those already in the scene. A new renderer enters the scene in
// ProcessPendingRenderers, so tests call that before reading a node.
class LODGroupTest : public LODGroupTestBase
{
protected:
    // Makes a group with no game object. The base's list of game objects can't reach it, so
    // m_Detached keeps it for deletion in TearDown.
    LODGroup& Produce()
    {
        LODGroup* group = static_cast<LODGroup*>(
            Object::Produce(TypeOf<LODGroup>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Detached.push_back(group);
        return *group;
    }
    void TearDown() override
    {
        for (LODGroup* group : m_Detached)
            DeleteObjectImmediate(group);
        // The base must still run: it destroys the game objects and restores the global manager's
        // settings, which would otherwise leak into later tests.
        LODGroupTestBase::TearDown();
    }
    // The renderer must already be in the scene, as the node is found by its scene handle. Call it
    // again after a change rather than relying on an earlier result.
    static const SceneNode& NodeOf(const Renderer& renderer)
    {
        return GetRendererScene().GetRendererNode(renderer.GetSceneHandle());
    }
    std::vector<LODGroup*> m_Detached;
};

} // namespace

TEST_F(LODGroupTest, AGroupAddedAtRunTimeHasThreeLevelsSizeOneAtItsOriginAndAnEntry)
{
    // The null ends the list of component names, leaving an object with just a Transform, so the
    // group arrives through AddComponentByName.
    GameObject& go = MakeObject(nullptr);
    const int entries = GetLODGroupManager()->GetLODGroupCount();
    ASSERT_NE(AddComponentByName(go, "LODGroup", nullptr), nullptr);
    const LODGroup& group = *static_cast<LODGroup*>(go.QueryComponentByType(LODGroup::s_TypeRecord));
    ASSERT_EQ(group.GetLODCount(), 3);
    EXPECT_FLOAT_EQ(group.GetLODs()[0].screenRelativeHeight, 0.6f);
    EXPECT_FLOAT_EQ(group.GetLODs()[1].screenRelativeHeight, 0.3f);
    EXPECT_FLOAT_EQ(group.GetLODs()[2].screenRelativeHeight, 0.1f);
    for (const LOD& level : group.GetLODs())
    {
        EXPECT_EQ(level.fadeTransitionWidth, 0.0f);
        EXPECT_TRUE(level.renderers.empty());
    }
    EXPECT_EQ(group.GetSize(), 1.0f);
    EXPECT_EQ(group.GetLocalReferencePoint(), Vector3f(0, 0, 0));
    EXPECT_EQ(group.GetFadeMode(), kLODFadeNone);
    EXPECT_TRUE(group.GetEnabled());
    // The count includes reserved entry 0, so a new group's index equals the count before it: with
    // 1 entry, the group gets index 1 and the count becomes 2.
    EXPECT_EQ(group.GetLODGroupIndex(), entries);
    EXPECT_EQ(GetLODGroupManager()->GetLODGroupCount(), entries + 1);
}

TEST_F(LODGroupTest, ClaimedRenderersCarryTheGroupIndexAndTheMaskOfTheirLevels)
{
    MeshRenderer& both = MakeRenderer();
    MeshRenderer& middle = MakeRenderer();
    LODGroup& group = MakeGroup();
    // The first renderer is in levels 0 and 2, so its mask is 0x1 | 0x4 = 0x5, yet it is cached
    // once: three listings give two cached renderers.
    group.SetLODs(Levels({0.6f, 0.3f, 0.1f}, {{&both}, {&middle}, {&both}}));
    ProcessPendingRenderers(true);
    ASSERT_TRUE(both.IsInScene());
    EXPECT_EQ(both.GetLODGroup(), &group);
    EXPECT_EQ(middle.GetLODGroup(), &group);
    EXPECT_EQ(group.GetCachedRenderers().size(), 2u);
    EXPECT_EQ(NodeOf(both).lodMask, 0x05u);
    EXPECT_EQ(NodeOf(middle).lodMask, 0x02u);
    EXPECT_EQ(NodeOf(both).lodGroupIndex, group.GetLODGroupIndex());
    EXPECT_EQ(NodeOf(both).lodSystemIndex, 0);

    // Renderers already in the scene are tagged at once when the group registers again.
    group.SetLODs(Levels({0.6f, 0.3f}, {{&middle}, {&both}}));
    EXPECT_EQ(NodeOf(both).lodMask, 0x02u);
    EXPECT_EQ(NodeOf(middle).lodMask, 0x01u);

    // Deactivating the group lets them go.
    group.GetGameObject().Deactivate(0);
    // -1 means not registered at all, unlike the 0 of a disabled group, which keeps its claims.
    // The renderer stays in the scene, so its node can still be read and must be back to 0.
    EXPECT_EQ(group.GetLODGroupIndex(), -1);
    EXPECT_EQ(both.GetLODGroup(), nullptr);
    EXPECT_EQ(NodeOf(both).lodGroupIndex, 0);
    EXPECT_EQ(NodeOf(both).lodMask, 0u);
}

TEST_F(LODGroupTest, ADisabledGroupClaimsItsRenderersWithIndexZeroAndHasNoEntry)
{
    MeshRenderer& renderer = MakeRenderer();
    LODGroup& group = MakeGroup();
    group.SetLODs(Levels({0.5f}, {{&renderer}}));
    ProcessPendingRenderers(true);
    const int entries = GetLODGroupManager()->GetLODGroupCount();
    group.SetEnabled(false);
    EXPECT_FALSE(group.GetEnabled());
    // Index 0 is the reserved entry. The renderer remains claimed and keeps its level mask, so
    // another group can't take it while this one is disabled.
    EXPECT_EQ(group.GetLODGroupIndex(), 0);
    EXPECT_EQ(GetLODGroupManager()->GetLODGroupCount(), entries - 1);
    EXPECT_EQ(renderer.GetLODGroup(), &group);
    EXPECT_EQ(NodeOf(renderer).lodGroupIndex, 0);
    EXPECT_EQ(NodeOf(renderer).lodMask, 0x1u);
    // Forcing a level of a disabled group touches only the reserved entry.
    group.ForceLOD(0);
    EXPECT_EQ(GetLODGroupManager()->GetLODGroupCount(), entries - 1);
    group.SetEnabled(true);
    EXPECT_GT(group.GetLODGroupIndex(), 0);
    EXPECT_EQ(NodeOf(renderer).lodGroupIndex, group.GetLODGroupIndex());
}

TEST_F(LODGroupTest, ARendererListedByTwoGroupsStaysWithTheFirstAndTheSecondWarns)
{
    MeshRenderer& renderer = MakeRenderer();
    LODGroup& first = MakeGroup();
    first.SetLODs(Levels({0.5f}, {{&renderer}}));
    LODGroup& second = MakeGroup();
    second.GetGameObject().SetName("Second");
    first.GetGameObject().SetName("First");
    renderer.GetGameObject().SetName("Shared");
    LogCapture log;
    // The claim is made here, after the names are set and the capture has begun. The message names
    // the group making the attempt first, then the owner.
    second.SetLODs(Levels({0.5f}, {{&renderer}}));
    EXPECT_EQ(log.CountContaining("Renderer 'Shared' is registered with more than one LODGroup ('Second' and 'First')."),
              1u);
    EXPECT_EQ(renderer.GetLODGroup(), &first);
    EXPECT_TRUE(second.GetCachedRenderers().empty());
}

TEST_F(LODGroupTest, ADestroyedRendererLeavesItsGroupsList)
{
    MeshRenderer& kept = MakeRenderer();
    MeshRenderer& destroyed = MakeRenderer();
    LODGroup& group = MakeGroup();
    group.SetLODs(Levels({0.5f, 0.2f}, {{&destroyed}, {&kept}}));
    ASSERT_EQ(group.GetCachedRenderers().size(), 2u);
    GameObject* owner = destroyed.GetGameObjectPtr();
    // The owner leaves the list before it is destroyed; otherwise TearDown would destroy it a
    // second time through a dangling pointer.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), owner));
    DestroyObjectChecked(owner, false);
    ASSERT_EQ(group.GetCachedRenderers().size(), 1u);
    EXPECT_EQ(group.GetCachedRenderers()[0], &kept);
    // The dangling reference is skipped when the group registers again.
    group.SetSize(2.0f);
    EXPECT_EQ(group.GetCachedRenderers().size(), 1u);
}

TEST_F(LODGroupTest, RecalculatedBoundsSpanTheRenderersInTheGroupsSpaceOrFallBackToSizeOne)
{
    LODGroup& empty = MakeGroup(Vector3f(5, 0, 0));
    // Values other than the fallback ones, so that the reset to size 1 and a zero reference point
    // can be seen.
    empty.SetSize(7.0f);
    empty.SetLocalReferencePoint(Vector3f(1, 1, 1));
    empty.SetLODs(Levels({0.5f}));
    empty.RecalculateBounds();
    EXPECT_EQ(empty.GetSize(), 1.0f);
    EXPECT_EQ(empty.GetLocalReferencePoint(), Vector3f(0, 0, 0));

    MeshRenderer& near = MakeRenderer(Vector3f(2, 0, 0));
    MeshRenderer& far = MakeRenderer(Vector3f(5, 0, 0));
    LODGroup& group = MakeGroup(Vector3f(1, 0, 0));
    group.SetLODs(Levels({0.5f, 0.2f}, {{&near}, {&far}}));
    // The quads reach half a unit to each side of local x 1 and 4, so they span 0.5 to 4.5. The
    // size is the longest side, 4 against 1 in y, and the reference point is the centre, 2.5.
    // Adding the group's own x of 1 gives 3.5 in the world.
    group.RecalculateBounds();
    // Quads of 1 x 1 at group-local x 1 and 4.
    EXPECT_FLOAT_EQ(group.GetSize(), 4.0f);
    EXPECT_NEAR(group.GetLocalReferencePoint().x, 2.5f, 1e-5f);
    EXPECT_NEAR(group.GetLocalReferencePoint().y, 0.0f, 1e-5f);
    const LODGroupEntry& entry = GetLODGroupManager()->GetEntry(group.GetLODGroupIndex());
    EXPECT_NEAR(entry.worldReferencePoint.x, 3.5f, 1e-5f);
    EXPECT_FLOAT_EQ(entry.worldSize, 4.0f);

    const MinMaxAABB meshBounds = group.CalculateMeshBounds();
    EXPECT_NEAR(meshBounds.GetMin().x, 0.5f, 1e-5f);
    EXPECT_NEAR(meshBounds.GetMax().x, 4.5f, 1e-5f);
}

TEST_F(LODGroupTest, TransformChangesMoveTheEntryAndScaleChangesResizeIt)
{
    LODGroup& group = MakeGroup();
    group.SetLocalReferencePoint(Vector3f(0, 1, 0));
    group.SetLODs(Levels({0.5f}));
    const int index = group.GetLODGroupIndex();
    Transform& transform = TransformOf(group.GetGameObject());
    transform.SetPosition(Vector3f(3, 0, 0));
    EXPECT_EQ(GetLODGroupManager()->GetEntry(index).worldReferencePoint, Vector3f(3, 1, 0));
    // The world size takes the largest absolute scale, 3, so the switch distance becomes 3 / 0.5 =
    // 6. The reference point keeps the sign: its local y of 1 lands at -3.
    transform.SetLocalScale(Vector3f(1, -3, 2));
    EXPECT_FLOAT_EQ(GetLODGroupManager()->GetEntry(index).worldSize, 3.0f);
    EXPECT_FLOAT_EQ(GetLODGroupManager()->GetEntry(index).lodDistances[0], 6.0f);
    EXPECT_EQ(GetLODGroupManager()->GetEntry(index).worldReferencePoint, Vector3f(3, -3, 0));
}

TEST_F(LODGroupTest, TheStreamFormRoundTripsAndMoreThanEightStoredLevelsAreCut)
{
    MeshRenderer& renderer = MakeRenderer();
    LODGroup& source = Produce();
    source.SetLocalReferencePoint(Vector3f(1, 2, 3));
    source.SetSize(2.5f);
    source.SetFadeMode(kLODFadeCrossFade);
    source.SetAnimateCrossFading(true);
    std::vector<LOD> levels;
    // Ten levels exceed the cap of eight on purpose. Heights fall by 0.08 from 0.9, so level 9 has
    // 0.9 - 0.72 = 0.18. The renderer sits in level 1, which survives the cut.
    for (int i = 0; i < 10; ++i)
    {
        LOD level;
        level.screenRelativeHeight = 0.9f - 0.08f * float(i);
        level.fadeTransitionWidth = 0.25f;
        if (i == 1)
            level.renderers.push_back({PPtr<Renderer>(&renderer)});
        levels.push_back(level);
    }
    source.SetLODs(levels);
    source.SetEnabled(false);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(bytes, source, 0);

    LODGroup& read = Produce();
    ReadObjectFromBuffer(read, bytes, 0);
    EXPECT_EQ(read.GetLocalReferencePoint(), Vector3f(1, 2, 3));
    EXPECT_EQ(read.GetSize(), 2.5f);
    EXPECT_EQ(read.GetFadeMode(), kLODFadeCrossFade);
    EXPECT_TRUE(read.GetAnimateCrossFading());
    EXPECT_FALSE(read.GetEnabled());
    ASSERT_EQ(read.GetLODCount(), 10);
    EXPECT_FLOAT_EQ(read.GetLODs()[9].screenRelativeHeight, 0.18f);
    ASSERT_EQ(read.GetLODs()[1].renderers.size(), 1u);
    EXPECT_EQ(read.GetLODs()[1].renderers[0].renderer.GetInstanceID(), renderer.GetInstanceID());
    // Neither SetLODs on the detached source nor the read shortens the list; CheckConsistency
    // does, dropping the two levels at the end.
    read.CheckConsistency();
    EXPECT_EQ(read.GetLODCount(), 8);
    // The remapper reaches the levels' renderer references.
    struct Recorder final : IdRemapFunctor
    {
        // Returning the id unchanged records the visit while leaving the group's references as
        // they were.
        InstanceID RemapInstanceID(InstanceID id, uint32_t) override
        {
            seen.insert(id);
            return id;
        }
        std::set<InstanceID> seen;
    } recorder;
    RemapTransfer remap(kNoTransferFlags, false);
    remap.SetFunctor(&recorder);
    read.VirtualTransfer(remap);
    EXPECT_EQ(recorder.seen.count(renderer.GetInstanceID()), 1u);

    // A stream cut inside the levels reads what is there and never more.
    bytes.resize_uninitialized(bytes.size() - 30);
    LODGroup& cut = Produce();
    LogCapture log;
    ReadObjectFromBuffer(cut, bytes, 0);
    EXPECT_TRUE(log.Contains("Error while reading serialized data."));
    // The exact count depends on where the cut falls, so the test sets just an upper bound, the
    // number of levels written.
    EXPECT_LE(cut.GetLODCount(), 10);
}

TEST_F(LODGroupTest, VersionOneLevelsAreUpgradedAndTheirFadeModesSwapped)
{
    MeshRenderer& renderer = MakeRenderer();
    const struct
    {
        // The old form stores a mode in each level, the new one a single mode for the group.
        // Stored 1 becomes kLODFadeSpeedTree and 2 becomes kLODFadeCrossFade; 7 is no known mode
        // and falls back to none. Both levels hold the same value, so the test doesn't settle
        // which would win if they differed.
        int32_t storedMode;
        int32_t mode;
    } cases[] = {{1, kLODFadeSpeedTree}, {2, kLODFadeCrossFade}, {0, kLODFadeNone}, {7, kLODFadeNone}};
    for (const auto& c : cases)
    {
        StoredLODGroupV1 old;
        for (float height : {0.7f, 0.2f})
        {
            StoredLODStruct50 level;
            level.screenRelativeHeight = height;
            level.fadeMode = c.storedMode;
            level.fadeTransitionWidth = height * 0.5f;
            level.renderers.push_back({PPtr<Renderer>(&renderer)});
            old.levels.push_back(level);
        }
        // A new group is enabled by default, so false proves that the flag was read from the old
        // data.
        old.enabled = false;
        StoredForm stored;
        MakeStoredForm(old, stored);

        LODGroup& group = Produce();
        MemoryCacheReader source(stored.bytes);
        SafeReadTransfer transfer;
        // The reader is given the old form's own type tree along with its bytes, so that the
        // version 1 layout can be matched to the current fields.
        transfer.Init(stored.tree.Root(), 0, stored.bytes.size(), 0, kMemSerialization)
            .InitRead(source, 0, stored.bytes.size());
        group.VirtualTransfer(transfer);
        transfer.GetCachedReader().End();

        EXPECT_EQ(group.GetFadeMode(), c.mode) << c.storedMode;
        ASSERT_EQ(group.GetLODCount(), 2);
        EXPECT_FLOAT_EQ(group.GetLODs()[0].screenRelativeHeight, 0.7f);
        // Widths pass through the upgrade unchanged: level 1 stored 0.2 * 0.5 = 0.1.
        EXPECT_FLOAT_EQ(group.GetLODs()[1].fadeTransitionWidth, 0.1f);
        ASSERT_EQ(group.GetLODs()[1].renderers.size(), 1u);
        EXPECT_EQ(group.GetLODs()[1].renderers[0].renderer.GetInstanceID(), renderer.GetInstanceID());
        // The loop doesn't set these two, so the expected values come from the defaults of
        // StoredLODGroupV1.
        EXPECT_EQ(group.GetLocalReferencePoint(), Vector3f(1, 2, 3));
        EXPECT_EQ(group.GetSize(), 4.0f);
        EXPECT_FALSE(group.GetEnabled());
    }
}
