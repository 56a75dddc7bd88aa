/*
 * Places shape pairs at chosen overlaps in a physics world, steps it, and checks the contacts that
 * result: which fixture ends up as A, which pairs get none, how materials mix and what manifold a
 * pairing yields. The flow is to create bodies and fixtures, run Step, look the contact up by its
 * two fixtures, then read its manifold, flags or recorded events. Scenes that must not influence
 * one another get their own caseWorld without gravity; the others use the fixture's world and
 * listener. A step of 0 is used where solving would disturb what is measured.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// gtest builds a new fixture object for every test, so bodies, contacts and recorded events never
// carry over from one test to the next.
struct ContactFixture : ::testing::Test
{
    ContactFixture() { world.SetContactListener(&listener); }

    // Steps until a contact between the two fixtures has been evaluated once.
    b2Contact* Evaluate(const b2Fixture* a, const b2Fixture* b)
    {
        world.Step(kStep, 8, 3);
        // Null when the pair has no contact, so callers assert on the result before using it.
        return FindContact(world, a, b);
    }

    b2World world{b2Vec2(0.0f, -9.81f)};
    RecordingListener listener;
};

// The distance runs between the two cap centres: with radius 0.25 and distance 1 the caps are
// centred at y = -0.5 and 0.5 and the shape reaches from -0.75 to 0.75. The placements below are
// worked out from this.
b2CapsuleShape UprightCapsule(float radius, float distance)
{
    b2CapsuleShape capsule;
    capsule.Set(radius, distance);
    return capsule;
}

b2Body* MakeTurnedBody(b2World& world, b2BodyType type, float x, float y, float angle)
{
    b2BodyDef def;
    def.type = type;
    def.position.Set(x, y);
    // In radians; 0.5 * b2_pi lays an upright capsule on its side.
    def.angle = angle;
    return world.CreateBody(def);
}

// Converts the manifold's local normal to world space, pointing from fixture A to fixture B. It
// means something only when the manifold has points, so the tests check pointCount first.
b2Vec2 WorldNormal(const b2Contact* contact)
{
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    return manifold.normal;
}

std::unique_ptr<b2ChainShape> Chain(std::initializer_list<b2Vec2> points, float radius)
{
    // This vector dies on return, so the chain has to hold its own copy of the points.
    const std::vector<b2Vec2> v(points);
    auto chain = std::make_unique<b2ChainShape>();
    chain->CreateChain(v.data(), static_cast<int32>(v.size()));
    chain->m_radius = radius;
    return chain;
}

// Sets the two end points and nothing else, so the edge has no neighbours to smooth its
// collisions.
b2EdgeShape MakeContactEdge(b2Vec2 a, b2Vec2 b)
{
    b2EdgeShape edge;
    edge.m_vertex1 = a;
    edge.m_vertex2 = b;
    return edge;
}
} // namespace

using b2ContactTest = ContactFixture;

TEST_F(b2ContactTest, FixtureAHasTheRegistryRowKindWhateverTheBroadPhaseOrder)
{
    const auto chainShape = Chain({b2Vec2(-3, 0), b2Vec2(3, 0)}, b2_polygonRadius);
    const b2ChainShape& chain = *chainShape;
    const b2CircleShape circle = CircleShape(0.5f);
    const b2PolygonShape box = BoxShape(0.5f, 0.5f);
    const b2CapsuleShape capsule = UprightCapsule(0.25f, 0.5f);
    struct Case
    {
        const char* name;
        const b2Shape* first;
        const b2Shape* second;
        b2Shape::Type expectedA;
    };
    // The first two rows are one pair added in both orders, and both must put the chain at A. The
    // remaining rows add the expected A second, so a contact that merely kept the order of
    // creation would fail them.
    const Case cases[] = {
        {"chain, circle", &chain, &circle, b2Shape::e_chain},
        {"circle, chain", &circle, &chain, b2Shape::e_chain},
        {"circle, polygon", &circle, &box, b2Shape::e_polygon},
        {"capsule, polygon", &capsule, &box, b2Shape::e_polygon},
        {"circle, capsule", &circle, &capsule, b2Shape::e_capsule},
    };
    for (const Case& c : cases)
    {
        // A new world per row, so shapes of earlier rows cannot overlap the current pair.
        b2World caseWorld(b2Vec2(0, 0));
        b2Body* first = MakeBody(caseWorld, b2_dynamicBody, 0, 0.2f);
        b2Fixture* f1 = AddShape(first, *c.first);
        b2Body* second = MakeBody(caseWorld, b2_dynamicBody, 0.1f, 0.3f);
        b2Fixture* f2 = AddShape(second, *c.second);
        caseWorld.Step(kStep, 8, 3);
        const b2Contact* contact = FindContact(caseWorld, f1, f2);
        ASSERT_NE(contact, nullptr) << c.name;
        EXPECT_EQ(contact->GetFixtureA()->GetType(), c.expectedA) << c.name;
    }
}

TEST_F(b2ContactTest, EdgeAndChainPairsAmongThemselvesGetNoContact)
{
    const b2EdgeShape edge = MakeContactEdge(b2Vec2(-1, 0), b2Vec2(1, 0));
    const auto chainShape = Chain({b2Vec2(-1, 0), b2Vec2(0, 0.01f), b2Vec2(1, 0)}, b2_polygonRadius);
    const b2ChainShape& chain = *chainShape;
    const std::pair<const b2Shape*, const b2Shape*> pairs[] = {
        {&edge, &edge}, {&edge, &chain}, {&chain, &chain}};
    for (const auto& [a, b] : pairs)
    {
        // Both bodies are dynamic and overlap, so neither the body types nor the distance can
        // account for a missing contact; the shape kinds must.
        b2Body* bodyA = MakeBody(world, b2_dynamicBody, 0, 0);
        AddShape(bodyA, *a, 0.0f);
        b2Body* bodyB = MakeBody(world, b2_dynamicBody, 0.1f, 0);
        AddShape(bodyB, *b, 0.0f);
        world.Step(kStep, 8, 3);
        EXPECT_EQ(world.GetContactCount(), 0);
        // The count above covers the whole world, so this pair has to be gone before the next one
        // is added.
        world.DestroyBody(bodyA);
        world.DestroyBody(bodyB);
    }
}

TEST_F(b2ContactTest, MaterialIsMixedOnceAtCreation)
{
    b2Body* ground = MakeBody(world, b2_staticBody, 0, 0);
    b2Fixture* groundFixture = AddShape(ground, BoxShape(5, 0.5f), 0.0f, false, 0.25f, 0.1f);
    // The box's bottom is at 0.4 and the ground's top at 0.5, an overlap of 0.1 that keeps the
    // pair in contact through the following steps.
    b2Body* body = MakeBody(world, b2_dynamicBody, 0, 0.9f);
    b2Fixture* fixture = AddShape(body, BoxShape(0.5f, 0.5f), 1.0f, false, 1.0f, 0.6f);
    b2Contact* contact = Evaluate(groundFixture, fixture);
    ASSERT_NE(contact, nullptr);
    // Friction is the geometric mean, sqrt(0.25 * 1.0) = 0.5, and restitution the larger of 0.1
    // and 0.6.
    EXPECT_FLOAT_EQ(contact->GetFriction(), 0.5f);
    EXPECT_FLOAT_EQ(contact->GetRestitution(), 0.6f);

    // These change the fixture alone. The live contact keeps the values it mixed when it was made,
    // as the checks after the step show.
    fixture->SetFriction(0.04f);
    fixture->SetRestitution(0.0f);
    world.Step(kStep, 8, 3);
    EXPECT_FLOAT_EQ(contact->GetFriction(), 0.5f);
    EXPECT_FLOAT_EQ(contact->GetRestitution(), 0.6f);

    // Recreated (apart, then back), the contact mixes the new values.
    body->SetTransform(b2Vec2(0, 20), 0);
    // At y = 20 the bounds no longer meet, so this step destroys the contact. The old pointer must
    // not be used after it; Evaluate fetches the new one.
    world.Step(kStep, 8, 3);
    body->SetTransform(b2Vec2(0, 0.9f), 0);
    contact = Evaluate(groundFixture, fixture);
    ASSERT_NE(contact, nullptr);
    // Now sqrt(0.25 * 0.04) = 0.1, and the larger of 0.1 and 0.0 is 0.1.
    EXPECT_FLOAT_EQ(contact->GetFriction(), 0.1f);
    EXPECT_FLOAT_EQ(contact->GetRestitution(), 0.1f);
}

TEST_F(b2ContactTest, ChainThickerThanTheSkinCollidesAsARoundedSegment)
{
    // The box overhangs the end of the chain's first segment by 0.01 and sinks 0.05 into it. As
    // an edge with its neighbour, the segment pushes the box up; as a bare rounded segment the
    // shallower overlap is sideways.
    struct Case
    {
        float chainRadius;
        bool sideways;
    };
    // The first radius does not exceed the polygon skin, so the segment is still treated as an
    // edge; the second does, and it becomes a rounded segment.
    for (const Case c : {Case{0.01f, false}, Case{0.05f, true}})
    {
        b2World caseWorld(b2Vec2(0, 0));
        b2Body* ground = MakeBody(caseWorld, b2_staticBody, 0, 0);
        // The temporary chain dies at the end of this statement, which works because a Box2D
        // fixture keeps its own clone of the shape.
        b2Fixture* chain =
            AddShape(ground, *Chain({b2Vec2(-2, 0), b2Vec2(0, 0), b2Vec2(2, 0)}, c.chainRadius));
        // The box spans x from -0.01 to 0.99 and y from -0.05 to 0.95. Leaving the first segment
        // sideways therefore takes 0.01, and leaving it upwards 0.05.
        b2Body* body = MakeBody(caseWorld, b2_dynamicBody, 0.49f, 0.45f);
        b2Fixture* box = AddBox(body, 0.5f, 0.5f);
        // dt 0: the pair is evaluated where it was put, before any solve moves it.
        caseWorld.Step(0.0f, 8, 3);

        // A chain makes one contact per child segment, and the box also lies over the second one.
        // A lookup by fixtures alone could return either, so the loop picks out child 0.
        const b2Contact* first = nullptr;
        for (const b2Contact* k = caseWorld.GetContactList(); k; k = k->GetNext())
            if (k->GetFixtureA() == chain && k->GetFixtureB() == box && k->GetChildIndexA() == 0)
                first = k;
        ASSERT_NE(first, nullptr) << c.chainRadius;
        ASSERT_GT(first->GetManifold()->pointCount, 0) << c.chainRadius;
        EXPECT_FLOAT_EQ(first->GetManifold()->radiusA, c.chainRadius);
        const b2Vec2 normal = WorldNormal(first);
        if (c.sideways)
            EXPECT_NEAR(b2Abs(normal.x), 1.0f, 1e-5f) << c.chainRadius;
        else
            EXPECT_NEAR(normal.y, 1.0f, 1e-5f) << c.chainRadius;
    }
}

TEST_F(b2ContactTest, ZeroLengthCapsuleActsAsACircle)
{
    b2CapsuleShape dot;
    dot.SetSegment(0.5f, b2Vec2(0, 0), b2Vec2(0, 0), b2Vec2(0.5f, 0));
    // A segment without length gets no body polygon, which leaves the round cap as the only thing
    // to collide with.
    ASSERT_EQ(dot.m_body.m_count, 0);
    const b2CircleShape disc = CircleShape(0.5f);

    // The radii add up to 0.5 + 0.3 = 0.8, so the first two distances touch and 0.81 just misses.
    // At 0.81 the bounds still overlap, so the contact exists but has no points.
    for (const float distance : {0.75f, 0.79f, 0.81f})
    {
        b2World caseWorld(b2Vec2(0, 0));
        b2Body* a1 = MakeBody(caseWorld, b2_dynamicBody, 0, 0);
        b2Fixture* capsule = AddShape(a1, dot);
        // (0.6, 0.8) has length 1, so the centres are exactly the given distance apart, on a slant
        // that favours neither axis.
        b2Body* b1 = MakeBody(caseWorld, b2_dynamicBody, distance * 0.6f, distance * 0.8f);
        b2Fixture* circleB1 = AddShape(b1, CircleShape(0.3f));
        // The same scene with a true circle, 100 to the right so that the two pairs never meet.
        b2Body* a2 = MakeBody(caseWorld, b2_dynamicBody, 100, 0);
        b2Fixture* circle = AddShape(a2, disc);
        b2Body* b2 = MakeBody(caseWorld, b2_dynamicBody, 100 + distance * 0.6f, distance * 0.8f);
        b2Fixture* circleB2 = AddShape(b2, CircleShape(0.3f));
        caseWorld.Step(kStep, 8, 3);

        const b2Contact* asCapsule = FindContact(caseWorld, capsule, circleB1);
        const b2Contact* asCircle = FindContact(caseWorld, circle, circleB2);
        ASSERT_NE(asCapsule, nullptr);
        ASSERT_NE(asCircle, nullptr);
        const b2Manifold* m1 = asCapsule->GetManifold();
        const b2Manifold* m2 = asCircle->GetManifold();
        ASSERT_EQ(m1->pointCount, m2->pointCount) << distance;
        EXPECT_EQ(m1->pointCount, distance < 0.8f ? 1 : 0);
        // Without points the remaining manifold fields hold nothing to compare.
        if (m1->pointCount == 0)
            continue;
        // Manifold points are stored in each body's local space, so the two scenes must agree
        // exactly in spite of the offset of 100.
        EXPECT_EQ(m1->type, m2->type);
        EXPECT_EQ(m1->localPoint, m2->localPoint);
        EXPECT_EQ(m1->points[0].localPoint, m2->points[0].localPoint);
        EXPECT_FLOAT_EQ(m1->radiusA, 0.5f);
    }
}

TEST_F(b2ContactTest, CapsuleOnABoxUsesItsBodyOnTheSideAndItsCapOnTheEnd)
{
    b2Body* ground = MakeBody(world, b2_staticBody, 0, 0);
    b2Fixture* groundFixture = AddBox(ground, 5, 0.5f, 0.0f);
    // With the ground's top at 0.5, the lying capsule is centred at 0.74 and overlaps by 0.01; the
    // standing one is centred at 1.245, so its lower end at 0.495 overlaps by 0.005.
    const b2CapsuleShape capsule = UprightCapsule(0.25f, 1.0f);

    // Lying: the body rectangle rests on the box with both corners.
    b2Body* lying = MakeTurnedBody(world, b2_dynamicBody, -2, 0.5f + 0.25f - 0.01f, 0.5f * b2_pi);
    b2Fixture* lyingFixture = AddShape(lying, capsule);
    // Standing: only the lower cap reaches the box.
    b2Body* standing = MakeBody(world, b2_dynamicBody, 2, 0.5f + 0.5f + 0.25f - 0.005f);
    b2Fixture* standingFixture = AddShape(standing, capsule);
    world.Step(kStep, 8, 3);

    const b2Contact* side = FindContact(world, groundFixture, lyingFixture);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->GetFixtureA(), groundFixture);
    EXPECT_EQ(side->GetManifold()->pointCount, 2);
    // The polygon skin instead of the capsule's 0.25 shows that the body rectangle, not a cap,
    // made this manifold.
    EXPECT_FLOAT_EQ(side->GetManifold()->radiusB, b2_polygonRadius);
    EXPECT_NEAR(WorldNormal(side).y, 1.0f, 1e-5f);

    const b2Contact* end = FindContact(world, groundFixture, standingFixture);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetManifold()->pointCount, 1);
    EXPECT_FLOAT_EQ(end->GetManifold()->radiusB, 0.25f);
    // The cap collides as a circle against a polygon: a face of the box is the reference and the
    // cap's centre the single point, with the cap radius as radiusB.
    EXPECT_EQ(end->GetManifold()->type, b2Manifold::e_faceA);
    EXPECT_NEAR(WorldNormal(end).y, 1.0f, 1e-5f);
}

TEST_F(b2ContactTest, CircleOnACapsuleTakesTheSideNormalOffTheCapsInnerHalf)
{
    const b2CapsuleShape capsule = UprightCapsule(0.25f, 1.0f);
    struct Case
    {
        const char* name;
        b2Vec2 circleAt;
        b2Vec2 normal;
    };
    // The radii add up to 0.5 and each circle sits 0.05 inside that. In the second row the offset
    // from the lower cap's centre is (0.45, 0.05), which as a plain circle pair would give a
    // normal of about (0.994, 0.110), far outside the tolerance around (1, 0).
    const Case cases[] = {
        {"beside the middle", b2Vec2(0.45f, 0), b2Vec2(1, 0)},
        // Near the lower cap but above its centre: the cap's inner half, so the side answers.
        {"beside the lower cap", b2Vec2(0.45f, -0.45f), b2Vec2(1, 0)},
        {"below the lower cap", b2Vec2(0, -0.95f), b2Vec2(0, -1)},
    };
    for (const Case& c : cases)
    {
        b2World caseWorld(b2Vec2(0, 0));
        b2Body* a = MakeBody(caseWorld, b2_dynamicBody, 0, 0);
        b2Fixture* fa = AddShape(a, capsule);
        b2Body* b = MakeBody(caseWorld, b2_dynamicBody, c.circleAt.x, c.circleAt.y);
        b2Fixture* fb = AddShape(b, CircleShape(0.25f));
        caseWorld.Step(0.0f, 8, 3);
        const b2Contact* contact = FindContact(caseWorld, fa, fb);
        ASSERT_NE(contact, nullptr) << c.name;
        ASSERT_EQ(contact->GetManifold()->pointCount, 1) << c.name;
        // The sign matters: the expected normals point away from the capsule, so they hold only
        // with the capsule as fixture A.
        const b2Vec2 normal = WorldNormal(contact);
        EXPECT_NEAR(normal.x, c.normal.x, 1e-5f) << c.name;
        EXPECT_NEAR(normal.y, c.normal.y, 1e-5f) << c.name;
    }
}

TEST_F(b2ContactTest, CapsulePairsStackOnTheirBodiesAndMeetCapToCap)
{
    const b2CapsuleShape capsule = UprightCapsule(0.25f, 1.0f);

    b2Body* bottom = MakeTurnedBody(world, b2_staticBody, 0, 0, 0.5f * b2_pi);
    b2Fixture* bottomFixture = AddShape(bottom, capsule);
    // Two lying capsules touch at a centre distance of 0.5, so 0.49 overlaps them by 0.01. The
    // upright pair touches at 0.5 + 0.25 + 0.25 + 0.5 = 1.5, so 1.49 gives the same overlap.
    b2Body* top = MakeTurnedBody(world, b2_dynamicBody, 0, 0.49f, 0.5f * b2_pi);
    b2Fixture* topFixture = AddShape(top, capsule);

    b2Body* lower = MakeBody(world, b2_staticBody, 10, 0);
    b2Fixture* lowerFixture = AddShape(lower, capsule);
    // Exactly in line, end on end.
    b2Body* upper = MakeBody(world, b2_dynamicBody, 10, 1.49f);
    b2Fixture* upperFixture = AddShape(upper, capsule);
    world.Step(kStep, 8, 3);

    const b2Contact* stacked = FindContact(world, bottomFixture, topFixture);
    ASSERT_NE(stacked, nullptr);
    EXPECT_EQ(stacked->GetManifold()->pointCount, 2);
    // Two polygon skins mean that body met body; a cap would have brought its radius of 0.25.
    EXPECT_FLOAT_EQ(stacked->GetManifold()->radiusA, b2_polygonRadius);
    EXPECT_FLOAT_EQ(stacked->GetManifold()->radiusB, b2_polygonRadius);
    // Both shapes are the same kind, so the test leaves open which one is A and accepts either
    // sign.
    EXPECT_NEAR(b2Abs(WorldNormal(stacked).y), 1.0f, 1e-5f);

    const b2Contact* ends = FindContact(world, lowerFixture, upperFixture);
    ASSERT_NE(ends, nullptr);
    EXPECT_EQ(ends->GetManifold()->pointCount, 1);
    // Cap against cap is a plain circle pair, hence one point and no reference face.
    EXPECT_EQ(ends->GetManifold()->type, b2Manifold::e_circles);
    EXPECT_NEAR(b2Abs(WorldNormal(ends).y), 1.0f, 1e-5f);
}

TEST_F(b2ContactTest, StaticTriggersWakeWhatTheyTouchMovingOnesDoNot)
{
    b2Body* staticTrigger = MakeBody(world, b2_staticBody, 0, 0);
    b2Fixture* staticSensor = AddBox(staticTrigger, 1, 1, 0.0f, true);
    // The final false starts the body asleep.
    b2Body* sleeperA = MakeBody(world, b2_dynamicBody, 0.5f, 0, false);
    b2Fixture* fa = AddBox(sleeperA, 0.5f, 0.5f);

    b2Body* movingTrigger = MakeBody(world, b2_kinematicBody, 10, 0);
    b2Fixture* movingSensor = AddBox(movingTrigger, 1, 1, 0.0f, true);
    b2Body* sleeperB = MakeBody(world, b2_dynamicBody, 10.5f, 0, false);
    b2Fixture* fb = AddBox(sleeperB, 0.5f, 0.5f);

    // Called directly so that waking is seen when the contacts are created, before any step has
    // updated or solved them.
    world.GetContactManager().FindNewContacts();
    EXPECT_TRUE(sleeperA->IsAwake());
    EXPECT_FALSE(sleeperB->IsAwake());

    world.Step(kStep, 8, 3);
    EXPECT_FALSE(sleeperB->IsAwake());
    // The kinematic trigger is itself awake, so its contact is updated and reports the begin
    // although the box goes on sleeping.
    EXPECT_EQ(listener.Count(ContactEvent::kBegin, movingSensor, fb), 1);
    EXPECT_EQ(listener.Count(ContactEvent::kBegin, staticSensor, fa), 1);
    // Sensors get no manifold and no pre-solve.
    EXPECT_EQ(FindContact(world, movingSensor, fb)->GetManifold()->pointCount, 0);
    EXPECT_EQ(listener.Count(ContactEvent::kPreSolve), 0);
}

TEST_F(b2ContactTest, PersistentlyDisabledContactComesBackEnabledOnlyAsANewContact)
{
    b2Body* ground = MakeBody(world, b2_staticBody, 0, 0);
    b2Fixture* groundFixture = AddBox(ground, 5, 0.5f);
    b2Body* body = MakeBody(world, b2_dynamicBody, 0, 0.9f);
    b2Fixture* fixture = AddBox(body, 0.5f, 0.5f);

    bool disable = true;
    // Captures the flag by reference, so clearing it later changes what this same callback does
    // for the next contact.
    listener.onBegin = [&](b2Contact* contact)
    {
        if (disable)
        {
            contact->SetEnabled(false);
            contact->SetPersistentlyDisabled();
        }
    };
    b2Contact* contact = Evaluate(groundFixture, fixture);
    ASSERT_NE(contact, nullptr);
    // An update normally enables a contact again, so SetEnabled(false) alone would not outlast the
    // first pass. Unsupported, the box sinks under gravity, but in these few steps it stays in
    // overlap.
    for (int i = 0; i < 3; ++i)
    {
        world.Step(kStep, 8, 3);
        EXPECT_TRUE(contact->IsTouching());
        EXPECT_FALSE(contact->IsEnabled());
    }

    // A pre-solve disable lasts one update only.
    disable = false;
    // Separation destroys the contact together with its persistent mark, so the box meets the
    // ground again through a new, enabled one.
    body->SetTransform(b2Vec2(0, 20), 0);
    world.Step(kStep, 8, 3);
    EXPECT_EQ(FindContact(world, groundFixture, fixture), nullptr);
    body->SetTransform(b2Vec2(0, 0.9f), 0);
    world.Step(kStep, 8, 3);
    contact = FindContact(world, groundFixture, fixture);
    ASSERT_NE(contact, nullptr);
    listener.onPreSolve = [](b2Contact* c) { c->SetEnabled(false); };
    world.Step(kStep, 8, 3);
    EXPECT_TRUE(contact->IsTouching());
    EXPECT_FALSE(contact->IsEnabled());
    EXPECT_FALSE(contact->IsPersistentlyDisabled());
    // With nothing left to disable it, the next update turns the contact on again.
    listener.onPreSolve = nullptr;
    world.Step(kStep, 8, 3);
    EXPECT_TRUE(contact->IsEnabled());
}

TEST_F(b2ContactTest, ImpulsesFollowPointsWithTheSameFeatures)
{
    b2Body* ground = MakeBody(world, b2_staticBody, 0, 0);
    b2Fixture* groundFixture = AddBox(ground, 5, 0.5f);
    b2Body* body = MakeBody(world, b2_dynamicBody, 0, 0.99f);
    b2Fixture* fixture = AddBox(body, 0.5f, 0.5f);
    b2Contact* contact = Evaluate(groundFixture, fixture);
    ASSERT_NE(contact, nullptr);
    ASSERT_EQ(contact->GetManifold()->pointCount, 2);
    // The two points get different pairs, (5, 0) and (0, 7), so swapped, merged or dropped
    // impulses would all show.
    contact->GetManifold()->points[0].normalImpulse = 5;
    contact->GetManifold()->points[0].tangentImpulse = 0;
    contact->GetManifold()->points[1].normalImpulse = 0;
    contact->GetManifold()->points[1].tangentImpulse = 7;
    // Points are told apart by feature key because their order in the manifold may change between
    // updates.
    const uint32 id0 = contact->GetManifold()->points[0].id.key;

    // dt 0: only the collide runs, so the carried impulses are not solved over.
    world.Step(0.0f, 8, 3);
    ASSERT_EQ(contact->GetManifold()->pointCount, 2);
    for (int32 i = 0; i < 2; ++i)
    {
        const b2ManifoldPoint& p = contact->GetManifold()->points[i];
        // Exact comparison is right here: the values are carried over, not computed.
        EXPECT_EQ(p.normalImpulse, p.id.key == id0 ? 5.0f : 0.0f);
        EXPECT_EQ(p.tangentImpulse, p.id.key == id0 ? 0.0f : 7.0f);
    }
}
