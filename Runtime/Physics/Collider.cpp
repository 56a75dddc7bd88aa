/*
 * Keeps the physics kit's shape for a collider component in step with its game object. A live
 * collider gets a shape either on the actor of the nearest body up the hierarchy or on a static
 * actor of its own, and the actor's userData tells the two apart. Messages and setters lead to the
 * same few routines that refit, move, reflag or rebuild the shape. Layer, instance id and
 * reporting wishes travel in the shape's filter words, and the kit's pair filter looks up ignored
 * pairs by those ids.
 */
#include "Runtime/Physics/Collider.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectDescription.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace
{
// Makes registration happen once although each kind may ask for it; CleanupClass clears it.
bool s_ColliderClassInitialized = false;
// The enabled flag's type-tree meta flags, as a behaviour's.
constexpr uint32_t kEnabledMetaFlags = 0x101;

// Colliders with a non-empty ignore list by instance id: the filter shader names colliders by
// their filter word 1 and reads this on the step's worker while the main thread waits.
std::unordered_map<PxU32, Collider*>& IgnoringColliders()
{
    // The map holds plain pointers. CleanupOnMainThread therefore has to take a collider out
    // before the object goes.
    static std::unordered_map<PxU32, Collider*> colliders;
    return colliders;
}

// Tests all seven numbers, because one NaN or infinity would spoil the pose given to the kit.
bool IsFiniteFrame(const ColliderFrame& frame)
{
    const Vector3f& p = frame.position;
    const Quaternionf& q = frame.rotation;
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x) && std::isfinite(q.y) &&
           std::isfinite(q.z) && std::isfinite(q.w);
}

PxTransform FrameToPx(const ColliderFrame& frame)
{
    return PxTransform(PxVec3(frame.position.x, frame.position.y, frame.position.z),
                       PxQuat(frame.rotation.x, frame.rotation.y, frame.rotation.z, frame.rotation.w));
}

// The contact-report flags the game object's handlers ask for: "OnCollisionStay" (bit 0) asks for
// persisting touches too, "OnCollisionEnter" or "OnCollisionExit" (bit 1) for found and lost ones.
PxU32 ContactReportFlags(uint32_t mask)
{
    // Bit 0 is tested first, so a mask of 3 gives 540. The result is shifted left by 8 when stored
    // in word 0, above the layer.
    return (mask & 1) != 0 ? 540u : ((mask & 2) != 0 ? 532u : 0u);
}

void LogNonFinitePose(const Collider& collider)
{
    core::string text = "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ";
    text += GetSceneHierarchyPathText(const_cast<Collider*>(&collider));
    ReportLogMessage(text, 0, "", 0, kLogModeError, collider.GetInstanceID(), 0, 0);
}

void OnColliderTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Collider*>(receiver)->TransformChanged(data.GetData<int>());
}

void OnColliderLayersChanged(Object* receiver, int, MessageData&)
{
    Collider& collider = *static_cast<Collider*>(receiver);
    PxShape* shape = collider.GetShape();
    if (shape == nullptr || collider.GetGameObjectPtr() == nullptr)
        return;
    PxFilterData simulation = shape->getSimulationFilterData();
    PxFilterData query = shape->getQueryFilterData();
    // The low 8 bits are the layer and the rest are the contact-report flags, which must survive a
    // layer change. For example 0x21C05 with the new layer 7 becomes 0x21C07.
    const PxU32 word0 = (simulation.word0 & ~0xffu) | (collider.GetGameObjectPtr()->GetLayer() & 0xffu);
    // Simulation and queries use the same word 0 and word 1. Word 2 is left as it is, since the
    // layer has no part in it.
    simulation.word0 = query.word0 = word0;
    simulation.word1 = query.word1 = static_cast<PxU32>(collider.GetInstanceID());
    simulation.word3 = query.word3 = 0;
    shape->setSimulationFilterData(simulation);
    shape->setQueryFilterData(query);
}

void OnColliderForceRecreate(Object* receiver, int, MessageData&)
{
    Collider& collider = *static_cast<Collider*>(receiver);
    // Asks for a live collider, not for an existing shape, so one whose earlier creation failed
    // gets another attempt.
    if (collider.IsLive())
        collider.CreateShape(nullptr);
}
} // namespace

// Both ids must be in the map, but the list of the first one alone is searched. A pair is thus
// ignored in either order when each collider lists the other. An unknown id means the pair is not
// ignored.
bool ColliderPairIgnored(PxU32 collider0, PxU32 collider1)
{
    const auto& colliders = IgnoringColliders();
    const auto first = colliders.find(collider0);
    if (first == colliders.end())
        return false;
    const auto second = colliders.find(collider1);
    return second != colliders.end() && first->second->IsIgnoring(second->second);
}

TypeRecord Collider::s_TypeRecord{};

Collider::Collider(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), m_IgnoreList(kMemPhysics)
{
    // The manager's default at this moment becomes the collider's own value.
    if (const PhysicsManager* manager = GetPhysicsManager())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

Collider::~Collider() = default;

void Collider::InitializeClass()
{
    // The kinds inherit the handlers registered on the base.
    if (s_ColliderClassInitialized)
        return;
    s_ColliderClassInitialized = true;
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnColliderTransformChanged,
                                    kOnTransformChanged.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnLayersChanged, &OnColliderLayersChanged,
                                    kOnLayersChanged.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kForceRecreateCollider, &OnColliderForceRecreate,
                                    kForceRecreateCollider.parameterType);
    // The manager reaches the ignore lists through this function pointer; CleanupClass sets it
    // back to null.
    PhysicsManager::s_ColliderIgnoreQuery = &ColliderPairIgnored;
}

void Collider::CleanupClass()
{
    s_ColliderClassInitialized = false;
    PhysicsManager::s_ColliderIgnoreQuery = nullptr;
}

// Restores the stored fields without touching the shape. The values reach a live shape through
// AwakeFromLoad.
void Collider::Reset()
{
    Component::Reset();
    m_Material = PPtr<PhysicMaterial>();
    m_IsTrigger = false;
    m_Enabled = true;
}

// The order and names here are the stored form. A kind without a material or trigger leaves that
// field out, so the answers of SupportsMaterial and SupportsTrigger decide its layout.
template <typename TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material");
    if (SupportsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    // The align flag pads after the one-byte value, so what a kind writes next starts aligned.
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags | kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Collider, "Collider")

Transform* Collider::GetTransform() const
{
    return m_GameObject != nullptr ? static_cast<Transform*>(m_GameObject->FindTransform()) : nullptr;
}

// A new size takes the same path as a new scale, after which the body's mass distribution is out
// of date because it depends on the shape's size.
void Collider::StoredSizeChanged()
{
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    UpdateRigidbodyMass();
}

// stored is the kind's own field, passed by reference. An unchanged centre costs nothing, and
// without a shape the new value just waits for the next creation.
void Collider::SetStoredCenter(Vector3f& stored, const Vector3f& center)
{
    if (center == stored)
        return;
    stored = center;
    // The own-change flag makes TransformChanged mark the body's mass even when collider and body
    // share a game object, a case in which a plain move would not.
    if (m_Shape != nullptr)
        TransformChanged(kColliderOwnChange | kPositionAndRotationChanged);
}

Vector3f Collider::WorldPointOf(const Vector3f& local) const
{
    const Transform* transform = GetTransform();
    // Without a transform the local point is returned unchanged.
    return transform != nullptr ? transform->TransformPoint(local) : local;
}

// The condition for having a shape: attached to a game object, that object active, and the
// collider enabled.
bool Collider::IsLive() const
{
    return m_GameObject != nullptr && m_GameObject->IsActive() && m_Enabled;
}

// ---- Life of the shape

void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Brings the shape in line with freshly loaded fields. A collider that is no longer live loses
    // its shape, an existing shape gets material and trigger state again, and a missing one is
    // created.
    Component::AwakeFromLoad(mode);
    if (!IsLive())
    {
        ReleaseShape();
        return;
    }
    if (m_Shape != nullptr)
    {
        // Passing the material back in looks idle but hands it to the shape. The test is needed
        // because SetMaterial logs an error for kinds without one.
        if (SupportsMaterial())
            SetMaterial(GetMaterial());
        SetIsTrigger(m_IsTrigger);
    }
    CreateShapeIfNeeded();
    UpdateRigidbodyMass();
}

// Takes this collider out of the ignore lists of its partners before it goes, as those hold plain
// pointers. It finds the partners through its own list, which works for pairs entered on both
// sides.
void Collider::CleanupOnMainThread()
{
    for (Collider* other : m_IgnoreList)
    {
        // Writing the same data back makes the kit filter the partner's pairs again.
        if (other->m_Shape != nullptr)
            other->m_Shape->setSimulationFilterData(other->m_Shape->getSimulationFilterData());
        auto found = std::lower_bound(other->m_IgnoreList.begin(), other->m_IgnoreList.end(), this);
        // The lists are sorted by address, so the entry is found by binary search. A partner
        // cannot be this collider, since SetIgnoreCollision turns that down, so erasing here does
        // not disturb the list being walked.
        if (found != other->m_IgnoreList.end() && *found == this)
            other->m_IgnoreList.erase(found);
        // The map is meant to hold just the colliders with a non-empty list, so the partner leaves
        // it with its last entry.
        if (other->m_IgnoreList.empty())
            IgnoringColliders().erase(static_cast<PxU32>(other->GetInstanceID()));
    }
    m_IgnoreList.clear();
    IgnoringColliders().erase(static_cast<PxU32>(GetInstanceID()));
    ReleaseShape();
    Component::CleanupOnMainThread();
}

void Collider::Deactivate(int operation)
{
    Component::Deactivate(operation);
    // The pair maps must not keep a collider that may be destroyed next.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetColliderPairs(*this);
    ReleaseShape();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Set before the calls below, because CreateShapeIfNeeded asks IsLive, which reads it.
    m_Enabled = enabled;
    if (!enabled)
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->ForgetColliderPairs(*this);
    // When disabling, this does the work and the next call does nothing; when enabling, it is the
    // other way round.
    ReleaseShape();
    CreateShapeIfNeeded();
}

// Takes the shape off its actor. Does nothing without a shape, so callers need not check first.
void Collider::ReleaseShape()
{
    if (m_Shape == nullptr)
        return;
    // Wheels touching the shape lose their contact before it goes.
    if (IVehicles* vehicles = GetVehiclesModule())
        vehicles->ForgetShape(*this);
    PxShape* shape = m_Shape;
    // Cleared before the kit is called, so whatever runs during the removal finds a collider that
    // has no shape.
    m_Shape = nullptr;
    // With the SDK gone the shape is gone too, so the old pointer is dropped without being used.
    if (GetPhysicsSDK() == nullptr)
        return;
    PxRigidActor* actor = shape->getActor();
    // A body's actor may carry shapes of other colliders, so this one alone is detached, and the
    // kit wakes what was touching it. A static actor was made for this collider, so it is released
    // together with its shape.
    if (actor->userData != nullptr)
        actor->detachShape(*shape, true);
    else
        actor->release();
}

// Rebuilds a shape that exists; a collider without one stays without. CreateShapeIfNeeded covers
// that opposite case.
void Collider::RecreateShape()
{
    if (m_Shape == nullptr)
        return;
    ReleaseShape();
    CreateShape(nullptr);
}

void Collider::CreateShapeIfNeeded()
{
    if (m_Shape == nullptr && IsLive())
        CreateShape(nullptr);
}

// Builds the shape as if the given body were not there. The search for a body passes over it, so
// the shape ends up on the next body further up or on a static actor.
void Collider::RecreateIgnoringBody(const Rigidbody* body)
{
    if (IsLive())
        CreateShape(body);
}

// Walks from the collider's own object towards the root and returns the first body found on an
// active object. With bodies on both parent and grandparent the parent's wins. Inactive objects
// are stepped over and do not end the walk.
Rigidbody* Collider::FindAttachedRigidbody(const Rigidbody* ignoredBody) const
{
    for (Transform* transform = GetTransform(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActive())
            continue;
        Rigidbody* body = static_cast<Rigidbody*>(gameObject->QueryComponentByType(Rigidbody::s_TypeRecord));
        if (body != nullptr && body != ignoredBody)
            return body;
    }
    return nullptr;
}

// Tells which body the shape is on now, where FindAttachedRigidbody tells which one it belongs on.
// TransformChanged compares the two. Null for a static actor as well as for no shape.
Rigidbody* Collider::GetAttachedRigidbody() const
{
    return m_Shape != nullptr ? static_cast<Rigidbody*>(m_Shape->getActor()->userData) : nullptr;
}

// Common to the kinds, which supply the geometry. True means that m_Shape is set and sits on an
// actor; on false an error has been logged where an actor could not be made.
bool Collider::CreateShapeAndActor(const PxGeometry& geometry, const Rigidbody* ignoredBody)
{
    PxPhysics* physics = GetPhysicsSDK();
    PxScene* scene = GetPhysicsScene();
    if (physics == nullptr || scene == nullptr)
        return false;
    const char* noActor = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
    if (Rigidbody* body = FindAttachedRigidbody(ignoredBody))
    {
        // A shape needs an actor to sit on, so the body is asked to make its own first, and the
        // result is checked below.
        body->Create(true);
        PxRigidDynamic* actor = body->GetKitActor();
        if (actor == nullptr)
        {
            ReportLogMessage(noActor, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
            return false;
        }
        const int32_t mode = body->GetCollisionDetectionMode();
        // Modes 1 and 2 both turn on the kit's continuous detection for the actor. The difference
        // between them is kept in the shape's word 2.
        actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, mode == 1 || mode == 2);
        // The shape is made at its local pose: the actor's compound then takes it as one child.
        const GameObject* bodyObject = body->GetGameObjectPtr();
        const Transform* bodyTransform = bodyObject != nullptr ? static_cast<Transform*>(bodyObject->FindTransform()) : nullptr;
        PxTransform pose;
        // If the local pose cannot be worked out, the shape is still made, at a default pose; a
        // non-finite result has been logged by then.
        if (bodyTransform == nullptr || !ComputeLocalPose(*bodyTransform, pose))
            pose = PxTransform();
        CreateShapeOnActor(geometry, *actor, mode, !body->GetDetectCollisions(), pose);
        if (m_Shape == nullptr)
            return false;
        // The body's mass distribution depends on the shapes it carries, so a new one makes it out
        // of date.
        body->MarkMassDistributionDirty();
        body->MarkVehicleDirty();
        return true;
    }
    PxRigidStatic* actor = physics->createRigidStatic(PxTransform());
    if (actor == nullptr)
    {
        ReportLogMessage(noActor, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return false;
    }
    // Null here is what marks an actor as static and owned by one collider. ReleaseShape and
    // GetAttachedRigidbody both depend on it.
    actor->userData = nullptr;
    CreateShapeOnActor(geometry, *actor, 0, false, PxTransform());
    if (m_Shape == nullptr)
    {
        // Nothing else refers to the new actor yet, so it would leak if it were not released here.
        actor->release();
        return false;
    }
    // Done before the actor joins the scene, so it enters at its place and does not appear at the
    // origin first.
    UpdateStaticActorPose();
    scene->addActor(*actor);
    // The game object's message mask is in word 0 already (CreateShapeOnActor read it).
    return true;
}

// Takes the current flags and changes just the simulation, query and trigger bits, so others such
// as visualization pass through. Being a trigger is decided first and overrides the kind of
// geometry.
PxShapeFlags Collider::ShapeFlagsFor(PxShapeFlags flags, PxGeometryType::Enum type, const PxRigidActor& actor) const
{
    // Concave kinds (mesh, terrain) on a moving body are query-only; the primitives always simulate.
    if (m_IsTrigger)
        return static_cast<PxShapeFlags>((flags & ~PxShapeFlag::eSIMULATION_SHAPE) | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                         PxShapeFlag::eTRIGGER_SHAPE);
    // A kinematic body is exempt: a mesh on one still simulates.
    if ((type == PxGeometryType::eTRIANGLEMESH || type == PxGeometryType::eHEIGHTFIELD) && actor.getType() == PxActorType::eRIGID_DYNAMIC &&
        (static_cast<const PxRigidDynamic&>(actor).getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0)
        return static_cast<PxShapeFlags>((flags & ~(PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)) |
                                         PxShapeFlag::eSCENE_QUERY_SHAPE);
    // The trigger bit is cleared as well, because SetIsTrigger passes in the flags of a shape that
    // may have been a trigger, and the kit does not allow a shape to be trigger and simulation
    // shape at once.
    return static_cast<PxShapeFlags>((flags | PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE) &
                                     ~PxShapeFlag::eTRIGGER_SHAPE);
}

// Tries the collider's own material, then the manager's default. Null comes back when neither has
// a kit material, and then no shape can be made.
PxMaterial* Collider::KitMaterial() const
{
    if (PhysicMaterial* material = GetMaterial())
        if (PxMaterial* kit = material->GetKitMaterial())
            return kit;
    const PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr ? manager->GetDefaultMaterial() : nullptr;
}

// Makes the shape and fills in everything the filter needs to know about it. There is no return
// value: callers look at m_Shape afterwards to see whether it worked.
void Collider::CreateShapeOnActor(const PxGeometry& geometry, PxRigidActor& actor, int32_t collisionDetection,
                                  bool noCollisions, const PxTransform& localPose)
{
    PxMaterial* material = KitMaterial();
    if (material == nullptr)
        return;
    // The shape is made with its final flags at once: a trigger made as a simulation shape first
    // would rebuild the body's compound twice.
    const PxShapeFlags flags = ShapeFlagsFor(
        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION, geometry.getType(), actor);
    m_Shape = actor.createShape(geometry, &material, 1, flags, localPose);
    if (m_Shape == nullptr)
        return;
    // The way back from a kit shape to its collider.
    m_Shape->userData = this;
    const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData);
    uint32_t mask = m_GameObject != nullptr ? m_GameObject->GetComponentFlags() : 0;
    // A collision concerns the body's object as well as the collider's, so handlers on either one
    // are enough to ask for reports.
    if (body != nullptr && body->GetGameObjectPtr() != nullptr)
        mask |= body->GetGameObjectPtr()->GetComponentFlags();
    const bool dynamic = actor.getType() == PxActorType::eRIGID_DYNAMIC;
    const PxU32 layer = m_GameObject != nullptr ? (m_GameObject->GetLayer() & 0xffu) : 0u;
    // For example, a mask of 2 on layer 5 gives 532 * 256 + 5 = 136197.
    const PxU32 word0 = (ContactReportFlags(mask) << 8) | layer;
    const PxU32 word1 = static_cast<PxU32>(GetInstanceID());
    const PxU32 continuous = collisionDetection == 1 ? 4u : (collisionDetection == 2 ? 12u : 0u);
    // 1 stands for a static actor, 2 for a dynamic one, and 0x10 for collisions turned off. Mode 2
    // on a dynamic actor gives 12 | 2 = 14, or 30 with collisions off.
    PxU32 word2 = continuous | (dynamic ? 2u : 1u) | (noCollisions ? 0x10u : 0u);
    m_Shape->setSimulationFilterData(PxFilterData(word0, word1, word2, 0));
    m_Shape->setQueryFilterData(PxFilterData(word0, word1, 0, 0));
    // A value that is not positive and finite is passed over, and the shape keeps the offset the
    // kit gave it.
    if (m_ContactOffset > 0.0f && std::isfinite(m_ContactOffset))
        m_Shape->setContactOffset(m_ContactOffset);
    // Shapes come to rest exactly touching. The kit wants the rest offset below the contact
    // offset, which a positive contact offset ensures.
    m_Shape->setRestOffset(0.0f);
}

// Expresses the shape's world frame relative to the body. With an unrotated body at (5, 1, 0) and
// a shape at (5, 3, 0) the result is (0, 2, 0). The body's scale is not used, so distances stay in
// world units. On false, pose is left as it was.
bool Collider::ComputeLocalPose(const Transform& bodyTransform, PxTransform& pose) const
{
    const Transform* transform = GetTransform();
    if (transform == nullptr)
        return false;
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform.GetPositionAndRotation(bodyPosition, bodyRotation);
    const ColliderFrame frame = GetShapeFrame(*transform);
    // The conjugate equals the inverse for unit quaternions alone, hence the normalizing first.
    const Quaternionf inverse = Conjugate(Normalize(bodyRotation));
    ColliderFrame local;
    local.position = RotateByQuaternion(inverse, frame.position - bodyPosition);
    local.rotation = inverse * frame.rotation;
    if (!IsFiniteFrame(local))
    {
        LogNonFinitePose(*this);
        return false;
    }
    local.rotation = Normalize(local.rotation);
    pose = FrameToPx(local);
    return true;
}

// The plain frame is the transform's position and rotation, without scale.
ColliderFrame Collider::GetShapeFrame(const Transform& transform) const
{
    ColliderFrame frame;
    transform.GetPositionAndRotation(frame.position, frame.rotation);
    return frame;
}

// Moves the whole actor and leaves the shape's local pose alone, which suits a static actor with a
// single shape. A non-finite frame is logged and the actor stays where it was.
void Collider::UpdateStaticActorPose()
{
    const Transform* transform = GetTransform();
    if (m_Shape == nullptr || transform == nullptr)
        return;
    ColliderFrame frame = GetShapeFrame(*transform);
    if (!IsFiniteFrame(frame))
    {
        LogNonFinitePose(*this);
        return;
    }
    frame.rotation = Normalize(frame.rotation);
    m_Shape->getActor()->setGlobalPose(FrameToPx(frame));
}

void Collider::SetStaticPoseWithOffset(const Vector3f&)
{
    // The kinds' shape frame already carries the offset (the centre).
    UpdateStaticActorPose();
}

// Answers a change of the transform or of the collider's own centre. The order counts: first the
// right actor, then the size, then the pose on that actor.
void Collider::TransformChanged(int flags)
{
    // A new parent matters when it leads to a different body. Otherwise the shape stays on its
    // actor and is just moved.
    if ((flags & kParentChanged) != 0 && m_Shape != nullptr && GetAttachedRigidbody() != FindAttachedRigidbody(nullptr))
        RecreateShape();
    // Tested after the rebuild, which may have failed and left no shape.
    if (m_Shape == nullptr)
        return;
    if ((flags & kScaleChanged) != 0)
        ScaleChanged();
    if (Rigidbody* body = GetAttachedRigidbody())
    {
        const GameObject* bodyObject = body->GetGameObjectPtr();
        const Transform* bodyTransform = bodyObject != nullptr ? static_cast<Transform*>(bodyObject->FindTransform()) : nullptr;
        PxTransform pose;
        if (bodyTransform != nullptr && ComputeLocalPose(*bodyTransform, pose))
            ApplyLocalPose(pose);
        // A collider on the body's own object moves with it, so the mass distribution stays valid.
        // One on a child object shifts relative to the body, and a new scale or centre changes the
        // distribution in either case.
        if (bodyObject != m_GameObject || (flags & (kScaleChanged | kColliderOwnChange)) != 0)
            body->MarkMassDistributionDirty();
        return;
    }
    UpdateStaticActorPose();
}

void Collider::ApplyLocalPose(const PxTransform& pose)
{
    if (m_Shape == nullptr)
        return;
    m_Shape->setLocalPose(pose);
    PxRigidActor* actor = m_Shape->getActor();
    if (actor->getType() == PxActorType::eRIGID_DYNAMIC && actor->getScene() != nullptr)
    {
        PxRigidDynamic* dynamic = static_cast<PxRigidDynamic*>(actor);
        // The kit does not wake a body when a shape on it moves, so a sleeping one would ignore
        // the change. Waking is allowed just for non-kinematic actors in a scene, which explains
        // both tests.
        if ((dynamic->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0)
            dynamic->wakeUp();
    }
}

void Collider::UpdateRigidbodyMass()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->MarkMassDistributionDirty();
}

// ---- Properties

void Collider::SetIsTrigger(bool trigger)
{
    // Stored even without a shape, because creation reads it when choosing the flags.
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    m_Shape->setFlags(ShapeFlagsFor(m_Shape->getFlags(), m_Shape->getGeometryType(), *m_Shape->getActor()));
    // The shape may have gained or lost its simulation flag, so the mass distribution is worked
    // out again.
    UpdateRigidbodyMass();
}

PhysicMaterial* Collider::GetMaterial() const
{
    return m_Material;
}

void Collider::SetMaterial(PhysicMaterial* material)
{
    if (!SupportsMaterial())
        ReportLogMessage(Format("Setting the Material property is not supported for Colliders of type %s.",
                                GetTypeRecord()->className),
                         0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
    // Null is a valid value: KitMaterial then falls back to the manager's default.
    m_Material = material;
    if (m_Shape == nullptr)
        return;
    PxMaterial* kit = KitMaterial();
    if (kit != nullptr)
        m_Shape->setMaterials(&kit, 1);
}

void Collider::SetContactOffset(float offset)
{
    if (m_Shape == nullptr)
        return;
    // Written as a negated comparison so that NaN is refused too; infinity needs the second test.
    if (!(offset > 0.0f) || !std::isfinite(offset))
    {
        ReportLogMessage("Contact offset must be greater than zero", 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

// Switches the same 0x10 that CreateShapeOnActor sets for a body with collisions off. The query
// data is untouched, so rays and overlaps still find the shape.
void Collider::SetNoCollisionsBit(bool on)
{
    if (m_Shape == nullptr)
        return;
    PxFilterData data = m_Shape->getSimulationFilterData();
    data.word2 = on ? (data.word2 | 0x10u) : (data.word2 & ~0x10u);
    m_Shape->setSimulationFilterData(data);
}

void Collider::OnComponentFlagsChanged(uint32_t mask)
{
    // A body rewrites the words of the shapes on its actor itself.
    if (m_Shape == nullptr || m_Shape->getActor()->userData != nullptr)
        return;
    if ((mask & (1u << 9)) != 0)
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->CopyColliderPairsToStayMap(*this);
    PxFilterData data = m_Shape->getSimulationFilterData();
    // The counterpart of the layer handler: here the layer in the low 8 bits stays and the report
    // flags above it are replaced.
    data.word0 = (ContactReportFlags(mask) << 8) | (data.word0 & 0xffu);
    m_Shape->setSimulationFilterData(data);
}

// ---- Bounds, rays and the ignore list

AABB Collider::GetWorldBounds() const
{
    // Without a shape the result is a box of zero size at the transform's position, or at the
    // origin without a transform.
    if (m_Shape == nullptr)
    {
        const Transform* transform = GetTransform();
        return AABB(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    }
    // An inflation of 1 returns the box as it is, without the kit's usual small margin.
    const PxBounds3 box = PxShapeExt::getWorldBounds(*m_Shape, *m_Shape->getActor(), 1.0f);
    const Vector3f minimum(box.minimum.x, box.minimum.y, box.minimum.z);
    const Vector3f maximum(box.maximum.x, box.maximum.y, box.maximum.z);
    // The kit gives corners, AABB takes centre and half size: (0, 0, 0) to (2, 4, 6) becomes
    // centre (1, 2, 3) with extent (1, 2, 3).
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

Vector3f Collider::ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const
{
    if (m_Shape == nullptr)
    {
        const Transform* transform = GetTransform();
        const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        squaredDistance = SqrMagnitude(point - position);
        return position;
    }
    const AABB bounds = GetWorldBounds();
    const Vector3f minimum = bounds.m_Center - bounds.m_Extent, maximum = bounds.m_Center + bounds.m_Extent;
    // Clamps the point to the box on each axis. With a box from -1 to 1, the point (3, 0.5, 0)
    // gives (1, 0.5, 0) and a squared distance of 4. A point inside the box is returned itself,
    // with distance 0.
    const Vector3f nearest(std::min(std::max(point.x, minimum.x), maximum.x), std::min(std::max(point.y, minimum.y), maximum.y),
                           std::min(std::max(point.z, minimum.z), maximum.z));
    squaredDistance = SqrMagnitude(point - nearest);
    return nearest;
}

// Tests the ray against this one shape and not the scene, so other colliders in between do not
// matter. On false, hit is not written.
bool Collider::Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit& hit) const
{
    if (m_Shape == nullptr)
        return false;
    PxRaycastHit kitHit;
    const PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eUV;
    if (PxShapeExt::raycast(*m_Shape, *m_Shape->getActor(), PxVec3(origin.x, origin.y, origin.z),
                            PxVec3(direction.x, direction.y, direction.z), KitQueryDistance(maxDistance),
                            flags, 1, &kitHit) == 0 ||
        !(kitHit.distance > 0.0f))
        return false;
    ConvertKitHit(kitHit, hit);
    hit.collider = const_cast<Collider*>(this);
    return true;
}

// The binary search needs the list sorted by address, an order that SetIgnoreCollision keeps.
bool Collider::IsIgnoring(const Collider* other) const
{
    return std::binary_search(m_IgnoreList.begin(), m_IgnoreList.end(), other);
}

// Changes the list of this collider alone. As ColliderPairIgnored wants both ids in the map, the
// pair has to be set from the other side too. Null and the collider itself are turned down.
void Collider::SetIgnoreCollision(Collider* other, bool ignore)
{
    if (other == this || other == nullptr)
        return;
    // Writing the data back unchanged makes the kit filter the shape's pairs again.
    if (m_Shape != nullptr)
        m_Shape->setSimulationFilterData(m_Shape->getSimulationFilterData());
    auto found = std::lower_bound(m_IgnoreList.begin(), m_IgnoreList.end(), other);
    const bool present = found != m_IgnoreList.end() && *found == other;
    // Inserting at the lower bound keeps the list sorted, and the check for presence means that
    // ignoring the same collider twice leaves one entry.
    if (ignore && !present)
        m_IgnoreList.insert(found, other);
    else if (!ignore && present)
        m_IgnoreList.erase(found);
    // Keeps the map in step with the list: an empty list takes the collider out, so the filter's
    // first lookup can end early for colliders that ignore nothing.
    if (m_IgnoreList.empty())
        IgnoringColliders().erase(static_cast<PxU32>(GetInstanceID()));
    else
        IgnoringColliders()[static_cast<PxU32>(GetInstanceID())] = this;
}
