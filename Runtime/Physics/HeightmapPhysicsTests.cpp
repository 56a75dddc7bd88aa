// The least heightmap's kit height field, made through the physics module, in the manager's scene:
// a body rests on it and rays hit it at the heights its samples and scale give.
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/TerrainColliderGeometry.h"
#include "Runtime/Terrain/Heightmap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
class HeightmapPhysicsTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        // The module is global, so the fixture remembers whether it made it and TearDown destroys
        // only its own; one that was there before stays for its other users.
        m_OwnsModule = GetPhysicsModule() == nullptr;
        if (m_OwnsModule)
            CreatePhysicsModuleInterface();
        ASSERT_NE(GetPhysicsModule(), nullptr);
    }
    void TearDown() override
    {
        if (m_OwnsModule)
            DestroyPhysicsModuleInterface();
        PhysicsManagerTest::TearDown();
    }
    bool m_OwnsModule = false;
    // 65 × 65 samples rising by 10 of the full 30 along x over 100 units (the check-7 ramp).
    static void FillRamp(Heightmap& map)
    {
        // 65 samples span 64 cells, so a spacing of 100 / 64 = 1.5625 gives a side of exactly 100.
        map.m_Resolution = 65;
        map.m_Scale = Vector3f(100.0f / 64.0f, 30.0f, 100.0f / 64.0f);
        map.m_Heights.resize_initialized(65 * 65);
        // Samples run along z first, with x picking the block of 65. The last block holds a third
        // of the full height, 30 / 3 = 10, so the surface lies at y = x / 10. Adding 0.5 before
        // the cast rounds to the nearest step instead of cutting off.
        for (int x = 0; x < 65; ++x)
            for (int z = 0; z < 65; ++z)
                map.m_Heights[static_cast<size_t>(z + x * 65)] =
                    static_cast<int16_t>(kHeightmapFullHeight / 3.0f * static_cast<float>(x) / 64.0f + 0.5f);
    }
};

TEST_F(HeightmapPhysicsTest, ARampHoldsABodyAndMeetsRaysAtItsHeights)
{
    Heightmap map;
    FillRamp(map);
    EXPECT_EQ(map.GetSize(), Vector3f(100.0f, 30.0f, 100.0f));
    PxHeightFieldGeometry geometry;
    Vector3f inverseSize;
    ASSERT_TRUE(MakeTerrainColliderGeometry(map.GetHeightField(), map.m_Scale, map.GetSize(), geometry, inverseSize));
    ASSERT_NE(geometry.heightField, nullptr);
    // A second call must hand back the same field, not build another.
    EXPECT_EQ(map.GetHeightField(), geometry.heightField) << "made once";
    EXPECT_FLOAT_EQ(geometry.heightScale, 30.0f / 32766.0f);
    EXPECT_FLOAT_EQ(geometry.rowScale, 100.0f / 64.0f);
    EXPECT_FLOAT_EQ(geometry.columnScale, 100.0f / 64.0f);
    EXPECT_EQ(inverseSize, Vector3f(0.01f, 1.0f / 30.0f, 0.01f));

    PxRigidStatic* ground = GetPhysicsSDK()->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    PxShape* shape = ground->createShape(geometry, *manager->GetDefaultMaterial());
    ASSERT_NE(shape, nullptr);
    shape->setSimulationFilterData(PxFilterData(0, 0, 1, 0));
    GetPhysicsScene()->addActor(*ground);
    actors.push_back(ground);

    // The rays start at y 50, above the highest point, and should hit at 1, 5 and 9. x = 10 falls
    // at sample 6.4, so interpolation is tested too. Rounding a sample costs at most half a step,
    // 0.5 × 30 / 32766 or about 0.0005, well within the tolerance of 0.002.
    for (float x : {10.0f, 50.0f, 90.0f})
    {
        PxRaycastBuffer hit;
        ASSERT_TRUE(GetPhysicsScene()->raycast(PxVec3(x, 50, 37), PxVec3(0, -1, 0), 100.0f, hit) && hit.hasBlock);
        EXPECT_EQ(hit.block.shape, shape);
        EXPECT_NEAR(hit.block.position.y, x / 10.0f, 2e-3f) << "at x " << x;
    }
    // x = 101 is one unit past the edge at 100, where the field must end.
    PxRaycastBuffer miss;
    EXPECT_FALSE(GetPhysicsScene()->raycast(PxVec3(101, 50, 50), PxVec3(0, -1, 0), 100.0f, miss) && miss.hasBlock);

    // A box at the middle settles on the slope: its centre 5 up plus half its size along the
    // normal, the normal leaning back by atan(0.1).
    PxRigidDynamic* box = AddKitBox(Vector3f(50, 8, 50));
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*box, 1.0f));
    for (int i = 0; i < 60; ++i)
        manager->FixedUpdate();
    const PxVec3 p = box->getGlobalPose().p;
    // The box may slide while it settles, so the surface height is taken under its final x.
    // Dividing the vertical gap by sqrt(1.01) turns it into the distance along the normal: a gap
    // of about 0.5025 gives 0.5, half the box.
    const float lean = std::sqrt(1.0f + 0.01f);
    const float surface = p.x / 10.0f;
    EXPECT_NEAR((p.y - surface) / lean, 0.5f, 0.05f) << "at " << p.x << ", " << p.y;
    ground->release();
    // The ground is released here by hand, so its pointer must leave the fixture's list as well.
    // The field goes last, after the shape that uses it.
    actors.erase(std::find(actors.begin(), actors.end(), ground));
    map.ReleaseHeightField();
}

TEST_F(HeightmapPhysicsTest, MalformedHeightsGiveNoFieldAndOneError)
{
    struct Case
    {
        int32_t resolution;
        size_t heights;
    };
    // 65 needs 65 × 65 = 4225 heights and gets one less. A single sample does match its count of 1
    // × 1 but spans no cell, so the resolution itself has to be refused.
    for (const Case& c : {Case{65, 65 * 65 - 1}, Case{4098, 4098}, Case{1, 1}, Case{-3, 0}})
    {
        SCOPED_TRACE(testing::Message() << "resolution " << c.resolution << ", heights " << c.heights);
        Heightmap map;
        map.m_Resolution = c.resolution;
        map.m_Heights.resize_initialized(c.heights);
        LogCapture capture;
        EXPECT_EQ(map.GetHeightField(), nullptr);
        EXPECT_EQ(capture.Count(), 1u);
    }
}
TEST_F(HeightmapPhysicsTest, AZeroTerrainSizeGivesNoGeometryOneWarningAndNoInfiniteInverse)
{
    Heightmap map;
    FillRamp(map);
    // The field is built once from the good ramp; the cases below change only the scale, so a
    // refusal comes from the size and not from the heights.
    PxHeightField* field = map.GetHeightField();
    ASSERT_NE(field, nullptr);
    struct Case
    {
        Vector3f scale;
        Vector3f inverse;
    };
    const float step = 100.0f / 64.0f;
    for (const Case& c : {Case{Vector3f(0, 30, step), Vector3f(0, 1.0f / 30.0f, 0.01f)},
                          Case{Vector3f(step, 0, step), Vector3f(0.01f, 0, 0.01f)},
                          Case{Vector3f(step, 30, 0), Vector3f(0.01f, 1.0f / 30.0f, 0)}})
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale.x << ", " << c.scale.y << ", " << c.scale.z);
        map.m_Scale = c.scale;
        PxHeightFieldGeometry geometry;
        // Starts at ones so that a component the call leaves unwritten shows up. The inverse must
        // be filled even when the call returns false: 0 for the flat axis, the true inverse for
        // the other two.
        Vector3f inverseSize(1, 1, 1);
        LogCapture capture;
        EXPECT_FALSE(MakeTerrainColliderGeometry(field, map.m_Scale, map.GetSize(), geometry, inverseSize));
        EXPECT_EQ(capture.Count(), 1u);
        EXPECT_EQ(inverseSize, c.inverse);
        EXPECT_EQ(geometry.heightField, nullptr);
    }
    // Without a field there is nothing to say.
    PxHeightFieldGeometry geometry;
    Vector3f inverseSize;
    LogCapture capture;
    EXPECT_FALSE(MakeTerrainColliderGeometry(nullptr, Vector3f(1, 1, 1), Vector3f(64, 1, 64), geometry, inverseSize));
    EXPECT_EQ(capture.Count(), 0u);
    map.ReleaseHeightField();
}
TEST(TreeGridTest, SixtyFourTreesACellAndPositionsPastTheGridClampToTheLastCell)
{
    struct Count
    {
        size_t trees;
        int32_t side;
    };
    // The side is the square root of trees / 64, rounded up: 65 trees need 2, 256 still fit in 2 ×
    // 2 cells, and 10000 / 64 = 156.25 has the root 12.5 and gives 13.
    for (const Count& c : {Count{0, 0}, Count{1, 1}, Count{64, 1}, Count{65, 2}, Count{256, 2}, Count{257, 3}, Count{10000, 13}})
        EXPECT_EQ(TreeGridCellsPerSide(c.trees), c.side) << c.trees << " trees";

    struct Place
    {
        Vector3f position;
        int32_t cell;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The expected cells fit floor(2x) + 2 · floor(2z), with the finished index held to 0..3
    // rather than each axis by itself. So x = 1 with z = 0.1 gives 2, the first cell of the second
    // row, while (1, 1) gives 6 and is held to 3. Negative and NaN positions end in cell 0.
    for (const Place& p : {Place{Vector3f(0, 0, 0), 0}, Place{Vector3f(0.6f, 0, 0.1f), 1}, Place{Vector3f(0.1f, 0, 0.6f), 2},
                           Place{Vector3f(1, 0, 0.1f), 2}, Place{Vector3f(1, 0, 1), 3}, Place{Vector3f(7, 0, 7), 3},
                           Place{Vector3f(-1, 0, -1), 0}, Place{Vector3f(nan, 0, nan), 0}})
        EXPECT_EQ(TreeGridCell(2, p.position), p.cell) << p.position.x << ", " << p.position.z;
    EXPECT_EQ(TreeGridCell(1, Vector3f(1, 0, 1)), 0);
}
} // namespace
