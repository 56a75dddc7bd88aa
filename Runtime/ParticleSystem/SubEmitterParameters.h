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

#include <cstdint>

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
// Appends entry to the state's queue, growing the queue ("TempAlloc") as needed; nothing when the
// count is 0 or the queue holds kPendingSubEmissionLimit entries. Runs in the owning system's
// update job, or on the main thread between the jobs.
void PushPendingSubEmission(ParticleSystemState& state, const PendingSubEmission& entry);
