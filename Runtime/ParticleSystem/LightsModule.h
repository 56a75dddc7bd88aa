#pragma once
// `LightsModule`: a share of the particles carries a real-time light of its own, copied from a
// template `Light`'s render data, placed at the particle, tinted by its colour and scaled by its
// size and by two curves over its life. Birth flags the chosen particles (AssignLights); the main
// thread takes a reference on the template's data before the update job (PrepareTemplate); the
// post pass places one record per flagged particle (Update); culling hands at most "maxLights"
// visible records per light type to the renderer (AddVisibleLights).
//
// Records are pooled: every update first returns the active ones to the pool, so steady
// emission allocates nothing per frame. They are destroyed only by Cleanup. A record handed to
// the renderer carries the renderer's own reference (atomic); the renderer releases it when it
// clears its visible-light list, which happens before the next particle update.
//
// Threads: AssignLights with the birth code, Update in the system's update job (only this module
// and its own system); the rest on the main thread outside the jobs.
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Rendering/Light.h"

#include <cstddef>
#include <cstdint>

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemMainSettings;
struct ParticleSystemState;
struct CullingParameters;
struct CullingResults;
struct VisibleLightList;

// Added (modulo 2^32) to a particle's randomSeed for the range and the intensity curve's fraction.
inline constexpr uint32_t kLightRangeSeedOffset = 0xAAA0982Au;
inline constexpr uint32_t kLightIntensitySeedOffset = 0x5B5B290Au;

// One particle's light: a copy of the template's render data with a list link and a fresh
// (negative) instance id.
class ParticleSystemLight : public SharedLightData
{
public:
    explicit ParticleSystemLight(const SharedLightData& source);
    ~ParticleSystemLight() override = default;

    ParticleSystemLight* next = nullptr;
    ParticleSystemLight* prev = nullptr;
};

// An intrusive list of records; push and pop at the front, splice a whole list before the front.
struct ParticleLightList
{
    ParticleSystemLight* first = nullptr;
    ParticleSystemLight* last = nullptr;
    size_t count = 0;

    void PushFront(ParticleSystemLight* light);
    ParticleSystemLight* PopFront();
    // Moves every record of other to the front of this list, in their order; other ends empty.
    void SpliceFront(ParticleLightList& other);
};

class LightsModule : public ParticleSystemModule
{
public:
    LightsModule();
    ~LightsModule() override;
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;

    // The defaults ("light" unchanged); every active record goes to the pool.
    void Reset();
    // ratio within [0, 1] (not a number: 0), curve scalars at least 0 and rebuilt, maxLights at
    // least 0.
    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "LightsModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(light, "light");
        transfer.Transfer(randomDistribution, "randomDistribution");
        transfer.Transfer(color, "color");
        transfer.Transfer(range, "range");
        transfer.Transfer(intensity, "intensity");
        transfer.Transfer(rangeCurve, "rangeCurve");
        transfer.Transfer(intensityCurve, "intensityCurve");
        transfer.Transfer(maxLights, "maxLights");
    }

    // The lane from "randomSeed"; the accumulator to 0.
    void ResetSeed(int32_t randomSeed);
    // Flags or clears the light bit of [first, particle count).
    void AssignLights(ParticleSystemParticles& particles, size_t first, size_t newCount);
    // Holds the template's data in the state for this update; a new template sends every active
    // record to the pool. Null when "light" does not resolve.
    Light* PrepareTemplate(ParticleSystemState& state);
    void Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                const ParticleSystemParticles& particles, const ParticleSystem& system);
    static void ReleaseTemplate(ParticleSystemState& state);
    // The culling callback's share for one light type. maxLights 0 adds none.
    void AddVisibleLights(const CullingParameters* parameters, CullingResults* results, VisibleLightList* visible,
                          int* visibleCount, int lightType);
    // Destroys every record of both lists.
    void Cleanup();

    const ParticleLightList& GetActiveLights() const { return m_Active; }
    const ParticleLightList& GetPool() const { return m_Pool; }
    float GetAccumulator() const { return m_Accumulator; }

    float ratio;
    bool randomDistribution;
    PPtr<Light> light;
    bool color;
    bool range;
    bool intensity;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights;

private:
    ParticleSeedGenerator m_Random;
    float m_Accumulator = 0.0f;
    ParticleLightList m_Active;
    ParticleLightList m_Pool;
    int32_t m_TemplateID = 0;
};
