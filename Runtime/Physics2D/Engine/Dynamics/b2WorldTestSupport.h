/*
 * Supplies the pieces from which world tests are built and observed. Listeners copy what the world
 * reports into vectors and then run optional hooks, through which a test can interfere in the
 * middle of a step. One access struct reaches the private state of bodies, contacts, joints and
 * the world, and a set of solver arrays uses it to run a single joint without an island. Free
 * functions create bodies, shapes and whole scenes, and reduce a world to one hash for comparison.
 */
#pragma once
// Helpers of the world's tests: a listener that records what it is told, an owner with settable
// mass rules, a bare joint record the world can link, and shortcuts for bodies with one shape.
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CapsuleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2SceneTestSupport.h"
#include "Runtime/Physics2D/Engine/Physics2DEngineTestSupport.h"

#include <functional>
#include <new>
#include <string>
#include <vector>

// Keeps the fixtures and not the contact, since a contact can be destroyed long before the test
// reads the record.
struct ContactEvent
{
    enum Kind
    {
        kBegin,
        kEnd,
        kPreSolve
    };
    Kind kind;
    const b2Fixture* fixtureA;
    const b2Fixture* fixtureB;

    // The order of the two fixtures inside a contact is not the test's concern, so both are
    // accepted.
    bool Joins(const b2Fixture* a, const b2Fixture* b) const
    {
        return (fixtureA == a && fixtureB == b) || (fixtureA == b && fixtureB == a);
    }
};

class RecordingListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override
    {
        // Recorded before the hook runs, because the hook may destroy the contact, for example by
        // deactivating one of its bodies.
        Record(ContactEvent::kBegin, contact);
        if (onBegin)
            onBegin(contact);
    }
    void EndContact(b2Contact* contact) override { Record(ContactEvent::kEnd, contact); }
    void PreSolve(b2Contact* contact, const b2Manifold*) override
    {
        Record(ContactEvent::kPreSolve, contact);
        if (onPreSolve)
            onPreSolve(contact);
    }

    // With a null, every event of the kind is counted and b is ignored. With a given, b has to be
    // given too, as a null b matches no recorded pair.
    int Count(ContactEvent::Kind kind, const b2Fixture* a = nullptr, const b2Fixture* b = nullptr) const
    {
        int n = 0;
        for (const ContactEvent& e : events)
            if (e.kind == kind && (a == nullptr || e.Joins(a, b)))
                ++n;
        return n;
    }

    // In the order of the calls, over all steps since the listener was made; nothing here clears
    // it.
    std::vector<ContactEvent> events;
    // Both hooks are empty until a test sets them, and an empty hook is skipped.
    std::function<void(b2Contact*)> onBegin;
    std::function<void(b2Contact*)> onPreSolve;

private:
    void Record(ContactEvent::Kind kind, b2Contact* contact)
    {
        events.push_back({kind, contact->GetFixtureA(), contact->GetFixtureB()});
    }
};

// The impulses are copied by value, so the record does not depend on the solver's report after the
// callback returns.
struct PostSolveRecord
{
    // Meant for comparing addresses, not for reading: the contact may be gone by the time the test
    // looks.
    const b2Contact* contact;
    int32 count;
    // Only the first count entries belong to contact points.
    float normalImpulses[2];
};

// Also records the solver's impulse reports.
class SolveListener : public RecordingListener
{
public:
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override
    {
        postSolves.push_back(
            {contact, impulse->count, {impulse->normalImpulses[0], impulse->normalImpulses[1]}});
        if (onPostSolve)
            onPostSolve(contact, impulse);
    }

    int PostSolveCount(const b2Contact* contact) const
    {
        // Each comparison adds 0 or 1, so this is the number of reports for the contact.
        int n = 0;
        for (const PostSolveRecord& r : postSolves)
            n += r.contact == contact;
        return n;
    }

    std::vector<PostSolveRecord> postSolves;
    std::function<void(b2Contact*, const b2ContactImpulse*)> onPostSolve;
};

// Answers the body's questions from public fields, which a test can change at any time between
// calls.
class TestOwner : public b2BodyOwner
{
public:
    bool GetUseAutoMass() const override { return useAutoMass; }
    float GetMass() const override { return mass; }
    // Writes the same field GetMass reads, so a mass computed by the body replaces the one the
    // test had set.
    void SetAutoMass(float m) override { mass = m; }
    bool GetInertiaOverride(float* value) const override
    {
        *value = inertia;
        // The value is written in either case; this result tells the body whether to use it.
        return hasInertia;
    }
    bool GetCenterOfMassOverride(b2Vec2* value) const override
    {
        *value = centerOfMass;
        return hasCenterOfMass;
    }
    void ReapplyConstraints() override
    {
        // Counted before the hook, so the hook already sees the new total.
        ++reapplyCount;
        if (onReapply)
            onReapply();
    }

    bool useAutoMass = true;
    float mass = 1.0f;
    bool hasInertia = false;
    float inertia = 0.0f;
    bool hasCenterOfMass = false;
    b2Vec2 centerOfMass = b2Vec2(0.0f, 0.0f);
    int reapplyCount = 0;
    std::function<void()> onReapply;
};

// A joint of no kind: only the links the world keeps, and a log of the solver's calls to it. It
// keeps the base dump.
class b2TestJoint : public b2Joint
{
public:
    explicit b2TestJoint(const b2JointDef* def) : b2Joint(def) {}

    // The anchors are the body origins, as this joint has no anchor points of its own.
    b2Vec2 GetAnchorA() const override { return m_bodyA->GetPosition(); }
    b2Vec2 GetAnchorB() const override { return m_bodyB->GetPosition(); }
    b2Vec2 GetReactionForce(float) const override { return b2Vec2(0.0f, 0.0f); }
    float GetReactionTorque(float) const override { return 0.0f; }

    // One letter for each call, in order: one initialisation, two velocity iterations and one
    // position iteration read as IVVP.
    void InitVelocityConstraints(const b2SolverData&) override { calls.push_back('I'); }
    void SolveVelocityConstraints(const b2SolverData&) override { calls.push_back('V'); }
    bool SolvePositionConstraints(const b2SolverData&) override
    {
        calls.push_back('P');
        // A test sets this to false to play a joint whose position error is still too large.
        return positionSolved;
    }

    std::string calls;
    bool positionSolved = true;
};

// Holds no state; it is a gate to private members, so that tests need no public setters for them.
struct b2WorldTestAccess
{
    static b2Joint* CreateTestJoint(b2World* world, b2Body* bodyA, b2Body* bodyB, bool collideConnected)
    {
        b2JointDef def;
        def.bodyA = bodyA;
        def.bodyB = bodyB;
        def.collideConnected = collideConnected;
        // The joint is built in memory from the world's block allocator, not with plain new,
        // because AddJoint puts it among the joints the world manages.
        void* memory = world->m_blockAllocator.Allocate(sizeof(b2TestJoint));
        b2Joint* joint = new (memory) b2TestJoint(&def);
        world->AddJoint(joint);
        return joint;
    }

    // The numbers a joint dump prints for its bodies and itself.
    static void SetIslandIndex(b2Body* body, int32 index) { body->m_islandIndex = index; }
    // Separate from the island index above: this one is the joint's own.
    static void SetJointIndex(b2Joint* joint, int32 index) { joint->m_index = index; }
    // The island solver's calls on one joint, with arrays the test lays out by island index.
    static void InitVelocityConstraints(b2Joint* joint, const b2SolverData& data)
    {
        joint->InitVelocityConstraints(data);
    }
    static void SolveVelocityConstraints(b2Joint* joint, const b2SolverData& data)
    {
        joint->SolveVelocityConstraints(data);
    }
    static bool SolvePositionConstraints(b2Joint* joint, const b2SolverData& data)
    {
        return joint->SolvePositionConstraints(data);
    }

    // Sets only the z part of the accumulated impulse, and the x and y parts stay as they are.
    static void SetLimitImpulse(b2RevoluteJoint* joint, float impulse) { joint->m_impulse.z = impulse; }

    static const b2StackAllocator& StackAllocator(const b2World& world) { return world.m_stackAllocator; }
    static int32 ToiCount(const b2Contact* contact) { return contact->m_toiCount; }
    // Makes a body immovable to the solver while it stays dynamic.
    static void SetInverseMass(b2Body* body, float invMass, float invI)
    {
        // Zero for both means that no impulse changes the velocity. The mass and inertia
        // themselves are not changed, so they no longer match these values.
        body->m_invMass = invMass;
        body->m_invI = invI;
    }

    // Puts a body somewhere as the solver would inside a step: pose only, proxies untouched.
    static void MovePose(b2Body* body, const b2Vec2& position)
    {
        body->m_xf.p = position;
        // The centre of mass has to follow the origin: with no rotation, a position of (3, 0) and
        // a local centre of (1, 0) give (4, 0). The start of the sweep and the angle keep their
        // old values.
        body->m_sweep.c = b2Mul(body->m_xf, body->m_sweep.localCenter);
    }
};

// Island arrays for driving one joint's solver calls by hand: body A at island index 0, body B
// at 1, each array entry taken from the body's current pose and velocity.
struct JointSolverArrays
{
    // Call it again after changing a body, because the arrays hold copies and do not follow it.
    // The solver's results stay in the arrays too and are not written back.
    void LayOut(b2Body* a, b2Body* b, float dt, bool warmStarting = true)
    {
        b2Body* bodies[2] = {a, b};
        for (int i = 0; i < 2; ++i)
        {
            // Joints find their entries through the island index stored in the body, so it has to
            // match the array position.
            b2WorldTestAccess::SetIslandIndex(bodies[i], i);
            positions[i].c = bodies[i]->GetWorldCenter();
            positions[i].a = bodies[i]->GetAngle();
            velocities[i].v = bodies[i]->GetLinearVelocity();
            velocities[i].w = bodies[i]->GetAngularVelocity();
        }
        data.step.dt = dt;
        // dt must not be zero. A dt of 1/60 gives 60 here.
        data.step.inv_dt = 1.0f / dt;
        data.step.dtRatio = 1.0f;
        data.step.warmStarting = warmStarting;
        // These point into this very object, so a copy of it would still refer to the arrays of
        // the first one.
        data.positions = positions;
        data.velocities = velocities;
    }

    b2Position positions[2];
    b2Velocity velocities[2];
    b2SolverData data;
};

// The body has no fixture yet; one of the helpers below adds it.
inline b2Body* MakeBody(b2World& world, b2BodyType type, float x, float y, bool awake = true)
{
    b2BodyDef def;
    def.type = type;
    def.position.Set(x, y);
    def.awake = awake;
    return world.CreateBody(def);
}

inline b2Fixture* AddShape(b2Body* body, const b2Shape& shape, float density = 1.0f, bool sensor = false,
                           float friction = 0.2f, float restitution = 0.0f)
{
    b2FixtureDef def;
    // Only the address is stored, but CreateFixture clones the shape, so a temporary passed by the
    // caller lives long enough.
    def.shape = &shape;
    def.density = density;
    def.isSensor = sensor;
    def.friction = friction;
    def.restitution = restitution;
    return body->CreateFixture(def);
}

// Takes half sizes: BoxShape(0.05f, 5) is 0.1 wide and 10 high, centred on the body's origin.
inline b2PolygonShape BoxShape(float hx, float hy)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    return box;
}

// The centre is in the body's own coordinates.
inline b2CircleShape CircleShape(float radius, b2Vec2 centre = b2Vec2(0.0f, 0.0f))
{
    b2CircleShape circle;
    circle.m_radius = radius;
    circle.m_p = centre;
    return circle;
}

// Friction and restitution are left at the defaults of AddShape, 0.2 and 0.
inline b2Fixture* AddBox(b2Body* body, float hx, float hy, float density = 1.0f, bool sensor = false)
{
    return AddShape(body, BoxShape(hx, hy), density, sensor);
}

inline b2Fixture* AddCircle(b2Body* body, float radius, float density = 1.0f, bool sensor = false)
{
    return AddShape(body, CircleShape(radius), density, sensor);
}

// The contact joining two fixtures, or null.
inline b2Contact* FindContact(b2World& world, const b2Fixture* a, const b2Fixture* b)
{
    // Two fixtures can share several contacts if a shape has more than one child, as a chain does;
    // the first in the world's list is returned.
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
        if ((c->GetFixtureA() == a && c->GetFixtureB() == b) ||
            (c->GetFixtureA() == b && c->GetFixtureB() == a))
            return c;
    return nullptr;
}

// Tests work out distances from it: 300 units per second is 5 units in a step.
constexpr float kStep = 1.0f / 60.0f;

// The scene's bodies in its order; returns them in creation order.
inline std::vector<b2Body*> BuildScene(b2World& world, const Scene& scene)
{
    std::vector<b2Body*> bodies;
    for (const SceneBody& sb : scene.bodies)
    {
        b2BodyDef def;
        // Every kind other than kStatic becomes dynamic.
        def.type = sb.kind == SceneBody::kStatic ? b2_staticBody : b2_dynamicBody;
        def.position.Set(sb.x, sb.y);
        def.linearVelocity.Set(sb.vx, sb.vy);
        def.bullet = sb.bullet;
        b2Body* body = world.CreateBody(def);
        b2FixtureDef fixture;
        // Both shapes are declared out here because fixture.shape points at one of them until
        // CreateFixture has cloned it.
        b2PolygonShape box;
        b2CircleShape circle;
        // A positive radius selects the circle, and the half sizes are then ignored; a radius of
        // zero selects the box.
        if (sb.radius > 0.0f)
        {
            circle.m_radius = sb.radius;
            fixture.shape = &circle;
        }
        else
        {
            box.SetAsBox(sb.halfWidth, sb.halfHeight);
            fixture.shape = &box;
        }
        fixture.density = sb.density;
        fixture.friction = sb.friction;
        fixture.restitution = sb.restitution;
        body->CreateFixture(fixture);
        // Index i here is the body of scene.bodies[i], so a test can look a body up by its place
        // in the scene.
        bodies.push_back(body);
    }
    return bodies;
}

// Positions, angles, velocities and the awake flag of every body, bit for bit, in creation
// order (the world's list runs newest first).
inline uint64_t StateHash(const b2World& world)
{
    std::vector<const b2Body*> bodies;
    for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        bodies.push_back(b);
    uint64_t hash = 14695981039346656037ull;
    // Walks backwards through the newest-first list. Each hash seeds the next one, so the same
    // states in another order give another result.
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it)
    {
        const b2Body* b = *it;
        hash = b2Hash(b->GetPosition(), hash);
        // The two scalars share a vector only because the hash is fed vectors.
        hash = b2Hash(b2Vec2(b->GetAngle(), b->GetAngularVelocity()), hash);
        hash = b2Hash(b->GetLinearVelocity(), hash);
        // Included so that two runs differ when a body fell asleep in one of them, even if its
        // pose is the same.
        hash = b2Hash(b2Vec2(b->IsAwake() ? 1.0f : 0.0f, 0.0f), hash);
    }
    return hash;
}
