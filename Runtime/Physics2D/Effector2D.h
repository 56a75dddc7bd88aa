#pragma once
// The base of the 2D effectors. An effector acts through the colliders of its own game object
// that are marked used by an effector; each such collider caches the first effector of its game
// object. The base owns what every kind shares: the collider-mask rule the contact filter asks,
// the records of the contacts between its colliders and others (for the kinds that track them),
// the hooks the contact listener calls first in its begin, pre-solve and end handling, and the
// membership in the manager's list of effectors that work once per fixed step. A disabled
// effector keeps recording contacts; only its hooks and its per-step work stop.
// Main thread only: the hooks run inside b2World::Step, the per-step work after it.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Objects/Behaviour.h"

#include <cstddef>
#include <cstdint>

class b2Body;
class b2Contact;
class b2Fixture;
class Collider2D;
class Effector2D;

// One contact seen from one side: self is the effector's collider.
struct EffectorContact
{
    b2Body* selfBody;
    Collider2D* selfCollider;
    b2Fixture* selfFixture;
    int32_t selfChildIndex;
    b2Body* otherBody;
    Collider2D* otherCollider;
    b2Fixture* otherFixture;
    int32_t otherChildIndex;
    b2Contact* contact;
    bool selfIsFixtureA;
};

struct Effector2DListNode : IntrusiveListNode
{
    Effector2D* owner = nullptr;
};

// The xorshift128 generator of the kinds that vary their force, seeded once at construction
// (seed 0 through the 1812433253 recurrence) and never again.
struct Effector2DRandom
{
    uint32_t x = 0;
    uint32_t y = 1;
    uint32_t z = 1812433254u;
    uint32_t w = 1900727103u;
    // One step: a value in [0, 1].
    float Next();
};

inline constexpr float kEffector2DMaxValue = 1000000.0f;
inline constexpr float kEffector2DMaxAngle = 359.9999f;

class Effector2D : public Behaviour
{
public:
    Effector2D(MemoryLabel label, ObjectCreationMode mode);
    ~Effector2D() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    // The kinds' operations, in slot order.
    virtual void OnContactBegin(EffectorContact& record) = 0;
    virtual void OnContactPreSolve(EffectorContact& record) = 0;
    virtual void UpdateEffector(float timeStep) = 0;
    virtual bool TracksContacts() const = 0;
    virtual bool BlocksAllContacts() const { return false; }
    virtual bool RequiresCollider() const { return true; }
    virtual bool DesignedForTrigger() const = 0;
    virtual bool DesignedForNonTrigger() const = 0;
    // Re-filters the own colliders so filter changes act on existing contacts, and wakes the
    // bodies in contact; nothing while disabled.
    virtual void RefreshEffector();

    // The contact filter's rule for a pair in which a collider's effector applies its mask.
    static bool ShouldCollide(const Collider2D& colliderA, const Collider2D& colliderB);
    static bool ColliderAccepts(const Collider2D& self, const Collider2D& other);
    // The contact listener's hooks, run before its own handling.
    static void BeginContact(b2Contact* contact);
    static void PreSolve(b2Contact* contact);
    static void EndContact(b2Contact* contact);

    // Orders the records so that those of one other body are adjacent; the index of the last
    // record of the run that starts at start.
    void SortContactsByOtherBody();
    size_t FindBodyRunEnd(size_t start) const;
    void WakeContactBodies();
    // Drops the records a collider made; it stops feeding this effector (its cache moves on), so
    // the ends of its contacts will not find them here.
    void ForgetCollider(const Collider2D& collider);
    // The enabled colliders of the own game object that feed an effector and have fixtures.
    void CollectOwnColliders(dynamic_array<Collider2D*>& colliders) const;

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool on);
    uint32_t GetColliderMask() const { return m_ColliderMask.m_Bits; }
    void SetColliderMask(uint32_t mask);
    const dynamic_array<EffectorContact>& GetContacts() const { return m_Contacts; }

    Effector2DListNode m_EffectorListNode;

protected:
    void RefilterOwnColliders();

    bool m_UseColliderMask = true;
    BitField m_ColliderMask{0xFFFFFFFFu};
    dynamic_array<EffectorContact> m_Contacts;
};

// The kinds' setter and loaded-data ranges; NaN becomes the low end.
inline float ClampEffector2D(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}
