/*
 * Generates the thin 2D behaviour classes from two macros, so that each gets the same constructor
 * and the same link to its type record. The object system creates such a class with a memory label
 * and a creation mode, which go unchanged down the chain of bases, and later asks the object for
 * its record through the virtual GetTypeRecord. Physics2DBehaviour sits at the root of that chain
 * and turns manager registration into a no-op for what derives from it.
 */
#pragma once
// The 2D component classes as the module registers them: name, base, persistent id and abstract
// flag. Their fields, operations and messages come with their own components.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Physics2D/CapsuleCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/DistanceJoint2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effector2DKinds.h"
#include "Runtime/Physics2D/FixedJoint2D.h"
#include "Runtime/Physics2D/FrictionJoint2D.h"
#include "Runtime/Physics2D/HingeJoint2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/RelativeJoint2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"

// Base has to be the direct base class, as the constructor initialises it by that name.
// s_TypeRecord is only declared here, so each class needs one definition in a source file or the
// link fails. The expansion leaves the access at public.
#define PHYSICS2D_CLASS_BODY(Class, Base)                                                                   \
public:                                                                                                      \
    Class(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}                                 \
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }                              \
    static TypeRecord s_TypeRecord;

// Behaviours of the module that are not in a behaviour manager yet.
class Physics2DBehaviour : public Behaviour
{
public:
    // Written by hand because the macro would also declare a type record, which this class does
    // not have.
    Physics2DBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    // Both overrides are empty, so enabling joins no update list; a derived class that needs
    // updates has to override the pair together.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

#define PHYSICS2D_BEHAVIOUR(Class, Base)                                                                    \
    class Class : public Base                                                                                \
    {                                                                                                        \
        PHYSICS2D_CLASS_BODY(Class, Base)                                                                    \
    };
// This has to stay ahead of the next expansion, which uses the class as its base and needs it
// complete.
PHYSICS2D_BEHAVIOUR(PhysicsUpdateBehaviour2D, Physics2DBehaviour)
PHYSICS2D_BEHAVIOUR(ConstantForce2D, PhysicsUpdateBehaviour2D)
#undef PHYSICS2D_BEHAVIOUR
