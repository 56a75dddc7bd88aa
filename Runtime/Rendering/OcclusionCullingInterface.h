#pragma once
// The one way into the occlusion runtime: a table of its operations, created by the occlusion
// module at initialization and published in the GetOcclusionCullingInterface slot (null while the
// module is absent). No operation uses the object's own state. Query operations run on worker
// jobs and allocate only their own query blocks; loading, binding and portal changes run on the
// main thread between culls.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Occlusion/OcclusionRuntime.h"

#include <cstddef>
#include <cstdint>

struct CullingParameters;

// One block of an index list: [start, start + count).
struct OcclusionIndexBlock
{
    int start = 0;
    int count = 0;
};

// What the light query reads: the cull's occlusion state, the lights' spheres, which of them
// cast shadows, and the index list whose block is filtered.
struct OcclusionLightQueryRecord
{
    bool useOcclusion = false;
    OcclusionVisibility* visibility = nullptr;
    const void* occlusionData = nullptr;
    const uint8_t* portalStates = nullptr;
    const void* queryAttachment = nullptr;
    const Sphere* spheres = nullptr;
    int lightCount = 0;
    const uint8_t* castsShadows = nullptr;
    int* indices = nullptr;
};

// What the shadow-caster query reads: the light's caster parameters (which hold the data, portal
// states and attachment), its shadow query object, the renderer list and the output indices.
struct OcclusionShadowCasterRecord
{
    const CullingParameters* parameters = nullptr;
    const void* shadowQuery = nullptr;
    int rendererList = 0;
    int* indices = nullptr;
    int count = 0;
};

class OcclusionCullingInterface
{
public:
    virtual ~OcclusionCullingInterface() = default;

    virtual void* LoadOcclusionData(const void* bytes, size_t size);
    virtual void FreeOcclusionData(void* blob);
    virtual uint32_t GetOcclusionDataSize(const void* blob);
    virtual int GetOcclusionStaticObjectCount(const void* blob);
    virtual int GetOcclusionObjectUserId(const void* blob, int object);
    virtual void* CreateOcclusionQuery();
    virtual void DestroyOcclusionQuery(void* query);
    virtual void* GetOcclusionVisibilityBuffer(OcclusionVisibility* visibility);
    virtual OcclusionVisibility* CreateOcclusionVisibility(const void* blob, int* objectStorage, MemoryLabel label);
    virtual void DestroyOcclusionVisibility(OcclusionVisibility* visibility, bool freeObjectStorage, MemoryLabel label);
    virtual void SetOcclusionPortalOpen(const void* blob, uint8_t* portalStates, int portal, bool open);
    virtual uint8_t* BindOcclusionPortals(const void* blob);
    virtual void QueryOcclusionLightVisibility(OcclusionLightQueryRecord& record, OcclusionIndexBlock& block);
    virtual int QueryOcclusionShadowCasters(OcclusionShadowCasterRecord& record, const OcclusionIndexBlock& block,
                                            const void* lightQuery);
    virtual void CombineOcclusionVisibility(OcclusionIndexList& visibleList0, const void* blob,
                                            OcclusionVisibility* const* visibilities, int count);
    virtual bool QueryOcclusionCameraVisibility(OcclusionVisibility* visibility, const CullingParameters& parameters,
                                                uint32_t flags, int jobIndex, int jobCount);
    virtual int QueryOcclusionShadowVisibility(void* queryObject, OcclusionVisibility* visibility,
                                               const CullingParameters& parameters, const Vector3f& lightDirection,
                                               const Vector3f* cornerPairs, int boxCount);
    virtual int TestOcclusionBoxes(const AABB* bounds, const void* visibilityBuffer, int* indices, int count);
    virtual void TestOcclusionSpheres(const Sphere* spheres, const void* visibilityBuffer, int start, int end,
                                      uint8_t* bits, uint8_t bit, bool clearWhenHidden);
};

// Made with label "Culling" and published in the slot; the module's initialize and clean-up calls.
void CreateOcclusionInterface();
void DestroyOcclusionInterface();

// The portal state buffer's size for a blob, in bytes (one bit per baked portal).
size_t GetOcclusionPortalStateSize(const void* blob);
