// One camera's light cull of 10, 100 and 1,000 point and spot lights (gathering, the sphere jobs
// with screen rectangles, the scoring of the directional lights and the assembly of the records)
// beside a plain peer doing the same work: each light's sphere against the planes, the screen
// rectangle of its clipped volume, and a referencing record of each kept light in the list's
// order. Both print "recordHash" of their records, which must agree, with ns per light and the
// lights they keep. The sphere tests alone stay beside them as the floor of the plane tests. The
// cull and the peer also run in alternating turns in one benchmark, with their ratio a counter.
// Worker count 0, so both run on one thread. The memory manager is started before main as the
// player's start-up does (MemoryManagerStartup.cpp), so the cull's job block comes from the
// job-temporary allocator the player gives that label, not from the heap that serves requests
// before start-up.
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
#include <cmath>
#include <cstring>
#include <random>
#include <time.h>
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

// ---- The same-work peer

// One hash of a list's local-light records in list order: what each record says (type, flags,
// fade, rectangle, bounds, sphere, luminance). Both sides print it; equal only for the same
// records in the same order.
uint32_t LocalRecordHash(const VisibleLight* records, size_t count)
{
    uint32_t hash = 2166136261u;
    auto mix = [&](uint32_t value) {
        for (int b = 0; b < 4; ++b)
            hash = (hash ^ ((value >> (8 * b)) & 0xFFu)) * 16777619u;
    };
    auto mixFloat = [&](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        mix(bits);
    };
    for (size_t i = 0; i < count; ++i)
    {
        const VisibleLight& r = records[i];
        mix(uint32_t(r.type));
        mix(uint32_t(r.lightmapKind));
        mix(r.cullingMask);
        mix(uint32_t(r.offScreen) | uint32_t(r.visibleOnScreen) << 1 | uint32_t(r.withinShadowRange) << 2 |
            uint32_t(r.crossesNearPlane) << 3 | uint32_t(r.crossesFarPlane) << 4 | uint32_t(r.hasCookie) << 5);
        mix(uint32_t(r.shadowRecordIndex));
        for (float f : {r.fade, r.luminance, r.range, r.position.x, r.position.y, r.position.z, r.boundingSphere.x,
                        r.boundingSphere.y, r.boundingSphere.z, r.boundingSphere.w, r.screenRects[0].x,
                        r.screenRects[0].y, r.screenRects[0].width, r.screenRects[0].height, r.bounds.m_Center.x,
                        r.bounds.m_Center.y, r.bounds.m_Center.z, r.bounds.m_Extent.x, r.bounds.m_Extent.y,
                        r.bounds.m_Extent.z})
            mixFloat(f);
    }
    return hash;
}

// The peer's input: the scene's lights as a plain array of their shared records, in list order.
// Its output: plain VisibleLight records in the order the list keeps (on-screen spots, on-screen
// points, off-screen spots, off-screen points), each holding a reference as the list's do.
struct PeerCuller
{
    struct Kept
    {
        const SharedLightData* light;
        Vector4f sphere;
        Rectf rect;
        float fade;
    };
    std::vector<SharedLightData*> lights;
    std::vector<Kept> onScreen[2], offScreen[2], fading[2];
    std::vector<VisibleLight> records;

    ~PeerCuller()
    {
        for (VisibleLight& record : records)
            record.light->Release();
    }

    // A light's volume, clipped against the near plane where it crosses it, projected: its
    // rectangle, or false when it covers no area.
    static bool ScreenRect(const ShadowCullData& camera, const SharedLightData& light, Rectf& rect)
    {
        Vector3f corners[8];
        int cornerCount;
        const float range = light.range;
        if (light.type == kLightSpot)
        {
            const float extent = range / light.cotanHalfSpotAngle;
            const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int i = 0; i < 4; ++i)
                corners[i] = light.localToWorld.MultiplyPoint3(Vector3f(signs[i][0] * extent, signs[i][1] * extent, range));
            corners[4] = light.GetWorldPosition();
            cornerCount = 5;
        }
        else
        {
            const Vector3f c = light.GetWorldPosition();
            for (int bits = 0; bits < 8; ++bits)
                corners[bits] = Vector3f(c.x + ((bits & 1) ? range : -range), c.y + ((bits & 2) ? range : -range),
                                         c.z + ((bits & 4) ? range : -range));
            cornerCount = 8;
        }
        const Vector3f normal = camera.viewDir;
        float distance = -(Dot(normal, camera.position) + camera.projectionNear);
        distance -= 0.0001f * (range + std::fabs(distance));
        Vector3f points[6 * 12];
        int pointCount = 0;
        bool inFront = true;
        for (int i = 0; i < cornerCount; ++i)
            inFront &= Dot(normal, corners[i]) + distance >= 0.0f;
        if (inFront)
        {
            std::copy_n(corners, cornerCount, points);
            pointCount = cornerCount;
        }
        else
        {
            // The faces, each clipped to the part in front of the plane.
            static constexpr int kSpotFaces[5][4] = {{0, 1, 2, 3}, {4, 0, 1, -1}, {4, 1, 2, -1}, {4, 2, 3, -1}, {4, 3, 0, -1}};
            static constexpr int kCubeFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                     {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
            const int faceCount = light.type == kLightSpot ? 5 : 6;
            for (int f = 0; f < faceCount; ++f)
            {
                const int* face = light.type == kLightSpot ? kSpotFaces[f] : kCubeFaces[f];
                const int n = face[3] < 0 ? 3 : 4;
                for (int k = 0; k < n; ++k)
                {
                    const Vector3f& a = corners[face[k]];
                    const Vector3f& b = corners[face[(k + 1) % n]];
                    const float da = Dot(normal, a) + distance, db = Dot(normal, b) + distance;
                    if (da >= 0.0f)
                        points[pointCount++] = a;
                    if ((da >= 0.0f) != (db >= 0.0f))
                        points[pointCount++] = a + (b - a) * (da / (da - db));
                }
            }
        }
        const Matrix4x4f& m = camera.worldToClip;
        float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (int i = 0; i < pointCount; ++i)
        {
            const Vector3f& v = points[i];
            const float w = m.Get(3, 0) * v.x + m.Get(3, 1) * v.y + m.Get(3, 2) * v.z + m.Get(3, 3);
            if (std::fabs(w) < 1e-20f)
                continue;
            const float invW = 1.0f / w;
            const float x = (m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z + m.Get(0, 3)) * invW;
            const float y = (m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z + m.Get(1, 3)) * invW;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        if (!(minX < maxX && minY < maxY))
            return false;
        rect = Rectf((minX + 1.0f) * 0.5f, (minY + 1.0f) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
        return true;
    }

    // The record of a kept light: bounds, depth flags, shadow range, the light's own values.
    static void Fill(const ShadowCullData& camera, float viewDistance, const Kept& kept, bool onScreen, VisibleLight& r)
    {
        const SharedLightData& light = *kept.light;
        const_cast<SharedLightData&>(light).AddRef();
        r.light = const_cast<SharedLightData*>(&light);
        r.lightmapKind = light.bakedIndex < 0 ? kVisibleLightRealtime
                                              : (light.lightmapping == 1 ? kVisibleLightMixed : kVisibleLightBaked);
        r.cullingMask = light.cullingMask;
        r.renderMode = light.renderMode;
        r.type = light.type;
        r.position = light.GetWorldPosition();
        r.range = light.range;
        r.boundingSphere = kept.sphere;
        r.luminance = (0.3f * light.color.r + 0.59f * light.color.g + 0.11f * light.color.b) * light.intensity;
        r.offScreen = !onScreen;
        r.visibleOnScreen = onScreen;
        r.fade = kept.fade;
        r.screenRects[0] = kept.rect;
        const Vector3f centre(kept.sphere.x, kept.sphere.y, kept.sphere.z);
        const float radius = kept.sphere.w;
        const float nearLimit = camera.nearClip * 1.001f, farLimit = camera.farClip * 0.999f;
        const float depth = Dot(camera.viewDir, centre) + viewDistance;
        float nearest;
        if (light.type == kLightPoint)
        {
            r.bounds = AABB(centre, Vector3f(radius, radius, radius));
            r.crossesNearPlane = depth - 1.27f * radius <= nearLimit;
            r.crossesFarPlane = depth + 1.27f * radius >= farLimit;
            nearest = depth - radius;
        }
        else
        {
            const float extent = light.range / light.cotanHalfSpotAngle;
            const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            Vector3f lo = light.GetWorldPosition(), hi = lo;
            float minDepth = Dot(camera.viewDir, lo) + viewDistance, maxDepth = minDepth;
            for (const auto& sign : signs)
            {
                const Vector3f p =
                    light.localToWorld.MultiplyPoint3(Vector3f(sign[0] * extent, sign[1] * extent, light.range));
                const float d = Dot(camera.viewDir, p) + viewDistance;
                minDepth = std::min(minDepth, d);
                maxDepth = std::max(maxDepth, d);
                lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
            r.crossesNearPlane = minDepth <= nearLimit;
            r.crossesFarPlane = maxDepth >= farLimit;
            nearest = std::max(minDepth, depth - radius);
            if (camera.farClip < nearest)
            {
                r.visibleOnScreen = false;
                r.screenRects[0] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            }
            r.bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        }
        // The scene's camera has no culling sphere.
        r.withinShadowRange = nearest < camera.shadowDistance && camera.shadowDistance > camera.nearClip;
        if (r.lightmapKind == kVisibleLightMixed && !r.withinShadowRange)
        {
            r.visibleOnScreen = false;
            r.screenRects[0] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        }
    }

    void Cull(const ShadowCullData& camera, const Plane* planes, int planeCount)
    {
        for (VisibleLight& record : records)
            record.light->Release();
        records.clear();
        for (int t = 0; t < 2; ++t)
        {
            onScreen[t].clear();
            offScreen[t].clear();
            fading[t].clear();
        }
        for (SharedLightData* light : lights)
        {
            // The gathering rules, for the spot and point lights the scene holds.
            if ((light->cullingMask & camera.cullingMask) == 0 || light->intensity < 0.001f ||
                (light->bakedIndex >= 0 && light->lightmapping != 1))
                continue;
            if (light->type == kLightSpot ? (light->range < 0.001f || light->spotAngle < 0.001f) : light->range < 1e-8f)
                continue;
            const int t = light->type == kLightSpot ? 0 : 1;
            const Vector3f centre = light->GetWorldPosition();
            const float radius = t == 0 ? light->range * light->invCosHalfSpotAngle : light->range;
            float outside = 0.0f;
            for (int p = 0; p < planeCount; ++p)
                outside = std::max(outside, -(Dot(planes[p].normal, centre) + planes[p].distance));
            Kept kept{light, Vector4f(centre.x, centre.y, centre.z, radius), Rectf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f};
            if (radius > outside)
            {
                // A visible light that covers no pixel is listed off screen (its rectangle zero).
                if (ScreenRect(camera, *light, kept.rect))
                    onScreen[t].push_back(kept);
                else
                    offScreen[t].push_back(kept);
            }
            else if (2.0f * radius > outside)
            {
                kept.fade = 1.0f - (outside - radius) / radius;
                fading[t].push_back(kept);
            }
        }
        const float viewDistance = -Dot(camera.viewDir, camera.position);
        for (int t = 0; t < 2; ++t)
            for (const Kept& kept : onScreen[t])
                Fill(camera, viewDistance, kept, true, records.emplace_back());
        for (int t = 0; t < 2; ++t)
        {
            for (const Kept& kept : offScreen[t])
                Fill(camera, viewDistance, kept, false, records.emplace_back());
            for (const Kept& kept : fading[t])
                Fill(camera, viewDistance, kept, false, records.emplace_back());
        }
    }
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
    const VisibleLightList& list = scene.results.visibleLights;
    state.counters["kept"] = static_cast<double>(list.lights.size());
    state.counters["recordHash"] =
        double(LocalRecordHash(list.lights.data() + list.directionalCount, size_t(list.GetLocalLightCount())));
}

void BM_PlainLightRecords(benchmark::State& state)
{
    LightScene scene(static_cast<int>(state.range(0)));
    PeerCuller peer;
    GetLightManager()->ForEach(
        [&](Light& light) { peer.lights.push_back(const_cast<SharedLightData*>(&light.GetLightData())); });
    for (auto _ : state)
    {
        peer.Cull(*scene.results.shadowCullData, scene.results.parameters.planes, scene.results.parameters.planeCount);
        benchmark::DoNotOptimize(peer.records.data());
    }
    state.counters["ns_per_light"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["kept"] = static_cast<double>(peer.records.size());
    state.counters["recordHash"] = double(LocalRecordHash(peer.records.data(), peer.records.size()));
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The cull and the peer in one benchmark, in alternating turns of about 640 lights' work each
// (64 culls of 10 lights), the fastest turn of each side in the thread's own processor time: a
// slow phase of the machine lands on both sides instead of on one side's repetitions. Both
// sides' records must hash alike.
void BM_CullLightsRatioToSameRecords(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    LightScene scene(count);
    PeerCuller peer;
    GetLightManager()->ForEach(
        [&](Light& light) { peer.lights.push_back(const_cast<SharedLightData*>(&light.GetLightData())); });
    const int callsPerTurn = std::max(1, 640 / count);
    double cullSeconds = 1e30, peerSeconds = 1e30;
    for (auto _ : state)
        for (int round = 0; round < 300; ++round)
        {
            double start = ThreadSeconds();
            for (int c = 0; c < callsPerTurn; ++c)
            {
                CullLights(scene.results, 0);
                benchmark::DoNotOptimize(scene.results.visibleLights.lights.data());
            }
            cullSeconds = std::min(cullSeconds, ThreadSeconds() - start);
            start = ThreadSeconds();
            for (int c = 0; c < callsPerTurn; ++c)
            {
                peer.Cull(*scene.results.shadowCullData, scene.results.parameters.planes,
                          scene.results.parameters.planeCount);
                benchmark::DoNotOptimize(peer.records.data());
            }
            peerSeconds = std::min(peerSeconds, ThreadSeconds() - start);
        }
    const VisibleLightList& list = scene.results.visibleLights;
    const uint32_t ours =
        LocalRecordHash(list.lights.data() + list.directionalCount, size_t(list.GetLocalLightCount()));
    const uint32_t theirs = LocalRecordHash(peer.records.data(), peer.records.size());
    state.counters["cullOverRecords"] = cullSeconds / peerSeconds;
    state.counters["cull_ns"] = 1e9 * cullSeconds / callsPerTurn;
    state.counters["records_ns"] = 1e9 * peerSeconds / callsPerTurn;
    state.counters["recordHash_ours"] = double(ours);
    state.counters["recordHash_peer"] = double(theirs);
    if (ours != theirs)
        state.SkipWithError("the cull and the peer kept different records");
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
BENCHMARK(BM_PlainLightRecords)->Name("LightCulling/PlainSameRecords")->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_CullLightsRatioToSameRecords)
    ->Name("LightCulling/RatioToSameRecords")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PlainSpherePlanes)->Name("LightCulling/PlainSphereAgainst6Planes")->Arg(10)->Arg(100)->Arg(1000);
} // namespace
