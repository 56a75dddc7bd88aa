// The kit's joints: fixed joints hold their pose (to the world too, and through a centre-of-mass
// frame), break on the step's force and are reported inside fetchResults, distance joints keep
// their range with a spring, and joints outlive the actors and scenes they name.
#include "Runtime/Physics/Kit/PxKitTestSupport.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
class BreakRecorder : public PxSimulationEventCallback
{
public:
    explicit BreakRecorder(const bool& inFetch) : m_InFetch(inFetch) {}
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override
    {
        EXPECT_TRUE(m_InFetch);
        for (PxU32 i = 0; i < count; ++i)
        {
            broken.push_back(static_cast<PxJoint*>(constraints[i].externalReference));
            PxVec3 linear, angular;
            constraints[i].constraint->getForce(linear, angular);
            forces.push_back(std::sqrt(linear.dot(linear)));
        }
    }
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32) override {}
    void onTrigger(PxTriggerPair*, PxU32) override {}

    std::vector<PxJoint*> broken;
    std::vector<float> forces;

private:
    const bool& m_InFetch;
};

class PxJointTests : public KitSceneFixture
{
protected:
    void SetUp() override
    {
        KitSceneFixture::SetUp();
        m_Scene->setSimulationEventCallback(&m_Breaks);
    }
    PxRigidDynamic* AddBody(const PxVec3& position)
    {
        PxRigidDynamic* body = m_Physics->createRigidDynamic(PxTransform(position));
        m_Scene->addActor(*body);
        return body;
    }
    static float Distance(const PxVec3& a, const PxVec3& b)
    {
        const PxVec3 d = a - b;
        return std::sqrt(d.dot(d));
    }
    static PxVec3 Apply(const PxTransform& t, const PxVec3& v)
    {
        const PxQuat& q = t.q;
        const PxVec3 u(q.x, q.y, q.z);
        const PxVec3 c1(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
        const PxVec3 w = c1 * 2.0f;
        const PxVec3 c2(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
        return t.p + v + w * q.w + c2;
    }
    BreakRecorder m_Breaks{m_InFetch};
};

TEST_F(PxJointTests, AFixedJointHoldsItsPoseToABodyOrTheWorldAlsoThroughACentreOfMassFrame)
{
    struct Case
    {
        bool toWorld;
        bool cmassFrame;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}})
    {
        SCOPED_TRACE(c.toWorld * 2 + c.cmassFrame);
        PxRigidDynamic* a = AddBody(PxVec3(0, 10, 0));
        PxRigidDynamic* b = c.toWorld ? nullptr : AddBody(PxVec3(1, 10, 0));
        if (b != nullptr)
            b->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        if (c.cmassFrame)
            a->setCMassLocalPose(PxTransform(PxVec3(0.3f, -0.2f, 0)));
        // Frame 0 at the body's origin; frame 1 the same world point (on b or in the world).
        PxFixedJoint* joint = PxFixedJointCreate(*m_Physics, a, PxTransform(), b,
                                                 PxTransform(b != nullptr ? PxVec3(-1, 0, 0) : PxVec3(0, 10, 0)));
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->getConcreteType(), PxJointConcreteType::eFIXED);
        for (int i = 0; i < 100; ++i)
            Step();
        // The pair turns as it falls (only a has weight): a stays at b's (-1, 0, 0).
        const PxVec3 expected = b != nullptr ? Apply(b->getGlobalPose(), PxVec3(-1, 0, 0)) : PxVec3(0, 10, 0);
        // Bullet's iterative solver lets a turning pair drift a little further than a pinned body.
        EXPECT_LT(Distance(a->getGlobalPose().p, expected), b != nullptr ? 3e-3f : 1e-3f);
        EXPECT_TRUE(m_Breaks.broken.empty());
        joint->release();
        a->release();
        if (b != nullptr)
            b->release();
    }
}

TEST_F(PxJointTests, AJointBreaksOnTheStepsForceAndIsReportedOnceInsideFetchResults)
{
    PxRigidDynamic* body = AddBody(PxVec3(0, 10, 0));
    PxFixedJoint* joint = PxFixedJointCreate(*m_Physics, body, PxTransform(), nullptr, PxTransform(PxVec3(0, 10, 0)));
    joint->setBreakForce(5.0f, 3.4028235e38f);
    joint->userData = this;
    Step();
    ASSERT_EQ(m_Breaks.broken.size(), 1u);
    EXPECT_EQ(m_Breaks.broken[0], joint);
    EXPECT_NEAR(m_Breaks.forces[0], 9.81f, 0.5f);
    EXPECT_NE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0);
    // Broken: the body falls and no second report comes; the flag cannot be cleared by a write.
    joint->setConstraintFlags(0);
    EXPECT_NE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0);
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(m_Breaks.broken.size(), 1u);
    EXPECT_LT(body->getGlobalPose().p.y, 9.9f);

    // An unbreakable joint reads the weight it holds; the recorded settings come back.
    PxRigidDynamic* held = AddBody(PxVec3(5, 10, 0));
    PxFixedJoint* strong = PxFixedJointCreate(*m_Physics, held, PxTransform(), nullptr, PxTransform(PxVec3(5, 10, 0)));
    strong->setConstraintFlag(PxConstraintFlag::eDISABLE_PREPROCESSING, true);
    strong->getConstraint()->setMinResponseThreshold(1e-8f);
    for (int i = 0; i < 5; ++i)
        Step();
    PxVec3 linear, angular;
    strong->getConstraint()->getForce(linear, angular);
    EXPECT_NEAR(std::sqrt(linear.dot(linear)), 9.81f, 0.1f);
    EXPECT_EQ(strong->getConstraintFlags(), PxConstraintFlag::eDISABLE_PREPROCESSING);
    EXPECT_FLOAT_EQ(strong->getConstraint()->getMinResponseThreshold(), 1e-8f);
    EXPECT_EQ(m_Breaks.broken.size(), 1u);

    // While the step runs the joint's world is the step's: changes are refused and reported.
    ASSERT_TRUE(m_Scene->simulate(0.02f));
    const size_t reports = m_Errors.messages.size();
    strong->setLocalPose(PxJointActorIndex::eACTOR1, PxTransform(PxVec3(0, 0, 0)));
    strong->setActors(held, body);
    strong->release();
    EXPECT_EQ(PxFixedJointCreate(*m_Physics, held, PxTransform(), nullptr, PxTransform()), nullptr);
    EXPECT_EQ(m_Errors.messages.size(), reports + 4);
    ASSERT_TRUE(m_Scene->fetchResults(true));
    EXPECT_EQ(strong->getLocalPose(PxJointActorIndex::eACTOR1).p, PxVec3(5, 10, 0));
}

TEST_F(PxJointTests, ADistanceJointsSpringPullsBackDampedAndLeavesTheRangeFree)
{
    m_Scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* body = AddBody(PxVec3(2, 0, 0));
    PxDistanceJoint* joint = PxDistanceJointCreate(*m_Physics, body, PxTransform(), nullptr, PxTransform());
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->getConcreteType(), PxJointConcreteType::eDISTANCE);
    EXPECT_FLOAT_EQ(joint->getDistance(), 2.0f);
    joint->setStiffness(10.0f);
    joint->setDamping(0.2f);
    joint->setDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
                                 PxDistanceJointFlag::eMIN_DISTANCE_ENABLED | PxDistanceJointFlag::eSPRING_ENABLED);
    // x'' = -10 x: the body passes the anchor within a quarter period (0.5 s) and comes back.
    float first = 0.0f;
    for (int i = 0; i < 25; ++i)
        Step();
    EXPECT_LT(body->getGlobalPose().p.x, 0.5f);
    float peak = 0.0f;
    for (int i = 0; i < 250; ++i)
    {
        Step();
        peak = std::max(peak, std::fabs(body->getGlobalPose().p.x));
        if (i == 100)
            first = peak;
    }
    EXPECT_LT(first, 2.0f);
    EXPECT_GT(first, 1.0f);
    // Bad values are refused and the stored ones kept.
    joint->setStiffness(-1.0f);
    EXPECT_FLOAT_EQ(joint->getStiffness(), 10.0f);

    // A range of [1, 3]: a body inside it is left alone.
    PxRigidDynamic* free = AddBody(PxVec3(0, 2, 0));
    PxDistanceJoint* ranged = PxDistanceJointCreate(*m_Physics, free, PxTransform(), nullptr, PxTransform());
    ranged->setMinDistance(1.0f);
    ranged->setMaxDistance(3.0f);
    ranged->setStiffness(100.0f);
    ranged->setDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
                                  PxDistanceJointFlag::eMIN_DISTANCE_ENABLED | PxDistanceJointFlag::eSPRING_ENABLED);
    free->setLinearVelocity(PxVec3(0, 0.5f, 0));
    for (int i = 0; i < 50; ++i)
        Step();
    EXPECT_NEAR(free->getGlobalPose().p.y, 2.5f, 1e-3f);
    // Rigid (no spring): pulled back to the maximum.
    ranged->setDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED);
    for (int i = 0; i < 100; ++i)
        Step();
    EXPECT_NEAR(ranged->getDistance(), 3.0f, ranged->getTolerance() + 0.01f);
}

TEST_F(PxJointTests, AJointLosesAReleasedActorAndLeavesWithItsSceneOrActors)
{
    PxRigidDynamic* a = AddBody(PxVec3(0, 10, 0));
    PxRigidDynamic* b = AddBody(PxVec3(1, 10, 0));
    PxFixedJoint* joint = PxFixedJointCreate(*m_Physics, a, PxTransform(), b, PxTransform(PxVec3(-1, 0, 0)));
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(PxFixedJointCreate(*m_Physics, a, PxTransform(), a, PxTransform()), nullptr);
    // Out of the scene and back.
    m_Scene->removeActor(*b);
    Step();
    m_Scene->addActor(*b);
    b->release();
    PxRigidActor* actors[2];
    joint->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[0], a);
    EXPECT_EQ(actors[1], nullptr);
    Step(); // a falls free: the constraint left with b, broken, and no report came
    EXPECT_LT(a->getGlobalPose().p.y, 10.0f);
    EXPECT_NE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0);
    EXPECT_TRUE(m_Breaks.broken.empty());
    joint->release();
    // A joint in a scene that goes: the tear-down releases it and the actor with the physics object.
    PxFixedJoint* pin = PxFixedJointCreate(*m_Physics, a, PxTransform(), nullptr, a->getGlobalPose());
    const PxVec3 pinned = a->getGlobalPose().p;
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_LT(Distance(a->getGlobalPose().p, pinned), 1e-3f);
    EXPECT_NE(pin, nullptr);
    m_Scene->release();
    m_Scene = nullptr;
}
} // namespace

namespace
{
// Two overlapping boxes on a joint that leaves them free ([0, 10]): they pass through each other
// until the collision flag is set, then push apart.
TEST_F(PxJointTests, TheCollisionFlagDecidesWhetherTheTwoBodiesTouch)
{
    m_Scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* a = AddBox(PxVec3(0, 5, 0));
    PxRigidDynamic* b = AddBox(PxVec3(0.5f, 5, 0));
    PxDistanceJoint* joint = PxDistanceJointCreate(*m_Physics, a, PxTransform(), b, PxTransform());
    joint->setMaxDistance(10.0f);
    joint->setDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED);
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_NEAR(b->getGlobalPose().p.x - a->getGlobalPose().p.x, 0.5f, 1e-4f);
    joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, true);
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_GT(b->getGlobalPose().p.x - a->getGlobalPose().p.x, 0.9f);
}
} // namespace

namespace
{
// A body on a revolute joint about x through its origin, weightless and undamped, to the world
// on the given side.
struct HingedBody
{
    PxRigidDynamic* body;
    PxRevoluteJoint* joint;
};

class PxRevoluteAndD6Tests : public PxJointTests
{
protected:
    PxRigidDynamic* AddFreeBody(const PxVec3& position)
    {
        PxRigidDynamic* body = AddBody(position);
        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        body->setAngularDamping(0.0f);
        return body;
    }
    HingedBody AddHinged(const PxVec3& position, bool bodyFirst)
    {
        PxRigidDynamic* body = AddFreeBody(position);
        PxRevoluteJoint* joint = bodyFirst
                                     ? PxRevoluteJointCreate(*m_Physics, body, PxTransform(), nullptr, PxTransform(position))
                                     : PxRevoluteJointCreate(*m_Physics, nullptr, PxTransform(position), body, PxTransform());
        return {body, joint};
    }
};

// The drive turns actor 1 relative to actor 0 at its velocity: a body in slot 0 turns the other
// way; the angle follows the same sense, the limit stops it at its end, free spin lets a faster
// turn run on.
TEST_F(PxRevoluteAndD6Tests, ARevoluteDriveTurnsTheSecondActorAtItsVelocityUntilTheLimit)
{
    const HingedBody first = AddHinged(PxVec3(0, 0, 0), true);
    const HingedBody second = AddHinged(PxVec3(3, 0, 0), false);
    const HingedBody limited = AddHinged(PxVec3(6, 0, 0), false);
    ASSERT_NE(first.joint, nullptr);
    EXPECT_EQ(first.joint->getConcreteType(), PxJointConcreteType::eREVOLUTE);
    EXPECT_EQ(first.joint->getRevoluteJointFlags(), 0);
    for (const HingedBody& h : {first, second, limited})
    {
        h.joint->setDriveVelocity(1.0f);
        h.joint->setDriveForceLimit(100.0f);
        h.joint->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
    }
    limited.joint->setLimit(PxJointAngularLimitPair(-0.2f, 0.4f));
    limited.joint->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, true);
    for (int i = 0; i < 25; ++i)
        Step();
    EXPECT_NEAR(first.body->getAngularVelocity().x, -1.0f, 0.02f);
    EXPECT_NEAR(second.body->getAngularVelocity().x, 1.0f, 0.02f);
    EXPECT_NEAR(second.joint->getAngle(), 0.5f, 0.03f);
    EXPECT_NEAR(first.joint->getAngle(), 0.5f, 0.03f);
    // The other axes hold: the origin stays and the body turns about x only.
    EXPECT_LT(Distance(second.body->getGlobalPose().p, PxVec3(3, 0, 0)), 1e-3f);
    EXPECT_NEAR(second.body->getAngularVelocity().y, 0.0f, 1e-3f);
    // Without the limit it would be at 0.5 by now.
    EXPECT_NEAR(limited.joint->getAngle(), 0.4f, 0.02f);

    // Without the drive flag nothing drives; with free spin a faster turn is not held back,
    // without it the drive brakes it to its velocity.
    first.joint->setRevoluteJointFlags(0);
    first.body->setAngularVelocity(PxVec3(0, 0, 0));
    second.joint->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_FREESPIN, true);
    second.body->setAngularVelocity(PxVec3(3, 0, 0));
    limited.joint->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, false);
    limited.body->setAngularVelocity(PxVec3(3, 0, 0));
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_NEAR(first.body->getAngularVelocity().x, 0.0f, 1e-3f);
    EXPECT_NEAR(second.body->getAngularVelocity().x, 3.0f, 0.05f);
    EXPECT_NEAR(limited.body->getAngularVelocity().x, 1.0f, 0.05f);

    // Bad values are refused, reported, and the stored ones kept.
    const size_t reports = m_Errors.messages.size();
    second.joint->setLimit(PxJointAngularLimitPair(0.5f, -0.5f));
    second.joint->setDriveForceLimit(-1.0f);
    second.joint->setDriveVelocity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m_Errors.messages.size(), reports + 3);
    EXPECT_EQ(second.joint->getDriveForceLimit(), 100.0f);
    EXPECT_EQ(second.joint->getDriveVelocity(), 1.0f);
    EXPECT_EQ(second.joint->getLimit().lower, -1.5707964f);
}

// A small force limit turns a heavy wheel slowly: torque 1 on inertia 10 gives 0.1 rad/s².
TEST_F(PxRevoluteAndD6Tests, TheDriveForceLimitBoundsTheTorqueOfAStep)
{
    const HingedBody h = AddHinged(PxVec3(0, 0, 0), false);
    h.body->setMassSpaceInertiaTensor(PxVec3(10, 10, 10));
    h.joint->setDriveVelocity(5.0f);
    h.joint->setDriveForceLimit(1.0f);
    h.joint->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
    for (int i = 0; i < 50; ++i)
        Step();
    EXPECT_NEAR(h.body->getAngularVelocity().x, 0.1f, 0.01f);
}

// The D6 joint as a hinge: every axis locked but the twist; a twist spring holds the twist of the
// drive position; a limited twist with equal ends locks it; a locked twist holds.
TEST_F(PxRevoluteAndD6Tests, AD6JointsTwistSpringHoldsTheDriveTwistAndItsLimitsLockOrFreeTheTwist)
{
    PxRigidDynamic* sprung = AddFreeBody(PxVec3(0, 0, 0));
    PxD6Joint* joint = PxD6JointCreate(*m_Physics, nullptr, PxTransform(), sprung, PxTransform());
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->getConcreteType(), PxJointConcreteType::eD6);
    EXPECT_EQ(joint->getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED);
    joint->setMotion(PxD6Axis::eTWIST, PxD6Motion::eFREE);
    joint->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(100.0f, 10.0f, 3.4028235e38f));
    const float h = 0.3f; // a twist of 0.6
    joint->setDrivePosition(PxTransform(PxVec3(0, 0, 0), PxQuat(std::sin(h), 0, 0, std::cos(h))));
    for (int i = 0; i < 250; ++i)
        Step();
    EXPECT_NEAR(joint->getTwist(), 0.6f, 0.01f);
    EXPECT_LT(Distance(sprung->getGlobalPose().p, PxVec3(0, 0, 0)), 1e-3f);

    PxRigidDynamic* locked = AddFreeBody(PxVec3(3, 0, 0));
    PxD6Joint* lock = PxD6JointCreate(*m_Physics, nullptr, PxTransform(PxVec3(3, 0, 0)), locked, PxTransform());
    lock->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    lock->setTwistLimit(PxJointAngularLimitPair(0.2f, 0.2f));
    PxRigidDynamic* ranged = AddFreeBody(PxVec3(6, 0, 0));
    PxD6Joint* range = PxD6JointCreate(*m_Physics, nullptr, PxTransform(PxVec3(6, 0, 0)), ranged, PxTransform());
    range->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    range->setTwistLimit(PxJointAngularLimitPair(-0.3f, 0.3f));
    ranged->setAngularVelocity(PxVec3(2, 0, 0));
    PxRigidDynamic* held = AddFreeBody(PxVec3(9, 0, 0));
    PxD6Joint* hold = PxD6JointCreate(*m_Physics, nullptr, PxTransform(PxVec3(9, 0, 0)), held, PxTransform());
    held->setAngularVelocity(PxVec3(2, 1, 0));
    for (int i = 0; i < 50; ++i)
        Step();
    EXPECT_NEAR(lock->getTwist(), 0.2f, 0.01f);
    EXPECT_NEAR(range->getTwist(), 0.3f, 0.02f);
    EXPECT_NEAR(hold->getTwist(), 0.0f, 0.01f);
    EXPECT_LT(std::sqrt(held->getAngularVelocity().dot(held->getAngularVelocity())), 0.01f);

    const size_t reports = m_Errors.messages.size();
    joint->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(-1.0f, 0.0f, 1.0f));
    joint->setTwistLimit(PxJointAngularLimitPair(1.0f, 0.0f));
    joint->setMotion(PxD6Axis::eCOUNT, PxD6Motion::eFREE);
    EXPECT_EQ(m_Errors.messages.size(), reports + 3);
    EXPECT_EQ(joint->getDrive(PxD6Drive::eTWIST).stiffness, 100.0f);
}
} // namespace

namespace
{
// The D6 joint's own rows: with both swings limited at 40 degrees a swung body stays inside the
// cone (within a degree) while its twist turns freely; three limited linear axes keep the second
// origin within the distance of the first (a sphere), one limited axis a slab.
TEST_F(PxRevoluteAndD6Tests, AD6ConeHoldsTheSwingAndTheLinearLimitHoldsTheDistance)
{
    const float limit = 40.0f * 3.1415927f / 180.0f;
    PxRigidDynamic* limb = AddFreeBody(PxVec3(0, 0, 0));
    PxD6Joint* cone = PxD6JointCreate(*m_Physics, nullptr, PxTransform(), limb, PxTransform());
    cone->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLIMITED);
    cone->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLIMITED);
    cone->setMotion(PxD6Axis::eTWIST, PxD6Motion::eFREE);
    cone->setSwingLimit(PxJointLimitCone(limit, limit));
    limb->setAngularVelocity(PxVec3(0.5f, 3.0f, 2.0f));
    float largest = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        largest = std::max(largest, cone->getSwingAngle());
    }
    EXPECT_GT(largest, limit - 0.02f);
    EXPECT_LT(largest, limit + 1.0f * 3.1415927f / 180.0f);
    EXPECT_LT(Distance(limb->getGlobalPose().p, PxVec3(0, 0, 0)), 1e-3f);

    PxRigidDynamic* ball = AddFreeBody(PxVec3(5, 0, 0));
    PxD6Joint* leash = PxD6JointCreate(*m_Physics, nullptr, PxTransform(PxVec3(5, 0, 0)), ball, PxTransform());
    for (PxD6Axis::Enum axis : {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ})
        leash->setMotion(axis, PxD6Motion::eLIMITED);
    leash->setLinearLimit(PxJointLinearLimit(1.0f));
    ball->setLinearVelocity(PxVec3(2, 1, 0));
    PxRigidDynamic* slider = AddFreeBody(PxVec3(10, 0, 0));
    PxD6Joint* slab = PxD6JointCreate(*m_Physics, nullptr, PxTransform(PxVec3(10, 0, 0)), slider, PxTransform());
    slab->setMotion(PxD6Axis::eX, PxD6Motion::eLIMITED);
    slab->setLinearLimit(PxJointLinearLimit(0.5f));
    slider->setLinearVelocity(PxVec3(1, 1, 0));
    for (int i = 0; i < 100; ++i)
        Step();
    EXPECT_NEAR(Distance(ball->getGlobalPose().p, PxVec3(5, 0, 0)), 1.0f, 0.02f);
    EXPECT_NEAR(slider->getGlobalPose().p.x, 10.5f, 0.02f);
    EXPECT_NEAR(slider->getGlobalPose().p.y, 0.0f, 1e-3f); // Y stays locked

    // A linear X spring drive pulls towards the drive position's x.
    slab->setMotion(PxD6Axis::eX, PxD6Motion::eFREE);
    slab->setDrive(PxD6Drive::eX, PxD6JointDrive(50.0f, 10.0f, 3.4028235e38f));
    slab->setDrivePosition(PxTransform(PxVec3(-0.25f, 0, 0)));
    for (int i = 0; i < 250; ++i)
        Step();
    EXPECT_NEAR(slider->getGlobalPose().p.x, 9.75f, 0.01f);

    const size_t reports = m_Errors.messages.size();
    cone->setSwingLimit(PxJointLimitCone(0.0f, 1.0f));
    leash->setLinearLimit(PxJointLinearLimit(-1.0f));
    leash->setProjectionLinearTolerance(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m_Errors.messages.size(), reports + 3);
    leash->setProjectionAngularTolerance(1.0f);
    EXPECT_EQ(leash->getProjectionAngularTolerance(), 1.0f);
}
} // namespace

namespace
{
// A body teleported off its locked joint: with projection it is back within the tolerance after
// one step; without, the solver pulls it back over many.
TEST_F(PxRevoluteAndD6Tests, ProjectionPutsADriftedBodyBackWithinTheTolerancesAfterTheStep)
{
    for (const bool projected : {true, false})
    {
        SCOPED_TRACE(projected);
        const PxVec3 at(projected ? 0.0f : 5.0f, 0.0f, 0.0f);
        PxRigidDynamic* body = AddFreeBody(at);
        PxD6Joint* joint = PxD6JointCreate(*m_Physics, nullptr, PxTransform(at), body, PxTransform());
        joint->setConstraintFlag(PxConstraintFlag::ePROJECTION, projected);
        joint->setProjectionLinearTolerance(0.1f);
        joint->setProjectionAngularTolerance(0.1f);
        body->setGlobalPose(PxTransform(at + PxVec3(0, 2, 0), PxQuat(0.0f, 0.0f, 0.38268343f, 0.9238795f)));
        Step();
        const float distance = Distance(body->getGlobalPose().p, at);
        if (projected)
        {
            EXPECT_LT(distance, 0.1f);
            EXPECT_NEAR(body->getGlobalPose().q.w, 1.0f, 1e-3f);
        }
        else
            EXPECT_GT(distance, 0.5f);
    }
}
} // namespace
