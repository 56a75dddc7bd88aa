// The collision module's plane pass and its voxel cache beside their peers, in one run.
// CollidePlanes with 1 and 6 planes over 10,000 particles followed by ApplyCollisions, beside a
// plain scalar loop doing the same plane tests and responses (figure to reach: at least 1.5 times
// its particles per second); both start from the same particles each pass (restored outside the
// timing) and are checked against each other before timing. The voxel cache's insert and lookup of 100,000 keys (HashMap with
// MurmurHash64A) beside abseil's flat_hash_map keyed by XXH3_64bits over the same cells (figure:
// within 1.5 times its time).
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t kCollisionBenchParticles = 10000;
constexpr float kCollisionBenchStep = 0.02f;

// The particles, planes and saved start values that one side of the comparison works on.
// Construction is deterministic, so two setups begin with identical particles, which
// CollisionFormsAgree depends on.
struct CollisionBenchSetup
{
    ParticleSystemParticles particles;
    ParticleSystemMainSettings main;
    ParticleSystemState state;
    CollisionPlane planes[6];
    std::vector<float> start[7]; // position x y z, velocity x y z, lifetime

    CollisionBenchSetup()
    {
        particles.Reserve(kCollisionBenchParticles + 32);
        particles.Resize(kCollisionBenchParticles);
        // A fixed seed and unsigned arithmetic that wraps modulo 2^32 make the sequence
        // repeatable. The top 24 bits divided by 2^24 give an exact float in [0, 1). Changing the
        // order of the draws below changes the particles and so the number of hits.
        uint32_t r = 12345u;
        auto next = [&r] {
            r = r * 1664525u + 1013904223u;
            return float(r >> 8) / 16777216.0f;
        };
        // The fill runs over the whole capacity rather than the size, so slots past the last
        // particle hold ordinary values too; the saved copies cover the same range.
        for (size_t i = 0; i < particles.array_capacity(); ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                // A box of side 20 around the origin: about one in twenty within reach of a wall.
                particles.position[c][i] = next() * 20.0f - 10.0f;
                particles.velocity[c][i] = next() * 10.0f - 5.0f;
                particles.animatedVelocity[c][i] = 0.0f;
            }
            particles.size[0][i] = 0.2f + next() * 0.2f;
            particles.lifetime[i] = next() * 50.0f;
        }
        // The six walls of the box, facing in.
        const Vector3f normals[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                     Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
        // With these values Dot(normal, p) + 10 is the distance from the wall, positive inside the
        // box: for normal (1, 0, 0) a particle at x = -9.9 is 0.1 away. A run with one plane uses
        // only this first wall.
        for (int k = 0; k < 6; ++k)
            planes[k] = CollisionPlane{normals[k], 10.0f, 100 + k};
        // The order here must match the targets in Restore, since the two lists are paired by
        // index alone.
        const float* const sources[7] = {particles.position[0].data(), particles.position[1].data(),
                                         particles.position[2].data(), particles.velocity[0].data(),
                                         particles.velocity[1].data(), particles.velocity[2].data(),
                                         particles.lifetime.data()};
        for (int k = 0; k < 7; ++k)
            start[k].assign(sources[k], sources[k] + particles.array_capacity());
    }
    // Puts back positions, velocities and lifetimes, so that each pass meets the same collisions.
    // Without it a pass would start from particles that the previous one had already bounced.
    // Sizes and animated velocities are not saved, so code run between restores has to leave them
    // as they are.
    void Restore()
    {
        float* const targets[7] = {particles.position[0].data(), particles.position[1].data(),
                                   particles.position[2].data(), particles.velocity[0].data(),
                                   particles.velocity[1].data(), particles.velocity[2].data(),
                                   particles.lifetime.data()};
        for (int k = 0; k < 7; ++k)
            std::memcpy(targets[k], start[k].data(), start[k].size() * sizeof(float));
    }
};

// The peer: the same tests and the same response (bounce 1, dampen 0, no loss) per particle.
size_t PlainScalarPlanes(CollisionBenchSetup& s, int planeCount)
{
    ParticleSystemParticles& pt = s.particles;
    size_t hits = 0;
    for (size_t i = 0; i < pt.array_size(); ++i)
    {
        const Vector3f p(pt.position[0][i], pt.position[1][i], pt.position[2][i]);
        // The test uses the total velocity, the particle's own plus the animated part. The
        // response therefore subtracts the animated part again before storing, so that the sum of
        // the two equals the reflected velocity.
        const Vector3f v(pt.velocity[0][i] + pt.animatedVelocity[0][i], pt.velocity[1][i] + pt.animatedVelocity[1][i],
                         pt.velocity[2][i] + pt.animatedVelocity[2][i]);
        const float r = 0.5f * pt.size[0][i];
        for (int k = 0; k < planeCount; ++k)
        {
            const CollisionPlane& plane = s.planes[k];
            const float a = Dot(plane.normal, p) + plane.distance;
            const float u = Dot(plane.normal, v);
            // Written as a negated comparison, so a NaN distance also counts as no hit. The test
            // for u == 0 guards the division below, as a particle moving parallel to the plane has
            // no time of contact.
            if (!(a <= r) || u == 0.0f)
                continue;
            const Vector3f n = plane.normal;
            // The centre's position when the sphere just touched the plane. With a = 0.1, r = 0.15
            // and u = -2 the time is -0.025, which moves the centre back along v to a distance of
            // exactly 0.15.
            const Vector3f c = p + v * (-(a - r) / u);
            const Vector3f o = p - c;
            // Mirrors the path travelled past the contact. In the same example o lies -0.05 along
            // the normal and becomes +0.05, so the particle ends 0.2 from the plane with its
            // normal speed turned from -2 to +2.
            const Vector3f o2 = o - n * (2.0f * Dot(o, n));
            const Vector3f position = c + o2;
            const Vector3f w = v - n * (2.0f * Dot(v, n));
            for (int axis = 0; axis < 3; ++axis)
            {
                pt.position[axis][i] = position[axis];
                pt.velocity[axis][i] = w[axis] - pt.animatedVelocity[axis][i];
            }
            ++hits;
            // The first plane that matches, in array order, takes the particle, so a particle in a
            // corner counts once and the result is at most one hit per particle.
            break;
        }
    }
    return hits;
}

// Collects the hits of all particles first and applies the responses afterwards, unlike the peer,
// which responds within its loop. The list is emptied at the start, so the returned size belongs
// to this pass alone.
size_t OurPlanes(CollisionBenchSetup& s, CollisionModule& module, int planeCount,
                 dynamic_array<ParticleCollisionHit>& hits)
{
    hits.clear();
    CollisionModule::CollidePlanes(s.particles, 0, s.planes, planeCount, 0.5f, hits);
    if (!hits.empty())
        module.ApplyCollisions(s.main, s.state, s.particles, hits, kCollisionBenchStep, false);
    return hits.size();
}

// Both forms from the same start give the same positions (checked once per planes count).
bool CollisionFormsAgree(int planeCount, size_t& hitCount)
{
    // Each form gets its own setup, because both change the particles they work on.
    CollisionBenchSetup ours, plain;
    CollisionModule module;
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    hitCount = OurPlanes(ours, module, planeCount, hits);
    // The hit counts are compared before the particles. Then positions and velocities must agree
    // within an absolute 1e-4, which leaves room for rounding where the two forms order their
    // arithmetic differently.
    if (PlainScalarPlanes(plain, planeCount) != hitCount)
        return false;
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < kCollisionBenchParticles; ++i)
            if (std::fabs(ours.particles.position[c][i] - plain.particles.position[c][i]) > 1e-4f ||
                std::fabs(ours.particles.velocity[c][i] - plain.particles.velocity[c][i]) > 1e-4f)
                return false;
    return true;
}

void BM_CollidePlanes(benchmark::State& benchState)
{
    const int planeCount = static_cast<int>(benchState.range(0));
    size_t hitCount = 0;
    // A disagreement ends the benchmark before its loop, so no time is reported for results that
    // differ from the peer's. The hit count from this check also goes into the label.
    if (!CollisionFormsAgree(planeCount, hitCount))
    {
        benchState.SkipWithError("our plane pass and the plain loop disagree");
        return;
    }
    CollisionBenchSetup s;
    CollisionModule module;
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    // Room for one hit per particle is set aside before the loop, to keep growth of the list out
    // of the timing.
    hits.reserve(kCollisionBenchParticles);
    for (auto _ : benchState)
    {
        benchState.PauseTiming();
        s.Restore();
        benchState.ResumeTiming();
        benchmark::DoNotOptimize(OurPlanes(s, module, planeCount, hits));
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kCollisionBenchParticles));
    char label[64];
    std::snprintf(label, sizeof(label), "%d planes, %zu hits", planeCount, hitCount);
    benchState.SetLabel(label);
}
BENCHMARK(BM_CollidePlanes)->Arg(1)->Arg(6);

void BM_PlainScalarPlanes(benchmark::State& benchState)
{
    const int planeCount = static_cast<int>(benchState.range(0));
    CollisionBenchSetup s;
    for (auto _ : benchState)
    {
        benchState.PauseTiming();
        s.Restore();
        benchState.ResumeTiming();
        benchmark::DoNotOptimize(PlainScalarPlanes(s, planeCount));
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kCollisionBenchParticles));
    benchState.SetLabel(planeCount == 1 ? "1 plane" : "6 planes");
}
BENCHMARK(BM_PlainScalarPlanes)->Arg(1)->Arg(6);

// ---- The voxel cache

constexpr size_t kVoxelBenchKeys = 100000;

// The motions that both cache benchmarks store and look up, repeatable through the fixed seed.
// With the cell size of 0.5 used below, the peer's cells measure 0.5 by 2 by 0.5, so the ranges
// span 800 cells on each axis and few motions share a key.
struct VoxelBenchMotions
{
    std::vector<Vector3f> origins, directions;
    VoxelBenchMotions()
    {
        uint32_t r = 777u;
        auto next = [&r] {
            r = r * 1664525u + 1013904223u;
            return float(r >> 8) / 16777216.0f;
        };
        for (size_t i = 0; i < kVoxelBenchKeys; ++i)
        {
            origins.emplace_back(next() * 400.0f - 200.0f, next() * 1600.0f - 800.0f, next() * 400.0f - 200.0f);
            directions.emplace_back(next() - 0.5f, next() - 0.5f, next() - 0.5f);
        }
    }
};

// The peer's key: the same cell and axis, hashed by XXH3.
uint64_t PeerVoxelKey(const Vector3f& o, const Vector3f& d, float v)
{
    // Rounding down rather than toward zero keeps the cells on both sides of the origin apart:
    // with v = 0.5, x = -0.2 falls in cell -1 and x = 0.2 in cell 0.
    const int32_t cell[3] = {int32_t(std::floor(o.x / v)), int32_t(std::floor(o.y / (4.0f * v))),
                             int32_t(std::floor(o.z / v))};
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    // The component of largest magnitude and its sign choose one of six values, ties going to x,
    // then y. A direction of (0.1, -0.4, 0.3) gives 3. The XOR then changes only the low three
    // bits, so the six directions of one cell get six different keys.
    const uint32_t axis = ax >= ay && ax >= az ? (d.x > 0 ? 0 : 1) : ay >= az ? (d.y > 0 ? 2 : 3) : (d.z > 0 ? 4 : 5);
    return XXH3_64bits(cell, sizeof(cell)) ^ axis;
}

void BM_VoxelCacheHashMap(benchmark::State& benchState)
{
    const VoxelBenchMotions motions;
    size_t found = 0, buckets = 0, entries = 0;
    for (auto _ : benchState)
    {
        // A new cache for each pass, so the timing includes its growth from empty and its
        // destruction.
        CollisionVoxelCache cache;
        for (size_t i = 0; i < kVoxelBenchKeys; ++i)
            cache.Store(motions.origins[i], motions.directions[i], motions.directions[i], motions.origins[i], int32_t(i),
                        int32_t(i), 0.5f);
        found = 0;
        Vector3f normal, contact;
        int32_t collider = 0, body = 0;
        for (size_t i = 0; i < kVoxelBenchKeys; ++i)
            found += cache.Find(motions.origins[i], motions.directions[i], 0.5f, normal, contact, collider, body);
        benchmark::DoNotOptimize(found);
        buckets = cache.GetMap().bucket_count();
        entries = cache.GetMap().size();
    }
    // Each key counts twice, once for the insert and once for the lookup.
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kVoxelBenchKeys) * 2);
    // The cache never shrinks: its buckets (key + entry each) are the memory a long sweep keeps.
    char label[96];
    std::snprintf(label, sizeof(label), "%s, %zu entries, %zu buckets, %.1f MB", found == kVoxelBenchKeys ? "all found" : "MISSING",
                  entries, buckets, double(buckets) * double(sizeof(uint64_t) + sizeof(ParticleCollisionCacheValue)) / 1e6);
    benchState.SetLabel(label);
}
BENCHMARK(BM_VoxelCacheHashMap);

void BM_VoxelCacheAbseilXXH3(benchmark::State& benchState)
{
    const VoxelBenchMotions motions;
    size_t found = 0;
    for (auto _ : benchState)
    {
        // Built anew in each pass, like the cache above. A repeated key overwrites its earlier
        // entry, so the map may hold slightly fewer entries than there are motions while each
        // lookup still succeeds.
        absl::flat_hash_map<uint64_t, ParticleCollisionCacheValue> cache;
        for (size_t i = 0; i < kVoxelBenchKeys; ++i)
            cache[PeerVoxelKey(motions.origins[i], motions.directions[i], 0.5f)] =
                ParticleCollisionCacheValue{motions.directions[i], motions.origins[i], int32_t(i), int32_t(i)};
        found = 0;
        for (size_t i = 0; i < kVoxelBenchKeys; ++i)
            found += cache.find(PeerVoxelKey(motions.origins[i], motions.directions[i], 0.5f)) != cache.end();
        benchmark::DoNotOptimize(found);
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kVoxelBenchKeys) * 2);
    benchState.SetLabel(found == kVoxelBenchKeys ? "all found" : "MISSING");
}
BENCHMARK(BM_VoxelCacheAbseilXXH3);
} // namespace
