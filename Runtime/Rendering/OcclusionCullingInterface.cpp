/*
 * Forwards culling work to the occlusion runtime, adding memory ownership, index filtering and the
 * merging of results. The loaded blob sizes the visibility objects and portal bit arrays, and each
 * runtime query wraps it in a short-lived aligned block together with portal states and an
 * attachment. The camera query fills a visibility's index lists and work buffer; several
 * visibilities can then be combined into the first, whose buffer answers later box and sphere
 * tests. Creating the interface also installs a culling-group callback, which finds the object
 * through its published slot on each call.
 */
#include "Runtime/Rendering/OcclusionCullingInterface.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Rendering/CullingGroup.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/OcclusionComponents.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Ties a query block to the scope of one query: the constructor allocates and initializes it for a
// blob, and the destructor frees it on every return path. Copying is deleted because two owners
// would free the same memory.
struct AlignedQueryBlock
{
    explicit AlignedQueryBlock(const void* blob)
        : memory(NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, kOcclusionQueryBlockSize, 16)),
          block(InitOcclusionQueryBlock(memory, kOcclusionQueryBlockSize, blob))
    {
    }
    ~AlignedQueryBlock() { NIMBO_FREE(kMemTempJobAlloc, memory); }
    AlignedQueryBlock(const AlignedQueryBlock&) = delete;
    AlignedQueryBlock& operator=(const AlignedQueryBlock&) = delete;
    // Must stay declared before block: members are initialized in declaration order, and block is
    // built from this pointer.
    void* memory;
    OcclusionQueryBlock* block;
};

void* AllocateTempQueryObject()
{
    // The runtime initializes the object at its first 16-byte boundary.
    uint8_t* raw = static_cast<uint8_t*>(NIMBO_MALLOC(kMemTempAlloc, kOcclusionQueryObjectSize + 16));
    // Adding 16 before rounding down moves the pointer by 1 to 16 bytes, never 0, so there is
    // always a byte in front of the object. A raw address ending in 0x8 moves by 8 and one ending
    // in 0x0 by the full 16, which is why 16 extra bytes are allocated.
    uint8_t* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 16u) & ~uintptr_t(15u));
    // This byte is the only record of where the allocation began; DestroyOcclusionQuery reads it
    // back.
    aligned[-1] = uint8_t(aligned - raw);
    InitOcclusionQueryObject(aligned, kOcclusionQueryObjectSize);
    return aligned;
}
} // namespace

void* OcclusionCullingInterface::LoadOcclusionData(const void* bytes, size_t size)
{
    // Absent data yields null without a log message, unlike data that the runtime refuses.
    if (bytes == nullptr || size == 0)
        return nullptr;
    void* blob = LoadOcclusionBlob(bytes, size, kMemCulling);
    if (blob == nullptr || OcclusionData::GetStoredSize(blob) == 0)
    {
        ErrorString("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.");
        // The caller receives only null and could not release a refused blob, so it is released
        // here.
        FreeOcclusionBlob(blob, kMemCulling);
        return nullptr;
    }
    return blob;
}

void OcclusionCullingInterface::FreeOcclusionData(void* blob) { FreeOcclusionBlob(blob, kMemCulling); }
uint32_t OcclusionCullingInterface::GetOcclusionDataSize(const void* blob) { return OcclusionData::GetStoredSize(blob); }
int OcclusionCullingInterface::GetOcclusionStaticObjectCount(const void* blob)
{
    return OcclusionData::GetStaticObjectCount(blob);
}
int OcclusionCullingInterface::GetOcclusionObjectUserId(const void* blob, int object)
{
    return OcclusionData::GetUserId(blob, object);
}

void* OcclusionCullingInterface::CreateOcclusionQuery() { return AllocateTempQueryObject(); }

// Accepts only pointers from CreateOcclusionQuery, since it relies on the offset byte in front of
// the object. With an offset of 8, the address freed is query - 8.
void OcclusionCullingInterface::DestroyOcclusionQuery(void* query)
{
    if (query == nullptr)
        return;
    uint8_t* aligned = static_cast<uint8_t*>(query);
    NIMBO_FREE(kMemTempAlloc, aligned - aligned[-1]);
}

void* OcclusionCullingInterface::GetOcclusionVisibilityBuffer(OcclusionVisibility* visibility)
{
    return visibility != nullptr ? visibility->workBuffer : nullptr;
}

// Builds the output of one query: empty object and cluster lists with capacities taken from the
// blob, and an initialized work buffer. An objectStorage passed in needs room for the blob's
// static object count; null makes the method allocate the array.
OcclusionVisibility* OcclusionCullingInterface::CreateOcclusionVisibility(const void* blob, int* objectStorage,
                                                                          MemoryLabel label)
{
    const int clusters = OcclusionData::GetClusterCount(blob);
    const int objects = OcclusionData::GetStaticObjectCount(blob);
    if (objectStorage == nullptr)
        objectStorage = static_cast<int*>(NIMBO_MALLOC(kMemTempJobAlloc, sizeof(int) * size_t(std::max(objects, 1))));
    // At least one element is requested, so a blob without clusters never asks for zero bytes; the
    // list's capacity still stays 0.
    int* clusterStorage = static_cast<int*>(NIMBO_MALLOC(label, sizeof(int) * size_t(std::max(clusters, 1))));
    OcclusionIndexList* objectList = NIMBO_NEW(OcclusionIndexList, label);
    *objectList = {objectStorage, objects, 0};
    void* work = NIMBO_MALLOC_ALIGNED(label, kOcclusionWorkBufferSize, 16);
    InitOcclusionWorkBuffer(work, kOcclusionWorkBufferSize);
    OcclusionVisibility* visibility = NIMBO_NEW(OcclusionVisibility, label);
    OcclusionIndexList* clusterList = NIMBO_NEW(OcclusionIndexList, label);
    *clusterList = {clusterStorage, clusters, 0};
    *visibility = {objectList, clusterList, work};
    return visibility;
}

// The index arrays are reached through the lists, so they are freed before them, and the
// visibility goes last. Pass freeObjectStorage as false when the object index array belongs to
// someone else.
void OcclusionCullingInterface::DestroyOcclusionVisibility(OcclusionVisibility* visibility, bool freeObjectStorage,
                                                           MemoryLabel label)
{
    if (visibility == nullptr)
        return;
    if (freeObjectStorage)
        NIMBO_FREE(label, visibility->objects->storage);
    NIMBO_FREE(label, visibility->clusters->storage);
    NIMBO_DELETE(visibility->objects, label);
    NIMBO_DELETE(visibility->clusters, label);
    NIMBO_FREE(label, visibility->workBuffer);
    NIMBO_DELETE(visibility, label);
}

void OcclusionCullingInterface::SetOcclusionPortalOpen(const void* blob, uint8_t* portalStates, int portal, bool open)
{
    // The limit comes from the blob because the state array carries no length.
    if (portalStates == nullptr || portal < 0 || portal >= OcclusionData::GetPortalCount(blob))
    {
        ErrorString("Invalid portal index");
        return;
    }
    // Eight portals share a byte: portal 10 is bit 2 (value 4) of byte 1. The whole byte is read
    // and written back, so two threads must not change portals at the same time.
    const uint8_t bit = uint8_t(1u << (portal & 7));
    if (open)
        portalStates[portal >> 3] |= bit;
    else
        portalStates[portal >> 3] &= uint8_t(~bit);
}

// Returns a state array that the caller owns and frees with kMemCulling, or null when the blob has
// no portals.
uint8_t* OcclusionCullingInterface::BindOcclusionPortals(const void* blob)
{
    const int portals = OcclusionData::GetPortalCount(blob);
    uint8_t* states = nullptr;
    if (portals > 0)
    {
        const size_t size = OcclusionData::GetPortalStateSize(blob);
        states = static_cast<uint8_t*>(NIMBO_MALLOC(kMemCulling, size));
        // A clear bit means closed. Clearing has to come before binding, or it would wipe any
        // state written there.
        std::memset(states, 0, size);
    }
    BindLoadedOcclusionPortals(blob, states);
    return states;
}

// Filters the block in two stages and shrinks its count to the survivors. Lights first take a box
// test against the visibility buffer; then only shadow casters go through OcclusionLightQuery, and
// the others are appended behind them.
void OcclusionCullingInterface::QueryOcclusionLightVisibility(OcclusionLightQueryRecord& record,
                                                              OcclusionIndexBlock& block)
{
    if (!record.useOcclusion || record.visibility == nullptr || record.indices == nullptr)
        return;
    int* indices = record.indices + block.start;
    std::vector<int> setAside;
    int inPlace = 0;
    for (int i = 0; i < block.count; ++i)
    {
        const int light = indices[i];
        if (light < 0 || light >= record.lightCount)
            continue;
        const Sphere& s = record.spheres[light];
        const Vector3f r(s.radius, s.radius, s.radius);
        // The box encloses the sphere, so a light can be kept when only a corner of its box is
        // visible.
        if (!OcclusionTestBox(record.visibility->workBuffer, s.center - r, s.center + r))
            continue;
        // Writing into the array being read works because inPlace never exceeds i. The other
        // lights wait in a separate list, since their final position depends on how many casters
        // survive the query below.
        if (record.castsShadows != nullptr && record.castsShadows[light] != 0)
            indices[inPlace++] = light;
        else
            setAside.push_back(light);
    }
    AlignedQueryBlock query(record.occlusionData);
    SetOcclusionQueryPortalStates(query.block, record.portalStates);
    SetOcclusionQueryAttachment(query.block, record.queryAttachment);
    inPlace = OcclusionLightQuery(query.block, record.spheres, record.lightCount, *record.visibility->clusters, indices,
                                  inPlace);
    // With casters {4, 7} and others {2}, a query that keeps only 7 leaves {7, 2} and a count of
    // 2.
    std::copy(setAside.begin(), setAside.end(), indices + inPlace);
    block.count = inPlace + int(setAside.size());
}

// Static casters come from one query over the whole static list, so block is ignored and
// record.count is replaced. Other lists are tested box by box within block and appended at
// record.count, so that count must be set beforehand.
int OcclusionCullingInterface::QueryOcclusionShadowCasters(OcclusionShadowCasterRecord& record,
                                                           const OcclusionIndexBlock& block, const void*)
{
    const CullingParameters& parameters = *record.parameters;
    if (record.rendererList == kStaticRenderers)
    {
        AlignedQueryBlock query(parameters.occlusionData);
        SetOcclusionQueryPortalStates(query.block, parameters.portalStates);
        SetOcclusionQueryAttachment(query.block, parameters.occlusionQueryAttachment);
        record.count = OcclusionStaticShadowCasterQuery(query.block, record.shadowQuery, parameters.planes,
                                                        parameters.planeCount, record.indices,
                                                        parameters.renderers[kStaticRenderers].count);
        return record.count;
    }
    const RendererList& list = parameters.renderers[record.rendererList];
    // The block may reach past the list: start 96 and count 32 on a list of 100 tests only 96 to
    // 99.
    for (int i = block.start; i < block.start + block.count && i < list.count; ++i)
    {
        const AABB& box = list.bounds[i];
        if (OcclusionTestShadowBox(parameters.planes, parameters.planeCount, box.GetMin(), box.GetMax()))
            record.indices[record.count++] = i;
    }
    return record.count;
}

// Unites n visibilities in the first one. list0 must already use the array that the first
// visibility's object list filled, because only the count is taken over here.
void OcclusionCullingInterface::CombineOcclusionVisibility(OcclusionIndexList& list0, const void* blob,
                                                           OcclusionVisibility* const* visibilities, int n)
{
    if (n <= 0)
        return;
    OcclusionVisibility& first = *visibilities[0];
    list0.count = first.objects->GetEffectiveCount();
    if (n < 2)
        return;
    std::vector<bool> marked(size_t(std::max(list0.capacity, 0)), false);
    for (int i = 0; i < list0.count; ++i)
        if (list0.storage[i] >= 0 && list0.storage[i] < list0.capacity)
            marked[size_t(list0.storage[i])] = true;
    for (int v = 1; v < n; ++v)
    {
        const OcclusionIndexList& objects = *visibilities[v]->objects;
        for (int i = 0; i < objects.GetEffectiveCount(); ++i)
        {
            const int index = objects.storage[i];
            // With {0, 1} in the list and {1, 3} from the next visibility, only 3 is appended,
            // given a capacity of at least 4.
            if (index >= 0 && index < list0.capacity && !marked[size_t(index)] && list0.count < list0.capacity)
            {
                marked[size_t(index)] = true;
                list0.storage[list0.count++] = index;
            }
        }
    }
    // Keeps the first visibility's own list in step with list0, as both describe the same array.
    first.objects->count = list0.count;
    OcclusionIndexList& clusters = *first.clusters;
    std::vector<bool> cellMarked(size_t(OcclusionData::GetClusterCount(blob)), false);
    // The cast turns a negative index into a huge value, so one comparison rejects both ends of
    // the range.
    for (int i = 0; i < clusters.GetEffectiveCount(); ++i)
        if (size_t(clusters.storage[i]) < cellMarked.size())
            cellMarked[size_t(clusters.storage[i])] = true;
    for (int v = 1; v < n; ++v)
    {
        const OcclusionIndexList& other = *visibilities[v]->clusters;
        for (int i = 0; i < other.GetEffectiveCount(); ++i)
        {
            const int c = other.storage[i];
            if (size_t(c) < cellMarked.size() && !cellMarked[size_t(c)] && clusters.count < clusters.capacity)
            {
                cellMarked[size_t(c)] = true;
                clusters.storage[clusters.count++] = c;
            }
        }
        // The buffers are merged as well, so that later tests against the first one take account
        // of all n visibilities.
        MergeOcclusionWorkBuffer(first.workBuffer, visibilities[v]->workBuffer);
    }
}

// Returns true when the query failed, not when something is visible. A null visibility counts as a
// failure.
bool OcclusionCullingInterface::QueryOcclusionCameraVisibility(OcclusionVisibility* visibility,
                                                               const CullingParameters& parameters, uint32_t flags,
                                                               int jobIndex, int jobCount)
{
    OcclusionCameraDescription camera;
    // The matrix already describes the frustum, so only planes after the first six are passed. A
    // planeCount of 8 gives 2 extra planes from planes[6]; 6 or fewer gives null and 0.
    camera.extraPlanes = parameters.planeCount > 6 ? parameters.planes + 6 : nullptr;
    camera.extraPlaneCount = std::max(parameters.planeCount - 6, 0);
    camera.worldToClip = parameters.worldToClipMatrix;
    camera.position = parameters.position;
    AlignedQueryBlock query(parameters.occlusionData);
    SetOcclusionQueryPortalStates(query.block, parameters.portalStates);
    SetOcclusionQueryAttachment(query.block, parameters.occlusionQueryAttachment);
    const int status = visibility != nullptr
                           ? OcclusionCameraQuery(query.block, flags | 2u, *visibility, camera,
                                                  parameters.occlusionQueryWord, -1, 0, jobIndex, jobCount)
                           : kOcclusionQueryFailed;
    return status == kOcclusionQueryFailed;
}

// Returns the runtime's status code itself, where the camera query reduces it to a failure flag.
int OcclusionCullingInterface::QueryOcclusionShadowVisibility(void* queryObject, OcclusionVisibility* visibility,
                                                              const CullingParameters& parameters,
                                                              const Vector3f& lightDirection,
                                                              const Vector3f* cornerPairs, int boxCount)
{
    AlignedQueryBlock query(parameters.occlusionData);
    SetOcclusionQueryPortalStates(query.block, parameters.portalStates);
    SetOcclusionQueryAttachment(query.block, parameters.occlusionQueryAttachment);
    if (visibility == nullptr)
        return kOcclusionQueryFailed;
    return OcclusionShadowDirectionQuery(query.block, queryObject, *visibility, lightDirection, cornerPairs, boxCount);
}

// Compacts indices in place, keeps their order and returns the new count; entries beyond it are
// leftovers. {5, 2, 9} with 2 hidden becomes {5, 9, 9} and returns 2.
int OcclusionCullingInterface::TestOcclusionBoxes(const AABB* bounds, const void* buffer, int* indices, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const AABB& box = bounds[indices[i]];
        if (OcclusionTestBox(buffer, box.m_Center - box.m_Extent, box.m_Center + box.m_Extent))
            indices[kept++] = indices[i];
    }
    return kept;
}

// bits is indexed by the sphere's own index, not relative to start, so calls on separate ranges
// write separate bytes. With clearWhenHidden false a hidden sphere keeps its earlier bit, which
// lets results from several buffers add up.
void OcclusionCullingInterface::TestOcclusionSpheres(const Sphere* spheres, const void* buffer, int start, int end,
                                                     uint8_t* bits, uint8_t bit, bool clearWhenHidden)
{
    for (int i = start; i < end; ++i)
    {
        const Vector3f r(spheres[i].radius, spheres[i].radius, spheres[i].radius);
        if (OcclusionTestBox(buffer, spheres[i].center - r, spheres[i].center + r))
            bits[i] |= bit;
        else if (clearWhenHidden)
            bits[i] &= uint8_t(~bit);
    }
}

namespace
{
// Culling groups on a cull with occlusion: the visible bit of each sphere is the runtime's answer.
void TestCullingGroupSpheresWithOcclusion(const void* visibilityBuffer, const Sphere* spheres, int begin, int end,
                                          CullingGroupState* states)
{
    // With an empty slot the states keep the bits they had.
    if (OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface())
        occlusion->TestOcclusionSpheres(spheres, visibilityBuffer, begin, end, states, kCullingGroupVisibleBit, true);
}
} // namespace

void CreateOcclusionInterface()
{
    // Published before the callback is installed, so the callback finds it in the slot.
    SetOcclusionCullingInterface(NIMBO_NEW(OcclusionCullingInterface, kMemCulling));
    SetCullingGroupOcclusionTest(TestCullingGroupSpheresWithOcclusion);
}

void DestroyOcclusionInterface()
{
    // The pointer is read before the slot is cleared, and both callback and slot are reset before
    // the delete, so neither leads to a freed object. No cull may still be running, as a worker
    // could already hold the pointer.
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    SetCullingGroupOcclusionTest(nullptr);
    SetOcclusionCullingInterface(nullptr);
    NIMBO_DELETE(occlusion, kMemCulling);
}

size_t GetOcclusionPortalStateSize(const void* blob) { return OcclusionData::GetPortalStateSize(blob); }
