// The surface effector through the manager's fixed step: the target speed along the tangent on a
// floor and a wall, friction and bounce switched off at contact begin and on living contacts,
// kinematic bodies left alone, the contact-point push that spins, and its stored form.
#include "Runtime/Physics2D/Effector2DTestSupport.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"

namespace
{
// Shares a surface with speed 2 and force scale 1, so one pass closes the whole gap between a
// body's tangential speed and 2.
class SurfaceEffectorTest : public Effector2DTest
{
protected:
    SurfaceEffector2D* MakeSurface(const Vector3f& position, const Vector2f& size)
    {
        SurfaceEffector2D* surface = MakeEffector<SurfaceEffector2D>("surface", position, size, false);
        surface->SetSpeed(2.0f);
        surface->SetForceScale(1.0f);
        return surface;
    }
    // Null while the body touches nothing, so tests assert on it before reading friction or
    // velocity.
    static b2Contact* FirstContact(Rigidbody2D* body)
    {
        b2ContactEdge* edge = Engine(body).GetContactList();
        return edge != nullptr ? edge->contact : nullptr;
    }
};

TEST_F(SurfaceEffectorTest, AFullForceScaleReachesTheSpeedAlongTheTangentInOneStep)
{
    settings->SetGravity(Vector2f(0, -9.81f));
    MakeSurface(Vector3f(0, 0, 0), Vector2f(20, 1));
    Rigidbody2D* box = MakeBody("box", Vector3f(0, 1, 0));
    // The box has to settle first, because the effector acts only on contacts that exist.
    Step(30);
    // Only x is replaced; keeping the solver's y leaves the box resting. The gap is then 2 - (-3)
    // = 5, which a full force scale closes in one pass.
    box->SetVelocity(Vector2f(-3, Engine(box).GetLinearVelocity().y));
    Step();
    EXPECT_FLOAT_EQ(Engine(box).GetLinearVelocity().x, 2.0f) << "right after the per-step pass";
}

// The wall's outward normal (1, 0) gives the tangent (0, -1), so speed 2 becomes a y velocity of
// -2.
TEST_F(SurfaceEffectorTest, OnAWallFacingRightAPositiveSpeedDrivesBodiesDown)
{
    MakeSurface(Vector3f(0, 0, 0), Vector2f(1, 20));
    // The box starts 0.01 clear of the wall, and its leftward velocity brings it into contact
    // within the steps.
    Rigidbody2D* box = MakeBody("box", Vector3f(1.01f, 0, 0));
    box->SetVelocity(Vector2f(-1, 0));
    Step(3);
    ASSERT_NE(FirstContact(box), nullptr);
    EXPECT_NEAR(Engine(box).GetLinearVelocity().y, -2.0f, 1e-5f);
}

TEST_F(SurfaceEffectorTest, FrictionAndBounceOffFromContactBeginAndAtOnceOnLivingContacts)
{
    settings->SetGravity(Vector2f(0, -9.81f));
    SurfaceEffector2D* surface = MakeSurface(Vector3f(0, 0, 0), Vector2f(20, 1));
    surface->SetUseFriction(false);
    Rigidbody2D* first = MakeBody("first", Vector3f(-3, 1, 0));
    Step(5);
    ASSERT_NE(FirstContact(first), nullptr);
    EXPECT_EQ(FirstContact(first)->GetFriction(), 0.0f) << "from its beginning";
    surface->SetUseFriction(true);
    // Both fixtures have a friction of 0.4, and the engine's mix is the square root of the
    // product: sqrt(0.4 * 0.4) = 0.4. No step runs in between, so the setter itself must have
    // updated the contact.
    EXPECT_FLOAT_EQ(FirstContact(first)->GetFriction(), 0.4f) << "mixed again at once";
    surface->SetUseBounce(false);
    EXPECT_EQ(FirstContact(first)->GetRestitution(), 0.0f);
    surface->SetUseFriction(false);
    EXPECT_EQ(FirstContact(first)->GetFriction(), 0.0f) << "off at once on a living contact";
}

TEST_F(SurfaceEffectorTest, KinematicBodiesAreNotMoved)
{
    SurfaceEffector2D* surface = MakeSurface(Vector3f(0, 0, 0), Vector2f(20, 1));
    surface->SetUseColliderMask(false);
    Rigidbody2D* body = MakeBody("kinematic", Vector3f(0, 0.99f, 0));
    body->SetBodyType(Rigidbody2D::kKinematic);
    // A kinematic body gets no contact with a non-dynamic one by default, and without a contact
    // the effector would have nothing to act on.
    body->SetUseFullKinematicContacts(true);
    Step(2);
    // Proves that the effector did see the body, so the zero velocity below comes from its zero
    // mass and not from a missing contact.
    ASSERT_EQ(surface->GetContacts().size(), 1u);
    EXPECT_EQ(Engine(body).GetLinearVelocity().x, 0.0f);
}

// Runs the same scene twice, changing only where the impulse is applied, so the difference in spin
// comes from the contact point alone.
TEST_F(SurfaceEffectorTest, TheContactForcePushesAtTheContactPointAndSpinsTheBox)
{
    settings->SetGravity(Vector2f(0, -9.81f));
    for (bool contactForce : {false, true})
    {
        SurfaceEffector2D* surface = MakeSurface(Vector3f(0, 0, 0), Vector2f(20, 1));
        surface->SetForceScale(0.5f);
        surface->SetUseContactForce(contactForce);
        Rigidbody2D* box = MakeBody("box", Vector3f(0, 1, 0));
        // Drag would eat part of the spin before it is read.
        box->SetAngularDrag(0.0f);
        Step(20);
        // Starting from rest makes the impulse exact: (2 - 0) * 0.5 * mass 1 = 1.
        Engine(box).SetAngularVelocity(0.0f);
        Engine(box).SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        Step();
        // An impulse of 1 along +x half a unit below the centre turns the unit box (I = 1/6)
        // counter-clockwise at about 3 radians per second.
        if (contactForce)
        {
            EXPECT_NEAR(Engine(box).GetAngularVelocity(), 3.0f, 0.1f);
        }
        else
        {
            EXPECT_NEAR(Engine(box).GetAngularVelocity(), 0.0f, 1e-3f);
        }
        // The first pass's surface and box occupy the same places as the second's, so they must be
        // gone before the next pass. Clearing the list drops the pointers to the destroyed
        // objects.
        for (GameObject* made : objects)
            DestroyObjectChecked(made, true);
        objects.clear();
    }
}

TEST_F(SurfaceEffectorTest, SettersClampAndTheStoredFormKeepsEveryField)
{
    SurfaceEffector2D* surface = Add<SurfaceEffector2D>(*Make("surface", Vector3f(0, 0, 0)));
    surface->SetForceScale(3.0f);
    EXPECT_EQ(surface->GetForceScale(), 1.0f);
    surface->SetSpeed(-2e6f);
    EXPECT_EQ(surface->GetSpeed(), -1000000.0f);
    surface->SetSpeedVariation(0.5f);
    surface->SetUseContactForce(true);
    surface->SetUseBounce(false);
    // The reader starts from the defaults, which differ from the written values in every field but
    // friction, so matching values must have come from the stored form.
    SurfaceEffector2D* read = Add<SurfaceEffector2D>(*Make("read", Vector3f(0, 0, 0)));
    SafeReadPhysics2DForm(WritePhysics2DObject(*surface), *read);
    EXPECT_EQ(read->GetSpeed(), -1000000.0f);
    EXPECT_EQ(read->GetSpeedVariation(), 0.5f);
    EXPECT_EQ(read->GetForceScale(), 1.0f);
    EXPECT_TRUE(read->GetUseContactForce());
    EXPECT_TRUE(read->GetUseFriction());
    EXPECT_FALSE(read->GetUseBounce());
}
} // namespace
