// Mesh-particle and trail geometry beside memcpy of the same output bytes, in one run: 10,000
// particles each drawn as a copy of a 24-vertex mesh, through the plain kernel with normal,
// colour and tangent (member 9, 56-byte vertices) and the plain kernel with the position only
// (member 16, 12-byte vertices); and 10,000 trails of 16 recorded points (one 24-byte strip of
// 36 vertices each). Bytes per second compare with memcpy; items are vertices. The memcpy copies
// the bytes our writers wrote, and both sides report the crc32 of what they wrote.
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/ParticleSystem/Rendering/ParticleMeshGeometry.h"
#include "Runtime/ParticleSystem/Rendering/ParticleTrailGeometry.h"
#include "Runtime/ParticleSystem/TrailModule.h"
#include "Runtime/Meshes/LineGeometry.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Prepares two fixed scenes, one of mesh copies and one of trails, and times the geometry writers
// on them next to a memcpy of what they wrote. Each scene is built once on first use and shared by
// its writer and memcpy benchmarks, so generation stays out of the timed loops. A scene's Write
// fills its output buffer, and each memcpy benchmark calls it once to get its source bytes. Fixed
// random seeds keep the input the same from run to run, which makes the checksums comparable.
constexpr size_t kMeshCopyParticles = 10000;
constexpr uint32_t kMeshCopyVertices = 24;
constexpr size_t kStripParticles = 10000;
constexpr uint32_t kStripPoints = 16;

// The run's label: the crc32 of the bytes written, exactly.
std::string Crc32Of(const void* data, size_t bytes)
{
    char text[24];
    std::snprintf(text, sizeof(text), "crc32 %08lx", crc32(0L, static_cast<const Bytef*>(data), uInt(bytes)));
    return text;
}

// The job holds raw pointers to the mesh and to the indices vector, so the vector must not grow
// after the constructor and the scene must stay where it was built.
struct MeshCopyScene
{
    ParticleSystemParticles particles;
    ParticleGeometryJobData job;
    ParticleRenderScratch scratch;
    SharedMeshData* mesh = nullptr;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> vertexOutput;
    std::vector<uint16_t> indexOutput;

    MeshCopyScene()
    {
        particles.Reserve(kMeshCopyParticles);
        particles.Resize(kMeshCopyParticles);
        // The axis arrays are switched on before the loop below writes to them.
        particles.SetUsesAxisOfRotation();
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < kMeshCopyParticles; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                particles.position[c][i] = unit(random) * 20.0f - 10.0f;
                particles.axisOfRotation[c][i] = unit(random) - 0.5f;
            }
            particles.rotation[2][i] = unit(random) * 6.0f;
            particles.size[0][i] = 0.5f + unit(random);
            particles.randomSeed[i] = uint32_t(random());
            particles.lifetime[i] = unit(random) * 99.0f;
        }
        mesh = NIMBO_NEW(SharedMeshData, kMemVertexData, kMemVertexData);
        // The mesh also carries a texture coordinate channel, which neither mask from MaskOf asks
        // for.
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                                  (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) |
                                  (1u << kShaderChannelTangent);
        FillTestVertexData(mesh->m_VertexData, kMeshCopyVertices, channels);
        auto* p = reinterpret_cast<float*>(mesh->m_VertexData.GetChannelDataPtr(kShaderChannelVertex));
        // The stride is in bytes and p steps in floats, hence the division by 4.
        const uint32_t step = mesh->m_VertexData.GetChannelStride(kShaderChannelVertex) / 4;
        for (uint32_t v = 0; v < kMeshCopyVertices; ++v)
        {
            // Replaces the filler positions with corners of a unit cube centred on the origin, the
            // bits of v choosing the sides. Vertex 5 becomes (0.5, -0.5, 0.5), and the 8 corners
            // repeat three times over the 24 vertices.
            p[v * step] = float(v % 2) - 0.5f;
            p[v * step + 1] = float((v / 2) % 2) - 0.5f;
            p[v * step + 2] = float((v / 4) % 2) - 0.5f;
        }
        for (uint32_t k = 0; k < 36; ++k)
            indices.push_back(uint16_t(k % kMeshCopyVertices));
        scratch.Allocate(kMeshCopyParticles, false, false, false);
        for (size_t i = 0; i < kMeshCopyParticles; ++i)
        {
            // The writer is handed colours and sizes through the scratch arrays, so they are
            // filled once here and stay outside the timing.
            scratch.colors[i] = 0xFF336699u;
            scratch.sizeX[i] = particles.size[0][i];
        }
        job.meshBatches.meshCount = 1;
        job.meshBatches.maxVertexCount = kMeshCopyVertices;
        job.meshBatches.meshes[0] = {36, indices.data(), mesh};
        const uint32_t vertexCount = kMeshCopyVertices;
        // Needs the mesh entry and the random seeds in place. The batches are cut once, and each
        // later Write reuses them whatever its mask.
        CutParticleMeshBatches(job.meshBatches, particles.randomSeed.data(), uint32_t(kMeshCopyParticles), &vertexCount,
                               false);
    }
    ~MeshCopyScene()
    {
        // The scratch arrays and the mesh reference are held by hand, so they must be given back
        // here; the vectors clean up after themselves.
        scratch.Free();
        mesh->Release();
    }

    static int32_t MaskOf(int64_t member)
    {
        // Any member other than 9 gets the position-only mask. The benchmark then checks that the
        // mask really selects the member it was asked for.
        return member == 9 ? kParticleStreamPosition | kParticleStreamNormal | kParticleStreamColor |
                                 kParticleStreamTangent
                           : kParticleStreamPosition;
    }
    // With 56-byte vertices this is 10000 * 24 * 56 = 13,440,000 bytes, and with 12-byte vertices
    // 2,880,000.
    size_t Bytes(int32_t mask) const { return kMeshCopyParticles * kMeshCopyVertices * ParticleVertexStride(mask); }
    void Write(int32_t mask)
    {
        // The mask and stride must change together, and the buffer is sized from the same stride
        // function, so the writer's layout and the space for it agree.
        job.rendererData.effectiveStreamMask = mask;
        job.rendererData.vertexStride = uint16_t(ParticleVertexStride(mask));
        job.rendererData.meshTexCoordCount = 0;
        // Both masks share this buffer. Repeated calls with one mask leave its size alone, so the
        // timed loop does not reallocate it after the first pass.
        vertexOutput.resize(Bytes(mask));
        indexOutput.resize(kMeshCopyParticles * 36);
        ParticleSystemRenderer::WriteMeshParticlesSingleMesh(job.meshBatches, job, particles, scratch,
                                                             job.rendererData, vertexOutput.data(),
                                                             indexOutput.data(), false);
    }
};

MeshCopyScene& MeshCopies()
{
    static MeshCopyScene scene;
    return scene;
}

void BM_MeshParticleVertices(benchmark::State& state)
{
    MeshCopyScene& scene = MeshCopies();
    const int32_t mask = MeshCopyScene::MaskOf(state.range(0));
    // Stops before timing if the mask leads to another kernel, since the row would then carry the
    // wrong member number.
    if (ParticleMeshKernelMember(false, mask) != state.range(0))
    {
        state.SkipWithError("the mask does not choose the member");
        return;
    }
    for (auto _ : state)
    {
        scene.Write(mask);
        benchmark::ClobberMemory();
    }
    state.SetLabel(Crc32Of(scene.vertexOutput.data(), scene.Bytes(mask)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.Bytes(mask)));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kMeshCopyParticles * kMeshCopyVertices));
}

void BM_MemcpyMeshVertices(benchmark::State& state)
{
    MeshCopyScene& scene = MeshCopies();
    const int32_t mask = MeshCopyScene::MaskOf(state.range(0));
    const size_t bytes = scene.Bytes(mask);
    // The shared buffer may still hold the other mask's vertices, so it is rewritten before being
    // copied. Write also sizes it to exactly bytes, which makes source and target equally long.
    scene.Write(mask);
    std::vector<uint8_t> source(scene.vertexOutput), target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    // The checksum is taken from the copy, so a label equal to the writer's shows that the same
    // bytes were moved.
    state.SetLabel(Crc32Of(target.data(), bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kMeshCopyParticles * kMeshCopyVertices));
}

struct StripScene
{
    ParticleSystemParticles particles;
    TrailModule module;
    TrailGeometryJobData record;
    std::vector<LineVertex> output;

    StripScene()
    {
        particles.Reserve(kStripParticles);
        particles.Resize(kStripParticles);
        particles.SetUsesTrails();
        // Trail storage is sized by the particle arrays' capacity, which may exceed the particle
        // count, with room for 16 points each.
        particles.trails.Resize(uint32_t(particles.array_capacity()), int(kStripPoints));
        std::mt19937 random(9);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        ParticleTrails& rings = particles.trails;
        for (size_t i = 0; i < kStripParticles; ++i)
        {
            const float x = unit(random) * 20.0f - 10.0f, y = unit(random) * 20.0f - 10.0f;
            particles.position[0][i] = x;
            particles.position[1][i] = y;
            particles.position[2][i] = 20.0f;
            particles.size[0][i] = 0.3f;
            particles.color[i] = 0xFFFFFFFFu;
            particles.randomSeed[i] = uint32_t(random());
            particles.lifetime[i] = 50.0f;
            particles.inverseStartLifetime[i] = 0.5f;
            for (uint32_t k = 0; k < kStripPoints; ++k)
            {
                // Points run from oldest to newest: k = 0 lies 1.6 behind the particle in x and k
                // = 15 lies 0.1 behind, with a sine bend in y.
                const float back = float(kStripPoints - k) * 0.1f;
                // Each particle owns one run of ringLength points. If ringLength is 16, point 3 of
                // particle 2 sits at 2 * 16 + 3 = 35.
                rings.data[i * rings.ringLength + k] =
                    ParticleTrailPoint{{x - back, y + std::sin(back), 20.0f, 0.0f}};
            }
            // The ring is described as unwrapped, with oldest 0, newest 15 and count 16. These
            // three must agree with the points written above.
            rings.oldestIndex[i] = 0;
            rings.newestIndex[i] = kStripPoints - 1;
            rings.pointCount[i] = kStripPoints;
        }
        module.SetEnabled(true);
        record.pointMatrix.SetIdentity();
        record.cameraToWorld.SetIdentity();
        record.systemToWorld.SetIdentity();
        record.sizeAffectsWidth = true;
        // Counted after the rings are filled and the module is enabled, because this number sizes
        // the output buffer and Bytes. At 36 vertices a trail it comes to 360,000 vertices, or
        // 8,640,000 bytes.
        record.vertexCount = uint32_t(module.CountTrailVertices(particles));
        output.resize(record.vertexCount);
    }
    size_t Bytes() const { return size_t(record.vertexCount) * sizeof(LineVertex); }
    void Write()
    {
        // The job drops the reference it holds: the scene keeps one of its own.
        particles.referenceCount.fetch_add(1);
        // The record borrows the scene's own particles and module, so both must outlive the call.
        record.buffer.particles = &particles;
        record.buffer.modules.trailModule = &module;
        ExecuteTrailGeometryJob(record, output.data());
    }
};

StripScene& Strips()
{
    static StripScene scene;
    return scene;
}

void BM_TrailVertices(benchmark::State& state)
{
    StripScene& scene = Strips();
    for (auto _ : state)
    {
        scene.Write();
        benchmark::ClobberMemory();
    }
    state.SetLabel(Crc32Of(scene.output.data(), scene.Bytes()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.Bytes()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.record.vertexCount));
}

void BM_MemcpyTrailVertices(benchmark::State& state)
{
    StripScene& scene = Strips();
    const size_t bytes = scene.Bytes();
    // Fills the output at least once, so this benchmark also works when it is run without
    // BM_TrailVertices.
    scene.Write();
    std::vector<uint8_t> source(bytes), target(bytes);
    std::memcpy(source.data(), scene.output.data(), bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetLabel(Crc32Of(target.data(), bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Strips().record.vertexCount));
}
} // namespace

BENCHMARK(BM_MeshParticleVertices)->Arg(9)->Arg(16)->Unit(benchmark::kMicrosecond);
// The arguments repeat those of the writer benchmark, so each memcpy row has a partner with the
// same byte count.
BENCHMARK(BM_MemcpyMeshVertices)->Arg(9)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrailVertices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyTrailVertices)->Unit(benchmark::kMicrosecond);
