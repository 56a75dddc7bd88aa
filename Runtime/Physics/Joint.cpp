/*
 * Keeps a PhysX joint in step with each joint component: the shared base, the fixed joint and the
 * distance spring. Loading or activating an object leads to the kind's CreateKitJoint, which asks
 * NeedsNewKitJoint whether to build, creates the joint with identity frames, applies its own
 * values and ends in SetupKitJoint. That last step hands over the shared settings, corrects the
 * actors and derives the local frames from the current transforms when they are due. Setters store
 * their value first and pass it on when an unbroken kit joint exists, so values set earlier take
 * effect at the next creation. Releasing marks the frames as due again and wakes both bodies.
 */
#include "Runtime/Physics/Joint.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <limits>

TypeRecord Joint::s_TypeRecord{};
TypeRecord FixedJoint::s_TypeRecord{};

namespace
{
// An infinite limit means the joint can't break; the kit has its own number for that, and other
// values pass unchanged.
float KitBreakValue(float value)
{
    return value == std::numeric_limits<float>::infinity() ? kJointKitNoLimit : value;
}

// The rotation whose matrix columns are x, y and x × y, normalized.
PxQuat FrameRotation(const Vector3f& x, const Vector3f& y)
{
    // Expects x and y to be perpendicular unit vectors; the cross product then completes a
    // right-handed frame. With x = (1, 0, 0) and y = (0, 1, 0), z is (0, 0, 1) and the result is
    // the identity.
    const Vector3f z = Cross(x, y);
    Matrix3x3f m;
    for (int row = 0; row < 3; ++row)
    {
        m.Get(row, 0) = x[row];
        m.Get(row, 1) = y[row];
        m.Get(row, 2) = z[row];
    }
    Quaternionf q;
    MatrixToQuaternion(m, q);
    // Removes the rounding left by the conversion, since the kit expects unit quaternions in a
    // pose.
    q = Normalize(q);
    return PxQuat(q.x, q.y, q.z, q.w);
}

void WakeKitActor(PxRigidActor* actor)
{
    // Waking is valid just for a dynamic actor in a scene that is not kinematic. The null test
    // also covers a joint side that is tied to the world.
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC || actor->getScene() == nullptr)
        return;
    PxRigidDynamic* body = static_cast<PxRigidDynamic*>(actor);
    if ((body->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0)
        body->wakeUp();
}

float BreakForceOfJoint(Object& object)
{
    // The manager hands in a plain Object, so the type is checked before the cast and anything
    // else counts as no force.
    if (!object.IsDerivedFrom(*TypeOf<Joint>()))
        return 0.0f;
    Vector3f linear, angular;
    static_cast<Joint&>(object).GetCurrentForces(linear, angular);
    // The torque is left out: a linear force of (3, 4, 0) gives 5, whatever the angular part.
    return Magnitude(linear);
}

bool s_JointClassInitialized = false;
} // namespace

Joint::Joint(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_BreakForce(std::numeric_limits<float>::infinity()),
      m_BreakTorque(std::numeric_limits<float>::infinity())
{
}

Joint::~Joint() = default;

void Joint::InitializeClass()
{
    // The kinds inherit this slot: once is enough.
    if (s_JointClassInitialized)
        return;
    s_JointClassInitialized = true;
    // Installs the hook through which the manager can ask for a joint's force without knowing this
    // class.
    PhysicsManager::s_JointBreakForceQuery = &BreakForceOfJoint;
}

void Joint::CleanupClass()
{
    // Clears the hook just when it is still this function, so a replacement set by someone else
    // survives.
    if (PhysicsManager::s_JointBreakForceQuery == &BreakForceOfJoint)
        PhysicsManager::s_JointBreakForceQuery = nullptr;
    // Lets a later InitializeClass install the hook again.
    s_JointClassInitialized = false;
}

void Joint::Reset()
{
    Component::Reset();
    // The top of the visible object, in its own space.
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    AABB bounds;
    // The bounds are read after the call has succeeded, thanks to the order of the conditions.
    // Without a renderer, or with an extent of zero on all axes, the anchor stays at the origin. A
    // centre of 0.5 and an extent of 1 in y put it at y = 1.5.
    if (m_GameObject != nullptr && CalculateLocalAABBFromRenderer(*m_GameObject, bounds) &&
        (bounds.m_Extent.x != 0.0f || bounds.m_Extent.y != 0.0f || bounds.m_Extent.z != 0.0f))
        m_Anchor = Vector3f(0.0f, bounds.m_Center.y + bounds.m_Extent.y, 0.0f);
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
}

void Joint::CheckConsistency()
{
    Component::CheckConsistency();
    Rigidbody* connected = m_ConnectedBody;
    // Stored data may name the joint's own body. A joint needs two different sides, so the
    // reference is dropped and the joint holds to the world instead; SetConnectedBody refuses the
    // same case.
    if (connected != nullptr && connected == GetOwnBody())
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Component::AwakeFromLoad(mode);
    // Also runs for an object that already has a kit joint, so the CreateKitJoint of a kind must
    // cope with an existing one.
    if (m_GameObject != nullptr && m_GameObject->IsActive())
        CreateKitJoint();
    else
        ReleaseKitJoint();
}

void Joint::Deactivate(int operation)
{
    Component::Deactivate(operation);
    ReleaseKitJoint();
}

void Joint::CleanupOnMainThread()
{
    // The destructor releases nothing, so the kit joint has to go here; its userData would
    // otherwise point to a deleted component.
    ReleaseKitJoint();
}

template <typename TransferFunction>
void Joint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // The stored order is the head and then the tail. SpringJoint puts its own fields between the
    // two, so changing either part changes its layout too.
    TransferHead(transfer, true);
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Joint, "Joint")

Transform* Joint::GetTransform() const
{
    return m_GameObject != nullptr ? static_cast<Transform*>(m_GameObject->FindTransform()) : nullptr;
}

Rigidbody* Joint::GetOwnBody() const
{
    return m_GameObject != nullptr ? static_cast<Rigidbody*>(m_GameObject->QueryComponentByType(Rigidbody::s_TypeRecord))
                                   : nullptr;
}

Rigidbody* Joint::GetConnectedBody() const
{
    return m_ConnectedBody;
}

bool Joint::IsKitJointBroken() const
{
    // A broken joint still exists in the kit until it is released, so the pointer alone does not
    // tell whether the joint works.
    return m_KitJoint != nullptr && (m_KitJoint->getConstraintFlags() & PxConstraintFlag::eBROKEN) != 0;
}

// ---- Setters

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    RebuildFrames(kJointFrameRotation);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    RebuildFrames(kJointFramePosition);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    // With automatic configuration on, rebuilding the frames replaces the value just stored by the
    // one derived from the own anchor.
    RebuildFrames(kJointFramePosition);
}

void Joint::SetAutoConfigureConnectedAnchor(bool autoConfigure)
{
    m_AutoConfigureConnectedAnchor = autoConfigure;
    // Turning it on recomputes the connected anchor at once on a live joint. Turning it off keeps
    // the last computed value as the explicit one.
    RebuildFrames(kJointFrameBoth);
}

void Joint::SetEnableCollision(bool enable)
{
    m_EnableCollision = enable;
    if (m_KitJoint != nullptr && !IsKitJointBroken())
        m_KitJoint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, enable);
}

void Joint::RebuildFrames(int flags)
{
    // In the other cases the value is just stored. A later creation picks it up, because
    // ReleaseKitJoint marks the frames as due.
    if (m_GameObject != nullptr && m_GameObject->IsActive() && m_KitJoint != nullptr && !IsKitJointBroken())
        UpdateLocalFrames(flags);
}

void Joint::SetConnectedBody(InstanceID body)
{
    if (body != m_ConnectedBody.GetInstanceID())
    {
        Object* object = Object::IDToPointer(body);
        Rigidbody* own = GetOwnBody();
        // A refused body leaves the previous connection in place. An ID that finds no object is
        // accepted and stored.
        if (object != nullptr && own != nullptr && object == own)
            ReportLogMessage("A joint can't connect the body to itself.", 0, "", 0, kLogModeError, GetInstanceID(), 0,
                             0);
        else
            m_ConnectedBody.SetInstanceID(body);
    }
    if (m_GameObject != nullptr && m_GameObject->IsActive())
        CreateKitJoint();
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    if (m_KitJoint != nullptr && !IsKitJointBroken())
        m_KitJoint->setBreakForce(KitBreakValue(m_BreakForce), KitBreakValue(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (m_KitJoint != nullptr && !IsKitJointBroken())
        m_KitJoint->setBreakForce(KitBreakValue(m_BreakForce), KitBreakValue(m_BreakTorque));
}

void Joint::SetEnablePreprocessing(bool enable)
{
    m_EnablePreprocessing = enable;
    if (m_KitJoint == nullptr || IsKitJointBroken())
        return;
    // The kit flag switches preprocessing off, hence the negation.
    m_KitJoint->setConstraintFlag(PxConstraintFlag::eDISABLE_PREPROCESSING, !enable);
    // Without preprocessing, the kit is told to ignore constraint rows whose response lies below
    // 1e-8; with it, the threshold returns to 0.
    m_KitJoint->getConstraint()->setMinResponseThreshold(enable ? 0.0f : 1e-8f);
}

void Joint::GetCurrentForces(Vector3f& linear, Vector3f& angular) const
{
    // Cleared first, so a caller gets zeros and no stale values when there is no kit joint.
    linear = angular = Vector3f(0.0f, 0.0f, 0.0f);
    if (m_KitJoint == nullptr)
        return;
    PxVec3 force, torque;
    m_KitJoint->getConstraint()->getForce(force, torque);
    linear = FromKit(force);
    angular = FromKit(torque);
}

void Joint::WakeActors(PxJoint& joint)
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    joint.getActors(actors[0], actors[1]);
    WakeKitActor(actors[0]);
    WakeKitActor(actors[1]);
}

void Joint::ReleaseKitJoint()
{
    if (m_KitJoint == nullptr)
        return;
    PxJoint* joint = m_KitJoint;
    // The member is cleared before the release, so nothing reached from here on can use the old
    // pointer. The next kit joint starts with identity frames, and the mark makes SetupKitJoint
    // compute them.
    m_KitJoint = nullptr;
    m_FramesDirty = true;
    // The physics object takes its joints and actors with it when it goes first.
    if (GetPhysicsSDK() == nullptr)
        return;
    joint->release();
    // A sleeping body that the joint held up would otherwise stay where it is. The bodies come
    // from the components, as the released joint can no longer be asked for its actors.
    if (Rigidbody* connected = m_ConnectedBody)
        WakeKitActor(connected->GetKitActor());
    if (Rigidbody* own = GetOwnBody())
        WakeKitActor(own->GetKitActor());
}

float Joint::DegreesToRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * 3.1415927f;
}

float Joint::LimitContactDistance(float contactDistance, float restitution, bool angular, float range)
{
    // A bouncing limit gets almost no contact distance, whatever the caller asked for.
    if (restitution > 0.0f)
        return 1e-5f;
    float v = contactDistance > 0.0f ? (angular ? DegreesToRadians(contactDistance) : contactDistance) : 0.0f;
    // A negative range means there is none to respect. The floor below comes last and wins: with a
    // linear distance of 0.5, a range of 0.3 gives 0.3, but a range of 0.1 gives 0.2.
    if (range >= 0.0f)
        v = std::clamp(v, 0.0f, range);
    return std::max(v, 0.2f);
}

// ---- Frames

void Joint::GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& secondaryAxis) const
{
    // The test is on the squared length, so an axis shorter than about 0.003 counts as missing and
    // x stands in for it.
    axis = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1.0f, 0.0f, 0.0f) : m_Axis;
    // An axis of (1, 0, 0) and an anchor of (0, 1, 0) give (0, 0, 1). With an anchor at the origin
    // or along the axis the product is zero, and the second direction is then left to
    // OrthoNormalize.
    Vector3f secondary = Cross(axis, m_Anchor);
    OrthoNormalize(axis, secondary);
    const Transform* transform = GetTransform();
    if (transform == nullptr)
    {
        // Without a transform the object's own space is taken as the world.
        anchor = m_Anchor;
        secondaryAxis = secondary;
        return;
    }
    anchor = transform->TransformPoint(m_Anchor);
    axis = transform->TransformDirection(axis);
    secondaryAxis = transform->TransformDirection(secondary);
}

Vector3f Joint::GetWorldConnectedAnchor(bool autoConfigure)
{
    const Transform* transform = GetTransform();
    Rigidbody* connected = m_ConnectedBody;
    const Transform* other = nullptr;
    if (connected != nullptr && connected->GetGameObjectPtr() != nullptr)
        other = static_cast<const Transform*>(connected->GetGameObject().FindTransform());
    if (autoConfigure && transform != nullptr)
    {
        const Vector3f world = transform->TransformPoint(m_Anchor);
        // This overwrites the stored anchor, which is why the method is not const. It is kept in
        // the connected body's space, or in world space when there is none, so it follows that
        // body afterwards.
        m_ConnectedAnchor = other != nullptr ? other->InverseTransformPoint(world) : world;
    }
    return other != nullptr ? other->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

void Joint::UpdateLocalFrames(int flags)
{
    const Transform* transform = GetTransform();
    if (m_KitJoint == nullptr || transform == nullptr)
        return;
    Vector3f anchor, axis, secondary;
    GetWorldAnchorAndAxes(anchor, axis, secondary);
    const Vector3f connectedAnchor = GetWorldConnectedAnchor(m_AutoConfigureConnectedAnchor);

    // Each frame stays with its body when the kind swaps the two in the kit joint.
    const PxJointActorIndex::Enum ownIndex = SwapsBodies() ? PxJointActorIndex::eACTOR1 : PxJointActorIndex::eACTOR0;
    const PxJointActorIndex::Enum otherIndex =
        SwapsBodies() ? PxJointActorIndex::eACTOR0 : PxJointActorIndex::eACTOR1;
    // Starts from the present pose, so the part that the flags leave out is kept.
    PxTransform pose0 = m_KitJoint->getLocalPose(ownIndex);
    if ((flags & kJointFramePosition) != 0)
        pose0.p = ToKit(transform->InverseTransformDirection(anchor - transform->GetPosition()));
    if ((flags & kJointFrameRotation) != 0)
        pose0.q = FrameRotation(transform->InverseTransformDirection(axis), transform->InverseTransformDirection(secondary));
    m_KitJoint->setLocalPose(ownIndex, pose0);

    PxTransform pose1 = m_KitJoint->getLocalPose(otherIndex);
    Rigidbody* connected = m_ConnectedBody;
    const Transform* other = connected != nullptr && connected->GetGameObjectPtr() != nullptr
                                 ? static_cast<const Transform*>(connected->GetGameObject().FindTransform())
                                 : nullptr;
    if (other != nullptr)
    {
        if ((flags & kJointFramePosition) != 0)
            pose1.p = ToKit(other->InverseTransformDirection(connectedAnchor - other->GetPosition()));
        if ((flags & kJointFrameRotation) != 0)
            pose1.q = FrameRotation(other->InverseTransformDirection(axis), other->InverseTransformDirection(secondary));
    }
    else
    {
        if ((flags & kJointFramePosition) != 0)
            pose1.p = ToKit(connectedAnchor);
        if ((flags & kJointFrameRotation) != 0)
            pose1.q = FrameRotation(axis, secondary);
    }
    m_KitJoint->setLocalPose(otherIndex, pose1);
}

// ---- Set-up

PxRigidActor* Joint::OwnActorForCreation() const
{
    Rigidbody* own = GetOwnBody();
    if (own == nullptr)
        return nullptr;
    // The actor must stand at the transform before the joint uses it, because the frames are
    // computed from the transforms.
    own->EnsureActorAtTransform();
    return own->GetKitActor();
}

bool Joint::NeedsNewKitJoint(PxPhysics*& physics, PxRigidActor*& own)
{
    // A broken joint can't be repaired, so it is released here and counts as missing from then on.
    if (IsKitJointBroken())
        ReleaseKitJoint();
    physics = GetPhysicsSDK();
    if (m_KitJoint != nullptr)
        return false;
    own = OwnActorForCreation();
    return physics != nullptr && own != nullptr;
}

PxRigidActor* Joint::ConnectedActorForCreation() const
{
    Rigidbody* connected = m_ConnectedBody;
    // An inactive connected body counts as none, so the joint holds to the world until
    // CreateKitJoint runs again.
    if (connected == nullptr || connected->GetGameObjectPtr() == nullptr || !connected->GetGameObject().IsActive())
        return nullptr;
    connected->EnsureActorAtTransform();
    return connected->GetKitActor();
}

void Joint::SetupKitJoint(bool swap)
{
    if (m_KitJoint == nullptr || IsKitJointBroken())
        return;
    m_KitJoint->setBreakForce(KitBreakValue(m_BreakForce), KitBreakValue(m_BreakTorque));
    m_KitJoint->userData = this;
    // Calls the setter with the stored value, because it sets the flag and the threshold together.
    SetEnablePreprocessing(m_EnablePreprocessing);
    m_KitJoint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    const PhysicsManager* manager = GetPhysicsManager();
    m_KitJoint->setConstraintFlag(PxConstraintFlag::eVISUALIZATION,
                                  manager != nullptr && manager->IsVisualDebuggerConnected());

    PxRigidActor* slots[2] = {nullptr, nullptr};
    m_KitJoint->getActors(slots[0], slots[1]);
    // A kind that swaps the bodies has its own body in slot 1, so the other side is always 1 -
    // own.
    const int own = swap ? 1 : 0;
    bool changed = false;
    PxRigidActor* ownActor = OwnActorForCreation();
    if (slots[own] != ownActor)
    {
        slots[own] = ownActor;
        changed = true;
    }
    PxRigidActor* otherActor = ConnectedActorForCreation();
    if (slots[1 - own] != otherActor)
    {
        slots[1 - own] = otherActor;
        changed = true;
    }
    // The kit needs at least one actor. The frames are relative to the actors, so both are
    // rewritten after an exchange.
    if (changed && (slots[0] != nullptr || slots[1] != nullptr))
    {
        m_KitJoint->setActors(slots[0], slots[1]);
        UpdateLocalFrames(kJointFrameBoth);
    }
    // A reused joint with the same actors skips this on purpose: computing its frames from the
    // current transforms would turn the present pose into the new rest pose.
    if (m_FramesDirty)
    {
        UpdateLocalFrames(kJointFrameBoth);
        m_FramesDirty = false;
    }
}

// ---- FixedJoint

FixedJoint::FixedJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode)
{
}

void FixedJoint::Reset()
{
    Joint::Reset();
    // Undoes the base's anchor at the top of the visible object: the fixed joint starts out at the
    // body's origin.
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
}

template <typename TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(FixedJoint, "FixedJoint")

void FixedJoint::CreateKitJoint()
{
    PxPhysics* physics = nullptr;
    PxRigidActor* own = nullptr;
    // The identity poses are placeholders that SetupKitJoint replaces. An existing kit joint skips
    // the creation and still goes through the set-up.
    if (NeedsNewKitJoint(physics, own))
        m_KitJoint = PxFixedJointCreate(*physics, own, PxTransform(), ConnectedActorForCreation(), PxTransform());
    if (m_KitJoint == nullptr)
        return;
    SetupKitJoint(false);
}

// ---- SpringJoint

TypeRecord SpringJoint::s_TypeRecord{};

SpringJoint::SpringJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode)
{
}

void SpringJoint::Reset()
{
    Joint::Reset();
    m_MinDistance = 0.0f;
    // With both distances at 0 the spring pulls the two anchors together.
    m_MaxDistance = 0.0f;
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_Tolerance = 0.025f;
}

void SpringJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    // Loaded values get the same bounds as in the setters. A minimum above the maximum is left as
    // stored; ApplyDistances orders the two for the kit.
    m_MinDistance = ClampJointValue(m_MinDistance, 0.0f);
    m_MaxDistance = ClampJointValue(m_MaxDistance, 0.0f);
    m_Spring = ClampJointValue(m_Spring, 0.0f);
    m_Damper = ClampJointValue(m_Damper, 0.0f);
    // The lower bound is tiny but above zero, so the tolerance stays positive.
    m_Tolerance = ClampJointValue(m_Tolerance, 1e-20f);
}

template <typename TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    TransferHead(transfer, false);
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_Damper, "m_Damper");
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_Tolerance, "m_Tolerance");
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(SpringJoint, "SpringJoint")

PxDistanceJoint* SpringJoint::KitDistanceJoint() const
{
    // The cast holds because CreateKitJoint of this class makes nothing but distance joints. Null
    // for a broken joint makes the setters just store their value.
    return m_KitJoint != nullptr && !IsKitJointBroken() ? static_cast<PxDistanceJoint*>(m_KitJoint) : nullptr;
}

void SpringJoint::ApplyDistances()
{
    if (PxDistanceJoint* kit = KitDistanceJoint())
    {
        // Stored distances of 5 and 2 reach the kit as 2 and 5. The members keep what was set, so
        // a caller may change the two in either order.
        kit->setMinDistance(std::min(m_MinDistance, m_MaxDistance));
        kit->setMaxDistance(std::max(m_MinDistance, m_MaxDistance));
    }
}

void SpringJoint::SetSpring(float spring)
{
    m_Spring = ClampJointValue(spring, 0.0f);
    if (PxDistanceJoint* kit = KitDistanceJoint())
        kit->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = ClampJointValue(damper, 0.0f);
    if (PxDistanceJoint* kit = KitDistanceJoint())
        kit->setDamping(m_Damper);
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = ClampJointValue(distance, 0.0f);
    ApplyDistances();
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = ClampJointValue(distance, 0.0f);
    ApplyDistances();
}

void SpringJoint::SetTolerance(float tolerance)
{
    m_Tolerance = ClampJointValue(tolerance, 1e-20f);
    if (PxDistanceJoint* kit = KitDistanceJoint())
        kit->setTolerance(m_Tolerance);
}

void SpringJoint::CreateKitJoint()
{
    PxPhysics* physics = nullptr;
    PxRigidActor* own = nullptr;
    if (NeedsNewKitJoint(physics, own))
        m_KitJoint = PxDistanceJointCreate(*physics, own, PxTransform(), ConnectedActorForCreation(), PxTransform());
    if (m_KitJoint == nullptr)
        return;
    PxDistanceJoint& kit = *static_cast<PxDistanceJoint*>(m_KitJoint);
    // Applied to a reused joint as well, so values that loading wrote straight into the members
    // reach the kit.
    kit.setStiffness(m_Spring);
    kit.setDamping(m_Damper);
    kit.setTolerance(m_Tolerance);
    ApplyDistances();
    // The kit ignores the distances and the spring until their flags are set; flags already
    // present are kept.
    kit.setDistanceJointFlags(kit.getDistanceJointFlags() | PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
                              PxDistanceJointFlag::eMIN_DISTANCE_ENABLED | PxDistanceJointFlag::eSPRING_ENABLED);
    SetupKitJoint(false);
}
