#pragma once
// `ForceModule` (force over lifetime): three per-axis accelerations over a particle's normalized
// age added, times the step, to its persistent velocity, in the simulation space or in world
// space. Their random choice is made once per particle (from its seed) or anew in every step from
// the module's own generator ("randomizePerFrame"). Like the velocity module it gives the closed
// form of its change since birth for procedural systems and the range of its displacement over a
// lifetime for the predicted bounds.
//
// Threads: Update (which steps the module's generator with randomizePerFrame) and IntegrateForce
// run in the system's update job, the one job that updates this system, or on the main thread of
// a scripted Simulate; the transfers, Reset, SeedRandom and the writers run on the main thread
// after the particle jobs were waited for.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

class ParticleSystemParticles;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

// Added to each particle's randomSeed for its per-particle fractions (z, y, x from the first three
// outputs).
inline constexpr uint32_t kForceModuleSeedOffset = 0x12460F3Bu;

class alignas(16) ForceModule : public ParticleSystemModule
{
public:
    ForceModule();
    // Each axis's scalar 0, simulation space, one draw per particle; "enabled", the modes, the
    // curves and the generator stay.
    void Reset();
    // No check after the transfer (the module table runs none).
    void CheckConsistency() {}
    // The generator's lanes from "randomSeed" s: s, s + 367, s + 734, s + 1101.
    void SeedRandom(const ParticleSystemMainSettings& mainSettings);

    static constexpr const char* GetTypeString() { return "ForceModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }

    // velocity += F × dt over [first, end) (whole groups), F the axes at each particle's age.
    void Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt);
    // The closed form over all live particles: position += L² × the double integral, velocity +=
    // L × the integral, L each particle's start lifetime.
    void IntegrateForce(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                        ParticleSystemParticles& particles) const;
    // The range of the displacement over a lifetime of T seconds (lo·T·T to hi·T·T); with
    // world-space values the box of its corners turned by worldToLocal's upper 3x3.
    MinMaxAABB CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float T) const;
    // Whether every axis has a closed-form integral (fits the segmented form).
    bool CurvesAreIntegrable() const;
    // New fractions in every step: a procedural re-creation cannot reproduce them.
    bool IsRandomized() const { return randomizePerFrame; }

    ParticleRandom& GetRandom() { return m_Random; }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
    bool randomizePerFrame;

private:
    // The eight kernels: four kinds of the axes' evaluation, with per-particle fractions or with
    // three draws per group from the generator.
    void UpdateConstant(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                        const Matrix3x3f* toSimulation);
    void UpdateOptimizedRandom(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                               const Matrix3x3f* toSimulation);
    void UpdateOptimized(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                         const Matrix3x3f* toSimulation);
    void UpdateCurves(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                      const Matrix3x3f* toSimulation);
    void UpdateConstantPerFrame(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                                const Matrix3x3f* toSimulation);
    void UpdateOptimizedRandomPerFrame(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                                       const Matrix3x3f* toSimulation);
    void UpdateOptimizedPerFrame(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                                 const Matrix3x3f* toSimulation);
    void UpdateCurvesPerFrame(ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt,
                              const Matrix3x3f* toSimulation);

    ParticleRandom m_Random;
};
