/*
 * Creates, updates and destroys contacts, choosing the kind for a pair from a table indexed by the
 * two shape types. Create fills the table on first use and exchanges the fixtures when the entry
 * is not primary, so an Evaluate can cast its fixtures to fixed shape types. Update recomputes the
 * manifold, carries impulses over from the old one and tells the listener what changed.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"

#include "Runtime/Physics2D/Engine/Collision/b2Distance.h"
#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2ContactKinds.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

#include <new>

namespace
{
// Entries that AddType never writes keep a null createFcn: edge-edge, edge-chain and chain-chain
// pairs get no contact.
b2ContactRegister s_registers[b2Shape::e_typeCount][b2Shape::e_typeCount];
bool s_initialized = false;

// The primary entry serves (typeA, typeB); the swapped pair is served by the same kind with the
// fixtures exchanged.
void AddType(b2ContactCreateFcn* createFcn, b2Shape::Type typeA, b2Shape::Type typeB)
{
    // For (polygon, circle) this also fills (circle, polygon) with primary false. Equal types skip
    // the second write, which would overwrite their primary entry.
    s_registers[typeA][typeB] = {createFcn, b2ContactDestroy, true};
    if (typeA != typeB)
        s_registers[typeB][typeA] = {createFcn, b2ContactDestroy, false};
}

void InitializeRegisters()
{
    // The first type of each pair becomes fixture A and must agree with the casts in that kind's
    // Evaluate.
    AddType(b2CircleContact::Create, b2Shape::e_circle, b2Shape::e_circle);
    AddType(b2PolygonAndCircleContact::Create, b2Shape::e_polygon, b2Shape::e_circle);
    AddType(b2PolygonContact::Create, b2Shape::e_polygon, b2Shape::e_polygon);
    AddType(b2EdgeAndCircleContact::Create, b2Shape::e_edge, b2Shape::e_circle);
    AddType(b2EdgeAndPolygonContact::Create, b2Shape::e_edge, b2Shape::e_polygon);
    AddType(b2ChainAndCircleContact::Create, b2Shape::e_chain, b2Shape::e_circle);
    AddType(b2ChainAndPolygonContact::Create, b2Shape::e_chain, b2Shape::e_polygon);
    AddType(b2CapsuleAndCircleContact::Create, b2Shape::e_capsule, b2Shape::e_circle);
    AddType(b2PolygonAndCapsuleContact::Create, b2Shape::e_polygon, b2Shape::e_capsule);
    AddType(b2EdgeAndCapsuleContact::Create, b2Shape::e_edge, b2Shape::e_capsule);
    AddType(b2ChainAndCapsuleContact::Create, b2Shape::e_chain, b2Shape::e_capsule);
    AddType(b2CapsuleContact::Create, b2Shape::e_capsule, b2Shape::e_capsule);
}
} // namespace

void b2ContactDestroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    // Every kind adds only a virtual function, so all share b2Contact's size.
    static_assert(sizeof(b2CapsuleContact) == sizeof(b2Contact));
    // The contact was built by placement new, so its destructor is called directly before the
    // block is returned.
    contact->~b2Contact();
    allocator->Free(contact, sizeof(b2Contact));
}

b2Contact* b2Contact::Create(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB,
                             b2BlockAllocator* allocator)
{
    if (!s_initialized)
    {
        InitializeRegisters();
        s_initialized = true;
    }

    const b2Shape::Type typeA = fixtureA->GetType();
    const b2Shape::Type typeB = fixtureB->GetType();
    const b2ContactRegister& reg = s_registers[typeA][typeB];
    if (reg.createFcn == nullptr)
        return nullptr;
    if (reg.primary)
        return reg.createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    // A (circle, polygon) request ends here and yields a contact whose fixture A is the polygon,
    // so callers must read the order from the contact.
    return reg.createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void b2Contact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    // Points mean the bodies were pressing on each other. Losing the contact may leave one
    // unsupported, so both wake; a sensor supports nothing.
    if (contact->m_manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        fixtureA->GetBody()->SetAwake(true);
        fixtureB->GetBody()->SetAwake(true);
    }

    const b2ContactRegister& reg = s_registers[fixtureA->GetType()][fixtureB->GetType()];
    reg.destroyFcn(contact, allocator);
}

b2Contact::b2Contact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB)
{
    m_flags = e_enabledFlag;

    m_fixtureA = fixtureA;
    m_fixtureB = fixtureB;
    m_indexA = indexA;
    m_indexB = indexB;

    // With no points and no touching flag, the first Update has no impulses to carry and can
    // report BeginContact.
    m_manifold.pointCount = 0;
    m_manifold.radiusA = fixtureA->GetShape()->m_radius;
    m_manifold.radiusB = fixtureB->GetShape()->m_radius;

    m_prev = nullptr;
    m_next = nullptr;

    m_toiCount = 0;
    m_toi = 0.0f;

    // Update does not mix these again, so values set on the contact last. Frictions 0.4 and 0.9
    // mix to 0.6; restitutions 0.2 and 0.8 mix to 0.8.
    m_friction = b2MixFriction(fixtureA->GetFriction(), fixtureB->GetFriction());
    m_restitution = b2MixRestitution(fixtureA->GetRestitution(), fixtureB->GetRestitution());
    m_tangentSpeed = 0.0f;
}

void b2Contact::GetWorldManifold(b2WorldManifold* worldManifold) const
{
    // The radii come from the manifold, not the shapes, because a capsule kind may have replaced
    // them with b2_polygonRadius.
    worldManifold->Initialize(&m_manifold, m_fixtureA->GetBody()->GetTransform(), m_manifold.radiusA,
                              m_fixtureB->GetBody()->GetTransform(), m_manifold.radiusB);
}

void b2Contact::Update(b2ContactListener* listener)
{
    // Copied before Evaluate overwrites it: the source of the carried impulses and the old state
    // given to PreSolve.
    const b2Manifold oldManifold = m_manifold;

    // A contact disabled for one step comes back; a persistently disabled one does not.
    if ((m_flags & e_persistDisabledFlag) == 0)
        m_flags |= e_enabledFlag;

    bool touching = false;
    const bool wasTouching = (m_flags & e_touchingFlag) != 0;

    const bool sensor = m_fixtureA->IsSensor() || m_fixtureB->IsSensor();

    b2Body* bodyA = m_fixtureA->GetBody();
    b2Body* bodyB = m_fixtureB->GetBody();
    const b2Transform& xfA = bodyA->GetTransform();
    const b2Transform& xfB = bodyB->GetTransform();

    if (sensor)
    {
        touching =
            b2TestOverlap(m_fixtureA->GetShape(), m_indexA, m_fixtureB->GetShape(), m_indexB, xfA, xfB);
        // A fixture may have become a sensor since the last update, so points from before must not
        // remain.
        m_manifold.pointCount = 0;
    }
    else
    {
        // Restored on each update, since a capsule kind's last Evaluate may have changed them.
        m_manifold.radiusA = m_fixtureA->GetShape()->m_radius;
        m_manifold.radiusB = m_fixtureB->GetShape()->m_radius;
        Evaluate(&m_manifold, xfA, xfB);
        touching = m_manifold.pointCount > 0;

        // Carry the impulses of points that persist, matched by their feature ids.
        for (int32 i = 0; i < m_manifold.pointCount; ++i)
        {
            b2ManifoldPoint* mp2 = m_manifold.points + i;
            // A new point starts from zero; a persisting one gives the solver its last impulses as
            // a starting guess.
            mp2->normalImpulse = 0.0f;
            mp2->tangentImpulse = 0.0f;
            for (int32 j = 0; j < oldManifold.pointCount; ++j)
            {
                const b2ManifoldPoint* mp1 = oldManifold.points + j;
                if (mp1->id.key == mp2->id.key)
                {
                    mp2->normalImpulse = mp1->normalImpulse;
                    mp2->tangentImpulse = mp1->tangentImpulse;
                    break;
                }
            }
        }

        // Only a change wakes the bodies; waking them on every update would keep a resting pair
        // from ever sleeping.
        if (touching != wasTouching)
        {
            bodyA->SetAwake(true);
            bodyB->SetAwake(true);
        }
    }

    if (touching)
        m_flags |= e_touchingFlag;
    else
        m_flags &= ~e_touchingFlag;

    // The flag is already written, so callbacks see the new state from IsTouching, and a null
    // listener loses only the reports.
    if (listener == nullptr)
        return;
    if (!wasTouching && touching)
        listener->BeginContact(this);
    if (wasTouching && !touching)
        listener->EndContact(this);
    // Runs on each touching update, the first included. The enabled flag was restored above, so
    // disabling the contact here lasts until the next Update.
    if (!sensor && touching)
        listener->PreSolve(this, &oldManifold);
}
