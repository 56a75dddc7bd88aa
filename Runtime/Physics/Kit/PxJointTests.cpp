// The kit's joints: fixed joints hold their pose (to the world too, and through a centre-of-mass
// frame), break on the step's force and are reported inside fetchResults, distance joints keep
// their range with a spring, and joints outlive the actors and scenes they name.
#include "Runtime/Physics/Kit/PxKitTestSupport.h"

#include <cmath>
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
