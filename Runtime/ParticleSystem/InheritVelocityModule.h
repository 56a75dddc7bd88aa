#pragma once
// `InheritVelocityModule`: particles of a system simulated in world space follow the emitter's
// motion. A factor over the particle's normalized age scales either the emitter's velocity of
// the current step or the one it had at the particle's birth, and the product is added to the
// animated velocity in every step. In the birth mode a constant factor is applied once, to the
// birth velocity, by the birth code (ParticleSystem::ApplyStartSpeedAndInheritVelocity).
//
// Threads: Update runs in the system's update job on the system's own buffer and only reads the
// module; the transfers, the check and the writers run on the main thread after the jobs.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

enum InheritVelocityMode : int32_t
{
    kInheritVelocityInitial = 0, // the emitter's velocity at the particle's birth
    kInheritVelocityCurrent = 1, // the emitter's velocity in the current step
};

// Added to each particle's randomSeed for the factor's fraction (the birth code uses it too).
inline constexpr uint32_t kInheritVelocitySeedOffset = 0x0033E627u;

class alignas(16) InheritVelocityModule : public ParticleSystemModule
{
public:
    InheritVelocityModule();
    // Disabled, the birth mode, the factor's scalar 0.
    void Reset();
    // The factor's scalar within [-100000, 100000] (not a number: 0), and the mode 0 or 1: the
    // birth mode's stream exists only for mode 0, so a stored 7 or -1 must not reach it.
    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "InheritVelocityModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Curve, "m_Curve");
    }

    // In world simulation only: factor × source added to animatedVelocity over [first, end), the
    // source the emitter velocity (current mode) or each particle's initialVelocity (birth mode
    // with a curve factor; a constant one was applied at birth).
    void Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t first, size_t end) const;

    // The birth mode with a factor in a curve mode: the particles carry their birth velocity.
    bool NeedsInitialVelocity() const;

    int32_t GetMode() const { return m_Mode; }
    void SetMode(int32_t mode) { m_Mode = mode; }
    MinMaxCurve& GetCurve() { return m_Curve; }
    const MinMaxCurve& GetCurve() const { return m_Curve; }

    // Public as every module's settings are: the module calls of scripts write them in place.
    int32_t m_Mode;
    MinMaxCurve m_Curve;

private:
    // The four kernels of Update by the factor's evaluation; emitter is the current mode's
    // source, null in the birth mode (each particle's initialVelocity).
    void UpdateConstant(ParticleSystemParticles& particles, size_t first, size_t end, const Vector3f* emitter) const;
    void UpdateOptimizedRandom(ParticleSystemParticles& particles, size_t first, size_t end,
                               const Vector3f* emitter) const;
    void UpdateOptimized(ParticleSystemParticles& particles, size_t first, size_t end, const Vector3f* emitter) const;
    void UpdateCurves(ParticleSystemParticles& particles, size_t first, size_t end, const Vector3f* emitter) const;
};
