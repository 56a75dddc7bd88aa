#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"

#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"

b2Joint::b2Joint(const b2JointDef* def)
    : m_type(def->type), m_prev(nullptr), m_next(nullptr), m_bodyA(def->bodyA), m_bodyB(def->bodyB),
      m_index(0), m_islandFlag(false), m_collideConnected(def->collideConnected), m_userData(def->userData)
{
}

b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    // No joint kind is built yet: every definition yields no joint.
    (void)def;
    (void)allocator;
    return nullptr;
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    (void)allocator;
    joint->~b2Joint();
}
