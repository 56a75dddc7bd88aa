/*
 * Creates and destroys joints of the listed kinds in memory from a block allocator, and holds the
 * shared parts of the text dump. One macro list expands into the size check, the size lookup and
 * the creation switch, so a new kind is added in one place. Create and Destroy both take the block
 * size from RecordSize, which keeps allocation and release in step. The dump helpers print C++
 * statements that rebuild a joint: head, then fields, then tail.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"

#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2FrictionJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2GearJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MouseJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2PulleyJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WheelJoint.h"

#include <new>

// The kinds built here: kind, class, definition record. Creation and the block sizes both come
// from this list.
#define B2_JOINT_KINDS(X)                                                                              \
    X(e_revoluteJoint, b2RevoluteJoint, b2RevoluteJointDef)                                            \
    X(e_prismaticJoint, b2PrismaticJoint, b2PrismaticJointDef)                                         \
    X(e_distanceJoint, b2DistanceJoint, b2DistanceJointDef)                                            \
    X(e_pulleyJoint, b2PulleyJoint, b2PulleyJointDef)                                                  \
    X(e_mouseJoint, b2MouseJoint, b2MouseJointDef)                                                     \
    X(e_gearJoint, b2GearJoint, b2GearJointDef)                                                        \
    X(e_wheelJoint, b2WheelJoint, b2WheelJointDef)                                                     \
    X(e_weldJoint, b2WeldJoint, b2WeldJointDef)                                                        \
    X(e_frictionJoint, b2FrictionJoint, b2FrictionJointDef)                                            \
    X(e_ropeJoint, b2RopeJoint, b2RopeJointDef)                                                        \
    X(e_motorJoint, b2MotorJoint, b2MotorJointDef)

// Every record comes from the world's small blocks, never the heap.
#define B2_JOINT_FITS(kind, Class, Def)                                                                \
    static_assert(sizeof(Class) <= b2_maxBlockSize, #Class " is larger than the largest small block");
// Expands to one compile-time check per kind, so a class that outgrows the largest block stops the
// build.
B2_JOINT_KINDS(B2_JOINT_FITS)
#undef B2_JOINT_FITS

namespace
{
// The block size of each kind's record; 0 for a kind that has no class here.
int32 RecordSize(b2JointType type)
{
    // The cases are generated from the list; the default catches kinds outside it, and Destroy
    // takes the 0 to mean there is no block to free.
    switch (type)
    {
#define B2_JOINT_SIZE(kind, Class, Def)                                                                \
    case kind:                                                                                         \
        return static_cast<int32>(sizeof(Class));
        B2_JOINT_KINDS(B2_JOINT_SIZE)
#undef B2_JOINT_SIZE
    default:
        return 0;
    }
}
} // namespace

b2Joint::b2Joint(const b2JointDef* def)
    : m_type(def->type), m_prev(nullptr), m_next(nullptr), m_bodyA(def->bodyA), m_bodyB(def->bodyB),
      m_index(0), m_islandFlag(false), m_collideConnected(def->collideConnected), m_userData(def->userData)
{
    // The edges start blank, and m_prev and m_next null: a new joint is in no list until its
    // creator links it.
    m_edgeA = b2JointEdge();
    m_edgeB = b2JointEdge();
}

b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    // The type alone picks the class and the cast of the definition, so def->type must match the
    // record really passed in. Callers must handle a null result.
    switch (def->type)
    {
#define B2_JOINT_CREATE(kind, Class, Def)                                                              \
    case kind:                                                                                         \
        return new (allocator->Allocate(RecordSize(kind))) Class(static_cast<const Def*>(def));
        B2_JOINT_KINDS(B2_JOINT_CREATE)
#undef B2_JOINT_CREATE
    default:
        // Kind 0, a value past the last kind, or a kind whose class is not built here.
        return nullptr;
    }
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    // The size has to be read first: m_type may not be used once the destructor has run, and the
    // allocator needs the size that was allocated.
    const int32 size = RecordSize(joint->m_type);
    // The object was built with placement new, so its destructor is called by hand and the memory
    // goes back separately.
    joint->~b2Joint();
    if (size > 0)
        allocator->Free(joint, size);
}

void b2Joint::Dump()
{
    b2Log("// Dump is not supported for this joint type.\n");
}

void b2Joint::DumpHead(const char* header) const
{
    // Printed through "%s", so a percent sign in the header would not be taken as a format.
    b2Log("%s", header);
    // Bodies are named by island index, so before a dump those indices must match the order of the
    // dumped bodies array.
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->GetIslandIndex());
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->GetIslandIndex());
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
}

void b2Joint::DumpVector(const char* name, const b2Vec2& value)
{
    // In this format the conversion ends at "le" and the "f" is a literal suffix: 0.5 prints as
    // 5.000000000000000e-01f, a valid C++ float constant.
    b2Log("  jd.%s.Set(%.15lef, %.15lef);\n", name, static_cast<double>(value.x), static_cast<double>(value.y));
}

void b2Joint::DumpFloat(const char* name, float value)
{
    b2Log("  jd.%s = %.15lef;\n", name, static_cast<double>(value));
}

void b2Joint::DumpBool(const char* name, bool value)
{
    // The value goes out as a number inside a cast, so true becomes bool(1).
    b2Log("  jd.%s = bool(%d);\n", name, value ? 1 : 0);
}

void b2Joint::DumpTail() const
{
    // Comes last, once the fields of jd are filled in. m_index must be the joint's place in the
    // dumped joints array, because a gear joint refers to its coupled joints by that number.
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}
