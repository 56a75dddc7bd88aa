#pragma once
// The joint base the world links into its lists: kind, the two bodies, their edges and
// collideConnected. The kinds derive from it and add their solver parts; b2Joint::Create builds
// the kind a definition names and yields null for a kind it does not know.
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2TimeStep.h"

class b2BlockAllocator;

enum b2JointType
{
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_gearJoint = 6,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11
};

struct b2JointDef
{
    b2JointType type = e_unknownJoint;
    void* userData = nullptr;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    bool collideConnected = false;
};

class b2Joint
{
public:
    b2JointType GetType() const { return m_type; }
    b2Body* GetBodyA() { return m_bodyA; }
    b2Body* GetBodyB() { return m_bodyB; }
    b2Joint* GetNext() { return m_next; }
    const b2Joint* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    bool GetCollideConnected() const { return m_collideConnected; }

protected:
    friend class b2World;
    friend class b2Island;
    friend struct b2WorldTestAccess;

    explicit b2Joint(const b2JointDef* def);
    virtual ~b2Joint() = default;

    // The island solver's calls, in island order: once per step, once per velocity iteration,
    // once per position iteration (true when within the slops).
    virtual void InitVelocityConstraints(const b2SolverData& data) = 0;
    virtual void SolveVelocityConstraints(const b2SolverData& data) = 0;
    virtual bool SolvePositionConstraints(const b2SolverData& data) = 0;

    // The kind the definition names, in the allocator's memory; null for an unknown kind.
    static b2Joint* Create(const b2JointDef* def, b2BlockAllocator* allocator);
    // Runs the destructor and returns the kind's block; an unknown kind's block is not freed.
    static void Destroy(b2Joint* joint, b2BlockAllocator* allocator);

    b2JointType m_type;
    b2Joint* m_prev;
    b2Joint* m_next;
    b2JointEdge m_edgeA;
    b2JointEdge m_edgeB;
    b2Body* m_bodyA;
    b2Body* m_bodyB;
    int32 m_index;
    bool m_islandFlag;
    bool m_collideConnected;
    void* m_userData;
};
