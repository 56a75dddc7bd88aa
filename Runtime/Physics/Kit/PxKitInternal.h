#pragma once
// The kit layer's own structures behind the public objects, and its memory helpers. Only the
// layer's .cpp files include this (it brings in Bullet).
#include "Runtime/Physics/Kit/PxKit.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace pxkit
{
// How many scenes are between simulate and fetchResults: the per-call checks of the actors read
// this before they look at their own scene. Main thread.
extern PxU32 g_SimulatingSceneCount;
// How many scenes are delivering their contact reports is g_BodyHandleReads.reportingSceneCount
// (PxKit.h): the velocity read by handle then answers the step's start velocity as the actor's does.

// The live foundation and physics object (null outside their lives) and the callbacks.
PxFoundation* GetFoundation();
PxPhysics* GetPhysics();
void* Allocate(size_t size, const char* typeName, const char* file, int line);
void Free(void* ptr);
void Report(PxErrorCode::Enum code, const char* message, const char* file, int line);

// For callers that sweep one volume many times (the character controllers): the scene's query
// shapes whose boxes meet [lo, hi], wanted by the query flags and kept by the pre-filter, once;
// the count found, which may pass capacity (only capacity are written). Then a sweep against one
// of them tested exactly as the scene's sweep tests it. Main thread, or any while nothing moves.
PxU32 GatherQueryShapes(const PxScene& scene, const PxVec3& lo, const PxVec3& hi, const PxQueryFilterData& filterData,
                        PxQueryFilterCallback* filterCall, PxShape** shapes, PxU32 capacity);
// What one caller's sweeps measured where they started: the distance between the swept geometry
// at its pose and one shape at its pose is a pure function of the two, so a sweep that starts
// where an earlier one did (a controller's passes often do) takes it instead of measuring again.
// The few latest are kept; a memo lives on its caller's stack.
struct SweepStartMemo
{
    struct Entry
    {
        const void* target = nullptr;
        float key[3 + 4 + 12 + 4] = {}; // the cast's pose, the target's pose, the cast geometry's type and sizes
        bool measured = false;
        float distance = 0.0f;
        btVector3 normal, point;
    };
    static constexpr int kEntries = 4;
    Entry entries[kEntries];
    int count = 0, next = 0;
};
// A sweep against one gathered shape, tested exactly as the scene's sweep tests it. Beyond: a
// distance past which its hit is of no use to the caller (a nearer one is known), so the sweep may
// answer false sooner; a hit at or below it is found as without it.
bool SweepShape(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, float distance, const PxShape& shape,
                PxHitFlags hitFlags, PxSweepHit& hit, SweepStartMemo* memo = nullptr,
                float beyond = std::numeric_limits<float>::infinity());

template <typename T, typename... Args>
T* New(const char* typeName, Args&&... args)
{
    static_assert(alignof(T) <= 16, "kit blocks are 16-byte aligned");
    void* p = Allocate(sizeof(T), typeName, __FILE__, __LINE__);
    return p ? ::new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T>
void Delete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    Free(object);
}

// Containers of the layer allocate through the foundation too.
template <typename T>
struct StlAllocator
{
    using value_type = T;
    StlAllocator() = default;
    template <typename U>
    StlAllocator(const StlAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(Allocate(n * sizeof(T), "PxKitContainer", __FILE__, __LINE__)); }
    void deallocate(T* p, size_t) { Free(p); }
    template <typename U>
    bool operator==(const StlAllocator<U>&) const
    {
        return true;
    }
    template <typename U>
    bool operator!=(const StlAllocator<U>&) const
    {
        return false;
    }
};

template <typename T>
using Vector = std::vector<T, StlAllocator<T>>;

inline btVector3 ToBullet(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline PxVec3 FromBullet(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
inline btTransform ToBullet(const PxTransform& t)
{
    return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), ToBullet(t.p));
}
inline PxTransform FromBullet(const btTransform& t)
{
    btQuaternion q = t.getRotation();
    return PxTransform(FromBullet(t.getOrigin()), PxQuat(q.x(), q.y(), q.z(), q.w()));
}

// btCollisionObject::activate(true) in the header: the per-call paths (forces, velocities) wake
// the body without two out-of-line calls. A disabled deactivation or simulation state is kept,
// and the sleep timer restarts, as activate does.
inline void WakeBody(btRigidBody& body)
{
    const int state = body.getActivationState();
    if (state != ACTIVE_TAG && state != DISABLE_DEACTIVATION && state != DISABLE_SIMULATION)
        body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0.0f);
}
} // namespace pxkit

// User index of a collision object: which kind of kit object its user pointer names.
enum PxKitObjectKind : int
{
    kPxKitActorObject = 0, // user pointer: PxKitActorImpl
    kPxKitShapeObject = 1  // user pointer: PxKitShapeImpl (a trigger or query-only shape)
};

struct PxKitShapeImpl
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 id = 0;
    PxGeometryType::Enum type = PxGeometryType::eINVALID;
    btCollisionShape* collisionShape = nullptr; // user pointer: this structure; user index: id
    PxTransform localPose;
    // localPose as Bullet's transform, made once per change: the queries place the shape with it
    // (or with the actor's pose alone when the local pose is the identity).
    btTransform localTransform = btTransform::getIdentity();
    bool localIdentity = true;
    PxShapeFlags flags = 0;
    PxFilterData simulationFilter;
    PxFilterData queryFilter;
    PxMaterial* firstMaterial = nullptr; // the one the contacts combine
    pxkit::Vector<PxMaterial*> moreMaterials; // the rest of the list: most shapes have one
    PxU32 MaterialCount() const { return firstMaterial != nullptr ? 1u + static_cast<PxU32>(moreMaterials.size()) : 0u; }
    PxMaterial* Material(PxU32 i) const { return i == 0 ? firstMaterial : moreMaterials[i - 1]; }
    // Its own collision object while the simulation flag is clear: a compound holding only this
    // shape at its local pose, placed at the actor's pose.
    btCollisionObject* ownObject = nullptr;
    btCompoundShape* ownCompound = nullptr;
    bool filterDirty = false;
    float contactOffset = 0.02f;
    float restOffset = 0.0f;
    // The cooked mesh of a convex or triangle-mesh shape (one reference held) and its scale.
    PxConvexMesh* convexMesh = nullptr;
    PxTriangleMesh* triangleMesh = nullptr;
    PxMeshScale meshScale;
    PxU8 meshFlags = 0;
    // The height field of a height-field shape (one reference held) with its scales and flags.
    PxHeightFieldGeometry heightField;

    bool IsSimulation() const { return (flags & PxShapeFlag::eSIMULATION_SHAPE) != 0; }
    bool IsTrigger() const { return (flags & PxShapeFlag::eTRIGGER_SHAPE) != 0; }
};

struct PxKitActorImpl
{
    // What the per-call paths (forces, velocities) read comes first, beside the actor's own
    // pointer to this structure.
    btRigidBody* body = nullptr;
    PxScene* scene = nullptr;
    PxRigidBodyFlags bodyFlags = 0;
    // The linear velocity the body had when the step began: what it met its contacts with.
    btVector3 stepStartVelocity{0.0f, 0.0f, 0.0f};
    PxActorType::Enum type = PxActorType::eRIGID_STATIC;
    PxRigidActor* actor = nullptr;
    PxPhysics* physics = nullptr;
    PxU32 indexInScene = 0;
    PxU32 indexInPhysics = 0;
    btCollisionObject* object = nullptr; // the btRigidBody of a dynamic actor
    btCompoundShape* compound = nullptr; // only while the shapes need one
    pxkit::Vector<PxShape*> shapes;
    PxU32 simulationShapeCount = 0;
    PxU32 ownObjectCount = 0;
    PxActorFlags actorFlags = PxActorFlag::eVISUALIZATION;
    float mass = 1.0f;
    btVector3 inertia = btVector3(1, 1, 1);
    bool reportedSleeping = false;
    PxTransform cmassLocalPose;
    bool cmassIdentity = true; // most bodies: no frame to apply
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float maxAngularVelocity = 7.0f;
    float maxDepenetrationVelocity = 1e32f;
    float sleepThreshold = 0.005f;
    PxU32 positionIterations = 4;
    PxU32 velocityIterations = 1;
    bool hasKinematicTarget = false;
    bool solverCountsSet = false;
    pxkit::Vector<PxKitJointImpl*> joints; // the joints naming this actor
    bool maxAngularVelocitySet = false;
    PxTransform kinematicTarget;

    bool IsDynamic() const { return type == PxActorType::eRIGID_DYNAMIC; }
    bool IsKinematic() const { return (bodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0; }
    // Moves under the solver: dynamic and not kinematic.
    bool IsSimulated() const { return IsDynamic() && !IsKinematic(); }
};

// A shape pair the filter shader decided, kept while the two actors' bounds overlap.
struct PxKitPair
{
    uint64_t key = 0;
    PxU32 firstShapeId = 0; // the id of shapes[0]
    PxShape* shapes[2] = {nullptr, nullptr};
    PxRigidActor* actors[2] = {nullptr, nullptr};
    // The two collision objects' broadphase entries: a pair is forgotten whenever an object
    // leaves the world, so they stay valid while the pair lives.
    const btBroadphaseProxy* proxies[2] = {nullptr, nullptr};
    PxFilterFlags filterFlags = 0;
    PxPairFlags pairFlags = 0;
    bool trigger = false; // shapes[0] or shapes[1] is a trigger
    bool touching = false;
    bool suppressed = false;
    PxU32 touchedStep = 0;
};

// One contact pair of a report, built on the step's worker; its points stay in Bullet's manifold
// until the callback extracts them.
struct PxKitContactReport
{
    PxContactPairHeader header;
    PxContactPair pair;
};

struct PxKitSceneImpl;

class PxKitStepTask : public PxLightCpuTask
{
public:
    explicit PxKitStepTask(PxKitSceneImpl& scene) : m_Scene(scene) {}
    void run() override;
    const char* getName() const override { return "PxScene.simulate"; }
    void release() override;

private:
    PxKitSceneImpl& m_Scene;
};

class PxKitOverlapFilter : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

// The scene's pairs: kept dense for the per-step passes, found through an open-addressing index
// (linear probing, backward-shift erase; key 0 marks a free slot, shape ids start at 1).
class PxKitPairTable
{
public:
    PxU32 Size() const { return static_cast<PxU32>(m_Pairs.size()); }
    PxKitPair& At(PxU32 index) { return m_Pairs[index]; }
    PxKitPair* Find(uint64_t key);
    // The key must be absent.
    PxKitPair& Insert(uint64_t key);
    // The last pair takes the erased one's place.
    void EraseAt(PxU32 index);

private:
    struct Slot
    {
        uint64_t key;
        PxU32 index;
    };
    size_t SlotOf(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (m_Slots.size() - 1); }
    size_t FindSlot(uint64_t key) const;
    void Grow();

    pxkit::Vector<PxKitPair> m_Pairs;
    pxkit::Vector<Slot> m_Slots;
};

struct PxKitSceneImpl
{
    explicit PxKitSceneImpl(const PxSceneDesc& desc) : desc(desc), taskManager(desc.cpuDispatcher), stepTask(*this) {}

    PxScene* scene = nullptr;
    PxPhysics* physics = nullptr;
    PxSceneDesc desc;
    PxTaskManager taskManager;
    PxKitStepTask stepTask;

    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
    PxKitOverlapFilter overlapFilter;

    pxkit::Vector<PxRigidActor*> actors;
    PxU32 ownObjectActorCount = 0;   // actors with trigger or query-only shapes
    PxU32 sleepNotifyActorCount = 0; // actors asking for sleep and wake reports
    PxKitPairTable pairs;
    PxU32 reportingPairCount = 0; // pairs whose flags ask for a touch report
    bool anyFilterDirty = false;
    bool anyKinematicTarget = false;
    bool anyBodySolverSettings = false; // a body set its solver counts or angular velocity cap
    // Static objects sleep between steps, as Bullet's own static bodies do: the pairs of a sleeping
    // body and a static one then stay out of the narrow phase. After a static object was added,
    // moved or reshaped, a sleeping body moved, or any shape refiltered, every static object is
    // awake for the next step, so such a change still meets the sleeping bodies it touches.
    bool staticsChanged = false;

    bool simulating = false;
    // Set while the contact reports are handed to the callback.
    bool reportingContacts = false;
    std::atomic<bool> stepDone{false};
    float stepTime = 0.0f;
    PxU32 stepIndex = 0;

    // Built by the step, delivered by fetchResults.
    pxkit::Vector<PxKitContactReport> contactReports;
    pxkit::Vector<PxTriggerPair> triggerReports;
    pxkit::Vector<PxActor*> woken;
    pxkit::Vector<PxActor*> slept;
    // Pairs lost because a shape or actor left between two steps, delivered first.
    pxkit::Vector<PxKitContactReport> removedContactReports;
    pxkit::Vector<PxTriggerPair> removedTriggerReports;
    // The joints whose constraints are in the world, and those the last step broke.
    pxkit::Vector<PxKitJointImpl*> joints;
    pxkit::Vector<PxConstraintInfo> brokenJoints;

    void Step();
    // After Bullet's step, on the step's thread: joints whose feedback passes their break values
    // leave the world and are noted for the report.
    void BreakJoints();
    void FilterPair(PxShape* a, PxShape* b, PxKitPair& pair) const;
    // The proxies are the shapes' objects' broadphase entries; a new object's entry is handed
    // over by the broadphase before the object holds it.
    PxKitPair* FindOrFilterPair(PxShape* a, PxShape* b, const btBroadphaseProxy* proxyA, const btBroadphaseProxy* proxyB);
    void Refilter();
    void BuildReports();
    void ForgetShapePairs(PxShape* shape, bool removed, bool actorRemoved);
    void WakeTouching(btCollisionObject* object);
    void AddObjects(PxKitActorImpl& actor);
    void RemoveObjects(PxKitActorImpl& actor);
    void AddShapeObject(PxKitActorImpl& actor, PxKitShapeImpl& shape);
    void RemoveShapeObject(PxKitShapeImpl& shape);
    void PoseShapeObjects(PxKitActorImpl& actor);
    void SetStaticsAwake(bool awake);
};

struct PxKitPhysicsImpl
{
    PxPhysics* physics = nullptr;
    PxFoundation* foundation = nullptr;
    PxTolerancesScale scale;
    pxkit::Vector<PxMaterial*> materials; // by index; null where released
    pxkit::Vector<PxU32> freeMaterialSlots;
    PxU32 materialCount = 0;
    pxkit::Vector<PxScene*> scenes;
    pxkit::Vector<PxRigidActor*> actors;
    PxU32 nextShapeId = 1;
    pxkit::Vector<PxJoint*> joints;
    btCompoundShape* emptyShape = nullptr; // the shape of every actor without simulation shapes
    bool heightFieldsRegistered = false;
    pxkit::Vector<PxConvexMesh*> convexMeshes;
    pxkit::Vector<PxTriangleMesh*> triangleMeshes;
    pxkit::Vector<PxHeightField*> heightFields;
};

// Meshes (PxKitMeshes.cpp): the Bullet shape of a convex or triangle-mesh geometry (null for an
// invalid one; the mesh's reference is the caller's to take), the mass properties of a scaled hull
// (about its centroid, per unit mass; false without volume), and the freeing of every mesh left
// when the physics object goes.
btCollisionShape* PxKitCreateMeshShape(const PxGeometry& geometry);
bool PxKitConvexMass(const PxConvexMesh& mesh, const PxVec3& scale, float& volume, btVector3& centre,
                     btMatrix3x3& unitTensor);
void PxKitReleaseMeshes(PxKitPhysicsImpl& physics);
// Height fields (PxKitHeightFields.cpp): the Bullet shape of a height-field geometry (null for an
// invalid one) and the freeing of every field left when the physics object goes.
btCollisionShape* PxKitCreateHeightFieldShape(const PxHeightFieldGeometry& geometry);
void PxKitReleaseHeightFields(PxKitPhysicsImpl& physics);
// The Bullet shape of a kit shape names it (user pointer: the structure; user index: the id); a
// height field's inner Bullet field too, since Bullet asks pair filters and materials about it.
void PxKitTagCollisionShape(btCollisionShape& collisionShape, PxKitShapeImpl& shape);
// Where a ray met cooked triangle `triangle` of a mesh scaled by `scale`, the point in the shape's
// own frame: the description's triangle it came from and the barycentric (u, v) of the point
// over that triangle's corners in the description's order (point = (1 - u - v) a + u b + v c).
// False for a triangle past the mesh.
bool PxKitTriangleHit(const PxTriangleMesh& mesh, const PxVec3& scale, int triangle, const btVector3& localPoint,
                      PxU32& faceIndex, float& u, float& v);

inline uint64_t PxKitPairKey(uint64_t ia, uint64_t ib)
{
    return ia < ib ? (ia << 32) | ib : (ib << 32) | ia;
}
inline uint64_t PxKitPairKey(const PxShape* a, const PxShape* b)
{
    return PxKitPairKey(a->m_Impl->id, b->m_Impl->id);
}

// A kit shape's Bullet shape carries the shape's own structure in its user pointer (null for
// Bullet shapes that are no kit shape).
inline PxKitShapeImpl* PxKitShapeImplOf(const btCollisionShape* shape)
{
    return static_cast<PxKitShapeImpl*>(shape->getUserPointer());
}
inline PxShape* PxKitShapeOf(const btCollisionShape* shape)
{
    PxKitShapeImpl* impl = PxKitShapeImplOf(shape);
    return impl != nullptr ? impl->shape : nullptr;
}

// A dynamic actor's Bullet object sits at its centre-of-mass frame (Bullet integrates about the
// object's origin): the actor's pose is the object's transform less that frame, and a shape's
// place in the object's compound is its local pose seen from that frame.
inline bool PxKitIsIdentityPose(const PxTransform& t)
{
    return t.p.x == 0.0f && t.p.y == 0.0f && t.p.z == 0.0f && t.q.x == 0.0f && t.q.y == 0.0f && t.q.z == 0.0f && t.q.w == 1.0f;
}
inline btTransform PxKitActorWorldTransform(const PxKitActorImpl& actor)
{
    if (actor.cmassIdentity)
        return actor.object->getWorldTransform();
    return actor.object->getWorldTransform() * pxkit::ToBullet(actor.cmassLocalPose).inverse();
}
inline btTransform PxKitObjectTransform(const PxKitActorImpl& actor, const btTransform& actorPose)
{
    return actor.cmassIdentity ? actorPose : actorPose * pxkit::ToBullet(actor.cmassLocalPose);
}
inline btTransform PxKitChildTransform(const PxKitActorImpl& actor, const PxTransform& localPose)
{
    if (actor.cmassIdentity)
        return pxkit::ToBullet(localPose);
    return pxkit::ToBullet(actor.cmassLocalPose).inverse() * pxkit::ToBullet(localPose);
}

// The Bullet shape of the kit shape a compound child index of a kit collision object names
// (null when out of range).
const btCollisionShape* PxKitChildShape(const btCollisionObject* object, int childIndex);
// Gives an actor's object the shape its simulation shapes call for after a change.
// One simulation shape added to or removed from an actor whose own compound holds its shapes and
// stays its collision shape: that child alone changes. False (nothing done) when the whole
// compound has to be rebuilt instead.
bool PxKitAddCompoundChild(PxKitActorImpl& actor, PxKitShapeImpl& shape);
bool PxKitRemoveCompoundChild(PxKitActorImpl& actor, PxKitShapeImpl& shape);
// The child's transform follows its shape's local pose; false as above.
bool PxKitMoveCompoundChild(PxKitActorImpl& actor, PxKitShapeImpl& shape);
void PxKitRebuildCompound(PxKitActorImpl& actor);
// Adds a collision object to the world, a static one in the group that skips other static ones.
void PxKitAddCollisionObject(btCollisionWorld& world, btCollisionObject& object);

// The joints' side of an actor's changes: after it joined or left a scene or changed its centre
// of mass, its joints enter or leave the world and take new Bullet frames; before it is freed,
// its joints forget it and leave the world.
void PxKitPlaceActorJoints(PxKitActorImpl& actor);
void PxKitForgetActorJoints(PxKitActorImpl& actor);
// Takes every joint of the scene out of its world (the scene is going).
void PxKitRemoveSceneJoints(PxKitSceneImpl& scene);
