/*
 * Runs the occlusion runtime against a small bake of two rooms joined by one portal, so each
 * expected list can be worked out by hand from the box coordinates. TwoRoomBake feeds the data
 * writer, LoadedBlob turns the written bytes into a blob and frees it, and QueryRun holds the
 * caller's memory for camera queries: lists, work buffer and query block. The camera test reads
 * both the lists and the work buffer a run leaves behind, the light test reuses a run's cluster
 * list, and the shadow test marks objects in a query object and reads them back through the static
 * caster query.
 */
#include "Runtime/Occlusion/OcclusionDataWriter.h"
#include "Runtime/Occlusion/OcclusionRuntime.h"
#include "Runtime/Occlusion/OcclusionTestSupport.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Two rooms side by side along x, a wall between them and one portal in it: room A sees its own
// objects (0, 1) always and room B's (2, 3) only through the open portal.
OcclusionBakeDescription TwoRoomBake()
{
    OcclusionBakeDescription d;
    d.objects = {{{2, 0, 4}, {3, 1, 5}}, {{3, 0, 3}, {4, 1, 4}}, {{11, 0, 1}, {12, 1, 2}}, {{13, 0, 3}, {14, 1, 4}}};
    d.userIds = {0, 1, 2, 3};
    d.cells = {{{0, -1, 0}, {10, 5, 10}}, {{10, -1, 0}, {20, 5, 10}}};
    d.portals = {{7, {{9.5f, 0, 4}, {10.5f, 3, 6}}}};
    d.cellObjects = {{0, 1}, {2, 3}};
    // No cell names another or even itself here, yet the camera test expects cluster 0 in the list
    // for a camera in room A: the camera's own cell does not depend on this table.
    d.cellCells = {{}, {}};
    // Indexed by portal, then by the camera's cell: entry [0][0] is what room A gains through
    // portal 0, objects 2 and 3, and entry [0][1] is what room B gains, objects 0 and 1.
    d.portalObjects = {{{2, 3}, {0, 1}}};
    d.portalCells = {{{1}, {0}}};
    return d;
}

// Looks from (5, 1, 5) along +x with a wide frustum: a world-to-clip matrix whose planes keep x >= 0.
OcclusionCameraDescription LookAlongX(const Vector3f& position)
{
    OcclusionCameraDescription camera;
    // Matrix and position are made from the same point; a frustum from one place and a position in
    // another would describe no single camera.
    camera.worldToClip = OcclusionTestLookDownX(position);
    camera.position = position;
    return camera;
}

// Sole owner of the loaded block, which is freed under the label it was loaded with. The byte
// vector may be a temporary, since loading copies it.
struct LoadedBlob
{
    explicit LoadedBlob(const std::vector<uint8_t>& bytes)
        : blob(LoadOcclusionBlob(bytes.data(), bytes.size(), kMemTempAlloc))
    {
    }
    ~LoadedBlob() { FreeOcclusionBlob(blob, kMemTempAlloc); }
    void* blob;
};

// The lists and the visibility point into this object's own members, so an instance has to be used
// where it was made; a copy would still write to the first one's memory. The vectors stand before
// the lists because members are initialized in declaration order and the lists take data() from
// them.
struct QueryRun
{
    std::vector<int> objects = std::vector<int>(64);
    std::vector<int> clusters = std::vector<int>(8);
    OcclusionIndexList objectList{objects.data(), 64, 0};
    OcclusionIndexList clusterList{clusters.data(), 8, 0};
    alignas(16) uint8_t work[kOcclusionWorkBufferSize];
    alignas(16) uint8_t block[kOcclusionQueryBlockSize];
    OcclusionVisibility visibility{&objectList, &clusterList, work};

    // The block has to be initialized before it takes the portal states, and both must happen
    // before the query. The list counts are left alone here: a closed run followed by an open one
    // on the same object expects {0, 1, 2, 3}, so the query itself has to start its lists afresh.
    int Run(const void* blob, const uint8_t* portals, const Vector3f& position, int job = 0, int jobs = 1)
    {
        InitOcclusionWorkBuffer(work, sizeof(work));
        OcclusionQueryBlock* q = InitOcclusionQueryBlock(block, sizeof(block), blob);
        SetOcclusionQueryPortalStates(q, portals);
        return OcclusionCameraQuery(q, 2, visibility, LookAlongX(position), 0, -1, 0, job, jobs);
    }
    std::vector<int> Visible() const { return {objects.begin(), objects.begin() + objectList.count}; }
};
} // namespace

TEST(OcclusionRuntime, ValidateNamesEachHeaderFault)
{
    struct Case
    {
        uint32_t word;
        int expected;
    };
    // 0x12 is version 18, so 0x11 and 0x13 sit one step to either side. 0x120000D6 is the valid
    // word with its four bytes reversed. The invalid marker has 0xBAAD in its high half, so a blob
    // that failed loading reads as wrong magic.
    const Case cases[] = {{0xD6000012u, kOcclusionDataValid},        {0x12340012u, kOcclusionDataWrongMagic},
                          {0xD6000011u, kOcclusionDataVersionTooOld}, {0xD6000013u, kOcclusionDataVersionTooNew},
                          {0x120000D6u, kOcclusionDataByteSwapped},   {kOcclusionInvalidMarker, kOcclusionDataWrongMagic}};
    alignas(16) uint32_t words[8] = {};
    for (const Case& c : cases)
    {
        words[0] = c.word;
        EXPECT_EQ(ValidateOcclusionData(words), c.expected) << std::hex << c.word;
    }
    EXPECT_EQ(ValidateOcclusionData(nullptr), kOcclusionDataNull);
    // The word at this place is a valid header, so the address, 4 bytes past a 16-byte boundary,
    // is the one thing left to reject.
    words[1] = 0xD6000012u;
    EXPECT_EQ(ValidateOcclusionData(words + 1), kOcclusionDataMisaligned);
}

TEST(OcclusionRuntime, LoadCopiesIntoAnAlignedBlockAndMarksBadLayoutsInvalid)
{
    const std::vector<uint8_t> bytes = WriteOcclusionData(TwoRoomBake());
    {
        LoadedBlob loaded(bytes);
        ASSERT_NE(loaded.blob, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(loaded.blob) % 16u, 0u);
        EXPECT_EQ(OcclusionData::GetStoredSize(loaded.blob), bytes.size());
        EXPECT_EQ(OcclusionData::GetStaticObjectCount(loaded.blob), 4);
        EXPECT_EQ(OcclusionData::GetClusterCount(loaded.blob), 2);
        EXPECT_EQ(OcclusionData::GetPortalCount(loaded.blob), 1);
        EXPECT_EQ(OcclusionData::GetPortalStateSize(loaded.blob), 1u);
        EXPECT_EQ(OcclusionData::GetPortalUserIndex(loaded.blob, 0), 7);
        EXPECT_EQ(OcclusionData::GetUserId(loaded.blob, 3), 3);
        EXPECT_EQ(OcclusionData::GetUserId(loaded.blob, 4), -1);
    }
    // Every way of pointing past the bytes leaves a blob that answers size 0 and no objects.
    auto corrupt = [&](size_t wordIndex, uint32_t value)
    {
        std::vector<uint8_t> bad = bytes;
        std::memcpy(bad.data() + wordIndex * 4, &value, 4);
        return bad;
    };
    // The indices are words of OcclusionDataHeader. 0xFFFFFF is one below the object limit, so it
    // must fail on size. The four rows take 32 bytes, and 0xFFFFFFF0 + 32 wraps to 16 in 32 bits,
    // so that case also catches a bound computed without widening.
    const std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(bytes.begin(), bytes.end() - 4), // truncated
        corrupt(2, 0xFFFFFFu),                                // object count far past the bytes
        corrupt(3, 100000u),                                  // cell count above the limit
        corrupt(6, uint32_t(bytes.size()) - 8),               // objects run off the end
        corrupt(10, 0xFFFFFFF0u),                             // rows far past the end
        corrupt(8, 2u),                                       // misaligned table
    };
    for (size_t i = 0; i < bad.size(); ++i)
    {
        LoadedBlob loaded(bad[i]);
        ASSERT_NE(loaded.blob, nullptr) << i;
        EXPECT_EQ(OcclusionData::GetStoredSize(loaded.blob), 0u) << i;
        EXPECT_EQ(OcclusionData::GetStaticObjectCount(loaded.blob), 0) << i;
    }
    // Two bytes cannot hold even the header word, so null is expected here, not a block marked
    // invalid.
    uint8_t tiny[2] = {0x12, 0x00};
    EXPECT_EQ(LoadOcclusionBlob(tiny, sizeof(tiny), kMemTempAlloc), nullptr);
    EXPECT_EQ(LoadOcclusionBlob(nullptr, 16, kMemTempAlloc), nullptr);
}

TEST(OcclusionRuntime, CameraQuerySeesThroughOpenPortalsOnly)
{
    LoadedBlob loaded(WriteOcclusionData(TwoRoomBake()));
    QueryRun run;
    const uint8_t closed = 0, open = 1;
    ASSERT_EQ(run.Run(loaded.blob, &closed, Vector3f(0.5f, 1, 5)), 0);
    EXPECT_EQ(run.Visible(), (std::vector<int>{0, 1}));
    // The box lies well within the frustum, at most 1 off the axis in z at a depth of about 14.5,
    // so the refusal can come only from room B's cell being hidden.
    EXPECT_FALSE(OcclusionTestBox(run.work, Vector3f(15, 0, 5), Vector3f(16, 1, 6))) << "a box in room B";
    EXPECT_TRUE(OcclusionTestBox(run.work, Vector3f(5, 0, 5), Vector3f(6, 1, 6)));
    EXPECT_TRUE(OcclusionTestBox(run.work, Vector3f(30, 0, 5), Vector3f(31, 1, 6))) << "outside every cell";
    EXPECT_FALSE(OcclusionTestBox(run.work, Vector3f(-9, 0, 5), Vector3f(-8, 1, 6))) << "behind the camera";

    ASSERT_EQ(run.Run(loaded.blob, &open, Vector3f(0.5f, 1, 5)), 0);
    EXPECT_EQ(run.Visible(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(std::vector<int>(run.clusters.begin(), run.clusters.begin() + run.clusterList.count),
              (std::vector<int>{0, 1}));
    EXPECT_TRUE(OcclusionTestBox(run.work, Vector3f(15, 0, 5), Vector3f(16, 1, 6)));

    // Job shares split the objects; a camera outside every cell fails the query.
    ASSERT_EQ(run.Run(loaded.blob, &open, Vector3f(0.5f, 1, 5), 1, 2), 0);
    EXPECT_EQ(run.Visible(), (std::vector<int>{2, 3}));
    EXPECT_EQ(run.Run(loaded.blob, &open, Vector3f(-50, 1, 5)), kOcclusionQueryFailed);
}

TEST(OcclusionRuntime, LightQueryKeepsLightsThatReachVisibleCells)
{
    LoadedBlob loaded(WriteOcclusionData(TwoRoomBake()));
    QueryRun run;
    const uint8_t closed = 0;
    ASSERT_EQ(run.Run(loaded.blob, &closed, Vector3f(0.5f, 1, 5)), 0);
    // Room A ends at x = 10. Light 1 is 5 away from it with radius 1 and is dropped; light 3
    // stands at the same spot with radius 6 and reaches in. Light 2 touches no cell at all and is
    // kept, as a box outside every cell is.
    const Sphere spheres[] = {{{5, 1, 5}, 1}, {{15, 1, 5}, 1}, {{40, 1, 5}, 1}, {{15, 1, 5}, 6}};
    int lights[] = {0, 1, 2, 3};
    alignas(16) uint8_t block[kOcclusionQueryBlockSize];
    OcclusionQueryBlock* q = InitOcclusionQueryBlock(block, sizeof(block), loaded.blob);
    EXPECT_EQ(OcclusionLightQuery(q, spheres, 4, run.clusterList, lights, 4), 3);
    EXPECT_EQ((std::vector<int>(lights, lights + 3)), (std::vector<int>{0, 2, 3}));
}

TEST(OcclusionRuntime, ShadowDirectionQueryMarksTheObjectsWhoseSweepReachesAReceiver)
{
    LoadedBlob loaded(WriteOcclusionData(TwoRoomBake()));
    QueryRun run;
    alignas(16) uint8_t block[kOcclusionQueryBlockSize];
    OcclusionQueryBlock* q = InitOcclusionQueryBlock(block, sizeof(block), loaded.blob);
    std::vector<uint8_t> objectMemory(kOcclusionQueryObjectSize + 16);
    // Steps forward to the next 16-byte boundary: an address ending in 8 moves by 8, an aligned
    // one by 0. The 16 spare bytes cover the largest step, 15.
    void* object = objectMemory.data() + (16 - reinterpret_cast<uintptr_t>(objectMemory.data()) % 16) % 16;
    InitOcclusionQueryObject(object, kOcclusionQueryObjectSize);
    const Plane none[1] = {};
    auto casters = [&]() {
        int out[8];
        // With a plane count of 0 nothing is culled, so the output is exactly the set of marked
        // objects.
        const int n = OcclusionStaticShadowCasterQuery(q, object, none, 0, out, 8);
        return std::vector<int>(out, out + n);
    };
    // One receiver under object 0; light travelling down -y. Object 0 reaches it, object 1 beside
    // it does not, nor room B's; one receiver under each of 0 and 2 marks both.
    const Vector3f under0[] = {Vector3f(2.1f, -1, 4.1f), Vector3f(2.9f, -0.5f, 4.9f)};
    ASSERT_EQ(OcclusionShadowDirectionQuery(q, object, run.visibility, Vector3f(0, -1, 0), under0, 1), 0);
    EXPECT_EQ(casters(), (std::vector<int>{0}));
    // Light travelling up: object 0 is downstream of the receiver and casts nothing on it.
    ASSERT_EQ(OcclusionShadowDirectionQuery(q, object, run.visibility, Vector3f(0, 1, 0), under0, 1), 0);
    EXPECT_EQ(casters(), (std::vector<int>{}));
    const Vector3f twoReceivers[] = {under0[0], under0[1], Vector3f(11.1f, -1, 1.1f), Vector3f(11.9f, -0.5f, 1.9f)};
    ASSERT_EQ(OcclusionShadowDirectionQuery(q, object, run.visibility, Vector3f(0, -1, 0), twoReceivers, 2), 0);
    EXPECT_EQ(casters(), (std::vector<int>{0, 2}));
    // A slanted light reaches the receiver under object 0 from object 1's side.
    ASSERT_EQ(OcclusionShadowDirectionQuery(q, object, run.visibility, Vector3f(-1, -1, 1), under0, 1), 0);
    EXPECT_EQ(casters(), (std::vector<int>{0, 1}));
    // No direction to follow: nothing is ruled out.
    ASSERT_EQ(OcclusionShadowDirectionQuery(q, object, run.visibility, Vector3f(0, 0, 0), under0, 1), 0);
    EXPECT_EQ(casters(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(OcclusionShadowDirectionQuery(q, nullptr, run.visibility, Vector3f(0, -1, 0), under0, 1),
              kOcclusionQueryFailed);
}
