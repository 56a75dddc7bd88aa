#pragma once
// `ClampVelocityModule` (limit velocity over lifetime): keeps each particle's total velocity
// (velocity + animated velocity) under a limit over its normalized age, either its length
// ("magnitude") or each axis ("x", "y", "z", optionally in world space). A particle beyond the
// limit moves toward it by a fraction that "dampen" sets per 1/30 s, so the effect per second
// does not depend on the step length. Only the persistent velocity takes the correction.
//
// Threads: Update runs in the system's update job on the system's own buffer and only reads the
// module; the transfers, the check and the writers run on the main thread after the jobs.
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

class ParticleSystemParticles;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

// Added to each particle's randomSeed for the generator whose first three outputs r1, r2, r3 are
// the fractions of the limits (magnitude and z r1, y r2, x r3).
inline constexpr uint32_t kClampVelocitySeedOffset = 0x13371337u;

// Per lane: |v| moved toward the limit L by the fraction k when it is beyond it, with v's sign
// (sign(0) = 0).
__m128 DampenTowardsLimit(__m128 v, __m128 L, __m128 k);

// The matrices between the simulation space and the space of per-axis limits: when the two agree
// both are the identity and the result false; otherwise toLimits takes simulation-space vectors
// into the limits' space (worldToLocal's upper 3x3 in world simulation with local limits,
// localToWorld's otherwise), back is its inverse (the other one), and the result true.
bool CalculateModuleSpaceMatrices(bool simulationInWorldSpace, bool limitsInWorldSpace, const Matrix4x4f& localToWorld,
                                  const Matrix4x4f& worldToLocal, Matrix3x3f& toLimits, Matrix3x3f& back);

// k = 1 − (1 − dampen)^(30 · dt), the power in double precision, rounded to float per lane. A
// dampen outside [0, 1] (a binding or script write) is taken at the nearer end, so k stays in
// [0, 1] and never becomes the power of a negative base.
__m128 ClampVelocityDampenFactor(float dampen, __m128 dt);

class alignas(16) ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule();
    // Disabled, the speed limited (not each axis), limits in simulation space, dampen 1; the
    // curves stay as they are.
    void Reset();
    // dampen within [0, 1]; each limit's scalar at least 0 (not a number: 0), fast forms rebuilt.
    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "ClampVelocityModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(magnitude, "magnitude");
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }

    // Limits the total velocity of [first, end) (whole groups), writing only velocity; dt is the
    // step in every lane.
    void Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool inWorldSpace;
    bool separateAxis;
    float dampen;

private:
    void UpdateSeparateAxes(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                            ParticleSystemParticles& particles, size_t first, size_t end, __m128 k) const;
    // The speed path's four kernels by the magnitude curve's evaluation.
    void ClampMagnitudeConstant(ParticleSystemParticles& particles, size_t first, size_t end, __m128 k) const;
    void ClampMagnitudeOptimizedRandom(ParticleSystemParticles& particles, size_t first, size_t end, __m128 k) const;
    void ClampMagnitudeOptimized(ParticleSystemParticles& particles, size_t first, size_t end, __m128 k) const;
    void ClampMagnitudeCurves(ParticleSystemParticles& particles, size_t first, size_t end, __m128 k) const;
};
