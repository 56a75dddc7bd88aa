/*
 * Exercises the scene mapping by building small shares with known ids and hashes, then looking
 * records up, merging shares, cutting them out again and passing them through the stored form. A
 * fixture builder numbers systems, renderers and atlases from zero, so the expected index after a
 * merge is the old index plus the size of the array it was appended to. Order matters throughout:
 * the renderer lookup is built before a share is queried or appended, and the first scene is
 * assigned its range before others are appended behind it. Renderers are often compared by
 * address, which proves which record was found even when two records name the same id.
 */
#include "Runtime/Rendering/EnlightenSceneMapping.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GI/Enlighten/GIInterface.h"
#include "Runtime/Rendering/ClusterInterfaceTestSupport.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The fixed last byte keeps each result different from the zero hash that failed lookups answer,
// even for tag 0, so a test can tell a found hash from an absent one.
Hash128 MappingHash(uint8_t tag)
{
    Hash128 hash;
    hash.bytes[0] = tag;
    hash.bytes[15] = 0xA5;
    return hash;
}

// Builds one scene's share as the baking writes it: each system owns `renderersPerSystem`
// consecutive renderers (ids from firstRenderer) and its own atlas.
struct MappingBuilder
{
    EnlightenSceneMapping mapping;
    InstanceID nextRenderer;
    // Next unused hash tag. A system takes two tags, then one for each renderer and each atlas, so
    // System(3) from tag 1 uses 1 to 6. It wraps after 255, and shares merged in one test start
    // far enough apart for their hashes not to collide.
    uint8_t tag;

    MappingBuilder(InstanceID firstRenderer, uint8_t hashTag) : nextRenderer(firstRenderer), tag(hashTag) {}

    // Appends one system with its renderers and atlases, using indices local to this share.
    // Passing 0 atlases adds a system without one of its own, and a test that needs its atlas must
    // then set atlasIndex itself.
    MappingBuilder& System(int renderersPerSystem, int atlases = 1)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = static_cast<uint32_t>(mapping.GetRenderers().size());
        system.rendererSize = static_cast<uint32_t>(renderersPerSystem);
        // Taken before the atlases are pushed, so it names the first atlas added below. With no
        // atlas added it names the next one that a later system brings.
        system.atlasIndex = mapping.GetSystemAtlasCount();
        system.inputSystemHash = MappingHash(tag++);
        system.radiositySystemHash = MappingHash(tag++);
        // Read before the push, so it is the index this system is about to get, which its
        // renderers and atlases refer back to.
        const int32_t systemId = mapping.GetSystemCount();
        mapping.GetSystems().push_back(system);
        for (int i = 0; i < renderersPerSystem; ++i)
        {
            EnlightenRendererInformation renderer;
            renderer.renderer = PPtr<Object>::FromInstanceID(nextRenderer++);
            renderer.systemId = systemId;
            renderer.instanceHash = MappingHash(tag++);
            mapping.GetRenderers().push_back(renderer);
        }
        for (int i = 0; i < atlases; ++i)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = 64;
            atlas.atlasHash = MappingHash(tag++);
            atlas.firstSystemId = systemId;
            mapping.GetSystemAtlases().push_back(atlas);
        }
        return *this;
    }
    // The entry is stored unchecked, so tests can also describe a terrain with no chunks in one
    // direction.
    MappingBuilder& Terrain(int firstSystemId, int chunksX, int chunksY)
    {
        mapping.GetTerrainChunksInformation().push_back({firstSystemId, chunksX, chunksY});
        return *this;
    }
    // Builds the lookup last, once the renderers are in place, because lookups and AppendScene
    // depend on it. The mapping is returned as a copy and the builder keeps its own.
    EnlightenSceneMapping Done()
    {
        mapping.BuildRendererLookup();
        return mapping;
    }
};

// Stands in for a live GI system with a settable placement. Clearing ready lets a test check that
// the placement is ignored until output exists.
struct FixedGISystem : GISystem
{
    bool ready = true;
    GISystemPlacement placement;
    bool IsOutputReady() const override { return ready; }
    GISystemPlacement GetLightmapPlacement() const override { return placement; }
};
} // namespace

// Records 0, 1 and 2 start as ids 500, 501 and 502; renaming the last to 500 leaves two distinct
// ids for three records. The lookup must then hold two entries, with 500 leading to record 0.
TEST(EnlightenSceneMapping, RendererLookupKeepsTheLowerIndexAndAbsentEntriesAnswerEmpty)
{
    EnlightenSceneMapping mapping = MappingBuilder(500, 1).System(3).Done();
    // The third record names the first renderer again, with another hash.
    mapping.GetRenderers()[2].renderer = PPtr<Object>::FromInstanceID(500);
    // The edit above went straight into the array, so the lookup would still list 502 and miss the
    // duplicate without this rebuild.
    mapping.BuildRendererLookup();

    ASSERT_EQ(mapping.GetRendererLookup().size(), 2u);
    EXPECT_EQ(mapping.GetRendererInformation(500), &mapping.GetRenderers()[0]);
    EXPECT_EQ(mapping.GetInstanceHash(500), mapping.GetRenderers()[0].instanceHash);
    EXPECT_EQ(mapping.GetSystemHash(501), mapping.GetSystems()[0].inputSystemHash);
    EXPECT_EQ(mapping.GetSystemIndex(mapping.GetSystems()[0].inputSystemHash), 0);
    EXPECT_EQ(mapping.GetSystemAtlasForHash(mapping.GetSystems()[0].inputSystemHash),
              &mapping.GetSystemAtlases()[0]);
    EXPECT_EQ(mapping.GetSystemRenderer(0), &mapping.GetRenderers()[0]);
    // Counts the records in the system's run, so the duplicate id still counts and the answer is
    // 3, not 2.
    EXPECT_EQ(mapping.GetSystemRendererCount(0), 3);

    // Absent ids, hashes and indices out of range.
    EXPECT_EQ(mapping.GetRendererInformation(502), nullptr);
    // 499 lies below the lowest id and 502 above the highest, so the search in the sorted lookup
    // is tried past both ends.
    EXPECT_EQ(mapping.GetInstanceHash(499), Hash128());
    EXPECT_EQ(mapping.GetSystemHash(502), Hash128());
    EXPECT_EQ(mapping.GetSystemIndex(MappingHash(200)), -1);
    EXPECT_EQ(mapping.FindSystem(MappingHash(200)), nullptr);
    EXPECT_EQ(mapping.GetSystemAtlas(nullptr), nullptr);
    EXPECT_EQ(mapping.GetSystemAtlasForHash(MappingHash(200)), nullptr);
    EXPECT_EQ(mapping.GetSystemRenderer(-1), nullptr);
    EXPECT_EQ(mapping.GetSystemRenderer(1), nullptr);
    EXPECT_EQ(mapping.GetSystemRendererCount(1), 0);
    EXPECT_EQ(mapping.FindSceneRange(7), -1);
    // A renderer whose system index lies outside the systems has no system hash.
    mapping.GetRenderers()[1].systemId = 9;
    // No rebuild is needed after changing systemId, since the lookup ties ids to record positions
    // only.
    EXPECT_EQ(mapping.GetSystemHash(501), Hash128());
    // So does a system whose atlas index lies outside the atlases.
    mapping.GetSystems()[0].atlasIndex = 1;
    // With a single atlas, index 1 is the first one out of range, which checks the exact bound.
    EXPECT_EQ(mapping.GetSystemAtlas(&mapping.GetSystems()[0]), nullptr);

    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetProbesets().push_back(MappingHash(77));
    mapping.GetProbeSetHashes(hashes);
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0], MappingHash(77));
    // The array still holds the probe set hash from the call before. A size of 1 afterwards shows
    // that the call replaces the contents and does not add to them.
    mapping.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0], mapping.GetSystems()[0].radiositySystemHash);
}

// The loaded share counts from zero, so each index in it has to grow by what the mapping already
// holds: 10 for renderers, 4 for systems and 3 for atlases.
TEST(EnlightenSceneMapping, AppendSceneRebasesTheAppendedRecords)
{
    // 10 renderers, 4 systems and 3 atlases (the last two systems share one).
    MappingBuilder current(100, 1);
    // The third system adds no atlas of its own. After the two assignments below, systems 1 and 2
    // both use atlas 1 and system 3 uses atlas 2, so the atlas count differs from the system count
    // and a mix-up of the two offsets would show.
    current.System(4).System(3).System(2, 0).System(1);
    current.mapping.GetSystems()[2].atlasIndex = 1;
    current.mapping.GetSystems()[3].atlasIndex = 2;
    EnlightenSceneMapping mapping = current.Done();
    // Gives scene 1 the range of all four systems present so far, {1, 0, 4}. It has to come before
    // the append, whose systems belong to another scene.
    mapping.AssignToScene(1);
    mapping.GetProbesets().push_back(MappingHash(90));
    ASSERT_EQ(mapping.GetRenderers().size(), 10u);
    ASSERT_EQ(mapping.GetSystemAtlasCount(), 3);

    MappingBuilder loaded(200, 100);
    loaded.System(2).Terrain(0, 1, 1);
    loaded.mapping.GetProbesets().push_back(MappingHash(91));
    const EnlightenSceneMapping other = loaded.Done();
    mapping.AppendScene(2, other);

    ASSERT_EQ(mapping.GetSystemCount(), 5);
    EXPECT_EQ(mapping.GetSystems()[4].rendererIndex, 10u);
    EXPECT_EQ(mapping.GetSystems()[4].atlasIndex, 3);
    ASSERT_EQ(mapping.GetRenderers().size(), 12u);
    // Both renderers had systemId 0 in their own share, and 0 + 4 gives 4. The atlas and terrain
    // entries below are moved by the same system offset.
    EXPECT_EQ(mapping.GetRenderers()[10].systemId, 4);
    EXPECT_EQ(mapping.GetRenderers()[11].systemId, 4);
    EXPECT_EQ(mapping.GetSystemAtlases()[3].firstSystemId, 4);
    EXPECT_EQ(mapping.GetTerrainChunksInformation()[0].firstSystemId, 4);
    const std::vector<LightmapSceneRange> ranges(mapping.GetSceneRanges().begin(),
                                                 mapping.GetSceneRanges().end());
    EXPECT_EQ(ranges, (std::vector<LightmapSceneRange>{{1, 0, 4}, {2, 4, 1}}));
    EXPECT_EQ(mapping.FindSceneRange(2), 1);
    // The probe sets of an appended scene are not taken; its renderers are found.
    EXPECT_EQ(mapping.GetProbesets().size(), 1u);
    EXPECT_EQ(mapping.GetRendererInformation(201), &mapping.GetRenderers()[11]);
    EXPECT_EQ(mapping.GetSystemHash(201), other.GetSystems()[0].inputSystemHash);

    // A scene without systems is assigned no range.
    EnlightenSceneMapping empty;
    empty.AssignToScene(3);
    EXPECT_TRUE(empty.GetSceneRanges().empty());
}

// Before the removal B holds systems 2 and 3, renderers 3 and 4, and atlases 2 and 3, while C
// holds system 4, renderer 5 and atlas 4. Taking B out must lower C's indices by 2 in each array
// and leave A's untouched.
TEST(EnlightenSceneMapping, RemoveSceneCutsOutItsShareAndAnswersTheRealtimeShift)
{
    // A: 2 systems, 3 renderers, 2 atlases; B: 2 systems, 2 renderers, 2 atlases and a terrain;
    // C: 1 system, 1 renderer, 1 atlas.
    EnlightenSceneMapping mapping = MappingBuilder(100, 1).System(2).System(1).Terrain(1, 1, 1).Done();
    mapping.AssignToScene(10);
    mapping.AppendScene(20, MappingBuilder(200, 60).System(1).System(1).Terrain(0, 2, 1).Done());
    mapping.AppendScene(30, MappingBuilder(300, 120).System(1).Done());
    // Copied by value, because the removal moves C's record to another place in the array.
    const Hash128 systemOfC = mapping.GetSystems()[4].inputSystemHash;
    ASSERT_EQ(mapping.GetSystemAtlasCount(), 5);

    LogCapture log;
    // Removing the middle scene: the atlases after its 2..3 move down by 2.
    EXPECT_EQ(mapping.RemoveScene(1), (EnlightenRemoveResult{4, -2}));
    ASSERT_EQ(mapping.GetSystemCount(), 3);
    ASSERT_EQ(mapping.GetRenderers().size(), 4u);
    EXPECT_EQ(mapping.GetSystemAtlasCount(), 3);
    const EnlightenSystemInformation& c = mapping.GetSystems()[2];
    EXPECT_EQ(c.inputSystemHash, systemOfC);
    EXPECT_EQ(c.rendererIndex, 3u);
    EXPECT_EQ(c.atlasIndex, 2);
    EXPECT_EQ(mapping.GetRenderers()[3].systemId, 2);
    EXPECT_EQ(mapping.GetSystemAtlases()[2].firstSystemId, 2);
    // A's terrain stays, B's goes.
    ASSERT_EQ(mapping.GetTerrainChunksInformation().size(), 1u);
    // A's entry pointed at system 1, below the removed systems, so it is not moved. B's had been
    // raised from 0 to 2 on appending and falls inside them.
    EXPECT_EQ(mapping.GetTerrainChunksInformation()[0].firstSystemId, 1);
    const std::vector<LightmapSceneRange> ranges(mapping.GetSceneRanges().begin(),
                                                 mapping.GetSceneRanges().end());
    EXPECT_EQ(ranges, (std::vector<LightmapSceneRange>{{10, 0, 2}, {30, 2, 1}}));
    EXPECT_EQ(mapping.GetRendererInformation(200), nullptr);
    EXPECT_EQ(mapping.GetSystemHash(300), systemOfC);

    // Removing the last scene moves nothing.
    EXPECT_EQ(mapping.RemoveScene(1), (EnlightenRemoveResult{-1, 0}));
    EXPECT_EQ(mapping.GetSystemCount(), 2);
    EXPECT_EQ(mapping.GetRendererInformation(300), nullptr);
    // Only one range is left, so index 5 is out of range. That is tolerated quietly, and the log
    // count below confirms that none of the three calls logged.
    EXPECT_EQ(mapping.RemoveScene(5), (EnlightenRemoveResult{-1, 0}));
    EXPECT_EQ(log.Count(), 0u);
}

// Renderer 101 is in record 1 of the first scene and record 2 of the second. While both are loaded
// the lower record wins, and removing the first scene must bring the second one's record to light,
// although the lookup had no entry for it.
TEST(EnlightenSceneMapping, ARendererNamedByTwoScenesIsFoundInTheFirstUntilItIsRemoved)
{
    EnlightenSceneMapping mapping = MappingBuilder(100, 1).System(2).Done();
    mapping.AssignToScene(10);
    // The second scene's first record names renderer 101 as well.
    EnlightenSceneMapping second = MappingBuilder(200, 60).System(2).Done();
    second.GetRenderers()[0].renderer = PPtr<Object>::FromInstanceID(101);
    // AppendScene relies on the other mapping's lookup, which would still list 200 in place of 101
    // without this call.
    second.BuildRendererLookup();
    mapping.AppendScene(20, second);
    mapping.AppendScene(30, MappingBuilder(300, 120).System(1).Done());

    EXPECT_EQ(mapping.GetRendererInformation(101), &mapping.GetRenderers()[1]);
    EXPECT_EQ(mapping.GetRendererInformation(201), &mapping.GetRenderers()[3]);
    // Five records give four entries, for ids 100, 101, 201 and 300, as the second record of 101
    // is left out.
    EXPECT_EQ(mapping.GetRendererLookup().size(), 4u);
    EXPECT_EQ(mapping.RemoveScene(0), (EnlightenRemoveResult{1, -1}));
    // The second scene's record for 101 moves from 2 to 0 once the first scene's two records are
    // gone, and renderer 300 moves from 4 to 2.
    EXPECT_EQ(mapping.GetRendererInformation(101), &mapping.GetRenderers()[0]);
    EXPECT_EQ(mapping.GetRendererInformation(100), nullptr);
    EXPECT_EQ(mapping.GetRendererInformation(300), &mapping.GetRenderers()[2]);
    // Without a shared renderer the entries of the rest move down with their records.
    EXPECT_EQ(mapping.RemoveScene(0), (EnlightenRemoveResult{1, -1}));
    ASSERT_EQ(mapping.GetRendererLookup().size(), 1u);
    EXPECT_EQ(mapping.GetRendererInformation(300), &mapping.GetRenderers()[0]);
    EXPECT_EQ(mapping.GetRendererInformation(101), nullptr);
}

// Damaged indices must be noticed before anything is erased, since a partial removal would leave
// the arrays disagreeing with each other. Each case spoils one value in the second scene, which
// owns systems, renderers and atlases 2 and 3 of four.
TEST(EnlightenSceneMapping, RemoveSceneRefusesARangeThatDoesNotFitTheArrays)
{
    struct Case
    {
        const char* name;
        void (*spoil)(EnlightenSceneMapping&);
    };
    // The wrapping case has a run starting at 3 with length 0xFFFFFFFF. Added in 32 bits that
    // gives 2, which looks like an end inside the four renderers. In the backwards case the first
    // system's run starts at 5, beyond the last system's run at 3.
    const Case cases[] = {
        {"renderer run past the end", [](EnlightenSceneMapping& m) { m.GetSystems()[3].rendererSize = 40; }},
        {"renderer run wraps",
         [](EnlightenSceneMapping& m) { m.GetSystems()[3].rendererSize = 0xFFFFFFFFu; }},
        {"renderer run backwards", [](EnlightenSceneMapping& m) { m.GetSystems()[2].rendererIndex = 5; }},
        {"negative atlas", [](EnlightenSceneMapping& m) { m.GetSystems()[2].atlasIndex = -1; }},
        {"atlas past the end", [](EnlightenSceneMapping& m) { m.GetSystems()[3].atlasIndex = 4; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EnlightenSceneMapping mapping = MappingBuilder(100, 1).System(1).System(1).Done();
        mapping.AssignToScene(10);
        mapping.AppendScene(20, MappingBuilder(200, 60).System(1).System(1).Done());
        c.spoil(mapping);
        // Copied after the damage, so the comparison below measures only what RemoveScene did.
        const EnlightenSceneMapping before = mapping;

        // A new capture for each case, so the count of exactly one message cannot include those of
        // earlier cases.
        LogCapture log;
        EXPECT_EQ(mapping.RemoveScene(1), (EnlightenRemoveResult{-1, 0}));
        EXPECT_EQ(
            log.CountContaining("The realtime GI data of scene 20 does not fit the scene mapping (2 systems "
                                "from system 2, of 4); it is left in place."),
            1u);
        // The refused scene keeps its range as well as its data.
        EXPECT_EQ(mapping.GetSceneRanges().size(), 2u);
        EXPECT_EQ(mapping.GetSystemCount(), 4);
        EXPECT_EQ(mapping.GetRenderers().size(), before.GetRenderers().size());
        EXPECT_EQ(mapping.GetSystemAtlasCount(), 4);
    }
}

// System 0 belongs to plain renderer 100, and systems 1 to 6 are the terrain's chunks 0 to 5. A
// chunk's number is its system index minus the entry's first system.
TEST(EnlightenSceneMapping, TerrainChunksPlaceEachChunkSystemInTheTerrainsLightmap)
{
    // A plain renderer's system, then a terrain covered by 2 x 3 chunk systems.
    MappingBuilder builder(100, 1);
    builder.System(1);
    for (int i = 0; i < 6; ++i)
        builder.System(1, i == 0 ? 1 : 0);
    // The first terrain entry has 0 chunks in X, so dividing by its chunk count has to be avoided
    // when it is met.
    EnlightenSceneMapping mapping = builder.Terrain(0, 0, 4).Terrain(1, 2, 3).Done();
    // Every chunk system's renderer record is the terrain.
    for (int i = 1; i < 7; ++i)
        mapping.GetRenderers()[static_cast<size_t>(i)].renderer = PPtr<Object>::FromInstanceID(900);
    mapping.BuildRendererLookup();
    const Hash128 chunk4 = mapping.GetSystems()[5].inputSystemHash;

    // Starts with values no chunk can produce, so a component left unwritten would fail the
    // checks.
    Vector4f st(9, 9, 9, 9);
    // System 5 is chunk 5 - 1 = 4. With 2 columns and 3 rows it lies in column 4 % 2 = 0 and row 4
    // / 2 = 2, giving scale (1/2, 1/3) and offset (0, 2/3).
    ASSERT_TRUE(mapping.GetTerrainChunkUVST(st, 900, chunk4));
    EXPECT_FLOAT_EQ(st.x, 0.5f);
    EXPECT_FLOAT_EQ(st.y, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(st.z, 0.0f);
    EXPECT_FLOAT_EQ(st.w, 2.0f / 3.0f);
    // System 4 is chunk 3, in column 1 and row 1, so both offsets are non-zero here.
    ASSERT_TRUE(mapping.GetTerrainChunkUVST(st, 900, mapping.GetSystems()[4].inputSystemHash));
    EXPECT_FLOAT_EQ(st.z, 0.5f);
    EXPECT_FLOAT_EQ(st.w, 1.0f / 3.0f);
    // System 0 comes before the terrain's first chunk. The next call asks for it through its own
    // entry, where 0 * 4 chunks cover no system at all.
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(st, 900, mapping.GetSystems()[0].inputSystemHash));
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(st, 100, mapping.GetSystems()[0].inputSystemHash));

    int first = -1, x = -1, y = -1;
    ASSERT_TRUE(mapping.GetTerrainChunks(900, first, x, y));
    EXPECT_EQ((std::vector<int>{first, x, y}), (std::vector<int>{1, 2, 3}));
    // The entry with no chunks belongs to the plain renderer's system.
    ASSERT_TRUE(mapping.GetTerrainChunks(100, first, x, y));
    EXPECT_EQ((std::vector<int>{first, x, y}), (std::vector<int>{0, 0, 4}));
    EXPECT_FALSE(mapping.GetTerrainChunks(901, first, x, y));
    ASSERT_TRUE(mapping.GetTerrainChunkCounts(x, y, mapping.GetSystems()[1].inputSystemHash));
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{2, 3}));
    // The counts are answered for the first chunk's system only; a later chunk of the same terrain
    // gets false.
    EXPECT_FALSE(mapping.GetTerrainChunkCounts(x, y, chunk4));
    EXPECT_EQ(mapping.GetTerrainInstanceHash(900), mapping.GetRenderers()[1].instanceHash);
    // Not a chunked terrain: the renderer's own hash.
    mapping.GetTerrainChunksInformation()[1].firstSystemId = 40;
    EXPECT_EQ(mapping.GetTerrainInstanceHash(900), mapping.GetInstanceHash(900));
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(st, 900, chunk4));
}

// With no system, or one whose output is not ready, the stored value must come back unchanged.
// Otherwise the scale is divided by the placement's scale, and the offset is lowered by that new
// scale times the placement's offset.
TEST(EnlightenSceneMapping, RealtimeLightmapSTUsesThePlacementOnceTheSystemOutputExists)
{
    EnlightenRendererInformation renderer;
    renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    FixedGISystem system;
    system.placement = {2.0f, 4.0f, 0.5f, 0.25f};

    const Vector4f none = CalculateRealtimeLightmapST(nullptr, renderer);
    EXPECT_EQ((std::vector<float>{none.x, none.y, none.z, none.w}),
              (std::vector<float>{0.5f, 0.25f, 0.1f, 0.2f}));
    system.ready = false;
    const Vector4f notReady = CalculateRealtimeLightmapST(&system, renderer);
    EXPECT_EQ((std::vector<float>{notReady.x, notReady.y, notReady.z, notReady.w}),
              (std::vector<float>{0.5f, 0.25f, 0.1f, 0.2f}));
    system.ready = true;
    const Vector4f placed = CalculateRealtimeLightmapST(&system, renderer);
    // Scale is 0.5 / 2 = 0.25 and 0.25 / 4 = 0.0625. The offsets become 0.1 - 0.25 * 0.5 = -0.025
    // and 0.2 - 0.0625 * 0.25 = 0.184375.
    EXPECT_FLOAT_EQ(placed.x, 0.25f);
    EXPECT_FLOAT_EQ(placed.y, 0.0625f);
    EXPECT_FLOAT_EQ(placed.z, 0.1f - 0.5f * 0.5f / 2.0f);
    EXPECT_FLOAT_EQ(placed.w, 0.2f - 0.25f * 0.25f / 4.0f);
}

// Scene ranges and the lookup are not part of the stored form. A read has to rebuild the lookup by
// itself, while the ranges stay empty until a scene is assigned.
TEST(EnlightenSceneMapping, StoredFormReadsBackWithItsLookupThroughStreamAndTolerantReaders)
{
    MappingBuilder builder(100, 1);
    builder.System(2).System(1).Terrain(1, 1, 1);
    builder.mapping.GetProbesets().push_back(MappingHash(99));
    builder.mapping.GetRenderers()[1].dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.25f, 0.75f);
    builder.mapping.GetSystems()[1].atlasOffsetX = 16;
    builder.mapping.GetSystems()[1].atlasOffsetY = 32;
    EnlightenSceneMapping written = builder.Done();

    StoredForm stored;
    MakeStoredForm(written, stored);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = stored.tree.Root().Children(); child; child = child.Next())
        fields.push_back(child.Name());
    // The names and their order are the stored layout, so renaming or reordering a transferred
    // field fails here.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Renderers", "m_Systems", "m_Probesets", "m_SystemAtlases",
                                                "m_TerrainChunks"}));

    // Shared by both readers. A failed ASSERT inside the lambda leaves only the lambda, so the
    // test still goes on to the next reader.
    const auto expectSame = [&](const EnlightenSceneMapping& read)
    {
        ASSERT_EQ(read.GetRenderers().size(), 3u);
        ASSERT_EQ(read.GetSystemCount(), 2);
        EXPECT_EQ(read.GetRendererInformation(101), &read.GetRenderers()[1]);
        // 0.75 is exactly representable as a float, so plain equality is enough.
        EXPECT_EQ(read.GetRenderers()[1].dynamicLightmapSTInSystem.w, 0.75f);
        EXPECT_EQ(read.GetRenderers()[2].instanceHash, written.GetRenderers()[2].instanceHash);
        EXPECT_EQ(read.GetSystems()[1].rendererIndex, 2u);
        EXPECT_EQ(read.GetSystems()[1].atlasOffsetY, 32);
        EXPECT_EQ(read.GetSystems()[1].radiositySystemHash, written.GetSystems()[1].radiositySystemHash);
        EXPECT_EQ(read.GetProbesets().size(), 1u);
        ASSERT_EQ(read.GetSystemAtlasCount(), 2);
        EXPECT_EQ(read.GetSystemAtlases()[1].firstSystemId, 1);
        ASSERT_EQ(read.GetTerrainChunksInformation().size(), 1u);
        EXPECT_EQ(read.GetTerrainChunksInformation()[0].firstSystemId, 1);
        EXPECT_TRUE(read.GetSceneRanges().empty());
    };
    EnlightenSceneMapping streamed;
    ReadField<StreamReadTransfer>(stored.bytes, streamed);
    expectSame(streamed);
    EnlightenSceneMapping tolerant;
    ASSERT_TRUE(SafeReadStoredForm(stored, tolerant));
    expectSame(tolerant);

    // Only the renderer references are visited, and the lookup follows their new ids.
    struct Shift : IdRemapFunctor
    {
        // Adding the same amount to each id keeps them distinct, so a record's old and new id
        // cannot be confused: 101 becomes 1101.
        InstanceID RemapInstanceID(InstanceID id, uint32_t) override { return id + 1000; }
    } shift;
    RemapTransfer remap(kNoTransferFlags, true);
    remap.SetFunctor(&shift);
    remap.Transfer(tolerant, "Base");
    // The old id is gone without an explicit BuildRendererLookup, because the mapping's Transfer
    // rebuilds the lookup at the end of a remap. The record itself stays at index 1.
    EXPECT_EQ(tolerant.GetRendererInformation(101), nullptr);
    EXPECT_EQ(tolerant.GetRendererInformation(1101), &tolerant.GetRenderers()[1]);
}

// The first two calls run before the recorder exists and must do no harm. Scene 4 is missing from
// both lists afterwards, so those calls are not kept for later delivery, and the different handles
// 5 and 6 show that each notification reaches its own list.
TEST(EnlightenSceneMapping, ClusterNotificationsReachTheModuleOnlyWhenPresent)
{
    NotifyClusterSceneLoaded(4);
    NotifyClusterSceneGIMappingRemoved(4);
    RecordingClusterInterface cluster;
    NotifyClusterSceneLoaded(5);
    NotifyClusterSceneGIMappingRemoved(6);
    EXPECT_EQ(cluster.loadedScenes, std::vector<int32_t>{5});
    EXPECT_EQ(cluster.removedMappings, std::vector<int32_t>{6});
}
