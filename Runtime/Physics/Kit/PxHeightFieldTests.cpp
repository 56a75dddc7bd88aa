// The kit's height fields: descriptions refused, the corner of the field at the shape's origin with
// rows along x and columns along z, rays meeting the surface between samples, a box resting on a
// field, and the references shapes hold.
#include "Runtime/Physics/Kit/PxKitTestSupport.h"

#include <vector>

namespace
{
class PxHeightFieldTests : public KitSceneFixture
{
protected:
    // rows × columns samples of height(row, column), row after row.
    template <typename Height>
    PxHeightField* Field(PxU32 rows, PxU32 columns, Height&& height)
    {
        // assign overwrites every sample, so nothing of an earlier field remains. The product is
        // taken in size_t, as rows * columns could overflow 32 bits.
        m_Samples.assign(size_t(rows) * columns, PxHeightFieldSample());
        for (PxU32 r = 0; r < rows; ++r)
            for (PxU32 c = 0; c < columns; ++c)
                m_Samples[size_t(r) * columns + c].height = static_cast<PxI16>(height(r, c));
        PxHeightFieldDesc desc;
        desc.nbRows = rows;
        desc.nbColumns = columns;
        // The description only points at the samples, so they live in a member that is still there
        // when createHeightField reads them.
        desc.samples.data = m_Samples.data();
        desc.samples.stride = sizeof(PxHeightFieldSample);
        return m_Physics->createHeightField(desc);
    }

    std::vector<PxHeightFieldSample> m_Samples;
};

TEST_F(PxHeightFieldTests, DescriptionsAreRefusedBeforeRegistrationAndWhenMalformed)
{
    const size_t reports = m_Errors.messages.size();
    // Until PxRegisterHeightFields has run, even a well-formed description gives null and one
    // report; the other tests therefore register first.
    EXPECT_EQ(Field(3, 3, [](PxU32, PxU32) { return 0; }), nullptr);
    EXPECT_EQ(m_Errors.messages.size(), reports + 1);
    PxRegisterHeightFields(*m_Physics);
    // 16 samples suit the 4 by 4 cases. The case with too many columns claims far more than that,
    // so it has to be refused by its counts before any sample is read.
    std::vector<PxHeightFieldSample> samples(16);
    struct Case
    {
        const char* name;
        PxU32 rows, columns, stride;
        const void* data;
    };
    const Case cases[] = {
        {"one row", 1, 4, 4, samples.data()},
        {"short stride", 4, 4, 2, samples.data()},
        {"no samples", 4, 4, 4, nullptr},
        {"too many columns", 2, kPxHeightFieldMaxSide + 1, 4, samples.data()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PxHeightFieldDesc desc;
        desc.nbRows = c.rows;
        desc.nbColumns = c.columns;
        desc.samples.data = c.data;
        desc.samples.stride = c.stride;
        const size_t before = m_Errors.messages.size();
        EXPECT_EQ(m_Physics->createHeightField(desc), nullptr);
        // Exactly one report per refusal, neither silence nor a chain of them.
        EXPECT_EQ(m_Errors.messages.size(), before + 1);
    }
    EXPECT_EQ(m_Physics->getNbHeightFields(), 0u);
}

TEST_F(PxHeightFieldTests, RaysMeetARampFromItsCornerWithRowsAlongXAndColumnsAlongZ)
{
    PxRegisterHeightFields(*m_Physics);
    // Heights 0, 1, 2 along x (rows 5 apart), flat along z (columns 4 apart).
    PxHeightField* ramp = Field(3, 3, [](PxU32 r, PxU32) { return 100 * r; });
    ASSERT_NE(ramp, nullptr);
    // getHeight gives the stored sample, 100 * 2, with no scale applied; the scale belongs to the
    // geometry.
    EXPECT_EQ(ramp->getHeight(2, 1), 200.0f);
    PxRigidStatic* actor = m_Physics->createRigidStatic(PxTransform(PxVec3(10, 0, 20)));
    // A height scale of 0.01 turns 200 into 2. With rows 5 apart and columns 4 apart the field
    // covers 0 to 10 in x and 0 to 8 in z from the actor's position.
    PxShape* shape = actor->createShape(PxHeightFieldGeometry(ramp, 0, 0.01f, 5.0f, 4.0f), *m_DefaultMaterial);
    ASSERT_NE(shape, nullptr);
    m_Scene->addActor(*actor);
    // One reference is the creator's, the other the shape's.
    EXPECT_EQ(ramp->getReferenceCount(), 2u);
    PxHeightFieldGeometry geometry;
    ASSERT_TRUE(shape->getHeightFieldGeometry(geometry));
    EXPECT_EQ(geometry.heightField, ramp);
    EXPECT_EQ(geometry.rowScale, 5.0f);
    EXPECT_EQ(geometry.columnScale, 4.0f);
    EXPECT_EQ(geometry.heightScale, 0.01f);

    struct Ray
    {
        float x, z; // in the field's frame
        bool hits;
        float height;
    };
    // The ramp rises 1 per 5 along x, so the height is x / 5: 7.5 gives 1.5 and 9.5 gives 1.9. The
    // last two rays miss, one before the first row at x = -1, one past the last column at z = 8.5.
    for (const Ray& ray : {Ray{2.5f, 3.0f, true, 0.5f}, Ray{7.5f, 1.0f, true, 1.5f}, Ray{9.5f, 7.5f, true, 1.9f},
                           Ray{0.1f, 0.1f, true, 0.02f}, Ray{-1.0f, 3.0f, false, 0}, Ray{3.0f, 8.5f, false, 0}})
    {
        SCOPED_TRACE(testing::Message() << "at " << ray.x << ", " << ray.z);
        PxRaycastBuffer hit;
        // The actor's position is added to bring the ray into the world. It starts at y = 10 and
        // points down, so the distance has to be 10 minus the height.
        const bool found = m_Scene->raycast(PxVec3(10 + ray.x, 10, 20 + ray.z), PxVec3(0, -1, 0), 100.0f, hit);
        EXPECT_EQ(found && hit.hasBlock, ray.hits);
        // A miss has no block to look at, whether it was expected or is the failure just recorded.
        if (!ray.hits || !hit.hasBlock)
            continue;
        EXPECT_EQ(hit.block.shape, shape);
        EXPECT_NEAR(hit.block.position.y, ray.height, 1e-3f);
        EXPECT_NEAR(hit.block.distance, 10.0f - ray.height, 1e-3f);
        // The ramp's normal leans back against x: (-0.2, 1, 0) normalised.
        EXPECT_NEAR(hit.block.normal.x, -0.196f, 2e-3f);
    }
    // The shape goes with its actor and gives its reference back; the creator's release below is
    // then the last one and ends the field.
    actor->release();
    EXPECT_EQ(ramp->getReferenceCount(), 1u);
    ramp->release();
    EXPECT_FALSE(PxKitIsLiveHeightField(ramp));
}

TEST_F(PxHeightFieldTests, ABoxFallsOntoAFlatFieldAndRestsOnItsSurface)
{
    PxRegisterHeightFields(*m_Physics);
    PxHeightField* flat = Field(9, 9, [](PxU32, PxU32) { return 1000; });
    ASSERT_NE(flat, nullptr);
    // 9 samples 1 apart span 8, so an origin at -4 centres the field under the box. Its surface
    // lies at 1000 * 0.001 = 1.
    PxRigidStatic* ground = m_Physics->createRigidStatic(PxTransform(PxVec3(-4, 0, -4)));
    ASSERT_NE(ground->createShape(PxHeightFieldGeometry(flat, 0, 0.001f, 1.0f, 1.0f), *m_DefaultMaterial), nullptr);
    m_Scene->addActor(*ground);
    // The field itself is good; the zero scale alone makes the geometry invalid.
    EXPECT_EQ(ground->createShape(PxHeightFieldGeometry(flat, 0, 0.0f, 1.0f, 1.0f), *m_DefaultMaterial), nullptr)
        << "a zero height scale";
    PxRigidDynamic* box = m_Physics->createRigidDynamic(PxTransform(PxVec3(0.3f, 3.0f, 0.2f)));
    ASSERT_NE(box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *m_DefaultMaterial), nullptr);
    // Comes after createShape because the inertia is worked out from the body's shapes.
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*box, 1.0f));
    m_Scene->addActor(*box);
    for (int i = 0; i < 200; ++i)
        Step();
    // Surface at 1 plus the box's half height of 0.5.
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.5f, 0.02f);
    flat->release();
    // What no one released goes with the physics object.
    ASSERT_NE(Field(2, 2, [](PxU32, PxU32) { return 0; }), nullptr);
    // flat still counts although its creator released it, since the shape on the ground holds a
    // reference; the new 2 by 2 field is the second.
    EXPECT_EQ(m_Physics->getNbHeightFields(), 2u);
}
} // namespace
