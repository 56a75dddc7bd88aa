#pragma once
// The project-wide 3D physics settings (manager slot 9) and the owner of the one physics scene.
// Its class initialisation creates the kit (foundation, physics object, extensions, cooking, the
// scene and its default material, PhysicsKitObjects.h) and stores the two player-loop hooks: the
// fixed step (slot 39) advances the scene once per fixed step and writes the awake bodies' poses
// back to their transforms, parents before children, through the 64 depth buckets; the
// per-frame hook (slot 43) interpolates or extrapolates the bodies that ask for it. It keeps the
// 32 x 32 layer collision matrix the filter shader reads.
//
// Every operation runs on the main thread. Without the kit's physics object (the kit failed to
// start) the settings setters other than SetQueriesHitTriggers, the layer refilter, both hooks
// and the awake pass do nothing. Nothing here touches a kit object between simulate and
// fetchResults: the fixed step blocks until the scene's step has run.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/Kit/PxKit.h"
#include "Runtime/Physics/PhysicsQuery.h"

#include <cstdint>
#include <map>
#include <vector>

class Collider;
class Rigidbody;
class PhysicsManager;
struct MessageIdentifier;
struct PhysicsColliderReport;
class GameObject;
class PhysicMaterial;
class Transform;

inline constexpr int32_t kPhysicsLayerCount = 32;
inline constexpr int32_t kPhysicsDepthBucketCount = 64;

// Solver iteration counts are kept within 1..255 (the manager's defaults and each body's).
inline int32_t ClampSolverIterationCount(int32_t count)
{
    return count < 1 ? 1 : (count > 255 ? 255 : count);
}

// What the pose write-back and the interpolation read of a rigid body; the Rigidbody component
// implements it. Each body links its depth node into the manager's bucket of its hierarchy
// depth (SetRigidbodyDepth) while it is in the scene.
class PhysicsBody
{
public:
    // The interpolation modes of a body.
    enum Interpolation
    {
        kInterpolateNone = 0,
        kInterpolate = 1,
        kExtrapolate = 2
    };

    virtual PxRigidDynamic* GetKitActor() const = 0;
    virtual GameObject* GetBodyGameObject() const = 0;
    // Kinematic bodies whose transform moves their actor are not written back.
    virtual bool GetTransformDrivesActor() const = 0;
    virtual bool HasConstraints() const = 0;
    virtual void ApplyConstraints() = 0;
    virtual int GetInterpolationMode() const = 0;
    // Work a body put off until the next step or read (its mass from its shapes).
    virtual void ApplyPendingChanges() {}

protected:
    ~PhysicsBody() = default;
};

struct PhysicsBodyListNode : IntrusiveListNode
{
    PhysicsBody* owner = nullptr;
};

// One per interpolated body, made and freed by the body and linked into the manager's
// interpolation list (AddInterpolationRecord).
struct PhysicsInterpolationRecord : IntrusiveListNode
{
    Vector3f previousPosition{0.0f, 0.0f, 0.0f};
    Quaternionf previousRotation{0.0f, 0.0f, 0.0f, 1.0f};
    PhysicsBody* body = nullptr;
    // Set again when the body is teleported.
    bool m_SkipThisFrame = true;
};

// A geometry problem a collider found while building its shape, logged at the start of the next
// fixed step.
struct PhysicsCookingReport
{
    core::string message;
    InstanceID object = 0;
    bool warning = false;
};

// The records the simulation-event callback keeps for delivery after the write-back.
struct PhysicsTriggerEvent
{
    PxU32 status = 0;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

struct PhysicsContactPoint
{
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    float separation = 0.0f;
};

struct PhysicsCollisionRecord
{
    uint32_t events = 0;
    uint8_t side = 0;
    Object* body0 = nullptr;
    Object* body1 = nullptr;
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f impulse{0.0f, 0.0f, 0.0f};
    Vector3f relativeVelocity{0.0f, 0.0f, 0.0f};
    dynamic_array<PhysicsContactPoint> contacts{kMemPhysics};
};

// A trigger pair: (trigger shape, other shape), compared by the first shape, then the second.
struct PhysicsTriggerPairKey
{
    const PxShape* trigger = nullptr;
    const PxShape* other = nullptr;
    bool operator<(const PhysicsTriggerPairKey& o) const
    {
        return trigger != o.trigger ? trigger < o.trigger : other < o.other;
    }
};
struct PhysicsTriggerPair
{
    Collider* trigger = nullptr;
    Collider* other = nullptr;
    bool m_Erased = false;
};
using PhysicsTriggerPairMap = std::map<PhysicsTriggerPairKey, PhysicsTriggerPair>;

// The kit's simulation-event callback embedded in the manager: it records what the kit reports
// inside fetchResults for delivery after the write-back. Sleep and wake reports are not used.
class PhysicsSimulationEventCallback : public PxSimulationEventCallback
{
public:
    explicit PhysicsSimulationEventCallback(PhysicsManager& manager) : m_Manager(manager) {}
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override;
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override;
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override;

private:
    PhysicsManager& m_Manager;
};

// The managed Collision of a record for its receiving side (the record's side); null without the
// scripting classes. Installed as the script host's collision conversion.
ScriptingObjectPtr ConvertCollisionToManaged(const PhysicsCollisionRecord& record);

class PhysicsManager : public GlobalGameManager
{
public:
    PhysicsManager(MemoryLabel label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void CleanupOnMainThread() override;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

    // The player-loop hooks of slots 39 and 43: the manager of slot 9 steps while the world plays.
    static void FixedUpdateHook();
    static void InterpolateHook();
    void FixedUpdate();
    void InterpolateBodies();

    // Scene queries: each goes to the manager's one PhysicsQuery unchanged (main thread).
    PhysicsQuery& GetQuery() { return m_Query; }
    bool Raycast(const Vector3f& o, const Vector3f& d, float dist, RaycastHit& out, uint32_t mask, int32_t ti) { return m_Query.Raycast(o, d, dist, out, mask, ti); }
    bool RaycastTest(const Vector3f& o, const Vector3f& d, float dist, uint32_t mask, int32_t ti) { return m_Query.RaycastTest(o, d, dist, mask, ti); }
    const dynamic_array<RaycastHit>& RaycastAll(const Vector3f& o, const Vector3f& d, float dist, uint32_t mask, int32_t ti) { return m_Query.RaycastAll(o, d, dist, mask, ti); }
    int32_t RaycastNonAlloc(const Vector3f& o, const Vector3f& d, RaycastHit* out, int32_t n, float dist, uint32_t mask, int32_t ti) { return m_Query.RaycastNonAlloc(o, d, out, n, dist, mask, ti); }
    bool CapsuleCast(const Vector3f& p1, const Vector3f& p2, float r, const Vector3f& d, float dist, RaycastHit& out, uint32_t mask, int32_t ti) { return m_Query.CapsuleCast(p1, p2, r, d, dist, out, mask, ti); }
    const dynamic_array<RaycastHit>& CapsuleCastAll(const Vector3f& p1, const Vector3f& p2, float r, const Vector3f& d, float dist, uint32_t mask, int32_t ti) { return m_Query.CapsuleCastAll(p1, p2, r, d, dist, mask, ti); }
    int32_t CapsuleCastNonAlloc(const Vector3f& p1, const Vector3f& p2, float r, const Vector3f& d, RaycastHit* out, int32_t n, float dist, uint32_t mask, int32_t ti) { return m_Query.CapsuleCastNonAlloc(p1, p2, r, d, out, n, dist, mask, ti); }
    bool BoxCast(const Vector3f& c, const Vector3f& h, const Vector3f& d, const Quaternionf& q, float dist, RaycastHit& out, uint32_t mask, int32_t ti) { return m_Query.BoxCast(c, h, d, q, dist, out, mask, ti); }
    const dynamic_array<RaycastHit>& BoxCastAll(const Vector3f& c, const Vector3f& h, const Vector3f& d, const Quaternionf& q, float dist, uint32_t mask, int32_t ti) { return m_Query.BoxCastAll(c, h, d, q, dist, mask, ti); }
    int32_t BoxCastNonAlloc(const Vector3f& c, const Vector3f& h, const Vector3f& d, RaycastHit* out, int32_t n, const Quaternionf& q, float dist, uint32_t mask, int32_t ti) { return m_Query.BoxCastNonAlloc(c, h, d, out, n, q, dist, mask, ti); }
    bool SweepTest(PxRigidBody* body, const Vector3f& d, float dist, RaycastHit& out, uint32_t mask, int32_t ti) { return m_Query.SweepTest(body, d, dist, out, mask, ti); }
    const dynamic_array<RaycastHit>& SweepTestAll(PxRigidBody* body, const Vector3f& d, float dist, uint32_t mask, int32_t ti) { return m_Query.SweepTestAll(body, d, dist, mask, ti); }
    const dynamic_array<Collider*>& OverlapSphere(const Vector3f& c, float r, uint32_t mask, int32_t ti) { return m_Query.OverlapSphere(c, r, mask, ti); }
    int32_t OverlapSphereNonAlloc(const Vector3f& c, float r, Collider** out, int32_t n, uint32_t mask, int32_t ti) { return m_Query.OverlapSphereNonAlloc(c, r, out, n, mask, ti); }
    const dynamic_array<Collider*>& OverlapBox(const Vector3f& c, const Vector3f& h, const Quaternionf& q, uint32_t mask, int32_t ti) { return m_Query.OverlapBox(c, h, q, mask, ti); }
    int32_t OverlapBoxNonAlloc(const Vector3f& c, const Vector3f& h, const Quaternionf& q, Collider** out, int32_t n, uint32_t mask, int32_t ti) { return m_Query.OverlapBoxNonAlloc(c, h, q, out, n, mask, ti); }
    const dynamic_array<Collider*>& OverlapCapsule(const Vector3f& p1, const Vector3f& p2, float r, uint32_t mask, int32_t ti) { return m_Query.OverlapCapsule(p1, p2, r, mask, ti); }
    int32_t OverlapCapsuleNonAlloc(const Vector3f& p1, const Vector3f& p2, float r, Collider** out, int32_t n, uint32_t mask, int32_t ti) { return m_Query.OverlapCapsuleNonAlloc(p1, p2, r, out, n, mask, ti); }
    bool CheckSphere(const Vector3f& c, float r, uint32_t mask, int32_t ti) { return m_Query.CheckSphere(c, r, mask, ti); }
    bool CheckBox(const Vector3f& c, const Vector3f& h, const Quaternionf& q, uint32_t mask, int32_t ti) { return m_Query.CheckBox(c, h, q, mask, ti); }
    bool CheckCapsule(const Vector3f& p1, const Vector3f& p2, float r, uint32_t mask, int32_t ti) { return m_Query.CheckCapsule(p1, p2, r, mask, ti); }

    // Settings: every setter but SetQueriesHitTriggers does nothing without the physics object.
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float threshold);
    int32_t GetSolverIterationCount() const { return m_DefaultSolverIterations; }
    void SetSolverIterationCount(int32_t count);
    int32_t GetSolverVelocityIterationCount() const { return m_DefaultSolverVelocityIterations; }
    void SetSolverVelocityIterationCount(int32_t count);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float offset);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float threshold);
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool on) { m_QueriesHitTriggers = on; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    void SetQueriesHitBackfaces(bool on) { m_QueriesHitBackfaces = on; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    bool GetEnablePCM() const { return m_EnablePCM; }
    PPtr<PhysicMaterial> GetDefaultMaterialReference() const { return m_DefaultMaterial; }
    void SetDefaultMaterialReference(PPtr<PhysicMaterial> material) { m_DefaultMaterial = material; }
    // The resolved default material of the last ApplyDefaultMaterial (null for none).
    PhysicMaterial* GetDefaultMaterialObject() const { return m_DefaultMaterialObject; }
    // The kit's material 0.
    PxMaterial* GetDefaultMaterial() const;
    // The kit opens no visual-debugger connection.
    bool IsVisualDebuggerConnected() const { return false; }
    void ApplyDefaultMaterial();

    // Layer collision: bit j of word i set means layers i and j collide.
    void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore);
    bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const;
    uint32_t GetLayerCollisionMask(int32_t layer) const { return m_LayerCollisionMatrix[layer & 31]; }
    // Whether the collider of word 1 of the first data ignores that of the second (false when
    // either is missing), through the collider ignore query.
    bool GetIgnoreCollision(const PxFilterData& data1, const PxFilterData& data2) const;

    // Files the body node at the end of the bucket of its hierarchy depth (63 and deeper share
    // bucket 63, and depth 63 or more is reported).
    void SetRigidbodyDepth(int32_t depth, PhysicsBodyListNode& node);
    const IntrusiveListNode& GetDepthBucket(int32_t depth) const { return m_DepthBuckets[depth]; }
    void AddInterpolationRecord(PhysicsInterpolationRecord& record);
    // The body's pending changes are applied before the next step (once however often asked).
    void AddPendingBody(PhysicsBodyListNode& node);
    void AddCookingReport(const core::string& message, Object* object, bool warning);
    // Links a collider's report into the pending reports (unlinked first from wherever it is).
    void QueueColliderWarning(PhysicsColliderReport& report);
    // Both colliders' ignore lists; nothing when either is null or both are one collider.
    void IgnoreCollision(Collider* collider1, Collider* collider2, bool ignore);
    bool GetIgnoreCollision(const Collider* collider1, const Collider* collider2) const;

    // Sets or clears the "OnTransformChanged" bit of every collider class.
    void SetColliderTransformNotifications(bool on);
    bool GetColliderNotificationsOn() const { return m_ColliderNotificationsOn; }
    const dynamic_array<uint32_t>& GetColliderClasses() const { return m_ColliderClasses; }

    // After a scene unload: a scene left without actors is made anew with the current settings.
    static void RecreateSceneIfEmpty();

    // The collider part answers whether collider word1a ignores collider word1b (its per-collider
    // ignore lists); null until colliders exist. Called from the filter shader on the step's worker.
    using ColliderIgnoreQuery = bool (*)(PxU32 collider0, PxU32 collider1);
    static ColliderIgnoreQuery s_ColliderIgnoreQuery;

    // The records the delivery of reported pairs reads, and the pair maps with their erase lists.
    dynamic_array<PhysicsTriggerEvent>& GetTriggerEvents() { return m_TriggerEvents; }
    PhysicsTriggerPairMap& GetStayPairs() { return m_StayPairs; }
    PhysicsTriggerPairMap& GetOtherPairs() { return m_OtherPairs; }
    dynamic_array<PhysicsCollisionRecord*>& GetCollisionRecords() { return m_CollisionRecords; }
    // A record for the callback to fill, from the ones the last steps delivered when any are left.
    PhysicsCollisionRecord* AcquireCollisionRecord();
    dynamic_array<InstanceID>& GetBrokenJoints() { return m_BrokenJoints; }
    // Marks the pair erased and lists it for removal at the end of the fixed step.
    void ErasePair(PhysicsTriggerPairMap& map, PhysicsTriggerPairMap::iterator it);

    // Delivery of the step's records, in this order after the write-back: trigger enter and
    // exit, trigger stay, collision messages (all three with restricted-operations bit 1 set),
    // then the broken joints. Each empties the records it delivered.
    void SendTriggerEnterExit();
    void SendTriggerStay();
    void SendCollisionMessages();
    void ProcessJointBreaks();
    void DeliverStepReports();
    // Erasing without exit messages the pairs of a body or collider leaving the simulation.
    void ForgetRigidbodyPairs(const Rigidbody& body);
    void ForgetColliderPairs(const Collider& collider);
    // A game object that starts handling "OnTriggerStay": its pairs join the stay-pair map.
    void CopyBodyPairsToStayMap(const Rigidbody& body);
    void CopyColliderPairsToStayMap(const Collider& collider);
    // The force of a broken joint (the length of its linear force); the joints set it.
    using JointBreakForceQuery = float (*)(Object& joint);
    static JointBreakForceQuery s_JointBreakForceQuery;

private:
    friend struct PhysicsManagerStoredSettings;

    void RegisterEventCallback();
    void UnregisterEventCallback();
    void ReportCookingReports();
    void WriteBackPoses();
    void EraseListedPairs();
    void ClearPairMaps();
    void ClearCollisionRecords();
    void FreeCollisionRecords();
    void SendTriggerMessage(const MessageIdentifier& message, Collider& other, Collider& trigger);

    PhysicsSimulationEventCallback m_EventCallback{*this};
    Vector3f m_Gravity{0.0f, -9.81f, 0.0f};
    float m_SleepThreshold = 0.005f;
    float m_DefaultContactOffset = 0.01f;
    float m_BounceThreshold = 2.0f;
    bool m_QueriesHitTriggers = true;
    bool m_EnableAdaptiveForce = false;
    bool m_ColliderNotificationsOn = true;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    PhysicMaterial* m_DefaultMaterialObject = nullptr;
    dynamic_array<PhysicsTriggerEvent> m_TriggerEvents{kMemPhysics};
    dynamic_array<PhysicsCollisionRecord*> m_CollisionRecords{kMemPhysics};
    dynamic_array<PhysicsCollisionRecord*> m_FreeCollisionRecords{kMemPhysics};
    dynamic_array<InstanceID> m_BrokenJoints{kMemPhysics};
    PhysicsTriggerPairMap m_StayPairs;
    dynamic_array<PhysicsTriggerPairKey> m_StayPairsToErase{kMemPhysics};
    PhysicsTriggerPairMap m_OtherPairs;
    dynamic_array<PhysicsTriggerPairKey> m_OtherPairsToErase{kMemPhysics};
    int32_t m_DefaultSolverIterations = 6;
    int32_t m_DefaultSolverVelocityIterations = 1;
    dynamic_array<uint32_t> m_ColliderClasses{kMemPhysics};
    IntrusiveListNode m_Interpolation;
    IntrusiveListNode m_DepthBuckets[kPhysicsDepthBucketCount];
    std::vector<PhysicsCookingReport> m_CookingReports;
    IntrusiveListNode m_ColliderReports;
    IntrusiveListNode m_PendingBodies;
    uint32_t m_LayerCollisionMatrix[kPhysicsLayerCount];
    bool m_EnablePCM = true;
    bool m_QueriesHitBackfaces = false;
    bool m_EventCallbackRegistered = false;

    PhysicsQuery m_Query{m_QueriesHitTriggers, m_QueriesHitBackfaces};
};

// Writers of stored settings (the data-folder builder, fuzz seeds) store values as given, without
// the setters' tests and whether or not the kit runs: the reader checks them.
struct PhysicsManagerStoredSettings
{
    static void Store(PhysicsManager& manager, const Vector3f& gravity, float contactOffset, int32_t solverIterations,
                      int32_t solverVelocityIterations, const std::vector<uint32_t>& layerWords)
    {
        manager.m_Gravity = gravity;
        manager.m_DefaultContactOffset = contactOffset;
        manager.m_DefaultSolverIterations = solverIterations;
        manager.m_DefaultSolverVelocityIterations = solverVelocityIterations;
        for (size_t i = 0; i < layerWords.size() && i < static_cast<size_t>(kPhysicsLayerCount); ++i)
            manager.m_LayerCollisionMatrix[i] = layerWords[i];
    }
};

// The manager in slot 9, or null.
PhysicsManager* GetPhysicsManager();

// The 1e-5 rule of the extrapolation: identity for |w| <= 1e-5.
Quaternionf QuaternionFromAngularVelocity(const Vector3f& w, float dt);

void RegisterClasses_Physics();
// The module's initialize and cleanup callbacks: the script host's collision conversion.
void CreatePhysicsModuleInterface();
void DestroyPhysicsModuleInterface();
