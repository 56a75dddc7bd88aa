/*
 * Finds, for each shadow-casting light on screen, the renderers whose shadows can fall into the
 * camera's view. The view volume is stretched towards the light into a set of planes; parallel
 * jobs cull each renderer list against them, or through an occlusion query, filter the survivors,
 * and a combine step packs the indices into the light's record. Directional lights are scheduled
 * first by CullShadowCasters, local lights later by AddLateShadowCullRecords, which appends to the
 * same record array. Jobs keep pointers into the results, the light array and the records, so
 * these must stay in place until the records' fences are done.
 */
#include "Runtime/Rendering/ShadowCasterCulling.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/JobWorkSplitting.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Rendering/ShadowCullData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The values index the axis table, the six frustum planes and the facing flags, and are bit
// positions in excludedFaces, so their order must match the order of the planes. A mask of 16 (bit
// 4), for instance, excludes the near face.
enum CasterFace
{
    kCasterFaceLeft,
    kCasterFaceRight,
    kCasterFaceBottom,
    kCasterFaceTop,
    kCasterFaceNear,
    kCasterFaceFar,
};

// Clip-space directions of the faces. Adding the axes of three adjoining faces gives a corner of
// the clip cube: left, bottom and near add up to (-1, -1, -1).
const Vector3f kCasterFaceAxes[6] = {Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f),
                                     Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                                     Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f)};
// The side faces around the depth axis.
const int kCasterSideCycle[4] = {kCasterFaceLeft, kCasterFaceBottom, kCasterFaceRight, kCasterFaceTop};

// Unprojects a clip-space point. For a perspective volume it then slides the point along its ray
// from the eye, which lets a caller shorten the frustum without building another matrix.
Vector3f CasterClipToWorld(const ShadowCasterVolumeInput& input, const Vector3f& clip)
{
    const Matrix4x4f& m = input.clipToWorld;
    const Vector3f p = m.MultiplyPoint3(clip);
    // Elements 3, 7, 11 and 15 form the bottom row of the column-major matrix, giving the w by
    // which the transformed point must be divided.
    const float w = m[3] * clip.x + m[7] * clip.y + m[11] * clip.z + m[15];
    // A w near zero has no finite point behind it; the origin stands in so that no infinity or NaN
    // reaches the plane maths.
    Vector3f world = std::fabs(w) <= 1e-7f ? Vector3f(0.0f, 0.0f, 0.0f) : p / w;
    if (input.perspective)
    {
        // Corners sit at z -1 or 1, so the sign picks the end. With farFraction 0.05, a far corner
        // 1000 units from the eye moves to 50 units along the same ray.
        const float fraction = clip.z < 0.0f ? input.nearFraction : input.farFraction;
        world = input.eye + (world - input.eye) * fraction;
    }
    return world;
}
} // namespace

// Share of the shadow distance by which the culling sphere moves forward. It shrinks as the view
// widens: 90 degrees gives 0.4 * 0.5 = 0.2, and 180 degrees or more gives 0, leaving the sphere on
// the camera.
float CascadeSphereShiftFactor(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    return 0.4f * std::clamp(1.0f - fieldOfView / 180.0f, 0.0f, 1.0f);
}

bool CalculateStableFitCullSphere(int shadowProjection, const Vector3f& position, const Vector3f& viewDir,
                                  bool orthographic, float fieldOfView, Vector3f& centre, float& distance)
{
    if (shadowProjection == 0)
        return false;
    const float b = CascadeSphereShiftFactor(orthographic, fieldOfView);
    centre = position + viewDir * (b * distance);
    distance = (1.0f - b) * distance;
    return true;
}

// The w of centreAndType tells the two cases apart: 1 for the shifted sphere, 0 for a centre at
// the camera itself. The shadowDistance output is the full distance in both, while radius is the
// reduced one for the sphere.
void GetShadowFadeCenterAndRadius(const ShadowCullData& data, Vector4f& centreAndType, float& shadowDistance,
                                  float& radius)
{
    shadowDistance = data.shadowDistance;
    Vector3f centre;
    float sphereRadius = data.shadowDistance;
    if (CalculateStableFitCullSphere(data.shadowProjection, data.position, data.viewDir, data.orthographic,
                                     data.fieldOfView, centre, sphereRadius))
    {
        centreAndType = Vector4f(centre.x, centre.y, centre.z, 1.0f);
        radius = sphereRadius;
        return;
    }
    centreAndType = Vector4f(data.position.x, data.position.y, data.position.z, 0.0f);
    radius = data.shadowDistance;
}

// Tests whether the matrix describes a frustum whose four side edges all start at the eye: each
// near corner, scaled away from the eye by farOverNear, must land on its far corner.
bool IsFrustumFromEye(const Matrix4x4f& clipToWorld, const Vector3f& eye, float farOverNear)
{
    ShadowCasterVolumeInput corners;
    corners.clipToWorld = clipToWorld;
    // Turns off the eye scaling in CasterClipToWorld, so the corners are the matrix's own and the
    // fractions go unread.
    corners.perspective = false;
    for (int i = 0; i < 4; ++i)
    {
        const float x = (i & 1) != 0 ? 1.0f : -1.0f;
        const float y = (i & 2) != 0 ? 1.0f : -1.0f;
        const Vector3f nearCorner = CasterClipToWorld(corners, Vector3f(x, y, -1.0f));
        const Vector3f farCorner = CasterClipToWorld(corners, Vector3f(x, y, 1.0f));
        const Vector3f v = eye + (nearCorner - eye) * farOverNear - farCorner;
        // Both sides are squared, so 0.01 allows an error of a tenth of the edge's length: about
        // 10 units on an edge of 100.
        if (SqrMagnitude(v) > 0.01f * SqrMagnitude(farCorner - nearCorner))
            return false;
    }
    return true;
}

// Builds the plane through the edge shared by faceA and faceB that also contains the light
// direction or the light position. faceC must adjoin both, as it only names the two ends of the
// edge. On false, out is left as it was.
bool CalculateFrustumEdgePlane(const ShadowCasterVolumeInput& input, int faceA, int faceB, int faceC, Plane& out)
{
    // For left and bottom with far as faceC, shared is (-1, -1, 0) and the ends are (-1, -1, -1)
    // and (-1, -1, 1).
    const Vector3f shared = kCasterFaceAxes[faceA] + kCasterFaceAxes[faceB];
    const Vector3f p1 = CasterClipToWorld(input, shared - kCasterFaceAxes[faceC]);
    const Vector3f p2 = CasterClipToWorld(input, shared + kCasterFaceAxes[faceC]);
    Vector3f normal;
    if (input.directional)
    {
        normal = Cross(p2 - p1, input.lightVector);
        const float length = Magnitude(normal);
        // An edge almost parallel to the light spans no plane with it, and normalising the tiny
        // cross product would give a random direction.
        if (length < 0.001f)
            return false;
        normal /= length;
    }
    else
    {
        normal = Cross(p2 - p1, input.lightVector - p1);
        const float length = Magnitude(normal);
        // The product is zero when the light lies on the line of the edge, which leaves the plane
        // undefined and the division below impossible.
        if (length <= 0.0f)
            return false;
        normal /= length;
    }
    const Vector3f outward = input.frustumPlanes[faceA].normal + input.frustumPlanes[faceB].normal;
    // The cross product's sign depends on the order of the edge's ends, so the normal is turned to
    // the side the two face normals agree on.
    if (Dot(normal, outward) < 0.0f)
        normal = -normal;
    out = Plane(normal, -Dot(normal, p1));
    return true;
}

// Extrudes the frustum towards the light. Faces that the extrusion does not cross stay as they
// are, the others are dropped, and every silhouette edge between a kept and a dropped face gets a
// plane running along the light.
void CalculateShadowCasterCullingPlanes(const ShadowCasterVolumeInput& input, ShadowCasterCullingPlanes& out)
{
    out.count = 0;
    Plane planes[6];
    bool facing[6];
    bool usable[6];
    for (int i = 0; i < 6; ++i)
    {
        planes[i] = input.frustumPlanes[i];
        if (input.directional)
        {
            // A face stays if stepping against the light's direction raises the distance to its
            // plane. With light going (0, -1, 0), a plane of normal (0, 1, 0) gives -1 and is
            // kept, so casters above the view are not cut off by the opposite plane.
            facing[i] = Dot(input.lightVector, planes[i].normal) < 0.0f;
            usable[i] = true;
            continue;
        }
        const float s = planes[i].GetDistanceToPoint(input.lightVector);
        // For a local light, a face stays when the light is on the plane's positive side, with a
        // margin of 0.01 behind it.
        facing[i] = s > -0.01f;
        // A plane passing almost through the light can still be kept as a face, but its edges
        // would give unstable planes, so they are left out.
        usable[i] = !(s > -0.01f && s < 0.01f);
        // A plane the light is just behind moves to pass through the light.
        if (facing[i] && s < 0.0f)
            planes[i].distance -= s;
    }
    const auto excluded = [&](int face) { return (input.excludedFaces & (1u << face)) != 0; };
    const auto add = [&](const Plane& plane) {
        // Planes beyond the capacity are dropped. Each plane only narrows the volume, so losing
        // one keeps extra casters rather than removing needed ones.
        if (out.count < kMaxShadowCasterCullingPlanes)
            out.planes[out.count++] = plane;
    };
    for (int i = 0; i < 6; ++i)
        if (facing[i] && !excluded(i))
            add(planes[i]);

    ShadowCasterVolumeInput edgeInput = input;
    // Edges use the adjusted plane set; the shift above changed distances alone, so the normals
    // that orient the edge planes are the same.
    edgeInput.frustumPlanes = planes;
    const auto addEdge = [&](int a, int b, int c) {
        // Two faces that are both kept or both dropped have no silhouette between them, so their
        // edge adds nothing.
        if (out.count >= kMaxShadowCasterCullingPlanes || excluded(a) || !usable[a] || !usable[b] ||
            facing[a] == facing[b])
            return;
        Plane edge;
        if (CalculateFrustumEdgePlane(edgeInput, a, b, c, edge))
            add(edge);
    };
    // Neighbours in the cycle share an edge running in depth; the modulo pairs top with left to
    // close the ring. Walking the enum order instead would pair left with right, which do not
    // touch.
    for (int i = 0; i < 4; ++i)
        addEdge(kCasterSideCycle[i], kCasterSideCycle[(i + 1) % 4], kCasterFaceFar);
    // The remaining eight edges are the borders of the near and far faces. The next side in the
    // cycle serves as third face, as it adjoins both the cap and the current side.
    for (int cap : {int(kCasterFaceNear), int(kCasterFaceFar)})
        for (int i = 0; i < 4; ++i)
            addEdge(cap, kCasterSideCycle[i], kCasterSideCycle[(i + 1) % 4]);
}

int ShadowCasterCullJobCount(int rendererCount, int workerCount)
{
    return ChooseJobCount(rendererCount, kMinShadowCastersPerJob, workerCount);
}

namespace
{
// Shared by all blocks of one list's parallel job and deleted by the combine step. Each block
// writes its own survivors slot and its own stretch of the output. lightFilter can point at
// spotPlanes in the same object, so a copied job would still refer to the original's planes.
struct ShadowCasterCullJobData
{
    const LightShadowCullRecord* record;
    const ShadowCullData* cullData;
    RendererList list;
    int listIndex;
    VisibleIndexList* output;
    int blockCount;
    JobBlockRange blocks[kMaxJobsPerSplit];
    int survivors[kMaxJobsPerSplit];
    // Lights added by the late pass test their casters against the light's own volume too.
    bool filterByLightType = false;
    ShadowCasterLightFilterRecord lightFilter;
    CullingParameters spotPlanes;
};

// The light's occlusion query decides: the static list is the runtime's static casters, found in
// one go by block 0 (the other blocks keep nothing), and the other lists' boxes are tested block
// by block. Returns the count written at out.
int CullShadowCastersWithOcclusion(OcclusionCullingInterface& occlusion, const ShadowCasterCullJobData& job,
                                   unsigned blockIndex, int* out)
{
    OcclusionShadowCasterRecord caster;
    caster.parameters = &job.record->parameters;
    caster.shadowQuery = job.record->occlusionQuery;
    caster.rendererList = job.listIndex;
    caster.indices = out;
    if (job.listIndex == kStaticRenderers)
    {
        if (blockIndex != 0)
            return 0;
        // Block 0 may fill the whole output array here, beyond its own stretch, which works
        // because the other blocks write no indices for this list.
        caster.indices = job.output->indices;
        return occlusion.QueryOcclusionShadowCasters(caster, OcclusionIndexBlock{0, job.list.count}, nullptr);
    }
    const JobBlockRange& block = job.blocks[blockIndex];
    return occlusion.QueryOcclusionShadowCasters(caster, OcclusionIndexBlock{block.start, block.count}, nullptr);
}

// Runs one block: a volume or occlusion test, the basic renderer test, the range or light-type
// filter, then the user callback. Each stage compacts the same stretch of the output, so no
// scratch memory is needed.
void ShadowCasterCullJob(void* data, unsigned blockIndex)
{
    ShadowCasterCullJobData& job = *static_cast<ShadowCasterCullJobData*>(data);
    const JobBlockRange& block = job.blocks[blockIndex];
    const CullingParameters& parameters = job.record->parameters;
    // The stretch starts at the block's first renderer index and a block cannot keep more than it
    // tests, so neighbouring blocks do not overlap.
    int* out = job.output->indices + block.start;
    int count;
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (job.record->occlusionQuery != nullptr && job.record->occlusionFailed == 0 && occlusion != nullptr)
        count = CullShadowCastersWithOcclusion(*occlusion, job, blockIndex, out);
    else
        count = CullAABBRangeAgainstPlanes(out, parameters, job.list.bounds, block.start, block.start + block.count);
    // The layer, flag and LOD test over the survivors, in place.
    int kept = 0;
    // Indices are range-checked before they are used to look up renderers, since they may come
    // from the occlusion query. Writing in place works because kept never passes i.
    for (int i = 0; i < count; ++i)
        if (out[i] >= 0 && out[i] < job.list.count && BasicRendererTest(parameters, job.list, out[i], 1, out + kept) == 1)
            ++kept;
    ShadowCasterRangeRecord range;
    range.cullData = job.cullData;
    range.excludeLightmapped = job.record->excludeLightmapped;
    range.layerMask = job.record->layerMask;
    if (job.filterByLightType)
    {
        job.lightFilter.range = range;
        count = FilterShadowCastersForLightType(parameters, job.list, out, kept, job.lightFilter);
    }
    else
        count = FilterShadowCastersByRange(parameters, job.list, out, kept, &range);
    // The callback may shorten the list; the clamp stops a negative or larger return value from
    // corrupting the count.
    if (parameters.filterCallback != nullptr)
        count = std::clamp(parameters.filterCallback(parameters, job.list, out, count, parameters.filterUserData), 0,
                           count);
    job.survivors[blockIndex] = count;
}

// Closes the gaps between the blocks' results, keeping their order. With blocks starting at 0, 100
// and 200 and survivors 30, 50 and 10, the second moves to 30, the third to 80, and the total is
// 90.
void ShadowCasterCullJobCombine(void* data)
{
    ShadowCasterCullJobData* job = static_cast<ShadowCasterCullJobData*>(data);
    int* indices = job->output->indices;
    int total = job->blockCount > 0 ? job->survivors[0] : 0;
    for (int b = 1; b < job->blockCount; ++b)
    {
        // Source and target can overlap: 100 survivors moving from 100 to 90 do, hence memmove.
        // Going through the blocks in ascending order keeps a move from overwriting results not
        // yet read.
        std::memmove(indices + total, indices + job->blocks[b].start, sizeof(int) * size_t(job->survivors[b]));
        total += job->survivors[b];
    }
    job->output->count = total;
    NIMBO_DELETE(job, kMemTempJobAlloc);
}
} // namespace

bool LightExcludesLightmappedCasters(const VisibleLight& light, const CullingParameters& parameters)
{
    return light.lightmapKind == kVisibleLightMixed && parameters.valid != 0;
}

void CalculateLightShadowCasterPlanes(const ShadowCullData& data, const VisibleLight& light,
                                      ShadowCasterCullingPlanes& out)
{
    ShadowCasterVolumeInput input;
    input.frustumPlanes = data.shadowPlanes;
    input.clipToWorld = data.clipToWorld;
    input.eye = data.position;
    input.nearFraction = 1.0f;
    // Pulls the far corners in to the shadow distance, so edge planes are built from the shortened
    // frustum. CasterClipToWorld applies this for perspective cameras alone.
    input.farFraction = data.shadowDistanceRatio;
    input.perspective = !data.orthographic;
    input.directional = light.light != nullptr && light.light->type == kLightDirectional;
    // The vector has two meanings, chosen by input.directional: the direction the light travels,
    // or the light's position.
    if (light.light != nullptr)
        input.lightVector = input.directional ? light.light->GetForward() : light.light->GetWorldPosition();
    CalculateShadowCasterCullingPlanes(input, out);
}

int FilterShadowCastersForLightType(const CullingParameters& parameters, const RendererList& list, int* indices,
                                    int count, const ShadowCasterLightFilterRecord& record)
{
    // A missing light becomes -1, matches neither local type and ends in the plain range filter,
    // as does a spot light without planes.
    const int type = record.light != nullptr && record.light->light != nullptr ? record.light->light->type : -1;
    auto& filter = const_cast<ShadowCasterLightFilterRecord&>(record);
    if (type == kLightPoint)
        return FilterPointLightShadowCasters(parameters, list, indices, count, &filter);
    if (type == kLightSpot && record.lightPlanes != nullptr)
        return FilterSpotLightShadowCasters(parameters, list, indices, count, &filter);
    return FilterShadowCastersByRange(parameters, list, indices, count, &filter.range);
}

// Turns the spot light's cone into the six planes of a square frustum around it, reaching as far
// as the light's range.
void CalculateSpotLightCullingPlanes(const SharedLightData& light, CullingParameters& out)
{
    Matrix4x4f toClip;
    toClip.SetPerspective(light.spotAngle, 1.0f, 0.0001f, light.GetRange());
    Matrix4x4f flip;
    // The light looks along its local +z while the projection looks along -z, so z is mirrored
    // between the two. A point goes through worldToLocal first, then the flip, then the
    // projection, which fixes the order of the products.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    toClip *= flip;
    toClip *= light.worldToLocal;
    Plane planes[6];
    ExtractProjectionPlanes(toClip, planes);
    // The full layer mask and default LOD parameters leave these planes as a test of volume; the
    // light's layers are handled through the record's own mask.
    SetCullingPlanes(out, LODParameters(), ~0u, planes, 6);
}

namespace
{
// Every fence is waited on before anything is freed, because running jobs still write to the
// lists, read the query and use the records. Clearing shadowReceiversScheduled makes the next cull
// gather its receivers afresh.
void FreeShadowCullRecords(CullingResults& results)
{
    WaitForFence(results.shadowReceiversFence);
    for (LightShadowCullRecord* old : results.shadowCullRecords)
    {
        WaitForFence(old->occlusionFence);
        WaitForFence(old->fences.fence);
        for (VisibleIndexList& list : old->lists)
            list.Free();
        if (old->occlusionQuery != nullptr)
            if (OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface())
                occlusion->DestroyOcclusionQuery(old->occlusionQuery);
        NIMBO_DELETE(old, kMemTempJobAlloc);
    }
    results.shadowCullRecords.clear();
    results.shadowReceiverCount = 0;
    results.shadowReceiversScheduled = 0;
}

// Sizes the fence list, so its test must agree with the one that skips empty lists when the jobs
// are added.
int CountListsWithWork(const CullingParameters& camera)
{
    int lists = 0;
    for (const RendererList& list : camera.renderers)
        lists += list.count > 0 ? 1 : 0;
    return lists;
}

// The null test comes first, which lets callers read light.light->type once this has returned
// true.
bool CastsShadowsOnScreen(const VisibleLight& light)
{
    return light.light != nullptr && light.light->shadows.m_Type != kShadowNone && light.withinShadowRange &&
           light.visibleOnScreen;
}

// Once per cull, after the camera's culling: the camera-visible renderers of lists 0 to 3 as one
// index array and the corners of every renderer of those lists, for all lights' queries.
void PrepareShadowOcclusionBoundsJob(void* data)
{
    CullingResults& results = *static_cast<CullingResults*>(data);
    int offset = 0;
    int count = 0;
    int* receivers = results.shadowReceiverIndices.data();
    Vector3f* corners = results.shadowReceiverCorners.data();
    // The lists are laid end to end in one index space. If list 0 holds 100 renderers, renderer 5
    // of list 1 becomes receiver 105, with its minimum corner at 210 and its maximum at 211.
    for (int l = kStaticRenderers; l <= kCameraIntermediateRenderers; ++l)
    {
        const RendererList& list = results.parameters.renderers[l];
        const VisibleIndexList& visible = results.visibleLists[l];
        for (int i = 0; i < visible.count; ++i)
            if (visible.indices[i] >= 0 && visible.indices[i] < list.count)
                receivers[count++] = offset + visible.indices[i];
        for (int i = 0; i < list.count; ++i)
        {
            corners[2 * (offset + i)] = list.bounds[i].GetMin();
            corners[2 * (offset + i) + 1] = list.bounds[i].GetMax();
        }
        offset += list.count;
    }
    results.shadowReceiverCount = count;
}

void ScheduleShadowOcclusionBounds(CullingResults& results)
{
    int total = 0;
    for (int l = kStaticRenderers; l <= kCameraIntermediateRenderers; ++l)
        total += std::max(results.parameters.renderers[l].count, 0);
    // Both arrays get their full size before the job is submitted, since the job writes through
    // raw pointers and cannot grow them. Room for every renderer covers the case where all are
    // visible.
    results.shadowReceiverIndices.resize_uninitialized(size_t(total));
    results.shadowReceiverCorners.resize_uninitialized(size_t(total) * 2u);
    results.shadowReceiverCount = 0;
    results.shadowReceiversScheduled = 1;
    SubmitJobAfter(results.shadowReceiversFence, PrepareShadowOcclusionBoundsJob, &results,
                   results.cullingFences.fence);
}

struct ShadowOcclusionQueryJobData
{
    CullingResults* results;
    LightShadowCullRecord* record;
};

// Which static objects can shadow the camera-visible receivers along the light's direction. A cull
// whose camera query failed, or a failed shadow query, leaves the light to the planes.
void QueryShadowCasterOcclusionJob(void* data)
{
    ShadowOcclusionQueryJobData* job = static_cast<ShadowOcclusionQueryJobData*>(data);
    CullingResults& results = *job->results;
    LightShadowCullRecord& record = *job->record;
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    // Failure is assumed until the query has answered, so each path that skips it sends the caster
    // jobs back to plane culling.
    record.occlusionFailed = 1;
    if (results.useOcclusion != 0 && occlusion != nullptr)
    {
        const int count = results.shadowReceiverCount;
        dynamic_array<Vector3f> pairs(size_t(count) * 2u, kMemTempJobAlloc);
        const Vector3f* corners = results.shadowReceiverCorners.data();
        for (int i = 0; i < count; ++i)
        {
            const int receiver = results.shadowReceiverIndices[size_t(i)];
            // Gathers the corners of visible receivers into a dense array of minimum and maximum
            // pairs, the layout passed to the query with the receiver count.
            pairs[size_t(2 * i)] = corners[2 * receiver];
            pairs[size_t(2 * i + 1)] = corners[2 * receiver + 1];
        }
        // The stored lightDirection points towards the light, so negating it passes the direction
        // in which the light travels.
        const int status = occlusion->QueryOcclusionShadowVisibility(
            record.occlusionQuery, results.occlusionVisibility, record.parameters, -record.parameters.lightDirection,
            pairs.data(), count);
        record.occlusionFailed = status == kOcclusionQueryFailed ? 1 : 0;
    }
    NIMBO_DELETE(job, kMemTempJobAlloc);
}

// The light's caster culling parameters, then one parallel job per non-empty list, started
// after the camera's culling (the casters read the LOD data the camera sees); with occlusion,
// after the light's occlusion query.
void ScheduleShadowCasterCull(CullingResults& results, LightShadowCullRecord& record, int workerCount,
                              bool filterByLightType, bool useOcclusion)
{
    const ShadowCullData& data = *results.shadowCullData;
    const CullingParameters& camera = results.parameters;
    const VisibleLight& light = results.visibleLights.lights[size_t(record.visibleLightIndex)];
    record.parameters = camera;
    ShadowCasterCullingPlanes planes;
    CalculateLightShadowCasterPlanes(data, light, planes);
    // The copied camera parameters keep their renderer lists and other settings, while the
    // camera's planes give way to the light's caster volume.
    SetCullingPlanes(record.parameters, camera.lodParameters, camera.cullingMask, planes.planes, planes.count);
    record.parameters.worldToClipMatrix = data.cullingMatrix;
    record.parameters.position = data.position;
    if (light.light->type == kLightDirectional)
        record.parameters.lightDirection = -light.light->GetForward();
    record.excludeLightmapped = LightExcludesLightmappedCasters(light, camera);
    record.layerMask = light.light->cullingMask & camera.cullingMask;

    const int listsWithWork = CountListsWithWork(camera);
    if (listsWithWork == 0)
        return;
    const JobGroupFence* casterDependency = &results.cullingFences.fence;
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (useOcclusion && occlusion != nullptr && results.occlusionVisibility != nullptr)
    {
        // The first light that needs receivers schedules the gathering; later lights of the same
        // cull reuse its fence and arrays.
        if (results.shadowReceiversScheduled == 0)
            ScheduleShadowOcclusionBounds(results);
        record.occlusionQuery = occlusion->CreateOcclusionQuery();
        record.occlusionFailed = 0;
        ShadowOcclusionQueryJobData* query = NIMBO_NEW(ShadowOcclusionQueryJobData, kMemTempJobAlloc);
        query->results = &results;
        query->record = &record;
        SubmitJobAfter(record.occlusionFence, QueryShadowCasterOcclusionJob, query, results.shadowReceiversFence);
        // The caster jobs read occlusionFailed and the query, so they must wait for the query job.
        // That one already follows the camera's culling through the receivers' fence, so no order
        // is lost.
        casterDependency = &record.occlusionFence;
    }
    CreateFenceList(record.fences, listsWithWork);
    for (int l = 0; l < kRendererListCount; ++l)
    {
        const RendererList& list = camera.renderers[l];
        if (list.count <= 0)
            continue;
        // Sized for every renderer in the list, so each block can write at its own start index
        // without locking.
        record.lists[l].Allocate(list.count);
        ShadowCasterCullJobData* job = NIMBO_NEW(ShadowCasterCullJobData, kMemTempJobAlloc);
        job->record = &record;
        job->cullData = &data;
        job->list = list;
        job->listIndex = l;
        job->output = &record.lists[l];
        job->blockCount = SplitIntoBlocks(job->blocks, list.count, ShadowCasterCullJobCount(list.count, workerCount));
        std::fill_n(job->survivors, kMaxJobsPerSplit, 0);
        job->filterByLightType = filterByLightType;
        if (filterByLightType)
        {
            job->lightFilter.light = &light;
            if (light.light->type == kLightSpot)
            {
                CalculateSpotLightCullingPlanes(*light.light, job->spotPlanes);
                // Points into the heap-allocated job itself, so the planes live exactly as long as
                // the blocks that read them.
                job->lightFilter.lightPlanes = &job->spotPlanes;
            }
        }
        AddParallelJobToFenceList(record.fences, ShadowCasterCullJob, job, job->blockCount, *casterDependency,
                                  ShadowCasterCullJobCombine);
    }
    SubmitFenceListJob(record.fences);
}

bool ShadowCasterCullingOff(const CullingResults& results)
{
    if (results.shadowCullData == nullptr || results.parameters.cullLights == 0)
        return true;
    // A quality level with shadows off asks for no caster culling.
    const ShadowQualityHooks& quality = GetShadowQualityHooks();
    return quality.shadows != nullptr && quality.shadows() == 0;
}
} // namespace

void CullShadowCasters(CullingResults& results, int workerCount)
{
    // A second light cull of the same results starts its records again.
    FreeShadowCullRecords(results);
    // Indices are reset before the early return below, so with shadows off no light still refers
    // to a freed record.
    for (VisibleLight& light : results.visibleLights.lights)
        light.shadowRecordIndex = -1;
    if (ShadowCasterCullingOff(results) || CountListsWithWork(results.parameters) == 0)
        return;
    VisibleLightList& lights = results.visibleLights;
    for (int i = 0; i < static_cast<int>(lights.lights.size()); ++i)
    {
        VisibleLight& light = lights.lights[static_cast<size_t>(i)];
        // Local lights get their records in the late pass, once their screen rectangles are known.
        if (!CastsShadowsOnScreen(light) || light.light->type != kLightDirectional)
            continue;
        LightShadowCullRecord* record = NIMBO_NEW(LightShadowCullRecord, kMemTempJobAlloc);
        record->visibleLightIndex = i;
        // Taken before the push, the size is the index the new record will have. The array holds
        // pointers, so its growth does not move records that scheduled jobs already use.
        light.shadowRecordIndex = static_cast<int32_t>(results.shadowCullRecords.size());
        results.shadowCullRecords.push_back(record);
        ScheduleShadowCasterCull(results, *record, workerCount, false, true);
    }
}

void AddLateShadowCullRecords(CullingResults& results, int workerCount)
{
    if (ShadowCasterCullingOff(results) || CountListsWithWork(results.parameters) == 0)
        return;
    VisibleLightList& lights = results.visibleLights;
    // Local lights occupy the end of the array, with the on-screen ones first among them. With 10
    // lights, 8 of them local, and 3 spots and 2 points on screen, the loop covers indices 2 to 6.
    const int first = static_cast<int>(lights.lights.size()) - lights.GetLocalLightCount();
    const int end = first + lights.onScreenSpotCount + lights.onScreenPointCount;
    const int firstRecord = static_cast<int>(results.shadowCullRecords.size());
    for (int i = std::max(first, 0); i < end && i < static_cast<int>(lights.lights.size()); ++i)
    {
        VisibleLight& light = lights.lights[static_cast<size_t>(i)];
        // A light that already has a record is passed over, so calling this again adds no
        // duplicates.
        if (!CastsShadowsOnScreen(light) || light.shadowRecordIndex >= 0)
            continue;
        LightShadowCullRecord* record = NIMBO_NEW(LightShadowCullRecord, kMemTempJobAlloc);
        record->visibleLightIndex = i;
        light.shadowRecordIndex = static_cast<int32_t>(results.shadowCullRecords.size());
        results.shadowCullRecords.push_back(record);
    }
    CullShadowCastersForAddedLights(firstRecord, static_cast<int>(results.shadowCullRecords.size()), results,
                                    workerCount);
}

// Schedules the records from first up to, but not including, end, clamped to the array. Each
// record should pass through here once, as scheduling allocates its lists and creates its fences.
// These lights use the light-type filter and no occlusion query.
void CullShadowCastersForAddedLights(int first, int end, CullingResults& results, int workerCount)
{
    if (ShadowCasterCullingOff(results))
        return;
    const int count = static_cast<int>(results.shadowCullRecords.size());
    for (int r = std::max(first, 0); r < end && r < count; ++r)
        ScheduleShadowCasterCull(results, *results.shadowCullRecords[size_t(r)], workerCount, true, false);
}

void CullShadowCasters(CullingResults& results)
{
    CullShadowCasters(results, GetWorkerThreadCount());
}
