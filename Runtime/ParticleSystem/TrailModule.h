#pragma once
// `TrailModule`: records for a share of the particles the path each one travels, as a ring of
// time-stamped points per particle slot in the buffer's trail rings, and drops the points older
// than the trail lifetime. With "dieWithParticles" off a dead particle stays frozen where it died
// until its last point has expired (the lifetime pass asks KeepsDeadParticles). The renderer's
// trail geometry reads the points and the remaining settings after the update.
//
// Threads: Update runs in the system's update job on the system's own buffer (it advances the
// module's own trail clock); CountTrailVertices, the transfers and the check run on the main
// thread after the jobs.
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

class ParticleSystemParticles;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

// Added (modulo 2^32) to a particle's randomSeed: the fraction of the trail lifetime curve and
// the fraction compared with the ratio.
inline constexpr uint32_t kTrailLifetimeSeedOffset = 884714267u;
inline constexpr uint32_t kTrailRatioSeedOffset = static_cast<uint32_t>(-1967131808);

class alignas(16) TrailModule : public ParticleSystemModule
{
public:
    TrailModule();
    // The defaults; the trail clock and the vertex count start again at 0.
    void Reset();
    // ratio and the lifetime scalar within [0, 1] (not a number: 0), minVertexDistance and the
    // width scalar at least 0; both curves' fast forms rebuilt.
    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "TrailModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(lifetime, "lifetime");
        transfer.Transfer(minVertexDistance, "minVertexDistance");
        transfer.Transfer(textureMode, "textureMode");
        transfer.Transfer(worldSpace, "worldSpace");
        transfer.Transfer(dieWithParticles, "dieWithParticles");
        transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
        transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
        transfer.Transfer(inheritParticleColor, "inheritParticleColor");
        transfer.Align();
        transfer.Transfer(colorOverLifetime, "colorOverLifetime");
        transfer.Transfer(widthOverTrail, "widthOverTrail");
        transfer.Transfer(colorOverTrail, "colorOverTrail");
    }

    // The post pass's step over [first, count): the clock moves on by the step's first lane,
    // expired points go, and the chosen live particles that moved far enough get a point. A full
    // ring doubles the ring length of every slot first.
    void Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t first, __m128 step);
    // 2 × points + 4 for each live particle with at least one point; kept for the renderer.
    int32_t CountTrailVertices(const ParticleSystemParticles& particles);
    int32_t GetTrailVertexCount() const { return m_TrailVertexCount; }
    float GetTrailClock() const { return m_TrailClock; }

    // The lifetime pass keeps a dead particle while its ring still holds points.
    bool KeepsDeadParticles() const { return m_Enabled && !dieWithParticles; }

    float ratio;
    MinMaxCurve lifetime;
    float minVertexDistance;
    int32_t textureMode;
    bool worldSpace;
    bool dieWithParticles;
    bool sizeAffectsWidth;
    bool sizeAffectsLifetime;
    bool inheritParticleColor;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;

private:
    float m_TrailClock = 0.0f;
    int32_t m_TrailVertexCount = 0;
};
