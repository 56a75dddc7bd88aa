// Rigidbody and ConstantForce over the real kit and the manager's fixed step: mass limits,
// force modes as the kit receives them, frozen axes, refused rotations and tensors, the mass
// properties of solid and trigger shapes, kinematic moves and teleports, stored forms, and the
// constant force's fixed-step work.
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/PhysicsStoredFormsTestSupport.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
// Bodies made here sit in the manager's scene with no collider of their own, and nothing moves
// until a test calls Step. A test that reads a value without stepping is therefore checking what
// the call itself did.
class RigidbodyTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        // The expected numbers below rest on this step: a force of 4 on mass 4 gives 4 / 4 * 0.02
        // = 0.02 of velocity per step.
        GetTimeManager()->SetFixedDeltaTime(0.02f);
    }
    // The component list ends at the first null, so a null extra closes it early and the last null
    // closes it when extra is given. The position is set once the body exists, so it reaches the
    // actor through the transform change, not through creation.
    Rigidbody& MakeBody(const char* name, const Vector3f& position, const char* extra = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", "Rigidbody", extra, nullptr);
        objects.push_back(object);
        static_cast<Transform*>(object->FindTransform())->SetPosition(position);
        return *static_cast<Rigidbody*>(object->QueryComponentByType(Rigidbody::s_TypeRecord));
    }
    void Step() { manager->FixedUpdate(); }
};

// Absolute tolerance for values reached in at most one step; the tests that add up 50 steps use
// 1e-3 instead.
constexpr float kEpsilon = 1e-5f;

TEST_F(RigidbodyTest, MassIsKeptBetweenItsLimitsOnTheComponentAndTheActor)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    ASSERT_NE(body.GetKitActor(), nullptr);
    EXPECT_TRUE(body.IsInScene());
    const struct
    {
        // A NaN mass is expected at the lower limit. Every ordered comparison with NaN is false,
        // so a clamp that only asks "is it below the minimum" would let it through to the actor.
        float given, kept;
    } cases[] = {{0.0f, 1e-7f}, {-3.0f, 1e-7f}, {5e9f, 1e9f}, {2.5f, 2.5f}, {NAN, 1e-7f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given);
        body.SetMass(c.given);
        // EXPECT_FLOAT_EQ compares within a few units in the last place, so at 1e-7 a mass of zero
        // would still fail, which a fixed tolerance such as kEpsilon would miss.
        EXPECT_FLOAT_EQ(body.GetMass(), c.kept);
        EXPECT_FLOAT_EQ(body.GetKitActor()->getMass(), c.kept);
    }
}

TEST_F(RigidbodyTest, StoredFormsLoadTheFreezeSwitchAndNeverHandBulletANaN)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    StoredRigidbodyLayout old;
    // The version 1 layout carries a single freeze switch; reading it must set all three rotation
    // bits, 16 + 32 + 64 = 112, and no position bit.
    old.version = 1;
    old.freezeRotation = true;
    old.mass = 0.0f;
    SafeReadPhysics2DForm(WritePhysics2DLayout(old, "Rigidbody"), body);
    EXPECT_EQ(body.GetConstraints(), kFreezeRotation);
    body.CheckConsistency();
    EXPECT_FLOAT_EQ(body.GetMass(), 1e-7f);

    StoredRigidbodyLayout poisoned;
    poisoned.mass = NAN;
    poisoned.drag = INFINITY;
    poisoned.angularDrag = NAN;
    SafeReadPhysics2DForm(WritePhysics2DLayout(poisoned, "Rigidbody"), body);
    // Waking carries the loaded settings to the actor. The step that follows would spread a NaN
    // mass or damping into the velocity and the pose, so a finite position shows that none got
    // that far.
    body.AwakeFromLoad(kDefaultAwakeFromLoad);
    body.SetVelocity(Vector3f(1, 0, 0));
    Step();
    const PxVec3 p = body.GetKitActor()->getGlobalPose().p;
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_TRUE(std::isfinite(body.GetMass()));
    // An infinite drag must come back as zero, not as some large finite value that would stop the
    // body dead.
    EXPECT_EQ(body.GetDrag(), 0.0f);
}

TEST_F(RigidbodyTest, ForceModesReachTheKitScaledAsTheEngineDefinesThem)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        Vector3f force;
        // Velocity change 2 becomes an impulse of 4 * 2 = 8, and 8 / 4 = 2. Acceleration 1 becomes
        // a force of 4, and 4 / 4 * 0.02 = 0.02, the same as the plain force of 4.
        float velocityAfterStep; // along x, mass 4, one step of 0.02 s
    };
    const Case cases[] = {
        {"velocity change: an impulse of mass times it", kRigidbodyVelocityChange, Vector3f(2, 0, 0), 2.0f},
        {"impulse", kRigidbodyImpulse, Vector3f(8, 0, 0), 2.0f},
        {"force", kRigidbodyForce, Vector3f(4, 0, 0), 0.02f},
        {"acceleration: a force of mass times it", kRigidbodyAcceleration, Vector3f(1, 0, 0), 0.02f},
        {"an unknown mode counts as force", 7, Vector3f(4, 0, 0), 0.02f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
        body.SetUseGravity(false);
        // The mass has to be set before the force, because velocity change and acceleration are
        // multiplied by the mass held at the time of the call.
        body.SetMass(4.0f);
        body.AddForce(c.force, c.mode);
        Step();
        EXPECT_NEAR(body.GetVelocity().x, c.velocityAfterStep, kEpsilon);
        // All cases use the same spot, so the actor goes before the next body is made. The game
        // object itself stays in the fixture's list, and false skips rebuilding colliders, of
        // which there are none.
        body.ReleaseActor(false);
    }
    Rigidbody& spinner = MakeBody("Spinner", Vector3f(5, 0, 0));
    spinner.SetUseGravity(false);
    spinner.SetMass(4.0f);
    spinner.SetAngularDrag(0.0f);
    spinner.AddTorque(Vector3f(0, 0, 3), kRigidbodyVelocityChange);
    // No step lies between the torque and this read: a velocity change shows at once, and the
    // result is 3 whatever the mass of 4 or the inertia.
    EXPECT_NEAR(spinner.GetAngularVelocity().z, 3.0f, kEpsilon);
}

TEST_F(RigidbodyTest, ForcesOnAKinematicBodyOrOfZeroNeitherMoveNorWakeIt)
{
    Rigidbody& kinematic = MakeBody("Kinematic", Vector3f(0, 0, 0));
    kinematic.SetIsKinematic(true);
    kinematic.AddForce(Vector3f(5, 0, 0), kRigidbodyImpulse);
    kinematic.AddTorque(Vector3f(5, 0, 0), kRigidbodyImpulse);
    EXPECT_EQ(kinematic.GetVelocity(), Vector3f(0, 0, 0));

    Rigidbody& resting = MakeBody("Resting", Vector3f(5, 0, 0));
    resting.Sleep();
    ASSERT_TRUE(resting.IsSleeping());
    // The three zero calls run on a sleeping body, where a call passed on to the kit could wake
    // it. The small impulse afterwards proves the body can be woken, so the sleeping result above
    // it means something.
    resting.AddForce(Vector3f(0, 0, 0), kRigidbodyImpulse);
    resting.AddTorque(Vector3f(0, 0, 0), kRigidbodyImpulse);
    resting.AddRelativeForce(Vector3f(0, 0, 0), kRigidbodyForce);
    EXPECT_TRUE(resting.IsSleeping());
    resting.AddForce(Vector3f(0, 1, 0), kRigidbodyImpulse);
    EXPECT_FALSE(resting.IsSleeping());
}

TEST_F(RigidbodyTest, FrozenAxesKeepTheirVelocitiesAtZero)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    body.SetUseGravity(false);
    body.SetConstraints(kFreezePositionX | kFreezePositionZ);
    body.SetVelocity(Vector3f(1, 2, 3));
    // Exact equality is intended: the frozen x and z parts are set to zero, not damped towards it,
    // and y passes unchanged.
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 2, 0));

    Rigidbody& frozen = MakeBody("Frozen", Vector3f(5, 0, 0));
    frozen.SetUseGravity(false);
    frozen.SetFreezeRotation(true);
    EXPECT_TRUE(frozen.GetFreezeRotation());
    // The impulse acts one unit along x from the body at (5, 0, 0), so its moment is (1, 0, 0) x
    // (0, 10, 0) = (0, 0, 10). Without the freeze the body would spin about z.
    frozen.AddForceAtPosition(Vector3f(0, 10, 0), Vector3f(6, 0, 0), kRigidbodyImpulse);
    for (int step = 0; step < 50; ++step)
    {
        Step();
        // Checked after each step, so a spin that appears briefly and dies out again is caught as
        // well.
        ASSERT_EQ(frozen.GetAngularVelocity(), Vector3f(0, 0, 0)) << step;
    }
    // Freezing rotation must not swallow the linear part: 10 on the default mass of 1 gives about
    // 10, well above the bound.
    EXPECT_GT(frozen.GetVelocity().y, 1.0f);
}

TEST_F(RigidbodyTest, BadRotationsAndTensorsAreRefusedWithTheirMessages)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    const Quaternionf before = body.GetRotation();
    LogCapture capture;
    // A length of 1.02 is already outside the unit length tolerance. The NaN in the next call
    // fails in another way, since its length compares false with everything, yet must give the
    // same message.
    body.MoveRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.02f));
    body.SetRotation(Quaternionf(NAN, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(capture.CountContaining("Rotation quaternions must be unit length."), 2u);
    EXPECT_EQ(body.GetRotation(), before);
    // The y value is positive but still too small, so the limit lies slightly above zero. One bad
    // coordinate refuses the whole tensor: x and z stay at 1 too.
    body.SetInertiaTensor(Vector3f(2.0f, 1.1920929e-7f, 2.0f));
    EXPECT_EQ(capture.CountContaining("Inertia tensor must be larger then zero in all coordinates."), 1u);
    EXPECT_EQ(body.GetInertiaTensor(), Vector3f(1.0f, 1.0f, 1.0f));
    body.SetInertiaTensor(Vector3f(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(body.GetInertiaTensor(), Vector3f(2.0f, 3.0f, 4.0f));
}

TEST_F(RigidbodyTest, ExplosionOfRadiusZeroAppliesTheWholeForce)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    body.SetUseGravity(false);
    // The blast is one unit below the body, so the push is straight up. Radius zero means no
    // falloff with distance, which leaves 10 / 1 = 10 along y; a falloff computed as distance over
    // radius would divide by zero here.
    body.AddExplosionForce(10.0f, Vector3f(0, -1, 0), 0.0f, 0.0f, kRigidbodyImpulse);
    EXPECT_NEAR(body.GetVelocity().y, 10.0f, kEpsilon);
    EXPECT_NEAR(body.GetVelocity().x, 0.0f, kEpsilon);
}

TEST_F(RigidbodyTest, ClosestPointOnBoundsIsOnTheNearestShapeBoxOrTheCentreWithoutShapes)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    float distance = 0.0f;
    // With no shape there are no bounds to use, so the body's centre answers: distance 3, squared
    // 9.
    EXPECT_EQ(body.ClosestPointOnBounds(Vector3f(0, 3, 0), distance), Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(distance, 9.0f);
    PxShape* near = body.GetKitActor()->createShape(PxSphereGeometry(0.5f), *manager->GetDefaultMaterial());
    near->setLocalPose(PxTransform(PxVec3(0, 1, 0)));
    PxShape* far = body.GetKitActor()->createShape(PxSphereGeometry(0.5f), *manager->GetDefaultMaterial());
    far->setLocalPose(PxTransform(PxVec3(0, -5, 0)));
    const Vector3f nearest = body.ClosestPointOnBounds(Vector3f(0, 3, 0), distance);
    // The upper sphere is centred at y = 1 with radius 0.5, so its top is at 1.5. From y = 3 that
    // is 1.5 away, 2.25 squared. The wide tolerances leave room for bounds slightly larger than
    // the shape.
    EXPECT_NEAR(nearest.y, 1.5f, 0.1f);
    EXPECT_NEAR(distance, 1.5f * 1.5f, 0.4f);
}

TEST_F(RigidbodyTest, MassPropertiesComeFromSolidShapesOnlyWithTheirExactInertia)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    PxRigidDynamic& actor = *body.GetKitActor();
    PxShape* trigger = actor.createShape(PxBoxGeometry(1, 1, 1), *manager->GetDefaultMaterial(),
                                         PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    trigger->setLocalPose(PxTransform(PxVec3(3, 0, 0)));
    // The shapes go straight onto the kit actor without a collider, so SetMass is called after
    // each one, before the mass properties are read. Counting the trigger would pull the centre to
    // x = 3.
    body.SetMass(2.0f);
    EXPECT_EQ(body.GetInertiaTensor(), Vector3f(1, 1, 1));
    EXPECT_EQ(body.GetCenterOfMass(), Vector3f(0, 0, 0));

    PxShape* solid = actor.createShape(PxBoxGeometry(0.5f, 1.0f, 1.5f), *manager->GetDefaultMaterial());
    solid->setLocalPose(PxTransform(PxVec3(0, 2, 0)));
    body.SetMass(2.0f);
    EXPECT_NEAR(body.GetCenterOfMass().y, 2.0f, kEpsilon);
    // A box of half extents (a, b, c): m / 3 (b^2 + c^2), m / 3 (a^2 + c^2), m / 3 (a^2 + b^2).
    const Vector3f inertia = body.GetInertiaTensor();
    // With mass 2 and half extents 0.5, 1 and 1.5 these come to about 2.167, 1.667 and 0.833.
    const float expected[3] = {2.0f / 3.0f * (1.0f + 2.25f), 2.0f / 3.0f * (0.25f + 2.25f), 2.0f / 3.0f * (0.25f + 1.0f)};
    std::vector<float> got = {inertia.x, inertia.y, inertia.z};
    std::vector<float> want(expected, expected + 3);
    // Both sides are sorted because the principal axes may come out in another order than x, y, z;
    // only the three values matter, not which axis holds which.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-4f);
}

TEST_F(RigidbodyTest, KinematicMovesReachTheTargetAtTheStepAndTeleportsSkipInterpolation)
{
    Rigidbody& kinematic = MakeBody("Kinematic", Vector3f(0, 0, 0));
    kinematic.SetIsKinematic(true);
    kinematic.MovePosition(Vector3f(0, 1, 0));
    // On a kinematic body the move only sets a target, so the pose is still the old one until the
    // step carries it there.
    EXPECT_EQ(kinematic.GetPosition(), Vector3f(0, 0, 0));
    Rigidbody& dynamic = MakeBody("Dynamic", Vector3f(5, 0, 0));
    dynamic.SetInterpolation(PhysicsBody::kInterpolate);
    ASSERT_NE(dynamic.GetInterpolationRecord(), nullptr);
    Step();
    EXPECT_NEAR(kinematic.GetPosition().y, 1.0f, kEpsilon);
    EXPECT_FALSE(dynamic.GetInterpolationRecord()->m_SkipThisFrame);
    // On a dynamic body MovePosition changes the pose at once, like SetPosition, but leaves
    // interpolation running. Only SetPosition marks the frame to be skipped, so the jump is not
    // smoothed.
    dynamic.MovePosition(Vector3f(5, 3, 0));
    EXPECT_EQ(dynamic.GetPosition(), Vector3f(5, 3, 0));
    EXPECT_FALSE(dynamic.GetInterpolationRecord()->m_SkipThisFrame);
    dynamic.SetPosition(Vector3f(5, 4, 0));
    EXPECT_EQ(dynamic.GetPosition(), Vector3f(5, 4, 0));
    EXPECT_TRUE(dynamic.GetInterpolationRecord()->m_SkipThisFrame);
    dynamic.SetInterpolation(PhysicsBody::kInterpolateNone);
    EXPECT_EQ(dynamic.GetInterpolationRecord(), nullptr);
}

TEST_F(RigidbodyTest, MovingTheTransformTeleportsADynamicBodyAndTargetsAKinematicOne)
{
    Rigidbody& dynamic = MakeBody("Dynamic", Vector3f(0, 0, 0));
    dynamic.SetInterpolation(PhysicsBody::kInterpolate);
    // The flag must be seen clear after a step, so that finding it set later can only come from
    // moving the transform.
    Step();
    ASSERT_FALSE(dynamic.GetInterpolationRecord()->m_SkipThisFrame);
    Transform& moved = *static_cast<Transform*>(dynamic.GetGameObject().FindTransform());
    moved.SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(dynamic.GetPosition(), Vector3f(4, 5, 6));
    EXPECT_TRUE(dynamic.GetInterpolationRecord()->m_SkipThisFrame);

    Rigidbody& kinematic = MakeBody("Kinematic", Vector3f(10, 0, 0));
    kinematic.SetIsKinematic(true);
    Transform& driven = *static_cast<Transform*>(kinematic.GetGameObject().FindTransform());
    driven.SetPosition(Vector3f(10, 2, 0));
    EXPECT_TRUE(kinematic.GetTransformDrivesActor());
    Step();
    EXPECT_NEAR(kinematic.GetPosition().y, 2.0f, kEpsilon);
    // The write-back leaves a transform-driven body's transform alone.
    EXPECT_EQ(driven.GetPosition(), Vector3f(10, 2, 0));
}

TEST_F(RigidbodyTest, RootMotionMovesAKinematicBodyAndSteersADynamicOneOnce)
{
    Rigidbody& kinematic = MakeBody("Kinematic", Vector3f(0, 0, 0));
    kinematic.SetIsKinematic(true);
    RootMotionData motion;
    motion.deltaPosition = Vector3f(1, 0, 0);
    MessageData data;
    data.SetData(&motion, kOnAnimatorMoveBuiltin.parameterType);
    // The message carries a pointer to motion, so the receiver's didApply is written into this
    // local, which must outlive the call.
    kinematic.GetGameObject().SendMessageAny(kOnAnimatorMoveBuiltin, data);
    EXPECT_TRUE(motion.didApply);
    Step();
    EXPECT_NEAR(kinematic.GetPosition().x, 1.0f, kEpsilon);

    Rigidbody& dynamic = MakeBody("Dynamic", Vector3f(5, 0, 0));
    RootMotionData steer;
    steer.deltaPosition = Vector3f(0.1f, 0, 0);
    steer.gravityWeight = 1.0f;
    MessageData steerData;
    steerData.SetData(&steer, kOnAnimatorMoveBuiltin.parameterType);
    dynamic.GetGameObject().SendMessageAny(kOnAnimatorMoveBuiltin, steerData);
    EXPECT_TRUE(steer.didApply);
    // Root motion becomes a velocity: the offset divided by the time manager's delta time, not by
    // the fixed step used elsewhere in these tests.
    EXPECT_NEAR(dynamic.GetVelocity().x, 0.1f * GetTimeManager()->GetInvDeltaTime(), 1e-3f);
    // Applied once: a second receiver finds it consumed.
    const Vector3f velocity = dynamic.GetVelocity();
    dynamic.OnAnimatorMove(steer);
    EXPECT_EQ(dynamic.GetVelocity(), velocity);
}

TEST_F(RigidbodyTest, ABodyFallsAsTheSemiImplicitIntegratorGivesAndItsTransformFollows)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 10, 0));
    body.SetAngularDrag(0.0f);
    Transform& transform = *static_cast<Transform*>(body.GetGameObject().FindTransform());
    for (int k = 1; k <= 50; ++k)
    {
        Step();
        // Velocity is updated before position, so step i moves the body by 9.81 * 0.02 * 0.02 * i,
        // and the sum over k steps holds k(k + 1) / 2. After one step y is 9.996076; after 50 it
        // is about 4.997, where the exact parabola would give 5.095.
        const float expected = 10.0f - 9.81f * 0.02f * 0.02f * static_cast<float>(k * (k + 1)) / 2.0f;
        ASSERT_NEAR(transform.GetPosition().y, expected, 1e-3f) << k;
    }
}

TEST_F(RigidbodyTest, ConstantForceNeedsABodyAndPushesOnlyWhileEnabledAndDynamic)
{
    // Adding the force adds its required body; the body destroyed later leaves the force alone.
    GameObject* lonely = CreateGameObjectWithComponents("Lonely", "Transform", "ConstantForce", nullptr);
    objects.push_back(lonely);
    Component* required = lonely->QueryComponentByType(Rigidbody::s_TypeRecord);
    ASSERT_NE(required, nullptr);
    // The body is destroyed directly to reach a state that adding components cannot produce: a
    // constant force without its body.
    DestroyObjectChecked(required, true);
    ASSERT_EQ(lonely->QueryComponentByType(Rigidbody::s_TypeRecord), nullptr);
    ConstantForce& orphan = *static_cast<ConstantForce*>(lonely->QueryComponentByType(ConstantForce::s_TypeRecord));
    EXPECT_TRUE(orphan.IsInFixedUpdateList());
    {
        LogCapture capture;
        // Only the behaviours are updated here, with no physics step. The message is expected on
        // each update, not just the first, hence three.
        for (int step = 0; step < 3; ++step)
            GetFixedBehaviourManager().Update();
        EXPECT_EQ(capture.CountContaining("ConstantForce requires a Rigidbody component, but non is present."), 3u);
        orphan.SetEnabled(false);
        EXPECT_FALSE(orphan.IsInFixedUpdateList());
        // The three earlier messages are still in the capture and would spoil the zero count
        // below.
        capture.Clear();
        GetFixedBehaviourManager().Update();
        EXPECT_EQ(capture.Count(), 0u);
    }

    Rigidbody& body = MakeBody("Floating", Vector3f(0, 10, 0), "ConstantForce");
    body.SetAngularDrag(0.0f);
    ConstantForce& lift =
        *static_cast<ConstantForce*>(body.GetGameObject().QueryComponentByType(ConstantForce::s_TypeRecord));
    lift.SetForce(Vector3f(0.0f, 9.81f, 0.0f));
    for (int step = 0; step < 50; ++step)
    {
        // The force has to be added before the step that integrates it. In the other order the
        // first step would apply gravity alone, leaving a velocity of -0.1962 that sinks the body
        // by about 0.2 over the 50 steps.
        GetFixedBehaviourManager().Update();
        Step();
    }
    EXPECT_NEAR(body.GetPosition().y, 10.0f, 1e-3f);

    body.SetIsKinematic(true);
    LogCapture capture;
    GetFixedBehaviourManager().Update();
    // A kinematic body is still a body, so the update must stay silent as well as add no velocity.
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 0));
}
} // namespace
