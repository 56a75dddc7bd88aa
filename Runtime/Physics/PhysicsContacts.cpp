// The simulation-event callback's records and their delivery as script messages after the
// fixed step's pose write-back, and the trigger pairs kept between enter and exit.
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
// The message-mask bit of a game object with an "OnTriggerStay" handler.
constexpr uint32_t kTriggerStayFlag = 1u << 9;

Vector3f ContactVector(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Vector3f LinearVelocityOf(const PxRigidActor* actor)
{
    // A missing or non-dynamic actor counts as standing still, so a body moving at 4 against a
    // static one has a relative velocity of 4.
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return ContactVector(static_cast<const PxRigidDynamic*>(actor)->getLinearVelocity());
}

// The body a collider's shape sits on, or the collider itself.
Component& BodyOrCollider(Collider& collider)
{
    if (Rigidbody* body = collider.GetAttachedRigidbody())
        return *body;
    return collider;
}

bool HandlesTriggerStay(const Component& component)
{
    // The flags belong to the game object, so a handler on a sibling component counts too.
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && (gameObject->GetComponentFlags() & kTriggerStayFlag) != 0;
}

void Send(Component& receiver, const MessageIdentifier& message, MessageData& data)
{
    // A component without a game object has nobody to deliver to, and the message is dropped
    // silently.
    if (GameObject* gameObject = receiver.GetGameObjectPtr())
        gameObject->SendMessageAny(message, data);
}

// No DestroyImmediate inside physics messages: the restricted-operations flag for a delivery pass.
struct RestrictedDelivery
{
    // The whole flag word is saved, not just the added bit, so a nested pass restores exactly what
    // the outer one had set.
    uint32_t previous;
    RestrictedDelivery()
        : previous(SetRestrictedOperations(GetRestrictedOperations() | kRestrictComponentDestroyImmediate))
    {
    }
    ~RestrictedDelivery() { SetRestrictedOperations(previous); }
};

bool NamesBody(const PhysicsTriggerPair& pair, const Rigidbody& body)
{
    // This asks the colliders for their body as it is now, which means dereferencing them. Callers
    // must skip erased pairs first, since those may name colliders that are gone.
    return (pair.trigger != nullptr && pair.trigger->GetAttachedRigidbody() == &body) ||
           (pair.other != nullptr && pair.other->GetAttachedRigidbody() == &body);
}

bool NamesCollider(const PhysicsTriggerPair& pair, const Collider& collider)
{
    // Addresses are compared without being followed, so this also works on erased pairs.
    return pair.trigger == &collider || pair.other == &collider;
}
} // namespace

// While this is null, ProcessJointBreaks reports a force of 0.
PhysicsManager::JointBreakForceQuery PhysicsManager::s_JointBreakForceQuery = nullptr;

// ---- The kit's reports

void PhysicsSimulationEventCallback::onTrigger(PxTriggerPair* pairs, PxU32 count)
{
    // No script runs from here: reports become queued events, which SendTriggerEnterExit delivers
    // later.
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxTriggerPair& pair = pairs[i];
        PhysicsTriggerEvent event;
        event.status = static_cast<PxU32>(pair.status);
        if ((pair.flags &
             (PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | PxTriggerPairFlag::eREMOVED_SHAPE_OTHER)) != 0)
        {
            // A removed shape's user data cannot be trusted: the stored pair names the colliders.
            const PhysicsTriggerPairKey key{pair.triggerShape, pair.otherShape};
            // A pair can be in both maps after a copy to the stay map, and the stay map's entry is
            // the one used.
            PhysicsTriggerPairMap* maps[] = {&m_Manager.GetStayPairs(), &m_Manager.GetOtherPairs()};
            PhysicsTriggerPairMap* found = nullptr;
            PhysicsTriggerPairMap::iterator it;
            for (PhysicsTriggerPairMap* map : maps)
                if ((it = map->find(key)) != map->end())
                {
                    found = map;
                    break;
                }
            // A pair already forgotten (its collider switched off or destroyed) stays in its map
            // until the step's end, naming a collider that may be gone: it gives no event.
            if (found == nullptr || it->second.m_Erased)
                continue;
            event.trigger = it->second.trigger;
            event.other = it->second.other;
            // The colliders are taken out first, then the entry is marked. A second report for the
            // same shapes then finds it erased and gives no second event.
            m_Manager.ErasePair(*found, it);
        }
        else
        {
            // With both shapes alive their user data names the colliders directly. A null on
            // either side is queued as it is and skipped at delivery.
            event.trigger =
                pair.triggerShape != nullptr ? static_cast<Collider*>(pair.triggerShape->userData) : nullptr;
            event.other =
                pair.otherShape != nullptr ? static_cast<Collider*>(pair.otherShape->userData) : nullptr;
        }
        m_Manager.GetTriggerEvents().push_back(event);
    }
}

void PhysicsSimulationEventCallback::onContact(const PxContactPairHeader& header, const PxContactPair* pairs,
                                               PxU32 count)
{
    // One removed actor drops every pair under the header, because the bodies and velocities below
    // are read from both actors.
    if ((header.flags &
         (PxContactPairHeaderFlag::eREMOVED_ACTOR_0 | PxContactPairHeaderFlag::eREMOVED_ACTOR_1)) != 0)
        return;
    // One scratch buffer serves all pairs of this header and is resized for each.
    dynamic_array<PxContactPairPoint> points(kMemTempAlloc);
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxContactPair& pair = pairs[i];
        if ((pair.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1)) != 0)
            continue;
        // A reused record arrives with contacts, impulse and side reset. The remaining fields are
        // overwritten below, so a new field must be set here or reset in AcquireCollisionRecord,
        // or it keeps an older pair's value.
        PhysicsCollisionRecord* record = m_Manager.AcquireCollisionRecord();
        record->events = pair.events;
        record->body0 =
            header.actors[0] != nullptr ? static_cast<Object*>(header.actors[0]->userData) : nullptr;
        record->body1 =
            header.actors[1] != nullptr ? static_cast<Object*>(header.actors[1]->userData) : nullptr;
        record->collider0 =
            pair.shapes[0] != nullptr ? static_cast<Collider*>(pair.shapes[0]->userData) : nullptr;
        record->collider1 =
            pair.shapes[1] != nullptr ? static_cast<Collider*>(pair.shapes[1]->userData) : nullptr;
        if (pair.contactCount > 0)
        {
            // The elements need no initial value, as only the first "written" of them are read
            // after extraction.
            points.resize_uninitialized(pair.contactCount);
            const PxU32 written = pair.extractContacts(points.data(), pair.contactCount);
            // Without this flag the points carry no impulses to add, and the record's total stays
            // zero.
            const bool impulses = (pair.flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES) != 0;
            record->contacts.reserve(written);
            for (PxU32 p = 0; p < written; ++p)
            {
                PhysicsContactPoint point;
                point.collider0 = record->collider0;
                point.collider1 = record->collider1;
                point.point = ContactVector(points[p].position);
                point.normal = ContactVector(points[p].normal);
                point.separation = points[p].separation;
                record->contacts.push_back(point);
                // The record holds the sum over its points: impulses of (0, 3, 0) and (0, 5, 0)
                // give (0, 8, 0).
                if (impulses)
                    record->impulse += ContactVector(points[p].impulse);
            }
        }
        // The sign follows the header's actor order: x velocities of 4 for actor 0 and -2 for
        // actor 1 give 6, and the reverse order gives -6.
        record->relativeVelocity = LinearVelocityOf(header.actors[0]) - LinearVelocityOf(header.actors[1]);
        m_Manager.GetCollisionRecords().push_back(record);
    }
}

void PhysicsSimulationEventCallback::onConstraintBreak(PxConstraintInfo* constraints, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxJoint* joint = static_cast<const PxJoint*>(constraints[i].externalReference);
        const Object* object = joint != nullptr ? static_cast<const Object*>(joint->userData) : nullptr;
        if (object == nullptr)
            continue;
        // Joints are queued by ID rather than by pointer, because a handler may destroy one before
        // its turn. ProcessJointBreaks looks the ID up again each time.
        const InstanceID id = object->GetInstanceID();
        if (id != 0 && Object::IDToPointer(id) != nullptr)
            m_Manager.GetBrokenJoints().push_back(id);
    }
}

// ---- Delivery

void PhysicsManager::SendTriggerMessage(const MessageIdentifier& message, Collider& other, Collider& trigger)
{
    // Each side is told about the opposite collider: the trigger's side receives the other
    // collider, and the other side receives the trigger.
    MessageData toTrigger;
    toTrigger.SetData(&other, message.parameterType);
    MessageData toOther;
    toOther.SetData(&trigger, message.parameterType);
    // Both receivers are settled before the first send, so a handler that changes an attachment
    // does not change who hears of this pair.
    Component& otherBody = BodyOrCollider(other);
    Component& triggerBody = BodyOrCollider(trigger);
    // The order is fixed: trigger, other body, other collider, trigger body. For a trigger "Zone"
    // without a body and a collider "Child" under "Body", Zone and then Body hear it, and Child
    // follows only if it is a trigger too. With Child as the trigger, the order is Child, Zone,
    // Body.
    Send(trigger, message, toTrigger);
    Send(otherBody, message, toOther);
    // Game objects are compared rather than components, since a body and collider on the same
    // object would otherwise make it hear the message twice.
    if (otherBody.GetGameObjectPtr() != other.GetGameObjectPtr() && other.GetIsTrigger())
        Send(other, message, toOther);
    if (triggerBody.GetGameObjectPtr() != trigger.GetGameObjectPtr())
        Send(triggerBody, message, toTrigger);
}

void PhysicsManager::SendTriggerEnterExit()
{
    // A message may add trigger events (a collider re-created by a handler); walk by index.
    for (size_t i = 0; i < m_TriggerEvents.size(); ++i)
    {
        // Copied by value, because an event added by a handler may reallocate the array and leave
        // a reference dangling.
        const PhysicsTriggerEvent event = m_TriggerEvents[i];
        // A collider may have lost its shape since the report. Without both shapes there is no key
        // to store or find the pair under.
        if (event.trigger == nullptr || event.other == nullptr || event.trigger->GetShape() == nullptr ||
            event.other->GetShape() == nullptr)
            continue;
        const PhysicsTriggerPairKey key{event.trigger->GetShape(), event.other->GetShape()};
        if ((event.status & PxPairFlag::eNOTIFY_TOUCH_FOUND) != 0)
        {
            // The four candidates match the possible receivers in SendTriggerMessage. One stay
            // handler among them puts the pair in the map that is walked each step.
            const bool stay = HandlesTriggerStay(*event.trigger) || HandlesTriggerStay(*event.other) ||
                              HandlesTriggerStay(BodyOrCollider(*event.other)) ||
                              HandlesTriggerStay(BodyOrCollider(*event.trigger));
            PhysicsTriggerPair& pair = (stay ? m_StayPairs : m_OtherPairs)[key];
            // Assigning the whole pair also revives an erased entry under the same key. It is
            // stored before the message goes out, so a handler that switches a collider off finds
            // the pair there to forget.
            pair = PhysicsTriggerPair{event.trigger, event.other, false};
            SendTriggerMessage(kOnTriggerEnter, *event.other, *event.trigger);
        }
        else if ((event.status & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
        {
            // Both maps are tried because a pair copied to the stay map remains in the other one
            // as well.
            ErasePair(m_StayPairs, m_StayPairs.find(key));
            ErasePair(m_OtherPairs, m_OtherPairs.find(key));
            SendTriggerMessage(kOnTriggerExit, *event.other, *event.trigger);
        }
    }
    m_TriggerEvents.clear_dealloc();
}

void PhysicsManager::SendTriggerStay()
{
    // The walk goes on from the same iterator after ErasePair, which relies on erasing to mark the
    // entry and leave it in the map.
    for (auto it = m_StayPairs.begin(); it != m_StayPairs.end(); ++it)
    {
        PhysicsTriggerPair& pair = it->second;
        if (pair.m_Erased)
            continue;
        // A collider whose shape was replaced no longer matches the key it was stored under. Such
        // a pair is dropped without an exit message.
        if (pair.trigger == nullptr || pair.other == nullptr ||
            pair.trigger->GetShape() != it->first.trigger || pair.other->GetShape() != it->first.other ||
            it->first.trigger == nullptr || it->first.other == nullptr)
        {
            ErasePair(m_StayPairs, it);
            continue;
        }
        SendTriggerMessage(kOnTriggerStay, *pair.other, *pair.trigger);
    }
}

namespace
{
void DeliverToSide(PhysicsCollisionRecord& record, uint8_t side, const MessageIdentifier& message)
{
    // Both sides are handed the same record, so the side must be set before each send for the
    // receiver to know which half is its own.
    record.side = side;
    Object* receiver = side == 0 ? record.body0 : record.body1;
    // A side without a body is represented by its collider, and a side with neither is skipped.
    if (receiver == nullptr)
        receiver = side == 0 ? record.collider0 : record.collider1;
    if (receiver == nullptr)
        return;
    MessageData data;
    data.SetData(&record, message.parameterType);
    Send(*static_cast<Component*>(receiver), message, data);
}
} // namespace

void PhysicsManager::SendCollisionMessages()
{
    for (size_t i = 0; i < m_CollisionRecords.size(); ++i)
    {
        PhysicsCollisionRecord& record = *m_CollisionRecords[i];
        // The three tests are independent, not exclusive: a record with both found and lost sends
        // enter to sides 0 and 1, then exit to sides 0 and 1.
        if ((record.events & PxPairFlag::eNOTIFY_TOUCH_FOUND) != 0)
        {
            DeliverToSide(record, 0, kOnCollisionEnter);
            DeliverToSide(record, 1, kOnCollisionEnter);
        }
        if ((record.events & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
        {
            DeliverToSide(record, 0, kOnCollisionExit);
            DeliverToSide(record, 1, kOnCollisionExit);
        }
        if ((record.events & PxPairFlag::eNOTIFY_TOUCH_PERSISTS) != 0)
        {
            DeliverToSide(record, 0, kOnCollisionStay);
            DeliverToSide(record, 1, kOnCollisionStay);
        }
    }
    // The records are reused from here on, so a pointer a handler received is not valid data past
    // this pass.
    ClearCollisionRecords();
}

// Records are kept for the next step's reports: a step with many pairs allocates only once.
PhysicsCollisionRecord* PhysicsManager::AcquireCollisionRecord()
{
    if (m_FreeCollisionRecords.empty())
        return NIMBO_NEW(PhysicsCollisionRecord, kMemPhysics);
    PhysicsCollisionRecord* record = m_FreeCollisionRecords.back();
    m_FreeCollisionRecords.pop_back();
    // These are the fields that onContact adds to or leaves alone; old contacts would otherwise
    // mix with the new pair's.
    record->contacts.clear();
    record->impulse = Vector3f(0.0f, 0.0f, 0.0f);
    record->side = 0;
    return record;
}

void PhysicsManager::ClearCollisionRecords()
{
    for (PhysicsCollisionRecord* record : m_CollisionRecords)
        m_FreeCollisionRecords.push_back(record);
    m_CollisionRecords.clear();
}

void PhysicsManager::FreeCollisionRecords()
{
    // Moving the records in use to the free list first lets one loop delete them all, each exactly
    // once.
    ClearCollisionRecords();
    for (PhysicsCollisionRecord* record : m_FreeCollisionRecords)
        NIMBO_DELETE(record, kMemPhysics);
    m_FreeCollisionRecords.clear_dealloc();
    m_CollisionRecords.clear_dealloc();
}

void PhysicsManager::ProcessJointBreaks()
{
    // Gives null for an ID whose object is gone or is not a component, so each caller tests the
    // result before use.
    auto resolve = [](InstanceID id) -> Component*
    {
        Object* object = Object::IDToPointer(id);
        return object != nullptr && object->IsDerivedFrom(*TypeOf<Component>())
                   ? static_cast<Component*>(object)
                   : nullptr;
    };
    // All forces are read before any message or destruction, either of which could remove a later
    // joint. Joints that are inactive or already gone keep 0.
    dynamic_array<float> forces(kMemTempAlloc);
    forces.resize_initialized(m_BrokenJoints.size(), 0.0f);
    for (size_t i = 0; i < m_BrokenJoints.size(); ++i)
    {
        Component* joint = resolve(m_BrokenJoints[i]);
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr && joint->GetGameObject().IsActive() &&
            s_JointBreakForceQuery != nullptr)
            forces[i] = s_JointBreakForceQuery(*joint);
    }
    for (size_t i = 0; i < m_BrokenJoints.size(); ++i)
    {
        // Looked up afresh, since the handler of an earlier joint may have destroyed this one.
        Component* joint = resolve(m_BrokenJoints[i]);
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr && joint->GetGameObject().IsActive())
        {
            // The restriction covers just the message and ends with this block, before the joint
            // is destroyed below.
            RestrictedDelivery restricted;
            MessageData data;
            data.SetData(forces[i], kOnJointBreak.parameterType);
            joint->GetGameObject().SendMessageAny(kOnJointBreak, data);
        }
        // The handler itself may have destroyed the joint. Activity is not tested this time, so a
        // joint on an inactive object is destroyed without a message.
        joint = resolve(m_BrokenJoints[i]);
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
        {
            // Destroying a component is refused while the restriction flag is set, so all flags
            // are lifted for this one call and then put back.
            const uint32_t previous = SetRestrictedOperations(0);
            DestroyObjectChecked(joint, false);
            SetRestrictedOperations(previous);
        }
    }
    m_BrokenJoints.clear_dealloc();
}

void PhysicsManager::DeliverStepReports()
{
    {
        RestrictedDelivery restricted;
        // Enter and exit come before stay, so a pair entering the stay map gets its first stay in
        // the same step, and one that left gets none.
        SendTriggerEnterExit();
        SendTriggerStay();
        SendCollisionMessages();
    }
    // Runs outside the block above because it destroys components, and it sets the restriction
    // itself around each message.
    ProcessJointBreaks();
}

// ---- Pairs leaving and joining the stay map

void PhysicsManager::ForgetRigidbodyPairs(const Rigidbody& body)
{
    // The erased test must stay ahead of NamesBody, which follows the collider pointers. Pairs are
    // marked with no exit message queued.
    for (PhysicsTriggerPairMap* map : {&m_OtherPairs, &m_StayPairs})
        for (auto it = map->begin(); it != map->end(); ++it)
            if (!it->second.m_Erased && NamesBody(it->second, body))
                ErasePair(*map, it);
}

void PhysicsManager::ForgetColliderPairs(const Collider& collider)
{
    // No erased test is needed, as the collider is matched by address alone.
    for (PhysicsTriggerPairMap* map : {&m_OtherPairs, &m_StayPairs})
        for (auto it = map->begin(); it != map->end(); ++it)
            if (NamesCollider(it->second, collider))
                ErasePair(*map, it);
}

void PhysicsManager::CopyBodyPairsToStayMap(const Rigidbody& body)
{
    // Entries are copied, not moved, and the walk is over one map while writing to the other, so
    // its iterators are not disturbed.
    for (const auto& [key, pair] : m_OtherPairs)
        if (!pair.m_Erased && NamesBody(pair, body))
            m_StayPairs[key] = PhysicsTriggerPair{pair.trigger, pair.other, false};
}

void PhysicsManager::CopyColliderPairsToStayMap(const Collider& collider)
{
    // The same copy for a single collider, matching it as either the trigger or the other side.
    for (const auto& [key, pair] : m_OtherPairs)
        if (!pair.m_Erased && NamesCollider(pair, collider))
            m_StayPairs[key] = PhysicsTriggerPair{pair.trigger, pair.other, false};
}
