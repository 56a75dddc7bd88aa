// 2D joints written by our builder into "level0", loaded through the persistent manager as the
// player's first scene and driven by real frames of the player loop: a hinge's motor turns its
// box, a slider measures its axis at load and holds its box within its limits, and a car on two
// wheel joints drives along the ground.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/HingeJoint2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"
#include "Tools/DataFolderBuilder/Physics2DSceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class Physics2DJointRoadTest : public Physics2DSceneTest
{
protected:
    Physics2DJointRoadTest() : Physics2DSceneTest(TemporaryPath("nimbo-physics2djointroad-XXXXXX")) {}
};

float ZAngle(const Transform& transform)
{
    const Quaternionf q = transform.GetRotation();
    return QuaternionToZAngle(q);
}

// A dynamic unit box at the origin hinged at its centre, with a motor of 90 degrees per second,
// to a static box at y = -3: its rigidbody is the connected body, stored as a reference.
TEST_F(Physics2DJointRoadTest, ABuilderWrittenHingeWithAMotorTurnsItsBoxThroughPlayerFrames)
{
    DataFolderDescription description;
    description.scenes = {"Assets/Main.nimbo"};
    description.fixedDeltaTime = 0.02f;
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, -3.0f, 0.0f)};
    // Body type 2 is static.
    description.describedComponents = {
        {1, R"({"class": "Rigidbody2D", "m_BodyType": 2})"},
        {1, R"({"class": "BoxCollider2D"})"},
        {0, R"({"class": "Rigidbody2D"})"},
        {0, R"({"class": "BoxCollider2D"})"},
        {0, R"({"class": "HingeJoint2D", "m_AutoConfigureConnectedAnchor": false, "m_ConnectedAnchor": [0, 3],
               "m_ConnectedRigidBody": "Root 1", "m_UseMotor": true,
               "m_Motor": {"m_MotorSpeed": 90, "m_MaximumMotorForce": 10000}})"}};
    ASSERT_NO_FATAL_FAILURE(LoadFirstScene(description));

    HingeJoint2D& hinge = FindOnlyObjectOfType<HingeJoint2D>();
    EXPECT_TRUE(hinge.GetUseMotor());
    EXPECT_FLOAT_EQ(hinge.GetMotor().m_MotorSpeed, 90.0f);
    EXPECT_FALSE(hinge.GetAutoConfigureConnectedAnchor());
    Rigidbody2D* connected = hinge.GetConnectedRigidbody();
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->GetBodyType(), Rigidbody2D::kStatic);
    const b2RevoluteJoint* joint = static_cast<const b2RevoluteJoint*>(hinge.GetEngineJoint());
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(GetPhysics2DWorld()->GetJointCount(), 1);
    Rigidbody2D& box = *static_cast<Rigidbody2D*>(hinge.GetGameObject().QueryComponentByType(Rigidbody2D::s_TypeRecord));
    EXPECT_EQ(const_cast<b2RevoluteJoint*>(joint)->GetBodyA(), box.GetBody());
    EXPECT_EQ(const_cast<b2RevoluteJoint*>(joint)->GetBodyB(), connected->GetBody());
    EXPECT_FLOAT_EQ(joint->GetMotorSpeed(), 90.0f * 0.017453292f);

    // 1 s of real 0.02 s frames, one fixed step each.
    ASSERT_NO_FATAL_FAILURE(ResetTime());
    Transform& transform = *static_cast<Transform*>(box.GetGameObject().FindTransform());
    RunFrames(25);
    const float halfway = ZAngle(transform);
    RunFrames(25);
    // The own body is the joint's body A: it turns clockwise at the motor's speed, 45 degrees
    // in the last half second, pinned where it was.
    EXPECT_NEAR((halfway - ZAngle(transform)) * 57.29578f, 45.0f, 1.0f);
    EXPECT_NEAR(hinge.GetJointSpeed(), 90.0f, 0.5f);
    EXPECT_NEAR(transform.GetPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(transform.GetPosition().y, 0.0f, 1e-2f);

    UnloadScene({&hinge.GetGameObject(), &connected->GetGameObject()});
}

// A dynamic unit box at the origin on a slider whose connected body is a static box 3 above it:
// the loaded slider measures its axis as straight up and lets the box fall only until the
// connected anchor is 4 away, the upper limit.
TEST_F(Physics2DJointRoadTest, ABuilderWrittenSliderMeasuresItsAxisAndHoldsItsBoxAtTheLimit)
{
    DataFolderDescription description;
    description.scenes = {"Assets/Slider.nimbo"};
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 3.0f, 0.0f)};
    description.describedComponents = {
        {1, R"({"class": "Rigidbody2D", "m_BodyType": 2})"},
        {0, R"({"class": "Rigidbody2D"})"},
        {0, R"({"class": "BoxCollider2D"})"},
        {0, R"({"class": "SliderJoint2D", "m_ConnectedRigidBody": "Root 1", "m_UseLimits": true,
               "m_TranslationLimits": {"m_LowerTranslation": 2, "m_UpperTranslation": 4}})"}};
    ASSERT_NO_FATAL_FAILURE(LoadFirstScene(description));

    SliderJoint2D& slider = FindOnlyObjectOfType<SliderJoint2D>();
    EXPECT_TRUE(slider.GetAutoConfigureAngle());
    EXPECT_NEAR(slider.GetAngle(), 90.0f, 1e-4f);
    EXPECT_TRUE(slider.GetUseLimits());
    EXPECT_EQ(slider.GetLimits().m_LowerTranslation, 2.0f);
    EXPECT_EQ(slider.GetLimits().m_UpperTranslation, 4.0f);
    const b2PrismaticJoint* joint = static_cast<const b2PrismaticJoint*>(slider.GetEngineJoint());
    ASSERT_NE(joint, nullptr);
    EXPECT_TRUE(joint->IsLimitEnabled());
    EXPECT_NEAR(joint->GetLocalAxisA().y, 1.0f, 1e-6f);
    Transform& transform = *static_cast<Transform*>(slider.GetGameObject().FindTransform());

    ASSERT_NO_FATAL_FAILURE(ResetTime());
    RunFrames(50);
    // Fallen until the rail is 4 above it, held there on the vertical without turning.
    EXPECT_NEAR(transform.GetPosition().y, -1.0f, 0.02f);
    EXPECT_NEAR(transform.GetPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(ZAngle(transform), 0.0f, 1e-3f);
    EXPECT_NEAR(slider.GetJointTranslation(), 4.0f, 0.02f);
    EXPECT_NEAR(slider.GetJointSpeed(), 0.0f, 0.05f);
    Rigidbody2D* loadedRail = slider.GetConnectedRigidbody();
    ASSERT_NE(loadedRail, nullptr);
    EXPECT_EQ(loadedRail->GetBodyType(), Rigidbody2D::kStatic);
    UnloadScene({&slider.GetGameObject(), &loadedRail->GetGameObject()});
}

// A car: a 2 x 0.5 chassis with two wheel joints, each connected to a wheel of radius 0.4 below
// one end, over a long static floor; the motors turn at -360 degrees per second.
TEST_F(Physics2DJointRoadTest, ABuilderWrittenCarOnTwoWheelJointsDrivesAlongTheFloor)
{
    DataFolderDescription description;
    description.scenes = {"Assets/Car.nimbo"};
    description.rootCount = 4;
    description.rootPositions = {Vector3f(0.0f, 1.2f, 0.0f), Vector3f(-0.8f, 0.6f, 0.0f), Vector3f(0.8f, 0.6f, 0.0f),
                                 Vector3f(0.0f, -0.5f, 0.0f)};
    description.describedComponents = {{3, R"({"class": "BoxCollider2D", "m_Size": [200, 1]})"}};
    for (int i = 0; i < 2; ++i)
    {
        description.describedComponents.push_back({1 + i, R"({"class": "Rigidbody2D"})"});
        description.describedComponents.push_back({1 + i, R"({"class": "CircleCollider2D", "m_Radius": 0.4})"});
    }
    description.describedComponents.push_back({0, R"({"class": "Rigidbody2D"})"});
    description.describedComponents.push_back({0, R"({"class": "BoxCollider2D", "m_Size": [2, 0.5]})"});
    // Each wheel joint holds the wheel under its end of the chassis ("Root 1" and "Root 2").
    for (int i = 0; i < 2; ++i)
        description.describedComponents.push_back(
            {0, Format(R"({"class": "WheelJoint2D", "m_Anchor": [%s, -0.6], "m_ConnectedRigidBody": "Root %d",
                          "m_UseMotor": true, "m_Motor": {"m_MotorSpeed": -360, "m_MaximumMotorForce": 50}})",
                       i == 0 ? "-0.8" : "0.8", 1 + i)});
    ASSERT_NO_FATAL_FAILURE(LoadFirstScene(description));

    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<WheelJoint2D>(), found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(GetPhysics2DWorld()->GetJointCount(), 2);
    GameObject& car = static_cast<WheelJoint2D*>(found[0])->GetGameObject();
    for (Object* object : found)
    {
        const WheelJoint2D& wheel = *static_cast<WheelJoint2D*>(object);
        EXPECT_TRUE(wheel.GetUseMotor());
        EXPECT_EQ(wheel.GetSuspension().m_Angle, 90.0f);
        const b2WheelJoint* joint = static_cast<const b2WheelJoint*>(wheel.GetEngineJoint());
        ASSERT_NE(joint, nullptr);
        EXPECT_NEAR(joint->GetLocalAxisA().y, 1.0f, 1e-6f);
        EXPECT_FLOAT_EQ(joint->GetMotorSpeed(), -360.0f * 0.017453292f);
        EXPECT_FLOAT_EQ(joint->GetSpringFrequencyHz(), 2.0f);
    }
    Transform& chassis = *static_cast<Transform*>(car.FindTransform());

    ASSERT_NO_FATAL_FAILURE(ResetTime());
    RunFrames(100);
    // Two seconds on: the wheels turn at the motors' speed and the car has driven to the right,
    // level, on its suspension above the floor.
    for (Object* object : found)
        EXPECT_NEAR(static_cast<WheelJoint2D*>(object)->GetJointSpeed(), -360.0f, 5.0f);
    EXPECT_GT(chassis.GetPosition().x, 2.0f);
    EXPECT_GT(chassis.GetPosition().y, 0.6f);
    EXPECT_LT(chassis.GetPosition().y, 1.3f);
    EXPECT_NEAR(ZAngle(chassis), 0.0f, 0.1f);
    dynamic_array<Object*> boxes(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<BoxCollider2D>(), boxes);
    GameObject* floor = nullptr;
    for (Object* box : boxes)
        if (&static_cast<BoxCollider2D*>(box)->GetGameObject() != &car)
            floor = &static_cast<BoxCollider2D*>(box)->GetGameObject();
    ASSERT_NE(floor, nullptr);
    // The builder's wheels are gone; the loaded ones are the joints' connected bodies.
    UnloadScene({&car, &static_cast<WheelJoint2D*>(found[0])->GetConnectedRigidbody()->GetGameObject(),
                 &static_cast<WheelJoint2D*>(found[1])->GetConnectedRigidbody()->GetGameObject(), floor});
}
} // namespace
