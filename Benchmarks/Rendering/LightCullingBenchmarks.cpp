// One camera's light cull of 10, 100 and 1,000 point and spot lights (gathering, the sphere jobs
// with screen rectangles, the scoring of the directional lights and the assembly of the records)
// beside a plain loop of sphere-against-6-planes tests over the same spheres. Both report ns per
// light and the lights they keep (inside or fading), which must agree. Worker count 0, so both
// run on one thread.
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
const bool s_BenchClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

const Plane kPlanes[6] = {{Vector3f(0.8f, 0, 0.6f), 0},  {Vector3f(-0.8f, 0, 0.6f), 0}, {Vector3f(0, 0.8f, 0.6f), 0},
                          {Vector3f(0, -0.8f, 0.6f), 0}, {Vector3f(0, 0, 1), -0.3f},     {Vector3f(0, 0, -1), 200}};

// count lights (a third spots) spread over a box the frustum sees about half of.
struct LightScene
{
    explicit LightScene(int count)
    {
        (void)s_BenchClassesAdded;
        EnsureObjectModelInitialized();
        std::mt19937 random(11);
        std::uniform_real_distribution<float> xy(-150.0f, 150.0f), z(-20.0f, 220.0f), range(0.5f, 8.0f);
        for (int i = 0; i < count; ++i)
        {
            GameObject* object = CreateGameObject("Light", true, 0, "Transform", "Light", nullptr);
            static_cast<Transform*>(object->FindTransform())->SetPosition(Vector3f(xy(random), xy(random), z(random)));
            Light& light = *static_cast<Light*>(object->QueryComponentByType(*TypeOf<Light>()));
            light.SetType(i % 3 == 0 ? kLightSpot : kLightPoint);
            light.SetRange(range(random));
            objects.push_back(object);
        }
        GetLightManager()->ForEach([&](Light& light) {
            const SharedLightData& data = light.GetLightData();
            const Vector3f p = data.GetWorldPosition();
            const float r = data.type == kLightSpot ? data.range * data.invCosHalfSpotAngle : data.range;
            spheres.push_back(Vector4f(p.x, p.y, p.z, r));
        });
        SetCullingPlanes(results.parameters, LODParameters(), 0xFFFFFFFFu, kPlanes, 6);
        ShadowCullData* data = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
        // The projection looks down -z; the camera here looks down +z.
        data->worldToClip.SetPerspective(74.0f, 1.0f, 0.3f, 200.0f);
        for (int row = 0; row < 4; ++row)
            data->worldToClip.Get(row, 2) = -data->worldToClip.Get(row, 2);
        data->cullingMask = 0xFFFFFFFFu;
        data->viewDir = Vector3f(0, 0, 1);
        data->nearClip = data->projectionNear = 0.3f;
        data->farClip = data->projectionFar = 200.0f;
        data->shadowDistance = 50.0f;
        results.shadowCullData = data;
    }
    ~LightScene()
    {
        results.visibleLights.Clear();
        for (GameObject* object : objects)
            DestroyObjectChecked(object, true);
    }
    std::vector<GameObject*> objects;
    std::vector<Vector4f> spheres;
    CullingResults results;
};

void BM_CullLights(benchmark::State& state)
{
    LightScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        CullLights(scene.results, 0);
        benchmark::DoNotOptimize(scene.results.visibleLights.lights.data());
    }
    state.counters["ns_per_light"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["kept"] = static_cast<double>(scene.results.visibleLights.lights.size());
}

void BM_PlainSpherePlanes(benchmark::State& state)
{
    LightScene scene(static_cast<int>(state.range(0)));
    std::vector<int> visible(scene.spheres.size());
    int lastKept = 0;
    for (auto _ : state)
    {
        int kept = 0;
        for (size_t i = 0; i < scene.spheres.size(); ++i)
        {
            const Vector4f& s = scene.spheres[i];
            // The cull keeps a light inside every plane and, fading, one up to a radius beyond.
            float outside = 0.0f;
            for (const Plane& plane : kPlanes)
                outside = std::max(outside, -(plane.normal.x * s.x + plane.normal.y * s.y + plane.normal.z * s.z + plane.distance));
            if (2.0f * s.w > outside)
                visible[size_t(kept++)] = int(i);
        }
        benchmark::DoNotOptimize(visible.data());
        benchmark::DoNotOptimize(kept);
        lastKept = kept;
    }
    state.counters["kept"] = static_cast<double>(lastKept);
    state.counters["ns_per_light"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CullLights)->Name("LightCulling/CullLights")->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_PlainSpherePlanes)->Name("LightCulling/PlainSphereAgainst6Planes")->Arg(10)->Arg(100)->Arg(1000);
} // namespace
