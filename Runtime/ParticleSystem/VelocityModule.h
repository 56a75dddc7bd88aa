#pragma once
// `VelocityModule` (velocity over lifetime): three per-axis curves over a particle's normalized
// age added to its animated velocity in every step, in the simulation space or in world space.
// It also gives the closed forms a procedural system uses instead of stepping: the displacement
// its curves made since a particle's birth, and the range of that displacement over a lifetime
// for the predicted bounds.
//
// Threads: Update and IntegrateVelocity run in the system's update job (or on the main thread of
// a scripted Simulate) on the system's own buffer, and only read the module; the transfers,
// Reset and the writers run on the main thread after the particle jobs were waited for.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

// Added to each particle's randomSeed for the generator whose first three outputs are the
// fractions of z, y and x.
inline constexpr uint32_t kVelocityModuleSeedOffset = 0xE0FBD834u;

class alignas(16) VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule();
    // Disabled, values in simulation space, each axis's scalar 0; modes and curves stay.
    void Reset();
    // The module has no check after its transfer (the module table runs none); every stored
    // value is usable.
    void CheckConsistency() {}

    static constexpr const char* GetTypeString() { return "VelocityModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }

    // Adds the axes' values at each particle's age to animatedVelocity over [first, end) (first a
    // multiple of 4; whole groups up to end rounded up).
    void Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t first, size_t end) const;
    // The closed form over all live particles: the displacement since birth added to position and
    // the value at the particle's age to animatedVelocity.
    void IntegrateVelocity(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                           ParticleSystemParticles& particles) const;
    // The range of the displacement over a lifetime of T seconds; with world-space values the
    // box of its corners turned by worldToLocal's upper 3x3.
    MinMaxAABB CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float T) const;
    // Whether every axis has a closed-form integral (fits the segmented form).
    bool CurvesAreIntegrable() const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;

private:
    // The four kernels of Update, one per kind of the axes' evaluation.
    void UpdateConstant(ParticleSystemParticles& particles, size_t first, size_t end, const Matrix3x3f* toSimulation) const;
    void UpdateOptimizedRandom(ParticleSystemParticles& particles, size_t first, size_t end,
                               const Matrix3x3f* toSimulation) const;
    void UpdateOptimized(ParticleSystemParticles& particles, size_t first, size_t end, const Matrix3x3f* toSimulation) const;
    void UpdateCurves(ParticleSystemParticles& particles, size_t first, size_t end, const Matrix3x3f* toSimulation) const;
};
