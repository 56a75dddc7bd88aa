// The kit's no-drive vehicles in a real scene: a four-wheel car resting on its springs at their
// rest points (the sprung masses' weight carried there), driven by two wheels' torque and stopped by the brakes; the batched query's
// pre-filter keeps the car's own shape out of its wheel rays; the sprung-mass split.
#include "Runtime/Physics/Kit/PxKitTestSupport.h"

#include <cmath>
#include <vector>

namespace
{
// A fixture builds a floor, a 128-ray batch query and a friction table, and tests that need a car
// add one with MakeCar and advance it with Run. Run casts the suspension rays, feeds their hits to
// the vehicle update and then steps the scene, leaving the latest per-wheel results in m_Wheels
// for the test to read. That order matters, since the update works from the rays cast just before
// it. The capacity test makes a small batch of its own, and the sprung-mass test needs no scene.
constexpr float kMass = 1500.0f;
constexpr float kSpring = 35000.0f;
constexpr float kDamper = 4500.0f;
// The id stays clear of the low 16 bits, so the chassis can add bits there (0x10002) and still
// match its wheel rays' 0x10000 after masking.
constexpr PxU32 kVehicleId = 1u << 16;

// None for the ray's own vehicle (same non-zero id in the high half of word 2), block otherwise.
PxQueryHitType::Enum OwnVehicleFilter(PxFilterData query, PxFilterData object, const void*, PxU32, PxHitFlags&)
{
    const PxU32 id = query.word2 & 0xffff0000u;
    // Without the non-zero test, a query with no id would match objects that have none and pass
    // through them. Here a wheel ray's 0x10000 against the chassis's 0x10002 gives none, and
    // against the floor's 0 a block.
    return id != 0 && id == (object.word2 & 0xffff0000u) ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
}

class KitVehicleFixture : public KitSceneFixture
{
protected:
    void SetUp() override
    {
        KitSceneFixture::SetUp();
        ASSERT_TRUE(PxInitVehicleSDK(*m_Physics));
        // The batch writes its hits into this vector's storage, so the vector must not be resized
        // while m_Batch is in use.
        m_Results.resize(128);
        PxBatchQueryDesc desc(128);
        desc.queryMemory.userRaycastResultBuffer = m_Results.data();
        desc.preFilterShader = &OwnVehicleFilter;
        m_Batch = m_Scene->createBatchQuery(desc);
        ASSERT_NE(m_Batch, nullptr);
        m_Pairs = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
        const PxMaterial* none = nullptr;
        PxVehicleDrivableSurfaceType type;
        m_Pairs->setup(1, 1, &none, &type);
        // A half height of 0.5 centred at y = -0.5 puts the floor's top at y = 0, the level all
        // the heights in these tests count from.
        PxRigidStatic* floor = m_Physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        floor->createShape(PxBoxGeometry(200, 0.5f, 200), *m_DefaultMaterial);
        m_Scene->addActor(*floor);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, and not every test makes a
        // car, so these pointers may still be null. The vehicle objects go before the vehicle SDK
        // closes, and the SDK before the base fixture's teardown.
        if (m_Vehicle != nullptr)
            m_Vehicle->free();
        if (m_Pairs != nullptr)
            m_Pairs->release();
        if (m_Batch != nullptr)
            m_Batch->release();
        PxCloseVehicleSDK();
        KitSceneFixture::TearDown();
    }

    // A 2 x 0.5 x 4 chassis of 1500 whose wheels (radius 0.4, travel 0.3 up and 0.1 down) sit at
    // the corners, 0.5 below its centre.
    void MakeCar(float height)
    {
        // The height is that of the body's centre. Wheels touch the floor at their rest points
        // when it is 0.5 + 0.4 = 0.9, so a start at 0.85 compresses the springs by 0.05.
        m_Body = m_Physics->createRigidDynamic(PxTransform(PxVec3(0, height, 0)));
        PxShape* chassis = m_Body->createShape(PxBoxGeometry(1.0f, 0.25f, 2.0f), *m_DefaultMaterial);
        chassis->setQueryFilterData(PxFilterData(0, 0, kVehicleId | 2u, 0));
        // The inertia is worked out from the attached shapes, so the chassis shape has to exist by
        // now.
        PxRigidBodyExt::setMassAndUpdateInertia(*m_Body, kMass);
        m_Scene->addActor(*m_Body);
        m_Vehicle = PxVehicleNoDrive::allocate(4);
        ASSERT_NE(m_Vehicle, nullptr);
        PxVehicleWheelsSimData& sim = m_Vehicle->mWheelsSimData;
        // Wheels 0 and 1 are the front pair (+Z), 2 and 3 the rear pair; the tests choose driven
        // and steered wheels by these indices.
        const PxVec3 corners[4] = {{-0.8f, -0.5f, 1.4f}, {0.8f, -0.5f, 1.4f}, {-0.8f, -0.5f, -1.4f}, {0.8f, -0.5f, -1.4f}};
        float sprung[4];
        // The centre of mass is the body's origin, and the 1 picks Y as the gravity axis. The
        // layout is symmetric, so each wheel gets 1500 / 4 = 375.
        PxVehicleComputeSprungMasses(4, corners, PxVec3(), kMass, 1, sprung);
        for (PxU32 w = 0; w < 4; ++w)
        {
            PxVehicleSuspensionData suspension;
            suspension.mSpringStrength = kSpring;
            suspension.mSpringDamperRate = kDamper;
            suspension.mMaxCompression = 0.3f;
            suspension.mMaxDroop = 0.1f;
            suspension.mSprungMass = sprung[w];
            sim.setSuspensionData(w, suspension);
            PxVehicleWheelData wheel;
            wheel.mRadius = 0.4f;
            wheel.mMass = 20.0f;
            // A solid cylinder's inertia, half of mass times radius squared: 0.5 * 20 * 0.16 =
            // 1.6.
            wheel.mMOI = 0.5f * 20.0f * 0.4f * 0.4f;
            sim.setWheelData(w, wheel);
            sim.setTireData(w, PxVehicleTireData());
            sim.setSuspTravelDirection(w, PxVec3(0, -1, 0));
            sim.setWheelCentreOffset(w, corners[w]);
            // Suspension and tire forces act 0.3 below the wheel centre, which is 0.1 above the
            // ground when the wheel of radius 0.4 is at rest.
            sim.setSuspForceAppPointOffset(w, corners[w] + PxVec3(0, -0.3f, 0));
            sim.setTireForceAppPointOffset(w, corners[w] + PxVec3(0, -0.3f, 0));
            sim.setSceneQueryFilterData(w, PxFilterData(0, 1, kVehicleId, 0));
        }
        // Below a forward speed of 5 the update splits its time step in five, 0.004 s each for
        // Run's 0.02 s; above it the step stays whole.
        sim.setSubStepCount(5.0f, 5, 1);
        ASSERT_TRUE(m_Vehicle->setup(m_Physics, m_Body, sim));
        m_Vehicle->setToRestState();
    }

    void Run(float seconds)
    {
        PxVehicleWheels* vehicles[1] = {m_Vehicle};
        PxVehicleWheelQueryResult results{m_Wheels, 4};
        // Adding 0.5 rounds to the nearest step count, so a quotient just under a whole number
        // loses no step: 3 s gives 150 steps, 0.02 s gives one.
        for (int i = 0; i < static_cast<int>(seconds / 0.02f + 0.5f); ++i)
        {
            PxVehicleSuspensionRaycasts(m_Batch, 1, vehicles, 128, m_Results.data());
            PxVehicleUpdates(0.02f, m_Scene->getGravity(), *m_Pairs, 1, vehicles, &results);
            Step(0.02f);
        }
    }

    std::vector<PxRaycastQueryResult> m_Results;
    PxBatchQuery* m_Batch = nullptr;
    PxVehicleDrivableSurfaceToTireFrictionPairs* m_Pairs = nullptr;
    PxVehicleNoDrive* m_Vehicle = nullptr;
    PxRigidDynamic* m_Body = nullptr;
    PxWheelQueryResult m_Wheels[4];
};
} // namespace

TEST_F(KitVehicleFixture, ACarRestsAtItsWheelsRestPointsThenDrivesAndBrakes)
{
    MakeCar(0.85f);
    Run(3.0f);
    float carried = 0.0f;
    for (const PxWheelQueryResult& wheel : m_Wheels)
    {
        carried += wheel.suspSpringForce;
        EXPECT_FALSE(wheel.isInAir);
        EXPECT_NEAR(wheel.suspJounce, 0.0f, 0.01f);
        EXPECT_NE(wheel.tireContactShape, nullptr);
        EXPECT_NEAR(wheel.tireContactNormal.y, 1.0f, 1e-4f);
    }
    // The four springs together hold up the car's weight, 1500 * 9.81 = 14715, within 2 percent.
    EXPECT_NEAR(carried, kMass * 9.81f, 0.02f * kMass * 9.81f);
    const float restZ = m_Body->getGlobalPose().p.z;
    EXPECT_NEAR(m_Body->getLinearVelocity().z, 0.0f, 0.01f);

    // Rear-wheel drive: 1000 of torque over a radius of 0.4 is a push of 2500, about 1.7 m/s² for
    // 1500 of mass before losses. The limits below leave ample room for slip.
    m_Vehicle->setDriveTorque(2, 500.0f);
    m_Vehicle->setDriveTorque(3, 500.0f);
    Run(2.0f);
    const float drivenSpeed = m_Body->getLinearVelocity().z;
    EXPECT_GT(drivenSpeed, 0.5f);
    EXPECT_GT(m_Body->getGlobalPose().p.z, restZ + 0.5f);
    EXPECT_GT(m_Vehicle->mWheelsDynData.getWheelRotationSpeed(2), 0.0f);

    for (PxU32 w = 0; w < 4; ++w)
    {
        // A torque stays set until it is changed, so the drive has to be cleared or the rear
        // wheels would pull against the brakes.
        m_Vehicle->setDriveTorque(w, 0.0f);
        m_Vehicle->setBrakeTorque(w, 1500.0f);
    }
    Run(3.0f);
    EXPECT_NEAR(m_Body->getLinearVelocity().z, 0.0f, 0.05f);
    for (PxU32 w = 0; w < 4; ++w)
        EXPECT_FLOAT_EQ(m_Vehicle->mWheelsDynData.getWheelRotationSpeed(w), 0.0f);
}

TEST_F(KitVehicleFixture, AWheelRayPassesItsOwnVehicleAndAWheelWithoutGroundIsInTheAir)
{
    MakeCar(0.85f);
    Run(0.02f);
    // The chassis lies across every ray's start: without the filter the rays would stop in it.
    for (const PxWheelQueryResult& wheel : m_Wheels)
    {
        EXPECT_FALSE(wheel.isInAir);
        EXPECT_NE(wheel.tireContactActor, m_Body);
    }
    // The wheel centres are now at 4.5 and reach down to 4.5 - 0.1 - 0.4 = 4.0, far above the
    // floor. With no ground the wheel hangs at full droop, hence the jounce of -0.1.
    m_Body->setGlobalPose(PxTransform(PxVec3(0, 5.0f, 0)));
    Run(0.02f);
    for (const PxWheelQueryResult& wheel : m_Wheels)
    {
        EXPECT_TRUE(wheel.isInAir);
        EXPECT_EQ(wheel.tireContactShape, nullptr);
        EXPECT_FLOAT_EQ(wheel.suspJounce, -0.1f);
    }
}

TEST_F(KitVehicleFixture, BatchedRaysPastTheCapacityAreRefused)
{
    PxRaycastQueryResult results[2];
    PxBatchQueryDesc desc(2);
    desc.queryMemory.userRaycastResultBuffer = results;
    PxBatchQuery* batch = m_Scene->createBatchQuery(desc);
    ASSERT_NE(batch, nullptr);
    // The first two rays fill the batch and the third is refused with an error message, yet
    // execute still answers the two that were accepted.
    for (int i = 0; i < 3; ++i)
        batch->raycast(PxVec3(0, 5, 0), PxVec3(0, -1, 0), 10.0f);
    EXPECT_FALSE(m_Errors.messages.empty());
    batch->execute();
    EXPECT_TRUE(results[0].hasBlock);
    EXPECT_NEAR(results[0].block.position.y, 0.0f, 1e-3f);
    EXPECT_TRUE(results[1].hasBlock);
    batch->release();
    EXPECT_EQ(m_Scene->createBatchQuery(PxBatchQueryDesc(0)), nullptr);
}

TEST(KitVehicleSprungMasses, SplitTheMassOverTheWheelsAboutTheCentre)
{
    const PxVec3 corners[4] = {{-1, 0, 2}, {1, 0, 2}, {-1, 0, -2}, {1, 0, -2}};
    float masses[4];
    PxVehicleComputeSprungMasses(4, corners, PxVec3(), 1000.0f, 1, masses);
    for (float m : masses)
        EXPECT_NEAR(m, 250.0f, 0.01f);
    // A centre moved forward loads the front wheels; the moments still balance.
    PxVehicleComputeSprungMasses(4, corners, PxVec3(0, 0, 1), 1000.0f, 1, masses);
    // The front pair is 1 from the centre and the rear pair 3, so the front carries 750 and the
    // rear 250: 750 * 1 = 250 * 3.
    EXPECT_GT(masses[0], masses[2]);
    EXPECT_NEAR(masses[0] + masses[1] + masses[2] + masses[3], 1000.0f, 0.01f);
    EXPECT_NEAR((masses[0] + masses[1]) * 1.0f - (masses[2] + masses[3]) * 3.0f, 0.0f, 0.01f);
    // One wheel carries everything; two wheels on a line balance along it.
    PxVehicleComputeSprungMasses(1, corners, PxVec3(), 1000.0f, 1, masses);
    EXPECT_NEAR(masses[0], 1000.0f, 0.01f);
    // The distances to the centre are 1 and 3, so the nearer wheel takes three quarters of the
    // 1000.
    const PxVec3 line[2] = {{0, 0, 1}, {0, 0, -3}};
    PxVehicleComputeSprungMasses(2, line, PxVec3(), 1000.0f, 1, masses);
    EXPECT_NEAR(masses[0], 750.0f, 0.01f);
    EXPECT_NEAR(masses[1], 250.0f, 0.01f);
}

TEST_F(KitVehicleFixture, SteeredFrontWheelsTurnTheCarTowardsTheirAngle)
{
    MakeCar(0.85f);
    // The car settles on its springs first, so the turn starts from rest.
    Run(1.0f);
    m_Vehicle->setDriveTorque(2, 500.0f);
    m_Vehicle->setDriveTorque(3, 500.0f);
    // A turn about +Y takes the forward +Z towards +X.
    m_Vehicle->setSteerAngle(0, 0.3f);
    m_Vehicle->setSteerAngle(1, 0.3f);
    Run(3.0f);
    EXPECT_GT(m_Body->getLinearVelocity().z, 0.5f);
    EXPECT_GT(m_Body->getGlobalPose().p.x, 0.2f);
    EXPECT_GT(m_Body->getAngularVelocity().y, 0.05f);
    EXPECT_NEAR(m_Wheels[0].steerAngle, 0.3f, 1e-6f);
    for (const PxWheelQueryResult& wheel : m_Wheels)
        EXPECT_FALSE(wheel.isInAir);
}
