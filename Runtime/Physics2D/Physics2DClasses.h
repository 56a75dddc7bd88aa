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

#define PHYSICS2D_CLASS_BODY(Class, Base)                                                                   \
public:                                                                                                      \
    Class(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}                                 \
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }                              \
    static TypeRecord s_TypeRecord;

// Behaviours of the module that are not in a behaviour manager yet.
class Physics2DBehaviour : public Behaviour
{
public:
    Physics2DBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

class b2Body;
class Rigidbody2D;
class Transform;

// A list node that knows the rigidbody it belongs to.
struct Rigidbody2DListNode : IntrusiveListNode
{
    Rigidbody2D* owner = nullptr;
};

struct Physics2DPose
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// What the manager uses of a rigidbody: its switches, its body, its depth-list and
// interpolation-list nodes and its motion state. The component's serialized fields and the
// making of its body come with the component itself.
class Rigidbody2D : public Component
{
    PHYSICS2D_CLASS_BODY(Rigidbody2D, Component)

    enum Interpolation : int32_t
    {
        kInterpolateNone = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };
    enum BodyType : int32_t
    {
        kDynamic = 0,
        kKinematic = 1,
        kStatic = 2,
    };

    Transform* GetTransformPtr() const;
    void BeginInterpolatedStep()
    {
        previousPose = currentPose;
        interpolationValid = true;
    }
    void ResetPoses(bool) { interpolationValid = false; }
    // A pending MovePosition or MoveRotation ends here once moves exist.
    void FinishMovePosition() {}
    void FinishMoveRotation() {}
    // The body back at the origin, unrotated and at rest.
    void ResetNonFinitePose();
    Vector2f GetVelocity() const;
    // Radians per second.
    float GetAngularVelocityRadians() const;

    bool m_Simulated = true;
    int32_t m_Interpolate = kInterpolateNone;
    int32_t m_BodyType = kDynamic;
    b2Body* m_Body = nullptr;
    Rigidbody2DListNode depthNode;
    Rigidbody2DListNode interpolationNode;
    Physics2DPose previousPose;
    Physics2DPose transformPose;
    Physics2DPose currentPose;
    bool writingTransform = false;
    bool interpolationValid = false;
};
class PhysicsMaterial2D : public NamedObject { PHYSICS2D_CLASS_BODY(PhysicsMaterial2D, NamedObject) };

#define PHYSICS2D_BEHAVIOUR(Class, Base)                                                                    \
    class Class : public Base                                                                                \
    {                                                                                                        \
        PHYSICS2D_CLASS_BODY(Class, Base)                                                                    \
    };
PHYSICS2D_BEHAVIOUR(Collider2D, Physics2DBehaviour)
PHYSICS2D_BEHAVIOUR(CircleCollider2D, Collider2D)
PHYSICS2D_BEHAVIOUR(CapsuleCollider2D, Collider2D)
PHYSICS2D_BEHAVIOUR(PolygonCollider2D, Collider2D)
PHYSICS2D_BEHAVIOUR(BoxCollider2D, Collider2D)
PHYSICS2D_BEHAVIOUR(EdgeCollider2D, Collider2D)
PHYSICS2D_BEHAVIOUR(Joint2D, Physics2DBehaviour)
PHYSICS2D_BEHAVIOUR(AnchoredJoint2D, Joint2D)
PHYSICS2D_BEHAVIOUR(DistanceJoint2D, AnchoredJoint2D)
PHYSICS2D_BEHAVIOUR(FrictionJoint2D, AnchoredJoint2D)
PHYSICS2D_BEHAVIOUR(HingeJoint2D, AnchoredJoint2D)
PHYSICS2D_BEHAVIOUR(RelativeJoint2D, Joint2D)
PHYSICS2D_BEHAVIOUR(SliderJoint2D, AnchoredJoint2D)
PHYSICS2D_BEHAVIOUR(SpringJoint2D, AnchoredJoint2D)
PHYSICS2D_BEHAVIOUR(TargetJoint2D, Joint2D)
PHYSICS2D_BEHAVIOUR(FixedJoint2D, AnchoredJoint2D)
PHYSICS2D_BEHAVIOUR(WheelJoint2D, AnchoredJoint2D)
PHYSICS2D_BEHAVIOUR(PhysicsUpdateBehaviour2D, Physics2DBehaviour)
PHYSICS2D_BEHAVIOUR(ConstantForce2D, PhysicsUpdateBehaviour2D)
PHYSICS2D_BEHAVIOUR(Effector2D, Physics2DBehaviour)
PHYSICS2D_BEHAVIOUR(AreaEffector2D, Effector2D)
PHYSICS2D_BEHAVIOUR(BuoyancyEffector2D, Effector2D)
PHYSICS2D_BEHAVIOUR(PointEffector2D, Effector2D)
PHYSICS2D_BEHAVIOUR(PlatformEffector2D, Effector2D)
PHYSICS2D_BEHAVIOUR(SurfaceEffector2D, Effector2D)
#undef PHYSICS2D_BEHAVIOUR
