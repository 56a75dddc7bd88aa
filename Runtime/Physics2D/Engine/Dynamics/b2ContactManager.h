#pragma once
// The world's contacts: the broad phase that finds candidate pairs, the list of live contacts,
// and the filter and listener they are created and reported through.
#include "Runtime/Physics2D/Engine/Collision/b2BroadPhase.h"
#include "Runtime/Physics2D/Engine/Common/b2Settings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>

class b2BlockAllocator;
class b2Contact;
class b2ContactFilter;
class b2ContactListener;

// Standard containers of the engine allocate through b2Alloc like the rest of it.
template <typename T>
struct b2StdAllocator
{
    using value_type = T;
    b2StdAllocator() = default;
    template <typename U>
    b2StdAllocator(const b2StdAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(b2Alloc(static_cast<int32>(n * sizeof(T)))); }
    void deallocate(T* p, size_t) { b2Free(p); }
    template <typename U>
    bool operator==(const b2StdAllocator<U>&) const
    {
        return true;
    }
};

// A live contact's two fixture children, in a fixed order whichever way the pair comes.
struct b2ContactKey
{
    const void* fixture0;
    int32 child0;
    const void* fixture1;
    int32 child1;
    bool operator==(const b2ContactKey&) const = default;
};

struct b2ContactKeyHash
{
    size_t operator()(const b2ContactKey& k) const
    {
        size_t h = std::hash<const void*>()(k.fixture0);
        h = h * 0x9E3779B97F4A7C15ull ^ std::hash<const void*>()(k.fixture1);
        return h * 0x9E3779B97F4A7C15ull ^ (static_cast<size_t>(static_cast<uint32_t>(k.child0)) << 32 | static_cast<uint32_t>(k.child1));
    }
};

class b2ContactManager
{
public:
    b2ContactManager();
    b2ContactManager(const b2ContactManager&) = delete;
    b2ContactManager& operator=(const b2ContactManager&) = delete;

    // The broad phase's pair callback: proxyUserDataA and B are b2FixtureProxy records.
    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    // Asked before a pair is buffered: pieces of one body never pair.
    bool ShouldPair(void* proxyUserDataA, void* proxyUserDataB) const;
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

private:
    static b2ContactKey KeyOf(const void* fixtureA, int32 childA, const void* fixtureB, int32 childB);
    // Whether a pair already has its contact, without walking the bodies' contact lists: a body of
    // thousands of pieces carries as many contacts, and each new pair would walk them all.
    std::unordered_set<b2ContactKey, b2ContactKeyHash, std::equal_to<b2ContactKey>, b2StdAllocator<b2ContactKey>> m_liveContacts;
};
