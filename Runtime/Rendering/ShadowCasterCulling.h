#pragma once
// Which renderers may throw a shadow into the visible part of the shadow distance, per shadowed
// light: the stable-fit culling sphere, the caster culling volume of one light (the frustum
// planes facing the light plus its silhouette edges) and the job split of the caster lists.
// Pure functions: any thread.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>

class SharedLightData;
struct CullingParameters;
struct CullingResults;
struct RendererList;
struct ShadowCasterLightFilterRecord;
struct ShadowCullData;
struct VisibleLight;

constexpr int kMaxShadowCasterCullingPlanes = 10;
constexpr int kMinShadowCastersPerJob = 4096;

struct ShadowCasterCullingPlanes
{
    Plane planes[kMaxShadowCasterCullingPlanes] = {};
    int count = 0;
};

// 0.4 for an orthographic camera, else 0.4 x clamp(1 - fieldOfView / 180, 0, 1).
float CascadeSphereShiftFactor(bool orthographic, float fieldOfView);

// Close fit (projection 0) gives false and leaves the outputs; else the sphere that holds the
// shadow range: centre = position + viewDir x (b x distance), distance becomes (1 - b) x distance.
bool CalculateStableFitCullSphere(int shadowProjection, const Vector3f& position, const Vector3f& viewDir,
                                  bool orthographic, float fieldOfView, Vector3f& centre, float& distance);

// xyz the fade centre, w 1 for the stable-fit sphere and 0 (camera position) for close fit; the
// radius is the sphere's, or the shadow distance with close fit.
void GetShadowFadeCenterAndRadius(const ShadowCullData& data, Vector4f& centreAndType, float& shadowDistance,
                                  float& radius);

// Whether the clip-to-world frustum has its apex at the eye (an oblique or hand-made projection
// does not): each far corner must lie on the ray from the eye through its near corner.
bool IsFrustumFromEye(const Matrix4x4f& clipToWorld, const Vector3f& eye, float farOverNear);

// Bit i of excludedFaces leaves frustum face i (left, right, bottom, top, near, far) out.
struct ShadowCasterVolumeInput
{
    const Plane* frustumPlanes = nullptr; // six, inner side positive
    Matrix4x4f clipToWorld;
    Vector3f eye{0.0f, 0.0f, 0.0f};
    float nearFraction = 1.0f;
    float farFraction = 1.0f;
    bool perspective = true;
    bool directional = true;
    // The direction a directional light's light travels, else the light's position.
    Vector3f lightVector{0.0f, 0.0f, 1.0f};
    uint32_t excludedFaces = 0;
};
void CalculateShadowCasterCullingPlanes(const ShadowCasterVolumeInput& input, ShadowCasterCullingPlanes& out);

// The plane through the edge faces a and b share, running along face c's axis; false when a
// directional light runs parallel to the edge.
bool CalculateFrustumEdgePlane(const ShadowCasterVolumeInput& input, int faceA, int faceB, int faceC, Plane& out);

// Jobs for one caster list: min(ceil(N / 4096), 2 x workers + 2, 16), 1 without workers.
int ShadowCasterCullJobCount(int rendererCount, int workerCount);

// Whether the light leaves lightmapped renderers out of its casters: a mixed light, with
// prepared culling parameters. A lightmap index of 0xFFFE or 0xFFFF reads as none.
bool LightExcludesLightmappedCasters(const VisibleLight& light, const CullingParameters& parameters);

// The light's caster volume from the camera's shadow state.
void CalculateLightShadowCasterPlanes(const ShadowCullData& data, const VisibleLight& light,
                                      ShadowCasterCullingPlanes& out);

// For every visible directional light that casts shadows: a caster cull record in the results
// and its jobs, one parallel job per non-empty renderer list. Nothing without shadow culling
// data. Readers wait on the record's fence.
void CullShadowCasters(CullingResults& results, int workerCount);
void CullShadowCasters(CullingResults& results);
// The second light pass: records for the on-screen spot and point lights that cast shadows
// within the shadow range, culled by CullShadowCastersForAddedLights.
void AddLateShadowCullRecords(CullingResults& results, int workerCount);
// The caster jobs of records [first, end), each caster also tested against its light's own
// volume (FilterShadowCastersForLightType).
void CullShadowCastersForAddedLights(int first, int end, CullingResults& results, int workerCount);

// The caster test, plus for a point light its range sphere and for a spot light its frustum
// (record.lightPlanes) in world and in each renderer's local space; other lights the caster test.
int FilterShadowCastersForLightType(const CullingParameters& parameters, const RendererList& list, int* indices,
                                    int count, const ShadowCasterLightFilterRecord& record);
// The spot light's frustum (spot angle, near 0.0001, far the range) as world culling planes.
void CalculateSpotLightCullingPlanes(const SharedLightData& light, CullingParameters& out);
