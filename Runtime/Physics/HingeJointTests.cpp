// The hinge over the real kit and the manager's fixed step: limits reach the kit negated,
// ordered and clamped with their contact distance; the spring and motor choose and rebuild the
// kit joint in place; the motor turns the body at its speed, the spring holds its target; the
// angle counts from creation; clamps and the older limits record hold on load; the stored layout
// reads back through every transfer.
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PhysicsStoredFormsTestSupport.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Turns degrees into radians for the expected values. Joint::DegreesToRadians multiplies in
// another order, so the last bits may differ; results are therefore compared with EXPECT_FLOAT_EQ
// or EXPECT_NEAR.
constexpr float kRad = 3.1415927f / 180.0f;

// The hinge's records as a file may hold them.
struct OutOfRangeHingeLayout
{
    // The load check turns the stiffness -1 into 0, keeps the damper 3 and brings the target 500
    // down to 180.
    JointSpring spring{-1.0f, 3.0f, 500.0f};
    JointMotor motor{-std::numeric_limits<float>::infinity(), -5.0f, 0};
    // The minimum lies above the maximum, so the check exchanges them to -10 and 30; the three
    // negative values after them become 0.
    JointLimits limits{30.0f, -10.0f, -2.0f, -1.0f, -3.0f};
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // These names must match the ones HingeJoint stores, because the tolerant reader finds a
        // field by its name.
        transfer.Transfer(spring, "m_Spring");
        transfer.Transfer(motor, "m_Motor");
        transfer.Transfer(limits, "m_Limits");
    }
};

class HingeJointTest : public PhysicsManagerTest
{
protected:
    GameObject& MakeHingeBody(const char* name, const Vector3f& position)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", "Rigidbody", nullptr);
        objects.push_back(object);
        TransformOf(*object).SetPosition(position);
        return *object;
    }
    HingeJoint& AddHinge(GameObject& object)
    {
        return *static_cast<HingeJoint*>(AddComponentByName(object, "HingeJoint", nullptr));
    }
    static Rigidbody& BodyOf(GameObject& object)
    {
        return *static_cast<Rigidbody*>(object.QueryComponentByType(Rigidbody::s_TypeRecord));
    }
    // Checks the concrete type before the downcast, since a PxJoint pointer alone does not tell
    // the kind. Call it again after a step that may rebuild the kit joint: the rebuild releases
    // the old one, and a reference kept from before would dangle.
    static PxRevoluteJoint& Revolute(HingeJoint& joint)
    {
        EXPECT_EQ(joint.GetKitJoint()->getConcreteType(), PxJointConcreteType::eREVOLUTE);
        return *static_cast<PxRevoluteJoint*>(joint.GetKitJoint());
    }
    static PxD6Joint& D6(HingeJoint& joint)
    {
        EXPECT_EQ(joint.GetKitJoint()->getConcreteType(), PxJointConcreteType::eD6);
        return *static_cast<PxD6Joint*>(joint.GetKitJoint());
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            manager->FixedUpdate();
    }
};

TEST_F(HingeJointTest, LimitsReachTheKitNegatedOrderedAndClampedWithTheirContactDistance)
{
    HingeJoint& joint = AddHinge(MakeHingeBody("Door", Vector3f(0, 1, 0)));
    EXPECT_EQ(joint.GetLimits().bounceMinVelocity, 0.2f);
    // A fresh hinge has limits, motor and spring off, so a revolute joint without any flag is
    // expected.
    EXPECT_EQ(Revolute(joint).getRevoluteJointFlags(), 0);
    joint.SetUseLimits(true);
    EXPECT_EQ(Revolute(joint).getRevoluteJointFlags(), PxRevoluteJointFlag::eLIMIT_ENABLED);
    struct Case
    {
        JointLimits given;
        float storedMin, storedMax;
        float lowerDegrees, upperDegrees, contactDistance;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The kit range is the stored one negated, which also swaps its ends: -30 to 60 becomes -60 to
    // 30. In the sixth row the contact distance of 30 degrees (0.524 rad) is first cut to the
    // range of 10 degrees (0.175 rad) and then raised to the floor of 0.2, so the floor wins over
    // the range.
    const Case cases[] = {
        {{-30, 60, 0, 0.2f, 0}, -30, 60, -60, 30, 0.2f},
        {{10, -20, 0, 0.2f, 0}, -20, 10, -10, 20, 0.2f},         // exchanged when stored
        {{-500, 400, 0, 0.2f, 0}, -500, 400, -177, 177, 0.2f},   // clamped when applied
        {{-30, 60, 0.5f, 0.2f, 0}, -30, 60, -60, 30, 1e-5f},     // a bouncing limit
        {{-30, 60, 0, 0.2f, 30}, -30, 60, -60, 30, 30 * kRad},   // its own distance, above 0.2
        {{-5, 5, 0, 0.2f, 30}, -5, 5, -5, 5, 0.2f},              // at most the range, at least 0.2
        {{nan, 20, -1, -1, -1}, 0, 20, -20, 0, 0.2f},            // NaN and negatives clamp
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.storedMin);
        joint.SetLimits(c.given);
        // Exact comparison works here because storing either keeps the given number, moves it to
        // the other end or replaces it by a bound.
        EXPECT_EQ(joint.GetLimits().min, c.storedMin);
        EXPECT_EQ(joint.GetLimits().max, c.storedMax);
        EXPECT_GE(joint.GetLimits().bounciness, 0.0f);
        // The limit is read from the kit joint after SetLimits, which shows that the setter passes
        // the value on at once and needs no rebuild.
        const PxJointAngularLimitPair kit = Revolute(joint).getLimit();
        EXPECT_FLOAT_EQ(kit.lower, Joint::DegreesToRadians(c.lowerDegrees));
        EXPECT_FLOAT_EQ(kit.upper, Joint::DegreesToRadians(c.upperDegrees));
        EXPECT_FLOAT_EQ(kit.contactDistance, c.contactDistance);
        EXPECT_EQ(kit.restitution, joint.GetLimits().bounciness);
        EXPECT_EQ(kit.bounceThreshold, joint.GetLimits().bounceMinVelocity);
    }
    joint.SetUseLimits(false);
    // Masks the one bit, so this holds whatever other flags the joint carries.
    EXPECT_EQ(Revolute(joint).getRevoluteJointFlags() & PxRevoluteJointFlag::eLIMIT_ENABLED, 0);
}

TEST_F(HingeJointTest, TheSpringAndMotorChooseTheKitJointAndRebuildItInPlace)
{
    GameObject& frame = MakeHingeBody("Frame", Vector3f(0, 2, 0));
    // The kinematic frame is the fixed side of the hinge. No step runs in this test, so the poses
    // the frames are built from stay as placed.
    BodyOf(frame).SetIsKinematic(true);
    GameObject& door = MakeHingeBody("Door", Vector3f(1, 2, 0));
    HingeJoint& joint = AddHinge(door);
    joint.SetAxis(Vector3f(0, 1, 0));
    // The door stands at x = 1, so its anchor lies at the world point (0.5, 2, 0), halfway to the
    // frame. An anchor off the centre gives the later comparison of the frames positions other
    // than zero.
    joint.SetAnchor(Vector3f(-0.5f, 0, 0));
    joint.SetConnectedBody(BodyOf(frame).GetInstanceID());
    joint.SetBreakForce(50.0f);
    // Motor and spring values are set while their flags are off; they are stored and take effect
    // when a flag turns on below.
    joint.SetMotor({90, 100, 0});
    joint.SetSpring({100, 10, 45});
    joint.SetUseSpring(true);
    EXPECT_EQ(joint.GetKitJoint()->getConcreteType(), PxJointConcreteType::eD6);
    joint.SetUseMotor(true);
    // Both on: revolute, driven by the motor.
    EXPECT_EQ(Revolute(joint).getRevoluteJointFlags() & PxRevoluteJointFlag::eDRIVE_ENABLED,
              PxRevoluteJointFlag::eDRIVE_ENABLED);
    // 90 degrees per second is 1.5707964 radians, and the sign is reversed for the kit just as
    // with the limits.
    EXPECT_FLOAT_EQ(Revolute(joint).getDriveVelocity(), -1.5707964f);
    EXPECT_EQ(Revolute(joint).getDriveForceLimit(), 100.0f);
    // Both frames are copied by value now, because the next call releases this kit joint and
    // builds another.
    const PxTransform pose0 = joint.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR0);
    const PxTransform pose1 = joint.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR1);

    // Motor off with the spring on: a D6 joint with the same frames, actors and break force.
    joint.SetUseMotor(false);
    // This reference stays valid down to the check that the joint was not replaced; turning the
    // motor on after that releases the D6 joint.
    PxD6Joint& d6 = D6(joint);
    for (PxJointActorIndex::Enum index : {PxJointActorIndex::eACTOR0, PxJointActorIndex::eACTOR1})
    {
        const PxTransform pose = d6.getLocalPose(index);
        const PxTransform& was = index == PxJointActorIndex::eACTOR0 ? pose0 : pose1;
        EXPECT_EQ(pose.p, was.p);
        EXPECT_FLOAT_EQ(pose.q.x, was.q.x);
        EXPECT_FLOAT_EQ(pose.q.w, was.q.w);
    }
    PxRigidActor* actors[2];
    d6.getActors(actors[0], actors[1]);
    // The own body sits in slot 0 and the connected one in slot 1, the order the frames above were
    // saved in.
    EXPECT_EQ(actors[0], BodyOf(door).GetKitActor());
    EXPECT_EQ(actors[1], BodyOf(frame).GetKitActor());
    float force = 0, torque = 0;
    d6.getBreakForce(force, torque);
    EXPECT_EQ(force, 50.0f);
    // The rebuilt kit joint must point back to its component, as the first one did.
    EXPECT_EQ(d6.userData, &joint);
    EXPECT_EQ(d6.getDrive(PxD6Drive::eTWIST).stiffness, 100.0f);
    // The drive's force limit is the largest float, so the spring is bounded by its stiffness and
    // damping alone.
    EXPECT_EQ(d6.getDrive(PxD6Drive::eTWIST).forceLimit, 3.4028235e38f);
    // The drive target is a rotation about the twist axis x, whose angle is 2 * atan2(x, w). The
    // target 45 reaches the kit as -45 degrees.
    EXPECT_NEAR(2.0f * std::atan2(d6.getDrivePosition().q.x, d6.getDrivePosition().q.w), -45 * kRad, 1e-5f);
    // The limits are still off, so the twist turns freely while the other axes checked here stay
    // locked and hold the door at its anchor.
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eFREE);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eSWING1), PxD6Motion::eLOCKED);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eX), PxD6Motion::eLOCKED);
    // Limits 10/10 in use lock the twist; unequal ones limit it.
    joint.SetLimits({10, 10, 0, 0.2f, 0});
    joint.SetUseLimits(true);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED);
    joint.SetLimits({-10, 10, 0, 0.2f, 0});
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLIMITED);
    // The spring off with the motor off: the D6 joint stays, its drive cleared; the motor on
    // then brings back a revolute joint.
    joint.SetUseSpring(false);
    // The same address proves that no rebuild took place: a change of the spring flag with the
    // motor off clears the drive and leaves the kind alone.
    EXPECT_EQ(joint.GetKitJoint(), &d6);
    EXPECT_EQ(d6.getDrive(PxD6Drive::eTWIST).stiffness, 0.0f);
    joint.SetUseMotor(true);
    // Compares the whole flag set: the limits turned on while the joint was a D6 joint must carry
    // over, and free spin must still be off.
    EXPECT_EQ(Revolute(joint).getRevoluteJointFlags(),
              PxRevoluteJointFlag::eDRIVE_ENABLED | PxRevoluteJointFlag::eLIMIT_ENABLED);
    // The motor's values reach only a revolute joint, and freeSpin sets its flag.
    joint.SetMotor({-45, 5, 1});
    EXPECT_FLOAT_EQ(Revolute(joint).getDriveVelocity(), 45 * kRad);
    EXPECT_NE(Revolute(joint).getRevoluteJointFlags() & PxRevoluteJointFlag::eDRIVE_FREESPIN, 0);
    // With the spring off as well, the joint stays revolute and loses just its drive flag.
    joint.SetUseMotor(false);
    EXPECT_EQ(Revolute(joint).getRevoluteJointFlags() & PxRevoluteJointFlag::eDRIVE_ENABLED, 0);
}

TEST_F(HingeJointTest, AMotorTurnsAnUnconnectedBodyAtItsSpeedAndTheSpringHoldsItsTarget)
{
    GameObject& wheel = MakeHingeBody("Wheel", Vector3f(0, 3, 0));
    HingeJoint& motor = AddHinge(wheel);
    motor.SetMotor({90, 100, 0});
    motor.SetUseMotor(true);
    // No body is connected, so the hinge holds the wheel to the world. The negative kit velocity
    // belongs to a positive turn of the own body, as the next two checks show.
    EXPECT_FLOAT_EQ(Revolute(motor).getDriveVelocity(), -3.1415927f / 2.0f);
    Steps(50);
    EXPECT_NEAR(motor.GetVelocity(), 90.0f, 2.0f);
    // The default axis is x, and a turn about x leaves that axis where it is, so the world x
    // component carries the whole speed.
    EXPECT_NEAR(BodyOf(wheel).GetAngularVelocity().x, 90 * kRad, 0.04f);

    // Spring 100, damper 10 towards 45 on a D6 hinge without gravity.
    manager->SetGravity(Vector3f(0, 0, 0));
    GameObject& flap = MakeHingeBody("Flap", Vector3f(5, 3, 0));
    HingeJoint& spring = AddHinge(flap);
    spring.SetSpring({100, 10, 45});
    spring.SetUseSpring(true);
    EXPECT_EQ(spring.GetKitJoint()->getConcreteType(), PxJointConcreteType::eD6);
    // The spring needs time to swing to its target and settle, hence more steps than for the
    // motor; the check then allows one degree.
    Steps(250);
    EXPECT_NEAR(spring.GetAngle(), 45.0f, 1.0f);
    // The position is checked too, since the D6 joint must hold the flap in place while its drive
    // turns it.
    EXPECT_NEAR(TransformOf(flap).GetPosition().y, 3.0f, 1e-3f);
}

TEST_F(HingeJointTest, TheAngleCountsFromCreationAboutTheWorldAxisAndStaysInItsRange)
{
    GameObject& frame = MakeHingeBody("Frame", Vector3f(0, 2, 0));
    BodyOf(frame).SetIsKinematic(true);
    // A turn of 45 degrees about z (sine of 22.5 degrees is 0.38268343). The frame thus starts out
    // rotated against the door, and the angle has to leave this starting difference out.
    TransformOf(frame).SetRotation(Quaternionf(0, 0, 0.38268343f, 0.9238795f));
    GameObject& door = MakeHingeBody("Door", Vector3f(1, 2, 0));
    // Both bodies are kinematic and no step runs, so SetRotation alone decides the poses and the
    // expected angles follow from them directly.
    BodyOf(door).SetIsKinematic(true);
    HingeJoint& joint = AddHinge(door);
    EXPECT_EQ(joint.GetAngle(), 0.0f);
    joint.SetAxis(Vector3f(0, 1, 0));
    // Connecting a body creates a new kit joint, so the angle starts again at 0 from the present
    // poses.
    joint.SetConnectedBody(BodyOf(frame).GetInstanceID());
    EXPECT_NEAR(joint.GetAngle(), 0.0f, 1e-4f);
    auto aboutY = [](float degrees) {
        // A quaternion holds half the angle: 30 degrees gives the sine and cosine of 15.
        const float h = degrees * kRad / 2.0f;
        return Quaternionf(0, std::sin(h), 0, std::cos(h));
    };
    struct Case
    {
        float ownDegrees, connectedDegrees, expected;
    };
    // Turning the connected body by -30 counts as +30 for the own one. 200 wraps to 200 - 360 =
    // -160, and 180 stays positive, because the range includes its upper end but not -180.
    const Case cases[] = {{30, 0, 30}, {-30, 0, -30}, {0, -30, 30}, {200, 0, -160}, {180, 0, 180}};
    // Taken once before the loop: the cases overwrite the frame's rotation, and each must count
    // from the pose at creation and not from the case before.
    const Quaternionf frameStart = TransformOf(frame).GetRotation();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ownDegrees);
        BodyOf(door).SetRotation(aboutY(c.ownDegrees));
        // With the turn on the left, the frame first takes its starting rotation and then turns
        // about the world's y axis, the axis of the hinge.
        BodyOf(frame).SetRotation(aboutY(c.connectedDegrees) * frameStart);
        const float angle = joint.GetAngle();
        EXPECT_NEAR(angle, c.expected, 0.5f);
        EXPECT_GT(angle, -180.0f);
        EXPECT_LE(angle, 180.0f);
    }
    // Without a kit joint, no angle and no speed.
    joint.ReleaseKitJoint();
    EXPECT_EQ(joint.GetAngle(), 0.0f);
    EXPECT_EQ(joint.GetVelocity(), 0.0f);
}

TEST_F(HingeJointTest, LoadedValuesAreClampedAndTheOlderLimitsTakeTheLargerBounce)
{
    GameObject& body = MakeHingeBody("Body", Vector3f(0, 1, 0));
    HingeJoint& joint = AddHinge(body);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Stored values as a file may hold them, then the load check.
    HingeJoint& loaded = *static_cast<HingeJoint*>(
        Object::Produce(TypeOf<HingeJoint>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Reset gives the object its defaults first, so that fields the stored layout does not name
    // have a value.
    loaded.Reset();
    OutOfRangeHingeLayout stored;
    SafeReadPhysics2DForm(WritePhysics2DLayout(stored, "HingeJoint"), loaded);
    // Reading stores the raw numbers; the clamps come with this call, so the checks below would
    // see the raw values without it.
    loaded.CheckConsistency();
    // Infinity is cut to 3.4028233e38, the float just below the largest one, and keeps its sign.
    EXPECT_EQ(loaded.GetMotor().targetVelocity, -3.4028233e38f);
    EXPECT_EQ(loaded.GetMotor().force, 0.0f);
    EXPECT_EQ(loaded.GetSpring().spring, 0.0f);
    EXPECT_EQ(loaded.GetSpring().damper, 3.0f);
    EXPECT_EQ(loaded.GetSpring().targetPosition, 180.0f);
    EXPECT_EQ(loaded.GetLimits().min, -10.0f);
    EXPECT_EQ(loaded.GetLimits().max, 30.0f);
    EXPECT_EQ(loaded.GetLimits().bounciness, 0.0f);
    EXPECT_EQ(loaded.GetLimits().bounceMinVelocity, 0.0f);
    EXPECT_EQ(loaded.GetLimits().contactDistance, 0.0f);
    // This hinge was produced on its own and belongs to no game object, so the test has to delete
    // it.
    DeleteObjectImmediate(&loaded);

    // A script's values clamp the same way.
    joint.SetMotor({nan, inf, 0});
    // NaN becomes 0, whereas an infinite force becomes the largest value allowed.
    EXPECT_EQ(joint.GetMotor().targetVelocity, 0.0f);
    EXPECT_EQ(joint.GetMotor().force, 3.4028233e38f);
    joint.SetSpring({nan, -inf, -1000});
    EXPECT_EQ(joint.GetSpring().spring, 0.0f);
    EXPECT_EQ(joint.GetSpring().damper, 0.0f);
    EXPECT_EQ(joint.GetSpring().targetPosition, -180.0f);

    FormerHingeJointLayout former;
    const Physics2DStoredForm form = WritePhysics2DLayout(former, "HingeJoint");
    SafeReadPhysics2DForm(form, joint);
    EXPECT_TRUE(joint.GetUseLimits());
    EXPECT_EQ(joint.GetLimits().min, -20.0f);
    EXPECT_EQ(joint.GetLimits().max, 40.0f);
    // The older record has no "bounciness", so the value comes from the larger of its two bounces.
    EXPECT_EQ(joint.GetLimits().bounciness, 0.5f);
    EXPECT_EQ(joint.GetLimits().bounceMinVelocity, 1.0f);
    EXPECT_EQ(joint.GetBreakForce(), 12.0f);
    // Now the smaller field is raised above the other: the result before was 0.5, so the maximum
    // bounce is at most that, and 0.75 must win.
    former.limits.minBounce = 0.75f;
    SafeReadPhysics2DForm(WritePhysics2DLayout(former, "HingeJoint"), joint);
    EXPECT_EQ(joint.GetLimits().bounciness, 0.75f);
}

TEST_F(HingeJointTest, TheStoredLayoutNamesItsFieldsAndRoundTripsThroughEveryTransfer)
{
    GameObject& body = MakeHingeBody("Body", Vector3f(0, 1, 0));
    HingeJoint& joint = AddHinge(body);
    joint.SetAxis(Vector3f(0, 0, 1));
    // Each value set here differs from its default, so a field that a transfer loses shows up in
    // the copy.
    joint.SetLimits({-15, 25, 0.3f, 0.5f, 2});
    joint.SetUseLimits(true);
    joint.SetMotor({30, 7, 1});
    joint.SetSpring({4, 5, -60});
    joint.SetUseSpring(true);
    joint.SetBreakTorque(9.0f);

    const Physics2DStoredForm form = WritePhysics2DObject(joint);
    std::vector<std::string> names;
    // Walks just the direct children of the root; the fields inside the three records are looked
    // up by path further down.
    for (TypeTreeIterator it = form.tree->Root().Children(); it; it = it.Next())
        names.push_back(it.Name());
    const std::vector<std::string> expected = {
        "m_ConnectedBody", "m_Anchor",   "m_Axis",   "m_AutoConfigureConnectedAnchor", "m_ConnectedAnchor",
        "m_UseSpring",     "m_Spring",   "m_UseMotor", "m_Motor", "m_UseLimits", "m_Limits", "m_BreakForce",
        "m_BreakTorque",   "m_EnableCollision", "m_EnablePreprocessing"};
    // The order counts as well as the names: a stream read takes the bytes in sequence, so a moved
    // field would change what older data means.
    EXPECT_EQ(names, expected);
    EXPECT_STREQ(form.tree->Root().Name(), "Base");
    EXPECT_STREQ(form.tree->Root().Type(), "HingeJoint");
    for (const auto& [path, type] : {std::pair<const char*, const char*>{"m_Spring", "JointSpring"},
                                     {"m_Motor", "JointMotor"},
                                     {"m_Limits", "JointLimits"},
                                     {"m_Motor.freeSpin", "int"},
                                     {"m_Limits.contactDistance", "float"},
                                     {"m_UseMotor", "bool"}})
        EXPECT_STREQ(form.tree->Root().FindChildByPath(path).Type(), type) << path;
    // 0x100 is JointMotor::kIntegerAsBool: the field stays an int in the data, and the flag
    // travels in the type tree.
    EXPECT_EQ(form.tree->Root().FindChildByPath("m_Motor.freeSpin").GetNode().m_MetaFlags & 0x100, 0x100u);
    // A bool takes one byte, and the motor record of four-byte values follows it, so the stream is
    // aligned after the flag.
    EXPECT_NE(form.tree->Root().FindChildByPath("m_UseMotor").GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);

    // Shared by both readers, so they must give the same object. Exact comparison is right, as the
    // floats are stored bit for bit.
    auto check = [&](HingeJoint& copy) {
        EXPECT_EQ(copy.GetAxis(), Vector3f(0, 0, 1));
        EXPECT_TRUE(copy.GetUseLimits());
        EXPECT_FALSE(copy.GetUseMotor());
        EXPECT_TRUE(copy.GetUseSpring());
        EXPECT_EQ(copy.GetLimits().max, 25.0f);
        EXPECT_EQ(copy.GetLimits().bounciness, 0.3f);
        EXPECT_EQ(copy.GetLimits().contactDistance, 2.0f);
        EXPECT_EQ(copy.GetMotor().targetVelocity, 30.0f);
        EXPECT_EQ(copy.GetMotor().freeSpin, 1);
        EXPECT_EQ(copy.GetSpring().targetPosition, -60.0f);
        EXPECT_EQ(copy.GetBreakTorque(), 9.0f);
    };
    auto fresh = [] {
        Object* made = Object::Produce(TypeOf<HingeJoint>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
        made->Reset();
        return static_cast<HingeJoint*>(made);
    };
    HingeJoint* streamed = fresh();
    // This path reads the plain bytes in order, while the tolerant one below matches fields
    // through the stored type tree.
    ReadObject<StreamReadTransfer>(WriteObject(joint), *streamed);
    check(*streamed);
    HingeJoint* safe = fresh();
    SafeReadPhysics2DForm(form, *safe);
    check(*safe);
    DeleteObjectImmediate(streamed);
    DeleteObjectImmediate(safe);
}
} // namespace
