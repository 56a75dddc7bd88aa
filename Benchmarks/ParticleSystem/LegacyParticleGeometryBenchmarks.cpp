// The legacy particle renderer's vertex writing for a full emitter (16250 particles) in the
// billboard, sorted-billboard and stretched modes, beside memcpy of the same 36-byte vertices in
// the same run (bytes per second of vertices written), and the sorted mode's sort alone. The
// first run checks that the copy and the written vertices are the same bytes.
#include "Runtime/ParticleSystem/Legacy/LegacyParticleGeometry.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// A full set of particles with room for four vertices each, 65000 in all, so Write fills storage
// that is already there.
struct GeometryScene
{
    std::vector<LegacyParticle> particles;
    LegacyParticleRenderData data;
    std::vector<LegacyParticleVertex> vertices;

    explicit GeometryScene(int mode) : particles(kMaxParticlesPerEmitter), vertices(4 * size_t(kMaxParticlesPerEmitter))
    {
        // The fixed seed gives two scenes of the same mode identical particles, which the
        // same-result check relies on.
        XorshiftRandom random(7);
        for (LegacyParticle& p : particles)
        {
            p = LegacyParticle{};
            // Both matrices below are the identity, so these are camera-space positions too: x and
            // y within 5 of the axis, z between -10 and -20.
            p.position = Vector3f(random.GetFloat() * 10 - 5, random.GetFloat() * 10 - 5, -10 - random.GetFloat() * 10);
            p.velocity = Vector3f(random.GetFloat() - 0.5f, random.GetFloat(), random.GetFloat() - 0.5f);
            p.size = 0.1f + random.GetFloat();
            p.rotation = random.GetFloat() * 6.0f;
            // The added 0.01 keeps every energy above zero.
            p.energy = random.GetFloat() * 3.0f + 0.01f;
            p.startEnergy = 3.0f;
            p.color[0] = p.color[1] = p.color[2] = p.color[3] = 200;
        }
        data.particleToWorld.SetIdentity();
        data.worldToCamera.SetIdentity();
        data.cameraRotation = Quaternionf(0, 0, 0, 1);
        data.sizeScaleA = -0.2f;
        data.stretchMode = mode;
    }
    int Write()
    {
        return GenerateLegacyParticleGeometry(data, particles.data(), int(particles.size()), nullptr, 0, false,
                                              vertices.data());
    }
};

// 16250 * 4 * 36 = 2,340,000 bytes a pass. The 64-bit type matters once this is multiplied by the
// iterations: 1000 passes already exceed 32 bits.
constexpr int64_t kVertexBytes = int64_t(kMaxParticlesPerEmitter) * 4 * int64_t(sizeof(LegacyParticleVertex));

void BM_LegacyParticleGeometry(benchmark::State& state)
{
    GeometryScene scene(int(state.range(0)));
    for (auto _ : state)
    {
        // This keeps only the returned count alive; ClobberMemory makes the compiler treat the
        // vertices as read, so their writes stay.
        benchmark::DoNotOptimize(scene.Write());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertexBytes);
}

// The sorted mode's sort alone, so that mode 2's figure can be read without it.
void BM_LegacyParticleSortBackToFront(benchmark::State& state)
{
    GeometryScene scene(2);
    // Declared outside the loop so that its storage can be reused from pass to pass.
    dynamic_array<LegacyParticle> sorted(kMemTempAlloc);
    for (auto _ : state)
    {
        SortLegacyParticlesBackToFront(scene.data.worldToCamera, scene.particles.data(), int(scene.particles.size()),
                                       sorted);
        benchmark::DoNotOptimize(sorted.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.particles.size()));
}

void BM_LegacyParticleGeometryMemcpy(benchmark::State& state)
{
    GeometryScene scene(0);
    // Fills the source with real vertices before timing. The target is zeroed on the next line, so
    // its pages are touched before the loop too.
    scene.Write();
    std::vector<LegacyParticleVertex> copy(scene.vertices.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), scene.vertices.data(), size_t(kVertexBytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertexBytes);
}

void BM_LegacyParticleGeometrySameResult(benchmark::State& state)
{
    for (auto _ : state)
    {
        GeometryScene scene(0);
        // Write returns the number of particles written. A lower count would make kVertexBytes,
        // and the rates built on it, too high.
        if (scene.Write() != kMaxParticlesPerEmitter)
            state.SkipWithError("not every particle was written");
        std::vector<LegacyParticleVertex> copy(scene.vertices.size());
        std::memcpy(copy.data(), scene.vertices.data(), size_t(kVertexBytes));
        // The copy is compared with a second scene's vertices, not with its own source, so the
        // check also fails if writing the same particles twice gives different bytes.
        GeometryScene again(0);
        again.Write();
        if (std::memcmp(copy.data(), again.vertices.data(), size_t(kVertexBytes)) != 0)
            state.SkipWithError("the copy and the written vertices differ");
    }
}
} // namespace

BENCHMARK(BM_LegacyParticleGeometrySameResult)->Iterations(1);
// The argument is the stretch mode: 0 for plain billboards, 2 for sorted ones, 3 for stretched
// ones.
BENCHMARK(BM_LegacyParticleGeometry)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyParticleSortBackToFront)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyParticleGeometryMemcpy)->Unit(benchmark::kMicrosecond);
