// The effector base, the area and the point effectors through the manager's fixed step: the
// collider-mask rule, the records kept while disabled, the per-step forces and drags with their
// shared random draw, falloff and averaging, and the area's stored forms old and new.
#include "Runtime/Physics2D/Effector2DTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Physics2D/Physics2DEffectorsTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
using EffectorMaskTest = Effector2DTest;

// One row: the effector's mask settings, the body's layer and type, and the number of records
// expected after one step.
struct MaskCase
{
    const char* what;
    bool useMask;
    uint32_t mask;
    int layer;
    int32_t bodyType;
    size_t records;
};

// Each row puts a body at the centre of a fresh area, so the shapes always overlap and only the
// filter can keep the record from being made.
TEST_F(EffectorMaskTest, TheColliderMaskDecidesInsteadOfTheLayerMatrixAndTakesDynamicBodiesOnly)
{
    // The matrix ignores layers 0 and 8 both ways; the effector sits on layer 0.
    settings->SetLayerCollisionMask(0, ~(1u << 8));
    // Layer 0 lost bit 8 above and layer 8 loses bit 0 here, so neither side of the pair allows
    // the contact.
    settings->SetLayerCollisionMask(8, ~1u);
    // 256 is 1 << 8, the bit of layer 8 alone. With the mask on, the kinematic and static rows
    // fail on body type although their layer is accepted. The last row shows that this type rule
    // belongs to the mask: with it off, a kinematic body on layer 0 is recorded, since the matrix
    // still lets layer 0 meet layer 0.
    const MaskCase cases[] = {
        {"mask 0 refuses every body", true, 0u, 0, Rigidbody2D::kDynamic, 0},
        {"mask 256 takes layer 8 whatever the matrix says", true, 256u, 8, Rigidbody2D::kDynamic, 1},
        {"mask 256 refuses layer 0", true, 256u, 0, Rigidbody2D::kDynamic, 0},
        {"a kinematic body on a masked layer", true, 256u, 8, Rigidbody2D::kKinematic, 0},
        {"a static body on a masked layer", true, 256u, 8, Rigidbody2D::kStatic, 0},
        {"without the mask the matrix ignores layer 8", false, ~0u, 8, Rigidbody2D::kDynamic, 0},
        {"without the mask a kinematic body touches the trigger", false, ~0u, 0, Rigidbody2D::kKinematic, 1},
    };
    for (const MaskCase& c : cases)
    {
        AreaEffector2D* area = MakeEffector<AreaEffector2D>("area", Vector3f(0, 0, 0), Vector2f(4, 4));
        area->SetUseColliderMask(c.useMask);
        area->SetColliderMask(c.mask);
        Rigidbody2D* body = MakeBody("body", Vector3f(0, 0, 0), c.layer);
        // Set before the step, so the pair is filtered with the row's type and not as the dynamic
        // body MakeBody creates.
        body->SetBodyType(c.bodyType);
        Step();
        EXPECT_EQ(area->GetContacts().size(), c.records) << c.what;
        // All rows use the same spot, so leftovers would touch the next row's effector and change
        // its count.
        for (GameObject* object : objects)
            DestroyObjectChecked(object, true);
        // The list still holds pointers to the destroyed objects; the next row must not destroy
        // them again.
        objects.clear();
    }
}

// The contact exists before the mask changes, so this covers re-filtering rather than the
// filtering of a new pair.
TEST_F(EffectorMaskTest, ChangingTheMaskEndsTheContactOfABodyInsideAtTheNextCollide)
{
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("area", Vector3f(0, 0, 0), Vector2f(4, 4));
    Rigidbody2D* body = MakeBody("body", Vector3f(0, 0, 0));
    Step();
    ASSERT_EQ(area->GetContacts().size(), 1u);
    // 1 << 3 has no bit for layer 0, where the body is, so the pair is now refused.
    area->SetColliderMask(1u << 3);
    Step();
    EXPECT_TRUE(area->GetContacts().empty());
    // The world step uses up and clears the push left by the first step. A force read here could
    // only come from per-step work done after the contact ended.
    EXPECT_EQ(Engine(body).GetForce().x, 0.0f) << "no push once the contact ended";
}

// The first body is inside before the effector is disabled and the second enters while it is off,
// so kept and gained records are both covered.
TEST_F(EffectorMaskTest, ADisabledEffectorKeepsAndGainsRecordsAndPushesAgainWhenEnabled)
{
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("area", Vector3f(0, 0, 0), Vector2f(6, 6));
    // With the default angle of 0 this makes the push point along world +x, so the x component
    // alone carries it.
    area->SetUseGlobalAngle(true);
    Rigidbody2D* first = MakeBody("first", Vector3f(-1.5f, 0, 0));
    Step();
    // Per-step work runs after the world step, so the force is still waiting on the body here and
    // can be read. It is this step's push only, as earlier ones have been used up.
    EXPECT_FLOAT_EQ(Engine(first).GetForce().x, 10.0f);
    area->SetEnabled(false);
    // The unit boxes span -2 to -1 and 1 to 2: both lie inside the area, which reaches from -3 to
    // 3, and they do not touch each other.
    Rigidbody2D* second = MakeBody("second", Vector3f(1.5f, 0, 0));
    Step();
    EXPECT_EQ(area->GetContacts().size(), 2u) << "contacts begun while disabled are recorded";
    EXPECT_EQ(Engine(first).GetForce().x, 0.0f);
    area->SetEnabled(true);
    // No body has to leave and enter again: the records kept and made while disabled are enough to
    // push both.
    Step();
    EXPECT_FLOAT_EQ(Engine(first).GetForce().x, 10.0f);
    EXPECT_FLOAT_EQ(Engine(second).GetForce().x, 10.0f);
}

// Forces are given per body and not per record, which is why records of one body must be handled
// as a single run.
TEST_F(EffectorMaskTest, TwoCollidersOfOneEffectorGiveTwoRecordsAndOnePush)
{
    BoxCollider2D* left = nullptr;
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("area", Vector3f(0, 0, 0), Vector2f(1, 2), true, &left);
    // The two boxes cover x from -1 to 0 and from 0 to 1, and the unit box at the origin overlaps
    // both.
    left->SetOffset(Vector2f(-0.5f, 0));
    BoxCollider2D* right = AddAnother<BoxCollider2D>(*area->GetGameObjectPtr());
    right->SetSize(Vector2f(1, 2));
    right->SetOffset(Vector2f(0.5f, 0));
    right->SetIsTrigger(true);
    right->SetUsedByEffector(true);
    area->SetUseGlobalAngle(true);
    Rigidbody2D* body = MakeBody("body", Vector3f(0, 0, 0));
    Step();
    EXPECT_EQ(area->GetContacts().size(), 2u);
    // One push per record would give 20.
    EXPECT_FLOAT_EQ(Engine(body).GetForce().x, 10.0f) << "pushed once per step";
}

// The order matters: the effector goes first, then the body, so the contact ends when no effector
// is there to be told, and only then does a new effector arrive.
TEST_F(EffectorMaskTest, AnEffectorDestroyedWithABodyInsideLeavesNothingBehind)
{
    BoxCollider2D* box = nullptr;
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("area", Vector3f(0, 0, 0), Vector2f(4, 4), true, &box);
    Rigidbody2D* body = MakeBody("body", Vector3f(0, 0, 0));
    Step();
    ASSERT_EQ(area->GetContacts().size(), 1u);
    DestroyObjectChecked(area, true);
    // The collider outlives its effector, so a cached pointer left here would dangle when the
    // contact ends.
    EXPECT_EQ(box->GetEffector(), nullptr);
    Step();
    // The contact's end finds no effector; a new one on the game object starts without records.
    GameObject* owner = body->GetGameObjectPtr();
    // Taken off the list before it is destroyed by hand, or the list would keep a pointer to a
    // dead object.
    objects.erase(std::find(objects.begin(), objects.end(), owner));
    DestroyObjectChecked(owner, true);
    // The box is still marked as used by an effector, so it picks up the new one without being set
    // again.
    PointEffector2D* point = Add<PointEffector2D>(*box->GetGameObjectPtr());
    EXPECT_EQ(box->GetEffector(), point);
    Step(2);
    EXPECT_TRUE(point->GetContacts().empty());
}

using AreaEffectorTest = Effector2DTest;

// The expected force comes from a second generator in the same starting state, so it matches only
// if exactly one number was drawn before the force was set.
TEST_F(AreaEffectorTest, OneDrawPerStepGivesEveryBodyTheSameForceWithinTheVariation)
{
    // A second effector far away runs its steps without contacts first: it draws nothing.
    AreaEffector2D* idle = MakeEffector<AreaEffector2D>("idle", Vector3f(50, 0, 0), Vector2f(4, 4));
    idle->SetForceVariation(5.0f);
    // Had the idle effector drawn in these 30 steps, its first force on the late body would differ
    // from the area's.
    Step(30);
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("area", Vector3f(0, 0, 0), Vector2f(8, 4));
    area->SetForceVariation(5.0f);
    Rigidbody2D* a = MakeBody("a", Vector3f(-2, 0, 0));
    Rigidbody2D* b = MakeBody("b", Vector3f(2, 0, 0));
    Rigidbody2D* late = MakeBody("late", Vector3f(50, 0, 0));
    Step();
    Effector2DRandom fresh;
    // The base magnitude of 10 plus the first draw, in [0, 1], times the variation of 5.
    const float first = 10.0f + fresh.Next() * 5.0f;
    EXPECT_FLOAT_EQ(Engine(a).GetForce().x, first);
    EXPECT_FLOAT_EQ(Engine(late).GetForce().x, first) << "the idle effector's first draw is its first touch's";
    // Each starts at the opposite end of the range, so the first force measured replaces them.
    float lowest = 15.0f, highest = 10.0f;
    for (int i = 0; i < 20; ++i)
    {
        Step();
        const float force = Engine(a).GetForce().x;
        // Compared exactly: both bodies get the same computed force, while a draw for each body
        // would tell them apart.
        EXPECT_EQ(force, Engine(b).GetForce().x);
        EXPECT_GE(force, 10.0f);
        EXPECT_LE(force, 15.0f);
        lowest = std::min(lowest, force);
        highest = std::max(highest, force);
    }
    EXPECT_GT(highest - lowest, 0.5f) << "the magnitude varies from step to step";
}

TEST_F(AreaEffectorTest, ALocalAngleTurnsWithTheEffectorAndAGlobalOneDoesNot)
{
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("area", Vector3f(0, 0, 0), Vector2f(4, 4));
    // The quaternion holds half the angle, so pi / 4 here is a turn of 90 degrees about z.
    TransformOf(*area->GetGameObjectPtr())->SetRotation(Quaternionf(0, 0, std::sin(0.7853982f), std::cos(0.7853982f)));
    // Local, the 90 degrees add to the effector's 90 and give 180, a force of (-10, 0). Global,
    // they stand alone and give (0, 10).
    area->SetForceAngle(90.0f);
    Rigidbody2D* body = MakeBody("body", Vector3f(0, 0, 0));
    Step();
    EXPECT_NEAR(Engine(body).GetForce().x, -10.0f, 1e-4f);
    EXPECT_NEAR(Engine(body).GetForce().y, 0.0f, 1e-4f);
    area->SetUseGlobalAngle(true);
    Step();
    EXPECT_NEAR(Engine(body).GetForce().x, 0.0f, 1e-4f);
    EXPECT_NEAR(Engine(body).GetForce().y, 10.0f, 1e-4f);
}

TEST_F(AreaEffectorTest, TheColliderTargetPushesAtTheTouchingCollidersBoundsAndSpinsTheBody)
{
    struct Case
    {
        int32_t target;
        float torque;
    };
    // Only the right box of the body (1.5 from its centre of mass) touches; the force is +y.
    for (const Case& c : {Case{0, 0.0f}, Case{1, 15.0f}, Case{-1, 15.0f}})
    {
        // The area spans x from 1.5 to 2.5. The right box spans 1 to 2 and touches it; the left
        // one, from -2 to -1, does not.
        AreaEffector2D* area = MakeEffector<AreaEffector2D>("area", Vector3f(2, 0, 0), Vector2f(1, 1));
        area->SetUseGlobalAngle(true);
        area->SetForceAngle(90.0f);
        area->SetForceTarget(c.target);
        GameObject* object = Make("body", Vector3f(0, 0, 0));
        Rigidbody2D* body = Add<Rigidbody2D>(*object);
        Add<BoxCollider2D>(*object)->SetOffset(Vector2f(1.5f, 0));
        // The second box balances the first and keeps the centre of mass at the origin; without it
        // there would be no lever arm.
        AddAnother<BoxCollider2D>(*object)->SetOffset(Vector2f(-1.5f, 0));
        Step();
        EXPECT_EQ(area->GetForceTarget(), c.target) << "stored as the script gave it";
        EXPECT_NEAR(Engine(body).GetTorque(), c.torque, 1e-3f) << "target " << c.target;
        for (GameObject* made : objects)
            DestroyObjectChecked(made, true);
        objects.clear();
    }
}

TEST_F(AreaEffectorTest, DragsScaleTheVelocitiesEveryStepWhileInside)
{
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("area", Vector3f(0, 0, 0), Vector2f(10, 10));
    // Without a force, the drags are the only thing that changes the velocities.
    area->SetForceMagnitude(0.0f);
    area->SetDrag(1.0f);
    area->SetAngularDrag(2.0f);
    Rigidbody2D* body = MakeBody("body", Vector3f(0, 0, 0));
    // The body's own angular drag would scale the spin as well and hide the effector's factor.
    body->SetAngularDrag(0.0f);
    Engine(body).SetLinearVelocity(b2Vec2(1.0f, 0.5f));
    Engine(body).SetAngularVelocity(3.0f);
    b2Vec2 v(1.0f, 0.5f);
    float w = 3.0f;
    for (int i = 0; i < 3; ++i)
    {
        Step();
        // The factor is 1 / 1.02 for the velocity and 1 / 1.04 for the spin, compounded: after the
        // first step x is about 0.980 and the spin about 2.885.
        v = (1.0f / (1.0f + 1.0f * 0.02f)) * v;
        w = w * (1.0f / (1.0f + 2.0f * 0.02f));
        EXPECT_FLOAT_EQ(Engine(body).GetLinearVelocity().x, v.x) << i;
        EXPECT_FLOAT_EQ(Engine(body).GetLinearVelocity().y, v.y) << i;
        EXPECT_FLOAT_EQ(Engine(body).GetAngularVelocity(), w) << i;
    }
}

TEST_F(AreaEffectorTest, StoredFormsOldAndNew)
{
    // Version 1: the angle under its former name, world angles only, a target out of range.
    LegacyAreaEffector2DLayout legacy;
    AreaEffector2D* old = Add<AreaEffector2D>(*Make("old", Vector3f(0, 0, 0)));
    // Reading converts the old form but does not check ranges: the target 5 is still there until
    // CheckConsistency turns it into 0.
    SafeReadPhysics2DForm(WritePhysics2DLayout(legacy, "AreaEffector2D"), *old);
    EXPECT_FLOAT_EQ(old->GetForceAngle(), 45.0f);
    EXPECT_TRUE(old->GetUseGlobalAngle());
    EXPECT_EQ(old->GetForceTarget(), 5);
    old->CheckConsistency();
    EXPECT_EQ(old->GetForceTarget(), 0);

    AreaEffector2D* current = Add<AreaEffector2D>(*Make("current", Vector3f(0, 0, 0)));
    // The values set here differ from the defaults, so a field lost in writing or reading would
    // show. The global-angle flag stays off to prove that the conversion of version 1 data is not
    // applied to version 2.
    current->SetForceAngle(-30.0f);
    current->SetColliderMask(0x100u);
    current->SetUseColliderMask(false);
    current->SetDrag(3.0f);
    AreaEffector2D* read = Add<AreaEffector2D>(*Make("read", Vector3f(0, 0, 0)));
    SafeReadPhysics2DForm(WritePhysics2DObject(*current), *read);
    EXPECT_FALSE(read->GetUseGlobalAngle()) << "version 2 data keeps its local angle";
    EXPECT_FLOAT_EQ(read->GetForceAngle(), -30.0f);
    EXPECT_EQ(read->GetColliderMask(), 0x100u);
    EXPECT_FALSE(read->GetUseColliderMask());
    EXPECT_FLOAT_EQ(read->GetDrag(), 3.0f);
}

using PointEffectorTest = Effector2DTest;

TEST_F(PointEffectorTest, FalloffModesDivideByTheScaledDistanceFromOne)
{
    struct Case
    {
        int32_t mode;
        float distance;
        float scale;
        float force;
    };
    // At distance 0.5 the inverse square would give -40, but scaled distances below 1 count as 1,
    // so it stays -10. Distance 4 with scale 0.25 comes to exactly 1, which again is the full
    // force.
    const Case cases[] = {
        {PointEffector2D::kConstant, 0.5f, 1.0f, -10.0f},
        {PointEffector2D::kInverseSquared, 0.5f, 1.0f, -10.0f},
        {PointEffector2D::kInverseSquared, 4.0f, 1.0f, -10.0f / 16.0f},
        {PointEffector2D::kInverseLinear, 4.0f, 1.0f, -10.0f / 4.0f},
        {PointEffector2D::kInverseSquared, 4.0f, 0.25f, -10.0f},
        {7, 4.0f, 1.0f, -10.0f}, // only a script can store it: the constant force
        {-3, 4.0f, 1.0f, -10.0f},
    };
    for (const Case& c : cases)
    {
        PointEffector2D* point = MakeEffector<PointEffector2D>("point", Vector3f(0, 0, 0), Vector2f(20, 20));
        point->SetForceMode(c.mode);
        point->SetDistanceScale(c.scale);
        // On the x axis, so the whole force is in x and its sign shows a pull towards the source.
        Rigidbody2D* body = MakeBody("body", Vector3f(c.distance, 0, 0), 0, 0.1f);
        Step();
        EXPECT_NEAR(Engine(body).GetForce().x, c.force, 1e-5f) << "mode " << c.mode << " at " << c.distance;
        EXPECT_NEAR(Engine(body).GetForce().y, 0.0f, 1e-6f);
        for (GameObject* made : objects)
            DestroyObjectChecked(made, true);
        objects.clear();
    }
}

// The source and the body coincide, so the direction has length 0; dividing by it would put NaN
// into the force.
TEST_F(PointEffectorTest, ATargetAtTheSourceGetsNoForceButTheDrags)
{
    PointEffector2D* point = MakeEffector<PointEffector2D>("point", Vector3f(0, 0, 0), Vector2f(4, 4));
    point->SetAngularDrag(1.0f);
    Rigidbody2D* body = MakeBody("body", Vector3f(0, 0, 0), 0, 0.5f);
    body->SetAngularDrag(0.0f);
    Engine(body).SetAngularVelocity(1.0f);
    Step();
    EXPECT_EQ(Engine(body).GetForce().x, 0.0f);
    EXPECT_EQ(Engine(body).GetForce().y, 0.0f);
    // The drag of 1 over a step of 0.02 divides the spin by 1.02.
    EXPECT_FLOAT_EQ(Engine(body).GetAngularVelocity(), 1.0f / 1.02f);
}

TEST_F(PointEffectorTest, KinematicBodiesGetNeitherForceNorDrag)
{
    PointEffector2D* point = MakeEffector<PointEffector2D>("point", Vector3f(0, 0, 0), Vector2f(4, 4));
    // The mask takes dynamic bodies only, so with it on there would be no record and the checks
    // below would pass without testing anything.
    point->SetUseColliderMask(false);
    point->SetAngularDrag(1.0f);
    Rigidbody2D* body = MakeBody("body", Vector3f(1, 0, 0), 0, 0.5f);
    body->SetBodyType(Rigidbody2D::kKinematic);
    Engine(body).SetAngularVelocity(1.0f);
    Step();
    ASSERT_EQ(point->GetContacts().size(), 1u);
    EXPECT_EQ(Engine(body).GetForce().x, 0.0f);
    EXPECT_EQ(Engine(body).GetAngularVelocity(), 1.0f);
}

TEST_F(PointEffectorTest, ABodyTouchingWithTwoFixturesGetsTheirAverageAtTheAveragePoint)
{
    PointEffector2D* point = MakeEffector<PointEffector2D>("point", Vector3f(0, 0, 0), Vector2f(10, 10));
    // With the body as target, both fixtures would aim at (2, 0) and the force would be -10, so
    // averaging would not show.
    point->SetForceTarget(PointEffector2D::kCollider);
    GameObject* object = Make("body", Vector3f(2, 0, 0));
    Rigidbody2D* body = Add<Rigidbody2D>(*object);
    CircleCollider2D* upper = Add<CircleCollider2D>(*object);
    upper->SetRadius(0.25f);
    upper->SetOffset(Vector2f(0, 1));
    CircleCollider2D* lower = AddAnother<CircleCollider2D>(*object);
    lower->SetRadius(0.25f);
    lower->SetOffset(Vector2f(0, -1));
    Step();
    ASSERT_EQ(point->GetContacts().size(), 2u);
    // The circles sit at (2, 1) and (2, -1), each sqrt(5) from the source, so each gives about
    // -8.94 in x. Their sum would be -17.89, and the y parts cancel.
    EXPECT_NEAR(Engine(body).GetForce().x, -10.0f * 2.0f / std::sqrt(5.0f), 1e-4f) << "the average, not the sum";
    EXPECT_NEAR(Engine(body).GetForce().y, 0.0f, 1e-4f);
    // The mean of the two centres is (2, 0), the body's centre of mass.
    EXPECT_NEAR(Engine(body).GetTorque(), 0.0f, 1e-4f) << "applied at the mean of the two targets";
}

TEST_F(PointEffectorTest, TheVariationKeepsTheMagnitudeAboveTheBase)
{
    PointEffector2D* point = MakeEffector<PointEffector2D>("point", Vector3f(0, 0, 0), Vector2f(10, 10));
    point->SetForceVariation(5.0f);
    // Far enough out that 20 steps of pull leave the body on the positive side; past the source
    // the force would change sign and break the bounds below.
    Rigidbody2D* body = MakeBody("body", Vector3f(2, 0, 0), 0, 0.1f);
    for (int i = 0; i < 20; ++i)
    {
        Step();
        EXPECT_GE(Engine(body).GetForce().x, -10.0f);
        EXPECT_LE(Engine(body).GetForce().x, -5.0f);
    }
}
} // namespace
