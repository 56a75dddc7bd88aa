#pragma once
// `SubEmitterParameters`: what a parent system keeps of one of its sub-emitters for a frame: a
// by-value copy of the sub-emitter's emission settings (so the parent's update job counts the
// sub-emission without touching the other system), its start delay, its duration, its start
// lifetime and the bits of what it inherits from the parent particle. The frame's preparation
// fills one per sub-emitter; the sub-emitter module reads them during the update job.
// The pending sub-emission queue beside them is filled by the update job and emptied by the
// main-thread end of the update.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ParticleSystem/EmissionModule.h"
#include "Runtime/ParticleSystem/SubModule.h"

#include <cstddef>
#include <cstdint>
#include <xmmintrin.h>

struct SubEmitterParameters
{
    EmissionModule emission; // only the settings are copied; its "enabled" stays as constructed
    float startDelay = 0.0f;
    float duration = 0.0f;
    float startLifetime = 0.0f;
    int32_t properties = 0; // 1 colour, 2 size, 4 rotation
};

// One queued sub-emission: what a parent particle hands one of its sub-emitters, recorded by the
// parent's update job and turned into particles on the main thread at the end of its update
// (ParticleSystem::SpawnSubEmission). Directions and positions are in world space.
struct PendingSubEmission
{
    EmissionState emission; // after the count was drawn
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    uint32_t color = 0xFFFFFFFFu;
    Vector3f size{1.0f, 1.0f, 1.0f};
    Vector3f rotation{0.0f, 0.0f, 0.0f};
    Vector3f axisOfRotation{0.0f, 0.0f, 0.0f};
    int32_t subEmitterIndex = 0; // into the frame's collected table: birth, then collision, then death
    int32_t count = 0;
    int32_t rateCount = 0;
    float deltaTime = 0.0f;
    float time = 0.0f;
    float age = 0.0f;
};

// The most entries one system's queue holds in a frame: scripts size the counts behind it, so the
// queue grows up to this and drops further entries.
inline constexpr int32_t kPendingSubEmissionLimit = 1 << 17;

struct ParticleSystemState;
struct ParticleSystemMainSettings;
class ParticleSystemParticles;
// Appends entry to the state's queue, growing the queue ("TempAlloc") as needed; nothing when the
// count is 0 or the queue holds kPendingSubEmissionLimit entries. Runs in the owning system's
// update job, or on the main thread between the jobs.
void PushPendingSubEmission(ParticleSystemState& state, const PendingSubEmission& entry);
// Grows the queue at once to hold more entries past its count (up to kPendingSubEmissionLimit),
// so a pass that knows how many it may push does not copy the queue at every doubling.
void ReservePendingSubEmissions(ParticleSystemState& state, int64_t more);

// The parent's side of sub-emission. Each records into the state's queue what the frame's records
// (state.subEmitterParameters) make of one parent particle; nothing outside a frame, when the
// records are gone. They run where the parent's particles change: its update job, or the
// main-thread spawn of a sub-emission into it.

// Queues one sub-emission of kind for particle i from the record of the index-th sub-emitter of
// that kind, with emission as its starting random state and accumulator (left as the count drew
// it). Birth counts the record's rates and bursts over [time - deltaTime, time] of a line of
// duration; collision and death draw the first burst's count, and queue nothing without bursts.
void EmitSubEmitterParticle(EmissionState& emission, const SubEmitterParameters& record,
                            const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                            const ParticleSystemParticles& particles, SubEmitterKind kind, int32_t index,
                            size_t i, float time, float deltaTime, float duration);
// Birth sub-emission for particles [first, end), the lanes of stepVector the delta times of each
// group of four from first; the first two birth sub-emitters carry their fractions in the
// particles' emit accumulators, the others recompute them from the age.
void EmitBirthSubEmitters(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                          ParticleSystemParticles& particles, size_t first, size_t end, __m128 stepVector);
// The collision sub-emitters for particle i, after the impact changed its position and velocity.
void EmitCollisionSubEmitters(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                              const ParticleSystemParticles& particles, size_t i);
// The death sub-emitters for particle i (it stays where it is).
void EmitDeathSubEmitters(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                          const ParticleSystemParticles& particles, size_t i);
// The death sub-emitters for particle i, then its removal: the last live particle moves into its
// slot and liveCount drops by one. The buffer's size is the caller's to set.
void KillParticleWithDeathSubEmitters(const ParticleSystemMainSettings& mainSettings,
                                      ParticleSystemState& state, ParticleSystemParticles& particles,
                                      size_t i, size_t& liveCount);
