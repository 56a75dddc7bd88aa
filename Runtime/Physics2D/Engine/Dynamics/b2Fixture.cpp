#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"

#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CapsuleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Collision/b2BroadPhase.h"
#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

#include <new>

void b2Fixture::Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def)
{
    m_userData = def->userData;
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_body = body;
    m_next = nullptr;
    m_filter = def->filter;
    m_isSensor = def->isSensor;
    m_density = def->density;
    m_shape = def->shape->Clone(allocator);

    const int32 childCount = m_shape->GetChildCount();
    m_proxies = static_cast<b2FixtureProxy*>(
        allocator->Allocate(childCount * static_cast<int32>(sizeof(b2FixtureProxy))));
    for (int32 i = 0; i < childCount; ++i)
        new (m_proxies + i) b2FixtureProxy;
    m_proxyCount = 0;
    m_massData = b2MassData();
}

void b2Fixture::Destroy(b2BlockAllocator* allocator)
{
    const int32 childCount = m_shape->GetChildCount();
    allocator->Free(m_proxies, childCount * static_cast<int32>(sizeof(b2FixtureProxy)));
    m_proxies = nullptr;

    int32 size = 0;
    switch (m_shape->GetType())
    {
    case b2Shape::e_circle:
        size = sizeof(b2CircleShape);
        break;
    case b2Shape::e_edge:
        size = sizeof(b2EdgeShape);
        break;
    case b2Shape::e_polygon:
        size = sizeof(b2PolygonShape);
        break;
    case b2Shape::e_chain:
        size = sizeof(b2ChainShape);
        break;
    case b2Shape::e_capsule:
        size = sizeof(b2CapsuleShape);
        break;
    case b2Shape::e_typeCount:
        break;
    }
    // The chain's destructor frees its vertex array.
    m_shape->~b2Shape();
    allocator->Free(m_shape, size);
    m_shape = nullptr;
}

void b2Fixture::CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf)
{
    m_proxyCount = m_shape->GetChildCount();
    for (int32 i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        m_shape->ComputeAABB(&proxy->aabb, xf, i, true);
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void b2Fixture::DestroyProxies(b2BroadPhase* broadPhase)
{
    for (int32 i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        broadPhase->DestroyProxy(proxy->proxyId);
        proxy->proxyId = b2_nullNode;
    }
    m_proxyCount = 0;
}

void b2Fixture::Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2)
{
    for (int32 i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        b2AABB aabb1;
        m_shape->ComputeAABB(&aabb1, xf1, proxy->childIndex, true);
        // A body placed by SetTransform passes one transform twice: the box combined with itself is
        // the box, bit for bit, so it is made once.
        if (&xf1 == &xf2)
        {
            proxy->aabb = aabb1;
        }
        else
        {
            b2AABB aabb2;
            m_shape->ComputeAABB(&aabb2, xf2, proxy->childIndex, true);
            proxy->aabb.Combine(aabb1, aabb2);
        }
        broadPhase->MoveProxy(proxy->proxyId, proxy->aabb, xf2.p - xf1.p);
    }
}

void b2Fixture::SetFilterData(const b2Filter& filter)
{
    m_filter = filter;
    Refilter();
}

void b2Fixture::Refilter()
{
    if (m_body == nullptr)
        return;

    for (b2ContactEdge* edge = m_body->GetContactList(); edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (contact->GetFixtureA() == this || contact->GetFixtureB() == this)
            contact->FlagForFiltering();
    }

    b2BroadPhase* broadPhase = &m_body->GetWorld()->GetContactManager().m_broadPhase;
    for (int32 i = 0; i < m_proxyCount; ++i)
        broadPhase->TouchProxy(m_proxies[i].proxyId);
}

bool b2Fixture::TestPoint(const b2Vec2& p) const
{
    return m_shape->TestPoint(m_body->GetTransform(), p);
}

bool b2Fixture::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, int32 childIndex) const
{
    return m_shape->RayCast(output, input, m_body->GetTransform(), childIndex);
}
