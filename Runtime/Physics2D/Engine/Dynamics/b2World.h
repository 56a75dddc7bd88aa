#pragma once
// The root of the 2D engine: every body, fixture, contact and joint of one simulation, the two
// allocators they live in, the contact manager with its broad phase, and gravity. While a step
// runs the world is locked: creating returns null and destroying does nothing, including from
// the listener's callbacks, which must defer such work.
#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Engine/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2ContactManager.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2TimeStep.h"

struct b2Manifold;

// Decides whether two fixtures get a contact. The default reads their filters: equal non-zero
// groups collide when positive; otherwise each mask must accept the other's category.
class b2ContactFilter
{
public:
    virtual ~b2ContactFilter() = default;
    virtual bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB);
};

// PostSolve's impulses, one per manifold point.
struct b2ContactImpulse
{
    float normalImpulses[b2_maxManifoldPoints] = {0.0f, 0.0f};
    float tangentImpulses[b2_maxManifoldPoints] = {0.0f, 0.0f};
    int32 count = 0;
};

// Told of contact changes inside the step; the default does nothing.
class b2ContactListener
{
public:
    virtual ~b2ContactListener() = default;
    virtual void BeginContact(b2Contact* contact) { (void)contact; }
    virtual void EndContact(b2Contact* contact) { (void)contact; }
    virtual void PreSolve(b2Contact* contact, const b2Manifold* oldManifold)
    {
        (void)contact;
        (void)oldManifold;
    }
    virtual void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
    {
        (void)contact;
        (void)impulse;
    }
};

class b2QueryCallback
{
public:
    virtual ~b2QueryCallback() = default;
    // False ends the query.
    virtual bool ReportFixture(b2Fixture* fixture) = 0;
};

class b2QueryProxyCallback
{
public:
    virtual ~b2QueryProxyCallback() = default;
    // False ends the query.
    virtual bool ReportProxy(b2FixtureProxy* proxy) = 0;
};

class b2RayCastCallback
{
public:
    virtual ~b2RayCastCallback() = default;
    // 0 ends the cast, a negative value ignores the hit, a positive one clips the ray to it:
    // return fraction for the closest hit, 1 for every hit.
    virtual float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                float fraction) = 0;
};

class b2World
{
public:
    enum
    {
        e_newFixture = 0x0001,
        e_locked = 0x0002,
        e_clearForces = 0x0004
    };

    explicit b2World(const b2Vec2& gravity);
    // Frees everything at once, without callbacks.
    ~b2World();
    b2World(const b2World&) = delete;
    b2World& operator=(const b2World&) = delete;

    void SetContactFilter(b2ContactFilter* filter) { m_contactManager.m_contactFilter = filter; }
    void SetContactListener(b2ContactListener* listener) { m_contactManager.m_contactListener = listener; }

    // Null while locked.
    b2Body* CreateBody(const b2BodyDef& def);
    // Ignored while locked. Destroys the body's joints, contacts and fixtures first.
    void DestroyBody(b2Body* body);
    // Null while locked.
    b2Joint* CreateJoint(const b2JointDef& def);
    // Ignored while locked. Wakes both bodies.
    void DestroyJoint(b2Joint* joint);

    // New contacts, collide, island solve, continuous pass, force clearing and the sensor pass.
    void Step(float dt, int32 velocityIterations, int32 positionIterations);

    // Every fixture child whose fat proxy box overlaps aabb.
    void QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const;
    void QueryAABBProxies(b2QueryProxyCallback* callback, const b2AABB& aabb) const;
    // The segment point1 -> point2 against every fixture child it may cross.
    void RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const;

    b2Body* GetBodyList() { return m_bodyList; }
    const b2Body* GetBodyList() const { return m_bodyList; }
    b2Joint* GetJointList() { return m_jointList; }
    const b2Joint* GetJointList() const { return m_jointList; }
    b2Contact* GetContactList() { return m_contactManager.m_contactList; }
    const b2Contact* GetContactList() const { return m_contactManager.m_contactList; }
    int32 GetBodyCount() const { return m_bodyCount; }
    int32 GetJointCount() const { return m_jointCount; }
    int32 GetContactCount() const { return m_contactManager.m_contactCount; }
    int32 GetProxyCount() const { return m_contactManager.m_broadPhase.GetProxyCount(); }

    void SetGravity(const b2Vec2& gravity) { m_gravity = gravity; }
    const b2Vec2& GetGravity() const { return m_gravity; }
    bool IsLocked() const { return (m_flags & e_locked) != 0; }
    float GetInvDt0() const { return m_inv_dt0; }

    b2ContactManager& GetContactManager() { return m_contactManager; }
    const b2ContactManager& GetContactManager() const { return m_contactManager; }

private:
    friend class b2Body;
    friend class b2Fixture;
    friend class b2ContactManager;
    friend class b2Island;
    friend struct b2WorldTestAccess;

    // Links a built joint into the lists and re-filters the contacts between its bodies.
    void AddJoint(b2Joint* joint);

    // The island solve and the continuous pass of a step with dt > 0.
    void Solve(const b2TimeStep& step);
    void SolveTOI(const b2TimeStep& step);

    b2BlockAllocator m_blockAllocator;
    b2StackAllocator m_stackAllocator;
    int32 m_flags;
    b2ContactManager m_contactManager;
    b2Body* m_bodyList;
    b2Joint* m_jointList;
    int32 m_bodyCount;
    int32 m_jointCount;
    // Gear joints alive: destroying a revolute or prismatic joint looks for gears only when some exist.
    int32 m_gearJointCount = 0;
    b2Vec2 m_gravity;
    float m_inv_dt0;
};
