#pragma once
// The world's contacts: the broad phase that finds candidate pairs, the list of live contacts,
// and the filter and listener they are created and reported through.
#include "Runtime/Physics2D/Engine/Collision/b2BroadPhase.h"

class b2BlockAllocator;
class b2Contact;
class b2ContactFilter;
class b2ContactListener;

class b2ContactManager
{
public:
    b2ContactManager();
    b2ContactManager(const b2ContactManager&) = delete;
    b2ContactManager& operator=(const b2ContactManager&) = delete;

    // The broad phase's pair callback: proxyUserDataA and B are b2FixtureProxy records.
    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    void FindNewContacts();
    // Consumes the pending proxy moves without creating any contact.
    void FindNewContactsNow();
    void Collide();
    // EndContact for a touching contact, then unlinks and frees it.
    void Destroy(b2Contact* contact);

    b2BroadPhase m_broadPhase;
    b2Contact* m_contactList;
    int32 m_contactCount;
    b2ContactFilter* m_contactFilter;
    b2ContactListener* m_contactListener;
    b2BlockAllocator* m_allocator;
    bool m_suppressCreation;
};
