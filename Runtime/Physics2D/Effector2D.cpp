/*
 * Decides which collider pairs may touch when an effector is involved, records the contacts of
 * effectors that track them, and forwards contact events. BeginContact, PreSolve and EndContact
 * examine both fixtures, since either side or both can supply an effector. The shared state is
 * m_Contacts: BeginContact appends to it, while EndContact and ForgetCollider remove by swapping
 * in the last record, which breaks any sorted order. SortContactsByOtherBody must therefore run
 * again after such changes before FindBodyRunEnd is used.
 */
#include "Runtime/Physics2D/Effector2D.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Physics2DManager.h"

#include <algorithm>

TypeRecord Effector2D::s_TypeRecord{};

// An xorshift step over four words of state. The low 23 bits are scaled by about 1 / 8388607, so
// the result runs from 0 up to about 1, with the top end reachable. A state of four zeros would
// yield 0 forever, so at least one word has to be seeded non-zero.
float Effector2DRandom::Next()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return static_cast<float>(w & 0x7FFFFFu) * 1.1920930376e-7f;
}

Effector2D::Effector2D(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Contacts(kMemPhysics2D)
{
    m_EffectorListNode.owner = this;
}

Effector2D::~Effector2D()
{
    // The node is embedded in this object, so it has to leave its list before the memory goes;
    // otherwise its neighbours would point at freed storage.
    m_EffectorListNode.Unlink();
}

void Effector2D::Reset()
{
    Behaviour::Reset();
    m_UseColliderMask = true;
    m_ColliderMask.m_Bits = 0xFFFFFFFFu;
}

template <typename TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_UseColliderMask, "m_UseColliderMask", kMetaFlagAlignBytes);
    transfer.Transfer(m_ColliderMask, "m_ColliderMask");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Effector2D, "Effector2D")

void Effector2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // The mode is tested as a set of bits: zero, or either of the two flags, leads to a refresh,
    // and other modes load without one.
    const int bits = static_cast<int>(mode);
    if (bits == 0 || (bits & kDidLoadFromCode) != 0 || (bits & 16) != 0)
        RefreshEffector();
}

void Effector2D::AddToManager()
{
    if (!TracksContacts())
        return;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AddEffector(*this);
}

void Effector2D::RemoveFromManager()
{
    if (!TracksContacts())
        return;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveEffector(*this);
}

void Effector2D::SetUseColliderMask(bool on)
{
    m_UseColliderMask = on;
    RefreshEffector();
}

void Effector2D::SetColliderMask(uint32_t mask)
{
    m_ColliderMask.m_Bits = mask;
    RefreshEffector();
}

// Appends to the given array without clearing it. A collider counts only if it is marked for
// effector use, enabled and currently has shapes, so there is something to refilter.
void Effector2D::CollectOwnColliders(dynamic_array<Collider2D*>& colliders) const
{
    const GameObject* owner = GetGameObjectPtr();
    if (owner == nullptr)
        return;
    for (int i = 0; i < owner->GetComponentCount(); ++i)
    {
        Component& component = owner->GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(Collider2D::s_TypeRecord))
            continue;
        Collider2D& collider = static_cast<Collider2D&>(component);
        if (collider.GetUsedByEffector() && collider.GetEnabled() && collider.GetShapeCount() > 0)
            colliders.push_back(&collider);
    }
}

void Effector2D::RefilterOwnColliders()
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    CollectOwnColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RefilterShapes();
}

// While the effector is disabled, the setters only store their value and nothing is refiltered or
// woken.
void Effector2D::RefreshEffector()
{
    if (!GetEnabled())
        return;
    RefilterOwnColliders();
    WakeContactBodies();
}

// Box2D does not simulate sleeping bodies, so a body resting on the effector would not react to
// changed settings until something else woke it. Effectors that do not track contacts have no
// records here and wake nothing.
void Effector2D::WakeContactBodies()
{
    for (EffectorContact& record : m_Contacts)
        if (record.otherBody != nullptr)
            record.otherBody->SetAwake(true);
}

void Effector2D::ForgetCollider(const Collider2D& collider)
{
    for (size_t i = 0; i < m_Contacts.size();)
    {
        if (m_Contacts[i].selfCollider == &collider)
        {
            // The last record moves into the gap and i stays put, because the moved record has not
            // been checked yet. Forgetting A in [A, B, A] gives [A, B], then [B].
            m_Contacts[i] = m_Contacts.back();
            m_Contacts.pop_back();
        }
        else
            ++i;
    }
}

void Effector2D::SortContactsByOtherBody()
{
    // Groups the records by other body, then by fixture within a body. std::less is used because
    // plain < on unrelated pointers has no guaranteed order. The order follows addresses, so it
    // can differ between runs.
    std::sort(m_Contacts.begin(), m_Contacts.end(), [](const EffectorContact& a, const EffectorContact& b) {
        if (a.otherBody != b.otherBody)
            return std::less<const b2Body*>()(a.otherBody, b.otherBody);
        return std::less<const b2Fixture*>()(a.otherFixture, b.otherFixture);
    });
}

// Returns the index of the last record in the run, not one past it. Sorted bodies P, P, Q give 1
// for start 0 and 2 for start 2. The start must be a valid index, and the next run begins at the
// result plus one.
size_t Effector2D::FindBodyRunEnd(size_t start) const
{
    size_t end = start;
    while (end + 1 < m_Contacts.size() && m_Contacts[end + 1].otherBody == m_Contacts[start].otherBody)
        ++end;
    return end;
}

// Checks one direction only: whether self's effector admits other. A collider not used by an
// effector admits everything here.
bool Effector2D::ColliderAccepts(const Collider2D& self, const Collider2D& other)
{
    if (!self.GetUsedByEffector())
        return true;
    const Effector2D* effector = self.GetEffector();
    if (effector == nullptr || effector->BlocksAllContacts())
        return false;
    const GameObject* owner = other.GetGameObjectPtr();
    const uint32_t layer = owner != nullptr ? owner->GetLayer() & 31u : 0u;
    // Each layer owns one mask bit: layer 5 tests 1 << 5 = 32, so a mask of 0xFFFFFFDF refuses it.
    // The & 31 above keeps the shift within the 32-bit width.
    if ((effector->m_ColliderMask.m_Bits & (1u << layer)) == 0)
        return false;
    const b2Body* body = other.GetShapeBody();
    return body != nullptr && body->GetType() == b2_dynamicBody;
}

// Both directions must agree, so when both colliders are used by effectors, each effector's mask
// has to admit the other's layer and both bodies have to be dynamic.
bool Effector2D::ShouldCollide(const Collider2D& colliderA, const Collider2D& colliderB)
{
    return colliderA.GetEnabled() && colliderB.GetEnabled() && ColliderAccepts(colliderA, colliderB) &&
           ColliderAccepts(colliderB, colliderA);
}

namespace
{
Collider2D* EffectorColliderOf(const b2Fixture* fixture)
{
    return fixture != nullptr ? static_cast<Collider2D*>(fixture->GetUserData()) : nullptr;
}

// The record of one side, or false when that side's collider feeds no effector.
bool MakeRecord(b2Contact* contact, bool sideA, EffectorContact& record, Effector2D*& effector)
{
    b2Fixture* self = sideA ? contact->GetFixtureA() : contact->GetFixtureB();
    b2Fixture* other = sideA ? contact->GetFixtureB() : contact->GetFixtureA();
    Collider2D* selfCollider = EffectorColliderOf(self);
    if (selfCollider == nullptr || !selfCollider->GetUsedByEffector() || selfCollider->GetEffector() == nullptr)
        return false;
    effector = selfCollider->GetEffector();
    Collider2D* otherCollider = EffectorColliderOf(other);
    record.selfBody = selfCollider->GetShapeBody();
    record.selfCollider = selfCollider;
    record.selfFixture = self;
    record.selfChildIndex = sideA ? contact->GetChildIndexA() : contact->GetChildIndexB();
    // A fixture without a collider in its user data still has a body, so that one is recorded and
    // otherCollider stays null.
    record.otherBody = otherCollider != nullptr ? otherCollider->GetShapeBody() : other->GetBody();
    record.otherCollider = otherCollider;
    record.otherFixture = other;
    record.otherChildIndex = sideA ? contact->GetChildIndexB() : contact->GetChildIndexA();
    record.contact = contact;
    record.selfIsFixtureA = sideA;
    return true;
}
} // namespace

void Effector2D::BeginContact(b2Contact* contact)
{
    for (bool sideA : {true, false})
    {
        EffectorContact record;
        Effector2D* effector = nullptr;
        if (!MakeRecord(contact, sideA, record, effector))
            continue;
        // Recording does not depend on the enabled state, so an effector enabled in mid-contact
        // already knows what touches it. Only the callback is held back.
        if (effector->TracksContacts())
            effector->m_Contacts.push_back(record);
        if (effector->GetEnabled())
            effector->OnContactBegin(record);
    }
}

// Builds a fresh record for each call and does not look in m_Contacts, so effectors that do not
// track contacts get this event too.
void Effector2D::PreSolve(b2Contact* contact)
{
    for (bool sideA : {true, false})
    {
        EffectorContact record;
        Effector2D* effector = nullptr;
        if (MakeRecord(contact, sideA, record, effector) && effector->GetEnabled())
            effector->OnContactPreSolve(record);
    }
}

void Effector2D::EndContact(b2Contact* contact)
{
    for (const b2Fixture* fixture : {contact->GetFixtureA(), contact->GetFixtureB()})
    {
        const Collider2D* collider = EffectorColliderOf(fixture);
        // The used-by-effector flag is not tested here, so a record made while it was set is still
        // removed after it has been cleared.
        Effector2D* effector = collider != nullptr ? collider->GetEffector() : nullptr;
        if (effector == nullptr)
            continue;
        dynamic_array<EffectorContact>& records = effector->m_Contacts;
        for (size_t i = 0; i < records.size(); ++i)
        {
            if (records[i].contact != contact)
                continue;
            records[i] = records.back();
            records.pop_back();
            // One record is removed per fixture. If both colliders share an effector, BeginContact
            // added two records for this contact, and the two passes of the outer loop take out
            // one each.
            break;
        }
    }
}
