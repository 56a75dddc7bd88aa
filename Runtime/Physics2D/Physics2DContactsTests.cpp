// The 2D contact records and their messages through the manager's steps: which targets get which
// message in what order, sleeping pairs, rebuilt shapes, changes inside callbacks, silent ends,
// the pair filter, ignored pairs and layers, and the materials the fixtures take.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
// One delivery as the receiving game object's Transform saw it.
struct Delivery
{
    // Name of the game object that owns the Transform the handler was called on. Tests compare it
    // with the names given to Make, so the names within one test have to differ.
    std::string receiver;
    // Filled from the matching kMessages entry. It also decides which of the two payload fields
    // below carries data.
    std::string message;
    // Held by value, so a test can still read it after the manager has changed or erased its own
    // record. For a trigger message it stays value-initialised.
    Contact2D contact;  // the collision record as delivered
    // Null for collision messages, because the delivery is value-initialised and this field is
    // then left alone.
    Object* other;      // the trigger parameter
};

// The handler is a plain function without a context argument, so it shares its log with the tests
// through this static. It outlives a single test, which is why SetUp empties it.
std::vector<Delivery>& Deliveries()
{
    static std::vector<Delivery> deliveries;
    return deliveries;
}
// Runs inside each delivery when set.
std::function<void(const Delivery&)>& DuringDelivery()
{
    // Empty until a test assigns it. RecordDelivery tests for that first, since calling an empty
    // std::function throws.
    static std::function<void(const Delivery&)> action;
    return action;
}

// The handler is registered for these six messages and looks their names up here as well, so a
// message added to the list is both received and named.
const MessageIdentifier* const kMessages[] = {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D,
                                              &kOnTriggerEnter2D,   &kOnTriggerStay2D,   &kOnTriggerExit2D};

// Turns the message ID back into a name, reads the payload that belongs to that kind of message,
// logs the delivery and only then runs the test's action.
void RecordDelivery(Object* receiver, int messageID, MessageData& data)
{
    Delivery delivery{};
    // The cast holds because SetUp registers this handler for the Transform type alone, and a
    // Transform is a Component.
    GameObject* owner = static_cast<Component*>(receiver)->GetGameObjectPtr();
    delivery.receiver = owner != nullptr ? owner->GetName() : "";
    for (const MessageIdentifier* message : kMessages)
        if (message->messageID == messageID)
            delivery.message = message->name;
    // The two kinds carry different payload types: a trigger passes an Object*, a collision a
    // pointer to a Contact2D. The name picks the branch, so a new trigger message needs "Trigger"
    // in its name or its data is read as the wrong type.
    if (delivery.message.find("Trigger") != std::string::npos)
        delivery.other = data.GetData<Object*>();
    else
        delivery.contact = *data.GetData<const Contact2D*>();
    // Logged before the action runs, so an action sees its own delivery counted: during the first
    // one Deliveries().size() is 1, not 0.
    Deliveries().push_back(delivery);
    // The action gets a reference into the vector. If it sets off another delivery, the vector may
    // reallocate, and the reference must not be used after that.
    if (DuringDelivery())
        DuringDelivery()(Deliveries().back());
}

// Adds a message log to the components fixture. Tests build a scene with Ground and Box, step it,
// and read the log through Messages and Count, or look at the manager's records through Contacts.
class Physics2DContactsTest : public Physics2DComponentsTest
{
protected:
    void SetUp() override
    {
        // The base comes first, so the handler registration and the test body run on a scene that
        // is already set up.
        Physics2DComponentsTest::SetUp();
        // Every game object has a Transform: its handler sees each delivery to the object once.
        static const bool registered = [] {
            // Runs once per process, in the first SetUp, because the lambda initialises a static
            // local. Later tests rely on the same registration.
            for (const MessageIdentifier* message : kMessages)
                GetMessageHandler().RegisterMessageCallback(Transform::s_TypeRecord, *message, &RecordDelivery,
                                                            message->parameterType);
            // Comes after the loop, so that the six registrations are in place when the callbacks
            // are resolved.
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)registered;
        // Both statics may still hold what the test before left in them, and StepUntilEnter would
        // take an old Enter for a new one.
        Deliveries().clear();
        DuringDelivery() = nullptr;
    }
    void TearDown() override
    {
        // Actions capture locals of the test body by reference, and those are gone by now. The
        // action is dropped before the base tears the scene down, so a message sent meanwhile
        // cannot run it.
        DuringDelivery() = nullptr;
        Physics2DComponentsTest::TearDown();
    }

    static Physics2DContacts& Contacts() { return GetPhysics2DGlobalState()->contacts; }
    // The 10 x 1 ground box at the origin on the ground body.
    GameObject* Ground(const char* name = "ground", const Vector3f& at = Vector3f(0, 0, 0))
    {
        // No Rigidbody2D is added. The box is 1 high, so at the default position its top face lies
        // at y = 0.5, the height the starting positions of the falling boxes are measured against.
        GameObject* ground = Make(name, at);
        Add<BoxCollider2D>(*ground)->SetSize(Vector2f(10.0f, 1.0f));
        return ground;
    }
    // A dynamic 1 x 1 box whose rigidbody and collider share its game object.
    GameObject* Box(const char* name, const Vector3f& at)
    {
        // The lower face is 0.5 below the centre. Placed at y = 1.2 the box starts 0.2 above the
        // ground's top and has to fall; placed at 0.99 it overlaps the ground by 0.01 and touches
        // without falling.
        GameObject* box = Make(name, at);
        Add<Rigidbody2D>(*box);
        Add<BoxCollider2D>(*box);
        return box;
    }
    // Gives the message names in delivery order. An empty receiver selects the whole log, any
    // other keeps the deliveries to game objects of that name.
    static std::vector<std::string> Messages(const std::string& receiver = "")
    {
        std::vector<std::string> messages;
        for (const Delivery& d : Deliveries())
            if (receiver.empty() || d.receiver == receiver)
                messages.push_back(d.message);
        return messages;
    }
    // Counts over all receivers. One touching pair whose two sides are single game objects
    // therefore adds 2, not 1, for each kind of message.
    static int Count(const std::string& message)
    {
        int n = 0;
        for (const Delivery& d : Deliveries())
            n += d.message == message;
        return n;
    }
    // Steps until the first Enter; false when none came within the limit.
    static bool StepUntilEnter(int limit = 100)
    {
        // Makes at least one step, and looks at the whole log rather than at the newest step. An
        // Enter left from earlier would end the loop after one step, so tests that repeat a scene
        // clear the log first.
        for (int i = 0; i < limit; ++i)
        {
            Step();
            // Checked after the step has finished, so the messages to both sides are in the log
            // when this returns.
            if (Count("OnCollisionEnter2D") + Count("OnTriggerEnter2D") > 0)
                return true;
        }
        return false;
    }
};

// Follows one pair through its life: the fall, Enter, a Stay, then sleep. The last part shows that
// silence does not mean the pair has ended, as its record still says touching.
TEST_F(Physics2DContactsTest, AFallingBoxGetsOneEnterThenStaysWhileAwakeAndTheRecordOutlivesTheStaysWhenAsleep)
{
    GameObject* ground = Ground();
    GameObject* box = Box("box", Vector3f(0, 1.2f, 0));
    ASSERT_TRUE(StepUntilEnter());
    // One Enter for each game object: the box's collider shares the rigidbody's object.
    EXPECT_EQ(Messages("box"), std::vector<std::string>{"OnCollisionEnter2D"});
    EXPECT_EQ(Messages("ground"), std::vector<std::string>{"OnCollisionEnter2D"});
    ASSERT_EQ(Deliveries().size(), 2u);
    // A reference into the log, good until the Clear further down. The checks on it have to stay
    // above that line.
    const Contact2D& entered = Deliveries()[0].contact;
    // Box2D keeps at most two points for a pair of 2D shapes: two for a face lying flat, one for a
    // corner.
    EXPECT_GE(entered.contactCount, 1);
    EXPECT_LE(entered.contactCount, 2);
    // The normal points from A to B: up when the ground is A.
    const float up = entered.colliderA == Get<Collider2D>(*ground) ? 1.0f : -1.0f;
    EXPECT_NEAR(entered.normal.y, up, 1e-4f);
    // The sign works out for either order. With the ground as A, the box is B and moves down, so a
    // negative y times 1 is below zero; with the box as A, the ground moves up relative to it, and
    // a positive y times -1 is below zero too.
    EXPECT_LT(entered.relativeVelocity.y * up, 0.0f) << "B approaches A";

    Deliveries().clear();
    Step();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"OnCollisionStay2D", "OnCollisionStay2D"}));

    Rigidbody2D* body = Get<Rigidbody2D>(*box);
    // The step limit keeps a box that stays awake from hanging the test; the assertion after the
    // loop then reports it.
    for (int i = 0; i < 300 && body->IsAwake(); ++i)
        Step();
    ASSERT_FALSE(body->IsAwake());
    // Drops the Stays sent while the box was settling, so that the three steps below are judged
    // alone.
    Deliveries().clear();
    Step(3);
    EXPECT_TRUE(Deliveries().empty()) << "no Stay while both sides sleep";
    const Contact2D* record = Contacts().FindContact(*Get<Collider2D>(*box), *Get<Collider2D>(*ground));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->state, kContact2DTouching);
    EXPECT_TRUE(Get<Collider2D>(*box)->IsTouching(Get<Collider2D>(*ground)));
    // The mask has one bit for each layer. Bit 0 stands for the layer the pair is on and matches;
    // bit 5 does not.
    EXPECT_TRUE(Get<Collider2D>(*box)->IsTouchingLayers(1u << 0));
    EXPECT_FALSE(Get<Collider2D>(*box)->IsTouchingLayers(1u << 5));
}

// Puts rigidbody and collider on different game objects on both sides, so one touch gives four
// deliveries and their order can be read from the receivers' names.
TEST_F(Physics2DContactsTest, DeliveryGoesToRigidbodyAColliderARigidbodyBColliderBAndAChildColliderHearsItAgain)
{
    GameObject* lower = Make("lower", Vector3f(0, 0, 0));
    // Kinematic, so gravity leaves the lower body in place while the dynamic upper one comes down
    // on it.
    Add<Rigidbody2D>(*lower)->SetBodyType(Rigidbody2D::kKinematic);
    GameObject* lowerChild = Make("lowerChild", Vector3f(0, 0, 0), TransformOf(*lower));
    Add<BoxCollider2D>(*lowerChild)->SetSize(Vector2f(10.0f, 1.0f));
    GameObject* upper = Make("upper", Vector3f(0, 1.1f, 0));
    Add<Rigidbody2D>(*upper);
    GameObject* upperChild = Make("upperChild", Vector3f(0, 1.1f, 0), TransformOf(*upper));
    Add<BoxCollider2D>(*upperChild);
    ASSERT_TRUE(StepUntilEnter());
    ASSERT_EQ(Deliveries().size(), 4u);
    const Contact2D& record = Deliveries()[0].contact;
    // Which collider becomes A is not fixed by the test. The expected order is built from the
    // record, so either outcome passes as long as the A side comes first.
    const bool lowerIsA = record.colliderA == Get<Collider2D>(*lowerChild);
    const std::vector<std::string> expected =
        lowerIsA ? std::vector<std::string>{"lower", "lowerChild", "upper", "upperChild"}
                 : std::vector<std::string>{"upper", "upperChild", "lower", "lowerChild"};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Deliveries()[i].receiver, expected[i]) << i;
        EXPECT_EQ(Deliveries()[i].message, "OnCollisionEnter2D");
        // Entries 0 and 1 belong to side A and expect flipped 1; entries 2 and 3 belong to side B
        // and expect 0.
        EXPECT_EQ(Deliveries()[i].contact.flipped, i < 2 ? 1 : 0) << "the A side is delivered flipped";
    }
    // The colliders sit on the children, yet the record names the rigidbody of the parent.
    EXPECT_EQ(record.rigidbodyA, Get<Rigidbody2D>(lowerIsA ? *lower : *upper));
}

TEST_F(Physics2DContactsTest, ATriggerPairSendsTheOtherCollidersAndNoPoints)
{
    GameObject* zone = Make("zone", Vector3f(0, 0, 0));
    BoxCollider2D* trigger = Add<BoxCollider2D>(*zone);
    // Half a unit high around y = 0, so it reaches from -0.25 to 0.25 and the ball, starting at
    // 1.0, begins outside and leaves again below.
    trigger->SetSize(Vector2f(4.0f, 0.5f));
    trigger->SetIsTrigger(true);
    GameObject* ball = Make("ball", Vector3f(0, 1.0f, 0));
    Add<Rigidbody2D>(*ball);
    CircleCollider2D* circle = Add<CircleCollider2D>(*ball);
    ASSERT_TRUE(StepUntilEnter());
    ASSERT_EQ(Deliveries().size(), 2u);
    for (const Delivery& d : Deliveries())
    {
        EXPECT_EQ(d.message, "OnTriggerEnter2D");
        // Each side is handed the collider of the opposite side: the ball hears of the zone's box,
        // the zone hears of the ball's circle.
        EXPECT_EQ(d.other, d.receiver == "ball" ? static_cast<Object*>(trigger) : static_cast<Object*>(circle));
    }
    const Contact2D* record = Contacts().FindContact(*trigger, *circle);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->isTrigger, 1);
    EXPECT_EQ(record->contactCount, 0);
    // The ball falls through: Stays, then one Exit for each side.
    for (int i = 0; i < 100 && Count("OnTriggerExit2D") == 0; ++i)
        Step();
    // The loop ends after the step that brought the first Exit, so a count of 2 also shows that
    // both sides heard of it in the same step.
    EXPECT_EQ(Count("OnTriggerExit2D"), 2);
    EXPECT_GT(Count("OnTriggerStay2D"), 0);
    EXPECT_EQ(Count("OnCollisionEnter2D"), 0);
}

// Steps the Box2D world directly, so a touch can start and finish before ReportContacts runs. The
// report has to send both messages in order and may not drop the pair because it is already over.
TEST_F(Physics2DContactsTest, APairThatBeganAndEndedBetweenTwoReportsGetsEnterThenExit)
{
    GameObject* zone = Make("zone", Vector3f(0, 0, 0));
    BoxCollider2D* trigger = Add<BoxCollider2D>(*zone);
    trigger->SetIsTrigger(true);
    GameObject* ball = Make("ball", Vector3f(0, 0.6f, 0));
    // At 20 units a second the ball, whose lower edge starts level with the zone's top at 0.5,
    // crosses the one-unit zone within the few steps below.
    Add<Rigidbody2D>(*ball)->SetVelocity(Vector2f(0.0f, -20.0f));
    Add<CircleCollider2D>(*ball)->SetRadius(0.1f);
    // Two world steps without a report between them: in, then through and out.
    b2World* world = GetPhysics2DWorld();
    // In 0.02 s the ball moves about 0.4 down, from 0.6 to roughly 0.2, which is inside the zone.
    world->Step(0.02f, 8, 3);
    // Another 0.05 s carries it about 1 unit further, to roughly -0.8, below the zone's lower edge
    // at -0.5.
    world->Step(0.05f, 8, 3);
    // Box2D updates contacts at the start of a step, from the positions the step before left. This
    // third step is the one that notices that the ball is out.
    world->Step(0.05f, 8, 3);
    Contacts().ReportContacts();
    EXPECT_EQ(Messages("ball"), (std::vector<std::string>{"OnTriggerEnter2D", "OnTriggerExit2D"}));
    EXPECT_EQ(Contacts().GetContactCount(), 0u) << "the ended record is erased";
}

// Replacing a shape makes Box2D end the old contact and begin a new one. Scripts should hear of
// that only if the colliders are really apart afterwards.
TEST_F(Physics2DContactsTest, ARebuiltRestingShapeSendsNothingWhileItTouchesAndExitWhenItNoLongerDoes)
{
    struct Case
    {
        const char* name;
        Vector2f offset;
        // Counted over both sides, so one ended pair makes 2.
        int exits;
    };
    const Case cases[] = {{"still touching", Vector2f(0.01f, 0.0f), 0}, {"moved away", Vector2f(0.0f, 5.0f), 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ground();
        GameObject* box = Box("box", Vector3f(0, 1.0f, 0));
        ASSERT_TRUE(StepUntilEnter());
        Step();
        Deliveries().clear();
        // The first offset slides the box 0.01 sideways, still on the ground. The second lifts its
        // shape 5 units, well clear of it.
        Get<BoxCollider2D>(*box)->SetOffset(c.offset);
        Step();
        EXPECT_EQ(Count("OnCollisionEnter2D"), 0);
        EXPECT_EQ(Count("OnCollisionExit2D"), c.exits);
        for (GameObject* object : objects)
            DestroyObjectChecked(object, true);
        // The list still holds pointers to the objects just destroyed, so it is emptied before the
        // next case adds its own.
        objects.clear();
        Deliveries().clear();
    }
}

// The same scene runs under both settings. The first receiver disables the ground's collider, and
// the number of Enters shows whether the other side was still told.
TEST_F(Physics2DContactsTest, DisablingAColliderInsideEnterSkipsTheRestOfThatPairOnlyWhenChangesStopCallbacks)
{
    for (bool changeStops : {true, false})
    {
        SCOPED_TRACE(changeStops);
        settings->SetChangeStopsCallbacks(changeStops);
        GameObject* ground = Ground();
        Box("box", Vector3f(0, 1.2f, 0));
        DuringDelivery() = [&](const Delivery& d) {
            // A size of 1 means the first delivery, since the log is filled before the action
            // runs. Later deliveries leave the collider alone.
            if (d.message == "OnCollisionEnter2D" && Deliveries().size() == 1)
                Get<Collider2D>(*ground)->SetEnabled(false);
        };
        ASSERT_TRUE(StepUntilEnter());
        // With the setting on, the pair is dropped after the first receiver, giving 1; with it
        // off, the second receiver is told as well, giving 2.
        EXPECT_EQ(Count("OnCollisionEnter2D"), changeStops ? 1 : 2);
        // The action refers to this pass's ground, so it has to go before that object is destroyed
        // below.
        DuringDelivery() = nullptr;
        Deliveries().clear();
        Step(2);
        EXPECT_EQ(Count("OnCollisionExit2D"), 0) << "a disabled collider ends its pairs silently";
        EXPECT_EQ(Contacts().GetContactCount(), 0u);
        for (GameObject* object : objects)
            DestroyObjectChecked(object, true);
        objects.clear();
        Deliveries().clear();
    }
}

// Tries to destroy a collider from within its own Enter. The component must survive the call,
// because deliveries still waiting refer to it.
TEST_F(Physics2DContactsTest, ImmediateDestroysInsideCallbacksAreRefusedAndTheQueuedRecordsStayValid)
{
    Ground();
    GameObject* box = Box("box", Vector3f(0, 1.2f, 0));
    LogCapture log;
    bool refused = false;
    DuringDelivery() = [&](const Delivery& d) {
        if (d.receiver == "box" && d.message == "OnCollisionEnter2D")
        {
            DestroyObjectChecked(Get<BoxCollider2D>(*box), false);
            // Still finding the component right after the call is the proof that the destroy was
            // turned down.
            refused = Get<BoxCollider2D>(*box) != nullptr;
        }
    };
    testing::internal::CaptureStdout();
    const bool entered = StepUntilEnter();
    testing::internal::GetCapturedStdout();
    // Asserted only after the capture of stdout has ended. A failed ASSERT returns from the test
    // at once and would otherwise leave the capture open.
    ASSERT_TRUE(entered);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(log.Contains("Destroying components immediately is not permitted during physics trigger/contact"));
    EXPECT_EQ(Count("OnCollisionEnter2D"), 2) << "both sides still hear of the pair";
    EXPECT_EQ(GetRestrictedOperations() & 1u, 0u) << "the mask is given back after the report";
}

// Three ways to take a collider out of play, with one result: the record goes and no Exit is sent.
// A shape that merely moves away, by contrast, does send Exit.
TEST_F(Physics2DContactsTest, DisabledDeactivatedOrDestroyedCollidersEndTheirPairsWithoutExit)
{
    enum Way
    {
        kDisable,
        kDeactivate,
        kDestroy
    };
    for (Way way : {kDisable, kDeactivate, kDestroy})
    {
        SCOPED_TRACE(way);
        Ground();
        GameObject* box = Box("box", Vector3f(0, 1.2f, 0));
        ASSERT_TRUE(StepUntilEnter());
        Deliveries().clear();
        if (way == kDisable)
            Get<BoxCollider2D>(*box)->SetEnabled(false);
        else if (way == kDeactivate)
            box->SetActive(false);
        else
            DestroyObjectChecked(Get<BoxCollider2D>(*box), false);
        Step(2);
        EXPECT_EQ(Count("OnCollisionExit2D"), 0);
        EXPECT_EQ(Contacts().GetContactCount(), 0u);
        for (GameObject* object : objects)
            DestroyObjectChecked(object, true);
        objects.clear();
    }
}

TEST_F(Physics2DContactsTest, APersistentlyDisabledContactKeepsItsRecordButIsNotTouchingUntilItEnds)
{
    GameObject* ground = Ground();
    GameObject* box = Box("box", Vector3f(0, 0.99f, 0));
    // Without gravity the overlapping box is not pressed down, so the touch depends on the
    // positions set by the test.
    Get<Rigidbody2D>(*box)->SetGravityScale(0.0f);
    Step();
    Collider2D* boxCollider = Get<Collider2D>(*box);
    Collider2D* groundCollider = Get<Collider2D>(*ground);
    ASSERT_TRUE(boxCollider->IsTouching(groundCollider));
    // The ground is the one thing the box meets, so the first entry in the body's contact list is
    // this pair.
    b2Contact* contact = Get<Rigidbody2D>(*box)->GetBody()->GetContactList()->contact;
    // What a one-way platform does to a contact it lets pass.
    contact->SetPersistentlyDisabled();
    Step();
    ASSERT_NE(Contacts().FindContact(*boxCollider, *groundCollider), nullptr);
    EXPECT_FALSE(boxCollider->IsTouching(groundCollider));
    // A mask with every bit set rules out a layer mismatch; the answer is false because the
    // contact is switched off.
    EXPECT_FALSE(boxCollider->IsTouchingLayers(~0u));

    // Ending the touch gives the flag up: touching again is an ordinary contact.
    Get<Rigidbody2D>(*box)->SetPosition(Vector2f(0.0f, 3.0f));
    Step();
    EXPECT_EQ(Count("OnCollisionExit2D"), 2);
    Get<Rigidbody2D>(*box)->SetPosition(Vector2f(0.0f, 0.99f));
    // The teleported pair is found at the end of one step and touches at the next.
    Step(2);
    EXPECT_TRUE(boxCollider->IsTouching(groundCollider));
}

// Removes the record while Box2D still holds a touching contact. Moving the box away then ends
// that contact, and the end has to cope with finding no record.
TEST_F(Physics2DContactsTest, AnEndForAPairWithoutARecordDoesNothing)
{
    Ground();
    GameObject* box = Box("box", Vector3f(0, 0.99f, 0));
    Get<Rigidbody2D>(*box)->SetGravityScale(0.0f);
    Step();
    Contacts().RemoveCollider(*Get<Collider2D>(*box));
    ASSERT_EQ(Contacts().GetContactCount(), 0u);
    Deliveries().clear();
    Get<Rigidbody2D>(*box)->SetPosition(Vector2f(0.0f, 3.0f));
    Step(2);
    EXPECT_TRUE(Deliveries().empty());
    EXPECT_EQ(Contacts().GetContactCount(), 0u);
}

// ---- The pair filter

TEST_F(Physics2DContactsTest, PairsWithoutADynamicBodyTouchOnlyWithFullKinematicContactsOrASensor)
{
    enum Kind
    {
        kKinematic,
        kKinematicFull,
        kStaticCollider,
        kKinematicSensor
    };
    struct Case
    {
        Kind a, b;
        bool touches;
    };
    const Case cases[] = {
        {kKinematic, kKinematic, false},      {kKinematicFull, kKinematic, true},
        {kKinematic, kKinematicFull, true},   {kKinematic, kKinematicSensor, true},
        {kStaticCollider, kKinematic, false}, {kStaticCollider, kKinematicFull, true},
        {kStaticCollider, kKinematicSensor, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        Collider2D* colliders[2];
        for (int side = 0; side < 2; ++side)
        {
            const Kind kind = side == 0 ? c.a : c.b;
            // The two unit boxes are half a unit apart and so overlap. A pair that does not touch
            // was therefore refused by the filter, not missed through distance.
            GameObject* object = Make(side == 0 ? "a" : "b", Vector3f(0.0f, side * 0.5f, 0.0f));
            // A plain static collider gets no rigidbody at all; the other three kinds differ in
            // the full-contacts flag and the trigger flag.
            if (kind != kStaticCollider)
            {
                Rigidbody2D* body = Add<Rigidbody2D>(*object);
                body->SetBodyType(Rigidbody2D::kKinematic);
                body->SetUseFullKinematicContacts(kind == kKinematicFull);
            }
            colliders[side] = Add<BoxCollider2D>(*object);
            colliders[side]->SetIsTrigger(kind == kKinematicSensor);
        }
        Step();
        EXPECT_EQ(colliders[0]->IsTouching(colliders[1]), c.touches);
        for (GameObject* object : objects)
            DestroyObjectChecked(object, true);
        objects.clear();
    }
}

TEST_F(Physics2DContactsTest, TheFilterRefusesAColliderThatReportsItselfDisabledWhateverTheOrder)
{
    GameObject* a = Box("a", Vector3f(0, 0, 0));
    GameObject* b = Box("b", Vector3f(0, 0.5f, 0));
    BoxCollider2D* colliderA = Get<BoxCollider2D>(*a);
    b2Fixture* fixtureA = colliderA->GetFixtures()[0];
    b2Fixture* fixtureB = Get<BoxCollider2D>(*b)->GetFixtures()[0];
    // Shows that the pair is accepted at first, so the refusals below come from the changed
    // enabled state.
    ASSERT_TRUE(Physics2DContacts::ShouldCollide(fixtureA, fixtureB));
    // Stored data read over a live collider turns it off without the rebuild an enable change
    // makes, so its fixture is still there to be asked about.
    GameObject* template_ = Make("template", Vector3f(0, 10, 0));
    BoxCollider2D* disabled = Add<BoxCollider2D>(*template_);
    disabled->SetEnabled(false);
    SafeReadPhysics2DForm(WritePhysics2DObject(*disabled), *colliderA);
    ASSERT_FALSE(colliderA->GetEnabled());
    // The same fixture pointer proves that reading the data made no rebuild, and that fixtureA may
    // still be passed to the filter.
    ASSERT_EQ(colliderA->GetFixtures()[0], fixtureA);
    EXPECT_FALSE(Physics2DContacts::ShouldCollide(fixtureA, fixtureB));
    EXPECT_FALSE(Physics2DContacts::ShouldCollide(fixtureB, fixtureA));
}

TEST_F(Physics2DContactsTest, IgnoredPairsStopTouchingAtTheNextStepInEitherOrder)
{
    GameObject* ground = Ground();
    GameObject* box = Box("box", Vector3f(0, 1.2f, 0));
    ASSERT_TRUE(StepUntilEnter());
    Collider2D* a = Get<Collider2D>(*box);
    Collider2D* b = Get<Collider2D>(*ground);
    Physics2DManager& manager = *GetPhysics2DManager();
    manager.IgnoreCollision(a, b, true);
    EXPECT_TRUE(manager.GetIgnoreCollision(b, a));
    EXPECT_TRUE(manager.GetIgnoreCollision(a, b));
    Deliveries().clear();
    // One step is enough for the manager to end the pair, and unlike a disabled collider an
    // ignored pair does send Exit to both sides.
    Step();
    EXPECT_FALSE(a->IsTouching(b));
    EXPECT_EQ(Count("OnCollisionExit2D"), 2);

    // Null or identical colliders are left alone.
    manager.IgnoreCollision(a, a, true);
    manager.IgnoreCollision(nullptr, a, true);
    EXPECT_FALSE(manager.GetIgnoreCollision(a, a));
    EXPECT_FALSE(manager.GetIgnoreCollision(nullptr, a));

    // Given in the opposite order from the call that set it, so clearing is shown not to depend on
    // the order either.
    manager.IgnoreCollision(b, a, false);
    EXPECT_FALSE(manager.GetIgnoreCollision(a, b));
    for (int i = 0; i < 100 && !a->IsTouching(b); ++i)
        Step();
    EXPECT_TRUE(a->IsTouching(b));

    // Deactivating a collider forgets its pairs; disabling keeps them.
    manager.IgnoreCollision(a, b, true);
    a->SetEnabled(false);
    EXPECT_TRUE(manager.GetIgnoreCollision(a, b));
    box->SetActive(false);
    EXPECT_FALSE(manager.GetIgnoreCollision(a, b));
}

// The two rows disagree on purpose: row 3 lacks bit 5, row 5 has every bit. With the layer 3
// fixture first the answer is no, with the layer 5 fixture first it is yes.
TEST_F(Physics2DContactsTest, OnlyRowAOfTheLayerMatrixIsAsked)
{
    GameObject* three = Box("three", Vector3f(0, 0, 0));
    GameObject* five = Box("five", Vector3f(0, 0.5f, 0));
    three->SetLayer(3);
    five->SetLayer(5);
    settings->SetLayerCollisionMask(3, ~(1u << 5));
    settings->SetLayerCollisionMask(5, ~0u);
    b2Fixture* fixtureThree = Get<Collider2D>(*three)->GetFixtures()[0];
    b2Fixture* fixtureFive = Get<Collider2D>(*five)->GetFixtures()[0];
    EXPECT_FALSE(Physics2DContacts::ShouldCollide(fixtureThree, fixtureFive));
    EXPECT_TRUE(Physics2DContacts::ShouldCollide(fixtureFive, fixtureThree));
}

TEST_F(Physics2DContactsTest, IgnoringALayerPairRefiltersOnlyTheBodiesOnThoseLayers)
{
    // Two ground boxes on layer 4, one body resting on each: the one on layer 9 and the one on
    // layer 7, whose pair with layer 4 was cleared without a re-filter.
    GameObject* groundLeft = Ground("left", Vector3f(-6, 0, 0));
    // Each ground is 10 wide, so they cover x from -11 to -1 and from 1 to 11 and neither box can
    // reach the other's ground.
    GameObject* groundRight = Ground("right", Vector3f(6, 0, 0));
    groundLeft->SetLayer(4);
    groundRight->SetLayer(4);
    GameObject* nine = Box("nine", Vector3f(-6, 1.2f, 0));
    GameObject* seven = Box("seven", Vector3f(6, 1.2f, 0));
    nine->SetLayer(9);
    seven->SetLayer(7);
    // Two pairs with two sides each make four Enters; the loop waits for both boxes to land.
    for (int i = 0; i < 100 && Count("OnCollisionEnter2D") < 4; ++i)
        Step();
    ASSERT_EQ(Count("OnCollisionEnter2D"), 4);
    // Clears the pair in both rows, since the filter reads just the row of whichever collider
    // comes first.
    settings->SetLayerCollisionMask(4, settings->GetLayerCollisionMask(4) & ~(1u << 7));
    settings->SetLayerCollisionMask(7, settings->GetLayerCollisionMask(7) & ~(1u << 4));
    GetPhysics2DManager()->IgnoreLayerCollision(4, 9, true);
    EXPECT_TRUE(GetPhysics2DManager()->GetIgnoreLayerCollision(9, 4));
    Step();
    EXPECT_FALSE(Get<Collider2D>(*nine)->IsTouching(Get<Collider2D>(*groundLeft)));
    EXPECT_TRUE(Get<Collider2D>(*seven)->IsTouching(Get<Collider2D>(*groundRight)))
        << "a mask set alone re-filters nothing";
    // Gives both layer pairs back, including 4 and 7, which were cleared through the masks.
    GetPhysics2DManager()->IgnoreLayerCollision(4, 9, false);
    GetPhysics2DManager()->IgnoreLayerCollision(4, 7, false);
}

// ---- Materials

struct NamedOnlyLayout
{
    // A stored form with a name and no friction or bounciness, used to see what a load does with
    // values it does not find.
    core::string name = "bare";

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
    }
};

PhysicsMaterial2D* NewMaterial()
{
    // Makes a material with its default values. The caller has to delete it with
    // DeleteObjectImmediate, as the fixture's object list does not know of it.
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(TypeOf<PhysicsMaterial2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ResetObjectToDefaults(*material);
    return material;
}

// The setters clamp at once, while a load takes the stored number as it is and leaves the clamping
// to CheckConsistency.
TEST_F(Physics2DContactsTest, MaterialValuesStayWithinTheirRangeThroughSettersAndLoads)
{
    PhysicsMaterial2D* material = NewMaterial();
    EXPECT_FLOAT_EQ(material->GetFriction(), 0.4f);
    EXPECT_FLOAT_EQ(material->GetBounciness(), 0.0f);
    struct Case
    {
        float in, out;
    };
    // Below the range -1 becomes 0, above it 200000 becomes 100000, and 0.7 passes through
    // unchanged.
    for (const Case& c : {Case{-1.0f, 0.0f}, Case{200000.0f, 100000.0f}, Case{0.7f, 0.7f}})
    {
        material->SetFriction(c.in);
        material->SetBounciness(c.in);
        EXPECT_FLOAT_EQ(material->GetFriction(), c.out) << c.in;
        EXPECT_FLOAT_EQ(material->GetBounciness(), c.out) << c.in;
    }

    StoredPhysicsMaterial2DLayout stored;
    stored.friction = 150000.0f;
    stored.bounciness = -3.0f;
    SafeReadPhysics2DForm(WritePhysics2DLayout(stored, "PhysicsMaterial2D"), *material);
    // Still out of range here; the next call brings 150000 down to 100000 and the bounciness of -3
    // up to 0.
    EXPECT_FLOAT_EQ(material->GetFriction(), 150000.0f);
    material->CheckConsistency();
    EXPECT_FLOAT_EQ(material->GetFriction(), 100000.0f);
    EXPECT_FLOAT_EQ(material->GetBounciness(), 0.0f);
    EXPECT_STREQ(material->GetName(), "stored");

    // The engine's own stored form reads back the same; a form without the values keeps them.
    material->SetFriction(0.25f);
    material->SetBounciness(0.5f);
    PhysicsMaterial2D* copy = NewMaterial();
    SafeReadPhysics2DForm(WritePhysics2DObject(*material), *copy);
    EXPECT_FLOAT_EQ(copy->GetFriction(), 0.25f);
    EXPECT_FLOAT_EQ(copy->GetBounciness(), 0.5f);
    NamedOnlyLayout bare;
    SafeReadPhysics2DForm(WritePhysics2DLayout(bare, "PhysicsMaterial2D"), *copy);
    // The friction from the load before remains, while the name has been replaced.
    EXPECT_FLOAT_EQ(copy->GetFriction(), 0.25f);
    EXPECT_STREQ(copy->GetName(), "bare");
    DeleteObjectImmediate(copy);
    DeleteObjectImmediate(material);
}

// Fixtures take a copy of the friction when the material is set on the collider, so a later edit
// of the shared material does not reach them.
TEST_F(Physics2DContactsTest, ASharedMaterialChangeReachesFixturesOnlyWhenTheMaterialIsSetAgain)
{
    PhysicsMaterial2D* material = NewMaterial();
    material->SetFriction(0.2f);
    GameObject* ground = Ground();
    BoxCollider2D* groundBox = Get<BoxCollider2D>(*ground);
    groundBox->SetSharedMaterial(PPtr<PhysicsMaterial2D>(material));
    EXPECT_FLOAT_EQ(groundBox->GetFixtures()[0]->GetFriction(), 0.2f);

    material->SetFriction(0.9f);
    EXPECT_FLOAT_EQ(groundBox->GetFixtures()[0]->GetFriction(), 0.2f) << "existing fixtures keep theirs";
    // Setting the reference again (through none, as an equal reference is no change).
    groundBox->SetSharedMaterial(PPtr<PhysicsMaterial2D>());
    groundBox->SetSharedMaterial(PPtr<PhysicsMaterial2D>(material));
    EXPECT_FLOAT_EQ(groundBox->GetFixtures()[0]->GetFriction(), 0.9f);

    // A contact made afterwards mixes the new value: sqrt(0.9 * 0.4) with the box's fallback.
    GameObject* box = Box("box", Vector3f(0, 1.2f, 0));
    ASSERT_TRUE(StepUntilEnter());
    const b2Contact* contact = Get<Rigidbody2D>(*box)->GetBody()->GetContactList()->contact;
    // The product is 0.36 and its root 0.6, so the contact uses neither 0.9 nor 0.4 as it stands.
    EXPECT_NEAR(contact->GetFriction(), std::sqrt(0.9f * 0.4f), 1e-5f);
    // The collider lets go of the material before it is deleted, so the scene is not left
    // referring to a deleted object.
    groundBox->SetSharedMaterial(PPtr<PhysicsMaterial2D>());
    DeleteObjectImmediate(material);
}
} // namespace
