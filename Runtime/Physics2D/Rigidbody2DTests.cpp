// Rigidbody2D through the object model and the manager's fixed steps: a box that falls onto a
// static box and sleeps, its stored forms old and new, its warnings with their context, and how
// Transform changes and its own destruction move its body and its colliders.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cmath>

namespace
{
using Rigidbody2DTest = Physics2DComponentsTest;

// The falling box of the player's scene: a dynamic body of mass 1 with a unit box at y = 3 over
// a 10 x 1 box without rigidbody at y = 0.
struct FallScene
{
    GameObject* ground;
    GameObject* box;
    Rigidbody2D* body;
};

struct FallTest : Rigidbody2DTest
{
    FallScene Scene()
    {
        FallScene scene{};
        scene.ground = Make("ground", Vector3f(0.0f, 0.0f, 0.0f));
        Add<BoxCollider2D>(*scene.ground)->SetSize(Vector2f(10.0f, 1.0f));
        scene.box = Make("box", Vector3f(0.0f, 3.0f, 0.0f));
        scene.body = Add<Rigidbody2D>(*scene.box);
        Add<BoxCollider2D>(*scene.box);
        return scene;
    }
};

TEST_F(FallTest, ABoxFallsOntoTheGroundBoxComesToRestAtOneThroughTheWriteBackAndSleeps)
{
    const FallScene scene = Scene();
    BoxCollider2D* ground = Get<BoxCollider2D>(*scene.ground);
    ASSERT_EQ(ground->GetShapeCount(), 1);
    EXPECT_EQ(ground->GetShapeBody(), GetPhysics2DGroundBody());
    ASSERT_NE(scene.body->GetBody(), nullptr);
    EXPECT_EQ(Get<BoxCollider2D>(*scene.box)->GetShapeBody(), scene.body->GetBody());
    EXPECT_FLOAT_EQ(scene.body->GetBody()->GetMass(), 1.0f);

    Transform* transform = TransformOf(*scene.box);
    float previous = transform->GetPosition().y;
    bool fell = false;
    for (int step = 0; step < 150; ++step)
    {
        Step();
        const float y = transform->GetPosition().y;
        fell = fell || y < previous;
        previous = y;
    }
    EXPECT_TRUE(fell);
    EXPECT_NEAR(transform->GetPosition().y, 1.0f, 0.02f);
    EXPECT_NEAR(transform->GetPosition().x, 0.0f, 0.001f);
    Step(100);
    EXPECT_TRUE(scene.body->IsSleeping());
    EXPECT_FALSE(scene.body->IsAwake());
    EXPECT_NEAR(transform->GetPosition().y, 1.0f, 0.02f);
}

// Out-of-range stored values, written by our writer and read back, and the old layouts through
// the tolerant reader.
TEST_F(Rigidbody2DTest, LoadingClampsStoredValuesAndReadsTheOldLayouts)
{
    struct Case
    {
        const char* name;
        int32_t bodyType;
        float mass, drag, angularDrag, gravityScale;
        int32_t expectedBodyType;
        float expectedMass, expectedDrag, expectedAngularDrag, expectedGravityScale;
    };
    const Case cases[] = {
        {"body type 3", 3, 1.0f, 0.0f, 0.05f, 1.0f, Rigidbody2D::kDynamic, 1.0f, 0.0f, 0.05f, 1.0f},
        {"body type -1", -1, 1.0f, 0.0f, 0.05f, 1.0f, Rigidbody2D::kDynamic, 1.0f, 0.0f, 0.05f, 1.0f},
        {"kinematic kept", 1, 1.0f, 0.0f, 0.05f, 1.0f, Rigidbody2D::kKinematic, 1.0f, 0.0f, 0.05f, 1.0f},
        {"low", 2, 0.0f, -1.0f, -2.0f, -2e6f, Rigidbody2D::kStatic, 0.0001f, 0.0f, 0.0f, -1e6f},
        {"high", 0, 5e6f, 2e6f, 3e6f, 2e6f, Rigidbody2D::kDynamic, 1e6f, 1e6f, 1e6f, 1e6f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* object = Make("stored", Vector3f(0, 0, 0));
        Rigidbody2D* written = Add<Rigidbody2D>(*object);
        written->m_BodyType = c.bodyType;
        written->m_Mass = c.mass;
        written->m_LinearDrag = c.drag;
        written->m_AngularDrag = c.angularDrag;
        written->m_GravityScale = c.gravityScale;
        Rigidbody2D* read = static_cast<Rigidbody2D*>(
            Object::Produce(TypeOf<Rigidbody2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        read->Reset();
        SafeReadPhysics2DForm(WritePhysics2DObject(*written), *read);
        read->CheckConsistency();
        EXPECT_EQ(read->m_BodyType, c.expectedBodyType);
        EXPECT_FLOAT_EQ(read->m_Mass, c.expectedMass);
        EXPECT_FLOAT_EQ(read->m_LinearDrag, c.expectedDrag);
        EXPECT_FLOAT_EQ(read->m_AngularDrag, c.expectedAngularDrag);
        EXPECT_FLOAT_EQ(read->m_GravityScale, c.expectedGravityScale);
        DeleteObjectImmediate(read);
    }

    struct Legacy
    {
        int version;
        int32_t storedConstraints;
        bool fixedAngle, isKinematic;
        int32_t expectedConstraints, expectedBodyType;
    };
    const int32_t x = Rigidbody2D::kFreezePositionX, rotation = Rigidbody2D::kFreezeRotation;
    const Legacy legacies[] = {
        {1, x, true, false, x | rotation, Rigidbody2D::kDynamic},
        {1, x | rotation, false, true, x, Rigidbody2D::kKinematic},
        {3, x, false, true, x, Rigidbody2D::kKinematic},
        {3, x | rotation, false, false, x | rotation, Rigidbody2D::kDynamic},
    };
    for (const Legacy& l : legacies)
    {
        SCOPED_TRACE(l.version);
        LegacyRigidbody2DLayout layout;
        layout.version = l.version;
        layout.constraints = l.storedConstraints;
        layout.fixedAngle = l.fixedAngle;
        layout.isKinematic = l.isKinematic;
        layout.mass = 2.5f;
        Rigidbody2D* read = static_cast<Rigidbody2D*>(
            Object::Produce(TypeOf<Rigidbody2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        read->Reset();
        SafeReadPhysics2DForm(WritePhysics2DLayout(layout, "Rigidbody2D"), *read);
        EXPECT_EQ(read->m_Constraints, l.expectedConstraints);
        EXPECT_EQ(read->m_BodyType, l.expectedBodyType);
        EXPECT_FLOAT_EQ(read->m_Mass, 2.5f);
        DeleteObjectImmediate(read);
    }
}

TEST_F(Rigidbody2DTest, MisuseIsWarnedWithTheRigidbodyAsContextAndChangesWhatThePartSays)
{
    GameObject* object = Make("auto", Vector3f(0, 0, 0));
    Rigidbody2D* body = Add<Rigidbody2D>(*object);
    BoxCollider2D* box = Add<BoxCollider2D>(*object);
    box->SetSize(Vector2f(2.0f, 2.0f));
    body->SetUseAutoMass(true);
    // Density 1 over a 2 x 2 box (less the skin the engine keeps) is the auto mass.
    const float autoMass = body->m_Mass;
    EXPECT_NEAR(autoMass, 4.0f, 0.01f);
    EXPECT_FLOAT_EQ(body->GetBody()->GetMass(), autoMass);
    Logged().clear();
    body->SetMass(10.0f);
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0].text, "Mass cannot be set on the rigid-body when it is using auto-mass.");
    EXPECT_EQ(Logged()[0].mode, kLogModeWarning);
    EXPECT_EQ(Logged()[0].context, body->GetInstanceID());
    EXPECT_FLOAT_EQ(body->m_Mass, autoMass);
    // Auto mass off again: the mass is settable; on again, the next reset writes the auto value.
    body->SetUseAutoMass(false);
    body->SetMass(10.0f);
    EXPECT_FLOAT_EQ(body->GetBody()->GetMass(), 10.0f);
    body->SetUseAutoMass(true);
    EXPECT_FLOAT_EQ(body->m_Mass, autoMass);

    // Constraints on a static body are stored and applied, then warned about.
    Logged().clear();
    body->SetBodyType(Rigidbody2D::kStatic);
    body->SetConstraints(Rigidbody2D::kFreezeRotation);
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0].text, "Cannot use 'constraints' on a static body.");
    EXPECT_EQ(Logged()[0].mode, kLogModeWarning);
    EXPECT_EQ(Logged()[0].context, body->GetInstanceID());
    EXPECT_EQ(body->GetConstraints(), Rigidbody2D::kFreezeRotation);
    EXPECT_TRUE(body->GetBody()->IsFixedRotation());
    // They act once the type changes: a dynamic body that keeps fixed rotation has no inertia.
    body->SetBodyType(Rigidbody2D::kDynamic);
    EXPECT_EQ(body->GetBody()->GetInvInertia(), 0.0f);
    EXPECT_EQ(Logged().size(), 1u);

    // Without a body: awake and not sleeping; setters only store.
    Rigidbody2D* bare = static_cast<Rigidbody2D*>(
        Object::Produce(TypeOf<Rigidbody2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    bare->Reset();
    EXPECT_TRUE(bare->IsAwake());
    EXPECT_FALSE(bare->IsSleeping());
    bare->SetDrag(-3.0f);
    EXPECT_EQ(bare->GetDrag(), 0.0f);
    EXPECT_EQ(bare->GetInertia(), 0.0f);
    DeleteObjectImmediate(bare);
}

TEST_F(FallTest, AScriptMoveOfTheTransformTeleportsTheBodyAndRefiltersItsContacts)
{
    const FallScene scene = Scene();
    Step(100);
    b2Body* body = scene.body->GetBody();
    ASSERT_NE(body->GetContactList(), nullptr);
    b2Contact* contact = body->GetContactList()->contact;
    ASSERT_TRUE(contact->IsTouching());
    body->SetAwake(true);
    TransformOf(*scene.box)->SetPosition(Vector3f(2.0f, 1.2f, 0.0f));
    EXPECT_FLOAT_EQ(body->GetPosition().x, 2.0f);
    EXPECT_FLOAT_EQ(body->GetPosition().y, 1.2f);
    EXPECT_NE(contact->GetFlags() & b2Contact::e_filterFlag, 0u);
    EXPECT_TRUE(body->IsAwake());
    // The collider kept its fixture: it moves with its body.
    EXPECT_EQ(Get<BoxCollider2D>(*scene.box)->GetShapeCount(), 1);
}

TEST_F(Rigidbody2DTest, DuringTheParentsWriteBackAnAwakeDynamicChildStaysAndAKinematicChildFollows)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject* parent = Make("parent", Vector3f(0, 0, 0));
    Rigidbody2D* parentBody = Add<Rigidbody2D>(*parent);
    GameObject* dynamicChild = Make("dynamic", Vector3f(1, 0, 0), TransformOf(*parent));
    Rigidbody2D* dynamicBody = Add<Rigidbody2D>(*dynamicChild);
    GameObject* kinematicChild = Make("kinematic", Vector3f(-1, 0, 0), TransformOf(*parent));
    Rigidbody2D* kinematicBody = Add<Rigidbody2D>(*kinematicChild);
    kinematicBody->SetBodyType(Rigidbody2D::kKinematic);
    parentBody->GetBody()->SetLinearVelocity(b2Vec2(0.0f, 5.0f));
    Step();
    // The parent moved 0.1 up; the kinematic child's body went with its Transform.
    EXPECT_NEAR(TransformOf(*parent)->GetPosition().y, 0.1f, 1e-5f);
    EXPECT_NEAR(kinematicBody->GetBody()->GetPosition().y, 0.1f, 1e-5f);
    EXPECT_NEAR(kinematicBody->GetBody()->GetPosition().x, -1.0f, 1e-5f);
    // The awake dynamic child's body did not move and its Transform was written back to it.
    EXPECT_NEAR(dynamicBody->GetBody()->GetPosition().y, 0.0f, 1e-5f);
    EXPECT_NEAR(TransformOf(*dynamicChild)->GetPosition().y, 0.0f, 1e-5f);
}

TEST_F(Rigidbody2DTest, ADestroyedRigidbodyHandsItsCollidersToTheNearestAncestorOrTheGround)
{
    GameObject* root = Make("root", Vector3f(0, 0, 0));
    Rigidbody2D* rootBody = Add<Rigidbody2D>(*root);
    GameObject* middle = Make("middle", Vector3f(0, 2, 0), TransformOf(*root));
    Rigidbody2D* middleBody = Add<Rigidbody2D>(*middle);
    BoxCollider2D* middleBox = Add<BoxCollider2D>(*middle);
    GameObject* leaf = Make("leaf", Vector3f(0, 4, 0), TransformOf(*middle));
    CircleCollider2D* leafCircle = Add<CircleCollider2D>(*leaf);
    ASSERT_EQ(middleBox->GetShapeBody(), middleBody->GetBody());
    ASSERT_EQ(leafCircle->GetShapeBody(), middleBody->GetBody());

    DestroyObjectChecked(middleBody, false);
    EXPECT_EQ(Get<Rigidbody2D>(*middle), nullptr);
    EXPECT_EQ(middleBox->GetShapeBody(), rootBody->GetBody());
    EXPECT_EQ(leafCircle->GetShapeBody(), rootBody->GetBody());
    // The leaf's circle is now placed in the root body's frame.
    const b2CircleShape* circle = static_cast<const b2CircleShape*>(leafCircle->GetFixtures()[0]->GetShape());
    EXPECT_NEAR(circle->m_p.y, 4.0f, 1e-5f);

    DestroyObjectChecked(rootBody, false);
    EXPECT_EQ(middleBox->GetShapeBody(), GetPhysics2DGroundBody());
    EXPECT_EQ(leafCircle->GetShapeBody(), GetPhysics2DGroundBody());
    EXPECT_EQ(middleBox->GetShapeCount(), 1);
}
} // namespace
