#pragma once
// The modules whose own code has not landed yet: each holds only the base's "enabled" (its
// default as the module table gives it) and transfers only that, so a system's stored form
// already has every module node in its place. What the component reads of a module answers the
// module's default through these classes (disabled; no emission; integrable curves), so the
// readers stay the same when a module's own class replaces its stand-in here.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstdint>

class ParticleSystem;

template <bool DefaultEnabled>
class ParticleStandInModule : public ParticleSystemModule
{
public:
    ParticleStandInModule() : ParticleSystemModule(false) { Reset(); }
    void Reset() { m_Enabled = DefaultEnabled; }
    void CheckConsistency() {}
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
    }
};

class NoiseModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "NoiseModule"; }
    void ResetScroll() {}
};
class TriggerModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "TriggerModule"; }
};
enum SubEmitterKind : int32_t
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
};
// One entry of the sub-emitter list; the module's own class stores the emitter as a reference.
struct SubEmitterData
{
    ParticleSystem* emitter = nullptr;
    int32_t type = kSubEmitterBirth;
    int32_t properties = 0; // 1 colour, 2 size, 4 rotation
};
class SubModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "SubModule"; }
    // The sub-emitters of every kind in list order (runtime only until the module's own class
    // lands with its stored list).
    dynamic_array<SubEmitterData> subEmitters{kMemDynamicArray};
    // The usable sub-emitters (non-null, on an active game object) sorted by kind, then instance
    // id, each system once per kind, into systems (and properties when given), which hold room
    // for every entry; the counts per kind. 0, arrays untouched, when the module is disabled.
    int32_t CollectSubEmitters(ParticleSystem** systems, int32_t* properties, int32_t& birthCount,
                               int32_t& collisionCount, int32_t& deathCount) const;
};
class LightsModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "LightsModule"; }
    void ResetSeed(int32_t) {}
};
class TrailModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "TrailModule"; }
};
