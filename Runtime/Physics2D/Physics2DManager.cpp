/*
 * Runs the 2D physics step and carries its results into the transforms. The fixed-update hook
 * steps the engine world, writes body poses back parents first, then runs effectors, joint breaks
 * and contact reports; the interpolation hook later blends or extrapolates poses between steps.
 * Bodies, joints and effectors sit in intrusive lists held by the manager, while the global state
 * holds the world, its ground body and the contact listener. The manager is created and published
 * by the module callbacks, and InitializePhysics2D must run after that because it copies the
 * published pointer.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviourRuntime.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Bindings/Physics2DComponentBindings.h"
#include "Runtime/Physics2D/Bindings/Physics2DEffectorBindings.h"
#include "Runtime/Physics2D/Bindings/Physics2DJointBindings.h"
#include "Runtime/Physics2D/Bindings/Physics2DQueryBindings.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Objects/TimeManager.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
// Null before InitializePhysics2D and again once ShutdownPhysics2D has detached it, so the
// accessors below test it and hand out null instead of reading through it.
Physics2DGlobalState* s_State = nullptr;
// The module's player-loop slots, named by their hooks in the one slot table.
constexpr int kPhysics2DFixedUpdateSlot = PlayerLoopSlotOfHook("Physics2DFixedUpdateHook");
constexpr int kPhysics2DInterpolateSlot = PlayerLoopSlotOfHook("Physics2DInterpolateHook");
// Pins the slot numbers at compile time: moving either hook in the slot table stops the build here
// instead of silently changing when physics runs in the frame.
static_assert(kPhysics2DFixedUpdateSlot == 40 && kPhysics2DInterpolateSlot == 44);

// How the scripting host turns a "Collision2D" message parameter into its managed object.
ScriptingObjectPtr ConvertCollision2D(const void* contact)
{
    Physics2DModuleInterface* module = GetPhysics2DModule();
    return module != nullptr ? static_cast<ScriptingObjectPtr>(module->CreateCollision2D(contact)) : nullptr;
}
} // namespace

Physics2DGlobalState* GetPhysics2DGlobalState()
{
    return s_State;
}
// Fetch the world afresh rather than keeping the pointer: ResetWorldIfEmpty can delete it and
// create another when a scene unloads. The same goes for the ground body.
b2World* GetPhysics2DWorld()
{
    return s_State != nullptr ? s_State->world : nullptr;
}
b2Body* GetPhysics2DGroundBody()
{
    return s_State != nullptr ? s_State->groundBody : nullptr;
}
Physics2DManager* GetPhysics2DManager()
{
    return s_State != nullptr ? s_State->manager : nullptr;
}

Physics2DManager::Physics2DManager() : m_ColliderClasses(kMemPhysics), m_IgnoredPairs(0, kMemPhysics2D)
{
    // The hash table needs its two reserved keys before the first insert: one marks free slots,
    // the other erased ones. Neither pair may ever be stored as a real entry.
    m_IgnoredPairs.set_empty_key(EmptyCollider2DPair());
    m_IgnoredPairs.set_deleted_key(DeletedCollider2DPair());
    for (IntrusiveListNode& bucket : m_DepthBuckets)
        bucket.InitializeAsListHead();
    m_Effectors.InitializeAsListHead();
    m_Interpolation.InitializeAsListHead();
    m_Joints.InitializeAsListHead();
    // Without a registered Collider2D type the class list stays empty, and
    // SetColliderTransformMessages then has nothing to switch.
    if (Collider2D::s_TypeRecord.className != nullptr)
        FindAllDerivedClasses(Collider2D::s_TypeRecord, m_ColliderClasses, true);
}

// The nodes live inside the bodies, joints and effectors, which the manager does not own. They are
// unlinked, not deleted, so that none is left pointing at a list head inside freed memory. Each
// loop takes the first node until the head points to itself.
Physics2DManager::~Physics2DManager()
{
    for (IntrusiveListNode& bucket : m_DepthBuckets)
        while (bucket.GetNext() != &bucket)
            bucket.GetNext()->Unlink();
    while (m_Interpolation.GetNext() != &m_Interpolation)
        m_Interpolation.GetNext()->Unlink();
    while (m_Joints.GetNext() != &m_Joints)
        m_Joints.GetNext()->Unlink();
    while (m_Effectors.GetNext() != &m_Effectors)
        m_Effectors.GetNext()->Unlink();
}

namespace
{
// Works for a body's depth node and its interpolation node alike, since UpdateRigidbodyDepth sets
// the owner of both. It must not be given a list head, which has no owner.
Rigidbody2D& OwnerOf(IntrusiveListNode* node)
{
    return *static_cast<Rigidbody2DListNode*>(node)->owner;
}

// The exponent bits all ones: infinite or NaN.
bool IsNonFinite(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // For example 1.0f has the bits 0x3F800000, which the mask leaves different from 0x7F800000,
    // while infinity (0x7F800000) and a NaN such as 0x7FC00000 both match. The sign bit is masked
    // out, so negative infinity matches too.
    return (bits & 0x7F800000u) == 0x7F800000u;
}

Quaternionf RotationAboutZ(float radians)
{
    // A quaternion holds half the angle: a quarter turn of pi/2 gives z = w = sin(pi/4), about
    // 0.7071.
    return Quaternionf(0.0f, 0.0f, std::sin(radians * 0.5f), std::cos(radians * 0.5f));
}

// The interpolation pass follows one chain of pointers per body: the list node, the rigidbody,
// its engine body and game object, the game object's component list, the transform, the
// transform's hierarchy block, the transform's entries there and its parent's. The player's
// allocators put those blocks anywhere, so each link would miss in turn. The pass therefore looks
// ahead along the list: the body k places ahead has link kInterpolationLinks - k asked for, one
// body before the next link is read through it. Every pointer is read afresh from the list as it
// is at that moment (a handler of the previous write may have changed it) and only prefetch
// hints come out: nothing is stored, and what the pass reads and writes is unchanged. The helpers
// are always inlined: a call that only prefetches counts as free of effects, and -O2 drops it.
constexpr int kInterpolationLinks = 8;

[[gnu::always_inline]] inline void PrefetchBytes(const void* address, size_t bytes)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(address) & ~uintptr_t(63);
    const uintptr_t last = reinterpret_cast<uintptr_t>(address) + bytes - 1;
    for (uintptr_t line = first; line <= last; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// The transform as GameObject::QueryComponentByType finds it: the first pair in list order whose
// type index lies in the class's range (the registry's own test), without the call.
[[gnu::always_inline]] inline Transform* TransformIn(const dynamic_array<ComponentPair>& components)
{
    const TypeRange range = Transform::s_TypeRecord.GetRange();
    for (const ComponentPair& pair : components)
        if (range.Contains(pair.typeIndex))
            return static_cast<Transform*>(pair.component);
    return nullptr;
}

// Rigidbody2D::GetTransformPtr without its two calls, for the passes that ask it of every body.
[[gnu::always_inline]] inline Transform* TransformOfBody(const Rigidbody2D& body)
{
    const GameObject* object = body.GetGameObjectPtr();
    return object != nullptr ? TransformIn(object->GetComponentContainer()) : nullptr;
}

// Reads the chain of the node's body up to the link and asks for that link's lines.
template <int Link>
[[gnu::always_inline]] inline void PrefetchInterpolationLink(const IntrusiveListNode* node)
{
    // Each link may read only through blocks that lower links have already asked for; a read
    // further down the chain would itself stall on a miss. A new link therefore needs its own step
    // here, a higher kInterpolationLinks and its place in the chain order.
    if constexpr (Link == 0)
    {
        __builtin_prefetch(node);
        return;
    }
    const Rigidbody2D& body = *static_cast<const Rigidbody2DListNode*>(node)->owner;
    if constexpr (Link == 1)
    {
        PrefetchBytes(&body, sizeof(Rigidbody2D));
        return;
    }
    const GameObject* object = body.GetGameObjectPtr();
    if constexpr (Link == 2)
    {
        __builtin_prefetch(body.m_Body);
        if (object != nullptr)
            __builtin_prefetch(&object->GetComponentContainer());
        return;
    }
    // The null tests from here on mirror those of the pass itself: a body without a game object,
    // transform or hierarchy is simply not looked ahead for.
    if (object == nullptr)
        return;
    const dynamic_array<ComponentPair>& components = object->GetComponentContainer();
    if constexpr (Link == 3)
    {
        __builtin_prefetch(components.data());
        return;
    }
    const Transform* transform = TransformIn(components);
    if (transform == nullptr)
        return;
    if constexpr (Link == 4)
    {
        PrefetchBytes(transform, sizeof(Transform));
        return;
    }
    const TransformAccess access = transform->GetTransformAccess();
    const TransformHierarchy* h = access.hierarchy;
    if (h == nullptr)
        return;
    if constexpr (Link == 5)
    {
        PrefetchBytes(h, sizeof(TransformHierarchy));
        return;
    }
    if constexpr (Link == 6)
    {
        PrefetchBytes(&h->localTransforms[access.index], sizeof(TransformTRS));
        __builtin_prefetch(&h->parentIndices[access.index]);
        return;
    }
    const int32_t parent = h->parentIndices[access.index];
    // A root has a negative parent index, so there is no parent entry to fetch.
    if (parent >= 0)
        PrefetchBytes(&h->localTransforms[parent], sizeof(TransformTRS));
}

// Walks Link + 1 bodies ahead: the next body gets link Link, the last one link 0.
template <int Link>
[[gnu::always_inline]] inline void PrefetchInterpolationAhead(const IntrusiveListNode* node,
                                                              const IntrusiveListNode& end)
{
    // Started at link 7, this gives the next body link 7, the one after it link 6, and the eighth
    // link 0. Near the end of the list it stops at the head, which is not a body node and must not
    // be read as one.
    node = node->GetNext();
    if (node == &end)
        return;
    PrefetchInterpolationLink<Link>(node);
    if constexpr (Link > 0)
        PrefetchInterpolationAhead<Link - 1>(node, end);
}

int DepthOf(const Transform* transform)
{
    // Counts ancestors: a root or a null transform gives 0, a grandchild 2. The count stops at the
    // last bucket's index, so deeper bodies share that bucket and the result is always a valid
    // index into m_DepthBuckets.
    int depth = 0;
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
         parent != nullptr && depth < kPhysics2DDepthBucketCount - 1; parent = parent->GetParent())
        ++depth;
    return depth;
}
} // namespace

void Physics2DManager::UpdateRigidbodyDepth(Rigidbody2D& body)
{
    body.depthNode.owner = &body;
    body.interpolationNode.owner = &body;
    // Inserting before the head appends at the bucket's end. The interpolation node is not linked
    // here; the flag below makes the next FixedUpdate rebuild that list from the buckets.
    body.depthNode.InsertBefore(m_DepthBuckets[DepthOf(body.GetTransformPtr())]);
    m_InterpolationRebuild = true;
}

void Physics2DManager::RemoveRigidbody(Rigidbody2D& body)
{
    // Both nodes come off at once instead of waiting for the rebuild, because Interpolate may walk
    // its list before the next fixed step and would reach the removed body.
    body.depthNode.Unlink();
    body.interpolationNode.Unlink();
    m_InterpolationRebuild = true;
}

void Physics2DManager::SetColliderTransformMessages(bool on)
{
    MessageHandler& handler = GetMessageHandler();
    // The runtime type index selects the callback entry, so a class that has not been given one is
    // skipped.
    for (const TypeRecord* type : m_ColliderClasses)
        if (type->runtimeTypeIndex != kUndefinedRuntimeTypeIndex)
            handler.SetMessageCallbackBit(kOnTransformChanged.messageID, type->runtimeTypeIndex, on);
    m_TransformMessages = on;
}

void Physics2DManager::WriteBackPose(Rigidbody2D& body, int depth)
{
    b2Body* engineBody = body.m_Body;
    if (engineBody == nullptr)
        return;
    // A sleeping body has not moved, so its transform is left alone. A static body below a parent
    // is the exception: the parent may have been written earlier in this walk and carried the
    // child along, so the child is put back at its engine pose.
    if (!engineBody->IsAwake() && !(depth >= 1 && body.m_BodyType == Rigidbody2D::kStatic))
        return;
    Transform* transform = body.GetTransformPtr();
    if (transform == nullptr)
        return;
    b2Vec2 position = engineBody->GetPosition();
    float angle = engineBody->GetAngle();
    if (IsNonFinite(position.x) || IsNonFinite(position.y) || IsNonFinite(angle))
    {
        // The reset works on the body, so position and angle have to be read again afterwards; the
        // values read above are still the non-finite ones.
        body.ResetNonFinitePose();
        position = engineBody->GetPosition();
        angle = engineBody->GetAngle();
    }
    // One walk of the hierarchy for both; z and the tilt about x and y stay the transform's.
    Vector3f worldPosition;
    Quaternionf q;
    transform->GetPositionAndRotation(worldPosition, q);
    worldPosition.x = position.x;
    worldPosition.y = position.y;
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    // The twist about z is (0, 0, z, w) normalised: the rotation by 2·atan2(z, w), without the trig.
    const float twistLength = std::sqrt(q.z * q.z + q.w * q.w);
    // With z and w both zero there is no twist to normalise, and identity avoids a division by
    // zero.
    const Quaternionf twist =
        twistLength > 0.0f ? Quaternionf(0.0f, 0.0f, q.z / twistLength, q.w / twistLength) : Quaternionf(0, 0, 0, 1);
    // Read right to left: take the transform's rotation, remove its old twist about z, then turn
    // by the engine's angle. If q is a pure quarter turn about z, the twist equals q, the two
    // cancel, and the result is exactly RotationAboutZ(angle). Any tilt about x or y survives the
    // cancelling.
    const Quaternionf rotation = RotationAboutZ(angle) * Conjugate(twist) * q;
    // Stays true across the write and both pose updates, so code reached from
    // SetPositionAndRotation can recognise the change as the body's own. It must be cleared on
    // every path out of this block.
    body.writingTransform = true;
    transform->SetPositionAndRotation(worldPosition, rotation);
    body.currentPose = Physics2DPose{worldPosition, rotation};
    body.transformPose = body.currentPose;
    body.writingTransform = false;
}

void Physics2DManager::FixedUpdate()
{
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    // This must come before the step, while the bodies still hold the poses of the last one. The
    // list can contain a body whose mode has since become none, since it is rebuilt only on
    // request; such a body takes the reset branch.
    for (IntrusiveListNode* node = m_Interpolation.GetNext(); node != &m_Interpolation; node = node->GetNext())
    {
        Rigidbody2D& body = OwnerOf(node);
        if (!body.m_Simulated)
            continue;
        if (body.m_Interpolate != Rigidbody2D::kInterpolateNone)
            body.BeginInterpolatedStep();
        else
            body.ResetPoses(false);
    }
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings the step falls back to 8 velocity and 3 position iterations; without a time
    // manager dt is 0.
    world->Step(dt, settings != nullptr ? settings->GetVelocityIterations() : 8,
                settings != nullptr ? settings->GetPositionIterations() : 3);

    // The write-back runs with the colliders' own transform handlers silenced, parents first.
    SetColliderTransformMessages(false);
    // The old list is emptied before the bucket walk refills it. As the walk goes by rising depth
    // and appends, the interpolation list also ends up ordered by depth, which Interpolate relies
    // on to write parents before their children.
    if (m_InterpolationRebuild)
        while (m_Interpolation.GetNext() != &m_Interpolation)
            m_Interpolation.GetNext()->Unlink();
    for (int depth = 0; depth < kPhysics2DDepthBucketCount; ++depth)
    {
        IntrusiveListNode& bucket = m_DepthBuckets[depth];
        for (IntrusiveListNode* node = bucket.GetNext(); node != &bucket; node = node->GetNext())
        {
            Rigidbody2D& body = OwnerOf(node);
            if (!body.m_Simulated)
                continue;
            // Pending moves are finished before the write-back, so the pose read from the engine
            // body already reflects them.
            body.FinishMovePosition();
            body.FinishMoveRotation();
            if (m_InterpolationRebuild && body.m_Interpolate != Rigidbody2D::kInterpolateNone)
                body.interpolationNode.InsertBefore(m_Interpolation);
            WriteBackPose(body, depth);
        }
    }
    // Cleared only after every bucket has been walked; clearing it inside the loop would leave
    // later bodies out of the list.
    m_InterpolationRebuild = false;
    SetColliderTransformMessages(true);
    UpdateEffectors(dt);
    BreakJoints(dt);

    // Scripts may not destroy objects at once while the contacts report.
    const uint32_t restricted = SetRestrictedOperations(kRestrictComponentDestroyImmediate);
    // The state is looked up again here because the joint callbacks have run since the world was
    // fetched.
    if (Physics2DGlobalState* state = GetPhysics2DGlobalState())
        state->contacts.ReportContacts();
    // Puts back the earlier mask instead of clearing it, so restrictions set by an outer caller
    // stay in force.
    SetRestrictedOperations(restricted);
}

void Physics2DManager::AddEffector(Effector2D& effector)
{
    // The owner is set before linking because UpdateEffectors reads it from whatever node it finds
    // in the list.
    effector.m_EffectorListNode.owner = &effector;
    effector.m_EffectorListNode.InsertBefore(m_Effectors);
}

void Physics2DManager::RemoveEffector(Effector2D& effector)
{
    effector.m_EffectorListNode.Unlink();
}

void Physics2DManager::UpdateEffectors(float dt)
{
    // The per-step work only adds forces and changes velocities: nothing joins or leaves the list.
    for (IntrusiveListNode* node = m_Effectors.GetNext(); node != &m_Effectors; node = node->GetNext())
    {
        Effector2D& effector = *static_cast<Effector2DListNode*>(node)->owner;
        // An effector touching nothing is passed over, so UpdateEffector can count on at least one
        // contact.
        if (!effector.GetContacts().empty())
            effector.UpdateEffector(dt);
    }
}

void Physics2DManager::AddJoint(Joint2D& joint)
{
    joint.m_JointListNode.owner = &joint;
    joint.m_JointListNode.InsertBefore(m_Joints);
}

void Physics2DManager::RemoveJoint(Joint2D& joint)
{
    joint.m_JointListNode.Unlink();
}

void Physics2DManager::BreakJoints(float dt)
{
    if (m_Joints.GetNext() == &m_Joints)
        return;
    // The walk goes over ids taken before any callback runs: a callback may unlink or destroy
    // other joints, and a joint already gone is skipped.
    dynamic_array<InstanceID> listed(kMemTempAlloc);
    // Ids are gathered instead of pointers because an id can be looked up again after its object
    // is destroyed, while a pointer would dangle.
    for (IntrusiveListNode* node = m_Joints.GetNext(); node != &m_Joints; node = node->GetNext())
        listed.push_back(static_cast<Joint2DListNode*>(node)->owner->GetInstanceID());
    for (InstanceID id : listed)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !object->IsDerivedFrom(Joint2D::s_TypeRecord))
            continue;
        Joint2D& joint = *static_cast<Joint2D*>(object);
        // A joint can still exist as an object yet have been unlinked by an earlier callback; it
        // no longer takes part.
        if (!joint.m_JointListNode.IsInList())
            continue;
        bool broken = false;
        // An infinite limit means unbreakable, and skipping it also saves asking for the reaction.
        if (joint.GetBreakForce() != kJoint2DInfinity)
        {
            const Vector2f force = joint.GetReactionForce(dt);
            // The comparison is strict: a reaction of (3, 4) has length 5, so a break force of 5
            // holds while 4.9 breaks.
            broken = std::sqrt(force.x * force.x + force.y * force.y) > joint.GetBreakForce();
        }
        // The torque is compared signed: a reaction in the negative sense never breaks.
        if (!broken && joint.GetBreakTorque() != kJoint2DInfinity)
            broken = joint.GetReactionTorque(dt) > joint.GetBreakTorque();
        if (!broken)
            continue;
        const uint32_t previous = SetRestrictedOperations(kRestrictComponentDestroyImmediate);
        // The message goes out while the joint still exists, since it carries a pointer to it.
        // Receivers must not keep that pointer, because the joint is destroyed right after.
        if (GameObject* owner = joint.GetGameObjectPtr())
        {
            MessageData data(&Joint2D::s_TypeRecord, reinterpret_cast<intptr_t>(&joint));
            owner->SendMessageAny(kOnJointBreak2D, data);
        }
        SetRestrictedOperations(previous);
        // The handler may have destroyed the joint already, so it is found again by id and its
        // type checked before the cast; the earlier reference is not used past this point.
        Object* survivor = id != 0 ? InstanceIDToObject(id) : nullptr;
        if (survivor != nullptr && survivor->IsDerivedFrom(Joint2D::s_TypeRecord) &&
            static_cast<Joint2D*>(survivor)->GetGameObjectPtr() != nullptr)
            DestroyObjectChecked(survivor, true);
    }
}

void Physics2DManager::Interpolate()
{
    if (m_Interpolation.GetNext() == &m_Interpolation)
        return;
    SetColliderTransformMessages(false);
    MessageHandler& handler = GetMessageHandler();
    const uint32_t rigidbodyIndex = Rigidbody2D::s_TypeRecord.runtimeTypeIndex;
    // Rigidbodies are silenced as well as colliders: the poses written here are for display
    // between steps and must not be taken for moves of the bodies. Both switches are turned back
    // on at the end, so an early return added in between would leave them off.
    handler.SetMessageCallbackBit(kOnTransformChanged.messageID, rigidbodyIndex, false);
    const TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetCurTime() : 0.0;
    const double fixedTime = time != nullptr ? time->GetFixedTime() : 0.0;
    const float fixedDelta = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
    // The blend factor and the time since the step are the same for every body (computed once:
    // the compiler may not move a division that could trap out of the branch that needs it).
    float t = fixedDelta > 0.0f ? static_cast<float>((now - fixedTime) / fixedDelta) : 1.0f;
    // With a step of 0.02, a fixed time of 1.00 and a current time of 1.005, t is 0.25, and a body
    // going from x = 2 to x = 4 is shown at 2.5. The clamp keeps the blend between the two poses;
    // without a usable step length t is 1, which shows the current pose.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    // Not clamped, unlike t: extrapolation runs on for as long as the next step is outstanding.
    const float elapsed = static_cast<float>(now - fixedTime);
    for (IntrusiveListNode* node = m_Interpolation.GetNext(); node != &m_Interpolation; node = node->GetNext())
    {
        PrefetchInterpolationAhead<kInterpolationLinks - 1>(node, m_Interpolation);
        Rigidbody2D& body = OwnerOf(node);
        if (!body.m_Simulated || !body.interpolationValid || body.m_Interpolate == Rigidbody2D::kInterpolateNone)
            continue;
        // A sleeping body keeps the transform it has. One without an engine body is not stopped by
        // this test.
        if (body.m_Body != nullptr && !body.m_Body->IsAwake())
            continue;
        Transform* transform = TransformOfBody(body);
        if (transform == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        if (body.m_Interpolate == Rigidbody2D::kInterpolate)
        {
            const Vector3f& from = body.previousPose.position;
            const Vector3f& to = body.currentPose.position;
            position = Vector3f(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                                from.z + (to.z - from.z) * t);
            rotation = Slerp(body.previousPose.rotation, body.currentPose.rotation, t);
        }
        else
        {
            // Extrapolation starts from the current pose alone and carries it on at the present
            // velocity: 3 units per second for 0.01 seconds adds 0.03.
            const Vector2f velocity = body.GetVelocity();
            position = body.currentPose.position;
            position.x += velocity.x * elapsed;
            position.y += velocity.y * elapsed;
            const float omega = body.GetAngularVelocityRadians();
            // The factor turns radians into degrees, so the threshold is a millionth of a degree
            // per second. Below it the rotation is copied unchanged.
            rotation = std::fabs(omega) * 57.29578f > 1e-6f
                           ? RotationAboutZ(omega * elapsed) * body.currentPose.rotation
                           : body.currentPose.rotation;
        }
        // Depth belongs to the transform, not to 2D physics, so its present z replaces the one
        // taken from the poses.
        position.z = transform->GetPosition().z;
        body.writingTransform = true;
        transform->SetPositionAndRotation(position, rotation);
        // Records what was written but leaves currentPose alone, since that is the simulated pose
        // from which the following frames still blend or extrapolate.
        body.transformPose = Physics2DPose{position, rotation};
        body.writingTransform = false;
    }
    handler.SetMessageCallbackBit(kOnTransformChanged.messageID, rigidbodyIndex, true);
    SetColliderTransformMessages(true);
}

void Physics2DGlobalState::CreateWorld(const b2Vec2& gravity)
{
    world = new b2World(gravity);
    // The world keeps pointers to these two members of the state, so it must be destroyed before
    // the state is.
    world->SetContactListener(&contacts);
    world->SetContactFilter(&contactFilter);
    b2BodyDef def;
    def.type = b2_staticBody;
    def.allowSleep = true;
    def.awake = false;
    def.active = true;
    def.gravityScale = 1.0f;
    def.userData = nullptr;
    // A static body without fixtures. It counts in the world's body total, which ResetWorldIfEmpty
    // allows for.
    groundBody = world->CreateBody(def);
}

void Physics2DGlobalState::DestroyWorld()
{
    // A second call finds the world null and does nothing.
    if (world == nullptr)
        return;
    if (groundBody != nullptr)
        world->DestroyBody(groundBody);
    groundBody = nullptr;
    delete world;
    world = nullptr;
}

void Physics2DGlobalState::ResetWorldIfEmpty()
{
    Physics2DGlobalState* state = s_State;
    if (state == nullptr || state->world == nullptr)
        return;
    b2World& world = *state->world;
    // The ground body is always one of the count, so a total of 1 means no other body remains. A
    // single remaining joint also keeps the world.
    if (world.GetBodyCount() > 1 || world.GetJointCount() > 0)
        return;
    // Fixtures or joints attached to the ground body would be lost with it, so they keep the world
    // too.
    if (state->groundBody != nullptr &&
        (state->groundBody->GetFixtureList() != nullptr || state->groundBody->GetJointList() != nullptr))
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Gravity is read before the new world is made, so a rebuilt world follows the current
    // settings, whereas the first one starts with the fixed default.
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    state->DestroyWorld();
    state->CreateWorld(b2Vec2(gravity.x, gravity.y));
}

void CreatePhysics2DManager()
{
    Physics2DManager* manager = static_cast<Physics2DManager*>(
        AllocateWithLabel(sizeof(Physics2DManager), kMemPhysics2D, 16, __FILE__, __LINE__));
    new (manager) Physics2DManager();
    // Publishing comes after construction, so nobody can fetch a manager that is only half built.
    SetPhysics2DModule(manager);
    GetScriptCollisionConversions().collision2D = &ConvertCollision2D;
}

void DestroyPhysics2DManager()
{
    Physics2DModuleInterface* module = GetPhysics2DModule();
    if (module == nullptr)
        return;
    // Cleared only if it is still this module's converter; one installed by someone else stays.
    if (GetScriptCollisionConversions().collision2D == &ConvertCollision2D)
        GetScriptCollisionConversions().collision2D = nullptr;
    module->~Physics2DModuleInterface();
    FreeWithLabel(module, kMemPhysics2D);
    SetPhysics2DModule(nullptr);
    // The global state caches the same pointer, and the player-loop hooks go through it. Clearing
    // it makes them skip instead of calling into freed memory.
    if (s_State != nullptr)
        s_State->manager = nullptr;
}

void Physics2DFixedUpdateHook()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->FixedUpdate();
}

void Physics2DInterpolateHook()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->Interpolate();
}

void InitializePhysics2D()
{
    // A repeated call changes nothing, which also keeps the scene callback from being registered
    // twice.
    if (s_State != nullptr)
        return;
    GetEngineEventCallbacks().didUnloadScene.Register(&Physics2DGlobalState::ResetWorldIfEmpty);
    s_State = static_cast<Physics2DGlobalState*>(
        AllocateWithLabel(sizeof(Physics2DGlobalState), kMemPhysics, 16, __FILE__, __LINE__));
    new (s_State) Physics2DGlobalState();
    // The module's initialize runs before the class initialisation and has published the manager.
    s_State->manager = static_cast<Physics2DManager*>(GetPhysics2DModule());
    s_State->CreateWorld(b2Vec2(0.0f, -9.81f));
    // The hooks go in last, once the manager and world they use are in place.
    GetPlayerLoopHooks()[kPhysics2DFixedUpdateSlot] = &Physics2DFixedUpdateHook;
    GetPlayerLoopHooks()[kPhysics2DInterpolateSlot] = &Physics2DInterpolateHook;
}

void ShutdownPhysics2D()
{
    if (s_State == nullptr)
        return;
    GetEngineEventCallbacks().didUnloadScene.Unregister(&Physics2DGlobalState::ResetWorldIfEmpty);
    // The world goes while its listener and filter still exist. The global pointer is then cleared
    // before the state is destroyed, so that the accessors return null during the destructor.
    s_State->DestroyWorld();
    s_State->manager = nullptr;
    Physics2DGlobalState* state = s_State;
    s_State = nullptr;
    state->~Physics2DGlobalState();
    FreeWithLabel(state, kMemPhysics);
    if (GetPlayerLoopHooks()[kPhysics2DFixedUpdateSlot] == &Physics2DFixedUpdateHook)
        GetPlayerLoopHooks()[kPhysics2DFixedUpdateSlot] = nullptr;
    if (GetPlayerLoopHooks()[kPhysics2DInterpolateSlot] == &Physics2DInterpolateHook)
        GetPlayerLoopHooks()[kPhysics2DInterpolateSlot] = nullptr;
}

// ---- Module registration

TypeRecord PhysicsMaterial2D::s_TypeRecord{};

void RegisterClasses_Physics2D()
{
// The included list is a series of ENGINE_CLASS rows, and each expands to one registration call.
// The macro is undefined afterwards so another includer can give the rows a different meaning.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Physics2D/Physics2DClasses.inc"
#undef ENGINE_CLASS
}

namespace
{
// The module's internal calls: managed names with the parallel function table, null-terminated.
// Each component adds its rows as it lands.
const char* const kPhysics2DCallNames[] = {nullptr};
// Row i here belongs to name i above, so rows must be added to both tables at the same place and
// before the null. With only the terminator present, the loop in RegisterICalls_Physics2D
// registers nothing.
const void* const kPhysics2DCallFunctions[] = {nullptr};
} // namespace

void RegisterICalls_Physics2D()
{
    for (size_t i = 0; kPhysics2DCallNames[i] != nullptr; ++i)
        ScriptingRegisterInternalCall(kPhysics2DCallNames[i], kPhysics2DCallFunctions[i]);
    RegisterPhysics2DComponentsInternalCalls();
    RegisterPhysics2DColliderShapesInternalCalls();
    RegisterPhysics2DJointsInternalCalls();
    RegisterPhysicsMaterial2DInternalCalls();
    RegisterPhysics2DQueriesInternalCalls();
    RegisterPhysics2DEffectorsInternalCalls();
}

void RegisterModule_Physics2D()
{
    // Classes are registered at once, while the internal calls and the manager wait for the
    // registry to run its callbacks. The Collider2D search in the manager's constructor depends on
    // the classes being there first.
    RegisterClasses_Physics2D();
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterICalls_Physics2D);
    registry.initializeCallbacks.Register(&CreatePhysics2DManager);
    registry.cleanupCallbacks.Register(&DestroyPhysics2DManager);
}
