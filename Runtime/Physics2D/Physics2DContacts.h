#pragma once
// The 2D world's contact listener and contact filter. During a step the listener folds the
// engine's fixture contacts into one record per pair of colliders (a pair with several engine
// contacts keeps one record and counts them); after the step ReportContacts turns the records
// into the six collision and trigger messages. Delivery walks copies of the records, so script
// callbacks may change the pair table meanwhile; pointers in queued records stay valid because
// callbacks run with immediate destruction refused. The filter decides which collider pairs
// may touch at all. Main thread only; the callbacks run inside b2World::Step and fixture
// destruction, the report after the step.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

#include <cstdint>

class Collider2D;
class Rigidbody2D;

// A pair of colliders, the one of the smaller instance id first (equal ids keep the given order).
struct Collider2DPair
{
    Collider2D* first = nullptr;
    Collider2D* second = nullptr;
    bool operator==(const Collider2DPair& other) const { return first == other.first && second == other.second; }
};
Collider2DPair MakeCollider2DPair(Collider2D* a, Collider2D* b);
// Mixes the two pointers; the reserved keys are never hashed through an object.
struct Collider2DPairHash
{
    size_t operator()(const Collider2DPair& pair) const;
};
// Empty key (null, null) and deleted key (two all-ones pointers) of the pair tables.
Collider2DPair EmptyCollider2DPair();
Collider2DPair DeletedCollider2DPair();

enum Contact2DState : int32_t
{
    kContact2DDead = 0,       // silent end: erased at the report without a message
    kContact2DBegan = 1,      // touching, Enter not yet queued
    kContact2DExit = 2,       // stopped touching after the Enter was queued
    kContact2DBeganEnded = 3, // began and ended between two reports
    kContact2DTouching = 4,   // touching, Enter already queued
    kContact2DChanged = 5,    // a collider of the pair rebuilt its fixtures
};

// One touching collider pair; also the data of every collision message.
struct Contact2D
{
    Rigidbody2D* rigidbodyA;
    Rigidbody2D* rigidbodyB;
    Collider2D* colliderA;
    Collider2D* colliderB;
    int32_t contactCount;
    int32_t touchCount;
    Vector2f normal; // from A to B
    Vector2f points[2];
    float separations[2];
    Vector2f relativeVelocity; // B's velocity minus A's at the first point
    int32_t state;
    uint8_t flipped; // 1 while delivered to the A side
    uint8_t isTrigger;
    uint8_t enterReported;
    uint8_t enabled;
};

class Physics2DContacts : public b2ContactListener
{
public:
    Physics2DContacts();
    ~Physics2DContacts() override;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact*, const b2ContactImpulse*) override {}

    void ReportContacts();

    bool IsTouching(Collider2D& collider, Collider2D& other) const;
    bool IsTouchingLayers(const Collider2D& collider, uint32_t layerMask) const;
    // Changed (the shapes are being rebuilt) or Dead (they go) for every record of the collider.
    void SetColliderState(Collider2D& collider, int32_t state);
    void RemoveCollider(Collider2D& collider);
    void RemoveRigidbody(Rigidbody2D& body);

    // The record of a pair, or null.
    const Contact2D* FindContact(Collider2D& collider, Collider2D& other) const;
    size_t GetContactCount() const { return m_Records.size(); }

    // The contact filter's rule.
    static bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB);

private:
    // The pair table: the records lie packed in one array (the report walks it, not the table's
    // buckets); the hash map gives a pair's place in it. Erasing moves the last record into the
    // hole.
    struct Entry
    {
        Collider2DPair key;
        Contact2D record;
    };
    Contact2D* Find(const Collider2DPair& key);
    void Erase(size_t index);
    void Deliver(Contact2D& contact, bool changeStops);

    HashMap<Collider2DPair, uint32_t, Collider2DPairHash> m_Index;
    dynamic_array<Entry> m_Records;
    dynamic_array<Contact2D> m_ReportList;
};

class Physics2DContactFilter : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override
    {
        return Physics2DContacts::ShouldCollide(fixtureA, fixtureB);
    }
};
