// The platform effector through the manager's fixed step: one-way landing and passing, the surface
// arc and rotational offset, one-way grouping across adjacent colliders, side friction, settings
// changed under living contacts, and its stored form under the former field names.
#include "Runtime/Physics2D/Effector2DTestSupport.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Physics2DEffectorsTestSupport.h"

#include <algorithm>

namespace
{
class PlatformEffectorTest : public Effector2DTest
{
protected:
    // With the default size the top face is at y = 0.25, so a half-unit box resting on it has its
    // centre at 0.5. The expected heights in these tests follow from that.
    PlatformEffector2D* MakePlatform(const Vector2f& size = Vector2f(4, 0.5f))
    {
        return MakeEffector<PlatformEffector2D>("platform", Vector3f(0, 0, 0), size, false);
    }
    // A half-unit box.
    Rigidbody2D* MakeSmallBody(const Vector3f& position, const Vector2f& velocity)
    {
        Rigidbody2D* body = MakeBody("box", position);
        Get<BoxCollider2D>(*body->GetGameObjectPtr())->SetSize(Vector2f(0.5f, 0.5f));
        body->SetVelocity(velocity);
        return body;
    }
    // Steps and returns the highest y the body reached.
    float StepAndTrack(Rigidbody2D* body, int steps)
    {
        // The start height counts too, so a body that only falls returns the height it began at.
        float highest = Engine(body).GetPosition().y;
        for (int i = 0; i < steps; ++i)
        {
            Step();
            highest = std::max(highest, Engine(body).GetPosition().y);
        }
        return highest;
    }
};

TEST_F(PlatformEffectorTest, OneWayArcAndOffsetDecideWhichSideIsSolid)
{
    settings->SetGravity(Vector2f(0, -9.81f));
    struct Case
    {
        const char* what;
        float offset;
        float surfaceArc;
        float startY;
        float speedY;
        float lowest;  // the final y lies between these
        float highest;
    };
    // An offset of 180 makes up (0, -1). A box arriving from above then has s = -1 and passes,
    // while one from below has s = 1 and is stopped. That last box falls back under gravity, which
    // is why it too must end below -2.
    const Case cases[] = {
        {"falling from above it lands", 0, 180, 2, 0, 0.45f, 0.55f},
        {"a surface arc of 0 lets everything through", 0, 0, 2, 0, -100, -2},
        {"turned by 180 it lets a box from above through", 180, 180, 2, 0, -100, -2},
        {"turned by 180 it stops a box thrown up from below", 180, 180, -1, 6, -100, -2},
    };
    for (const Case& c : cases)
    {
        PlatformEffector2D* platform = MakePlatform();
        platform->SetRotationalOffset(c.offset);
        platform->SetSurfaceArc(c.surfaceArc);
        Rigidbody2D* box = MakeSmallBody(Vector3f(0, c.startY, 0), Vector2f(0, c.speedY));
        const float highest = StepAndTrack(box, 100);
        const float y = Engine(box).GetPosition().y;
        EXPECT_GT(y, c.lowest) << c.what;
        EXPECT_LT(y, c.highest) << c.what;
        if (c.speedY > 0.0f)
        {
            // Touching the underside at -0.25 puts the box's centre at -0.5; the bound leaves 0.05
            // for overlap.
            EXPECT_LT(highest, -0.45f) << c.what << ": never got past the underside";
        }
        // Each case builds its platform at the origin, so the previous one has to go first.
        // Clearing the list drops the pointers to the destroyed objects.
        for (GameObject* made : objects)
            DestroyObjectChecked(made, true);
        objects.clear();
    }
}

TEST_F(PlatformEffectorTest, ABoxThrownUpPassesThroughAndThenLandsFromAbove)
{
    settings->SetGravity(Vector2f(0, -9.81f));
    MakePlatform();
    Rigidbody2D* box = MakeSmallBody(Vector3f(0, -1, 0), Vector2f(0, 8));
    // Thrown from -1 at speed 8, the box would peak near -1 + 64 / 19.62 = 2.26, well clear of the
    // platform. That matters because the disabling belongs to the contact: the box must leave so
    // that a new contact, with its normal pointing up, begins on the way down.
    const float highest = StepAndTrack(box, 250);
    EXPECT_GT(highest, 1.0f) << "went through";
    EXPECT_NEAR(Engine(box).GetPosition().y, 0.5f, 0.05f) << "and stands on it";
    EXPECT_NEAR(Engine(box).GetLinearVelocity().y, 0.0f, 0.05f);
}

TEST_F(PlatformEffectorTest, OneWayGroupingLetsABodyPassingOneColliderPassTheOther)
{
    for (bool grouping : {false, true})
    {
        BoxCollider2D* left = nullptr;
        PlatformEffector2D* platform =
            MakeEffector<PlatformEffector2D>("platform", Vector3f(0, 0, 0), Vector2f(2, 1), false, &left);
        // The two colliders meet at x = 0: the left one spans -2 to 0, the right one 0 to 2.
        left->SetOffset(Vector2f(-1, 0));
        BoxCollider2D* right = AddAnother<BoxCollider2D>(*platform->GetGameObjectPtr());
        right->SetSize(Vector2f(2, 1));
        right->SetOffset(Vector2f(1, 0));
        // Without this the right collider would be an ordinary solid one, and grouping would have
        // no effect on it.
        right->SetUsedByEffector(true);
        platform->SetUseOneWayGrouping(grouping);
        // Up into the left collider from below, then sideways into the right one's side: that
        // contact alone is a side contact, solid at the default arc.
        Rigidbody2D* box = MakeSmallBody(Vector3f(-1.5f, -2, 0), Vector2f(0, 5));
        // Long enough for the box to enter the left collider, which disables that contact. It must
        // still be inside when it turns sideways, since grouping searches the body's current
        // contacts.
        Step(20);
        box->SetVelocity(Vector2f(5, 0));
        Step(20);
        const float x = Engine(box).GetPosition().x;
        if (grouping)
        {
            EXPECT_GT(x, 0.3f) << "passed into the right collider";
        }
        else
        {
            // Against the side at x = 0, the box's centre stops at -0.25. The contact is solid
            // because its normal is at right angles to up: s and k are both about 0.
            EXPECT_LT(x, -0.2f) << "stopped at the right collider's side";
        }
        for (GameObject* made : objects)
            DestroyObjectChecked(made, true);
        objects.clear();
    }
}

TEST_F(PlatformEffectorTest, SideContactsLoseFrictionUnlessAskedAndTheTopKeepsTheMix)
{
    for (bool sideFriction : {false, true})
    {
        PlatformEffector2D* platform = MakePlatform(Vector2f(1, 4));
        // Takes the one-way test out, so no contact is dropped and just the side handling is
        // measured.
        platform->SetUseOneWay(false);
        platform->SetUseSideFriction(sideFriction);
        // Pressed into the left side while sliding up it.
        Rigidbody2D* side = MakeSmallBody(Vector3f(-0.76f, 0, 0), Vector2f(2, 3));
        // The platform's top is at y = 2, so this box starts 0.05 above it, and the side box
        // starts 0.01 from the left face. Both touch within the three steps.
        Rigidbody2D* top = MakeSmallBody(Vector3f(0, 2.3f, 0), Vector2f(0, -2));
        Step(3);
        ASSERT_NE(Engine(side).GetContactList(), nullptr);
        ASSERT_NE(Engine(top).GetContactList(), nullptr);
        // Both surfaces have friction 0.4, and Box2D mixes by the root of the product: sqrt(0.4 *
        // 0.4) = 0.4.
        EXPECT_FLOAT_EQ(Engine(side).GetContactList()->contact->GetFriction(), sideFriction ? 0.4f : 0.0f);
        EXPECT_FLOAT_EQ(Engine(top).GetContactList()->contact->GetFriction(), 0.4f) << "the mixed friction on top";
        const float slide = Engine(side).GetLinearVelocity().y;
        if (!sideFriction)
        {
            // Exact equality works because this test sets no gravity and a frictionless contact
            // cannot change the speed along the face.
            EXPECT_FLOAT_EQ(slide, 3.0f) << "slides without friction";
        }
        else
        {
            // Pressing in at speed 2 with friction 0.4 can cost about 0.8 of the upward speed, so
            // 2.9 leaves plenty of room.
            EXPECT_LT(slide, 2.9f);
        }
        for (GameObject* made : objects)
            DestroyObjectChecked(made, true);
        objects.clear();
    }
}

TEST_F(PlatformEffectorTest, ChangedSettingsLeaveLivingContactsAsTheyBegan)
{
    settings->SetGravity(Vector2f(0, -9.81f));
    PlatformEffector2D* platform = MakePlatform();
    Rigidbody2D* standing = MakeSmallBody(Vector3f(-1, 1, 0), Vector2f(0, 0));
    Step(60);
    ASSERT_NEAR(Engine(standing).GetPosition().y, 0.5f, 0.05f);
    // Either change would let a newly arriving box fall through. The standing one stays because
    // its contact was judged when it began.
    platform->SetSurfaceArc(0.0f);
    platform->SetRotationalOffset(180.0f);
    Step(60);
    EXPECT_NEAR(Engine(standing).GetPosition().y, 0.5f, 0.05f) << "still standing";

    // A box on its way up through a platform that becomes solid keeps passing.
    settings->SetGravity(Vector2f(0, 0));
    // Two units high, from y = -1 to 1, so the box is still inside when the settings change.
    PlatformEffector2D* thick =
        MakeEffector<PlatformEffector2D>("thick", Vector3f(10, 0, 0), Vector2f(4, 2), false);
    Rigidbody2D* passing = MakeSmallBody(Vector3f(10, -1.5f, 0), Vector2f(0, 2));
    Step(20);
    // With one-way off, a new contact from below would be solid; the box gets on only because its
    // existing contact stays disabled.
    thick->SetUseOneWay(false);
    thick->SetRotationalOffset(90.0f);
    Step(60);
    // At 1.5 the box's lower edge is at 1.25, above the top face at 1, so it has passed right
    // through.
    EXPECT_GT(Engine(passing).GetPosition().y, 1.5f);
}

TEST_F(PlatformEffectorTest, StoredFormsUnderFormerNamesAndTheLoadedRanges)
{
    LegacyPlatformEffector2DLayout legacy;
    PlatformEffector2D* old = Add<PlatformEffector2D>(*Make("old", Vector3f(0, 0, 0)));
    // The results below differ from the defaults (one-way on, side friction and bounce off, side
    // arc 1), so they can only come from the former names being mapped.
    SafeReadPhysics2DForm(WritePhysics2DLayout(legacy, "PlatformEffector2D"), *old);
    EXPECT_FALSE(old->GetUseOneWay());
    EXPECT_TRUE(old->GetUseSideFriction());
    EXPECT_TRUE(old->GetUseSideBounce());
    EXPECT_FLOAT_EQ(old->GetSideArc(), 30.0f);
    EXPECT_FLOAT_EQ(old->GetSurfaceArc(), 180.0f) << "absent fields keep their values";

    PlatformEffector2D* current = Add<PlatformEffector2D>(*Make("current", Vector3f(0, 0, 0)));
    // Values other than the defaults, so a field skipped in writing or reading would show.
    current->SetUseOneWayGrouping(true);
    current->SetRotationalOffset(-45.0f);
    current->SetSurfaceArc(90.0f);
    PlatformEffector2D* read = Add<PlatformEffector2D>(*Make("read", Vector3f(0, 0, 0)));
    SafeReadPhysics2DForm(WritePhysics2DObject(*current), *read);
    EXPECT_TRUE(read->GetUseOneWayGrouping());
    EXPECT_FLOAT_EQ(read->GetRotationalOffset(), -45.0f);
    EXPECT_FLOAT_EQ(read->GetSurfaceArc(), 90.0f);

    legacy.sideAngleVariance = 500.0f;
    SafeReadPhysics2DForm(WritePhysics2DLayout(legacy, "PlatformEffector2D"), *old);
    // Reading does not go through the setters, so the clamp from 500 to 180 is asked for
    // explicitly.
    old->CheckConsistency();
    EXPECT_FLOAT_EQ(old->GetSideArc(), 180.0f);
}
} // namespace
