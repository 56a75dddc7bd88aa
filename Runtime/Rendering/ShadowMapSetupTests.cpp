// Shadow-map sizes, formats and cascade layout against an injected device: the 480 MB rule,
// the per-type clamps, the custom resolution, the point-light format order, cascade grids and
// the split distances past the cascade count.
#include "Runtime/Rendering/ShadowMapSetup.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/FrustumGeometry.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/ShadowMapRendering.h"
#include "Runtime/Rendering/TestPassShaderTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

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
    // Every face looks along its cube direction (+x, -x, +y, -y, +z, -z), the one the shadow
    // lookup samples it by: a caster above the light lands in face 2, not in face 3.
    const Vector3f kCubeDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face)
    {
        CalculatePointLightFaceView(face, Vector3f(1, 2, 3), view, direction);
        const Vector3f along = view.MultiplyPoint3(Vector3f(1, 2, 3) + kCubeDirections[face]);
        EXPECT_NEAR(along.x, 0.0f, 1e-6f) << "face " << face;
        EXPECT_NEAR(along.y, 0.0f, 1e-6f) << "face " << face;
        EXPECT_NEAR(along.z, -1.0f, 1e-6f) << "face " << face;
        EXPECT_EQ(direction, kCubeDirections[face]) << "face " << face;
    }
}

namespace
{
int g_ShadowMapCullingFinishedCalls = 0;
void CountShadowMapCullingFinished(const VisibleIndexList*, const RendererList*)
{
    ++g_ShadowMapCullingFinishedCalls;
}

const bool s_ShadowSetupClassesAdded = (AddClassListRegistrar(&RegisterShaderClasses), true);

// Makes one node per preparation, with one slot of its material (none without one).
class CasterCountRenderer : public BaseRenderer
{
public:
    CasterCountRenderer() : BaseRenderer(kRendererIntermediate) {}
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override
    {
        const int index = request.nodeIndex >= 0 ? request.nodeIndex : queue.Add();
        RenderNode& node = queue.GetNode(index);
        RenderNode::CopyRendererData(*this, request.lodFade, node);
        if (material != nullptr)
        {
            material->AddRef(); // the queue releases its slots
            slot = {material, -1};
            node.materials = &slot;
            node.materialCount = 1;
        }
        return index;
    }
    SharedMaterialData* material = nullptr;
    RenderNodeMaterial slot{};
};

// Shaders (one sub-shader of passes: name and light mode) and materials, as loading leaves them.
class ShadowCasterShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ShadowSetupClassesAdded);
        InitShaderTestGlobals();
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.errorShader = MakeShader("Hidden/InternalErrorShader", {{"Error", nullptr}});
    }
    void TearDown() override
    {
        for (SharedMaterialData* material : m_Materials)
            material->Release(kMemMaterial);
        for (auto it = m_Shaders.rbegin(); it != m_Shaders.rend(); ++it)
            DeleteObjectImmediate(*it);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_Previous);
        DestroyGlobalShaderState();
    }
    Shader* MakeShader(const char* name, std::vector<std::pair<const char*, const char*>> passes)
    {
        Shader* shader = MakeAwokenTestPassShader(name, passes);
        m_Shaders.push_back(shader);
        return shader;
    }
    // Held by the test; whoever else keeps it takes a reference.
    SharedMaterialData* MakeMaterial(Shader* shader)
    {
        auto* material = NIMBO_NEW(SharedMaterialData, kMemMaterial);
        material->shader = shader;
        m_Materials.push_back(material);
        return material;
    }

    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
    std::vector<SharedMaterialData*> m_Materials;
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

// PrepareShadowMap against an injected device: no job without casters, a point-light format or a
// caster node; a job per light otherwise, with the culling-finished callbacks run once for the
// light's caster record, and the setup job's matrices waited on through the release.
TEST(ShadowMapSetup, PrepareShadowMapChoosesAndSchedulesTheLightsMap)
{
    CullingResults results;
    AABB box(Vector3f(0, 0, -10), Vector3f(1, 1, 1));
    CasterCountRenderer renderer; // a node without materials: no shadow-caster part
    renderer.GetRendererDataWritable().worldAABB = box;
    SceneNode node;
    node.renderer = &renderer;
    results.parameters.renderers[kDynamicRenderers] = {&box, &node, 1};
    auto* record = NIMBO_NEW(LightShadowCullRecord, kMemTempJobAlloc);
    results.shadowCullRecords.push_back(record);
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
    point.visible.shadowRecordIndex = 0;
    EXPECT_EQ(PrepareShadowMap(results, point.visible, casters, caps, quality, false), nullptr); // no float format
    caps.renderable[kRTFormatRHalf] = true;
    EXPECT_EQ(PrepareShadowMap(results, point.visible, casters, caps, quality, false), nullptr); // no caster node
    record->lists[kDynamicRenderers].Allocate(1);
    record->lists[kDynamicRenderers].indices[0] = 0;
    record->lists[kDynamicRenderers].count = 1;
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
    EXPECT_TRUE(sunJob->casters.empty());
    EXPECT_FALSE(sunJob->cascades[0].valid); // a node without a caster pass: nothing to draw
    ReleaseShadowMapJob(sunJob);
}

// Two stable-fit cascades of a camera at the origin looking down -z, one caster in view: both
// cascades are valid, the first ends before the second, and each sphere centre lands in its own
// half of the map.
TEST_F(ShadowCasterShaderTest, CascadesWithACasterInViewFitTheirTiles)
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
    renderer.GetRendererDataWritable().worldAABB = box;
    renderer.material = MakeMaterial(MakeShader("Test/Caster", {{"Base", nullptr}, {"Caster", "ShadowCaster"}}));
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

namespace
{
// A camera at the origin looking down -z (field of view 60, aspect 1, clip planes 1 and 100,
// shadow distance 40) and a directional light straight down: its right is +x, its up +z.
struct CascadeTestCamera
{
    ShadowCullData cull;
    const Vector3f right{1, 0, 0};
    const Vector3f up{0, 0, 1};
    const Vector3f down{0, -1, 0};
    CascadeTestCamera()
    {
        cull.projection.SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
        cull.worldToClip = cull.cullingWorldToClip = cull.projection;
        InvertMatrix4x4Full(cull.worldToClip, cull.clipToWorld);
        cull.cameraToWorld.SetIdentity();
        cull.viewDir = Vector3f(0, 0, -1);
        cull.nearClip = cull.projectionNear = 1.0f;
        cull.farClip = cull.projectionFar = 100.0f;
        cull.fieldOfView = 60.0f;
        cull.aspect = 1.0f;
        cull.shadowDistance = 40.0f;
        cull.shadowDistanceRatio = 0.4f;
        ExtractProjectionPlanes(cull.worldToClip, cull.cameraPlanes);
        ExtractProjectionPlanes(cull.worldToClip, cull.shadowPlanes);
        cull.shadowPlanes[5] = Plane(Vector3f(0, 0, 1), 40.0f);
    }
    // A directional close-fit job of one cascade over a 1024 map.
    void InitJob(ShadowMapJob& job, const MinMaxAABB& casterBounds) const
    {
        job.cullData = cull;
        job.projectionMode = 0;
        job.nearPlaneOffset = 0.0f;
        job.lightDirection = down;
        job.lightRight = right;
        job.lightUp = up;
        job.ownCasterBounds = casterBounds;
        job.casterBounds = &job.ownCasterBounds;
        job.frustumCasterBounds = casterBounds;
        ShadowMapLayoutInput layout;
        layout.nearClip = 1.0f;
        layout.shadowDistance = 40.0f;
        InitShadowMapLayout(layout, 1024, job.layout);
    }
};
} // namespace

// Two cascades (depths 1-10 and 10-40) and one caster per row: stable fit drops the cascades
// whose circle the caster's sphere misses, several cascades drop those whose volume (the slice's
// depth range, seen from the light) cannot hold the caster, and close fit with one cascade keeps
// whatever mask the caster had.
TEST(ShadowMapSetup, CastersKeepOnlyTheCascadesTheyCanShadow)
{
    const CascadeTestCamera camera;
    ShadowCascade cascades[2];
    cascades[0].valid = cascades[1].valid = true;
    cascades[0].splitNear = 1.0f;
    cascades[0].splitFar = cascades[1].splitNear = 10.0f;
    cascades[1].splitFar = 40.0f;
    cascades[0].sphereCentre = Vector3f(0, 0, -5);
    cascades[0].sphereRadius = 5.0f;
    cascades[1].sphereCentre = Vector3f(0, 0, -25);
    cascades[1].sphereRadius = 15.0f;
    struct Case
    {
        int projection;
        int cascadeCount;
        Vector3f centre;
        uint32_t mask;
    } cases[] = {
        {1, 2, Vector3f(0, 0, -5), 1u},   // the near cascade only
        {1, 2, Vector3f(0, 0, -25), 2u},  // the far cascade only
        {1, 2, Vector3f(0, 0, -10), 3u},  // on the split: both
        {1, 2, Vector3f(30, 0, -5), 0u},  // beside both circles
        {0, 2, Vector3f(30, 0, -5), 1u},  // close fit has no circles: the volume keeps it
        {0, 2, Vector3f(0, 0, -25), 2u},
        {1, 1, Vector3f(0, 0, -5), 1u},   // one stable cascade: the circle only
        {1, 1, Vector3f(30, 0, -5), 0u},
        {0, 1, Vector3f(30, 0, -5), 5u},  // one close-fit cascade: untouched
    };
    for (const Case& c : cases)
    {
        const AABB bounds(c.centre, Vector3f(0.5f, 0.5f, 0.5f));
        ShadowCaster caster;
        caster.worldBounds = &bounds;
        caster.cascadeMask = 5u;
        CullCastersPerCascade(&caster, 1, cascades, c.cascadeCount, camera.right, camera.up, camera.down,
                              camera.cull, c.projection);
        EXPECT_EQ(caster.cascadeMask, c.mask)
            << c.projection << " " << c.cascadeCount << " " << c.centre.x << " " << c.centre.z;
    }
}

// Close fit: the cascade fits the part of the light's caster box inside the camera slice (with
// the way up to the light), not the whole slice; a box the slice misses leaves the cascade invalid.
TEST(ShadowMapSetup, CloseFitCascadeHoldsTheCastersHullOrIsInvalidWithoutOne)
{
    const CascadeTestCamera camera;
    const MinMaxAABB casters(Vector3f(-1, -1, -21), Vector3f(1, 1, -19));
    ShadowMapJob job;
    camera.InitJob(job, casters);
    ShadowCascade cascade;
    ASSERT_TRUE(CalculateCascadeProjection(job, 0, cascade));
    // 2 x 2 world units across: the box, not the slice (about 46 wide at the shadow distance).
    EXPECT_NEAR(2.0f / cascade.projection.Get(0, 0), 2.0f, 1e-3f);
    EXPECT_NEAR(2.0f / cascade.projection.Get(1, 1), 2.0f, 1e-3f);
    const float texel = 2.0f / 1024.0f;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f corner((i & 1) ? casters.m_Max.x : casters.m_Min.x, (i & 2) ? casters.m_Max.y : casters.m_Min.y,
                              (i & 4) ? casters.m_Max.z : casters.m_Min.z);
        const Vector3f uv = cascade.worldToShadow.MultiplyPoint3(corner);
        EXPECT_GE(uv.x, -texel) << i;
        EXPECT_LE(uv.x, 1.0f + texel) << i;
        EXPECT_GE(uv.y, -texel) << i;
        EXPECT_LE(uv.y, 1.0f + texel) << i;
        EXPECT_GT(uv.z, 0.0f) << i;
        EXPECT_LT(uv.z, 1.0f) << i;
    }

    // The light's casters lie far beside the camera: the slice holds none of them.
    ShadowMapJob beside;
    camera.InitJob(beside, MinMaxAABB(Vector3f(499, -1, -21), Vector3f(501, 1, -19)));
    ShadowCascade empty;
    EXPECT_FALSE(CalculateCascadeProjection(beside, 0, empty));
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_TRUE(std::equal(empty.lightToWorld.m_Data, empty.lightToWorld.m_Data + 16, identity.m_Data));
    // An invalid cascade draws nothing: not even its viewport is set.
    beside.cascades[0] = empty;
    RecordingGfxDevice device;
    EXPECT_FALSE(BeginDirectionalShadowCascade(device, beside, 0, DirectionalShadowBiasInput()));
    EXPECT_EQ(device.CountOf("SetViewport"), 0u);
}

namespace
{
// A caster node at z with the material slots given (null: missing), its sub-meshes a static
// batch's range when subMeshCount is not 0.
void AddCasterTestNode(RenderNodeQueue& queue, std::vector<RenderNodeMaterial>& slots, float z,
                       std::initializer_list<SharedMaterialData*> materials, int firstSubMesh = 0,
                       int subMeshCount = 0)
{
    RenderNode& node = queue.GetNode(queue.Add());
    node.rendererData.worldAABB = AABB(Vector3f(0, 0, z), Vector3f(0.5f, 0.5f, 0.5f));
    node.rendererData.staticBatchInfo.firstSubMesh = uint16_t(firstSubMesh);
    node.rendererData.staticBatchInfo.subMeshCount = uint16_t(subMeshCount);
    const size_t first = slots.size();
    for (SharedMaterialData* material : materials)
    {
        if (material != nullptr)
            material->AddRef(); // the queue releases its slots
        slots.push_back({material, -1});
    }
    node.materials = slots.data() + first;
    node.materialCount = int(materials.size());
}
} // namespace

// Per node and slot the shadow-caster pass of the material's shader, or of the replacement
// shader when one is set; slots without a material or caster pass add nothing, a node without
// parts is no caster, and slots past a static batch's range draw its last sub-mesh. Casters in
// the camera's view make the directional light's frustum box.
TEST_F(ShadowCasterShaderTest, CollectShadowCastersPicksPassesAndClampsSubMeshes)
{
    Shader* caster = MakeShader("Test/Caster", {{"Base", nullptr}, {"Caster", "ShadowCaster"}});
    Shader* plain = MakeShader("Test/Plain", {{"Base", nullptr}});
    Shader* replacement = MakeShader("Test/Replacement", {{"Caster", "ShadowCaster"}});
    SharedMaterialData* casting = MakeMaterial(caster);
    SharedMaterialData* notCasting = MakeMaterial(plain);
    const CascadeTestCamera camera;

    std::vector<RenderNodeMaterial> slots;
    slots.reserve(16);
    ShadowMapJob job;
    job.cullData = camera.cull;
    job.lightType = kLightDirectional;
    AddCasterTestNode(job.nodes, slots, -10.0f, {casting, nullptr, casting, notCasting}, 3, 2);
    AddCasterTestNode(job.nodes, slots, -12.0f, {notCasting});
    AddCasterTestNode(job.nodes, slots, 20.0f, {casting}); // behind the camera
    CollectShadowCasters(job);
    ASSERT_EQ(job.casters.size(), 2u);
    EXPECT_EQ(job.casters[0].nodeIndex, 0);
    EXPECT_EQ(job.casters[1].nodeIndex, 2);
    ASSERT_EQ(job.parts.size(), 3u);
    EXPECT_EQ(job.casters[0].endPart - job.casters[0].firstPart, 2);
    EXPECT_EQ(job.parts[0].subMeshIndex, 3);
    EXPECT_EQ(job.parts[1].subMeshIndex, 4); // slot 2 of a two-sub-mesh batch
    EXPECT_EQ(job.parts[2].subMeshIndex, 0);
    for (const ShadowCasterPart& part : job.parts)
    {
        EXPECT_EQ(part.shader, caster);
        EXPECT_EQ(part.passIndex, 1);
    }
    for (const ShadowCaster& c : job.casters)
        EXPECT_EQ(c.cascadeMask, 1u);
    // Only the caster in view makes the box.
    EXPECT_FLOAT_EQ(job.frustumCasterBounds.m_Min.z, -10.5f);
    EXPECT_FLOAT_EQ(job.frustumCasterBounds.m_Max.z, -9.5f);

    // Another light type: every caster makes the box.
    job.lightType = kLightSpot;
    CollectShadowCasters(job);
    EXPECT_FLOAT_EQ(job.frustumCasterBounds.m_Max.z, 20.5f);

    // A replacement shader without a tag draws every material with its own caster pass.
    job.cullData.replacementShader = replacement;
    job.cullData.replacementTag = -1;
    CollectShadowCasters(job);
    ASSERT_EQ(job.casters.size(), 3u);
    ASSERT_EQ(job.parts.size(), 5u);
    for (const ShadowCasterPart& part : job.parts)
    {
        EXPECT_EQ(part.shader, replacement);
        EXPECT_EQ(part.passIndex, 0);
        EXPECT_EQ(part.subShaderIndex, 0);
    }
}
