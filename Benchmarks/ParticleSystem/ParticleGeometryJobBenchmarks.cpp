// The renderer's geometry job for 100,000 particles with the default streams (144 bytes a
// particle), unsorted and sorted by distance, run on a worker of the job system as the device
// runs it, beside memcpy of the same vertex bytes (bytes and vertices per second). The sort alone
// is timed beside std::sort and tbb::parallel_sort in ParticleSortBenchmarks.cpp.
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobs.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace geometry_job_bench
{
constexpr size_t kJobParticles = 100000;
constexpr uint32_t kStride = 36;

struct JobScene
{
    ParticleSystemParticles particles;
    ParticleGeometryJobData job;
    std::vector<uint8_t> output;

    JobScene()
    {
        particles.Reserve(kJobParticles);
        particles.Resize(kJobParticles);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < kJobParticles; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                particles.position[c][i] = unit(random) * 20.0f - 10.0f;
                particles.velocity[c][i] = unit(random) - 0.5f;
                particles.animatedVelocity[c][i] = 0.0f;
            }
            particles.position[2][i] += 30.0f;
            particles.rotation[2][i] = unit(random) * 6.0f;
            particles.size[0][i] = 0.1f + unit(random);
            particles.color[i] = 0xFF000000u | uint32_t(random() & 0xFFFFFF);
            particles.randomSeed[i] = uint32_t(random());
            particles.lifetime[i] = unit(random) * 5.0f;
            particles.inverseStartLifetime[i] = 0.2f;
        }
        Matrix3x3f rotation;
        EulerToMatrix(Vector3f(0.2f, 0.4f, 0.0f), rotation);
        job.cameraToWorld.SetIdentity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                job.cameraToWorld.Get(r, c) = rotation.Get(r, c);
        InvertMatrix4x4Affine(job.cameraToWorld, job.worldToCamera);
        job.systemToCamera = job.worldToCamera;
        job.flags = 1u | (1u << kParticleJobSheetTilesYShift);
        output.resize(kJobParticles * 4 * kStride);
    }
};

JobScene& JobSceneOnce()
{
    static JobScene scene;
    return scene;
}

// One job of a group of one entry, on a worker, as the device schedules it.
void BM_GeometryJobBillboards(benchmark::State& state)
{
    JobScene& scene = JobSceneOnce();
    ParticleGeometryJobEntry entry{scene.output.data(), nullptr, uint32_t(kJobParticles * 4), 0, kStride};
    ParticleGeometryJobData record;
    DynamicGeometryJobHeader header{&entry, &record, 0};
    for (auto _ : state)
    {
        record = scene.job;
        record.rendererData.sortMode = state.range(0) != 0 ? kParticleSortByDistance : kParticleSortNone;
        // The job drops the reference it holds; the scene keeps its own.
        scene.particles.referenceCount.fetch_add(1);
        record.buffer.particles = &scene.particles;
        JobGroupFence fence;
        SubmitJob(fence, [](void* data) { ParticleSystemRenderer::GeometryJob(data, 0); }, &header);
        WaitForFence(fence);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.output.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kJobParticles * 4));
}

void BM_MemcpyVertexBytes(benchmark::State& state)
{
    const size_t bytes = JobSceneOnce().output.size();
    std::vector<uint8_t> source(bytes, 1), target(bytes, 0);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kJobParticles * 4));
}

} // namespace geometry_job_bench
using namespace geometry_job_bench;

BENCHMARK(BM_GeometryJobBillboards)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MemcpyVertexBytes)->Unit(benchmark::kMicrosecond);
