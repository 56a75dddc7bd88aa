// The kit's body calls: force modes, mass-space inertia and the centre-of-mass frame the body
// turns about, mass properties from shapes, kinematic targets and the sleep threshold.
#include "Runtime/Physics/Kit/PxKitTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
// Drives single rigid bodies through a live scene and compares the velocities, poses and mass
// properties read back with values worked out by hand. AddFloatingBody supplies bodies that
// gravity does not touch, so a velocity seen after Step comes from what the test itself applied.
// Checks made before Step cover what a call does at once, and checks after it cover what the step
// integrates. Refused calls are proved by the growth of m_Errors.messages, along with state that
// stayed unchanged.
class PxBodyTests : public KitSceneFixture
{
protected:
    // The body gets no shape and no explicit mass, so a test that depends on either must add it.
    // Gravity is switched off before the body joins the scene, so no step can pull on it.
    PxRigidDynamic* AddFloatingBody(const PxVec3& position)
    {
        PxRigidDynamic* body = m_Physics->createRigidDynamic(PxTransform(position));
        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        m_Scene->addActor(*body);
        return body;
    }
};

TEST_F(PxBodyTests, ForceModesChangeTheVelocityByTheirOwnRules)
{
    struct Case
    {
        PxForceMode::Enum mode;
        float immediate, afterStep; // velocity along x; mass 4, dt 0.02, vector (8, 0, 0)
    };
    // Impulse and force divide by the mass, the other two do not; force and acceleration also wait
    // for the step and scale by its time. So 8 / 4 = 2, plain 8, 8 / 4 * 0.02 = 0.04 and 8 * 0.02
    // = 0.16.
    const Case cases[] = {{PxForceMode::eIMPULSE, 2.0f, 2.0f},
                          {PxForceMode::eVELOCITY_CHANGE, 8.0f, 8.0f},
                          {PxForceMode::eFORCE, 0.0f, 0.04f},
                          {PxForceMode::eACCELERATION, 0.0f, 0.16f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        PxRigidDynamic* body = AddFloatingBody(PxVec3(0, 10, 0));
        body->setMass(4.0f);
        body->addForce(PxVec3(8, 0, 0), c.mode);
        // Read before the step, this separates the modes that change velocity at once from those
        // that only accumulate until the step.
        EXPECT_NEAR(body->getLinearVelocity().x, c.immediate, 1e-5f);
        Step();
        EXPECT_NEAR(body->getLinearVelocity().x, c.afterStep, 1e-5f);
        body->release();
    }
    PxRigidDynamic* kinematic = AddFloatingBody(PxVec3(0, 10, 0));
    kinematic->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    // Counting from here makes the check independent of earlier reports: the refused impulse must
    // add exactly one.
    const size_t reports = m_Errors.messages.size();
    kinematic->addForce(PxVec3(1, 0, 0), PxForceMode::eIMPULSE);
    EXPECT_EQ(m_Errors.messages.size(), reports + 1);
    EXPECT_EQ(kinematic->getLinearVelocity(), PxVec3(0, 0, 0));
}

// The handle paths skip the actor and its checks: they must give what the checked calls give,
// wake a sleeping body as they do, and still refuse a force while the scene steps.
TEST_F(PxBodyTests, TheBodyHandlePathsActAsTheCheckedCallsAndRefuseAForceWhileTheSceneSimulates)
{
    struct Case
    {
        bool impulse;
        float immediate, afterStep; // velocity along x; mass 4, dt 0.02, vector (8, 0, 0)
    };
    // The flag picks impulse (8 / 4 = 2 at once) or force (nothing at once, then 8 / 4 * 0.02 =
    // 0.04), matching the rows of the checked calls.
    for (const Case& c : {Case{true, 2.0f, 2.0f}, Case{false, 0.0f, 0.04f}})
    {
        SCOPED_TRACE(c.impulse);
        PxRigidDynamic* body = AddFloatingBody(PxVec3(0, 10, 0));
        body->setMass(4.0f);
        body->putToSleep();
        // Without this precondition the wake check below would also pass for a body that had never
        // slept.
        ASSERT_TRUE(body->isSleeping());
        PxRigidBody::addForceByHandle(body->getBodyHandle(), PxVec3(8, 0, 0), c.impulse);
        EXPECT_FALSE(body->isSleeping());
        EXPECT_NEAR(body->getLinearVelocity().x, c.immediate, 1e-5f);
        Step();
        EXPECT_NEAR(body->getLinearVelocity().x, c.afterStep, 1e-5f);
        body->release();
    }

    PxRigidDynamic* body = AddFloatingBody(PxVec3(0, 10, 0));
    body->putToSleep();
    PxRigidBody::setLinearVelocityByHandle(body->getBodyHandle(), PxVec3(1, 2, 3));
    EXPECT_FALSE(body->isSleeping());
    EXPECT_EQ(body->getLinearVelocity(), PxVec3(1, 2, 3));

    const size_t reports = m_Errors.messages.size();
    ASSERT_TRUE(m_Scene->simulate(0.02f));
    // The call falls between simulate and fetchResults, where it must be reported and dropped, not
    // queued: x still reads the 1 set above after the results are fetched.
    PxRigidBody::addForceByHandle(body->getBodyHandle(), PxVec3(100, 0, 0), true);
    ASSERT_TRUE(m_Scene->fetchResults(true));
    EXPECT_EQ(m_Errors.messages.size(), reports + 1);
    EXPECT_NEAR(body->getLinearVelocity().x, 1.0f, 1e-5f);
}

TEST_F(PxBodyTests, ABodyTurnsAboutItsCentreOfMassFrameAndKeepsItsPoseWhenTheFrameMoves)
{
    PxRigidDynamic* body = AddFloatingBody(PxVec3(1, 5, 0));
    PxShape* shape = body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *m_DefaultMaterial);
    // The offset has to be set before the mass update, which takes the centre of mass from the
    // shape's pose. The centre then lies 2 above the actor's origin, at (1, 7, 0) in the world.
    shape->setLocalPose(PxTransform(PxVec3(0, 2, 0)));
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 3.0f));
    EXPECT_NEAR(body->getCMassLocalPose().p.y, 2.0f, 1e-6f);
    EXPECT_NEAR(body->getMass(), 3.0f, 1e-6f);
    // A unit box of mass 3: m / 6 about each axis.
    const PxVec3 inertia = body->getMassSpaceInertiaTensor();
    EXPECT_NEAR(inertia.x, 0.5f, 1e-5f);
    EXPECT_NEAR(inertia.z, 0.5f, 1e-5f);
    // Moving the centre-of-mass frame must not shift the actor: the pose describes the origin, not
    // the centre.
    EXPECT_EQ(body->getGlobalPose().p, PxVec3(1, 5, 0));
    body->setAngularVelocity(PxVec3(0, 0, 1.5f));
    // Damping would slow the spin, and the closed-form angle below holds only for a constant rate.
    body->setAngularDamping(0.0f);
    for (int i = 0; i < 20; ++i)
        Step();
    // The centre (1, 7, 0) stays; the actor's origin swings round it.
    const PxTransform pose = body->getGlobalPose();
    // 20 steps of 0.02 s at 1.5 rad/s turn the body 0.6 rad. The origin starts 2 below the centre,
    // so it ends near (2.129, 5.349).
    const float angle = 1.5f * 0.02f * 20.0f;
    EXPECT_NEAR(pose.p.x, 1.0f + 2.0f * std::sin(angle), 1e-3f);
    EXPECT_NEAR(pose.p.y, 7.0f - 2.0f * std::cos(angle), 1e-3f);
    const PxVec3 velocity = PxRigidBodyExt::getVelocityAtPos(*body, PxVec3(1, 7, 0));
    EXPECT_NEAR(velocity.x, 0.0f, 1e-4f);
    EXPECT_NEAR(velocity.y, 0.0f, 1e-4f);
}

TEST_F(PxBodyTests, MassPropertiesOfSpheresAndCapsulesAreTheExactOnes)
{
    constexpr float kPi = 3.14159265f;
    PxRigidDynamic* ball = AddFloatingBody(PxVec3(0, 10, 0));
    ball->createShape(PxSphereGeometry(0.5f), *m_DefaultMaterial);
    // The second argument here is a density, whereas setMassAndUpdateInertia takes the total mass.
    // Density 2 times the volume 0.5236 gives about 1.047, and 2/5 m r² gives an inertia of about
    // 0.105.
    ASSERT_TRUE(PxRigidBodyExt::updateMassAndInertia(*ball, 2.0f));
    EXPECT_NEAR(ball->getMass(), 2.0f * 4.0f / 3.0f * kPi * 0.125f, 1e-4f);
    EXPECT_NEAR(ball->getMassSpaceInertiaTensor().y, 0.4f * ball->getMass() * 0.25f, 1e-5f);

    // A capsule of radius 0.5 and half height 1 along x: its axial inertia is below its transverse one.
    PxRigidDynamic* pill = AddFloatingBody(PxVec3(3, 10, 0));
    pill->createShape(PxCapsuleGeometry(0.5f, 1.0f), *m_DefaultMaterial);
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*pill, 1.0f));
    // The volumes split the unit mass: about 1.571 for the cylinder and 0.524 for the two caps, so
    // mc = 0.75 and ms = 0.25.
    const float cylinder = kPi * 0.25f * 2.0f, caps = 4.0f / 3.0f * kPi * 0.125f;
    const float mc = cylinder / (cylinder + caps), ms = caps / (cylinder + caps);
    const float axial = mc * 0.125f + ms * 0.4f * 0.25f;
    // The cylinder adds r²/4 + L²/12 with L = 2. The caps add 2/5 r², the squared half height 1
    // and the cross term 3/4 * r * 1 = 0.375, since a hemisphere's centroid lies beyond its flat
    // face. The sum is about 0.6656, against an axial 0.11875.
    const float across = mc * (0.0625f + 1.0f / 3.0f) + ms * (0.1f + 1.0f + 0.375f);
    const PxVec3 inertia = pill->getMassSpaceInertiaTensor();
    float sorted[3] = {inertia.x, inertia.y, inertia.z};
    // Sorting frees the check from the order of the mass frame's axes: the smallest value is the
    // axial one and the two equal ones follow.
    std::sort(sorted, sorted + 3);
    EXPECT_NEAR(sorted[0], axial, 1e-4f);
    EXPECT_NEAR(sorted[1], across, 1e-4f);
    EXPECT_NEAR(sorted[2], across, 1e-4f);

    PxRigidDynamic* empty = AddFloatingBody(PxVec3(6, 10, 0));
    // With no shape to derive inertia from, the call returns false, yet it still stores the mass
    // and leaves a unit inertia.
    EXPECT_FALSE(PxRigidBodyExt::setMassAndUpdateInertia(*empty, 5.0f));
    EXPECT_EQ(empty->getMass(), 5.0f);
    EXPECT_EQ(empty->getMassSpaceInertiaTensor(), PxVec3(1, 1, 1));
}

TEST_F(PxBodyTests, AKinematicBodyReachesItsTargetAtTheStepWithTheMovesVelocity)
{
    PxRigidDynamic* body = AddFloatingBody(PxVec3(0, 0, 0));
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    body->setKinematicTarget(PxTransform(PxVec3(0.2f, 0, 0)));
    PxTransform target;
    ASSERT_TRUE(body->getKinematicTarget(target));
    // Setting a target only records it; the pose stays put until the step carries the body there.
    EXPECT_EQ(body->getGlobalPose().p, PxVec3(0, 0, 0));
    Step();
    EXPECT_NEAR(body->getGlobalPose().p.x, 0.2f, 1e-6f);
    // The velocity is the move over the step time: 0.2 / 0.02 = 10.
    EXPECT_NEAR(body->getLinearVelocity().x, 10.0f, 1e-3f);
    // The step uses the target up, so a later step would need a new one.
    EXPECT_FALSE(body->getKinematicTarget(target));
    // Only a kinematic body takes a target.
    PxRigidDynamic* dynamic = AddFloatingBody(PxVec3(3, 0, 0));
    const size_t reports = m_Errors.messages.size();
    dynamic->setKinematicTarget(PxTransform(PxVec3(4, 0, 0)));
    EXPECT_EQ(m_Errors.messages.size(), reports + 1);
    EXPECT_FALSE(dynamic->getKinematicTarget(target));
}

TEST_F(PxBodyTests, RecordedSettingsReadBack)
{
    PxRigidDynamic* body = AddFloatingBody(PxVec3(0, 0, 0));
    // Both counts are clamped into 1 to 255, so 0 reads back as 1 and 400 as 255.
    body->setSolverIterationCounts(0, 400);
    PxU32 position = 0, velocity = 0;
    body->getSolverIterationCounts(position, velocity);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(velocity, 255u);
    body->setSleepThreshold(0.02f);
    EXPECT_FLOAT_EQ(body->getSleepThreshold(), 0.02f);
    // A negative damping is stored as zero.
    body->setLinearDamping(-1.0f);
    EXPECT_EQ(body->getLinearDamping(), 0.0f);
    body->setMaxAngularVelocity(50.0f);
    EXPECT_EQ(body->getMaxAngularVelocity(), 50.0f);
}

TEST_F(PxBodyTests, AngularSpeedAboveTheCapIsCutToItAtTheStep)
{
    PxRigidDynamic* capped = AddFloatingBody(PxVec3(0, 0, 0));
    capped->setAngularDamping(0.0f);
    capped->setMaxAngularVelocity(7.0f);
    // The speed is 50, in the direction (0, 0.6, 0.8). The cap scales the whole vector and keeps
    // that direction, giving (0, 4.2, 5.6) and not a clamp per axis.
    capped->setAngularVelocity(PxVec3(0, 30, 40));
    // The control body keeps its default cap, which must leave a speed of 50 alone; with damping
    // off on both, only the cap can explain the difference.
    PxRigidDynamic* free = AddFloatingBody(PxVec3(5, 0, 0));
    free->setAngularDamping(0.0f);
    free->setAngularVelocity(PxVec3(0, 30, 40));
    Step();
    EXPECT_NEAR(capped->getAngularVelocity().y, 7.0f * 0.6f, 1e-3f);
    EXPECT_NEAR(capped->getAngularVelocity().z, 7.0f * 0.8f, 1e-3f);
    EXPECT_NEAR(free->getAngularVelocity().z, 40.0f, 1e-3f);
}
} // namespace
