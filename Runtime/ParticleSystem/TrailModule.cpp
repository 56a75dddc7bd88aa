/*
 * Records particle paths as time-stamped points in per-slot rings and counts the vertices those
 * points need. Update moves the module's clock on, then for each particle first drops the expired
 * points from the old end of its ring and only then decides whether to add one at the new end.
 * Points carry clock times, so the clock and the rings belong together: a point's age is the
 * difference between the two. CountTrailVertices reads the ring counts afterwards and keeps the
 * sum for the getter.
 */
#include "Runtime/ParticleSystem/TrailModule.h"

#include "Runtime/ParticleSystem/ParticleFastMath.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <algorithm>

TrailModule::TrailModule() : ParticleSystemModule(false)
{
    Reset();
}

void TrailModule::Reset()
{
    m_Enabled = false;
    ratio = 1.0f;
    lifetime = MinMaxCurve();
    lifetime.SetScalar(1.0f);
    minVertexDistance = 0.2f;
    textureMode = 0;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    colorOverLifetime = MinMaxGradient();
    widthOverTrail = MinMaxCurve();
    widthOverTrail.SetScalar(1.0f);
    colorOverTrail = MinMaxGradient();
    m_TrailClock = 0.0f;
    m_TrailVertexCount = 0;
}

void TrailModule::CheckConsistency()
{
    ratio = ParticleClampSafe(ratio, 0.0f, 1.0f);
    lifetime.SetScalar(ParticleClampSafe(lifetime.GetScalar(), 0.0f, 1.0f));
    // Written so that a NaN fails the comparison and becomes 0 as well; the width below works the
    // same way.
    minVertexDistance = minVertexDistance > 0.0f ? minVertexDistance : 0.0f;
    widthOverTrail.SetScalar(widthOverTrail.GetScalar() > 0.0f ? widthOverTrail.GetScalar() : 0.0f);
}

void TrailModule::Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                         ParticleSystemParticles& particles, size_t first, __m128 step)
{
    // Moves on before the early return, so trail time also passes in steps without particles.
    m_TrailClock += _mm_cvtss_f32(step);
    const size_t count = particles.array_size();
    ParticleTrails& trails = particles.trails;
    if (first >= count || trails.ringLength == 0 || trails.particleCapacity < count)
        return;
    const float clock = m_TrailClock;
    const bool toWorld = worldSpace && mainSettings.moveWithTransform != kParticleSimulationSpaceWorld;
    const float minSquared = minVertexDistance * minVertexDistance;
    const bool size3D = particles.usesSize3D;
    const float* const age = particles.lifetime.data();
    const float* const inverse = particles.inverseStartLifetime.data();
    const uint32_t* const seeds = particles.randomSeed.data();
    const __m128i lifetimeOffset = _mm_set1_epi32(static_cast<int>(kTrailLifetimeSeedOffset));
    const __m128i ratioOffset = _mm_set1_epi32(static_cast<int>(kTrailRatioSeedOffset));
    const __m128 hundredth = _mm_set1_ps(0.01f);
    // Whole groups are read (the streams are padded to 4); only lanes below count are handled.
    for (size_t g = first & ~size_t(3); g < count; g += 4)
    {
        const __m128i seed = _mm_load_si128(reinterpret_cast<const __m128i*>(seeds + g));
        alignas(16) float m[4];
        alignas(16) float chosen[4];
        _mm_store_ps(m, lifetime.Evaluate4(_mm_mul_ps(_mm_load_ps(age + g), hundredth),
                                           RandomFirstFloat4(_mm_add_epi32(seed, lifetimeOffset))));
        _mm_store_ps(chosen, RandomFirstFloat4(_mm_add_epi32(seed, ratioOffset)));
        const size_t end = std::min(g + 4, count);
        // With first = 6 the group starts at 4, and particles 4 and 5 are skipped here.
        for (size_t i = std::max(g, first); i < end; ++i)
        {
            const uint32_t slot = static_cast<uint32_t>(i);
            float value = m[i - g];
            if (sizeAffectsLifetime)
                value *= size3D ? std::max({particles.size[0][i], particles.size[1][i], particles.size[2][i]})
                                : particles.size[0][i];
            // m × the start lifetime in seconds.
            const float keep = value / inverse[i];
            uint32_t ring = trails.ringLength;
            ParticleTrailPoint* points = trails.data.data() + static_cast<size_t>(slot) * ring;
            // Rings grow from 4 by doubling, so the wrap is a mask (a division otherwise).
            const auto wrap = [&ring](uint32_t v) { return (ring & (ring - 1)) == 0 ? v & (ring - 1) : v % ring; };
            uint32_t oldest = trails.oldestIndex[slot];
            uint32_t held = trails.pointCount[slot];
            // Points are in time order, so the loop stops at the first one still young enough.
            // With 0.5 / 0.25 = 2 s to keep, a point stamped 0.25 goes at the first clock past
            // 2.25. Emptying a ring leaves oldest just past newest, where the next point is
            // written.
            while (held != 0 && clock > points[oldest].data[3] + keep)
            {
                oldest = wrap(oldest + 1);
                --held;
            }
            trails.oldestIndex[slot] = oldest;
            trails.pointCount[slot] = held;
            // Comes after the expiry, so dead and unchosen particles still lose their old points.
            // A ratio of 0 is tested on its own because a random fraction of exactly 0 would pass
            // the comparison.
            if (ratio == 0.0f || !(chosen[i - g] <= ratio) || !(age[i] < 100.0f))
                continue;
            Vector3f p(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
            if (toWorld)
                p = state.localToWorld.MultiplyPoint3(p);
            if (trails.pointCount[slot] != 0)
            {
                const float* newest = points[trails.newestIndex[slot]].data;
                const float dx = p.x - newest[0], dy = p.y - newest[1], dz = p.z - newest[2];
                // Measured from the last recorded point, not from the last step, so slow movement
                // adds up until it counts.
                if (!(dx * dx + dy * dy + dz * dz > minSquared))
                    continue;
            }
            if (trails.pointCount[slot] == ring)
            {
                // Growing changes the ring length and may move the storage, so ring and points are
                // fetched again before the write; wrap holds ring by reference and follows.
                trails.Resize(trails.particleCapacity, static_cast<int>(ring * 2));
                ring = trails.ringLength;
                points = trails.data.data() + static_cast<size_t>(slot) * ring;
            }
            const uint32_t at = wrap(trails.newestIndex[slot] + 1);
            trails.newestIndex[slot] = at;
            points[at] = ParticleTrailPoint{{p.x, p.y, p.z, clock}};
            trails.pointCount[slot] += 1;
        }
    }
}

int32_t TrailModule::CountTrailVertices(const ParticleSystemParticles& particles)
{
    // Summed in 64 bits and cut to INT32_MAX, so a huge total cannot wrap negative. Rings of 5 and
    // 3 points give 14 + 10 = 24.
    int64_t total = 0;
    const size_t count = std::min<size_t>(particles.array_size(), particles.trails.pointCount.size());
    if (particles.usesTrails)
        for (size_t i = 0; i < count; ++i)
            if (const uint32_t n = particles.trails.pointCount[i]; n != 0)
                total += 2 * int64_t(n) + 4;
    m_TrailVertexCount = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    return m_TrailVertexCount;
}
