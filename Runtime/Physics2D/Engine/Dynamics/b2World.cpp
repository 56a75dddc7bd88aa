/*
 * Creates and destroys bodies and joints, runs the phases of a step and passes spatial queries on
 * to the broad phase. Bodies and joints sit in doubly linked lists threaded through the objects
 * themselves, and each joint is also linked into the joint lists of its two bodies, so whatever is
 * destroyed must be unlinked everywhere before its memory goes back to the block allocator. Step
 * holds the e_locked flag from collision through the sensor pass, which keeps those lists stable
 * while they are walked.
 */
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2GearJoint.h"

#include <new>

bool b2ContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2Filter& filterA = fixtureA->GetFilterData();
    const b2Filter& filterB = fixtureB->GetFilterData();
    // Two fixtures in group -3 never collide and two in group 2 always do, whatever their masks.
    // Groups 2 and 3, or 0 and 0, fall through to the masks.
    if (filterA.groupIndex == filterB.groupIndex && filterA.groupIndex != 0)
        return filterA.groupIndex > 0;
    // Both directions must agree: if A's mask accepts B's category but B's mask leaves out A's,
    // there is no contact.
    return (filterA.maskBits & filterB.categoryBits) != 0 && (filterA.categoryBits & filterB.maskBits) != 0;
}

b2World::b2World(const b2Vec2& gravity)
    : m_flags(e_clearForces), m_bodyList(nullptr), m_jointList(nullptr), m_bodyCount(0), m_jointCount(0),
      m_gravity(gravity), m_inv_dt0(0.0f)
{
    // The manager keeps the address of a member, one reason the world must not be copied.
    m_contactManager.m_allocator = &m_blockAllocator;
}

b2World::~b2World()
{
    // The block allocator releases bodies, contacts and joints with its chunks; only what lives
    // outside it (proxy arrays are inside, chain vertices are not) needs a walk.
    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        for (b2Fixture* f = b->m_fixtureList; f; f = f->m_next)
        {
            // Unlike DestroyBody, nothing is removed from the broad phase here, since it goes away
            // with the world; the count is just set to zero.
            f->m_proxyCount = 0;
            f->Destroy(&m_blockAllocator);
        }
    }
}

b2Body* b2World::CreateBody(const b2BodyDef& def)
{
    if (IsLocked())
        return nullptr;

    void* mem = m_blockAllocator.Allocate(sizeof(b2Body));
    // Built in place in the allocator's memory, which is why DestroyBody calls the destructor
    // itself and then frees the same size.
    b2Body* b = new (mem) b2Body(&def, this);

    // New bodies go to the head, so walks over the list meet the newest first.
    b->m_prev = nullptr;
    b->m_next = m_bodyList;
    if (m_bodyList)
        m_bodyList->m_prev = b;
    m_bodyList = b;
    ++m_bodyCount;
    return b;
}

void b2World::DestroyBody(b2Body* b)
{
    if (IsLocked())
        return;

    // The head is read again each time: destroying a joint may first destroy a gear joint that
    // couples it, whose edge can be the next one of this body.
    while (b2JointEdge* je = b->m_jointList)
        DestroyJoint(je->joint);

    b->DestroyContacts();

    b2Fixture* f = b->m_fixtureList;
    while (f)
    {
        // Read before the fixture is freed below.
        b2Fixture* next = f->m_next;
        // Broad-phase entries point at the fixture's proxies, and queries follow those pointers,
        // so the entries must go while the fixture still exists.
        f->DestroyProxies(&m_contactManager.m_broadPhase);
        f->Destroy(&m_blockAllocator);
        f->~b2Fixture();
        m_blockAllocator.Free(f, sizeof(b2Fixture));
        f = next;
        --b->m_fixtureCount;
    }
    b->m_fixtureList = nullptr;
    b->m_fixtureCount = 0;

    if (b->m_prev)
        b->m_prev->m_next = b->m_next;
    if (b->m_next)
        b->m_next->m_prev = b->m_prev;
    if (b == m_bodyList)
        m_bodyList = b->m_next;
    --m_bodyCount;
    b->~b2Body();
    m_blockAllocator.Free(b, sizeof(b2Body));
}

namespace
{
// Flags every contact between the two bodies for re-filtering at the next collide.
void FlagContactsBetween(b2Body* bodyA, b2Body* bodyB)
{
    for (b2ContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next)
    {
        // The list holds bodyB's contacts with every body; only those with bodyA are flagged.
        // Nothing is destroyed here, so the walk stays valid.
        if (edge->other == bodyA)
            edge->contact->FlagForFiltering();
    }
}
} // namespace

b2Joint* b2World::CreateJoint(const b2JointDef& def)
{
    if (IsLocked())
        return nullptr;

    b2Joint* j = b2Joint::Create(&def, &m_blockAllocator);
    if (j == nullptr)
        return nullptr;
    AddJoint(j);
    return j;
}

void b2World::AddJoint(b2Joint* j)
{
    j->m_prev = nullptr;
    j->m_next = m_jointList;
    if (m_jointList)
        m_jointList->m_prev = j;
    m_jointList = j;
    ++m_jointCount;
    // Must stay in step with the decrement in DestroyJoint, which skips its search for gears when
    // the count is 0.
    if (j->m_type == e_gearJoint)
        ++m_gearJointCount;

    // The edges are part of the joint itself. m_edgeA sits in bodyA's list and names bodyB,
    // m_edgeB the reverse, so a walk from either body finds its neighbour through other.
    j->m_edgeA.joint = j;
    j->m_edgeA.other = j->m_bodyB;
    j->m_edgeA.prev = nullptr;
    j->m_edgeA.next = j->m_bodyA->m_jointList;
    if (j->m_bodyA->m_jointList)
        j->m_bodyA->m_jointList->prev = &j->m_edgeA;
    j->m_bodyA->m_jointList = &j->m_edgeA;

    j->m_edgeB.joint = j;
    j->m_edgeB.other = j->m_bodyA;
    j->m_edgeB.prev = nullptr;
    j->m_edgeB.next = j->m_bodyB->m_jointList;
    if (j->m_bodyB->m_jointList)
        j->m_bodyB->m_jointList->prev = &j->m_edgeB;
    j->m_bodyB->m_jointList = &j->m_edgeB;

    // The bodies may already be touching; flagging lets the filter drop contacts made before the
    // joint existed.
    if (!j->m_collideConnected)
        FlagContactsBetween(j->m_bodyA, j->m_bodyB);
}

void b2World::DestroyJoint(b2Joint* j)
{
    if (IsLocked())
        return;

    // A gear joint reads the joints it couples at every step: it goes first.
    if (m_gearJointCount != 0 && (j->m_type == e_revoluteJoint || j->m_type == e_prismaticJoint))
    {
        b2Joint* other = m_jointList;
        while (other)
        {
            // Read before the recursive call frees other. That call destroys a gear joint, which
            // is neither revolute nor prismatic, so it searches no further and next stays valid.
            b2Joint* next = other->m_next;
            if (other->m_type == e_gearJoint && static_cast<b2GearJoint*>(other)->Couples(j))
                DestroyJoint(other);
            other = next;
        }
    }

    // Copied, like the body pointers below, because they are needed after j has been freed.
    const bool collideConnected = j->m_collideConnected;
    const b2JointType type = j->m_type;

    if (j->m_prev)
        j->m_prev->m_next = j->m_next;
    if (j->m_next)
        j->m_next->m_prev = j->m_prev;
    if (j == m_jointList)
        m_jointList = j->m_next;

    b2Body* bodyA = j->m_bodyA;
    b2Body* bodyB = j->m_bodyB;
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);

    // Takes an edge out of one body's list. Both edges must be out before b2Joint::Destroy, or the
    // bodies would keep pointers into freed memory.
    auto unlink = [](b2Body* body, b2JointEdge* edge)
    {
        if (edge->prev)
            edge->prev->next = edge->next;
        if (edge->next)
            edge->next->prev = edge->prev;
        if (edge == body->m_jointList)
            body->m_jointList = edge->next;
        edge->prev = nullptr;
        edge->next = nullptr;
    };
    unlink(bodyA, &j->m_edgeA);
    unlink(bodyB, &j->m_edgeB);

    b2Joint::Destroy(j, &m_blockAllocator);
    --m_jointCount;
    if (type == e_gearJoint)
        --m_gearJointCount;

    if (!collideConnected)
        FlagContactsBetween(bodyA, bodyB);
}

void b2World::Step(float dt, int32 velocityIterations, int32 positionIterations)
{
    // Fixtures created since the last step get their contacts before anything collides.
    if (m_flags & e_newFixture)
    {
        m_contactManager.FindNewContacts();
        m_flags &= ~e_newFixture;
    }

    m_flags |= e_locked;

    b2TimeStep step;
    step.dt = dt;
    // A step of zero length gets 0 here instead of a division by zero.
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    // After a step of 0.02 (m_inv_dt0 = 50), a step of 0.01 gives 0.5, halving the carried
    // impulses. It is 0 on the first step, as m_inv_dt0 starts at 0.
    step.dtRatio = m_inv_dt0 * dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.warmStarting = true;

    m_contactManager.Collide();

    // With dt = 0 nothing moves and m_inv_dt0 keeps the last real step's value, but contacts are
    // still refreshed, forces cleared and sensors updated.
    if (step.dt > 0.0f)
    {
        Solve(step);
        SolveTOI(step);
        m_inv_dt0 = step.inv_dt;
    }

    // Comes after both solves, so a force applied before Step acts on the whole of that step and
    // no later one.
    if (m_flags & e_clearForces)
    {
        for (b2Body* b = m_bodyList; b; b = b->m_next)
        {
            b->m_force.SetZero();
            b->m_torque = 0.0f;
        }
    }

    // Triggers report the overlaps of the poses this step reached, not one step later.
    b2ContactListener* listener = m_contactManager.m_contactListener;
    for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
    {
        if ((c->m_flags & b2Contact::e_enabledFlag) == 0)
            continue;
        if (!c->m_fixtureA->m_isSensor && !c->m_fixtureB->m_isSensor)
            continue;
        const b2Body* bodyA = c->m_fixtureA->m_body;
        const b2Body* bodyB = c->m_fixtureB->m_body;
        // A pair needs at least one awake, non-static body; otherwise neither pose changed and the
        // overlap stands as it was.
        const bool activeA = bodyA->IsAwake() && bodyA->m_type != b2_staticBody;
        const bool activeB = bodyB->IsAwake() && bodyB->m_type != b2_staticBody;
        if (activeA || activeB)
            c->Update(listener);
    }

    // Cleared last: the listener can be called from the sensor pass too, and a DestroyBody from
    // there must not alter the contact list being walked.
    m_flags &= ~e_locked;
}

namespace
{
// Turns the broad phase's proxy ids into fixtures. A fixture with several children has a proxy for
// each, so one query can report it more than once.
struct WorldQueryWrapper
{
    bool QueryCallback(int32 proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        return callback->ReportFixture(proxy->fixture);
    }

    const b2BroadPhase* broadPhase;
    b2QueryCallback* callback;
};

// Passes on the proxy itself, so the caller can tell which child was found.
struct WorldQueryProxyWrapper
{
    bool QueryCallback(int32 proxyId)
    {
        return callback->ReportProxy(static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId)));
    }

    const b2BroadPhase* broadPhase;
    b2QueryProxyCallback* callback;
};

struct WorldRayCastWrapper
{
    float RayCastCallback(const b2RayCastInput& input, int32 proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        b2RayCastOutput output;
        // The ray met the proxy's box but missed the shape: returning the current maxFraction
        // leaves the ray's length as it is.
        if (!fixture->RayCast(&output, input, proxy->childIndex))
            return input.maxFraction;
        const float fraction = output.fraction;
        // From (0, 0) to (10, 0), a fraction of 0.25 gives (2.5, 0).
        const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
        return callback->ReportFixture(fixture, point, output.normal, fraction);
    }

    const b2BroadPhase* broadPhase;
    b2RayCastCallback* callback;
};
} // namespace

void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    WorldQueryWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::QueryAABBProxies(b2QueryProxyCallback* callback, const b2AABB& aabb) const
{
    WorldQueryProxyWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const
{
    WorldRayCastWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    b2RayCastInput input;
    input.p1 = point1;
    input.p2 = point2;
    // 1 ends the ray at point2; hits beyond it do not count.
    input.maxFraction = 1.0f;
    m_contactManager.m_broadPhase.RayCast(&wrapper, input);
}
