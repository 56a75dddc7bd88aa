/*
 * Cooks cloth fabrics from small square grids, steps the cloths in a cloth scene and checks where
 * their particles end up. ClothGrid supplies both the mesh for the fabric and the starting
 * particles, so a particle index means the same grid point in both. The fixture owns the scene and
 * the cloths built by Make, and Run pairs each simulate with a blocking fetchResults before a test
 * reads particles. Particle data is read between lockParticleData and unlock.
 */
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Physics/Kit/PxKitCloth.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
// A (side × side) grid in the XZ plane, spacing 1, two triangles per cell; row 0 fixed when asked.
struct ClothGrid
{
    // Particles are stored row by row, so point (r, c) has index r * side + c; the tests rely on
    // this when they pick particles by number. A second value of 0 fixes a particle and 1 leaves
    // it free.
    std::vector<PxClothParticle> particles;
    std::vector<PxU16> triangles;

    ClothGrid(int side, bool fixTopRow, float height = 0.0f)
    {
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                particles.push_back({PxVec3(float(c), height, float(r)), (fixTopRow && r == 0) ? 0.0f : 1.0f});
        for (int r = 0; r + 1 < side; ++r)
            for (int c = 0; c + 1 < side; ++c)
            {
                // In a grid of side 3 the first cell has a = 0, b = 1, d = 3 and e = 4, giving
                // triangles (0, 3, 1) and (1, 3, 4), which share the diagonal b-d. The 16-bit
                // indices hold for sides up to 256.
                const PxU16 a = PxU16(r * side + c), b = PxU16(a + 1), d = PxU16(a + side), e = PxU16(d + 1);
                triangles.insert(triangles.end(), {a, d, b, b, d, e});
            }
    }
    // The description points into the grid's vectors, so the grid must outlive its use and the
    // vectors must not be resized meanwhile.
    PxClothMeshDesc Desc() const
    {
        PxClothMeshDesc desc;
        desc.points = particles.data();
        desc.pointCount = PxU32(particles.size());
        desc.triangles = triangles.data();
        desc.triangleCount = PxU32(triangles.size() / 3);
        return desc;
    }
};

class ClothKitFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The job system comes up before the scene and goes down after it, so it is there for the
        // scene's whole life.
        InitializeJobSystem(2);
        m_Scene = PxCreateClothScene(PxVec3(0.0f, -9.81f, 0.0f));
    }
    void TearDown() override
    {
        for (PxCloth* cloth : m_Cloths)
        {
            // The fabric pointer is fetched while the cloth still exists, and the fabric is
            // released only after the cloth that uses it.
            PxClothFabric* fabric = cloth->getFabric();
            cloth->release();
            fabric->release();
        }
        m_Scene->release();
        ShutdownJobSystem();
    }
    // Cloths start at the identity pose, so grid coordinates are also world coordinates. The cloth
    // is recorded for TearDown, which releases it with its fabric; a test must not release either
    // itself.
    PxCloth* Make(const ClothGrid& grid)
    {
        PxClothFabric* fabric = PxClothFabricCreate(grid.Desc(), PxVec3(0, -1, 0), true);
        EXPECT_NE(fabric, nullptr);
        PxCloth* cloth = PxCreateCloth(PxTransform(), *fabric, grid.particles.data(), 0);
        m_Scene->addActor(*cloth);
        m_Cloths.push_back(cloth);
        return cloth;
    }
    void Run(int steps, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < steps; ++i)
        {
            m_Scene->simulate(dt);
            // A failed assertion returns from Run only: the remaining steps are skipped, but the
            // calling test carries on.
            ASSERT_TRUE(m_Scene->fetchResults(true));
        }
    }
    static float MinY(PxCloth& cloth)
    {
        // A cloth without particles would return this starting value.
        float y = FLT_MAX;
        PxClothParticleData* data = cloth.lockParticleData();
        for (PxU32 i = 0; i < cloth.getNbParticles(); ++i)
            y = std::min(y, data->particles[i].pos.y);
        data->unlock();
        return y;
    }
    PxClothScene* m_Scene = nullptr;
    std::vector<PxCloth*> m_Cloths;
};
} // namespace

TEST(ClothFabric, CooksPhasesAndTethersFromTheTriangles)
{
    const ClothGrid grid(3, true);
    PxClothFabric* fabric = PxClothFabricCreate(grid.Desc(), PxVec3(0, -1, 0), true);
    ASSERT_NE(fabric, nullptr);
    // 3×3 grid: 12 grid edges + 4 diagonals are triangle edges; shears join the far corners of
    // triangles sharing an edge (each cell's other diagonal, and 4 across the inner grid edges);
    // straight runs of two edges bend (3 rows, 3 columns and the one unbroken diagonal).
    EXPECT_EQ(fabric->getNbConstraints(PxClothFabricPhaseType::eVERTICAL), 16u);
    EXPECT_EQ(fabric->getNbConstraints(PxClothFabricPhaseType::eHORIZONTAL), 8u);
    EXPECT_EQ(fabric->getNbConstraints(PxClothFabricPhaseType::eBENDING), 7u);
    // There is one tether per particle, the fixed ones included, and they follow particle order:
    // index 6 is row 2, column 0 of the grid.
    ASSERT_EQ(fabric->getNbTethers(), 9u);
    // The bottom-left corner (2, 0) hangs 2 along the edges from the fixed top-left (0, 0).
    EXPECT_EQ(fabric->getTethers()[6].anchor, 0u);
    EXPECT_FLOAT_EQ(fabric->getTethers()[6].length, 2.0f);
    fabric->release();

    // Bad meshes are refused.
    ClothGrid bad(2, false);
    // Four points allow indices 0 to 3 only.
    bad.triangles[1] = 9; // out of range
    EXPECT_EQ(PxClothFabricCreate(bad.Desc(), PxVec3(), true), nullptr);
    // This overwrites the 9 as well, so the repeated corner is the mesh's only defect.
    bad.triangles[1] = bad.triangles[0]; // degenerate
    EXPECT_EQ(PxClothFabricCreate(bad.Desc(), PxVec3(), true), nullptr);
    EXPECT_EQ(PxClothFabricCreate(PxClothMeshDesc(), PxVec3(), true), nullptr);
}

TEST_F(ClothKitFixture, HangsFromFixedParticlesWithinItsTethers)
{
    const ClothGrid grid(5, true);
    PxCloth* cloth = Make(grid);
    cloth->setDampingCoefficient(PxVec3(0.1f));
    // 600 steps of 1/60 s are ten seconds, in which the damping lets the swing die down before the
    // cloth is measured.
    Run(600);
    PxClothParticleData* data = cloth->lockParticleData();
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(data->particles[c].pos, grid.particles[c].pos) << "fixed particles stay";
    // The free edge fell to about the cloth's length below the fixed row, no further.
    const float y = data->particles[22].pos.y;
    // Particle 22 is row 4, column 2, the middle of the free edge and four edges from the fixed
    // row. Its depth must lie between 3 and 4.2, the latter being the full length plus 5% stretch.
    EXPECT_LT(y, -3.0f);
    EXPECT_GT(y, -4.0f * 1.05f);
    data->unlock();
    const PxBounds3 bounds = cloth->getWorldBounds(1.0f);
    EXPECT_NEAR(bounds.maximum.y, 0.0f, 1e-4f);
    EXPECT_LT(bounds.minimum.y, -3.0f);
}

TEST_F(ClothKitFixture, GravityFlagAccelerationAndSleep)
{
    // The four cloths start alike and differ only in gravity flag, acceleration or sleep, so each
    // result shows the effect of those settings.
    PxCloth* falling = Make(ClothGrid(3, false));
    PxCloth* floating = Make(ClothGrid(3, false));
    floating->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    PxCloth* pushed = Make(ClothGrid(3, false));
    pushed->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    pushed->setExternalAcceleration(PxVec3(0, 10.0f, 0));
    PxCloth* sleeping = Make(ClothGrid(3, false));
    sleeping->putToSleep();
    Run(30, 1.0f / 30.0f); // one second
    // Free fall for one second is 4.905. The tolerance covers stepwise integration: updating
    // velocity before position over 30 steps would give 9.81 * 465 / 900, about 5.07.
    EXPECT_NEAR(MinY(*falling), -0.5f * 9.81f, 0.3f);
    EXPECT_FLOAT_EQ(MinY(*floating), 0.0f);
    EXPECT_NEAR(MinY(*pushed), 5.0f, 0.3f);
    EXPECT_FLOAT_EQ(MinY(*sleeping), 0.0f);
    sleeping->wakeUp();
    Run(1);
    EXPECT_LT(MinY(*sleeping), 0.0f);

    // A cloth at rest goes to sleep under its sleep velocity.
    floating->setSleepLinearVelocity(0.1f);
    Run(12);
    EXPECT_TRUE(floating->isSleeping());
    EXPECT_FALSE(falling->isSleeping());
}

TEST_F(ClothKitFixture, MotionSeparationAndCollisionConstraints)
{
    PxCloth* cloth = Make(ClothGrid(3, false, 1.0f));
    // The array needs one constraint per particle, in particle order. Each sphere is centred on
    // its particle's start: i = 5 gives column 2, row 1, hence (2, 1, 1).
    std::vector<PxClothParticleMotionConstraint> motion(9);
    for (PxU32 i = 0; i < 9; ++i)
        motion[i] = {PxVec3(float(i % 3), 1.0f, float(i / 3)), 0.25f};
    cloth->setMotionConstraints(motion.data());
    EXPECT_EQ(cloth->getNbMotionConstraints(), 9u);
    Run(60);
    // Free fall over this second would drop the cloth by nearly 5, but the radius stops it at 1 -
    // 0.25 = 0.75.
    EXPECT_NEAR(MinY(*cloth), 0.75f, 1e-3f) << "held within the motion radius";
    // A null array removes the constraints.
    cloth->setMotionConstraints(nullptr);
    EXPECT_EQ(cloth->getNbMotionConstraints(), 0u);

    // A sphere under the centre particle: the cloth drapes over it.
    PxCloth* draped = Make(ClothGrid(5, false, 1.0f));
    // Particle 12, row 2 and column 2, starts at (2, 1, 2), straight above the sphere and 0.2 over
    // its top.
    const PxClothCollisionSphere sphere{PxVec3(2.0f, 0.0f, 2.0f), 0.8f};
    draped->setCollisionSpheres(&sphere, 1);
    // A capsule joins two collision spheres by index, and only index 0 exists here.
    EXPECT_FALSE(draped->addCollisionCapsule(0, 1)) << "no second sphere";
    Run(90);
    PxClothParticleData* data = draped->lockParticleData();
    const PxVec3 centre = data->particles[12].pos;
    EXPECT_GE(std::sqrt((centre - sphere.pos).dot(centre - sphere.pos)), 0.8f - 1e-3f);
    EXPECT_LT(data->particles[0].pos.y, centre.y) << "corners fall past the sphere";
    data->unlock();

    // Separation: particles kept outside a sphere of their own.
    PxCloth* separated = Make(ClothGrid(2, false, 0.0f));
    separated->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    // Each corner starts sqrt(0.25 + 1 + 0.25), about 1.22, from the centre and so inside the
    // radius of 1.5. With gravity off, the single step must push all four outwards.
    std::vector<PxClothParticleSeparationConstraint> separation(4, {PxVec3(0.5f, -1.0f, 0.5f), 1.5f});
    separated->setSeparationConstraints(separation.data());
    Run(1);
    data = separated->lockParticleData();
    for (PxU32 i = 0; i < 4; ++i)
    {
        const PxVec3 d = data->particles[i].pos - separation[i].pos;
        EXPECT_GE(std::sqrt(d.dot(d)), 1.5f - 1e-3f);
    }
    data->unlock();
}

TEST_F(ClothKitFixture, CapsulesAndVirtualParticlesCatchWhatSpheresMiss)
{
    // Two sparse cloths above a thin capsule that passes between particles, under the middle of a
    // triangle: only the virtual particle (the triangle's centre) catches it.
    ClothGrid grid(2, false, 0.5f);
    PxCloth* plain = Make(grid);
    PxCloth* withVirtual = Make(grid);
    // The capsule runs along x at z = 0.5 with radius 0.2. The particles lie at z = 0 and z = 1,
    // 0.5 from its axis, so they miss it; the triangle centres lie at z = 1/3 and 2/3, only 0.17
    // to the side.
    const PxClothCollisionSphere ends[2] = {{PxVec3(-1.0f, 0.0f, 0.5f), 0.2f}, {PxVec3(2.0f, 0.0f, 0.5f), 0.2f}};
    for (PxCloth* cloth : {plain, withVirtual})
    {
        cloth->setCollisionSpheres(ends, 2);
        ASSERT_TRUE(cloth->addCollisionCapsule(0, 1));
        EXPECT_EQ(cloth->getNbCollisionCapsules(), 1u);
    }
    // Each virtual particle takes four numbers: three particle indices, then an index into the
    // weight table. Both use weight entry 0, an even blend of the three corners.
    const PxU32 indices[8] = {0, 2, 1, 0, 1, 2, 3, 0};
    const PxVec3 weight(1.0f / 3, 1.0f / 3, 1.0f / 3);
    withVirtual->setVirtualParticles(2, indices, 1, &weight);
    EXPECT_EQ(withVirtual->getNbVirtualParticles(), 2u);
    // In 40 steps, 2/3 s, free fall covers about 2.2, taking the plain cloth from 0.5 to roughly
    // -1.7, well past the limit checked below.
    Run(40);
    EXPECT_LT(MinY(*plain), -1.2f) << "falls through between its particles";
    EXPECT_GT(MinY(*withVirtual), -1.0f) << "held up by the capsule";
}

TEST_F(ClothKitFixture, TargetPoseCarriesParticlesByInertiaScale)
{
    PxCloth* follows = Make(ClothGrid(2, false));
    PxCloth* keeps = Make(ClothGrid(2, false));
    for (PxCloth* cloth : {follows, keeps})
        cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    follows->setInertiaScale(0.0f); // particles travel with the frame
    keeps->setInertiaScale(1.0f);   // particles stay put in the world
    // Both frames move 5 along z in the next step, so any difference between the cloths comes from
    // the inertia scale alone.
    for (PxCloth* cloth : {follows, keeps})
        cloth->setTargetPose(PxTransform(PxVec3(0.0f, 0.0f, 5.0f)));
    Run(1);
    EXPECT_NEAR(follows->getWorldBounds().minimum.z, 5.0f, 1e-4f);
    EXPECT_NEAR(keeps->getWorldBounds().minimum.z, 0.0f, 1e-4f);
    // The frame reaches its target even though the particles stayed behind.
    EXPECT_NEAR(keeps->getGlobalPose().p.z, 5.0f, 1e-6f);
}

TEST_F(ClothKitFixture, SceneStepsOnlyBetweenSimulateAndFetch)
{
    PxCloth* cloth = Make(ClothGrid(2, false));
    EXPECT_FALSE(m_Scene->fetchResults(true)) << "nothing submitted";
    m_Scene->simulate(0.0f);
    EXPECT_FALSE(m_Scene->isSimulating()) << "a zero step is not run";
    m_Scene->simulate(0.1f);
    EXPECT_TRUE(m_Scene->isSimulating());
    EXPECT_TRUE(m_Scene->fetchResults(true));
    EXPECT_LT(MinY(*cloth), 0.0f);
    m_Scene->removeActor(*cloth);
    EXPECT_EQ(m_Scene->getNbActors(), 0u);
    // The baseline is read after removal; the particles stay readable outside the scene.
    const float y = MinY(*cloth);
    // Run also asserts that fetchResults succeeds, so a scene with no cloths must still accept and
    // finish steps.
    Run(3);
    EXPECT_FLOAT_EQ(MinY(*cloth), y) << "a cloth outside the scene is not stepped";
    // The cloth is back in the scene when TearDown releases it, as in the other tests.
    m_Scene->addActor(*cloth);
}
