#pragma once
// `TriggerModule`: tests the particles against up to six trigger colliders (3D and 2D) each step
// and reacts to inside, outside, enter and exit with ignore, kill or listing the particle for the
// scripts' "OnParticleTrigger".
//
// Threads: Update runs in the system's update job (colliders resolved through the instance-id map,
// nothing loaded); the message, the clearing and the copies run on the main thread after the
// system's jobs are synced.
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

class Component;
class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemMainSettings;
struct ParticleSystemState;
struct ParticleSystemParticle;

// One group of four particles: the collision module's ray rows and a result word per lane.
using ParticleTriggerBatch = ParticleTestPacket;

enum TriggerAction : int32_t
{
    kTriggerIgnore = 0,
    kTriggerKill = 1,
    kTriggerCallback = 2,
};

// The four lists, in the order of triggerParticleIndices.
enum TriggerEventKind : int32_t
{
    kTriggerInside = 0,
    kTriggerOutside = 1,
    kTriggerEnter = 2,
    kTriggerExit = 3,
};

class TriggerModule : public ParticleSystemModule
{
public:
    TriggerModule();
    void Reset();
    // radiusScale ≥ 0.01 (NaN to 1); an action other than ignore, kill or callback reads as ignore.
    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "TriggerModule"; }
    // Defined for the six transfer classes in TriggerModule.cpp.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The post-pass step from first; stepVector holds the step time in four lanes.
    void Update(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t first, __m128 stepVector) const;

    // The steps after the collider test, public for tests: insideFlags holds one 0/1 per particle
    // from first.
    void ApplyResults(ParticleSystemParticles& particles, size_t first, const uint8_t* insideFlags) const;
    // Step 5: no collider is listed; every inside particle has left.
    void ApplyNoColliders(ParticleSystemParticles& particles) const;

    int32_t GetAction(TriggerEventKind kind) const;

    int32_t inside;
    int32_t outside;
    int32_t enter;
    int32_t exit;
    float radiusScale;
    PPtr<Component> collisionShapes[6];
};

// "OnParticleTrigger" to the system's game object, lifetimes clamped to at most 100.00001, then
// the lists emptied. Main thread, under the caller's restricted-operations mask.
void SendParticleTriggerMessage(ParticleSystem& system);
void ClearTriggerLists(ParticleSystemParticles& particles);
// The particles of one list (only while that kind's action is callback), at most capacity, into
// records; the number copied.
int32_t CopyTriggerParticles(const TriggerModule& module, TriggerEventKind kind, const ParticleSystemParticles& particles,
                             ParticleSystemParticle* records, int32_t capacity);
