/*
 * Tests the constant force component by running real fixed steps and reading the velocities back
 * from the engine body. The fixture switches gravity off and Pushed builds a box without angular
 * drag, so a velocity can be predicted from the force, the mass and the step time. FixedStep
 * drives the behaviour list and the world together; one test calls FixedUpdate directly to reach
 * the case without a game object. The last test sends non-finite values through three readers and
 * then through the consistency check.
 */
#include "Runtime/Physics2D/ConstantForce2D.h"

#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{
// A fixed step as the player loop runs it: the fixed-update behaviours, then the 2D step.
class ConstantForce2DTest : public Physics2DComponentsTest
{
protected:
    // The base set-up runs first because settings is used right after it. With gravity left on,
    // the expected velocities would need a term for it and the resting boxes of the sleep test
    // would fall.
    void SetUp() override
    {
        Physics2DComponentsTest::SetUp();
        settings->SetGravity(Vector2f(0.0f, 0.0f));
    }

    static void FixedStep(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            // The behaviours go first so that the world step integrates the forces they have just
            // pushed. The other way round, the first step would still show a velocity of 0.
            GetFixedBehaviourManager().Update();
            Step();
        }
    }

    // A dynamic unit box without drag at the origin, turned by degrees about z, with a constant
    // force on it.
    ConstantForce2D* Pushed(Rigidbody2D*& body, float degrees = 0.0f)
    {
        GameObject* object = Make("pushed", Vector3f(0, 0, 0));
        // A quaternion about z takes half the angle: 90 degrees gives a half of 45 degrees and the
        // rotation (0, 0, 0.7071, 0.7071).
        const float half = 0.5f * degrees * kPhysics2DDegreesToRadians;
        TransformOf(*object)->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
        body = Add<Rigidbody2D>(*object);
        // Drag would take a little off the angular velocity at each step and break the comparison
        // with dt x torque / inertia.
        body->SetAngularDrag(0.0f);
        Add<BoxCollider2D>(*object);
        return Add<ConstantForce2D>(*object);
    }

    // Reverses each group of four bytes, so 01 02 03 04 becomes 04 03 02 01, which is a float in
    // the other byte order. One to three bytes left over at the end stay as they are.
    static dynamic_array<uint8_t> SwapWords(const dynamic_array<uint8_t>& bytes)
    {
        dynamic_array<uint8_t> swapped(bytes);
        for (size_t i = 0; i + 4 <= swapped.size(); i += 4)
        {
            std::swap(swapped[i], swapped[i + 3]);
            std::swap(swapped[i + 1], swapped[i + 2]);
        }
        return swapped;
    }
};
} // namespace

TEST_F(ConstantForce2DTest, ANewComponentPushesNothingAndSitsInTheFixedList)
{
    Rigidbody2D* body = nullptr;
    ConstantForce2D* force = Pushed(body);
    EXPECT_EQ(force->GetForce(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(force->GetRelativeForce(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(force->GetTorque(), 0.0f);
    EXPECT_TRUE(force->IsInFixedUpdateList());
    // Switching the component off and on has to go through RemoveFromManager and AddToManager,
    // which the node's list membership shows.
    force->SetEnabled(false);
    EXPECT_FALSE(force->IsInFixedUpdateList());
    force->SetEnabled(true);
    EXPECT_TRUE(force->IsInFixedUpdateList());
}

// Each push acts in the same fixed step: velocity = dt x force / mass, angular velocity =
// dt x torque (in radians) / inertia.
TEST_F(ConstantForce2DTest, ForcesAndTorqueReachADynamicBodyEveryStep)
{
    struct Case
    {
        const char* name;
        float bodyDegrees;
        Vector2f force, relativeForce;
        float torque;
        Vector2f expectedDirection; // of the velocity, per unit of dt / mass
        float expectedTorque;       // radians per step's torque
    };
    // In the second case the body's own x axis points along world y, so a relative (1, 0) must
    // come out as (0, 1). In the third, 90 degrees of torque must arrive as 1.5707963 radians.
    const Case cases[] = {
        {"world force", 0.0f, {2.0f, 0.0f}, {0.0f, 0.0f}, 0.0f, {2.0f, 0.0f}, 0.0f},
        {"relative force on a body turned 90 degrees", 90.0f, {0.0f, 0.0f}, {1.0f, 0.0f}, 0.0f, {0.0f, 1.0f}, 0.0f},
        {"torque of 90 degrees", 0.0f, {0.0f, 0.0f}, {0.0f, 0.0f}, 90.0f, {0.0f, 0.0f}, 1.5707963f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rigidbody2D* body = nullptr;
        ConstantForce2D* force = Pushed(body, c.bodyDegrees);
        force->SetForce(c.force);
        force->SetRelativeForce(c.relativeForce);
        force->SetTorque(c.torque);
        b2Body* engine = body->GetBody();
        ASSERT_NE(engine, nullptr);
        // The second step tells a push repeated at every step from a single one: the velocity must
        // match 0.04 s of force, not stay at 0.02 s.
        for (int step = 1; step <= 2; ++step)
        {
            FixedStep();
            const float dt = 0.02f * float(step);
            EXPECT_NEAR(engine->GetLinearVelocity().x, dt * c.expectedDirection.x * engine->GetInvMass(), 1e-5f);
            EXPECT_NEAR(engine->GetLinearVelocity().y, dt * c.expectedDirection.y * engine->GetInvMass(), 1e-5f);
            EXPECT_NEAR(engine->GetAngularVelocity(), dt * c.expectedTorque * engine->GetInvInertia(), 1e-4f);
        }
        // Each case puts its box at the origin. A box left over from the case before would overlap
        // the new one, and the contact would disturb the velocities.
        DestroyObjectChecked(body->GetGameObjectPtr(), true);
        objects.clear();
    }
}

TEST_F(ConstantForce2DTest, KinematicStaticDisabledOrMissingBodiesAreNotPushed)
{
    for (int32_t type : {Rigidbody2D::kKinematic, Rigidbody2D::kStatic})
    {
        Rigidbody2D* body = nullptr;
        ConstantForce2D* force = Pushed(body);
        body->SetBodyType(type);
        force->SetForce(Vector2f(5.0f, 5.0f));
        force->SetTorque(90.0f);
        FixedStep(3);
        EXPECT_EQ(body->GetBody()->GetLinearVelocity().x, 0.0f) << type;
        EXPECT_EQ(body->GetBody()->GetAngularVelocity(), 0.0f) << type;
    }

    Rigidbody2D* body = nullptr;
    ConstantForce2D* disabled = Pushed(body);
    disabled->SetForce(Vector2f(5.0f, 0.0f));
    // The force stays stored at (5, 0); leaving the fixed list is all that stops it.
    disabled->SetEnabled(false);
    FixedStep(3);
    EXPECT_EQ(body->GetBody()->GetLinearVelocity().x, 0.0f);

    // Without a rigidbody: nothing happens and nothing is logged. A rigidbody removed later is
    // noticed at the next step.
    GameObject* lone = Make("lone", Vector3f(5, 0, 0));
    ConstantForce2D* alone = static_cast<ConstantForce2D*>(
        Object::Produce(TypeOf<ConstantForce2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    alone->Reset();
    alone->SetForce(Vector2f(1.0f, 1.0f));
    // This component was never added to a game object, so the call takes the first early return in
    // FixedUpdate. The one on the lone object takes the second, once its rigidbody is destroyed.
    alone->FixedUpdate();
    AddComponentsByName(*lone, "Rigidbody2D", "ConstantForce2D", nullptr);
    ConstantForce2D* attached = Get<ConstantForce2D>(*lone);
    attached->SetForce(Vector2f(1.0f, 0.0f));
    DestroyObjectChecked(Get<Rigidbody2D>(*lone), true);
    FixedStep(2);
    EXPECT_TRUE(Logged().empty());
    DeleteObjectImmediate(alone);
}

// Both boxes lie still without gravity. The plain one proves that sleeping works in this world, so
// the other can only be kept awake by its component, although that pushes zeros. Once the
// component is disabled, that box falls asleep too.
TEST_F(ConstantForce2DTest, ADynamicBodyUnderAnEnabledConstantForceNeverSleeps)
{
    Rigidbody2D* resting = nullptr;
    ConstantForce2D* zero = Pushed(resting);
    // Ten units away, so that the boxes never touch. Box2D puts touching bodies to sleep together,
    // and the pushed box would then keep the plain one awake.
    GameObject* other = Make("plain", Vector3f(10, 0, 0));
    Rigidbody2D* plain = Add<Rigidbody2D>(*other);
    Add<BoxCollider2D>(*other);
    // Past the time to sleep (0.5 s) several times over.
    FixedStep(100);
    EXPECT_FALSE(plain->GetBody()->IsAwake());
    EXPECT_TRUE(resting->GetBody()->IsAwake());
    zero->SetEnabled(false);
    FixedStep(100);
    EXPECT_FALSE(resting->GetBody()->IsAwake());
}

TEST_F(ConstantForce2DTest, NonFiniteStoredValuesLoadAsZeroThroughEveryReader)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    GameObject* object = Make("stored", Vector3f(0, 0, 0));
    Add<Rigidbody2D>(*object);
    ConstantForce2D* written = Add<ConstantForce2D>(*object);
    // The setters do not check, which is how the bad values get into the stored form. Each vector
    // has one good component, so the test also shows that the whole vector is dropped.
    written->SetForce(Vector2f(inf, 1.0f));
    written->SetRelativeForce(Vector2f(2.0f, nan));
    written->SetTorque(-inf);
    const Physics2DStoredForm form = WritePhysics2DObject(*written);

    const TypeTreeIterator root = form.tree->Root();
    EXPECT_STREQ(root.Type(), "ConstantForce2D");
    EXPECT_STREQ(root.Name(), "Base");
    const struct
    {
        const char* name;
        const char* type;
    } fields[] = {{"m_Enabled", "UInt8"}, {"m_Force", "Vector2f"}, {"m_RelativeForce", "Vector2f"}, {"m_Torque", "float"}};
    for (const auto& field : fields)
    {
        const TypeTreeIterator child = root.FindChildByPath(field.name);
        ASSERT_FALSE(child.IsNull()) << field.name;
        EXPECT_STREQ(child.Type(), field.type) << field.name;
    }

    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        ConstantForce2D* read = static_cast<ConstantForce2D*>(
            Object::Produce(TypeOf<ConstantForce2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        read->Reset();
        // The same bytes go through three paths: read directly, read with every word reversed by
        // SwapWords, and read with the help of the type tree in the form.
        if (reader == 0)
            ReadObject<StreamReadTransfer>(form.bytes, *read, kSkipOwnerReferences);
        else if (reader == 1)
            ReadObject<SwappedStreamReadTransfer>(SwapWords(form.bytes), *read, kSkipOwnerReferences | kSwapEndianess);
        else
            SafeReadPhysics2DForm(form, *read);
        // The stored values arrive as written; the load's consistency check repairs them.
        EXPECT_EQ(read->GetForce().y, 1.0f);
        // Before this call the force is still (inf, 1), which the check on y above relies on;
        // afterwards both components are 0.
        read->CheckConsistency();
        EXPECT_EQ(read->GetForce(), Vector2f(0.0f, 0.0f));
        EXPECT_EQ(read->GetRelativeForce(), Vector2f(0.0f, 0.0f));
        EXPECT_EQ(read->GetTorque(), 0.0f);
        DeleteObjectImmediate(read);
    }
}
