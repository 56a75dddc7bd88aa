// The lens-flare geometry job's body over 100 flares of 8 elements each in front of a camera
// (4 vertices of 24 bytes and 6 quad indices per element: view position, fog, image rectangle,
// colour conversion and camera-facing axes), beside the peer: a plain loop writing the same
// vertex and index count and bytes into the same buffers. Counters: elements and vertices per
// iteration; items are elements, so the time per element reads off items_per_second.
// "indexSum" and "vertexSum" (the written indices, and the vertex floats' sum) are printed beside
// the time: the indices match; the vertices do not, as the peer stores fixed values where ours
// computes each element's place, size, rotation and image rectangle.
#include "Runtime/Rendering/LensFlare.h"

#include <benchmark/benchmark.h>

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
} // namespace
