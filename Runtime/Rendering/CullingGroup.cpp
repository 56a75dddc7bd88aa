/*
 * Keeps, for groups of script-supplied spheres, one state byte per sphere with its visibility and
 * distance band, and tells the owning script when it changes. Enabled groups are listed in the
 * manager. For each camera, CullCullingGroups frees queued groups, snapshots the listed ones into
 * job data, cuts their spheres into blocks, waits for the jobs and then sends events for the
 * groups that target the camera. An event is a difference between the current and previous state
 * arrays. Groups disposed while events are being sent are freed afterwards, since the sending loop
 * still holds their pointers.
 */
#include "Runtime/Rendering/CullingGroup.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Threads/JobWorkSplitting.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/PerObjectLights.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace
{
RuntimeStatic<CullingGroupManager> s_CullingGroupManager(kMemCulling, "Culling", "CullingGroupManager");
// While this is null, visibility is decided by the camera's culling planes alone.
CullingGroupOcclusionTest s_CullingGroupOcclusionTest = nullptr;

// Passed to ChooseJobCount as the spheres per job. The real block size is worked out afterwards
// from the job count.
constexpr int kCullingGroupSpheresPerJob = 256;

struct CullingGroupJobEntry
{
    // These pointers reach into the group's own arrays, so the spheres, states and bands must not
    // be resized or freed until the jobs are done.
    const Sphere* spheres;
    CullingGroupState* states;
    Vector3f reference;
    const CullingGroupBand* bands;
    int bandCount;
    uint8_t kind;
    uint8_t lastBandIsFinite;
};

struct CullingGroupJobPiece
{
    // Spheres [begin, end) of one entry. Pieces never overlap, so jobs can write the states
    // without a lock.
    int entry;
    int begin;
    int end;
};

struct CullingGroupJobData
{
    const CullingParameters* parameters = nullptr;
    CullingGroupOcclusionTest occlusionTest = nullptr;
    // Read by the jobs: the occlusion query before them may have turned occlusion off.
    const uint8_t* useOcclusion = nullptr;
    const void* visibilityBuffer = nullptr;
    dynamic_array<CullingGroupJobEntry> entries{kMemTempJobAlloc};
    dynamic_array<CullingGroupJobPiece> pieces{kMemTempJobAlloc};
    // Block b takes pieces [blockStart[b], blockStart[b + 1]).
    int blockStart[kMaxJobsPerSplit + 1] = {};
};

// Updates the states of one run of spheres in a fixed order: distance first, because it overwrites
// the whole byte, then visibility, then the cut beyond a finite last band, which needs both
// results.
void CullGroupPiece(const CullingGroupJobData& data, const CullingGroupJobPiece& piece)
{
    const CullingGroupJobEntry& entry = data.entries[piece.entry];
    CullingGroupState* states = entry.states;
    // Neither test applies, so the spheres cannot count as visible for this camera. Only that bit
    // is cleared; the band part stays as it was.
    if (entry.kind == kCullingGroupTestNone)
    {
        for (int i = piece.begin; i < piece.end; ++i)
            states[i] &= CullingGroupState(~kCullingGroupVisibleBit);
    }
    if ((entry.kind & kCullingGroupTestDistance) != 0)
    {
        // The whole byte is written: the visibility test below sets bit 7 again.
        for (int i = piece.begin; i < piece.end; ++i)
            states[i] = CullingGroupState(
                CalculateCullingGroupBand(entry.spheres[i], entry.reference, entry.bands, entry.bandCount));
    }
    if ((entry.kind & kCullingGroupTestVisibility) != 0)
    {
        // The flag is read here, inside the job, and not when the job is set up: the occlusion
        // query that runs before may still change it.
        if (data.occlusionTest != nullptr && *data.useOcclusion != 0)
            data.occlusionTest(data.visibilityBuffer, entry.spheres, piece.begin, piece.end, states);
        else
            CullSpheresAgainstPlanes(*data.parameters, entry.spheres, piece.begin, piece.end, states, 7, true);
    }
    // With distances 10 and 20, a point sphere 30 away gets band 2, which equals the band count:
    // it lies beyond the last distance and loses its visible bit. If the last distance is infinite
    // no sphere can get that far.
    if (entry.lastBandIsFinite)
    {
        for (int i = piece.begin; i < piece.end; ++i)
            if ((states[i] & kCullingGroupDistanceMask) >= entry.bandCount)
                states[i] &= CullingGroupState(~kCullingGroupVisibleBit);
    }
}

void CullGroupBlockJob(void* userData, unsigned block)
{
    const CullingGroupJobData& data = *static_cast<const CullingGroupJobData*>(userData);
    for (int p = data.blockStart[block]; p < data.blockStart[block + 1]; ++p)
        CullGroupPiece(data, data.pieces[p]);
}

// Appends an event for each sphere whose state changed and marks it as reported by copying the
// state into previous. A changed sphere skipped by onlyVisible keeps its old previous state, so a
// second pass without the flag still finds it. For example, a sphere going from visible to hidden
// is left by the first pass and reported by the second, and none is reported twice.
void CollectCullingGroupEvents(dynamic_array<CullingGroupEvent>& events, int count, CullingGroupState* current,
                               CullingGroupState* previous, bool onlyVisible)
{
    for (int i = 0; i < count; ++i)
    {
        if (current[i] == previous[i])
            continue;
        if (onlyVisible && (current[i] & kCullingGroupVisibleBit) == 0)
            continue;
        CullingGroupEvent event{};
        event.index = i;
        event.previousState = previous[i];
        event.currentState = current[i];
        events.push_back(event);
        previous[i] = current[i];
    }
}
} // namespace

// ---- CullingGroup ---------------------------------------------------------------------------

CullingGroup::CullingGroup(uint32_t managedHandle)
    : m_ManagedHandle(managedHandle), m_CurrentStates(kMemCulling), m_PreviousStates(kMemCulling),
      m_Bands(kMemDynamicArray)
{
    // A new group starts out enabled, provided the manager exists.
    if (CullingGroupManager* manager = GetCullingGroupManager())
        manager->AddCullingGroup(*this);
}

CullingGroup::~CullingGroup()
{
    Dispose();
}

// May run several times on one group: from DestroyCullingGroup, again from the disposal queue and
// last from the destructor. Each handle is therefore set to invalid once freed, and the counts
// drop to zero so that later event passes find nothing.
void CullingGroup::Dispose()
{
    // Removal comes before the index is reset, because the manager finds the group's slot by that
    // index.
    if (CullingGroupManager* manager = GetCullingGroupManager(); manager != nullptr && IsEnabled())
        manager->RemoveCullingGroup(*this);
    m_Index = -1;
    ScriptingGCHandleFree(m_SphereArrayHandle);
    m_SphereArrayHandle = kScriptingGCHandleInvalid;
    m_SphereArray = nullptr;
    m_Spheres = nullptr;
    m_SphereArrayLength = 0;
    m_SphereCount = 0;
    m_CurrentStates.clear();
    m_PreviousStates.clear();
    ScriptingGCHandleFree(m_ManagedHandle);
    m_ManagedHandle = kScriptingGCHandleInvalid;
}

void CullingGroup::SetEnabled(bool enabled)
{
    CullingGroupManager* manager = GetCullingGroupManager();
    if (manager == nullptr || enabled == IsEnabled())
        return;
    if (enabled)
        manager->AddCullingGroup(*this);
    else
        manager->RemoveCullingGroup(*this);
}

void CullingGroup::SetBoundingSpheres(ScriptingObjectPtr array, const Sphere* spheres, int length)
{
    // The same array passed again keeps its existing pin; a new pin is taken only when the array
    // changes.
    if (array != m_SphereArray || array == nullptr)
    {
        ScriptingGCHandleFree(m_SphereArrayHandle);
        // Pinned: the sphere jobs read the elements through a raw pointer.
        m_SphereArrayHandle = ScriptingGCHandleNewPinned(array);
        m_SphereArray = array;
    }
    // A null array or a length of zero or less leaves no spheres at all, so the pointer and the
    // length always agree.
    m_Spheres = array != nullptr && length > 0 ? spheres : nullptr;
    m_SphereArrayLength = m_Spheres != nullptr ? length : 0;
    SetBoundingSphereCount(m_SphereArrayLength);
}

// The count may be smaller than the array, to use only its first elements. A rejected count
// changes nothing.
void CullingGroup::SetBoundingSphereCount(int count)
{
    if (count > m_SphereArrayLength || count < 0)
    {
        WarningString("Bounding sphere count must be less or equal to the bounding sphere array.");
        return;
    }
    m_SphereCount = count;
    // Entries that are added start at 0 in both arrays, so a new sphere causes no event until
    // culling gives it another state.
    m_CurrentStates.resize_initialized(size_t(count), 0);
    m_PreviousStates.resize_initialized(size_t(count), 0);
}

// Fills the hole with the last sphere and its two states, then shortens the count. With 5 spheres,
// erasing 1 moves sphere 4 to index 1 and leaves 4. Order is not kept, but the moved sphere keeps
// its history and raises no false event. The array length is left alone, so the count can be
// raised again later.
void CullingGroup::EraseSwapBack(int index)
{
    if (index < 0 || index >= m_SphereCount)
    {
        ErrorString("CullingGroup index is out of bounds");
        return;
    }
    const int last = m_SphereCount - 1;
    m_CurrentStates[index] = m_CurrentStates[last];
    m_PreviousStates[index] = m_PreviousStates[last];
    // The managed array is the script's; the engine moves its element as the erase promises.
    Sphere* spheres = const_cast<Sphere*>(m_Spheres);
    spheres[index] = spheres[last];
    m_SphereCount = last;
    m_CurrentStates.resize_uninitialized(size_t(last));
    m_PreviousStates.resize_uninitialized(size_t(last));
}

// Counts the spheres from firstIndex on that match the wanted visibility and band, and writes
// their indices if a result array is given. Either condition can be switched off through the
// options.
int CullingGroup::QueryIndices(bool visible, int distanceIndex, int options, int32_t* result, int resultLength,
                               int firstIndex) const
{
    if (firstIndex < 0)
        return 0;
    int end = m_SphereCount;
    // Limits the range to as many spheres as result has room for, so it cannot overflow: from
    // index 10 with room for 4, spheres 10 to 13 are looked at. The sum is made in 64 bits because
    // a large firstIndex plus the length could exceed an int. Without a result array the scan runs
    // to the last sphere.
    if (result != nullptr)
        end = int(std::min<int64_t>(int64_t(firstIndex) + std::max(resultLength, 0), m_SphereCount));
    int found = 0;
    for (int i = firstIndex; i < end; ++i)
    {
        const CullingGroupState state = m_CurrentStates[i];
        const bool visibleMatches =
            (options & kCullingQueryIgnoreVisibility) != 0 || ((state & kCullingGroupVisibleBit) != 0) == visible;
        const bool distanceMatches =
            (options & kCullingQueryIgnoreDistance) != 0 || (state & kCullingGroupDistanceMask) == distanceIndex;
        if (!visibleMatches || !distanceMatches)
            continue;
        if (result != nullptr)
            result[found] = i;
        ++found;
    }
    return found;
}

bool CullingGroup::SetBoundingDistances(const float* distances, int count)
{
    // No distances means no bands: the distance test is then skipped, and the last band counts as
    // infinite so nothing is hidden for being far away.
    if (distances == nullptr || count <= 0)
    {
        m_Bands.clear();
        m_LastBandIsInfinite = 1;
        return true;
    }
    if (count > kCullingGroupMaxDistances)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "CullingGroup only supports a maximum of %i bounding distances.",
                      kCullingGroupMaxDistances);
        ErrorString(message);
        return false;
    }
    // Equal neighbours are accepted. Both checks return before the bands are touched, so a refused
    // call keeps the earlier distances.
    for (int i = 1; i < count; ++i)
    {
        if (distances[i] < distances[i - 1])
        {
            ErrorString("CullingGroup bounding distances must be sorted in ascending order.");
            return false;
        }
    }
    m_Bands.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        // Stored squared so that the band search needs no square root. Each lane gets the same
        // value, and CalculateCullingGroupBand reads the first.
        const float squared = distances[i] * distances[i];
        for (float& lane : m_Bands[i].value)
            lane = squared;
    }
    // The square of infinity is still infinity, which no distance exceeds, so the search always
    // stops at that band.
    m_LastBandIsInfinite = distances[count - 1] == std::numeric_limits<float>::infinity() ? 1 : 0;
    return true;
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = Vector4f(point.x, point.y, point.z, 0.0f);
    // Clearing the transform makes the point count, as a transform takes precedence in
    // GetDistanceReferencePoint.
    m_ReferenceTransform = 0;
}

void CullingGroup::SetDistanceReferenceTransform(int32_t transformInstanceID)
{
    // The fixed point is left in place as the fallback for when the transform can't be found.
    m_ReferenceTransform = transformInstanceID;
}

// Looks the transform up by instance ID on every call, so no pointer to it is kept that could
// outlive the object.
Vector3f CullingGroup::GetDistanceReferencePoint() const
{
    if (m_ReferenceTransform != 0)
        if (const Transform* transform = dynamic_cast<const Transform*>(Object::IDToPointer(m_ReferenceTransform)))
            return transform->GetPosition();
    return Vector3f(m_ReferencePoint.x, m_ReferencePoint.y, m_ReferencePoint.z);
}

void CullingGroup::CollectVisibleEvents(dynamic_array<CullingGroupEvent>& events)
{
    CollectCullingGroupEvents(events, m_SphereCount, m_CurrentStates.data(), m_PreviousStates.data(), true);
}

void CullingGroup::CollectRemainingEvents(dynamic_array<CullingGroupEvent>& events)
{
    CollectCullingGroupEvents(events, m_SphereCount, m_CurrentStates.data(), m_PreviousStates.data(), false);
}

// Must run before SendRemainingEvents if visible spheres are to be reported first. The list is
// complete, and the previous states are updated, before the script is called, so a handler that
// changes the group does not disturb the events being delivered.
void CullingGroup::SendVisibleEvents()
{
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    CollectVisibleEvents(events);
    SendEvents(events);
}

void CullingGroup::SendRemainingEvents()
{
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    CollectRemainingEvents(events);
    SendEvents(events);
}

void CullingGroup::SendEvents(const dynamic_array<CullingGroupEvent>& events)
{
    // A group the finalizer gave up on, or whose owner is gone, has no one to tell.
    if (IsQueuedForDisposal())
        return;
    // Null once the managed owner has been collected. The changes were already marked as reported
    // when they were gathered, so they are dropped and not sent later.
    ScriptingObjectPtr owner = ScriptingGCHandleGetTarget(m_ManagedHandle);
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    if (owner == nullptr || common == nullptr || common->cullingGroupSendEvents.IsNull())
        return;
    ScriptingInvocation call(owner, common->cullingGroupSendEvents);
    // The script gets a pointer into the temporary list, which is valid only for the duration of
    // this call.
    call.AddPointer(events.data());
    call.AddInt(int32_t(events.size()));
    call.Invoke();
}

// ---- CullingGroupManager --------------------------------------------------------------------

CullingGroupManager::CullingGroupManager() : m_Groups(kMemDynamicArray), m_Queued(kMemCulling) {}

CullingGroupManager::~CullingGroupManager()
{
    // Runs first, since disposing a group can still take it out of m_Groups.
    DisposeQueuedCullingGroups();
    // Groups still listed at shutdown belong to scripts that never disposed them.
    for (CullingGroup* group : m_Groups)
        group->SetIndex(-1);
}

void CullingGroupManager::AddCullingGroup(CullingGroup& group)
{
    if (group.IsEnabled())
        return;
    // The index is the group's slot in m_Groups and doubles as its enabled mark, so list and index
    // must change together.
    group.SetIndex(int(m_Groups.size()));
    m_Groups.push_back(&group);
}

void CullingGroupManager::RemoveCullingGroup(CullingGroup& group)
{
    const int index = group.GetIndex();
    // Checks that the slot really holds this group, so a stale index cannot remove another one.
    if (index < 0 || index >= int(m_Groups.size()) || m_Groups[index] != &group)
        return;
    // The last group moves into the gap: removing A from A, B, C gives C, B, with C's index now 0.
    // The group's own index is reset at the end because it may itself be the last one, and would
    // otherwise be left with a valid index. List order is therefore not stable across removals.
    CullingGroup* last = m_Groups.back();
    m_Groups[index] = last;
    last->SetIndex(index);
    m_Groups.pop_back();
    group.SetIndex(-1);
}

void CullingGroupManager::DestroyCullingGroup(CullingGroup* group)
{
    if (group == nullptr)
        return;
    // Disposed at once even when the memory must wait: the group leaves the list and has no
    // spheres, so the sending loop finds nothing more to report for it.
    group->Dispose();
    if (m_SendingEvents)
    {
        // A script disposed a group from its event handler: the record lives until the sending ends.
        QueueDisposal(group);
        return;
    }
    NIMBO_DELETE(group, kMemCulling);
}

// Only records the pointer, under the lock; the group is disposed and freed later by
// DisposeQueuedCullingGroups.
void CullingGroupManager::QueueDisposal(CullingGroup* group)
{
    if (group == nullptr)
        return;
    Mutex::AutoLock lock(m_QueueLock);
    // The exchange lets just the first call through. A group queued twice would be deleted twice.
    if (group->m_QueuedForDisposal.exchange(true, std::memory_order_acq_rel))
        return;
    m_Queued.push_back(group);
}

// Takes the queued groups out under the lock and frees them after releasing it, so a thread that
// queues another group does not wait for the disposals.
void CullingGroupManager::DisposeQueuedCullingGroups()
{
    dynamic_array<CullingGroup*> queued(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_QueueLock);
        queued.assign(m_Queued.begin(), m_Queued.end());
        m_Queued.clear();
    }
    for (CullingGroup* group : queued)
    {
        group->Dispose();
        NIMBO_DELETE(group, kMemCulling);
    }
}

int CullingGroupManager::GetQueuedDisposalCount()
{
    Mutex::AutoLock lock(m_QueueLock);
    return int(m_Queued.size());
}

// Can be null, so callers here test the result before using it.
CullingGroupManager* GetCullingGroupManager()
{
    return s_CullingGroupManager.Get();
}

// ---- Culling --------------------------------------------------------------------------------

int CalculateCullingGroupBand(const Sphere& sphere, const Vector3f& reference, const CullingGroupBand* bands,
                              int bandCount)
{
    // Compares squared distance minus squared radius with the squared bands, so a larger sphere
    // lands in a nearer band. At distance 5 with radius 3 the value is 25 - 9 = 16: a first
    // distance of 4, also 16 squared, is not less, and the band is 0. A value past every band
    // returns bandCount.
    const float dx = sphere.center.x - reference.x;
    const float dy = sphere.center.y - reference.y;
    const float dz = sphere.center.z - reference.z;
    const float distance = dx * dx + dy * dy + dz * dz - sphere.radius * sphere.radius;
    int band = 0;
    while (band < bandCount && bands[band].value[0] < distance)
        ++band;
    return band;
}

void SetCullingGroupOcclusionTest(CullingGroupOcclusionTest test)
{
    s_CullingGroupOcclusionTest = test;
}

void CullCullingGroups(const CullingParameters& parameters, int32_t cameraInstanceID, const uint8_t* useOcclusion,
                       const void* visibilityBuffer, const JobGroupFence& occlusionFence)
{
    CullCullingGroups(parameters, cameraInstanceID, useOcclusion, visibilityBuffer, occlusionFence,
                      GetWorkerThreadCount());
}

void CullCullingGroups(const CullingParameters& parameters, int32_t cameraInstanceID, const uint8_t* useOcclusion,
                       const void* visibilityBuffer, const JobGroupFence& occlusionFence, int workerCount)
{
    CullingGroupManager* manager = GetCullingGroupManager();
    if (manager == nullptr)
        return;
    // Done before the group count is taken, because disposing shrinks the list.
    manager->DisposeQueuedCullingGroups();
    const int groupCount = manager->GetCullingGroupCount();
    if (groupCount == 0)
        return;

    CullingGroupJobData* data = NIMBO_NEW(CullingGroupJobData, kMemTempJobAlloc);
    data->parameters = &parameters;
    // Occlusion needs both the flag and the buffer; with either missing the occlusion test stays
    // null and the jobs use the planes.
    if (useOcclusion != nullptr && visibilityBuffer != nullptr)
    {
        data->occlusionTest = s_CullingGroupOcclusionTest;
        data->useOcclusion = useOcclusion;
        data->visibilityBuffer = visibilityBuffer;
    }
    // Left uninitialized because the loop below writes every field. Each group gets an entry, even
    // one without spheres, so an entry's index equals the group's.
    data->entries.resize_uninitialized(size_t(groupCount));
    dynamic_array<int> sphereCounts(size_t(groupCount), kMemTempAlloc);
    int total = 0;
    for (int g = 0; g < groupCount; ++g)
    {
        CullingGroup& group = *manager->GetCullingGroup(g);
        CullingGroupJobEntry& entry = data->entries[g];
        entry.spheres = group.GetBoundingSpheres();
        entry.states = group.GetStates();
        entry.reference = group.GetDistanceReferencePoint();
        entry.bands = group.GetBands();
        entry.bandCount = group.GetBandCount();
        // Visibility is tested only for the group's target camera, and camera ID 0 matches none.
        // Distance is tested for every camera whenever the group has bands.
        entry.kind = uint8_t((group.GetTargetCamera() == cameraInstanceID && cameraInstanceID != 0
                                  ? kCullingGroupTestVisibility
                                  : 0) |
                             (entry.bandCount > 0 ? kCullingGroupTestDistance : 0));
        entry.lastBandIsFinite = group.IsLastBandInfinite() ? 0 : 1;
        sphereCounts[g] = entry.spheres != nullptr ? group.GetBoundingSphereCount() : 0;
        total += sphereCounts[g];
    }

    // Every group's spheres, group after group, cut into blocks of one size.
    int blockCount = 0;
    if (total > 0)
    {
        const int jobCount = std::max(1, ChooseJobCount(total, kCullingGroupSpheresPerJob, workerCount));
        // Rounded up, so the blocks never outnumber the jobs chosen. Each block writes one
        // blockStart entry, so the job count has to stay within kMaxJobsPerSplit.
        const int blockSize = (total + jobCount - 1) / jobCount;
        int filled = 0;
        data->blockStart[0] = 0;
        for (int g = 0; g < groupCount; ++g)
        {
            int begin = 0;
            while (begin < sphereCounts[g])
            {
                // A piece ends where its group or the block ends, whichever comes first. Two
                // groups of 150 and 450 spheres in blocks of 200 give: all of group 0 plus [0, 50)
                // of group 1, then [50, 250), then [250, 450).
                const int take = std::min(sphereCounts[g] - begin, blockSize - filled);
                data->pieces.push_back(CullingGroupJobPiece{g, begin, begin + take});
                begin += take;
                filled += take;
                if (filled == blockSize)
                {
                    data->blockStart[++blockCount] = int(data->pieces.size());
                    filled = 0;
                }
            }
        }
        // Closes the last block when the spheres did not fill it exactly.
        if (filled > 0)
            data->blockStart[++blockCount] = int(data->pieces.size());
    }
    if (blockCount > 0)
    {
        JobGroupFence fence;
        SubmitParallelJobAfter(fence, &CullGroupBlockJob, data, blockCount, occlusionFence, nullptr);
        // The wait is required here: the jobs use the data freed below and the caller's
        // parameters, and the events are built from the states they write.
        WaitForFence(fence);
    }
    NIMBO_DELETE(data, kMemTempJobAlloc);

    // The handlers may enable, disable or dispose groups: the targeted ones are taken first, and
    // frees wait until every event was sent.
    dynamic_array<CullingGroup*> targeted(kMemTempAlloc);
    // Only groups that target this camera send events. For the others, differences stay in the
    // state arrays until their own camera is culled.
    for (int g = 0; g < groupCount; ++g)
        if (cameraInstanceID != 0 && manager->GetCullingGroup(g)->GetTargetCamera() == cameraInstanceID)
            targeted.push_back(manager->GetCullingGroup(g));
    if (targeted.empty())
        return;
    // While this is set, DestroyCullingGroup queues a group and does not delete it, which keeps
    // the pointers in targeted valid through the loop.
    manager->SetSendingEvents(true);
    for (CullingGroup* group : targeted)
    {
        group->SendVisibleEvents();
        group->SendRemainingEvents();
    }
    manager->SetSendingEvents(false);
    // Frees what the handlers disposed. It has to follow the loop, after the last use of targeted.
    manager->DisposeQueuedCullingGroups();
}
