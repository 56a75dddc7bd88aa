#pragma once
// A contact joins two fixture children whose fat boxes overlap and which the body rule and the
// filter allow. It keeps the pair's manifold, the mixed material, its touching and enabled state
// and the continuous pass's time of impact. Each shape-kind pair has its contact kind, chosen
// from a 5 x 5 registry; fixture A of a contact always has the registry row's kind.
#include "Runtime/Physics2D/Engine/Collision/b2Collision.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"

class b2BlockAllocator;
class b2ContactListener;

inline float b2MixFriction(float friction1, float friction2)
{
    return b2Sqrt(friction1 * friction2);
}

inline float b2MixRestitution(float restitution1, float restitution2)
{
    return restitution1 > restitution2 ? restitution1 : restitution2;
}

typedef b2Contact* b2ContactCreateFcn(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB,
                                      b2BlockAllocator* allocator);
typedef void b2ContactDestroyFcn(b2Contact* contact, b2BlockAllocator* allocator);

struct b2ContactRegister
{
    b2ContactCreateFcn* createFcn = nullptr;
    b2ContactDestroyFcn* destroyFcn = nullptr;
    bool primary = false;
};

class b2Contact
{
public:
    enum
    {
        e_islandFlag = 0x0001,
        e_touchingFlag = 0x0002,
        e_enabledFlag = 0x0004,
        e_filterFlag = 0x0008,
        e_toiFlag = 0x0020,
        e_persistDisabledFlag = 0x0040
    };

    virtual void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) = 0;

    b2Manifold* GetManifold() { return &m_manifold; }
    const b2Manifold* GetManifold() const { return &m_manifold; }
    void GetWorldManifold(b2WorldManifold* worldManifold) const;

    bool IsTouching() const { return (m_flags & e_touchingFlag) != 0; }
    // Clearing holds for this step only, unless the persistent flag is set too.
    void SetEnabled(bool flag)
    {
        if (flag)
            m_flags |= e_enabledFlag;
        else
            m_flags &= ~e_enabledFlag;
    }
    bool IsEnabled() const { return (m_flags & e_enabledFlag) != 0; }
    // Keeps the contact disabled until it is destroyed or cleared; the engine never sets or
    // clears it.
    void SetPersistentlyDisabled() { m_flags |= e_persistDisabledFlag; }
    void ClearPersistentlyDisabled() { m_flags &= ~e_persistDisabledFlag; }
    bool IsPersistentlyDisabled() const { return (m_flags & e_persistDisabledFlag) != 0; }
    uint32 GetFlags() const { return m_flags; }

    b2Contact* GetNext() { return m_next; }
    const b2Contact* GetNext() const { return m_next; }
    b2Fixture* GetFixtureA() { return m_fixtureA; }
    const b2Fixture* GetFixtureA() const { return m_fixtureA; }
    int32 GetChildIndexA() const { return m_indexA; }
    b2Fixture* GetFixtureB() { return m_fixtureB; }
    const b2Fixture* GetFixtureB() const { return m_fixtureB; }
    int32 GetChildIndexB() const { return m_indexB; }

    float GetFriction() const { return m_friction; }
    float GetRestitution() const { return m_restitution; }
    // Override the mixed values for the rest of the contact's life (the solver reads them each step).
    void SetFriction(float friction) { m_friction = friction; }
    void SetRestitution(float restitution) { m_restitution = restitution; }
    float GetTangentSpeed() const { return m_tangentSpeed; }
    void SetTangentSpeed(float speed) { m_tangentSpeed = speed; }

    // Re-filtered at the next collide.
    void FlagForFiltering() { m_flags |= e_filterFlag; }

    // Re-evaluates the pair and reports touching changes and the pre-solve to the listener.
    void Update(b2ContactListener* listener);

    // A contact outside every list of the world, for queries: the factory's kind for the pair
    // (null when there is none), which may put either fixture first. Clear the manifold's point
    // count before destroying it, so no body is woken.
    static b2Contact* CreateDetached(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB,
                                     b2BlockAllocator* allocator)
    {
        return Create(fixtureA, indexA, fixtureB, indexB, allocator);
    }
    static void DestroyDetached(b2Contact* contact, b2BlockAllocator* allocator) { Destroy(contact, allocator); }

protected:
    friend class b2ContactManager;
    friend class b2World;
    friend class b2Body;
    friend class b2Fixture;
    friend class b2Island;
    friend class b2ContactSolver;
    friend struct b2WorldTestAccess;
    friend void b2ContactDestroy(b2Contact* contact, b2BlockAllocator* allocator);

    static b2Contact* Create(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB,
                             b2BlockAllocator* allocator);
    // Wakes the bodies of a non-sensor contact that had points, then frees it.
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2Contact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB);
    virtual ~b2Contact() = default;

    uint32 m_flags;
    b2Contact* m_prev;
    b2Contact* m_next;
    b2ContactEdge m_nodeA;
    b2ContactEdge m_nodeB;
    b2Fixture* m_fixtureA;
    b2Fixture* m_fixtureB;
    int32 m_indexA;
    int32 m_indexB;
    b2Manifold m_manifold;
    int32 m_toiCount;
    float m_toi;
    float m_friction;
    float m_restitution;
    float m_tangentSpeed;
};
