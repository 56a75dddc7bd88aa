// Shadow caster culling: the stable-fit sphere and fade centre, the light's caster volume
// (facing planes, silhouette edges, the 10-plane cap), the frustum-from-eye test that sends
// oblique projections back to the standard one, the caster test's lightmap rule, the job split,
// and the jobs themselves over a list of renderers.
#include "Runtime/Rendering/ShadowCasterCulling.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/ShadowCullData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace
{
// A camera at the origin looking down -z: field of view 60, aspect 1, clip planes 1 and 10.
struct CasterTestFrustum
{
    Matrix4x4f worldToClip;
    Matrix4x4f clipToWorld;
    Plane planes[6];

    CasterTestFrustum()
    {
        worldToClip.SetPerspective(60.0f, 1.0f, 1.0f, 10.0f);
        InvertMatrix4x4Full(worldToClip, clipToWorld);
        ExtractProjectionPlanes(worldToClip, planes);
    }
    ShadowCasterVolumeInput Input(bool directional, const Vector3f& light) const
    {
        ShadowCasterVolumeInput input;
        input.frustumPlanes = planes;
        input.clipToWorld = clipToWorld;
        input.directional = directional;
        input.lightVector = light;
        return input;
    }
    Vector3f Corner(float x, float y, float z) const
    {
        const Matrix4x4f& m = clipToWorld;
        const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
        return m.MultiplyPoint3(Vector3f(x, y, z)) / w;
    }
};

bool CasterPlanesEqual(const Plane& a, const Plane& b)
{
    return SqrMagnitude(a.normal - b.normal) < 1e-8f && std::fabs(a.distance - b.distance) < 1e-4f;
}

class CasterCullTestRenderer : public BaseRenderer
{
public:
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
};
} // namespace

TEST(ShadowCasterCulling, StableFitSphereAndFadeCentre)
{
    const Vector3f position(1, 2, 3);
    const Vector3f forward(0, 0, 1);
    struct Case
    {
        int projection;
        bool orthographic;
        float b; // shift factor; negative: close fit
    } cases[] = {{1, false, 0.4f * (1.0f - 60.0f / 180.0f)}, {1, true, 0.4f}, {0, false, -1.0f}};
    for (const Case& c : cases)
    {
        Vector3f centre(-7, -7, -7);
        float distance = 50.0f;
        const bool stable = CalculateStableFitCullSphere(c.projection, position, forward, c.orthographic, 60.0f,
                                                         centre, distance);
        EXPECT_EQ(stable, c.b >= 0.0f);
        if (!stable)
        {
            EXPECT_EQ(distance, 50.0f); // outputs left alone
            EXPECT_EQ(centre.x, -7.0f);
            continue;
        }
        EXPECT_NEAR(centre.z, 3.0f + c.b * 50.0f, 1e-4f);
        EXPECT_NEAR(distance, (1.0f - c.b) * 50.0f, 1e-4f);
    }
    // The figures of a 60-degree camera with shadow distance 50.
    Vector3f centre;
    float radius = 50.0f;
    ASSERT_TRUE(CalculateStableFitCullSphere(1, position, forward, false, 60.0f, centre, radius));
    EXPECT_NEAR(centre.z - 3.0f, 13.333f, 1e-3f);
    EXPECT_NEAR(radius, 36.667f, 1e-3f);

    ShadowCullData data;
    data.position = position;
    data.viewDir = forward;
    data.fieldOfView = 60.0f;
    data.shadowDistance = 50.0f;
    Vector4f fade;
    float distance = 0.0f;
    data.shadowProjection = 1;
    GetShadowFadeCenterAndRadius(data, fade, distance, radius);
    EXPECT_EQ(fade.w, 1.0f);
    EXPECT_NEAR(fade.z, 16.333f, 1e-3f);
    EXPECT_NEAR(radius, 36.667f, 1e-3f);
    data.shadowProjection = 0;
    GetShadowFadeCenterAndRadius(data, fade, distance, radius);
    EXPECT_EQ(fade.w, 0.0f);
    EXPECT_EQ(fade.x, 1.0f);
    EXPECT_EQ(fade.y, 2.0f);
    EXPECT_EQ(fade.z, 3.0f);
    EXPECT_EQ(radius, 50.0f);
    EXPECT_EQ(distance, 50.0f);
}

TEST(ShadowCasterCulling, ObliqueOrHandMadeProjectionsAreNotFromTheEye)
{
    const CasterTestFrustum frustum;
    EXPECT_TRUE(IsFrustumFromEye(frustum.clipToWorld, Vector3f(0, 0, 0), 10.0f));
    Matrix4x4f oblique = frustum.worldToClip;
    oblique.Get(2, 0) = 0.5f; // a tilted near plane
    Matrix4x4f inverse;
    InvertMatrix4x4Full(oblique, inverse);
    EXPECT_FALSE(IsFrustumFromEye(inverse, Vector3f(0, 0, 0), 10.0f));
    // The same frustum seen from elsewhere is not from that eye either.
    EXPECT_FALSE(IsFrustumFromEye(frustum.clipToWorld, Vector3f(3, 0, 0), 10.0f));
}

TEST(ShadowCasterCulling, DirectionalLightParallelToAnEdgeGivesNoPlaneForIt)
{
    const CasterTestFrustum frustum;
    // The left-bottom edge from the near to the far face.
    const Vector3f edge = Normalize(frustum.Corner(-1, -1, 1) - frustum.Corner(-1, -1, -1));
    Plane plane;
    EXPECT_FALSE(CalculateFrustumEdgePlane(frustum.Input(true, edge), 0, 2, 5, plane));
    EXPECT_TRUE(CalculateFrustumEdgePlane(frustum.Input(true, Vector3f(0, -1, 0)), 0, 2, 5, plane));
    EXPECT_NEAR(Magnitude(plane.normal), 1.0f, 1e-5f);
    // The plane holds the edge.
    EXPECT_NEAR(plane.GetDistanceToPoint(frustum.Corner(-1, -1, -1)), 0.0f, 1e-4f);
    EXPECT_NEAR(plane.GetDistanceToPoint(frustum.Corner(-1, -1, 1)), 0.0f, 1e-4f);
}

// A point light beyond the far face on (or near) the left plane's side: the five other faces
// face it, and the far face's edges make the silhouette. Within 0.01 of the left plane, the left
// plane stays (moved through the light when it is just outside) but its edge is not used.
TEST(ShadowCasterCulling, PointLightNearAPlaneKeepsThePlaneButNotItsEdges)
{
    const CasterTestFrustum frustum;
    const Plane& left = frustum.planes[0];
    const Vector3f beyondFar(0, 0, -20);
    struct Case
    {
        float offset; // signed distance of the light to the left plane
        int planes;
        bool leftMoved;
    } cases[] = {{0.5f, 9, false}, {0.005f, 8, false}, {-0.005f, 8, true}};
    for (const Case& c : cases)
    {
        const Vector3f onLeft = beyondFar - left.normal * left.GetDistanceToPoint(beyondFar);
        const Vector3f light = onLeft + left.normal * c.offset;
        ASSERT_NEAR(left.GetDistanceToPoint(light), c.offset, 1e-3f);
        ShadowCasterCullingPlanes out;
        CalculateShadowCasterCullingPlanes(frustum.Input(false, light), out);
        EXPECT_EQ(out.count, c.planes) << c.offset;
        ASSERT_GT(out.count, 0);
        EXPECT_EQ(out.planes[0].normal.x, left.normal.x);
        EXPECT_NEAR(out.planes[0].GetDistanceToPoint(light), c.leftMoved ? 0.0f : c.offset, 1e-3f) << c.offset;
        for (int i = 0; i < out.count; ++i)
            EXPECT_GE(out.planes[i].GetDistanceToPoint(frustum.Corner(0, 0, 0)), -1e-3f) << "plane " << i;
    }
}

// Faces alternating towards and away from the light give 11 candidates: 3 faces, 4 depth
// edges, 2 near-face and 2 far-face edges. The last far-face edge is dropped.
TEST(ShadowCasterCulling, MoreThanTenCandidatesKeepTheFirstTen)
{
    const CasterTestFrustum frustum;
    const Vector3f light = Normalize(Vector3f(0.3f, 0.2f, -1.0f));
    Plane planes[6];
    const bool facing[6] = {true, true, false, false, true, false};
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(facing[i] ? -light : light, float(i));
    ShadowCasterVolumeInput input = frustum.Input(true, light);
    input.frustumPlanes = planes;
    ShadowCasterCullingPlanes out;
    CalculateShadowCasterCullingPlanes(input, out);
    ASSERT_EQ(out.count, 10);
    EXPECT_TRUE(CasterPlanesEqual(out.planes[0], planes[0]));
    EXPECT_TRUE(CasterPlanesEqual(out.planes[1], planes[1]));
    EXPECT_TRUE(CasterPlanesEqual(out.planes[2], planes[4]));
    Plane expected;
    ASSERT_TRUE(CalculateFrustumEdgePlane(input, 5, 0, 2, expected)); // far face with left, along bottom
    EXPECT_TRUE(CasterPlanesEqual(out.planes[9], expected));
    // Excluding the far face leaves the 9 others.
    input.excludedFaces = 1u << 5;
    CalculateShadowCasterCullingPlanes(input, out);
    EXPECT_EQ(out.count, 9);
}

TEST(ShadowCasterCulling, CasterTestLightmapRuleAndJobSplit)
{
    CullingParameters prepared;
    prepared.valid = 1;
    CullingParameters unprepared;
    ShadowCullData cull;
    RendererData renderer{};
    renderer.rendererFlags = 1u << kRendererShadowCastingShift;
    struct Case
    {
        int lightmapKind;
        const CullingParameters* parameters;
        uint16_t lightmapIndex;
        bool caster;
    } cases[] = {
        {kVisibleLightMixed, &prepared, 0, false},       // mixed light: lightmapped renderers bake
        {kVisibleLightMixed, &prepared, 0xFFFE, true},   // 0xFFFE is no lightmap, as 0xFFFF
        {kVisibleLightMixed, &prepared, 0xFFFF, true},
        {kVisibleLightRealtime, &prepared, 0, true},     // realtime light takes them
        {kVisibleLightMixed, &unprepared, 0, true},      // parameters never prepared
    };
    for (const Case& c : cases)
    {
        VisibleLight light;
        light.lightmapKind = c.lightmapKind;
        ShadowCasterRangeRecord record;
        record.cullData = &cull;
        record.excludeLightmapped = LightExcludesLightmappedCasters(light, *c.parameters);
        renderer.lightmapIndex[0] = c.lightmapIndex;
        EXPECT_EQ(ShadowCasterRangeTest(renderer, 0, record, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))), c.caster)
            << c.lightmapKind << " " << c.lightmapIndex;
    }

    struct Split
    {
        int renderers;
        int workers;
        int jobs;
    } splits[] = {{4096, 8, 1}, {4097, 8, 2}, {100000, 3, 8}, {100000, 8, 16}, {1000000, 20, 16}, {50000, 0, 1},
                  {0, 4, 0}};
    for (const Split& s : splits)
        EXPECT_EQ(ShadowCasterCullJobCount(s.renderers, s.workers), s.jobs) << s.renderers << " " << s.workers;
}

// 10000 renderers in a row along -z, one in four not casting; a directional light straight
// down. The jobs keep, in order, exactly the casting renderers inside the light's volume, split
// over several blocks.
TEST(ShadowCasterCulling, JobsKeepTheCastersInsideTheLightVolume)
{
    constexpr int kCount = 10000;
    std::vector<CasterCullTestRenderer> renderers(kCount);
    std::vector<SceneNode> nodes(kCount);
    std::vector<AABB> bounds(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        RendererData& data = renderers[size_t(i)].GetRendererDataWritable();
        data.rendererFlags = i % 4 != 3 ? (1u << kRendererShadowCastingShift) : 0u;
        data.lightmapIndex[0] = 0xFFFF;
        nodes[size_t(i)].renderer = &renderers[size_t(i)];
        bounds[size_t(i)] = AABB(Vector3f(float(i % 7) - 3.0f, 0.0f, -0.01f * float(i)), Vector3f(0.2f, 0.2f, 0.2f));
    }

    CullingResults results;
    results.parameters.cullLights = 1;
    results.parameters.valid = 1;
    results.parameters.cullingMask = ~0u;
    results.parameters.renderers[kDynamicRenderers] = {bounds.data(), nodes.data(), kCount};
    results.shadowCullData = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
    ShadowCullData& data = *results.shadowCullData;
    data.worldToClip.SetPerspective(60.0f, 1.0f, 1.0f, 50.0f);
    data.cullingWorldToClip = data.worldToClip;
    InvertMatrix4x4Full(data.worldToClip, data.clipToWorld);
    data.viewDir = Vector3f(0, 0, -1);
    data.shadowDistance = 30.0f;
    data.projectionNear = 1.0f;
    data.projectionFar = 50.0f;
    data.shadowDistanceRatio = 30.0f / 50.0f;
    data.cullingParameters = &results.parameters;
    ExtractProjectionPlanes(data.worldToClip, data.shadowPlanes);
    data.shadowPlanes[5] = Plane(Vector3f(0, 0, 1), 30.0f);

    auto* lightData = NIMBO_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
    lightData->type = kLightDirectional;
    lightData->shadows.m_Type = kShadowHard;
    lightData->localToWorld.SetAxes(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    VisibleLight& light = results.visibleLights.lights.emplace_back();
    light.light = lightData;
    light.withinShadowRange = light.visibleOnScreen = true;

    CullShadowCasters(results, 4);
    ASSERT_EQ(results.shadowCullRecords.size(), 1u);
    LightShadowCullRecord& record = *results.shadowCullRecords[0];
    EXPECT_EQ(light.shadowRecordIndex, 0);
    EXPECT_EQ(record.parameters.lightDirection.y, 1.0f);
    WaitForFence(record.fences.fence);

    ShadowCasterCullingPlanes planes;
    CalculateLightShadowCasterPlanes(data, light, planes);
    ASSERT_GT(planes.count, 0);
    std::vector<int> expected;
    for (int i = 0; i < kCount; ++i)
    {
        if (i % 4 == 3)
            continue;
        const AABB& box = bounds[size_t(i)];
        bool inside = true;
        for (int p = 0; p < planes.count && inside; ++p)
        {
            const Vector3f& n = planes.planes[p].normal;
            const float reach = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y +
                                std::fabs(n.z) * box.m_Extent.z;
            inside = planes.planes[p].GetDistanceToPoint(box.m_Center) + reach >= 0.0f;
        }
        if (inside)
            expected.push_back(i);
    }
    ASSERT_GT(expected.size(), 100u);
    ASSERT_LT(expected.size(), size_t(kCount * 3 / 4));
    const VisibleIndexList& kept = record.lists[kDynamicRenderers];
    EXPECT_EQ(std::vector<int>(kept.indices, kept.indices + kept.count), expected);
    EXPECT_EQ(record.lists[kStaticRenderers].count, 0);

    // A quality level with shadows off culls no casters.
    const ShadowQualityHooks saved = GetShadowQualityHooks();
    GetShadowQualityHooks().shadows = [] { return 0; };
    CullShadowCasters(results, 4);
    GetShadowQualityHooks() = saved;
    EXPECT_TRUE(results.shadowCullRecords.empty());
}

// The late pass: on-screen spot and point lights get records after the directional light's, and
// their casters must also meet the light itself (a point light's range sphere, a spot light's
// frustum), on top of the camera-side caster volume. The lights sit inside the camera frustum,
// so that volume keeps every renderer of the table.
TEST(ShadowCasterCulling, AddedLightsKeepOnlyCastersTheirOwnVolumeReaches)
{
    struct Row
    {
        Vector3f centre;
        bool casts;
        bool point; // within 3 of (0, 0, -10)
        bool spot;  // in the cone from (0, 0, -5) down -z: 30 degrees, range 20
    } rows[] = {
        {Vector3f(0, 0, -10), true, true, true},   {Vector3f(0, 0, -12), true, true, true},
        {Vector3f(0, 0, -14), true, false, true},  {Vector3f(2, 0, -10), true, true, false},
        {Vector3f(0, 0, -27), true, false, false}, {Vector3f(3, 0, -22), true, false, true},
        {Vector3f(0, 0, -3), true, false, false},  {Vector3f(0, 0, -11), false, false, false},
    };
    constexpr int kCount = int(std::size(rows));
    std::vector<CasterCullTestRenderer> renderers(kCount);
    std::vector<SceneNode> nodes(kCount);
    std::vector<AABB> bounds(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        RendererData& data = renderers[size_t(i)].GetRendererDataWritable();
        data.rendererFlags = rows[i].casts ? (1u << kRendererShadowCastingShift) : 0u;
        data.lightmapIndex[0] = 0xFFFF;
        bounds[size_t(i)] = AABB(rows[i].centre, Vector3f(0.2f, 0.2f, 0.2f));
        data.worldAABB = data.localAABB = bounds[size_t(i)];
        data.worldMatrix.SetIdentity();
        nodes[size_t(i)].renderer = &renderers[size_t(i)];
    }

    CullingResults results;
    results.parameters.cullLights = 1;
    results.parameters.valid = 1;
    results.parameters.cullingMask = ~0u;
    results.parameters.renderers[kDynamicRenderers] = {bounds.data(), nodes.data(), kCount};
    results.shadowCullData = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
    ShadowCullData& data = *results.shadowCullData;
    data.worldToClip.SetPerspective(60.0f, 1.0f, 1.0f, 50.0f);
    data.cullingWorldToClip = data.worldToClip;
    InvertMatrix4x4Full(data.worldToClip, data.clipToWorld);
    data.viewDir = Vector3f(0, 0, -1);
    data.shadowDistance = 30.0f;
    data.projectionNear = 1.0f;
    data.projectionFar = 50.0f;
    data.shadowDistanceRatio = 30.0f / 50.0f;
    data.cullingParameters = &results.parameters;
    ExtractProjectionPlanes(data.worldToClip, data.shadowPlanes);
    data.shadowPlanes[5] = Plane(Vector3f(0, 0, 1), 30.0f);

    const auto addLight = [&](int type, const Vector3f& position, float range) {
        auto* light = NIMBO_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
        light->type = type;
        light->range = range;
        light->spotAngle = 30.0f;
        light->shadows.m_Type = kShadowHard;
        // Turned half a turn about y: the light's forward is world -z.
        light->localToWorld.SetPositionAndAxes(position, Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
        InvertMatrix4x4Full(light->localToWorld, light->worldToLocal);
        VisibleLight& visible = results.visibleLights.lights.emplace_back();
        visible.light = light;
        visible.withinShadowRange = visible.visibleOnScreen = true;
        visible.boundingSphere = Vector4f(position.x, position.y, position.z, range);
    };
    addLight(kLightDirectional, Vector3f(0, 10, 0), 10.0f);
    addLight(kLightSpot, Vector3f(0, 0, -5), 20.0f);
    addLight(kLightPoint, Vector3f(0, 0, -10), 3.0f);
    results.visibleLights.onScreenSpotCount = 1;
    results.visibleLights.onScreenPointCount = 1;

    CullShadowCasters(results, 4);
    ASSERT_EQ(results.shadowCullRecords.size(), 1u); // the directional light
    AddLateShadowCullRecords(results, 4);
    ASSERT_EQ(results.shadowCullRecords.size(), 3u);
    const auto kept = [&](int lightIndex) {
        const int recordIndex = results.visibleLights.lights[size_t(lightIndex)].shadowRecordIndex;
        EXPECT_GE(recordIndex, 1);
        LightShadowCullRecord& record = *results.shadowCullRecords[size_t(std::max(recordIndex, 0))];
        EXPECT_EQ(record.visibleLightIndex, lightIndex);
        WaitForFence(record.fences.fence);
        const VisibleIndexList& list = record.lists[kDynamicRenderers];
        return std::vector<int>(list.indices, list.indices + list.count);
    };
    std::vector<int> spot, point;
    for (int i = 0; i < kCount; ++i)
    {
        if (rows[i].spot)
            spot.push_back(i);
        if (rows[i].point)
            point.push_back(i);
    }
    EXPECT_EQ(kept(1), spot);
    EXPECT_EQ(kept(2), point);
}
