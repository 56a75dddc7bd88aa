#pragma once
// Culling groups: arrays of bounding spheres that game scripts own and have culled by a camera
// alongside the scene. Each sphere keeps a state byte (bit 7 visible, bits 0-6 the index of its
// distance band around a reference point); after a cull by the group's target camera the
// changes go to the managed object's "SendEvents" as arrays of CullingGroupEvent.
//
// Threads: everything here is main-thread only, with two exceptions. The sphere jobs of
// CullCullingGroups read the spheres and write the state bytes of their own pieces while the main
// thread waits for them. CullingGroupManager::QueueDisposal may be called from any thread (the
// managed finalizer's): the group is freed on the main thread at the next disposal point. The
// managed sphere array is held by a pinned handle, so the jobs' raw pointer stays valid.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

struct CullingParameters;

using CullingGroupState = uint8_t;
constexpr CullingGroupState kCullingGroupVisibleBit = 0x80;
constexpr CullingGroupState kCullingGroupDistanceMask = 0x7F;
constexpr int kCullingGroupMaxDistances = 127;

// What the managed "SendEvents" reads, 8 bytes per entry.
struct CullingGroupEvent
{
    int32_t index;
    CullingGroupState previousState;
    CullingGroupState currentState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "the managed side reads 8-byte events");

// Bits of QueryIndices' options: which of the two tests to leave out.
enum CullingQueryOptions : int32_t
{
    kCullingQueryNormal = 0,
    kCullingQueryIgnoreVisibility = 1,
    kCullingQueryIgnoreDistance = 2,
};

// One squared band distance repeated in four lanes.
struct CullingGroupBand
{
    float value[4];
};

class CullingGroup
{
public:
    // Enabled at once (added to the manager). managedHandle is a weak handle to the owning
    // managed object: the group must not keep its owner from being finalized.
    explicit CullingGroup(uint32_t managedHandle = kScriptingGCHandleInvalid);
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Leaves the manager and lets go of both handles; the record itself is freed by its owner.
    void Dispose();

    bool IsEnabled() const { return m_Index != -1; }
    void SetEnabled(bool enabled);
    int GetIndex() const { return m_Index; }
    void SetIndex(int index) { m_Index = index; }

    int32_t GetTargetCamera() const { return m_TargetCamera; }
    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }

    // array: the managed array object (null for none) whose elements start at spheres and number
    // length. A different array is bound under a new pinned handle, the old one released; the
    // count then becomes the length.
    void SetBoundingSpheres(ScriptingObjectPtr array, const Sphere* spheres, int length);
    void SetBoundingSphereCount(int count);
    void EraseSwapBack(int index);
    int GetBoundingSphereCount() const { return m_SphereCount; }
    const Sphere* GetBoundingSpheres() const { return m_Spheres; }

    // Found indices in [first, count), or [first, min(first + resultLength, count)) with a result.
    int QueryIndices(bool visible, int distanceIndex, int options, int32_t* result, int resultLength,
                     int firstIndex) const;
    // Callers check 0 <= index < count.
    CullingGroupState GetState(int index) const { return m_CurrentStates[index]; }
    CullingGroupState GetPreviousState(int index) const { return m_PreviousStates[index]; }
    CullingGroupState* GetStates() { return m_CurrentStates.data(); }
    CullingGroupState* GetPreviousStates() { return m_PreviousStates.data(); }

    // null (count 0) means no bands. False, logged, with nothing changed, for more than 127
    // distances or a descending pair.
    bool SetBoundingDistances(const float* distances, int count);
    int GetBandCount() const { return int(m_Bands.size()); }
    const CullingGroupBand* GetBands() const { return m_Bands.data(); }
    bool IsLastBandInfinite() const { return m_LastBandIsInfinite != 0; }

    void SetDistanceReferencePoint(const Vector3f& point);
    void SetDistanceReferenceTransform(int32_t transformInstanceID);
    // The reference transform's world position while it exists, else the stored point.
    Vector3f GetDistanceReferencePoint() const;

    // Appends the changed spheres (only those now visible, or every remaining one) and copies
    // their current states into the previous ones.
    void CollectVisibleEvents(dynamic_array<CullingGroupEvent>& events);
    void CollectRemainingEvents(dynamic_array<CullingGroupEvent>& events);
    // Each list, even an empty one, goes to the managed "SendEvents" (pointer, count).
    void SendVisibleEvents();
    void SendRemainingEvents();

    uint32_t GetManagedHandle() const { return m_ManagedHandle; }
    bool IsQueuedForDisposal() const { return m_QueuedForDisposal.load(std::memory_order_acquire); }

private:
    friend class CullingGroupManager;
    void SendEvents(const dynamic_array<CullingGroupEvent>& events);

    uint32_t m_ManagedHandle;
    int m_Index = -1;
    int32_t m_TargetCamera = 0;
    const Sphere* m_Spheres = nullptr;
    int m_SphereArrayLength = 0;
    ScriptingObjectPtr m_SphereArray = nullptr;
    uint32_t m_SphereArrayHandle = kScriptingGCHandleInvalid;
    int m_SphereCount = 0;
    dynamic_array<CullingGroupState> m_CurrentStates;
    dynamic_array<CullingGroupState> m_PreviousStates;
    Vector4f m_ReferencePoint{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t m_ReferenceTransform = 0;
    dynamic_array<CullingGroupBand> m_Bands;
    uint8_t m_LastBandIsInfinite = 1;
    std::atomic<bool> m_QueuedForDisposal{false};
};

class CullingGroupManager
{
public:
    CullingGroupManager();
    ~CullingGroupManager();

    // Swap-remove keeps the indices dense.
    void AddCullingGroup(CullingGroup& group);
    void RemoveCullingGroup(CullingGroup& group);
    int GetCullingGroupCount() const { return int(m_Groups.size()); }
    CullingGroup* GetCullingGroup(int index) const { return m_Groups[index]; }

    // Disposes and frees the group; while events are being sent the free waits for their end.
    void DestroyCullingGroup(CullingGroup* group);
    // Any thread: the group is disposed and freed at the next DisposeQueuedCullingGroups.
    void QueueDisposal(CullingGroup* group);
    // Main thread: disposes and frees every queued group.
    void DisposeQueuedCullingGroups();
    int GetQueuedDisposalCount();

    void SetSendingEvents(bool sending) { m_SendingEvents = sending; }

private:
    dynamic_array<CullingGroup*> m_Groups;
    Mutex m_QueueLock;
    dynamic_array<CullingGroup*> m_Queued;
    bool m_SendingEvents = false;
};

// Null outside the runtime statics' life.
CullingGroupManager* GetCullingGroupManager();

// The piece of one sphere job: a range of one group's spheres and the tests it runs.
enum CullingGroupTestKind : uint8_t
{
    kCullingGroupTestNone = 0,
    kCullingGroupTestVisibility = 1,
    kCullingGroupTestDistance = 2,
};

// Band index of a sphere: the number of squared distances strictly below
// |centre - reference|^2 - radius^2.
int CalculateCullingGroupBand(const Sphere& sphere, const Vector3f& reference, const CullingGroupBand* bands,
                              int bandCount);

// After a camera's occlusion query was scheduled: culls every enabled group's spheres on jobs
// (after occlusionFence), waits for them, then sends the events of the groups whose target is
// this camera. The spheres are tested against the parameters' planes; the occlusion runtime's
// sphere test on the query's visibility buffer replaces that when *useOcclusion holds once the
// query is done (a failed query clears it) and an occlusion test is installed.
void CullCullingGroups(const CullingParameters& parameters, int32_t cameraInstanceID, const uint8_t* useOcclusion,
                       const void* visibilityBuffer, const JobGroupFence& occlusionFence);
// The same with an explicit worker count for the job split.
void CullCullingGroups(const CullingParameters& parameters, int32_t cameraInstanceID, const uint8_t* useOcclusion,
                       const void* visibilityBuffer, const JobGroupFence& occlusionFence, int workerCount);

// The occlusion runtime's sphere test for culling groups (null: planes). Installed by the
// occlusion interface; it sets bit 7 of states[i] for spheres that pass and clears it otherwise.
using CullingGroupOcclusionTest = void (*)(const void* visibilityBuffer, const Sphere* spheres, int begin, int end,
                                           CullingGroupState* states);
void SetCullingGroupOcclusionTest(CullingGroupOcclusionTest test);
