#pragma once
// `ExternalForcesModule`: the scene's wind zones push the particles. Directional zones push
// along their forward axis, spherical zones pull toward their centre within their radius, each
// with a pulsing strength, scaled by the module's "multiplier".
//
// Threads: the zones are read only on the main thread. AllocateWindZones (the frame's preparation,
// before the update job is scheduled) takes a snapshot of every active zone into the state's
// records; the update job reads only those records, so a zone moved or destroyed by a script
// while the jobs run changes nothing of that frame. FreeWindZones runs at the main-thread end of
// the system's update.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

// One wind zone as the frame's update reads it.
struct ParticleWindZone
{
    Vector3f position;  // world position
    Vector3f direction; // forward axis in world space, scale included
    int32_t mode;       // 0 directional, 1 spherical, others ignored
    float radius;
    float strength; // windMain with the pulse of the frame's time applied
    uint32_t reserved = 0;
};
static_assert(sizeof(ParticleWindZone) == 40, "the wind zone record is 40 bytes");

// The zone's strength at time: windMain × (1 + pulseMagnitude × 0.333 × (cos(0.375 b) + cos(b) +
// cos(0.05 b))), b = time × π × pulseFrequency; each intermediate rounded to float, the sums in
// double precision.
float ParticleWindZoneStrength(float windMain, float pulseMagnitude, float pulseFrequency, float time);

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule();
    // Disabled, multiplier 1.
    void Reset();
    // No check after the transfer (the module table runs none).
    void CheckConsistency() {}

    static constexpr const char* GetTypeString() { return "ExternalForcesModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }

    // Main thread, before the update job: the frame's records ("TempAlloc", 16-byte aligned) with
    // every active zone's position, axis, mode, radius and strength, and the frame's time.
    static void AllocateWindZones(ParticleSystem& system, ParticleSystemState& state);
    // In the update job, before the sub-steps: the records were filled with the snapshot, so
    // nothing of the zones is read here.
    static void CollectWindZones(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state);
    // The zones' pushes of one step over [first, end) (whole groups) into velocity.
    void Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt) const;
    // Main thread, every frame: the records go.
    static void FreeWindZones(ParticleSystemState& state);

    float multiplier;
};
