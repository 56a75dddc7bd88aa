// The joints over the real kit and the manager's fixed step: fixed joints hold their pose and
// break with "OnJointBreak", the connected anchor follows auto-configure, the shared settings and
// the limit rule reach the kit, spring joints keep their defaults, clamps and range and pull back
// damped, and the stored layouts read back through every transfer.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MeshFilterAndRenderer.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A function-local static, because the message callback is a plain function with no access to the
// fixture. It outlives each test, so SetUp has to empty it.
std::vector<float>& BreakForces()
{
    static std::vector<float> forces;
    return forces;
}

// Reads the payload as a float, which has to agree with the parameter type the callback is
// registered with. Each call adds one entry, so the list gives both the number of breaks and their
// forces.
void RecordBreak(Object*, int, MessageData& data)
{
    BreakForces().push_back(data.GetData<float>());
}

// Answers a fixed id for every reference, noting what it was asked.
class ReplacingFunctor final : public IdRemapFunctor
{
public:
    explicit ReplacingFunctor(InstanceID to) : m_To(to) {}
    InstanceID RemapInstanceID(InstanceID id, uint32_t) override
    {
        // Noted before the replacement is returned, so the list holds the ids the object carried,
        // in the order the transfer visited them.
        seen.push_back(id);
        return m_To;
    }
    std::vector<InstanceID> seen;

private:
    InstanceID m_To;
};

// Drives joints through real game objects and the manager's own step. Components are added by
// class name, as the engine would, so a joint has its kit joint as soon as AddJoint returns.
class JointTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        // The static initializer runs on the first SetUp only, so the callback is registered once
        // however many tests use the fixture.
        static const bool registered = [] {
            GetMessageHandler().RegisterMessageCallback(Rigidbody::s_TypeRecord, kOnJointBreak, &RecordBreak,
                                                        kOnJointBreak.parameterType);
            // Comes after the registration, so that the new callback is among those resolved.
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)registered;
        // Without this, a break recorded by an earlier test would count towards the sizes checked
        // in the next one.
        BreakForces().clear();
    }
    // Puts the object in the fixture's list and places it through its Transform after the
    // Rigidbody exists. Joints are added later, so they take their frames from this position.
    GameObject& MakeBody(const char* name, const Vector3f& position)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", "Rigidbody", nullptr);
        objects.push_back(object);
        TransformOf(*object).SetPosition(position);
        return *object;
    }
    // The component is made from T's own type record, so T must be the concrete joint class for
    // the cast to hold.
    template <typename T>
    T& AddJoint(GameObject& object)
    {
        return *static_cast<T*>(AddComponentByName(object, T::s_TypeRecord.className, nullptr));
    }
    // The object must have a Rigidbody: the result of the query is dereferenced unchecked.
    static Rigidbody& Body(GameObject& object)
    {
        return *static_cast<Rigidbody*>(object.QueryComponentByType(Rigidbody::s_TypeRecord));
    }
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            manager->FixedUpdate();
    }
    static float Distance(const Vector3f& a, const Vector3f& b) { return Magnitude(a - b); }
};

TEST_F(JointTest, AFixedJointHoldsTheRelativePoseOfItsBodiesOrPinsTheBodyToTheWorld)
{
    GameObject& upper = MakeBody("Upper", Vector3f(0, 10, 0));
    // A kinematic body ignores gravity, so the upper one stays put and only the joint can keep the
    // lower one from falling.
    Body(upper).SetIsKinematic(true);
    GameObject& lower = MakeBody("Lower", Vector3f(0.5f, 9, 0.25f));
    // (0, sin 22.5°, 0, cos 22.5°) is a turn of 45° about y, so the joint has a relative rotation
    // to hold as well as an offset.
    TransformOf(lower).SetRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f));
    FixedJoint& joint = AddJoint<FixedJoint>(lower);
    // The joint was first made to the world and is rebound here. The offset it must now hold is
    // (0.5, 9, 0.25) - (0, 10, 0) = (0.5, -1, 0.25).
    joint.SetConnectedBody(Body(upper).GetInstanceID());
    GameObject& pinned = MakeBody("Pinned", Vector3f(3, 4, 5));
    AddJoint<FixedJoint>(pinned);
    // Two seconds at 0.02 s a step. In free fall a body would drop nearly 20 units, far beyond the
    // tolerances below.
    Step(100);
    const Vector3f offset = TransformOf(upper).InverseTransformPoint(TransformOf(lower).GetPosition());
    EXPECT_LT(Distance(offset, Vector3f(0.5f, -1, 0.25f)), 1e-3f);
    const Quaternionf q = TransformOf(lower).GetRotation();
    // q and -q are the same rotation, so only the magnitude of the component is compared.
    EXPECT_NEAR(std::fabs(q.y), 0.38268343f, 1e-3f);
    EXPECT_LT(Distance(TransformOf(pinned).GetPosition(), Vector3f(3, 4, 5)), 1e-3f);
    // The kit joint names the two actors in order.
    PxRigidActor* actors[2];
    joint.GetKitJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[0], Body(lower).GetKitActor());
    EXPECT_EQ(actors[1], Body(upper).GetKitActor());
}

TEST_F(JointTest, BreakValuesReachTheKitAndAJointOverItsForceBreaksWithItsForceAndIsDestroyed)
{
    GameObject& hanging = MakeBody("Hanging", Vector3f(0, 5, 0));
    FixedJoint& joint = AddJoint<FixedJoint>(hanging);
    float force = 0.0f, torque = 0.0f;
    joint.GetKitJoint()->getBreakForce(force, torque);
    EXPECT_EQ(force, 3.4028235e38f);
    EXPECT_EQ(torque, 3.4028235e38f);
    // Zero is passed on as a real limit, not taken as "none". No step runs while it is set, so it
    // cannot break the joint here.
    joint.SetBreakTorque(0.0f);
    joint.GetKitJoint()->getBreakForce(force, torque);
    EXPECT_EQ(torque, 0.0f);
    // Lifts the torque limit again before stepping, so that only the force can break the joint.
    // The getter returns the infinity as stored.
    joint.SetBreakTorque(std::numeric_limits<float>::infinity());
    EXPECT_EQ(joint.GetBreakTorque(), std::numeric_limits<float>::infinity());

    // Holding a mass of 1 against gravity takes about 1 * 9.81, which is over 5, so the first step
    // already breaks the joint.
    joint.SetBreakForce(5.0f);
    // Taken before the step, because the break destroys the joint and the reference must not be
    // used afterwards. The id can still be looked up and gives null.
    const InstanceID id = joint.GetInstanceID();
    Step();
    // An assertion that ends the test, since the next line indexes the first entry.
    ASSERT_EQ(BreakForces().size(), 1u);
    EXPECT_NEAR(BreakForces()[0], 9.81f, 0.5f);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // Further steps must not report the same break again, and the body, now free, falls.
    Step(5);
    EXPECT_EQ(BreakForces().size(), 1u);
    EXPECT_LT(TransformOf(hanging).GetPosition().y, 5.0f);
}

TEST_F(JointTest, TheConnectedAnchorFollowsTheAnchorAndTheOwnBodyIsRefused)
{
    GameObject& other = MakeBody("Other", Vector3f(2, 0, 0));
    // With a scale of 2, a connected anchor that ignored the connected body's scale would give a
    // different result below.
    TransformOf(other).SetLocalScale(Vector3f(2, 2, 2));
    GameObject& own = MakeBody("Own", Vector3f(0, 1, 0));
    SpringJoint& joint = AddJoint<SpringJoint>(own);
    // Auto-configure is on by default, so moving the anchor derives the connected anchor anew: (0,
    // 1, 0) + (1, 0, 0) = (1, 1, 0).
    joint.SetAnchor(Vector3f(1, 0, 0));
    // No connected body: the anchor's world point.
    EXPECT_LT(Distance(joint.GetConnectedAnchor(), Vector3f(1, 1, 0)), 1e-5f);
    joint.SetConnectedBody(Body(other).GetInstanceID());
    // In the connected body's local space, scale included: ((1, 1, 0) - (2, 0, 0)) / 2.
    EXPECT_LT(Distance(joint.GetConnectedAnchor(), Vector3f(-0.5f, 0.5f, 0)), 1e-5f);

    // Has to be in place before the refused call to catch its message. The refusal leaves the
    // earlier connection stored.
    LogCapture capture;
    joint.SetConnectedBody(Body(own).GetInstanceID());
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].text, "A joint can't connect the body to itself.");
    EXPECT_EQ(joint.GetConnectedBodyInstanceID(), Body(other).GetInstanceID());
    // The same body again still refreshes the kit joint: a lost actor is bound again.
    PxJoint* kit = joint.GetKitJoint();
    // Goes straight to the kit, so the joint still stores Other while the kit joint has no second
    // actor. Setting the same body must therefore not return early as unchanged. The kit pointer
    // is read again afterwards, so the rebind must keep the same kit joint.
    kit->setActors(Body(own).GetKitActor(), nullptr);
    joint.SetConnectedBody(Body(other).GetInstanceID());
    PxRigidActor* actors[2];
    kit->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[1], Body(other).GetKitActor());
    // Consistency clears the own body silently.
    joint.SetConnectedBody(0);
    // Id 0 means no body. Unlike the own body it is accepted, and it ties the joint to the world.
    EXPECT_EQ(joint.GetConnectedBodyInstanceID(), 0);
}

// The connected body goes first: the kit drops the constraint on its actor, and the joint holds
// nothing until it is created again, to the world now.
TEST_F(JointTest, AConnectedBodyDestroyedFirstLeavesTheJointInertUntilItsNextCreation)
{
    GameObject& upper = MakeBody("Upper", Vector3f(0, 10, 0));
    Body(upper).SetIsKinematic(true);
    GameObject& lower = MakeBody("Lower", Vector3f(0, 9, 0));
    FixedJoint& joint = AddJoint<FixedJoint>(lower);
    joint.SetConnectedBody(Body(upper).GetInstanceID());
    Step(5);
    EXPECT_NEAR(TransformOf(lower).GetPosition().y, 9.0f, 1e-3f);
    // Destroys only the Rigidbody; the game object Upper stays.
    DestroyObjectChecked(&Body(upper), true);
    Step(5);
    // Five steps of 0.02 s from rest, with the speed updated before the position, drop the body by
    // 9.81 * 0.0004 * (1 + 2 + 3 + 4 + 5) = 0.059, to about 8.94. Fewer steps would not pass this
    // bound.
    EXPECT_LT(TransformOf(lower).GetPosition().y, 8.95f);
    joint.CreateKitJoint();
    // Read right after the creation, since a fixed joint pins the body where it is at that moment.
    const float held = TransformOf(lower).GetPosition().y;
    PxRigidActor* actors[2];
    joint.GetKitJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[1], nullptr);
    Step(5);
    // The tolerance is wider than before the fall because the body is moving at about 1 unit per
    // second when it is caught.
    EXPECT_NEAR(TransformOf(lower).GetPosition().y, held, 1e-2f);
}

TEST_F(JointTest, PreprocessingAndCollisionReachTheKitFlagsAndTheLimitRuleGivesItsContactDistances)
{
    GameObject& body = MakeBody("Body", Vector3f(0, 1, 0));
    FixedJoint& joint = AddJoint<FixedJoint>(body);
    PxJoint& kit = *joint.GetKitJoint();
    // The kit's flag is the inverse of the joint's setting: it is clear while preprocessing is
    // enabled, which is the default.
    EXPECT_EQ(kit.getConstraintFlags() & PxConstraintFlag::eDISABLE_PREPROCESSING, 0);
    EXPECT_EQ(kit.getConstraint()->getMinResponseThreshold(), 0.0f);
    EXPECT_EQ(kit.userData, &joint);
    joint.SetEnablePreprocessing(false);
    EXPECT_EQ(kit.getConstraintFlags() & PxConstraintFlag::eDISABLE_PREPROCESSING, PxConstraintFlag::eDISABLE_PREPROCESSING);
    // The response threshold goes with the flag: 1e-8 with preprocessing off, back to 0 when it is
    // turned on again.
    EXPECT_FLOAT_EQ(kit.getConstraint()->getMinResponseThreshold(), 1e-8f);
    joint.SetEnablePreprocessing(true);
    EXPECT_EQ(kit.getConstraintFlags() & PxConstraintFlag::eDISABLE_PREPROCESSING, 0);
    EXPECT_EQ(kit.getConstraint()->getMinResponseThreshold(), 0.0f);
    joint.SetEnableCollision(true);
    EXPECT_NE(kit.getConstraintFlags() & PxConstraintFlag::eCOLLISION_ENABLED, 0);

    struct Case
    {
        float contactDistance, restitution;
        bool angular;
        float range;
        float expected;
    };
    // Bouncing wins outright in the first row. The third shows the order of the bounds: a range of
    // 0.1 still gives 0.2, so the minimum is applied after the range. 30 degrees are 0.5236
    // radians, cut to 0.3 by a range of 0.3. A linear distance is not converted.
    const Case cases[] = {{0.0f, 0.5f, true, -1.0f, 1e-5f},  {0.0f, 0.0f, true, -1.0f, 0.2f},
                          {0.0f, 0.0f, true, 0.1f, 0.2f},    {30.0f, 0.0f, true, -1.0f, 0.5235988f},
                          {30.0f, 0.0f, true, 0.3f, 0.3f},   {0.5f, 0.0f, false, -1.0f, 0.5f},
                          {-1.0f, 0.0f, false, -1.0f, 0.2f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Joint::LimitContactDistance(c.contactDistance, c.restitution, c.angular, c.range), c.expected)
            << c.contactDistance << " " << c.restitution << " " << c.range;
}

TEST_F(JointTest, SpringJointDefaultsClampsAndRangeReachTheKitInOrder)
{
    GameObject& body = MakeBody("Body", Vector3f(0, 1, 0));
    SpringJoint& joint = AddJoint<SpringJoint>(body);
    EXPECT_EQ(joint.GetSpring(), 10.0f);
    EXPECT_EQ(joint.GetDamper(), 0.2f);
    EXPECT_EQ(joint.GetTolerance(), 0.025f);
    EXPECT_EQ(joint.GetMinDistance(), 0.0f);
    EXPECT_EQ(joint.GetMaxDistance(), 0.0f);
    PxDistanceJoint& kit = *static_cast<PxDistanceJoint*>(joint.GetKitJoint());
    EXPECT_EQ(kit.getConcreteType(), PxJointConcreteType::eDISTANCE);
    // Compared as a whole, so any further flag would fail too. Both limits are enabled even though
    // both distances start at 0.
    EXPECT_EQ(kit.getDistanceJointFlags(), PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
                                               PxDistanceJointFlag::eMIN_DISTANCE_ENABLED |
                                               PxDistanceJointFlag::eSPRING_ENABLED);
    EXPECT_EQ(kit.getStiffness(), 10.0f);
    // The kit first gets (0, 2). Once the minimum is 5 it gets the smaller value as its minimum
    // and the larger as its maximum, (2, 5), while the joint keeps 5 and 2 as they were set.
    joint.SetMaxDistance(2.0f);
    joint.SetMinDistance(5.0f);
    EXPECT_EQ(joint.GetMinDistance(), 5.0f);
    EXPECT_EQ(joint.GetMaxDistance(), 2.0f);
    EXPECT_EQ(kit.getMinDistance(), 2.0f);
    EXPECT_EQ(kit.getMaxDistance(), 5.0f);
    joint.SetTolerance(0.0f);
    // The lower bound of the tolerance is a tiny positive number rather than 0, unlike that of the
    // spring and the damper.
    EXPECT_EQ(joint.GetTolerance(), 1e-20f);
    joint.SetSpring(-3.0f);
    EXPECT_EQ(joint.GetSpring(), 0.0f);
    EXPECT_EQ(kit.getStiffness(), 0.0f);
    // NaN >= 0 is false, so the negated test in ClampJointValue takes the low end. Written as
    // value < low, it would let the NaN through.
    joint.SetDamper(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(joint.GetDamper(), 0.0f);
    // The spring is clamped to a finite value, whereas a break force or torque keeps an infinity
    // as stored.
    joint.SetSpring(std::numeric_limits<float>::infinity());
    EXPECT_EQ(joint.GetSpring(), 3.4028233e38f);
    // Created again from stored values, the kit gets them in order too.
    joint.ReleaseKitJoint();
    joint.CreateKitJoint();
    // Fetched anew, because the release ended the kit joint behind the earlier reference.
    PxDistanceJoint& again = *static_cast<PxDistanceJoint*>(joint.GetKitJoint());
    EXPECT_EQ(again.getMinDistance(), 2.0f);
    EXPECT_EQ(again.getMaxDistance(), 5.0f);
}

// A new joint's anchor sits at the top of the drawn mesh; a fixed joint's at the origin.
TEST_F(JointTest, ANewJointAnchorsAtTheTopOfTheDrawnMeshAndAFixedJointAtTheOrigin)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // The center's y of 1 plus the extent of 1.5 puts the top at 2.5. The center's x of 0.25 does
    // not enter the anchor, which stays at x = 0.
    mesh->SetBounds(AABB(Vector3f(0.25f, 1, 0), Vector3f(0.5f, 1.5f, 0.5f)));
    GameObject* drawn = CreateGameObjectWithComponents("Drawn", "Transform", "Rigidbody", "MeshFilter", "MeshRenderer", nullptr);
    objects.push_back(drawn);
    // Must come before the joints are added, since the anchor is chosen at that moment.
    MeshFilterSetSharedMesh(*drawn->QueryComponentByType(*FindTypeByName("MeshFilter")), mesh);
    EXPECT_EQ(AddJoint<SpringJoint>(*drawn).GetAnchor(), Vector3f(0, 2.5f, 0));
    EXPECT_EQ(AddJoint<FixedJoint>(*drawn).GetAnchor(), Vector3f(0, 0, 0));
    EXPECT_EQ(AddJoint<SpringJoint>(MakeBody("Plain", Vector3f(0, 0, 0))).GetAnchor(), Vector3f(0, 0, 0));
    // The mesh is not in the fixture's object list, so the test destroys it itself.
    DestroyObjectChecked(mesh, true);
}

// Stiffness 10 and damping 0.2 on mass 1: a period of 2 s and an envelope of e^(-0.1 t), so the
// swing decays but is still about 0.7 after 10 s; it is inside 0.05 after 60 s.
TEST_F(JointTest, ASpringJointStartsAtRestAndPullsABodyBackWithADecayingSwing)
{
    // Without gravity the spring is the only force, and the swing is centered on the anchor point.
    manager->SetGravity(Vector3f(0, 0, 0));
    GameObject& body = MakeBody("Body", Vector3f(0, 3, 0));
    SpringJoint& joint = AddJoint<SpringJoint>(body);
    EXPECT_LT(Distance(joint.GetWorldConnectedAnchor(true), Vector3f(0, 3, 0)), 1e-5f);
    EXPECT_LT(static_cast<PxDistanceJoint*>(joint.GetKitJoint())->getDistance(), 1e-5f);
    // Moves the body alone. The connected anchor stays at (0, 3, 0), so the spring is stretched by
    // 2 along x.
    Body(body).SetPosition(Vector3f(2, 3, 0));
    float previousPeak = 2.0f;
    int peaks = 0;
    // Both start at the release distance. The strict comparisons below then do not count the start
    // itself as a peak.
    float last = 2.0f, beforeLast = 2.0f;
    for (int i = 0; i < 500; ++i)
    {
        Step();
        const float x = Body(body).GetPosition().x;
        // A turning point of |x| away from the anchor: each is lower than the one before.
        if (std::fabs(last) > std::fabs(x) && std::fabs(last) > std::fabs(beforeLast) && std::fabs(last) > 0.1f)
        {
            EXPECT_LT(std::fabs(last), previousPeak) << i;
            previousPeak = std::fabs(last);
            ++peaks;
        }
        // Shifted in this order, so that the older sample is kept before the newer one replaces
        // it.
        beforeLast = last;
        last = x;
    }
    // |x| turns twice in each 2 s period, so 10 s give about ten peaks; eight leaves some room.
    EXPECT_GE(peaks, 8);
    // The envelope after 10 s is 2 * e^-1, about 0.74.
    EXPECT_LT(previousPeak, 1.0f);
    // Brings the total to 3000 steps, or 60 s, where the envelope is 2 * e^-6, about 0.005.
    Step(2500);
    EXPECT_LT(Distance(Body(body).GetPosition(), Vector3f(0, 3, 0)), 0.05f);
}

TEST_F(JointTest, StoredLayoutsNameTheirFieldsAndRoundTripThroughEveryTransfer)
{
    GameObject& other = MakeBody("Other", Vector3f(2, 0, 0));
    GameObject& body = MakeBody("Body", Vector3f(0, 1, 0));
    FixedJoint& fixed = AddJoint<FixedJoint>(body);
    fixed.SetBreakForce(12.0f);
    fixed.SetEnableCollision(true);
    SpringJoint& spring = AddJoint<SpringJoint>(other);
    spring.SetAnchor(Vector3f(1, 2, 3));
    // Turned off before the connected anchor is set; otherwise deriving it from the anchor could
    // replace (4, 5, 6).
    spring.SetAutoConfigureConnectedAnchor(false);
    spring.SetConnectedAnchor(Vector3f(4, 5, 6));
    spring.SetMinDistance(0.5f);
    spring.SetMaxDistance(1.5f);
    spring.SetTolerance(0.1f);
    spring.SetBreakTorque(7.0f);

    struct Case
    {
        Joint* joint;
        std::vector<std::string> names;
        int version;
    };
    // The names are in stored order, which the comparison checks too. Neither kind stores an axis,
    // and the fixed joint leaves out both anchors.
    const Case cases[] = {
        {&fixed, {"m_ConnectedBody", "m_BreakForce", "m_BreakTorque", "m_EnableCollision", "m_EnablePreprocessing"}, 1},
        {&spring,
         {"m_ConnectedBody", "m_Anchor", "m_AutoConfigureConnectedAnchor", "m_ConnectedAnchor", "m_Spring", "m_Damper",
          "m_MinDistance", "m_MaxDistance", "m_Tolerance", "m_BreakForce", "m_BreakTorque", "m_EnableCollision",
          "m_EnablePreprocessing"},
         2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.joint->GetTypeRecord()->className);
        const Physics2DStoredForm form = WritePhysics2DObject(*c.joint);
        std::vector<std::string> names;
        for (TypeTreeIterator it = form.tree->Root().Children(); it; it = it.Next())
            names.push_back(it.Name());
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(form.tree->Root().GetNode().m_Version, c.version);
        EXPECT_STREQ(form.tree->Root().Type(), c.joint->GetTypeRecord()->className);
        EXPECT_STREQ(form.tree->Root().Name(), "Base");
        for (const auto& [name, type] : {std::pair<const char*, const char*>{"m_ConnectedBody", "PPtr<Rigidbody>"},
                                         {"m_BreakForce", "float"}, {"m_EnablePreprocessing", "bool"}})
            EXPECT_STREQ(form.tree->Root().FindChildByPath(name).Type(), type) << name;

        // The bare bytes are for the streamed read, which relies on the fields being in the same
        // order; the form with its type tree is for the safe read.
        const dynamic_array<uint8_t> bytes = WriteObject(*c.joint);
        auto check = [&](Joint& copy) {
            EXPECT_EQ(copy.GetBreakForce(), c.joint->GetBreakForce());
            EXPECT_EQ(copy.GetBreakTorque(), c.joint->GetBreakTorque());
            EXPECT_EQ(copy.GetEnableCollision(), c.joint->GetEnableCollision());
            EXPECT_EQ(copy.GetConnectedBodyInstanceID(), c.joint->GetConnectedBodyInstanceID());
            // The cast inside is valid because the copy is made from the same type record as the
            // case's joint.
            if (c.joint == &spring)
            {
                SpringJoint& s = static_cast<SpringJoint&>(copy);
                EXPECT_EQ(s.GetAnchor(), spring.GetAnchor());
                EXPECT_EQ(s.GetConnectedAnchor(), spring.GetConnectedAnchor());
                EXPECT_FALSE(s.GetAutoConfigureConnectedAnchor());
                EXPECT_EQ(s.GetMinDistance(), 0.5f);
                EXPECT_EQ(s.GetMaxDistance(), 1.5f);
                EXPECT_EQ(s.GetTolerance(), 0.1f);
            }
        };
        // Reset gives the copy its defaults, so the values set away from them above can only match
        // if the read brought them in.
        auto fresh = [&]() -> Joint& {
            Object* made = Object::Produce(c.joint->GetTypeRecord(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
            made->Reset();
            return static_cast<Joint&>(*made);
        };
        Joint& streamed = fresh();
        ReadObject<StreamReadTransfer>(bytes, streamed);
        check(streamed);
        Joint& safe = fresh();
        SafeReadPhysics2DForm(form, safe);
        check(safe);
        // The remap pass (owner references skipped) reaches the connected body.
        ReplacingFunctor functor(Body(other).GetInstanceID());
        RemapTransfer remap(kSkipOwnerReferences, true);
        remap.SetFunctor(&functor);
        streamed.VirtualTransfer(remap);
        // Exactly one id is expected: with owner references skipped, the connected body is the one
        // reference the pass may ask about. The line after checks that the answer was written
        // back.
        EXPECT_EQ(functor.seen, std::vector<InstanceID>{c.joint->GetConnectedBodyInstanceID()});
        EXPECT_EQ(streamed.GetConnectedBodyInstanceID(), Body(other).GetInstanceID());
        // The copies belong to no game object and are not in the fixture's list, so each case
        // deletes its own.
        DeleteObjectImmediate(&streamed);
        DeleteObjectImmediate(&safe);
    }
}
} // namespace
