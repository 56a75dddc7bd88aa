// The force modules' pre pass beside a plain scalar loop computing the same result, in one run:
// ForceModule::Update (a constant force, or a per-step random one in two constants drawn from the
// module's generator) followed by ExternalForcesModule::Update with 4 directional and 4 spherical
// wind zones over 10,000 particles; beside a loop over the same structure-of-arrays streams doing
// the same accelerations (the per-step draws from four scalar generators, one per lane) and the
// sphere falloffs per particle (figure to reach: at least 1.5 times its particles per second).
// Both are checked against each other before timing; the label carries a hash of our velocities
// after ten passes.
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Builds one fixed scene and runs it through the engine's modules and through a scalar loop, from
// the same positions, wind zones and seed. ForceBenchSetup owns the modules and zone records; Fill
// turns its positions into particles at rest, and MakeForcePlain copies those positions and seeds
// the scalar lanes to match. ForcesAgree must succeed before the module benchmark starts its timed
// loop. The constant force and the random ranges are written out once for each side, so a change
// to one needs the same change to the other.
constexpr size_t kForceBenchParticles = 10000;
constexpr float kForceBenchStep = 0.02f;
constexpr int32_t kForceBenchSeed = 99;

struct alignas(16) ForceBenchZones
{
    ParticleWindZone zones[8];
};

// Do not copy or move a setup: state.windZones points into its own records member, and a copy
// would keep pointing at the source's array.
struct ForceBenchSetup
{
    ForceModule force;
    ExternalForcesModule external;
    ParticleSystemMainSettings main;
    ParticleSystemState state;
    ForceBenchZones records{};
    std::vector<float> p[3];

    explicit ForceBenchSetup(bool perStep)
    {
        if (perStep)
        {
            const float ranges[3][2] = {{-1.0f, 1.0f}, {-20.0f, 0.0f}, {-1.0f, 1.0f}};
            MinMaxCurve* axes[3] = {&force.x, &force.y, &force.z};
            for (int c = 0; c < 3; ++c)
            {
                // One key at time 0 makes each curve a constant, with the lower bound in the min
                // curve and the upper bound in the max curve. The ranges must equal those in
                // ForcePlain::Pass, which applies no extra scale, hence the scalar of 1 below.
                const Keyframe lo(0.0f, ranges[c][0]), hi(0.0f, ranges[c][1]);
                axes[c]->GetMinCurve().Assign(&lo, &lo + 1);
                axes[c]->GetMaxCurve().Assign(&hi, &hi + 1);
                axes[c]->SetMode(kMinMaxTwoConstants);
                axes[c]->SetScalar(1.0f);
            }
            force.randomizePerFrame = true;
        }
        else
            force.y.SetScalar(-9.81f);
        main.randomSeed = kForceBenchSeed;
        // SeedRandom takes main, so the seed has to be stored there first.
        force.SeedRandom(main);
        external.multiplier = 0.5f;
        for (int i = 0; i < 4; ++i)
        {
            Vector3f axis(0.0f, 0.0f, 0.0f);
            // The four directional zones point along x, y, z and x again with lengths 1, 1.25, 1.5
            // and 1.75. The length counts, since the plain loop multiplies by the direction
            // without normalising it: zone 3 has strength 4 and acts as 7.
            axis[i % 3] = 1.0f + 0.25f * float(i);
            records.zones[i] = ParticleWindZone{Vector3f(0.0f, 0.0f, 0.0f), axis, 0, 0.0f, 1.0f + float(i)};
            // The spherical zones sit at x = -4.5, -1.5, 1.5 and 4.5 with radii 6, 9, 12 and 15,
            // so some particles lie inside a sphere and others beyond it.
            records.zones[4 + i] = ParticleWindZone{Vector3f(float(i) * 3.0f - 4.5f, 1.0f, -2.0f), Vector3f(0, 0, 1), 1,
                                                    6.0f + 3.0f * float(i), 2.0f};
        }
        state.windZones = records.zones;
        state.windZoneCount = 8;
        state.boundsMin = Vector3f(-10.0f, -10.0f, -10.0f);
        state.boundsMax = Vector3f(10.0f, 10.0f, 10.0f);
        uint32_t x = 777;
        for (int c = 0; c < 3; ++c)
        {
            p[c].resize(kForceBenchParticles);
            for (size_t i = 0; i < kForceBenchParticles; ++i)
            {
                x = x * 1664525u + 1013904223u;
                // The top 24 bits convert to float exactly, giving a fraction in [0, 1) and a
                // coordinate from -10 up to but not including 10, which the bounds above enclose.
                p[c][i] = float(x >> 8) / float(1 << 24) * 20.0f - 10.0f;
            }
        }
    }
    // The zone array is borrowed, and records is destroyed before state, so the pointer is cleared
    // while both still exist.
    ~ForceBenchSetup() { state.windZones = nullptr; }

    void Fill(ParticleSystemParticles& particles) const
    {
        particles.Reserve(kForceBenchParticles + 32);
        particles.Resize(kForceBenchParticles);
        for (size_t i = 0; i < kForceBenchParticles; ++i)
        {
            particles.lifetime[i] = float((i * 37) % 100);
            particles.inverseStartLifetime[i] = 1.0f;
            particles.randomSeed[i] = uint32_t(i);
            for (int c = 0; c < 3; ++c)
            {
                particles.position[c][i] = p[c][i];
                particles.velocity[c][i] = 0.0f;
            }
        }
    }
    // Velocities accumulate from call to call. The order matches ForcePlain::Pass, force first and
    // zones second, so that both sides add in the same sequence.
    void OurPass(ParticleSystemParticles& particles)
    {
        const __m128 dt = _mm_set1_ps(kForceBenchStep);
        force.Update(main, state, particles, 0, kForceBenchParticles, dt);
        external.Update(main, state, particles, 0, kForceBenchParticles, dt);
    }
};

// The same pass one particle at a time: the force (the per-step fractions from lane i mod 4 of four
// scalar generators), then every zone.
struct ForcePlain
{
    std::vector<float> p[3], v[3];
    ParticleSeedGenerator lanes[4];
    bool perStep;
    float constantY;

    void Pass(const ForceBenchSetup& setup)
    {
        const float dt = kForceBenchStep;
        const float ranges[3][2] = {{-1.0f, 1.0f}, {-20.0f, 0.0f}, {-1.0f, 1.0f}};
        for (size_t i = 0; i < kForceBenchParticles; ++i)
        {
            float f[3] = {0.0f, constantY, 0.0f};
            if (perStep)
            {
                // Particle 5 draws from lane 1, after particle 1 has taken its three numbers
                // there. The x, y, z draw order within a particle is part of the match: swapping
                // the loops would hand the numbers to other axes.
                ParticleSeedGenerator& lane = lanes[i & 3];
                for (int c = 0; c < 3; ++c)
                    f[c] = (ranges[c][1] - ranges[c][0]) * lane.NextFloat() + ranges[c][0];
            }
            for (int c = 0; c < 3; ++c)
                v[c][i] += f[c] * dt;
            for (const ParticleWindZone& zone : setup.records.zones)
            {
                // Strength becomes a velocity change for one step: a spherical zone gives 2 * 0.5
                // * 0.02 = 0.02.
                const float s = zone.strength * setup.external.multiplier * dt;
                if (zone.mode == 0)
                {
                    for (int c = 0; c < 3; ++c)
                        v[c][i] += zone.direction[c] * s;
                    continue;
                }
                float d[3], q = 0.0f;
                for (int c = 0; c < 3; ++c)
                {
                    d[c] = zone.position[c] - p[c][i];
                    q += d[c] * d[c];
                }
                // Skips a particle practically at the centre, where dividing by the length would
                // blow up. Written as a negation, the test also skips a NaN distance.
                if (!(q > 1e-5f))
                    continue;
                const float length = std::sqrt(q);
                const float fraction = std::fmin(std::fmax(length / zone.radius, 0.0f), 1.0f);
                // The pull fades with the square of the distance and is zero from the radius
                // outwards. Dividing by length normalises d: at distance 3 in radius 6, fraction
                // is 0.5 and scale is 0.75 * 0.02 / 3 = 0.005, so the velocity changes by 0.015
                // towards the centre.
                const float scale = (1.0f - fraction * fraction) * s / length;
                for (int c = 0; c < 3; ++c)
                    v[c][i] += d[c] * scale;
            }
        }
    }
};

ForcePlain MakeForcePlain(const ForceBenchSetup& setup, bool perStep)
{
    ForcePlain plain;
    for (int c = 0; c < 3; ++c)
    {
        plain.p[c] = setup.p[c];
        plain.v[c].assign(kForceBenchParticles, 0.0f);
    }
    // The lanes get seeds 99, 466, 833 and 1200. This spacing has to reproduce the module's four
    // lanes, or the per-step comparison fails.
    for (uint32_t l = 0; l < 4; ++l)
        plain.lanes[l].Seed(uint32_t(kForceBenchSeed) + 367u * l);
    plain.perStep = perStep;
    plain.constantY = perStep ? 0.0f : -9.81f;
    return plain;
}

bool ForcesAgree(bool perStep, uint32_t& hash)
{
    ForceBenchSetup setup(perStep);
    ParticleSystemParticles ours;
    setup.Fill(ours);
    ForcePlain plain = MakeForcePlain(setup, perStep);
    for (int pass = 0; pass < 10; ++pass)
    {
        setup.OurPass(ours);
        plain.Pass(setup);
    }
    hash = 2166136261u;
    // The loop does not stop at the first mismatch, so the hash covers each velocity component
    // either way. It works on raw float bits and changes with the last bit, while the comparison
    // allows 1e-3; a NaN difference counts as disagreement.
    bool agree = true;
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < kForceBenchParticles; ++i)
        {
            uint32_t bits;
            std::memcpy(&bits, &ours.velocity[c][i], 4);
            hash = (hash ^ bits) * 16777619u;
            agree = agree && std::fabs(ours.velocity[c][i] - plain.v[c][i]) <= 1e-3f;
        }
    return agree;
}

void BM_ForceAndWindZones(benchmark::State& benchState)
{
    const bool perStep = benchState.range(0) != 0;
    uint32_t hash = 0;
    if (!ForcesAgree(perStep, hash))
    {
        benchState.SkipWithError("the modules and the plain loop disagree");
        return;
    }
    // Timing starts from a fresh setup, because the check has already advanced the generator and
    // velocities of its own. Velocities are not reset between iterations.
    ForceBenchSetup setup(perStep);
    ParticleSystemParticles particles;
    setup.Fill(particles);
    for (auto _ : benchState)
    {
        setup.OurPass(particles);
        benchmark::DoNotOptimize(particles.velocity[0].data());
        benchmark::ClobberMemory();
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kForceBenchParticles));
    char label[48];
    std::snprintf(label, sizeof(label), "%s hash %08x", perStep ? "per-step random" : "constant", hash);
    benchState.SetLabel(label);
}
BENCHMARK(BM_ForceAndWindZones)->Arg(0)->Arg(1);

// Makes no comparison itself; the check runs in BM_ForceAndWindZones with the same argument, 0 for
// the constant force and 1 for the per-step random one.
void BM_PlainScalarForceAndWindZones(benchmark::State& benchState)
{
    const bool perStep = benchState.range(0) != 0;
    ForceBenchSetup setup(perStep);
    ForcePlain plain = MakeForcePlain(setup, perStep);
    for (auto _ : benchState)
    {
        plain.Pass(setup);
        benchmark::DoNotOptimize(plain.v[0].data());
        benchmark::ClobberMemory();
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kForceBenchParticles));
    benchState.SetLabel(perStep ? "per-step random" : "constant");
}
BENCHMARK(BM_PlainScalarForceAndWindZones)->Arg(0)->Arg(1);
} // namespace
