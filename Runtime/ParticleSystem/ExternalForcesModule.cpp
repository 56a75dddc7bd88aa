/*
 * Lets wind zones push particles by adding to their velocities. `AllocateWindZones` takes a
 * snapshot of the active zones into a block owned by the `ParticleSystemState`, with each zone's
 * pulsing strength already worked out; `Update` reads that block and handles particles in groups
 * of four; `FreeWindZones` gives the block back. The snapshot must therefore come before `Update`
 * and the release after it, and without a block `Update` does nothing. Records hold world-space
 * values, which `Update` brings into the system's own space when it does not simulate in world
 * space.
 */
#include "Runtime/ParticleSystem/ExternalForcesModule.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/ParticleFastMath.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Terrain/WindZone.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr float kWindPi = 3.1415927f;
// Closer to a spherical zone's centre than this (squared) a particle has no direction to go.
constexpr float kWindMinSquaredDistance = 1e-5f;

// The squared distance from p to the box of centre c and half-size h (0 inside).
float SquaredDistanceToBox(const Vector3f& p, const Vector3f& c, const Vector3f& h)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // How far p lies beyond the box on this axis, 0 when within it: with centre 0 and
        // half-size 1, a p of 3 adds 2 * 2 = 4.
        const float outside = std::max(std::fabs(p[i] - c[i]) - h[i], 0.0f);
        sum += outside * outside;
    }
    return sum;
}

// The aligned loads and stores need `first` to be a multiple of four and the arrays to reach the
// end of the last group; `Update` rounds the range to suit. The direction is used at the length it
// has, so a longer one pushes harder.
void PushAlong(ParticleSystemParticles& particles, size_t first, size_t end, const Vector3f& direction, __m128 push)
{
    for (int c = 0; c < 3; ++c)
    {
        const __m128 amount = _mm_mul_ps(_mm_set1_ps(direction[c]), push);
        float* const v = particles.velocity[c].data();
        for (size_t g = first; g < end; g += 4)
            _mm_store_ps(v + g, _mm_add_ps(_mm_load_ps(v + g), amount));
    }
}

// Toward the centre, fading with the squared fraction of the radius to 0 at the radius.
void PullToward(ParticleSystemParticles& particles, size_t first, size_t end, const Vector3f& centre, float radius,
                __m128 push)
{
    const __m128 inverseRadius = _mm_set1_ps(static_cast<float>(1.0 / double(radius)));
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), minSquared = _mm_set1_ps(kWindMinSquaredDistance);
    const __m128 centreLanes[3] = {_mm_set1_ps(centre.x), _mm_set1_ps(centre.y), _mm_set1_ps(centre.z)};
    float* const v[3] = {particles.velocity[0].data(), particles.velocity[1].data(), particles.velocity[2].data()};
    const float* const p[3] = {particles.position[0].data(), particles.position[1].data(),
                               particles.position[2].data()};
    for (size_t g = first; g < end; g += 4)
    {
        __m128 d[3];
        for (int c = 0; c < 3; ++c)
            d[c] = _mm_sub_ps(centreLanes[c], _mm_load_ps(p[c] + g));
        const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d[0], d[0]), _mm_mul_ps(d[1], d[1])), _mm_mul_ps(d[2], d[2]));
        // Held to 1 so that the fade beyond the radius is 0; without it the fade would go negative
        // and push particles away. Halfway out, f is 0.5 and the fade 0.75.
        const __m128 f = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sqrt_ps(q), inverseRadius), zero), one);
        const __m128 fade = _mm_sub_ps(one, _mm_mul_ps(f, f));
        // The estimate of 1/|d| is infinite or not a number at the centre: the mask drops it.
        const __m128 inverse = _mm_and_ps(_mm_cmpgt_ps(q, minSquared), particle_math::Rsqrt4(q));
        // d still has its full length, so the factor 1/|d| goes in here and the product below is a
        // unit direction times fade and push.
        const __m128 scale = _mm_mul_ps(_mm_mul_ps(fade, push), inverse);
        for (int c = 0; c < 3; ++c)
            _mm_store_ps(v[c] + g, _mm_add_ps(_mm_load_ps(v[c] + g), _mm_mul_ps(d[c], scale)));
    }
}
} // namespace

// Three cosines of different pace add up to an uneven pulse between about -1 and 1. At time 0 each
// is 1 and the pulse 0.999, so a main wind of 2 with magnitude 0.5 gives 2 * 1.4995 = 2.999. A
// large magnitude can make the result negative, which turns the wind round.
float ParticleWindZoneStrength(float windMain, float pulseMagnitude, float pulseFrequency, float time)
{
    const float b = time * kWindPi * pulseFrequency;
    const float c1 = std::cos(0.375f * b), c2 = std::cos(b), c3 = std::cos(0.05f * b);
    const float pulse = static_cast<float>(0.333 * (double(c1) + double(c2) + double(c3)));
    const float bracket = static_cast<float>(1.0 + double(pulseMagnitude * pulse));
    return windMain * bracket;
}

ExternalForcesModule::ExternalForcesModule() : ParticleSystemModule(false), multiplier(1.0f)
{
    Reset();
}

void ExternalForcesModule::Reset()
{
    m_Enabled = false;
    multiplier = 1.0f;
}

void ExternalForcesModule::AllocateWindZones(ParticleSystem&, ParticleSystemState& state)
{
    // Releases the block of an earlier snapshot, which would leak otherwise, and leaves pointer
    // and count cleared for the early returns below.
    FreeWindZones(state);
    const TimeManager* clock = GetTimeManager();
    state.windZoneTime = clock != nullptr ? static_cast<float>(clock->GetTimeSinceLevelLoad()) : 0.0f;
    // The list is circular around its head: the walk ends on coming back to it, and an empty list
    // counts 0.
    const IntrusiveListNode& head = GetWindManager().activeZones;
    int32_t count = 0;
    for (const IntrusiveListNode* node = head.GetNext(); node != &head; node = node->GetNext())
        ++count;
    if (count == 0)
        return;
    auto* zones = static_cast<ParticleWindZone*>(
        NIMBO_MALLOC_ALIGNED(kMemTempAlloc, size_t(count) * sizeof(ParticleWindZone), 16));
    // A failed allocation means a step without wind, as the state still says there are no zones.
    if (zones == nullptr)
        return;
    // The snapshot: the jobs read only these records, never the zones or their transforms.
    int32_t filled = 0;
    for (const IntrusiveListNode* node = head.GetNext(); node != &head && filled < count; node = node->GetNext())
    {
        const WindZone& zone = *WindManager::ZoneOfNode(node);
        // Built in place in raw memory. `FreeWindZones` runs no destructors, so the record type
        // must not come to need one.
        ParticleWindZone& record = *new (zones + filled++) ParticleWindZone();
        // These values stand for a zone without an owner or transform: at the origin, blowing
        // along +z.
        record.position = Vector3f(0.0f, 0.0f, 0.0f);
        record.direction = Vector3f(0.0f, 0.0f, 1.0f);
        const GameObject* owner = zone.GetGameObjectPtr();
        const Transform* transform =
            owner != nullptr ? static_cast<const Transform*>(owner->QueryComponentByType(*TypeOf<Transform>())) : nullptr;
        if (transform != nullptr)
        {
            const Matrix4x4f m = transform->GetLocalToWorldMatrix();
            // Column 3 is the translation and column 2 the zone's z axis in world space, which
            // carries the transform's scale.
            record.position = Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
            record.direction = Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
        }
        record.mode = zone.m_Mode;
        record.radius = zone.m_Radius;
        // Worked out once with the time stored in the state, so the zones pulse on one clock and
        // hold their strength until the next snapshot.
        record.strength =
            ParticleWindZoneStrength(zone.m_WindMain, zone.m_WindPulseMagnitude, zone.m_WindPulseFrequency, state.windZoneTime);
    }
    state.windZones = zones;
    state.windZoneCount = filled;
}

void ExternalForcesModule::CollectWindZones(const ParticleSystemMainSettings&, ParticleSystemState&)
{
}

void ExternalForcesModule::Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                                  ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt) const
{
    // Widens the range to whole groups of four: 5 to 10 becomes 4 to 12.
    first &= ~size_t(3);
    end = (end + 3) & ~size_t(3);
    if (first >= end || state.windZones == nullptr)
        return;
    const bool world = mainSettings.moveWithTransform == kParticleSimulationSpaceWorld;
    const Vector3f centre = (state.boundsMin + state.boundsMax) * 0.5f;
    const Vector3f half = (state.boundsMax - state.boundsMin) * 0.5f;
    const ParticleWindZone* zones = static_cast<const ParticleWindZone*>(state.windZones);
    for (int32_t i = 0; i < state.windZoneCount; ++i)
    {
        const ParticleWindZone& zone = zones[i];
        // The position is transformed as a point, with translation, and the direction as a vector,
        // without it.
        const Vector3f position = world ? zone.position : state.worldToLocal.MultiplyPoint3(zone.position);
        const Vector3f direction = world ? zone.direction : state.worldToLocal.MultiplyVector3(zone.direction);
        // The velocity change for the step, per lane, since dt may differ between particles.
        const __m128 push = _mm_mul_ps(_mm_set1_ps(zone.strength * multiplier), dt);
        if (zone.mode == WindZone::kSpherical)
        {
            // A sphere that misses the particles' bounds is skipped without touching them.
            if (SquaredDistanceToBox(position, centre, half) < zone.radius * zone.radius)
                PullToward(particles, first, end, position, zone.radius, push);
        }
        else if (zone.mode == WindZone::kDirectional)
            PushAlong(particles, first, end, direction, push);
    }
}

void ExternalForcesModule::FreeWindZones(ParticleSystemState& state)
{
    if (state.windZones != nullptr)
        NIMBO_FREE(kMemTempAlloc, state.windZones);
    // Cleared so that a second call frees nothing and `Update` finds no stale block.
    state.windZones = nullptr;
    state.windZoneCount = 0;
}
