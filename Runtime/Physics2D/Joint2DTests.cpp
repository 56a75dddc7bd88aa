// Joint2D and AnchoredJoint2D through the object model and the manager's fixed steps, with the
// hinge as the kind that builds the engine joint: creation and its warnings, the connected
// anchor's auto-configuration, the setters on disabled and enabled joints, reaction queries,
// and breaking with "OnJointBreak2D".
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"

#include <cmath>

namespace
{
// One heard break message. It holds the joint's ID and not its pointer, because the joint
// component itself is gone once the step that broke it has finished.
struct BreakRecord
{
    InstanceID joint;
    uint32_t restrictedOperations;
};

// The records sit in a function-local static because the handler is a plain function without
// access to the fixture. They outlive a test, so SetUp empties them.
std::vector<BreakRecord>& Breaks()
{
    static std::vector<BreakRecord> breaks;
    return breaks;
}

// Stands in for a script's handler: the rigidbody of the joint's game object hears the message.
void RecordJointBreak(Object*, int, MessageData& data)
{
    // The setter returns the mask it replaces, so the current mask is read by swapping in 0 and
    // then put back at once. Without the second call the code after the handler would run with a
    // changed mask.
    const uint32_t mask = SetRestrictedOperations(0);
    SetRestrictedOperations(mask);
    Breaks().push_back({GetInstanceIDSafe(data.GetData<Joint2D*>()), mask});
}

struct JointTest : Physics2DComponentsTest
{
    void SetUp() override
    {
        Physics2DComponentsTest::SetUp();
        // The static's initializer runs once per process, however many tests call SetUp.
        // Registering in each SetUp would add the handler again, and one break could then leave
        // several records.
        static const bool listening = [] {
            GetMessageHandler().RegisterMessageCallback(Rigidbody2D::s_TypeRecord, kOnJointBreak2D, &RecordJointBreak,
                                                        kOnJointBreak2D.parameterType);
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)listening;
        Breaks().clear();
        // Several tests change the world's gravity. The value found here is put back in TearDown,
        // before the base fixture's own teardown.
        gravity = GetPhysics2DWorld()->GetGravity();
    }
    void TearDown() override
    {
        GetPhysics2DWorld()->SetGravity(gravity);
        Physics2DComponentsTest::TearDown();
    }

    // A game object with a Rigidbody2D (and a unit box) at a position.
    GameObject* Body(const char* name, const Vector3f& position, int32_t type = Rigidbody2D::kDynamic)
    {
        GameObject* object = Make(name, position);
        Add<Rigidbody2D>(*object)->SetBodyType(type);
        Add<BoxCollider2D>(*object);
        return object;
    }
    static b2Body* EngineBody(GameObject& object) { return Get<Rigidbody2D>(object)->GetBody(); }
    // Counts the logged entries whose whole text equals the given one and whose mode is warning;
    // the bool of each comparison adds 0 or 1.
    size_t Warnings(const std::string& text) const
    {
        size_t n = 0;
        for (const Physics2DLogged& entry : Logged())
            n += entry.text == text && entry.mode == kLogModeWarning;
        return n;
    }

    b2Vec2 gravity;
};

TEST_F(JointTest, AJointConnectedToItsOwnRigidbodyWarnsAtEachAttemptAndMakesNoJoint)
{
    GameObject* a = Body("lever", Vector3f(0, 0, 0));
    HingeJoint2D* joint = Add<HingeJoint2D>(*a);
    ASSERT_NE(joint->GetEngineJoint(), nullptr);
    // Drops whatever the setup and the first, successful creation logged, so the counts below
    // start from zero.
    Logged().clear();

    joint->SetConnectedBody(Get<Rigidbody2D>(*a)->GetInstanceID());
    // Recreation destroys before it tries to create, so a refused attempt leaves null and not the
    // earlier joint to the ground.
    EXPECT_EQ(joint->GetEngineJoint(), nullptr);
    const std::string warning = "Cannot create 2D joint on 'lever' as it connects to itself.\n";
    ASSERT_EQ(Warnings(warning), 1u);
    EXPECT_EQ(Logged().back().context, joint->GetInstanceID());
    joint->ReCreate(false);
    EXPECT_EQ(Warnings(warning), 2u);
    // The world's own count shows that the earlier engine joint was really destroyed, not just
    // forgotten by the component.
    EXPECT_EQ(GetPhysics2DWorld()->GetJointCount(), 0);
}

TEST_F(JointTest, WithoutConnectedBodyTheConnectedAnchorIsTheAnchorsWorldPointAtEveryCreation)
{
    GameObject* a = Body("a", Vector3f(2, 3, 0));
    TransformOf(*a)->SetLocalScale(Vector3f(2, 2, 1));
    HingeJoint2D* joint = Add<HingeJoint2D>(*a);
    joint->SetAnchor(Vector2f(0.5f, 0.25f));
    // The anchor is scaled first and then placed: (0.5, 0.25) times 2 is (1, 0.5), and from the
    // body at (2, 3) that gives (3, 3.5).
    EXPECT_FLOAT_EQ(joint->GetConnectedAnchor().x, 3.0f);
    EXPECT_FLOAT_EQ(joint->GetConnectedAnchor().y, 3.5f);
    b2Joint* engine = joint->GetEngineJoint();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->GetBodyA(), EngineBody(*a));
    EXPECT_EQ(engine->GetBodyB(), GetPhysics2DGroundBody());

    // Moving the rigidbody's transform recreates the joint, which measures again.
    TransformOf(*a)->SetPosition(Vector3f(5, 3, 0));
    // Same scaled offset from the new position: 5 + 1 = 6, while y stays at 3 + 0.5.
    EXPECT_FLOAT_EQ(joint->GetConnectedAnchor().x, 6.0f);
    EXPECT_FLOAT_EQ(joint->GetConnectedAnchor().y, 3.5f);

    // Switched off, the stored connected anchor is used as it is.
    joint->SetAutoConfigureConnectedAnchor(false);
    joint->SetConnectedAnchor(Vector2f(1, 1));
    const b2RevoluteJoint* revolute = static_cast<const b2RevoluteJoint*>(joint->GetEngineJoint());
    // The ground body has no scale to apply, so the stored (1, 1) reaches the engine joint
    // unchanged.
    EXPECT_FLOAT_EQ(revolute->GetLocalAnchorB().x, 1.0f);
    EXPECT_FLOAT_EQ(revolute->GetLocalAnchorB().y, 1.0f);
}

TEST_F(JointTest, WithAConnectedBodyTheConnectedAnchorIsInItsFrameBeforeItsScale)
{
    GameObject* a = Body("a", Vector3f(0, 0, 0));
    GameObject* b = Body("b", Vector3f(4, 0, 0), Rigidbody2D::kStatic);
    TransformOf(*b)->SetLocalScale(Vector3f(2, 4, 1));
    HingeJoint2D* joint = Add<HingeJoint2D>(*a);
    joint->SetAnchor(Vector2f(1, 2));
    joint->SetConnectedBody(Get<Rigidbody2D>(*b)->GetInstanceID());
    ASSERT_NE(joint->GetEngineJoint(), nullptr);
    EXPECT_EQ(joint->GetEngineJoint()->GetBodyB(), EngineBody(*b));
    // (1, 2) in the world is (-3, 2) from b, stored unscaled.
    EXPECT_FLOAT_EQ(joint->GetConnectedAnchor().x, -1.5f);
    // The offset is divided by the connected body's scale per axis: -3 / 2 = -1.5 and 2 / 4 = 0.5.
    EXPECT_FLOAT_EQ(joint->GetConnectedAnchor().y, 0.5f);
    // For the engine the scale is multiplied back in: (-1.5 * 2, 0.5 * 4) is (-3, 2), which from b
    // at (4, 0) is (1, 2) again. Both anchors must meet there, or the first step would pull the
    // bodies together.
    const b2Vec2 anchorA = joint->GetEngineJoint()->GetAnchorA();
    const b2Vec2 anchorB = joint->GetEngineJoint()->GetAnchorB();
    EXPECT_NEAR(anchorA.x, anchorB.x, 1e-5f);
    EXPECT_NEAR(anchorA.y, anchorB.y, 1e-5f);
}

TEST_F(JointTest, SettersOnADisabledJointOnlyStoreAndOnAnEnabledOneTheConnectedBodyCreates)
{
    GameObject* a = Body("a", Vector3f(0, 0, 0));
    GameObject* b = Body("b", Vector3f(3, 0, 0));
    HingeJoint2D* joint = Add<HingeJoint2D>(*a);
    joint->SetEnabled(false);
    EXPECT_EQ(joint->GetEngineJoint(), nullptr);
    joint->SetAnchor(Vector2f(1, 0));
    joint->SetConnectedBody(Get<Rigidbody2D>(*b)->GetInstanceID());
    joint->SetEnableCollision(true);
    EXPECT_EQ(joint->GetEngineJoint(), nullptr);
    EXPECT_EQ(GetPhysics2DWorld()->GetJointCount(), 0);

    // Enabling creates the engine joint from the values stored while disabled; the checks below
    // cover one per setter: connected body, collision flag and anchor.
    joint->SetEnabled(true);
    ASSERT_NE(joint->GetEngineJoint(), nullptr);
    EXPECT_EQ(joint->GetEngineJoint()->GetBodyB(), EngineBody(*b));
    EXPECT_TRUE(joint->GetEngineJoint()->GetCollideConnected());
    EXPECT_FLOAT_EQ(static_cast<b2RevoluteJoint*>(joint->GetEngineJoint())->GetLocalAnchorA().x, 1.0f);

    // A joint left without engine joint gets one from a new connected body.
    joint->SetConnectedBody(Get<Rigidbody2D>(*a)->GetInstanceID());
    // A joint connected to its own rigidbody is refused, which gives an enabled joint without an
    // engine joint to start from.
    ASSERT_EQ(joint->GetEngineJoint(), nullptr);
    joint->SetConnectedBody(0);
    ASSERT_NE(joint->GetEngineJoint(), nullptr);
    EXPECT_EQ(joint->GetEngineJoint()->GetBodyB(), GetPhysics2DGroundBody());
    // After all these recreations one joint remains in the world, so none was left behind.
    EXPECT_EQ(GetPhysics2DWorld()->GetJointCount(), 1);
}

TEST_F(JointTest, TheFinishingStepWakesBothBodiesAndTheGroundStaysAsleep)
{
    GameObject* a = Body("a", Vector3f(0, 0, 0));
    GameObject* b = Body("b", Vector3f(3, 0, 0));
    HingeJoint2D* joint = Add<HingeJoint2D>(*a);
    // Both bodies are put to sleep first; awake ones would pass the checks below even if creation
    // woke nothing.
    EngineBody(*a)->SetAwake(false);
    EngineBody(*b)->SetAwake(false);
    joint->SetConnectedBody(Get<Rigidbody2D>(*b)->GetInstanceID());
    EXPECT_TRUE(EngineBody(*a)->IsAwake());
    EXPECT_TRUE(EngineBody(*b)->IsAwake());

    EngineBody(*a)->SetAwake(false);
    joint->SetConnectedBody(0);
    EXPECT_TRUE(EngineBody(*a)->IsAwake());
    EXPECT_FALSE(GetPhysics2DGroundBody()->IsAwake());
}

TEST_F(JointTest, BreakValuesAreNeverNegativeAndAFiniteOneListsTheJoint)
{
    GameObject* a = Body("a", Vector3f(0, 0, 0));
    HingeJoint2D* joint = Add<HingeJoint2D>(*a);
    // Both break values start at infinity, which keeps the joint off the list.
    EXPECT_FALSE(joint->m_JointListNode.IsInList());
    joint->SetBreakForce(-5.0f);
    EXPECT_EQ(joint->GetBreakForce(), 0.0f);
    EXPECT_TRUE(joint->m_JointListNode.IsInList());
    // The torque is still infinite here, so with the force back at infinity nothing finite is left
    // and the joint leaves the list.
    joint->SetBreakForce(kJoint2DInfinity);
    EXPECT_FALSE(joint->m_JointListNode.IsInList());
    joint->SetBreakTorque(-1.0f);
    EXPECT_EQ(joint->GetBreakTorque(), 0.0f);
    // Either value alone is enough: the force is infinite, the torque 0.
    EXPECT_TRUE(joint->m_JointListNode.IsInList());
}

// Destroying a game object frees its components on the deletion thread while the main thread's
// next step walks the breakable joints: a joint must have left that list by then.
TEST_F(JointTest, ADestroyedBreakableJointLeavesTheBreakListBeforeItsMemoryGoes)
{
    GameObject* a = Body("a", Vector3f(0, 0, 0));
    HingeJoint2D* joint = Add<HingeJoint2D>(*a);
    joint->SetBreakForce(1000.0f);
    ASSERT_TRUE(GetPhysics2DManager()->HasListedJoints());
    DestroyObjectChecked(a, true);
    // Takes the destroyed game object, the last one made, off the fixture's list so that it is not
    // handled again later.
    objects.pop_back();
    EXPECT_FALSE(GetPhysics2DManager()->HasListedJoints());
    Step(5);
}

TEST_F(JointTest, ReactionQueriesAnswerZeroBelowTheSmallestStep)
{
    GameObject* a = Body("a", Vector3f(0, 0, 0));
    HingeJoint2D* joint = Add<HingeJoint2D>(*a);
    joint->SetAnchor(Vector2f(0, 1));
    // The hinge sits straight above the box's centre, so the box hangs without swinging; the steps
    // let the load settle to its weight.
    Step(20);
    const Vector2f force = joint->GetReactionForce(0.02f);
    // Holding the unit box up: its weight, downwards on body B (the ground).
    EXPECT_NEAR(force.y, -9.81f, 0.5f);
    // 0.00009 lies just under the limit of 0.0001, where dividing by the step would blow the
    // result up.
    EXPECT_EQ(joint->GetReactionForce(0.00009f).y, 0.0f);
    EXPECT_EQ(joint->GetReactionTorque(0.00009f), 0.0f);
    // The engine keeps the last step's impulse and the query divides it by the given step, so half
    // of 0.02 gives twice the force, about -19.62.
    EXPECT_NEAR(joint->GetReactionForce(0.01f).y, 2.0f * force.y, 1e-3f);
}

TEST_F(JointTest, ABreakForceOfZeroBreaksUnderAnyLoadButNotWithoutOne)
{
    // Gravity goes before the joint exists, so the hinge carries nothing in the first three steps.
    // A load of 0 does not exceed a limit of 0.
    GetPhysics2DWorld()->SetGravity(b2Vec2(0, 0));
    GameObject* a = Body("a", Vector3f(0, 0, 0));
    HingeJoint2D* joint = Add<HingeJoint2D>(*a);
    joint->SetAnchor(Vector2f(0, 1));
    joint->SetBreakForce(0.0f);
    // Taken while the joint is alive; after the break the pointer must not be followed.
    const InstanceID id = joint->GetInstanceID();
    Step(3);
    EXPECT_TRUE(Breaks().empty());
    ASSERT_EQ(Get<HingeJoint2D>(*a), joint);

    GetPhysics2DWorld()->SetGravity(b2Vec2(0, -9.81f));
    // In Box2D a change of gravity does not wake a body, and a sleeping one would put no load on
    // the joint.
    EngineBody(*a)->SetAwake(true);
    Step();
    ASSERT_EQ(Breaks().size(), 1u);
    EXPECT_EQ(Breaks()[0].joint, id);
    EXPECT_EQ(Breaks()[0].restrictedOperations, 1u);
    EXPECT_EQ(Get<HingeJoint2D>(*a), nullptr);
    // The break destroys the component as an object, not just its engine joint.
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(GetPhysics2DWorld()->GetJointCount(), 0);
    Step();
    // A further step adds no second message for the same joint.
    EXPECT_EQ(Breaks().size(), 1u);
}

TEST_F(JointTest, TorqueBreaksOnlyInThePositiveSense)
{
    // Without gravity the applied torque is the joint's whole load.
    GetPhysics2DWorld()->SetGravity(b2Vec2(0, 0));
    const float torque = 50.0f;
    struct Case
    {
        float sign;
        bool breaks;
    } cases[] = {{-1.0f, false}, {1.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sign);
        Breaks().clear();
        GameObject* a = Body("a", Vector3f(0, 0, 0));
        HingeJoint2D* joint = Add<HingeJoint2D>(*a);
        // Locked in place: the limit takes all of the applied torque.
        JointAngleLimits2D locked;
        locked.m_LowerAngle = 0.0f;
        locked.m_UpperAngle = 0.0f;
        joint->SetLimits(locked);
        // The limit is 25 against an applied 50, so the size exceeds it in both cases and the sign
        // alone decides.
        joint->SetBreakTorque(torque / 2.0f);
        // Ends as soon as the joint is gone, so no torque is applied to a body that has already
        // been set free.
        for (int i = 0; i < 3 && Get<HingeJoint2D>(*a) != nullptr; ++i)
        {
            // The joint holds the own body (A) against the torque; body B, the ground, takes
            // the torque's own sense.
            EngineBody(*a)->ApplyTorque(c.sign * torque);
            Step();
        }
        EXPECT_EQ(Breaks().size(), c.breaks ? 1u : 0u);
        EXPECT_EQ(Get<HingeJoint2D>(*a) == nullptr, c.breaks);
        // `joint` may be followed in the unbroken case alone; after a break it points to a
        // destroyed component.
        if (!c.breaks)
        {
            // For the sign -1 the reaction is about -50, within 2.5. That is far beyond 25 in
            // size, yet below it as a signed value, so the joint holds.
            EXPECT_NEAR(joint->GetReactionTorque(0.02f), -torque, 0.05f * torque);
        }
        DestroyObjectChecked(a, true);
        objects.pop_back();
    }
}

TEST_F(JointTest, JointsBreakingInOneStepAreReportedInTheOrderTheyWereLastAdded)
{
    // Five units between unit boxes keep them out of contact, so each hinge carries just its own
    // box.
    GameObject* a = Body("a", Vector3f(0, 0, 0));
    GameObject* b = Body("b", Vector3f(5, 0, 0));
    GameObject* c = Body("c", Vector3f(10, 0, 0));
    HingeJoint2D* first = Add<HingeJoint2D>(*a);
    HingeJoint2D* second = Add<HingeJoint2D>(*b);
    HingeJoint2D* unbreakable = Add<HingeJoint2D>(*c);
    for (HingeJoint2D* joint : {first, second, unbreakable})
        joint->SetAnchor(Vector2f(0, 1));
    first->SetBreakForce(1.0f);
    second->SetBreakForce(1.0f);
    // Added again: now after the second.
    first->SetBreakForce(2.0f);
    const InstanceID firstID = first->GetInstanceID(), secondID = second->GetInstanceID();
    EXPECT_FALSE(unbreakable->m_JointListNode.IsInList());
    // Each hinge takes roughly 9.81 of weight, above both limits of 1 and 2, so the two break in
    // the same step and their order comes from the list.
    Step();
    ASSERT_EQ(Breaks().size(), 2u);
    EXPECT_EQ(Breaks()[0].joint, secondID);
    EXPECT_EQ(Breaks()[1].joint, firstID);
    EXPECT_EQ(Get<HingeJoint2D>(*c), unbreakable);
    EXPECT_NE(unbreakable->GetEngineJoint(), nullptr);
}

TEST_F(JointTest, CollisionFlagDecidesWhetherTheTwoBodiesTouch)
{
    GetPhysics2DWorld()->SetGravity(b2Vec2(0, 0));
    GameObject* a = Body("a", Vector3f(0, 0, 0));
    // Two unit boxes 0.9 apart overlap by 0.1, enough for a contact.
    GameObject* b = Body("b", Vector3f(0.9f, 0, 0));
    Step();
    // Looks for b among the contacts of a; an edge to it means that the engine keeps a contact for
    // the pair.
    auto touching = [&] {
        for (b2ContactEdge* edge = EngineBody(*a)->GetContactList(); edge != nullptr; edge = edge->next)
            if (edge->other == EngineBody(*b))
                return true;
        return false;
    };
    ASSERT_TRUE(touching());
    HingeJoint2D* joint = Add<HingeJoint2D>(*a);
    joint->SetConnectedBody(Get<Rigidbody2D>(*b)->GetInstanceID());
    // The contact made earlier is dropped when the next step filters the pair again, not at the
    // moment the joint is created.
    Step();
    EXPECT_FALSE(touching());
    joint->SetEnableCollision(true);
    // Box2D searches for new pairs among shapes that have moved. The old contact is gone, so b is
    // shifted to have the pair found again, now with the flag on.
    TransformOf(*b)->SetPosition(Vector3f(0.7f, 0, 0));
    Step();
    EXPECT_TRUE(touching());
}

TEST_F(JointTest, DestroyingTheConnectedRigidbodyTakesTheEngineJointWithIt)
{
    GameObject* a = Body("a", Vector3f(0, 0, 0));
    GameObject* b = Body("b", Vector3f(3, 0, 0));
    HingeJoint2D* joint = Add<HingeJoint2D>(*a);
    joint->SetConnectedBody(Get<Rigidbody2D>(*b)->GetInstanceID());
    ASSERT_NE(joint->GetEngineJoint(), nullptr);
    // Destroying a body in Box2D destroys the joints attached to it. The component must drop its
    // pointer at that moment, or it would keep one to freed memory.
    DestroyObjectChecked(Get<Rigidbody2D>(*b), true);
    EXPECT_EQ(joint->GetEngineJoint(), nullptr);
    EXPECT_EQ(GetPhysics2DWorld()->GetJointCount(), 0);
    // The hinge component is still enabled but has no engine joint, and a step must cope with
    // that.
    Step();
    // A connected body that no longer resolves counts as none.
    joint->ReCreate(false);
    ASSERT_NE(joint->GetEngineJoint(), nullptr);
    EXPECT_EQ(joint->GetEngineJoint()->GetBodyB(), GetPhysics2DGroundBody());
}
} // namespace
