// The 2D colliders through the object model: which body their fixtures go onto and in what
// frame, when they rebuild, the fallbacks without fixtures, the density rule, the polygon test,
// and the box and circle shapes with their setters and stored forms.
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"

#include <cmath>

namespace
{
using Collider2DTest = Physics2DComponentsTest;

// The cast is unchecked and fixture 0 is read without a count test, so call this only on a
// collider whose first shape is a polygon, after checking that it has a fixture. The reference
// points into that fixture, so fetch it again after anything that may rebuild the collider.
const b2PolygonShape& PolygonOf(const Collider2D& collider)
{
    return *static_cast<const b2PolygonShape*>(collider.GetFixtures()[0]->GetShape());
}

// A rebuild makes the fixture anew from the collider's material: a friction written straight
// into the fixture survives only while the fixture does.
void MarkFixture(Collider2D& collider)
{
    // The mark bypasses the collider's own material. 0.77 differs from the fallback friction of
    // 0.4, so a rebuilt fixture cannot match it by accident.
    collider.GetFixtures()[0]->SetFriction(0.77f);
}
bool StillMarked(const Collider2D& collider)
{
    // The count is tested first so that fixture 0 is not read from an empty list. A false result
    // therefore means either a rebuilt fixture or none at all, and tests that need to tell these
    // apart also check the count. Exact float comparison works because the same literal was
    // stored.
    return collider.GetShapeCount() == 1 && collider.GetFixtures()[0]->GetFriction() == 0.77f;
}

TEST_F(Collider2DTest, AChildColliderGoesOntoItsParentsBodyAndALoneOneOntoTheGround)
{
    GameObject* parent = Make("parent", Vector3f(1.0f, 2.0f, 0.0f));
    Rigidbody2D* body = Add<Rigidbody2D>(*parent);
    GameObject* child = Make("child", Vector3f(3.0f, 2.0f, 0.0f), TransformOf(*parent));
    // A quaternion holds half the angle: 0.25 pi is 45 degrees, so this turns the child by 90
    // degrees about z.
    TransformOf(*child)->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(0.25f * 3.14159265f), std::cos(0.25f * 3.14159265f)));
    BoxCollider2D* box = Add<BoxCollider2D>(*child);
    box->SetSize(Vector2f(2.0f, 1.0f));
    ASSERT_EQ(box->GetShapeBody(), body->GetBody());
    EXPECT_EQ(box->GetAttachedRigidbody(false), body);
    // In the parent body's frame: centred 2 along x, turned 90 degrees (the 2 x 1 box stands up).
    const b2PolygonShape& inBody = PolygonOf(*box);
    // The limits start inverted so that the first vertex replaces all of them. Taking extremes
    // also keeps the test independent of the order in which the engine stores the vertices.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < inBody.m_count; ++i)
    {
        minX = std::fmin(minX, inBody.m_vertices[i].x);
        maxX = std::fmax(maxX, inBody.m_vertices[i].x);
        minY = std::fmin(minY, inBody.m_vertices[i].y);
        maxY = std::fmax(maxY, inBody.m_vertices[i].y);
    }
    // The child sits at x = 3 and the parent at x = 1, so the centre is at 2 in the body's frame.
    // After the turn the height of 1 lies along x, giving 2 - 0.5 and 2 + 0.5, and the width of 2
    // lies along y, giving -1 and 1.
    EXPECT_NEAR(minX, 1.5f, 1e-5f);
    EXPECT_NEAR(maxX, 2.5f, 1e-5f);
    EXPECT_NEAR(minY, -1.0f, 1e-5f);
    EXPECT_NEAR(maxY, 1.0f, 1e-5f);

    // Without any rigidbody: the ground body, with the whole local-to-world matrix.
    GameObject* lone = Make("lone", Vector3f(-4.0f, 5.0f, 0.0f));
    // The default box is 1 x 1, so this scale makes it 2 x 3 and gives the half extents of 1 and
    // 1.5 expected below.
    TransformOf(*lone)->SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
    BoxCollider2D* loneBox = Add<BoxCollider2D>(*lone);
    EXPECT_EQ(loneBox->GetShapeBody(), GetPhysics2DGroundBody());
    EXPECT_EQ(loneBox->GetAttachedRigidbody(true), nullptr);
    const Matrix4x4f world = TransformOf(*lone)->GetLocalToWorldMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(loneBox->GetShapeMatrix()[i], world[i]) << i;
    const AABB bounds = loneBox->GetBounds();
    EXPECT_NEAR(bounds.m_Center.x, -4.0f, 1e-5f);
    EXPECT_NEAR(bounds.m_Center.y, 5.0f, 1e-5f);
    EXPECT_NEAR(bounds.m_Extent.x, 1.0f, 1e-5f);
    EXPECT_NEAR(bounds.m_Extent.y, 1.5f, 1e-5f);
    // The box spans x from -5 to -3 and y from 3.5 to 6.5. The first point lies just inside the
    // upper right corner, the second 0.1 beyond the right edge.
    EXPECT_TRUE(loneBox->OverlapPoint(Vector2f(-3.1f, 6.4f)));
    EXPECT_FALSE(loneBox->OverlapPoint(Vector2f(-2.9f, 5.0f)));
}

TEST_F(Collider2DTest, MovingABodysOwnColliderKeepsItsFixtureAndScalingItRebuilds)
{
    GameObject* object = Make("body", Vector3f(0, 0, 0));
    Add<Rigidbody2D>(*object);
    BoxCollider2D* box = Add<BoxCollider2D>(*object);
    MarkFixture(*box);
    Transform* transform = TransformOf(*object);
    // The collider shares its object with the rigidbody, so moving and turning the object leaves
    // the shape's pose relative to the body unchanged and the fixture can stay.
    transform->SetPositionAndRotation(Vector3f(4.0f, -2.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.5f, 0.8660254f));
    EXPECT_TRUE(StillMarked(*box));
    // Scale is baked into the vertices and a body has no scale of its own, so this change can only
    // take effect through a new fixture.
    transform->SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    EXPECT_FALSE(StillMarked(*box));
    // A lost mark alone could also mean that no fixture was made; this rules that out and makes
    // the vertex reads below valid.
    ASSERT_EQ(box->GetShapeCount(), 1);
    float minX = 1e9f, maxX = -1e9f;
    for (int i = 0; i < PolygonOf(*box).m_count; ++i)
    {
        minX = std::fmin(minX, PolygonOf(*box).m_vertices[i].x);
        maxX = std::fmax(maxX, PolygonOf(*box).m_vertices[i].x);
    }
    EXPECT_NEAR(maxX - minX, 2.0f, 1e-5f);

    // The lone collider of the ground body rebuilds when it moves.
    GameObject* lone = Make("lone", Vector3f(0, 0, 0));
    BoxCollider2D* loneBox = Add<BoxCollider2D>(*lone);
    MarkFixture(*loneBox);
    // No body follows this object, so its position is part of the vertices in the ground body's
    // frame and a move has to rebuild them.
    TransformOf(*lone)->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_FALSE(StillMarked(*loneBox));
}

TEST_F(Collider2DTest, WithoutFixturesTheColliderAnswersFromItsTransformAndTheMaterialFallback)
{
    GameObject* object = Make("flat", Vector3f(2.0f, 3.0f, 4.0f));
    // A y scale of zero flattens the box to a line, which has no area and yields no fixture.
    TransformOf(*object)->SetLocalScale(Vector3f(1.0f, 0.0f, 1.0f));
    BoxCollider2D* box = Add<BoxCollider2D>(*object);
    EXPECT_EQ(box->GetShapeCount(), 0);
    EXPECT_EQ(box->GetErrorState(), Collider2D::kNoShapes);
    // With no fixture to measure, the bounds shrink to a point at the transform's position,
    // including its z of 4.
    const AABB bounds = box->GetBounds();
    EXPECT_EQ(bounds.m_Center, Vector3f(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(box->GetFriction(), 0.4f);
    EXPECT_FLOAT_EQ(box->GetBounciness(), 0.0f);
    EXPECT_FALSE(box->OverlapPoint(Vector2f(2.0f, 3.0f)));
    // A later rebuild that succeeds clears the error.
    TransformOf(*object)->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    // The scale change alone triggers the rebuild; nothing here asks the collider for one.
    EXPECT_EQ(box->GetShapeCount(), 1);
    EXPECT_EQ(box->GetErrorState(), Collider2D::kNoError);
    EXPECT_FLOAT_EQ(box->GetFriction(), 0.4f);
    EXPECT_FLOAT_EQ(box->GetFixtures()[0]->GetRestitution(), 0.0f);
}

TEST_F(Collider2DTest, DensityIsRefusedUnlessTheBodyIsDynamicWithAutoMass)
{
    const char* message =
        "Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using auto-mass.";
    struct Case
    {
        const char* name;
        int32_t bodyType;
        bool autoMass;
        bool accepted;
    };
    const Case cases[] = {
        {"kinematic with auto mass", Rigidbody2D::kKinematic, true, false},
        {"dynamic without auto mass", Rigidbody2D::kDynamic, false, false},
        {"dynamic with auto mass", Rigidbody2D::kDynamic, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* object = Make("dense", Vector3f(0, 0, 0));
        Rigidbody2D* body = Add<Rigidbody2D>(*object);
        body->SetBodyType(c.bodyType);
        body->SetUseAutoMass(c.autoMass);
        CircleCollider2D* circle = Add<CircleCollider2D>(*object);
        // Setting up the body and collider may log as well, so the log is emptied to make the
        // count below cover SetDensity alone.
        Logged().clear();
        circle->SetDensity(3.0f);
        if (c.accepted)
        {
            EXPECT_TRUE(Logged().empty());
            EXPECT_FLOAT_EQ(circle->GetDensity(), 3.0f);
            EXPECT_FLOAT_EQ(circle->GetFixtures()[0]->GetDensity(), 3.0f);
            // Auto mass is density times area. The default radius is 0.5, so the area is pi x 0.25
            // and the mass about 2.356.
            EXPECT_NEAR(body->GetBody()->GetMass(), 3.0f * 3.14159265f * 0.25f, 1e-4f);
            continue;
        }
        ASSERT_EQ(Logged().size(), 1u);
        EXPECT_EQ(Logged()[0].text, message);
        EXPECT_EQ(Logged()[0].mode, kLogModeError);
        EXPECT_EQ(Logged()[0].context, circle->GetInstanceID());
        // A refused call leaves the stored density at its default of 1.
        EXPECT_FLOAT_EQ(circle->GetDensity(), 1.0f);
    }
}

TEST_F(Collider2DTest, ThePolygonTestAcceptsOnlyWhatTheEnginesPolygonSetMakesValid)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        bool valid;
    };
    std::vector<Vector2f> nine;
    // The step is 40 degrees, so nine points go exactly once round the circle. Dropping the last
    // one leaves a convex outline of eight, the most vertices the engine's polygon takes.
    for (int i = 0; i < 9; ++i)
        nine.push_back(Vector2f(std::cos(i * 0.6981317f), std::sin(i * 0.6981317f)));
    std::vector<Vector2f> eight(nine.begin(), nine.end() - 1);
    // The thin triangle has area 0.5 x 0.01 x 0.000002 = 1e-8. In the welded case the last two
    // points are about 0.0014 apart, close enough for the engine to merge them, which leaves two
    // points and no polygon.
    const Case cases[] = {
        {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"eight on a circle", eight, true},
        {"nine points", nine, false},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"three collinear", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"area 1e-8", {{0, 0}, {0.01f, 0}, {0, 0.000002f}}, false},
        {"welded to two", {{0, 0}, {1, 0}, {1.001f, 0.001f}}, false},
        {"not finite", {{0, 0}, {NAN, 0}, {0, 1}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidPolygonShape(c.points.data(), static_cast<int>(c.points.size())), c.valid) << c.name;
}

// Creating a fixture while the world steps is refused by the engine; the collider keeps no entry.
struct LockedWorldListener : b2ContactListener
{
    Collider2D* rebuilt = nullptr;
    // -1 means that no contact has been handled yet, which keeps that state distinct from a
    // measured count of zero.
    int shapeCountInStep = -1;
    // The engine calls this from inside its step, while the world is locked, which is the state
    // the test needs for the rebuild.
    void BeginContact(b2Contact*) override
    {
        // Only the first contact rebuilds; later ones would overwrite the recorded count.
        if (rebuilt == nullptr || shapeCountInStep >= 0)
            return;
        rebuilt->RecreateShapes(true, nullptr);
        shapeCountInStep = rebuilt->GetShapeCount();
    }
};

TEST_F(Collider2DTest, AFixtureRefusedWhileTheWorldIsLockedIsNotKept)
{
    GameObject* ground = Make("ground", Vector3f(0, 0, 0));
    // The top of this box is at y = 0.5 and the faller's underside starts at 1.2 - 0.5 = 0.7, so
    // they begin apart and the contact starts during the steps.
    Add<BoxCollider2D>(*ground)->SetSize(Vector2f(10.0f, 1.0f));
    GameObject* faller = Make("faller", Vector3f(0, 1.2f, 0));
    Add<Rigidbody2D>(*faller);
    BoxCollider2D* box = Add<BoxCollider2D>(*faller);
    LockedWorldListener listener;
    listener.rebuilt = box;
    b2World* world = GetPhysics2DWorld();
    world->SetContactListener(&listener);
    Step(20);
    // The world keeps a plain pointer to its listener, and this one is a local, so the usual
    // listener must be back in place before the test returns.
    world->SetContactListener(&GetPhysics2DGlobalState()->contacts);
    // Zero rather than -1 shows both that a contact began and that the rebuild inside it left no
    // shape.
    EXPECT_EQ(listener.shapeCountInStep, 0);
    EXPECT_EQ(box->GetShapeCount(), 0);
    // The same call succeeds once the step is over and the world is unlocked.
    box->RecreateShapes(true, nullptr);
    EXPECT_EQ(box->GetShapeCount(), 1);
}

TEST_F(Collider2DTest, ABoxIsAxisAlignedInItsOwnBodysFrameAndCollapsesWhenTurnedAboutX)
{
    GameObject* turned = Make("turned", Vector3f(1, 1, 0));
    // The half angle is 15 degrees, so the object is turned by 30. Were that turn baked into the
    // vertices, the corners would lie at about 0.683 and 0.183 instead of 0.5.
    TransformOf(*turned)->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(0.2617994f), std::cos(0.2617994f)));
    Add<Rigidbody2D>(*turned);
    BoxCollider2D* box = Add<BoxCollider2D>(*turned);
    const b2PolygonShape& shape = PolygonOf(*box);
    ASSERT_EQ(shape.m_count, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(std::fabs(shape.m_vertices[i].x), 0.5f, 1e-5f) << i;
        EXPECT_NEAR(std::fabs(shape.m_vertices[i].y), 0.5f, 1e-5f) << i;
    }

    GameObject* tilted = Make("tilted", Vector3f(0, 0, 0));
    // Turned by 90 degrees about x, the box's height points along z. Seen in the xy plane it has
    // no height left, so no polygon can be made.
    TransformOf(*tilted)->SetRotation(Quaternionf(std::sin(0.7853982f), 0.0f, 0.0f, std::cos(0.7853982f)));
    Add<Rigidbody2D>(*tilted);
    BoxCollider2D* flat = Add<BoxCollider2D>(*tilted);
    EXPECT_EQ(flat->GetShapeCount(), 0);
    EXPECT_EQ(flat->GetErrorState(), Collider2D::kNoShapes);
}

TEST_F(Collider2DTest, ACircleTakesTheLargerLossyScaleAndSettersBelowTheirToleranceDoNotRebuild)
{
    GameObject* object = Make("round", Vector3f(0, 0, 0));
    // The larger scale is chosen by magnitude and its sign dropped: 0.5 x 3 = 1.5.
    TransformOf(*object)->SetLocalScale(Vector3f(2.0f, -3.0f, 1.0f));
    CircleCollider2D* circle = Add<CircleCollider2D>(*object);
    ASSERT_EQ(circle->GetShapeCount(), 1);
    EXPECT_FLOAT_EQ(circle->GetFixtures()[0]->GetShape()->m_radius, 1.5f);

    MarkFixture(*circle);
    // The added 5e-7 is large enough to change the float near 0.5, so it is the setter's tolerance
    // that keeps the fixture, not rounding.
    circle->SetRadius(0.5f + 5e-7f);
    EXPECT_TRUE(StillMarked(*circle));
    circle->SetRadius(0.75f);
    EXPECT_FALSE(StillMarked(*circle));
    EXPECT_FLOAT_EQ(circle->GetFixtures()[0]->GetShape()->m_radius, 2.25f);
    // A negative radius is raised to the minimum of 0.0001 rather than refused.
    circle->SetRadius(-1.0f);
    EXPECT_FLOAT_EQ(circle->GetRadius(), 0.0001f);

    GameObject* boxed = Make("boxed", Vector3f(0, 0, 0));
    BoxCollider2D* box = Add<BoxCollider2D>(*boxed);
    MarkFixture(*box);
    box->SetSize(Vector2f(1.0f + 5e-6f, 1.0f));
    EXPECT_TRUE(StillMarked(*box));
    // Each component is clamped on its own: the width of 3 is kept while the zero height becomes
    // 0.0001.
    box->SetSize(Vector2f(3.0f, 0.0f));
    EXPECT_FALSE(StillMarked(*box));
    EXPECT_EQ(box->GetSize(), Vector2f(3.0f, 0.0001f));

    // Fitting to an outline: its bounding box becomes offset and size.
    Polygon2D outline;
    outline.SetPathCount(2);
    const Vector2f first[] = {{-1.0f, 0.0f}, {1.0f, 2.0f}};
    const Vector2f second[] = {{3.0f, 1.0f}};
    outline.SetPath(0, first, 2);
    outline.SetPath(1, second, 1);
    // Both paths count towards the box: x runs from -1 to 3 and y from 0 to 2, giving centre (1,
    // 1) and size (4, 2). The first path alone would give a width of 2.
    box->OnSetPolygon2D(outline);
    EXPECT_EQ(box->GetOffset(), Vector2f(1.0f, 1.0f));
    EXPECT_EQ(box->GetSize(), Vector2f(4.0f, 2.0f));
    Polygon2D empty;
    empty.Clear();
    // An outline without points has no bounding box, so the earlier size stays.
    box->OnSetPolygon2D(empty);
    EXPECT_EQ(box->GetSize(), Vector2f(4.0f, 2.0f));
}

TEST_F(Collider2DTest, StoredShapesLoadWithTheirChecksAndVersionOneCentresBecomeOffsets)
{
    for (bool isBox : {true, false})
    {
        SCOPED_TRACE(isBox ? "box" : "circle");
        LegacyColliderShapeLayout layout;
        layout.box = isBox;
        layout.center = Vector2f(0.25f, -0.5f);
        // The zero height and the radius of 2e6 lie outside the accepted ranges on purpose, to
        // show the clamping to 0.0001 and 1e6 after loading.
        layout.size = Vector2f(2.0f, 0.0f);
        layout.radius = 2e6f;
        const TypeRecord& type = isBox ? BoxCollider2D::s_TypeRecord : CircleCollider2D::s_TypeRecord;
        Collider2D* read = static_cast<Collider2D*>(
            Object::Produce(&type, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Reset comes before the read, so fields that the stored form does not supply start from
        // defaults. CheckConsistency follows it, since it has to work on the loaded values.
        read->Reset();
        SafeReadPhysics2DForm(WritePhysics2DLayout(layout, type.className), *read);
        read->CheckConsistency();
        EXPECT_EQ(read->GetOffset(), Vector2f(0.25f, -0.5f));
        if (isBox)
            EXPECT_EQ(static_cast<BoxCollider2D*>(read)->GetSize(), Vector2f(2.0f, 0.0001f));
        else
            EXPECT_FLOAT_EQ(static_cast<CircleCollider2D*>(read)->GetRadius(), 1e6f);
        // This object was produced directly and belongs to no game object, so the test has to
        // delete it itself on each pass.
        DeleteObjectImmediate(read);
    }

    // The current form, written by our writer, keeps the offset and not-finite values are reset.
    GameObject* object = Make("stored", Vector3f(0, 0, 0));
    BoxCollider2D* written = Add<BoxCollider2D>(*object);
    written->SetOffset(Vector2f(1.0f, 2.0f));
    written->SetIsTrigger(true);
    BoxCollider2D* read = static_cast<BoxCollider2D*>(
        Object::Produce(TypeOf<BoxCollider2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    read->Reset();
    // The written collider goes straight into a second, separate object, so the values checked
    // below can only have come through the stored form.
    SafeReadPhysics2DForm(WritePhysics2DObject(*written), *read);
    EXPECT_EQ(read->GetOffset(), Vector2f(1.0f, 2.0f));
    EXPECT_TRUE(read->GetIsTrigger());
    DeleteObjectImmediate(read);
}
} // namespace
