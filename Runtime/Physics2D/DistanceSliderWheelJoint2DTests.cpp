// DistanceJoint2D, SpringJoint2D, SliderJoint2D and WheelJoint2D through the object model and the
// manager's fixed steps: the engine joints they build, measured distances and angles, the
// setters' ranges and their plain stores into live joints, what recreates a joint and what does
// not, animated values, the stored forms of older versions; and the Rigidbody2D's frozen
// positions, which are wheel joints from the ground body.
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"

#include <cmath>

namespace
{
struct JointsTest : Physics2DJointKindsTest
{
    // The cast is not checked, so the caller must know which kind the component has built at that
    // moment; a DistanceJoint2D changes kind with its rope switch. A missing joint stays null.
    template <typename Engine, typename Component>
    static Engine* EngineJoint(const Component& joint)
    {
        return static_cast<Engine*>(joint.GetEngineJoint());
    }
    // A static box whose rigidbody a joint may connect to.
    GameObject* Anchor(const char* name, const Vector3f& position)
    {
        GameObject* object = Body(name, position);
        Get<Rigidbody2D>(*object)->SetBodyType(Rigidbody2D::kStatic);
        return object;
    }
    static InstanceID BodyID(GameObject& object) { return Get<Rigidbody2D>(object)->GetInstanceID(); }
    // A stored form of a joint with its class version rewritten, read into a fresh one.
    template <typename T>
    static T* ReadAsVersion(T& stored, int version)
    {
        Physics2DStoredForm form = WritePhysics2DObject(stored);
        // Only the version number on the root node changes. The bytes and the fields keep the
        // current layout, so this exercises the conversions that depend on the version, not the
        // reading of a layout that differs. The object returned belongs to no game object and the
        // caller deletes it.
        form.tree->GetNode(0).m_Version = static_cast<int16_t>(version);
        T* read = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        read->Reset();
        SafeReadPhysics2DForm(form, *read);
        return read;
    }
};

// The body stands at (1, 2) and the connected anchor at the origin, so the first measurement is
// the root of 1 + 4, about 2.236. Turning on the automatic connected anchor moves that anchor to
// (1, 2) and measures again; the result of 0 is stored and built as 0.005.
TEST_F(JointsTest, AnchorsAtOneWorldPointMeasureTheSmallestDistance)
{
    GameObject* object = Body("tied", Vector3f(1, 2, 0));
    DistanceJoint2D* distance = Add<DistanceJoint2D>(*object);
    SpringJoint2D* spring = Add<SpringJoint2D>(*object);
    // Reset leaves the connected anchor at the world origin: both measure from there first.
    EXPECT_NEAR(distance->GetDistance(), std::sqrt(5.0f), 1e-5f);
    EXPECT_FALSE(distance->GetAutoConfigureConnectedAnchor());
    // With the connected anchor placed on the own anchor's world point the distance is 0.
    for (AnchoredJoint2D* joint : {static_cast<AnchoredJoint2D*>(distance), static_cast<AnchoredJoint2D*>(spring)})
        joint->SetAutoConfigureConnectedAnchor(true);
    EXPECT_EQ(distance->GetDistance(), 0.005f);
    EXPECT_EQ(spring->GetDistance(), 0.005f);
    EXPECT_EQ(EngineJoint<b2DistanceJoint>(*distance)->GetLength(), 0.005f);
    EXPECT_EQ(EngineJoint<b2DistanceJoint>(*spring)->GetLength(), 0.005f);
    EXPECT_FLOAT_EQ(distance->GetConnectedAnchor().x, 1.0f);
    EXPECT_FLOAT_EQ(distance->GetConnectedAnchor().y, 2.0f);

    // Without auto-configuration the stored distance is used.
    distance->SetAutoConfigureDistance(false);
    distance->SetDistance(3.0f);
    // Moves the own anchor off the body's centre. A new measurement would give far less than 3, so
    // a length of 3 shows that the stored distance was used.
    distance->SetAnchor(Vector2f(0.5f, 0));
    EXPECT_EQ(EngineJoint<b2DistanceJoint>(*distance)->GetLength(), 3.0f);
}

TEST_F(JointsTest, DistanceSettersHoldTheirRangesAndWriteTheLiveJointWithoutWaking)
{
    GameObject* object = Body("ranged", Vector3f(0, 0, 0));
    DistanceJoint2D* distance = Add<DistanceJoint2D>(*object);
    SpringJoint2D* spring = Add<SpringJoint2D>(*object);
    // Values below the range, and NaN too, end at the lower bound of 0.005; 2e6 ends at the upper
    // bound of 1e6; 2.5 passes unchanged.
    struct Case
    {
        float given, stored;
    } cases[] = {{0.0f, 0.005f}, {-3.0f, 0.005f}, {2e6f, 1e6f}, {std::nanf(""), 0.005f}, {2.5f, 2.5f}};
    b2Body* body = EngineBody(*object);
    // Kept to compare at the end: the same pointers mean that no setter replaced a joint.
    const b2Joint* engines[2] = {distance->GetEngineJoint(), spring->GetEngineJoint()};
    for (const Case& c : cases)
    {
        // Put to sleep again for each case, so that the check at the end of the loop speaks for
        // this case's setters alone.
        body->SetAwake(false);
        distance->SetDistance(c.given);
        spring->SetDistance(c.given);
        EXPECT_EQ(distance->GetDistance(), c.stored) << c.given;
        EXPECT_EQ(spring->GetDistance(), c.stored) << c.given;
        EXPECT_EQ(EngineJoint<b2DistanceJoint>(*distance)->GetLength(), c.stored) << c.given;
        EXPECT_EQ(EngineJoint<b2DistanceJoint>(*spring)->GetLength(), c.stored) << c.given;
        EXPECT_FALSE(body->IsAwake()) << c.given;
    }
    EXPECT_EQ(distance->GetEngineJoint(), engines[0]);
    EXPECT_EQ(spring->GetEngineJoint(), engines[1]);
    // The stored ratios are 0, 0.25 and 1: one below the range, one inside it and one above.
    for (float ratio : {-1.0f, 0.25f, 1.5f})
    {
        spring->SetDampingRatio(ratio);
        EXPECT_EQ(EngineJoint<b2DistanceJoint>(*spring)->GetDampingRatio(), b2Clamp(ratio, 0.0f, 1.0f)) << ratio;
    }
    spring->SetFrequency(-2.0f);
    EXPECT_EQ(EngineJoint<b2DistanceJoint>(*spring)->GetFrequency(), 0.0f);
    spring->SetFrequency(3e6f);
    EXPECT_EQ(spring->GetFrequency(), 1e6f);
    EXPECT_FALSE(body->IsAwake());
}

TEST_F(JointsTest, MaxDistanceOnlySwapsTheRigidJointForARopeAndBack)
{
    GameObject* object = Body("roped", Vector3f(0, -2, 0));
    DistanceJoint2D* joint = Add<DistanceJoint2D>(*object);
    ASSERT_EQ(joint->GetEngineJoint()->GetType(), e_distanceJoint);
    // Always rigid.
    EXPECT_EQ(EngineJoint<b2DistanceJoint>(*joint)->GetFrequency(), 0.0f);
    EXPECT_EQ(EngineJoint<b2DistanceJoint>(*joint)->GetDampingRatio(), 1.0f);
    // Gravity loads the joint during these steps. The impulse must not be 0, or the comparison
    // after the repeated setter could not tell a kept joint from a new one.
    Step(5);
    const float impulse = EngineJoint<b2DistanceJoint>(*joint)->GetImpulse();
    ASSERT_NE(impulse, 0.0f);
    // The same value does nothing: the joint keeps its impulse.
    joint->SetMaxDistanceOnly(false);
    EXPECT_EQ(EngineJoint<b2DistanceJoint>(*joint)->GetImpulse(), impulse);

    // The rope is built by measuring again: the body still hangs about 2 below the connected
    // anchor, which becomes the maximum length.
    joint->SetMaxDistanceOnly(true);
    ASSERT_EQ(joint->GetEngineJoint()->GetType(), e_ropeJoint);
    EXPECT_FLOAT_EQ(EngineJoint<b2RopeJoint>(*joint)->GetMaxLength(), 2.0f);
    // A rope lets the body come closer, a rigid joint does not.
    joint->SetDistance(4.0f);
    EXPECT_EQ(EngineJoint<b2RopeJoint>(*joint)->GetMaxLength(), 4.0f);
    // Five steps of 0.02 s at 5 units per second, less what gravity takes, lift the body by about
    // 0.44, from -2 to about -1.56. A rigid joint would have held it at its distance.
    EngineBody(*object)->SetLinearVelocity(b2Vec2(0, 5));
    Step(5);
    EXPECT_GT(Get<Rigidbody2D>(*object)->GetPosition().y, -1.9f);

    joint->SetMaxDistanceOnly(false);
    EXPECT_EQ(joint->GetEngineJoint()->GetType(), e_distanceJoint);
    // Disabled, the switch only stores.
    joint->SetEnabled(false);
    joint->SetMaxDistanceOnly(true);
    EXPECT_EQ(joint->GetEngineJoint(), nullptr);
    // The flag was changed while no joint existed, so this creation is the first to act on it and
    // goes straight to the rope.
    joint->SetEnabled(true);
    EXPECT_EQ(joint->GetEngineJoint()->GetType(), e_ropeJoint);
}

// Two bodies hang 2 below their connected anchors for 50 steps, which is one second. At frequency
// 0 the joint is rigid and the body stays within 0.01 of its start. At 1 Hz without damping the
// weight stretches the spring and the body dips by more than 0.2 before it swings back.
TEST_F(JointsTest, ASpringSwingsWhileAZeroFrequencySpringHoldsRigid)
{
    float travel[2] = {};
    const float frequencies[2] = {0.0f, 1.0f};
    for (int i = 0; i < 2; ++i)
    {
        GameObject* object = Body(i == 0 ? "rigid" : "springy", Vector3f(10.0f * static_cast<float>(i), -2, 0));
        SpringJoint2D* spring = Add<SpringJoint2D>(*object);
        // Switched off first, because moving the connected anchor could otherwise measure a
        // distance over the one the test sets.
        spring->SetAutoConfigureDistance(false);
        spring->SetConnectedAnchor(Vector2f(10.0f * static_cast<float>(i), 0));
        spring->SetDistance(2.0f);
        spring->SetFrequency(frequencies[i]);
        EXPECT_EQ(EngineJoint<b2DistanceJoint>(*spring)->GetFrequency(), frequencies[i]);
        float lowest = 0.0f;
        for (int s = 0; s < 50; ++s)
        {
            Step();
            lowest = std::fmin(lowest, Get<Rigidbody2D>(*object)->GetPosition().y);
        }
        // The depth below the starting height of -2: a lowest point of -2.4 gives 0.4.
        travel[i] = -2.0f - lowest;
    }
    EXPECT_LT(travel[0], 0.01f);
    EXPECT_GT(travel[1], 0.2f);
}

// The values are set on separate components, stored, and read into the ones under test. Reading
// changes only the fields; the engine joints still have their old values until AwakeFromLoad runs
// in its animated mode.
TEST_F(JointsTest, AnimatedDistanceValuesReachTheLiveJointOfItsKind)
{
    GameObject* object = Body("animated", Vector3f(0, 0, 0));
    DistanceJoint2D* distance = Add<DistanceJoint2D>(*object);
    SpringJoint2D* spring = Add<SpringJoint2D>(*object);
    DistanceJoint2D* distanceValues = Add<DistanceJoint2D>(*Make("values", Vector3f(0, 0, 0)));
    // Kept through the switch's recreation of the values' own joint.
    distanceValues->SetAutoConfigureDistance(false);
    distanceValues->SetDistance(7.0f);
    distanceValues->SetMaxDistanceOnly(true);
    SafeReadPhysics2DForm(WritePhysics2DObject(*distanceValues), *distance);
    SpringJoint2D* springValues = Add<SpringJoint2D>(*Make("values", Vector3f(0, 0, 0)));
    springValues->SetDistance(4.0f);
    springValues->SetDampingRatio(0.5f);
    springValues->SetFrequency(6.0f);
    SafeReadPhysics2DForm(WritePhysics2DObject(*springValues), *spring);
    // Taken after the read and before the awake calls, so equal pointers later show that the
    // values went into the same joints.
    const b2Joint* engines[2] = {distance->GetEngineJoint(), spring->GetEngineJoint()};
    distance->AwakeFromLoad(static_cast<AwakeFromLoadMode>(kJoint2DAnimatedAwakeFromLoad));
    spring->AwakeFromLoad(static_cast<AwakeFromLoadMode>(kJoint2DAnimatedAwakeFromLoad));
    // The animated switch waits for the next recreation; the distance goes into the rigid joint.
    EXPECT_EQ(distance->GetEngineJoint(), engines[0]);
    EXPECT_EQ(distance->GetEngineJoint()->GetType(), e_distanceJoint);
    // The component now says rope while its joint is still rigid, so SetDistance has to pick its
    // cast by the joint's type for the 7 to land in the length.
    EXPECT_EQ(EngineJoint<b2DistanceJoint>(*distance)->GetLength(), 7.0f);
    EXPECT_EQ(spring->GetEngineJoint(), engines[1]);
    EXPECT_EQ(EngineJoint<b2DistanceJoint>(*spring)->GetLength(), 4.0f);
    EXPECT_EQ(EngineJoint<b2DistanceJoint>(*spring)->GetDampingRatio(), 0.5f);
    EXPECT_EQ(EngineJoint<b2DistanceJoint>(*spring)->GetFrequency(), 6.0f);
}

TEST_F(JointsTest, ASliderAutoConfiguresItsAngleToTheConnectedAnchor)
{
    GameObject* object = Body("slider", Vector3f(0, 0, 0));
    GameObject* rail = Anchor("rail", Vector3f(0, 3, 0));
    SliderJoint2D* slider = Add<SliderJoint2D>(*object);
    EXPECT_FALSE(slider->GetAutoConfigureConnectedAnchor());
    // The direction from the own anchor at (0, 0) to the connected one at (0, 3) is straight up,
    // so the angle measures as 90 degrees and the axis becomes (0, 1).
    slider->SetConnectedBody(BodyID(*rail));
    EXPECT_NEAR(slider->GetAngle(), 90.0f, 1e-4f);
    const b2PrismaticJoint* joint = EngineJoint<b2PrismaticJoint>(*slider);
    ASSERT_NE(joint, nullptr);
    EXPECT_NEAR(joint->GetLocalAxisA().x, 0.0f, 1e-6f);
    EXPECT_NEAR(joint->GetLocalAxisA().y, 1.0f, 1e-6f);
    // The box slides along the vertical under gravity, neither turning nor leaving the line.
    EngineBody(*object)->SetLinearVelocity(b2Vec2(2, 0));
    Step(25);
    EXPECT_NEAR(Get<Rigidbody2D>(*object)->GetPosition().x, 0.0f, 0.01f);
    EXPECT_LT(Get<Rigidbody2D>(*object)->GetPosition().y, -0.5f);
    // The translation is the connected anchor's from the own one: it grows as the box falls.
    EXPECT_GT(slider->GetJointTranslation(), 0.5f);
    EXPECT_GT(slider->GetJointSpeed(), 1.0f);

    // The measured angle is a world direction used in the own body's frame: on a body turned by
    // 30 degrees the axis in the world is turned by 30 more.
    GameObject* turned = Body("turned", Vector3f(20, 0, 0), 30.0f);
    GameObject* above = Anchor("above", Vector3f(20, 3, 0));
    SliderJoint2D* turnedSlider = Add<SliderJoint2D>(*turned);
    turnedSlider->SetConnectedBody(BodyID(*above));
    EXPECT_NEAR(turnedSlider->GetAngle(), 90.0f, 1e-4f);
    const b2PrismaticJoint* turnedJoint = EngineJoint<b2PrismaticJoint>(*turnedSlider);
    // The engine keeps the axis in the body's frame, so it is turned by the body's rotation before
    // its world angle is taken: 90 + 30 = 120.
    const b2Vec2 worldAxis = b2Mul(EngineBody(*turned)->GetTransform().q, turnedJoint->GetLocalAxisA());
    EXPECT_NEAR(std::atan2(worldAxis.y, worldAxis.x) * kPhysics2DRadiansToDegrees, 120.0f, 1e-3f);
}

TEST_F(JointsTest, SliderLimitsAreOrderedAndTheMotorSpeedIsUnconverted)
{
    GameObject* object = Body("slider", Vector3f(0, 0, 0));
    SliderJoint2D* slider = Add<SliderJoint2D>(*object);
    JointTranslationLimits2D limits;
    // Given in the wrong order on purpose. The lower limit wins and the upper one is raised to it,
    // so (5, -5) becomes (5, 5).
    limits.m_LowerTranslation = 5.0f;
    limits.m_UpperTranslation = -5.0f;
    slider->SetLimits(limits);
    EXPECT_TRUE(slider->GetUseLimits());
    EXPECT_EQ(slider->GetLimits().m_LowerTranslation, 5.0f);
    EXPECT_EQ(slider->GetLimits().m_UpperTranslation, 5.0f);
    const b2PrismaticJoint* joint = EngineJoint<b2PrismaticJoint>(*slider);
    EXPECT_TRUE(joint->IsLimitEnabled());
    EXPECT_EQ(joint->GetLowerLimit(), 5.0f);
    EXPECT_EQ(joint->GetUpperLimit(), 5.0f);

    JointMotor2D motor;
    // A slider's motor speed is a distance per second, so 3 arrives as 3 with no conversion from
    // degrees. The maximum force of -1 is raised to 0, and the later speed of 2e6 is cut to 1e6.
    motor.m_MotorSpeed = 3.0f;
    motor.m_MaximumMotorForce = -1.0f;
    slider->SetMotor(motor);
    EXPECT_TRUE(slider->GetUseMotor());
    EXPECT_EQ(joint->GetMotorSpeed(), 3.0f);
    EXPECT_EQ(joint->GetMaxMotorForce(), 0.0f);
    motor.m_MotorSpeed = 2e6f;
    motor.m_MaximumMotorForce = 1000.0f;
    slider->SetMotor(motor);
    EXPECT_EQ(joint->GetMotorSpeed(), 1e6f);

    // Through a recreation the limits stay ordered and the motor on; the disabled slider reads 0.
    // Along the vertical the motor holds the box against gravity.
    slider->SetAutoConfigureAngle(false);
    slider->SetAngle(90.0f);
    // The limits still stand at (5, 5) and would hold the slider at one translation, so they go
    // off before the motor is expected to move it.
    slider->SetUseLimits(false);
    motor.m_MotorSpeed = 1.5f;
    slider->SetMotor(motor);
    slider->SetAnchor(Vector2f(0.25f, 0));
    // Moving the anchor has recreated the joint, so the earlier pointer must not be used any more
    // and is fetched again.
    joint = EngineJoint<b2PrismaticJoint>(*slider);
    EXPECT_FALSE(joint->IsLimitEnabled());
    EXPECT_EQ(joint->GetMotorSpeed(), 1.5f);
    Step(10);
    EXPECT_NEAR(slider->GetJointSpeed(), 1.5f, 1e-3f);
    // Once the speed is steady the motor carries just the box's weight, about 9.81 for a mass of
    // 1. Asked with a step time as short as 0.00001 s, the force reads as 0.
    EXPECT_NEAR(std::fabs(slider->GetMotorForce(0.02f)), 9.81f, 0.5f);
    EXPECT_EQ(slider->GetMotorForce(0.00001f), 0.0f);
    slider->SetEnabled(false);
    EXPECT_EQ(slider->GetJointSpeed(), 0.0f);
    EXPECT_EQ(slider->GetJointTranslation(), 0.0f);
    EXPECT_EQ(slider->GetLimitState(), 0);
    EXPECT_EQ(slider->GetReferenceAngle(), 0.0f);
}

// The rest angle is the ground's angle less the body's, so a body turned by 20 degrees gives -20.
// Recreation after a disable keeps that angle even though the body has since turned to 50, while a
// new axis angle on a live joint measures again and gives -50.
TEST_F(JointsTest, SliderAngleOnADisabledJointOnlyStoresAndOnALiveOneMeasuresANewRestAngle)
{
    GameObject* object = Body("slider", Vector3f(0, 0, 0), 20.0f);
    SliderJoint2D* slider = Add<SliderJoint2D>(*object);
    // With auto-configuration on, the next creation could replace the 45 degrees set below by a
    // measured angle.
    slider->SetAutoConfigureAngle(false);
    EXPECT_NEAR(slider->GetReferenceAngle(), -20.0f, 1e-4f);
    slider->SetEnabled(false);
    slider->SetAngle(45.0f);
    EXPECT_EQ(slider->GetEngineJoint(), nullptr);
    EXPECT_EQ(slider->GetAngle(), 45.0f);
    // Re-enabled after the body turned: the rest angle was kept, the stored axis is used.
    TransformOf(*object)->SetRotation(ZRotation(50.0f));
    slider->SetEnabled(true);
    EXPECT_NEAR(slider->GetReferenceAngle(), -20.0f, 1e-4f);
    const b2Vec2 axis = EngineJoint<b2PrismaticJoint>(*slider)->GetLocalAxisA();
    EXPECT_NEAR(axis.x, std::cos(45.0f * kPhysics2DDegreesToRadians), 1e-6f);
    // A new angle on a live slider measures the rest angle afresh.
    slider->SetAngle(2e6f);
    EXPECT_EQ(slider->GetAngle(), 1e6f);
    EXPECT_NEAR(slider->GetReferenceAngle(), -50.0f, 1e-3f);
}

TEST_F(JointsTest, OlderSliderAndDistanceFormsAreConverted)
{
    // These objects are built without a game object, so no engine joint exists and the setters
    // only store. Nothing else owns them, hence the deletes at the end of the test.
    auto produce = [](const TypeRecord* type) {
        Object* object = Object::Produce(type, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
        object->Reset();
        return object;
    };
    SliderJoint2D* slider = static_cast<SliderJoint2D*>(produce(TypeOf<SliderJoint2D>()));
    slider->SetAngle(90.0f);
    JointMotor2D motor;
    motor.m_MotorSpeed = 180.0f;
    slider->SetMotor(motor);
    // One stored slider, with angle 90 and motor speed 180, is read under three version numbers.
    // Version 1 yields angle 0 with auto-configuration on. Version 3 keeps the angle, turns
    // auto-configuration off and converts the speed from degrees to radians, 180 to 3.1415927.
    // Version 4 is taken as it stands.
    struct Case
    {
        int version;
        float angle;
        bool autoConfigure;
        float motorSpeed;
    } cases[] = {{1, 0.0f, true, 180.0f}, {3, 90.0f, false, 3.1415927f}, {4, 90.0f, true, 180.0f}};
    for (const Case& c : cases)
    {
        SliderJoint2D* read = ReadAsVersion(*slider, c.version);
        EXPECT_FLOAT_EQ(read->GetAngle(), c.angle) << c.version;
        EXPECT_EQ(read->GetAutoConfigureAngle(), c.autoConfigure) << c.version;
        EXPECT_FLOAT_EQ(read->GetMotor().m_MotorSpeed, c.motorSpeed) << c.version;
        EXPECT_TRUE(read->GetUseMotor()) << c.version;
        DeleteObjectImmediate(read);
    }
    DistanceJoint2D* distance = static_cast<DistanceJoint2D*>(produce(TypeOf<DistanceJoint2D>()));
    // The setter already clamps -4 to 0.005, so that is what gets stored and what both versions
    // read back.
    distance->SetDistance(-4.0f);
    SpringJoint2D* spring = static_cast<SpringJoint2D*>(produce(TypeOf<SpringJoint2D>()));
    // The two sides of the version boundary: 3 is the last version that loses automatic distance,
    // 4 the first that keeps the stored flag, which Reset had set to true.
    for (int version : {3, 4})
    {
        DistanceJoint2D* distanceRead = ReadAsVersion(*distance, version);
        SpringJoint2D* springRead = ReadAsVersion(*spring, version);
        EXPECT_EQ(distanceRead->GetAutoConfigureDistance(), version > 3) << version;
        EXPECT_EQ(springRead->GetAutoConfigureDistance(), version > 3) << version;
        EXPECT_EQ(distanceRead->GetDistance(), 0.005f);
        DeleteObjectImmediate(distanceRead);
        DeleteObjectImmediate(springRead);
    }
    // Loaded out of range, brought back by the checks.
    SliderJoint2D* odd = static_cast<SliderJoint2D*>(produce(TypeOf<SliderJoint2D>()));
    JointTranslationLimits2D limits;
    limits.m_LowerTranslation = 3.0f;
    // Far below both the range and the lower limit. It has to end at 3, the lower limit, because
    // the order of the two is kept as well as the range.
    limits.m_UpperTranslation = -3e7f;
    SafeReadPhysics2DForm(WritePhysics2DObject(*slider), *odd);
    odd->SetLimits(limits);
    odd->CheckConsistency();
    EXPECT_EQ(odd->GetLimits().m_UpperTranslation, 3.0f);
    for (Object* object : std::initializer_list<Object*>{slider, distance, spring, odd})
        DeleteObjectImmediate(object);
}

// Other joints fall back to the ground body when nothing is connected; a wheel stays without an
// engine joint instead. Its readings are then 0 and the log stays empty, so a wheel that is not
// yet connected is a normal state.
TEST_F(JointsTest, AWheelNeedsAConnectedBodyAndSaysNothingWithoutOne)
{
    GameObject* car = Body("car", Vector3f(0, 0, 0));
    WheelJoint2D* wheel = Add<WheelJoint2D>(*car);
    EXPECT_EQ(wheel->GetEngineJoint(), nullptr);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(wheel->GetJointSpeed(), 0.0f);
    EXPECT_EQ(wheel->GetMotorTorque(0.02f), 0.0f);

    GameObject* tyre = Body("tyre", Vector3f(0, -1, 0));
    // Set before there is a joint. The anchor survives the creation, as the check on the engine's
    // anchor B shows, although the automatic connected anchor still reads as on.
    wheel->SetConnectedAnchor(Vector2f(0.5f, 0.0f));
    wheel->SetConnectedBody(BodyID(*tyre));
    const b2WheelJoint* joint = EngineJoint<b2WheelJoint>(*wheel);
    ASSERT_NE(joint, nullptr);
    // The default suspension axis of 90 degrees is the own body's local y.
    EXPECT_NEAR(joint->GetLocalAxisA().x, 0.0f, 1e-6f);
    EXPECT_NEAR(joint->GetLocalAxisA().y, 1.0f, 1e-6f);
    EXPECT_EQ(joint->GetLocalAnchorB(), b2Vec2(0.5f, 0.0f));
    EXPECT_FLOAT_EQ(joint->GetSpringFrequencyHz(), 2.0f);
    EXPECT_FLOAT_EQ(joint->GetSpringDampingRatio(), 0.7f);
    EXPECT_TRUE(wheel->GetAutoConfigureConnectedAnchor());
    EXPECT_TRUE(Logged().empty());

    // A connected body that goes away leaves the wheel without a joint, not on the ground body.
    wheel->SetConnectedBody(0);
    EXPECT_EQ(wheel->GetEngineJoint(), nullptr);
}

// The chassis is static, so the motor's whole effect shows on the tyre. The speed is stored in
// degrees per second and goes to the engine in radians, 360 becoming 2 pi, and GetJointSpeed turns
// it back into 360.
TEST_F(JointsTest, AWheelMotorOf360TurnsAFullCirclePerSecond)
{
    GameObject* car = Anchor("chassis", Vector3f(0, 0, 0));
    GameObject* tyre = Body("tyre", Vector3f(0, -1, 0));
    WheelJoint2D* wheel = Add<WheelJoint2D>(*car);
    wheel->SetConnectedBody(BodyID(*tyre));
    JointMotor2D motor;
    motor.m_MotorSpeed = 360.0f;
    motor.m_MaximumMotorForce = 10000.0f;
    // Fetched before SetMotor, to show that the motor is written into the live joint.
    const b2Joint* before = wheel->GetEngineJoint();
    wheel->SetMotor(motor);
    EXPECT_TRUE(wheel->GetUseMotor());
    const b2WheelJoint* joint = EngineJoint<b2WheelJoint>(*wheel);
    EXPECT_EQ(joint, before);
    EXPECT_FLOAT_EQ(joint->GetMotorSpeed(), 2.0f * b2_pi);
    Step(20);
    // The large maximum force lets the motor bring the tyre to full speed well within these 20
    // steps.
    EXPECT_NEAR(EngineBody(*tyre)->GetAngularVelocity(), 2.0f * b2_pi, 1e-3f);
    EXPECT_NEAR(wheel->GetJointSpeed(), 360.0f, 0.1f);
    EXPECT_EQ(wheel->GetMotorTorque(0.00001f), 0.0f);
    // The spring pulls the tyre's anchor up towards the chassis's and it hangs a little below it,
    // on the vertical line.
    EXPECT_NEAR(Get<Rigidbody2D>(*tyre)->GetPosition().x, 0.0f, 0.01f);
    EXPECT_LT(wheel->GetJointTranslation(), 0.0f);
    EXPECT_GT(wheel->GetJointTranslation(), -0.5f);
}

TEST_F(JointsTest, ASuspensionChangeRecreatesTheWheelAndAMotorChangeDoesNot)
{
    GameObject* car = Body("car", Vector3f(0, 0, 0));
    GameObject* tyre = Body("tyre", Vector3f(0, -1, 0));
    WheelJoint2D* wheel = Add<WheelJoint2D>(*car);
    wheel->SetConnectedBody(BodyID(*tyre));
    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    wheel->SetMotor(motor);
    // Gives the motor an impulse other than 0. The test uses it as a marker: it survives a change
    // of the motor and is back at 0 after a change of the suspension, which builds a new joint.
    Step(3);
    const float motorImpulse = EngineJoint<b2WheelJoint>(*wheel)->GetMotorImpulse();
    ASSERT_NE(motorImpulse, 0.0f);
    // Stored without clamping: the motor goes into the live joint, which keeps its impulses.
    motor.m_MaximumMotorForce = -5.0f;
    wheel->SetMotor(motor);
    EXPECT_EQ(wheel->GetMotor().m_MaximumMotorForce, -5.0f);
    EXPECT_EQ(EngineJoint<b2WheelJoint>(*wheel)->GetMotorImpulse(), motorImpulse);
    wheel->SetUseMotor(false);
    EXPECT_FALSE(EngineJoint<b2WheelJoint>(*wheel)->IsMotorEnabled());

    // A damping ratio of 1.5 reaches the new engine joint unclamped until the checks run.
    JointSuspension2D suspension;
    suspension.m_DampingRatio = 1.5f;
    suspension.m_Frequency = 5.0f;
    // An angle of 0 turns the axis from the body's y to its x, a change the rebuilt joint must
    // show as (1, 0).
    suspension.m_Angle = 0.0f;
    wheel->SetSuspension(suspension);
    const b2WheelJoint* joint = EngineJoint<b2WheelJoint>(*wheel);
    EXPECT_EQ(joint->GetMotorImpulse(), 0.0f);
    EXPECT_EQ(joint->GetSpringDampingRatio(), 1.5f);
    EXPECT_EQ(joint->GetSpringFrequencyHz(), 5.0f);
    EXPECT_NEAR(joint->GetLocalAxisA().x, 1.0f, 1e-6f);
    EXPECT_EQ(wheel->GetSuspension().m_DampingRatio, 1.5f);
    // Brings the stored damping ratio from 1.5 to 1 and the motor force from -5 to 0. Setting the
    // suspension again then builds a joint from the corrected values.
    wheel->CheckConsistency();
    EXPECT_EQ(wheel->GetSuspension().m_DampingRatio, 1.0f);
    EXPECT_EQ(wheel->GetMotor().m_MaximumMotorForce, 0.0f);
    wheel->SetSuspension(wheel->GetSuspension());
    EXPECT_EQ(EngineJoint<b2WheelJoint>(*wheel)->GetSpringDampingRatio(), 1.0f);
}

TEST_F(JointsTest, AnimatedWheelMotorAndSliderValuesReachTheLiveJoints)
{
    GameObject* car = Body("car", Vector3f(0, 0, 0));
    GameObject* tyre = Body("tyre", Vector3f(0, -1, 0));
    WheelJoint2D* wheel = Add<WheelJoint2D>(*car);
    wheel->SetConnectedBody(BodyID(*tyre));
    SliderJoint2D* slider = Add<SliderJoint2D>(*car);
    GameObject* values = Make("values", Vector3f(0, 0, 0));
    // This wheel has no connected body and so no engine joint; it serves only to hold the values
    // that are stored and read into the other wheel.
    WheelJoint2D* wheelValues = Add<WheelJoint2D>(*values);
    JointMotor2D motor;
    motor.m_MotorSpeed = 180.0f;
    motor.m_MaximumMotorForce = 50.0f;
    wheelValues->SetMotor(motor);
    // Has to follow SetMotor, which turns the motor on. In the other order the stored flag would
    // be true. SetLimits and SetUseLimits below keep the same order for the same reason.
    wheelValues->SetUseMotor(false);
    JointSuspension2D suspension;
    suspension.m_Frequency = 9.0f;
    wheelValues->SetSuspension(suspension);
    SafeReadPhysics2DForm(WritePhysics2DObject(*wheelValues), *wheel);
    SliderJoint2D* sliderValues = Add<SliderJoint2D>(*values);
    motor.m_MotorSpeed = 2.0f;
    sliderValues->SetMotor(motor);
    JointTranslationLimits2D limits;
    limits.m_LowerTranslation = -1.0f;
    limits.m_UpperTranslation = 1.0f;
    sliderValues->SetLimits(limits);
    sliderValues->SetUseLimits(false);
    SafeReadPhysics2DForm(WritePhysics2DObject(*sliderValues), *slider);
    const b2Joint* engines[2] = {wheel->GetEngineJoint(), slider->GetEngineJoint()};
    // Until here the engine joints hold their old values. This pushes speed, force and switches:
    // the wheel's 180 degrees arrive as pi, the slider's speed of 2 unconverted. The limits arrive
    // as well, though their switch is off.
    wheel->AwakeFromLoad(static_cast<AwakeFromLoadMode>(kJoint2DAnimatedAwakeFromLoad));
    slider->AwakeFromLoad(static_cast<AwakeFromLoadMode>(kJoint2DAnimatedAwakeFromLoad));

    const b2WheelJoint* wheelJoint = EngineJoint<b2WheelJoint>(*wheel);
    EXPECT_EQ(wheelJoint, engines[0]);
    EXPECT_FLOAT_EQ(wheelJoint->GetMotorSpeed(), b2_pi);
    EXPECT_EQ(wheelJoint->GetMaxMotorTorque(), 50.0f);
    EXPECT_FALSE(wheelJoint->IsMotorEnabled());
    EXPECT_FALSE(wheel->GetUseMotor());
    // The suspension is not pushed by this path.
    EXPECT_FLOAT_EQ(wheelJoint->GetSpringFrequencyHz(), 2.0f);
    const b2PrismaticJoint* sliderJoint = EngineJoint<b2PrismaticJoint>(*slider);
    EXPECT_EQ(sliderJoint, engines[1]);
    EXPECT_EQ(sliderJoint->GetMotorSpeed(), 2.0f);
    EXPECT_TRUE(sliderJoint->IsMotorEnabled());
    EXPECT_EQ(sliderJoint->GetLowerLimit(), -1.0f);
    EXPECT_FALSE(sliderJoint->IsLimitEnabled());
}

// ---- Rigidbody2D position constraints

// The constraint joints on a body: wheel joints from the ground body that no component owns.
int FreezeJointCount(b2Body* body, b2Vec2* axis = nullptr, b2Vec2* anchor = nullptr)
{
    int count = 0;
    // Null user data tells a constraint joint from a WheelJoint2D's own. With two such joints the
    // out values are those of the last one met, so callers ask for the axis or anchor only where
    // they expect a single joint.
    for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
        if (edge->joint->GetType() == e_wheelJoint && edge->joint->GetUserData() == nullptr)
        {
            ++count;
            const b2WheelJoint* wheel = static_cast<const b2WheelJoint*>(edge->joint);
            if (axis != nullptr)
                *axis = wheel->GetLocalAxisA();
            if (anchor != nullptr)
                *anchor = wheel->GetAnchorA();
        }
    return count;
}

TEST_F(JointsTest, FreezingXLetsADynamicBodyMoveOnlyVerticallyAboutItsCentreOfMass)
{
    GameObject* object = Body("frozen", Vector3f(1, 0, 0));
    Rigidbody2D* body = Get<Rigidbody2D>(*object);
    body->SetConstraints(Rigidbody2D::kFreezePositionX);
    b2Vec2 axis, anchor;
    ASSERT_EQ(FreezeJointCount(EngineBody(*object), &axis, &anchor), 1);
    // A wheel joint leaves its body free along its axis and holds it across it, so freezing x
    // needs the axis (0, 1).
    EXPECT_EQ(axis, b2Vec2(0, 1));
    EXPECT_EQ(anchor, b2Vec2(1, 0));
    // Free, the body would travel 3 x 0.2 s = 0.6 sideways during the ten steps. The spin of 2
    // radians per second amounts to about 23 degrees before drag, far above the 5 asked for.
    EngineBody(*object)->SetLinearVelocity(b2Vec2(3, 0));
    EngineBody(*object)->SetAngularVelocity(2.0f);
    Step(10);
    EXPECT_NEAR(body->GetPosition().x, 1.0f, 1e-3f);
    EXPECT_LT(body->GetPosition().y, -0.1f);
    // It still turns.
    EXPECT_GT(std::fabs(body->GetRotationDegrees()), 5.0f);

    // A collider off to the side moves the centre of mass: the joint is made again there and
    // the new centre keeps its x.
    BoxCollider2D* side = Add<BoxCollider2D>(*object);
    side->SetOffset(Vector2f(2.0f, 0.0f));
    ASSERT_EQ(FreezeJointCount(EngineBody(*object), nullptr, &anchor), 1);
    const b2Vec2 centre = EngineBody(*object)->GetWorldCenter();
    EXPECT_NEAR(anchor.x, centre.x, 1e-5f);
    EXPECT_NEAR(anchor.y, centre.y, 1e-5f);
    EngineBody(*object)->SetLinearVelocity(b2Vec2(-4, 0));
    Step(10);
    // Compares the centre of mass and not the position, because the joint holds that centre and
    // the body can still turn around it.
    EXPECT_NEAR(EngineBody(*object)->GetWorldCenter().x, centre.x, 2e-3f);
    EXPECT_LT(EngineBody(*object)->GetWorldCenter().y, centre.y - 0.1f);
}

TEST_F(JointsTest, FreezingBothPositionsHoldsTheBodyAndClearingFreesIt)
{
    GameObject* object = Body("pinned", Vector3f(0, 5, 0));
    Rigidbody2D* body = Get<Rigidbody2D>(*object);
    body->SetConstraints(Rigidbody2D::kFreezePositionY);
    b2Vec2 axis;
    ASSERT_EQ(FreezeJointCount(EngineBody(*object), &axis), 1);
    EXPECT_EQ(axis, b2Vec2(1, 0));
    // Ten steps at 2 units per second make 0.4 along the free x axis, more than the 0.3 asked for,
    // while gravity must not move y.
    EngineBody(*object)->SetLinearVelocity(b2Vec2(2, 0));
    Step(10);
    EXPECT_NEAR(body->GetPosition().y, 5.0f, 1e-3f);
    EXPECT_GT(body->GetPosition().x, 0.3f);

    body->SetConstraints(Rigidbody2D::kFreezePositionX | Rigidbody2D::kFreezePositionY | Rigidbody2D::kFreezeRotation);
    // One joint for each frozen axis. The rotation flag adds none, so the count is 2 and not 3.
    EXPECT_EQ(FreezeJointCount(EngineBody(*object)), 2);
    // Read after the constraints were set, since the body has already slid along x and must be
    // held where it is now, not where it began.
    const Vector2f held = body->GetPosition();
    Step(10);
    EXPECT_NEAR(body->GetPosition().x, held.x, 1e-3f);
    EXPECT_NEAR(body->GetPosition().y, held.y, 1e-3f);

    body->SetConstraints(0);
    EXPECT_EQ(FreezeJointCount(EngineBody(*object)), 0);
    Step(10);
    // Ten steps of free fall are about 0.2 units, twice the bound, so the body is really loose
    // again.
    EXPECT_LT(body->GetPosition().y, held.y - 0.1f);
}

// The flags are kept on a static body even though no joint is built for them, which is what lets
// the change to dynamic create the joint without setting them again.
TEST_F(JointsTest, ConstraintsOnAStaticBodyAreStoredWarnedAndMadeOnlyOnceItMoves)
{
    GameObject* object = Anchor("static", Vector3f(0, 0, 0));
    Rigidbody2D* body = Get<Rigidbody2D>(*object);
    body->SetConstraints(Rigidbody2D::kFreezePositionX);
    EXPECT_EQ(body->GetConstraints(), Rigidbody2D::kFreezePositionX);
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0].text, "Cannot use 'constraints' on a static body.");
    EXPECT_EQ(Logged()[0].context, body->GetInstanceID());
    EXPECT_EQ(FreezeJointCount(EngineBody(*object)), 0);
    body->SetBodyType(Rigidbody2D::kDynamic);
    EXPECT_EQ(FreezeJointCount(EngineBody(*object)), 1);
    // Destroying the body takes its constraint joints along.
    const int32 joints = GetPhysics2DWorld()->GetJointCount();
    body->SetEnabled(false);
    DestroyObjectChecked(body, true);
    EXPECT_EQ(GetPhysics2DWorld()->GetJointCount(), joints - 1);
}
} // namespace
