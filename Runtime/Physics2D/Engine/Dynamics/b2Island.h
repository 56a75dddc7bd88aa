#pragma once
// A group of awake bodies joined by solid contacts and joints, solved together: velocities,
// contact and joint impulses, positions with per-step speed limits, position correction,
// write-back, post-solve reports and sleeping as a whole. Every array lives on the step's stack
// allocator for the length of one island search.
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2TimeStep.h"

class b2Contact;
class b2ContactListener;
class b2Joint;
class b2StackAllocator;
struct b2ContactSolverDef;
struct b2ContactVelocityConstraint;

class b2Island
{
public:
    b2Island(int32 bodyCapacity, int32 contactCapacity, int32 jointCapacity, b2StackAllocator* allocator,
             b2ContactListener* listener);
    ~b2Island();
    b2Island(const b2Island&) = delete;
    b2Island& operator=(const b2Island&) = delete;

    void Clear()
    {
        m_bodyCount = 0;
        m_contactCount = 0;
        m_jointCount = 0;
    }

    void Solve(const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep);
    // The sub-step of one impact: only the two impact bodies are moved by position correction.
    void SolveTOI(const b2TimeStep& subStep, int32 toiIndexA, int32 toiIndexB);

    void Add(b2Body* body)
    {
        body->m_islandIndex = m_bodyCount;
        m_bodies[m_bodyCount] = body;
        ++m_bodyCount;
    }
    void Add(b2Contact* contact) { m_contacts[m_contactCount++] = contact; }
    void Add(b2Joint* joint) { m_joints[m_jointCount++] = joint; }

    // PostSolve for every contact, with the impulses the constraints ended with.
    void Report(const b2ContactVelocityConstraint* constraints);
    // The contact solver's view of this island's contacts and arrays.
    b2ContactSolverDef ContactSolverDef(const b2TimeStep& step);

    b2StackAllocator* m_allocator;
    b2ContactListener* m_listener;

    b2Body** m_bodies;
    b2Contact** m_contacts;
    b2Joint** m_joints;

    b2Position* m_positions;
    b2Velocity* m_velocities;

    int32 m_bodyCount;
    int32 m_jointCount;
    int32 m_contactCount;

    int32 m_bodyCapacity;
    int32 m_contactCapacity;
    int32 m_jointCapacity;
};
