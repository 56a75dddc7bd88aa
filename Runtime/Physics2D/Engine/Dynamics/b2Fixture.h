#pragma once
// A fixture puts one shape on a body with a material, a collision filter and a sensor flag, and
// owns the broad-phase proxies of the shape's children. The body creates and destroys it; its
// shape is its own clone in the world's block allocator.
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2Shape.h"

class b2BlockAllocator;
class b2Body;
class b2BroadPhase;
class b2Fixture;

struct b2Filter
{
    uint16 categoryBits = 0x0001;
    uint16 maskBits = 0xFFFF;
    // Equal non-zero groups always collide when positive and never when negative.
    int16 groupIndex = 0;
};

struct b2FixtureDef
{
    // Cloned by the fixture; the caller keeps its own.
    const b2Shape* shape = nullptr;
    void* userData = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    b2Filter filter;
};

// A shape child's entry in the broad phase; the tree's user data points at it.
struct b2FixtureProxy
{
    b2AABB aabb;
    b2Fixture* fixture = nullptr;
    int32 childIndex = 0;
    int32 proxyId = -1;
};

class b2Fixture
{
public:
    b2Shape::Type GetType() const { return m_shape->GetType(); }
    b2Shape* GetShape() { return m_shape; }
    const b2Shape* GetShape() const { return m_shape; }
    b2Body* GetBody() { return m_body; }
    const b2Body* GetBody() const { return m_body; }
    b2Fixture* GetNext() { return m_next; }
    const b2Fixture* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }

    bool IsSensor() const { return m_isSensor; }

    const b2Filter& GetFilterData() const { return m_filter; }
    // Stores the filter and re-filters the fixture's contacts and pairs.
    void SetFilterData(const b2Filter& filter);
    void Refilter();

    float GetDensity() const { return m_density; }
    // Read by the next b2Body::ResetMassData.
    void SetDensity(float density) { m_density = density; }
    float GetFriction() const { return m_friction; }
    // Existing contacts keep the friction they were created with.
    void SetFriction(float friction) { m_friction = friction; }
    float GetRestitution() const { return m_restitution; }
    void SetRestitution(float restitution) { m_restitution = restitution; }

    const b2MassData& GetMassData() const { return m_massData; }
    int32 GetProxyCount() const { return m_proxyCount; }
    const b2FixtureProxy& GetProxy(int32 childIndex) const { return m_proxies[childIndex]; }
    // The box last handed to the broad phase for a child.
    const b2AABB& GetAABB(int32 childIndex) const { return m_proxies[childIndex].aabb; }

    bool TestPoint(const b2Vec2& p) const;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, int32 childIndex) const;

    // A fixture of no body that only carries a shape (no user data, not a sensor), for queries
    // that evaluate contacts of their own; the shape stays the caller's.
    static b2Fixture MakeDetached(b2Shape* shape)
    {
        b2Fixture fixture;
        fixture.m_shape = shape;
        return fixture;
    }

private:
    friend class b2Body;
    friend class b2World;
    friend class b2Contact;
    friend class b2ContactManager;

    b2Fixture() = default;

    void Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def);
    void Destroy(b2BlockAllocator* allocator);
    void CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf);
    void DestroyProxies(b2BroadPhase* broadPhase);
    void Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2);

    b2MassData m_massData;
    float m_density = 0.0f;
    b2Fixture* m_next = nullptr;
    b2Body* m_body = nullptr;
    b2Shape* m_shape = nullptr;
    float m_friction = 0.0f;
    float m_restitution = 0.0f;
    b2FixtureProxy* m_proxies = nullptr;
    int32 m_proxyCount = 0;
    b2Filter m_filter;
    bool m_isSensor = false;
    void* m_userData = nullptr;
};
