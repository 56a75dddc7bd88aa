// Billboard vertex generation for 100,000 particles: the renderer's selection with the default
// streams (144 bytes a particle) and with all 14 streams (704 bytes a particle), unsorted and
// sorted, beside memcpy of the same output size (bytes per second) and, for the default streams,
// memset of it (the store floor); and the default streams of
// view-aligned billboards beside a plain scalar glm loop building the same quads with the
// library's sine and cosine per particle (particles per second). The glm loop's first run
// checks that it writes the same positions, colours and texture coordinates as the kernel.
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/ParticleSystem/Rendering/ParticleBillboardKernels.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace
{
constexpr size_t kParticles = 100000;
constexpr int32_t kAllStreams = (1 << kParticleStreamCount) - 1;

struct BillboardScene
{
    ParticleSystemParticles particles;
    ParticleGeometryJobData job;
    ParticleSystemRendererData settings;
    ParticleRenderScratch scratch;
    std::vector<uint8_t> output;

    BillboardScene()
    {
        particles.Reserve(kParticles);
        particles.Resize(kParticles);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < kParticles; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                particles.position[c][i] = unit(random) * 20.0f - 10.0f;
                particles.velocity[c][i] = unit(random) - 0.5f;
                particles.animatedVelocity[c][i] = 0.0f;
            }
            particles.position[2][i] -= 30.0f;
            particles.rotation[2][i] = unit(random) * 6.0f;
            particles.size[0][i] = 0.1f + unit(random);
            particles.color[i] = 0xFF000000u | uint32_t(random() & 0xFFFFFF);
            particles.randomSeed[i] = uint32_t(random());
            particles.lifetime[i] = unit(random) * 99.0f;
            particles.inverseStartLifetime[i] = 0.2f;
        }
        // A camera turned a little about y and x, looking at the particles.
        Matrix3x3f rotation;
        EulerToMatrix(Vector3f(0.2f, 0.4f, 0.0f), rotation);
        job.cameraToWorld.SetIdentity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                job.cameraToWorld.Get(r, c) = rotation.Get(r, c);
        job.cameraToWorld.Get(2, 3) = 5.0f;
        InvertMatrix4x4Affine(job.cameraToWorld, job.worldToCamera);
        job.systemToCamera = job.worldToCamera;
        SetParticleJobQuadConstants(job, kParticleRenderBillboard, 1.0f);
        scratch.Allocate(kParticles, false, false, true);
        for (size_t i = 0; i < kParticles; ++i)
        {
            scratch.colors[i] = particles.color[i];
            scratch.sizeX[i] = particles.size[0][i];
        }
        // A shuffled draw order, padded with the last entry.
        std::vector<uint32_t> order(kParticles);
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), random);
        for (size_t i = 0; i < kParticles; ++i)
            scratch.sortPairs[i * 2] = order[i];
    }
    ~BillboardScene() { scratch.Free(); }

    size_t Bytes(int32_t mask) const { return kParticles * 4 * ParticleVertexStride(mask); }
    void Fill(int32_t mask, bool sorted)
    {
        settings.effectiveStreamMask = mask;
        output.resize(Bytes(mask));
        ParticleRenderScratch view = scratch;
        if (!sorted)
            view.sortPairs = nullptr;
        FillParticleVertices(VertexWriter{output.data()}, job, job.buffer.modules, view, settings, particles);
    }
};

BillboardScene& Scene()
{
    static BillboardScene scene;
    return scene;
}

int32_t MaskOf(int64_t arg)
{
    return arg == 0 ? kParticleStreamsBillboardDefault : kAllStreams;
}

void BM_FillParticleVertices(benchmark::State& state)
{
    BillboardScene& scene = Scene();
    const int32_t mask = MaskOf(state.range(0));
    const bool sorted = state.range(1) != 0;
    for (auto _ : state)
    {
        scene.Fill(mask, sorted);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.Bytes(mask)));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

void BM_MemcpyVertices(benchmark::State& state)
{
    const size_t bytes = Scene().Bytes(MaskOf(state.range(0)));
    std::vector<uint8_t> source(bytes, 1), target(bytes, 0);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The store floor: filling the same output bytes with one value, nothing read or computed.
void BM_MemsetVertices(benchmark::State& state)
{
    const size_t bytes = Scene().Bytes(MaskOf(state.range(0)));
    std::vector<uint8_t> target(bytes, 0);
    int value = 1;
    for (auto _ : state)
    {
        std::memset(target.data(), value, bytes);
        value ^= 3;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

struct GlmVertex
{
    glm::vec3 position;
    glm::vec3 normal;
    uint32_t color;
    float uv[2];
};
static_assert(sizeof(GlmVertex) == 36);

// The same view-aligned billboards one particle at a time: half size from the unlimited size, the
// rotation about z by the library's sine and cosine, the camera's rotation, the normal base.
void WriteGlmBillboards(const BillboardScene& scene, std::vector<GlmVertex>& out)
{
    const ParticleSystemParticles& p = scene.particles;
    glm::mat3 camera;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            camera[c][r] = scene.job.cameraToWorld.Get(r, c);
    const glm::vec3 normal(scene.job.normalBase.x, scene.job.normalBase.y, scene.job.normalBase.z);
    const float corners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    const float uvs[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    GlmVertex* v = out.data();
    for (size_t i = 0; i < kParticles; ++i)
    {
        const glm::vec3 centre(p.position[0][i], p.position[1][i], p.position[2][i]);
        const float h = p.lifetime[i] < 100.0f ? scene.scratch.sizeX[i] * 0.5f : 0.0f;
        const float s = std::sin(-p.rotation[2][i]), c = std::cos(-p.rotation[2][i]);
        const glm::mat3 rotation(glm::vec3(c, s, 0.0f), glm::vec3(-s, c, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
        const glm::mat3 basis = camera * rotation;
        for (int k = 0; k < 4; ++k)
        {
            v->position = centre + basis * glm::vec3(corners[k][0] * h, corners[k][1] * h, 0.0f);
            v->normal = normal;
            v->color = scene.scratch.colors[i];
            v->uv[0] = uvs[k][0];
            v->uv[1] = uvs[k][1];
            ++v;
        }
    }
}

void BM_GlmBillboards(benchmark::State& state)
{
    BillboardScene& scene = Scene();
    std::vector<GlmVertex> out(kParticles * 4);
    WriteGlmBillboards(scene, out);
    scene.Fill(kParticleStreamsBillboardDefault, false);
    for (size_t v = 0; v < out.size(); ++v)
    {
        GlmVertex ours;
        std::memcpy(&ours, scene.output.data() + v * 36, 36);
        if (std::fabs(ours.position.x - out[v].position.x) > 1e-3f ||
            std::fabs(ours.position.y - out[v].position.y) > 1e-3f ||
            std::fabs(ours.position.z - out[v].position.z) > 1e-3f || ours.color != out[v].color ||
            ours.uv[0] != out[v].uv[0] || ours.uv[1] != out[v].uv[1])
        {
            state.SkipWithError("the glm loop and the kernel disagree");
            return;
        }
    }
    for (auto _ : state)
    {
        WriteGlmBillboards(scene, out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

BENCHMARK(BM_FillParticleVertices)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyVertices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemsetVertices)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlmBillboards)->Unit(benchmark::kMicrosecond);
} // namespace
