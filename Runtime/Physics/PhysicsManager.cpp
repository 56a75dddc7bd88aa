/*
 * Runs physics inside the engine's frame and opens it to other modules. InitializeClass creates
 * the kit objects and hooks two static functions into the player loop: one leads to FixedUpdate,
 * which applies queued changes, steps the scene, writes the poses to the transforms and delivers
 * reports, the other to InterpolateBodies, which smooths poses between steps. Both walk intrusive
 * lists whose nodes belong to bodies, records and colliders. Settings live in the manager and
 * reach the scene through the setters or AwakeFromLoad. PhysicsModule answers other modules'
 * calls, and the end registers the module and checks its class list at build time.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviourRuntime.h"
#include "Runtime/Physics/Bindings/CharacterControllerBindings.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/Bindings/JointBindings.h"
#include "Runtime/Physics/Bindings/PhysicMaterialBindings.h"
#include "Runtime/Physics/Bindings/PhysicsComponentBindings.h"
#include "Runtime/Physics/Bindings/PhysicsContactBindings.h"
#include "Runtime/Physics/Bindings/PhysicsQueryBindings.h"
#include "Runtime/Physics/Bindings/PrimitiveColliderBindings.h"
#include "Runtime/Physics/Bindings/RigidbodyBindings.h"
#include "Runtime/Physics/RaycastModule.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectDescription.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <cmath>
#include <thread>
#include <iterator>
#include <string_view>
#include <type_traits>

namespace
{
constexpr int kPhysicsManagerVersion = 3;
constexpr int32_t kColliderPersistentID = 56;
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
// Temporary kit arrays up to this size live on the stack.
constexpr size_t kStackArrayBytes = 1999;

PhysicsAllocatorCallback s_Allocator;
// One task is enough, because FixedUpdate arms it again with Prepare before each simulate and
// waits for it inside the same call.
PhysicsCompletionTask s_CompletionTask;

bool IsLayer(int32_t layer)
{
    // The unsigned comparison covers both ends of the range: -1 turns into 4294967295, which is
    // not below the layer count.
    return static_cast<uint32_t>(layer) < static_cast<uint32_t>(kPhysicsLayerCount);
}

void LayerRangeError()
{
    ErrorString(Format("layer numbers must be between 0 and %d", kPhysicsLayerCount - 1));
}

Vector3f ToVector(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf ToQuaternion(const PxQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

Transform* TransformOf(const PhysicsBody& body)
{
    GameObject* gameObject = body.GetBodyGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindTransform()) : nullptr;
}

// An array of count pointers: on the stack while it fits, else from the temporary allocator.
template <typename T>
class KitPointerArray
{
public:
    // With 8-byte pointers 249 entries take 1992 bytes and stay on the stack, while 250 take 2000
    // and go to the allocator. The entries are not initialised, so callers read only as many as
    // the kit says it wrote. m_Data may point into the object itself, so an instance has to stay
    // where it was built.
    explicit KitPointerArray(size_t count) : m_Heap(kMemTempAlloc)
    {
        if (count * sizeof(T*) <= sizeof(m_Stack))
            m_Data = reinterpret_cast<T**>(m_Stack);
        else
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
    }
    T** Data() { return m_Data; }

private:
    alignas(16) unsigned char m_Stack[kStackArrayBytes];
    dynamic_array<T*> m_Heap;
    T** m_Data = nullptr;
};
} // namespace

TypeRecord PhysicsManager::s_TypeRecord{};
PhysicsManager::ColliderIgnoreQuery PhysicsManager::s_ColliderIgnoreQuery = nullptr;

PhysicsManager* GetPhysicsManager()
{
    // The answer is null until a manager is in the context, so callers test it. The type check
    // guards the cast in case the slot holds an object of another class.
    Object* manager = GetManagerFromContext(kManagerPhysicsManager);
    return manager != nullptr && manager->IsDerivedFrom(*TypeOf<PhysicsManager>()) ? static_cast<PhysicsManager*>(manager)
                                                                                    : nullptr;
}

PhysicsManager::PhysicsManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // All bits set means every layer collides with every other until loaded data or
    // IgnoreLayerCollision clears some.
    for (uint32_t& word : m_LayerCollisionMatrix)
        word = kAllLayers;
    // Each head must be made an empty list before a node is linked, because the walks in this
    // class end when they come back to the head.
    m_Interpolation.InitializeAsListHead();
    m_ColliderReports.InitializeAsListHead();
    m_PendingBodies.InitializeAsListHead();
    for (IntrusiveListNode& bucket : m_DepthBuckets)
        bucket.InitializeAsListHead();
    // The collider classes are looked up once here, so that SetColliderTransformNotifications can
    // switch them several times a frame without searching the type registry. If the collider class
    // is not registered, the list stays empty and switching reaches no class.
    if (const TypeRecord* collider = FindTypeByPersistentID(kColliderPersistentID))
    {
        dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
        FindAllDerivedClasses(*collider, classes, false);
        for (const TypeRecord* type : classes)
            m_ColliderClasses.push_back(type->runtimeTypeIndex);
    }
    if (GetPhysicsSDK() != nullptr)
    {
        ApplyDefaultMaterial();
        RegisterEventCallback();
    }
}

PhysicsManager::~PhysicsManager()
{
    UnregisterEventCallback();
    // The nodes belong to bodies, records and colliders that may outlive the manager, so they are
    // unlinked and not freed; otherwise their links would lead into destroyed list heads.
    for (IntrusiveListNode& bucket : m_DepthBuckets)
        while (bucket.GetNext() != &bucket)
            bucket.GetNext()->Unlink();
    while (m_Interpolation.GetNext() != &m_Interpolation)
        m_Interpolation.GetNext()->Unlink();
    while (m_ColliderReports.GetNext() != &m_ColliderReports)
        m_ColliderReports.GetNext()->Unlink();
    while (m_PendingBodies.GetNext() != &m_PendingBodies)
        m_PendingBodies.GetNext()->Unlink();
    ClearPairMaps();
    FreeCollisionRecords();
}

void PhysicsManager::RegisterEventCallback()
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    // Only one manager's callback is the scene's at a time: the newest.
    scene->setSimulationEventCallback(nullptr);
    scene->setSimulationEventCallback(&m_EventCallback);
    m_EventCallbackRegistered = true;
}

// Detaches the callback only if it is this manager's own, so destroying an older manager leaves a
// newer one's callback in place. It has to happen before the manager goes, since the scene holds a
// pointer to a member of it.
void PhysicsManager::UnregisterEventCallback()
{
    PxScene* scene = GetPhysicsScene();
    if (scene != nullptr && scene->getSimulationEventCallback() == &m_EventCallback)
        scene->setSimulationEventCallback(nullptr);
    m_EventCallbackRegistered = false;
}

void PhysicsManager::Reset()
{
    GlobalGameManager::Reset();
    if (GetPhysicsSDK() == nullptr)
        return;
    // Only the manager's fields change here; AwakeFromLoad is what carries them to the scene.
    // Without a physics object the fields keep the values they had.
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_BounceThreshold = 2.0f;
    for (uint32_t& word : m_LayerCollisionMatrix)
        word = kAllLayers;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    ClearPairMaps();
}

// Pushes the stored settings into the scene after a load. RecreateSceneIfEmpty calls it too,
// because a new scene starts with the values CreatePhysicsScene gives it and not with the
// manager's.
void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    PxScene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    scene->setGravity(PxVec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
    scene->setBounceThresholdVelocity(m_BounceThreshold);
    ApplyDefaultMaterial();
}

void PhysicsManager::CleanupOnMainThread()
{
    // Anything still linked is let go on the main thread, ahead of destruction; the destructor
    // repeats these loops, and they end at once if nothing was linked in between.
    while (m_Interpolation.GetNext() != &m_Interpolation)
        m_Interpolation.GetNext()->Unlink();
    for (IntrusiveListNode& bucket : m_DepthBuckets)
        while (bucket.GetNext() != &bucket)
            bucket.GetNext()->Unlink();
    UnregisterEventCallback();
    GlobalGameManager::CleanupOnMainThread();
}

template <typename TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kPhysicsManagerVersion);
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    // These four take effect through their setters' tests, and only with the kit's physics object.
    float sleepThreshold = m_SleepThreshold;
    float contactOffset = m_DefaultContactOffset;
    int32_t solverIterations = m_DefaultSolverIterations;
    int32_t solverVelocityIterations = m_DefaultSolverVelocityIterations;
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    transfer.Transfer(solverIterations, "m_DefaultSolverIterations");
    transfer.Transfer(solverVelocityIterations, "m_DefaultSolverVelocityIterations");
    transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
    // Data of version 1 stored this field under another name. Only SafeReadTransfer asks for the
    // file version, so every other transfer uses the current name.
    bool firstVersion = false;
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        firstVersion = transfer.IsFileVersion(1);
    transfer.Transfer(m_QueriesHitTriggers, firstVersion ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Transfer(m_EnablePCM, "m_EnablePCM", kMetaFlagAlignBytes);
    // When writing, the array starts as a copy of the matrix; when reading, it starts empty and
    // takes whatever length was stored, which the loop below then fits to the fixed matrix.
    dynamic_array<uint32_t> matrix(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        matrix.assign(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kPhysicsLayerCount);
    transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    if constexpr (TransferFunction::IsReading())
    {
        // Stored matrices of another length: the first 32 words count, missing ones collide with all.
        for (int32_t i = 0; i < kPhysicsLayerCount; ++i)
            m_LayerCollisionMatrix[i] = static_cast<size_t>(i) < matrix.size() ? matrix[i] : kAllLayers;
        // The setters filter the values that were read: a stored contact offset of 0, for
        // instance, logs an error and leaves the current offset, and iteration counts are clamped.
        SetSleepThreshold(sleepThreshold);
        SetDefaultContactOffset(contactOffset);
        SetSolverIterationCount(solverIterations);
        SetSolverVelocityIterationCount(solverVelocityIterations);
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(PhysicsManager, "PhysicsManager")

// ---- Settings

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    PxScene* scene = GetPhysicsScene();
    // Setting the same gravity again stops here, so a script that does it each frame doesn't keep
    // every body awake.
    if (GetPhysicsSDK() == nullptr || scene == nullptr || gravity == m_Gravity)
        return;
    m_Gravity = gravity;
    scene->setGravity(PxVec3(gravity.x, gravity.y, gravity.z));
    if (ICloth* cloth = GetClothModule())
        cloth->SetGravity(gravity);
    // A sleeping body would ignore the new gravity until something else woke it, so the bodies
    // filed in the depth buckets are woken here. The kit accepts wakeUp only for an actor that is
    // in a scene, hence the inner test.
    for (IntrusiveListNode& bucket : m_DepthBuckets)
        for (IntrusiveListNode* node = bucket.GetNext(); node != &bucket; node = node->GetNext())
            if (PxRigidDynamic* actor = static_cast<PhysicsBodyListNode*>(node)->owner->GetKitActor())
                if (actor->getScene() != nullptr)
                    actor->wakeUp();
}

void PhysicsManager::SetBounceThreshold(float threshold)
{
    PxScene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr || threshold == m_BounceThreshold)
        return;
    m_BounceThreshold = threshold;
    scene->setBounceThresholdVelocity(threshold);
}

// Stores the default only; no existing body is changed here. The velocity count below goes through
// the same clamp.
void PhysicsManager::SetSolverIterationCount(int32_t count)
{
    if (GetPhysicsSDK() != nullptr)
        m_DefaultSolverIterations = ClampSolverIterationCount(count);
}

void PhysicsManager::SetSolverVelocityIterationCount(int32_t count)
{
    if (GetPhysicsSDK() != nullptr)
        m_DefaultSolverVelocityIterations = ClampSolverIterationCount(count);
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (GetPhysicsSDK() == nullptr)
        return;
    // A NaN is no positive offset either.
    if (!(offset > 0.0f))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::SetSleepThreshold(float threshold)
{
    if (GetPhysicsSDK() != nullptr)
        m_SleepThreshold = threshold;
}

PxMaterial* PhysicsManager::GetDefaultMaterial() const
{
    PxPhysics* physics = GetPhysicsSDK();
    PxMaterial* material = nullptr;
    // The kit's first material is the one CreatePhysicsScene makes at start-up, just after the
    // physics object. Asking for one entry returns 0 when there is none, and the answer is then
    // null.
    if (physics != nullptr && physics->getMaterials(&material, 1) == 1)
        return material;
    return nullptr;
}

void PhysicsManager::ApplyDefaultMaterial()
{
    // With an asset assigned, its values go into the kit's default material. Without one, friction
    // 0.6 and restitution 0 replace the 1, 1 and 0.01 that CreatePhysicsScene sets, which is why
    // this has to run again after a scene is recreated.
    m_DefaultMaterialObject = m_DefaultMaterial;
    if (m_DefaultMaterialObject != nullptr)
    {
        m_DefaultMaterialObject->ApplyToKitDefaultMaterial();
        return;
    }
    if (PxMaterial* material = GetDefaultMaterial())
    {
        material->setDynamicFriction(0.6f);
        material->setStaticFriction(0.6f);
        material->setRestitution(0.0f);
    }
}

// ---- Layers and pairs

bool PhysicsManager::GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const
{
    // The filter shader passes a whole byte, 0 to 255, so the test also keeps its calls inside the
    // matrix. A layer out of range logs an error and counts as not ignored.
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        LayerRangeError();
        return false;
    }
    // A set bit means the layers collide, so the result is inverted. Layers 3 and 5 test bit 0x20
    // of word 3: with the word at 0xffffffff the answer is false, with 0xffffffdf it is true.
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void PhysicsManager::IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore)
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        LayerRangeError();
        return;
    }
    // An unchanged setting must not pay for the walk over all dynamic actors and their shapes
    // below.
    if (GetIgnoreLayerCollision(layer1, layer2) == ignore)
        return;
    if (ignore)
    {
        // Both rows are written so the matrix stays symmetric. The filter shader looks up the row
        // of whichever shape the kit lists first, so a one-sided change would make the answer
        // depend on that order.
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
    // Writing a shape's filter data back unchanged makes the kit filter its pairs again.
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    // Static actors can be left out: two static shapes form no pair, so a pair affected by the
    // change has a dynamic actor, and its shape is on one of the two layers.
    const PxU32 actorCount = scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC);
    KitPointerArray<PxActor> actors(actorCount);
    const PxU32 got = scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC, actors.Data(), actorCount);
    for (PxU32 i = 0; i < got; ++i)
    {
        PxRigidActor& actor = *static_cast<PxRigidActor*>(actors.Data()[i]);
        const PxU32 shapeCount = actor.getNbShapes();
        KitPointerArray<PxShape> shapes(shapeCount);
        const PxU32 shapesGot = actor.getShapes(shapes.Data(), shapeCount);
        for (PxU32 s = 0; s < shapesGot; ++s)
        {
            PxShape& shape = *shapes.Data()[s];
            const PxFilterData data = shape.getSimulationFilterData();
            const int32_t layer = static_cast<int32_t>(data.word0 & 0xff);
            if (layer == layer1 || layer == layer2)
                shape.setSimulationFilterData(data);
        }
    }
}

bool PhysicsManager::GetIgnoreCollision(const PxFilterData& data1, const PxFilterData& data2) const
{
    // The filter shader has no Collider pointers, only filter data, so word1 stands in for the
    // collider and the installed query compares two of them. A zero word1 or a missing query means
    // the pair is not ignored.
    if (data1.word1 == 0 || data2.word1 == 0 || s_ColliderIgnoreQuery == nullptr)
        return false;
    return s_ColliderIgnoreQuery(data1.word1, data2.word1);
}

void PhysicsManager::ErasePair(PhysicsTriggerPairMap& map, PhysicsTriggerPairMap::iterator it)
{
    // The entry is only marked and its key listed; EraseListedPairs removes it at the end of the
    // step, so iterators into the map stay valid until then. The mark also keeps a second call
    // from listing the key again. Which list gets the key depends on whether the map is
    // m_StayPairs.
    if (it == map.end() || it->second.m_Erased)
        return;
    it->second.m_Erased = true;
    (&map == &m_StayPairs ? m_StayPairsToErase : m_OtherPairsToErase).push_back(it->first);
}

void PhysicsManager::EraseListedPairs()
{
    // A pair entered again after its erasing (lost and found in one step) is kept.
    auto eraseListed = [](PhysicsTriggerPairMap& map, const dynamic_array<PhysicsTriggerPairKey>& keys) {
        // Keys are looked up afresh because the entry may have changed since it was listed. A pair
        // erased, entered again and erased again in one step is listed twice: the first pass
        // removes it and the second doesn't find it.
        for (const PhysicsTriggerPairKey& key : keys)
        {
            auto it = map.find(key);
            if (it != map.end() && it->second.m_Erased)
                map.erase(it);
        }
    };
    eraseListed(m_StayPairs, m_StayPairsToErase);
    eraseListed(m_OtherPairs, m_OtherPairsToErase);
    m_StayPairsToErase.clear_dealloc();
    m_OtherPairsToErase.clear_dealloc();
}

// The erase lists go together with the maps, so no key from before the clearing is left to be
// applied to pairs entered later.
void PhysicsManager::ClearPairMaps()
{
    m_StayPairs.clear();
    m_OtherPairs.clear();
    m_StayPairsToErase.clear_dealloc();
    m_OtherPairsToErase.clear_dealloc();
}

// ---- Bodies

void PhysicsManager::SetRigidbodyDepth(int32_t depth, PhysicsBodyListNode& node)
{
    // The last bucket takes every depth from its own index up, so a parent and child that both
    // land there are no longer kept in order. The error reports that, but the body is still filed.
    if (depth >= kPhysicsDepthBucketCount - 1)
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
    const int32_t bucket = depth < 0 ? 0 : (depth > kPhysicsDepthBucketCount - 1 ? kPhysicsDepthBucketCount - 1 : depth);
    // The node may still sit in the bucket of its former depth, so it is unlinked first. Inserting
    // before the head puts it at the end of the new bucket.
    node.Unlink();
    node.InsertBefore(m_DepthBuckets[bucket]);
}

void PhysicsManager::AddInterpolationRecord(PhysicsInterpolationRecord& record)
{
    record.InsertBefore(m_Interpolation);
}

// Stores the object's id and not its pointer, because the report waits until the next FixedUpdate
// and the object may be destroyed by then. An id of 0 stands for no object.
void PhysicsManager::AddCookingReport(const core::string& message, Object* object, bool warning)
{
    m_CookingReports.push_back(PhysicsCookingReport{message, object != nullptr ? object->GetInstanceID() : 0, warning});
}

// A body that is already queued keeps its place, so several changes between two steps still lead
// to a single ApplyPendingChanges call.
void PhysicsManager::AddPendingBody(PhysicsBodyListNode& node)
{
    if (!node.IsInList())
        node.InsertBefore(m_PendingBodies);
}

// The report node is unlinked before it is queued, so a collider that reports twice before the
// next step moves to the end of the list and is logged once, with the text its report holds by
// then.
void PhysicsManager::QueueColliderWarning(PhysicsColliderReport& report)
{
    report.Unlink();
    report.InsertBefore(m_ColliderReports);
}

void PhysicsManager::IgnoreCollision(Collider* collider1, Collider* collider2, bool ignore)
{
    if (collider1 == nullptr || collider2 == nullptr || collider1 == collider2)
        return;
    // Each collider records the other, so the query below gives the same answer whichever of the
    // two comes first. A collider paired with itself is dropped above.
    collider1->SetIgnoreCollision(collider2, ignore);
    collider2->SetIgnoreCollision(collider1, ignore);
}

bool PhysicsManager::GetIgnoreCollision(const Collider* collider1, const Collider* collider2) const
{
    return collider1 != nullptr && collider2 != nullptr && collider1->IsIgnoring(collider2);
}

// Switches, for every collider class found by the constructor, whether its objects hear about
// transform changes. FixedUpdate and InterpolateBodies turn it off around their own transform
// writes, so each call with false needs a later one with true or colliders stop following their
// transforms.
void PhysicsManager::SetColliderTransformNotifications(bool on)
{
    MessageHandler& handler = GetMessageHandler();
    for (uint32_t index : m_ColliderClasses)
        if (index != kUndefinedRuntimeTypeIndex)
            handler.SetMessageCallbackBit(kOnTransformChanged.messageID, index, on);
    m_ColliderNotificationsOn = on;
}

// ---- The fixed step

void PhysicsManager::ReportCookingReports()
{
    for (const PhysicsCookingReport& report : m_CookingReports)
    {
        Object* object = InstanceIDToObject(report.object);
        core::string text = report.message;
        text += ' ';
        text += GetSceneHierarchyPathText(object);
        ReportLogMessageOnce(text, report.warning ? kLogModeScriptingWarning : kLogModeScriptingError, report.object);
    }
    m_CookingReports.clear();
    // Each pass takes the first node off the list, and that is what ends the loop. The report
    // itself stays with its owner and can be queued again.
    while (m_ColliderReports.GetNext() != &m_ColliderReports)
    {
        PhysicsColliderReport& report = *static_cast<PhysicsColliderReport*>(m_ColliderReports.GetNext());
        report.Unlink();
        core::string text = report.message;
        text += ' ';
        text += GetSceneHierarchyPathText(report.collider);
        const InstanceID id = report.collider != nullptr ? report.collider->GetInstanceID() : 0;
        ReportLogMessageOnce(text, report.warning ? kLogModeScriptingWarning : kLogModeScriptingError, id);
    }
}

void PhysicsManager::WriteBackPoses()
{
    // Buckets run from shallow to deep, so a parent's transform is written before its child's. Say
    // a parent moves from x 0 to x 1 and its child body stands at world x 5: writing the child
    // first and the parent second would carry the child to x 6.
    for (IntrusiveListNode& bucket : m_DepthBuckets)
        for (IntrusiveListNode* node = bucket.GetNext(); node != &bucket; node = node->GetNext())
        {
            PhysicsBody& body = *static_cast<PhysicsBodyListNode*>(node)->owner;
            PxRigidDynamic* actor = body.GetKitActor();
            if (actor == nullptr || actor->isSleeping())
                continue;
            // Constraints are applied before the pose is read, so the transform receives the
            // corrected pose.
            if (body.HasConstraints())
                body.ApplyConstraints();
            GameObject* gameObject = body.GetBodyGameObject();
            if (gameObject == nullptr)
                continue;
            // For a body whose transform drives the actor, the transform is the source, so the
            // actor's pose is not copied back over it. The velocity message below is still sent.
            if (!body.GetTransformDrivesActor())
                if (Transform* transform = static_cast<Transform*>(gameObject->FindTransform()))
                {
                    const PxTransform pose = actor->getGlobalPose();
                    transform->SetPositionAndRotation(ToVector(pose.p), ToQuaternion(pose.q));
                }
            if (gameObject->WillHandleMessage(kOnDidVelocityChange))
            {
                // The message data points at this local, so a receiver can use the value only
                // during the call.
                Vector3f velocity = ToVector(actor->getLinearVelocity());
                MessageData data;
                data.SetData(&velocity, kOnDidVelocityChange.parameterType);
                gameObject->SendMessageAny(kOnDidVelocityChange, data);
            }
        }
}

void PhysicsManager::FixedUpdate()
{
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
    // This comes before the scene test, so that queued messages reach the log even when there is
    // no scene to step.
    ReportCookingReports();
    PxScene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    // Changes queued since the last step have to reach the actors before the scene moves. Each
    // node is unlinked before its body is called, so a body that queues itself again during the
    // call is linked anew and handled by this same loop.
    while (m_PendingBodies.GetNext() != &m_PendingBodies)
    {
        PhysicsBodyListNode& node = *static_cast<PhysicsBodyListNode*>(m_PendingBodies.GetNext());
        node.Unlink();
        node.owner->ApplyPendingChanges();
    }
    for (IntrusiveListNode* node = m_Interpolation.GetNext(); node != &m_Interpolation; node = node->GetNext())
    {
        PhysicsInterpolationRecord& record = *static_cast<PhysicsInterpolationRecord*>(node);
        // Allows InterpolateBodies to move the body again; a record whose flag is set is passed
        // over there until the next step clears it.
        record.m_SkipThisFrame = false;
        if (record.body == nullptr || record.body->GetInterpolationMode() != PhysicsBody::kInterpolate)
            continue;
        if (PxRigidDynamic* actor = record.body->GetKitActor())
        {
            // This is the pose before the step, taken after the pending changes are in.
            // InterpolateBodies blends from it towards the pose the step produces, so it must be
            // recorded before simulate.
            const PxTransform pose = actor->getGlobalPose();
            record.previousPosition = ToVector(pose.p);
            record.previousRotation = ToQuaternion(pose.q);
        }
    }
    PxSimulationStatistics statistics;
    scene->getSimulationStatistics(statistics);
    IVehicles* vehicles = GetVehiclesModule();
    // With no dynamic bodies and no vehicle work there is nothing to move, so the step is left out
    // together with the write-back, the report delivery and the pair erasing.
    if (statistics.nbDynamicBodies == 0 && (vehicles == nullptr || !vehicles->HasWork()))
        return;
    if (vehicles != nullptr)
        vehicles->Update(dt);

    // Must precede simulate, which takes the task as the step's completion: Prepare clears the
    // finished flag and gives the task the reference that is removed below.
    s_CompletionTask.Prepare(*scene);
    // A refused step (reported by the kit) leaves the task holding its own reference: it never runs.
    if (!scene->simulate(dt, &s_CompletionTask, nullptr, 0, true))
        return;
    // Drops the reference Prepare left on the task. Until it is gone the task can't run, and the
    // wait below would not end.
    s_CompletionTask.removeReference();
    // The waiting thread runs queued jobs itself and yields only when there are none. The kit's
    // tasks are engine jobs too, so the step moves on even when the workers are busy.
    while (!s_CompletionTask.IsFinished())
        if (!ExecuteOneJob())
            std::this_thread::yield();
    // The new poses can be read only after this call, and it is also where the kit calls the
    // manager's event callback with the step's contacts and triggers.
    scene->fetchResults(true);

    // The transforms are about to receive poses that came from the kit, so colliders must not take
    // these writes for moves made by the game.
    SetColliderTransformNotifications(false);
    WriteBackPoses();
    SetColliderTransformNotifications(true);

    // Reports go out once the transforms hold the new poses and notifications are on again. Pairs
    // are erased last, so those marked during the step are still in the maps while the reports are
    // delivered.
    DeliverStepReports();
    EraseListedPairs();
}

// ---- Interpolation

Quaternionf QuaternionFromAngularVelocity(const Vector3f& w, float dt)
{
    const float length = Magnitude(w);
    // Below this speed the function returns the identity, which also avoids dividing by a length
    // close to zero.
    if (length > 1e-5f)
    {
        // The turn is length * dt about the direction of w, and a quaternion holds half of it. For
        // w = (0, 3.1416, 0) and dt 0.5 the half angle is 0.7854 and s is 0.7071 / 3.1416 =
        // 0.2251, giving (0, 0.7071, 0, 0.7071), a quarter turn about Y.
        const float halfAngle = length * dt * 0.5f;
        const float s = std::sin(halfAngle) / length;
        Quaternionf q(w.x * s, w.y * s, w.z * s, std::cos(halfAngle));
        const float qLength = Magnitude(q);
        if (qLength >= 1e-5f)
            return Quaternionf(q.x / qLength, q.y / qLength, q.z / qLength, q.w / qLength);
    }
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void PhysicsManager::InterpolateBodies()
{
    // From here on, smoothed poses go into the transforms and not into the actors, so the
    // simulation is not affected by what is shown between steps.
    SetColliderTransformNotifications(false);
    MessageHandler& handler = GetMessageHandler();
    const uint32_t rigidbodyIndex = Rigidbody::s_TypeRecord.runtimeTypeIndex;
    // Rigidbodies are muted as well as colliders, so that a smoothed pose is not sent back to the
    // actor as if the game had moved the body. An undefined index means the class is not
    // registered.
    if (rigidbodyIndex != kUndefinedRuntimeTypeIndex)
        handler.SetMessageCallbackBit(kOnTransformChanged.messageID, rigidbodyIndex, false);
    const TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetCurTime() : 0.0;
    const double fixedTime = time != nullptr ? time->GetFixedTime() : 0.0;
    const float fixedDelta = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
    // Subtracting in double and narrowing afterwards keeps the small difference exact enough when
    // the game has run for hours.
    const float elapsed = static_cast<float>(now - fixedTime);
    // With a fixed time of 1.000, a current time of 1.005 and a step of 0.02, elapsed is 0.005 and
    // the factor 0.25. A zero step gives 1, the newest pose. The clamp holds interpolation between
    // the two known poses; extrapolation uses elapsed without a clamp.
    float factor = fixedDelta > 0.0f ? elapsed / fixedDelta : 1.0f;
    factor = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
    for (IntrusiveListNode* node = m_Interpolation.GetNext(); node != &m_Interpolation; node = node->GetNext())
    {
        PhysicsInterpolationRecord& record = *static_cast<PhysicsInterpolationRecord*>(node);
        if (record.m_SkipThisFrame || record.body == nullptr)
            continue;
        PxRigidDynamic* actor = record.body->GetKitActor();
        if (actor == nullptr || actor->isSleeping())
            continue;
        Transform* transform = TransformOf(*record.body);
        if (transform == nullptr)
            continue;
        const PxTransform pose = actor->getGlobalPose();
        const Vector3f current = ToVector(pose.p);
        const Quaternionf currentRotation = ToQuaternion(pose.q);
        Vector3f position;
        Quaternionf rotation;
        const int mode = record.body->GetInterpolationMode();
        if (mode == PhysicsBody::kInterpolate)
        {
            const Vector3f& previous = record.previousPosition;
            // With a previous x of 2, a current x of 6 and a factor of 0.25 this gives 6 * 0.25 +
            // 2 * 0.75 = 3. The shown pose therefore trails the simulated one until the factor
            // reaches 1.
            position = Vector3f(current.x * factor + previous.x * (1.0f - factor),
                                current.y * factor + previous.y * (1.0f - factor),
                                current.z * factor + previous.z * (1.0f - factor));
            rotation = Slerp(record.previousRotation, currentRotation, factor);
        }
        else if (mode == PhysicsBody::kExtrapolate)
        {
            const Vector3f velocity = ToVector(actor->getLinearVelocity());
            // Carries the newest pose forward at the current velocity: 3 units a second over 0.005
            // seconds adds 0.015. It doesn't know about collisions, so a body may be shown past a
            // surface until the next step.
            position = Vector3f(current.x + velocity.x * elapsed, current.y + velocity.y * elapsed,
                                current.z + velocity.z * elapsed);
            // The turn goes on the left because the kit gives angular velocity in world space.
            rotation = QuaternionFromAngularVelocity(ToVector(actor->getAngularVelocity()), elapsed) * currentRotation;
        }
        else
            continue;
        transform->SetPositionAndRotation(position, rotation);
    }
    SetColliderTransformNotifications(true);
    if (rigidbodyIndex != kUndefinedRuntimeTypeIndex)
        handler.SetMessageCallbackBit(kOnTransformChanged.messageID, rigidbodyIndex, true);
}

// ---- Hooks, scene recreation, class life

void PhysicsManager::FixedUpdateHook()
{
    // Leaves the scene untouched in frames in which the world is not playing.
    if (!IsWorldPlayingThisFrame())
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->FixedUpdate();
}

void PhysicsManager::InterpolateHook()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->InterpolateBodies();
}

namespace
{
template <typename Function>
void ForEachLoadedPhysicMaterial(Function function)
{
    // The materials are gathered before the first call, so the function runs outside the search.
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<PhysicMaterial>(), materials);
    for (Object* object : materials)
        function(*static_cast<PhysicMaterial*>(object));
}
} // namespace

// Runs after a scene is unloaded and gives the next one a fresh kit scene, built with the
// manager's current settings. The pair maps are cleared even when the kit scene stays.
void PhysicsManager::RecreateSceneIfEmpty()
{
    PhysicsManager* manager = GetPhysicsManager();
    PxScene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    if (manager != nullptr)
        manager->ClearPairMaps();
    // Makes sure no step is still in flight before the actors are counted and the scene is perhaps
    // released.
    scene->fetchResults(true);
    // Any actor left belongs to something still loaded, and releasing the scene would pull it from
    // under its owner.
    if (scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC | PxActorTypeSelectionFlag::eRIGID_STATIC) > 0)
        return;
    // The kit materials are given up and the event callback is detached while the old scene still
    // exists.
    ForEachLoadedPhysicMaterial([](PhysicMaterial& material) { material.ReleaseKitMaterial(); });
    if (manager != nullptr)
        manager->UnregisterEventCallback();
    ReleasePhysicsScene();
    // Adaptive force and PCM are flags of the scene's description, so a changed setting takes
    // effect only when a scene is created. Without a manager the choice is the start-up one, no
    // adaptive force and PCM on.
    CreatePhysicsScene(manager != nullptr && manager->m_EnableAdaptiveForce, manager == nullptr || manager->m_EnablePCM);
    // The kit's controller manager is tied to one scene, so it has to be made again for the new
    // one.
    RecreateControllerManager();
    if (manager != nullptr)
        manager->RegisterEventCallback();
    // Materials wake before the manager, whose AwakeFromLoad may apply one of them as the default.
    // That last call also restores gravity and the bounce threshold, which the new scene has from
    // CreatePhysicsScene.
    ForEachLoadedPhysicMaterial([](PhysicMaterial& material) { material.AwakeFromLoad(kDefaultAwakeFromLoad); });
    if (manager != nullptr)
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
}

void PhysicsManager::InitializeClass()
{
    // Lets data stored under these earlier field names load into the present fields; two different
    // old names lead to the velocity iteration count.
    RegisterRenamedField("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterRenamedField("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    // The kit objects come first, since the steps after it build on them, and a manager
    // constructed later applies its material and event callback only if the physics object exists.
    CreatePhysicsKitObjects(s_Allocator);
    CreateControllerManager();
    if (IVehicles* vehicles = GetVehiclesModule())
        vehicles->InitVehicleSDK();
    if (ICloth* cloth = GetClothModule())
        cloth->Init();
    CreateRaycastInterface();
    GetPlayerLoopHooks()[39] = &PhysicsManager::FixedUpdateHook;
    GetPlayerLoopHooks()[43] = &PhysicsManager::InterpolateHook;
    GetEngineEventCallbacks().didUnloadScene.Register(&PhysicsManager::RecreateSceneIfEmpty);
}

void PhysicsManager::CleanupClass()
{
    DestroyRaycastInterface();
    ReleaseControllerManager();
    // The unload event is disconnected before the kit objects go, so it can't ask for a new scene
    // during the clean-up.
    GetEngineEventCallbacks().didUnloadScene.Unregister(&PhysicsManager::RecreateSceneIfEmpty);
    // A slot is cleared only if it still holds this class's hook, which leaves alone one that has
    // been replaced.
    if (GetPlayerLoopHooks()[39] == &PhysicsManager::FixedUpdateHook)
        GetPlayerLoopHooks()[39] = nullptr;
    if (GetPlayerLoopHooks()[43] == &PhysicsManager::InterpolateHook)
        GetPlayerLoopHooks()[43] = nullptr;
    if (GetPhysicsSDK() != nullptr)
    {
        // Kit materials must be released while the physics object that made them still exists.
        ForEachLoadedPhysicMaterial([](PhysicMaterial& material) { material.ReleaseKitMaterial(); });
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->UnregisterEventCallback();
    }
    ReleasePhysicsKitObjects();
    // Shutdown follows the release of the kit objects, because releasing the scene still calls the
    // vehicles module's DestroyState.
    if (IVehicles* vehicles = GetVehiclesModule())
        vehicles->Shutdown();
}

void RegisterClasses_Physics()
{
// Turns each row of the class list into a registration call, so classes are registered in the
// order of the rows. The macro is undefined again because the same list is expanded in another
// form further down.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Physics/PhysicsClasses.inc"
#undef ENGINE_CLASS
}

namespace
{
float LargestAbsComponent(const Vector3f& v)
{
    return std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
}

Rigidbody* AsRigidbody(Component& component)
{
    return component.IsDerivedFrom(*TypeOf<Rigidbody>()) ? static_cast<Rigidbody*>(&component) : nullptr;
}

// What other modules reach of physics, slot by slot. Height fields are not built here yet: that
// slot answers "none".
class alignas(16) PhysicsModule final : public IPhysics
{
public:
    void ForEachColliderInBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation, int layerMask,
                              int triggerInteraction, PhysicsColliderVisitor& visitor) override
    {
        // The mask arrives as a signed int; the cast keeps its bits, so -1 selects every layer.
        // Without a manager the visitor is not called.
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->GetQuery().ForEachColliderInBox(centre, halfExtents, rotation, static_cast<uint32_t>(layerMask), triggerInteraction,
                                                     visitor);
    }

    bool GetColliderGeometry(Component& component, PhysicsColliderGeometry& out) override
    {
        // The output is reset first, so a false return leaves no values from an earlier call. The
        // collider and perhaps the kind may be set even then, so callers have to go by the return
        // value.
        out = PhysicsColliderGeometry();
        out.collider = &component;
        GameObject* gameObject = component.GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->FindTransform()) : nullptr;
        if (transform == nullptr)
            return false;
        if (component.IsDerivedFrom(*TypeOf<MeshCollider>()))
        {
            out.kind = PhysicsColliderGeometry::kMesh;
            Mesh* mesh = static_cast<MeshCollider&>(component).GetMesh();
            if (mesh == nullptr)
                return false;
            transform->GetPositionAndRotation(out.position, out.rotation);
            const Matrix4x4f world = transform->GetLocalToWorldMatrix();
            // For a mesh, size holds the diagonal of the local-to-world matrix and not an extent:
            // an unrotated transform scaled by (2, 3, 4) gives (2, 3, 4).
            out.size = Vector3f(world.Get(0, 0), world.Get(1, 1), world.Get(2, 2));
            out.mesh = mesh;
            return true;
        }
        if (component.IsDerivedFrom(*TypeOf<BoxCollider>()))
        {
            BoxCollider& box = static_cast<BoxCollider&>(component);
            out.kind = PhysicsColliderGeometry::kBox;
            out.position = box.GetWorldCenter();
            out.rotation = transform->GetRotation();
            const Vector3f h = box.GetScaledHalfExtents(Vector3f(1.0f, 1.0f, 1.0f));
            // Half extents become full edge lengths: (0.5, 1, 2) gives a size of (1, 2, 4).
            out.size = Vector3f(2.0f * h.x, 2.0f * h.y, 2.0f * h.z);
            return true;
        }
        if (component.IsDerivedFrom(*TypeOf<SphereCollider>()))
        {
            SphereCollider& sphere = static_cast<SphereCollider&>(component);
            out.kind = PhysicsColliderGeometry::kSphere;
            out.position = sphere.GetWorldCenter();
            out.rotation = transform->GetRotation();
            // A sphere stays a sphere under uneven scale by taking the largest axis, and the sign
            // is ignored. Radius 0.5 under scale (1, -3, 2) gives a diameter of 2 * 0.5 * 3 = 3.
            const float d = 2.0f * std::fabs(sphere.GetRadius()) * LargestAbsComponent(transform->GetLossyScale());
            out.size = Vector3f(d, d, d);
            return true;
        }
        if (component.IsDerivedFrom(*TypeOf<CapsuleCollider>()))
        {
            CapsuleCollider& capsule = static_cast<CapsuleCollider&>(component);
            out.kind = PhysicsColliderGeometry::kCapsule;
            float r = 0.0f, h = 0.0f;
            capsule.GetScaledSize(Vector3f(1.0f, 1.0f, 1.0f), r, h);
            // The height here is the stretch between the two round ends, so both radii are added:
            // r 0.5 and h 1 give a size of (1, 2, 1), with the long side on Y.
            out.size = Vector3f(2.0f * r, h + 2.0f * r, 2.0f * r);
            out.position = capsule.GetWorldCenter();
            // The quarter turn that lays the local Y axis along the capsule's X or Z axis.
            const float s = std::sqrt(0.5f);
            const Quaternionf rotation = transform->GetRotation();
            // Direction 0 turns by -90 degrees about Z, which takes Y to X; direction 2 turns by
            // +90 degrees about X, which takes Y to Z; any other value keeps Y. The turn is
            // multiplied on the right, so it happens in the collider's own space before the world
            // rotation.
            if (capsule.GetDirection() == 0)
                out.rotation = rotation * Quaternionf{0.0f, 0.0f, -s, s};
            else if (capsule.GetDirection() == 2)
                out.rotation = rotation * Quaternionf{s, 0.0f, 0.0f, s};
            else
                out.rotation = rotation;
            return true;
        }
        return false;
    }

    void GetCollidersInChildren(GameObject& object, bool includeInactive, bool includeDisabled,
                                dynamic_array<Component*>& out) override
    {
        out.clear();
        object.GetComponentsInChildren(includeInactive, *TypeOf<Collider>(), out);
        if (includeDisabled)
            return;
        // A disabled entry is overwritten by the last one and the array shortened, without moving
        // i on, because the entry just moved in has not been tested. From [A, B, C] with B
        // disabled the result is [A, C]; with A disabled it is [C, B], so the hierarchy order is
        // not kept.
        for (size_t i = 0; i < out.size();)
        {
            if (out[i]->GetEnabled())
                ++i;
            else
            {
                out[i] = out[out.size() - 1];
                out.pop_back();
            }
        }
    }

    void SetRigidbodyState(Component& component, const PhysicsRigidbodyState& state) override
    {
        // A component that is not a rigidbody is passed over without a message.
        if (Rigidbody* body = AsRigidbody(component))
        {
            body->SetPosition(state.position);
            body->SetRotation(state.rotation);
            body->SetVelocity(state.velocity);
            body->SetAngularVelocity(state.angularVelocity);
        }
    }

    void GetRigidbodyState(Component& component, PhysicsRigidbodyState& out) override
    {
        // For a component that is not a rigidbody the caller gets this default state, not what out
        // held before.
        out = PhysicsRigidbodyState();
        if (Rigidbody* body = AsRigidbody(component))
        {
            out.position = body->GetPosition();
            out.rotation = body->GetRotation();
            out.velocity = body->GetVelocity();
            out.angularVelocity = body->GetAngularVelocity();
        }
    }

    Vector3f GetVelocity(Vector3f& out, Component& component) override
    {
        const Rigidbody* body = AsRigidbody(component);
        // The value is both stored in out and returned; a component that is not a rigidbody reads
        // as standing still.
        return out = body != nullptr ? body->GetVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
    }

    Vector3f GetGravity(Vector3f& out) const override
    {
        // Before a scene loads its manager, the gravity a new manager starts with.
        const PhysicsManager* manager = GetPhysicsManager();
        return out = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
    }

    bool IsKinematic(Component& component) override
    {
        const Rigidbody* body = AsRigidbody(component);
        return body != nullptr && body->GetIsKinematic();
    }

    void SetCapsuleHeight(Component& capsuleCollider, float height) override
    {
        if (capsuleCollider.IsDerivedFrom(*TypeOf<CapsuleCollider>()))
            static_cast<CapsuleCollider&>(capsuleCollider).SetHeight(height);
    }

    ScriptingObjectPtr ConvertCollisionToScripting(const void* collision) override
    {
        // The pointer comes without a type, so the caller must pass a PhysicsCollisionRecord; only
        // null is tested.
        return collision != nullptr ? ConvertCollisionToManaged(*static_cast<const PhysicsCollisionRecord*>(collision))
                                    : nullptr;
    }

    int32_t GetColliderMaterial(Component& collider) override
    {
        // An id of 0 answers for a component of another class, so callers need not check the type
        // themselves.
        return collider.IsDerivedFrom(*TypeOf<Collider>()) ? static_cast<Collider&>(collider).GetMaterialInstanceID()
                                                           : 0;
    }

    int32_t GetMeshColliderMesh(Component& meshCollider) override
    {
        return meshCollider.IsDerivedFrom(*TypeOf<MeshCollider>())
                   ? static_cast<MeshCollider&>(meshCollider).GetMeshInstanceID()
                   : 0;
    }
    // kind: 1 convex, 0 triangles; flags: inflate; options: the transform type.
    PhysicsShapeHandle CreateKitMeshFromMesh(Object& mesh, int kind, int flags, const Matrix4x4f& transform, int options,
                                             float skinWidth) override
    {
        if (!mesh.IsDerivedFrom(*TypeOf<Mesh>()))
            return nullptr;
        // The leading :: picks the free function; without it the name would be looked up in this
        // class and find the method itself. Any kind other than 1 is built as triangles.
        return ::CreateKitMeshFromMesh(static_cast<Mesh&>(mesh), kind == 1, flags != 0, transform,
                                       static_cast<uint32_t>(options), skinWidth);
    }
    bool CookMeshToBytes(Object& mesh, int kind, dynamic_array<uint8_t>& out) override
    {
        out.clear();
        return mesh.IsDerivedFrom(*TypeOf<Mesh>()) && ::CookMeshToBytes(static_cast<Mesh&>(mesh), kind == 1, false, false, out);
    }
    // A holder may outlive the physics object, which frees every mesh left when it goes.
    void ReleaseKitObject(PxTriangleMesh* mesh) override
    {
        if (PxKitIsLiveTriangleMesh(mesh))
            mesh->release();
    }
    // A terrain's heightmap makes its field on demand and may outlive the physics object.
    PxHeightField* CreateHeightField(const PxHeightFieldDesc& desc) override
    {
        PxPhysics* physics = GetPhysicsSDK();
        return physics != nullptr ? physics->createHeightField(desc) : nullptr;
    }
    void ReleaseKitObject(PxHeightField* field) override
    {
        if (PxKitIsLiveHeightField(field))
            field->release();
    }
    void ReleaseKitObject(PxConvexMesh* mesh) override
    {
        if (PxKitIsLiveConvexMesh(mesh))
            mesh->release();
    }
    PhysicsShapeHandle CreateKitMeshFromBytes(bool convex, const void* data, size_t size) override
    {
        return ::CreateKitMeshFromBytes(convex, data, size);
    }
    // Fits only blocks that came from the global operator new.
    void FreeMemory(void* block) override { ::operator delete(block); }
};

PhysicsModule* s_PhysicsModule = nullptr;
} // namespace

void CreatePhysicsModuleInterface()
{
    // A repeated call installs the existing instance again and doesn't allocate a second one.
    if (s_PhysicsModule == nullptr)
        s_PhysicsModule = NIMBO_NEW(PhysicsModule, kMemPhysics);
    SetPhysicsModule(s_PhysicsModule);
}

void DestroyPhysicsModuleInterface()
{
    // The slot is emptied before the delete, so other modules can't fetch a pointer to a destroyed
    // object, and only if it still holds this instance.
    if (GetPhysicsModule() == s_PhysicsModule)
        SetPhysicsModule(nullptr);
    NIMBO_DELETE(s_PhysicsModule, kMemPhysics);
    s_PhysicsModule = nullptr;
}

void RegisterModule_Physics()
{
    // Classes are registered at once, while the script bindings and the module interface are only
    // queued as callbacks for the registry to run at its own stages.
    RegisterClasses_Physics();
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterPhysicsContactsInternalCalls);
    registry.internalCallCallbacks.Register(&RegisterCharacterControllerInternalCalls);
    registry.internalCallCallbacks.Register(&RegisterRigidbodyInternalCalls);
    registry.internalCallCallbacks.Register(&RegisterPhysicsComponentsInternalCalls);
    registry.internalCallCallbacks.Register(&RegisterPrimitiveCollidersInternalCalls);
    registry.internalCallCallbacks.Register(&RegisterJointsInternalCalls);
    registry.internalCallCallbacks.Register(&RegisterPhysicMaterialsInternalCalls);
    registry.internalCallCallbacks.Register(&RegisterPhysicsQueriesInternalCalls);
    registry.initializeCallbacks.Register(&CreatePhysicsModuleInterface);
    registry.cleanupCallbacks.Register(&DestroyPhysicsModuleInterface);
}

// The unused-asset walk below names the box collider by id (it may not include this list); a
// changed id here fails the build.
#include "Runtime/Objects/EngineClassList.h"
#include "Runtime/Objects/UnloadUnusedAssetsClassIDs.h"
#pragma push_macro("ENGINE_CLASS")
#undef ENGINE_CLASS
// Expands the class list a second time, now as constant rows the compiler can check. The push and
// pop around it bring back whatever definition of the macro was in force before.
#define ENGINE_CLASS ENGINE_CLASS_ROW
inline constexpr EngineClassRow kPhysicsClassRowsReferencedBelow[] = {
#include "Runtime/Physics/PhysicsClasses.inc"
};
#undef ENGINE_CLASS
#pragma pop_macro("ENGINE_CLASS")
static_assert(EngineClassPersistentID(kPhysicsClassRowsReferencedBelow, "BoxCollider") == UnloadUnusedAssetsClassIDs::kBoxCollider,
              "a lower library names this class by a persistent id its list no longer gives");

// The module registers its classes in this order; classes not built yet have no row, and a row
// added later must take its place in it.
namespace
{
constexpr std::string_view kPhysicsModuleClassOrder[] = {
    "Rigidbody",      "PhysicsManager", "Collider",        "Joint",      "HingeJoint",          "MeshCollider",
    "BoxCollider",    "ConstantForce",  "PhysicMaterial",  "SphereCollider", "CapsuleCollider", "FixedJoint",
    "CharacterController", "CharacterJoint", "SpringJoint", "ConfigurableJoint"};
// Neighbouring string literals join, so a comma lost from the list would silently merge two names;
// the count of 16 catches that.
static_assert(std::size(kPhysicsModuleClassOrder) == 16);

template <size_t Count>
constexpr bool RowsFollowTheModuleClassOrder(const EngineClassRow (&rows)[Count])
{
    size_t next = 0;
    for (const EngineClassRow& row : rows)
    {
        // The search starts after the previous match, so rows may leave names out but can't go
        // back or repeat. Rigidbody matches at 0 and Collider at 2, so next is 3; a PhysicsManager
        // row after them is searched from 3, reaches the end and fails the build.
        size_t at = next;
        while (at < std::size(kPhysicsModuleClassOrder) && kPhysicsModuleClassOrder[at] != row.name)
            ++at;
        if (at == std::size(kPhysicsModuleClassOrder))
            return false;
        next = at + 1;
    }
    return true;
}
static_assert(RowsFollowTheModuleClassOrder(kPhysicsClassRowsReferencedBelow),
              "the physics class rows leave the module's class order or name a class outside it");
} // namespace
