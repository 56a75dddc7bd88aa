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
    PxJointLimitCone cone;
    PxJointLinearLimit linearLimit;
    PxVec3 driveLinearVelocity, driveAngularVelocity;
    float projectionLinearTolerance = 1e10f, projectionAngularTolerance = 3.1415927f;
};

namespace
{
bool IsFinite(const PxTransform& t)
{
    return std::isfinite(t.p.x) && std::isfinite(t.p.y) && std::isfinite(t.p.z) && std::isfinite(t.q.x) &&
           std::isfinite(t.q.y) && std::isfinite(t.q.z) && std::isfinite(t.q.w);
}

// A joint's constraint belongs to its actors' world: it is not changed while that world steps.
bool RefuseJointWhileSimulating(PxRigidActor* const (&actors)[2], const char* call)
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

bool IsLimited(const PxKitJointImpl& joint, int axis)
{
    return joint.motions[axis] == PxD6Motion::eLIMITED;
}

bool HasCone(const PxKitJointImpl& joint)
{
    return IsLimited(joint, PxD6Axis::eSWING1) && IsLimited(joint, PxD6Axis::eSWING2);
}

bool HasLinearLimit(const PxKitJointImpl& joint)
{
    return IsLimited(joint, PxD6Axis::eX) || IsLimited(joint, PxD6Axis::eY) || IsLimited(joint, PxD6Axis::eZ);
}

// The turn of the second frame from the first, in the first frame, split into a swing (about an
// axis perpendicular to x) after a twist about x; the swing as angle x unit axis.
btVector3 SwingOf(const btQuaternion& relative)
{
    btQuaternion twist(relative.x(), 0.0f, 0.0f, relative.w());
    if (twist.length2() < 1e-12f)
        twist = btQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    twist.normalize();
    btQuaternion swing = relative * twist.inverse();
    if (swing.w() < 0.0f)
        swing = -swing;
    const btVector3 axis(swing.x(), swing.y(), swing.z());
    const float s = axis.length();
    if (s < 1e-7f)
        return btVector3(0.0f, 0.0f, 0.0f);
    return axis * (2.0f * std::atan2(s, swing.w()) / s);
}

// Bullet's 6-DoF constraint with this layer's two rows: the linear limit over the limited linear
// axes (a sphere, or a disc or segment with fewer axes) and the elliptic swing cone. Each row is
// one-sided and present within the limit's contact distance of its end (at least 0.1): inside,
// it lets the joint close at most the gap in a step, so a fast approach stops at the end instead
// of passing it; past the end it pushes back by the whole error in a step.
class PxKitD6Constraint final : public btGeneric6DofSpring2Constraint
{
public:
    PxKitD6Constraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB,
                      const PxKitJointImpl& joint)
        : btGeneric6DofSpring2Constraint(a, b, frameA, frameB, RO_XYZ), m_Joint(joint)
    {
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        btGeneric6DofSpring2Constraint::getInfo1(info);
        m_BaseRows = info->m_numConstraintRows;
        const btTransform a = m_rbA.getCenterOfMassTransform() * getFrameOffsetA();
        const btTransform b = m_rbB.getCenterOfMassTransform() * getFrameOffsetB();
        m_Linear = HasLinearLimit(m_Joint) && LinearExcess(a, b);
        m_Cone = HasCone(m_Joint) && ConeExcess(a, b);
        info->m_numConstraintRows += (m_Linear ? 1 : 0) + (m_Cone ? 1 : 0);
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        btGeneric6DofSpring2Constraint::getInfo2(info);
        int row = m_BaseRows;
        // Past the end: pushed back; before it: closing by at most the gap.
        auto speed = [info](float excess) { return excess * info->fps; };
        if (m_Linear)
        {
            const btVector3 rA = m_Point - m_rbA.getCenterOfMassPosition();
            const btVector3 rB = m_Point - m_rbB.getCenterOfMassPosition();
            WriteRow(info, row++, m_LinearDirection, rA.cross(m_LinearDirection), rB.cross(m_LinearDirection),
                     speed(m_LinearExcess));
        }
        if (m_Cone)
            WriteRow(info, row, btVector3(0.0f, 0.0f, 0.0f), m_ConeAxis, m_ConeAxis, speed(m_ConeExcess));
    }

private:
    // A row pushing J1 . vA - J2 . vB up to speed, never pulling.
    static void WriteRow(btConstraintInfo2* info, int row, const btVector3& linear, const btVector3& angularA,
                         const btVector3& angularB, float speed)
    {
        const int at = row * info->rowskip;
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1linearAxis[at + i] = linear[i];
            info->m_J1angularAxis[at + i] = angularA[i];
            if (info->m_J2linearAxis != nullptr)
                info->m_J2linearAxis[at + i] = -linear[i];
            if (info->m_J2angularAxis != nullptr)
                info->m_J2angularAxis[at + i] = -angularB[i];
        }
        info->m_constraintError[at] = speed;
        info->cfm[at] = 0.0f;
        info->m_lowerLimit[at] = 0.0f;
        info->m_upperLimit[at] = SIMD_INFINITY;
    }

    // How far the second frame's origin is past the distance, along the limited axes; false when
    // it is further inside than the contact distance.
    bool LinearExcess(const btTransform& a, const btTransform& b)
    {
        const btVector3 local = a.inverse() * b.getOrigin();
        btVector3 limited(0.0f, 0.0f, 0.0f);
        for (int axis = 0; axis < 3; ++axis)
            if (IsLimited(m_Joint, axis))
                limited[axis] = local[axis];
        const float d = limited.length();
        const float zone = std::max(m_Joint.linearLimit.contactDistance, 0.1f);
        if (!(d > m_Joint.linearLimit.value - zone) || d < 1e-7f)
            return false;
        m_LinearDirection = a.getBasis() * (limited / d);
        m_Point = b.getOrigin();
        m_LinearExcess = d - m_Joint.linearLimit.value;
        return true;
    }

    // How far the swing is past the cone along its own direction, as above.
    bool ConeExcess(const btTransform& a, const btTransform& b)
    {
        const btVector3 swing = SwingOf((a.inverse() * b).getRotation());
        const float angle = swing.length();
        if (angle < 1e-6f)
            return false;
        const float y = swing.y() / m_Joint.cone.yAngle, z = swing.z() / m_Joint.cone.zAngle;
        const float end = angle / std::sqrt(y * y + z * z); // the cone's angle in this direction
        if (!(angle > end - std::max(m_Joint.cone.contactDistance, 0.1f)))
            return false;
        m_ConeAxis = a.getBasis() * (swing / angle);
        // Aimed a little inside the end: against the locked axes at the anchor the solver leaves
        // a residual of about half a degree under a steady push.
        m_ConeExcess = angle - (end - kConeMargin);
        return true;
    }

    static constexpr float kConeMargin = 0.01f;

    const PxKitJointImpl& m_Joint;
    int m_BaseRows = 0;
    bool m_Linear = false, m_Cone = false;
    float m_LinearExcess = 0.0f, m_ConeExcess = 0.0f;
    btVector3 m_LinearDirection, m_Point, m_ConeAxis;
};

// The D6 joint's motions, limits and drives on Bullet's 6-DoF constraint (its angular axes 3, 4,
// 5 are the kit's twist, swing 1 and swing 2; a lower end above the upper frees an axis, equal
// ends lock it). Bullet measures its angles the other way round: the twist's ends and the
// angular targets reach it negated. Axes under this layer's rows are free to Bullet.
void ConfigureD6(btGeneric6DofSpring2Constraint& d6, const PxKitJointImpl& joint)
{
    const bool cone = HasCone(joint);
    for (int axis = 0; axis < static_cast<int>(PxD6Axis::eCOUNT); ++axis)
    {
        const PxD6Motion::Enum motion = joint.motions[axis];
        if (motion == PxD6Motion::eFREE || (motion == PxD6Motion::eLIMITED && (axis < 3 || cone)))
            d6.setLimit(axis, 1.0f, -1.0f);
        else if (motion == PxD6Motion::eLIMITED && axis == static_cast<int>(PxD6Axis::eTWIST))
            d6.setLimit(axis, -ClampToPi(joint.limit.upper), -ClampToPi(joint.limit.lower));
        else if (motion == PxD6Motion::eLIMITED)
        {
            // A single limited swing: its own angle both ways (swing 1 stays short of Bullet's
            // middle-axis singularity).
            const float angle = axis == static_cast<int>(PxD6Axis::eSWING1) ? std::min(joint.cone.yAngle, 1.5f)
                                                                           : joint.cone.zAngle;
            d6.setLimit(axis, -angle, angle);
        }
        else
            d6.setLimit(axis, 0.0f, 0.0f);
    }
    d6.setBounce(PxD6Axis::eTWIST, joint.limit.restitution);
    // Springs towards the drive position: linear X, Y, Z; twist; both swings; or slerp on all three.
    const btTransform target = pxkit::ToBullet(joint.drivePosition);
    btVector3 turn; // the target turn as Bullet's XYZ angles
    target.getBasis().getEulerZYX(turn[2], turn[1], turn[0]);
    const PxD6JointDrive none;
    const PxD6JointDrive& slerp = joint.drives[PxD6Drive::eSLERP];
    const bool useSlerp = slerp.stiffness > 0.0f || slerp.damping > 0.0f;
    for (int axis = 0; axis < 6; ++axis)
    {
        const PxD6JointDrive* drive = &none;
        if (axis < 3)
            drive = &joint.drives[axis];
        else if (useSlerp)
            drive = &slerp;
        else
            drive = &joint.drives[axis == 3 ? PxD6Drive::eTWIST : PxD6Drive::eSWING];
        const bool on = drive->stiffness > 0.0f || drive->damping > 0.0f;
        d6.enableSpring(axis, on);
        d6.setStiffness(axis, drive->stiffness);
        d6.setDamping(axis, drive->damping);
        if (axis < 3)
            d6.setEquilibriumPoint(axis, target.getOrigin()[axis]);
        else if (axis == 3)
            d6.setEquilibriumPoint(axis, -TwistOf(target.getRotation()));
        else
            d6.setEquilibriumPoint(axis, -turn[axis - 3]);
    }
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
        auto* d6 = new PxKitD6Constraint(a, b, frames[0], frames[1], joint);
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
    if (RefuseJointWhileSimulating(actors, "PxJointCreate: not allowed while the scene simulates"))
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

float BulletLength(const btVector3& v)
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

namespace
{
bool Movable(const btRigidBody& body)
{
    return &body != &btTypedConstraint::getFixedBody() && body.getInvMass() > 0.0f;
}

// Projection of a D6 joint, after the step: when its locked linear axes drift apart by more than
// the linear tolerance, or (with all three angular axes locked) its frames turn apart by more
// than the angular tolerance, the second body (the first when the second cannot move) is put
// back where the locked axes hold it.
void ProjectD6(PxKitJointImpl& joint)
{
    auto& d6 = *static_cast<btGeneric6DofSpring2Constraint*>(joint.bullet);
    btRigidBody& a = d6.getRigidBodyA();
    btRigidBody& b = d6.getRigidBodyB();
    const bool moveB = Movable(b);
    if (!moveB && !Movable(a))
        return;
    const btTransform fa = a.getCenterOfMassTransform() * d6.getFrameOffsetA();
    const btTransform fb = b.getCenterOfMassTransform() * d6.getFrameOffsetB();
    // The second frame as the locked axes want it, seen from the first.
    btTransform wanted = fa.inverse() * fb;
    bool project = false;
    btVector3 offset = wanted.getOrigin();
    btVector3 drift(0.0f, 0.0f, 0.0f);
    for (int axis = 0; axis < 3; ++axis)
        if (joint.motions[axis] == PxD6Motion::eLOCKED)
        {
            drift[axis] = offset[axis];
            offset[axis] = 0.0f;
        }
    if (drift.length() > joint.projectionLinearTolerance)
    {
        wanted.setOrigin(offset);
        project = true;
    }
    const bool angularLocked = joint.motions[PxD6Axis::eTWIST] == PxD6Motion::eLOCKED &&
                               joint.motions[PxD6Axis::eSWING1] == PxD6Motion::eLOCKED &&
                               joint.motions[PxD6Axis::eSWING2] == PxD6Motion::eLOCKED;
    if (angularLocked && wanted.getRotation().getAngleShortestPath() > joint.projectionAngularTolerance)
    {
        wanted.setRotation(btQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
        project = true;
    }
    if (!project)
        return;
    if (moveB)
    {
        const btTransform com = fa * wanted * d6.getFrameOffsetB().inverse();
        b.setCenterOfMassTransform(com);
        b.setInterpolationWorldTransform(com);
    }
    else
    {
        const btTransform com = fb * wanted.inverse() * d6.getFrameOffsetA().inverse();
        a.setCenterOfMassTransform(com);
        a.setInterpolationWorldTransform(com);
    }
}
} // namespace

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
        const bool broken =
            BulletLength(force) > joint.breakForce || BulletLength(torque) > joint.breakTorque;
        // A constraint Bullet does not solve (its bodies asleep) keeps no force from an older step.
        joint.feedback.m_appliedForceBodyA.setZero();
        joint.feedback.m_appliedTorqueBodyA.setZero();
        joint.feedback.m_appliedForceBodyB.setZero();
        joint.feedback.m_appliedTorqueBodyB.setZero();
        if (!broken)
        {
            if (joint.type == PxJointConcreteType::eD6 && (joint.flags & PxConstraintFlag::ePROJECTION) != 0)
                ProjectD6(joint);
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
    if (RefuseJointWhileSimulating(impl->actors, "PxJoint::release: not allowed while the scene simulates"))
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
    if (RefuseJointWhileSimulating(impl.actors,
                                   "PxJoint::setActors: not allowed while the scene simulates") ||
        RefuseJointWhileSimulating(next, "PxJoint::setActors: not allowed while the scene simulates"))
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
    if (RefuseJointWhileSimulating(m_Impl->actors,
                                   "PxJoint::setLocalPose: not allowed while the scene simulates"))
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
    if (RefuseJointWhileSimulating(impl.actors,
                                   "PxJoint::setConstraintFlags: not allowed while the scene simulates"))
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
        RefuseJointWhileSimulating(m_Impl->actors,
                                   "PxRevoluteJoint::setLimit: not allowed while the scene simulates"))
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
    if (RefuseJointWhileSimulating(
            m_Impl->actors, "PxRevoluteJoint::setDriveVelocity: not allowed while the scene simulates"))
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
    if (RefuseJointWhileSimulating(
            m_Impl->actors, "PxRevoluteJoint::setDriveForceLimit: not allowed while the scene simulates"))
        return;
    m_Impl->driveForceLimit = limit;
}

float PxRevoluteJoint::getDriveForceLimit() const
{
    return m_Impl->driveForceLimit;
}

void PxRevoluteJoint::setRevoluteJointFlags(PxRevoluteJointFlags flags)
{
    if (RefuseJointWhileSimulating(
            m_Impl->actors, "PxRevoluteJoint::setRevoluteJointFlags: not allowed while the scene simulates"))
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
    if (RefuseJointWhileSimulating(m_Impl->actors,
                                   "PxD6Joint::setMotion: not allowed while the scene simulates"))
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
        RefuseJointWhileSimulating(m_Impl->actors,
                                   "PxD6Joint::setTwistLimit: not allowed while the scene simulates"))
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
    if (RefuseJointWhileSimulating(m_Impl->actors,
                                   "PxD6Joint::setDrive: not allowed while the scene simulates"))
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
    if (RefuseJointWhileSimulating(m_Impl->actors,
                                   "PxD6Joint::setDrivePosition: not allowed while the scene simulates"))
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

float PxD6Joint::getSwingAngle() const
{
    return SwingOf(RelativeFrameTurn(*m_Impl)).length();
}

void PxD6Joint::setSwingLimit(const PxJointLimitCone& limit)
{
    const float values[] = {limit.restitution, limit.bounceThreshold, limit.stiffness, limit.damping,
                            limit.contactDistance};
    bool valid = limit.yAngle > 0.0f && limit.yAngle < SIMD_PI && limit.zAngle > 0.0f && limit.zAngle < SIMD_PI;
    for (float value : values)
        valid = valid && std::isfinite(value) && value >= 0.0f;
    if (!valid)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setSwingLimit: invalid limit", __FILE__, __LINE__);
        return;
    }
    if (RefuseJointWhileSimulating(m_Impl->actors,
                                   "PxD6Joint::setSwingLimit: not allowed while the scene simulates"))
        return;
    m_Impl->cone = limit;
    RefreshD6(*m_Impl);
}

PxJointLimitCone PxD6Joint::getSwingLimit() const
{
    return m_Impl->cone;
}

void PxD6Joint::setLinearLimit(const PxJointLinearLimit& limit)
{
    const float values[] = {limit.restitution, limit.bounceThreshold, limit.stiffness, limit.damping,
                            limit.contactDistance, limit.value};
    bool valid = true;
    for (float value : values)
        valid = valid && !std::isnan(value) && value >= 0.0f;
    if (!valid)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setLinearLimit: invalid limit", __FILE__, __LINE__);
        return;
    }
    if (RefuseJointWhileSimulating(m_Impl->actors,
                                   "PxD6Joint::setLinearLimit: not allowed while the scene simulates"))
        return;
    m_Impl->linearLimit = limit;
}

PxJointLinearLimit PxD6Joint::getLinearLimit() const
{
    return m_Impl->linearLimit;
}

void PxD6Joint::setDriveVelocity(const PxVec3& linear, const PxVec3& angular)
{
    if (!std::isfinite(linear.x + linear.y + linear.z + angular.x + angular.y + angular.z))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setDriveVelocity: invalid value", __FILE__,
                      __LINE__);
        return;
    }
    if (RefuseJointWhileSimulating(m_Impl->actors,
                                   "PxD6Joint::setDriveVelocity: not allowed while the scene simulates"))
        return;
    m_Impl->driveLinearVelocity = linear;
    m_Impl->driveAngularVelocity = angular;
}

void PxD6Joint::getDriveVelocity(PxVec3& linear, PxVec3& angular) const
{
    linear = m_Impl->driveLinearVelocity;
    angular = m_Impl->driveAngularVelocity;
}

namespace
{
bool CheckTolerance(float tolerance, const char* call)
{
    if (!std::isnan(tolerance) && tolerance >= 0.0f)
        return true;
    pxkit::Report(PxErrorCode::eINVALID_PARAMETER, call, __FILE__, __LINE__);
    return false;
}
} // namespace

void PxD6Joint::setProjectionLinearTolerance(float tolerance)
{
    if (CheckTolerance(tolerance, "PxD6Joint::setProjectionLinearTolerance: invalid value"))
        m_Impl->projectionLinearTolerance = tolerance;
}

float PxD6Joint::getProjectionLinearTolerance() const
{
    return m_Impl->projectionLinearTolerance;
}

void PxD6Joint::setProjectionAngularTolerance(float tolerance)
{
    if (CheckTolerance(tolerance, "PxD6Joint::setProjectionAngularTolerance: invalid value"))
        m_Impl->projectionAngularTolerance = tolerance;
}

float PxD6Joint::getProjectionAngularTolerance() const
{
    return m_Impl->projectionAngularTolerance;
}
