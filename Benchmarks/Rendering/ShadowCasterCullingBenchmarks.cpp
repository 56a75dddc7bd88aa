// Shadow-caster culling of one directional light over N = 10k to 1M boxes: per cascade (1, 2
// or 4) the light's caster volume of that cascade's slice (up to 10 planes) through
// CullAABBRangeAgainstPlanes, beside a plain four-lane box-against-planes loop over the same
// boxes and planes; and the whole caster cull (planes, layer and flag tests, the caster test)
// on jobs with no workers. All report ns per renderer per light; single-threaded ours should
// stay within twice the plain loop.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/ShadowCasterCulling.h"
#include "Runtime/Rendering/ShadowCullData.h"

#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <map>
#include <random>
#include <vector>

namespace
{
// Every scene node in this benchmark points at a single instance of this class, so the nodes
// differ only by their boxes, and no time goes into fetching many different renderers from memory.
class CasterBenchRenderer : public BaseRenderer
{
public:
    CasterBenchRenderer() : BaseRenderer(kRendererMesh)
    {
        // A plain assignment: the shadow-casting field becomes 1 and every other flag bit becomes
        // zero.
        GetRendererDataWritable().rendererFlags = 1u << kRendererShadowCastingShift;
        GetRendererDataWritable().lightmapIndex[0] = 0xFFFF;
    }
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
};

struct CasterBenchScene
{
    std::vector<AABB> bounds;
    std::vector<SceneNode> nodes;
};

CasterBenchRenderer g_CasterRenderer;

const CasterBenchScene& CasterSceneOf(int count)
{
    // Scenes are built once per count and kept for the whole run. Map references stay valid when
    // other counts are added, so callers may hold the result. A non-empty node list marks a
    // finished scene.
    static std::map<int, CasterBenchScene> s_Scenes;
    CasterBenchScene& scene = s_Scenes[count];
    if (!scene.nodes.empty())
        return scene;
    // The fixed seed is applied anew for each count. C++ leaves the order in which the arguments
    // below are evaluated open, so another compiler may deal the same numbers to other axes;
    // compare "kept" only within one build.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-150.0f, 150.0f), size(0.2f, 3.0f);
    scene.bounds.resize(size_t(count));
    scene.nodes.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        scene.bounds[size_t(i)] = AABB(Vector3f(position(random), position(random), position(random)),
                                       Vector3f(size(random), size(random), size(random)));
        scene.nodes[size_t(i)].renderer = &g_CasterRenderer;
    }
    return scene;
}

// A 60-degree camera at the origin looking down -z, clip planes 0.3 and 1000, shadow distance
// 100; the light travels down and a little sideways.
void SetupBenchShadowData(ShadowCullData& data, float nearDistance, float farDistance)
{
    // There is no view matrix: the projection alone serves as world-to-clip, so world space and
    // camera space are the same here.
    data.worldToClip.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    data.cullingWorldToClip = data.worldToClip;
    InvertMatrix4x4Full(data.worldToClip, data.clipToWorld);
    data.viewDir = Vector3f(0, 0, -1);
    data.projectionNear = 0.3f;
    data.projectionFar = 1000.0f;
    data.shadowDistance = farDistance;
    data.shadowDistanceRatio = farDistance / 1000.0f;
    ExtractProjectionPlanes(data.worldToClip, data.shadowPlanes);
    // Set after the extraction, which writes the same array. These two planes narrow the frustum
    // to the slice along -z, with their normals facing inwards. For a slice from 0.3 to 100, a
    // point at z = -50 lies 49.7 inside the near plane and 50 inside the far one.
    data.shadowPlanes[4] = Plane(Vector3f(0, 0, -1), -nearDistance);
    data.shadowPlanes[5] = Plane(Vector3f(0, 0, 1), farDistance);
}

// Not of unit length (about 0.995), so both users normalise it first.
const Vector3f kBenchLightDirection(0.3f, -0.9f, -0.3f);

std::vector<CullingParameters> CascadeVolumes(int cascades)
{
    const float splits[4][5] = {{0.3f, 100.0f}, {}, {0.3f, 33.0f, 100.0f}, {}};
    // Neighbouring entries bound one cascade, so slices meet without gaps: cascade 1 runs from 6.9
    // to 20.2.
    const float four[5] = {0.3f, 6.9f, 20.2f, 46.9f, 100.0f};
    std::vector<CullingParameters> volumes(static_cast<size_t>(cascades));
    for (int c = 0; c < cascades; ++c)
    {
        const float nearDistance = cascades == 4 ? four[c] : splits[cascades - 1][c];
        const float farDistance = cascades == 4 ? four[c + 1] : splits[cascades - 1][c + 1];
        ShadowCullData data;
        SetupBenchShadowData(data, nearDistance, farDistance);
        ShadowCasterVolumeInput input;
        input.frustumPlanes = data.shadowPlanes;
        input.clipToWorld = data.clipToWorld;
        // Each distance is divided by its own clip plane's distance, so the near value can exceed
        // 1. With the camera at the origin, scaling a point on the clip plane by it lands on the
        // slice: for 6.9 to 20.2 the values are 23 and 0.0202, as 0.3 * 23 = 6.9 and 1000 * 0.0202
        // = 20.2.
        input.nearFraction = nearDistance / 0.3f;
        input.farFraction = farDistance / 1000.0f;
        input.lightVector = Normalize(kBenchLightDirection);
        ShadowCasterCullingPlanes planes;
        CalculateShadowCasterCullingPlanes(input, planes);
        SetCullingPlanes(volumes[size_t(c)], LODParameters(), ~0u, planes.planes, planes.count);
    }
    return volumes;
}

// The rate is multiplied by the iterations and then inverted, which yields time per item. With
// 100,000 boxes and 4 volumes, a 2 ms iteration is divided by 400,000 and gives 5 ns.
void CasterCounters(benchmark::State& state, int count, int lights, int kept)
{
    state.counters["ns/renderer/light"] = benchmark::Counter(
        double(count) * lights, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["kept"] = kept;
}

void BM_CascadeCasterVolumes(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int cascades = int(state.range(1));
    const CasterBenchScene& scene = CasterSceneOf(count);
    const std::vector<CullingParameters> volumes = CascadeVolumes(cascades);
    // Sized for the worst case of one volume keeping every box. Each volume writes from the start
    // again, so only the counts add up, and a box inside two volumes counts twice in "kept".
    std::vector<int> out(static_cast<size_t>(count));
    int kept = 0;
    for (auto _ : state)
    {
        kept = 0;
        for (const CullingParameters& volume : volumes)
            kept += CullAABBRangeAgainstPlanes(out.data(), volume, scene.bounds.data(), 0, count);
        benchmark::DoNotOptimize(out.data());
    }
    CasterCounters(state, count, cascades, kept);
}

// The peer: every box against the same plane groups, four planes per step.
void BM_PlainSSECasterPlanesLoop(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int cascades = int(state.range(1));
    const CasterBenchScene& scene = CasterSceneOf(count);
    const std::vector<CullingParameters> volumes = CascadeVolumes(cascades);
    std::vector<int> out(static_cast<size_t>(count));
    int kept = 0;
    // Only the sign bit is set in -0.0f, so and-not with it gives absolute values.
    const __m128 signBit = _mm_set1_ps(-0.0f);
    for (auto _ : state)
    {
        kept = 0;
        for (const CullingParameters& volume : volumes)
        {
            const OptimizedPlanes* groups = volume.simdPlanes;
            // The division drops a remainder, so the count must be a multiple of four: ten planes
            // are fully tested only if it is padded to 12, giving three groups.
            const int groupCount = volume.simdPlaneCount / 4;
            int n = 0;
            for (int i = 0; i < count; ++i)
            {
                const AABB& box = scene.bounds[size_t(i)];
                int outside = 0;
                for (int g = 0; g < groupCount; ++g)
                {
                    // These loads need the plane arrays aligned to 16 bytes.
                    const __m128 nx = _mm_load_ps(groups[g].nx), ny = _mm_load_ps(groups[g].ny),
                                 nz = _mm_load_ps(groups[g].nz);
                    // Signed distance of the box centre to four planes at once.
                    const __m128 d =
                        _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(box.m_Center.x)),
                                              _mm_mul_ps(ny, _mm_set1_ps(box.m_Center.y))),
                                   _mm_add_ps(_mm_mul_ps(nz, _mm_set1_ps(box.m_Center.z)), _mm_load_ps(groups[g].d)));
                    // The box's reach along each normal, from its half sizes and the normal's
                    // absolute components.
                    const __m128 r =
                        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_andnot_ps(signBit, nx), _mm_set1_ps(box.m_Extent.x)),
                                              _mm_mul_ps(_mm_andnot_ps(signBit, ny), _mm_set1_ps(box.m_Extent.y))),
                                   _mm_mul_ps(_mm_andnot_ps(signBit, nz), _mm_set1_ps(box.m_Extent.z)));
                    // A box is outside once it lies wholly behind one plane: distance -2 with
                    // reach 1.5 gives -0.5 and is dropped, while -1 gives 0.5 and stays. A sum of
                    // exactly zero stays too. All groups are evaluated, with no early exit.
                    outside |= _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(d, r), _mm_setzero_ps()));
                }
                if (outside == 0)
                    out[size_t(n++)] = i;
            }
            kept += n;
        }
        benchmark::DoNotOptimize(out.data());
    }
    CasterCounters(state, count, cascades, kept);
}

// The whole caster cull of one light, on jobs with no workers.
void BM_CullShadowCastersSingleThreaded(benchmark::State& state)
{
    const int count = int(state.range(0));
    const CasterBenchScene& scene = CasterSceneOf(count);
    // Created once outside the timed loop; the Release after the loop drops this function's own
    // reference.
    SharedLightData* light = NIMBO_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
    light->type = kLightDirectional;
    light->shadows.m_Type = kShadowHard;
    const Vector3f forward = Normalize(kBenchLightDirection);
    // The cross product needs a light that is not parallel to z, or there would be a zero vector
    // to normalise. The light's direction becomes the matrix's third axis.
    const Vector3f right = Normalize(Cross(Vector3f(0, 0, 1), forward));
    light->localToWorld.SetAxes(right, Cross(forward, right), forward);
    int kept = 0;
    for (auto _ : state)
    {
        // Fresh results per iteration, so their setup and destruction are part of the measured
        // time.
        CullingResults results;
        results.parameters.cullLights = 1;
        results.parameters.valid = 1;
        results.parameters.cullingMask = ~0u;
        results.parameters.renderers[kDynamicRenderers] = {scene.bounds.data(), scene.nodes.data(), count};
        results.shadowCullData = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
        SetupBenchShadowData(*results.shadowCullData, 0.3f, 100.0f);
        // Points back into the same results object, which must therefore stay in place until the
        // jobs are synced.
        results.shadowCullData->cullingParameters = &results.parameters;
        // One reference per iteration for the entry in the visible list, separate from the one
        // held by this function.
        light->AddRef();
        VisibleLight& visible = results.visibleLights.lights.emplace_back();
        visible.light = light;
        visible.withinShadowRange = visible.visibleOnScreen = true;
        CullShadowCasters(results, 0);
        // The count below is final only after the jobs have finished.
        results.SyncCullingJobs();
        kept = results.shadowCullRecords[0]->lists[kDynamicRenderers].count;
    }
    light->Release(kMemTempJobAlloc);
    CasterCounters(state, count, 1, kept);
}
} // namespace

// Both sides take the same grid of box counts and cascades, so each row has a partner with equal
// arguments.
BENCHMARK(BM_CascadeCasterVolumes)
    ->Name("ShadowCasterCulling/CascadeVolumes")
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 2, 4}});
BENCHMARK(BM_PlainSSECasterPlanesLoop)
    ->Name("ShadowCasterCulling/PlainSSEBoxPlanesLoop")
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 2, 4}});
BENCHMARK(BM_CullShadowCastersSingleThreaded)
    ->Name("ShadowCasterCulling/CullShadowCastersNoWorkers")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000);
