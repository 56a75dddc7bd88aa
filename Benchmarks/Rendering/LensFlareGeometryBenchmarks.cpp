// The lens-flare geometry job's body over 100 flares of 8 elements each in front of a camera
// (4 vertices of 24 bytes and 6 quad indices per element: view position, fog, image rectangle,
// colour conversion and camera-facing axes), beside two peers: a plain scalar loop computing the
// same quads (the peer that does the same work), and a loop storing fixed vertices and the same
// indices into the same buffers (the floor of writing those bytes). Counters: elements and
// vertices per iteration; items are elements, so the time per element reads off
// items_per_second. "indexSum" and "vertexSum" (the written indices, and the position floats'
// sum) are printed beside the time: ours and the scalar loop agree on both (and the scalar
// loop's run checks every position against ours); the store floor's vertices are fixed values.
#include "Runtime/Rendering/LensFlare.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kFlareBenchmarkCount = 100;
constexpr int kFlareBenchmarkElements = 8;
constexpr int kFlareBenchmarkElementTotal = kFlareBenchmarkCount * kFlareBenchmarkElements;

struct FlareBenchmarkScene
{
    std::vector<FlareElement> elements;
    std::vector<FlareJobRecord> records;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

FlareBenchmarkScene MakeFlareBenchmarkScene()
{
    FlareBenchmarkScene scene;
    for (int e = 0; e < kFlareBenchmarkElements; ++e)
    {
        FlareElement element;
        element.m_ImageIndex = uint32_t(e % 5);
        element.m_Position = float(e) * 0.3f;
        element.m_Size = 5.0f + float(e);
        element.m_Color = ColorRGBAf(1.0f, 0.8f, 0.6f, 0.5f);
        element.m_UseLightColor = e % 2 == 0;
        element.m_Rotate = e % 3 == 0;
        element.m_Zoom = e % 4 == 0;
        element.m_Fade = true;
        scene.elements.push_back(element);
    }
    // A camera at (0, 1, -10) looking along +z: the view looks down its own -z.
    Matrix4x4f worldToCamera;
    worldToCamera.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    worldToCamera[12] = 0.0f, worldToCamera[13] = -1.0f, worldToCamera[14] = -10.0f;
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(worldToCamera, cameraToWorld);
    uint32_t firstVertex = 0;
    for (int i = 0; i < kFlareBenchmarkCount; ++i)
    {
        const bool directional = i % 10 == 0;
        const Vector3f position = directional ? Vector3f(0.1f, 0.2f, 0.97f)
                                              : Vector3f(float(i % 10) * 4.0f - 18.0f, float(i / 10) * 2.0f - 9.0f,
                                                         20.0f + float(i % 7) * 5.0f);
        scene.records.push_back(FlareJobRecord{worldToCamera, cameraToWorld, 0.9f, ColorRGBAf(1.0f, 0.9f, 0.7f, 1.0f),
                                               i % 4, 0.01f, 0.6f, directional, i % 2 == 0, position,
                                               Vector2f(0.5f / 256.0f, 0.5f / 256.0f), kFlareBenchmarkElements,
                                               scene.elements.data(), firstVertex, 0, false});
        firstVertex += kFlareBenchmarkElements * 4;
    }
    scene.vertices.resize(size_t(kFlareBenchmarkElementTotal) * 4 * kFlareVertexStride);
    scene.indices.resize(size_t(kFlareBenchmarkElementTotal) * 6);
    return scene;
}

void SetFlareBenchmarkCounters(benchmark::State& state, const FlareBenchmarkScene& scene)
{
    double indexSum = 0.0, vertexSum = 0.0;
    for (uint16_t index : scene.indices)
        indexSum += index;
    for (size_t at = 0; at + kFlareVertexStride <= scene.vertices.size(); at += kFlareVertexStride)
    {
        float values[3];
        std::memcpy(values, scene.vertices.data() + at, sizeof(values));
        vertexSum += double(values[0]) + double(values[1]) + double(values[2]);
    }
    state.counters["indexSum"] = indexSum;
    state.counters["vertexSum"] = vertexSum;
    state.counters["elements"] = double(kFlareBenchmarkElementTotal);
    state.counters["vertices"] = double(kFlareBenchmarkElementTotal * 4);
    state.SetItemsProcessed(state.iterations() * kFlareBenchmarkElementTotal);
}

void BM_FlareGeometryJob(benchmark::State& state)
{
    FlareBenchmarkScene scene = MakeFlareBenchmarkScene();
    for (auto _ : state)
    {
        // One job per flare, each into its own range of the chunk.
        for (int i = 0; i < kFlareBenchmarkCount; ++i)
            WriteFlareGeometry(scene.records[size_t(i)],
                               scene.vertices.data() + size_t(i) * kFlareBenchmarkElements * 4 * kFlareVertexStride,
                               scene.indices.data() + size_t(i) * kFlareBenchmarkElements * 6);
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::DoNotOptimize(scene.indices.data());
        benchmark::ClobberMemory();
    }
    SetFlareBenchmarkCounters(state, scene);
}
BENCHMARK(BM_FlareGeometryJob);

// Peer: the same quads, each vertex's position, colour and texture coordinate and each quad's six
// indices stored as they are.
void BM_FlareGeometryPlainLoopPeer(benchmark::State& state)
{
    FlareBenchmarkScene scene = MakeFlareBenchmarkScene();
    const ColorRGBA32 color(200, 180, 160, 128);
    for (auto _ : state)
    {
        uint8_t* at = scene.vertices.data();
        uint16_t* index = scene.indices.data();
        for (const FlareJobRecord& record : scene.records)
            for (int e = 0; e < record.elementCount; ++e)
            {
                const uint32_t base = record.firstVertex + uint32_t(e) * 4;
                for (int v = 0; v < 4; ++v)
                {
                    const float uv[2] = {float(v & 1), float(v >> 1)};
                    std::memcpy(at, &record.position, 12);
                    std::memcpy(at + 12, &color, 4);
                    std::memcpy(at + 16, uv, 8);
                    at += kFlareVertexStride;
                }
                const uint16_t quad[6] = {uint16_t(base), uint16_t(base + 1), uint16_t(base + 2),
                                          uint16_t(base), uint16_t(base + 2), uint16_t(base + 3)};
                std::memcpy(index, quad, sizeof(quad));
                index += 6;
            }
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::DoNotOptimize(scene.indices.data());
        benchmark::ClobberMemory();
    }
    SetFlareBenchmarkCounters(state, scene);
}
BENCHMARK(BM_FlareGeometryPlainLoopPeer);

// Peer that does the same work: a plain scalar loop over the elements computing each one's
// centre, camera-facing axes, size and rotation, image rectangle and colour bytes, then its
// quad, one element after another. Its positions (and so "vertexSum") match ours to the last
// bits; "positionsMatch" is 1 when every coordinate agrees within 1e-5 of its size.
struct PlainVec3
{
    float x, y, z;
};
PlainVec3 PlainSub(PlainVec3 a, PlainVec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
PlainVec3 PlainAdd(PlainVec3 a, PlainVec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
PlainVec3 PlainScale(PlainVec3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
PlainVec3 PlainCross(PlainVec3 a, PlainVec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// One division per vector, as a plain loop would write it (ours divides each component, so the
// two differ in the last bits only).
PlainVec3 PlainNormalized(PlainVec3 a)
{
    const float inverse = 1.0f / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x * inverse, a.y * inverse, a.z * inverse};
}
uint8_t PlainByte(float c)
{
    c = std::min(std::max(c, 0.0f), 1.0f);
    return uint8_t(c * 255.0f + 0.5f);
}

void PlainFlare(const FlareJobRecord& r, uint8_t* vertices, uint16_t* indices)
{
    const float* w = r.worldToCamera.GetPtr();
    const float* c = r.cameraToWorld.GetPtr();
    PlainVec3 view;
    if (r.directional)
    {
        const PlainVec3 v{-r.position.x * r.nearDistance, -r.position.y * r.nearDistance, -r.position.z * r.nearDistance};
        view = {w[0] * v.x + w[4] * v.y + w[8] * v.z, w[1] * v.x + w[5] * v.y + w[9] * v.z,
                w[2] * v.x + w[6] * v.y + w[10] * v.z};
    }
    else
    {
        const Vector3f& v = r.position;
        view = {w[0] * v.x + w[4] * v.y + w[8] * v.z + w[12], w[1] * v.x + w[5] * v.y + w[9] * v.z + w[13],
                w[2] * v.x + w[6] * v.y + w[10] * v.z + w[14]};
    }
    const float length = std::sqrt(view.x * view.x + view.y * view.y);
    const float dx = length > 1e-05f ? view.x / length : 1.0f, dy = length > 1e-05f ? view.y / length : 0.0f;
    float intensity = r.intensity;
    if (r.useFog)
    {
        const float fog = r.fogDensity * view.z;
        intensity *= std::exp(-(fog * fog));
    }
    const float gamma = intensity <= 0.0031308f ? 12.92f * intensity : 1.055f * std::pow(intensity, 1.0f / 2.4f) - 0.055f;
    const PlainVec3 camera{c[12], c[13], c[14]};
    const int n = r.layout > 1 ? r.layout - 1 : 1;
    const uint32_t images = r.layout == 0 ? 5u : r.layout == 1 ? 11u : uint32_t(n * n);
    for (int e = 0; e < r.elementCount; ++e)
    {
        const FlareElement& element = r.elements[e];
        uint8_t* out = vertices + size_t(e) * 4 * kFlareVertexStride;
        const uint32_t base = r.firstVertex + uint32_t(e) * 4;
        const uint16_t quad[6] = {uint16_t(base), uint16_t(base + 1), uint16_t(base + 2),
                                  uint16_t(base), uint16_t(base + 2), uint16_t(base + 3)};
        std::memcpy(indices + size_t(e) * 6, quad, sizeof(quad));
        if (element.m_ImageIndex >= images)
        {
            // An image the layout does not hold: a transparent quad collapsed at the camera.
            for (int v = 0; v < 4; ++v, out += kFlareVertexStride)
            {
                const float zero[3] = {0.0f, 0.0f, 0.0f};
                std::memcpy(out, &camera, 12);
                std::memcpy(out + 12, zero, 12);
            }
            continue;
        }
        const float along = 1.0f - element.m_Position;
        const float cx = view.x * along, cy = view.y * along;
        const PlainVec3 centre{c[0] * cx + c[4] * cy + c[8] * view.z + c[12], c[1] * cx + c[5] * cy + c[9] * view.z + c[13],
                               c[2] * cx + c[6] * cy + c[10] * view.z + c[14]};
        const PlainVec3 z = PlainNormalized(PlainSub(camera, centre));
        const PlainVec3 right = PlainNormalized(PlainCross(PlainVec3{0.0f, 1.0f, 0.0f}, z));
        const PlainVec3 up = PlainCross(z, right);
        const float size = element.m_Size * view.z * (element.m_Zoom ? 0.01f * intensity : 0.01f);
        const float a = element.m_Rotate ? dx * 1.4f * size : size;
        const float b = element.m_Rotate ? dy * 1.4f * size : size;
        // The image's rectangle: layouts 0 and 1 a large image over smaller ones, then n by n grids.
        const uint32_t k = element.m_ImageIndex;
        float minX, minY, maxX, maxY;
        if (r.layout >= 2)
        {
            const float column = float(k % uint32_t(n)), row = float(k / uint32_t(n));
            minX = column / float(n), minY = row / float(n), maxX = (column + 1.0f) / float(n), maxY = (row + 1.0f) / float(n);
        }
        else if (k == 0)
            minX = 0.0f, minY = 0.0f, maxX = 1.0f, maxY = 0.5f;
        else
        {
            const float column = float((k - 1) % 2), row = float((k - 1) / 2);
            const float height = r.layout == 0 ? 0.25f : 0.125f;
            minX = 0.5f * column, maxX = 0.5f * (column + 1.0f);
            minY = 0.5f + height * row, maxY = 0.5f + height * (row + 1.0f);
        }
        const float u0 = minX + r.halfTexel.x, u1 = maxX - r.halfTexel.x;
        const float t0 = 1.0f - (minY + r.halfTexel.y), t1 = 1.0f - (maxY - r.halfTexel.y);
        const ColorRGBAf& light = r.color;
        const float fade = element.m_UseLightColor && element.m_Fade ? gamma : 1.0f;
        const auto channel = [&](float value, float lightValue) {
            return PlainByte(value * (element.m_UseLightColor ? lightValue : gamma) * fade);
        };
        const uint8_t color[4] = {channel(element.m_Color.r, light.r), channel(element.m_Color.g, light.g),
                                  channel(element.m_Color.b, light.b), channel(element.m_Color.a, light.a)};
        const PlainVec3 corners[4] = {
            PlainSub(PlainSub(centre, PlainScale(right, a)), PlainScale(up, b)),
            PlainSub(PlainAdd(centre, PlainScale(right, b)), PlainScale(up, a)),
            PlainAdd(PlainAdd(centre, PlainScale(right, a)), PlainScale(up, b)),
            PlainAdd(PlainSub(centre, PlainScale(right, b)), PlainScale(up, a))};
        const float uvs[4][2] = {{u0, t0}, {u1, t0}, {u1, t1}, {u0, t1}};
        for (int v = 0; v < 4; ++v, out += kFlareVertexStride)
        {
            std::memcpy(out, &corners[v], 12);
            std::memcpy(out + 12, color, 4);
            std::memcpy(out + 16, uvs[v], 8);
        }
    }
}

void BM_FlareGeometryPlainScalarPeer(benchmark::State& state)
{
    FlareBenchmarkScene scene = MakeFlareBenchmarkScene();
    for (auto _ : state)
    {
        for (int i = 0; i < kFlareBenchmarkCount; ++i)
            PlainFlare(scene.records[size_t(i)],
                       scene.vertices.data() + size_t(i) * kFlareBenchmarkElements * 4 * kFlareVertexStride,
                       scene.indices.data() + size_t(i) * kFlareBenchmarkElements * 6);
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::DoNotOptimize(scene.indices.data());
        benchmark::ClobberMemory();
    }
    SetFlareBenchmarkCounters(state, scene);
    // Ours over the same scene, once: every position the same to a few units in the last place.
    FlareBenchmarkScene ours = MakeFlareBenchmarkScene();
    for (int i = 0; i < kFlareBenchmarkCount; ++i)
        WriteFlareGeometry(ours.records[size_t(i)],
                           ours.vertices.data() + size_t(i) * kFlareBenchmarkElements * 4 * kFlareVertexStride,
                           ours.indices.data() + size_t(i) * kFlareBenchmarkElements * 6);
    bool match = ours.indices == scene.indices;
    for (size_t at = 0; match && at + kFlareVertexStride <= ours.vertices.size(); at += kFlareVertexStride)
    {
        float mine[3], theirs[3];
        std::memcpy(mine, ours.vertices.data() + at, sizeof(mine));
        std::memcpy(theirs, scene.vertices.data() + at, sizeof(theirs));
        for (int k = 0; k < 3; ++k)
            match = match && std::abs(mine[k] - theirs[k]) <= 1e-5f * std::max(1.0f, std::abs(theirs[k]));
    }
    state.counters["positionsMatch"] = match ? 1.0 : 0.0;
    if (!match)
        state.SkipWithError("the scalar loop placed the quads differently from ours");
}
BENCHMARK(BM_FlareGeometryPlainScalarPeer);
} // namespace
