#include "Runtime/Physics2D/Engine/Dynamics/b2ContactManager.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

namespace
{
b2ContactFilter s_defaultFilter;
b2ContactListener s_defaultListener;

bool IsActive(const b2Body* body)
{
    return body->IsAwake() && body->GetType() != b2_staticBody;
}
} // namespace

b2ContactManager::b2ContactManager()
    : m_contactList(nullptr), m_contactCount(0), m_contactFilter(&s_defaultFilter),
      m_contactListener(&s_defaultListener), m_allocator(nullptr), m_suppressCreation(false)
{
}

b2ContactKey b2ContactManager::KeyOf(const void* fixtureA, int32 childA, const void* fixtureB, int32 childB)
{
    if (std::less<const void*>()(fixtureB, fixtureA) || (fixtureA == fixtureB && childB < childA))
        return b2ContactKey{fixtureB, childB, fixtureA, childA};
    return b2ContactKey{fixtureA, childA, fixtureB, childB};
}

void b2ContactManager::Destroy(b2Contact* c)
{
    b2Fixture* fixtureA = c->GetFixtureA();
    b2Fixture* fixtureB = c->GetFixtureB();
    m_liveContacts.erase(KeyOf(fixtureA, c->GetChildIndexA(), fixtureB, c->GetChildIndexB()));
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    if (m_contactListener && c->IsTouching())
        m_contactListener->EndContact(c);

    if (c->m_prev)
        c->m_prev->m_next = c->m_next;
    if (c->m_next)
        c->m_next->m_prev = c->m_prev;
    if (c == m_contactList)
        m_contactList = c->m_next;

    if (c->m_nodeA.prev)
        c->m_nodeA.prev->next = c->m_nodeA.next;
    if (c->m_nodeA.next)
        c->m_nodeA.next->prev = c->m_nodeA.prev;
    if (&c->m_nodeA == bodyA->m_contactList)
        bodyA->m_contactList = c->m_nodeA.next;

    if (c->m_nodeB.prev)
        c->m_nodeB.prev->next = c->m_nodeB.next;
    if (c->m_nodeB.next)
        c->m_nodeB.next->prev = c->m_nodeB.prev;
    if (&c->m_nodeB == bodyB->m_contactList)
        bodyB->m_contactList = c->m_nodeB.next;

    b2Contact::Destroy(c, m_allocator);
    --m_contactCount;
}

void b2ContactManager::Collide()
{
    b2Contact* c = m_contactList;
    while (c)
    {
        b2Contact* next = c->m_next;
        b2Fixture* fixtureA = c->GetFixtureA();
        b2Fixture* fixtureB = c->GetFixtureB();
        const int32 indexA = c->GetChildIndexA();
        const int32 indexB = c->GetChildIndexB();
        b2Body* bodyA = fixtureA->GetBody();
        b2Body* bodyB = fixtureB->GetBody();

        if (c->m_flags & b2Contact::e_filterFlag)
        {
            if (!bodyB->ShouldCollide(bodyA) ||
                (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB)))
            {
                Destroy(c);
                c = next;
                continue;
            }
            c->m_flags &= ~b2Contact::e_filterFlag;
        }

        // Contacts between bodies that do not move keep their last state.
        if (!IsActive(bodyA) && !IsActive(bodyB))
        {
            c = next;
            continue;
        }

        const int32 proxyIdA = fixtureA->m_proxies[indexA].proxyId;
        const int32 proxyIdB = fixtureB->m_proxies[indexB].proxyId;
        if (!m_broadPhase.TestOverlap(proxyIdA, proxyIdB))
        {
            Destroy(c);
            c = next;
            continue;
        }

        c->Update(m_contactListener);
        c = next;
    }
}

void b2ContactManager::FindNewContacts()
{
    m_broadPhase.UpdatePairs(this);
}

void b2ContactManager::FindNewContactsNow()
{
    m_suppressCreation = true;
    m_broadPhase.UpdatePairs(this);
    m_suppressCreation = false;
}

bool b2ContactManager::ShouldPair(void* proxyUserDataA, void* proxyUserDataB) const
{
    return static_cast<b2FixtureProxy*>(proxyUserDataA)->fixture->GetBody() !=
           static_cast<b2FixtureProxy*>(proxyUserDataB)->fixture->GetBody();
}

void b2ContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    if (m_suppressCreation)
        return;

    const b2FixtureProxy* proxyA = static_cast<b2FixtureProxy*>(proxyUserDataA);
    const b2FixtureProxy* proxyB = static_cast<b2FixtureProxy*>(proxyUserDataB);

    b2Fixture* fixtureA = proxyA->fixture;
    b2Fixture* fixtureB = proxyB->fixture;
    const int32 indexA = proxyA->childIndex;
    const int32 indexB = proxyB->childIndex;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    if (bodyA == bodyB)
        return;

    if (m_liveContacts.count(KeyOf(fixtureA, indexA, fixtureB, indexB)) != 0)
        return;

    if (!bodyB->ShouldCollide(bodyA))
        return;
    if (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB))
        return;

    b2Contact* c = b2Contact::Create(fixtureA, indexA, fixtureB, indexB, m_allocator);
    if (c == nullptr)
        return;
    m_liveContacts.insert(KeyOf(fixtureA, indexA, fixtureB, indexB));

    // The contact's own order: the registry may have swapped the pair.
    fixtureA = c->GetFixtureA();
    fixtureB = c->GetFixtureB();
    bodyA = fixtureA->GetBody();
    bodyB = fixtureB->GetBody();

    c->m_prev = nullptr;
    c->m_next = m_contactList;
    if (m_contactList)
        m_contactList->m_prev = c;
    m_contactList = c;

    c->m_nodeA.contact = c;
    c->m_nodeA.other = bodyB;
    c->m_nodeA.prev = nullptr;
    c->m_nodeA.next = bodyA->m_contactList;
    if (bodyA->m_contactList)
        bodyA->m_contactList->prev = &c->m_nodeA;
    bodyA->m_contactList = &c->m_nodeA;

    c->m_nodeB.contact = c;
    c->m_nodeB.other = bodyA;
    c->m_nodeB.prev = nullptr;
    c->m_nodeB.next = bodyB->m_contactList;
    if (bodyB->m_contactList)
        bodyB->m_contactList->prev = &c->m_nodeB;
    bodyB->m_contactList = &c->m_nodeB;

    // A trigger on a moving body does not wake what it sweeps over; a static trigger does.
    const bool sensorA = fixtureA->IsSensor();
    const bool sensorB = fixtureB->IsSensor();
    if ((!sensorA && !sensorB) || (sensorA && bodyA->GetType() == b2_staticBody) ||
        (sensorB && bodyB->GetType() == b2_staticBody))
    {
        bodyA->SetAwake(true);
        bodyB->SetAwake(true);
    }

    ++m_contactCount;
}
