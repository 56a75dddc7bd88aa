#pragma once
// Helpers of the world's tests: a listener that records what it is told, an owner with settable
// mass rules, a bare joint record the world can link, and shortcuts for bodies with one shape.
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CapsuleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

#include "Runtime/Physics2D/Engine/Physics2DEngineTestSupport.h"

#include <functional>
#include <new>
#include <vector>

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

    int Count(ContactEvent::Kind kind, const b2Fixture* a = nullptr, const b2Fixture* b = nullptr) const
    {
        int n = 0;
        for (const ContactEvent& e : events)
            if (e.kind == kind && (a == nullptr || e.Joins(a, b)))
                ++n;
        return n;
    }

    std::vector<ContactEvent> events;
    std::function<void(b2Contact*)> onBegin;
    std::function<void(b2Contact*)> onPreSolve;

private:
    void Record(ContactEvent::Kind kind, b2Contact* contact)
    {
        events.push_back({kind, contact->GetFixtureA(), contact->GetFixtureB()});
    }
};

class TestOwner : public b2BodyOwner
{
public:
    bool GetUseAutoMass() const override { return useAutoMass; }
    float GetMass() const override { return mass; }
    void SetAutoMass(float m) override { mass = m; }
    bool GetInertiaOverride(float* value) const override
    {
        *value = inertia;
        return hasInertia;
    }
    bool GetCenterOfMassOverride(b2Vec2* value) const override
    {
        *value = centerOfMass;
        return hasCenterOfMass;
    }
    void ReapplyConstraints() override
    {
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

// A joint of no kind: only the links the world keeps.
class b2TestJoint : public b2Joint
{
public:
    explicit b2TestJoint(const b2JointDef* def) : b2Joint(def) {}
};

struct b2WorldTestAccess
{
    static b2Joint* CreateTestJoint(b2World* world, b2Body* bodyA, b2Body* bodyB, bool collideConnected)
    {
        b2JointDef def;
        def.bodyA = bodyA;
        def.bodyB = bodyB;
        def.collideConnected = collideConnected;
        void* memory = world->m_blockAllocator.Allocate(sizeof(b2TestJoint));
        b2Joint* joint = new (memory) b2TestJoint(&def);
        world->AddJoint(joint);
        return joint;
    }

    // Puts a body somewhere as the solver would inside a step: pose only, proxies untouched.
    static void MovePose(b2Body* body, const b2Vec2& position)
    {
        body->m_xf.p = position;
        body->m_sweep.c = b2Mul(body->m_xf, body->m_sweep.localCenter);
    }
};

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
    def.shape = &shape;
    def.density = density;
    def.isSensor = sensor;
    def.friction = friction;
    def.restitution = restitution;
    return body->CreateFixture(def);
}

inline b2PolygonShape BoxShape(float hx, float hy)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    return box;
}

inline b2CircleShape CircleShape(float radius, b2Vec2 centre = b2Vec2(0.0f, 0.0f))
{
    b2CircleShape circle;
    circle.m_radius = radius;
    circle.m_p = centre;
    return circle;
}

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
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
        if ((c->GetFixtureA() == a && c->GetFixtureB() == b) ||
            (c->GetFixtureA() == b && c->GetFixtureB() == a))
            return c;
    return nullptr;
}

constexpr float kStep = 1.0f / 60.0f;
