/*
 * Turns the engine's contact callbacks into per-pair state and that state into script messages,
 * and answers the manager's touch queries and ignore rules. BeginContact, PreSolve and EndContact
 * find a pair's record through an order-independent key and move it between the Contact2DState
 * values. ReportContacts then queues copies, settles or erases the records, and only afterwards
 * lets Deliver call scripts. Removal and state changes act on both the records and the queue, so a
 * callback can affect messages still waiting. ShouldCollide reads colliders, effectors, layer
 * settings and the manager's ignored pairs, which is why a change to an ignore rule is followed by
 * a refilter.
 */
#include "Runtime/Physics2D/Physics2DContacts.h"

#include "Runtime/Core/Containers/HashFunctions.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Engine/Collision/b2Collision.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DScriptingClasses.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cstring>

Collider2DPair MakeCollider2DPair(Collider2D* a, Collider2D* b)
{
    // Instance ids 12 and 5 give the pair (5, 12) whichever collider is passed first, so inserts
    // and lookups from either side meet the same key.
    if (GetInstanceIDSafe(b) < GetInstanceIDSafe(a))
        return Collider2DPair{b, a};
    return Collider2DPair{a, b};
}

size_t Collider2DPairHash::operator()(const Collider2DPair& pair) const
{
    // The low four address bits are dropped because alignment makes them carry little information;
    // the shift by 36 folds the upper half of a 64-bit address into the 32-bit value.
    const uintptr_t a = reinterpret_cast<uintptr_t>(pair.first);
    const uintptr_t b = reinterpret_cast<uintptr_t>(pair.second);
    const uint32_t low = JenkinsIntegerHash(static_cast<uint32_t>(a >> 4) ^ static_cast<uint32_t>(a >> 36));
    // Multiplication binds tighter than xor, so only the second pointer's bits are scaled.
    // Treating the two halves differently keeps (x, y) and (y, x) from hashing alike by
    // construction.
    return JenkinsIntegerHash(low ^ (static_cast<uint32_t>(b >> 4) ^ static_cast<uint32_t>(b >> 36)) * 0x9E3779B1u);
}

Collider2DPair EmptyCollider2DPair()
{
    return Collider2DPair{};
}

Collider2DPair DeletedCollider2DPair()
{
    // This pointer is only compared and hashed by value and must never be dereferenced.
    Collider2D* const allOnes = reinterpret_cast<Collider2D*>(~uintptr_t(0));
    return Collider2DPair{allOnes, allOnes};
}

namespace
{
// Null for a missing fixture or one without user data; the callbacks then leave the pair
// untracked, and the filter lets it collide.
Collider2D* ColliderOf(const b2Fixture* fixture)
{
    return fixture != nullptr ? static_cast<Collider2D*>(fixture->GetUserData()) : nullptr;
}

// Needs a fixture attached to a body. The result is null when the body carries no user data, so
// users of a record must expect a side without a rigidbody.
Rigidbody2D* ContactRigidbodyOf(const b2Fixture* fixture)
{
    return static_cast<Rigidbody2D*>(fixture->GetBody()->GetUserData());
}

// Needs a non-null collider. EndContact uses this to tell a real separation, which earns an Exit,
// from a collider that was disabled or deactivated, which ends silently.
bool IsLiveCollider(const Collider2D* collider)
{
    const GameObject* owner = collider->GetGameObjectPtr();
    return owner != nullptr && owner->IsActive() && collider->GetEnabled();
}

// Changed is left out on purpose: queries then report no touch during a rebuild, and BeginContact
// takes its restart path instead of counting one more contact.
bool IsOngoing(int32_t state)
{
    return state == kContact2DBegan || state == kContact2DTouching;
}

// A rigidbody without a body counts as awake; a missing one does not count.
bool IsAwakeSide(const Rigidbody2D* body)
{
    return body != nullptr && (body->GetBody() == nullptr || body->GetBody()->IsAwake());
}

// Velocity of the body's material at a world point: linear velocity plus spin crossed with the arm
// from the centre of mass. With v = (0, 0), w = 2 and arm = (1, 0) the result is (0, 2).
b2Vec2 VelocityAt(const b2Body& body, const b2Vec2& point)
{
    const b2Vec2 arm = point - body.GetWorldCenter();
    const float w = body.GetAngularVelocity();
    const b2Vec2& v = body.GetLinearVelocity();
    return b2Vec2(v.x - w * arm.y, v.y + w * arm.x);
}

// Whether a collider's effector decides its pairs by its collider mask.
bool EffectorDecidesByMask(const Collider2D& collider)
{
    return collider.GetUsedByEffector() && collider.GetEffector() != nullptr &&
           collider.GetEffector()->GetUseColliderMask();
}
} // namespace

Physics2DContacts::Physics2DContacts()
    : m_Index(0, kMemPhysics2D), m_Records(kMemPhysics2D), m_ReportList(kMemDynamicArray)
{
    // The table needs both reserved keys before its first insert or erase, and neither may equal
    // the key of a real pair.
    m_Index.set_empty_key(EmptyCollider2DPair());
    m_Index.set_deleted_key(DeletedCollider2DPair());
}

Physics2DContacts::~Physics2DContacts() = default;

// The pointer leads into the packed array, so it holds only until a record is appended or erased.
Contact2D* Physics2DContacts::Find(const Collider2DPair& key)
{
    auto found = m_Index.find(key);
    return found != m_Index.end() ? &m_Records[found->second].record : nullptr;
}

// Removes by swapping: with four records, erasing index 1 copies record 3 into slot 1, changes
// that key's index from 3 to 1 and drops the last slot. A loop calling this must look at the same
// index again before moving on.
void Physics2DContacts::Erase(size_t index)
{
    // The key has to leave the map first, since the copy below overwrites the only place it is
    // read from.
    m_Index.erase(m_Records[index].key);
    const size_t last = m_Records.size() - 1;
    // When the last record itself goes, its key is already out of the map, so looking it up again
    // would find nothing to update.
    if (index != last)
    {
        m_Records[index] = m_Records[last];
        m_Index.find(m_Records[index].key)->second = static_cast<uint32_t>(index);
    }
    m_Records.pop_back();
}

void Physics2DContacts::BeginContact(b2Contact* contact)
{
    // Effectors hear of the contact before the collider check, so they are also told about
    // fixtures without a collider. The enabled flag is read from the contact after this call and
    // so includes what the effector did to it.
    Effector2D::BeginContact(contact);
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    Collider2D* colliderA = ColliderOf(fixtureA);
    Collider2D* colliderB = ColliderOf(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    const Collider2DPair key = MakeCollider2DPair(colliderA, colliderB);
    Contact2D* found = Find(key);
    if (found == nullptr)
    {
        Entry fresh{};
        fresh.key = key;
        // Dead makes a fresh record fall through to the Began branch below, the same path an ended
        // record takes.
        fresh.record.state = kContact2DDead;
        m_Index.resize_delta(1);
        // The stored index is the array size before the append, which is the slot the new record
        // is about to get.
        m_Index.insert(std::make_pair(key, static_cast<uint32_t>(m_Records.size())));
        m_Records.push_back(fresh);
        found = &m_Records.back().record;
    }
    else
    {
        found->enabled = contact->IsEnabled() ? 1 : 0;
        // Another pair of fixtures of the same two colliders began touching. With two such
        // contacts touchCount is 2, and only the second EndContact ends the pair.
        if (IsOngoing(found->state))
        {
            ++found->touchCount;
            return;
        }
    }
    // Reached by new records and by stored ones that were not ongoing. The sides are taken from
    // this contact's fixture order, which need not match the order in the key.
    Contact2D& record = *found;
    record.rigidbodyA = ContactRigidbodyOf(fixtureA);
    record.rigidbodyB = ContactRigidbodyOf(fixtureB);
    record.colliderA = colliderA;
    record.colliderB = colliderB;
    record.touchCount = 1;
    record.flipped = 0;
    record.enabled = contact->IsEnabled() ? 1 : 0;
    // One sensor is enough to make the whole pair a trigger, which decides between trigger and
    // collision messages in Deliver.
    record.isTrigger = fixtureA->IsSensor() || fixtureB->IsSensor() ? 1 : 0;
    // PreSolve fills in the manifold data later. Box2D does not solve sensor contacts, so a
    // trigger record keeps these zeros.
    record.contactCount = 0;
    record.relativeVelocity = Vector2f(0.0f, 0.0f);
    // A pair whose collider rebuilt its fixtures and touches again resumes as Touching with
    // enterReported unchanged, so the rebuild itself causes neither an Exit nor a second Enter.
    if (record.state == kContact2DChanged)
        record.state = kContact2DTouching;
    else
    {
        record.state = kContact2DBegan;
        record.enterReported = 0;
    }
}

void Physics2DContacts::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // Box2D enables a contact again at each update, so a lasting disable has to be applied anew
    // here. The effector is not consulted for such a contact.
    if (contact->IsPersistentlyDisabled())
        contact->SetEnabled(false);
    else
        Effector2D::PreSolve(contact);
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    Collider2D* colliderA = ColliderOf(fixtureA);
    Collider2D* colliderB = ColliderOf(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    Contact2D* found = Find(MakeCollider2DPair(colliderA, colliderB));
    if (found == nullptr)
        return;
    Contact2D& record = *found;
    // Taken after the effector has decided and before the state check, so the flag is refreshed
    // even for records whose manifold data is left alone.
    record.enabled = contact->IsEnabled() ? 1 : 0;
    if (!IsOngoing(record.state) && record.state != kContact2DChanged)
        return;
    const b2Manifold* manifold = contact->GetManifold();
    const b2Body* bodyA = fixtureA->GetBody();
    const b2Body* bodyB = fixtureB->GetBody();
    // Initialize fills only as many points as the manifold has; zeroing first gives the unused
    // ones a defined position.
    b2WorldManifold world;
    world.normal.SetZero();
    world.points[0].SetZero();
    world.points[1].SetZero();
    world.Initialize(manifold, bodyA->GetTransform(), fixtureA->GetShape()->m_radius, bodyB->GetTransform(),
                     fixtureB->GetShape()->m_radius);
    const b2Vec2 relative = VelocityAt(*bodyB, world.points[0]) - VelocityAt(*bodyA, world.points[0]);
    // Another engine contact of the pair may hold the colliders the other way round than the
    // record: its normal and velocity then point from the record's B to its A.
    const float sign = colliderA == record.colliderA ? 1.0f : -1.0f;
    // Each solved engine contact of the pair overwrites these fields, so the record shows the
    // manifold of the last one. If the record has A = box and B = circle but this contact starts
    // from the circle, a normal of (0, -1) is stored as (0, 1).
    record.contactCount = manifold->pointCount;
    record.normal = Vector2f(world.normal.x * sign, world.normal.y * sign);
    // Both slots are copied whatever the manifold holds; readers must go by contactCount.
    for (int i = 0; i < 2; ++i)
    {
        record.points[i] = Vector2f(world.points[i].x, world.points[i].y);
        record.separations[i] = world.separations[i];
    }
    record.relativeVelocity = Vector2f(relative.x * sign, relative.y * sign);
}

void Physics2DContacts::EndContact(b2Contact* contact)
{
    Effector2D::EndContact(contact);
    // Touching has ended, so whatever kept the contact disabled is given up with it.
    contact->ClearPersistentlyDisabled();
    contact->SetEnabled(true);
    Collider2D* colliderA = ColliderOf(contact->GetFixtureA());
    Collider2D* colliderB = ColliderOf(contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    Contact2D* found = Find(MakeCollider2DPair(colliderA, colliderB));
    // A pair without a record has nothing to end.
    if (found == nullptr)
        return;
    Contact2D& record = *found;
    // Going from 2 to 1 leaves the pair touching; going from 1 to 0 ends it. A count already at 0
    // is not decremented and also falls through.
    if (record.touchCount > 0 && --record.touchCount > 0)
        return;
    // A side that is no longer live ends the pair without a message. Otherwise Changed is kept so
    // that a following BeginContact can resume the pair, and Dead is kept so it cannot turn into
    // an Exit. What remains becomes Exit if the Enter was already queued, or BeganEnded if scripts
    // have yet to hear of it.
    if (!IsLiveCollider(colliderA) || !IsLiveCollider(colliderB))
        record.state = kContact2DDead;
    else if (record.state != kContact2DChanged && record.state != kContact2DDead)
        record.state = record.enterReported ? kContact2DExit : kContact2DBeganEnded;
}

// Works in two passes: the first queues copies and settles the table, the second runs scripts. No
// reference into the records is held while scripts run, since they may erase or move them.
void Physics2DContacts::ReportContacts()
{
    // At most two queued per record (the Enter and the Exit of a pair that began and ended).
    m_ReportList.reserve(m_Records.size() + 8);
    // The index advances only for records that stay; after Erase the same slot holds a different
    // record that still has to be visited.
    for (size_t i = 0; i < m_Records.size();)
    {
        Contact2D& record = m_Records[i].record;
        // Still Changed at the report means the rebuilt fixtures did not touch again, so the pair
        // has really separated.
        if (record.state == kContact2DChanged)
            record.state = kContact2DExit;
        switch (record.state)
        {
        case kContact2DBeganEnded:
        {
            // Queues an Enter and then an Exit, so a touch that lasted less than one step still
            // reaches scripts as a matched pair. Both copies are made before Erase, after which
            // the reference names another record or none.
            Contact2D enter = record;
            enter.state = kContact2DBegan;
            m_ReportList.push_back(enter);
            record.state = kContact2DExit;
            m_ReportList.push_back(record);
            Erase(i);
            continue;
        }
        case kContact2DExit:
            m_ReportList.push_back(record);
            Erase(i);
            continue;
        case kContact2DDead:
            Erase(i);
            continue;
        // A new touch is queued even if both bodies sleep. A continuing one yields a Stay only
        // while a side is awake, so resting stacks, and pairs with no rigidbody on either side,
        // stay quiet.
        default:
            // Copied before the record's own bytes change, so the copy reads no fresh small store.
            if (record.state == kContact2DBegan || IsAwakeSide(record.rigidbodyA) || IsAwakeSide(record.rigidbodyB))
            {
                m_ReportList.push_back(record);
                m_ReportList.back().enterReported = 1;
            }
            record.enterReported = 1;
            // The queued copy keeps the old state and becomes the Enter; from the next report on
            // the record yields Stay.
            record.state = kContact2DTouching;
            ++i;
            break;
        }
    }
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const bool changeStops = settings != nullptr && settings->GetChangeStopsCallbacks();
    // Entries are passed by reference, so a callback that removes or changes a collider marks the
    // entry being delivered as well as later ones.
    for (size_t i = 0; i < m_ReportList.size(); ++i)
        Deliver(m_ReportList[i], changeStops);
    // Emptied but kept: the next step queues about as many again.
    m_ReportList.clear();
}

void Physics2DContacts::Deliver(Contact2D& contact, bool changeStops)
{
    const bool trigger = contact.isTrigger != 0;
    const MessageIdentifier* message;
    // The message is chosen once, before any send. A callback that alters the entry's state cannot
    // switch the remaining targets to another message; it can only cut them off through
    // changeStops.
    if (contact.state == kContact2DBegan)
        message = trigger ? &kOnTriggerEnter2D : &kOnCollisionEnter2D;
    else if (contact.state == kContact2DExit)
        message = trigger ? &kOnTriggerExit2D : &kOnCollisionExit2D;
    else
        message = trigger ? &kOnTriggerStay2D : &kOnCollisionStay2D;

    // A side is its rigidbody's game object, then its collider's unless that is the same one; a
    // component without a game object receives nothing.
    GameObject* const bodyA = contact.rigidbodyA != nullptr ? contact.rigidbodyA->GetGameObjectPtr() : nullptr;
    GameObject* const bodyB = contact.rigidbodyB != nullptr ? contact.rigidbodyB->GetGameObjectPtr() : nullptr;
    GameObject* const colliderA = contact.colliderA->GetGameObjectPtr();
    GameObject* const colliderB = contact.colliderB->GetGameObjectPtr();
    // Slots 0 and 1 are side A, 2 and 3 side B. A collider on its rigidbody's own object leaves
    // its slot null, so the object is not told twice; a collider on a child object gives both
    // objects a message.
    GameObject* const targets[4] = {bodyA, contact.rigidbodyA != nullptr && colliderA == bodyA ? nullptr : colliderA,
                                    bodyB, contact.rigidbodyB != nullptr && colliderB == bodyB ? nullptr : colliderB};
    MessageData data(message->parameterType, 0);
    for (int i = 0; i < 4; ++i)
    {
        if (targets[i] == nullptr)
            continue;
        const bool sideA = i < 2;
        // Trigger messages carry the other side's collider. The cast to Object comes before the
        // integer conversion, so the receiver gets an Object address even if the base lies at an
        // offset.
        if (trigger)
            data.data = reinterpret_cast<intptr_t>(static_cast<Object*>(sideA ? contact.colliderB : contact.colliderA));
        else
        {
            // Both sides share one entry, so the viewpoint has to be set again before each send.
            // The address passed is that of the queue entry and is good only until the queue is
            // cleared.
            contact.flipped = sideA ? 1 : 0;
            data.data = reinterpret_cast<intptr_t>(&contact);
        }
        targets[i]->SendMessageAny(*message, data);
        // Removal and state calls made inside the callback write into this very entry, which is
        // how the change is noticed here.
        if (changeStops && (contact.state == kContact2DDead || contact.state == kContact2DChanged))
            return;
    }
}

// True from BeginContact onwards, without waiting for the report. A contact disabled by an
// effector does not count, nor does a pair in the middle of a rebuild.
bool Physics2DContacts::IsTouching(Collider2D& collider, Collider2D& other) const
{
    const Contact2D* record = FindContact(collider, other);
    return record != nullptr && record->enabled != 0 && IsOngoing(record->state);
}

// Walks the whole record array, so the cost grows with the touching pairs in the world, not with
// those of this collider.
bool Physics2DContacts::IsTouchingLayers(const Collider2D& collider, uint32_t layerMask) const
{
    for (const Entry& entry : m_Records)
    {
        const Contact2D& record = entry.record;
        if (record.enabled == 0 || !IsOngoing(record.state))
            continue;
        const Collider2D* other = entry.key.first == &collider    ? entry.key.second
                                  : entry.key.second == &collider ? entry.key.first
                                                                  : nullptr;
        if (other == nullptr || other->GetGameObjectPtr() == nullptr)
            continue;
        // The shift binds tighter than the mask. With layerMask 0x14, layer 4 gives 1 and matches,
        // while layer 3 gives 2, whose low bit is 0, and does not.
        if ((layerMask >> other->GetGameObjectPtr()->GetLayer() & 1u) != 0)
            return true;
    }
    return false;
}

void Physics2DContacts::SetColliderState(Collider2D& collider, int32_t state)
{
    // Dead is final here: a later Changed must not bring back a pair that was to end silently.
    for (Entry& entry : m_Records)
        if ((entry.key.first == &collider || entry.key.second == &collider) && entry.record.state != kContact2DDead)
            entry.record.state = state;
    // Queued copies become Dead whatever state was asked for. The queue holds entries only while
    // ReportContacts runs, so outside of it this loop finds nothing.
    for (Contact2D& queued : m_ReportList)
        if (queued.colliderA == &collider || queued.colliderB == &collider)
            queued.state = kContact2DDead;
}

// Drops the records at once and without an Exit, unlike SetColliderState, which leaves them for
// the next report. An EndContact that arrives afterwards finds no record and does nothing to the
// table.
void Physics2DContacts::RemoveCollider(Collider2D& collider)
{
    for (size_t i = 0; i < m_Records.size();)
        if (m_Records[i].key.first == &collider || m_Records[i].key.second == &collider)
            Erase(i);
        else
            ++i;
    for (Contact2D& queued : m_ReportList)
        if (queued.colliderA == &collider || queued.colliderB == &collider)
            queued.state = kContact2DDead;
}

// Matches the rigidbodies stored at BeginContact, since the pair key knows only colliders.
void Physics2DContacts::RemoveRigidbody(Rigidbody2D& body)
{
    for (size_t i = 0; i < m_Records.size();)
        if (m_Records[i].record.rigidbodyA == &body || m_Records[i].record.rigidbodyB == &body)
            Erase(i);
        else
            ++i;
    for (Contact2D& queued : m_ReportList)
        if (queued.rigidbodyA == &body || queued.rigidbodyB == &body)
            queued.state = kContact2DDead;
}

// The arguments may come in either order, so the caller must check which of them is the record's A
// before using normal or relativeVelocity. The pointer is good only until the table changes.
const Contact2D* Physics2DContacts::FindContact(Collider2D& collider, Collider2D& other) const
{
    auto found = m_Index.find(MakeCollider2DPair(&collider, &other));
    return found != m_Index.end() ? &m_Records[found->second].record : nullptr;
}

bool Physics2DContacts::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Collider2D* colliderA = ColliderOf(fixtureA);
    Collider2D* colliderB = ColliderOf(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr)
        return true;
    if (!colliderA->GetEnabled() || !colliderB->GetEnabled())
        return false;

    const b2Body* bodyA = fixtureA->GetBody();
    const b2Body* bodyB = fixtureB->GetBody();
    // Without a dynamic body a pair passes only if one side is a sensor or a kinematic body with
    // full contacts. A static floor and a plain kinematic platform are refused; with full
    // kinematic contacts on the platform they go on to the tests below.
    if (bodyA->GetType() != b2_dynamicBody && bodyB->GetType() != b2_dynamicBody)
    {
        const auto fullKinematic = [](const b2Body* body) {
            const Rigidbody2D* owner = static_cast<const Rigidbody2D*>(body->GetUserData());
            return body->GetType() == b2_kinematicBody && owner != nullptr && owner->GetUseFullKinematicContacts();
        };
        if (!fullKinematic(bodyA) && !fullKinematic(bodyB) && !fixtureA->IsSensor() && !fixtureB->IsSensor())
            return false;
    }

    // One effector with a collider mask is enough to replace the layer matrix for the pair; the
    // two rules are not combined.
    if (EffectorDecidesByMask(*colliderA) || EffectorDecidesByMask(*colliderB))
    {
        if (!Effector2D::ShouldCollide(*colliderA, *colliderB))
            return false;
    }
    else if (const Physics2DSettings* settings = GetPhysics2DSettings())
    {
        const GameObject* ownerA = colliderA->GetGameObjectPtr();
        const GameObject* ownerB = colliderB->GetGameObjectPtr();
        // A collider without a game object is judged as if on layer 0.
        const int32_t layerA = ownerA != nullptr ? static_cast<int32_t>(ownerA->GetLayer()) : 0;
        const int32_t layerB = ownerB != nullptr ? static_cast<int32_t>(ownerB->GetLayer()) : 0;
        if (settings->GetIgnoreLayerCollision(layerA, layerB))
            return false;
    }

    // Explicitly ignored pairs are refused last, whichever of the two rules above let them
    // through.
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager == nullptr || !manager->GetIgnoreCollision(colliderA, colliderB);
}

// ---- The manager's contact and pair operations

namespace
{
// Null when there is no global physics state; the manager calls below then do nothing or answer
// false.
Physics2DContacts* Contacts()
{
    Physics2DGlobalState* state = GetPhysics2DGlobalState();
    return state != nullptr ? &state->contacts : nullptr;
}
} // namespace

void Physics2DManager::SetColliderContactsState(Collider2D& collider, int state)
{
    if (Physics2DContacts* contacts = Contacts())
        contacts->SetColliderState(collider, state);
}

void Physics2DManager::RemoveColliderContacts(Collider2D& collider)
{
    if (Physics2DContacts* contacts = Contacts())
        contacts->RemoveCollider(collider);
}

void Physics2DManager::RemoveRigidbodyContacts(Rigidbody2D& body)
{
    if (Physics2DContacts* contacts = Contacts())
        contacts->RemoveRigidbody(body);
}

bool Physics2DManager::IsTouching(const Collider2D& collider, const Collider2D& other) const
{
    const Physics2DContacts* contacts = Contacts();
    // A collider never touches itself. The casts are needed because pair keys hold non-const
    // pointers; the lookup does not modify the colliders.
    return contacts != nullptr && &collider != &other &&
           contacts->IsTouching(const_cast<Collider2D&>(collider), const_cast<Collider2D&>(other));
}

bool Physics2DManager::IsTouchingLayers(const Collider2D& collider, uint32_t layerMask) const
{
    const Physics2DContacts* contacts = Contacts();
    return contacts != nullptr && contacts->IsTouchingLayers(collider, layerMask);
}

// The pointer must be to a Contact2D, as Deliver passes with collision messages. Trigger messages
// carry a collider instead and must not come here.
void* Physics2DManager::CreateCollision2D(const void* contact)
{
    return contact != nullptr ? CreateScriptingCollision2D(*static_cast<const Contact2D*>(contact)) : nullptr;
}

void Physics2DManager::IgnoreCollision(Collider2D* collider, Collider2D* other, bool ignore)
{
    if (collider == nullptr || other == nullptr || collider == other)
        return;
    const Collider2DPair key = MakeCollider2DPair(collider, other);
    // Ignoring an already ignored pair leaves the set as it is but still refilters; lifting an
    // ignore that was never set returns early.
    if (ignore)
    {
        m_IgnoredPairs.resize_delta(1);
        m_IgnoredPairs.insert(std::make_pair(key, 1));
    }
    else if (m_IgnoredPairs.erase(key) == 0)
        return;
    // The set must be updated before this, because filtering the shapes again leads back to
    // ShouldCollide, which reads it.
    collider->RefilterShapes();
    other->RefilterShapes();
}

bool Physics2DManager::GetIgnoreCollision(Collider2D* collider, Collider2D* other) const
{
    // The empty check spares the filter a key and a hash lookup in the common case of no ignored
    // pairs.
    if (collider == nullptr || other == nullptr || collider == other || m_IgnoredPairs.empty())
        return false;
    return m_IgnoredPairs.find(MakeCollider2DPair(collider, other)) != m_IgnoredPairs.end();
}

// Keys are raw pointers, so this has to run before the collider's memory is reused, or a new
// collider at that address would inherit the old ignores.
void Physics2DManager::RemoveIgnoredPairs(Collider2D& collider)
{
    // The iterator is used again after the erase, so the loop relies on erase marking the slot
    // with the deleted key and not moving entries.
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end(); ++it)
        if (it->first.first == &collider || it->first.second == &collider)
            m_IgnoredPairs.erase(it->first);
}

void Physics2DManager::IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore)
{
    Physics2DSettings* settings = GetPhysics2DSettings();
    if (settings == nullptr)
        return;
    // Stored before the walk so that refiltering sees the new rule, and stored even when there is
    // no world yet to refilter.
    settings->IgnoreLayerCollision(layerA, layerB, ignore);
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    // Colliders of the ground body are reached through the bodies they touch.
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        const Rigidbody2D* owner = static_cast<const Rigidbody2D*>(body->GetUserData());
        const GameObject* object = owner != nullptr ? owner->GetGameObjectPtr() : nullptr;
        if (object == nullptr)
            continue;
        const int32_t layer = static_cast<int32_t>(object->GetLayer());
        if (layer != layerA && layer != layerB)
            continue;
        // Refilter has Box2D put the fixture's existing contacts through the filter again; without
        // it, pairs already touching would keep the old rule.
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->Refilter();
    }
}

bool Physics2DManager::GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr && settings->GetIgnoreLayerCollision(layerA, layerB);
}

void Physics2DManager::SetLayerCollisionMask(int32_t layer, uint32_t mask)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetLayerCollisionMask(layer, mask);
}

uint32_t Physics2DManager::GetLayerCollisionMask(int32_t layer) const
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings all 32 layers collide, which agrees with GetIgnoreLayerCollision answering
    // false.
    return settings != nullptr ? settings->GetLayerCollisionMask(layer) : ~0u;
}
