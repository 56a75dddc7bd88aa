/*
 * Keeps one PhysX dynamic actor in step with a component's stored settings and its object's
 * Transform. Create builds or replaces the actor and ReleaseActor takes it down; setters such as
 * SetMass and SetDrag write a field and pass it on when an actor exists, so the setting outlives a
 * rebuild. Mass properties are recomputed late: MarkMassDistributionDirty queues the body, and
 * code that depends on the mass frame calls ApplyPendingMass first. Poses come from the Transform
 * through SyncActorToTransform and OnTransformChanged, and from direct calls through Teleport.
 * Colliders are reached through the userData of the actor's shapes and must be told whenever that
 * actor is about to go.
 */
#include "Runtime/Physics/Rigidbody.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/AnimatorMoveHandlers.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
// Transfer reads version 1 data differently: there a single freeze-rotation bool stands in place
// of the constraint bits.
constexpr int kRigidbodyVersion = 2;
constexpr float kMinimumMass = 1e-7f;
constexpr float kMaximumMass = 1e9f;
// Exclusive lower bound for each component in SetInertiaTensor, which refuses a tensor that does
// not exceed it.
constexpr float kMinimumInertia = 1.1920929e-7f;

// The result lies between the two limits, both included: 0, a negative mass and NaN give 1e-7,
// while 5e9 and infinity give 1e9.
float ClampMass(float mass)
{
    // NaN is no mass either: it would poison the world.
    if (!(mass > kMinimumMass))
        return kMinimumMass;
    return mass > kMaximumMass ? kMaximumMass : mass;
}

float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

PxVec3 ToPx(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}
Vector3f FromPx(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
PxQuat ToPx(const Quaternionf& q)
{
    return PxQuat(q.x, q.y, q.z, q.w);
}
Quaternionf FromPx(const PxQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Computes q * v * conjugate(q) with v as a quaternion without a real part. The conjugate is the
// inverse only for a unit q; a q of length 2 would also scale the result by 4.
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    const Quaternionf r = q * Quaternionf(v.x, v.y, v.z, 0.0f) * Conjugate(q);
    return Vector3f(r.x, r.y, r.z);
}

// The bits of the largest magnitude among the three components: 0 for a zero vector (of either
// sign), 0x7f800000 or more when one is infinite or NaN; one branch answers each test below.
inline uint32_t LargestMagnitudeBits(const Vector3f& v)
{
    // Relies on x, y and z lying next to each other as three floats. With the sign bit cleared,
    // the integer order of IEEE floats is their order of magnitude, and NaN patterns sort above
    // infinity.
    uint32_t bits[3];
    std::memcpy(bits, &v.x, sizeof(bits));
    return std::max(std::max(bits[0] & 0x7fffffffu, bits[1] & 0x7fffffffu), bits[2] & 0x7fffffffu);
}

inline bool IsFinite(const Vector3f& v)
{
    return LargestMagnitudeBits(v) < 0x7f800000u;
}

// Finite and not exactly zero: a force or torque that acts.
inline bool IsActingVector(const Vector3f& v)
{
    // Taking 1 away wraps zero round to 0xffffffff, so a single unsigned comparison refuses both
    // ends. 1.0f has the bits 0x3f800000 and passes as 0x3f7fffff; infinity becomes 0x7f7fffff and
    // just fails.
    return LargestMagnitudeBits(v) - 1u < 0x7f7fffffu;
}

// The engine's modes for forces: velocity change and acceleration scale by the mass.
inline PxForceMode::Enum ForceMode(int32_t mode, float mass, Vector3f& vector)
{
    // The vector is changed in place, so callers must pass on the changed copy and not their
    // input. With a mass of 2, a velocity change of 3 becomes an impulse of 6, which divided by
    // the mass is 3 again. An unknown mode counts as a plain force.
    switch (mode)
    {
    case kRigidbodyImpulse:
        return PxForceMode::eIMPULSE;
    case kRigidbodyVelocityChange:
        vector = vector * mass;
        return PxForceMode::eIMPULSE;
    case kRigidbodyAcceleration:
        vector = vector * mass;
        return PxForceMode::eFORCE;
    default:
        return PxForceMode::eFORCE;
    }
}

// Unlike ForceMode, this leaves the vector alone: the angular response depends on the inertia
// tensor and not on the mass, so the kit's own velocity-change and acceleration modes do the
// scaling.
PxForceMode::Enum TorqueMode(int32_t mode)
{
    switch (mode)
    {
    case kRigidbodyImpulse:
        return PxForceMode::eIMPULSE;
    case kRigidbodyVelocityChange:
        return PxForceMode::eVELOCITY_CHANGE;
    case kRigidbodyAcceleration:
        return PxForceMode::eACCELERATION;
    default:
        return PxForceMode::eFORCE;
    }
}

void OnTransformChangedCallback(Object* receiver, int, MessageData& data)
{
    // The cast holds because InitializeClass registers this callback under the Rigidbody type
    // record. The message's int carries the change flags.
    static_cast<Rigidbody*>(receiver)->OnTransformChanged(data.GetData<int>());
}

// Visits the parent before its children and recurses once per level. A transform without a game
// object gets no message, but its children are still visited.
void SendToHierarchy(Transform& transform, const MessageIdentifier& message)
{
    MessageData data;
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        gameObject->SendMessageAny(message, data);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        SendToHierarchy(transform.GetChild(i), message);
}
} // namespace

TypeRecord Rigidbody::s_TypeRecord{};

Rigidbody::Rigidbody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode)
{
    // The owner pointers lead from a list node back to its body. The concave list needs its head
    // set up before use, because RebuildConcaveColliders walks until it meets the head again, even
    // when the list is empty.
    m_DepthNode.owner = this;
    m_PendingNode.owner = this;
    m_ConcaveColliders.InitializeAsListHead();
}

Rigidbody::~Rigidbody()
{
    // The nodes are members of this object, so a list that still held one would point into freed
    // memory. The actor is not released here; CleanupOnMainThread does that through ReleaseActor.
    while (HasConcaveColliders())
        m_ConcaveColliders.GetNext()->Unlink();
    m_DepthNode.Unlink();
    m_PendingNode.Unlink();
    FreeInterpolationRecord();
    SetWheelQueryResults(nullptr);
}

// Takes ownership of the buffer and frees the one held before. Passing the same pointer again
// frees nothing, and null just drops the current buffer.
void Rigidbody::SetWheelQueryResults(PxWheelQueryResult* results)
{
    if (m_WheelQueryResults != nullptr && m_WheelQueryResults != results)
        FreeWheelQueryResults(m_WheelQueryResults);
    m_WheelQueryResults = results;
}

void Rigidbody::MarkVehicleDirty()
{
    // An index of -1 means that no vehicle is registered for this body.
    if (m_VehicleIndex == -1)
        return;
    if (IVehicles* vehicles = GetVehiclesModule())
        vehicles->MarkVehicleDirty(static_cast<uint32_t>(m_VehicleIndex));
}

// Called after the mass or the mass frame changes, because the load carried by each wheel's spring
// follows from them. Does nothing for a body without a vehicle.
void Rigidbody::UpdateVehicleSprungMasses()
{
    if (m_Vehicle == nullptr)
        return;
    if (IVehicles* vehicles = GetVehiclesModule())
        vehicles->UpdateSprungMasses(m_Vehicle, m_Mass);
}

void Rigidbody::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnTransformChangedCallback,
                                                kOnTransformChanged.parameterType);
    RegisterAnimatorMoveHandler<Rigidbody>(s_TypeRecord);
}

void Rigidbody::Reset()
{
    // The values below go through their setters where an actor may have to follow, so a live actor
    // takes the defaults together with the fields.
    Component::Reset();
    SetMass(1.0f);
    SetAngularDrag(0.05f);
    SetDrag(0.0f);
    SetConstraints(0);
    SetIsKinematic(false);
    SetUseGravity(true);
    m_CollisionDetection = 0;
    m_Interpolate = kInterpolateNone;
}

void Rigidbody::CheckConsistency()
{
    Component::CheckConsistency();
    // The negated comparison also catches NaN, which compares false with everything. The upper
    // limit is left to ClampMass, which runs whenever the mass is handed to the actor.
    if (!(m_Mass > kMinimumMass))
        m_Mass = kMinimumMass;
}

template <typename TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kRigidbodyVersion);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate", kMetaFlagAlignBytes);
    bool firstVersion = false;
    // Only the SafeReadTransfer instantiation asks for the file's version; the others leave
    // firstVersion false and handle m_Constraints directly.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        firstVersion = transfer.IsFileVersion(1);
    if (firstVersion)
    {
        bool freezeRotation = false;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        // The old bool covered the three rotation axes together, so true sets all of their bits
        // and no position bit.
        m_Constraints = freezeRotation ? kFreezeRotation : 0;
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    // Writing leaves the fields as they are. On reading, a NaN or infinite mass becomes 1 and such
    // a drag becomes 0, while a finite mass that is too small is left for CheckConsistency.
    if constexpr (TransferFunction::IsReading())
    {
        // Stored values reach Bullet: nothing non-finite does.
        m_Mass = std::isfinite(m_Mass) ? m_Mass : 1.0f;
        m_Drag = FiniteOrZero(m_Drag);
        m_AngularDrag = FiniteOrZero(m_AngularDrag);
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Rigidbody, "Rigidbody")

Transform* Rigidbody::GetTransform() const
{
    // Null while the component is not attached to a game object, so callers have to test the
    // result.
    return m_GameObject != nullptr ? static_cast<Transform*>(m_GameObject->FindTransform()) : nullptr;
}

// ---- The actor's life

void Rigidbody::Create(bool active)
{
    // An actor already in the wanted state is kept, which makes repeated calls cheap. When just
    // the scene membership differs, a new actor is still built and takes over the old one's state.
    if (m_Actor != nullptr && m_InScene == active)
        return;
    // The new actor copies the old one's mass frame.
    ApplyPendingMass();
    PxPhysics* physics = GetPhysicsSDK();
    PxScene* scene = GetPhysicsScene();
    if (physics == nullptr || scene == nullptr)
        return;
    const PhysicsManager* manager = GetPhysicsManager();
    PxRigidDynamic* actor = physics->createRigidDynamic(m_Actor != nullptr ? m_Actor->getGlobalPose() : PxTransform());
    if (actor == nullptr)
        return;
    if (manager != nullptr)
    {
        // These are the manager's defaults. For a replacement they are overwritten further down
        // with the old actor's values, so settings made for this body alone survive.
        actor->setSolverIterationCounts(static_cast<PxU32>(manager->GetSolverIterationCount()),
                                        static_cast<PxU32>(manager->GetSolverVelocityIterationCount()));
        actor->setSleepThreshold(manager->GetSleepThreshold());
    }
    actor->userData = this;
    dynamic_array<Collider*> moved(kMemTempAlloc);
    if (PxRigidDynamic* old = m_Actor)
    {
        // Everything needed from the old actor has to be read before ReleaseActor frees it. The
        // velocities, solver counts and thresholds have no fields in the component, so this is the
        // one chance to carry them over.
        const PxTransform massPose = old->getCMassLocalPose();
        const PxVec3 inertia = old->getMassSpaceInertiaTensor();
        PxVec3 velocity = old->getLinearVelocity();
        PxVec3 angularVelocity = old->getAngularVelocity();
        PxU32 positionIterations = 0, velocityIterations = 0;
        old->getSolverIterationCounts(positionIterations, velocityIterations);
        const float sleepThreshold = old->getSleepThreshold();
        const float maxAngularVelocity = old->getMaxAngularVelocity();
        const float maxDepenetration = old->getMaxDepenetrationVelocity();
        // The colliders on the old actor come back on the new one once it is in the scene.
        moved = CollidersOnActor();
        // The argument false stops ReleaseActor from finding the colliders new homes, since the
        // end of this method deals with them. The call also clears m_Actor, m_Body and m_InScene,
        // which is why they are assigned afterwards.
        ReleaseActor(false);
        m_InScene = active;
        m_Actor = actor;
        m_Body = actor->getBodyHandle();
        // A centre or tensor that was set explicitly lives on the actor alone and must be copied.
        // The rotation q goes with the tensor, whose axes it gives, and the position p is the
        // centre, so each half is copied under its own flag.
        if (!m_ImplicitTensor || !m_ImplicitCenter)
        {
            PxTransform pose = actor->getCMassLocalPose();
            if (!m_ImplicitTensor)
            {
                pose.q = massPose.q;
                actor->setMassSpaceInertiaTensor(inertia);
            }
            if (!m_ImplicitCenter)
                pose.p = massPose.p;
            actor->setCMassLocalPose(pose);
        }
        // The carried velocity loses its frozen components here, so the new actor does not start
        // with motion that the constraints forbid.
        if (m_Constraints & kFreezePositionX)
            velocity.x = 0.0f;
        if (m_Constraints & kFreezePositionY)
            velocity.y = 0.0f;
        if (m_Constraints & kFreezePositionZ)
            velocity.z = 0.0f;
        if (m_Constraints & kFreezeRotationX)
            angularVelocity.x = 0.0f;
        if (m_Constraints & kFreezeRotationY)
            angularVelocity.y = 0.0f;
        if (m_Constraints & kFreezeRotationZ)
            angularVelocity.z = 0.0f;
        actor->setLinearVelocity(velocity, true);
        actor->setAngularVelocity(angularVelocity, true);
        actor->setSolverIterationCounts(static_cast<PxU32>(ClampSolverIterationCount(static_cast<int32_t>(positionIterations))),
                                        static_cast<PxU32>(ClampSolverIterationCount(static_cast<int32_t>(velocityIterations))));
        actor->setSleepThreshold(sleepThreshold);
        // SetIsKinematic compares with the actor's own flag, which is clear on a new actor, so the
        // call changes something just for a kinematic body.
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        actor->setMaxAngularVelocity(maxAngularVelocity);
        actor->setMaxDepenetrationVelocity(maxDepenetration);
    }
    else
    {
        m_InScene = active;
        m_Actor = actor;
        m_Body = actor->getBodyHandle();
        // A body starts without shapes, so there is nothing to compute an inertia from. The unit
        // tensor is the same one that UpdateMassDistribution falls back on when it finds no solid
        // shape.
        actor->setMassSpaceInertiaTensor(PxVec3(1.0f, 1.0f, 1.0f));
        actor->setMass(ClampMass(m_Mass));
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
    }
    if (active)
    {
        scene->addActor(*actor);
        OnComponentFlagsChanged(m_GameObject != nullptr ? m_GameObject->GetComponentFlags() : 0);
        for (Collider* collider : moved)
            collider->CreateShapeIfNeeded();
    }
    else
    {
        // Out of the scene (the body going away or its object deactivating): live colliders move
        // to the next body up or to static actors of their own.
        for (Collider* collider : moved)
            collider->RecreateIgnoringBody(this);
    }
    // ReleaseActor dropped the record of the old actor, and whether a new one is due depends on
    // the m_InScene value set above.
    UpdateInterpolationRecord();
}

// Returns a copy, so callers may let colliders add or remove shapes while they loop over it.
// Shapes without userData are skipped.
dynamic_array<Collider*> Rigidbody::CollidersOnActor() const
{
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    if (m_Actor == nullptr)
        return colliders;
    PxShape* shapes[64];
    // Shapes are fetched 64 at a time. With 100 shapes the calls return 64, then 36, then 0 from
    // start 100, which ends the loop.
    for (PxU32 start = 0, count; (count = m_Actor->getShapes(shapes, 64, start)) > 0; start += count)
        for (PxU32 i = 0; i < count; ++i)
            if (shapes[i]->userData != nullptr)
                colliders.push_back(static_cast<Collider*>(shapes[i]->userData));
    return colliders;
}

void Rigidbody::RecreateColliderShapes()
{
    // The loop runs over the returned copy, because recreating a shape changes the actor's own
    // list.
    for (Collider* collider : CollidersOnActor())
        collider->RecreateShape();
}

// The order matters: colliders forget their shapes, wheels let go of the vehicle, the vehicle
// goes, and last the actor it was built on. Without an actor or a vehicle the call just resets the
// fields and links.
void Rigidbody::ReleaseActor(bool recreateColliders)
{
    // The actor takes the colliders' shapes with it; with recreate they move to the next body up
    // their hierarchies or to static actors of their own.
    const dynamic_array<Collider*> colliders = CollidersOnActor();
    for (Collider* collider : colliders)
        collider->ForgetShape();
    // The wheels have no shapes: each releases its slot, the last one the vehicle.
    dynamic_array<Collider*> wheels(kMemTempAlloc);
    if (IVehicles* vehicles = GetVehiclesModule(); vehicles != nullptr && m_Vehicle != nullptr)
    {
        for (PxU32 w = 0; w < m_Vehicle->getNbWheels(); ++w)
            if (Collider* wheel = vehicles->GetWheelCollider(m_Vehicle, static_cast<int>(w)))
                wheels.push_back(wheel);
        // The wheels were gathered in a separate pass because releasing them ends the vehicle,
        // whose wheel count could then no longer be read.
        for (Collider* wheel : wheels)
            wheel->ReleaseShape();
    }
    // A vehicle no wheel collider owns (made on the kit directly) must not outlive the actor.
    if (m_Vehicle != nullptr)
    {
        // Reached only when the wheels above left m_Vehicle set. The registry entry is removed
        // while the index still names this vehicle, before ForgetVehicle.
        if (m_VehicleIndex >= 0)
            GetVehicleRegistry().RemoveVehicle(m_Vehicle, static_cast<uint32_t>(m_VehicleIndex));
        // Without an SDK nothing is freed through the kit and just the pointers are dropped; the
        // actor below is treated the same way.
        if (GetPhysicsSDK() != nullptr)
            m_Vehicle->free();
        ForgetVehicle();
    }
    if (m_Actor != nullptr)
    {
        // The argument true wakes the bodies that were touching this one, so that something
        // resting on it does not stay asleep in mid-air.
        if (m_InScene && m_Actor->getScene() != nullptr)
            m_Actor->getScene()->removeActor(*m_Actor, true);
        if (GetPhysicsSDK() != nullptr)
            m_Actor->release();
    }
    m_Actor = nullptr;
    m_Body = nullptr;
    m_InScene = false;
    // A queued recomputation would have no actor to work on, so both the flag and the place in the
    // pending list go.
    m_MassPending = false;
    m_PendingNode.Unlink();
    FreeInterpolationRecord();
    // With the shapes gone nothing is waiting to be rebuilt. Levelling the applied values with the
    // wanted ones keeps the next setter call from rebuilding shapes without a change.
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    m_DepthNode.Unlink();
    // This waits until m_Actor is null and the links are gone, so the colliders look for a new
    // home after this body has let go completely.
    if (recreateColliders)
    {
        for (Collider* collider : colliders)
            collider->RecreateIgnoringBody(this);
        for (Collider* wheel : wheels)
            wheel->RecreateIgnoringBody(this);
    }
}

// Needed after loading, since Transfer writes the fields without touching the actor. The last two
// setters compare with their applied values and rebuild shapes only on a real change.
void Rigidbody::ApplySettingsToActor()
{
    SetIsKinematic(m_IsKinematic);
    SetMass(m_Mass);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    SetUseGravity(m_UseGravity);
    SetCollisionDetectionMode(m_CollisionDetection);
    SetDetectCollisions(m_DetectCollisions);
}

void Rigidbody::SyncActorToTransform()
{
    Transform* transform = GetTransform();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const PxTransform pose(ToPx(position), ToPx(rotation));
    // PhysX takes a kinematic target only for an actor in a scene. The target is set as well as
    // the pose below, because an older target would otherwise pull the body away in the next step.
    if (m_IsKinematic && m_InScene)
    {
        m_Actor->setKinematicTarget(pose);
        m_Flags |= kTransformDrivesActor;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::EnsureActorAtTransform()
{
    // An inactive or unattached body still gets an actor, just outside the scene. The pose is
    // synced even when Create had nothing to do.
    Create(m_GameObject != nullptr && m_GameObject->IsActive());
    SyncActorToTransform();
}

void Rigidbody::RelinkDepthNode()
{
    // The node leaves its old list first, so a body that is out of the scene ends up in none.
    m_DepthNode.Unlink();
    PhysicsManager* manager = GetPhysicsManager();
    Transform* transform = GetTransform();
    if (m_InScene && manager != nullptr && transform != nullptr)
        manager->SetRigidbodyDepth(transform->GetDepth(), m_DepthNode);
}

void Rigidbody::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Component::AwakeFromLoad(mode);
    const bool active = m_GameObject != nullptr && m_GameObject->IsActive();
    // The actor must exist before settings and pose can be applied to it, and the depth node is
    // linked last because that depends on m_InScene.
    Create(active);
    // The lowest bit of the mode skips this step; without it the loaded fields are pushed onto an
    // actor that Create may have kept.
    if ((static_cast<int>(mode) & 1) == 0)
        ApplySettingsToActor();
    UpdateInterpolationRecord();
    if (active)
        SyncActorToTransform();
    if (!m_IsKinematic)
        m_Flags &= ~kTransformDrivesActor;
    // Sent once the body is in the scene, to its own object and everything below it, so that
    // colliders there can attach to it.
    if ((static_cast<int>(mode) & kActivateAwakeFromLoad) != 0)
        if (Transform* transform = GetTransform())
            SendToHierarchy(*transform, kForceRecreateCollider);
    RelinkDepthNode();
}

void Rigidbody::Deactivate(int operation)
{
    // The manager drops its pairs for this body while the actor they refer to is still there.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetRigidbodyPairs(*this);
    // Create(false) swaps the actor for one outside the scene, so velocities and explicit mass
    // settings last until the next activation. With operation 2 the actor is left alone.
    if (operation != 2)
        Create(false);
    m_DepthNode.Unlink();
}

void Rigidbody::LinkConcaveCollider(RigidbodyConcaveLink& link)
{
    // Unlinking first means that a collider linked twice still has one entry. Inserting before the
    // head appends at the end.
    link.Unlink();
    link.InsertBefore(m_ConcaveColliders);
}

void Rigidbody::RebuildConcaveColliders()
{
    // Each rebuild relinks its collider (or not): the list is copied first.
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    // The list is circular, so the walk ends on meeting the head. The cast holds for nodes put in
    // by LinkConcaveCollider, which accepts nothing but RigidbodyConcaveLink.
    for (IntrusiveListNode* node = m_ConcaveColliders.GetNext(); node != &m_ConcaveColliders; node = node->GetNext())
        colliders.push_back(static_cast<RigidbodyConcaveLink*>(node)->collider);
    for (Collider* collider : colliders)
        if (collider->IsLive())
            collider->CreateShape(nullptr);
}

void Rigidbody::CleanupOnMainThread()
{
    // Colliders are moved to other actors while this object is still whole. The links that remain
    // are then cut, so no collider stays tied to a body that is going away.
    ReleaseActor(true);
    while (HasConcaveColliders())
        m_ConcaveColliders.GetNext()->Unlink();
    Component::CleanupOnMainThread();
}

void Rigidbody::OnComponentFlagsChanged(uint32_t mask)
{
    if (m_Actor == nullptr)
        return;
    // Bit 0 wins over bit 1 when both are set.
    const PxU32 report = (mask & 1) != 0 ? 540u : ((mask & 2) != 0 ? 532u : 0u);
    if ((mask & (1u << 9)) != 0)
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->CopyBodyPairsToStayMap(*this);
    PxShape* shapes[64];
    for (PxU32 start = 0, count; (count = m_Actor->getShapes(shapes, 64, start)) > 0; start += count)
        for (PxU32 i = 0; i < count; ++i)
        {
            PxFilterData data = shapes[i]->getSimulationFilterData();
            // The report value replaces everything above the low byte, which keeps its content.
            // For mask 1 and a low byte of 3, 540 is 0x21c and the word becomes 0x21c03.
            data.word0 = (report << 8) | (data.word0 & 0xff);
            shapes[i]->setSimulationFilterData(data);
        }
}

// A record exists exactly while a mode is chosen, the body is in the scene and there is a manager.
// The call may be repeated freely, and has to follow a change to the mode or to m_InScene.
void Rigidbody::UpdateInterpolationRecord()
{
    PhysicsManager* manager = GetPhysicsManager();
    if (m_Interpolate != kInterpolateNone && m_InScene && manager != nullptr)
    {
        if (m_InterpolationRecord == nullptr)
        {
            m_InterpolationRecord = NIMBO_NEW(PhysicsInterpolationRecord, kMemPhysics);
            m_InterpolationRecord->body = this;
            manager->AddInterpolationRecord(*m_InterpolationRecord);
        }
        return;
    }
    FreeInterpolationRecord();
}

void Rigidbody::FreeInterpolationRecord()
{
    if (m_InterpolationRecord == nullptr)
        return;
    // The record sits in the manager's list, so it has to leave that list before its memory is
    // freed.
    m_InterpolationRecord->Unlink();
    NIMBO_DELETE(m_InterpolationRecord, kMemPhysics);
    m_InterpolationRecord = nullptr;
}

// ---- Mass and constraints

void Rigidbody::MarkMassDistributionDirty()
{
    // Several changes before the next flush cost one recomputation. Without an actor there is
    // nothing to mark, as a later Create sets the mass itself.
    if (m_Actor == nullptr)
        return;
    m_MassPending = true;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->AddPendingBody(m_PendingNode);
}

void Rigidbody::ApplyPendingChanges()
{
    ApplyPendingMass();
}

void Rigidbody::ApplyPendingMass() const
{
    // Lets const getters answer with current values. The cast is needed because the recomputation
    // changes the actor and clears the flag.
    if (m_MassPending)
        const_cast<Rigidbody*>(this)->UpdateMassDistribution();
}

void Rigidbody::UpdateMassDistribution()
{
    // Cleared before any work, so that a nested ApplyPendingMass finds nothing to do. What follows
    // depends on the body: a kinematic one takes just its mass, one with a solid shape is computed
    // from its shapes, and one without falls back on the origin and a unit tensor.
    m_MassPending = false;
    m_PendingNode.Unlink();
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        m_Actor->setMass(ClampMass(m_Mass));
        return;
    }
    // Centre and tensor are both explicit, so the shapes have no say and just the vehicle has to
    // follow.
    if (!m_ImplicitTensor && !m_ImplicitCenter)
    {
        UpdateVehicleSprungMasses();
        return;
    }
    bool solidShape = false;
    PxShape* shapes[64];
    // One shape that is not a trigger is enough. The test of solidShape comes first in the
    // condition, so no further page is fetched once one is found.
    for (PxU32 start = 0, count; !solidShape && (count = m_Actor->getShapes(shapes, 64, start)) > 0; start += count)
        for (PxU32 i = 0; i < count; ++i)
            solidShape = solidShape || (shapes[i]->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) == 0;
    if (solidShape)
    {
        const PxTransform massPose = m_Actor->getCMassLocalPose();
        const PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        // An explicit centre is handed in so that the inertia is computed about it and the centre
        // stays where it was set.
        PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, ClampMass(m_Mass), m_ImplicitCenter ? nullptr : &massPose.p);
        // The call above has overwritten both the diagonal tensor and its axes. They belong
        // together, so an explicit pair is put back together while the centre is kept.
        if (!m_ImplicitTensor)
        {
            PxTransform pose = m_Actor->getCMassLocalPose();
            pose.q = massPose.q;
            m_Actor->setCMassLocalPose(pose);
            m_Actor->setMassSpaceInertiaTensor(inertia);
        }
        UpdateVehicleSprungMasses();
        // The recomputation has replaced the zeros that ApplyConstraints puts into the tensor for
        // frozen axes, so they have to be written again.
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    if (m_ImplicitCenter)
    {
        PxTransform pose = m_Actor->getCMassLocalPose();
        pose.p = PxVec3(0.0f, 0.0f, 0.0f);
        m_Actor->setCMassLocalPose(pose);
    }
    if (m_ImplicitTensor)
    {
        m_Actor->setMass(ClampMass(m_Mass));
        m_Actor->setMassSpaceInertiaTensor(PxVec3(1.0f, 1.0f, 1.0f));
        if (m_Constraints != 0)
            ApplyConstraints();
    }
    UpdateVehicleSprungMasses();
}

void Rigidbody::ApplyConstraints()
{
    Transform* transform = GetTransform();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    const PxTransform pose = m_Actor->getGlobalPose();
    const PxTransform massPose = m_Actor->getCMassLocalPose();
    const Quaternionf actorRotation = FromPx(pose.q);
    // The mass centre in world space. The method corrects this point and works back to the actor's
    // origin at the end.
    Vector3f centre = FromPx(pose.p) + Rotate(actorRotation, FromPx(massPose.p));
    const Quaternionf massRotation = actorRotation * FromPx(massPose.q);
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    // The place where the mass centre would be if the body stood exactly at its Transform; frozen
    // axes are returned to it.
    const Vector3f implied = position + Rotate(rotation, FromPx(massPose.p));
    const bool dynamic = !m_IsKinematic;
    if (m_Constraints & (kFreezePositionX | kFreezePositionY | kFreezePositionZ))
    {
        Vector3f velocity = FromPx(m_Actor->getLinearVelocity());
        const int32_t bits[3] = {kFreezePositionX, kFreezePositionY, kFreezePositionZ};
        for (int axis = 0; axis < 3; ++axis)
            if (m_Constraints & bits[axis])
            {
                // With Y frozen, a Transform at height 2 and no centre offset, a body that has
                // sunk to 1.9 goes back to 2, while its x and z stay as simulated.
                centre[axis] = implied[axis];
                velocity[axis] = 0.0f;
            }
        if (dynamic)
            m_Actor->setLinearVelocity(ToPx(velocity), false);
    }
    if (m_Constraints & kFreezeRotation)
    {
        // The tensor is diagonal in the mass frame alone, so the angular velocity is turned into
        // that frame first. Frozen rotation axes are therefore the axes of the mass frame.
        Vector3f local = Rotate(Conjugate(massRotation), FromPx(m_Actor->getAngularVelocity()));
        PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        float* components[3] = {&inertia.x, &inertia.y, &inertia.z};
        const int32_t bits[3] = {kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ};
        bool changed = false;
        // PhysX treats an inertia component of zero as infinite, so the body cannot turn about
        // that axis. Components that are zero already are passed over, so a repeated call does not
        // set the velocity again and wake the body.
        for (int axis = 0; axis < 3; ++axis)
            if ((m_Constraints & bits[axis]) && *components[axis] > 0.0f)
            {
                *components[axis] = 0.0f;
                local[axis] = 0.0f;
                changed = true;
            }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(inertia);
            if (dynamic)
                m_Actor->setAngularVelocity(ToPx(Rotate(massRotation, local)), true);
        }
    }
    // Undoes the two steps above: taking the mass rotation off gives the actor's rotation, and
    // subtracting the rotated centre offset turns the corrected centre back into the actor's
    // origin.
    const Quaternionf corrected = massRotation * Conjugate(FromPx(massPose.q));
    const Vector3f origin = centre - Rotate(corrected, FromPx(massPose.p));
    m_Actor->setGlobalPose(PxTransform(ToPx(origin), ToPx(corrected)), false);
}

void Rigidbody::SetMass(float mass)
{
    m_Mass = ClampMass(mass);
    if (m_Actor == nullptr)
        return;
    // An implicit tensor grows with the mass and is recomputed. An explicit one must stay as set,
    // so just the mass is replaced.
    if (m_ImplicitTensor)
        UpdateMassDistribution();
    else
    {
        m_Actor->setMass(m_Mass);
        UpdateVehicleSprungMasses();
    }
}

void Rigidbody::SetDensity(float density)
{
    // Flushing first keeps a queued recomputation from later replacing the density-based result
    // with one based on m_Mass.
    ApplyPendingMass();
    if (m_Actor != nullptr && std::isfinite(density))
        PxRigidBodyExt::updateMassAndInertia(*m_Actor, density);
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    ApplyPendingMass();
    return m_Actor != nullptr ? FromPx(m_Actor->getCMassLocalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetCenterOfMass(const Vector3f& centre)
{
    ApplyPendingMass();
    if (m_Actor == nullptr || !IsFinite(centre))
        return;
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.p = ToPx(centre);
    m_Actor->setCMassLocalPose(pose);
    // The flag is cleared after the pose is written and before the recomputation, which then reads
    // the new centre from the actor and takes an implicit tensor about it.
    m_ImplicitCenter = false;
    UpdateMassDistribution();
}

void Rigidbody::ResetCenterOfMass()
{
    ApplyPendingMass();
    m_ImplicitCenter = true;
    UpdateMassDistribution();
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    ApplyPendingMass();
    return m_Actor != nullptr ? FromPx(m_Actor->getMassSpaceInertiaTensor()) : Vector3f(1.0f, 1.0f, 1.0f);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    ApplyPendingMass();
    m_ImplicitTensor = false;
    if (m_Actor == nullptr)
        return;
    // The negated comparisons refuse NaN as well as zero and negative values, and IsFinite adds
    // infinity.
    if (!(tensor.x > kMinimumInertia) || !(tensor.y > kMinimumInertia) || !(tensor.z > kMinimumInertia) ||
        !IsFinite(tensor))
    {
        ReportLogMessage("Inertia tensor must be larger then zero in all coordinates.", 0, "", 0, kLogModeError,
                         GetInstanceID(), 0, 0);
        return;
    }
    m_Actor->setMassSpaceInertiaTensor(ToPx(tensor));
}

void Rigidbody::ResetInertiaTensor()
{
    ApplyPendingMass();
    m_ImplicitTensor = true;
    UpdateMassDistribution();
}

float Rigidbody::GetActorMass() const
{
    ApplyPendingMass();
    // The actor's own mass can differ from m_Mass, for example after SetDensity.
    return m_Actor != nullptr ? m_Actor->getMass() : m_Mass;
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    ApplyPendingMass();
    return m_Actor != nullptr ? FromPx(m_Actor->getCMassLocalPose().q) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    ApplyPendingMass();
    if (m_Actor == nullptr || !CheckRotation(rotation))
        return;
    // The rotation gives the axes of the tensor, so setting it makes the tensor explicit too;
    // otherwise the next recomputation would replace both.
    m_ImplicitTensor = false;
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.q = ToPx(rotation);
    m_Actor->setCMassLocalPose(pose);
    UpdateVehicleSprungMasses();
}

float Rigidbody::GetMaxDepenetrationVelocity() const
{
    return m_Actor != nullptr ? m_Actor->getMaxDepenetrationVelocity() : 1e32f;
}

void Rigidbody::SetMaxDepenetrationVelocity(float velocity)
{
    // Zero, negative values and NaN fail the comparison and leave the current limit in place.
    if (m_Actor != nullptr && velocity > 0.0f)
        m_Actor->setMaxDepenetrationVelocity(velocity);
}

uint32_t Rigidbody::SweepLayerMask() const
{
    const uint32_t layer = m_GameObject != nullptr ? m_GameObject->GetLayer() : 0;
    const PhysicsManager* manager = GetPhysicsManager();
    // The collision mask is looked up for layers 0 to 31. A higher layer gets a fixed mask with
    // every bit set but bit 2, 0xfffffffb.
    if (layer > 31)
        return ~(1u << 2);
    return manager != nullptr ? manager->GetLayerCollisionMask(static_cast<int32_t>(layer)) : ~0u;
}

bool Rigidbody::SweepTest(const Vector3f& direction, float maxDistance, RaycastHit& out, int32_t triggerInteraction) const
{
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr || m_Actor == nullptr)
        return false;
    return manager->SweepTest(m_Actor, direction, maxDistance, out, SweepLayerMask(), triggerInteraction);
}

const dynamic_array<RaycastHit>& Rigidbody::SweepTestAll(const Vector3f& direction, float maxDistance, int32_t triggerInteraction) const
{
    // The method returns a reference, so the empty answer needs an array that outlives the call.
    static const dynamic_array<RaycastHit> none;
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr || m_Actor == nullptr)
        return none;
    return manager->SweepTestAll(m_Actor, direction, maxDistance, SweepLayerMask(), triggerInteraction);
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    ApplyPendingMass();
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const PxTransform pose = m_Actor->getGlobalPose();
    return FromPx(pose.p) + Rotate(FromPx(pose.q), FromPx(m_Actor->getCMassLocalPose().p));
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    ApplyPendingMass();
    if (constraints == m_Constraints)
        return;
    // The expression picks out the bits being released: going from X and Y to X alone leaves Y. A
    // sleeping body would not notice its new freedom, so it is woken.
    if (m_Actor != nullptr && (m_Constraints & ~constraints) != 0 && m_InScene && !m_IsKinematic)
        m_Actor->wakeUp();
    m_Constraints = constraints;
    // ApplyConstraints can only write zeros into the tensor. An implicit tensor gets its released
    // components back through this recomputation.
    UpdateMassDistribution();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
        return;
    // The comparison is with the actor's flag and not the field, because Transfer and Create can
    // have set the field before the actor followed.
    const bool actorKinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    if (actorKinematic == kinematic)
        return;
    // Triangle meshes leave before the body moves under the solver and return once it no longer does.
    if (!kinematic && m_InScene)
        RebuildConcaveColliders();
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, kinematic);
    if (kinematic && m_InScene)
        RebuildConcaveColliders();
    UpdateInterpolationRecord();
    // A kinematic body takes just its mass, so one that becomes dynamic needs its centre and
    // tensor computed now.
    UpdateMassDistribution();
    m_Flags &= ~kTransformDrivesActor;
    // The field is read back from the actor, so both agree on whether the body is kinematic before
    // the wake-up is decided.
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    if (!m_IsKinematic && m_InScene && m_Actor->isSleeping())
        m_Actor->wakeUp();
}

void Rigidbody::SetInterpolation(int interpolation)
{
    m_Interpolate = static_cast<uint8_t>(interpolation >= kInterpolateNone && interpolation <= kExtrapolate
                                             ? interpolation
                                             : kInterpolateNone);
    UpdateInterpolationRecord();
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    // A script's unknown mode is refused: the shapes' filter words carry only the three.
    if (mode < 0 || mode > 2)
        return;
    m_CollisionDetection = mode;
    // The wanted mode is stored before this test, while the applied one records what the shapes
    // were last built with, so an unchanged mode costs no rebuild.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_AppliedCollisionDetection = mode;
    // The shapes carry the mode in their filter words and the actor its continuous flag.
    RecreateColliderShapes();
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    if (detect == m_AppliedDetectCollisions)
        return;
    m_AppliedDetectCollisions = detect;
    RecreateColliderShapes();
}

// ---- Properties

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Body == nullptr || !IsFinite(velocity))
        return;
    Vector3f v = velocity;
    // Position constraints act along world axes, so the frozen components of the world velocity
    // can simply be cleared.
    if (const int32_t frozen = m_Constraints & (kFreezePositionX | kFreezePositionY | kFreezePositionZ))
    {
        if (frozen & kFreezePositionX)
            v.x = 0.0f;
        if (frozen & kFreezePositionY)
            v.y = 0.0f;
        if (frozen & kFreezePositionZ)
            v.z = 0.0f;
    }
    PxRigidBody::setLinearVelocityByHandle(m_Body, ToPx(v));
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getAngularVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr || !IsFinite(velocity))
        return;
    Vector3f v = velocity;
    if (const int32_t frozen = m_Constraints & (kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ))
    {
        if (frozen & kFreezeRotationX)
            v.x = 0.0f;
        if (frozen & kFreezeRotationY)
            v.y = 0.0f;
        if (frozen & kFreezeRotationZ)
            v.z = 0.0f;
    }
    m_Actor->setAngularVelocity(ToPx(v), true);
}

float Rigidbody::GetDrag() const
{
    return m_Actor != nullptr ? m_Actor->getLinearDamping() : m_Drag;
}

void Rigidbody::SetDrag(float drag)
{
    // The cleaned value stays in the field even without an actor, and Create hands it on later.
    m_Drag = FiniteOrZero(drag);
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(m_Drag);
}

float Rigidbody::GetAngularDrag() const
{
    return m_Actor != nullptr ? m_Actor->getAngularDamping() : m_AngularDrag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = FiniteOrZero(drag);
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(m_AngularDrag);
}

float Rigidbody::GetMaxAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->getMaxAngularVelocity() : 7.0f;
}

void Rigidbody::SetMaxAngularVelocity(float velocity)
{
    // This limit has no field in the component: without an actor the call has no effect, and
    // Create copies the value when it replaces one.
    if (m_Actor != nullptr)
        m_Actor->setMaxAngularVelocity(velocity);
}

float Rigidbody::GetSleepThreshold() const
{
    const PhysicsManager* manager = GetPhysicsManager();
    return m_Actor != nullptr ? m_Actor->getSleepThreshold() : (manager != nullptr ? manager->GetSleepThreshold() : 0.005f);
}

void Rigidbody::SetSleepThreshold(float threshold)
{
    if (m_Actor != nullptr)
        m_Actor->setSleepThreshold(threshold);
}

int32_t Rigidbody::GetSolverIterationCount() const
{
    PxU32 position = 6, velocity = 1;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(position, velocity);
    return static_cast<int32_t>(position);
}

void Rigidbody::SetSolverIterationCount(int32_t count)
{
    if (m_Actor == nullptr)
        return;
    PxU32 position = 0, velocity = 0;
    // PhysX sets both counts in one call, so the velocity count is read first to be passed back
    // unchanged. SetSolverVelocityIterationCount does the reverse.
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(static_cast<PxU32>(ClampSolverIterationCount(count)), velocity);
}

int32_t Rigidbody::GetSolverVelocityIterationCount() const
{
    PxU32 position = 6, velocity = 1;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(position, velocity);
    return static_cast<int32_t>(velocity);
}

void Rigidbody::SetSolverVelocityIterationCount(int32_t count)
{
    if (m_Actor == nullptr)
        return;
    PxU32 position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(position, static_cast<PxU32>(ClampSolverIterationCount(count)));
}

bool Rigidbody::GetUseGravity() const
{
    return m_Actor != nullptr ? (m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0 : m_UseGravity;
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor != nullptr)
    {
        // Needs the old value of m_UseGravity, so the field is written last. Without the wake-up a
        // sleeping body would hang in place after gravity returns.
        if (use && !m_UseGravity && m_InScene && !m_IsKinematic)
            m_Actor->wakeUp();
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !use);
    }
    m_UseGravity = use;
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor != nullptr && m_Actor->isSleeping();
}

void Rigidbody::Sleep()
{
    // Sleep state belongs to the simulation, so putting a body to sleep or waking it needs an
    // actor in a scene.
    if (m_Actor != nullptr && m_InScene)
        m_Actor->putToSleep();
}

void Rigidbody::WakeUp()
{
    if (m_Actor != nullptr && m_InScene)
        m_Actor->wakeUp();
}

Vector3f Rigidbody::GetPosition() const
{
    // The simulated pose is preferred, as the Transform can differ from it; the Transform answers
    // just when there is no actor.
    if (m_Actor != nullptr)
        return FromPx(m_Actor->getGlobalPose().p);
    const Transform* transform = GetTransform();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf Rigidbody::GetRotation() const
{
    if (m_Actor != nullptr)
        return FromPx(m_Actor->getGlobalPose().q);
    const Transform* transform = GetTransform();
    return transform != nullptr ? transform->GetRotation() : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    ApplyPendingMass();
    return m_Actor != nullptr ? FromPx(PxRigidBodyExt::getVelocityAtPos(*m_Actor, ToPx(worldPoint)))
                              : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& offset) const
{
    // The offset is added in world axes and is not turned with the body: for an actor at (1, 0,
    // 0), an offset of (0, 2, 0) asks for the velocity at (1, 2, 0).
    return m_Actor != nullptr ? GetPointVelocity(FromPx(m_Actor->getGlobalPose().p) + offset) : Vector3f(0.0f, 0.0f, 0.0f);
}

// ---- Forces

void Rigidbody::AddForce(const Vector3f& force, int32_t mode)
{
    // No pending mass is applied here, because a force through the mass centre needs neither the
    // centre nor the tensor, and ForceMode scales by the m_Mass field.
    if (m_Body == nullptr || !m_InScene || m_IsKinematic || !IsActingVector(force))
        return;
    Vector3f vector = force;
    const PxForceMode::Enum kitMode = ForceMode(mode, m_Mass, vector);
    // ForceMode has reduced the four modes to force and impulse, so one bool is enough to tell the
    // kit which it is.
    PxRigidBody::addForceByHandle(m_Body, ToPx(vector), kitMode == PxForceMode::eIMPULSE);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int32_t mode)
{
    ApplyPendingMass();
    // A zero force is dropped here, since the autowake argument below would otherwise let it wake
    // a sleeping body.
    if (m_Actor == nullptr || !m_InScene || m_IsKinematic || !IsActingVector(force))
        return;
    Vector3f vector = force;
    const PxForceMode::Enum kitMode = ForceMode(mode, m_Mass, vector);
    // Both the force and the point are in the body's frame. Applying it at the mass centre moves
    // the body without turning it.
    PxRigidBodyExt::addLocalForceAtLocalPos(*m_Actor, ToPx(vector), m_Actor->getCMassLocalPose().p, kitMode, true);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int32_t mode)
{
    // The torque from an off-centre push depends on where the mass centre is, so a queued
    // recomputation has to run first.
    ApplyPendingMass();
    if (m_Actor == nullptr || !m_InScene || m_IsKinematic || !IsActingVector(force) ||
        !IsFinite(position))
        return;
    Vector3f vector = force;
    const PxForceMode::Enum kitMode = ForceMode(mode, m_Mass, vector);
    PxRigidBodyExt::addForceAtPos(*m_Actor, ToPx(vector), ToPx(position), kitMode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int32_t mode)
{
    ApplyPendingMass();
    if (m_Actor == nullptr || !m_InScene || m_IsKinematic || !IsActingVector(torque))
        return;
    m_Actor->addTorque(ToPx(torque), TorqueMode(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int32_t mode)
{
    ApplyPendingMass();
    if (m_Actor == nullptr)
        return;
    // The actor's rotation turns the torque into world space; AddTorque then makes the remaining
    // checks.
    AddTorque(Rotate(FromPx(m_Actor->getGlobalPose().q), torque), mode);
}

Vector3f Rigidbody::ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const
{
    ApplyPendingMass();
    const Vector3f centre = GetWorldCenterOfMass();
    squaredDistance = SqrMagnitude(point - centre);
    if (m_Actor == nullptr || m_Actor->getNbShapes() == 0)
        return centre;
    // The nearest point of each shape's world box; on equal distances the earlier box wins.
    Vector3f best = centre;
    bool found = false;
    PxShape* shapes[64];
    for (PxU32 start = 0, count; (count = m_Actor->getShapes(shapes, 64, start)) > 0; start += count)
        for (PxU32 i = 0; i < count; ++i)
        {
            const PxBounds3 box = PxShapeExt::getWorldBounds(*shapes[i], *m_Actor);
            // Clamping each coordinate to the box gives its nearest point. For a box from 0 to 1
            // and the point (2, 0.5, 0.5) that is (1, 0.5, 0.5) at squared distance 1; a point
            // inside is its own nearest point at 0.
            const Vector3f nearest(std::min(std::max(point.x, box.minimum.x), box.maximum.x),
                                   std::min(std::max(point.y, box.minimum.y), box.maximum.y),
                                   std::min(std::max(point.z, box.minimum.z), box.maximum.z));
            const float distance = SqrMagnitude(point - nearest);
            // The first box replaces the starting value even if it lies farther away than the mass
            // centre, which counts only for a body without shapes.
            if (!found || distance < squaredDistance)
            {
                found = true;
                best = nearest;
                squaredDistance = distance;
            }
        }
    return best;
}

void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier,
                                  int32_t mode)
{
    ApplyPendingMass();
    // The push is aimed from a point below the real centre of the blast, so a positive modifier
    // lifts the body.
    const Vector3f lowered = position - Vector3f(0.0f, upwardsModifier, 0.0f);
    float squared = 0.0f;
    ClosestPointOnBounds(position, squared);
    float ignored = 0.0f;
    const Vector3f closest = ClosestPointOnBounds(lowered, ignored);
    // The distance is measured from the real position and not the lowered one. At 2.5 with a
    // radius of 10 the factor is 0.75; from the radius outwards it is 0 and AddForceAtPosition
    // drops the force. A radius of nearly zero or below means full strength at any distance.
    const float falloff = radius > 1e-5f ? 1.0f - std::min(std::max(std::sqrt(squared) / radius, 0.0f), 1.0f) : 1.0f;
    Vector3f direction = closest - lowered;
    // When the lowered point lies inside a box, the nearest point is the point itself and gives no
    // direction. The mass centre is used then, and straight up if that coincides too.
    if (Magnitude(direction) > 1e-5f)
        direction = direction / Magnitude(direction);
    else
    {
        direction = GetWorldCenterOfMass() - lowered;
        direction = Magnitude(direction) > 1e-5f ? direction / Magnitude(direction) : Vector3f(0.0f, 1.0f, 0.0f);
    }
    AddForceAtPosition(direction * (force * falloff), closest, mode);
}

// ---- Teleporting and moving

bool Rigidbody::CheckRotation(const Quaternionf& rotation)
{
    const bool finite = std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) &&
                        std::isfinite(rotation.w);
    // A length within 0.01 of 1 passes, so rounding as in 1.005 is accepted, while the zero
    // quaternion is reported and refused.
    if (finite && std::fabs(Magnitude(rotation) - 1.0f) < 0.01f)
        return true;
    ReportLogMessage("Rotation quaternions must be unit length.", 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
    return false;
}

void Rigidbody::MoveKinematicTarget(const Vector3f* position, const Quaternionf* rotation)
{
    if (m_InScene)
    {
        PxTransform target = m_Actor->getGlobalPose();
        // Replaces the current pose with a target that is already waiting, if there is one.
        // MovePosition followed by MoveRotation in the same step therefore keeps both changes.
        m_Actor->getKinematicTarget(target);
        if (position != nullptr)
            target.p = ToPx(*position);
        if (rotation != nullptr)
            target.q = ToPx(*rotation);
        m_Actor->setKinematicTarget(target);
    }
    // The target now comes from an explicit call and no longer from the Transform.
    m_Flags &= ~kTransformDrivesActor;
}

void Rigidbody::Teleport(const Vector3f* position, const Quaternionf* rotation, bool move)
{
    // Callers have checked that m_Actor is not null. Moving a kinematic body sets just its target,
    // so it travels there in the next step, while setting its position changes the pose at once as
    // well. A dynamic body always gets the new pose, and a set also skips interpolation for the
    // frame so the jump is not smoothed.
    if (m_IsKinematic)
    {
        MoveKinematicTarget(position, rotation);
        if (move)
            return;
    }
    else if (!move && m_InterpolationRecord != nullptr)
        m_InterpolationRecord->m_SkipThisFrame = true;
    PxTransform pose = m_Actor->getGlobalPose();
    if (position != nullptr)
        pose.p = ToPx(*position);
    if (rotation != nullptr)
        pose.q = ToPx(*rotation);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor != nullptr && IsFinite(position))
        Teleport(&position, nullptr, false);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor != nullptr && CheckRotation(rotation))
        Teleport(nullptr, &rotation, false);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor != nullptr && IsFinite(position))
        Teleport(&position, nullptr, true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (m_Actor != nullptr && CheckRotation(rotation))
        Teleport(nullptr, &rotation, true);
}

// ---- Messages

void Rigidbody::OnTransformChanged(int flags)
{
    if (m_Actor == nullptr)
        return;
    const PhysicsManager* manager = GetPhysicsManager();
    // With notifications off, an awake dynamic body ignores changes to its Transform; kinematic
    // and sleeping ones still follow.
    if (manager != nullptr && !manager->GetColliderNotificationsOn() && !m_IsKinematic && !m_Actor->isSleeping())
        return;
    if ((flags & kParentChanged) != 0)
        RelinkDepthNode();
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return;
    const bool moved = (flags & kPositionChanged) != 0;
    const bool turned = (flags & kRotationChanged) != 0;
    const bool scaled = (flags & kScaleChanged) != 0;
    if (!moved && !turned && !scaled)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    PxTransform pose = m_Actor->getGlobalPose();
    // A change of scale takes over position and rotation together, even if neither flag is set.
    const bool both = (moved && turned) || scaled;
    if (both || moved)
        pose.p = ToPx(position);
    if (both || turned)
        pose.q = ToPx(rotation);
    if (m_IsKinematic)
    {
        // With bit 0x20 set the pose stays as it is, and the body is moved by its kinematic target
        // alone.
        if ((flags & 0x20) == 0)
            m_Actor->setGlobalPose(pose, true);
        if (m_InScene)
        {
            PxTransform target = pose;
            // If just one half changed, the other half of a waiting target is kept, so a rotation
            // does not undo a move requested earlier in the step.
            if (!both && m_Actor->getKinematicTarget(target))
            {
                if (moved)
                    target.p = pose.p;
                else
                    target.q = pose.q;
            }
            else
                target = pose;
            m_Actor->setKinematicTarget(target);
        }
        m_Flags |= kTransformDrivesActor;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
    if (m_InterpolationRecord != nullptr)
        m_InterpolationRecord->m_SkipThisFrame = true;
}

void Rigidbody::OnAnimatorMove(RootMotionData& motion)
{
    if (!RigidbodyTakesAnimatorMove(m_Actor != nullptr, motion))
        return;
    if (m_IsKinematic)
    {
        SetPosition(FromPx(m_Actor->getGlobalPose().p) + motion.deltaPosition);
        SetRotation(motion.targetRotation);
    }
    else
    {
        const TimeManager* time = GetTimeManager();
        // Without a time manager the factor is 0, so the motion asks for no velocity of its own.
        const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        const Quaternionf rotation = FromPx(m_Actor->getGlobalPose().q);
        const Quaternionf inverse = Conjugate(rotation);
        // Displacement times inverse frame time is a velocity: 0.1 at 50 frames per second gives
        // 5. It is turned into the body's frame so that y below is the body's own up axis.
        Vector3f desired = Rotate(inverse, motion.deltaPosition * inverseDelta);
        const Vector3f current = Rotate(inverse, FromPx(m_Actor->getLinearVelocity()));
        const float w = motion.gravityWeight;
        // A weight of 1 keeps the simulated vertical speed and 0 takes the animation's. With 0.25,
        // an animated 4 and a simulated -8 give 3 - 2 = 1.
        desired.y = (1.0f - w) * desired.y + w * current.y;
        if ((m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0)
            if (const PhysicsManager* manager = GetPhysicsManager())
                AddForce(manager->GetGravity() * -(1.0f - w), kRigidbodyForce);
        // The blended velocity is turned back to world space, and SetVelocity then clears the
        // components along frozen axes.
        SetVelocity(Rotate(rotation, desired));
        MoveRotation(motion.targetRotation);
    }
    motion.didApply = true;
}
