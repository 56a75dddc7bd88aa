// The D6 joints over the real kit: a character joint's defaults, clamps and limits reach the kit
// record by record, its projection and version-1 springs; a configurable joint's defaults,
// linear and angular limits, drive modes and targets, projection mode, older records, and the
// swapped bodies that keep each frame on its own body.
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/PhysicsStoredFormsTestSupport.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
// Radians in one degree: the engine's joints store degrees while the kit answers in radians, so 40
// * kDegree is about 0.698.
constexpr float kDegree = 3.1415927f / 180.0f;

// Shared by the tests below: it builds bodies, attaches a joint by its type and reaches the kit's
// joint behind it, so that a test can compare what the engine stored with what the kit received.
class D6JointTest : public PhysicsManagerTest
{
protected:
    // The object is also added to the objects list of the base fixture. The position is set once
    // the Rigidbody is already there.
    GameObject& MakeD6Body(const char* name, const Vector3f& position)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", "Rigidbody", nullptr);
        objects.push_back(object);
        TransformOf(*object).SetPosition(position);
        return *object;
    }
    // The component is created by the class name in T's type record, so the cast to T matches what
    // was made.
    template <typename T>
    T& AddD6(GameObject& object)
    {
        return *static_cast<T*>(AddComponentByName(object, T::s_TypeRecord.className, nullptr));
    }
    static Rigidbody& BodyOf(GameObject& object)
    {
        return *static_cast<Rigidbody*>(object.QueryComponentByType(Rigidbody::s_TypeRecord));
    }
    // An unchecked cast, valid for the two joint types used here because both are built on the
    // kit's D6 joint; the first test confirms this through the concrete type.
    static PxD6Joint& Kit(Joint& joint) { return *static_cast<PxD6Joint*>(joint.GetKitJoint()); }
};

TEST_F(D6JointTest, ACharacterJointsDefaultsReachTheKitAsTwistRangeSwingConeAndContactDistance)
{
    CharacterJoint& joint = AddD6<CharacterJoint>(MakeD6Body("Limb", Vector3f(0, 1, 0)));
    PxD6Joint& kit = Kit(joint);
    EXPECT_EQ(kit.getConcreteType(), PxJointConcreteType::eD6);
    // The limits reach the kit in radians: -20 degrees is -0.349, 70 degrees is 1.222, and the 40
    // degrees of both swings are 0.698.
    EXPECT_FLOAT_EQ(kit.getTwistLimit().lower, -0.34906587f);
    EXPECT_FLOAT_EQ(kit.getTwistLimit().upper, 1.2217305f);
    EXPECT_FLOAT_EQ(kit.getTwistLimit().contactDistance, 0.2f);
    EXPECT_FLOAT_EQ(kit.getSwingLimit().yAngle, 0.69813174f);
    EXPECT_FLOAT_EQ(kit.getSwingLimit().zAngle, 0.69813174f);
    EXPECT_FLOAT_EQ(kit.getSwingLimit().contactDistance, 0.2f);
    // The three linear axes are locked, which holds the anchors together, and the three angular
    // axes move within their limits.
    for (PxD6Axis::Enum axis : {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ})
        EXPECT_EQ(kit.getMotion(axis), PxD6Motion::eLOCKED);
    for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
        EXPECT_EQ(kit.getMotion(axis), PxD6Motion::eLIMITED);
    EXPECT_EQ(kit.getConstraintFlags() & PxConstraintFlag::ePROJECTION, 0);
}

TEST_F(D6JointTest, ACharacterJointsLimitsClampLockAndBounceAsStored)
{
    CharacterJoint& joint = AddD6<CharacterJoint>(MakeD6Body("Limb", Vector3f(0, 1, 0)));
    PxD6Joint& kit = Kit(joint);
    // The braces hold limit, bounciness and contact distance, in that order. A swing limit of 0
    // locks the axis, and the kit's cone gets pi/2 on that side in place of a zero angle.
    joint.SetSwing1Limit({0, 0, 0});
    EXPECT_EQ(kit.getMotion(PxD6Axis::eSWING1), PxD6Motion::eLOCKED);
    EXPECT_FLOAT_EQ(kit.getSwingLimit().yAngle, 1.5707964f);
    // A limit of 1 degree is raised to 3, the smallest swing that is not locked. The contact
    // distance of 0 becomes 0.00001 in the kit, because this limit bounces; a limit without bounce
    // gets 0.2.
    joint.SetSwing2Limit({1, 0.5f, 0});
    EXPECT_EQ(joint.GetSwing2Limit().limit, 3.0f);
    EXPECT_FLOAT_EQ(kit.getSwingLimit().zAngle, 3 * kDegree);
    EXPECT_FLOAT_EQ(kit.getSwingLimit().contactDistance, 1e-5f);
    // Each number is out of range: -8 degrees becomes 3, not 0, so a negative limit does not lock
    // the axis; bounciness 2 becomes 1 and the contact distance -1 becomes 0.
    joint.SetSwing2Limit({-8, 2, -1});
    EXPECT_EQ(joint.GetSwing2Limit().limit, 3.0f);
    EXPECT_EQ(joint.GetSwing2Limit().bounciness, 1.0f);
    EXPECT_EQ(joint.GetSwing2Limit().contactDistance, 0.0f);
    // Twist ends stop at 177 degrees on either side of a full half turn, here -200 to -177.
    joint.SetLowTwistLimit({-200, 0, 0});
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -177.0f);
    EXPECT_FLOAT_EQ(kit.getTwistLimit().lower, -177 * kDegree);
    // A low end past the high one: stored as the high end, and the twist locks.
    joint.SetLowTwistLimit({100, 0, 0});
    EXPECT_EQ(joint.GetLowTwistLimit().limit, 70.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 70.0f);
    EXPECT_EQ(kit.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED);
    // Raising the high end to 90 parts it from the low end of 70, so the twist goes from locked
    // back to limited. This relies on the low end having been stored as 70 just above.
    joint.SetHighTwistLimit({90, 0.5f, 0});
    EXPECT_EQ(kit.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLIMITED);
    EXPECT_FLOAT_EQ(kit.getTwistLimit().contactDistance, 1e-5f);
    // A negative spring and a NaN damper are both stored as 0.
    joint.SetTwistLimitSpring({-1, std::numeric_limits<float>::quiet_NaN()});
    EXPECT_EQ(joint.GetTwistLimitSpring().spring, 0.0f);
    EXPECT_EQ(joint.GetTwistLimitSpring().damper, 0.0f);

    // Projection on with the defaults' tolerances.
    joint.SetEnableProjection(true);
    EXPECT_EQ(kit.getConstraintFlags() & PxConstraintFlag::ePROJECTION, PxConstraintFlag::ePROJECTION);
    EXPECT_FLOAT_EQ(kit.getProjectionLinearTolerance(), 0.1f);
    // The default angular tolerance is pi, that is 180 degrees.
    EXPECT_FLOAT_EQ(kit.getProjectionAngularTolerance(), 3.1415927f);
    // An infinite distance is stored as the largest finite float, and an angle of 500 degrees
    // below it as 180.
    joint.SetProjectionDistance(std::numeric_limits<float>::infinity());
    EXPECT_EQ(joint.GetProjectionDistance(), 3.4028235e38f);
    joint.SetProjectionAngle(500);
    EXPECT_EQ(joint.GetProjectionAngle(), 180.0f);

    // Version-1 data: the larger spring and damper of each pair, contact distance 0.
    FormerCharacterJointLayout older;
    // The older layout is read over the joint changed above, so each value checked below has to
    // come from that data and not from a fresh joint's defaults.
    SafeReadPhysics2DForm(WritePhysics2DLayout(older, "CharacterJoint"), joint);
    EXPECT_EQ(joint.GetTwistLimitSpring().spring, 8.0f);
    EXPECT_EQ(joint.GetTwistLimitSpring().damper, 1.0f);
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -30.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().bounciness, 0.2f);
    EXPECT_EQ(joint.GetSwingLimitSpring().spring, 2.0f);
    EXPECT_EQ(joint.GetSwingLimitSpring().damper, 3.0f);
    EXPECT_EQ(joint.GetSwing2Limit().limit, 25.0f);
    EXPECT_EQ(joint.GetSwing2Limit().contactDistance, 0.0f);
}

// A limb swung hard stays inside its 40-degree cone.
TEST_F(D6JointTest, ACharacterJointHoldsASwungLimbInsideItsCone)
{
    // Without gravity only the spin given below moves the limb, so the angle reached does not
    // depend on its weight.
    manager->SetGravity(Vector3f(0, 0, 0));
    GameObject& limb = MakeD6Body("Limb", Vector3f(0, 1, 0));
    CharacterJoint& joint = AddD6<CharacterJoint>(limb);
    BodyOf(limb).SetAngularVelocity(Vector3f(0, 2, 3));
    float largest = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        manager->FixedUpdate();
        // The largest angle over all steps is kept, since the limb may bounce back and end well
        // inside the cone.
        largest = std::max(largest, Kit(joint).getSwingAngle());
    }
    // The lower bound shows that the limb really came near its limit; a limb that hardly moved
    // would otherwise pass. The upper bound grants the solver one degree beyond the 40.
    EXPECT_GT(largest, 35 * kDegree);
    EXPECT_LT(largest, 41 * kDegree);
}

TEST_F(D6JointTest, AConfigurableJointsDefaultsAreFreeWithoutDrivesOrProjection)
{
    ConfigurableJoint& joint = AddD6<ConfigurableJoint>(MakeD6Body("Body", Vector3f(0, 1, 0)));
    PxD6Joint& kit = Kit(joint);
    // Goes over all six axes, linear and angular. The axis number is printed on failure, because
    // the message would not tell which pass of the loop it was.
    for (int axis = 0; axis < static_cast<int>(PxD6Axis::eCOUNT); ++axis)
        EXPECT_EQ(kit.getMotion(static_cast<PxD6Axis::Enum>(axis)), PxD6Motion::eFREE) << axis;
    for (PxD6Drive::Enum drive : {PxD6Drive::eX, PxD6Drive::eY, PxD6Drive::eZ, PxD6Drive::eTWIST, PxD6Drive::eSWING})
    {
        EXPECT_EQ(kit.getDrive(drive).stiffness, 0.0f);
        // No stiffness but the largest finite float as force limit: a drive does nothing until it
        // gets a spring or damper, and is then not held back by its limit.
        EXPECT_EQ(kit.getDrive(drive).forceLimit, 3.4028235e38f);
    }
    const PxTransform target = kit.getDrivePosition();
    // A w of 1 in a unit quaternion means no rotation, so the drive target starts at the joint
    // frame itself.
    EXPECT_EQ(target.q.w, 1.0f);
    EXPECT_EQ(target.p, PxVec3(0, 0, 0));
    EXPECT_EQ(kit.getConstraintFlags() & PxConstraintFlag::ePROJECTION, 0);
    // The tolerances are passed on even while projection is off.
    EXPECT_FLOAT_EQ(kit.getProjectionLinearTolerance(), 0.1f);
    EXPECT_FLOAT_EQ(kit.getProjectionAngularTolerance(), 3.1415927f);
    EXPECT_FALSE(joint.GetSwapBodies());
}

TEST_F(D6JointTest, AConfigurableJointsLimitsDrivesAndModesReachTheKitAsTheRulesSay)
{
    ConfigurableJoint& joint = AddD6<ConfigurableJoint>(MakeD6Body("Body", Vector3f(0, 1, 0)));
    PxD6Joint& kit = Kit(joint);
    // Limited linear axes with a limit of 0 are locked; 0.0001 is stored as 0.001.
    joint.SetMotion(ConfigurableJoint::kXMotion, 1);
    joint.SetMotion(ConfigurableJoint::kYMotion, 1);
    EXPECT_EQ(kit.getMotion(PxD6Axis::eX), PxD6Motion::eLOCKED);
    EXPECT_EQ(kit.getMotion(PxD6Axis::eY), PxD6Motion::eLOCKED);
    EXPECT_EQ(kit.getMotion(PxD6Axis::eZ), PxD6Motion::eFREE);
    // One linear limit serves the limited axes together, so this single call turns X from locked
    // to limited. Without bounce, a contact distance of 0 reaches the kit as 0.2.
    joint.SetLinearLimit({0.0001f, 0, 0});
    EXPECT_EQ(joint.GetLinearLimit().limit, 0.001f);
    EXPECT_EQ(kit.getMotion(PxD6Axis::eX), PxD6Motion::eLIMITED);
    EXPECT_FLOAT_EQ(kit.getLinearLimit().value, 0.001f);
    EXPECT_FLOAT_EQ(kit.getLinearLimit().contactDistance, 0.2f);
    // Angular Y limit 0: locked when limited, a free cone side (pi/2) when free.
    joint.SetMotion(ConfigurableJoint::kAngularYMotion, 1);
    EXPECT_EQ(kit.getMotion(PxD6Axis::eSWING1), PxD6Motion::eLOCKED);
    joint.SetMotion(ConfigurableJoint::kAngularYMotion, 2);
    EXPECT_EQ(kit.getMotion(PxD6Axis::eSWING1), PxD6Motion::eFREE);
    EXPECT_FLOAT_EQ(kit.getSwingLimit().yAngle, 1.5707964f);
    // Equal twist ends lock a limited twist (a low end is never stored above the high one).
    joint.SetHighAngularXLimit({20, 0, 0});
    joint.SetLowAngularXLimit({20, 0, 0});
    joint.SetMotion(ConfigurableJoint::kAngularXMotion, 1);
    EXPECT_EQ(kit.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED);
    // Rotation drive mode 1 writes only the slerp drive.
    joint.SetDrive(PxD6Drive::eTWIST, {5, 1, 100});
    EXPECT_EQ(kit.getDrive(PxD6Drive::eTWIST).stiffness, 5.0f);
    joint.SetRotationDriveMode(1);
    joint.SetDrive(PxD6Drive::eSLERP, {9, 1, 100});
    // In mode 1 this write does not get through: the kit's twist drive keeps the 5 from before,
    // while the slerp drive has its 9.
    joint.SetDrive(PxD6Drive::eTWIST, {6, 1, 100});
    EXPECT_EQ(kit.getDrive(PxD6Drive::eSLERP).stiffness, 9.0f);
    EXPECT_EQ(kit.getDrive(PxD6Drive::eTWIST).stiffness, 5.0f);
    // A negative spring is stored as 0. An infinite damper becomes 3.4028233e38, the float just
    // below the largest one, so it is not the same ceiling as that of the maximum force.
    joint.SetDrive(PxD6Drive::eX, {-1, std::numeric_limits<float>::infinity(), -2});
    EXPECT_EQ(joint.GetDrive(PxD6Drive::eX).positionSpring, 0.0f);
    EXPECT_EQ(joint.GetDrive(PxD6Drive::eX).positionDamper, 3.4028233e38f);
    // A NaN target rotation is stored as identity; targets reach the drive pose.
    joint.SetTargetRotation(Quaternionf(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1));
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf(0, 0, 0, 1));
    joint.SetTargetPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(kit.getDrivePosition().p, PxVec3(1, 2, 3));
    // Checks that the angular part arrives with its sign and axis unchanged; the linear part is
    // fetched only because the kit returns both together.
    joint.SetTargetAngularVelocity(Vector3f(0, 4, 0));
    PxVec3 linear, angular;
    kit.getDriveVelocity(linear, angular);
    EXPECT_EQ(angular, PxVec3(0, 4, 0));
    // Projection mode 2 leaves projection off; 1 switches it on.
    joint.SetProjectionMode(2);
    EXPECT_EQ(kit.getConstraintFlags() & PxConstraintFlag::ePROJECTION, 0);
    joint.SetProjectionMode(1);
    EXPECT_EQ(kit.getConstraintFlags() & PxConstraintFlag::ePROJECTION, PxConstraintFlag::ePROJECTION);

    // Version-1 data: the linear limit's spring, no contact distance, a drive without a force limit.
    FormerConfigurableJointLayout older;
    // Read over the joint configured above. The maximum force checked last is the largest finite
    // float, which stands for a drive that had no limit in the older data.
    SafeReadPhysics2DForm(WritePhysics2DLayout(older, "ConfigurableJoint"), joint);
    EXPECT_EQ(joint.GetLinearLimitSpring().spring, 4.0f);
    EXPECT_EQ(joint.GetLinearLimitSpring().damper, 1.0f);
    EXPECT_EQ(joint.GetLinearLimit().limit, 0.5f);
    EXPECT_EQ(joint.GetLinearLimit().contactDistance, 0.0f);
    EXPECT_EQ(joint.GetDrive(PxD6Drive::eX).positionSpring, 7.0f);
    EXPECT_EQ(joint.GetDrive(PxD6Drive::eX).maximumForce, 3.4028235e38f);
}

// Swapped, the engine body is the kit's actor 1 and the two stay in their pose: a locked joint
// between a tilted hanging body and a kinematic one.
TEST_F(D6JointTest, SwappedBodiesKeepEachFrameOnItsOwnBodyAndStartAtRest)
{
    GameObject& upper = MakeD6Body("Upper", Vector3f(0, 5, 0));
    // The upper body is kinematic, so the joint cannot move it: if the two frames disagree, the
    // correction shows entirely in the lower body.
    BodyOf(upper).SetIsKinematic(true);
    GameObject& lower = MakeD6Body("Lower", Vector3f(1, 4, 0));
    // The numbers are the sine and cosine of 22.5 degrees, a turn of 45 degrees about z. With both
    // bodies upright, frames with swapped rotations could go unnoticed.
    TransformOf(lower).SetRotation(Quaternionf(0, 0, 0.38268343f, 0.9238795f));
    ConfigurableJoint& joint = AddD6<ConfigurableJoint>(lower);
    for (int axis = 0; axis < ConfigurableJoint::kMotionCount; ++axis)
        joint.SetMotion(static_cast<ConfigurableJoint::MotionAxis>(axis), 0);
    // Off the centre, so the two frames differ. Turned by 45 degrees, the anchor lies at about
    // (1.354, 4.354, 0) in the world, which is (1.354, -0.646, 0) as seen from the upper body at
    // (0, 5, 0). Frames given to the wrong bodies would not meet there.
    joint.SetAnchor(Vector3f(0.5f, 0, 0));
    joint.SetConnectedBody(BodyOf(upper).GetInstanceID());
    // Comes last, so the swap has to carry over the motions, the anchor and the connected body
    // already set.
    joint.SetSwapBodies(true);
    PxRigidActor* actors[2];
    joint.GetKitJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[0], BodyOf(upper).GetKitActor());
    EXPECT_EQ(actors[1], BodyOf(lower).GetKitActor());
    // The pose is taken after the joint is complete and before the first step, so the comparison
    // covers only what the simulation does.
    const Vector3f start = TransformOf(lower).GetPosition();
    for (int i = 0; i < 10; ++i)
        manager->FixedUpdate();
    // Ten steps are enough for a wrong frame to pull the body away; the 0.002 leaves room for the
    // solver's small drift under load. The z component checks in the same way that the 45-degree
    // tilt is kept.
    EXPECT_LT(Magnitude(TransformOf(lower).GetPosition() - start), 2e-3f);
    EXPECT_NEAR(TransformOf(lower).GetRotation().z, 0.38268343f, 2e-3f);
}
} // namespace
