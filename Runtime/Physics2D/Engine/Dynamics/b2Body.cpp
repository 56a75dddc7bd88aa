/*
 * Implements the body's life between steps: attaching and removing fixtures, deriving mass,
 * applying forces and impulses, and changing type, sleep or activity. The sweep holds the motion
 * of the centre of mass and m_xf the pose of the body's origin, so code that changes one has to
 * bring the other along. Fixtures have broad-phase proxies only while the body is active. Most
 * changes to shape, type or rotation end in ResetMassData, which finishes by calling the owner,
 * and the owner may call back into the body.
 */
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

#include <new>

namespace
{
// The owner's mass bounds in auto mode.
constexpr float kMinAutoMass = 0.0001f;
constexpr float kMaxAutoMass = 1000000.0f;
} // namespace

b2Body::b2Body(const b2BodyDef* def, b2World* world)
{
    // The definition's flags and velocities are taken as they are, so a static body can start
    // awake and with a velocity until SetAwake or SetType is applied to it.
    m_flags = 0;
    if (def->bullet)
        m_flags |= e_bulletFlag;
    if (def->fixedRotation)
        m_flags |= e_fixedRotationFlag;
    if (def->allowSleep)
        m_flags |= e_autoSleepFlag;
    if (def->awake)
        m_flags |= e_awakeFlag;
    if (def->active)
        m_flags |= e_activeFlag;

    m_world = world;

    m_xf.p = def->position;
    m_xf.q.Set(def->angle);

    // With the local centre at zero, the centre of mass and the origin coincide until a mass reset
    // moves them apart.
    m_sweep.localCenter.SetZero();
    m_sweep.c0 = m_xf.p;
    m_sweep.c = m_xf.p;
    m_sweep.a0 = def->angle;
    m_sweep.a = def->angle;
    m_sweep.alpha0 = 0.0f;

    m_islandIndex = 0;
    m_jointList = nullptr;
    m_contactList = nullptr;
    m_prev = nullptr;
    m_next = nullptr;

    m_linearVelocity = def->linearVelocity;
    m_angularVelocity = def->angularVelocity;
    m_linearDamping = def->linearDamping;
    m_angularDamping = def->angularDamping;
    m_gravityScale = def->gravityScale;

    m_force.SetZero();
    m_torque = 0.0f;
    m_sleepTime = 0.0f;

    m_type = def->type;
    if (m_type == b2_dynamicBody)
    {
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }
    else
    {
        m_mass = 0.0f;
        m_invMass = 0.0f;
    }
    // The inertia stays zero until the first mass reset, so until then angular impulses do not
    // turn even a dynamic body.
    m_I = 0.0f;
    m_invI = 0.0f;

    m_userData = def->userData;
    m_owner = def->owner;

    m_fixtureList = nullptr;
    m_fixtureCount = 0;
}

b2Fixture* b2Body::CreateFixture(const b2FixtureDef& def, bool resetMass)
{
    if (m_world->IsLocked())
        return nullptr;

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    void* memory = allocator->Allocate(sizeof(b2Fixture));
    b2Fixture* fixture = new (memory) b2Fixture;
    fixture->Create(allocator, this, &def);

    if (m_flags & e_activeFlag)
        fixture->CreateProxies(&m_world->m_contactManager.m_broadPhase, m_xf);

    fixture->m_next = m_fixtureList;
    m_fixtureList = fixture;
    ++m_fixtureCount;
    fixture->m_body = this;

    // A fixture of zero density adds no mass, so the current mass data is left alone.
    if (resetMass && fixture->m_density > 0.0f)
        ResetMassData();

    m_world->m_flags |= b2World::e_newFixture;
    return fixture;
}

void b2Body::DestroyFixture(b2Fixture* fixture, bool resetMass)
{
    if (fixture == nullptr || m_world->IsLocked())
        return;

    // node points at the link that leads to the fixture, so removing the head and removing a later
    // entry are the same assignment.
    b2Fixture** node = &m_fixtureList;
    while (*node != nullptr && *node != fixture)
        node = &(*node)->m_next;
    if (*node == nullptr)
        return; // not one of this body's fixtures
    *node = fixture->m_next;

    // Contacts point at the fixture, so they have to go before its memory does. The edge is
    // advanced first because Destroy takes the current one out of the list.
    b2ContactEdge* edge = m_contactList;
    while (edge)
    {
        b2Contact* c = edge->contact;
        edge = edge->next;
        if (c->GetFixtureA() == fixture || c->GetFixtureB() == fixture)
            m_world->m_contactManager.Destroy(c);
    }

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    if (m_flags & e_activeFlag)
        fixture->DestroyProxies(&m_world->m_contactManager.m_broadPhase);

    fixture->Destroy(allocator);
    fixture->m_body = nullptr;
    fixture->m_next = nullptr;
    // The fixture was built by placement new in allocator memory, so it is destructed by hand and
    // freed with the same size.
    fixture->~b2Fixture();
    allocator->Free(fixture, sizeof(b2Fixture));
    --m_fixtureCount;

    if (resetMass)
        ResetMassData();
}

// Sums the fixtures into a mass, centre and inertia, replaces the mass with the owner's, then
// moves the sweep to the new centre. Bodies that are not dynamic keep zero mass and inverse mass,
// which the solver treats as immovable, and leave before the owner is asked for anything.
void b2Body::ResetMassData()
{
    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_sweep.localCenter.SetZero();

    if (m_type != b2_dynamicBody)
    {
        m_sweep.c0 = m_xf.p;
        m_sweep.c = m_xf.p;
        m_sweep.a0 = m_sweep.a;
        return;
    }

    // The fixtures decide the centre and the shape of the inertia.
    b2Vec2 localCenter(0.0f, 0.0f);
    float inertia = 0.0f;
    float mass = 0.0f;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        // Sensors and massless fixtures shape neither the centre nor the inertia.
        if (f->m_density == 0.0f || f->m_isSensor)
            continue;
        f->m_shape->ComputeMass(&f->m_massData, f->m_density);
        mass += f->m_massData.mass;
        localCenter += f->m_massData.mass * f->m_massData.center;
        inertia += f->m_massData.I;
    }

    // Turns the mass-weighted sum into an average. With no contributing fixture the centre stays
    // at the origin and 1 stands in for the mass.
    if (mass > 0.0f)
        localCenter *= 1.0f / mass;
    else
        mass = 1.0f;

    // The owner decides the mass. Without one the body behaves as an auto-mass owner with no
    // overrides would.
    float ownerMass = mass;
    if (m_owner == nullptr || m_owner->GetUseAutoMass())
    {
        const float autoMass = b2Clamp(mass, kMinAutoMass, kMaxAutoMass);
        if (m_owner)
            m_owner->SetAutoMass(autoMass);
        ownerMass = autoMass;
    }
    // Read back even in auto mode, so the value the owner reports after SetAutoMass is the one
    // used.
    if (m_owner)
        ownerMass = m_owner->GetMass();

    float inertiaOverride = 0.0f;
    const bool hasInertiaOverride = m_owner != nullptr && m_owner->GetInertiaOverride(&inertiaOverride);

    // Fixed rotation wins over an inertia override: a zero inverse inertia is what stops impulses
    // from turning the body.
    if (m_flags & e_fixedRotationFlag)
    {
        m_mass = ownerMass;
        m_I = 0.0f;
        m_invI = 0.0f;
    }
    else if (inertia > 0.0f)
    {
        // About the centre of mass, then scaled to the owner's mass.
        inertia -= mass * b2Dot(localCenter, localCenter);
        m_mass = ownerMass;
        // For a unit square of density 1 centred at (1, 0), the sum about the origin is 1/6 + 1.
        // Taking off 1 * 1 leaves 1/6, and an owner mass of 2 scales it to 1/3.
        m_I = hasInertiaOverride ? inertiaOverride : inertia * (ownerMass / mass);
        m_invI = 1.0f / m_I;
    }
    else
    {
        m_I = hasInertiaOverride ? inertiaOverride : 1.0f;
        m_mass = ownerMass;
        m_invI = 1.0f / m_I;
    }
    m_invMass = 1.0f / m_mass;

    // The override replaces the centre only; the inertia above was taken about the fixtures' own
    // centre.
    b2Vec2 centerOverride;
    if (m_owner != nullptr && m_owner->GetCenterOfMassOverride(&centerOverride))
        localCenter = centerOverride;

    // Saved before the sweep is overwritten, since the velocity correction needs the distance
    // moved. At 3 rad/s a shift of (0, -0.5) adds (1.5, 0).
    const b2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = localCenter;
    m_sweep.c0 = m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);

    // The rigid motion stays the same: the velocity becomes the new centre's.
    m_linearVelocity += b2Cross(m_angularVelocity, m_sweep.c - oldCenter);

    // Has to stay last: the owner may call SetFixedRotation, which runs this method again, and
    // nothing here may then overwrite the nested result.
    if (m_owner)
        m_owner->ReapplyConstraints();
}

void b2Body::SetTransform(const b2Vec2& position, float angle)
{
    if (m_world->IsLocked())
        return;

    m_xf.q.Set(angle);
    m_xf.p = position;

    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.a = angle;
    // Start and end of the sweep are made equal, so the jump is not seen as motion to be swept.
    m_sweep.c0 = m_sweep.c;
    m_sweep.a0 = angle;

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, m_xf, m_xf);
}

void b2Body::ApplyForceToCenter(const b2Vec2& force)
{
    if (m_type != b2_dynamicBody)
        return;
    SetAwake(true);
    m_force += force;
}

void b2Body::ApplyForce(const b2Vec2& force, const b2Vec2& point)
{
    if (m_type != b2_dynamicBody)
        return;
    SetAwake(true);
    m_force += force;
    // Only the arm from the centre of mass counts, so a force through the centre adds no torque.
    m_torque += b2Cross(point - m_sweep.c, force);
}

void b2Body::ApplyTorque(float torque)
{
    if (m_type != b2_dynamicBody)
        return;
    SetAwake(true);
    m_torque += torque;
}

void b2Body::ApplyLinearImpulse(const b2Vec2& impulse, const b2Vec2& point)
{
    if (m_type != b2_dynamicBody)
        return;
    SetAwake(true);
    // Impulses change the velocity at once, while forces add up in m_force and m_torque for the
    // step.
    m_linearVelocity += m_invMass * impulse;
    m_angularVelocity += m_invI * b2Cross(point - m_sweep.c, impulse);
}

void b2Body::ApplyAngularImpulse(float impulse)
{
    if (m_type != b2_dynamicBody)
        return;
    SetAwake(true);
    m_angularVelocity += m_invI * impulse;
}

void b2Body::SetType(b2BodyType type)
{
    if (m_world->IsLocked() || m_type == type)
        return;

    m_type = type;
    // The new type must already be stored, because the reset branches on it.
    ResetMassData();

    if (m_type == b2_staticBody)
    {
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_sweep.a0 = m_sweep.a;
        m_sweep.c0 = m_sweep.c;
        SynchronizeFixtures();
    }

    SetAwake(true);

    m_force.SetZero();
    m_torque = 0.0f;

    DestroyContacts();

    // The pairs come back at the next pair update, judged with the new type.
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        for (int32 i = 0; i < f->m_proxyCount; ++i)
            broadPhase->TouchProxy(f->m_proxies[i].proxyId);
    }
}

void b2Body::SetAwake(bool flag)
{
    // A body already awake keeps its sleep timer running; ResetSleepTime is the way to restart it.
    if (flag && m_type != b2_staticBody)
    {
        if ((m_flags & e_awakeFlag) == 0)
        {
            m_flags |= e_awakeFlag;
            m_sleepTime = 0.0f;
        }
        return;
    }

    // Reached for a sleep request and for any static body. Motion and pending forces are dropped,
    // so nothing resumes on waking.
    m_flags &= ~e_awakeFlag;
    m_sleepTime = 0.0f;
    m_linearVelocity.SetZero();
    m_angularVelocity = 0.0f;
    m_force.SetZero();
    m_torque = 0.0f;
}

void b2Body::SetActive(bool flag)
{
    if (flag == IsActive())
        return;

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    if (flag)
    {
        m_flags |= e_activeFlag;
        for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
            f->CreateProxies(broadPhase, m_xf);
    }
    else
    {
        m_flags &= ~e_activeFlag;
        for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
            f->DestroyProxies(broadPhase);
        DestroyContacts();
    }
}

void b2Body::SetFixedRotation(bool flag)
{
    // This early return ends the recursion when the owner asks for the same setting during
    // ReapplyConstraints.
    if (flag == IsFixedRotation())
        return;

    if (flag)
        m_flags |= e_fixedRotationFlag;
    else
        m_flags &= ~e_fixedRotationFlag;
    // Cleared before the reset, so that a shift of the centre adds no linear velocity.
    m_angularVelocity = 0.0f;
    ResetMassData();
}

bool b2Body::ShouldCollide(const b2Body* other) const
{
    if (m_type == b2_staticBody && other->m_type == b2_staticBody)
        return false;

    // One joint that forbids collision is enough, even if others between the same bodies allow it.
    // Either body's list will do, since a joint has an edge in both.
    for (const b2JointEdge* edge = m_jointList; edge; edge = edge->next)
    {
        if (edge->other == other && !edge->joint->GetCollideConnected())
            return false;
    }
    return true;
}

void b2Body::SynchronizeTransform()
{
    // The rotation comes first because the origin is found by turning the local centre with it.
    m_xf.q.Set(m_sweep.a);
    m_xf.p = m_sweep.c - b2Mul(m_xf.q, m_sweep.localCenter);
}

void b2Body::SynchronizeFixtures()
{
    // Rebuilds the pose at the start of the sweep; m_xf must already hold the end pose.
    b2Transform xf1;
    xf1.q.Set(m_sweep.a0);
    xf1.p = m_sweep.c0 - b2Mul(xf1.q, m_sweep.localCenter);

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, xf1, m_xf);
}

void b2Body::Advance(float alpha)
{
    // Moves c0 and a0 to alpha, and the next lines drop the rest of the motion by copying them
    // over c and a. The proxies are not moved here.
    m_sweep.Advance(alpha);
    m_sweep.c = m_sweep.c0;
    m_sweep.a = m_sweep.a0;
    SynchronizeTransform();
}

void b2Body::DestroyContacts()
{
    b2ContactEdge* edge = m_contactList;
    while (edge)
    {
        // Read before Destroy, after which the edge may no longer be used.
        b2ContactEdge* next = edge->next;
        m_world->m_contactManager.Destroy(edge->contact);
        edge = next;
    }
    m_contactList = nullptr;
}
