// The kit's joints over Bullet constraints: the fixed joint is Bullet's btFixedConstraint, the
// distance joint a constraint of this layer, the revolute joint Bullet's hinge (told its limit,
// drive and force limit at each step) and the D6 joint Bullet's 6-DoF spring constraint. Each joint keeps its actors and frames in the
// actors' frames; its Bullet constraint is rebuilt whenever they, the actors' scenes or their
// centres of mass change (Bullet binds a constraint's bodies at construction).
#include "Runtime/Physics/Kit/PxKitInternal.h"

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>

#include <algorithm>
#include <cmath>

struct PxKitJointImpl
{
    btJointFeedback feedback; // Bullet writes it while solving
    PxJoint* joint = nullptr;
    PxPhysics* physics = nullptr;
    PxConstraint constraint;
    PxU16 type = PxJointConcreteType::eFIXED;
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxTransform localPoses[2];
    float breakForce = 3.4028235e38f;
    float breakTorque = 3.4028235e38f;
    PxConstraintFlags flags = 0;
    float minResponseThreshold = 0.0f;
    PxVec3 force, torque;
    btTypedConstraint* bullet = nullptr;
    PxKitSceneImpl* scene = nullptr; // whose world holds the constraint
    // Distance joint.
    float minDistance = 0.0f, maxDistance = 0.0f, tolerance = 0.025f, stiffness = 0.0f, damping = 0.0f;
    PxDistanceJointFlags distanceFlags = 0;
    // Revolute joint (the limit is also the D6 twist limit).
    PxJointAngularLimitPair limit{-1.5707964f, 1.5707964f};
    float driveVelocity = 0.0f, driveForceLimit = 3.4028235e38f;
    PxRevoluteJointFlags revoluteFlags = 0;
    // D6 joint.
    PxD6Motion::Enum motions[PxD6Axis::eCOUNT] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                                  PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxD6JointDrive drives[PxD6Drive::eCOUNT];
    PxTransform drivePosition;
};

namespace
{
bool IsFinite(const PxTransform& t)
{
    return std::isfinite(t.p.x) && std::isfinite(t.p.y) && std::isfinite(t.p.z) && std::isfinite(t.q.x) &&
           std::isfinite(t.q.y) && std::isfinite(t.q.z) && std::isfinite(t.q.w);
}

// A joint's constraint belongs to its actors' world: it is not changed while that world steps.
bool RefuseWhileSimulating(PxRigidActor* const (&actors)[2], const char* call)
{
    if (pxkit::g_SimulatingSceneCount == 0)
        return false;
    for (PxRigidActor* actor : actors)
        if (actor != nullptr && actor->m_Impl->scene != nullptr && actor->m_Impl->scene->m_Impl->simulating)
        {
            pxkit::Report(PxErrorCode::eINVALID_OPERATION, call, __FILE__, __LINE__);
            return true;
        }
    return false;
}

// One row along the line between the two frame origins while the distance leaves the range by
// more than the tolerance. The spring pulls with an impulse of (stiffness x excess + damping x
// its rate) x dt: the row asks for a speed it never reaches, so the impulse sits at that bound.
class PxKitDistanceConstraint final : public btTypedConstraint
{
public:
    PxKitDistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB,
                            const PxKitJointImpl& joint)
        : btTypedConstraint(CONTACT_CONSTRAINT_TYPE, a, b), m_PivotA(pivotA), m_PivotB(pivotB), m_Joint(joint)
    {
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        info->m_numConstraintRows = Excess(nullptr) != 0.0f ? 1 : 0;
        info->nub = 0;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        btVector3 n;
        const float excess = Excess(&n); // > 0: too far apart, < 0: too close
        if (excess == 0.0f)
            return;
        const btVector3 rA = m_rbA.getWorldTransform().getBasis() * m_PivotA;
        const btVector3 rB = m_rbB.getWorldTransform().getBasis() * m_PivotB;
        *reinterpret_cast<btVector3*>(info->m_J1linearAxis) = n;
        *reinterpret_cast<btVector3*>(info->m_J1angularAxis) = rA.cross(n);
        if (info->m_J2linearAxis != nullptr)
        {
            *reinterpret_cast<btVector3*>(info->m_J2linearAxis) = -n;
            *reinterpret_cast<btVector3*>(info->m_J2angularAxis) = -rB.cross(n);
        }
        const float sign = excess > 0.0f ? 1.0f : -1.0f;
        if ((m_Joint.distanceFlags & PxDistanceJointFlag::eSPRING_ENABLED) != 0)
        {
            // The rate the excess grows at.
            const float rate = sign * n.dot(m_rbA.getVelocityInLocalPoint(rA) - m_rbB.getVelocityInLocalPoint(rB));
            const float f = std::max(0.0f, m_Joint.stiffness * std::fabs(excess) + m_Joint.damping * rate);
            const float impulse = info->fps > 0.0f ? f / info->fps : 0.0f;
            info->m_constraintError[0] = -sign * kUnreachedSpeed;
            info->m_lowerLimit[0] = sign > 0.0f ? -impulse : 0.0f;
            info->m_upperLimit[0] = sign > 0.0f ? 0.0f : impulse;
        }
        else
        {
            info->m_constraintError[0] = -info->fps * info->erp * excess;
            info->m_lowerLimit[0] = sign > 0.0f ? -SIMD_INFINITY : 0.0f;
            info->m_upperLimit[0] = sign > 0.0f ? 0.0f : SIMD_INFINITY;
        }
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0.0f; }

private:
    static constexpr float kUnreachedSpeed = 1e6f;

    // The distance beyond the range (0 inside it or within the tolerance), and the unit vector
    // from the second point to the first.
    float Excess(btVector3* direction) const
    {
        const btVector3 a = m_rbA.getWorldTransform() * m_PivotA;
        const btVector3 b = m_rbB.getWorldTransform() * m_PivotB;
        const btVector3 diff = a - b;
        const float d = diff.length();
        float excess = 0.0f;
        if ((m_Joint.distanceFlags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) != 0 &&
            d > m_Joint.maxDistance + m_Joint.tolerance)
            excess = d - m_Joint.maxDistance;
        else if ((m_Joint.distanceFlags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) != 0 &&
                 d < m_Joint.minDistance - m_Joint.tolerance)
            excess = d - m_Joint.minDistance;
        if (d < 1e-6f || !std::isfinite(d))
            return 0.0f; // no direction to act along
        if (direction != nullptr)
            *direction = diff / d;
        return excess;
    }

    btVector3 m_PivotA, m_PivotB;
    const PxKitJointImpl& m_Joint;
};

float ClampToPi(float angle)
{
    return std::clamp(angle, -SIMD_PI, SIMD_PI);
}

// Bullet's hinge turns about its frames' z axis, the kit's joints about x: a quarter turn about y
// takes one to the other, the same on both frames, so the angle keeps its sense.
const btTransform& KitAxisToHingeAxis()
{
    static const btTransform turn(btQuaternion(btVector3(0.0f, 1.0f, 0.0f), SIMD_HALF_PI));
    return turn;
}

// Bullet's hinge with the reference frame A, so its angle is the turn of B's frame from A's (the
// kit's sense) and its motor drives B relative to A. The limit and the drive are read from the
// joint at each step, so the setters only store; the motor impulse of a step is the force limit
// over the step.
class PxKitHingeConstraint final : public btHingeConstraint
{
public:
    PxKitHingeConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB,
                         const PxKitJointImpl& joint)
        : btHingeConstraint(a, b, frameA * KitAxisToHingeAxis(), frameB * KitAxisToHingeAxis(), true), m_Joint(joint)
    {
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        const btVector3 axis = m_rbA.getCenterOfMassTransform().getBasis() * getAFrame().getBasis().getColumn(2);
        const float speed = (m_rbB.getAngularVelocity() - m_rbA.getAngularVelocity()).dot(axis);
        if ((m_Joint.revoluteFlags & PxRevoluteJointFlag::eLIMIT_ENABLED) != 0)
        {
            // Bullet's hinge bounces by its relaxation factor; the kit only above the threshold.
            const PxJointAngularLimitPair& limit = m_Joint.limit;
            const float bounce =
                limit.restitution > 0.0f && std::fabs(speed) > limit.bounceThreshold ? limit.restitution : 0.0f;
            setLimit(ClampToPi(limit.lower), ClampToPi(limit.upper), 1.0f, 0.3f, bounce);
        }
        else
            setLimit(1.0f, -1.0f); // no range: free
        const float target = m_Joint.driveVelocity;
        bool drive = (m_Joint.revoluteFlags & PxRevoluteJointFlag::eDRIVE_ENABLED) != 0;
        // Free spin: the drive only pushes towards its velocity, never holds back a faster turn.
        if (drive && (m_Joint.revoluteFlags & PxRevoluteJointFlag::eDRIVE_FREESPIN) != 0)
            drive = target > 0.0f ? speed < target : (target < 0.0f && speed > target);
        enableAngularMotor(drive, target, 0.0f);
        btHingeConstraint::getInfo1(info);
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        setMaxMotorImpulse(info->fps > 0.0f ? m_Joint.driveForceLimit / info->fps : 0.0f);
        btHingeConstraint::getInfo2(info);
    }

private:
    const PxKitJointImpl& m_Joint;
};

// The twist of a rotation about x, in [-pi, pi].
float TwistOf(const btQuaternion& q)
{
    float angle = 2.0f * std::atan2(q.x(), q.w());
    if (angle > SIMD_PI)
        angle -= SIMD_2_PI;
    else if (angle < -SIMD_PI)
        angle += SIMD_2_PI;
    return angle;
}

// The D6 joint's motions, twist limit and twist drive on Bullet's 6-DoF constraint (its angular
// axes 3, 4, 5 are the kit's twist, swing 1 and swing 2; a lower end above the upper frees an
// axis, equal ends lock it). Bullet measures its angles the other way round: the twist's ends
// and target reach it negated.
void ConfigureD6(btGeneric6DofSpring2Constraint& d6, const PxKitJointImpl& joint)
{
    for (int axis = 0; axis < static_cast<int>(PxD6Axis::eCOUNT); ++axis)
    {
        const PxD6Motion::Enum motion = joint.motions[axis];
        if (motion == PxD6Motion::eFREE)
            d6.setLimit(axis, 1.0f, -1.0f);
        else if (motion == PxD6Motion::eLIMITED && axis == static_cast<int>(PxD6Axis::eTWIST))
            d6.setLimit(axis, -ClampToPi(joint.limit.upper), -ClampToPi(joint.limit.lower));
        else
            d6.setLimit(axis, 0.0f, 0.0f);
    }
    d6.setBounce(PxD6Axis::eTWIST, joint.limit.restitution);
    const PxD6JointDrive& twist = joint.drives[PxD6Drive::eTWIST];
    d6.enableSpring(PxD6Axis::eTWIST, twist.stiffness > 0.0f || twist.damping > 0.0f);
    d6.setStiffness(PxD6Axis::eTWIST, twist.stiffness);
    d6.setDamping(PxD6Axis::eTWIST, twist.damping);
    d6.setEquilibriumPoint(PxD6Axis::eTWIST, -TwistOf(pxkit::ToBullet(joint.drivePosition).getRotation()));
}

// The Bullet body and the frame on it for one side: a dynamic actor's frame is seen from its
// centre of mass; a static actor or none is Bullet's fixed body with the frame in world space.
btRigidBody& BodyAndFrame(PxRigidActor* actor, const PxTransform& local, btTransform& frame)
{
    if (actor != nullptr && actor->m_Impl->body != nullptr)
    {
        const PxKitActorImpl& impl = *actor->m_Impl;
        frame = impl.cmassIdentity ? pxkit::ToBullet(local)
                                   : pxkit::ToBullet(impl.cmassLocalPose).inverse() * pxkit::ToBullet(local);
        return *impl.body;
    }
    frame = actor != nullptr ? actor->m_Impl->object->getWorldTransform() * pxkit::ToBullet(local)
                             : pxkit::ToBullet(local);
    return btTypedConstraint::getFixedBody();
}

void Unplace(PxKitJointImpl& joint)
{
    if (joint.bullet == nullptr)
        return;
    if (joint.scene != nullptr)
    {
        joint.scene->world->removeConstraint(joint.bullet);
        auto& list = joint.scene->joints;
        list.erase(std::find(list.begin(), list.end(), &joint));
        joint.scene = nullptr;
    }
    delete joint.bullet;
    joint.bullet = nullptr;
}

// The joint's constraint, rebuilt, in the world of the one scene every actor it names is in.
void Place(PxKitJointImpl& joint)
{
    Unplace(joint);
    if ((joint.flags & PxConstraintFlag::eBROKEN) != 0)
        return;
    PxScene* scene = nullptr;
    for (PxRigidActor* actor : joint.actors)
    {
        if (actor == nullptr)
            continue;
        PxScene* own = actor->m_Impl->scene;
        if (own == nullptr || (scene != nullptr && own != scene))
            return;
        scene = own;
    }
    if (scene == nullptr)
        return;
    btTransform frames[2];
    btRigidBody& a = BodyAndFrame(joint.actors[0], joint.localPoses[0], frames[0]);
    btRigidBody& b = BodyAndFrame(joint.actors[1], joint.localPoses[1], frames[1]);
    if (&a == &b)
        return; // nothing that moves
    if (joint.type == PxJointConcreteType::eDISTANCE)
        joint.bullet = new PxKitDistanceConstraint(a, b, frames[0].getOrigin(), frames[1].getOrigin(), joint);
    else if (joint.type == PxJointConcreteType::eREVOLUTE)
        joint.bullet = new PxKitHingeConstraint(a, b, frames[0], frames[1], joint);
    else if (joint.type == PxJointConcreteType::eD6)
    {
        auto* d6 = new btGeneric6DofSpring2Constraint(a, b, frames[0], frames[1], RO_XYZ);
        ConfigureD6(*d6, joint);
        joint.bullet = d6;
    }
    else
        joint.bullet = new btFixedConstraint(a, b, frames[0], frames[1]);
    joint.feedback.m_appliedForceBodyA.setZero();
    joint.feedback.m_appliedTorqueBodyA.setZero();
    joint.feedback.m_appliedForceBodyB.setZero();
    joint.feedback.m_appliedTorqueBodyB.setZero();
    joint.bullet->setJointFeedback(&joint.feedback);
    joint.scene = scene->m_Impl;
    // Bullet's fixed body is shared and outlives the foundation: it keeps no constraint list.
    const bool toWorld = &a == &btTypedConstraint::getFixedBody() || &b == &btTypedConstraint::getFixedBody();
    joint.scene->world->addConstraint(joint.bullet,
                                      !toWorld && (joint.flags & PxConstraintFlag::eCOLLISION_ENABLED) == 0);
    joint.scene->joints.push_back(&joint);
}

void Attach(PxKitJointImpl& joint, PxRigidActor* actor)
{
    if (actor != nullptr && std::find(actor->m_Impl->joints.begin(), actor->m_Impl->joints.end(), &joint) ==
                                actor->m_Impl->joints.end())
        actor->m_Impl->joints.push_back(&joint);
}

void Detach(PxKitJointImpl& joint, PxRigidActor* actor)
{
    if (actor == nullptr)
        return;
    auto& list = actor->m_Impl->joints;
    auto at = std::find(list.begin(), list.end(), &joint);
    if (at != list.end())
        list.erase(at);
}

template <typename Joint>
Joint* CreateJoint(PxPhysics& physics, PxU16 type, PxRigidActor* actor0, const PxTransform& frame0,
                   PxRigidActor* actor1, const PxTransform& frame1, const char* call)
{
    if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1 || !IsFinite(frame0) || !IsFinite(frame1))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, call, __FILE__, __LINE__);
        return nullptr;
    }
    PxRigidActor* const actors[2] = {actor0, actor1};
    if (RefuseWhileSimulating(actors, "PxJointCreate: not allowed while the scene simulates"))
        return nullptr;
    Joint* joint = pxkit::New<Joint>("PxJoint");
    PxKitJointImpl* impl = pxkit::New<PxKitJointImpl>("PxJoint");
    if (joint == nullptr || impl == nullptr)
    {
        pxkit::Delete(joint);
        pxkit::Delete(impl);
        return nullptr;
    }
    joint->m_Impl = impl;
    impl->joint = joint;
    impl->physics = &physics;
    impl->constraint.m_Impl = impl;
    impl->type = type;
    impl->actors[0] = actor0;
    impl->actors[1] = actor1;
    impl->localPoses[0] = frame0;
    impl->localPoses[1] = frame1;
    Attach(*impl, actor0);
    Attach(*impl, actor1);
    physics.m_Impl->joints.push_back(joint);
    Place(*impl);
    return joint;
}

float Length(const btVector3& v)
{
    return v.length();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Layer hooks

void PxKitPlaceActorJoints(PxKitActorImpl& actor)
{
    for (PxKitJointImpl* joint : actor.joints)
        Place(*joint);
}

void PxKitForgetActorJoints(PxKitActorImpl& actor)
{
    for (PxKitJointImpl* joint : actor.joints)
    {
        Unplace(*joint);
        for (PxRigidActor*& slot : joint->actors)
            if (slot == actor.actor)
                slot = nullptr;
        // Broken without a report: the engine replaces it at its next creation.
        joint->flags |= PxConstraintFlag::eBROKEN;
    }
    actor.joints.clear();
}

void PxKitRemoveSceneJoints(PxKitSceneImpl& scene)
{
    while (!scene.joints.empty())
    {
        PxKitJointImpl& joint = *scene.joints.back();
        scene.world->removeConstraint(joint.bullet);
        delete joint.bullet;
        joint.bullet = nullptr;
        joint.scene = nullptr;
        scene.joints.pop_back();
    }
}

void PxKitSceneImpl::BreakJoints()
{
    for (size_t i = 0; i < joints.size();)
    {
        PxKitJointImpl& joint = *joints[i];
        // The force on actor 0, or on actor 1 when the first side is the world.
        const bool first = &joint.bullet->getRigidBodyA() != &btTypedConstraint::getFixedBody();
        const btVector3& force = first ? joint.feedback.m_appliedForceBodyA : joint.feedback.m_appliedForceBodyB;
        const btVector3& torque = first ? joint.feedback.m_appliedTorqueBodyA : joint.feedback.m_appliedTorqueBodyB;
        joint.force = pxkit::FromBullet(force);
        joint.torque = pxkit::FromBullet(torque);
        const bool broken = Length(force) > joint.breakForce || Length(torque) > joint.breakTorque;
        // A constraint Bullet does not solve (its bodies asleep) keeps no force from an older step.
        joint.feedback.m_appliedForceBodyA.setZero();
        joint.feedback.m_appliedTorqueBodyA.setZero();
        joint.feedback.m_appliedForceBodyB.setZero();
        joint.feedback.m_appliedTorqueBodyB.setZero();
        if (!broken)
        {
            ++i;
            continue;
        }
        // The constraint is freed on the main thread by the joint's next change or release.
        joint.flags |= PxConstraintFlag::eBROKEN;
        world->removeConstraint(joint.bullet);
        joint.scene = nullptr;
        joints[i] = joints.back();
        joints.pop_back();
        PxConstraintInfo info;
        info.constraint = &joint.constraint;
        info.externalReference = joint.joint;
        info.type = joint.type;
        brokenJoints.push_back(info);
    }
}

// ---------------------------------------------------------------------------------------------
// Joints

void PxJoint::release()
{
    PxKitJointImpl* impl = m_Impl;
    if (RefuseWhileSimulating(impl->actors, "PxJoint::release: not allowed while the scene simulates"))
        return;
    Unplace(*impl);
    Detach(*impl, impl->actors[0]);
    Detach(*impl, impl->actors[1]);
    auto& list = impl->physics->m_Impl->joints;
    list.erase(std::find(list.begin(), list.end(), this));
    // A report of this step may still name it: the engine forgets a joint before releasing it.
    if (impl->type == PxJointConcreteType::eDISTANCE)
        pxkit::Delete(static_cast<PxDistanceJoint*>(this));
    else if (impl->type == PxJointConcreteType::eREVOLUTE)
        pxkit::Delete(static_cast<PxRevoluteJoint*>(this));
    else if (impl->type == PxJointConcreteType::eD6)
        pxkit::Delete(static_cast<PxD6Joint*>(this));
    else
        pxkit::Delete(static_cast<PxFixedJoint*>(this));
    pxkit::Delete(impl);
}

void PxJoint::setActors(PxRigidActor* actor0, PxRigidActor* actor1)
{
    if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setActors: two different actors, or one and none",
                      __FILE__, __LINE__);
        return;
    }
    PxKitJointImpl& impl = *m_Impl;
    PxRigidActor* const next[2] = {actor0, actor1};
    if (RefuseWhileSimulating(impl.actors, "PxJoint::setActors: not allowed while the scene simulates") ||
        RefuseWhileSimulating(next, "PxJoint::setActors: not allowed while the scene simulates"))
        return;
    Detach(impl, impl.actors[0]);
    Detach(impl, impl.actors[1]);
    impl.actors[0] = actor0;
    impl.actors[1] = actor1;
    Attach(impl, actor0);
    Attach(impl, actor1);
    Place(impl);
}

void PxJoint::getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
{
    actor0 = m_Impl->actors[0];
    actor1 = m_Impl->actors[1];
}

void PxJoint::setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose)
{
    if (actor > PxJointActorIndex::eACTOR1 || !IsFinite(localPose))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setLocalPose: invalid actor index or pose", __FILE__,
                      __LINE__);
        return;
    }
    if (RefuseWhileSimulating(m_Impl->actors, "PxJoint::setLocalPose: not allowed while the scene simulates"))
        return;
    m_Impl->localPoses[actor] = localPose;
    if (m_Impl->bullet != nullptr)
        Place(*m_Impl);
}

PxTransform PxJoint::getLocalPose(PxJointActorIndex::Enum actor) const
{
    return m_Impl->localPoses[actor > PxJointActorIndex::eACTOR1 ? 1u : static_cast<PxU32>(actor)];
}

void PxJoint::setBreakForce(float force, float torque)
{
    if (std::isnan(force) || std::isnan(torque) || force < 0.0f || torque < 0.0f)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setBreakForce: invalid value", __FILE__, __LINE__);
        return;
    }
    m_Impl->breakForce = force;
    m_Impl->breakTorque = torque;
}

void PxJoint::getBreakForce(float& force, float& torque) const
{
    force = m_Impl->breakForce;
    torque = m_Impl->breakTorque;
}

void PxJoint::setConstraintFlag(PxConstraintFlag::Enum flag, bool value)
{
    const PxConstraintFlags flags = m_Impl->flags;
    setConstraintFlags(value ? (flags | flag) : (flags & ~static_cast<PxConstraintFlags>(flag)));
}

void PxJoint::setConstraintFlags(PxConstraintFlags flags)
{
    PxKitJointImpl& impl = *m_Impl;
    if (RefuseWhileSimulating(impl.actors, "PxJoint::setConstraintFlags: not allowed while the scene simulates"))
        return;
    const PxConstraintFlags before = impl.flags;
    impl.flags = static_cast<PxConstraintFlags>((flags & ~PxConstraintFlag::eBROKEN) |
                                                (before & PxConstraintFlag::eBROKEN));
    // Bullet reads the linked bodies' collision when the constraint joins the world.
    if (((before ^ impl.flags) & PxConstraintFlag::eCOLLISION_ENABLED) != 0 && impl.bullet != nullptr)
        Place(impl);
}

PxConstraintFlags PxJoint::getConstraintFlags() const
{
    return m_Impl->flags;
}

PxConstraint* PxJoint::getConstraint() const
{
    return &m_Impl->constraint;
}

PxU16 PxJoint::getConcreteType() const
{
    return m_Impl->type;
}

void PxConstraint::getForce(PxVec3& linear, PxVec3& angular) const
{
    linear = m_Impl->force;
    angular = m_Impl->torque;
}

void PxConstraint::setMinResponseThreshold(float threshold)
{
    m_Impl->minResponseThreshold = std::isfinite(threshold) && threshold > 0.0f ? threshold : 0.0f;
}

float PxConstraint::getMinResponseThreshold() const
{
    return m_Impl->minResponseThreshold;
}

PxConstraintFlags PxConstraint::getFlags() const
{
    return m_Impl->flags;
}

PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                 PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return CreateJoint<PxFixedJoint>(physics, PxJointConcreteType::eFIXED, actor0, localFrame0, actor1, localFrame1,
                                     "PxFixedJointCreate: two different actors, or one and none, and finite frames");
}

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                       PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return CreateJoint<PxRevoluteJoint>(physics, PxJointConcreteType::eREVOLUTE, actor0, localFrame0, actor1,
                                        localFrame1,
                                        "PxRevoluteJointCreate: two different actors, or one and none, and finite frames");
}

PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                           PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return CreateJoint<PxD6Joint>(physics, PxJointConcreteType::eD6, actor0, localFrame0, actor1, localFrame1,
                                  "PxD6JointCreate: two different actors, or one and none, and finite frames");
}

PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                       PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return CreateJoint<PxDistanceJoint>(physics, PxJointConcreteType::eDISTANCE, actor0, localFrame0, actor1,
                                        localFrame1,
                                        "PxDistanceJointCreate: two different actors, or one and none, and finite frames");
}

// ---------------------------------------------------------------------------------------------
// Distance joint

namespace
{
bool CheckDistanceValue(float value, const char* call)
{
    if (std::isfinite(value) && value >= 0.0f)
        return true;
    pxkit::Report(PxErrorCode::eINVALID_PARAMETER, call, __FILE__, __LINE__);
    return false;
}
} // namespace

float PxDistanceJoint::getDistance() const
{
    const PxKitJointImpl& impl = *m_Impl;
    btTransform frames[2];
    btRigidBody& a = BodyAndFrame(impl.actors[0], impl.localPoses[0], frames[0]);
    btRigidBody& b = BodyAndFrame(impl.actors[1], impl.localPoses[1], frames[1]);
    return ((a.getWorldTransform() * frames[0].getOrigin()) - (b.getWorldTransform() * frames[1].getOrigin())).length();
}

void PxDistanceJoint::setMinDistance(float distance)
{
    if (CheckDistanceValue(distance, "PxDistanceJoint::setMinDistance: invalid value"))
        m_Impl->minDistance = distance;
}

float PxDistanceJoint::getMinDistance() const
{
    return m_Impl->minDistance;
}

void PxDistanceJoint::setMaxDistance(float distance)
{
    if (CheckDistanceValue(distance, "PxDistanceJoint::setMaxDistance: invalid value"))
        m_Impl->maxDistance = distance;
}

float PxDistanceJoint::getMaxDistance() const
{
    return m_Impl->maxDistance;
}

void PxDistanceJoint::setTolerance(float tolerance)
{
    if (CheckDistanceValue(tolerance, "PxDistanceJoint::setTolerance: invalid value"))
        m_Impl->tolerance = tolerance;
}

float PxDistanceJoint::getTolerance() const
{
    return m_Impl->tolerance;
}

void PxDistanceJoint::setStiffness(float stiffness)
{
    if (CheckDistanceValue(stiffness, "PxDistanceJoint::setStiffness: invalid value"))
        m_Impl->stiffness = stiffness;
}

float PxDistanceJoint::getStiffness() const
{
    return m_Impl->stiffness;
}

void PxDistanceJoint::setDamping(float damping)
{
    if (CheckDistanceValue(damping, "PxDistanceJoint::setDamping: invalid value"))
        m_Impl->damping = damping;
}

float PxDistanceJoint::getDamping() const
{
    return m_Impl->damping;
}

void PxDistanceJoint::setDistanceJointFlags(PxDistanceJointFlags flags)
{
    m_Impl->distanceFlags = flags;
}

void PxDistanceJoint::setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value)
{
    const PxDistanceJointFlags flags = m_Impl->distanceFlags;
    m_Impl->distanceFlags = value ? (flags | flag) : (flags & ~static_cast<PxDistanceJointFlags>(flag));
}

PxDistanceJointFlags PxDistanceJoint::getDistanceJointFlags() const
{
    return m_Impl->distanceFlags;
}

// ---------------------------------------------------------------------------------------------
// Revolute and D6 joints

namespace
{
bool CheckAngularLimit(const PxJointAngularLimitPair& limit, const char* call)
{
    const float values[] = {limit.restitution, limit.bounceThreshold, limit.stiffness, limit.damping,
                            limit.contactDistance};
    bool valid = std::isfinite(limit.lower) && std::isfinite(limit.upper) && limit.lower <= limit.upper;
    for (float value : values)
        valid = valid && std::isfinite(value) && value >= 0.0f;
    if (!valid)
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, call, __FILE__, __LINE__);
    return valid;
}

// The world turn of the frames of both sides, and the turn of the second from the first.
btQuaternion RelativeFrameTurn(const PxKitJointImpl& impl)
{
    btTransform frames[2];
    btRigidBody& a = BodyAndFrame(impl.actors[0], impl.localPoses[0], frames[0]);
    btRigidBody& b = BodyAndFrame(impl.actors[1], impl.localPoses[1], frames[1]);
    const btTransform first = a.getWorldTransform() * frames[0];
    const btTransform second = b.getWorldTransform() * frames[1];
    return (first.inverse() * second).getRotation();
}

// D6 changes reach its live Bullet constraint at once.
void RefreshD6(PxKitJointImpl& impl)
{
    if (impl.bullet != nullptr)
        ConfigureD6(*static_cast<btGeneric6DofSpring2Constraint*>(impl.bullet), impl);
}
} // namespace

void PxRevoluteJoint::setLimit(const PxJointAngularLimitPair& limit)
{
    if (!CheckAngularLimit(limit, "PxRevoluteJoint::setLimit: invalid limit") ||
        RefuseWhileSimulating(m_Impl->actors, "PxRevoluteJoint::setLimit: not allowed while the scene simulates"))
        return;
    m_Impl->limit = limit;
}

PxJointAngularLimitPair PxRevoluteJoint::getLimit() const
{
    return m_Impl->limit;
}

void PxRevoluteJoint::setDriveVelocity(float velocity)
{
    if (!std::isfinite(velocity))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxRevoluteJoint::setDriveVelocity: invalid value", __FILE__,
                      __LINE__);
        return;
    }
    if (RefuseWhileSimulating(m_Impl->actors, "PxRevoluteJoint::setDriveVelocity: not allowed while the scene simulates"))
        return;
    m_Impl->driveVelocity = velocity;
}

float PxRevoluteJoint::getDriveVelocity() const
{
    return m_Impl->driveVelocity;
}

void PxRevoluteJoint::setDriveForceLimit(float limit)
{
    if (!(limit >= 0.0f) || !std::isfinite(limit))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxRevoluteJoint::setDriveForceLimit: invalid value", __FILE__,
                      __LINE__);
        return;
    }
    if (RefuseWhileSimulating(m_Impl->actors,
                              "PxRevoluteJoint::setDriveForceLimit: not allowed while the scene simulates"))
        return;
    m_Impl->driveForceLimit = limit;
}

float PxRevoluteJoint::getDriveForceLimit() const
{
    return m_Impl->driveForceLimit;
}

void PxRevoluteJoint::setRevoluteJointFlags(PxRevoluteJointFlags flags)
{
    if (RefuseWhileSimulating(m_Impl->actors,
                              "PxRevoluteJoint::setRevoluteJointFlags: not allowed while the scene simulates"))
        return;
    m_Impl->revoluteFlags = static_cast<PxRevoluteJointFlags>(
        flags & (PxRevoluteJointFlag::eLIMIT_ENABLED | PxRevoluteJointFlag::eDRIVE_ENABLED |
                 PxRevoluteJointFlag::eDRIVE_FREESPIN));
}

void PxRevoluteJoint::setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value)
{
    const PxRevoluteJointFlags flags = m_Impl->revoluteFlags;
    setRevoluteJointFlags(value ? (flags | flag) : (flags & ~static_cast<PxRevoluteJointFlags>(flag)));
}

PxRevoluteJointFlags PxRevoluteJoint::getRevoluteJointFlags() const
{
    return m_Impl->revoluteFlags;
}

float PxRevoluteJoint::getAngle() const
{
    return TwistOf(RelativeFrameTurn(*m_Impl));
}

void PxD6Joint::setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion)
{
    if (axis >= PxD6Axis::eCOUNT || motion > PxD6Motion::eFREE)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setMotion: invalid axis or motion", __FILE__,
                      __LINE__);
        return;
    }
    if (RefuseWhileSimulating(m_Impl->actors, "PxD6Joint::setMotion: not allowed while the scene simulates"))
        return;
    m_Impl->motions[axis] = motion;
    RefreshD6(*m_Impl);
}

PxD6Motion::Enum PxD6Joint::getMotion(PxD6Axis::Enum axis) const
{
    return axis < PxD6Axis::eCOUNT ? m_Impl->motions[axis] : PxD6Motion::eLOCKED;
}

void PxD6Joint::setTwistLimit(const PxJointAngularLimitPair& limit)
{
    if (!CheckAngularLimit(limit, "PxD6Joint::setTwistLimit: invalid limit") ||
        RefuseWhileSimulating(m_Impl->actors, "PxD6Joint::setTwistLimit: not allowed while the scene simulates"))
        return;
    m_Impl->limit = limit;
    RefreshD6(*m_Impl);
}

PxJointAngularLimitPair PxD6Joint::getTwistLimit() const
{
    return m_Impl->limit;
}

void PxD6Joint::setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive)
{
    if (index >= PxD6Drive::eCOUNT || !(drive.stiffness >= 0.0f) || !(drive.damping >= 0.0f) ||
        !(drive.forceLimit >= 0.0f))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setDrive: invalid drive", __FILE__, __LINE__);
        return;
    }
    if (RefuseWhileSimulating(m_Impl->actors, "PxD6Joint::setDrive: not allowed while the scene simulates"))
        return;
    m_Impl->drives[index] = drive;
    RefreshD6(*m_Impl);
}

PxD6JointDrive PxD6Joint::getDrive(PxD6Drive::Enum index) const
{
    return index < PxD6Drive::eCOUNT ? m_Impl->drives[index] : PxD6JointDrive();
}

void PxD6Joint::setDrivePosition(const PxTransform& pose)
{
    if (!IsFinite(pose))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setDrivePosition: invalid pose", __FILE__,
                      __LINE__);
        return;
    }
    if (RefuseWhileSimulating(m_Impl->actors, "PxD6Joint::setDrivePosition: not allowed while the scene simulates"))
        return;
    m_Impl->drivePosition = pose;
    RefreshD6(*m_Impl);
}

PxTransform PxD6Joint::getDrivePosition() const
{
    return m_Impl->drivePosition;
}

float PxD6Joint::getTwist() const
{
    return TwistOf(RelativeFrameTurn(*m_Impl));
}
