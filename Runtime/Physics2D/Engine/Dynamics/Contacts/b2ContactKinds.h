/*
 * Declares twelve b2Contact subclasses through one macro, so they all have the same members: a
 * static Create that takes a block allocator, a constructor that forwards both fixtures and child
 * indices to the base, and an Evaluate override that receives the manifold and both transforms.
 * They add no data members, so what tells one kind from another is its Evaluate. b2ContactDestroy
 * works on the base pointer and serves all of them.
 */
#pragma once
// The contact kinds, one per registry entry: each only evaluates its pair's manifold. Fixture A
// has the first-named shape kind.
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"

// Create and Evaluate are declared here without bodies, so a new kind needs a line in the list
// below and a definition of both. Keep line comments out of the macro body: the trailing backslash
// would join the following lines to them.
#define B2_CONTACT_KIND(Name)                                                                                \
    class Name : public b2Contact                                                                            \
    {                                                                                                        \
    public:                                                                                                  \
        static b2Contact* Create(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB,       \
                                 b2BlockAllocator* allocator);                                               \
        Name(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB)                           \
            : b2Contact(fixtureA, indexA, fixtureB, indexB)                                                  \
        {                                                                                                    \
        }                                                                                                    \
        void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;        \
    };

B2_CONTACT_KIND(b2CircleContact)
B2_CONTACT_KIND(b2EdgeAndCircleContact)
B2_CONTACT_KIND(b2EdgeAndPolygonContact)
B2_CONTACT_KIND(b2PolygonAndCircleContact)
B2_CONTACT_KIND(b2PolygonContact)
B2_CONTACT_KIND(b2ChainAndCircleContact)
B2_CONTACT_KIND(b2ChainAndPolygonContact)
B2_CONTACT_KIND(b2CapsuleAndCircleContact)
B2_CONTACT_KIND(b2PolygonAndCapsuleContact)
B2_CONTACT_KIND(b2EdgeAndCapsuleContact)
B2_CONTACT_KIND(b2ChainAndCapsuleContact)
B2_CONTACT_KIND(b2CapsuleContact)

#undef B2_CONTACT_KIND

// Every kind is freed by the same routine: destructor, then the block.
void b2ContactDestroy(b2Contact* contact, b2BlockAllocator* allocator);
