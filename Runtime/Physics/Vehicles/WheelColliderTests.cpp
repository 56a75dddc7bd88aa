// Wheel colliders over the real kit vehicle and the real fixed step: the slot limit and the reuse
// of released slots, the vehicle following its first and last wheel, the steer and sub-step
// rules, the scale, the sprung masses, and a car on a floor that rests, rolls, reports its
// contacts and pose, and brakes.
#include "Runtime/Physics/Vehicles/WheelCollider.h"

#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
class WheelColliderTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        ASSERT_EQ(GetVehicleRegistry().GetVehicleCount(), 0u);
    }
    void TearDown() override
    {
        PhysicsManagerTest::TearDown();
        EXPECT_EQ(GetVehicleRegistry().GetVehicleCount(), 0u);
    }

    template <typename T>
    static T& Get(GameObject& object)
    {
        return *static_cast<T*>(object.QueryComponentByType(T::s_TypeRecord));
    }
    GameObject& Make(const char* name, const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject& object = MakeObject(name, parent);
        TransformOf(object).SetPosition(position);
        return object;
    }
    // A floor whose top is at y = 0.
    void Floor()
    {
        GameObject& floor = Make("Floor", Vector3f(0.0f, -0.5f, 0.0f));
        AddComponentByName(floor, "BoxCollider", nullptr);
        Get<BoxCollider>(floor).SetSize(Vector3f(200.0f, 1.0f, 200.0f));
    }
    // A box body of the mass (2 x 1 x 4) at the height.
    Rigidbody& Car(float height, float mass = 1000.0f)
    {
        GameObject& car = Make("Car", Vector3f(0.0f, height, 0.0f));
        AddComponentByName(car, "Rigidbody", nullptr);
        AddComponentByName(car, "BoxCollider", nullptr);
        Get<BoxCollider>(car).SetSize(Vector3f(2.0f, 1.0f, 4.0f));
        Rigidbody& body = Get<Rigidbody>(car);
        body.SetMass(mass);
        return body;
    }
    WheelCollider& Wheel(Rigidbody& body, const Vector3f& local)
    {
        Transform& parent = TransformOf(body.GetGameObject());
        GameObject& object = Make("Wheel", parent.TransformPoint(local), &parent);
        AddComponentByName(object, "WheelCollider", nullptr);
        return Get<WheelCollider>(object);
    }
    // Four wheels of radius 0.4 under the corners (front at +z), front left first.
    std::vector<WheelCollider*> FourWheels(Rigidbody& body)
    {
        std::vector<WheelCollider*> wheels;
        for (const Vector3f corner : {Vector3f(-0.9f, -0.5f, 1.5f), Vector3f(0.9f, -0.5f, 1.5f), Vector3f(-0.9f, -0.5f, -1.5f),
                                      Vector3f(0.9f, -0.5f, -1.5f)})
        {
            WheelCollider& wheel = Wheel(body, corner);
            wheel.SetRadius(0.4f);
            wheels.push_back(&wheel);
        }
        return wheels;
    }
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            manager->FixedUpdate();
    }
    static float Height(Rigidbody& body) { return body.GetPosition().y; }
};

TEST_F(WheelColliderTest, TwentyWheelsFitOnABodyAndAReleasedSlotIsTakenByTheNextWheel)
{
    Rigidbody& body = Car(5.0f);
    std::vector<WheelCollider*> wheels;
    for (int i = 0; i < 20; ++i)
        wheels.push_back(&Wheel(body, Vector3f(0.1f * static_cast<float>(i), -0.5f, 0.0f)));
    ASSERT_NE(body.GetVehicle(), nullptr);
    EXPECT_EQ(body.GetVehicle()->getNbWheels(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(wheels[static_cast<size_t>(i)]->GetWheelSlot(), i);
    EXPECT_EQ(GetVehicleRegistry().GetVehicleCount(), 1u);

    LogCapture capture;
    WheelCollider& extra = Wheel(body, Vector3f(0.0f, -0.5f, 1.0f));
    // Adding a component awakes it on attaching and again after its reset: each attempt logs.
    const size_t refusals = capture.CountContaining("Could not create wheel collider.  Maximum number of wheels per actor is 20.");
    EXPECT_GE(refusals, 1u);
    EXPECT_EQ(extra.GetWheelSlot(), -1);
    EXPECT_FALSE(extra.HasWheelSlot());
    EXPECT_EQ(extra.GetAttachedRigidbody(), &body);
    // With a body but no slot the pose is the wheel's centre in the world.
    Vector3f position(9.0f, 9.0f, 9.0f);
    Quaternionf rotation;
    extra.GetWorldPose(position, rotation);
    EXPECT_NEAR(position.z, 1.0f, 1e-4f);
    EXPECT_NEAR(position.y, 4.5f, 1e-4f);

    wheels[7]->SetEnabled(false);
    EXPECT_EQ(wheels[7]->GetWheelSlot(), -1);
    EXPECT_TRUE(body.GetVehicle()->mWheelsSimData.getIsWheelDisabled(7));
    EXPECT_EQ(body.GetVehicle()->mWheelsDynData.getUserData(7), nullptr);
    extra.SetEnabled(false);
    extra.SetEnabled(true);
    EXPECT_EQ(extra.GetWheelSlot(), 7);
    EXPECT_FALSE(body.GetVehicle()->mWheelsSimData.getIsWheelDisabled(7));
    EXPECT_EQ(body.GetVehicle()->getNbWheels(), 20u);
    EXPECT_EQ(capture.CountContaining("Maximum number of wheels"), refusals);
}

TEST_F(WheelColliderTest, TheVehicleLivesFromTheFirstWheelToTheLastAndAWheelWithoutABodyWarns)
{
    Rigidbody& body = Car(5.0f);
    WheelCollider& wheel = Wheel(body, Vector3f(0.0f, -0.5f, 0.0f));
    ASSERT_NE(body.GetVehicle(), nullptr);
    EXPECT_EQ(GetVehicleRegistry().GetVehicleCount(), 1u);
    EXPECT_EQ(body.GetVehicleIndex(), 0);

    wheel.SetEnabled(false);
    EXPECT_EQ(body.GetVehicle(), nullptr);
    EXPECT_EQ(body.GetVehicleIndex(), -1);
    EXPECT_EQ(GetVehicleRegistry().GetVehicleCount(), 0u);
    EXPECT_EQ(wheel.GetAttachedRigidbody(), nullptr);

    wheel.SetEnabled(true);
    ASSERT_NE(body.GetVehicle(), nullptr);
    EXPECT_EQ(body.GetVehicle()->getNbWheels(), 1u);
    EXPECT_EQ(GetVehicleRegistry().GetVehicleCount(), 1u);
    EXPECT_EQ(wheel.GetWheelSlot(), 0);
    // Deactivating the wheel's game object releases it the same way; activating brings it back.
    wheel.GetGameObject().SetActive(false);
    EXPECT_EQ(body.GetVehicle(), nullptr);
    wheel.GetGameObject().SetActive(true);
    ASSERT_NE(body.GetVehicle(), nullptr);
    EXPECT_EQ(wheel.GetWheelSlot(), 0);

    // A second body's vehicle, then the first body loses its wheel: the registry keeps the other
    // vehicle, now at index 0.
    Rigidbody& other = Car(10.0f);
    Wheel(other, Vector3f(0.0f, -0.5f, 0.0f));
    EXPECT_EQ(other.GetVehicleIndex(), 1);
    wheel.SetEnabled(false);
    EXPECT_EQ(other.GetVehicleIndex(), 0);
    EXPECT_EQ(GetVehicleRegistry().GetVehicleCount(), 1u);

    LogCapture capture;
    GameObject& loose = Make("Loose", Vector3f(0.0f, 1.0f, 0.0f));
    AddComponentByName(loose, "WheelCollider", nullptr);
    EXPECT_GE(capture.CountContaining("WheelCollider requires an attached Rigidbody to function."), 1u);
    EXPECT_EQ(capture.Count(), capture.CountContaining("WheelCollider requires an attached Rigidbody to function."));
    WheelCollider& lone = Get<WheelCollider>(loose);
    EXPECT_FALSE(lone.HasWheelSlot());
    // Without a slot the setters store and the queries answer nothing.
    lone.SetMotorTorque(100.0f);
    lone.SetRadius(2.0f);
    EXPECT_EQ(lone.GetMotorTorque(), 0.0f);
    EXPECT_EQ(lone.GetRadius(), 2.0f);
    EXPECT_FALSE(lone.IsGrounded());
    WheelGroundHit hit;
    EXPECT_FALSE(lone.GetGroundHit(hit));
}

TEST_F(WheelColliderTest, AWheelFollowsItsLayerItsParentAndItsBodysDestruction)
{
    Rigidbody& first = Car(5.0f);
    Rigidbody& second = Car(10.0f);
    WheelCollider& wheel = Wheel(first, Vector3f(0.0f, -0.5f, 0.0f));
    Wheel(second, Vector3f(0.0f, -0.5f, 0.0f));
    // The ray's word 0 is the layer, word 1 the wheel, word 2 the vehicle id above the low bits.
    wheel.GetGameObject().SetLayer(5);
    PxFilterData filter = first.GetVehicle()->mWheelsSimData.getSceneQueryFilterData(0);
    EXPECT_EQ(filter.word0, 5u);
    EXPECT_EQ(filter.word1, static_cast<PxU32>(wheel.GetInstanceID()));
    EXPECT_EQ(filter.word2 >> 16, static_cast<PxU32>(first.GetVehicleIndex() + 1));

    // Moved under the other body, the wheel leaves the first vehicle and joins the second.
    TransformOf(wheel.GetGameObject()).SetParent(&TransformOf(second.GetGameObject()), Transform::kWorldPositionStays);
    manager->FixedUpdate();
    EXPECT_EQ(first.GetVehicle(), nullptr);
    ASSERT_NE(second.GetVehicle(), nullptr);
    EXPECT_EQ(second.GetVehicle()->getNbWheels(), 2u);
    EXPECT_EQ(wheel.GetAttachedRigidbody(), &second);
    EXPECT_EQ(GetVehicleRegistry().GetVehicleCount(), 1u);

    // The body goes: its wheels lose their slots and the vehicle leaves the registry.
    DestroyObjectChecked(&second, true);
    EXPECT_EQ(wheel.GetAttachedRigidbody(), nullptr);
    EXPECT_FALSE(wheel.HasWheelSlot());
    EXPECT_EQ(GetVehicleRegistry().GetVehicleCount(), 0u);
    wheel.SetMotorTorque(10.0f);
    EXPECT_EQ(wheel.GetMotorTorque(), 0.0f);
}

TEST_F(WheelColliderTest, SteerAnglesAndSubStepsFollowTheirRules)
{
    Rigidbody& body = Car(5.0f);
    WheelCollider& wheel = Wheel(body, Vector3f(0.0f, -0.5f, 0.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float set, read;
    };
    for (const Case c : {Case{30.0f, 30.0f}, Case{400.0f, 360.0f}, Case{-720.0f, -360.0f}, Case{nan, 0.0f},
                         Case{0.000001f, 0.0f}, Case{std::numeric_limits<float>::infinity(), 0.0f}})
    {
        wheel.SetSteerAngle(c.set);
        EXPECT_NEAR(wheel.GetSteerAngle(), c.read, 1e-3f) << c.set;
    }
    // Script torques that are not finite are refused.
    wheel.SetMotorTorque(50.0f);
    wheel.SetMotorTorque(nan);
    EXPECT_EQ(wheel.GetMotorTorque(), 50.0f);

    const PxVehicleWheelsSimData& sim = body.GetVehicle()->mWheelsSimData;
    EXPECT_EQ(sim.getSubStepThresholdSpeed(), 5.0f);
    EXPECT_EQ(sim.getLowForwardSpeedSubStepCount(), 5u);
    EXPECT_EQ(sim.getHighForwardSpeedSubStepCount(), 1u);
    wheel.ConfigureVehicleSubsteps(10.0f, 8, 3);
    EXPECT_EQ(body.GetVehicle()->mWheelsSimData.getSubStepThresholdSpeed(), 10.0f);
    {
        LogCapture capture;
        wheel.ConfigureVehicleSubsteps(10.0f, 0, 3);
        wheel.ConfigureVehicleSubsteps(nan, 2, 3);
        EXPECT_EQ(capture.CountContaining("Invalid configuration of vehicle substeps."), 2u);
    }
    EXPECT_EQ(body.GetVehicle()->mWheelsSimData.getLowForwardSpeedSubStepCount(), 8u);
    EXPECT_EQ(body.GetVehicle()->mWheelsSimData.getHighForwardSpeedSubStepCount(), 3u);
    // Another wheel makes a new vehicle set to 5, 5, 1.
    Wheel(body, Vector3f(1.0f, -0.5f, 0.0f));
    const PxVehicleWheelsSimData& grown = body.GetVehicle()->mWheelsSimData;
    EXPECT_EQ(grown.getNbWheels(), 2u);
    EXPECT_EQ(grown.getSubStepThresholdSpeed(), 5.0f);
    EXPECT_EQ(grown.getLowForwardSpeedSubStepCount(), 5u);
    EXPECT_EQ(grown.getHighForwardSpeedSubStepCount(), 1u);
}

TEST_F(WheelColliderTest, TheScaleReachesTheKitWhileTheStoredFieldsStay)
{
    Rigidbody& body = Car(5.0f);
    WheelCollider& wheel = Wheel(body, Vector3f(0.0f, -0.5f, 0.0f));
    const PxVehicleWheelsSimData& sim = body.GetVehicle()->mWheelsSimData;
    EXPECT_FLOAT_EQ(sim.getWheelData(0).mRadius, 0.5f);
    EXPECT_FLOAT_EQ(sim.getSuspensionData(0).mMaxCompression + sim.getSuspensionData(0).mMaxDroop, 0.3f);
    TransformOf(wheel.GetGameObject()).SetLocalScale(Vector3f(1.0f, 2.0f, 1.0f));
    EXPECT_FLOAT_EQ(sim.getWheelData(0).mRadius, 1.0f);
    EXPECT_FLOAT_EQ(sim.getWheelData(0).mMOI, 0.5f * 20.0f * 1.0f);
    EXPECT_FLOAT_EQ(sim.getSuspensionData(0).mMaxCompression, 0.3f);
    EXPECT_FLOAT_EQ(sim.getSuspensionData(0).mMaxDroop, 0.3f);
    EXPECT_EQ(wheel.GetRadius(), 0.5f);
    EXPECT_EQ(wheel.GetSuspensionDistance(), 0.3f);
}

TEST_F(WheelColliderTest, SprungMassesShareTheBodyAndFollowItsCentreOfMass)
{
    Rigidbody& body = Car(5.0f);
    std::vector<WheelCollider*> wheels = FourWheels(body);
    for (WheelCollider* wheel : wheels)
        EXPECT_NEAR(wheel->GetSprungMass(), 250.0f, 1.0f);
    body.SetCenterOfMass(Vector3f(0.0f, 0.0f, 0.75f));
    EXPECT_GT(wheels[0]->GetSprungMass(), 300.0f);
    EXPECT_GT(wheels[1]->GetSprungMass(), 300.0f);
    EXPECT_LT(wheels[2]->GetSprungMass(), 200.0f);
    EXPECT_NEAR(wheels[0]->GetSprungMass() + wheels[1]->GetSprungMass() + wheels[2]->GetSprungMass() +
                    wheels[3]->GetSprungMass(),
                1000.0f, 1.0f);
    // The mass follows the body's.
    body.SetMass(2000.0f);
    EXPECT_NEAR(wheels[2]->GetSprungMass() + wheels[3]->GetSprungMass(), 2.0f * 2.0f * 125.0f, 1000.0f);
    float total = 0.0f;
    for (WheelCollider* wheel : wheels)
        total += wheel->GetSprungMass();
    EXPECT_NEAR(total, 2000.0f, 2.0f);
}

TEST_F(WheelColliderTest, ACarRestsOnItsWheelsRollsUnderTorqueAndStopsWhenBraked)
{
    Floor();
    Rigidbody& body = Car(1.3f);
    std::vector<WheelCollider*> wheels = FourWheels(body);
    WheelGroundHit untouched;
    untouched.force = -7.0f;
    EXPECT_FALSE(wheels[0]->GetGroundHit(untouched));
    EXPECT_EQ(untouched.force, -7.0f);

    Step(100);
    for (WheelCollider* wheel : wheels)
    {
        EXPECT_TRUE(wheel->IsGrounded());
        WheelGroundHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_NEAR(hit.point.y, 0.0f, 0.02f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
        EXPECT_NEAR(hit.force, 250.0f * 9.81f, 250.0f);
        EXPECT_NE(hit.collider, nullptr);
        EXPECT_EQ(hit.collider->GetGameObject().GetName(), std::string("Floor"));
        // The wheel stands on the floor: its centre one radius up.
        Vector3f position;
        Quaternionf rotation;
        wheel->GetWorldPose(position, rotation);
        EXPECT_NEAR(position.y, 0.4f, 0.03f);
    }
    // At rest on the suspension's rest point: half the travel (0.15) below full compression, the
    // wheels' centres one radius up and the body half its height above them.
    const float rest = Height(body);
    EXPECT_NEAR(rest, 0.4f + 0.15f + 0.5f, 0.02f);

    const float startZ = body.GetPosition().z;
    wheels[2]->SetMotorTorque(300.0f);
    wheels[3]->SetMotorTorque(300.0f);
    Step(100);
    const float drivenZ = body.GetPosition().z;
    EXPECT_GT(drivenZ, startZ + 0.5f);
    const float speed = body.GetVelocity().z;
    EXPECT_GT(speed, 0.5f);
    // A rolling wheel turns at the speed over its circumference.
    EXPECT_NEAR(wheels[0]->GetRpm(), speed / (2.0f * 3.14159265f * 0.4f) * 60.0f, 0.2f * std::fabs(wheels[0]->GetRpm()) + 1.0f);

    // A steered wheel's pose turns about the body's up axis.
    wheels[0]->SetSteerAngle(30.0f);
    Step(1);
    Vector3f position;
    Quaternionf rotation;
    wheels[0]->GetWorldPose(position, rotation);
    const Vector3f axle = RotateByQuaternion(rotation, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(axle.x, std::cos(30.0f * 3.14159265f / 180.0f), 0.05f);
    EXPECT_NEAR(axle.z, -std::sin(30.0f * 3.14159265f / 180.0f), 0.05f);
    wheels[0]->SetSteerAngle(0.0f);

    for (WheelCollider* wheel : wheels)
    {
        wheel->SetMotorTorque(0.0f);
        wheel->SetBrakeTorque(3000.0f);
    }
    Step(100);
    EXPECT_NEAR(body.GetVelocity().z, 0.0f, 0.05f);
    const float stoppedZ = body.GetPosition().z;
    Step(25);
    EXPECT_NEAR(body.GetPosition().z, stoppedZ, 0.02f);
}

TEST_F(WheelColliderTest, StoredValuesThatAreNotFiniteReachTheKitAtTheirFloors)
{
    Rigidbody& body = Car(5.0f);
    WheelCollider& wheel = Wheel(body, Vector3f(0.0f, -0.5f, 0.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Stored
    {
        float length, mass, damping, spring;
    };
    for (const Stored s : {Stored{nan, nan, nan, nan}, Stored{-1.0f, -3.0f, -4.0f, inf}, Stored{inf, 0.0f, 0.0f, -inf}})
    {
        // As a loaded file stores them, past the setters, then awoken.
        wheel.SetStoredValuesForTests(s.length, s.length, s.length, s.mass, s.damping, s.spring);
        wheel.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(wheel.HasWheelSlot());
        const PxVehicleWheelsSimData& sim = body.GetVehicle()->mWheelsSimData;
        const PxVehicleWheelData& data = sim.getWheelData(0);
        const PxVehicleSuspensionData& suspension = sim.getSuspensionData(0);
        for (const float value : {data.mRadius, data.mMass, data.mMOI, data.mDampingRate, suspension.mMaxCompression,
                                  suspension.mMaxDroop, suspension.mSpringStrength, suspension.mSprungMass})
            EXPECT_TRUE(std::isfinite(value)) << s.length;
        EXPECT_GE(data.mRadius, 0.00001f);
        EXPECT_GE(data.mMass, 0.00001f);
        EXPECT_GE(data.mDampingRate, 0.001f);
        const PxVec3 centre = sim.getWheelCentreOffset(0);
        EXPECT_TRUE(std::isfinite(centre.x + centre.y + centre.z));
    }
    // The body still steps to finite places.
    wheel.SetMotorTorque(100.0f);
    Step(5);
    EXPECT_TRUE(std::isfinite(Height(body)));
}
} // namespace
