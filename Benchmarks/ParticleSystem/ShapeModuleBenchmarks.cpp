// The shape module's placement beside a plain scalar loop placing the same particles from the
// same random draws with glibc's sinf, cosf, cbrtf and sqrtf (figure to reach: at least 2 times
// its particles per second), and the 4-lane sine and cosine beside sinf and cosf over the same
// 4096 angles (at least 3 times). Each pair runs in one process.
#include "Runtime/ParticleSystem/ParticleFastMath.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ShapeModule.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Two pairs are timed here. The placement pair runs the shape module and a scalar loop over the
// same ShapeBench streams, reseeding in every iteration so that each one repeats the same draws.
// Both sides change positions and velocities in place, so Reset has to follow each iteration or
// offsets would pile up. The sine and cosine pair reads one shared table of angles and writes both
// results to one output array.
constexpr size_t kPlacedParticles = 10000;

struct ShapeBench
{
    ParticleSystemParticles particles;
    ParticleSystemMainSettings main;
    ParticleSystemState state;
    Matrix4x4f identity;
    ShapeBench()
    {
        identity.SetIdentity();
        particles.Reserve(kPlacedParticles + 32);
        particles.Resize(kPlacedParticles);
        Reset();
    }
    // Restores the whole capacity, not just the live particles, so lanes written beyond the size
    // are covered too. Each velocity becomes (0, 0, 1), a speed of 1.
    void Reset()
    {
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < particles.array_capacity(); ++i)
            {
                particles.position[c][i] = 0.0f;
                particles.velocity[c][i] = c == 2 ? 1.0f : 0.0f;
            }
    }
};

void BM_ShapePlaceParticles(benchmark::State& benchState)
{
    ShapeBench bench;
    ShapeModule shape;
    shape.type = static_cast<int32_t>(benchState.range(0));
    for (auto _ : benchState)
    {
        // The scalar loop seeds with 7 as well, which keeps the two sides on the same sequence.
        shape.ResetSeed(7);
        shape.PlaceParticles(bench.main, bench.state, bench.particles, bench.identity, 0, false);
        benchmark::ClobberMemory();
        // The start values are put back outside the timed part on both sides.
        benchState.PauseTiming();
        bench.Reset();
        benchState.ResumeTiming();
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kPlacedParticles));
}
BENCHMARK(BM_ShapePlaceParticles)->Arg(kShapeConeBase)->Arg(kShapeSphereVolume)->Arg(kShapeBoxSurface);

// One lane's offset and unit direction of the three shapes, from the same draws, with glibc.
void ScalarPlace(int type, const float (&u)[4][4], const uint32_t (&w)[4], int lane, float (&p)[3], float (&d)[3])
{
    const float twoPi = 6.2831853f;
    if (type == kShapeConeBase)
    {
        const float t = twoPi * (1.0f - u[0][lane]);
        // The root spreads points evenly over the disc's area instead of crowding the centre. A
        // draw of 0 gives radius 1, 0.5 gives about 0.709 and 1 gives about 0.071.
        const float s = std::sqrt((1.0f - u[1][lane]) * 1.0f + u[1][lane] * 0.005f);
        const float cx = cosf(t) * s, cy = sinf(t) * s;
        // 25 degrees in radians, about 0.436.
        const float a = 25.0f / 360.0f * twoPi;
        p[0] = cx;
        p[1] = cy;
        p[2] = 0.0f;
        // The sideways part grows with the distance from the centre: a point on the rim leaves at
        // the full 25 degrees, one near the centre almost straight along z.
        d[0] = sinf(a) * cx;
        d[1] = sinf(a) * cy;
        d[2] = cosf(a);
    }
    else if (type == kShapeSphereVolume)
    {
        // Equal steps in z cut equal areas from a sphere, so an even draw of z gives directions
        // without bunching at the poles.
        const float z = 1.0f - 2.0f * u[0][lane];
        const float t = twoPi * (1.0f - u[1][lane]);
        // The max keeps rounding from handing the root a value just below zero.
        const float r = sqrtf(std::max(1.0f - z * z, 0.0f));
        // The cube root does for volume what the square root does for the disc: a draw of 0.5
        // gives about 0.795, and the smallest radius is about 0.171.
        const float scale = cbrtf((1.0f - u[2][lane]) + u[2][lane] * 0.005f);
        p[0] = r * cosf(t) * scale;
        p[1] = r * sinf(t) * scale;
        p[2] = z * scale;
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
    }
    else
    {
        const float h = 0.5f;
        // Each line maps a draw to 0.5 down to -0.5, for example 0.25 to 0.375 - 0.125 = 0.25.
        p[2] = (1.0f - u[0][lane]) * h - u[0][lane] * h;
        p[1] = (1.0f - u[1][lane]) * h - u[1][lane] * h;
        p[0] = (1.0f - u[2][lane]) * h - u[2][lane] * h;
        // Pushes the point to a face: the draw picks the axis and the sign already there picks the
        // side. With w = 7 the axis is y, and a y of -0.2 becomes -0.5.
        const uint32_t k = w[lane] % 3u;
        p[k] = std::copysign(h, p[k]);
        d[0] = d[1] = 0.0f;
        d[2] = 1.0f;
    }
    // Normalises the direction, falling back to (1, 0, 0) when it is too short to divide by. The
    // three shapes above stay over the threshold; the sphere comes nearest, at about 0.029.
    const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float inverse = lengthSquared > 1e-5f ? 1.0f / sqrtf(lengthSquared) : 0.0f;
    for (float& c : d)
        c = lengthSquared > 1e-5f ? c * inverse : 0.0f;
    if (lengthSquared <= 1e-5f)
        d[0] = 1.0f;
}

void BM_ScalarPlaceWithGlibc(benchmark::State& benchState)
{
    ShapeBench bench;
    const int type = static_cast<int>(benchState.range(0));
    ParticleRandom random;
    for (auto _ : benchState)
    {
        const uint32_t seeds[4] = {7, 0, 0, 0};
        random.SetSeed(seeds);
        // 10,000 is a multiple of 4, so there is no partial group at the end.
        for (size_t group = 0; group < kPlacedParticles; group += 4)
        {
            alignas(16) float u[4][4];
            alignas(16) uint32_t w[4];
            // The number and order of draws are part of the comparison: the cone takes two, the
            // others three, and the box then takes an integer draw for its face. An extra or
            // missing draw would shift all later groups.
            const int draws = type == kShapeConeBase ? 2 : 3;
            for (int k = 0; k < draws; ++k)
                _mm_store_ps(u[k], random.NextFloat4());
            if (type == kShapeBoxSurface)
                _mm_store_si128(reinterpret_cast<__m128i*>(w), random.NextUInt4());
            for (int lane = 0; lane < 4; ++lane)
            {
                float p[3], d[3];
                ScalarPlace(type, u, w, lane, p, d);
                const size_t i = group + size_t(lane);
                // The old velocity is copied first because its length is needed after the stream
                // starts being overwritten. Placement turns the velocity to the new direction and
                // keeps its speed.
                float v[3] = {bench.particles.velocity[0][i], bench.particles.velocity[1][i],
                              bench.particles.velocity[2][i]};
                const float speed = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                for (int c = 0; c < 3; ++c)
                {
                    bench.particles.velocity[c][i] = d[c] * speed;
                    bench.particles.position[c][i] += p[c];
                }
            }
        }
        benchmark::ClobberMemory();
        // The start values are put back outside the timed part on both sides.
        benchState.PauseTiming();
        bench.Reset();
        benchState.ResumeTiming();
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kPlacedParticles));
}
BENCHMARK(BM_ScalarPlaceWithGlibc)->Arg(kShapeConeBase)->Arg(kShapeSphereVolume)->Arg(kShapeBoxSurface);

std::vector<float>& Angles()
{
    static std::vector<float> angles = [] {
        std::vector<float> a(4096);
        // Angles run from -20 up to about 19.99 in steps of 40 / 4096, a little over three turns
        // each way, so range reduction is exercised for both signs.
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = -20.0f + 40.0f * float(i) / float(a.size());
        return a;
    }();
    return angles;
}

void BM_FastSinCos4(benchmark::State& state)
{
    const std::vector<float>& angles = Angles();
    // Sines fill the first half and cosines the second.
    std::vector<float> out(angles.size() * 2);
    for (auto _ : state)
    {
        for (size_t i = 0; i < angles.size(); i += 4)
        {
            const __m128 x = _mm_loadu_ps(angles.data() + i);
            _mm_storeu_ps(out.data() + i, particle_math::Sin4(x));
            _mm_storeu_ps(out.data() + angles.size() + i, particle_math::Cos4(x));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // One item is one angle, with both its sine and its cosine, and the glibc loop counts the same
    // way.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(angles.size()));
}
BENCHMARK(BM_FastSinCos4);

void BM_GlibcSinfCosf(benchmark::State& state)
{
    const std::vector<float>& angles = Angles();
    std::vector<float> out(angles.size() * 2);
    for (auto _ : state)
    {
        for (size_t i = 0; i < angles.size(); ++i)
        {
            out[i] = sinf(angles[i]);
            out[angles.size() + i] = cosf(angles[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(angles.size()));
}
BENCHMARK(BM_GlibcSinfCosf);
} // namespace
