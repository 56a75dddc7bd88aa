// Shadow-map sizes, formats and cascade layout against an injected device: the 480 MB rule,
// the per-type clamps, the custom resolution, the point-light format order, cascade grids and
// the split distances past the cascade count.
#include "Runtime/Rendering/ShadowMapSetup.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ShadowMapSetup, SizesFollowTheLightTypeTheShiftAndTheVideoMemory)
{
    ShadowMapDeviceCaps small;
    small.videoMemoryMB = 256.0f;
    ShadowMapDeviceCaps large;
    large.videoMemoryMB = 480.0f;
    struct Case
    {
        int type;
        float sx, sy;
        int level;
        int custom;
        int smallSize, largeSize;
    } cases[] = {
        {kLightDirectional, 1, 1, 3, -1, 2048, 4096}, // 3.8 x 640 = 2432 -> 4096, clamped
        {kLightDirectional, 1, 1, 0, -1, 512, 512},   // level 0 divides by 8
        {kLightDirectional, 1, 1, 3, 300, 512, 512},  // custom: 300 -> 512, no shift
        {kLightDirectional, 1, 1, 0, 300, 512, 512},
        {kLightDirectional, 1, 1, 0, 8, 32, 32},      // still at least the type's minimum
        {kLightSpot, 0.5f, 0.25f, 3, -1, 1024, 1024}, // 2 x max(320, 120) = 640 -> 1024
        {kLightSpot, 1, 1, 3, -1, 1024, 2048},        // 1280 -> 2048
        {kLightSpot, 0.01f, 0.01f, 0, -1, 16, 16},    // floor 16
        {kLightSpot, 1, 1, 3, 5000, 1024, 2048},      // custom clamped to the maximum
        {kLightPoint, 1, 1, 3, -1, 512, 1024},        // 640 -> 1024
        {kLightPoint, 0.1f, 0.1f, 2, -1, 32, 32},     // 64 >> 1
        {kLightArea, 1, 1, 3, -1, 128, 128},
    };
    for (const Case& c : cases)
    {
        ShadowMapSizeInput input;
        input.pixelWidth = 640.0f;
        input.pixelHeight = 480.0f;
        input.lightType = c.type;
        input.screenX = c.sx;
        input.screenY = c.sy;
        input.resolutionShift = 3 - GetShadowResolutionLevel(c.level, 1);
        input.customResolution = c.custom;
        EXPECT_EQ(CalculateShadowMapSize(input, small), c.smallSize) << c.type << " level " << c.level;
        EXPECT_EQ(CalculateShadowMapSize(input, large), c.largeSize) << c.type << " level " << c.level;
    }
    ShadowMapDeviceCaps limited = large;
    limited.maxRenderTextureSize = 1024;
    ShadowMapSizeInput input;
    input.pixelWidth = 640.0f;
    input.pixelHeight = 480.0f;
    EXPECT_EQ(CalculateShadowMapSize(input, limited), 1024);
    EXPECT_EQ(GetShadowResolutionLevel(-1, 2), 2);
    EXPECT_EQ(GetShadowResolutionLevel(0, 2), 0);
}

TEST(ShadowMapSetup, FormatsByLightTypeAndDevice)
{
    struct Case
    {
        int type;
        bool native;
        bool pointShadows;
        bool eightBit;
        int renderable; // the renderable formats among 0, 12, 14, 15 as a mask of those numbers' bits
        int format;     // -1: no map
    } cases[] = {
        {kLightPoint, false, true, false, (1 << 14) | (1 << 12) | (1 << 15), kRTFormatRFloat},
        {kLightPoint, false, true, false, (1 << 12) | (1 << 15), kRTFormatRGFloat},
        {kLightPoint, false, true, false, 1 << 15, kRTFormatRHalf},
        {kLightPoint, false, true, false, 0, -1},
        {kLightPoint, false, false, false, 1 << 14, -1},
        {kLightPoint, false, true, true, (1 << 14) | 1, kRTFormatRGBA8},
        {kLightPoint, false, true, true, 1 << 14, -1},
        {kLightSpot, true, true, false, 0, kRTFormatShadowMap},
        {kLightDirectional, false, true, false, 0, kRTFormatDepth},
    };
    for (const Case& c : cases)
    {
        ShadowMapDeviceCaps caps;
        caps.nativeShadowMaps = c.native;
        caps.pointLightShadows = c.pointShadows;
        caps.pointShadowsIn8BitColor = c.eightBit;
        for (int f = 0; f < 16; ++f)
            caps.renderable[f] = (c.renderable & (1 << f)) != 0;
        int format = -1;
        const bool ok = ChooseShadowMapFormat(c.type, caps, format);
        EXPECT_EQ(ok, c.format >= 0) << c.type << " " << c.renderable;
        if (ok)
        {
            EXPECT_EQ(format, c.format);
        }
    }
}

TEST(ShadowMapSetup, CascadeGridsSplitsAndPointLightNearPlane)
{
    struct Case
    {
        int type;
        bool orthographic;
        int cascades;
        int count, columns, rows, height;
    } cases[] = {
        {kLightDirectional, false, 2, 2, 2, 1, 512}, // half as high as wide
        {kLightDirectional, false, 4, 4, 2, 2, 1024},
        {kLightDirectional, true, 4, 1, 1, 1, 1024}, // orthographic: one cascade
        {kLightDirectional, false, 1, 1, 1, 1, 1024},
        {kLightSpot, false, 4, 1, 1, 1, 1024},
    };
    for (const Case& c : cases)
    {
        ShadowMapLayoutInput input;
        input.lightType = c.type;
        input.orthographicCamera = c.orthographic;
        input.qualityCascades = c.cascades;
        input.nearClip = 0.5f;
        input.shadowDistance = 100.0f;
        input.cascade2Split = 0.25f;
        input.cascade4Split = Vector3f(0.1f, 0.2f, 0.5f);
        ShadowMapLayout layout;
        InitShadowMapLayout(input, 1024, layout);
        EXPECT_EQ(layout.cascadeCount, c.count);
        EXPECT_EQ(layout.cascadeColumns, c.columns);
        EXPECT_EQ(layout.cascadeRows, c.rows);
        EXPECT_EQ(layout.width, 1024);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.cascadeWidth, 1024 / c.columns);
        EXPECT_EQ(layout.cascadeHeight, c.height / c.rows);
        EXPECT_FLOAT_EQ(layout.splitDistances[0], 0.5f);
        EXPECT_FLOAT_EQ(layout.splitDistances[c.count], 100.0f);
        // Past the count each entry grows by 1 %.
        for (int i = c.count + 1; i <= kMaxShadowCascades; ++i)
        {
            EXPECT_FLOAT_EQ(layout.splitDistances[i], layout.splitDistances[i - 1] * 1.01f);
            EXPECT_FLOAT_EQ(layout.splitFractions[i], layout.splitFractions[i - 1] * 1.01f);
        }
        if (c.count == 2)
        {
            EXPECT_FLOAT_EQ(layout.splitDistances[1], 0.5f + 0.25f * 99.5f);
        }
        if (c.count == 4)
        {
            EXPECT_FLOAT_EQ(layout.splitDistances[3], 0.5f + 0.5f * 99.5f);
        }
    }
    EXPECT_FLOAT_EQ(GetPointLightShadowNearPlane(5.0f), 0.05f);
    EXPECT_FLOAT_EQ(std::max(GetPointLightShadowNearPlane(5.0f), 0.2f), 0.2f); // a larger m_NearPlane wins
    EXPECT_FLOAT_EQ(GetPointLightShadowNearPlane(500.0f), 0.1f);

    Matrix4x4f view;
    Vector3f direction;
    CalculatePointLightFaceView(0, Vector3f(1, 2, 3), view, direction);
    EXPECT_EQ(direction.x, 1.0f);
    const Vector3f atLight = view.MultiplyPoint3(Vector3f(1, 2, 3));
    EXPECT_NEAR(SqrMagnitude(atLight), 0.0f, 1e-6f);
    const Vector3f ahead = view.MultiplyPoint3(Vector3f(2, 2, 3)); // +x face looks down +x: view -z
    EXPECT_NEAR(ahead.z, -1.0f, 1e-6f);
}

namespace
{
int g_ShadowMapCullingFinishedCalls = 0;
void CountShadowMapCullingFinished(const VisibleIndexList*, const RendererList*)
{
    ++g_ShadowMapCullingFinishedCalls;
}

class CasterCountRenderer : public BaseRenderer
{
public:
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
};

struct ShadowMapTestLight
{
    SharedLightData* data = NIMBO_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
    VisibleLight visible;
    ShadowMapTestLight(int type, float range)
    {
        data->type = type;
        data->range = range;
        data->shadows.m_Type = kShadowHard;
        data->localToWorld.SetTranslate(Vector3f(1, 2, 3));
        data->worldToLocal.SetTranslate(Vector3f(-1, -2, -3));
        visible.light = data;
        visible.screenRects[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    }
    ~ShadowMapTestLight() { data->Release(kMemTempJobAlloc); }
};
} // namespace

// PrepareShadowMap against an injected device: no job without casters or a point-light format;
// a job per light otherwise, with the culling-finished callbacks run once for a light that has a
// caster record, and the setup job's matrices waited on through the release.
TEST(ShadowMapSetup, PrepareShadowMapChoosesAndSchedulesTheLightsMap)
{
    CullingResults results;
    results.shadowCullData = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
    results.shadowCullData->pixelWidth = 640.0f;
    results.shadowCullData->pixelHeight = 480.0f;
    results.shadowCullData->nearClip = 0.3f;
    results.shadowCullData->shadowDistance = 40.0f;
    ShadowMapDeviceCaps caps;
    caps.videoMemoryMB = 1024.0f;
    caps.nativeShadowMaps = true;
    ShadowMapQuality quality;
    quality.resolution = 3;
    quality.cascades = 2;
    const MinMaxAABB empty;
    const MinMaxAABB casters(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));

    ShadowMapTestLight sun(kLightDirectional, 10.0f);
    EXPECT_EQ(PrepareShadowMap(results, sun.visible, empty, caps, quality, false), nullptr);

    ShadowMapTestLight point(kLightPoint, 5.0f);
    EXPECT_EQ(PrepareShadowMap(results, point.visible, casters, caps, quality, false), nullptr); // no float format
    caps.renderable[kRTFormatRHalf] = true;
    ShadowMapJob* pointJob = PrepareShadowMap(results, point.visible, casters, caps, quality, false);
    ASSERT_NE(pointJob, nullptr);
    EXPECT_TRUE(pointJob->cube);
    EXPECT_EQ(pointJob->format, kRTFormatRHalf);
    WaitForFence(pointJob->setupFence);
    // Near plane max(0.05, m_NearPlane 0.2) for a light of range 5; far 5.05.
    const Matrix4x4f& projection = pointJob->faceProjection[0];
    const float n = projection.Get(2, 3) / (projection.Get(2, 2) - 1.0f);
    EXPECT_NEAR(n, 0.2f, 1e-4f);
    ReleaseShadowMapJob(pointJob);

    // The light's caster record is waited on and reported once.
    auto* record = NIMBO_NEW(LightShadowCullRecord, kMemTempJobAlloc);
    results.shadowCullRecords.push_back(record);
    sun.visible.shadowRecordIndex = 0;
    g_ShadowMapCullingFinishedCalls = 0;
    GetEngineEventCallbacks().cullingFinished.Register(CountShadowMapCullingFinished);
    ShadowMapJob* sunJob = PrepareShadowMap(results, sun.visible, casters, caps, quality, true);
    GetEngineEventCallbacks().cullingFinished.Unregister(CountShadowMapCullingFinished);
    EXPECT_EQ(g_ShadowMapCullingFinishedCalls, 1);
    ASSERT_NE(sunJob, nullptr);
    EXPECT_EQ(sunJob->format, kRTFormatShadowMap);
    EXPECT_EQ(sunJob->layout.width, 4096); // 3.8 x 640 with a large device
    EXPECT_EQ(sunJob->layout.height, 2048); // two cascades: half as high
    EXPECT_EQ(sunJob->casterRecord, record);
    WaitForFence(sunJob->setupFence);
    EXPECT_EQ(sunJob->worldToShadow[3].Get(2, 3), 1.0f); // reversed depth
    EXPECT_FALSE(sunJob->cascades[0].valid); // no casters in the record: nothing to draw
    ReleaseShadowMapJob(sunJob);
}

// Two stable-fit cascades of a camera at the origin looking down -z, one caster in view: both
// cascades are valid, the first ends before the second, and each sphere centre lands in its own
// half of the map.
TEST(ShadowMapSetup, CascadesWithACasterInViewFitTheirTiles)
{
    CullingResults results;
    results.shadowCullData = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
    ShadowCullData& cull = *results.shadowCullData;
    cull.pixelWidth = 640.0f;
    cull.pixelHeight = 480.0f;
    cull.nearClip = cull.projectionNear = 0.3f;
    cull.projectionFar = cull.farClip = 100.0f;
    cull.fieldOfView = 60.0f;
    cull.shadowDistance = 40.0f;
    cull.projection.SetPerspective(60.0f, 640.0f / 480.0f, 0.3f, 100.0f);
    cull.cameraToWorld.SetIdentity();
    cull.worldToClip = cull.projection;
    ExtractProjectionPlanes(cull.worldToClip, cull.cameraPlanes);
    AABB box(Vector3f(0, 0, -10), Vector3f(1, 1, 1));
    CasterCountRenderer renderer;
    SceneNode node;
    node.renderer = &renderer;
    results.parameters.renderers[kDynamicRenderers] = {&box, &node, 1};
    auto* record = NIMBO_NEW(LightShadowCullRecord, kMemTempJobAlloc);
    record->lists[kDynamicRenderers].Allocate(1);
    record->lists[kDynamicRenderers].indices[0] = 0;
    record->lists[kDynamicRenderers].count = 1;
    results.shadowCullRecords.push_back(record);

    ShadowMapTestLight sun(kLightDirectional, 10.0f);
    sun.data->localToWorld.SetAxes(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)); // straight down
    sun.visible.shadowRecordIndex = 0;
    ShadowMapDeviceCaps caps;
    ShadowMapQuality quality;
    quality.cascades = 2;
    quality.cascade2Split = 0.25f;
    ShadowMapJob* job = PrepareShadowMap(results, sun.visible, MinMaxAABB(box), caps, quality, false);
    ASSERT_NE(job, nullptr);
    WaitForFence(job->setupFence);
    ASSERT_TRUE(job->cascades[0].valid);
    ASSERT_TRUE(job->cascades[1].valid);
    EXPECT_LT(job->cascades[0].splitFar, job->cascades[1].splitFar);
    for (int k = 0; k < 2; ++k)
    {
        const Vector3f uv = job->worldToShadow[k].MultiplyPoint3(job->cascades[k].sphereCentre);
        EXPECT_GT(uv.x, 0.5f * float(k)) << k;
        EXPECT_LT(uv.x, 0.5f * float(k + 1)) << k;
        EXPECT_GT(uv.y, 0.0f);
        EXPECT_LT(uv.y, 1.0f);
    }
    ReleaseShadowMapJob(job);
}
